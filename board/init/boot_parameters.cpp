// SPDX-License-Identifier: MIT
#include "boot_parameters.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace board::init {
namespace {

// Turns a kernel command line into the init's settings. The constructor splits the text into
// words, which drops the double quotes, and only then decodes the values of the qk.* keys, so an
// encoded blank, quote or comma never acts as a separator. The words are also kept undecoded for
// moduleParameters, which searches them on each call. A malformed percent sequence throws
// std::invalid_argument out of the constructor.
int hexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

std::string percentDecoded(std::string_view text)
{
	std::string decoded;

	for (std::size_t i = 0; i < text.size(); ++i) {
		if (text[i] != '%') {
			decoded += text[i];
			continue;
		}
		// Both digits must exist: for "%4", i + 2 is 2 and not below the size 2, so high and then
		// low become -1 without a read past the end.
		const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
		const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
		if (low < 0)
			throw std::invalid_argument("bad percent-encoding in \"" +
						    std::string(text) + "\"");
		decoded += static_cast<char>(high * 16 + low);
		i += 2;
	}
	return decoded;
}

std::vector<std::string> decodedList(std::string_view text)
{
	std::vector<std::string> items;

	for (;;) {
		const auto comma = text.find(',');
		// Splitting comes before decoding, so "a%2Cb,c" gives "a,b" and "c". Empty text gives one
		// empty item, not an empty list.
		items.push_back(percentDecoded(text.substr(0, comma)));
		if (comma == std::string_view::npos)
			return items;
		text.remove_prefix(comma + 1);
	}
}

// Splits like the kernel: at blanks, except inside double quotes, which are
// dropped.
std::vector<std::string> words(std::string_view commandLine)
{
	std::vector<std::string> result;
	std::string word;
	bool quoted = false;
	bool inWord = false;

	for (const char c : commandLine) {
		if (c == '"') {
			quoted = !quoted;
			// A quote starts a word even when nothing follows inside it, so a bare "" yields an
			// empty word.
			inWord = true;
		} else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
			if (inWord)
				result.push_back(std::move(word));
			// The move leaves the string's value unspecified, so it is reset before the next word.
			word.clear();
			inWord = false;
		} else {
			word += c;
			inWord = true;
		}
	}
	if (inWord)
		result.push_back(std::move(word));
	return result;
}

std::string moduleName(std::string_view name)
{
	std::string normal(name);

	for (char &c : normal)
		if (c == '-')
			c = '_';
	return normal;
}

} // namespace

BootParameters::BootParameters(std::string_view commandLine)
	: words_(words(commandLine))
{
	for (const std::string &word : words_) {
		const auto equals = word.find('=');
		const std::string_view key = std::string_view(word).substr(0, equals);
		const std::string_view value = equals == std::string::npos ?
			std::string_view() : std::string_view(word).substr(equals + 1);

		// An empty value must mean no modules: decodedList would return one empty name, which
		// loadModule rejects. If a key is repeated, the last one wins.
		if (key == "qk.load")
			modules_ = value.empty() ? std::vector<std::string>() :
				decodedList(value);
		else if (key == "qk.run")
			program_ = percentDecoded(value);
		else if (key == "qk.args")
			arguments_ = decodedList(value);
		else if (key == "qk.output")
			output_ = percentDecoded(value);
		else if (key == "qk.kmemleak")
			kmemleak_ = value == "1";
		else if (key == "qk.interactive")
			interactive_ = value == "1";
	}
}

std::string BootParameters::moduleParameters(std::string_view name) const
{
	const std::string prefix = moduleName(name) + ".";
	std::string parameters;

	for (const std::string &word : words_) {
		const auto dot = word.find('.');
		// The dot has to come before any '=', so the dot in "root=a.b" does not make that word a
		// module parameter.
		if (dot == std::string::npos || dot == 0 ||
		    word.find('=') < dot ||
		    moduleName(std::string_view(word).substr(0, dot + 1)) != prefix)
			continue;
		std::string parameter = word.substr(dot + 1);
		const auto equals = parameter.find('=');
		// A value with blanks is quoted again, as the kernel's
		// parser of module parameters wants it.
		if (equals != std::string::npos &&
		    parameter.find_first_of(" \t\n", equals) != std::string::npos)
			parameter = parameter.substr(0, equals + 1) + '"' +
				    parameter.substr(equals + 1) + '"';
		parameters += (parameters.empty() ? "" : " ") + parameter;
	}
	return parameters;
}

BootParameters BootParameters::fromFile(const std::string &path)
{
	std::ifstream file(path);

	if (!file)
		throw std::system_error(errno, std::generic_category(),
					"open " + path);
	return BootParameters(std::string(std::istreambuf_iterator<char>(file),
					  std::istreambuf_iterator<char>()));
}

} // namespace board::init
