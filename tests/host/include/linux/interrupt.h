/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: threaded interrupt handlers. The simulated kernel keeps
 * the action of each requested interrupt; a test raises an edge on a
 * line, which runs the hard handler with interrupts masked and then the
 * thread, or only the thread on a controller whose interrupts are nested.
 */
#ifndef QKSIM_LINUX_INTERRUPT_H
#define QKSIM_LINUX_INTERRUPT_H

typedef enum irqreturn {
	IRQ_NONE = 0,
	IRQ_HANDLED = 1,
	IRQ_WAKE_THREAD = 2,
} irqreturn_t;

typedef irqreturn_t (*irq_handler_t)(int irq, void *dev);

#define IRQF_TRIGGER_RISING	0x00000001
#define IRQF_TRIGGER_FALLING	0x00000002
#define IRQF_ONESHOT		0x00002000

#ifdef __cplusplus
extern "C" {
#endif
int request_threaded_irq(unsigned int irq, irq_handler_t handler,
			 irq_handler_t thread_fn, unsigned long flags,
			 const char *name, void *dev);
const void *free_irq(unsigned int irq, void *dev);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_INTERRUPT_H */
