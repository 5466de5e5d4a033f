// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <linux/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace qksim {

struct Allocation {
	std::size_t size;
	gfp_t flags;
	/* nullptr when the allocation was made to fail. */
	void *block;
	/* The block had been freed before and was handed out again. */
	bool reused;
	CallContext context;
};

/*
 * The kernel heap. Counts live blocks so that leaks and stray frees show,
 * can fail the next allocations, and can hand freed blocks out again to
 * show what a stale pointer or handle would then denote.
 */
class Heap {
public:
	~Heap();

	void *allocate(const CallContext &context, std::size_t size,
		       gfp_t flags);
	/* Return: false for a block that is not live. */
	bool release(const void *block);

	void failNext(unsigned count = 1);
	/* Fails the @nth allocation from now on, once, as fail-nth does. */
	void failNth(unsigned nth);
	void reuseFreedBlocks(bool enable);

	std::size_t liveCount() const;
	bool isLive(const void *block) const;
	std::vector<Allocation> allocations() const;

	/* Frees every block, live or kept for reuse. */
	void reset();

private:
	void freeAll();

	mutable std::mutex mutex_;
	std::map<const void *, std::size_t> live_;
	std::multimap<std::size_t, void *> kept_;
	std::vector<Allocation> allocations_;
	unsigned failures_ = 0;
	unsigned untilFailure_ = 0;
	bool reuse_ = false;
};

} // namespace qksim
