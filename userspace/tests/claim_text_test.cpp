// SPDX-License-Identifier: MIT
#include <string>

#include <gtest/gtest.h>

#include "claim_text.hpp"
#include "json.hpp"

namespace {

using namespace qkgpio::tool;
using qkgpio::ClaimInfo;

// Pins down the exact text that the tool prints for claims, as an aligned table and as JSON, from
// the string escaping up through the object builder to whole listings. Two sample claims, one
// plain and one with awkward values, serve both listing tests, so the two forms can be compared.
TEST(ClaimText, EscapesJsonStrings)
{
	struct Case {
		std::string bytes;
		std::string json;
	};
	const Case cases[] = {
		{"audio", "\"audio\""},
		{"", "\"\""},
		{"a\"b\\c", "\"a\\\"b\\\\c\""},
		{"\n\t\r", "\"\\n\\t\\r\""},
		{std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
		{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
		 "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
		{"\xFF", "\"\\u00ff\""},
		{"\xC3", "\"\\u00c3\""},	     // cut short
		{"\xC0\x80", "\"\\u00c0\\u0080\""}, // overlong
		{"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""}, // surrogate
		{"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(jsonString(c.bytes), c.json) << c.json;
}

TEST(ClaimText, BuildsJsonObjectsMemberByMember)
{
	JsonObject inner;
	inner.addString("a\"b", "x\ny").addNull("none");
	JsonObject outer;
	// addMembers() puts the members of inner straight into outer, where addObject() nests them
	// under a name.
	outer.addNumber("n", -3)
		.addBool("yes", true)
		.addObject("inner", inner)
		.addArray("list", {inner, JsonObject()})
		.addArray("empty", {})
		.addMembers(inner);
	EXPECT_EQ(outer.text(),
		  "{\"n\": -3, \"yes\": true, \"inner\": {\"a\\\"b\": "
		  "\"x\\ny\", \"none\": null}, \"list\": [{\"a\\\"b\": "
		  "\"x\\ny\", \"none\": null}, {}], \"empty\": [], "
		  "\"a\\\"b\": \"x\\ny\", \"none\": null}");
	EXPECT_EQ(JsonObject().text(), "{}");
}

const ClaimInfo audio{0x1, {3, 13}, "audio", 0, "qkgpio", 71, 72, 0x1, false};
const ClaimInfo odd{0x1A, {0, 0}, "a b\"", 7, "k", 2, 2, 0x0, true};

TEST(ClaimText, TablesTheListing)
{
	// The space in the owner is written \x20, so a row still splits into its cells at the blanks.
	EXPECT_EQ(claimTable({audio, odd}),
		  "HANDLE  PIN       BANK_PIN  OWNER    KIND  PROCESS  TGID  "
		  "PID  MASK  STATE\n"
		  "0x1     GPIO3_13  GPIO3_B5  audio    0     qkgpio   71    "
		  "72   0x1   active\n"
		  "0x1A    GPIO0_0   GPIO0_A0  a\\x20b\"  7     k        2     "
		  "2    0x0   ended\n");
	EXPECT_EQ(claimTable({}), "no claims\n");
}

TEST(ClaimText, PrintsTheListingAsJson)
{
	EXPECT_EQ(claimsJson({audio, odd}),
		  "[\n"
		  "  {\"handle\": 1, \"pin\": \"GPIO3_13\", \"bank_pin\": "
		  "\"GPIO3_B5\", \"group\": 3, \"num\": 13, \"line\": 109, "
		  "\"owner\": \"audio\", \"kind\": 0, \"process\": \"qkgpio\", "
		  "\"tgid\": 71, \"pid\": 72, \"mask\": 1, \"ended\": false},\n"
		  "  {\"handle\": 26, \"pin\": \"GPIO0_0\", \"bank_pin\": "
		  "\"GPIO0_A0\", \"group\": 0, \"num\": 0, \"line\": 0, "
		  "\"owner\": \"a b\\\"\", \"kind\": 7, \"process\": \"k\", "
		  "\"tgid\": 2, \"pid\": 2, \"mask\": 0, \"ended\": true}\n"
		  "]\n");
	EXPECT_EQ(claimsJson({}), "[]\n");
}

} // namespace
