/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Edge watches on a claimed input line: an open file per watch with a
 * bounded queue of edge records, the line's interrupt while a watch
 * stands, its debounce, and bias on a claimed line.
 */
#ifndef QK_GPIO_WATCH_H
#define QK_GPIO_WATCH_H

#include <linux/types.h>
#include "gpio_request_mgr.h"

struct file;

int GpioWatch_open(struct GpioWatchRequest *req, struct file **pFile);
void GpioWatch_claimEnded(struct GpioRequestNode *node);
void GpioWatch_forgetAll(void);
void GpioWatch_flushForgotten(void);
int GpioWatch_directionOutput(const struct GpioRequestNode *node, int level,
			      bool *pWatched);
int GpioWatch_setBias(u32 handle, u32 bias);

#endif /* QK_GPIO_WATCH_H */
