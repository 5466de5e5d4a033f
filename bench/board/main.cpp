// qkgpio-bench: how long the device's commands take on the board, as a
// process sees them. Prints the median and the 99th percentile of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qkgpio/qkgpio.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void measure(const std::string &name, int rounds,
	     const std::function<void()> &command)
{
	std::vector<double> micros;
	micros.reserve(static_cast<std::size_t>(rounds));
	for (int i = 0; i < rounds; ++i) {
		const auto start = Clock::now();
		command();
		const std::chrono::duration<double, std::micro> took =
			Clock::now() - start;
		micros.push_back(took.count());
	}
	std::sort(micros.begin(), micros.end());
	const auto at = [&](double share) {
		return micros[static_cast<std::size_t>(
			share * static_cast<double>(micros.size() - 1))];
	};
	std::printf("%-34s %6d rounds  median %9.1f us  p99 %9.1f us\n",
		    name.c_str(), rounds, at(0.5), at(0.99));
}

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
	try {
		const qkgpio::Device device;
		const qkgpio::Pin pin{3, 13};

		measure("request + cancel", rounds, [&] {
			device.claim(pin, "bench").cancel();
		});
		const qkgpio::Claim claim = device.claim(pin, "bench");
		const auto handle = claim.handle();
		measure("request of a standing claim", rounds, [&] {
			(void)device.claim(pin, "bench").release();
		});
		claim.setDirection(qkgpio::Direction::output);
		measure("QK_GPIO_DIRECTION_GET", rounds,
			[&] { (void)device.direction(handle); });
		measure("QK_GPIO_DIRECTION_SET", rounds, [&] {
			device.setDirection(handle, qkgpio::Direction::output);
		});
		measure("QK_GPIO_READ", rounds, [&] { (void)device.read(handle); });
		measure("QK_GPIO_WRITE", rounds,
			[&] { device.write(handle, qkgpio::Level::high); });
		measure("QK_GPIO_WRITE_AUDIO_AMPLIFIER 0", rounds,
			[&] { device.sendAmplifierPulses(handle, 0); });
		measure("QK_GPIO_WRITE_AUDIO_AMPLIFIER 4", rounds / 5 + 1,
			[&] { device.sendAmplifierPulses(handle, 4); });
		GpioValueInfo unknown{0, 0};
		measure("unrecognised code", rounds,
			[&] { (void)device.ioctl(0xC0204701, &unknown); });
	} catch (const std::exception &error) {
		std::fprintf(stderr, "qkgpio-bench: %s\n", error.what());
		return 1;
	}
	return 0;
}
