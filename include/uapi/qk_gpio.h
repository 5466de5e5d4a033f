/* SPDX-License-Identifier: GPL-2.0 WITH Linux-syscall-note */
/*
 * QkGpio's interface to user space: the records and the ioctl commands of
 * the misc device "qk_gpio". User space installs it as <qk_gpio.h>; the
 * kernel callers' <qk_gpio.h> includes it. It compiles in the kernel, in C
 * user space and in C++ user space.
 */
#ifndef QK_GPIO_UAPI_H
#define QK_GPIO_UAPI_H

#include <linux/types.h>
#include <linux/ioctl.h>

#ifdef __KERNEL__
#include <linux/stddef.h>
#else
#include <stddef.h>
#endif

/*
 * The layout checks below hold where the language has static assertions:
 * C11 and later (and the kernel, whose GNU C has them in every standard it
 * builds with), C++11 and later. An older C or C++ gets the header without
 * them, unwarned under -pedantic: the macro then declares an incomplete
 * struct, which also takes the semicolon after it.
 */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define QK_GPIO_STATIC_ASSERT(expr, msg) static_assert(expr, msg)
#elif !defined(__cplusplus) && (defined(__KERNEL__) || \
	(defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L))
#define QK_GPIO_STATIC_ASSERT(expr, msg) _Static_assert(expr, msg)
#else
#define QK_GPIO_STATIC_ASSERT(expr, msg) struct qk_gpio_unchecked_layout
#endif

/* The board has 5 groups of 32 lines; a pin is (group, num). */
#define QK_GPIO_GROUP_COUNT		5
#define QK_GPIO_LINES_PER_GROUP		32
#define QK_GPIO_OWNER_NAME_LEN		16
#define QK_GPIO_LINE_COUNT		(QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP)
/* The pin-mux module names a line by bank letter and place: GPIO3_B5. */
#define QK_GPIO_LINES_PER_BANK		8

/* What QK_GPIO_READ and QK_GPIO_DIRECTION_GET answer when they fail. */
#define QK_GPIO_QUERY_FAILED		2

/**
 * struct GpioRequestInfo - a line claim, as handed to QkGpioApi_request()
 * @handle: out: the claim's handle, written on success only
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 * @aOwnerName: owner name; byte 15 is forced to zero by every request
 * @DemuxCtrlMask: pin-mux control mask, passed through unchanged
 */
struct GpioRequestInfo {
	__u32 handle;
	__u32 group;
	__u32 num;
	char aOwnerName[QK_GPIO_OWNER_NAME_LEN];
	__u32 DemuxCtrlMask;
};

/**
 * struct GpioValueInfo - the record of the value-carrying ioctl commands
 * @handle: the claim's handle
 * @value: the command's input, or the operation's result on the way back
 */
struct GpioValueInfo {
	__u32 handle;
	__u32 value;
};

QK_GPIO_STATIC_ASSERT(sizeof(struct GpioRequestInfo) == 32,
		      "GpioRequestInfo is 32 bytes");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioRequestInfo, handle) == 0,
		      "GpioRequestInfo.handle at 0");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioRequestInfo, group) == 4,
		      "GpioRequestInfo.group at 4");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioRequestInfo, num) == 8,
		      "GpioRequestInfo.num at 8");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioRequestInfo, aOwnerName) == 12,
		      "GpioRequestInfo.aOwnerName at 12");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioRequestInfo, DemuxCtrlMask) == 28,
		      "GpioRequestInfo.DemuxCtrlMask at 28");
QK_GPIO_STATIC_ASSERT(sizeof(struct GpioValueInfo) == 8,
		      "GpioValueInfo is 8 bytes");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioValueInfo, handle) == 0,
		      "GpioValueInfo.handle at 0");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioValueInfo, value) == 4,
		      "GpioValueInfo.value at 4");

/*
 * Edge events on a claimed input line. QK_GPIO_WATCH_EDGES opens a watch
 * on the line of a standing claim and answers with a new file descriptor;
 * read(2) on it returns whole struct GpioEdgeEvent records, and poll(2)
 * tells when one is queued. The file's last record, when its claim ends,
 * is a QK_GPIO_EVENT_CLAIM_ENDED, and end of file follows.
 */
