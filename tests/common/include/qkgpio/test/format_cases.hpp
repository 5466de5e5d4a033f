// SPDX-License-Identifier: MIT
#pragma once

/*
 * The corpus in tests/common/formats/: lines of the claims listing and of
 * the events file, each with what it parses to. The module's host tests
 * check that the module writes them, the library's tests that it parses
 * them; Python's host tests read the same files. The file format is in
 * tests/common/README.md.
 *
 * Header only, on the standard library alone, so that a build of
 * userspace/ by itself reads the corpus too.
 */

#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qkgpio::test {

namespace detail {

/*
 * The bytes of a quoted byte string: \xHH a byte, \\ and \" themselves;
 * false when @value is not one.
 */
inline bool unquoteBytes(std::string_view value, std::string &bytes)
{
	if (value.size() < 2 || !value.starts_with('"') ||
	    !value.ends_with('"'))
		return false;
	bytes.clear();
	for (std::size_t i = 1; i + 1 < value.size(); ++i) {
		const char c = value[i];
		if (c == '"')
			return false;
		if (c != '\\') {
			bytes.push_back(c);
			continue;
		}
		if (i + 2 < value.size() &&
		    (value[i + 1] == '\\' || value[i + 1] == '"')) {
			bytes.push_back(value[++i]);
			continue;
		}
		unsigned int byte = 0;
		const char *digits = value.data() + i + 2;
		if (i + 4 >= value.size() || value[i + 1] != 'x' ||
		    std::from_chars(digits, digits + 2, byte, 16).ptr !=
			    digits + 2)
			return false;
		bytes.push_back(static_cast<char>(byte));
		i += 3;
	}
	return true;
}

} // namespace detail

/* One case: a line, and what a reader makes of it. */
struct FormatCase {
	enum class Outcome {
		/* The line gives a record: the fields below. */
		parsed,
		/* The line does not parse: a reader skips it, or refuses it. */
		refused,
		/* A record of an event that readers do not know: none. */
		ignored,
	};

	std::string name;
	/* Byte for byte, without its line end (quoted_line: unquoted). */
	std::string line;
	Outcome outcome = Outcome::parsed;
	/* The module writes this line for these fields. */
	bool writtenByModule = false;
	/* The record's fields, key by key, as the corpus writes them. */
	std::map<std::string, std::string, std::less<>> fields;
	/* "FILE:N", where the case starts. */
	std::string where;
	/* Set in the one case that a corpus which does not read gives. */
	std::string error;

	bool has(std::string_view key) const
	{
		return fields.find(key) != fields.end();
	}

	const std::string &text(std::string_view key) const
	{
		const auto it = fields.find(key);
		if (it == fields.end())
			throw failure("case " + name + " has no", key);
		return it->second;
	}

	/* A number: decimal, or hexadecimal after 0x. */
	std::int64_t number(std::string_view key) const
	{
		return toNumber(key, text(key));
	}

	/* 0 or 1. */
	bool flag(std::string_view key) const
	{
		const auto &value = text(key);
		if (value != "0" && value != "1")
			throw failure(key, "is not 0 or 1");
		return value == "1";
	}

	/* The bytes of a quoted value: \xHH a byte, \\ and \" themselves. */
	std::string bytes(std::string_view key) const
	{
		std::string bytes;
		if (!detail::unquoteBytes(text(key), bytes))
			throw failure(key, "is not a quoted byte string");
		return bytes;
	}

	/* SECONDS.NANOSECONDS, nine digits of them, in nanoseconds. */
	std::int64_t timeNs(std::string_view key) const
	{
		const std::string_view value = text(key);
		const auto dot = value.find('.');
		if (dot == std::string_view::npos || value.size() - dot != 10)
			throw failure(key, "is not SECONDS.NANOSECONDS");
		return toNumber(key, value.substr(0, dot)) * 1000000000 +
		       toNumber(key, value.substr(dot + 1));
	}

	/* Throws unless the case's keys are exactly @keys. */
	void requireKeys(const std::set<std::string_view> &keys) const
	{
		for (const auto &[key, value] : fields)
			if (!keys.contains(key))
				throw failure("case " + name +
						      " has a key of no record:",
					      key);
		for (const auto key : keys)
			text(key);
	}

private:
	std::runtime_error failure(std::string_view what,
				   std::string_view why) const
	{
		return std::runtime_error(where + ": " + std::string(what) +
					  " " + std::string(why));
	}

	std::int64_t toNumber(std::string_view key,
			      std::string_view value) const
	{
		int base = 10;
		if (value.starts_with("0x")) {
			value.remove_prefix(2);
			base = 16;
		}
		std::int64_t number = 0;
		const char *end = value.data() + value.size();
		const auto [stop, error] =
			std::from_chars(value.data(), end, number, base);
		if (value.empty() || error != std::errc() || stop != end)
			throw failure(key, "is not a number");
		return number;
	}
};

