// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel services that the stand-in headers declare, as C functions
 * that hand each call to the simulated kernel.
 */
#include "kernel_sim.h"

#include <linux/bug.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/pid.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>
#include <linux/wait_bit.h>
#include <linux/workqueue.h>
#include <linux/tracepoint.h>
#include <linux/rcupdate.h>
#include <linux/xarray.h>
#include <linux/seq_file.h>
#include <linux/timekeeping.h>
#include <linux/wait.h>
#include <linux/anon_inodes.h>
#include <linux/file.h>
#include <linux/fs.h>
#include <linux/interrupt.h>

#include "module_api.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using qksim::DelayKind;
using qksim::Service;
using qksim::sim;

namespace {

/*
 * The kernel's %pE with its default flags: printable bytes (Latin-1 ones
 * included) as they are, \n \r \t \v \f \a \e and \0 by name, other bytes
 * as octal.
 */
std::string escapedForLog(const unsigned char *text, int length)
{
	std::string out;

	for (int i = 0; i < length; ++i) {
		const unsigned char c = text[i];
		const char *named = nullptr;

		// Printable ASCII and everything from 0xa0 up passes unchanged; 0x7f and 0x80 to 0x9f end
		// in the octal form below.
		if ((c >= 0x20 && c < 0x7f) || c >= 0xa0) {
			out += static_cast<char>(c);
			continue;
		}
		switch (c) {
		case '\n': named = "\\n"; break;
		case '\r': named = "\\r"; break;
		case '\t': named = "\\t"; break;
		case '\v': named = "\\v"; break;
		case '\f': named = "\\f"; break;
		case '\a': named = "\\a"; break;
		case 0x1b: named = "\\e"; break;
		case '\0': named = "\\0"; break;
		default: break;
		}
		if (named) {
			out += named;
			continue;
		}
		// Room for a backslash, three octal digits and the terminator: a byte is at most 0377, and
		// 0x7f comes out as \177.
		char octal[5];
		std::snprintf(octal, sizeof(octal), "\\%03o", c);
		out += octal;
	}
	return out;
}

/* One conversion, formatted alone with the argument it takes. */
std::string converted(const std::string &spec, char length, char conversion,
		      va_list *args)
{
	char buf[512];

	switch (conversion) {
	case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
		// The argument must be fetched with the type the caller passed, or later conversions could
		// read the wrong one; 'q' stands for ll.
		if (length == 'l')
			std::snprintf(buf, sizeof(buf), spec.c_str(),
				      va_arg(*args, long));
		else if (length == 'q')
			std::snprintf(buf, sizeof(buf), spec.c_str(),
				      va_arg(*args, long long));
		else if (length == 'z')
			std::snprintf(buf, sizeof(buf), spec.c_str(),
				      va_arg(*args, size_t));
		else
			std::snprintf(buf, sizeof(buf), spec.c_str(),
				      va_arg(*args, int));
		return buf;
	case 'c':
		std::snprintf(buf, sizeof(buf), spec.c_str(),
			      va_arg(*args, int));
		return buf;
	case 's': {
		const char *text = va_arg(*args, const char *);
		// The first call only measures, with width and precision applied, so a string longer than
		// buf still fits. The second may write size() + 1 bytes because std::string keeps room for
		// the terminator.
		const int wanted = std::snprintf(nullptr, 0, spec.c_str(), text);
		std::string out(wanted > 0 ? wanted : 0, '\0');
		std::snprintf(out.data(), out.size() + 1, spec.c_str(), text);
		return out;
	}
	case 'p':
		std::snprintf(buf, sizeof(buf), spec.c_str(),
			      va_arg(*args, void *));
		return buf;
	default:
		// An unsupported conversion shows up as its own specification and takes no argument.
		return spec;
	}
}

/* vsnprintf with the kernel's %*pE. */
std::string formatted(const char *fmt, va_list args)
{
	std::string out;
	va_list ap;

	// Works on a copy of the list. converted() gets the address of that copy, so the argument it
	// takes is gone when the next conversion is read.
	va_copy(ap, args);
	for (const char *p = fmt; *p;) {
		if (*p != '%') {
			out += *p++;
			continue;
		}
		if (p[1] == '%') {
			out += '%';
			p += 2;
			continue;
		}
		std::string spec = "%";
		++p;
		// The test of *p matters: strchr() also finds the terminating null, so without it the loop
		// would run past the end of the format.
		while (*p && std::strchr("-+ #0", *p))
			spec += *p++;
		int width = -1;
		if (*p == '*') {
			// The '*' is replaced by its number, so converted() has only one argument left to
			// take: "%*d" with 5 becomes "%5d". The width is also kept apart because %*pE uses it
			// as its byte count.
			width = va_arg(ap, int);
			spec += std::to_string(width);
			++p;
		}
		while (*p >= '0' && *p <= '9')
			spec += *p++;
		if (*p == '.') {
			spec += *p++;
			if (*p == '*') {
				spec += std::to_string(va_arg(ap, int));
				++p;
			}
			while (*p >= '0' && *p <= '9')
				spec += *p++;
		}
		char length = 0;
		while (*p && std::strchr("hlzjt", *p)) {
			// Two l's collapse to 'q' while spec keeps both: "%08llx" gives length 'q' and spec
			// "%08ll" before the conversion is added.
			length = (length == 'l' && *p == 'l') ? 'q' : *p;
			spec += *p++;
		}
		const char conversion = *p ? *p++ : '\0';
		if (conversion == 'p' && *p == 'E') {
			++p;
			const auto *text = va_arg(ap, const unsigned char *);
			// Without a '*' there is no byte count, and the text comes out empty.
			out += escapedForLog(text, width < 0 ? 0 : width);
			continue;
		}
		spec += conversion;
		out += converted(spec, length, conversion, &ap);
	}
	va_end(ap);
	return out;
}

/* A plain value call on a controller that may sleep: gpiolib warns. */
void warnIfControllerSleeps(const char *call)
{
	if (sim().gpio.canSleep())
		sim().violations.add(std::string("WARN_ON(can_sleep) in ") +
				     call + "(): the line's controller may "
				     "sleep, which only the _cansleep form "
				     "allows");
}

/*
 * The callback of a controller behind a bus sleeps for its transfer: the
 * call may sleep, and the simulated time moves on.
 */
void busTransfer(const qksim::CallContext &context, const char *call)
{
	constexpr unsigned long transferUs = 30;
	auto &kernel = sim();

	if (!kernel.gpio.canSleep())
		return;
	// The context is checked before the clock is told to sleep. The transfer time is passed as
	// both bounds, 30 us, and as the duration, 30000 ns.
	kernel.mightSleep(std::string(call) + " of a controller that sleeps");
	kernel.clock.sleep(context, DelayKind::busTransfer, transferUs,
			   transferUs, transferUs * 1000);
}

} // namespace

