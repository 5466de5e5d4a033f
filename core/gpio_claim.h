/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The life cycle of a claim: made by a request, ended by cancel, clear or
 * teardown, given back by its retire.
 */
#ifndef QK_GPIO_CLAIM_H
#define QK_GPIO_CLAIM_H

#include <linux/types.h>
#include "gpio_request_mgr.h"

struct pid_namespace;

/**
 * struct GpioClaimStanding - the claims as they stood at one moment
 * @collector: takes them from GpioClaim_present()
 * @records: a present record per claim, oldest first, then the synced
 *	record
 * @room: the records that @records has room for
 * @count: the records in @records
 * @ns: the reader's PID namespace, which the records' ids are given in;
 *	they hold no references
 */
struct GpioClaimStanding {
	struct GpioClaimSubscriber collector;
	struct GpioClaimEvent *records;
	unsigned int room;
	unsigned int count;
	struct pid_namespace *ns;
};

int GpioClaim_request(struct GpioRequestInfo *req, int isKernel);
int GpioClaim_cancel(u32 handle);
struct GpioRequestNode *GpioClaim_get(u32 handle);
void GpioClaim_put(struct GpioRequestNode *node);
void GpioClaim_clear(void);
void GpioClaim_forgetAll(void);
void GpioClaim_destroy(void);
int GpioClaim_present(struct GpioClaimSubscriber *subscriber);
int GpioClaim_collect(struct GpioClaimStanding *standing,
		      struct pid_namespace *ns);
void GpioClaim_flushRetires(void);

#endif /* QK_GPIO_CLAIM_H */
