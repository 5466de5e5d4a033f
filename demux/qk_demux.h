/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The interface of the pin-mux module QkDemux, as QkGpio relies on it.
 *
 * struct DemuxRequestInfo is a wire format between two kernel modules:
 * QkDemux must be built against the same layout.
 */
#ifndef QK_DEMUX_H
#define QK_DEMUX_H

#include <linux/build_bug.h>
#include <linux/types.h>

#define QK_DEMUX_PIN_NAME_LEN	20
#define QK_DEMUX_OWNER_NAME_LEN	16

/**
 * struct DemuxRequestInfo - a pin-mux claim, valid for one call only
 * @pinName: the pin as "GPIO<group>_<bank letter><line in bank>"
 * @ownerName: the owner name, at most 15 characters, zero-padded
 * @ctrlMask: the requester's pin-mux control mask, unchanged
 */
struct DemuxRequestInfo {
	char pinName[QK_DEMUX_PIN_NAME_LEN];
	char ownerName[QK_DEMUX_OWNER_NAME_LEN];
	__u32 ctrlMask;
};

static_assert(sizeof(struct DemuxRequestInfo) == 40, "DemuxRequestInfo size");

/* Returns 0 when the claim is granted; any other value refuses it. */
int QkDemuxApi_request(struct DemuxRequestInfo *pInfo, int isKernel);
/* Releases a claim made with the same pin and owner; result not used. */
int QkDemuxApi_cancelRequest(struct DemuxRequestInfo *pInfo);

#endif /* QK_DEMUX_H */
