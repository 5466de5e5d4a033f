// SPDX-License-Identifier: MIT
#include "qkgpio/observe/gpio_event.hpp"

#include <regex>

#include "qkgpio/base/number.hpp"

namespace qkgpio::observe {

// Matches a whole line of the trace text against one pattern and copies the captured fields into
// an event. A line of another shape, or with a number that parseNumber rejects, gives no event.
std::optional<GpioEvent> GpioEvent::parse(std::string_view traceLine)
{
	// "  comm-85  [000] d....   123.456789: gpio_value: 109 set 1"
	// "  comm-85  [000] .....   123.456790: gpio_direction: 109 out (0)"
	static const std::regex pattern(
		R"(^\s*(.*-\d+)\s+\[\d+\]\s+(\S+)\s+(\d+)\.(\d{6}):\s+)"
		R"((gpio_value|gpio_direction):\s+(\d+)\s+(set|get|in|out)\s+\(?(-?\d+)\)?\s*$)");
	std::match_results<std::string_view::const_iterator> match;
	if (!std::regex_match(traceLine.begin(), traceLine.end(), match,
			      pattern))
		return std::nullopt;

	GpioEvent event;
	event.task = match[1].str();
	// The flags column matched at least one character, so front() has one to read: "d...." sets
	// irqsOff, "....." leaves it false.
	const char irqFlag = match[2].str().front();
	event.irqsOff = irqFlag == 'd' || irqFlag == 'D';
	// The pattern admits digits only: the numbers parse, up to their range.
	const auto number = [&](int group) {
		return base::parseNumber<std::int64_t>(match[group].str());
	};
	const auto seconds = number(3);
	const auto micros = number(4);
	const auto line = base::parseNumber<std::uint32_t>(match[6].str());
	const auto value = number(8);
	if (!seconds || !micros || !line || !value)
		return std::nullopt;
	// The pattern demands exactly six decimals, so they count whole microseconds without scaling:
	// 123.456789 becomes 123456789.
	event.timeUs = *seconds * 1000000 + *micros;
	event.line = *line;
	const std::string what = match[7].str();
	if (what == "set")
		event.kind = Kind::setValue;
	else if (what == "get")
		event.kind = Kind::getValue;
	else if (what == "in")
		event.kind = Kind::setInput;
	else
		event.kind = Kind::setOutput;
	event.value = static_cast<int>(*value);
	return event;
}

} // namespace qkgpio::observe
