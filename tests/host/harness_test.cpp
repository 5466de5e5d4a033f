// SPDX-License-Identifier: GPL-2.0
/*
 * The simulated kernel's own checks: each must catch the fault it exists
 * for, or the tests that rely on it prove nothing.
 */
#include "sim_test.h"

#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/rcupdate.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>
#include <linux/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Reports quote the locks by these variable names, so renaming one means changing the expected
// texts in the fault table too.
DEFINE_SPINLOCK(harnessLock);
DEFINE_RAW_SPINLOCK(harnessRawLock);
// Nothing here waits on this queue; a wake-up is judged only by the context it is made in.
DECLARE_WAIT_QUEUE_HEAD(harnessWaiters);

// The body has to return normally, as nothing restores the interrupts after an exception.
void withIrqsMasked(const std::function<void()> &body)
{
	unsigned long flags;

	local_irq_save(flags);
	body();
	local_irq_restore(flags);
}

void inReadSection(const std::function<void()> &body)
{
	rcu_read_lock();
	body();
	rcu_read_unlock();
}

/* Line 9, requested by QkGpio from a controller that sleeps. */
gpio_desc *sleepingLine(qksim::KernelSim &k)
{
	k.gpio.setCanSleep(true);
	// Requested under the module's own label, or driving the line would be reported as use of an
	// unrequested line instead of the fault under test.
	gpio_request(9, qksim::GpioController::moduleLabel);
	return gpio_to_desc(9);
}

// Masks interrupts as well as taking the lock, yet the faults committed in here are expected to be
// reported as made with a spinlock held.
void withLock(const std::function<void()> &body)
{
	unsigned long flags;

	spin_lock_irqsave(&harnessLock, flags);
	body();
	spin_unlock_irqrestore(&harnessLock, flags);
}

void withRawLock(const std::function<void()> &body)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&harnessRawLock, flags);
	body();
	raw_spin_unlock_irqrestore(&harnessRawLock, flags);
}

// One forbidden act and the report it must cause. The name becomes part of the test's name, so it
// may hold only letters and digits and must be unique.
struct Fault {
	const char *name;
	// Gets the simulation for the cases that must first prepare memory or lines; the others ignore
	// it.
	std::function<void(qksim::KernelSim &)> commit;
	// Only a part of the report, so that text that varies, such as the place after "might_sleep()
	// at", can be left out.
	const char *report;
};

