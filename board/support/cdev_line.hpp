// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qkgpio/base/unique_fd.hpp"

namespace board {

// A line requested through the GPIO character device by another consumer,
// held while this object lives.
class CdevLine {
public:
	CdevLine(std::uint32_t globalLine, const std::string &consumer);

private:
	qkgpio::base::UniqueFd line_;
};

// The global lines (0..159) that the GPIO character device refuses to
// request for another consumer. With patience, it asks again every 100 ms
// for up to that many tries while some are refused: a claim ended while
// held gives its line back a moment after its last holder.
std::vector<std::uint32_t> linesNotRequestable(int patience = 0);

} // namespace board
