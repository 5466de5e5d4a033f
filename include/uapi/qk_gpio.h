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

#ifdef __cplusplus
#define QK_GPIO_STATIC_ASSERT(expr, msg) static_assert(expr, msg)
#else
#define QK_GPIO_STATIC_ASSERT(expr, msg) _Static_assert(expr, msg)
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

#endif /* QK_GPIO_UAPI_H */
