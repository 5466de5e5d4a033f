// SPDX-License-Identifier: GPL-2.0
/* The listing of the claims: its lines, its escaping and its pieces. */
#include "sim_test.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ClaimList : public SimTest {
protected:
	void TearDown() override
	{
		GpioClaimList_destroy();
		SimTest::TearDown();
	}

	/*
	 * The whole listing, read in pieces of @piece bytes as the reader
	 * with the open file @file would.
	 */
	std::string listing(std::size_t piece = 4096, const void *file = &files[0])
	{
		std::string text;
		std::string buf(piece, '\0');

		for (;;) {
			const ssize_t got = GpioClaimList_read(file, buf.data(),
							       text.size(),
							       piece);
			EXPECT_GE(got, 0);
			if (got <= 0)
				return text;
			text.append(buf.data(), got);
		}
	}

	/* The next piece of @file's read at @off, or an error as a string. */
	std::string piece(const void *file, std::size_t off, std::size_t size)
	{
		std::string buf(size, '\0');
		const ssize_t got = GpioClaimList_read(file, buf.data(), off, size);
		if (got < 0)
			return "error " + std::to_string(got);
		buf.resize(got);
		return buf;
	}

	/* Stand-ins for open files: only their addresses matter. */
	static inline char files[GPIO_CLAIM_LIST_READERS + 2];
};

TEST_F(ClaimList, IsEmptyWithoutClaims)
{
	EXPECT_EQ(listing(), "");
}

TEST_F(ClaimList, GivesOneLinePerClaimNewestFirst)
{
	const u32 amp = claim(3, 13, "audio", 0, 0x5);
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
	GpioRequestNode *held = GpioRequestMgr_acquire(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);

	EXPECT_NE(listing().find(" ended=1\n"), std::string::npos);

	GpioRequestMgr_release(held);
	qktest_runRetires();
	EXPECT_EQ(listing(), "");
}

/*
 * A reader that needs many calls gets the listing as it stood at its first
 * call, even when claims change between its calls.
 */
TEST_F(ClaimList, ReaderInPiecesSeesOneListing)
{
	for (u32 line = 0; line < 160; line++)
		claim(line / 32, line % 32, "bulk");
	const std::string whole = listing();
	ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 160);

	std::string pieces;
	char buf[7];
	bool changed = false;
	for (;;) {
		const ssize_t got = GpioClaimList_read(&files[1], buf,
						       pieces.size(),
						       sizeof(buf));
		ASSERT_GE(got, 0);
		if (!got)
			break;
		pieces.append(buf, got);
		if (!changed) {
			QkGpioApi_clear();
			changed = true;
		}
	}
	EXPECT_EQ(pieces, whole);
	EXPECT_EQ(listing(), "");
}

TEST_F(ClaimList, WithoutMemoryFailsAndLeavesTheRegistry)
{
	const u32 handle = claim(4, 4, "amp");
	k.heap.failNext();

	char buf[64];
	EXPECT_EQ(GpioClaimList_read(&files[0], buf, 0, sizeof(buf)), -ENOMEM);

	EXPECT_TRUE(listing().starts_with(strprintf("handle=0x%X ", handle)));
}

/*
 * Two readers part way through while claims change: each gets whole lines
 * of the listing as it stood at its own first read, never a line spliced
 * from two listings nor a claim twice.
 */
TEST_F(ClaimList, OverlappingReadersEachSeeTheirOwnListing)
{
	const u32 first = claim(0, 1, "first");
	const std::string before = listing();
	const void *slow = &files[1];
	const void *fast = &files[2];

	std::string slowText = piece(slow, 0, 10);
	const u32 second = claim(0, 2, "second");
	const std::string after = listing(4096, fast);
	ASSERT_EQ(std::count(after.begin(), after.end(), '\n'), 2);

	std::string fastText = piece(fast, 0, 10);
	ASSERT_EQ(QkGpioApi_cancelRequest(first), 0);
	for (std::string next; !(next = piece(slow, slowText.size(), 10)).empty();)
		slowText += next;
	for (std::string next; !(next = piece(fast, fastText.size(), 3)).empty();)
		fastText += next;

	EXPECT_EQ(slowText, before);
	EXPECT_EQ(fastText, after);
	EXPECT_EQ(listing(), strprintf("handle=0x%X pin=GPIO0_2 bank_pin=GPIO0_A2 "
				       "owner=second kind=0 process=qk-test "
				       "tgid=4240 pid=4242 mask=0x0 ended=0\n",
				       second));
}

/*
 * Past the bound of readers part way through, a new reader is told to come
 * back, until a reader has paused long enough to give its place up; that
 * reader is then told to start again, never handed another's text.
 */
TEST_F(ClaimList, ReadersPastTheBoundAreToldToStartAgain)
{
	claim(1, 1, "amp");
	for (std::size_t i = 0; i < GPIO_CLAIM_LIST_READERS; i++)
		ASSERT_EQ(piece(&files[i], 0, 5), "handl");

	const void *late = &files[GPIO_CLAIM_LIST_READERS];
	EXPECT_EQ(piece(late, 0, 5), "error " + std::to_string(-EAGAIN));
	EXPECT_EQ(piece(late, 5, 5), "error " + std::to_string(-EAGAIN));

	k.clock.sleep({}, qksim::DelayKind::usleepRange, 0, 0,
		      6'000'000'000ull);
	for (std::size_t i = 1; i < GPIO_CLAIM_LIST_READERS; i++)
		ASSERT_EQ(piece(&files[i], 5, 1), "e");
	EXPECT_EQ(piece(late, 0, 5), "handl");
	EXPECT_EQ(piece(&files[0], 5, 5), "error " + std::to_string(-EAGAIN));
	EXPECT_EQ(piece(&files[0], 0, 5), "error " + std::to_string(-EAGAIN));

	k.clock.sleep({}, qksim::DelayKind::usleepRange, 0, 0,
		      6'000'000'000ull);
	EXPECT_EQ(piece(&files[0], 0, 5), "handl");
}

/* A reader that has read to the end leaves its place to the next one. */
TEST_F(ClaimList, ReadersThatFinishedLeaveRoom)
{
	claim(1, 1, "amp");
	for (std::size_t i = 0; i < GPIO_CLAIM_LIST_READERS + 2; i++)
		EXPECT_FALSE(listing(4096, &files[i]).empty());
}

} // namespace
} // namespace qktest
