// SPDX-License-Identifier: MIT
#include "fail_slab.hpp"

#include <string>

#include "files.hpp"

namespace board {
namespace {

// Drives the kernel's failslab fault injector through its debugfs files and the calling thread's
// make-it-fail flag. The constructor sets the filters but leaves a budget of zero failures; an
// allocation fails only once a method has raised that budget and the allocating thread is marked.
const std::string failslab = "/sys/kernel/debug/failslab/";

void makeItFail(bool fail)
{
	writeFile("/proc/thread-self/make-it-fail", fail ? "1" : "0");
}

} // namespace

FailSlab::FailSlab()
{
	writeFile(failslab + "verbose", "0");
	writeFile(failslab + "task-filter", "Y");
	writeFile(failslab + "cache-filter", "Y");
	writeFile(failslab + "ignore-gfp-wait", "N");
	writeFile(failslab + "interval", "1");
	writeFile(failslab + "probability", "100");
	writeFile(failslab + "times", "0");
}

FailSlab::~FailSlab()
{
	makeItFail(false);
	writeFile(failslab + "probability", "0");
	writeFile(failslab + "times", "0");
}

void FailSlab::failNextAllocation() const
{
	writeFile(failslab + "times", "1");
	makeItFail(true);
}

void FailSlab::failShare(unsigned int percent) const
{
	writeFile(failslab + "probability", std::to_string(percent));
	// -1 lifts the limit on the number of failures, so that the percentage alone decides for a
	// marked thread.
	writeFile(failslab + "times", "-1");
}

void FailSlab::markThisThread(bool fail) const
{
	makeItFail(fail);
}

void FailSlab::stop() const
{
	makeItFail(false);
	writeFile(failslab + "times", "0");
}

} // namespace board
