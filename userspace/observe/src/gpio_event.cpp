#include "qkgpio/observe/gpio_event.hpp"

#include <regex>

namespace qkgpio::observe {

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
	const char irqFlag = match[2].str().front();
	event.irqsOff = irqFlag == 'd' || irqFlag == 'D';
	event.timeUs = std::stoll(match[3].str()) * 1000000 +
		       std::stoll(match[4].str());
	event.line = static_cast<std::uint32_t>(std::stoul(match[6].str()));
	const std::string what = match[7].str();
	if (what == "set")
		event.kind = Kind::setValue;
	else if (what == "get")
		event.kind = Kind::getValue;
	else if (what == "in")
		event.kind = Kind::setInput;
	else
		event.kind = Kind::setOutput;
	event.value = std::stoi(match[8].str());
	return event;
}

} // namespace qkgpio::observe
