// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "qkgpio/observe/gpio_event.hpp"
#include "qkgpio/observe/timing_diagram.hpp"

namespace {

using qkgpio::observe::GpioEvent;
using qkgpio::observe::TimingDiagram;

// Turns lines of the kernel's GPIO trace into events, and events into a timing diagram. A line
// that is no GPIO event parses to an empty result. The diagram counts the changes from low to high
// and draws the level over a row that marks where interrupts were off.
TEST(GpioEvent, ParsesValueAndDirectionEvents)
{
	const auto set = GpioEvent::parse(
		"  qkgpio-board-t-85      [000] d....   123.000456: gpio_value: "
		"109 set 1");
	ASSERT_TRUE(set);
	EXPECT_EQ(set->kind, GpioEvent::Kind::setValue);
	// The d in the flags "d...." says that interrupts were off; "....." below has none.
	EXPECT_TRUE(set->irqsOff);
	// Seconds become whole microseconds: 123.000456 is 123000456.
	EXPECT_EQ(set->timeUs, 123000456);
	EXPECT_EQ(set->line, 109u);
	EXPECT_EQ(set->value, 1);
	EXPECT_EQ(set->task, "qkgpio-board-t-85");

	const auto get = GpioEvent::parse(
		"  demo-7 [000] .....     1.500000: gpio_value: 3 get 0");
	ASSERT_TRUE(get);
	EXPECT_EQ(get->kind, GpioEvent::Kind::getValue);
	EXPECT_FALSE(get->irqsOff);

	const auto out = GpioEvent::parse(
		"  demo-7 [000] .....     1.500001: gpio_direction: 67 out (0)");
	ASSERT_TRUE(out);
	EXPECT_EQ(out->kind, GpioEvent::Kind::setOutput);
	EXPECT_EQ(out->value, 0);
	const auto in = GpioEvent::parse(
		"  demo-7 [000] .....     1.500002: gpio_direction: 67  in (-5)");
	ASSERT_TRUE(in);
	EXPECT_EQ(in->kind, GpioEvent::Kind::setInput);
	// The number in brackets is kept with its sign.
	EXPECT_EQ(in->value, -5);
}

TEST(GpioEvent, IgnoresOtherLines)
{
	for (const char *line :
	     {"# tracer: nop", "#           TASK-PID     CPU#  |||||",
	      "  sh-1 [000] .....  2.000000: sched_switch: prev_comm=sh", ""})
		EXPECT_FALSE(GpioEvent::parse(line)) << line;
}

// Builds an event from just the fields that the diagram test varies; the others keep their
// defaults.
GpioEvent set(std::int64_t timeUs, int value, bool irqsOff)
{
	GpioEvent event;
	event.timeUs = timeUs;
	event.value = value;
	event.irqsOff = irqsOff;
	return event;
}

TEST(TimingDiagram, CountsRisingEdgesAndMarksMaskedStretches)
{
	const TimingDiagram diagram({set(0, 0, false), set(2100, 1, true),
				     set(2102, 0, true), set(2103, 1, true)});
	// The level is low at 0, high at 2100, low at 2102 and high at 2103, so it rises twice, at
	// 2100 and 2103.
	EXPECT_EQ(diagram.risingEdges(), 2);
	const std::string text = diagram.render();
	EXPECT_NE(text.find("     2100     2100  high   off\n"),
		  std::string::npos)
		<< text;
	// The 2.1 ms low stretch is shortened; the pulses are masked.
	EXPECT_NE(text.find("\n                 ___     ______\n"
			    "level  ___//____|   |___|\n"
			    "irqs            ddddddddd\n"),
		  std::string::npos)
		<< text;
}

TEST(TimingDiagram, SaysSoWhenNothingWasRecorded)
{
	EXPECT_EQ(TimingDiagram({}).risingEdges(), 0);
	EXPECT_EQ(TimingDiagram({}).render(), "no level changes were recorded\n");
}

} // namespace
