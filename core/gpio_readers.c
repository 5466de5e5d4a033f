// SPDX-License-Identifier: GPL-2.0
/*
 * The readers of the records: the line operations that find a claim by its
 * handle and use its line without a hold (read, and write on a controller
 * that does not sleep). Each counts itself in per-processor counters while
 * it uses the record, and a retire, which gives an ended claim's line
 * back, first waits until every reader that may have found the record has
 * left. A reader is a few instructions and a register access long, so that
 * wait is short, and with no reader under way it is two sums: no grace
 * period, which on preemptible RCU (PREEMPT_RT) or with several processors
 * costs milliseconds or interrupts every processor.
 *
 * The counting is SRCU's read side: a reader counts its entry and its exit
 * in one of two slots, the one the phase names when it enters; a waiter
 * moves the phase on and waits until the entries of each slot match its
 * exits. A reader counts itself before it looks the record up, and the
 * waiter reads the counts after the claim's end was written (a full
 * barrier on each side), so either the waiter sees the reader's entry and
 * waits for its exit, or the reader's lookup sees the end and finds
 * nothing. Readers that entered under the previous phase are waited for
 * too: they may have read the phase long before they counted themselves.
 * The record's memory itself is freed after an RCU grace period, which
 * nobody waits for (kfree_rcu()): the lookup runs in an RCU read section.
 *
 * On a kernel with one processor and without preemption (the target's:
 * QK_READERS_COUNTED is false) nothing is counted and a retire waits for
 * nothing; GpioReaders_wait() gives the proof.
 */
#include <linux/compiler.h>
#include <linux/delay.h>
#include <linux/kernel.h>
#include <linux/mutex.h>
#include <linux/percpu.h>
/* 5.10's RT mutex header uses the red-black tree without including it. */
#include <linux/rbtree.h>
#include <linux/rcupdate.h>
#include <asm/barrier.h>
#include "gpio_readers.h"

/*
 * A reader that is slow to leave was preempted, and runs again only when
 * the tasks above it let it: the drain's sleeps grow from the first to the
 * last, doubling, rather than wake the waiter every few microseconds
 * meanwhile. Each may end up to a quarter later, so that its timer can
 * be merged with another.
 */
#define QK_READERS_POLL_FIRST_US	5
#define QK_READERS_POLL_LAST_US		1000

/**
 * struct GpioReaderCounts - one processor's readers
 * @entered: readers that entered in each slot on this processor
 * @left: readers that left each slot on this processor
 *
 * A reader may leave on another processor than it entered on: only the
 * sums over every processor mean anything. They wrap without harm.
 */
struct GpioReaderCounts {
	unsigned long entered[2];
	unsigned long left[2];
};

static DEFINE_PER_CPU(struct GpioReaderCounts, GpioReaders_counts);

/*
 * The phase: its low bit is the slot that readers count themselves in.
 * Moved on only by a waiter, under the waiters lock; readers read it
 * without any lock.
 */
static unsigned int GpioReaders_phase;

/* The waiters lock: one waiter at a time moves the phase on. */
static DEFINE_MUTEX(GpioReaders_lock);

/**
 * GpioReaders_countIn() - enter a counted reader, for GpioReaders_enter()
 *
 * Enters the reader's RCU read section and counts the reader in, before
 * its lookup.
 *
 * Return: the slot to give GpioReaders_countOut().
 */
unsigned int GpioReaders_countIn(void) __acquires(RCU)
{
	unsigned int idx;

	rcu_read_lock();
	idx = READ_ONCE(GpioReaders_phase) & 1;
	this_cpu_inc(GpioReaders_counts.entered[idx]);
	/* The entry is seen before the lookup: pairs with the waiter's. */
	smp_mb();
	return idx;
}

/**
 * GpioReaders_countOut() - count a counted reader out, for GpioReaders_leave()
 * @idx: what GpioReaders_countIn() returned
 *
 * Also leaves the reader's RCU read section.
 */
void GpioReaders_countOut(unsigned int idx) __releases(RCU)
{
	/* Every use of the record comes before the exit. */
	smp_mb();
	this_cpu_inc(GpioReaders_counts.left[idx]);
	rcu_read_unlock();
}

/* Whether every reader that entered slot @idx, as far as is seen, left. */
static bool GpioReaders_idle(unsigned int idx)
{
	unsigned long entered = 0, left = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		left += READ_ONCE(per_cpu_ptr(&GpioReaders_counts,
					      cpu)->left[idx]);
	/* An exit seen means that its entry is seen too. */
	smp_mb();
	for_each_possible_cpu(cpu)
		entered += READ_ONCE(per_cpu_ptr(&GpioReaders_counts,
						 cpu)->entered[idx]);
	return entered == left;
}

static void GpioReaders_drain(unsigned int idx)
{
	unsigned long us = QK_READERS_POLL_FIRST_US;

	while (!GpioReaders_idle(idx)) {
		usleep_range(us, us + us / 4);
		us = min_t(unsigned long, us * 2, QK_READERS_POLL_LAST_US);
	}
}

/**
 * GpioReaders_wait() - wait for the readers that may still use a record
 *
 * The caller made its records unreachable for new readers first (ended
 * them, or took their handles out of the store). When this returns, no
 * reader uses them: their lines may be given back. Takes no lock that a
 * reader takes, so it may be called with the claims lock held. May sleep,
 * but only while a reader is under way.
 */
void GpioReaders_wait(void)
{
	unsigned int idx;

	might_sleep();

	/*
	 * Uncounted readers: one processor, no preemption. A reader runs from
	 * its lookup to its exit without sleeping (it drives only lines whose
	 * controller does not sleep, and get_direction must not sleep on
	 * those either) and, without preemption, without giving the processor
	 * to another task; a retire runs only in a task, never in an
	 * interrupt (it may sleep). So while this task runs here, no task is
	 * inside a reader: any that entered left before this task got the
	 * processor. A reader that starts later, in a task or in an interrupt
	 * of this one, runs on this processor after the caller made the
	 * records unreachable, so its lookup sees that in program order and
	 * finds nothing; an interrupt's reader that came before it ran to its
	 * exit before this task went on. The barrier keeps the compiler from
	 * moving the caller's stores past this point. The record's memory is
	 * still freed after a grace period, which a reader, since it does
	 * not schedule, holds off as it does a counted one.
	 */
	if (!QK_READERS_COUNTED) {
		barrier();
		return;
	}

	mutex_lock(&GpioReaders_lock);
	/* The records' end is seen before the counts: pairs with enter's. */
	smp_mb();
	idx = GpioReaders_phase & 1;
	GpioReaders_drain(idx ^ 1);
	WRITE_ONCE(GpioReaders_phase, GpioReaders_phase + 1);
	smp_mb();
	GpioReaders_drain(idx);
	/* The readers' exits come before whatever the caller gives back. */
	smp_mb();
	mutex_unlock(&GpioReaders_lock);
}