extern "C" {

int printk(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	std::string text = formatted(fmt, args);
	va_end(args);

	// Taken first, because the text is moved into the log on the next line.
	const int length = text.size();
	sim().log.append({ std::move(text), sim().note(Service::printk) });
	return length;
}

int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	const std::string text = formatted(fmt, args);

	if (size == 0)
		return 0;
	// The result is what was stored, not what would have been: "hello" in a buffer of 4 stores
	// "hel" and returns 3. The zero test above also keeps size - 1 from wrapping.
	const size_t length = std::min(text.size(), size - 1);
	std::memcpy(buf, text.data(), length);
	buf[length] = '\0';
	return length;
}

const char hex_asc[] = "0123456789abcdef";

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	const int length = vscnprintf(buf, size, fmt, args);
	va_end(args);
	return length;
}

ssize_t strscpy(char *dest, const char *src, size_t count)
{
	size_t length;

	if (count == 0)
		return -E2BIG;
	length = strnlen(src, count);
	// No terminator within count bytes means truncation: with count 4, "abcd" leaves "abc" and
	// gives -E2BIG, while "abc" copies four bytes and returns 3.
	if (length == count) {
		std::memcpy(dest, src, count - 1);
		dest[count - 1] = '\0';
		return -E2BIG;
	}
	std::memcpy(dest, src, length + 1);
	return length;
}


void qksim_warn(const char *file, int line, const char *condition)
{
	sim().violations.add(std::string("WARN_ON(") + condition + ") at " +
			     file + ":" + std::to_string(line));
}

