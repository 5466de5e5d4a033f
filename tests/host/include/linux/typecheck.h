/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: make a mistyped lock flags word a build error, as in the kernel. */
#ifndef QKSIM_LINUX_TYPECHECK_H
#define QKSIM_LINUX_TYPECHECK_H

/* Comparing pointers to distinct types warns, and warnings are errors. */
#define typecheck(type, x) \
({	type __qksim_dummy; \
	__typeof__(x) __qksim_dummy2; \
	(void)(&__qksim_dummy == &__qksim_dummy2); \
	1; \
})

#endif /* QKSIM_LINUX_TYPECHECK_H */
