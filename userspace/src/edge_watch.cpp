// SPDX-License-Identifier: MIT
#include "qkgpio/edge_watch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include <qk_gpio.h>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio {
namespace {

// Records taken by one read(2).
constexpr std::size_t recordsPerRead = 16;

// The class's limits must equal those of the module's header. A change to one side alone stops the
// build here, before edgeWatchRequest could check against the wrong range.
static_assert(EdgeWatch::maxQueueSize == QK_GPIO_WATCH_QUEUE_MAX);
static_assert(EdgeWatch::maxDebounce.count() == QK_GPIO_WATCH_DEBOUNCE_MAX_US);
static_assert(EdgeWatch::maxPerClaim == QK_GPIO_WATCHES_PER_CLAIM);

std::optional<EdgeEvent::Kind> kindOf(std::uint32_t kind)
{
	switch (kind) {
	case QK_GPIO_EVENT_RISING:
		return EdgeEvent::Kind::rising;
	case QK_GPIO_EVENT_FALLING:
		return EdgeEvent::Kind::falling;
	case QK_GPIO_EVENT_CLAIM_ENDED:
		return EdgeEvent::Kind::claimEnded;
	}
	return std::nullopt;
}

// What is left of timeout at deadline, for poll(2): -1 without end.
int pollMilliseconds(std::chrono::nanoseconds timeout,
		     std::chrono::steady_clock::time_point deadline)
{
	if (timeout.count() < 0)
		return -1;
	// Rounded up: with 0.4 ms left, rounding down would give poll(2) 0 and end the wait before the
	// deadline.
	const auto left = std::chrono::ceil<std::chrono::milliseconds>(
		deadline - std::chrono::steady_clock::now());
	// A deadline that has passed gives 0, a look without waiting. The upper bound keeps the value
	// within an int.
	return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

} // namespace

std::string_view toString(EdgeEvent::Kind kind) noexcept
{
	switch (kind) {
	case EdgeEvent::Kind::falling:
		return "falling";
	case EdgeEvent::Kind::claimEnded:
		return "claim-ended";
	case EdgeEvent::Kind::rising:
		break;
	}
	return "rising";
}

std::string_view toString(Edges edges) noexcept
{
	switch (edges) {
	case Edges::rising:
		return "rising";
	case Edges::falling:
		return "falling";
	case Edges::both:
		break;
	}
	return "both";
}

std::string_view toString(Debounce debounce) noexcept
{
	switch (debounce) {
	case Debounce::hardware:
		return "hardware";
	case Debounce::software:
		return "software";
	case Debounce::none:
		break;
	}
	return "none";
}

// What an EdgeWatch owns, kept behind a pointer so that a move hands over file, queue and counters
// together. Records go from file through readArrived() and take() into pending, and read() and
// wait() hand them out from there. ended is set once the end has been read, while pending may
// still hold events.
struct EdgeWatch::State {
	base::UniqueFd file;
	std::uint32_t handle = 0;
	Debounce debounce = Debounce::none;
	// Oldest first. One read(2) can bring several records while EdgeWatch::read() returns one
	// event, so the rest wait here for the next call.
	std::deque<EdgeEvent> pending;
	// The seqno the next record has when nothing was lost.
	std::uint32_t nextSeqno = 1;
	// The total over the life of the watch; unlike lostUntold it is not reset when an event is
	// told.
	std::uint64_t lost = 0;
	// The losses before a skipped record, told with the next event.
	std::uint32_t lostUntold = 0;
	bool ended = false;

	// Reads the records that have arrived, once; notes the end.
	void readArrived()
	{
		GpioEdgeEvent records[recordsPerRead];
		ssize_t size;
		do
			size = ::read(file.get(), records, sizeof(records));
		while (size < 0 && errno == EINTR);
		if (size < 0) {
			// The descriptor is non-blocking, as edgeWatchRequest asks for, so finding no record
			// is a normal answer and not a failure.
			if (errno == EAGAIN)
				return;
			throw std::system_error(errno, std::generic_category(),
						"cannot read the edge watch of "
						"handle " + std::to_string(handle));
		}
		if (size == 0) {
			ended = true;
			return;
		}
		const auto count = static_cast<std::size_t>(size) /
				   sizeof(GpioEdgeEvent);
		// Stops after a claim-ended record, even if more records follow it in the buffer.
		for (std::size_t i = 0; i < count && !ended; ++i)
			take(records[i]);
	}

