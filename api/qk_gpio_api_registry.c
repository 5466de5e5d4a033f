// SPDX-License-Identifier: GPL-2.0
/*
 * The registry-wide commands: start with an empty registry, tear it down,
 * dump it to the log, and drop the claims made through the device.
 */
#include <linux/kernel.h>
#include <linux/limits.h>
#include <linux/list.h>
#include <linux/printk.h>
#include "gpio_request_mgr.h"

/* The tag of the records that print and teardown dump. */
#define QK_GPIO_DUMP_TAG	"GpioRequestMgr_destroy()"
/* Records copied per section of the registry lock, on the stack. */
#define QK_GPIO_DUMP_BATCH	4

/**
 * QkGpioApi_init() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed. Handles keep counting, so none of theirs
 * names a later claim. Does not sleep.
 *
 * Return: 0.
 */
int QkGpioApi_init(void)
{
	GpioRequestMgr_forgetAll();
	return 0;
}

/*
 * Logs every claim, newest first, a batch at a time. With @pDropped, the
 * records that nobody holds are unlinked onto it as they are copied, and
 * the held ones are reported busy.
 */
static void QkGpio_dump(struct list_head *pDropped)
{
	struct GpioClaimCopy copies[QK_GPIO_DUMP_BATCH];
	unsigned int count, i;
	u64 seq = U64_MAX;

	for (;;) {
		count = GpioRequestMgr_copyBatch(&seq, copies,
						 ARRAY_SIZE(copies), pDropped);
		if (!count)
			break;
		for (i = 0; i < count; i++) {
			if (pDropped && copies[i].busy)
				printk(KERN_DEFAULT "at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n");
			GpioRequestNode_print(QK_GPIO_DUMP_TAG, &copies[i].claim);
		}
	}
}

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
	LIST_HEAD(dropped);

	GpioRequestMgr_lockClaims();
	QkGpio_dump(&dropped);
	GpioRequestMgr_retireAll(&dropped, GPIO_CLAIM_CLEARED);
	GpioRequestMgr_unlockClaims();

	/* The work takes the claims lock. */
	GpioRequestMgr_flushRetires();
	return 0;
}

/**
 * QkGpioApi_print() - log every claim, newest first
 *
 * May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_print(void)
{
	QkGpio_dump(NULL);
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
	LIST_HEAD(dropped);

	GpioRequestMgr_lockClaims();
	GpioRequestMgr_dropDeviceClaims(&dropped);
	GpioRequestMgr_retireAll(&dropped, GPIO_CLAIM_CLEARED);
	GpioRequestMgr_unlockClaims();
	return 0;
}
