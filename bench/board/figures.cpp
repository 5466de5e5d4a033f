// SPDX-License-Identifier: MIT
#include "figures.hpp"

#include <chrono>
#include <cstdio>

namespace bench {

// Gathers timing samples under named figures and prints them as one table; a figure holds its
// reference as a name that is looked up only while printing, so the reference may be added later.
Figure &Figures::add(std::string name, std::string reference)
{
	figures_.push_back({std::move(name), std::move(reference), {}});
	return figures_.back();
}

void Figures::print(const char *unit) const
{
	std::printf("%-40s %7s %10s %10s %7s  %s\n", "figure", "samples",
		    (std::string("median ") + unit).c_str(),
		    (std::string("p99 ") + unit).c_str(), "ratio", "to");
	for (const Figure &figure : figures_) {
		const double median = figure.samples.quantile(0.5);
		std::printf("%-40s %7zu %10.1f %10.1f", figure.name.c_str(),
			    figure.samples.size(), median,
			    figure.samples.quantile(0.99));
		const Figure *reference = find(figure.reference);
		// The ratio is left out without a reference, or when its median is zero and could not be
		// divided by; medians of 3.0 and 2.0 print 1.500.
		if (reference && reference->samples.quantile(0.5) > 0)
			std::printf(" %7.3f  %s",
				    median / reference->samples.quantile(0.5),
				    reference->name.c_str());
		std::printf("\n");
	}
}

const Figure *Figures::find(const std::string &name) const
{
	// An empty name matches nothing, and of two figures with the same name the first added wins.
	for (const Figure &figure : figures_)
		if (!name.empty() && figure.name == name)
			return &figure;
	return nullptr;
}

void timeCalls(Figure &figure, int calls, const std::function<void()> &call)
{
	using Clock = std::chrono::steady_clock;

	for (int i = 0; i < calls; ++i) {
		const auto start = Clock::now();
		call();
		const std::chrono::duration<double, std::micro> took =
			Clock::now() - start;
		figure.samples.add(took.count());
	}
}

} // namespace bench
