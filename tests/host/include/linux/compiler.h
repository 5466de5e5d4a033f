/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: attributes and the sparse annotations, which are empty here. */
#ifndef QKSIM_LINUX_COMPILER_H
#define QKSIM_LINUX_COMPILER_H

#define __user
#define __kernel
#define __iomem
#define __force
#define __rcu
#define __percpu
#define __must_hold(x)
#define __acquires(x)
#define __releases(x)
/* Keeps c, unlike the annotations above, because the surrounding code needs its value. */
#define __cond_lock(x, c)	(c)

#define __always_unused		__attribute__((__unused__))
#define __maybe_unused		__attribute__((__unused__))
#define __used			__attribute__((__used__))
#define __must_check		__attribute__((__warn_unused_result__))
#define __printf(a, b)		__attribute__((__format__(printf, a, b)))
#ifndef __always_inline
/* Guarded because system headers may already define this name. */
#define __always_inline		inline __attribute__((__always_inline__))
#endif
#define noinline		__attribute__((__noinline__))
#define __packed		__attribute__((__packed__))
#define __aligned(x)		__attribute__((__aligned__(x)))
#define __cold			__attribute__((__cold__))
#define __noreturn		__attribute__((__noreturn__))
#define __malloc		__attribute__((__malloc__))
#ifndef __cplusplus
/* C only: in C++ the macro would also rewrite the standard [[fallthrough]] attribute. */
#define fallthrough		__attribute__((__fallthrough__))
#endif

/* The double negation turns a nonzero value such as 4 into 1, the value the hint compares with. */
#define likely(x)		__builtin_expect(!!(x), 1)
#define unlikely(x)		__builtin_expect(!!(x), 0)
/* Stops the compiler from moving memory accesses across it but emits no processor instruction. */
#define barrier()		__asm__ __volatile__("" : : : "memory")

/* The volatile access makes the compiler perform the load; it does not order it against other
   accesses on the processor. */
#define READ_ONCE(x)		(*(const volatile __typeof__(x) *)&(x))
#define WRITE_ONCE(x, val)	\
	do { *(volatile __typeof__(x) *)&(x) = (val); } while (0)

#endif /* QKSIM_LINUX_COMPILER_H */
