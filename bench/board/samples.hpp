// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// The measurements of one figure: microseconds, or calls per second.
class Samples {
public:
	void add(double value) { values_.push_back(value); }
	void add(const Samples &other)
	{
		values_.insert(values_.end(), other.values_.begin(),
			       other.values_.end());
	}
	std::size_t size() const noexcept { return values_.size(); }
	// The value at the given share of the sorted samples (0.5: median);
	// 0 when there are none.
	double quantile(double share) const;

private:
	std::vector<double> values_;
};

} // namespace bench
