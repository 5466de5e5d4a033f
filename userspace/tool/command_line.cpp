// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <algorithm>
#include <cctype>

#include <getopt.h>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio::tool {
namespace {

// Turns argv into a CommandLine, and single words into numbers, levels, pins, periods and the
// like; what it refuses leaves as a UsageError. parseCommandLine() runs getopt_long over the two
// option tables and parses each value at once, so a bad --mask fails before any operand is looked
// at. The words left over become the command and its operands, which Operands hands out in order.
// getopt keeps its state in globals, so two parses must not run at the same time. A new option
// needs its entry in both tables and a case in the switch.
const option longOptions[] = {
	{"device", required_argument, nullptr, 'd'},
	{"help", no_argument, nullptr, 'h'},
	{"version", no_argument, nullptr, 'v'},
	{"json", no_argument, nullptr, 'j'},
	{"owner", required_argument, nullptr, 'o'},
	{"keep", no_argument, nullptr, 'k'},
	{"mask", required_argument, nullptr, 'm'},
	{"count", required_argument, nullptr, 'n'},
	{"num-events", required_argument, nullptr, 'n'},
	{"rising", no_argument, nullptr, 'r'},
	{"falling", no_argument, nullptr, 'f'},
	{"debounce", required_argument, nullptr, 'p'},
	{"timeout", required_argument, nullptr, 't'},
	{"bias", required_argument, nullptr, 'b'},
	{nullptr, 0, nullptr, 0},
};

// A leading ':' makes getopt_long answer ':' for a missing argument.
constexpr const char *shortOptions = ":d:hvjo:km:n:rfp:t:b:";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
	return std::equal(a.begin(), a.end(), b.begin(), b.end(),
			  [](char x, char y) {
				  // tolower is undefined for negative values other than EOF, and a char above 0x7f
				  // can be negative; hence the casts.
				  return std::tolower(static_cast<unsigned char>(x)) ==
					 std::tolower(static_cast<unsigned char>(y));
			  });
}

bool isAnyOf(std::string_view text,
	     std::initializer_list<std::string_view> words)
{
	return std::any_of(words.begin(), words.end(),
			   [&](std::string_view w) {
				   return equalsIgnoringCase(text, w);
			   });
}

std::string givenName(const char *word)
{
	std::string_view text(word);
	// '--owner=audio' gives '--owner'; with no '=' find returns npos and the whole word stays.
	return std::string(text.substr(0, text.find('=')));
}

// What getopt_long refused in word: an unknown option, or an argument
// given to a long option that takes none.
std::string badOption(const char *word)
{
	const std::string name = givenName(word);
	// A short option may stand in a cluster such as -jx, so the letter comes from optopt and not
	// from the word.
	if (!name.starts_with("--"))
		return "unknown option '-" + std::string(1, static_cast<char>(optopt)) +
		       "'";
	// A known name was refused for its argument, as in --json=1.
	for (const option *known = longOptions; known->name; ++known)
		if (name.substr(2) == known->name)
			return "option '" + name + "' takes no argument";
	return "unknown option '" + name + "'";
}

} // namespace

std::string optionName(unsigned options)
{
	if (options & jsonOption)
		return "--json";
	if (options & ownerOption)
		return "--owner";
	if (options & keepOption)
		return "--keep";
	if (options & maskOption)
		return "--mask";
	if (options & countOption)
		return "--count";
	if (options & risingOption)
		return "--rising";
	if (options & fallingOption)
		return "--falling";
	if (options & debounceOption)
		return "--debounce";
	if (options & timeoutOption)
		return "--timeout";
	return "--bias";
}