const Fault faults[] = {
	{ "LineRequestMasked",
	  [](qksim::KernelSim &) { withIrqsMasked([] { gpio_request(5, "x"); }); },
	  "gpio_request() may sleep but was called with interrupts masked" },
	{ "LineFreeUnderLock",
	  [](qksim::KernelSim &) {
		  // Requested before the lock is taken: the request may sleep too, and its report would
		  // come first and hide the one for the free.
		  gpio_request(5, qksim::GpioController::moduleLabel);
		  withLock([] { gpio_free(5); });
	  },
	  "gpio_free() may sleep but was called with a spinlock held" },
	{ "SleepingAllocationMasked",
	  [](qksim::KernelSim &) { withIrqsMasked([] { kfree(kzalloc(8, GFP_KERNEL)); }); },
	  "a GFP_KERNEL allocation may sleep" },
	{ "AtomicAllocationUnderLock",
	  [](qksim::KernelSim &) { withLock([] { kfree(kzalloc(8, GFP_ATOMIC)); }); },
	  "memory allocated with a spinlock held" },
	{ "SleepMasked",
	  [](qksim::KernelSim &) { withIrqsMasked([] { usleep_range(10, 20); }); },
	  "usleep_range() may sleep" },
	{ "UserCopyMasked",
	  [](qksim::KernelSim &k) {
		  const std::uintptr_t arg = k.user.map(4);
		  withIrqsMasked([arg] {
			  u32 word;
			  if (copy_from_user(&word, reinterpret_cast<void *>(arg), 4))
				  word = 0;
		  });
	  },
	  "copy_from_user() may sleep" },
	{ "DemuxCallUnderLock",
	  [](qksim::KernelSim &) {
		  // The fault is reported for QkDemuxApi_request(), which the module's function calls, so
		  // the check also covers calls made indirectly.
		  GpioRequestInfo info = requestInfo(0, 0, "x");
		  withLock([&info] { GpioDemux_demux(&info, 0); });
	  },
	  "QkDemuxApi_request() may sleep" },
	{ "MightSleepMasked",
	  [](qksim::KernelSim &) { withIrqsMasked([] { might_sleep(); }); },
	  "might_sleep() at" },
	{ "SpinlockUnderRawLock",
	  [](qksim::KernelSim &) { withRawLock([] { withLock([] {}); }); },
	  "spinlock_t harnessLock taken under a raw spinlock" },
	{ "WakeUpUnderRawLock",
	  [](qksim::KernelSim &) {
		  // The raw lock masks interrupts too, but the report must name the lock; the next case
		  // has the interrupts masked alone.
		  withRawLock([] {
			  wake_up_interruptible_poll(&harnessWaiters, 1);
		  });
	  },
	  "wait queue woken with a raw spinlock held" },
	{ "WakeUpMasked",
	  [](qksim::KernelSim &) {
		  withIrqsMasked([] {
			  wake_up_interruptible_poll(&harnessWaiters, 1);
		  });
	  },
	  "wait queue woken with interrupts masked" },
	{ "RawLockNotHeld",
	  [](qksim::KernelSim &) { lockdep_assert_held(&harnessRawLock); },
	  "lockdep_assert_held(harnessRawLock) failed" },
	{ "LockNotHeld",
	  [](qksim::KernelSim &) { lockdep_assert_held(&harnessLock); },
	  "lockdep_assert_held(harnessLock) failed" },
	{ "DoubleFree",
	  [](qksim::KernelSim &) {
		  void *block = kzalloc(8, GFP_KERNEL);
		  kfree(block);
		  kfree(block);
	  },
	  "kfree() of a block that is not allocated" },
	{ "LineFreedTwice",
	  [](qksim::KernelSim &) {
		  gpio_request(7, qksim::GpioController::moduleLabel);
		  gpio_free(7);
		  gpio_free(7);
	  },
	  "gpio_free() of line 7, which is not requested" },
	{ "LineOfAnotherDriverFreed",
	  [](qksim::KernelSim &k) {
		  // The line is requested, but by another holder, whose label the report must quote.
		  k.gpio.claimElsewhere(8, "other");
		  gpio_free(8);
	  },
	  "gpio_free() of line 8, which other holds" },
	{ "UnclaimedLineDriven",
	  [](qksim::KernelSim &) { gpiod_set_raw_value(gpio_to_desc(9), 1); },
	  "gpiod_set_raw_value() on line 9, which QkGpio has not requested" },
	{ "PlainReadOfASleepingController",
	  [](qksim::KernelSim &k) { gpiod_get_raw_value(sleepingLine(k)); },
	  "WARN_ON(can_sleep) in gpiod_get_raw_value()" },
	{ "PlainWriteOfASleepingController",
	  [](qksim::KernelSim &k) { gpiod_set_raw_value(sleepingLine(k), 1); },
	  "WARN_ON(can_sleep) in gpiod_set_raw_value()" },
	{ "CansleepReadInReadSection",
	  [](qksim::KernelSim &) {
		  // The controller is left as one that does not sleep: a _cansleep call is refused in
		  // atomic context whatever the controller.
		  gpio_request(9, qksim::GpioController::moduleLabel);
		  inReadSection([] { gpiod_get_raw_value_cansleep(gpio_to_desc(9)); });
	  },
	  "gpiod_get_raw_value_cansleep() may sleep but was called in an RCU "
	  "read section" },
	{ "CansleepWriteMasked",
	  [](qksim::KernelSim &) {
		  gpio_request(9, qksim::GpioController::moduleLabel);
		  withIrqsMasked([] { gpiod_set_raw_value_cansleep(gpio_to_desc(9), 1); });
	  },
	  "gpiod_set_raw_value_cansleep() may sleep but was called with "
	  "interrupts masked" },
	{ "SleepingDirectionQueryUnderLock",
	  [](qksim::KernelSim &k) {
		  // Fetched outside the lock because the helper requests the line, which may sleep; only
		  // the direction query is to be at fault.
		  gpio_desc *desc = sleepingLine(k);
		  withLock([desc] { gpiod_get_direction(desc); });
	  },
	  "gpiod_get_direction() of a controller that sleeps may sleep but "
	  "was called with a spinlock held" },
	{ "GracePeriodInReadSection",
	  [](qksim::KernelSim &) { inReadSection([] { synchronize_rcu(); }); },
	  "synchronize_rcu() may sleep but was called in an RCU read section" },
	{ "WarningHit",
	  [](qksim::KernelSim &) { WARN_ON(1 + 1 == 2); },
	  "WARN_ON(1 + 1 == 2)" },
};

class HarnessCatches : public SimTest,
		       public ::testing::WithParamInterface<Fault> {};

TEST_P(HarnessCatches, Fault)
{
	const Fault &fault = GetParam();

	fault.commit(k);

	const auto reports = k.violations.take();
	// Stops here when nothing was reported, since the next check reads the first element.
	ASSERT_THAT(reports, ::testing::Not(IsEmpty()));
	// Only the first report counts, so a case must do nothing reportable before its fault; later
	// reports are allowed.
	EXPECT_THAT(reports[0], HasSubstr(fault.report));
	// Committing a fault must not leave the processor taken, or other tasks would stay shut out.
	EXPECT_FALSE(k.cpu.ownedByCaller());
}

INSTANTIATE_TEST_SUITE_P(Faults, HarnessCatches, ::testing::ValuesIn(faults),
			 [](const auto &info) { return std::string(info.param.name); });

class Harness : public SimTest {};

