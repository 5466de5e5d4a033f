/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the open file handed to file operations. */
#ifndef QKSIM_LINUX_FS_H
#define QKSIM_LINUX_FS_H

struct inode;

struct file {
	void *private_data;
	unsigned int f_flags;
};

#endif /* QKSIM_LINUX_FS_H */