CommandLine parseCommandLine(int argc, const char *const argv[])
{
	// getopt_long moves the operands behind the options: let it work on a
	// copy of its own.
	std::vector<std::string> words(argv, argv + argc);
	std::vector<char *> args;
	for (auto &word : words)
		args.push_back(word.data());
	// getopt gets a null pointer at the end, as in a real argv. words must not change while args
	// and optarg point into it.
	args.push_back(nullptr);

	CommandLine line;
	// Keeps getopt from printing a message of its own beside the UsageError.
	opterr = 0;
	optind = 0; // starts glibc's getopt afresh
	for (;;) {
		const int option = getopt_long(argc, args.data(), shortOptions,
					       longOptions, nullptr);
		if (option == -1)
			break;
		switch (option) {
		case 'd':
			line.devicePath = optarg;
			if (line.devicePath.empty())
				throw UsageError("--device wants a PATH");
			// The last --device decides, so a deviceWord from an earlier one is dropped.
			line.deviceWord.reset();
			// The pointers are equal only when the path was a word of its own: for 'qkgpio
			// --device list' optind is 3, optarg is args[2] and the option is args[1]. In
			// --device=PATH optarg points into the middle of a word.
			if (optarg == args[optind - 1] && optind >= 2)
				line.deviceWord = givenName(args[optind - 2]);
			break;
		case 'h':
			line.help = true;
			break;
		case 'v':
			line.version = true;
			break;
		case 'j':
			line.json = true;
			// Records that the option was there, apart from its value, so that a command can
			// refuse one it does not take.
			line.given |= jsonOption;
			break;
		case 'o':
			line.owner = optarg;
			line.given |= ownerOption;
			break;
		case 'k':
			line.keep = true;
			line.given |= keepOption;
			break;
		case 'm':
			line.mask = parseNumber(optarg, "--mask");
			line.given |= maskOption;
			break;
		case 'n':
			line.count = parseNumber(optarg, "--count");
			if (*line.count == 0)
				throw UsageError("--count wants 1 or more");
			line.given |= countOption;
			break;
		case 'r':
			line.rising = true;
			line.given |= risingOption;
			break;
		case 'f':
			line.falling = true;
			line.given |= fallingOption;
			break;
		case 'p':
			// Rounded down to whole microseconds: 1500ns becomes 1us.
			line.debounce = std::chrono::duration_cast<
				std::chrono::microseconds>(
				parsePeriod(optarg, "us", "--debounce"));
			line.given |= debounceOption;
			break;
		case 't':
			// Rounded up, so that a short period such as 500us becomes 1ms and not 0.
			line.timeout = std::chrono::ceil<std::chrono::milliseconds>(
				parsePeriod(optarg, "s", "--timeout"));
			line.given |= timeoutOption;
			break;
		case 'b':
			line.bias = parseBias(optarg);
			line.given |= biasOption;
			break;
		case ':':
			// With its argument missing the option is the last word, and optind is already past
			// it.
			throw UsageError("option '" +
					 givenName(args[optind - 1]) +
					 "' needs an argument");
		default:
			throw UsageError(badOption(args[optind - 1]));
		}
	}
	// getopt has moved the operands behind the options by now, so they run from optind to the end.
	for (int i = optind; i < argc; ++i)
		line.operands.emplace_back(args[static_cast<std::size_t>(i)]);
	if (!line.operands.empty()) {
		line.command = line.operands.front();
		line.operands.erase(line.operands.begin());
	}
	return line;
}

std::uint32_t parseNumber(std::string_view text, std::string_view what)
{
	const auto value = base::parseNumber<std::uint32_t>(
		text, base::NumberForm::either);
	if (!value)
		throw UsageError(std::string(what) +
				 " is a 32-bit number, decimal or 0x-prefixed "
				 "hexadecimal, not " + base::quoted(text));
	return *value;
}

Level parseLevel(std::string_view text)
{
	if (isAnyOf(text, {"0", "low", "off", "inactive", "false"}))
		return Level::low;
	if (isAnyOf(text, {"1", "high", "on", "active", "true"}))
		return Level::high;
	// Anything else: the library's one message for a bad level.
	try {
		return qkgpio::parseLevel(text);
	} catch (const std::invalid_argument &error) {
		throw UsageError(error.what());
	}
}

