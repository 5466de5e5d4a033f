/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: the kernel heap, served by the simulated kernel, which
 * counts live blocks, can fail the next allocation and checks the context.
 */
#ifndef QKSIM_LINUX_SLAB_H
#define QKSIM_LINUX_SLAB_H

#include <linux/compiler.h>
#include <linux/gfp.h>
#include <linux/kernel.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

void *kmalloc(size_t size, gfp_t flags) __malloc;
void *kzalloc(size_t size, gfp_t flags) __malloc;
void *kmalloc_array(size_t n, size_t size, gfp_t flags) __malloc;
void kfree(const void *block);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_SLAB_H */
