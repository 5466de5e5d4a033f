// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/claim_info.hpp"

namespace {

using qkgpio::ClaimInfo;
using qkgpio::parseClaimListing;

TEST(ClaimListing, ParsesEveryFieldNewestFirst)
{
	const auto claims = parseClaimListing(
		"handle=0x1F pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0 "
		"process=qkgpio tgid=71 pid=72 mask=0xA0 ended=0\n"
		"handle=0x1 pin=GPIO0_0 bank_pin=GPIO0_A0 owner= kind=-3 "
		"process=kworker\\x2f0 tgid=2 pid=2 mask=0x0 ended=1\n");
	ASSERT_EQ(claims.size(), 2u);
	EXPECT_EQ(claims[0], (ClaimInfo{0x1F, {3, 13}, "audio", 0, "qkgpio",
					71, 72, 0xA0, false}));
	EXPECT_EQ(claims[1], (ClaimInfo{0x1, {0, 0}, "", -3, "kworker/0", 2,
					2, 0, true}));
	EXPECT_TRUE(parseClaimListing("").empty());
}

TEST(ClaimListing, UnescapesEveryByteOfAnOwner)
{
	const std::string owner("a b\\\x01\x7F\xFF", 7);
	const auto claims = parseClaimListing(
		"handle=0x2 pin=GPIO4_31 bank_pin=GPIO4_D7 "
		"owner=a\\x20b\\x5c\\x01\\x7f\\xff kind=1 process=p tgid=1 "
		"pid=1 mask=0xFFFFFFFF ended=0\n");
	ASSERT_EQ(claims.size(), 1u);
	EXPECT_EQ(claims[0].owner, owner);
	EXPECT_EQ(claims[0].mask, 0xFFFFFFFFu);
	EXPECT_EQ(qkgpio::escapeBytes(owner), "a\\x20b\\x5c\\x01\\x7f\\xff");
}

TEST(ClaimListing, SkipsLinesThatDoNotParseAndNamesThemReadably)
{
	const std::string good = "handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 "
				 "owner=audio kind=0 process=q tgid=1 pid=1 "
				 "mask=0x0 ended=0";
	const std::string other = "handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 "
				  "owner=led kind=0 process=q tgid=1 pid=1 "
				  "mask=0x0 ended=1\n";
	const auto replaced = [&](const std::string &from,
				  const std::string &to) {
		std::string line = good;
		line.replace(line.find(from), from.size(), to);
		return line;
	};
	const std::string cases[] = {
		replaced("handle=0x1", "handle=1"), // not hexadecimal
		replaced("handle=0x1 ", ""),	   // field missing
		replaced("pin=GPIO3_13", "pin=GPIO3_14"), // names disagree
		replaced("bank_pin=GPIO3_B5", "bank_pin=GPIO3_E5"),
		replaced("owner=audio kind=0", "kind=0 owner=audio"),
		replaced("owner=audio", "owner=au\\x2"), // short escape
		replaced("owner=audio", "owner=au\\n"),
		replaced("ended=0", "ended=2"),
		replaced("ended=0", "ended=0 stray"),
		replaced("ended=0", "ended=0 =1"),
		replaced("kind=0", "kind=0 added=1"), // added before ended
		replaced("tgid=1", "tgid=x"),
		replaced("kind=0", "kind="),
		"",
	};
	for (const auto &line : cases) {
		std::vector<std::string> skipped;
		const auto claims = parseClaimListing(
			good + "\n" + line + "\n" + other,
			[&](const std::string &message) {
				skipped.push_back(message);
			});
		ASSERT_EQ(claims.size(), 2u) << line;
		EXPECT_EQ(claims[0].handle, 1u);
		EXPECT_EQ(claims[1].handle, 2u);
		EXPECT_EQ(skipped,
			  std::vector<std::string>{
				  "skipped: line 2 of the claims listing does "
				  "not parse: " + line})
			<< line;
		EXPECT_EQ(parseClaimListing(line + "\n" + other).size(), 1u)
			<< "skipped without a report too";
	}
	// Control bytes only are escaped in the report.
	std::vector<std::string> skipped;
	parseClaimListing("handle=0x1 owner=a\\x20b\tc\x1b[2J\n",
			  [&](const std::string &message) {
				  skipped.push_back(message);
			  });
	EXPECT_EQ(skipped, std::vector<std::string>{
				   "skipped: line 1 of the claims listing does "
				   "not parse: handle=0x1 owner=a\\x20b\\x09c"
				   "\\x1b[2J"});
}

TEST(ClaimListing, TakesFieldsAddedAtTheEndAndALastLineWithoutItsEnd)
{
	const std::string line = "handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 "
				 "owner=audio kind=0 process=q tgid=1 pid=1 "
				 "mask=0x0 ended=1";
	const ClaimInfo audio{1, {3, 13}, "audio", 0, "q", 1, 1, 0, true};
	for (const std::string &text :
	     {line + " added=1 reason=x\\x20y\n", line + " added=\n", line}) {
		std::vector<std::string> skipped;
		const auto claims = parseClaimListing(
			text, [&](const std::string &message) {
				skipped.push_back(message);
			});
		EXPECT_EQ(claims, std::vector<ClaimInfo>{audio}) << text;
		EXPECT_EQ(skipped, std::vector<std::string>{}) << text;
	}
}

TEST(ClaimListing, ReadsAFileOfManyPagesWhole)
{
	std::string dir = (std::filesystem::temp_directory_path() /
			   "qkgpio-listing.XXXXXX")
				  .string();
	ASSERT_NE(::mkdtemp(dir.data()), nullptr);
	const std::string path = dir + "/claims";
	std::string text;
	for (std::uint32_t line = 0; line < qkgpio::Pin::lineCount; ++line) {
		const auto pin = qkgpio::Pin::fromGlobalLine(line);
		text += "handle=0x" + std::to_string(line + 1) + " pin=" +
			pin.lineName() + " bank_pin=" + pin.muxName() +
			" owner=owner" + std::to_string(line) +
			" kind=0 process=qkgpio tgid=1 pid=1 mask=0x0 ended=0\n";
	}
	ASSERT_GT(text.size(), 4096u * 3);
	std::ofstream(path) << text;
	const auto claims = qkgpio::readClaimListing(path);
	ASSERT_EQ(claims.size(), qkgpio::Pin::lineCount);
	EXPECT_EQ(claims.back().owner, "owner159");
	EXPECT_EQ(claims.back().pin, (qkgpio::Pin{4, 31}));

	try {
		qkgpio::readClaimListing(dir + "/none");
		ADD_FAILURE() << "read a listing that is not there";
	} catch (const std::system_error &error) {
		EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
	}
	std::filesystem::remove_all(dir);
	EXPECT_EQ(qkgpio::claimsListingPath, "/proc/driver/qk_gpio/claims");
}

} // namespace
