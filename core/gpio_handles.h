/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The claims by handle: the table where the line operations find a record
 * under RCU, without the registry lock.
 */
#ifndef QK_GPIO_HANDLES_H
#define QK_GPIO_HANDLES_H

#include <linux/compiler.h>
#include <linux/rcupdate.h>
#include <linux/types.h>
#include <linux/xarray.h>
#include "gpio_request_mgr.h"

/*
 * The slots: a record is also found in the slot that its handle's low bits
 * name, if that slot was empty at its request, until its handle is taken
 * out (gpio_handles.c). A power of two above the count of lines, so that
 * claims made one after another each get a slot of their own.
 */
#define GPIO_HANDLES_SLOTS	256

/* The table and its slots; read them through GpioHandles_find() only. */
extern struct xarray GpioHandles_table;
extern struct GpioRequestNode __rcu *GpioHandles_slots[GPIO_HANDLES_SLOTS];

int GpioHandles_add(struct GpioRequestNode *node, u32 *pHandle);
void GpioHandles_remove(u32 handle);
struct GpioRequestNode *GpioHandles_findInTable(u32 handle);

/**
 * GpioHandles_find() - the record that a handle names
 * @handle: the handle
 *
 * Under RCU, or with interrupts masked: the record stays readable until
 * the section ends, whatever happens to its entry meanwhile. Takes no lock
 * and does not sleep. Inline, since every line operation starts here.
 *
 * A record is in a slot only while its handle names it in the table, and
 * no two standing records have the same handle: a record in the slot of
 * @handle that carries @handle is the one that the table would give. Any
 * other case, an empty slot or another handle's record, asks the table,
 * so a handle that names nothing always gets its NULL from the table.
 *
 * Return: the record, or NULL if @handle names none.
 */
static inline struct GpioRequestNode *GpioHandles_find(u32 handle)
{
	struct GpioRequestNode *node;

	node = rcu_dereference_check(GpioHandles_slots[handle %
						       GPIO_HANDLES_SLOTS],
				     rcu_read_lock_any_held());
	if (likely(node && node->claim.req.handle == handle))
		return node;
	return GpioHandles_findInTable(handle);
}

/**
 * GpioHandles_lookupRcu() - the standing claim that a handle names, for a
 *	reader
 * @handle: the claim's handle
 *
 * The caller counted itself a reader with GpioReaders_enter() and uses
 * the record only until it leaves: its line stays requested until every
 * reader that may have found it has left. Takes no lock and no hold, and
 * does not sleep.
 *
 * Return: the record, or NULL if no claim has this handle or it ended.
 */
static inline struct GpioRequestNode *GpioHandles_lookupRcu(u32 handle)
{
	struct GpioRequestNode *node;

	RCU_LOCKDEP_WARN(!rcu_read_lock_held(),
			 "GpioHandles_lookupRcu() outside an RCU read section");

	node = GpioHandles_find(handle);
	return node && !READ_ONCE(node->ended) ? node : NULL;
}

#endif /* QK_GPIO_HANDLES_H */
