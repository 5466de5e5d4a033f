// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// The longest stretch with interrupts masked on CPU 0, as the board's
// probe module (qkboard_probe.ko) sees it: loaded while this object lives.
class StretchProbe {
public:
	StretchProbe();
	~StretchProbe();
	StretchProbe(const StretchProbe &) = delete;
	StretchProbe &operator=(const StretchProbe &) = delete;

	void reset() const;
	// The longest gap between the probe's timer runs since the reset, in
	// microseconds.
	double longestMicros() const;
};

} // namespace board