void qksim_might_sleep(const char *file, int line)
{
	sim().note(Service::might_sleep);
	sim().mightSleep(std::string("might_sleep() at ") + file + ":" +
			 std::to_string(line));
}

/* Interrupts and locks. */

unsigned long qksim_local_irq_save(void)
{
	return sim().cpu.localIrqSave();
}

void qksim_local_irq_restore(unsigned long flags)
{
	sim().cpu.localIrqRestore(flags);
}

unsigned long qksim_spin_lock_irqsave(spinlock_t *lock)
{
	return sim().cpu.spinLockIrqSave(lock);
}

void qksim_spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags)
{
	sim().cpu.spinUnlockIrqRestore(lock, flags);
}

void qksim_spin_lock(spinlock_t *lock)
{
	sim().cpu.spinLock(lock);
}

void qksim_spin_unlock(spinlock_t *lock)
{
	sim().cpu.spinUnlock(lock);
}

void qksim_spin_lock_irq(spinlock_t *lock)
{
	auto &cpu = sim().cpu;

	// The report does not stop the call. Interrupts then go off before the lock is taken, so the
	// lock is not held with them on.
	if (cpu.irqsMasked())
		sim().violations.add(std::string("spin_lock_irq() of ") +
				     lock->name +
				     " with interrupts masked: its unlock "
				     "unmasks them");
	cpu.localIrqDisable();
	cpu.spinLock(lock);
}

void qksim_spin_unlock_irq(spinlock_t *lock)
{
	sim().cpu.spinUnlock(lock);
	sim().cpu.localIrqEnable();
}

unsigned long qksim_raw_spin_lock_irqsave(raw_spinlock_t *lock)
{
	return sim().cpu.rawSpinLockIrqSave(lock);
}

void qksim_raw_spin_unlock_irqrestore(raw_spinlock_t *lock,
				      unsigned long flags)
{
	sim().cpu.rawSpinUnlockIrqRestore(lock, flags);
}

void qksim_lockdep_assert_held(const spinlock_t *lock, const char *file,
			       int line)
{
	sim().cpu.assertHeld(lock, file, line);
}

void qksim_lockdep_assert_raw_held(const raw_spinlock_t *lock,
				   const char *file, int line)
{
	sim().cpu.assertHeld(lock, file, line);
}

/* The heap. */

void *kmalloc(size_t size, gfp_t flags)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::kmalloc);

	// Both checks come before the allocation, so a wrong context shows even when the heap is set
	// to fail. Flags that forbid blocking, such as GFP_ATOMIC, skip only the second.
	if (kernel.cpu.lockHeld())
		kernel.violations.add("memory allocated with a spinlock held");
	if (gfpflags_allow_blocking(flags))
		kernel.mightSleep("a GFP_KERNEL allocation");
	void *block = kernel.heap.allocate(context, size, flags);

	// The heap may hand out an address that was freed before. The XArray model is told to forget
	// it, so that what it noted of the old block is not held against the new one.
	if (block)
		kernel.xarrays.forget(block);
	return block;
}

void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}

void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	// n * size wraps exactly when n exceeds SIZE_MAX / size; testing size first avoids a division
	// by zero. A refused request does not reach kmalloc(), so it leaves no journal entry.
	if (size && n > SIZE_MAX / size)
		return nullptr;
	return kmalloc(n * size, flags);
}

void kfree(const void *block)
{
	auto &kernel = sim();

	// A null block is journalled too but skips both checks, since kfree() accepts null. The lookup
	// check comes before the release, while the block is still allocated.
	kernel.note(Service::kfree);
	if (block && kernel.xarrays.mayStillBeFound(block))
		kernel.violations.add("kfree() of a block that a lookup may "
				      "still find: no grace period since it "
				      "left its XArray");
	if (block && !kernel.heap.release(block))
		kernel.violations.add("kfree() of a block that is not "
				      "allocated");
}

/* The tasks' pids. */

struct pid *get_task_pid(struct task_struct *task, enum pid_type type)
{
	// The reference taken here is the caller's to drop with put_pid(). Types other than
	// PIDTYPE_TGID get the thread's pid.
	return get_pid(type == PIDTYPE_TGID ? task->tgid_pid :
					      task->thread_pid);
}