/* What the kernel allows in atomic context passes without a report. */
TEST_F(Harness, AllowsLogsFreesAndBusyWaitsInAtomicContext)
{
	// Allocated before the lock because GFP_KERNEL may sleep; only the free belongs in atomic
	// context.
	void *block = kzalloc(16, GFP_KERNEL);

	withLock([block] {
		printk("under the lock\n");
		kfree(block);
	});
	withIrqsMasked([] {
		// GFP_ATOMIC passes with interrupts merely masked, while the fault table has the same
		// allocation reported under a spinlock.
		void *atomic = kmalloc(8, GFP_ATOMIC);
		udelay(1);
		kfree(atomic);
	});

	EXPECT_THAT(k.violations.take(), IsEmpty());
	EXPECT_EQ(k.heap.liveCount(), 0u);
	const auto entries = k.log.entries();
	ASSERT_THAT(entries, SizeIs(1));
	// Both flags are set because withLock() masks interrupts and takes the lock; the entry keeps
	// the context of the printk() call itself.
	EXPECT_TRUE(entries[0].context.irqsMasked);
	EXPECT_TRUE(entries[0].context.lockHeld);
}

/*
 * The _cansleep calls may be made wherever sleeping is allowed, on any
 * controller; the plain ones anywhere on a controller that does not sleep.
 */
TEST_F(Harness, AllowsEachValueCallWhereGpiolibDoes)
{
	gpio_desc *desc = gpio_to_desc(9);
	gpio_request(9, qksim::GpioController::moduleLabel);

	gpiod_set_raw_value_cansleep(desc, 1);
	// No call here makes the line an output, and the 1 just written does not read back.
	EXPECT_EQ(gpiod_get_raw_value_cansleep(desc), 0);
	withLock([desc] {
		inReadSection([desc] {
			gpiod_set_raw_value(desc, 1);
			gpiod_get_raw_value(desc);
		});
	});
	// From here on the controller sleeps, so only _cansleep calls follow. These two give the two
	// bus transfers counted below; the four calls before them add no delay.
	k.gpio.setCanSleep(true);
	gpiod_set_raw_value_cansleep(desc, 0);
	gpiod_get_raw_value_cansleep(desc);

	EXPECT_THAT(k.violations.take(), IsEmpty());
	const auto delays = k.clock.delays();
	ASSERT_THAT(delays, SizeIs(2));
	EXPECT_EQ(delays[0].kind, qksim::DelayKind::busTransfer);
	EXPECT_EQ(delays[1].kind, qksim::DelayKind::busTransfer);
}

TEST_F(Harness, PrintkKeepsTheRawTextOfEachCall)
{
	printk("no line end");
	printk(KERN_INFO "info %d\n", 7);
	printk(KERN_DEFAULT "default\n");

	// An octal escape takes at most three digits, so "\0016" is the byte 1 and then the character
	// 6, the prefix that KERN_INFO puts before the text.
	EXPECT_THAT(log(), ElementsAre("no line end", "\0016info 7\n", "default\n"));
}

TEST_F(Harness, CopyFromUserFillsWhatItCouldNotCopyWithZeros)
{
	const std::uintptr_t arg = k.user.map(6);
	const unsigned char bytes[6] = { 1, 2, 3, 4, 5, 6 };
	unsigned char into[8];
	k.user.poke(arg, bytes, sizeof(bytes));
	// Filled with 0xFF so that the two zeros at the end can only come from the call: 8 bytes are
	// asked for, 6 are mapped, and 2 are returned as not copied.
	std::memset(into, 0xFF, sizeof(into));

	EXPECT_EQ(copy_from_user(into, reinterpret_cast<void *>(arg), 8), 2u);

	EXPECT_THAT(into, ElementsAre(1, 2, 3, 4, 5, 6, 0, 0));
	// With the memory read-only nothing can be written, so all 4 bytes count as not copied.
	k.user.protect(arg, 6, qksim::UserAccess::readOnly);
	EXPECT_EQ(copy_to_user(reinterpret_cast<void *>(arg), into, 4), 4u);
}

TEST_F(Harness, FailedAllocationReturnsNothingAndCountsNothing)
{
	// Fails one allocation only; the second call below succeeds and is the only one counted.
	k.heap.failNext();

	EXPECT_EQ(kzalloc(8, GFP_KERNEL), nullptr);
	void *block = kzalloc(8, GFP_KERNEL);
	EXPECT_NE(block, nullptr);
	EXPECT_EQ(k.heap.liveCount(), 1u);
	kfree(block);
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

/* A task that masks interrupts keeps every other task off the processor. */
TEST_F(Harness, MaskingExcludesOtherTasks)
{
	std::atomic<bool> otherRan{ false };
	unsigned long flags;

	local_irq_save(flags);
	std::thread other([&] {
		withLock([&] { otherRan = true; });
	});
	// A host sleep, long enough for the other thread to reach the lock. Should it start late, the
	// check passes without proving anything, but it cannot fail wrongly.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(otherRan);
	// Has to come before the join, which would otherwise wait forever for a thread that cannot get
	// the processor.
	local_irq_restore(flags);
	other.join();

	EXPECT_TRUE(otherRan);
}

} // namespace
} // namespace qktest
