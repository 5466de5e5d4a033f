/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: allocation flags. Only "may this allocation sleep" matters. */
#ifndef QKSIM_LINUX_GFP_H
#define QKSIM_LINUX_GFP_H

#include <linux/types.h>

/* Gives each allocation property its own bit and builds the usual flag sets from them. Whether an
   allocation may sleep depends on __GFP_DIRECT_RECLAIM alone, which GFP_KERNEL contains and
   GFP_ATOMIC and GFP_NOWAIT lack. */
#define __GFP_HIGH		0x20u
#define __GFP_IO		0x40u
#define __GFP_FS		0x80u
#define __GFP_ZERO		0x100u
#define __GFP_NOWARN		0x200u
#define __GFP_DIRECT_RECLAIM	0x400u
#define __GFP_KSWAPD_RECLAIM	0x800u
#define __GFP_ACCOUNT		0x1000u

#define GFP_ATOMIC	(__GFP_HIGH | __GFP_KSWAPD_RECLAIM)
#define GFP_NOWAIT	(__GFP_KSWAPD_RECLAIM)
#define GFP_KERNEL	(__GFP_DIRECT_RECLAIM | __GFP_KSWAPD_RECLAIM | \
			 __GFP_IO | __GFP_FS)
/* Built on GFP_KERNEL, so it may sleep as well. */
#define GFP_KERNEL_ACCOUNT	(GFP_KERNEL | __GFP_ACCOUNT)

static inline bool gfpflags_allow_blocking(gfp_t flags)
{
	return !!(flags & __GFP_DIRECT_RECLAIM);
}

#endif /* QKSIM_LINUX_GFP_H */
