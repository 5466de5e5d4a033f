// SPDX-License-Identifier: MIT
#include "qkgpio/pin.hpp"

#include <cctype>
#include <optional>
#include <stdexcept>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio {
namespace {

// Reads a pin from the forms a user may write and gives its names back. Pin::parse tries
// GROUP:NUM, then a GPIO name, then a global line number. The parsers of the first two return
// nothing for text that is not theirs, and may return a pin out of range, which valid() stops at
// the end of parse.
std::optional<std::uint32_t> parseDecimal(std::string_view text)
{
	return base::parseNumber<std::uint32_t>(text);
}

std::optional<Pin> parseGpioName(std::string_view text)
{
	constexpr std::string_view prefix = "GPIO";
	// Something must follow the prefix; this also keeps text[i] in the loop within bounds.
	if (text.size() <= prefix.size())
		return std::nullopt;
	for (std::size_t i = 0; i < prefix.size(); ++i)
		if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
			return std::nullopt;
	text.remove_prefix(prefix.size());

	const auto underscore = text.find('_');
	if (underscore == std::string_view::npos)
		return std::nullopt;
	const auto group = parseDecimal(text.substr(0, underscore));
	auto line = text.substr(underscore + 1);
	if (!group || line.empty())
		return std::nullopt;

	const unsigned char bank = static_cast<unsigned char>(line.front());
	if (std::isalpha(bank)) {
		const auto position = parseDecimal(line.substr(1));
		if (!position || *position >= Pin::linesPerBank)
			return std::nullopt;
		const std::uint32_t bankIndex = static_cast<std::uint32_t>(
			std::toupper(bank) - 'A');
		if (bankIndex >= Pin::linesPerGroup / Pin::linesPerBank)
			return std::nullopt;
		return Pin{*group, bankIndex * Pin::linesPerBank + *position};
	}
	// Without a bank letter the number counts within the group, and its range is left to valid().
	const auto num = parseDecimal(line);
	if (!num)
		return std::nullopt;
	return Pin{*group, *num};
}

std::optional<Pin> parseColonForm(std::string_view text)
{
	const auto colon = text.find(':');
	if (colon == std::string_view::npos)
		return std::nullopt;
	const auto group = parseDecimal(text.substr(0, colon));
	const auto num = parseDecimal(text.substr(colon + 1));
	if (!group || !num)
		return std::nullopt;
	return Pin{*group, *num};
}

} // namespace

Pin Pin::parse(std::string_view text)
{
	auto pin = parseColonForm(text);
	if (!pin)
		pin = parseGpioName(text);
	if (!pin) {
		const auto line = parseDecimal(text);
		// Checked here so that a number too high gets the message below, which lists the forms,
		// and not the one of fromGlobalLine.
		if (line && *line < lineCount)
			pin = fromGlobalLine(*line);
	}
	if (!pin || !pin->valid())
		throw std::invalid_argument(
			"not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): " +
			base::quoted(text));
	return *pin;
}

bool operator==(const Pin &, const Pin &) = default;

Pin Pin::fromGlobalLine(std::uint32_t line)
{
	if (line >= lineCount)
		throw std::invalid_argument("no global line " +
					    std::to_string(line));
	return Pin{line / linesPerGroup, line % linesPerGroup};
}

bool Pin::valid() const noexcept
{
	return group < groupCount && num < linesPerGroup;
}

std::uint32_t Pin::globalLine() const noexcept
{
	return group * linesPerGroup + num;
}

std::string Pin::lineName() const
{
	return "GPIO" + std::to_string(group) + "_" + std::to_string(num);
}

std::string Pin::muxName() const
{
	return "GPIO" + std::to_string(group) + "_" +
	       static_cast<char>('A' + num / linesPerBank) +
	       std::to_string(num % linesPerBank);
}

} // namespace qkgpio
