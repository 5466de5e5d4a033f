// SPDX-License-Identifier: MIT
// qkboard-init: PID 1 of the emulated board. It mounts the kernel's file
// systems, loads the modules it is told to, runs one program, reports its
// exit status on the console and powers the board off.

#include <chrono>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/reboot.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "boot_parameters.hpp"
#include "filesystems.hpp"
#include "kernel_log.hpp"
#include "kernel_module.hpp"
#include "kmemleak.hpp"
#include "program.hpp"
#include "qkgpio/base/unique_fd.hpp"

using qkgpio::base::UniqueFd;

namespace {

// The init's own failure, as distinct from the program's status.
constexpr int setupFailure = 125;

// A console of its own keeps the program's output apart from the kernel's
// messages. Its device may still be on its way when the init starts.
UniqueFd programOutput(const std::optional<std::string> &device)
{
	using namespace std::chrono_literals;
	const auto deadline = std::chrono::steady_clock::now() + 5s;

	if (!device)
		return UniqueFd(::dup(STDOUT_FILENO));
	while (::access(device->c_str(), F_OK) != 0 &&
	       std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(10ms);
	return UniqueFd::open(*device, O_WRONLY | O_NOCTTY);
}

int runBoard(const board::init::KernelLog &log)
{
	const auto parameters =
		board::init::BootParameters::fromFile("/proc/cmdline");

	board::init::quietFailslab();
	for (const std::string &module : parameters.modules())
		board::init::loadModule(
			module, parameters.moduleParameters(
					module.substr(0, module.rfind(".ko"))));

	if (!parameters.program())
		throw std::runtime_error("no program given (qk.run=)");
	const UniqueFd output = programOutput(parameters.output());
	log.line("running " + *parameters.program());
	const board::init::Program program(*parameters.program(),
					   parameters.arguments());
	const int status = parameters.interactive() && parameters.output() ?
		program.runOnTerminal(*parameters.output()) :
		program.run(output.get());
	// Whatever the program wrote reaches the host before power-off.
	::tcdrain(output.get());

	if (parameters.kmemleak())
		board::init::reportKmemleak(log);
	return status;
}

[[noreturn]] void powerOff(const board::init::KernelLog &log, int status)
{
	log.line("exit status " + std::to_string(status));
	::sync();
	::reboot(RB_POWER_OFF);
	for (;;)
		::pause();
}

} // namespace

int main()
{
	try {
		board::init::mountFilesystems();
	} catch (const std::exception &e) {
		const board::init::KernelLog console;

		console.line(std::string("error: ") + e.what());
		powerOff(console, setupFailure);
	}

	const board::init::KernelLog log;
	try {
		powerOff(log, runBoard(log));
	} catch (const std::exception &e) {
		log.line(std::string("error: ") + e.what());
		powerOff(log, setupFailure);
	}
}
