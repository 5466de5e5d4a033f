// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "qkgpio/observe/gpio_event.hpp"

namespace qkgpio::observe {

// A text picture of the level changes of one line: a table of the sets with
// their times in microseconds and whether interrupts were masked, and an
// ASCII waveform. Long stretches (a sleep) are shortened and marked "//".
class TimingDiagram {
public:
	// Uses the setValue events among the given ones, oldest first.
	explicit TimingDiagram(const std::vector<GpioEvent> &events);

	std::string render() const;
	// The number of low-to-high changes among the sets.
	int risingEdges() const;

private:
	std::string table() const;
	std::string waveform() const;

	std::vector<GpioEvent> sets_;
};

} // namespace qkgpio::observe
