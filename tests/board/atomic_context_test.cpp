// SPDX-License-Identifier: MIT
// Read, write and the direction calls never sleep: a kernel thread calls
// them with interrupts masked on CPU 0 while another, on the last CPU,
// cancels their claim and requests it again. The last hold of a cancelled
// claim is dropped with interrupts masked, so giving the line and the
// pin-mux claim back must wait for process context. The runner fails the
// run on any report of sleeping in atomic context, lockdep or KASAN.
#include <cstdio>

#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/boot_parameter.hpp"
#include "support/cdev_line.hpp"
#include "support/quiet_module_lines.hpp"
#include "support/stress_threads.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

// GPIO3_4: none of the stress run's pins.
constexpr std::uint32_t line = 100;

// A caller with interrupts masked may take neither a controller that
// sleeps nor, on PREEMPT_RT, the board controller's spinlock_t, a sleeping
// lock there: the masked callers run on the other boards.
class AtomicContext : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (controllerSleeps())
			GTEST_SKIP() << "the board's controller sleeps: a caller "
					"with interrupts masked may not drive it";
		if (preemptRt())
			GTEST_SKIP() << "PREEMPT_RT: the board's controller takes "
					"a spinlock_t, which a caller with "
					"interrupts masked may not take";
	}
};

TEST_F(AtomicContext, MaskedLineOperationsWhileTheClaimIsRenewed)
{
	const auto seconds =
		static_cast<unsigned int>(bootNumber("qkgpio.atomic_seconds", 10));
	const QuietModuleLines quiet;

	StressThreads::startAtomic(seconds, line);
	const auto status = StressThreads::waitUntilDone(seconds + 30);

	EXPECT_FALSE(status.running);
	EXPECT_GT(status.atomicLive, 0) << "the claim was never found standing";
	EXPECT_GT(status.renewals, 1);
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("atomic context: %u s, %ld masked loops (%ld on a standing "
		    "claim), %ld cancels and re-requests\n",
		    seconds, status.atomicLoops, status.atomicLive,
		    status.renewals);
}

} // namespace
} // namespace board
