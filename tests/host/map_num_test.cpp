// SPDX-License-Identifier: GPL-2.0
/* Pin numbering: (group, num) to the global line number, and its refusals. */
#include "sim_test.h"

#include "qkgpio/test/out_of_range_pins.hpp"

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Table-driven checks of GpioMapNum: a valid pair must return its row's line number and leave the
// log empty, while a refused pair must return -1 and log exactly one line, the text stored in its
// row.
struct MappedPin {
	u32 group;
	u32 num;
	int line;
};

class GpioMapNumValid : public SimTest,
			public ::testing::WithParamInterface<MappedPin> {};

TEST_P(GpioMapNumValid, GivesTheGlobalLineSilently)
{
	const MappedPin pin = GetParam();

	EXPECT_EQ(GpioMapNum(pin.group, pin.num), pin.line);
	EXPECT_THAT(log(), IsEmpty());
}

// The rows fit group * 32 + num: 3 * 32 + 13 = 109. They cover both ends of group 0 and of group
// 4, whose last line is 4 * 32 + 31 = 159.
INSTANTIATE_TEST_SUITE_P(Pins, GpioMapNumValid,
			 ::testing::Values(MappedPin{ 0, 0, 0 },
					   MappedPin{ 0, 31, 31 },
					   MappedPin{ 1, 0, 32 },
					   MappedPin{ 3, 13, 109 },
					   MappedPin{ 4, 0, 128 },
					   MappedPin{ 4, 31, 159 }),
			 pinTestName<MappedPin>);

using RefusedPin = qkgpio::test::OutOfRangePin;

class GpioMapNumRefused : public SimTest,
			  public ::testing::WithParamInterface<RefusedPin> {};

TEST_P(GpioMapNumRefused, LogsTheBoundsAndFails)
{
	const RefusedPin pin = GetParam();

	EXPECT_EQ(GpioMapNum(pin.group, pin.num), -1);
	EXPECT_THAT(log(), ElementsAre(pin.line));
}

INSTANTIATE_TEST_SUITE_P(Pins, GpioMapNumRefused,
			 ::testing::ValuesIn(qkgpio::test::outOfRangePins),
			 pinTestName<RefusedPin>);

} // namespace
} // namespace qktest
