/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: descriptors of the calling process. The simulated kernel
 * keeps one table for all tasks; a test closes a descriptor through it.
 */
#ifndef QKSIM_LINUX_FILE_H
#define QKSIM_LINUX_FILE_H

struct file;

#ifdef __cplusplus
extern "C" {
#endif
int get_unused_fd_flags(unsigned int flags);
void put_unused_fd(unsigned int fd);
void fd_install(unsigned int fd, struct file *file);
void fput(struct file *file);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_FILE_H */
