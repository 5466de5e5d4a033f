/* SPDX-License-Identifier: GPL-2.0 */
/* The listing of the claims, one line of key=value fields per claim. */
#ifndef QK_GPIO_CLAIM_LIST_H
#define QK_GPIO_CLAIM_LIST_H

#include <linux/types.h>

ssize_t GpioClaimList_read(char *buf, loff_t off, size_t count);
void GpioClaimList_destroy(void);

#endif /* QK_GPIO_CLAIM_LIST_H */
