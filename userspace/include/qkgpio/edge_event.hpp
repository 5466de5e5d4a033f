// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "qkgpio/export.hpp"

namespace qkgpio {

// One record read from an EdgeWatch: an edge on the watched line, or the
// end of the claim, which is the watch's last record.
struct EdgeEvent {
	enum class Kind { rising, falling, claimEnded };

	Kind kind = Kind::rising;
	// When the edge came, on the kernel's CLOCK_MONOTONIC: the time since
	// std::chrono::steady_clock's epoch (time() gives it as its
	// time_point). The claim's end carries the time it ended.
	std::chrono::nanoseconds timestamp{0};
	// This watch's count of events, from 1.
	std::uint32_t seqno = 0;
	// The line's count of edges across all the watches on it.
	std::uint32_t lineSeqno = 0;
	// The claim's handle.
	std::uint32_t handle = 0;
	// The events this watch lost just before this one: its queue was
	// full, and the oldest went (the gap in seqno).
	std::uint32_t lost = 0;

	std::chrono::steady_clock::time_point time() const noexcept
	{
		return std::chrono::steady_clock::time_point(
			std::chrono::duration_cast<
				std::chrono::steady_clock::duration>(timestamp));
	}
	bool isEdge() const noexcept { return kind != Kind::claimEnded; }

	bool operator==(const EdgeEvent &other) const noexcept
	{
		return kind == other.kind && timestamp == other.timestamp &&
		       seqno == other.seqno && lineSeqno == other.lineSeqno &&
		       handle == other.handle && lost == other.lost;
	}
	bool operator!=(const EdgeEvent &other) const noexcept
	{
		return !(*this == other);
	}
};

// "rising", "falling" or "claim-ended".
QKGPIO_API std::string_view toString(EdgeEvent::Kind kind) noexcept;

} // namespace qkgpio