void put_pid(struct pid *pid)
{
	auto &kernel = sim();

	if (!pid)
		return;
	if (kernel.cpu.rawLockHeld())
		kernel.violations.add("put_pid() with a raw spinlock held: "
				      "the last put frees, which on "
				      "PREEMPT_RT takes a sleeping lock");
	/* The task keeps its own reference: a put of it is one too many. */
	if (atomic_sub_return(1, &pid->count) < 1)
		kernel.violations.add("put_pid() of a reference not taken");
}

void *kvmalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags);
}

void *kvmalloc_array(size_t n, size_t size, gfp_t flags)
{
	return kmalloc_array(n, size, flags);
}

void kvfree(const void *block)
{
	kfree(block);
}

/* Sleeping locks and work items. */

void mutex_init(struct mutex *lock)
{
	pthread_mutex_init(&lock->lock, nullptr);
	lock->held = 0;
}

void mutex_destroy(struct mutex *lock)
{
	pthread_mutex_destroy(&lock->lock);
}

void mutex_lock(struct mutex *lock)
{
	sim().mightSleep("mutex_lock()");
	pthread_mutex_lock(&lock->lock);
	// Written only by the thread that now owns the mutex. The lockdep checks below compare the
	// holder with the calling thread, so each path that takes the lock must set both fields.
	lock->holder = pthread_self();
	lock->held = 1;
}

