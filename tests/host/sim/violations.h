// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qksim {

/*
 * Faults of the code under test that the simulated kernel detects, such as
 * a call that may sleep made with interrupts masked. The test fixture fails
 * the test for each one left at its end.
 */
class Violations {
public:
	void add(std::string what);
	std::vector<std::string> take();
	bool empty() const;

private:
	mutable std::mutex mutex_;
	std::vector<std::string> list_;
};

} // namespace qksim
