#pragma once

#include <cstdint>
#include <string>

namespace board {

// A line requested through the GPIO character device by another consumer,
// held while this object lives.
class CdevLine {
public:
	CdevLine(std::uint32_t globalLine, const std::string &consumer);
	~CdevLine();
	CdevLine(const CdevLine &) = delete;
	CdevLine &operator=(const CdevLine &) = delete;

private:
	int lineFd_ = -1;
};

} // namespace board
