/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the generic pin configurations, packed as the kernel's. */
#ifndef QKSIM_LINUX_PINCTRL_PINCONF_GENERIC_H
#define QKSIM_LINUX_PINCTRL_PINCONF_GENERIC_H

/* Names pin settings and packs one with its argument into a single unsigned long, which the two
   macros below take apart again. */
enum pin_config_param {
	PIN_CONFIG_BIAS_BUS_HOLD,
	PIN_CONFIG_BIAS_DISABLE,
	PIN_CONFIG_BIAS_HIGH_IMPEDANCE,
	PIN_CONFIG_BIAS_PULL_DOWN,
	PIN_CONFIG_BIAS_PULL_PIN_DEFAULT,
	PIN_CONFIG_BIAS_PULL_UP,
};

static inline unsigned long pinconf_to_config_packed(enum pin_config_param p,
						     unsigned int arg)
{
	/* The setting takes the low 8 bits: PIN_CONFIG_BIAS_PULL_UP (5) with argument 1 gives 0x105. */
	return (unsigned long)p | ((unsigned long)arg << 8);
}

#define pinconf_to_config_param(config)	((enum pin_config_param)((config) & 0xff))
#define pinconf_to_config_argument(config)	((unsigned int)((config) >> 8))

#endif /* QKSIM_LINUX_PINCTRL_PINCONF_GENERIC_H */
