// SPDX-License-Identifier: MIT
#include "text.hpp"

#include <cstdarg>
#include <cstdio>

namespace board {

// Formats printf arguments into a string of the exact length and cuts text into lines.
std::string format(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	va_list copy;
	// Measuring uses up a va_list, so it works on a copy and leaves args for the second pass.
	va_copy(copy, args);
	const int size = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
	std::vsnprintf(text.data(), text.size() + 1, fmt, args);
	va_end(args);
	return text;
}

std::vector<std::string> split(const std::string &text)
{
	std::vector<std::string> lines;
	std::size_t start = 0;
	// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
	while (start < text.size()) {
		const auto end = text.find('\n', start);
		lines.push_back(text.substr(start, end - start));
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

} // namespace board
