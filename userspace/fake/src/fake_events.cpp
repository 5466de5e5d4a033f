// SPDX-License-Identifier: MIT
#include "qkgpio/testing/fake_events.hpp"

#include <utility>

#include <unistd.h>

namespace qkgpio::testing {

// Owns a descriptor and names it by its /proc/self/fd path, which therefore opens the file only
// while that descriptor is open. A move hands over both and leaves -1, which the destructor skips.
FakeEvents::FakeEvents(int readEnd)
	: readEnd_(readEnd), path_("/proc/self/fd/" + std::to_string(readEnd))
{
}

FakeEvents::~FakeEvents()
{
	if (readEnd_ >= 0)
		::close(readEnd_);
}

FakeEvents::FakeEvents(FakeEvents &&other) noexcept
	: readEnd_(std::exchange(other.readEnd_, -1)),
	  path_(std::move(other.path_))
{
}

FakeEvents &FakeEvents::operator=(FakeEvents &&other) noexcept
{
	if (this != &other) {
		if (readEnd_ >= 0)
			::close(readEnd_);
		readEnd_ = std::exchange(other.readEnd_, -1);
		path_ = std::move(other.path_);
	}
	return *this;
}

} // namespace qkgpio::testing
