// SPDX-License-Identifier: GPL-2.0
#include "violations.h"

#include <utility>

namespace qksim {

// Collects violation texts under a mutex; take() copies out and empties the list in one locked
// step, so none is reported twice.
void Violations::add(std::string what)
{
	std::lock_guard lock(mutex_);
	list_.push_back(std::move(what));
}

std::vector<std::string> Violations::take()
{
	std::lock_guard lock(mutex_);
	return std::exchange(list_, {});
}

bool Violations::empty() const
{
	std::lock_guard lock(mutex_);
	return list_.empty();
}

} // namespace qksim
