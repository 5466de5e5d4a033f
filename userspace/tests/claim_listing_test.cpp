// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "format_corpus.hpp"
#include "qkgpio/claim_info.hpp"

namespace {

using qkgpio::ClaimInfo;
using qkgpio::parseClaimListing;
using qkgpio::test::FormatCase;
using Outcome = FormatCase::Outcome;

// Checks parseClaimListing() against a corpus of listing lines, first with each line as a listing
// of its own and then with all of them joined, and reads a listing of several pages back from a
// real file. A parsed line must give the corpus's claim; a refused one gives no claim but one
// message, which the report callback collects. The function here builds that message, so all these
// tests expect the same wording.
std::string skippedMessage(std::size_t number, const std::string &line)
{
	return "skipped: line " + std::to_string(number) +
	       " of the claims listing does not parse: " + line;
}

class ClaimListingCase : public ::testing::TestWithParam<FormatCase> {};

// Each line of the corpus alone: its claim, or skipped and reported.
TEST_P(ClaimListingCase, ParsesAsTheCorpusSays)
{
	const FormatCase &c = GetParam();
	ASSERT_EQ(c.error, "");
	std::vector<std::string> skipped;
	const auto claims = parseClaimListing(
		c.line + "\n",
		[&](const std::string &message) { skipped.push_back(message); });
	EXPECT_EQ(parseClaimListing(c.line + "\n"), claims)
		<< "the same without a report";
	// A last line without its line end counts.
	EXPECT_EQ(parseClaimListing(c.line), claims);
	if (c.outcome == Outcome::refused) {
		EXPECT_EQ(claims, std::vector<ClaimInfo>{});
		EXPECT_EQ(skipped,
			  std::vector<std::string>{skippedMessage(1, c.line)});
		return;
	}
	ASSERT_EQ(c.outcome, Outcome::parsed) << "a listing line is no event";
	c.requireKeys(qkgpio::test::claimKeys);
	const ClaimInfo claim = qkgpio::test::corpusClaim(c);
	ASSERT_EQ(claims, std::vector<ClaimInfo>{claim});
	EXPECT_EQ(skipped, std::vector<std::string>{});
	EXPECT_EQ(claim.pin.lineName(), c.text("pin"));
	EXPECT_EQ(claim.pin.muxName(), c.text("bank_pin"));
	if (c.writtenByModule) {
		// The library's escaping is the module's.
		using qkgpio::test::fieldOfLine;
		// Parsing undid the escapes, so escaping the bytes again must give the field exactly as
		// the line spells it.
		EXPECT_EQ(qkgpio::escapeBytes(claim.owner),
			  fieldOfLine(c.line, "owner"));
		EXPECT_EQ(qkgpio::escapeBytes(claim.process),
			  fieldOfLine(c.line, "process"));
	}
}

INSTANTIATE_TEST_SUITE_P(
	Corpus, ClaimListingCase,
	::testing::ValuesIn(qkgpio::test::readFormatCases(
		qkgpio::test::listingCasesPath)),
	qkgpio::test::formatCaseTestName<::testing::TestParamInfo<FormatCase>>);

// The whole corpus as one listing: its claims in order, each line that
// does not parse skipped and reported by its number, the rest kept.
TEST(ClaimListing, ParsesTheCorpusAsOneListing)
{
	const auto cases =
		qkgpio::test::readFormatCases(qkgpio::test::listingCasesPath);
	std::string text;
	std::vector<ClaimInfo> expected;
	std::vector<std::string> expectedSkipped;
	// Each case adds one line, so case i stands on line i + 1 of the text.
	for (std::size_t i = 0; i < cases.size(); ++i) {
		ASSERT_EQ(cases[i].error, "");
		text += cases[i].line + "\n";
		if (cases[i].outcome == Outcome::parsed)
			expected.push_back(qkgpio::test::corpusClaim(cases[i]));
		else
			expectedSkipped.push_back(
				skippedMessage(i + 1, cases[i].line));
	}
	// Without lines of both kinds the comparisons below would pass with one half untested.
	ASSERT_FALSE(expected.empty());
	ASSERT_FALSE(expectedSkipped.empty());
	std::vector<std::string> skipped;
	EXPECT_EQ(parseClaimListing(text,
				    [&](const std::string &message) {
					    skipped.push_back(message);
				    }),
		  expected);
	EXPECT_EQ(skipped, expectedSkipped);
	EXPECT_TRUE(parseClaimListing("").empty());
}

// Control bytes only are escaped in the report of a skipped line.
TEST(ClaimListing, NamesASkippedLineReadably)
{
	std::vector<std::string> skipped;
	// The owner holds an escape that is already written out, \x20, which stays as it is; the raw
	// tab and ESC bytes become \x09 and \x1b.
	parseClaimListing("handle=0x1 owner=a\\x20b\tc\x1b[2J\n",
			  [&](const std::string &message) {
				  skipped.push_back(message);
			  });
	EXPECT_EQ(skipped,
		  std::vector<std::string>{skippedMessage(
			  1, "handle=0x1 owner=a\\x20b\\x09c\\x1b[2J")});
}

TEST(ClaimListing, ReadsAFileOfManyPagesWhole)
{
	// Not const, since mkdtemp() writes the name it chose over the X's.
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
	// The temporary stream is closed at the end of this statement, so the text is in the file
	// before it is read.
	std::ofstream(path) << text;
	const auto claims = qkgpio::readClaimListing(path);
	ASSERT_EQ(claims.size(), qkgpio::Pin::lineCount);
	// The last line is 4 * 32 + 31 = 159: the end of the listing has come through, not just its
	// first block.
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
