// SPDX-License-Identifier: MIT
#include "stop_signal.hpp"

#include <csignal>
#include <initializer_list>

#include <signal.h>

namespace qkgpio::tool {
namespace {

// The handler only sets this flag, and the command asks for it between waits.
volatile std::sig_atomic_t stopFlag = 0;

void requestStop(int)
{
	stopFlag = 1;
}

} // namespace

void catchStopSignals()
{
	// The braces zero sa_flags too, which leaves SA_RESTART off.
	struct sigaction action {};
	action.sa_handler = requestStop;
	sigemptyset(&action.sa_mask);
	for (const int signal : {SIGINT, SIGTERM})
		::sigaction(signal, &action, nullptr);
}

bool stopRequested()
{
	return stopFlag != 0;
}

} // namespace qkgpio::tool
