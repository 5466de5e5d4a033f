// SPDX-License-Identifier: GPL-2.0
/*
 * The records of the events file as the corpus of
 * tests/common/formats/events.cases gives them: for each record that the
 * module writes, the change that makes it, at the case's time, and the
 * line a watch reads. seq counts every change since the module was
 * loaded, so the test takes the number the module gives and compares the
 * rest of the line.
 */
#include "corpus_claims.h"
#include "sim_test.h"

#include "qkgpio/test/format_cases.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qktest {
namespace {

using ::testing::SizeIs;
using qkgpio::test::FormatCase;

const std::string eventsCases = QKGPIO_FORMATS_DIR "/events.cases";
constexpr std::size_t bufferSize = 64 * 1024;

struct WatchCloser {
	void operator()(GpioClaimWatch *watch) const
	{
		GpioClaimEvents_close(watch);
	}
};
using Watch = std::unique_ptr<GpioClaimWatch, WatchCloser>;

/* @line with its seq replaced by @seq; "" if it has no seq=N first. */
std::string withSeq(const std::string &line, std::int64_t seq)
{
	const auto blank = line.find(' ');
	const auto digits = line.substr(4, blank - 4);
	if (!line.starts_with("seq=") || blank == std::string::npos ||
	    digits.empty() ||
	    digits.find_first_not_of("0123456789") != std::string::npos)
		return "";
	return "seq=" + std::to_string(seq) + line.substr(blank);
}

class ClaimEventLineCase : public CorpusClaims,
			   public ::testing::WithParamInterface<FormatCase> {
protected:
	void SetUp() override
	{
		CorpusClaims::SetUp();
		buffer_ = k.user.map(bufferSize);
	}

	Watch open()
	{
		GpioClaimWatch *opened = nullptr;
		EXPECT_EQ(GpioClaimEvents_open(&opened, &init_pid_ns), 0);
		Watch watch(opened);
		EXPECT_TRUE(watch);
		return watch;
	}

	/* The lines queued for @watch, read until none is left. */
	std::vector<std::string> lines(const Watch &watch)
	{
		std::vector<std::string> out;
		ssize_t got;

		while ((got = GpioClaimEvents_read(
				watch.get(), reinterpret_cast<char *>(buffer_),
				bufferSize, true)) > 0) {
			std::string text(got, '\0');
			k.user.peek(buffer_, text.data(), got);
			for (std::size_t end;
			     (end = text.find('\n')) != std::string::npos;) {
				out.push_back(text.substr(0, end));
				text.erase(0, end + 1);
			}
		}
		EXPECT_EQ(got, -EAGAIN);
		return out;
	}

	/* The wall clock reads the case's time from now on. */
	void atCaseTime(const FormatCase &c)
	{
		const std::uint64_t at = static_cast<std::uint64_t>(
			c.timeNs("time") - qksim::Clock::wallClockStartNs);

		ASSERT_GE(at, k.clock.nowNs()) << "a time of the past";
		k.clock.busyWait({}, qksim::DelayKind::udelay, 0,
				 at - k.clock.nowNs());
	}

	/* Makes the change of the case; the lines that a watch reads then. */
	std::vector<std::string> change(const FormatCase &c)
	{
		const std::string &event = c.text("event");

		if (event == "synced")
			return { lines(open()).back() };
		if (event == "lost")
			return lose(c.number("count"));
		if (event == "present")
			return present(c);
		if (event == "claimed") {
			const Watch watch = open();
			lines(watch);
			atCaseTime(c);
			claimAs(c);
			return lines(watch);
		}

		/* The changes of a standing claim. */
		const u32 handle = claimAs(c);
		GpioRequestNode *held = nullptr;
		if (c.flag("held") || event == "released")
			held = GpioClaim_get(handle);
		if (event == "released") {
			EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
		}
		const Watch watch = open();
		lines(watch);
		atCaseTime(c);
		if (event == "cancelled") {
			EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
		} else if (event == "cleared") {
			GpioClaim_clear();
		} else if (event == "forgotten") {
			EXPECT_EQ(QkGpioApi_init(), 0);
		} else if (event == "released") {
			GpioClaim_put(std::exchange(held, nullptr));
			qktest_runRetires();
		} else {
			ADD_FAILURE() << "no change makes " << event;
		}
		auto read = lines(watch);
		if (held)
			GpioClaim_put(held);
		return read;
	}

	/* A new watch's first line, a claim made at the case's time. */
	std::vector<std::string> present(const FormatCase &c)
	{
		atCaseTime(c);
		const u32 handle = claimAs(c);
		GpioRequestNode *held = nullptr;
		if (c.flag("held")) {
			held = GpioClaim_get(handle);
			EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
		}
		const auto read = lines(open());
		if (held)
			GpioClaim_put(held);
		EXPECT_THAT(read, SizeIs(2)) << "present, then synced";
		return { read.front() };
	}

	/* The first line of a watch left @count changes more than are kept
	 * behind. */
	std::vector<std::string> lose(std::int64_t count)
	{
		const Watch watch = open();
		lines(watch);
		for (std::int64_t i = 0; i < GPIO_CLAIM_EVENTS_KEPT + count;
		     i += 2) {
			const u32 handle = claim(0, 1, "led");
			if (i + 1 < GPIO_CLAIM_EVENTS_KEPT + count) {
				EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
			}
		}
		return { lines(watch).front() };
	}

	std::uintptr_t buffer_ = 0;
};

TEST_P(ClaimEventLineCase, WritesTheCorpusLine)
{
	const FormatCase &c = GetParam();
	ASSERT_EQ(c.error, "");
	const auto read = change(c);

	ASSERT_THAT(read, SizeIs(1));
	EXPECT_EQ(withSeq(read[0], c.number("seq")), c.line);
}

INSTANTIATE_TEST_SUITE_P(
	Corpus, ClaimEventLineCase,
	::testing::ValuesIn(qkgpio::test::moduleFormatCases(eventsCases)),
	qkgpio::test::formatCaseTestName<::testing::TestParamInfo<FormatCase>>);

} // namespace
} // namespace qktest
