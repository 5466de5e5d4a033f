// SPDX-License-Identifier: GPL-2.0
/*
 * The claims by handle. Handles come from a counter that starts at 1,
 * skips 0 and, after it wraps, the handles still taken: a handle stays
 * taken from its request until its record's retire (or until init forgets
 * its claim), so an old handle does not name a newer claim for 2^32
 * claims. Lookups run under RCU; entries change under the XArray's own
 * lock, a spinlock_t, in process context only, never under the registry
 * lock.
 */
#include <linux/errno.h>
#include <linux/limits.h>
#include <linux/xarray.h>
#include "gpio_handles.h"

DEFINE_XARRAY_ALLOC1(GpioHandles_table);
/* The handle that the next request tries first; under the XArray's lock. */
static u32 GpioHandles_next = 1;

/**
 * GpioHandles_add() - give a record a fresh handle
 * @node: the record, complete: a lookup may find it at once
 * @pHandle: receives the handle, before the record can be found
 *
 * May sleep.
 *
 * Return: 0, or -ENOMEM if no handle could be had.
 */
int GpioHandles_add(struct GpioRequestNode *node, u32 *pHandle)
{
	int res;

	res = xa_alloc_cyclic(&GpioHandles_table, pHandle, node,
			      XA_LIMIT(1, U32_MAX), &GpioHandles_next,
			      GFP_KERNEL);
	return res < 0 ? -ENOMEM : 0;
}

/**
 * GpioHandles_remove() - make a handle name nothing
 * @handle: the handle
 *
 * Lookups under way may still return its record until their RCU section
 * ends. Does not sleep, but takes a spinlock_t: not under a raw spinlock.
 */
void GpioHandles_remove(u32 handle)
{
	xa_erase(&GpioHandles_table, handle);
}
