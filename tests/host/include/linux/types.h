/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: the kernel's integer types, on top of the fixed-width
 * __u8..__u64 of the system's user-space headers (which include this file
 * too, so it must stay harmless for C++ and libc).
 */
#ifndef QKSIM_LINUX_TYPES_H
#define QKSIM_LINUX_TYPES_H

#include_next <linux/types.h>
#include <stddef.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

typedef __u8 u8;
typedef __s8 s8;
typedef __u16 u16;
typedef __s16 s16;
typedef __u32 u32;
typedef __s32 s32;
typedef __u64 u64;
typedef __s64 s64;

#ifndef __pid_t_defined
typedef int pid_t;
#define __pid_t_defined
#endif

#ifndef __ssize_t_defined
typedef long ssize_t;
#define __ssize_t_defined
#endif

#ifndef __cplusplus
typedef unsigned long uintptr_t;
#endif

typedef unsigned int gfp_t;
/* As the system headers have it, so that both may be seen. */
typedef long loff_t;

typedef struct {
	int counter;
} atomic_t;

struct list_head {
	struct list_head *next, *prev;
};

struct hlist_head {
	struct hlist_node *first;
};

struct hlist_node {
	struct hlist_node *next, **pprev;
};

struct callback_head {
	struct callback_head *next;
	void (*func)(struct callback_head *head);
};
#define rcu_head callback_head

#endif /* QKSIM_LINUX_TYPES_H */
