// SPDX-License-Identifier: MIT
#include "monitor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <vector>

#include "event_text.hpp"
#include "stop_signal.hpp"

namespace qkgpio::tool {
namespace {

// A signal that comes between the check of the flag and poll() is seen
// after this long at the latest.
constexpr std::chrono::milliseconds waitSlice{1000};

void emit(const std::string &text)
{
	std::fputs(text.c_str(), stdout);
	// One line at a time, also into a pipe.
	std::fflush(stdout);
}

} // namespace

void monitor(Session &session, const CommandLine &line, Operands &operands)
{
	std::vector<Pin> pins;
	while (!operands.empty())
		pins.push_back(operands.pin());
	// Changes only: the claims standing at the start are the listing's.
	// A lost record names no pin: it is always shown.
	const auto shown = [&](const ClaimEvent &event) {
		if (event.kind == ClaimEvent::Kind::lost)
			return true;
		if (!event.hasClaim() || event.kind == ClaimEvent::Kind::present)
			return false;
		return pins.empty() || std::find(pins.begin(), pins.end(),
						 event.claim.pin) != pins.end();
	};

	ClaimWatcher watcher = session.watch();
	catchStopSignals();
	const auto deadline = std::chrono::steady_clock::now() +
			      line.timeout.value_or(std::chrono::milliseconds(0));
	const auto timeLeft = [&] {
		return std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
	};
	std::uint64_t printed = 0;
	// The module's events file never ends; a file that stands in for it
	// does, and then so does the monitor. --timeout ends it too.
	while (!stopRequested() && !watcher.ended() &&
	       (!line.count || printed < *line.count) &&
	       (!line.timeout || timeLeft().count() > 0)) {
		std::vector<ClaimEvent> events;
		try {
			events = watcher.wait(
				line.timeout ? std::clamp(timeLeft(),
							  std::chrono::milliseconds(0),
							  waitSlice)
					     : waitSlice);
		} catch (const std::system_error &error) {
			throw unavailable(error);
		}
		for (const auto &event : events) {
			if (!shown(event))
				continue;
			if (line.count && printed == *line.count)
				break;
			emit(line.json ? eventJson(event) : eventLine(event));
			++printed;
		}
	}
}

} // namespace qkgpio::tool
