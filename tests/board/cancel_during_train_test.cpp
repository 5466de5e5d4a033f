// A cancel that arrives while a pulse train sleeps with its hold on the
// record: the train finishes on the line, and the line and the pin-mux
// claim are given back once, when the train's hold drops.
#include <atomic>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::observe::GpioEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t audioLine = 109;
constexpr int attempts = 10;

class CancelDuringTrain : public BoardTest {
protected:
	struct Outcome {
		long trainResult;
		long cancelResult;
		std::vector<std::string> lines;
	};

	// Starts a train of three pulses on a line that is high, and cancels
	// from a second thread once the train's thread sleeps inside the
	// command, as /proc shows: on this kernel without preemption the only
	// sleep of that command is the train's low period. The second thread
	// is already running and has the /proc file open before the train
	// starts, so that it reacts within the 2 ms of that sleep.
	Outcome cancelWhileSleeping(std::uint32_t handle)
	{
		Outcome outcome{};
		std::atomic<bool> ready{false};
		std::atomic<bool> finished{false};
		const std::string trainSyscall =
			"/proc/self/task/" + std::to_string(gettid()) + "/syscall";
		std::thread canceller([&] {
			const qkgpio::base::UniqueFd fd(
				::open(trainSyscall.c_str(), O_RDONLY | O_CLOEXEC));
			ready = true;
			char text[256];
			while (!finished.load()) {
				const ssize_t size =
					::pread(fd.get(), text, sizeof(text) - 1, 0);
				if (size > 0 &&
				    sleepsInTrain(std::string_view(
					    text, static_cast<std::size_t>(size)))) {
					std::uint32_t word = handle;
					outcome.cancelResult = device_.ioctl(
						QK_GPIO_CANCEL_REQUEST, &word);
					break;
				}
			}
		});
		while (!ready.load())
			std::this_thread::yield();
		GpioValueInfo info{handle, 3};
		outcome.trainResult =
			device_.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info);
		finished = true;
		canceller.join();
		outcome.lines = kernelLines();
		return outcome;
	}

	// "/proc/<tid>/syscall" of a task blocked in ioctl(fd, code, ...):
	// "54 0x3 0x4008470b ...", the number of ioctl on ARM EABI first.
	// 5.10's ARM keeps that number only for a traced task and shows 0
	// otherwise; the arguments are there on both.
	static bool sleepsInTrain(std::string_view syscall)
	{
		char code[16];
		std::snprintf(code, sizeof(code), " 0x%lx ",
			      static_cast<unsigned long>(
				      QK_GPIO_WRITE_AUDIO_AMPLIFIER));
		return (syscall.starts_with("54 ") ||
			syscall.starts_with("0 ")) &&
		       syscall.find(code) != std::string_view::npos;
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

		const Outcome outcome = cancelWhileSleeping(handle);
		EXPECT_EQ(outcome.trainResult, 0);
		EXPECT_EQ(outcome.cancelResult, 0);
		if (outcome.cancelResult == 0 && outcome.lines.empty()) {
			// The cancel came after the train: try again.
			continue;
		}

		const std::string dump = dumpLine(
			"GpioRequestMgr_delete()", audioPin, processName(),
			getpid(), static_cast<int>(gettid()), "audio", 0x2,
			handle);
		EXPECT_THAT(outcome.lines,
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
