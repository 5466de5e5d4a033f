// SPDX-License-Identifier: GPL-2.0
/*
 * The registry, compiled into the host tests together with what only a
 * test needs: the handle counter, read and brought near its wrap, and
 * the retires that holders left to the work item, run on demand.
 */
#include "gpio_request_mgr.c"
#include "registry_access.h"

void qktest_setLastHandle(u32 handle)
{
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_nextHandle = handle + 1;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

u32 qktest_lastHandle(void)
{
	unsigned long flags;
	u32 handle;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	handle = GpioRequestMgr_nextHandle - 1;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	return handle;
}

void qktest_runRetires(void)
{
	GpioRequestMgr_flushRetires();
}
