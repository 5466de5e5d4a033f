// SPDX-License-Identifier: MIT
#include "claims.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// Claims lines on the device and records each one in two parallel vectors, so one index gives both
// a claim's line and its handle, oldest first. fillTo() grows the set through add(), and
// handleOf() finds the line's index to pick the handle. forget() empties the vectors only and
// sends the device nothing.
constexpr std::uint32_t lineCount =
	QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP;
constexpr const char *owner = "bench";

bool contains(const std::vector<std::uint32_t> &lines, std::uint32_t line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

std::uint32_t Claims::add(std::uint32_t line)
{
	GpioRequestInfo info{};
	info.group = line / QK_GPIO_LINES_PER_GROUP;
	info.num = line % QK_GPIO_LINES_PER_GROUP;
	std::snprintf(info.aOwnerName, sizeof(info.aOwnerName), "%s", owner);
	// A request that throws leaves both vectors unchanged, so they stay in step.
	handles_.push_back(device_.request(info));
	lines_.push_back(line);
	return handles_.back();
}

void Claims::fillTo(std::size_t count,
		    const std::vector<std::uint32_t> &keepFree)
{
	// Claims already standing count too: with 3 standing and a count of 5, two are added.
	for (std::uint32_t line = 0; line < lineCount && lines_.size() < count;
	     ++line)
		if (!contains(lines_, line) && !contains(keepFree, line))
			add(line);
	if (lines_.size() < count)
		throw std::runtime_error("not enough free lines for the claims");
}

std::uint32_t Claims::handleOf(std::uint32_t line) const
{
	const auto found = std::find(lines_.begin(), lines_.end(), line);
	if (found == lines_.end())
		throw std::runtime_error("no claim of line " +
					 std::to_string(line));
	return handles_[found - lines_.begin()];
}

void Claims::forget()
{
	handles_.clear();
	lines_.clear();
}

} // namespace bench
