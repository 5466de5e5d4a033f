/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the open file handed to file operations. */
#ifndef QKSIM_LINUX_FS_H
#define QKSIM_LINUX_FS_H

#include <linux/compiler.h>
#include <linux/fcntl.h>
#include <linux/types.h>

/* Describes an open file and its table of handlers: f_op points to the table, and each handler
   takes the struct file, whose private_data can carry the state behind it. */
struct inode;
struct file;
struct module;
/* Declared only by name, because <linux/poll.h>, which defines it, includes this header. */
struct poll_table_struct;

typedef unsigned int __poll_t;

struct file_operations {
	struct module *owner;
	ssize_t (*read)(struct file *file, char __user *buf, size_t count,
			loff_t *pos);
	__poll_t (*poll)(struct file *file, struct poll_table_struct *wait);
	int (*release)(struct inode *inode, struct file *file);
	loff_t (*llseek)(struct file *file, loff_t offset, int whence);
};

struct file {
	void *private_data;
	unsigned int f_flags;
	const struct file_operations *f_op;
};

#ifdef __cplusplus
extern "C" {
#endif
loff_t no_llseek(struct file *file, loff_t offset, int whence);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_FS_H */
