// SPDX-License-Identifier: GPL-2.0
/*
 * The registry, compiled into the host tests together with what only a
 * test needs: the handle counter, read and brought near its wrap, and
 * the retires that holders left to the work item, run on demand.
 */
#include "gpio_request_mgr.c"
#include "gpio_claim.h"
#include "registry_access.h"

void qktest_setLastHandle(u32 handle)
{
	xa_lock(&GpioRequestMgr_handles);
	GpioRequestMgr_nextHandle = handle + 1;
	xa_unlock(&GpioRequestMgr_handles);
}

u32 qktest_lastHandle(void)
{
	u32 handle;

	xa_lock(&GpioRequestMgr_handles);
	handle = GpioRequestMgr_nextHandle - 1;
	xa_unlock(&GpioRequestMgr_handles);
	return handle;
}

void qktest_runRetires(void)
{
	GpioClaim_flushRetires();
}
