/* SPDX-License-Identifier: GPL-2.0 */
/* The listing of the claims, one line of key=value fields per claim. */
#ifndef QK_GPIO_CLAIM_LIST_H
#define QK_GPIO_CLAIM_LIST_H

#include <linux/jiffies.h>
#include <linux/types.h>

/* Readers that may be part way through the listing at once. */
#define GPIO_CLAIM_LIST_READERS	16
/* How long a reader may pause before a new reader may take its place. */
#define GPIO_CLAIM_LIST_IDLE	(5 * HZ)

ssize_t GpioClaimList_read(const void *file, char *buf, loff_t off,
			   size_t count);
void GpioClaimList_destroy(void);

#endif /* QK_GPIO_CLAIM_LIST_H */
