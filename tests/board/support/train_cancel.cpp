// SPDX-License-Identifier: MIT
#include "train_cancel.hpp"

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board {
namespace {

constexpr long notSent = 1;

// "/proc/<tid>/syscall" of a task blocked in ioctl(fd, code, ...):
// "54 0x3 0x4008470b ...", the number of ioctl on ARM EABI first.
// 5.10's ARM keeps that number only for a traced task and shows 0
// otherwise; the arguments are there on both.
bool sleepsInTrain(std::string_view syscall)
{
	char code[16];
	std::snprintf(code, sizeof(code), " 0x%lx ",
		      static_cast<unsigned long>(QK_GPIO_WRITE_AUDIO_AMPLIFIER));
	return (syscall.starts_with("54 ") || syscall.starts_with("0 ")) &&
	       syscall.find(code) != std::string_view::npos;
}

} // namespace

TrainCancel cancelDuringTrain(const qkgpio::Device &device,
			      std::uint32_t handle, std::uint32_t count)
{
	TrainCancel outcome{1, notSent};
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
				outcome.cancelResult = device.ioctl(
					QK_GPIO_CANCEL_REQUEST, &word);
				break;
			}
		}
	});
	while (!ready.load())
		std::this_thread::yield();
	GpioValueInfo info{handle, count};
	outcome.trainResult = device.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info);
	finished = true;
	canceller.join();
	// The train was over before the canceller saw it: cancel after it.
	if (outcome.cancelResult == notSent) {
		std::uint32_t word = handle;
		outcome.cancelResult = device.ioctl(QK_GPIO_CANCEL_REQUEST, &word);
	}
	return outcome;
}

} // namespace board