namespace {

/* A killed task's killable and interruptible waits end. */
bool killed()
{
	return __atomic_load_n(&qksim_current()->fatal_signal,
			       __ATOMIC_SEQ_CST);
}

/* Takes the lock, trying every millisecond, unless the task is killed. */
int mutex_lock_unless_killed(struct mutex *lock, const char *what)
{
	sim().mightSleep(what);
	// The signal is looked at only after a failed try, so a killed task still gets a mutex that is
	// free. On -EINTR the lock is not held and must not be unlocked.
	while (pthread_mutex_trylock(&lock->lock)) {
		if (killed())
			return -EINTR;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	lock->holder = pthread_self();
	lock->held = 1;
	return 0;
}

} // namespace

int mutex_lock_killable(struct mutex *lock)
{
	return mutex_lock_unless_killed(lock, "mutex_lock_killable()");
}

int mutex_lock_interruptible(struct mutex *lock)
{
	return mutex_lock_unless_killed(lock, "mutex_lock_interruptible()");
}

void mutex_unlock(struct mutex *lock)
{
	// Cleared while the mutex is still owned: after the unlock another thread could take it, and
	// this write would wipe out its mark.
	lock->held = 0;
	pthread_mutex_unlock(&lock->lock);
}

void qksim_lockdep_assert_mutex_not_held(const struct mutex *lock,
					 const char *file, int line)
{
	// The holder stays in place after an unlock, so it counts only while held is set.
	if (lock->held && pthread_equal(lock->holder, pthread_self()))
		sim().violations.add(std::string("mutex held at ") + file +
				     ":" + std::to_string(line));
}

void qksim_lockdep_assert_mutex_held(const struct mutex *lock,
				     const char *file, int line)
{
	if (!lock->held || !pthread_equal(lock->holder, pthread_self()))
		sim().violations.add(std::string("mutex not held at ") + file +
				     ":" + std::to_string(line));
}

namespace {

// One mutex and one condition variable serve all the bits, so a wake-up reaches every waiter and
// each must test its own bit again.
std::mutex bitWaitMutex;
std::condition_variable bitWaiters;

} // namespace

/* A killable wait looks for the task's fatal signal every millisecond. */
int wait_on_bit_lock(unsigned long *word, int bit, unsigned int mode)
{
	// Bit 70 with 64-bit longs is bit 6 of word 1.
	const unsigned long mask = 1ul << (bit % BITS_PER_LONG);
	unsigned long &slot = word[bit / BITS_PER_LONG];
	const task_struct *task = qksim_current();
	const auto killed = [&] {
		return (mode & TASK_WAKEKILL) &&
		       __atomic_load_n(&task->fatal_signal, __ATOMIC_SEQ_CST);
	};

	sim().mightSleep("wait_on_bit_lock()");
	std::unique_lock lock(bitWaitMutex);
	// The bit is tested and set under one lock, so two waiters cannot both take it. -EINTR leaves
	// it as it was, and a killed task still succeeds if the bit is free on arrival.
	while (slot & mask) {
		if (killed())
			return -EINTR;
		bitWaiters.wait_for(lock, std::chrono::milliseconds(1));
	}
	slot |= mask;
	return 0;
}

void clear_and_wake_up_bit(int bit, unsigned long *word)
{
	{
		std::lock_guard lock(bitWaitMutex);
		word[bit / BITS_PER_LONG] &= ~(1ul << (bit % BITS_PER_LONG));
	}
	bitWaiters.notify_all();
}

bool schedule_work(struct work_struct *work)
{
	// Only marks the item; flush_work() runs it. True means it was not yet pending, so a second
	// call before the flush returns false and still leads to one run.
	return !__atomic_exchange_n(&work->pending, 1, __ATOMIC_SEQ_CST);
}

bool mod_delayed_work(struct workqueue_struct *, struct delayed_work *dwork,
		      unsigned long delay)
{
	// The old timer goes before the new one is armed, which leaves one due time. The result tells
	// whether a timer was pending.
	const bool armed = sim().clock.disarm(dwork);
	// Turns jiffies into nanoseconds: if HZ were 250, a delay of 5 would be 5 * 4000000 ns, or 20
	// ms from now.
	const std::uint64_t due =
		sim().clock.nowNs() + delay * (1000000000ull / HZ);

	dwork->dueNs = due;
	sim().clock.arm(dwork, due, [dwork] { dwork->work.func(&dwork->work); });
	return armed;
}

bool cancel_delayed_work_sync(struct delayed_work *dwork)
{
	sim().mightSleep("cancel_delayed_work_sync()");
	return sim().clock.disarm(dwork);
}

bool flush_work(struct work_struct *work)
{
	sim().mightSleep("flush_work()");
	// Pending is cleared before the callback runs, so work that schedules itself again stays
	// marked for a later flush.
	if (!__atomic_exchange_n(&work->pending, 0, __ATOMIC_SEQ_CST))
		return false;
	work->func(work);
	return true;
}

/* RCU and the XArray. */

void rcu_read_lock(void)
{
	sim().rcu.readLock();
}

void rcu_read_unlock(void)
{
	sim().rcu.readUnlock();
}

int rcu_read_lock_held(void)
{
	return sim().rcu.inReadSection();
}

int rcu_read_lock_any_held(void)
{
	return sim().rcu.inReadSection() || sim().cpu.atomicContext();
}

void synchronize_rcu(void)
{
	sim().mightSleep("synchronize_rcu()");
	sim().rcu.wait();
}

void synchronize_rcu_expedited(void)
{
	synchronize_rcu();
}

void qksim_kfree_rcu(const void *block)
{
	// The grace period must come before kfree(), which reports a block that a lookup may still
	// find. Unlike synchronize_rcu(), this path makes no sleep check.
	sim().rcu.synchronize();
	kfree(block);
}

void *xa_load(struct xarray *xa, unsigned long index)
{
	return sim().xarrays.load(xa, index);
}

void *xa_store(struct xarray *xa, unsigned long index, void *entry, gfp_t)
{
	return sim().xarrays.store(xa, index, entry);
}

void *xa_erase(struct xarray *xa, unsigned long index)
{
	return sim().xarrays.erase(xa, index);
}

void xa_lock(struct xarray *)
{
	sim().xarrays.lock();
}

void xa_unlock(struct xarray *)
{
	sim().xarrays.unlock();
}

void xa_destroy(struct xarray *xa)
{
	sim().xarrays.destroy(xa);
}

int xa_alloc_cyclic(struct xarray *xa, u32 *id, void *entry,
		    struct xa_limit limit, u32 *next, gfp_t gfp)
{
	auto &kernel = sim();

