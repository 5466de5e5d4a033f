/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: per-processor variables on the target's one processor.
 * Host threads stand for tasks that run at the same time, so the
 * processor-local operations are atomic here, as they are on the target
 * against interrupts.
 */
#ifndef QKSIM_LINUX_PERCPU_H
#define QKSIM_LINUX_PERCPU_H

#define DEFINE_PER_CPU(type, name)	__typeof__(type) name

#define for_each_possible_cpu(cpu)	for ((cpu) = 0; (cpu) < 1; (cpu)++)
#define per_cpu_ptr(ptr, cpu)		((void)(cpu), (ptr))

#define this_cpu_inc(var) \
	((void)__atomic_fetch_add(&(var), 1, __ATOMIC_SEQ_CST))

#endif /* QKSIM_LINUX_PERCPU_H */
