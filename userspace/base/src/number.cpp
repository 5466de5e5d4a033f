// SPDX-License-Identifier: MIT
#include "qkgpio/base/number.hpp"

#include <charconv>
#include <cstdint>

namespace qkgpio::base {

// Checks the prefix against the form, then has std::from_chars read the rest and accepts it only
// if every character was used. The template's body is here, so other files can link only to the
// types instantiated at the end.
template <std::integral Number>
std::optional<Number> parseNumber(std::string_view text, NumberForm form)
{
	int base = 10;
	const bool prefixed = text.starts_with("0x") || text.starts_with("0X");
	if (form == NumberForm::hexadecimal && !prefixed)
		return std::nullopt;
	// In decimal form a prefix stays in text: "0x6D" parses as 0 and stops at the x, which the
	// last check refuses.
	if (form != NumberForm::decimal && prefixed) {
		text.remove_prefix(2);
		base = 16;
		// from_chars takes a sign; a prefix must be followed by digits.
		if (text.starts_with('-'))
			return std::nullopt;
	}
	Number value{};
	const char *end = text.data() + text.size();
	const auto [stop, error] =
		std::from_chars(text.data(), end, value, base);
	if (text.empty() || error != std::errc() || stop != end)
		return std::nullopt;
	return value;
}

template std::optional<int> parseNumber<int>(std::string_view, NumberForm);
template std::optional<std::uint32_t>
parseNumber<std::uint32_t>(std::string_view, NumberForm);
template std::optional<std::uint64_t>
parseNumber<std::uint64_t>(std::string_view, NumberForm);
template std::optional<std::int64_t>
parseNumber<std::int64_t>(std::string_view, NumberForm);

} // namespace qkgpio::base
