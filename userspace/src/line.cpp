// SPDX-License-Identifier: MIT
#include "qkgpio/line.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio {

// Gives the words for a line's direction, level and bias, and reads a level back from text.
// parseLevel tries its four words through sameWord, which lowers the letters of the input only, so
// the word it is given must be in lower case already. The words returned are string literals, so
// their views stay valid.
std::string_view toString(Direction direction) noexcept
{
	return direction == Direction::output ? "output" : "input";
}

std::string_view toString(Level level) noexcept
{
	return level == Level::high ? "high" : "low";
}

namespace {

// ASCII letters only, whatever the locale.
char asciiLower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text is word (in lower case) in any letter case.
bool sameWord(std::string_view text, std::string_view word)
{
	// With both ends given, std::equal compares the lengths too: "lo" is not "low".
	return std::equal(text.begin(), text.end(), word.begin(), word.end(),
			  [](char a, char b) { return asciiLower(a) == b; });
}

} // namespace

Level parseLevel(std::string_view text)
{
	if (sameWord(text, "0") || sameWord(text, "low"))
		return Level::low;
	if (sameWord(text, "1") || sameWord(text, "high"))
		return Level::high;
	throw std::invalid_argument("a level is 0, 1, low or high, not " +
				    base::quoted(text));
}

std::string_view toString(Bias bias) noexcept
{
	switch (bias) {
	case Bias::pullUp:
		return "pull-up";
	case Bias::pullDown:
		return "pull-down";
	case Bias::disabled:
		return "disabled";
	case Bias::asIs:
		break;
	}
	return "as-is";
}

} // namespace qkgpio
