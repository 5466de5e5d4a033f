/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Trace events of the claims, under the trace system qk_gpio: what a
 * kernel engineer follows when a line is not where it should be. Each
 * carries the claim's handle, pin, owner and caller kind. They cost a
 * branch when disabled.
 */
#undef TRACE_SYSTEM
#define TRACE_SYSTEM qk_gpio

#if !defined(QK_GPIO_TRACE_H) || defined(TRACE_HEADER_MULTI_READ)
#define QK_GPIO_TRACE_H

#include <linux/string.h>
#include <linux/tracepoint.h>
#include "qk_gpio.h"

/* How a request ended, and why a refused one was refused. */
#define QK_GPIO_REQUEST_OUTCOMES				\
	EM(QK_GPIO_GRANTED, "granted")				\
	EM(QK_GPIO_SHARED, "shared")				\
	EM(QK_GPIO_REFUSED_PINMUX, "pin-mux refused")		\
	EM(QK_GPIO_REFUSED_HELD, "held by another owner")	\
	EM(QK_GPIO_REFUSED_BUSY, "line busy")			\
	EM(QK_GPIO_REFUSED_RANGE, "out of range")		\
	EMe(QK_GPIO_REFUSED_NOMEM, "no memory")

#undef EM
#undef EMe
#define EM(a, b)	a,
#define EMe(a, b)	a
#ifndef QK_GPIO_TRACE_OUTCOMES_DEFINED
#define QK_GPIO_TRACE_OUTCOMES_DEFINED
enum QkGpioRequestOutcome { QK_GPIO_REQUEST_OUTCOMES };
#endif

#undef EM
#undef EMe
#define EM(a, b)	TRACE_DEFINE_ENUM(a);
#define EMe(a, b)	TRACE_DEFINE_ENUM(a);
QK_GPIO_REQUEST_OUTCOMES

#undef EM
#undef EMe
#define EM(a, b)	{ a, b },
#define EMe(a, b)	{ a, b }

#define QK_GPIO_CLAIM_FORMAT	"handle=0x%X pin=GPIO%u_%u owner=%s kind=%d"
#define QK_GPIO_CLAIM_FIELDS	__entry->handle, __entry->group, \
				__entry->num, __entry->owner, __entry->kind

/*
 * Every event has the claim's request and caller kind, and up to two
 * values of its own, which its line names.
 */
DECLARE_EVENT_CLASS(qk_gpio_claim,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra),
	TP_STRUCT__entry(
		__field(u32, handle)
		__field(u32, group)
		__field(u32, num)
		__array(char, owner, QK_GPIO_OWNER_NAME_LEN)
		__field(int, kind)
		__field(int, value)
		__field(int, extra)
	),
	TP_fast_assign(
		__entry->handle = req->handle;
		__entry->group = req->group;
		__entry->num = req->num;
		memcpy(__entry->owner, req->aOwnerName, QK_GPIO_OWNER_NAME_LEN);
		__entry->owner[QK_GPIO_OWNER_NAME_LEN - 1] = '\0';
		__entry->kind = kind;
		__entry->value = value;
		__entry->extra = extra;
	),
	TP_printk(QK_GPIO_CLAIM_FORMAT, QK_GPIO_CLAIM_FIELDS)
);

/* A request: granted, shared, or refused and why. */
DEFINE_EVENT_PRINT(qk_gpio_claim, qk_gpio_request,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra),
	TP_printk(QK_GPIO_CLAIM_FORMAT " result=%s", QK_GPIO_CLAIM_FIELDS,
		  __print_symbolic(__entry->value, QK_GPIO_REQUEST_OUTCOMES))
);

/* A cancel; held=1 when an operation held the claim, which retires later. */
DEFINE_EVENT_PRINT(qk_gpio_claim, qk_gpio_cancel,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra),
	TP_printk(QK_GPIO_CLAIM_FORMAT " held=%d", QK_GPIO_CLAIM_FIELDS,
		  __entry->value)
);

/* The line and the pin-mux claim given back, the record freed. */
DEFINE_EVENT(qk_gpio_claim, qk_gpio_retire,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra)
);

/* An amplifier train about to go out, with its count of pulses. */
DEFINE_EVENT_PRINT(qk_gpio_claim, qk_gpio_train,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra),
	TP_printk(QK_GPIO_CLAIM_FORMAT " count=%d", QK_GPIO_CLAIM_FIELDS,
		  __entry->value)
);

/* A one-shot setter: the level it drove and its result. */
DEFINE_EVENT_PRINT(qk_gpio_claim, qk_gpio_setter,
	TP_PROTO(const struct GpioRequestInfo *req, int kind, int value,
		 int extra),
	TP_ARGS(req, kind, value, extra),
	TP_printk(QK_GPIO_CLAIM_FORMAT " level=%d result=%d",
		  QK_GPIO_CLAIM_FIELDS, __entry->value, __entry->extra)
);

#endif /* QK_GPIO_TRACE_H */

#undef TRACE_INCLUDE_PATH
#define TRACE_INCLUDE_PATH .
#undef TRACE_INCLUDE_FILE
#define TRACE_INCLUDE_FILE qk_gpio_trace
#include <trace/define_trace.h>
