/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the module uses no red-black tree of its own. */
#ifndef QKSIM_LINUX_RBTREE_H
#define QKSIM_LINUX_RBTREE_H
#endif /* QKSIM_LINUX_RBTREE_H */
