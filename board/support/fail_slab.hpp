// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// Fault injection into the slab caches flagged at boot (slub_debug=A,...):
// while it lives, the next allocation from such a cache by a task that
// asked for it with failNextAllocation() fails.
class FailSlab {
public:
	FailSlab();
	~FailSlab();
	FailSlab(const FailSlab &) = delete;
	FailSlab &operator=(const FailSlab &) = delete;

	// Marks the calling thread: its next flagged allocation fails once.
	void failNextAllocation() const;
	// Unmarks the calling thread.
	void stop() const;
	// From now on each flagged allocation by a marked task fails with
	// probability percent/100; markThisThread() marks the calling thread.
	void failShare(unsigned int percent) const;
	void markThisThread(bool fail) const;
};

} // namespace board
