// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "samples.hpp"

namespace bench {

struct Figure {
	std::string name;
	std::string reference; // the name of the figure it is compared to
	Samples samples;
};

// The figures of one table, printed in the order they were added, each
// with its median and 99th percentile and the ratio of its median to its
// reference's.
class Figures {
public:
	// The reference is re-found by name when printing; the returned
	// reference stays valid while this object lives.
	Figure &add(std::string name, std::string reference = {});
	void print(const char *unit) const;

private:
	const Figure *find(const std::string &name) const;

	std::deque<Figure> figures_;
};

// Times `calls` calls of `call`, one sample each, in microseconds.
void timeCalls(Figure &figure, int calls, const std::function<void()> &call);

} // namespace bench
