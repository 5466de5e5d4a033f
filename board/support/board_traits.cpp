// SPDX-License-Identifier: MIT
#include "board_traits.hpp"

#include <string>
#include <string_view>

#include <sys/utsname.h>
#include <unistd.h>

#include "files.hpp"

namespace board {

// Answers questions about the running system from its module parameter, version strings and fault
// injection files, so that callers can decide what to run.
bool controllerSleeps()
{
	return readFile("/sys/module/qkboard_gpio/parameters/sleeping") ==
	       "Y\n";
}

bool preemptRt()
{
	struct utsname name {};
	::uname(&name);
	return std::string_view(name.version).find("PREEMPT_RT") !=
	       std::string_view::npos;
}

bool builtForTheBoard()
{
	return readFile("/proc/version").find("(qkgpio@board)") !=
	       std::string::npos;
}

bool slabFaultInjection()
{
	// On a kernel not built for the board both files must exist; one alone gives false.
	return builtForTheBoard() ||
	       (::access("/sys/kernel/debug/failslab", F_OK) == 0 &&
		::access("/proc/thread-self/fail-nth", F_OK) == 0);
}

} // namespace board
