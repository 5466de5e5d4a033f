// SPDX-License-Identifier: GPL-2.0
/*
 * The registry-wide commands: start with an empty registry, tear it down,
 * dump it to the log, and drop the claims made through the device.
 */
#include <linux/export.h>
#include "gpio_claim.h"
#include "gpio_request_dump.h"
#include "gpio_request_mgr.h"
#include "qk_gpio_api_registry.h"

/**
 * QkGpioApi_init() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed, and each claim that had not ended is posted
 * as forgotten. Handles keep counting, so none of theirs names a later
 * claim. Does not sleep.
 *
 * Return: 0.
 */
int QkGpioApi_init(void)
{
	GpioRequestMgr_forgetAll();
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

/**
 * QkGpioApi_print() - log every claim, newest first
 *
 * May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_print(void)
{
	GpioRequestNode_dumpAll(NULL);
	return 0;
}

/**
 * QkGpioApi_clear() - drop the claims made with caller kind 0
 *
 * Their lines and pin-mux claims are given back. Held records stay, and so
 * do the claims of other caller kinds. Logs nothing. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_clear(void)
{
	GpioClaim_clear();
	return 0;
}
