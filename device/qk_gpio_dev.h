/* SPDX-License-Identifier: GPL-2.0 */
/* The misc device "qk_gpio", through which user space sends its commands. */
#ifndef QK_GPIO_DEV_H
#define QK_GPIO_DEV_H

int qk_gpio_dev_register(void);
void qk_gpio_dev_unregister(void);

#endif /* QK_GPIO_DEV_H */