	// Storing an entry may allocate memory, so the context rules of kmalloc() apply here as well.
	if (kernel.cpu.lockHeld())
		kernel.violations.add("XArray allocation with a spinlock held");
	if (gfpflags_allow_blocking(gfp))
		kernel.mightSleep("an XArray allocation with GFP_KERNEL");
	return kernel.xarrays.allocCyclic(xa, id, entry, limit, next);
}

/* Trace events: "NAME handle=0x%X pin=GPIO%u_%u owner=%s kind=%d value=%d extra=%d". */

void qksim_trace(const char *event, const struct GpioRequestInfo *req,
		 int kind, int value, int extra)
{
	char text[160];

	// Reads at most 16 bytes of the owner's name, which needs no terminator within them. A line
	// over 159 characters is cut.
	std::snprintf(text, sizeof(text),
		      "%s handle=0x%X pin=GPIO%u_%u owner=%.16s kind=%d value=%d "
		      "extra=%d", event, req->handle, req->group, req->num,
		      req->aOwnerName, kind, value, extra);
	sim().note(Service::trace, text);
}

/* Wait queues, the wall clock and seq_file text. */

void init_waitqueue_head(wait_queue_head_t *wq)
{
	wq->wakeups = 0;
	spin_lock_init(&wq->lock);
}

namespace {

// Shared by all wait queues; the counter in each queue tells its waiters whether a wake-up was
// theirs.
std::mutex waitMutex;
std::condition_variable waiters;

} // namespace

namespace {

/* Counts a wake-up of @wq, checking the section it comes from. */
void wakeUp(wait_queue_head_t *wq)
{
	auto &kernel = sim();

	/* A hard handler may wake a queue, as long as it holds no lock. */
	const bool hardIrqUnlocked = kernel.irqs.inHardIrq() &&
				     !kernel.cpu.lockHeld();

	// A hard handler runs with interrupts masked, which alone would trip this test, so it is
	// excused while it holds no lock. A raw spinlock is reported in either case.
	if ((kernel.cpu.irqsMasked() && !hardIrqUnlocked) ||
	    kernel.cpu.rawLockHeld())
		kernel.violations.add(std::string("wait queue woken ") +
				      (kernel.cpu.rawLockHeld() ?
					       "with a raw spinlock held" :
					       "with interrupts masked") +
				      ": every waiter is woken in that "
				      "section, and on PREEMPT_RT a wake-up "
				      "takes a sleeping lock");
	{
		// The counter changes under the mutex that waitPause() holds while it tests it, so no
		// wake-up can slip in between that test and the sleep.
		std::lock_guard lock(waitMutex);
		wq->wakeups++;
	}
	kernel.note(Service::wake_up);
	waiters.notify_all();
}

} // namespace

void wake_up_interruptible_poll(wait_queue_head_t *wq, unsigned int)
{
	wakeUp(wq);
}

void wake_up_locked_poll(wait_queue_head_t *wq, unsigned int)
{
	sim().cpu.assertHeld(&wq->lock, __FILE__, __LINE__);
	wakeUp(wq);
}

void wake_up(wait_queue_head_t *wq)
{
	wake_up_interruptible_poll(wq, 0);
}

void qksim_wait_begin(const char *what)
{
	sim().mightSleep(what);
}

namespace {

/* Waits for a wake-up, a millisecond at most; nonzero once killed. */
int waitPause(wait_queue_head_t *wq, bool interruptible)
{
	std::unique_lock lock(waitMutex);
	// Only wake-ups after this sample count. One that came just before it goes unseen, and the
	// limit of a millisecond bounds the delay until the caller can test its condition again.
	const unsigned int seen = wq->wakeups;

	if (interruptible && killed())
		return 1;
	waiters.wait_for(lock, std::chrono::milliseconds(1),
			 [&] { return wq->wakeups != seen; });
	return 0;
}

} // namespace

int qksim_wait_pause(wait_queue_head_t *wq)
{
	return waitPause(wq, true);
}

/* The same wait, that a kill does not end. */
void qksim_wait_pause_uninterruptible(wait_queue_head_t *wq)
{
	waitPause(wq, false);
}

u64 ktime_get_ns(void)
{
	return sim().clock.nowNs();
}

u64 ktime_get_real_ns(void)
{
	// The wall clock is a fixed start plus the simulated time, so it keeps a constant distance
	// from ktime_get_ns().
	return qksim::Clock::wallClockStartNs + sim().clock.nowNs();
}

void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	const std::string text = formatted(fmt, args);
	va_end(args);
	seq_puts(m, text.c_str());
}

