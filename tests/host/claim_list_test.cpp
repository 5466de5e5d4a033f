// SPDX-License-Identifier: GPL-2.0
/* The listing of the claims: its lines and its escaping. */
#include "sim_test.h"

#include <cerrno>
#include <string>

namespace qktest {
namespace {

using ::testing::IsEmpty;

// Calls the show callback directly on a seq_file laid over a local buffer, so each test compares
// the exact text written.
class ClaimList : public SimTest {
protected:
	/* The text that the listing's show callback writes now. */
	std::string listing(int *pResult = nullptr)
	{
		std::string buf(64 * 1024, '\0');
		seq_file m = { buf.data(), buf.size(), 0 };

		const int result = GpioClaimList_show(&m, nullptr);
		if (pResult)
			*pResult = result;
		EXPECT_FALSE(seq_has_overflowed(&m));
		// Drops the zero bytes behind the written text; with them no comparison with an expected
		// string could match.
		buf.resize(m.count);
		return buf;
	}
};

TEST_F(ClaimList, IsEmptyWithoutClaims)
{
	EXPECT_EQ(listing(), "");
}

TEST_F(ClaimList, GivesOneLinePerClaimNewestFirst)
{
	const u32 amp = claim(3, 13, "audio", 0, 0x5);
	// The second claim comes from another task, which then also reads the listing. The first
	// claim's line must still say qk-test, so process, tgid and pid have to be those of the
	// claiming task, not of the reader.
	k.tasks.setCurrent("kworker", 9, 8);
	const u32 led = claim(0, 31, "led", 1, 0xABCDEF01);

	EXPECT_EQ(listing(),
		  strprintf("handle=0x%X pin=GPIO0_31 bank_pin=GPIO0_D7 owner=led "
			    "kind=1 process=kworker tgid=8 pid=9 mask=0xABCDEF01 "
			    "ended=0\n", led) +
		  strprintf("handle=0x%X pin=GPIO3_13 bank_pin=GPIO3_B5 "
			    "owner=audio kind=0 process=qk-test tgid=4240 "
			    "pid=4242 mask=0x5 ended=0\n", amp));
	EXPECT_THAT(log(), IsEmpty());
}

/* No value ever holds a blank, a line end or a lone backslash. */
TEST_F(ClaimList, EscapesCallerText)
{
	k.tasks.setCurrent("my app\n", 1, 1);
	// The '=' stays as it is, while the blank, the backslash, the control byte and the byte above
	// 0x7f each become \x and two hex digits.
	const u32 handle = claim(1, 2, "a b\\c\x1b\xe9=", -7);

	EXPECT_EQ(listing(),
		  strprintf("handle=0x%X pin=GPIO1_2 bank_pin=GPIO1_A2 "
			    "owner=a\\x20b\\x5cc\\x1b\\xe9= kind=-7 "
			    "process=my\\x20app\\x0a tgid=1 pid=1 mask=0x0 "
			    "ended=0\n", handle));
}

TEST_F(ClaimList, MarksAClaimThatCancelEndedWhileHeld)
{
	const u32 handle = claim(2, 0, "amp");
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);

	EXPECT_NE(listing().find(" ended=1\n"), std::string::npos);

	GpioClaim_put(held);
	// Dropping the last hold is not enough: the record stays listed until its retire has run.
	qktest_runRetires();
	EXPECT_EQ(listing(), "");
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
