/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: symbol exports are plain declarations here. */
#ifndef QKSIM_LINUX_EXPORT_H
#define QKSIM_LINUX_EXPORT_H

#define EXPORT_SYMBOL(sym)	extern __typeof__(sym) sym
#define EXPORT_SYMBOL_GPL(sym)	extern __typeof__(sym) sym

#endif /* QKSIM_LINUX_EXPORT_H */
