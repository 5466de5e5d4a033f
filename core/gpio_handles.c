// SPDX-License-Identifier: GPL-2.0
/*
 * The claims by handle. Handles come from a counter that starts at 1,
 * skips 0 and, after it wraps, the handles still taken: a handle stays
 * taken from its request until its record's retire (or until init forgets
 * its claim), so an old handle does not name a newer claim for 2^32
 * claims. Lookups run under RCU; entries change under the XArray's own
 * lock, a spinlock_t, in process context only, never under the registry
 * lock.
 *
 * After many claims the counter is far from 0 and the XArray several
 * levels deep, a walk from its head for every read and write. So a record
 * is also kept in the slot of GpioHandles_slots that the low bits of its
 * handle name, when that slot is empty at its request, and the lookup
 * looks there first. Handles given one after another fill consecutive
 * slots, and two standing claims share a slot only when their handles are
 * a multiple of GPIO_HANDLES_SLOTS apart: the later one is found in the
 * XArray alone.
 *
 * The slots change only here, in GpioHandles_add() and
 * GpioHandles_remove(), whose callers hold the claims lock (the request's
 * insert, and the retire or init's forgetting, which take a handle out),
 * so that their changes come one at a time and a record's removal never
 * comes before its own insert has set its slot. A record enters its slot
 * after its entry in the XArray and leaves it right after that entry:
 * whenever a slot holds a record, the record's handle names it in the
 * XArray, or did so a moment ago, as a lookup of the XArray under way may
 * still return it. Records leave a slot, as they leave the XArray, before
 * the retire waits for the readers, and are freed a grace period later.
 */
#include <linux/errno.h>
#include <linux/limits.h>
#include <linux/build_bug.h>
#include <linux/rcupdate.h>
#include <linux/xarray.h>
#include "gpio_handles.h"

static_assert(!(GPIO_HANDLES_SLOTS & (GPIO_HANDLES_SLOTS - 1)) &&
	      GPIO_HANDLES_SLOTS >= QK_GPIO_LINE_COUNT,
	      "a power of two, and no fewer slots than lines");

DEFINE_XARRAY_ALLOC1(GpioHandles_table);
/* The handle that the next request tries first; under the XArray's lock. */
static u32 GpioHandles_next = 1;
/* Written under the claims lock, read under RCU: see above. */
struct GpioRequestNode __rcu *GpioHandles_slots[GPIO_HANDLES_SLOTS];

static struct GpioRequestNode __rcu **GpioHandles_slot(u32 handle)
{
	return &GpioHandles_slots[handle % GPIO_HANDLES_SLOTS];
}

/**
 * GpioHandles_add() - give a record a fresh handle
 * @node: the record, complete: a lookup may find it at once
 * @pHandle: receives the handle, before the record can be found
 *
 * The caller holds the claims lock. May sleep.
 *
 * Return: 0, or -ENOMEM if no handle could be had.
 */
int GpioHandles_add(struct GpioRequestNode *node, u32 *pHandle)
{
	struct GpioRequestNode __rcu **slot;
	int res;

	res = xa_alloc_cyclic(&GpioHandles_table, pHandle, node,
			      XA_LIMIT(1, U32_MAX), &GpioHandles_next,
			      GFP_KERNEL);
	if (res < 0)
		return -ENOMEM;
	/* The handle is in the record before the record is in its slot. */
	slot = GpioHandles_slot(*pHandle);
	if (!rcu_access_pointer(*slot))
		rcu_assign_pointer(*slot, node);
	return 0;
}

/**
 * GpioHandles_remove() - make a handle name nothing
 * @handle: the handle
 *
 * Lookups under way may still return its record until their RCU section
 * ends. The caller holds the claims lock. Does not sleep, but takes a
 * spinlock_t: not under a raw spinlock.
 */
void GpioHandles_remove(u32 handle)
{
	struct GpioRequestNode __rcu **slot = GpioHandles_slot(handle);
	struct GpioRequestNode *node;

	node = xa_erase(&GpioHandles_table, handle);
	if (node && rcu_access_pointer(*slot) == node)
		RCU_INIT_POINTER(*slot, NULL);
}

/**
 * GpioHandles_findInTable() - the record that a handle names, in the XArray
 * @handle: the handle
 *
 * For GpioHandles_find(), when the slot of @handle does not hold its
 * record. Under RCU, or with interrupts masked; takes no lock and does not
 * sleep.
 *
 * Return: the record, or NULL if @handle names none.
 */
struct GpioRequestNode *GpioHandles_findInTable(u32 handle)
{
	return xa_load(&GpioHandles_table, handle);
}
