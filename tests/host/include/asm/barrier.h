/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: memory barriers, as the compiler's full fences. */
#ifndef QKSIM_ASM_BARRIER_H
#define QKSIM_ASM_BARRIER_H

#define smp_mb()	__atomic_thread_fence(__ATOMIC_SEQ_CST)

#endif /* QKSIM_ASM_BARRIER_H */
