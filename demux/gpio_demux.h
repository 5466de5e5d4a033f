/* SPDX-License-Identifier: GPL-2.0 */
/* Pin-mux claims handed to QkDemux for the lines that QkGpio requests. */
#ifndef QK_GPIO_DEMUX_H
#define QK_GPIO_DEMUX_H

#include "qk_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

int GpioDemux_demux(struct GpioRequestInfo *pReqInfo, int isKernel);
int GpioDemux_cancelDemux(struct GpioRequestInfo *pReqInfo);
int GpioDemux_init(void);
int GpioDemux_destroy(void);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_DEMUX_H */
