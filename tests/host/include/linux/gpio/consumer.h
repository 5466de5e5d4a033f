/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: line descriptors of the simulated GPIO controller. */
#ifndef QKSIM_LINUX_GPIO_CONSUMER_H
#define QKSIM_LINUX_GPIO_CONSUMER_H

/* Declares the calls that read, drive and configure a GPIO line through its descriptor. The same
   direction values serve C and C++ callers. */
#define GPIO_LINE_DIRECTION_IN	1
#define GPIO_LINE_DIRECTION_OUT	0

/* Left incomplete here, so users of this header can pass descriptors around but not look inside. */
struct gpio_desc;

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The plain value calls are gpiolib's WARN_ON(can_sleep) on a controller
 * that may sleep; the _cansleep forms may sleep on any controller.
 */
int gpiod_get_raw_value(const struct gpio_desc *desc);
void gpiod_set_raw_value(struct gpio_desc *desc, int value);
int gpiod_get_raw_value_cansleep(const struct gpio_desc *desc);
void gpiod_set_raw_value_cansleep(struct gpio_desc *desc, int value);
int gpiod_direction_input(struct gpio_desc *desc);
int gpiod_direction_output_raw(struct gpio_desc *desc, int value);
int gpiod_get_direction(struct gpio_desc *desc);
int gpiod_cansleep(const struct gpio_desc *desc);
int gpiod_to_irq(const struct gpio_desc *desc);
int gpiod_set_debounce(struct gpio_desc *desc, unsigned int debounce);
int gpiod_set_config(struct gpio_desc *desc, unsigned long config);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_GPIO_CONSUMER_H */
