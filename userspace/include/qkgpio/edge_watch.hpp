// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qkgpio/edge_event.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// The edges a watch reports.
enum class Edges { rising = 1, falling = 2, both = 3 };

// How the module keeps a watch's debounce period: none asked, by the
// line's controller, or by sampling the level again after the period.
enum class Debounce { none, hardware, software };

QKGPIO_API std::string_view toString(Edges edges) noexcept;
QKGPIO_API std::string_view toString(Debounce debounce) noexcept;

// What Claim::watchEdges() asks of the module.
struct EdgeWatchOptions {
	Edges edges = Edges::both;
	// A level must hold this long to count as an edge; 0 for none, at
	// most EdgeWatch::maxDebounce. The watches of a line share one
	// period: a watch that asks for another is refused while one stands.
	std::chrono::microseconds debounce{0};
	// The events the watch keeps until they are read, 1 to
	// EdgeWatch::maxQueueSize; when it is full the oldest goes.
	std::uint32_t queueSize = 64;
	// Whether the descriptor stays open across exec (no FD_CLOEXEC).
	bool keepOnExec = false;
};

// Edge events of a claimed input line, from the module's watch file: an
// RAII owner of the descriptor, closed by the destructor. Move-only; a
// moved-from EdgeWatch has fd() -1, and its reads throw std::logic_error.
//
// fd() is non-blocking, for a caller's own poll() or event loop: POLLIN
// while an event waits (then readAvailable() takes it), POLLHUP once the
// claim ended and its last record was read. The watch ends when its claim
// ends, whoever ends it: the last record is a Kind::claimEnded, and
// nothing follows (ended()).
class EdgeWatch {
public:
	static constexpr std::uint32_t maxQueueSize = 1024;
	static constexpr std::chrono::microseconds maxDebounce{1000000};
	// The watches that may stand on one claim at once.
	static constexpr std::size_t maxPerClaim = 16;

	// Takes over fd, a watch's descriptor of the claim of handle: the
	// low-level layer's Device::watchEdges(), and tests, make one so.
	QKGPIO_API static EdgeWatch adopt(int fd, std::uint32_t handle,
					  Debounce debounce) noexcept;

	QKGPIO_API ~EdgeWatch();
	QKGPIO_API EdgeWatch(EdgeWatch &&other) noexcept;
	QKGPIO_API EdgeWatch &operator=(EdgeWatch &&other) noexcept;
	EdgeWatch(const EdgeWatch &) = delete;
	EdgeWatch &operator=(const EdgeWatch &) = delete;

	QKGPIO_API int fd() const noexcept;
	QKGPIO_API std::uint32_t handle() const noexcept;
	// How the module keeps the debounce period.
	QKGPIO_API Debounce debounce() const noexcept;

	// Waits up to timeout (a negative one: without end) for the next
	// event and returns it; nothing when the timeout passed, a signal
	// came first or the watch has ended. Throws std::system_error
	// carrying errno when the file cannot be read.
	QKGPIO_API std::optional<EdgeEvent> read(std::chrono::nanoseconds timeout);
	// Waits up to timeout as read() does, then returns every event that
	// has arrived, in order.
	QKGPIO_API std::vector<EdgeEvent> wait(std::chrono::nanoseconds timeout);
	// The events that have arrived, without waiting.
	QKGPIO_API std::vector<EdgeEvent> readAvailable();

	// Whether the claim-ended record, or the file's end, was read: no
	// event will come.
	QKGPIO_API bool ended() const noexcept;
	// The events this watch lost so far, over all the gaps read.
	QKGPIO_API std::uint64_t lost() const noexcept;

	// Closes the descriptor now; the watch ends for this object, and the
	// module frees its queue.
	QKGPIO_API void close() noexcept;

private:
	struct State;
	explicit EdgeWatch(std::unique_ptr<State> state) noexcept;
	State &state() const;

	std::unique_ptr<State> state_;
};

} // namespace qkgpio
