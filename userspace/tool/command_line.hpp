// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/qkgpio.hpp"

namespace qkgpio::tool {

// A command line that does not parse, or a value that names nothing:
// main prints it on one line, then points to --help.
class UsageError : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The options a command may take, as bits.
enum Option : unsigned {
	jsonOption = 1u << 0,
	ownerOption = 1u << 1,
	keepOption = 1u << 2,
	maskOption = 1u << 3,
	countOption = 1u << 4,
	timeoutOption = 1u << 5,
	risingOption = 1u << 6,
	fallingOption = 1u << 7,
	debounceOption = 1u << 8,
	biasOption = 1u << 9,
	// Not an option of its own: --device, which every command takes,
	// is shown in the help of those that open the device.
	deviceOption = 1u << 10,
};

// "--json" for jsonOption; of several bits, the lowest.
std::string optionName(unsigned options);

// The command line, options taken out wherever they stood.
struct CommandLine {
	std::string devicePath{Device::defaultPath};
	// "--device" or "-d" when the path was the word after it (not
	// --device=PATH), so that "qkgpio --device list", which took the
	// command for the path, can be told from a missing command.
	std::optional<std::string> deviceWord;
	bool help = false;
	bool version = false;
	bool json = false;
	bool keep = false;
	std::optional<std::string> owner;
	std::optional<std::uint32_t> mask;
	// --count (or --num-events): how many changes monitor prints, or
	// edges edges prints, 1 or more.
	std::optional<std::uint32_t> count;
	// --timeout: how long monitor and wait-free wait, or edges waits at
	// most for an edge.
	std::optional<std::chrono::milliseconds> timeout;
	// The edges' options: the edges asked for (both when neither is),
	// the debounce period, and the bias of a claim made.
	bool rising = false;
	bool falling = false;
	std::optional<std::chrono::microseconds> debounce;
	std::optional<Bias> bias;
	// Bits of Option for the command-specific options given.
	unsigned given = 0;
	// The first operand is the command; empty when none was given.
	std::string command;
	std::vector<std::string> operands;
};

// Parses argv with getopt_long; argv itself is left as it was.
CommandLine parseCommandLine(int argc, const char *const argv[]);

// Decimal, or hexadecimal with a 0x prefix, of 32 bits.
std::uint32_t parseNumber(std::string_view text, std::string_view what);
// 0/1, low/high, off/on, inactive/active, false/true, in any case.
Level parseLevel(std::string_view text);
// A claim's handle: a number other than 0, which is never a handle.
std::uint32_t parseHandle(std::string_view text);
// in/input or out/output.
Direction parseDirection(std::string_view text);
// A pin in any form that Pin::parse takes.
Pin parsePin(std::string_view text);
// A period: a number, with a fraction or not, and a unit (ns, us, ms or s;
// defaultUnit when there is none), e.g. "10ms", "1.5s", "250".
std::chrono::nanoseconds parsePeriod(std::string_view text,
				     std::string_view defaultUnit,
				     std::string_view what);
// pull-up, pull-down, disabled or as-is.
Bias parseBias(std::string_view text);

// The operands after the command, taken one at a time.
class Operands {
public:
	explicit Operands(const std::vector<std::string> &words)
		: words_(words)
	{
	}

	const std::string &word(std::string_view what);
	std::uint32_t number(std::string_view what)
	{
		return parseNumber(word(what), what);
	}
	Pin pin() { return parsePin(word("PIN")); }
	std::uint32_t handle() { return parseHandle(word("HANDLE")); }
	Level level() { return parseLevel(word("LEVEL")); }
	Direction direction() { return parseDirection(word("DIRECTION")); }
	bool empty() const noexcept { return next_ == words_.size(); }
	// The next operand, not taken; only when !empty().
	const std::string &peek() const { return words_[next_]; }
	// Fails unless every operand was used.
	void finish() const;

private:
	const std::vector<std::string> &words_;
	std::size_t next_ = 0;
};

} // namespace qkgpio::tool
