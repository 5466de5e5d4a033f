// SPDX-License-Identifier: MIT
#include "irqsoff_tracer.hpp"

#include <sstream>
#include <string>
#include <system_error>

#include "support/files.hpp"

namespace bench {

namespace {

const std::string tracing = "/sys/kernel/tracing/";

} // namespace

bool IrqsoffTracer::available()
{
	std::istringstream tracers;
	try {
		tracers.str(board::readFile(tracing + "available_tracers"));
	} catch (const std::system_error &) {
		return false; // no tracing at all
	}
	std::string tracer;
	while (tracers >> tracer)
		if (tracer == "irqsoff")
			return true;
	return false;
}

IrqsoffTracer::IrqsoffTracer()
{
	board::writeFile(tracing + "current_tracer", "irqsoff\n");
}

IrqsoffTracer::~IrqsoffTracer()
{
	try {
		board::writeFile(tracing + "current_tracer", "nop\n");
	} catch (...) {
		// A destructor must not throw; a tracer left on only slows
		// what follows.
	}
}

void IrqsoffTracer::reset() const
{
	board::writeFile(tracing + "tracing_max_latency", "0\n");
}

double IrqsoffTracer::longestMicros() const
{
	return std::stod(board::readFile(tracing + "tracing_max_latency"));
}

} // namespace bench
