// SPDX-License-Identifier: MIT
#include "qkgpio/claim_watcher.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio {
namespace {

// One read takes as many whole records as fit, and a record takes at most
// 512 bytes.
constexpr std::size_t readSize = 4096;
// Reads per call at most, so that a busy registry cannot keep a call
// reading for ever.
constexpr int readsPerCall = 16;

} // namespace

struct ClaimWatcher::State {
	std::string path;
	base::UniqueFd file;
	// Text read but not yet taken: a line not yet whole (from a file
	// that is not the module's).
	std::string pending;
	std::optional<std::uint64_t> syncedSeq;
	// The file has ended (which the module's file never does).
	bool ended = false;
	OnSkippedLine onSkipped;

	// Reads what has arrived, and notes the end of the file.
	void readArrived()
	{
		char buffer[readSize];
		for (int reads = 0; reads < readsPerCall; ++reads) {
			const ssize_t size =
				::read(file.get(), buffer, sizeof(buffer));
			if (size > 0) {
				pending.append(buffer,
					       static_cast<std::size_t>(size));
				continue;
			}
			if (size == 0) {
				ended = true;
				return;
			}
			if (errno == EAGAIN)
				return;
			if (errno != EINTR)
				throw std::system_error(errno,
							std::generic_category(),
							"cannot read " + path);
		}
	}

	// Parses the whole lines of pending into events, in order, and once
	// the file has ended the rest as its last line. A line that does not
	// parse is skipped, and onSkipped told of it.
	void takeLines(std::vector<ClaimEvent> &events)
	{
		std::string_view text = pending;
		while (!text.empty()) {
			const auto end = text.find('\n');
			if (end == std::string_view::npos && !ended)
				break;
			const auto line = text.substr(0, end);
			text.remove_prefix(end == std::string_view::npos
						   ? text.size()
						   : end + 1);
			std::optional<ClaimEvent> event;
			try {
				event = parseClaimEvent(line);
			} catch (const std::runtime_error &error) {
				if (onSkipped)
					onSkipped(std::string("skipped: ") +
						  error.what());
				continue;
			}
			if (!event)
				continue;
			if (!event->hasClaim())
				event->time = std::chrono::system_clock::now();
			if (event->kind == ClaimEvent::Kind::synced)
				syncedSeq = event->seq;
			events.push_back(std::move(*event));
		}
		pending.erase(0, pending.size() - text.size());
	}
};

ClaimWatcher::ClaimWatcher(const std::string &path)
	: state_(std::make_unique<State>())
{
	state_->path = path;
	state_->file = base::UniqueFd::open(path, O_RDONLY | O_NONBLOCK);
}

ClaimWatcher::~ClaimWatcher() = default;
ClaimWatcher::ClaimWatcher(ClaimWatcher &&other) noexcept = default;
ClaimWatcher &ClaimWatcher::operator=(ClaimWatcher &&other) noexcept = default;

ClaimWatcher::State &ClaimWatcher::state() const
{
	if (!state_)
		throw std::logic_error("qkgpio::ClaimWatcher was moved from");
	return *state_;
}

std::vector<ClaimEvent> ClaimWatcher::wait(std::chrono::milliseconds timeout)
{
	State &watched = state();
	std::vector<ClaimEvent> events;
	watched.takeLines(events);
	if (!events.empty() || watched.ended)
		return events;

	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		int waitMs = -1;
		if (timeout.count() >= 0) {
			const auto left =
				std::chrono::ceil<std::chrono::milliseconds>(
					deadline - std::chrono::steady_clock::now());
			waitMs = static_cast<int>(std::clamp<long long>(
				left.count(), 0, 1 << 30));
		}
		pollfd file{watched.file.get(), POLLIN, 0};
		const int ready = ::poll(&file, 1, waitMs);
		if (ready < 0 && errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"cannot wait for " + watched.path);
		if (ready <= 0)
			return events;
		watched.readArrived();
		watched.takeLines(events);
		if (!events.empty() || watched.ended)
			return events;
	}
}

std::vector<ClaimEvent> ClaimWatcher::read()
{
	return wait(std::chrono::milliseconds(0));
}

bool ClaimWatcher::ended() const noexcept
{
	return state_ && state_->ended;
}

void ClaimWatcher::onSkippedLine(OnSkippedLine onSkipped)
{
	state().onSkipped = std::move(onSkipped);
}

bool ClaimWatcher::synced() const noexcept
{
	return state_ && state_->syncedSeq.has_value();
}

std::optional<std::uint64_t> ClaimWatcher::syncedSeq() const noexcept
{
	return state_ ? state_->syncedSeq : std::nullopt;
}

int ClaimWatcher::fd() const noexcept
{
	return state_ ? state_->file.get() : -1;
}

} // namespace qkgpio
