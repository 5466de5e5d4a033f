/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What Linux 5.10 lacks of what the module uses from 6.1, in one place:
 * each stand-in is defined only where the kernel has none.
 */
#ifndef QK_GPIO_COMPAT_H
#define QK_GPIO_COMPAT_H

#include <linux/bug.h>
#include <linux/lockdep.h>

/* 5.10 has no check that a lock is not held: lockdep's answer does. */
#ifndef lockdep_assert_not_held
#ifdef CONFIG_LOCKDEP
#define lockdep_assert_not_held(l)	WARN_ON(debug_locks && lockdep_is_held(l))
#else
#define lockdep_assert_not_held(l)	((void)(l))
#endif
#endif

#endif /* QK_GPIO_COMPAT_H */
