/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: module metadata, kept as unused declarations. */
#ifndef QKSIM_LINUX_MODULE_H
#define QKSIM_LINUX_MODULE_H

#include <linux/export.h>
#include <linux/init.h>

#define THIS_MODULE	((struct module *)0)

#define QKSIM_MODINFO	extern int qksim_modinfo
#define MODULE_LICENSE(x)	QKSIM_MODINFO
#define MODULE_AUTHOR(x)	QKSIM_MODINFO
#define MODULE_DESCRIPTION(x)	QKSIM_MODINFO
#define MODULE_SOFTDEP(x)	QKSIM_MODINFO
#define MODULE_INFO(tag, x)	QKSIM_MODINFO

struct module;

#endif /* QKSIM_LINUX_MODULE_H */
