// SPDX-License-Identifier: MIT
#include "samples.hpp"

#include <algorithm>

namespace bench {

double Samples::quantile(double share) const
{
	// Without samples, size() - 1 below would wrap around.
	if (values_.empty())
		return 0;
	std::vector<double> sorted = values_;
	// Nearest rank, halves going up: four samples at 0.5 give index 2.
	const auto at = static_cast<std::size_t>(
		share * static_cast<double>(sorted.size() - 1) + 0.5);
	std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
	return sorted[at];
}

} // namespace bench
