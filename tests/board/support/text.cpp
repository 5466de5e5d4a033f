/*
 * Prints the format twice, first to measure and then into a string of that size, each time from
 * its own va_list.
 */
#include "text.hpp"

#include <cstdarg>
#include <cstdio>

namespace board {

std::string format(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	va_list copy;
	va_copy(copy, args);
	const int size = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
	std::vsnprintf(text.data(), text.size() + 1, fmt, args);
	va_end(args);
	return text;
}

} // namespace board
