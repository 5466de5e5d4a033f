/* SPDX-License-Identifier: GPL-2.0 */
/* /proc/driver/qk_gpio: the claims listing and the events of the claims. */
#ifndef QK_GPIO_PROC_H
#define QK_GPIO_PROC_H

int qk_gpio_proc_init(void);
void qk_gpio_proc_loaded(void);
void qk_gpio_proc_exit(void);

#endif /* QK_GPIO_PROC_H */
