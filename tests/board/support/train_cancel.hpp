// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "qkgpio/qkgpio.hpp"
#include "qkgpio/raw.hpp"

namespace board {

// What came of a cancel sent while a pulse train ran.
struct TrainCancel {
	long trainResult = 1;
	long cancelResult = 1;
};

// Starts a train of count pulses on the claim's line, an output, and
// cancels the claim from a second thread once the train's thread sleeps
// inside the command, as /proc shows: on the board's kernels without
// preemption the only sleep of that command is the train's low period.
// The second thread is already running and has the /proc file open before
// the train starts, so that it reacts within the 2 ms of that sleep; on a
// loaded board it may still come after the train, or only once the train
// is over. Whether the cancel met the train shows in the kernel log
// ("ReqNode is Busy").
TrainCancel cancelDuringTrain(const qkgpio::Device &device,
			      std::uint32_t handle, std::uint32_t count = 3);

} // namespace board
