/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the integer-number GPIO interface of the simulated controller. */
#ifndef QKSIM_LINUX_GPIO_H
#define QKSIM_LINUX_GPIO_H

#include <linux/errno.h>
#include <linux/gpio/consumer.h>
#include <linux/kernel.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int gpio_request(unsigned int gpio, const char *label);
void gpio_free(unsigned int gpio);
struct gpio_desc *gpio_to_desc(unsigned int gpio);
int desc_to_gpio(const struct gpio_desc *desc);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_GPIO_H */
