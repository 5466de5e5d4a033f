// SPDX-License-Identifier: MIT
// The module's rules as a qkgpio::Device shows them, on the board: the
// cases that qkgpio-fake's host tests run against the fake too, so that
// the fake keeps to the module (qkgpio/test/device_rules.hpp).
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/test/device_rules.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using qkgpio::Pin;

class DeviceRules
	: public BoardTest,
	  public ::testing::WithParamInterface<qkgpio::test::DeviceRulesCase> {
};

TEST_P(DeviceRules, HoldOnTheBoard)
{
	qkgpio::test::DeviceRulesBench bench;
	bench.device = [] { return qkgpio::Device(); };
	bench.output = [](Pin pin) {
		return BoardGpio::line(pin.globalLine()).output;
	};
	bench.level = [](Pin pin) {
		return BoardGpio::line(pin.globalLine()).level;
	};
	bench.refusePinMux = [](Pin pin) {
		QkDemux::refusePin(pin.muxName(), -EBUSY);
	};
	bench.failQueries = [](Pin pin, bool fail) {
		BoardGpio::fail(pin.globalLine(), fail ? EIO : 0);
	};
	bench.watch = [] { return qkgpio::ClaimWatcher(); };
	bench.pulses = !controllerSleeps();
	GetParam().check(bench);
}

INSTANTIATE_TEST_SUITE_P(
	Board, DeviceRules, ::testing::ValuesIn(qkgpio::test::deviceRulesCases),
	[](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace board
