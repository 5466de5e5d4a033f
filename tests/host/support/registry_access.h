/* SPDX-License-Identifier: GPL-2.0 */
#ifndef QKTEST_REGISTRY_ACCESS_H
#define QKTEST_REGISTRY_ACCESS_H

#include <linux/types.h>

/* The handle given out last. */
u32 qktest_lastHandle(void);
/* The next claim gets @handle + 1. */
void qktest_setLastHandle(u32 handle);
/* Runs the retires that holders left to the work item. */
void qktest_runRetires(void);

#endif /* QKTEST_REGISTRY_ACCESS_H */
