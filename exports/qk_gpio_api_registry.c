// SPDX-License-Identifier: GPL-2.0
/* The registry-wide exports: start with an empty registry, tear it down. */
#include <linux/export.h>
#include "gpio_claim.h"
#include "gpio_request_mgr.h"
#include "gpio_watch.h"
#include "qk_gpio.h"

/**
 * QkGpioApi_init() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed, and each claim that had not ended is posted
 * as forgotten. Handles keep counting, so none of theirs names a later
 * claim. The watches of the forgotten claims end shortly after, from a
 * work item. Does not sleep.
 *
 * Return: 0.
 */
int QkGpioApi_init(void)
{
	GpioRequestMgr_forgetAll();
	GpioWatch_forgetAll();
	return 0;
}
EXPORT_SYMBOL_GPL(QkGpioApi_init);

/**
 * QkGpioApi_destroy() - tear the registry down
 *
 * Each record that nobody holds is logged, its line and pin-mux claim are
 * given back and it is freed. Held records are reported and stay. Waits
 * for the retires that holders left to the work item. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_destroy(void)
{
	GpioClaim_destroy();
	return 0;
}
EXPORT_SYMBOL_GPL(QkGpioApi_destroy);
