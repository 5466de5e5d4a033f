/* SPDX-License-Identifier: GPL-2.0 */
/* Pin-mux claims handed to QkDemux for the lines that QkGpio requests. */
#ifndef QK_GPIO_DEMUX_H
#define QK_GPIO_DEMUX_H

#include "qk_gpio.h"

int GpioDemux_demux(struct GpioRequestInfo *pReqInfo, int isKernel);
int GpioDemux_cancelDemux(struct GpioRequestInfo *pReqInfo);

#endif /* QK_GPIO_DEMUX_H */
