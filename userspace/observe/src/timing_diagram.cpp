// SPDX-License-Identifier: MIT
#include "qkgpio/observe/timing_diagram.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qkgpio::observe {
namespace {

// Widths grow with the logarithm of the duration, so that pulses of a few
// microseconds and a sleep of milliseconds fit one line; stretches of a
// millisecond or more are marked as shortened.
constexpr std::int64_t longStretchUs = 1000;
// The last set has no successor to measure a duration from, so its level is drawn at this fixed
// width.
constexpr std::size_t tailWidth = 6;

// Gives 3 columns for 1 us, 7 for 100 us and about 9 for 1000 us; the upper clamp of 14 is reached
// at roughly 316 ms. Durations below 1 count as 1, which keeps log10 away from zero and negative
// arguments.
std::size_t stretchWidth(std::int64_t durationUs)
{
	const double scaled =
		3.0 + 2.0 * std::log10(static_cast<double>(
				    std::max<std::int64_t>(durationUs, 1)));
	return static_cast<std::size_t>(std::clamp(scaled, 3.0, 14.0));
}

} // namespace

TimingDiagram::TimingDiagram(const std::vector<GpioEvent> &events)
{
	for (const auto &event : events)
		if (event.kind == GpioEvent::Kind::setValue)
			sets_.push_back(event);
}

int TimingDiagram::risingEdges() const
{
	int edges = 0;
	// An edge needs a set before it, so a recording whose first set is already high counts no edge
	// for it.
	for (std::size_t i = 1; i < sets_.size(); ++i)
		if (sets_[i - 1].value == 0 && sets_[i].value != 0)
			++edges;
	return edges;
}

std::string TimingDiagram::table() const
{
	std::string text = "    #     t/us    dt/us  level  irqs\n";
	// front() needs at least one set; render() tests for that before it calls here.
	const std::int64_t start = sets_.front().timeUs;
	for (std::size_t i = 0; i < sets_.size(); ++i) {
		char row[96];
		char delta[24] = "-";
		if (i > 0)
			std::snprintf(delta, sizeof(delta), "%lld",
				      static_cast<long long>(
					      sets_[i].timeUs -
					      sets_[i - 1].timeUs));
		std::snprintf(row, sizeof(row), "  %3zu %8lld %8s  %-5s  %s\n",
			      i + 1,
			      static_cast<long long>(sets_[i].timeUs - start),
			      delta, sets_[i].value ? "high" : "low",
			      sets_[i].irqsOff ? "off" : "on");
		text += row;
	}
	return text;
}

std::string TimingDiagram::waveform() const
{
	std::string high = "       ";
	std::string low = "level  ";
	std::string irqs = "irqs   ";
	for (std::size_t i = 0; i < sets_.size(); ++i) {
		const bool level = sets_[i].value != 0;
		const bool edge = i > 0 && (sets_[i - 1].value != 0) != level;
		// The edge takes one column of its own in all three rows, so that they stay aligned.
		if (edge) {
			high += ' ';
			low += '|';
			irqs += sets_[i].irqsOff ? 'd' : ' ';
		}
		const bool last = i + 1 == sets_.size();
		const std::int64_t duration =
			last ? 0 : sets_[i + 1].timeUs - sets_[i].timeUs;
		const std::size_t width =
			last ? tailWidth : stretchWidth(duration);
		std::string stretch(width, '_');
		// From 1000 us on the width is about 9, so the mark starts at index 3 and its two
		// characters fit inside the stretch.
		if (!last && duration >= longStretchUs)
			stretch.replace(width / 2 - 1, 2, "//");
		high += level ? stretch : std::string(width, ' ');
		low += level ? std::string(width, ' ') : stretch;
		// A stretch counts as masked only when interrupts were off at both of its ends; the tail
		// has no second end and stays blank.
		const bool masked = !last && sets_[i].irqsOff &&
				    sets_[i + 1].irqsOff;
		irqs += std::string(width, masked ? 'd' : ' ');
	}
	// If the line was never high, the first row is all blanks: find_last_not_of gives npos, npos +
	// 1 wraps to 0, and the whole row is erased.
	for (std::string *row : {&high, &low, &irqs})
		row->erase(row->find_last_not_of(' ') + 1);
	return high + "\n" + low + "\n" + irqs +
	       "\n(widths grow with the logarithm of the time; // marks a "
	       "stretch of 1 ms or more;\n d: interrupts masked. Times are "
	       "those of the emulated board.)\n";
}

std::string TimingDiagram::render() const
{
	if (sets_.empty())
		return "no level changes were recorded\n";
	return table() + "\n" + waveform();
}

} // namespace qkgpio::observe
