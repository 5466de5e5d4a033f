// SPDX-License-Identifier: MIT
// Two processes send pulse trains on one shared claim at once: each train
// reaches the line whole, a low of at least 2 ms and then its own edges,
// never mixed with the other's.
#include <csignal>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::observe::GpioEvent;
using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::uint32_t audioLine = 109;
constexpr std::int64_t lowPeriodUs = 2000;
constexpr int trainsPerProcess = 40;

struct Sender {
	std::uint32_t count;
	pid_t pid = 0;
};

pid_t startSending(std::uint32_t handle, std::uint32_t count)
{
	const pid_t child = ::fork();
	if (child != 0)
		return child;
	int status = 0;
	{
		const qkgpio::Device device;
		for (int i = 0; i < trainsPerProcess; ++i) {
			GpioValueInfo info{handle, count};
			if (device.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info))
				status = 1;
		}
	}
	::_exit(status);
}

bool isTask(const GpioEvent &event, pid_t pid)
{
	const std::string suffix = format("-%d", pid);
	return event.task.size() > suffix.size() &&
	       event.task.compare(event.task.size() - suffix.size(),
				  suffix.size(), suffix) == 0;
}

class TrainSerial : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (controllerSleeps())
			GTEST_SKIP() << controllerSleepsReason;
	}
};

TEST_F(TrainSerial, TrainsOfTwoProcessesOnOneClaimNeverMix)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	ASSERT_EQ(setDirection(handle, 0x0101), 0);
	qkgpio::observe::GpioTrace trace;
	Sender senders[] = {{3}, {2}};

	for (auto &sender : senders) {
		sender.pid = startSending(handle, sender.count);
		ASSERT_GT(sender.pid, 0);
	}
	for (const auto &sender : senders) {
		int status = 0;
		ASSERT_EQ(::waitpid(sender.pid, &status, 0), sender.pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}

	std::vector<GpioEvent> sets;
	for (const auto &event : trace.events(audioLine))
		if (event.kind == GpioEvent::Kind::setValue)
			sets.push_back(event);
	// Each train: a low by one sender, then 2 * count - 1 edges by the same
	// sender, high first, the first at least 2 ms after the low.
	std::vector<std::string> wrong;
	int trains[2] = {0, 0};
	for (std::size_t i = 0; i < sets.size() && wrong.size() < 5;) {
		const Sender *sender = nullptr;
		for (const auto &candidate : senders)
			if (isTask(sets[i], candidate.pid))
				sender = &candidate;
		if (!sender || sets[i].value != 0) {
			wrong.push_back(format("event %zu by %s starts no train",
					       i, sets[i].task.c_str()));
			++i;
			continue;
		}
		const std::size_t edges = 2 * sender->count - 1;
		for (std::size_t e = 1; e <= edges; ++e) {
			if (i + e >= sets.size() ||
			    !isTask(sets[i + e], sender->pid) ||
			    sets[i + e].value != static_cast<int>(e % 2)) {
				wrong.push_back(format(
					"train at event %zu by %s broken at "
					"edge %zu",
					i, sets[i].task.c_str(), e));
				break;
			}
		}
		if (i + 1 < sets.size() &&
		    sets[i + 1].timeUs - sets[i].timeUs < lowPeriodUs)
			wrong.push_back(format("train at event %zu low for "
					       "less than 2 ms",
					       i));
		trains[sender == &senders[0] ? 0 : 1]++;
		i += edges + 1;
	}

	EXPECT_THAT(wrong, IsEmpty());
	EXPECT_EQ(trains[0], trainsPerProcess);
	EXPECT_EQ(trains[1], trainsPerProcess);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

// Processes killed while their train waits behind another's: each dies at
// once, with the one line of a killed wait (none for a victim killed while
// it sent its own train), and the line's train lock is never left taken,
// so trains go on.
TEST_F(TrainSerial, KilledWaitersDieAndLeaveTheLineFree)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	ASSERT_EQ(setDirection(handle, 0x0101), 0);
	const pid_t steady = startSending(handle, 4);
	ASSERT_GT(steady, 0);

	for (int round = 0; round < 10; ++round) {
		const pid_t victim = startSending(handle, 2);
		ASSERT_GT(victim, 0);
		::usleep(3000 + 700 * round);
		ASSERT_EQ(::kill(victim, SIGKILL), 0);
		int status = 0;
		ASSERT_EQ(::waitpid(victim, &status, 0), victim);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
			<< "round " << round;
	}
	int status = 0;
	ASSERT_EQ(::waitpid(steady, &status, 0), steady);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	const auto lines = kernelLines();
	EXPECT_THAT(lines, SizeIs(::testing::Le(10u)));
	EXPECT_THAT(lines, Each("at QkGpioApi_write(), Killed while the line "
				"was busy: GPIO3_13 <WARNING>!"));

	GpioValueInfo info{handle, 1};
	EXPECT_EQ(device_.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info), 0);
}

} // namespace
} // namespace board
