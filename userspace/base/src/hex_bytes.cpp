#include "qkgpio/base/hex_bytes.hpp"

#include <charconv>

namespace qkgpio::base {

std::optional<std::string> unescapeHexBytes(std::string_view text)
{
	std::string bytes;
	bytes.reserve(text.size());
	for (std::size_t i = 0; i < text.size(); ++i) {
		if (text[i] != '\\') {
			bytes.push_back(text[i]);
			continue;
		}
		if (i + 4 > text.size() || text[i + 1] != 'x')
			return std::nullopt;
		unsigned value = 0;
		const char *digits = text.data() + i + 2;
		const auto [end, error] =
			std::from_chars(digits, digits + 2, value, 16);
		if (error != std::errc() || end != digits + 2)
			return std::nullopt;
		bytes.push_back(static_cast<char>(value));
		i += 3;
	}
	return bytes;
}

} // namespace qkgpio::base