void seq_puts(struct seq_file *m, const char *text)
{
	const size_t length = std::strlen(text);

	// Text that does not fit is dropped whole, and count is set to size to mark the overflow. An
	// exact fit overflows too: with size 10 and count 6, four characters give 10 >= 10.
	if (m->count + length >= m->size) {
		m->count = m->size;
		return;
	}
	std::memcpy(m->buf + m->count, text, length);
	m->count += length;
}

/* The current task. */

unsigned long qksim_jiffies(void)
{
	return sim().clock.nowNs() / (1000000000ull / HZ);
}

struct task_struct *qksim_current(void)
{
	return sim().tasks.current();
}

char *qksim_get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	// strncpy() leaves no terminator when the name fills the buffer, so the last byte is set by
	// hand; buf_size must not be 0.
	std::strncpy(buf, tsk->comm, buf_size);
	buf[buf_size - 1] = '\0';
	return buf;
}

/* Delays. */

void usleep_range(unsigned long min, unsigned long max)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::usleep_range);

	kernel.mightSleep("usleep_range()");
	// The clock is given the shortest time allowed as the duration: usleep_range(50, 100) passes
	// 50000 ns.
	kernel.clock.sleep(context, DelayKind::usleepRange, min, max,
			   min * 1000);
}


void udelay(unsigned long usecs)
{
	const auto context = sim().note(Service::udelay);

	// Makes no sleep check, because a busy wait is allowed in atomic context.
	sim().clock.busyWait(context, DelayKind::udelay, usecs, usecs * 1000);
}



/* GPIO lines. */

int gpio_request(unsigned int gpio, const char *label)
{
	auto &kernel = sim();
	// This context travels with the call into the controller's own record, so the journal entry
	// and that record can be matched.
	const auto context = kernel.note(Service::gpio_request);

	kernel.mightSleep("gpio_request()");
	return kernel.gpio.request(context, gpio, label);
}

void gpio_free(unsigned int gpio)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::gpio_free);

	kernel.mightSleep("gpio_free()");
	kernel.gpio.free(context, gpio);
}

struct gpio_desc *gpio_to_desc(unsigned int gpio)
{
	// A number outside the controller gives nullptr without a report; the violation comes when
	// that descriptor is passed to a value or direction call.
	sim().note(Service::gpio_to_desc);
	return sim().gpio.toDesc(gpio);
}

int desc_to_gpio(const struct gpio_desc *desc)
{
	return desc->line;
}

int gpiod_get_raw_value(const struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_get_raw_value);

	// On a controller that sleeps, the plain form is reported even where sleeping is allowed;
	// busTransfer() then checks the context on its own account.
	warnIfControllerSleeps("gpiod_get_raw_value");
	busTransfer(context, "gpiod_get_raw_value()");
	return sim().gpio.getRawValue(context, desc, false);
}

void gpiod_set_raw_value(struct gpio_desc *desc, int value)
{
	const auto context = sim().note(Service::gpiod_set_raw_value);

	warnIfControllerSleeps("gpiod_set_raw_value");
	busTransfer(context, "gpiod_set_raw_value()");
	sim().gpio.setRawValue(context, desc, value, false);
}

int gpiod_get_raw_value_cansleep(const struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_get_raw_value_cansleep);

	// Checked whatever the controller, so a wrong context shows even on one that does not sleep.
	sim().mightSleep("gpiod_get_raw_value_cansleep()");
	busTransfer(context, "gpiod_get_raw_value_cansleep()");
	return sim().gpio.getRawValue(context, desc, true);
}

void gpiod_set_raw_value_cansleep(struct gpio_desc *desc, int value)
{
	const auto context = sim().note(Service::gpiod_set_raw_value_cansleep);

	sim().mightSleep("gpiod_set_raw_value_cansleep()");
	busTransfer(context, "gpiod_set_raw_value_cansleep()");
	sim().gpio.setRawValue(context, desc, value, true);
}

