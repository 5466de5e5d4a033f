// SPDX-License-Identifier: GPL-2.0
/* The registry-wide exports: start with an empty registry, tear it down. */
#include <linux/export.h>
#include "gpio_claim.h"
#include "gpio_watch.h"
#include "qk_gpio.h"

/**
 * QkGpioApi_init() - start with an empty registry
 *
 * Claims still standing are forgotten, not freed: their handles name
 * nothing any more and each is posted as forgotten, but their lines and
 * pin-mux claims stay claimed until QkGpioApi_destroy() gives them back.
 * A claim cancelled while held stays listed until its release. The
 * watches of the forgotten claims end shortly after, from a work item.
 * Handles keep counting, so none of theirs names a later claim. Waits for
 * the requests, cancels and retires under way. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_init(void)
{
	GpioClaim_forgetAll();
	GpioWatch_forgetAll();
	return 0;
}
EXPORT_SYMBOL_GPL(QkGpioApi_init);

/**
 * QkGpioApi_destroy() - tear the registry down
 *
 * Each record that nobody holds is logged, its line and pin-mux claim are
 * given back and it is freed. Held records are reported and stay. The
 * lines and pin-mux claims of the claims that QkGpioApi_init() forgot are
 * given back too. Waits for the retires that holders left to the work
 * item. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_destroy(void)
{
	GpioClaim_destroy();
	return 0;
}
EXPORT_SYMBOL_GPL(QkGpioApi_destroy);
