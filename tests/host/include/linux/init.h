/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: section markers, empty here. */
#ifndef QKSIM_LINUX_INIT_H
#define QKSIM_LINUX_INIT_H

#define __init
#define __exit
#define __initdata

#endif /* QKSIM_LINUX_INIT_H */
