// SPDX-License-Identifier: GPL-2.0
/*
 * The listing of the claims: its lines, as the corpus of
 * tests/common/formats/listing.cases gives them, and its escaping.
 */
#include "corpus_claims.h"
#include "sim_test.h"

#include "qkgpio/test/format_cases.hpp"

#include <cerrno>
#include <string>

namespace qktest {
namespace {

using ::testing::IsEmpty;
using qkgpio::test::FormatCase;

const std::string listingCases = QKGPIO_FORMATS_DIR "/listing.cases";

class ClaimList : public CorpusClaims {
protected:
	/* The text that the listing's show callback writes now. */
	std::string listing(int *pResult = nullptr)
	{
		std::string buf(64 * 1024, '\0');
		seq_file m = { buf.data(), buf.size(), 0, &init_pid_ns };

		const int result = GpioClaimList_show(&m, nullptr);
		if (pResult)
			*pResult = result;
		EXPECT_FALSE(seq_has_overflowed(&m));
		buf.resize(m.count);
		return buf;
	}

	/*
	 * Makes the claim of a corpus case; a case that is ended is
	 * cancelled while held, and the hold is returned.
	 */
	GpioRequestNode *claimCase(const FormatCase &c)
	{
		const u32 handle = claimAs(c);

		if (!c.flag("ended"))
			return nullptr;
		GpioRequestNode *held = GpioClaim_get(handle);
		EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
		return held;
	}

	FormatCase corpusCase(const std::string &name)
	{
		for (const auto &c : qkgpio::test::readFormatCases(listingCases))
			if (c.name == name && c.writtenByModule)
				return c;
		ADD_FAILURE() << "no case " << name << " that the module writes";
		return {};
	}
};

TEST_F(ClaimList, IsEmptyWithoutClaims)
{
	EXPECT_EQ(listing(), "");
}

class ClaimListCase : public ClaimList,
		      public ::testing::WithParamInterface<FormatCase> {};

/*
 * The module writes the corpus line of each case's fields: no value ever
 * holds a blank, a line end or a lone backslash. A claim that cancel
 * ended while held is listed until its hold is dropped.
 */
TEST_P(ClaimListCase, WritesTheCorpusLine)
{
	const FormatCase &c = GetParam();
	ASSERT_EQ(c.error, "");
	GpioRequestNode *held = claimCase(c);
	const auto logged = log();

	EXPECT_EQ(listing(), c.line + "\n");
	EXPECT_EQ(log(), logged) << "the listing logs nothing";
	if (held) {
		GpioClaim_put(held);
		qktest_runRetires();
		EXPECT_EQ(listing(), "");
	}
}

INSTANTIATE_TEST_SUITE_P(
	Corpus, ClaimListCase,
	::testing::ValuesIn(qkgpio::test::moduleFormatCases(listingCases)),
	qkgpio::test::formatCaseTestName<::testing::TestParamInfo<FormatCase>>);

TEST_F(ClaimList, GivesOneLinePerClaimNewestFirst)
{
	const FormatCase older = corpusCase("audio");
	const FormatCase newer = corpusCase("kernel_thread");

	claimCase(older);
	claimCase(newer);
	EXPECT_EQ(listing(), newer.line + "\n" + older.line + "\n");
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(ClaimList, WithoutMemoryFailsAndLeavesTheRegistry)
{
	const u32 handle = claim(4, 4, "amp");
	// Set after the claim, so that the allocation that fails is the listing's own.
	k.heap.failNext();

	int result = 0;
	EXPECT_EQ(listing(&result), "");
	EXPECT_EQ(result, -ENOMEM);

	EXPECT_TRUE(listing().starts_with(strprintf("handle=0x%X ", handle)));
}

} // namespace
} // namespace qktest
