// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/xarray.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace qksim {

/*
 * The entries of the module's XArrays. An allocation can be made to fail,
 * as the kernel's does without memory.
 */
class XArrays {
public:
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

private:
	using Entries = std::map<unsigned long, void *>;

	Entries &entries(xarray *xa);

	std::mutex mutex_;
	std::map<unsigned long, Entries> arrays_;
	unsigned long lastId_ = 0;
	bool failNext_ = false;
};

} // namespace qksim
