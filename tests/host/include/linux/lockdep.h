/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: lock assertions, which fail the test when they do not hold. */
#ifndef QKSIM_LINUX_LOCKDEP_H
#define QKSIM_LINUX_LOCKDEP_H

#include <linux/spinlock_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Turns lock assertions into calls that pass the lock with the file and line of the assertion. The
   static type of the lock pointer picks the checker at compile time, through overloads in C++ and
   _Generic in C. */
struct mutex;

void qksim_lockdep_assert_held(const spinlock_t *lock, const char *file,
			       int line);
void qksim_lockdep_assert_raw_held(const raw_spinlock_t *lock,
				   const char *file, int line);
void qksim_lockdep_assert_mutex_held(const struct mutex *lock,
				     const char *file, int line);
void qksim_lockdep_assert_mutex_not_held(const struct mutex *lock,
					 const char *file, int line);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Overloads need C++ linkage, so this pair stays outside the extern "C" block. */
static inline void qksim_lockdep_assert_lock_held(const spinlock_t *lock,
						  const char *file, int line)
{
	qksim_lockdep_assert_held(lock, file, line);
}

static inline void qksim_lockdep_assert_lock_held(const raw_spinlock_t *lock,
						  const char *file, int line)
{
	qksim_lockdep_assert_raw_held(lock, file, line);
}

#define lockdep_assert_held(lock) \
	qksim_lockdep_assert_lock_held(lock, __FILE__, __LINE__)
#else
/* The selection yields a function, which is then called, so the lock must fit the parameter of the
   chosen one only. */
#define lockdep_assert_held(lock) \
	_Generic((lock), \
		 struct mutex *: qksim_lockdep_assert_mutex_held, \
		 raw_spinlock_t *: qksim_lockdep_assert_raw_held, \
		 default: qksim_lockdep_assert_held)(lock, __FILE__, __LINE__)
#endif

/* A lock class; a lock set to one is named after it in reports. */
struct lock_class_key {
	char unused;
};

/* The name is the key argument as spelled: passing &my_key stores "&my_key". */
#define lockdep_set_class(lock, key) \
	do { \
		(void)(key); \
		(lock)->name = #key; \
	} while (0)

#define lockdep_assert_not_held(lock) \
	qksim_lockdep_assert_mutex_not_held(lock, __FILE__, __LINE__)

#endif /* QKSIM_LINUX_LOCKDEP_H */
