/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The claims by handle: the table where the line operations find a record
 * under RCU, without the registry lock.
 */
#ifndef QK_GPIO_HANDLES_H
#define QK_GPIO_HANDLES_H

#include <linux/types.h>
#include <linux/xarray.h>

struct GpioRequestNode;

/* The table; read it through GpioHandles_find() only. */
extern struct xarray GpioHandles_table;

int GpioHandles_add(struct GpioRequestNode *node, u32 *pHandle);
void GpioHandles_remove(u32 handle);

/**
 * GpioHandles_find() - the record that a handle names
 * @handle: the handle
 *
 * Under RCU: the record stays readable until the section ends, whatever
 * happens to its entry meanwhile. Takes no lock and does not sleep. Inline,
 * since every line operation starts here.
 *
 * Return: the record, or NULL if @handle names none.
 */
static inline struct GpioRequestNode *GpioHandles_find(u32 handle)
{
	return xa_load(&GpioHandles_table, handle);
}

#endif /* QK_GPIO_HANDLES_H */
