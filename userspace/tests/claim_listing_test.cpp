/*
 * Checks how the text of a claims listing becomes ClaimInfo records. Most tests hand strings to
 * parseClaimListing; the last writes a listing to a temporary directory and goes through
 * readClaimListing, which adds the file access and its errors. Lines that parse yield claims in
 * the order of the text, and a single bad line makes the whole call throw.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "qkgpio/claim_info.hpp"

namespace {

using qkgpio::ClaimInfo;
using qkgpio::parseClaimListing;

TEST(ClaimListing, ParsesEveryFieldNewestFirst)
{
	// Pin 13 of group 3 is also B5, since banks hold eight pins: B starts at 8 and 8 + 5 is 13.
	// The second line covers the edges: an empty owner, a negative kind and an escaped slash in
	// the process name.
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
	// The space, the backslash and the three bytes outside printable ASCII are escaped, in
	// lower-case hexadecimal, while a and b stay as they are. The test goes both ways, so parsing
	// and escapeBytes must agree.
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

TEST(ClaimListing, RefusesLinesThatDoNotParse)
{
	const std::string good = "handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 "
				 "owner=audio kind=0 process=q tgid=1 pid=1 "
				 "mask=0x0 ended=0";
	// Swaps the first match of from and adds the line end, so that the swap is the only thing
	// wrong. The text must occur in good: otherwise find gives npos and replace throws
	// std::out_of_range.
	const auto replaced = [&](const std::string &from,
				  const std::string &to) {
		std::string line = good;
		line.replace(line.find(from), from.size(), to);
		return line + "\n";
	};
	const std::string cases[] = {
		good,				   // no line end
		replaced("handle=0x1", "handle=1"), // not hexadecimal
		replaced("handle=0x1 ", ""),	   // field missing
		replaced("pin=GPIO3_13", "pin=GPIO3_14"), // names disagree
		replaced("bank_pin=GPIO3_B5", "bank_pin=GPIO3_E5"),
		replaced("owner=audio kind=0", "kind=0 owner=audio"),
		replaced("owner=audio", "owner=au\\x2"), // short escape
		replaced("owner=audio", "owner=au\\n"),
		replaced("ended=0", "ended=2"),
		replaced("ended=0", "ended=0 extra=1"),
		replaced("tgid=1", "tgid=x"),
		replaced("kind=0", "kind="),
	};
	for (const auto &text : cases)
		EXPECT_THROW(parseClaimListing(text), std::runtime_error) << text;
	// The unchanged line has to parse once it has a line end, or the refusals above would prove
	// nothing.
	EXPECT_EQ(parseClaimListing(good + "\n").size(), 1u);
}

TEST(ClaimListing, ReadsAFileOfManyPagesWhole)
{
	std::string dir = (std::filesystem::temp_directory_path() /
			   "qkgpio-listing.XXXXXX")
				  .string();
	// mkdtemp writes the unique name over the X characters in place, so dir names the new
	// directory afterwards.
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
	// A reader that stopped after the first page or two would miss claims, which the size and the
	// last claim then show.
	ASSERT_GT(text.size(), 4096u * 3);
	// The stream is a temporary: it is flushed and closed at the end of this statement, before the
	// listing is read.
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
