/* SPDX-License-Identifier: GPL-2.0 WITH Linux-syscall-note */
/*
 * QkGpio: GPIO line arbitration between kernel modules and user space.
 *
 * For kernel callers: the records and ioctl codes of the user-space
 * interface (uapi/qk_gpio.h), and the exported functions. Built outside
 * the kernel it is the user-space interface alone.
 */
#ifndef QK_GPIO_H
#define QK_GPIO_H

#include "uapi/qk_gpio.h"

#ifdef __KERNEL__
/*
 * The exported interface. Handles are the values that QkGpioApi_request()
 * writes into struct GpioRequestInfo.handle. Request, cancel, the amplifier
 * pulse train and the one-shot setters may sleep. Read and write, which
 * asks the direction first, never sleep unless the line's controller
 * sleeps to get or set a value (a controller behind a bus); the pulse
 * train refuses such a line. On a controller that does not sleep to get
 * or set a value, write asks the direction where nothing may sleep, so
 * that controller's get_direction callback must not sleep either; one
 * whose get_direction may sleep has to say that it can sleep. getDirection
 * and setDirection sleep only where the GPIO controller's direction
 * callbacks do: some controllers route direction through pinctrl, which
 * takes a mutex; on those, call them in process context only.
 */
int QkGpioApi_request(struct GpioRequestInfo *pReqInfo, int isKernel);
int QkGpioApi_cancelRequest(__u32 handle);
int QkGpioApi_getDirection(__u32 handle);
int QkGpioApi_setDirection(__u32 handle, int dir, int level);
int QkGpioApi_read(__u32 handle);
int QkGpioApi_write(__u32 handle, int level);
int QkGpioApi_writeAudioAmplifier(__u32 handle, __u32 count);
int QkGpioApi_readGroup(__u32 handle);
int QkGpioApi_setHigh(const char *pOwner, __u32 group, __u32 num,
		      __u32 mask);
int QkGpioApi_setLow(const char *pOwner, __u32 group, __u32 num, __u32 mask);
int QkGpioApi_writeGroup(__u32 handle, __u32 value);
/*
 * The module calls QkGpioApi_init() at load and QkGpioApi_destroy() at
 * unload. Called with claims standing, QkGpioApi_init() forgets them:
 * their handles name nothing any more and watchers of the events file get
 * a "forgotten" record for each, but their lines and pin-mux claims stay
 * claimed until QkGpioApi_destroy() (or unload) gives them back. A claim
 * cancelled while an operation held it is not forgotten: its release
 * still comes. QkGpioApi_init() waits for the requests, cancels and
 * releases under way, so it may sleep: call it in process context only.
 */
int QkGpioApi_init(void);
int QkGpioApi_destroy(void);
#endif /* __KERNEL__ */

#endif /* QK_GPIO_H */
