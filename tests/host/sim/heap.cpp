// SPDX-License-Identifier: GPL-2.0
#include "heap.h"

#include <linux/gfp.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Serves allocations from the host heap while tracking them in two maps: live_ for blocks in use,
// and kept_ for freed blocks held back by size. allocate() first applies the failure counters,
// then takes a kept block of the same size or a new one. release() moves a block out of live_, and
// into kept_ if reuse is on. With AddressSanitizer, kept blocks are poisoned so that a stale
// access is caught although the memory was never given back.
#define QKSIM_POISON(block, size)	ASAN_POISON_MEMORY_REGION(block, size)
#define QKSIM_UNPOISON(block, size)	ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define QKSIM_POISON(block, size)	((void)(block), (void)(size))
#define QKSIM_UNPOISON(block, size)	((void)(block), (void)(size))
#endif

namespace qksim {

namespace {

/* Fresh blocks and freed ones carry patterns, so stray reads stand out. */
constexpr unsigned char uninitialisedByte = 0xa5;
constexpr unsigned char freedByte = 0x6b;

} // namespace

Heap::~Heap()
{
	freeAll();
}

void *Heap::allocate(const CallContext &context, std::size_t size,
		     gfp_t flags)
{
	std::lock_guard lock(mutex_);
	void *block = nullptr;
	bool reused = false;

	// With failNth(3), the count drops to 2 and 1 while two allocations pass, then to 0, which
	// makes the third fail through failures_.
	if (untilFailure_ && --untilFailure_ == 0)
		failures_++;
	if (failures_) {
		failures_--;
		allocations_.push_back({ size, flags, nullptr, false, context });
		return nullptr;
	}

	// Only an exact size match is reused: a kept 64-byte block does not serve a request for 32.
	if (auto kept = kept_.find(size); reuse_ && kept != kept_.end()) {
		block = kept->second;
		kept_.erase(kept);
		QKSIM_UNPOISON(block, size);
		reused = true;
	} else {
		// A size of 0 still gets one byte, so the block has an address of its own to track in
		// live_.
		block = std::malloc(size ? size : 1);
	}
	std::memset(block, (flags & __GFP_ZERO) ? 0 : uninitialisedByte, size);
	live_[block] = size;
	allocations_.push_back({ size, flags, block, reused, context });
	return block;
}

bool Heap::release(const void *block)
{
	std::lock_guard lock(mutex_);
	auto found = live_.find(block);

	if (found == live_.end())
		return false;

	const std::size_t size = found->second;
	void *writable = const_cast<void *>(block);

	live_.erase(found);
	std::memset(writable, freedByte, size);
	if (reuse_) {
		// Must follow the memset, which would otherwise write to poisoned memory.
		QKSIM_POISON(writable, size);
		kept_.emplace(size, writable);
	} else {
		std::free(writable);
	}
	return true;
}

void Heap::failNext(unsigned count)
{
	std::lock_guard lock(mutex_);
	failures_ = count;
}

void Heap::failNth(unsigned nth)
{
	std::lock_guard lock(mutex_);
	untilFailure_ = nth;
}

void Heap::reuseFreedBlocks(bool enable)
{
	std::lock_guard lock(mutex_);
	reuse_ = enable;
}

std::size_t Heap::liveCount() const
{
	std::lock_guard lock(mutex_);
	return live_.size();
}

bool Heap::isLive(const void *block) const
{
	std::lock_guard lock(mutex_);
	return live_.count(block) != 0;
}

std::vector<Allocation> Heap::allocations() const
{
	std::lock_guard lock(mutex_);
	return allocations_;
}

void Heap::freeAll()
{
	// Takes no lock, because reset() calls it with mutex_ held.
	for (auto &[block, size] : live_)
		std::free(const_cast<void *>(block));
	for (auto &[size, block] : kept_) {
		QKSIM_UNPOISON(block, size);
		std::free(block);
	}
	live_.clear();
	kept_.clear();
}

void Heap::reset()
{
	std::lock_guard lock(mutex_);
	freeAll();
	allocations_.clear();
	failures_ = 0;
	untilFailure_ = 0;
	reuse_ = false;
}

} // namespace qksim
