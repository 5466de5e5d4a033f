/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: sleeping locks on a host mutex; taking one may sleep. */
#ifndef QKSIM_LINUX_MUTEX_H
#define QKSIM_LINUX_MUTEX_H

#include <pthread.h>

struct mutex {
	pthread_mutex_t lock;
};

#define DEFINE_MUTEX(name)	struct mutex name = { PTHREAD_MUTEX_INITIALIZER }

#ifdef __cplusplus
extern "C" {
#endif

void mutex_lock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_MUTEX_H */
