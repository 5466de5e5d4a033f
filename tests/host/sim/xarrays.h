// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/xarray.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "rcu.h"

namespace qksim {

/*
 * The entries of the module's XArrays. An allocation can be made to fail,
 * as the kernel's does without memory. Knows when each entry left its
 * array, so that a block freed while a lookup may still find it shows.
 */
class XArrays {
public:
	explicit XArrays(const Rcu &rcu) : rcu_(rcu) {}
	void *load(xarray *xa, unsigned long index);
	void *store(xarray *xa, unsigned long index, void *entry);
	void *erase(xarray *xa, unsigned long index);
	void destroy(xarray *xa);
	int allocCyclic(xarray *xa, u32 *id, void *entry, xa_limit limit,
			u32 *next);
	/* The next allocation fails with -ENOMEM. */
	void failNextAlloc();
	/* The arrays' lock, which the allocation takes: xa_lock(). */
	void lock() { mutex_.lock(); }
	void unlock() { mutex_.unlock(); }
	/* Entries belong to the module and stay; injected failures go. */
	void reset();
	/*
	 * Whether a lookup under RCU may still find the block, which is
	 * about to be freed: it is an entry, or it left its array after the
	 * last grace period.
	 */
	bool mayStillBeFound(const void *block);
	/*
	 * A block just allocated is no entry that left an array, even at
	 * the address of one that a test's end freed with the heap.
	 */
	void forget(const void *block);

private:
	using Entries = std::map<unsigned long, void *>;

	Entries &entries(xarray *xa);
	/* Under mutex_: the entry is in no array from now on. */
	void left(const void *entry);

	const Rcu &rcu_;
	std::mutex mutex_;
	std::map<unsigned long, Entries> arrays_;
	unsigned long lastId_ = 0;
	bool failNext_ = false;
	/* Entries that left, with the grace periods that had passed then. */
	std::unordered_map<const void *, std::uint64_t> leftAt_;
};

} // namespace qksim
