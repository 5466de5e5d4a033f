/* SPDX-License-Identifier: GPL-2.0 */
/* The registry-wide commands that only the control device reaches. */
#ifndef QK_GPIO_API_REGISTRY_H
#define QK_GPIO_API_REGISTRY_H

int QkGpioApi_print(void);
int QkGpioApi_clear(void);

#endif /* QK_GPIO_API_REGISTRY_H */
