// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board {

// Fails the calling thread's nth slab allocation from now on, in any cache
// and whether it may sleep or not (/proc/thread-self/fail-nth).
class FailNth {
public:
	FailNth();
	~FailNth();
	FailNth(const FailNth &) = delete;
	FailNth &operator=(const FailNth &) = delete;

	void arm(unsigned int nth) const;
	// The allocations still to come before the armed one.
	unsigned int remaining() const;
	// Whether the armed allocation came (and failed); disarms either way.
	bool fired() const;
	void disarm() const;

	// Runs call with its 1st, 2nd, ... allocation failed until a run
	// meets no armed allocation; setup runs before each, unarmed; check
	// sees each run: whether its allocation failed, then the call's
	// result. The number of runs.
	template <typename Result>
	unsigned int sweep(const std::function<void()> &setup,
			   const std::function<Result()> &call,
			   const std::function<void(bool, const Result &)> &check)
		const
	{
		for (unsigned int nth = 1; nth < maxRuns; ++nth) {
			setup();
			arm(nth);
			const Result result = call();
			const bool failed = fired();
			check(failed, result);
			if (!failed || ::testing::Test::HasFatalFailure())
				return nth;
		}
		ADD_FAILURE() << "the call never ran out of allocations";
		return 0;
	}

private:
	static constexpr unsigned int maxRuns = 2000;

	void put(const std::string &text) const;

	qkgpio::base::UniqueFd fd_;
};

} // namespace board
