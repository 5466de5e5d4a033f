/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The line operations that hold nothing, counted while they use a record,
 * so that a retire can wait for exactly them before it gives a line back.
 */
#ifndef QK_GPIO_READERS_H
#define QK_GPIO_READERS_H

#include <linux/compiler.h>
#include <linux/kconfig.h>
#include <linux/rcupdate.h>

/*
 * Whether a reader can still be under way while a retire runs: only with a
 * second processor, or where a task can be preempted (PREEMPT_RT among
 * them). Elsewhere, the target's kind of kernel, readers are not counted;
 * gpio_readers.c says why that is sound.
 */
#define QK_READERS_COUNTED \
	(IS_ENABLED(CONFIG_SMP) || IS_ENABLED(CONFIG_PREEMPTION))

unsigned int GpioReaders_countIn(void) __acquires(RCU);
void GpioReaders_countOut(unsigned int idx) __releases(RCU);
void GpioReaders_wait(void);

/**
 * GpioReaders_enter() - count a reader in, before it looks a record up
 *
 * Also enters an RCU read section, in which the lookup runs. The reader
 * may not sleep until GpioReaders_leave(), though on PREEMPT_RT it may be
 * preempted and may take a controller's spinlock_t. Where readers are not
 * counted this is the read section alone, which on a kernel without
 * preemption compiles to nothing.
 *
 * Return: the slot to give GpioReaders_leave().
 */
static inline unsigned int GpioReaders_enter(void) __acquires(RCU)
{
	if (QK_READERS_COUNTED)
		return GpioReaders_countIn();
	rcu_read_lock();
	return 0;
}

/**
 * GpioReaders_leave() - count a reader out, once it is done with its record
 * @idx: what GpioReaders_enter() returned
 */
static inline void GpioReaders_leave(unsigned int idx) __releases(RCU)
{
	if (QK_READERS_COUNTED)
		GpioReaders_countOut(idx);
	else
		rcu_read_unlock();
}

#endif /* QK_GPIO_READERS_H */
