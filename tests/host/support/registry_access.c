// SPDX-License-Identifier: GPL-2.0
/*
 * The handle table, compiled into the host tests together with what only
 * a test needs: the handle counter, read and brought near its wrap, and
 * the retires that holders left to the work item, run on demand.
 */
#include "gpio_handles.c"
#include "gpio_claim.h"
#include "registry_access.h"

void qktest_setLastHandle(u32 handle)
{
	xa_lock(&GpioHandles_table);
	GpioHandles_next = handle + 1;
	xa_unlock(&GpioHandles_table);
}

u32 qktest_lastHandle(void)
{
	u32 handle;

	xa_lock(&GpioHandles_table);
	handle = GpioHandles_next - 1;
	xa_unlock(&GpioHandles_table);
	return handle;
}

void qktest_runRetires(void)
{
	GpioClaim_flushRetires();
}