#define QK_GPIO_WATCH_RISING		(1u << 0)
#define QK_GPIO_WATCH_FALLING		(1u << 1)
#define QK_GPIO_WATCH_BOTH		(QK_GPIO_WATCH_RISING | \
					 QK_GPIO_WATCH_FALLING)
/* The descriptor opens with O_NONBLOCK. */
#define QK_GPIO_WATCH_NONBLOCK		(1u << 2)
/* The descriptor stays open across execve(2) (no FD_CLOEXEC). */
#define QK_GPIO_WATCH_NO_CLOEXEC	(1u << 3)
#define QK_GPIO_WATCH_FLAGS		(QK_GPIO_WATCH_BOTH | \
					 QK_GPIO_WATCH_NONBLOCK | \
					 QK_GPIO_WATCH_NO_CLOEXEC)

/* The limits of one watch, and of the watches that stand on one claim. */
#define QK_GPIO_WATCH_QUEUE_MAX		1024
#define QK_GPIO_WATCH_DEBOUNCE_MAX_US	1000000
#define QK_GPIO_WATCHES_PER_CLAIM	16

/* How a watch's debounce is done, as QK_GPIO_WATCH_EDGES answers it. */
#define QK_GPIO_DEBOUNCE_NONE		0
#define QK_GPIO_DEBOUNCE_HARDWARE	1
#define QK_GPIO_DEBOUNCE_SOFTWARE	2

/**
 * struct GpioWatchRequest - the record of QK_GPIO_WATCH_EDGES
 * @handle: in: the claim whose line is watched
 * @flags: in: QK_GPIO_WATCH_* bits; at least one edge
 * @debounce_us: in: the period a level must hold, 0 for none
 * @queue_size: in: the events the watch keeps, 1 to QK_GPIO_WATCH_QUEUE_MAX
 * @fd: out: the watch's file descriptor
 * @debounce: out: QK_GPIO_DEBOUNCE_*, how the period is kept
 * @reserved: zero on the way in and on the way out
 */
struct GpioWatchRequest {
	__u32 handle;
	__u32 flags;
	__u32 debounce_us;
	__u32 queue_size;
	__s32 fd;
	__u32 debounce;
	__u32 reserved[2];
};

/* The kinds of struct GpioEdgeEvent. */
#define QK_GPIO_EVENT_RISING		1
#define QK_GPIO_EVENT_FALLING		2
/* The claim ended: the watch's last record. */
#define QK_GPIO_EVENT_CLAIM_ENDED	3

/**
 * struct GpioEdgeEvent - one record read from a watch
 * @timestamp_ns: CLOCK_MONOTONIC time of the edge, in nanoseconds
 * @kind: QK_GPIO_EVENT_*
 * @seqno: this watch's count of events, from 1; a gap counts the events
 *	the watch lost because its queue was full
 * @line_seqno: the line's count of edges across all its watches, from 1
 * @handle: the claim's handle
 * @reserved: zero
 */
struct GpioEdgeEvent {
	__aligned_u64 timestamp_ns;
	__u32 kind;
	__u32 seqno;
	__u32 line_seqno;
	__u32 handle;
	__u32 reserved[2];
};

/* Bias on a claimed line (QK_GPIO_BIAS_SET's GpioValueInfo.value). */
#define QK_GPIO_BIAS_AS_IS		0
#define QK_GPIO_BIAS_PULL_UP		1
#define QK_GPIO_BIAS_PULL_DOWN		2
#define QK_GPIO_BIAS_DISABLED		3

QK_GPIO_STATIC_ASSERT(sizeof(struct GpioWatchRequest) == 32,
		      "GpioWatchRequest is 32 bytes");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioWatchRequest, fd) == 16,
		      "GpioWatchRequest.fd at 16");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioWatchRequest, reserved) == 24,
		      "GpioWatchRequest.reserved at 24");
QK_GPIO_STATIC_ASSERT(sizeof(struct GpioEdgeEvent) == 32,
		      "GpioEdgeEvent is 32 bytes");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioEdgeEvent, kind) == 8,
		      "GpioEdgeEvent.kind at 8");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioEdgeEvent, handle) == 20,
		      "GpioEdgeEvent.handle at 20");
