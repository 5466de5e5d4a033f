/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: compile-time assertions. */
#ifndef QKSIM_LINUX_BUILD_BUG_H
#define QKSIM_LINUX_BUILD_BUG_H

/* A negative array size stops the build when the condition holds. */
#define BUILD_BUG_ON_ZERO(e)	((int)(sizeof(struct { int : (-!!(e)); })))
#define BUILD_BUG_ON(condition)	((void)sizeof(char[1 - 2 * !!(condition)]))

#ifndef __cplusplus
#ifndef static_assert
#define static_assert(expr, ...)	_Static_assert(expr, #expr)
#endif
#endif

#endif /* QKSIM_LINUX_BUILD_BUG_H */
