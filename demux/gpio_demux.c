// SPDX-License-Identifier: GPL-2.0
/*
 * Pin-mux claims: every line is claimed from QkDemux, in QkDemux's own pin
 * naming, before it is requested, and released when it is cancelled.
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include "gpio_demux.h"
#include "gpio_pin.h"
#include "qk_demux.h"

/* Owner named in the claims of requests that give an empty owner name. */
#define QK_DEMUX_DEFAULT_OWNER	"QkGpio_Demux"

/*
 * Out-of-range pins are named by the same arithmetic: the group digit wraps
 * and the bank letter runs on past 'D'.
 */
static void GpioDemux_fill(struct DemuxRequestInfo *pInfo,
			   struct GpioRequestInfo *pReqInfo)
{
	memset(pInfo, 0, sizeof(*pInfo));
	snprintf(pInfo->pinName, sizeof(pInfo->pinName), "GPIO%u_%c%u",
		 pReqInfo->group % QK_GPIO_GROUP_COUNT,
		 GpioPin_bankLetter(pReqInfo->num),
		 GpioPin_bankLine(pReqInfo->num));

	pReqInfo->aOwnerName[sizeof(pReqInfo->aOwnerName) - 1] = '\0';
	strscpy(pInfo->ownerName,
		pReqInfo->aOwnerName[0] ? pReqInfo->aOwnerName :
					  QK_DEMUX_DEFAULT_OWNER,
		sizeof(pInfo->ownerName));

	pInfo->ctrlMask = pReqInfo->DemuxCtrlMask;
}

/**
 * GpioDemux_demux() - claim a pin's function from QkDemux
 * @pReqInfo: the request; byte 15 of its owner name is set to 0, in place
 * @isKernel: the caller kind, passed on unchanged
 *
 * Return: QkDemux's answer: 0 when the claim is granted.
 */
int GpioDemux_demux(struct GpioRequestInfo *pReqInfo, int isKernel)
{
	struct DemuxRequestInfo info;

	GpioDemux_fill(&info, pReqInfo);
	return QkDemuxApi_request(&info, isKernel);
}

/**
 * GpioDemux_cancelDemux() - release a pin claim made by GpioDemux_demux()
 * @pReqInfo: the request the claim was made for
 *
 * Return: QkDemux's answer.
 */
int GpioDemux_cancelDemux(struct GpioRequestInfo *pReqInfo)
{
	struct DemuxRequestInfo info;

	GpioDemux_fill(&info, pReqInfo);
	return QkDemuxApi_cancelRequest(&info);
}
