#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "qkgpio/qkgpio.hpp"

namespace qkgpio::tool {

// Thrown for a command line that does not parse; main prints the usage.
class UsageError : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The words of a command line after the subcommand, taken one at a time.
class Arguments {
public:
	explicit Arguments(std::span<char *const> words) : words_(words) {}

	std::string_view word(std::string_view what);
	// Decimal, or hexadecimal with a 0x prefix.
	std::uint32_t number(std::string_view what);
	Pin pin();
	Direction direction();
	Level level();
	bool empty() const noexcept { return next_ == words_.size(); }
	// Fails unless every word was used.
	void finish() const;

private:
	std::span<char *const> words_;
	std::size_t next_ = 0;
};

} // namespace qkgpio::tool
