/* SPDX-License-Identifier: GPL-2.0 */
/* The ioctl command set of the control device "qk_gpio". */
#ifndef QK_GPIO_IOCTL_H
#define QK_GPIO_IOCTL_H

struct file;

long qk_gpio_ioctl(struct file *file, unsigned int cmd, unsigned long arg);

#endif /* QK_GPIO_IOCTL_H */
