/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: the XArray, as the module uses it: an allocating array of
 * pointers with cyclic ids, reserved entries that load as NULL, and
 * lookups that are safe under RCU. The simulated kernel keeps the entries.
 */
#ifndef QKSIM_LINUX_XARRAY_H
#define QKSIM_LINUX_XARRAY_H

#include <linux/gfp.h>
#include <linux/types.h>

/* @id: the simulated kernel's name for the array; 0 until first used. */
struct xarray {
	unsigned long id;
	unsigned int min;
};

struct xa_limit {
	u32 max;
	u32 min;
};

#define XA_LIMIT(_min, _max)	((struct xa_limit) { .max = (_max), .min = (_min) })
#define DEFINE_XARRAY_ALLOC1(name)	struct xarray name = { 0, 1 }

#ifdef __cplusplus
extern "C" {
#endif

void *xa_load(struct xarray *xa, unsigned long index);
void *xa_store(struct xarray *xa, unsigned long index, void *entry,
	       gfp_t gfp);
void *xa_erase(struct xarray *xa, unsigned long index);
void xa_destroy(struct xarray *xa);
void xa_lock(struct xarray *xa);
void xa_unlock(struct xarray *xa);
int xa_alloc_cyclic(struct xarray *xa, u32 *id, void *entry,
		    struct xa_limit limit, u32 *next, gfp_t gfp);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_XARRAY_H */