int gpiod_direction_input(struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_direction_input);

	// Direction calls have no _cansleep form. Whether they may sleep depends on the controller, so
	// the check is left to busTransfer().
	busTransfer(context, "gpiod_direction_input()");
	return sim().gpio.directionInput(context, desc);
}

int gpiod_direction_output_raw(struct gpio_desc *desc, int value)
{
	const auto context = sim().note(Service::gpiod_direction_output_raw);

	busTransfer(context, "gpiod_direction_output_raw()");
	return sim().gpio.directionOutputRaw(context, desc, value);
}

int gpiod_cansleep(const struct gpio_desc *)
{
	return sim().gpio.canSleep();
}

int gpiod_get_direction(struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_get_direction);

	busTransfer(context, "gpiod_get_direction()");
	return sim().gpio.getDirection(context, desc);
}

int gpiod_to_irq(const struct gpio_desc *desc)
{
	return sim().irqs.toIrq(desc->line);
}

int gpiod_set_debounce(struct gpio_desc *desc, unsigned int debounce)
{
	// Journalled as gpiod_set_config, the same service as the call below; the controller's own
	// records still tell the two apart.
	const auto context = sim().note(Service::gpiod_set_config);

	sim().mightSleep("gpiod_set_debounce()");
	return sim().gpio.setDebounce(context, desc, debounce);
}

int gpiod_set_config(struct gpio_desc *desc, unsigned long config)
{
	const auto context = sim().note(Service::gpiod_set_config);

	sim().mightSleep("gpiod_set_config()");
	return sim().gpio.setConfig(context, desc, config);
}

/* Interrupts and files. */

int request_threaded_irq(unsigned int irq, irq_handler_t handler,
			 irq_handler_t thread_fn, unsigned long flags,
			 const char *name, void *dev)
{
	sim().note(Service::request_irq);
	sim().mightSleep("request_threaded_irq()");
	return sim().irqs.request(irq, { handler, thread_fn, flags,
					 name ? name : "", dev });
}

const void *free_irq(unsigned int irq, void *dev)
{
	sim().note(Service::free_irq);
	// The sleep check is made inside, along with the wait for a running handler.
	sim().irqs.free(irq, dev);
	return nullptr;
}

int get_unused_fd_flags(unsigned int flags)
{
	return sim().files.reserve(flags);
}

void put_unused_fd(unsigned int fd)
{
	sim().files.unreserve(fd);
}

void fd_install(unsigned int fd, struct file *file)
{
	sim().files.install(fd, file);
}

void fput(struct file *file)
{
	sim().files.put(file);
}

struct file *anon_inode_getfile(const char *, const struct file_operations *fops,
				void *priv, int flags)
{
	sim().mightSleep("anon_inode_getfile()");
	return sim().files.create(fops, priv, flags);
}

loff_t no_llseek(struct file *, loff_t, int)
{
	return -ESPIPE;
}

/* User memory. */

unsigned long copy_from_user(void *to, const void __user *from,
			     unsigned long n)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::copy_from_user);

	kernel.mightSleep("copy_from_user()");
	// The user address goes on as a plain integer, so nothing here can dereference it by mistake.
	return kernel.user.copyFromUser(context, to,
					reinterpret_cast<std::uintptr_t>(from),
					n);
}

unsigned long copy_to_user(void __user *to, const void *from, unsigned long n)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::copy_to_user);

	kernel.mightSleep("copy_to_user()");
	return kernel.user.copyToUser(context,
				      reinterpret_cast<std::uintptr_t>(to),
				      from, n);
}

/* The pin-mux module. */

int QkDemuxApi_request(struct DemuxRequestInfo *pInfo, int isKernel)
{
	auto &kernel = sim();
	// Journalled before the context check, so the call is on record even when that check reports
	// it.
	const auto context = kernel.note(Service::demux_request);

	kernel.mightSleep("QkDemuxApi_request()");
	return kernel.demux.request(context, pInfo, isKernel);
}

int QkDemuxApi_cancelRequest(struct DemuxRequestInfo *pInfo)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::demux_cancel);

	kernel.mightSleep("QkDemuxApi_cancelRequest()");
	return kernel.demux.cancel(context, pInfo);
}

} // extern "C"
