/* SPDX-License-Identifier: GPL-2.0 */
/* The listing of the claims, one line of key=value fields per claim. */
#ifndef QK_GPIO_CLAIM_LIST_H
#define QK_GPIO_CLAIM_LIST_H

#include <linux/seq_file.h>
#include <linux/types.h>
#include "gpio_request_mgr.h"

/* The longest line: two names of which every byte is escaped, and ids. */
#define GPIO_CLAIM_LIST_LINE_MAX	320

struct pid_namespace;

void GpioClaimList_translateIds(struct GpioClaim *copy,
				struct pid_namespace *ns);
size_t GpioClaimList_formatClaim(char *buf, size_t size,
				 const struct GpioClaim *claim);
size_t GpioClaimList_bufferSize(void);
int GpioClaimList_show(struct seq_file *m, void *v);

#endif /* QK_GPIO_CLAIM_LIST_H */
