// qkboard-init: PID 1 of the emulated board. It mounts the kernel's file
// systems, loads the modules it is told to, runs one program, reports its
// exit status on the console and powers the board off.

#include <exception>
#include <stdexcept>
#include <fcntl.h>
#include <string>
#include <sys/reboot.h>
#include <termios.h>
#include <unistd.h>

#include "boot_parameters.hpp"
#include "filesystems.hpp"
#include "kernel_log.hpp"
#include "kernel_module.hpp"
#include "kmemleak.hpp"
#include "program.hpp"
#include "unique_fd.hpp"

namespace {

// The init's own failure, as distinct from the program's status.
constexpr int setupFailure = 125;

// The program writes to the board's second console when the runner gave it
// one, so that its output stays apart from the kernel's messages.
qkboard::UniqueFd programOutput()
{
	try {
		return qkboard::UniqueFd::open("/dev/hvc0", O_WRONLY | O_NOCTTY);
	} catch (const std::exception &) {
		return qkboard::UniqueFd(::dup(STDOUT_FILENO));
	}
}

int runBoard(const qkboard::KernelLog &log)
{
	const auto parameters =
		qkboard::BootParameters::fromFile("/proc/cmdline");

	qkboard::quietFailslab();
	for (const std::string &module : parameters.modules())
		qkboard::loadModule(module);

	if (!parameters.program())
		throw std::runtime_error("no program given (qk.run=)");
	const qkboard::UniqueFd output = programOutput();
	log.line("running " + *parameters.program());
	const int status = qkboard::Program(*parameters.program(),
					    parameters.arguments())
				   .run(output.get());
	// Whatever the program wrote reaches the host before power-off.
	::tcdrain(output.get());

	if (parameters.kmemleak())
		qkboard::reportKmemleak(log);
	return status;
}

[[noreturn]] void powerOff(const qkboard::KernelLog &log, int status)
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
		qkboard::mountFilesystems();
	} catch (const std::exception &e) {
		const qkboard::KernelLog console;

		console.line(std::string("error: ") + e.what());
		powerOff(console, setupFailure);
	}

	const qkboard::KernelLog log;
	try {
		powerOff(log, runBoard(log));
	} catch (const std::exception &e) {
		log.line(std::string("error: ") + e.what());
		powerOff(log, setupFailure);
	}
}