	void take(const GpioEdgeEvent &record)
	{
		// A gap in seqno counts the records the queue dropped.
		const std::uint32_t gap = record.seqno - nextSeqno;
		// Moved on before the kind is looked at, so a skipped record does not count as lost later.
		// With nextSeqno 5, a record of seqno 8 gives a gap of 3 and leaves 9. Unsigned arithmetic
		// carries this over the wrap from 4294967295 to 0.
		nextSeqno = record.seqno + 1;
		lost += gap;
		lostUntold += gap;
		const auto kind = kindOf(record.kind);
		// A kind of a later module is skipped, its seqno kept.
		if (!kind)
			return;
		EdgeEvent event;
		event.kind = *kind;
		event.timestamp = std::chrono::nanoseconds(
			static_cast<std::int64_t>(record.timestamp_ns));
		event.seqno = record.seqno;
		event.lineSeqno = record.line_seqno;
		event.handle = record.handle;
		// Each loss is told once: a gap of 2 before a skipped record and of 1 before this one give
		// 3 here, and the count starts again at 0.
		event.lost = std::exchange(lostUntold, 0);
		pending.push_back(event);
		if (*kind == EdgeEvent::Kind::claimEnded)
			ended = true;
	}

	// Waits until an event is pending, the file ended or the timeout
	// passed.
	void waitForEvent(std::chrono::nanoseconds timeout)
	{
		// Fixed once, so that another turn of the loop waits only for the time left and not for
		// the whole timeout again.
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		while (pending.empty() && !ended) {
			pollfd watched{file.get(), POLLIN, 0};
			const int ready = ::poll(
				&watched, 1, pollMilliseconds(timeout, deadline));
			if (ready < 0 && errno != EINTR)
				throw std::system_error(
					errno, std::generic_category(),
					"cannot wait for the edge watch of "
					"handle " + std::to_string(handle));
			if (ready <= 0)
				return;
			// May leave pending empty, when the records read were all of unknown kinds; the loop
			// then waits again.
			readArrived();
		}
	}
};

EdgeWatch::EdgeWatch(std::unique_ptr<State> state) noexcept
	: state_(std::move(state))
{
}

EdgeWatch EdgeWatch::adopt(int fd, std::uint32_t handle,
			   Debounce debounce) noexcept
{
	auto state = std::make_unique<State>();
	state->file = base::UniqueFd(fd);
	state->handle = handle;
	state->debounce = debounce;
	return EdgeWatch(std::move(state));
}

// Defaulted here and not in the class, because destroying or replacing the unique_ptr needs the
// complete State, which is defined above.
EdgeWatch::~EdgeWatch() = default;
EdgeWatch::EdgeWatch(EdgeWatch &&other) noexcept = default;
EdgeWatch &EdgeWatch::operator=(EdgeWatch &&other) noexcept = default;

// Guards the calls that read. A closed watch throws here even if events are still pending, while
// the plain getters below answer without this check.
EdgeWatch::State &EdgeWatch::state() const
{
	if (!state_ || !state_->file)
		throw std::logic_error("qkgpio::EdgeWatch was moved from or "
				       "closed");
	return *state_;
}

int EdgeWatch::fd() const noexcept
{
	return state_ ? state_->file.get() : -1;
}

std::uint32_t EdgeWatch::handle() const noexcept
{
	return state_ ? state_->handle : 0;
}

Debounce EdgeWatch::debounce() const noexcept
{
	return state_ ? state_->debounce : Debounce::none;
}

std::optional<EdgeEvent> EdgeWatch::read(std::chrono::nanoseconds timeout)
{
	State &watch = state();
	watch.waitForEvent(timeout);
	if (watch.pending.empty())
		return std::nullopt;
	const EdgeEvent event = watch.pending.front();
	watch.pending.pop_front();
	return event;
}

std::vector<EdgeEvent> EdgeWatch::wait(std::chrono::nanoseconds timeout)
{
	State &watch = state();
	watch.waitForEvent(timeout);
	// With events already pending, waitForEvent() returned without reading, so this picks up what
	// has arrived since. Finding nothing new does no harm.
	if (!watch.ended)
		watch.readArrived();
	std::vector<EdgeEvent> events(watch.pending.begin(),
				      watch.pending.end());
	watch.pending.clear();
	return events;
}

std::vector<EdgeEvent> EdgeWatch::readAvailable()
{
	return wait(std::chrono::nanoseconds(0));
}

bool EdgeWatch::ended() const noexcept
{
	// The end alone is not enough: a caller that loops until ended() would miss the events still
	// pending.
	return state_ && state_->ended && state_->pending.empty();
}

std::uint64_t EdgeWatch::lost() const noexcept
{
	return state_ ? state_->lost : 0;
}

void EdgeWatch::close() noexcept
{
	// Only the file goes; the state stays, so handle(), debounce() and lost() still answer after a
	// close, and a second close finds nothing to do.
	if (state_)
		state_->file.reset();
}

} // namespace qkgpio
