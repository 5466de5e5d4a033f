// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <algorithm>
#include <cctype>

#include <getopt.h>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio::tool {
namespace {

const option longOptions[] = {
	{"device", required_argument, nullptr, 'd'},
	{"help", no_argument, nullptr, 'h'},
	{"version", no_argument, nullptr, 'v'},
	{"json", no_argument, nullptr, 'j'},
	{"owner", required_argument, nullptr, 'o'},
	{"keep", no_argument, nullptr, 'k'},
	{"mask", required_argument, nullptr, 'm'},
	{"count", required_argument, nullptr, 'n'},
	{"timeout", required_argument, nullptr, 't'},
	{nullptr, 0, nullptr, 0},
};

// A leading ':' makes getopt_long answer ':' for a missing argument.
constexpr const char *shortOptions = ":d:hvjo:km:n:t:";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
	return std::equal(a.begin(), a.end(), b.begin(), b.end(),
			  [](char x, char y) {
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
	return std::string(text.substr(0, text.find('=')));
}

// What getopt_long refused in word: an unknown option, or an argument
// given to a long option that takes none.
std::string badOption(const char *word)
{
	const std::string name = givenName(word);
	if (!name.starts_with("--"))
		return "unknown option '-" + std::string(1, static_cast<char>(optopt)) +
		       "'";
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
	return "--timeout";
}

CommandLine parseCommandLine(int argc, const char *const argv[])
{
	// getopt_long moves the operands behind the options: let it work on a
	// copy of its own.
	std::vector<std::string> words(argv, argv + argc);
	std::vector<char *> args;
	for (auto &word : words)
		args.push_back(word.data());
	args.push_back(nullptr);

	CommandLine line;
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
			line.deviceWord.reset();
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
		case 't':
			line.timeout = parseSeconds(optarg, "--timeout");
			line.given |= timeoutOption;
			break;
		case ':':
			throw UsageError("option '" +
					 givenName(args[optind - 1]) +
					 "' needs an argument");
		default:
			throw UsageError(badOption(args[optind - 1]));
		}
	}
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

std::chrono::milliseconds parseSeconds(std::string_view text,
				       std::string_view what)
{
	const std::size_t point = text.find('.');
	const std::string_view whole = text.substr(0, point);
	std::string_view fraction;
	if (point != std::string_view::npos)
		fraction = text.substr(point + 1);
	const auto seconds = base::parseNumber<std::uint32_t>(
		whole, base::NumberForm::decimal);
	const bool digits = std::all_of(fraction.begin(), fraction.end(),
					[](char c) { return c >= '0' && c <= '9'; });
	if (!seconds || !digits || fraction.size() > 3 ||
	    (point != std::string_view::npos && fraction.empty()))
		throw UsageError(std::string(what) +
				 " is seconds, whole or with up to three "
				 "decimals, not " + base::quoted(text));
	std::uint32_t millis = 0;
	for (std::size_t i = 0; i < 3; ++i)
		millis = millis * 10 +
			 (i < fraction.size() ? static_cast<std::uint32_t>(
							fraction[i] - '0')
					      : 0u);
	return std::chrono::seconds(*seconds) +
	       std::chrono::milliseconds(millis);
}

std::uint32_t parseHandle(std::string_view text)
{
	const std::uint32_t handle = parseNumber(text, "HANDLE");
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

const std::string &Operands::word(std::string_view what)
{
	if (empty())
		throw UsageError("missing " + std::string(what));
	return words_[next_++];
}

void Operands::finish() const
{
	if (!empty())
		throw UsageError("unexpected argument " +
				 base::quoted(words_[next_]));
}

} // namespace qkgpio::tool
