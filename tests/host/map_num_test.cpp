// SPDX-License-Identifier: GPL-2.0
/* Pin numbering: (group, num) to the global line number, and its refusals. */
#include "sim_test.h"

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

INSTANTIATE_TEST_SUITE_P(Pins, GpioMapNumValid,
			 ::testing::Values(MappedPin{ 0, 0, 0 },
					   MappedPin{ 0, 31, 31 },
					   MappedPin{ 1, 0, 32 },
					   MappedPin{ 3, 13, 109 },
					   MappedPin{ 4, 0, 128 },
					   MappedPin{ 4, 31, 159 }),
			 pinTestName<MappedPin>);

struct RefusedPin {
	u32 group;
	u32 num;
	const char *line;
};

class GpioMapNumRefused : public SimTest,
			  public ::testing::WithParamInterface<RefusedPin> {};

TEST_P(GpioMapNumRefused, LogsTheBoundsAndFails)
{
	const RefusedPin pin = GetParam();

	EXPECT_EQ(GpioMapNum(pin.group, pin.num), -1);
	EXPECT_THAT(log(), ElementsAre(pin.line));
}

/* Coordinates are unsigned: 2^31 and above are out of range, printed signed. */
INSTANTIATE_TEST_SUITE_P(
	Pins, GpioMapNumRefused,
	::testing::Values(
		RefusedPin{ 5, 0, "@GpioMapNum(), Invalid Gpio5_0, must between[5, 32].\n" },
		RefusedPin{ 0, 32, "@GpioMapNum(), Invalid Gpio0_32, must between[5, 32].\n" },
		RefusedPin{ 4294967295u, 0, "@GpioMapNum(), Invalid Gpio-1_0, must between[5, 32].\n" },
		RefusedPin{ 0, 0x80000000u, "@GpioMapNum(), Invalid Gpio0_-2147483648, must between[5, 32].\n" },
		RefusedPin{ 7, 40, "@GpioMapNum(), Invalid Gpio7_40, must between[5, 32].\n" }),
	pinTestName<RefusedPin>);

} // namespace
} // namespace qktest
