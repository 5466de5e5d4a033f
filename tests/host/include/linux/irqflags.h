/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: masking local interrupts. Masking owns the simulated
 * processor: other host threads wait until the state is restored.
 */
#ifndef QKSIM_LINUX_IRQFLAGS_H
#define QKSIM_LINUX_IRQFLAGS_H

#include <linux/typecheck.h>

#ifdef __cplusplus
extern "C" {
#endif

unsigned long qksim_local_irq_save(void);
void qksim_local_irq_restore(unsigned long flags);

#ifdef __cplusplus
}
#endif

#define local_irq_save(flags) \
	do { \
		typecheck(unsigned long, flags); \
		(flags) = qksim_local_irq_save(); \
	} while (0)
#define local_irq_restore(flags) \
	do { \
		typecheck(unsigned long, flags); \
		qksim_local_irq_restore(flags); \
	} while (0)

#endif /* QKSIM_LINUX_IRQFLAGS_H */
