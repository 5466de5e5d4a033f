// SPDX-License-Identifier: MIT
#include "board_test.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include "support/files.hpp"
#include "support/kmemleak.hpp"
#include "support/qkdemux.hpp"
#include "qkgpio/test/request_record.hpp"

namespace board {

// The order matters. Clearing the device can itself cause pin-mux releases and kernel lines, so
// the QkDemux record is emptied after it and the log is read up last.
void BoardTest::SetUp()
{
	stopPeriodicKmemleakScans();
	device_.clear();
	QkDemux::refuseNone();
	QkDemux::clear();
	log_.collect();
}

// Drops the refusals and claims a test left behind, even if it stopped halfway.
void BoardTest::TearDown()
{
	QkDemux::refuseNone();
	device_.clear();
}

GpioRequestInfo BoardTest::requestInfo(qkgpio::Pin pin,
				       const std::string &owner,
				       std::uint32_t mask)
{
	return qkgpio::test::requestInfo(pin.group, pin.num, owner, mask);
}

// A refused request marks the test failed but does not stop it; the caller then goes on with
// whatever handle the record holds.
std::uint32_t BoardTest::claim(qkgpio::Pin pin, const std::string &owner,
			       std::uint32_t mask)
{
	GpioRequestInfo info = requestInfo(pin, owner, mask);
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), 0)
		<< "request of " << pin.lineName() << " for " << owner;
	return info.handle;
}

// Hands back the raw result unchecked, so tests can also expect errors.
long BoardTest::setDirection(std::uint32_t handle, std::uint32_t value)
{
	GpioValueInfo info{handle, value};
	return device_.ioctl(QK_GPIO_DIRECTION_SET, &info);
}

std::string BoardTest::dumpLine(const std::string &tag, qkgpio::Pin pin,
				const std::string &owner, std::uint32_t mask,
				std::uint32_t handle)
{
	// The pid here is the thread's id and the tgid the process's, so call this on the thread that
	// made the claim.
	return dumpLine(tag, pin, processName(), ::getpid(),
			static_cast<int>(::syscall(SYS_gettid)), owner, mask,
			handle);
}

std::string BoardTest::dumpLine(const std::string &tag, qkgpio::Pin pin,
				const std::string &process, int tgid, int pid,
				const std::string &owner, std::uint32_t mask,
				std::uint32_t handle)
{
	return qkgpio::test::dumpLine(tag, {pin.group, pin.num, owner, mask,
					    handle, process, tgid, pid});
}

std::string BoardTest::processName()
{
	std::string name = readFile("/proc/self/comm");
	// The kernel ends the name with a newline, which would break the comparison.
	name.erase(name.find_last_not_of('\n') + 1);
	return name;
}

} // namespace board
