/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: min and max. C only: the names would break C++ headers. */
#ifndef QKSIM_LINUX_MINMAX_H
#define QKSIM_LINUX_MINMAX_H

#ifndef __cplusplus
/* Compares two values with each argument evaluated once, because it is first copied to a local.
   The unused pointer comparison makes the compiler complain when the two types differ. */
#define min(x, y) \
({	__typeof__(x) __qksim_x = (x); \
	__typeof__(y) __qksim_y = (y); \
	(void)(&__qksim_x == &__qksim_y); \
	__qksim_x < __qksim_y ? __qksim_x : __qksim_y; \
})
#define max(x, y) \
({	__typeof__(x) __qksim_x = (x); \
	__typeof__(y) __qksim_y = (y); \
	(void)(&__qksim_x == &__qksim_y); \
	__qksim_x > __qksim_y ? __qksim_x : __qksim_y; \
})
/* Converts both sides first, so a narrow type can change the result: 300 as u8 becomes 44. */
#define min_t(type, x, y) \
({	type __qksim_x = (x); \
	type __qksim_y = (y); \
	__qksim_x < __qksim_y ? __qksim_x : __qksim_y; \
})
#define max_t(type, x, y) \
({	type __qksim_x = (x); \
	type __qksim_y = (y); \
	__qksim_x > __qksim_y ? __qksim_x : __qksim_y; \
})
/* The upper bound is applied last, so it wins if lo exceeds hi. */
#define clamp(val, lo, hi)	min(max(val, lo), hi)
#endif

#endif /* QKSIM_LINUX_MINMAX_H */
