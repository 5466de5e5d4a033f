/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: fixed-size hash tables of hlist buckets. */
#ifndef QKSIM_LINUX_HASHTABLE_H
#define QKSIM_LINUX_HASHTABLE_H

#include <linux/container_of.h>
#include <linux/types.h>

/* Provides hash tables as arrays of list heads whose length is a power of two. Adding and looking
   up derive the bucket from the key and the array size, so the table must be a real array, not a
   pointer. */
#define DEFINE_HASHTABLE(name, bits) \
	struct hlist_head name[1 << (bits)] = { { 0 } }

#define HASH_SIZE(name)	(sizeof(name) / sizeof((name)[0]))

/* The kernel's multiplicative 32-bit hash. */
static inline u32 qksim_hash_32(u32 val, unsigned int bits)
{
	/* Keeps the top bits of the product: 4 bits give a bucket from 0 to 15. Zero bits would shift
	   by 32, which is undefined. */
	return (u32)(val * 0x61C88647u) >> (32 - bits);
}

static inline unsigned int qksim_hash_bits(size_t size)
{
	unsigned int bits = 0;

	/* Finds the smallest power of two that covers size: 16 gives 4. */
	while ((1u << bits) < size)
		bits++;
	return bits;
}

#define hash_min(val, bits)	qksim_hash_32(val, bits)

static inline void qksim_hlist_add_head(struct hlist_node *n,
					struct hlist_head *h)
{
	n->next = h->first;
	if (h->first)
		h->first->pprev = &n->next;
	h->first = n;
	/* Points at whichever pointer leads to this node, so removal needs no bucket. */
	n->pprev = &h->first;
}

static inline void qksim_hlist_del_init(struct hlist_node *n)
{
	/* A null pprev marks a node in no bucket, so deleting twice is harmless. */
	if (!n->pprev)
		return;
	*n->pprev = n->next;
	if (n->next)
		n->next->pprev = n->pprev;
	n->next = NULL;
	n->pprev = NULL;
}

#define hash_add(table, node, key) \
	qksim_hlist_add_head(node, \
		&(table)[hash_min(key, qksim_hash_bits(HASH_SIZE(table)))])

#define hash_del(node)	qksim_hlist_del_init(node)

/* Visits the whole bucket, so the body must compare keys itself. It must not remove obj, whose
   next link is read afterwards. */
#define hash_for_each_possible(table, obj, member, key) \
	for (obj = (table)[hash_min(key, qksim_hash_bits(HASH_SIZE(table)))].first ? \
		   container_of((table)[hash_min(key, qksim_hash_bits(HASH_SIZE(table)))].first, \
				__typeof__(*(obj)), member) : NULL; \
	     obj; \
	     obj = (obj)->member.next ? \
		   container_of((obj)->member.next, __typeof__(*(obj)), member) : NULL)

#endif /* QKSIM_LINUX_HASHTABLE_H */
