// SPDX-License-Identifier: MIT
// An application's test on QkGpio's fake: the code under test takes a
// qkgpio::Device, and the fake's controls show what it did. Exits 0 when
// the fake answered as the module does.
#include <cstdio>
#include <vector>

#include <qkgpio/qkgpio.hpp>
#include <qkgpio/testing/fake_module.hpp>

namespace {

// The code under test: the amplifier's mode, selected by pin and owner.
void selectMode(const qkgpio::Device &device, unsigned mode)
{
	device.sendAmplifierPulses(qkgpio::Pin::parse("GPIO3_B5"), "audio",
				   mode);
}

} // namespace

int main()
{
	const qkgpio::Pin amp = qkgpio::Pin::parse("GPIO3_B5");
	qkgpio::testing::FakeModule module;
	module.recordLevels(amp);
	const qkgpio::Claim radio = module.device().claim(amp, "radio");
	try {
		selectMode(module.device(), 2);
		std::puts("a pin that radio holds was not refused");
		return 1;
	} catch (const qkgpio::Refused &refused) {
		std::printf("refused: %s\n", refused.what());
	}
	module.device().cancel(radio.handle());
	selectMode(module.device(), 2);
	// The input line made an output driving low, then the train of 2:
	// low, high, low, and high at its end.
	const auto L = qkgpio::Level::low;
	const auto H = qkgpio::Level::high;
	const auto levels = module.levelsSet(amp);
	const bool ok = levels == std::vector<qkgpio::Level>{L, L, H, L, H} &&
			module.device().claims().empty();
	std::printf("%zu levels, %s\n", levels.size(), ok ? "ok" : "wrong");
	return ok ? 0 : 1;
}
