/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: a fifo of fixed-size records, with the kernel's names
 * for the calls the module makes. Sizes round up to a power of two, as
 * the kernel's do. The caller serializes access.
 */
#ifndef QKSIM_LINUX_KFIFO_H
#define QKSIM_LINUX_KFIFO_H

#include <linux/gfp.h>
#include <linux/types.h>

struct qksim_kfifo {
	unsigned char *data;
	unsigned int in;
	unsigned int out;
	unsigned int mask;
	unsigned int esize;
};

#ifdef __cplusplus
extern "C" {
#endif
int qksim_kfifo_alloc(struct qksim_kfifo *fifo, unsigned int size,
		      unsigned int esize, gfp_t gfp);
void qksim_kfifo_free(struct qksim_kfifo *fifo);
#ifdef __cplusplus
}
#endif

#define DECLARE_KFIFO_PTR(fifo, type) \
	union { struct qksim_kfifo kfifo; type *type_of_record; } fifo

#define kfifo_alloc(fifo, size, gfp) \
	qksim_kfifo_alloc(&(fifo)->kfifo, (size), \
			  sizeof(*(fifo)->type_of_record), (gfp))
#define kfifo_free(fifo)	qksim_kfifo_free(&(fifo)->kfifo)
#define kfifo_size(fifo)	((fifo)->kfifo.mask + 1)
#define kfifo_len(fifo)		((fifo)->kfifo.in - (fifo)->kfifo.out)
#define kfifo_is_empty(fifo)	(kfifo_len(fifo) == 0)
#define kfifo_is_full(fifo)	(kfifo_len(fifo) > (fifo)->kfifo.mask)
#define kfifo_avail(fifo)	(kfifo_size(fifo) - kfifo_len(fifo))

#define qksim_kfifo_slot(fifo, index) \
	((__typeof__((fifo)->type_of_record))((fifo)->kfifo.data + \
		((index) & (fifo)->kfifo.mask) * (fifo)->kfifo.esize))

#define kfifo_put(fifo, val) \
	({ \
		int qksim_put = !kfifo_is_full(fifo); \
		if (qksim_put) \
			*qksim_kfifo_slot(fifo, (fifo)->kfifo.in++) = (val); \
		qksim_put; \
	})
#define kfifo_peek(fifo, val) \
	({ \
		int qksim_peek = !kfifo_is_empty(fifo); \
		if (qksim_peek) \
			*(val) = *qksim_kfifo_slot(fifo, (fifo)->kfifo.out); \
		qksim_peek; \
	})
#define kfifo_skip(fifo) \
	do { \
		if (!kfifo_is_empty(fifo)) \
			(fifo)->kfifo.out++; \
	} while (0)

#endif /* QKSIM_LINUX_KFIFO_H */
