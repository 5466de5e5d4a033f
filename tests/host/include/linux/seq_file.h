/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: the text a seq_file show callback writes, into a buffer
 * of the caller's. As in the kernel, text that does not fit marks the
 * buffer overflowed: its count becomes its size.
 */
#ifndef QKSIM_LINUX_SEQ_FILE_H
#define QKSIM_LINUX_SEQ_FILE_H

#include <linux/compiler.h>
#include <linux/types.h>

/*
 * @private: what single_open() was given for the show callback; C++,
 * where the word is taken, calls it private_.
 */
struct seq_file {
	char *buf;
	size_t size;
	size_t count;
#ifdef __cplusplus
	void *private_;
#else
	void *private;
#endif
};

#ifdef __cplusplus
extern "C" {
#endif
void seq_printf(struct seq_file *m, const char *fmt, ...)
	__attribute__((__format__(printf, 2, 3)));
void seq_puts(struct seq_file *m, const char *text);
#ifdef __cplusplus
}
#endif

static inline bool seq_has_overflowed(struct seq_file *m)
{
	return m->count == m->size;
}

#endif /* QKSIM_LINUX_SEQ_FILE_H */
