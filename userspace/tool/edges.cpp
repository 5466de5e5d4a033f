// SPDX-License-Identifier: MIT
#include "edges.hpp"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "commands.hpp"
#include "json.hpp"
#include "qkgpio/base/hex.hpp"
#include "stop_signal.hpp"

namespace qkgpio::tool {
namespace {

// A signal that comes between the check of the flag and poll() is seen
// after this long at the latest.
constexpr std::chrono::milliseconds waitSlice{1000};

Edges edgesAsked(const CommandLine &line)
{
	if (line.rising && !line.falling)
		return Edges::rising;
	if (line.falling && !line.rising)
		return Edges::falling;
	return Edges::both;
}

EdgeWatchOptions watchOptions(const CommandLine &line)
{
	EdgeWatchOptions options;
	options.edges = edgesAsked(line);
	options.debounce = line.debounce.value_or(std::chrono::microseconds(0));
	// Room for a burst that comes while a line is written.
	options.queueSize = EdgeWatch::maxQueueSize;
	if (options.debounce > EdgeWatch::maxDebounce)
		throw UsageError("--debounce is at most 1s");
	return options;
}

} // namespace

std::string edgeLine(const EdgeEvent &event, const Pin &pin)
{
	const auto ns = event.timestamp.count();
	char time[40];
	std::snprintf(time, sizeof(time), "%" PRId64 ".%09" PRId64,
		      static_cast<std::int64_t>(ns / 1000000000),
		      static_cast<std::int64_t>(ns % 1000000000));
	std::string kind(toString(event.kind));
	kind.resize(std::max<std::size_t>(kind.size(), 7), ' ');
	std::string text = std::string(time) + " " + kind + " " +
			   pin.muxName() + " seqno=" +
			   std::to_string(event.seqno) + " line_seqno=" +
			   std::to_string(event.lineSeqno);
	if (event.lost != 0)
		text += " lost=" + std::to_string(event.lost);
	return text + "\n";
}

std::string edgeJson(const EdgeEvent &event, const Pin &pin)
{
	JsonObject object;
	object.addNumber("timestamp_ns", event.timestamp.count())
		.addString("event", toString(event.kind))
		.addString("pin", pin.lineName())
		.addString("bank_pin", pin.muxName())
		.addNumber("handle", event.handle)
		.addNumber("seqno", event.seqno)
		.addNumber("line_seqno", event.lineSeqno)
		.addNumber("lost", event.lost);
	return object.text() + "\n";
}

void edges(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	operands.finish();
	if (!line.owner)
		throw UsageError("edges needs --owner NAME");
	const std::string owner = ownerName(*line.owner);
	const EdgeWatchOptions options = watchOptions(line);

	// The claim ends with this run if the run made it; one that stood
	// before (of this pin and owner) stays for its other holders.
	const Claim claim = session.device().claim(
		pin, owner, line.mask.value_or(0), OnDestruction::cancel);
	if (line.bias)
		claim.setBias(*line.bias);
	EdgeWatch watch = claim.watchEdges(options);
	// One line at a time, also into a pipe.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	catchStopSignals();

	using Clock = std::chrono::steady_clock;
	auto quietUntil = Clock::now() + line.timeout.value_or(waitSlice);
	std::uint64_t printed = 0;
	while (!stopRequested() && !watch.ended() &&
	       (!line.count || printed < *line.count)) {
		auto slice = waitSlice;
		if (line.timeout) {
			const auto left =
				std::chrono::ceil<std::chrono::milliseconds>(
					quietUntil - Clock::now());
			if (left.count() <= 0)
				break;
			slice = std::min(slice, left);
		}
		const auto events = watch.wait(slice);
		if (!events.empty() && line.timeout)
			quietUntil = Clock::now() + *line.timeout;
		for (const auto &event : events) {
			if (line.count && printed == *line.count)
				break;
			const std::string text = line.json ? edgeJson(event, pin)
							   : edgeLine(event, pin);
			std::fputs(text.c_str(), stdout);
			if (event.isEdge())
				++printed;
		}
	}
	if (watch.ended())
		std::fprintf(stderr, "qkgpio: the claim %s of %s ended\n",
			     base::hex(claim.handle()).c_str(),
			     pin.muxName().c_str());
}

} // namespace qkgpio::tool
