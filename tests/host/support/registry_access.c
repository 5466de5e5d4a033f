// SPDX-License-Identifier: GPL-2.0
/*
 * The registry, compiled into the host tests together with what only a
 * test needs: a way to bring the handle counter near its wrap.
 */
#include "gpio_request_mgr.c"
#include "registry_access.h"

void qktest_setLastHandle(u32 handle)
{
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_lastHandle = handle;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

void qktest_runRetires(void)
{
	flush_work(&GpioRequestMgr_retireWork);
}
