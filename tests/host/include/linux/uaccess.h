/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: copies between the kernel and the simulated user address
 * space. Both return the number of bytes not copied; copy_from_user fills
 * those with zeros.
 */
#ifndef QKSIM_LINUX_UACCESS_H
#define QKSIM_LINUX_UACCESS_H

#include <linux/compiler.h>
#include <linux/errno.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

unsigned long __must_check copy_from_user(void *to, const void __user *from,
					  unsigned long n);
unsigned long __must_check copy_to_user(void __user *to, const void *from,
					unsigned long n);

#ifdef __cplusplus
}
#endif

#define access_ok(addr, size)	((void)(addr), (void)(size), 1)

#define get_user(x, ptr) \
({	__typeof__(*(ptr)) __qksim_val; \
	unsigned long __qksim_left = \
		copy_from_user(&__qksim_val, ptr, sizeof(__qksim_val)); \
	(x) = __qksim_val; \
	__qksim_left ? -EFAULT : 0; \
})
#define put_user(x, ptr) \
({	__typeof__(*(ptr)) __qksim_val = (x); \
	copy_to_user(ptr, &__qksim_val, sizeof(__qksim_val)) ? -EFAULT : 0; \
})

#endif /* QKSIM_LINUX_UACCESS_H */
