// SPDX-License-Identifier: MIT
// A cancel that arrives while a pulse train sleeps with its hold on the
// record: the train finishes on the line, and the line and the pin-mux
// claim are given back once, when the train's hold drops.
#include <unistd.h>

#include <gmock/gmock.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"
#include "support/train_cancel.hpp"

namespace board {
namespace {

using qkgpio::observe::GpioEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t audioLine = 109;
constexpr int attempts = 10;

class CancelDuringTrain : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (controllerSleeps())
			GTEST_SKIP() << controllerSleepsReason;
	}
};

TEST_F(CancelDuringTrain, TrainFinishesAndTheLineIsReleasedOnceAfterIt)
{
	for (int attempt = 0; attempt < attempts; ++attempt) {
		const std::uint32_t handle = claim(audioPin, "audio", 0x2);
		ASSERT_EQ(setDirection(handle, 0x0101), 0);
		QkDemux::clear();
		kernelLines();
		qkgpio::observe::GpioTrace trace;

		const TrainCancel outcome = cancelDuringTrain(device_, handle);
		const auto lines = kernelLines();
		EXPECT_EQ(outcome.trainResult, 0);
		EXPECT_EQ(outcome.cancelResult, 0);
		if (outcome.cancelResult == 0 && lines.empty()) {
			// The cancel came after the train: try again.
			continue;
		}

		const std::string dump = dumpLine(
			"GpioRequestMgr_delete()", audioPin, processName(),
			getpid(), static_cast<int>(gettid()), "audio", 0x2,
			handle);
		EXPECT_THAT(lines,
			    ElementsAre("at GpioRequestMgr_delete() Failed, "
					"ReqNode is Busy.",
					dump));

		int rising = 0;
		std::vector<GpioEvent> sets;
		for (const auto &event : trace.events(audioLine))
			if (event.kind == GpioEvent::Kind::setValue)
				sets.push_back(event);
		for (std::size_t i = 1; i < sets.size(); ++i)
			rising += sets[i - 1].value == 0 && sets[i].value != 0;
		EXPECT_EQ(rising, 3) << "the train ran to its end";
		EXPECT_EQ(BoardGpio::line(audioLine).level, 1);

		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    IsEmpty());
		const auto events = QkDemux::events();
		ASSERT_EQ(events.size(), 1u) << "released exactly once";
		EXPECT_TRUE(events[0].cancel);
		EXPECT_EQ(events[0].raw,
			  QkDemux::record("GPIO3_B5", "audio", 0x2));

		// The ended claim is gone for every operation.
		std::uint32_t word = handle;
		EXPECT_EQ(device_.ioctl(QK_GPIO_CANCEL_REQUEST, &word), -EPERM);
		EXPECT_THAT(kernelLines(),
			    ElementsAre(format("at QkGpioApi_cancelRequest() "
					       "Gpio is not Occupied, handle: "
					       "0x%X!",
					       handle)));
		EXPECT_THAT(QkDemux::events(), ::testing::SizeIs(1));
		device_.print();
		EXPECT_THAT(kernelLines(), IsEmpty());
		claim(audioPin, "radio");
		return;
	}
	FAIL() << "no cancel met the train's sleep in " << attempts
	       << " attempts";
}

} // namespace
} // namespace board
