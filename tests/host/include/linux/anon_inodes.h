/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: files without an inode of their own. */
#ifndef QKSIM_LINUX_ANON_INODES_H
#define QKSIM_LINUX_ANON_INODES_H

struct file;
struct file_operations;

#ifdef __cplusplus
extern "C" {
#endif
struct file *anon_inode_getfile(const char *name,
				const struct file_operations *fops,
				void *priv, int flags);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_ANON_INODES_H */
