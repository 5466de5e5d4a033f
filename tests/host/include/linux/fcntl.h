/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the open flags of a file, with the values of ARM's. */
#ifndef QKSIM_LINUX_FCNTL_H
#define QKSIM_LINUX_FCNTL_H

#define O_RDONLY	00000000
#define O_NONBLOCK	00004000
#define O_CLOEXEC	02000000

#endif /* QKSIM_LINUX_FCNTL_H */
