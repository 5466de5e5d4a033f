/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: RCU. Readers take a host shared lock, so a free after a
 * grace period waits for the readers that may still see the block; a call
 * that may sleep inside a read section fails the test.
 */
#ifndef QKSIM_LINUX_RCUPDATE_H
#define QKSIM_LINUX_RCUPDATE_H

#include <linux/bug.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

void rcu_read_lock(void);
void rcu_read_unlock(void);
int rcu_read_lock_held(void);
/* Inside a read section, or where nothing can preempt: a lock or masking. */
int rcu_read_lock_any_held(void);
void synchronize_rcu(void);
void synchronize_rcu_expedited(void);
void qksim_kfree_rcu(const void *block);

#ifdef __cplusplus
}
#endif

/* The host frees at once, after waiting for the readers. */
/* A condition that must not hold: the test fails when it does. */
#define RCU_LOCKDEP_WARN(c, s)	WARN_ON_ONCE(c)

/*
 * Pointers that readers follow under RCU: a load that orders what the
 * reader reads through it, a store that publishes what was written before.
 * The condition of a checked load is checked as lockdep does.
 */
#define rcu_dereference_check(p, c) \
	({ \
		WARN_ON_ONCE(!((c) || rcu_read_lock_held())); \
		__atomic_load_n(&(p), __ATOMIC_ACQUIRE); \
	})
#define rcu_access_pointer(p)	__atomic_load_n(&(p), __ATOMIC_RELAXED)
#define rcu_assign_pointer(p, v) __atomic_store_n(&(p), (v), __ATOMIC_RELEASE)
#define RCU_INIT_POINTER(p, v)	__atomic_store_n(&(p), (v), __ATOMIC_RELAXED)

#define kfree_rcu(ptr, field) \
	do { (void)&(ptr)->field; qksim_kfree_rcu(ptr); } while (0)

#endif /* QKSIM_LINUX_RCUPDATE_H */
