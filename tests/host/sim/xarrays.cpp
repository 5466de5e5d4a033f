// SPDX-License-Identifier: GPL-2.0
#include "xarrays.h"

#include <cerrno>

namespace qksim {

namespace {

/* A reserved entry: taken, but it loads as NULL. */
char reservedMark;
void *const reserved = &reservedMark;

} // namespace

// An id of 0 marks an array not seen before, which gets the next number, starting at 1. The caller
// must hold mutex_.
XArrays::Entries &XArrays::entries(xarray *xa)
{
	if (!xa->id)
		xa->id = ++lastId_;
	return arrays_[xa->id];
}

void XArrays::left(const void *entry)
{
	if (entry && entry != reserved)
		leftAt_[entry] = rcu_.gracePeriods();
}

void *XArrays::load(xarray *xa, unsigned long index)
{
	std::lock_guard lock(mutex_);
	const Entries &all = entries(xa);
	const auto found = all.find(index);

	return found == all.end() || found->second == reserved ? nullptr :
								 found->second;
}

void *XArrays::store(xarray *xa, unsigned long index, void *entry)
{
	std::lock_guard lock(mutex_);
	// A missing index is created here as null, which left() ignores.
	void *&slot = entries(xa)[index];
	void *old = slot == reserved ? nullptr : slot;

	left(old);
	// Storing null keeps the index taken, so allocCyclic() skips it; only erase() or destroy()
	// frees it.
	slot = entry ? entry : reserved;
	return old;
}

void *XArrays::erase(xarray *xa, unsigned long index)
{
	std::lock_guard lock(mutex_);
	Entries &all = entries(xa);
	const auto found = all.find(index);
	void *old = nullptr;

	if (found != all.end()) {
		old = found->second == reserved ? nullptr : found->second;
		all.erase(found);
		left(old);
	}
	return old;
}

void XArrays::destroy(xarray *xa)
{
	std::lock_guard lock(mutex_);
	for (const auto &[index, entry] : entries(xa))
		left(entry);
	entries(xa).clear();
}

/* The kernel's cyclic allocation: from *next on, then from the start. */
int XArrays::allocCyclic(xarray *xa, u32 *id, void *entry, xa_limit limit,
			 u32 *next)
{
	std::lock_guard lock(mutex_);
	Entries &all = entries(xa);
	const std::uint64_t start = std::max(*next, limit.min);

	if (failNext_) {
		// Cleared at once, so just one allocation fails.
		failNext_ = false;
		return -ENOMEM;
	}
	// With limits 1 to 5 and *next 4, pass 0 tries 4 and 5, pass 1 tries 1 to 3. The result is 1
	// after wrapping, otherwise 0. The 64-bit bounds keep limit.max + 1 from overflowing.
	for (int pass = 0; pass < 2; pass++) {
		const std::uint64_t from = pass ? limit.min : start;
		const std::uint64_t to = pass ? start : std::uint64_t{limit.max} + 1;

		for (std::uint64_t index = from; index < to; index++) {
			if (all.count(index))
				continue;
			all[index] = entry ? entry : reserved;
			*id = static_cast<u32>(index);
			*next = static_cast<u32>(index + 1);
			return pass;
		}
	}
	return -EBUSY;
}

void XArrays::failNextAlloc()
{
	std::lock_guard lock(mutex_);
	failNext_ = true;
}

void XArrays::reset()
{
	std::lock_guard lock(mutex_);
	failNext_ = false;
}

bool XArrays::mayStillBeFound(const void *block)
{
	std::lock_guard lock(mutex_);

	// Current entries are checked first, since a block stored again may still have an old leftAt_
	// record.
	for (const auto &[id, all] : arrays_)
		for (const auto &[index, entry] : all)
			if (entry == block)
				return true;
	const auto found = leftAt_.find(block);
	if (found == leftAt_.end())
		return false;
	// A block that left at count 3 needs a count of at least 4. The record is then dropped,
	// because a later block may get the same address.
	const bool graceSince = rcu_.gracePeriods() > found->second;
	leftAt_.erase(found);
	return !graceSince;
}

void XArrays::forget(const void *block)
{
	std::lock_guard lock(mutex_);
	leftAt_.erase(block);
}

} // namespace qksim
