// SPDX-License-Identifier: MIT
// qkgpio-demo: a short session with QkGpio on the board, all through the
// control device. It claims the audio amplifier's control line, selects
// amplifier mode 3 with a pulse train, and shows what the kernel logged and
// what the line did.
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "claim_text.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/observe/observe.hpp"
#include "qkgpio/qkgpio.hpp"
#include "scenario.hpp"

namespace {

using qkgpio::Claim;
using qkgpio::Device;
using qkgpio::Direction;
using qkgpio::Level;
using qkgpio::Pin;
using qkgpio::base::hex;
using qkgpio::demo::Scenario;

// Takes one claim from grant to cancel on a single Device, with each step run by Scenario, which
// reports a refusal as an outcome instead of ending the run. The claim sits in an optional outside
// the steps, because later lambdas use what the first one made. The kernel log is collected after
// each step, while the trace is read only around the pulse train. The exit status combines the
// steps' outcomes with the number of rising edges drawn.
constexpr Pin amplifierPin{3, 13};
constexpr std::uint32_t amplifierMode = 3;
constexpr std::uint32_t demuxCtrlMask = 0x1;

int runScenario()
{
	const Device device;
	qkgpio::observe::KernelLog log;
	qkgpio::observe::GpioTrace trace;
	Scenario scenario(std::cout, log);
	std::optional<Claim> claim;
	std::vector<qkgpio::observe::GpioEvent> train;

	std::cout << "QkGpio on the emulated board: the audio amplifier line "
		  << amplifierPin.muxName() << " (group " << amplifierPin.group
		  << ", line " << amplifierPin.num << ", global line "
		  << amplifierPin.globalLine() << ")\n";

	scenario.step("claim " + amplifierPin.muxName() + " for owner audio",
		      Scenario::Expect::success, [&] {
			      claim.emplace(device.claim(amplifierPin, "audio",
							 demuxCtrlMask));
			      return "granted, handle " + hex(claim->handle());
		      });
	// A refused step returns normally, so the empty optional is what tells that the claim failed;
	// the steps below dereference it.
	if (!claim) {
		std::cout << "\nno claim, nothing more to show\n";
		return 1;
	}
	scenario.step("make it an output driven low", Scenario::Expect::success,
		      [&] {
			      claim->setDirection(Direction::output, Level::low);
			      return "direction " +
				     std::string(toString(claim->direction()));
		      });
	scenario.step("send the amplifier pulses for mode " +
			      std::to_string(amplifierMode),
		      Scenario::Expect::success, [&] {
			      // Cleared first so that changes traced by earlier steps do not count as part of
			      // the train.
			      trace.clear();
			      claim->sendAmplifierPulses(amplifierMode);
			      train = trace.events(amplifierPin.globalLine());
			      return std::to_string(train.size()) +
				     " level changes traced";
		      });
	scenario.step("read it back", Scenario::Expect::success, [&] {
		return "the line reads " + std::string(toString(claim->read()));
	});
	scenario.step("list the registry (QK_GPIO_PRINT)",
		      Scenario::Expect::success, [&] {
			      device.print();
			      return std::string("listed to the kernel log");
		      });
	scenario.step("list the claims (qkgpio list)", Scenario::Expect::success,
		      [&] { return qkgpio::tool::claimTable(device.claims()); });
	// The audio claim still stands here, so this step must come before the cancel; a grant would
	// count as the unexpected outcome.
	scenario.step("a second owner, radio, asks for the same pin",
		      Scenario::Expect::refusal, [&] {
			      const Claim other =
				      device.claim(amplifierPin, "radio");
			      return "granted, handle " + hex(other.handle());
		      });
	scenario.step("cancel the audio claim", Scenario::Expect::success,
		      [&] {
			      claim->cancel();
			      return std::string("cancelled");
		      });

	const qkgpio::observe::TimingDiagram diagram(train);
	std::cout << "\nPulse train for mode " << amplifierMode << " on "
		  << amplifierPin.lineName() << ", from the gpio trace events ("
		  << diagram.risingEdges() << " rising edges):\n"
		  << diagram.render();

	// For mode 3 the diagram must show three rising edges; another count fails the run even when
	// each step went as expected.
	const bool ok = scenario.allAsExpected() &&
			diagram.risingEdges() == static_cast<int>(amplifierMode);
	std::cout << "\nscenario " << (ok ? "done" : "FAILED") << '\n';
	return ok ? 0 : 1;
}

} // namespace

int main()
{
	// Catches what is thrown outside a step, such as while the device is opened, and exceptions
	// from a step that Scenario does not take for a refusal.
	try {
		return runScenario();
	} catch (const std::exception &error) {
		std::cerr << "qkgpio-demo: " << error.what() << '\n';
		return 1;
	}
}
