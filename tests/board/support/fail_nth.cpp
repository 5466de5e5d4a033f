// SPDX-License-Identifier: MIT
#include "fail_nth.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "support/files.hpp"

namespace board {
namespace {

const std::string failslab = "/sys/kernel/debug/failslab/";

} // namespace

// /proc/thread-self is resolved at open, so the object serves the thread that built it. With the
// probability at 0, random failures stay off.
FailNth::FailNth()
	: fd_(qkgpio::base::UniqueFd::open("/proc/thread-self/fail-nth",
					   O_RDWR))
{
	writeFile(failslab + "verbose", "0");
	writeFile(failslab + "task-filter", "N");
	writeFile(failslab + "cache-filter", "N");
	writeFile(failslab + "ignore-gfp-wait", "N");
	writeFile(failslab + "probability", "0");
}

FailNth::~FailNth()
{
	// Disarmed first, so no failure is left pending when the filters return.
	disarm();
	writeFile(failslab + "cache-filter", "Y");
	writeFile(failslab + "task-filter", "Y");
}

void FailNth::arm(unsigned int nth) const
{
	put(std::to_string(nth));
}

unsigned int FailNth::remaining() const
{
	// The spare zero byte ends the text for stoul, which stops at the newline.
	char text[16] = {};
	const ssize_t size = ::pread(fd_.get(), text, sizeof(text) - 1, 0);
	EXPECT_GT(size, 0);
	return size > 0 ? std::stoul(text) : 0;
}

bool FailNth::fired() const
{
	// Read before disarming, since disarm() writes 0 as well and would make every run look fired.
	const bool fired = remaining() == 0;
	disarm();
	return fired;
}

void FailNth::disarm() const
{
	put("0");
}

void FailNth::put(const std::string &text) const
{
	EXPECT_EQ(::pwrite(fd_.get(), text.data(), text.size(), 0),
		  static_cast<ssize_t>(text.size()));
}

} // namespace board
