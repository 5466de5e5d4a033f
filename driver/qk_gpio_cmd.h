/* SPDX-License-Identifier: GPL-2.0 */
/* The ioctl command set of the control device "qk_gpio". */
#ifndef QK_GPIO_CMD_H
#define QK_GPIO_CMD_H

struct file;

#ifdef __cplusplus
extern "C" {
#endif

long qk_gpio_ioctl(struct file *file, unsigned int cmd, unsigned long arg);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_CMD_H */