std::uint32_t parseHandle(std::string_view text)
{
	const std::uint32_t handle = parseNumber(text, "HANDLE");
	// The value is tested and not the text, so '0x0' is refused like '0'.
	if (handle == 0)
		throw UsageError("HANDLE " + base::quoted(text) +
				 " is 0, which is never a handle: handles "
				 "count from 0x1");
	return handle;
}

Direction parseDirection(std::string_view text)
{
	if (isAnyOf(text, {"0", "in", "input"}))
		return Direction::input;
	if (isAnyOf(text, {"1", "out", "output"}))
		return Direction::output;
	throw UsageError("DIRECTION is 0/1, in/out or input/output, not " +
			 base::quoted(text));
}

Pin parsePin(std::string_view text)
{
	try {
		return Pin::parse(text);
	} catch (const std::invalid_argument &error) {
		throw UsageError(error.what());
	}
}

std::chrono::nanoseconds parsePeriod(std::string_view text,
				     std::string_view defaultUnit,
				     std::string_view what)
{
	struct Unit {
		std::string_view name;
		std::int64_t ns;
	};
	static constexpr Unit units[] = {
		{"ns", 1}, {"us", 1000}, {"ms", 1000000}, {"s", 1000000000}};
	const auto bad = [&] {
		return UsageError(std::string(what) +
				  " is a period such as 10ms, 500us or 1.5s "
				  "(without a unit: " + std::string(defaultUnit) +
				  "), not " + base::quoted(text));
	};
	const auto digits = text.find_first_not_of("0123456789.");
	// For '1.5s' digits is 3, which gives number '1.5' and unitName 's'. With no unit digits is
	// npos, and substr takes the whole text.
	std::string_view number = text.substr(0, digits);
	const std::string_view unitName =
		digits == std::string_view::npos ? defaultUnit
						 : text.substr(digits);
	const Unit *unit = nullptr;
	for (const auto &known : units)
		if (known.name == unitName)
			unit = &known;
	const auto point = number.find('.');
	const std::string_view whole = number.substr(0, point);
	const std::string_view fraction =
		point == std::string_view::npos ? std::string_view()
						: number.substr(point + 1);
	// The checks below begin with unit because the last one divides by its ns. That one limits the
	// whole part to an hour, 3600 for s or 3600000 for ms, which keeps the product far inside 64
	// bits.
	const auto wholeValue = base::parseNumber<std::uint64_t>(whole);
	// Nine digits of a fraction at most: a nanosecond of a second.
	if (!unit || !wholeValue || fraction.size() > 9 ||
	    fraction.find('.') != std::string_view::npos ||
	    (point != std::string_view::npos && fraction.empty()) ||
	    *wholeValue > 1000000000ull * 3600 / static_cast<std::uint64_t>(unit->ns))
		throw bad();
	std::int64_t ns = static_cast<std::int64_t>(*wholeValue) * unit->ns;
	std::int64_t scale = unit->ns;
	// '1.5s' starts at 1000000000 and adds 5 * 100000000. Digits below a nanosecond add nothing,
	// as scale has reached 0 by then.
	for (const char digit : fraction) {
		scale /= 10;
		ns += (digit - '0') * scale;
	}
	return std::chrono::nanoseconds(ns);
}

Bias parseBias(std::string_view text)
{
	// Compares with the names that toString() gives, so a new Bias must be added to this list to
	// be accepted.
	for (const Bias bias : {Bias::asIs, Bias::pullUp, Bias::pullDown,
				Bias::disabled})
		if (equalsIgnoringCase(text, toString(bias)))
			return bias;
	throw UsageError("BIAS is pull-up, pull-down, disabled or as-is, not " +
			 base::quoted(text));
}

const std::string &Operands::word(std::string_view what)
{
	if (empty())
		throw UsageError("missing " + std::string(what));
	// The reference leads into the caller's vector, which must outlive both it and this object.
	return words_[next_++];
}

void Operands::finish() const
{
	if (!empty())
		throw UsageError("unexpected argument " +
				 base::quoted(words_[next_]));
}

} // namespace qkgpio::tool
