// SPDX-License-Identifier: MIT
#include "qkgpio/base/hex_bytes.hpp"

#include "qkgpio/base/number.hpp"

namespace qkgpio::base {

namespace {

// bytes with each byte that keep() refuses written as \xHH (lower-case
// digits).
template <typename Keep>
std::string escapeBytesUnless(std::string_view bytes, Keep keep)
{
	static constexpr char digits[] = "0123456789abcdef";
	std::string text;
	text.reserve(bytes.size());
	for (const char c : bytes) {
		const auto byte = static_cast<unsigned char>(c);
		if (keep(byte)) {
			text.push_back(c);
			continue;
		}
		text += "\\x";
		text.push_back(digits[byte >> 4]);
		text.push_back(digits[byte & 0xF]);
	}
	return text;
}

} // namespace

std::string escapeHexBytes(std::string_view bytes)
{
	return escapeBytesUnless(bytes, [](unsigned char byte) {
		return byte >= 0x21 && byte <= 0x7E && byte != '\\';
	});
}

std::string printableText(std::string_view bytes)
{
	return escapeBytesUnless(bytes, [](unsigned char byte) {
		return byte >= 0x20 && byte <= 0x7E;
	});
}

std::optional<std::string> unescapeHexBytes(std::string_view text)
{
	std::string bytes;
	bytes.reserve(text.size());
	for (std::size_t i = 0; i < text.size(); ++i) {
		if (text[i] != '\\') {
			bytes.push_back(text[i]);
			continue;
		}
		// An escape takes four characters, so the length test comes first and keeps text[i + 1]
		// and both digits in range.
		if (i + 4 > text.size() || text[i + 1] != 'x')
			return std::nullopt;
		// "0x" and two digits: the one number parser reads them.
		std::string digits = "0x";
		digits += text.substr(i + 2, 2);
		const auto value =
			parseNumber<std::uint32_t>(digits, NumberForm::hexadecimal);
		if (!value)
			return std::nullopt;
		bytes.push_back(static_cast<char>(*value));
		// Together with the loop's ++i this passes all four characters of the escape.
		i += 3;
	}
	return bytes;
}

std::string quoted(std::string_view name)
{
	// Appended piecewise: GCC 12 warns falsely on "'" + text + "'".
	std::string text(1, '\'');
	text += escapeHexBytes(name);
	text += '\'';
	return text;
}

} // namespace qkgpio::base
