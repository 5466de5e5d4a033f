/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: sleeping locks on a host mutex; taking one may sleep. The
 * killable and interruptible forms give up once the test kills the task.
 */
#ifndef QKSIM_LINUX_MUTEX_H
#define QKSIM_LINUX_MUTEX_H

#include <pthread.h>

/* @holder: the host thread that holds it, for lockdep_assert_held(). */
struct mutex {
	pthread_mutex_t lock;
	pthread_t holder;
	int held;
};

#define DEFINE_MUTEX(name) \
	struct mutex name = { PTHREAD_MUTEX_INITIALIZER, 0, 0 }

#ifdef __cplusplus
extern "C" {
#endif

void mutex_init(struct mutex *lock);
void mutex_destroy(struct mutex *lock);
void mutex_lock(struct mutex *lock);
int mutex_lock_killable(struct mutex *lock);
int mutex_lock_interruptible(struct mutex *lock);
void mutex_unlock(struct mutex *lock);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_MUTEX_H */
