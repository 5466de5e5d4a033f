// SPDX-License-Identifier: MIT
#include "qkgpio/observe/gpio_trace.hpp"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio::observe {
namespace {

// Switches the gpio trace events on while a GpioTrace lives and reads the recorded text back as
// GpioEvents. The recording is kept in tracefs and not in the object, so clear() drops it for
// every reader.
const std::string tracefs = "/sys/kernel/tracing";

void writeFile(const std::string &path, const std::string &text,
	       int flags = O_WRONLY)
{
	const auto file = base::UniqueFd::open(path, flags);
	if (::write(file.get(), text.data(), text.size()) < 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot write " + path);
}

} // namespace

GpioTrace::GpioTrace()
{
	writeFile(tracefs + "/events/gpio/enable", "1");
	// Clearing after the switch drops what the buffer held before this recorder.
	clear();
}

GpioTrace::~GpioTrace()
{
	// A destructor must not let an exception out: that would end the program.
	try {
		writeFile(tracefs + "/events/gpio/enable", "0");
		clear();
	} catch (const std::system_error &) {
		// Nothing to give back: tracing stays on until the board stops.
	}
}

void GpioTrace::clear() const
{
	// Opening with O_TRUNC is what empties the buffer; the text written is empty.
	writeFile(tracefs + "/trace", "", O_WRONLY | O_TRUNC);
}

std::vector<GpioEvent> GpioTrace::events() const
{
	std::ifstream trace(tracefs + "/trace");
	if (!trace)
		throw std::system_error(errno, std::generic_category(),
					"cannot read " + tracefs + "/trace");
	std::vector<GpioEvent> events;
	// Lines that parse() does not recognise, such as the header, are skipped.
	for (std::string line; std::getline(trace, line);)
		if (auto event = GpioEvent::parse(line))
			events.push_back(std::move(*event));
	return events;
}

std::vector<GpioEvent> GpioTrace::events(std::uint32_t line) const
{
	std::vector<GpioEvent> ofLine;
	for (auto &event : events())
		if (event.line == line)
			ofLine.push_back(std::move(event));
	return ofLine;
}

} // namespace qkgpio::observe
