/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: atomic_t on the compiler's atomic built-ins. */
#ifndef QKSIM_LINUX_ATOMIC_H
#define QKSIM_LINUX_ATOMIC_H

#include <asm/barrier.h>
#include <linux/types.h>

/* Wraps the compiler's atomic built-ins as counter operations on two types, a signed 64-bit one
   defined here and atomic_t. The 64-bit calls are sequentially consistent throughout, while the
   atomic_t ones mix relaxed and ordered forms. The increment, decrement and test helpers all
   reduce to the add and subtract calls, so those settle their memory ordering. */
#define ATOMIC_INIT(i)	{ (i) }
#define smp_mb__after_atomic()	__atomic_thread_fence(__ATOMIC_SEQ_CST)

typedef struct {
	s64 counter;
} atomic64_t;

static inline void atomic64_set(atomic64_t *v, s64 i)
{
	__atomic_store_n(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline s64 atomic64_read(const atomic64_t *v)
{
	return __atomic_load_n(&v->counter, __ATOMIC_SEQ_CST);
}

static inline s64 atomic64_xchg(atomic64_t *v, s64 i)
{
	return __atomic_exchange_n(&v->counter, i, __ATOMIC_SEQ_CST);
}

/* Plain operations are unordered; those that return a value are ordered. */
static inline int atomic_read(const atomic_t *v)
{
	return __atomic_load_n(&v->counter, __ATOMIC_RELAXED);
}

static inline void atomic_set(atomic_t *v, int i)
{
	__atomic_store_n(&v->counter, i, __ATOMIC_RELAXED);
}

static inline void atomic_add(int i, atomic_t *v)
{
	__atomic_fetch_add(&v->counter, i, __ATOMIC_RELAXED);
}

static inline void atomic_sub(int i, atomic_t *v)
{
	__atomic_fetch_sub(&v->counter, i, __ATOMIC_RELAXED);
}

static inline void atomic_inc(atomic_t *v)
{
	atomic_add(1, v);
}

static inline void atomic_dec(atomic_t *v)
{
	atomic_sub(1, v);
}

static inline int atomic_add_return(int i, atomic_t *v)
{
	return __atomic_add_fetch(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline int atomic_sub_return(int i, atomic_t *v)
{
	return __atomic_sub_fetch(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline int atomic_fetch_add(int i, atomic_t *v)
{
	return __atomic_fetch_add(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline int atomic_fetch_sub(int i, atomic_t *v)
{
	return __atomic_fetch_sub(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline int atomic_inc_return(atomic_t *v)
{
	return atomic_add_return(1, v);
}

static inline int atomic_dec_return(atomic_t *v)
{
	return atomic_sub_return(1, v);
}

static inline bool atomic_dec_and_test(atomic_t *v)
{
	/* Tests the result of the subtraction itself, not a later read, so when several threads drop a
	   count from 2 to 0, one of them alone gets true. */
	return atomic_dec_return(v) == 0;
}

static inline bool atomic_inc_and_test(atomic_t *v)
{
	return atomic_inc_return(v) == 0;
}

static inline bool atomic_sub_and_test(int i, atomic_t *v)
{
	return atomic_sub_return(i, v) == 0;
}

static inline int atomic_xchg(atomic_t *v, int i)
{
	return __atomic_exchange_n(&v->counter, i, __ATOMIC_SEQ_CST);
}

static inline int atomic_cmpxchg(atomic_t *v, int old, int i)
{
	/* On failure the built-in stores the value it found in old, so the return is the previous
	   value either way. With the counter at 5 and old 3, this returns 5 and writes nothing; a
	   return equal to old means the swap happened. */
	__atomic_compare_exchange_n(&v->counter, &old, i, false,
				    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	return old;
}

/* Adds @a unless the counter is @u. Return: whether it added. */
static inline bool atomic_add_unless(atomic_t *v, int a, int u)
{
	int c = atomic_read(v);

	/* A failed exchange reloads c, so the counter is checked against u again before each retry. */
	while (c != u) {
		if (__atomic_compare_exchange_n(&v->counter, &c, c + a, false,
						__ATOMIC_SEQ_CST,
						__ATOMIC_RELAXED))
			return true;
	}
	return false;
}

static inline bool atomic_inc_not_zero(atomic_t *v)
{
	/* A count that has reached 0 stays 0 and gives false. */
	return atomic_add_unless(v, 1, 0);
}

#endif /* QKSIM_LINUX_ATOMIC_H */
