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
void qksim_local_irq_disable(void);
void qksim_local_irq_enable(void);
int qksim_irqs_disabled(void);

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
#define local_irq_disable()	qksim_local_irq_disable()
#define local_irq_enable()	qksim_local_irq_enable()
#define irqs_disabled()		qksim_irqs_disabled()

#endif /* QKSIM_LINUX_IRQFLAGS_H */
