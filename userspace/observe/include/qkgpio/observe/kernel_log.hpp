// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio::observe {

// A reader of the kernel log through /dev/kmsg that starts at the end of the
// log, so that it sees only what happens after it was made.
//
// The kernel keeps a line printed without a line end open until the next
// record arrives, and /dev/kmsg shows it only then. collect() therefore
// writes a marker record of its own and returns what came before it.
class KernelLog {
public:
	KernelLog();

	// The kernel's messages that arrived since the last call, up to a
	// marker written now; the marker itself is not returned.
	std::vector<std::string> collect();
	// The kernel's messages readable right now, without writing a marker:
	// a line still open (no line end yet) is not among them.
	std::vector<std::string> pending();

private:
	struct Record {
		int facility;
		std::string message;
	};
	// One record, or none when nothing arrives within the timeout.
	bool readRecord(Record &record, int timeoutMs);

	base::UniqueFd reader_;
	base::UniqueFd writer_;
	std::uint64_t markers_ = 0;
};

} // namespace qkgpio::observe
