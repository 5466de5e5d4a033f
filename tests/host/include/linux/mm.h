/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: kvmalloc, which the simulated heap serves like kmalloc. */
#ifndef QKSIM_LINUX_MM_H
#define QKSIM_LINUX_MM_H

#include <linux/gfp.h>
#include <linux/types.h>

#define PAGE_SIZE	4096UL

#ifdef __cplusplus
extern "C" {
#endif

void *kvmalloc(size_t size, gfp_t flags);
void *kvmalloc_array(size_t n, size_t size, gfp_t flags);
void kvfree(const void *block);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_MM_H */
