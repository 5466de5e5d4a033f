/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: trace events. Each trace_NAME() call of the module lands
 * in the simulated kernel's journal with its event's name and values, so
 * that tests can see which event fired with what.
 */
#ifndef QKSIM_LINUX_TRACEPOINT_H
#define QKSIM_LINUX_TRACEPOINT_H

#include <linux/types.h>

struct GpioRequestInfo;

#ifdef __cplusplus
extern "C" {
#endif

void qksim_trace(const char *event, const struct GpioRequestInfo *req,
		 int kind, int value, int extra);

#ifdef __cplusplus
}
#endif

#define TP_PROTO(args...)	args
#define TP_ARGS(args...)	args
#define TRACE_DEFINE_ENUM(a)

/* The module's events share one class, with the arguments below. */
#define DECLARE_EVENT_CLASS(name, ...)
#define QKSIM_TRACE_EVENT(name) \
	static inline void trace_##name(const struct GpioRequestInfo *req, \
					int kind, int value, int extra) \
	{ \
		qksim_trace(#name, req, kind, value, extra); \
	} \
	static inline bool trace_##name##_enabled(void) \
	{ \
		return true; \
	}
#define DEFINE_EVENT(class, name, ...)	QKSIM_TRACE_EVENT(name)
#define DEFINE_EVENT_PRINT(class, name, ...)	QKSIM_TRACE_EVENT(name)

#endif /* QKSIM_LINUX_TRACEPOINT_H */