QK_GPIO_STATIC_ASSERT(offsetof(struct GpioEdgeEvent, reserved) == 24,
		      "GpioEdgeEvent.reserved at 24");

#define QK_GPIO_IOC_TYPE	'G'

#define QK_GPIO_REQUEST		_IOW(QK_GPIO_IOC_TYPE, 1, struct GpioRequestInfo)
#define QK_GPIO_CANCEL_REQUEST	_IOW(QK_GPIO_IOC_TYPE, 2, __u32)
#define QK_GPIO_DIRECTION_GET	_IOWR(QK_GPIO_IOC_TYPE, 3, struct GpioValueInfo)
#define QK_GPIO_DIRECTION_SET	_IOW(QK_GPIO_IOC_TYPE, 4, struct GpioValueInfo)
#define QK_GPIO_READ		_IOWR(QK_GPIO_IOC_TYPE, 5, struct GpioValueInfo)
#define QK_GPIO_WRITE		_IOW(QK_GPIO_IOC_TYPE, 6, struct GpioValueInfo)
#define QK_GPIO_GROUP_READ	_IOWR(QK_GPIO_IOC_TYPE, 7, struct GpioValueInfo)
#define QK_GPIO_GROUP_WRITE	_IOW(QK_GPIO_IOC_TYPE, 8, struct GpioValueInfo)
#define QK_GPIO_PRINT		_IOW(QK_GPIO_IOC_TYPE, 9, __u32)
#define QK_GPIO_CLEAR		_IOW(QK_GPIO_IOC_TYPE, 10, __u32)
#define QK_GPIO_WRITE_AUDIO_AMPLIFIER \
				_IOW(QK_GPIO_IOC_TYPE, 11, struct GpioValueInfo)
#define QK_GPIO_WATCH_EDGES	_IOWR(QK_GPIO_IOC_TYPE, 12, struct GpioWatchRequest)
#define QK_GPIO_BIAS_SET	_IOW(QK_GPIO_IOC_TYPE, 13, struct GpioValueInfo)

/* The command codes are ABI: programs built against older headers use them. */
QK_GPIO_STATIC_ASSERT(QK_GPIO_REQUEST == 0x40204701u, "QK_GPIO_REQUEST");
QK_GPIO_STATIC_ASSERT(QK_GPIO_CANCEL_REQUEST == 0x40044702u,
		      "QK_GPIO_CANCEL_REQUEST");
QK_GPIO_STATIC_ASSERT(QK_GPIO_DIRECTION_GET == 0xC0084703u,
		      "QK_GPIO_DIRECTION_GET");
QK_GPIO_STATIC_ASSERT(QK_GPIO_DIRECTION_SET == 0x40084704u,
		      "QK_GPIO_DIRECTION_SET");
QK_GPIO_STATIC_ASSERT(QK_GPIO_READ == 0xC0084705u, "QK_GPIO_READ");
QK_GPIO_STATIC_ASSERT(QK_GPIO_WRITE == 0x40084706u, "QK_GPIO_WRITE");
QK_GPIO_STATIC_ASSERT(QK_GPIO_GROUP_READ == 0xC0084707u, "QK_GPIO_GROUP_READ");
QK_GPIO_STATIC_ASSERT(QK_GPIO_GROUP_WRITE == 0x40084708u,
		      "QK_GPIO_GROUP_WRITE");
QK_GPIO_STATIC_ASSERT(QK_GPIO_PRINT == 0x40044709u, "QK_GPIO_PRINT");
QK_GPIO_STATIC_ASSERT(QK_GPIO_CLEAR == 0x4004470Au, "QK_GPIO_CLEAR");
QK_GPIO_STATIC_ASSERT(QK_GPIO_WRITE_AUDIO_AMPLIFIER == 0x4008470Bu,
		      "QK_GPIO_WRITE_AUDIO_AMPLIFIER");
QK_GPIO_STATIC_ASSERT(QK_GPIO_WATCH_EDGES == 0xC020470Cu,
		      "QK_GPIO_WATCH_EDGES");
QK_GPIO_STATIC_ASSERT(QK_GPIO_BIAS_SET == 0x4008470Du, "QK_GPIO_BIAS_SET");

#endif /* QK_GPIO_UAPI_H */
