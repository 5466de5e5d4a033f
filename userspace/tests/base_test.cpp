// SPDX-License-Identifier: MIT
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace {

using qkgpio::base::NumberForm;
using qkgpio::base::parseNumber;

// Tests the number parser and the helpers that escape, quote and print values. Each test compares
// results with texts written out by hand, so a change of format shows up here.
TEST(Number, ReadsEachFormWholeAndInRange)
{
	struct Case {
		const char *text;
		NumberForm form;
		std::optional<std::uint32_t> value;
	};
	// The whole text must be a number of the asked form: a space, a sign or a suffix refuses it,
	// and hexadecimal needs its prefix. 4294967295 is the largest 32-bit value; one more must give
	// nothing rather than wrap to 0.
	const Case cases[] = {
		{"109", NumberForm::decimal, 109},
		{"4294967295", NumberForm::decimal, 0xFFFFFFFFu},
		{"4294967296", NumberForm::decimal, std::nullopt},
		{"0x6D", NumberForm::decimal, std::nullopt},
		{"", NumberForm::decimal, std::nullopt},
		{" 1", NumberForm::decimal, std::nullopt},
		{"1k", NumberForm::decimal, std::nullopt},
		{"-1", NumberForm::decimal, std::nullopt},
		{"+1", NumberForm::decimal, std::nullopt},
		{"0x6d", NumberForm::hexadecimal, 0x6D},
		{"0XFFFFFFFF", NumberForm::hexadecimal, 0xFFFFFFFFu},
		{"6D", NumberForm::hexadecimal, std::nullopt},
		{"0x", NumberForm::hexadecimal, std::nullopt},
		{"0x-1", NumberForm::hexadecimal, std::nullopt},
		{"0x1g", NumberForm::hexadecimal, std::nullopt},
		{"31", NumberForm::either, 31},
		{"0x3E7", NumberForm::either, 0x3E7},
		{"0x", NumberForm::either, std::nullopt},
	};
	for (const auto &c : cases)
		EXPECT_EQ(parseNumber<std::uint32_t>(c.text, c.form), c.value)
			<< c.text;
	// A signed type takes a minus before decimal digits, but not after 0x.
	EXPECT_EQ(parseNumber<int>("-3"), -3);
	EXPECT_EQ(parseNumber<int>("0x-3", NumberForm::either), std::nullopt);
	EXPECT_EQ(parseNumber<std::uint64_t>("18446744073709551615"),
		  UINT64_MAX);
}

TEST(HexBytes, EscapesAndUnescapesTheKernelsForm)
{
	// The length counts the bytes of the literal without its end mark: a, space, b, backslash,
	// three unprintable bytes and the slash.
	const std::string bytes("a b\\\x01\x7F\xFF/", 8);
	const std::string text = "a\\x20b\\x5c\\x01\\x7f\\xff/";
	EXPECT_EQ(qkgpio::base::escapeHexBytes(bytes), text);
	EXPECT_EQ(qkgpio::base::unescapeHexBytes(text), bytes);
	// Digits of both cases are read, though escaping writes lower case.
	EXPECT_EQ(qkgpio::base::unescapeHexBytes("\\x2F\\x2f"), "//");
	// A lone backslash, an escape cut short, another escape letter and digits that are not
	// hexadecimal.
	for (const char *bad : {"\\", "\\x2", "\\n", "\\xg0", "\\x-1", "a\\"})
		EXPECT_EQ(qkgpio::base::unescapeHexBytes(bad), std::nullopt)
			<< bad;
	EXPECT_EQ(qkgpio::base::quoted("audio"), "'audio'");
	// A quote inside the text stays as it is; only the space is escaped.
	EXPECT_EQ(qkgpio::base::quoted("a'b c"), "'a'b\\x20c'");
	EXPECT_EQ(qkgpio::base::hex(0x1F), "0x1F");
}

} // namespace