inline void PrintTo(const FormatCase &c, std::ostream *os)
{
	*os << c.where << " (" << c.name << ")";
}

namespace detail {

inline std::vector<FormatCase> parseFormatCases(std::istream &in,
						const std::string &file)
{
	std::vector<FormatCase> cases;
	std::set<std::string> names;
	/* What the case being read has given: line, writer, outcome. */
	std::set<std::string> given;
	const auto check = [&](bool ok, const std::string &where,
			       const std::string &what) {
		if (!ok)
			throw std::runtime_error(where + ": " + what);
	};
	const auto checkLast = [&] {
		if (cases.empty())
			return;
		const FormatCase &c = cases.back();
		check(given.contains("line"), c.where, "a case without a line");
		check(c.outcome == FormatCase::Outcome::parsed ?
			      !c.fields.empty() :
			      c.fields.empty() && !c.writtenByModule,
		      c.where,
		      "a case has fields, or refused: or ignored: alone");
	};
	std::string text;
	for (int number = 1; std::getline(in, text); ++number) {
		const std::string where = file + ":" + std::to_string(number);
		if (text.empty() || text.starts_with('#'))
			continue;
		const auto colon = text.find(':');
		const bool bare = colon + 1 == text.size();
		check(colon != std::string::npos && colon != 0 &&
			      (bare || text[colon + 1] == ' '),
		      where, "not KEY: VALUE");
		const std::string key = text.substr(0, colon);
		const std::string value = bare ? "" : text.substr(colon + 2);
		if (key == "case") {
			checkLast();
			constexpr std::string_view nameBytes =
				"abcdefghijklmnopqrstuvwxyz0123456789_";
			check(!value.empty() &&
				      value.find_first_not_of(nameBytes) ==
					      std::string::npos &&
				      names.insert(value).second,
			      where,
			      "a case's name is unique, of lower-case letters, "
			      "digits and '_'");
			cases.push_back({});
			cases.back().name = value;
			cases.back().where = where;
			given.clear();
			continue;
		}
		check(!cases.empty(), where, key + " before the first case");
		FormatCase &c = cases.back();
		if (key == "line" || key == "quoted_line" ||
		    key == "writer" || key == "refused" || key == "ignored") {
			const bool outcome = key == "refused" ||
					     key == "ignored";
			/* line and quoted_line give the one line. */
			const std::string slot = outcome ? "outcome" :
						 key == "writer" ? key :
								   "line";
			check(given.insert(slot).second, where,
			      slot + " twice");
		}
		if (key == "line") {
			for (const char byte : value)
				check(byte >= 0x20 && byte <= 0x7E, where,
				      "a line is printable ASCII");
			c.line = value;
		} else if (key == "quoted_line") {
			check(detail::unquoteBytes(value, c.line), where,
			      "a quoted line is a quoted byte string");
		} else if (key == "writer") {
			check(value == "module", where,
			      "the writer is the module");
			c.writtenByModule = true;
		} else if (key == "refused") {
			c.outcome = FormatCase::Outcome::refused;
		} else if (key == "ignored") {
			c.outcome = FormatCase::Outcome::ignored;
		} else {
			check(c.fields.emplace(key, value).second, where,
			      key + " twice");
		}
	}
	checkLast();
	return cases;
}

} // namespace detail

/*
 * The cases of the corpus file @path. A file that does not read gives one
 * case whose error says why, so that a test of each case fails.
 */
inline std::vector<FormatCase> readFormatCases(const std::string &path)
{
	const auto slash = path.rfind('/');
	const std::string file =
		slash == std::string::npos ? path : path.substr(slash + 1);
	std::ifstream in(path);
	std::vector<FormatCase> cases;
	try {
		if (!in)
			throw std::runtime_error(path + " cannot be read");
		cases = detail::parseFormatCases(in, file);
		if (cases.empty())
			throw std::runtime_error(path + " holds no case");
	} catch (const std::runtime_error &error) {
		cases.assign(1, {});
		cases[0].name = "unreadable_corpus";
		cases[0].where = file;
		cases[0].error = error.what();
	}
	return cases;
}

/* The cases of @path for which the module writes the line. */
inline std::vector<FormatCase> moduleFormatCases(const std::string &path)
{
	std::vector<FormatCase> cases;
	for (auto &c : readFormatCases(path))
		if (c.writtenByModule || !c.error.empty())
			cases.push_back(std::move(c));
	return cases;
}

/* A test name of a case, for INSTANTIATE_TEST_SUITE_P. */
template <typename Info>
std::string formatCaseTestName(const Info &info)
{
	return info.param.name;
}

} // namespace qkgpio::test
