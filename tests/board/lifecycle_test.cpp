// SPDX-License-Identifier: MIT
// Loading and unloading QkGpio on the board. The runner puts the modules in
// /lib/modules without loading QkGpio; each test starts with QkDemux loaded
// and QkGpio not.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "qkgpio/test/request_record.hpp"
#include "qkgpio/observe/kernel_log.hpp"
#include "qkgpio/qkgpio.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "support/board_gpio.hpp"
#include "support/fail_nth.hpp"
#include "support/gpio_holders.hpp"
#include "support/kernel_api.hpp"
#include "support/kernel_module.hpp"
#include "support/kmemleak.hpp"
#include "support/qkdemux.hpp"
#include "support/files.hpp"

namespace board {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// "@qk_gpio_drv_init()[Compiled: Nov  9 2025 00:12:56] <OK>!"
const std::string stamp =
	R"(\[Compiled: [A-Z][a-z][a-z] [ 123][0-9] [0-9]{4} )"
	R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\])";
const std::string loadedLine = R"(@qk_gpio_drv_init\(\))" + stamp + " <OK>!";
const std::string failedLine =
	R"(@qk_gpio_drv_init\(\))" + stamp + " <Failed>!";

bool deviceExists()
{
	struct stat node {};
	return ::stat("/dev/qk_gpio", &node) == 0;
}

std::string processName()
{
	std::string name = readFile("/proc/self/comm");
	name.erase(name.find_last_not_of('\n') + 1);
	return name;
}

std::string dumpLine(qkgpio::Pin pin, const std::string &owner,
		     std::uint32_t mask, std::uint32_t handle)
{
	return qkgpio::test::dumpLine(
		"GpioRequestMgr_destroy()",
		{pin.group, pin.num, owner, mask, handle, processName(),
		 ::getpid(), static_cast<int>(::gettid())});
}

class Lifecycle : public ::testing::Test {
protected:
	void SetUp() override
	{
		stopPeriodicKmemleakScans();
		duplicate_.ensureUnloaded();
		qkgpio_.ensureUnloaded();
		qkdemux_.ensureLoaded();
		QkDemux::refuseNone();
		QkDemux::clear();
		log_.collect();
	}

	void TearDown() override
	{
		kapi_.ensureUnloaded();
		duplicate_.ensureUnloaded();
		qkdemux_.ensureLoaded();
		qkgpio_.ensureUnloaded();
	}

	const KernelModule qkgpio_{"QkGpio.ko", "QkGpio"};
	const KernelModule qkdemux_{"QkDemux.ko", "QkDemux"};
	const KernelModule duplicate_{"qkgpio_dupdev.ko", "qkgpio_dupdev"};
	const KernelModule kapi_{"qkgpio_kapi.ko", "qkgpio_kapi"};
	qkgpio::observe::KernelLog log_;
};

TEST_F(Lifecycle, LoadRegistersTheDeviceAndLogsTheBuildStamp)
{
	EXPECT_EQ(qkgpio_.load(), 0);

	EXPECT_TRUE(deviceExists());
	EXPECT_THAT(log_.collect(), ElementsAre(MatchesRegex(loadedLine)));
	EXPECT_EQ(qkgpio_.unload(), 0);
	EXPECT_THAT(log_.collect(), ElementsAre("qk_gpio_drv_exit() OK!"));
	EXPECT_FALSE(deviceExists());
}

// The stamp keeps __DATE__'s form on every day of the month: a day of one
// digit is padded with a blank. The runner puts QkGpio built as of these
// dates (SOURCE_DATE_EPOCH, in UTC) beside the module of today's build.
TEST_F(Lifecycle, TheBuildStampHasTheFormOfDateOnEveryDay)
{
	const struct {
		const char *file;
		const char *stamp;
	} builds[] = {
		{"QkGpio-1st.ko", "Jan  1 2027 09:05:07"},
		{"QkGpio-11th.ko", "Dec 11 2026 23:59:59"},
	};

	for (const auto &build : builds) {
		SCOPED_TRACE(build.file);
		const KernelModule stamped{build.file, "QkGpio"};
		ASSERT_EQ(stamped.load(), 0);
		EXPECT_THAT(log_.collect(),
			    ElementsAre(std::string("@qk_gpio_drv_init()[Compiled: ") +
					build.stamp + "] <OK>!"));
		EXPECT_EQ(stamped.unload(), 0);
		log_.collect();
	}
}

TEST_F(Lifecycle, LoadFailsWhenTheDeviceNameIsTaken)
{
	ASSERT_EQ(duplicate_.load(), 0);
	log_.collect();

	EXPECT_EQ(qkgpio_.load(), EPERM) << "the load function returned -1";

	const auto lines = log_.collect();
	EXPECT_THAT(lines, Contains(MatchesRegex(failedLine)));
	EXPECT_THAT(lines, Not(Contains(MatchesRegex(loadedLine))));
	EXPECT_FALSE(qkgpio_.loaded());
	// The node that stands is the other module's, which knows no command.
	const qkgpio::Device other;
	std::uint32_t unused = 0;
	EXPECT_EQ(other.ioctl(QK_GPIO_PRINT, &unused), -ENOTTY);
}

TEST_F(Lifecycle, LoadWithoutQkDemuxIsRefusedByTheKernel)
{
	qkdemux_.ensureUnloaded();
	log_.collect();

	EXPECT_EQ(qkgpio_.load(), ENOENT);

	EXPECT_THAT(log_.collect(),
		    Not(Contains(::testing::HasSubstr("qk_gpio_drv_init"))));
	EXPECT_FALSE(deviceExists());
}

TEST_F(Lifecycle, UnloadWaitsForTheLastClose)
{
	ASSERT_EQ(qkgpio_.load(), 0);
	{
		const qkgpio::Device device;
		EXPECT_EQ(qkgpio_.unload(), EWOULDBLOCK);
		EXPECT_TRUE(qkgpio_.loaded());
	}
	EXPECT_EQ(qkgpio_.unload(), 0);
}

TEST_F(Lifecycle, UnloadWithClaimsStandingGivesBackTheirLines)
{
	ASSERT_EQ(qkgpio_.load(), 0);
	std::uint32_t audio = 0;
	std::uint32_t video = 0;
	{
		const qkgpio::Device device;
		audio = device.claim({3, 13}, "audio", 0x1).detach();
		video = device.claim({1, 8}, "video", 0x2).detach();
	}
	ASSERT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(40u, 109u));
	QkDemux::clear();
	log_.collect();

	EXPECT_EQ(qkgpio_.unload(), 0);

	EXPECT_THAT(log_.collect(),
		    ElementsAre(dumpLine({1, 8}, "video", 0x2, video),
				dumpLine({3, 13}, "audio", 0x1, audio),
				"qk_gpio_drv_exit() OK!"));
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
	const auto released = QkDemux::events();
	ASSERT_EQ(released.size(), 2u);
	EXPECT_TRUE(released[0].cancel);
	EXPECT_TRUE(released[1].cancel);

	// After a reload the lines can be claimed again, by anyone.
	ASSERT_EQ(qkgpio_.load(), 0);
	const qkgpio::Device device;
	device.claim({3, 13}, "radio").cancel();
	device.claim({1, 8}, "radio").cancel();
	EXPECT_THAT(log_.collect(), ElementsAre(MatchesRegex(loadedLine)));
}

// QkGpioApi_init() forgets the claims standing, but their lines stay
// requested until QkGpioApi_destroy() or the unload gives them back, with
// no line in the log for them; after a reload the pin is anyone's.
TEST_F(Lifecycle, WhatInitForgotIsGivenBackByDestroyAndByUnload)
{
	for (const bool destroy : {true, false}) {
		SCOPED_TRACE(destroy ? "destroy" : "unload");
		ASSERT_EQ(qkgpio_.load(), 0);
		ASSERT_EQ(kapi_.load(), 0);
		std::uint32_t audio = 0;
		{
			const qkgpio::Device device;
			audio = device.claim({3, 13}, "audio", 0x1).detach();
		}
		ASSERT_EQ(KernelApi::call("init"), 0);
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    ElementsAre(109u))
			<< "init keeps the line";
		EXPECT_EQ(KernelApi::call("cancel " + std::to_string(audio)),
			  -1)
			<< "the handle names nothing";
		QkDemux::clear();
		log_.collect();

		if (destroy) {
			EXPECT_EQ(KernelApi::call("destroy"), 0);
			EXPECT_THAT(GpioHolders::linesLabelled(
					    "QkGpioApi_request"),
				    IsEmpty());
		}
		EXPECT_EQ(kapi_.unload(), 0);
		EXPECT_EQ(qkgpio_.unload(), 0);

		EXPECT_THAT(log_.collect(), ElementsAre("qk_gpio_drv_exit() OK!"));
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    IsEmpty());
		const auto released = QkDemux::events();
		ASSERT_EQ(released.size(), 1u);
		EXPECT_TRUE(released[0].cancel);

		ASSERT_EQ(qkgpio_.load(), 0);
		{
			const qkgpio::Device device;
			device.claim({3, 13}, "radio").cancel();
		}
		EXPECT_EQ(qkgpio_.unload(), 0);
		log_.collect();
	}
}

// An open events file keeps the module loaded, as an open device does: a
// reader may be waiting in it. An open listing does not.
TEST_F(Lifecycle, UnloadWaitsForTheLastEventsFileOnly)
{
	ASSERT_EQ(qkgpio_.load(), 0);
	{
		const auto listing = qkgpio::base::UniqueFd::open(
			"/proc/driver/qk_gpio/claims", O_RDONLY);
		const auto events = qkgpio::base::UniqueFd::open(
			"/proc/driver/qk_gpio/events", O_RDONLY);
		EXPECT_EQ(qkgpio_.unload(), EWOULDBLOCK);
		EXPECT_TRUE(qkgpio_.loaded());
	}
	const auto listing = qkgpio::base::UniqueFd::open(
		"/proc/driver/qk_gpio/claims", O_RDONLY);
	EXPECT_EQ(qkgpio_.unload(), 0);
	char byte;
	EXPECT_EQ(::read(listing.get(), &byte, 1), -1) << "closed at unload";
	struct stat st {};
	EXPECT_NE(::stat("/proc/driver/qk_gpio", &st), 0);
}

// A load held inside its device's registration, by an open of the other
// module's device (the misc core opens under the lock that registration
// takes), with the events file made already: a reader of it gets ENODEV
// at once, and once the registration goes on and fails, the load fails
// without waiting for anyone. A failed load frees the module whoever
// still holds its files, so the events file opens only once a load has
// succeeded: a reader blocked in it would hold up the load, and a
// poller's entry on its wait queue would outlive the module.
TEST_F(Lifecycle, TheEventsFileOpensOnlyOnceTheLoadIsDone)
{
	const std::string parameters = "/sys/module/qkgpio_dupdev/parameters/";
	ASSERT_EQ(duplicate_.load(), 0);
	writeFile(parameters + "hold_open", "1\n");
	struct sigaction interrupt {};
	struct sigaction saved {};
	interrupt.sa_handler = [](int) {};
	ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &saved), 0);

	std::atomic<pid_t> holder = 0;
	std::thread holding([&] {
		holder = ::gettid();
		EXPECT_EQ(::open("/dev/qk_gpio", O_RDONLY), -1);
		EXPECT_EQ(errno, EINTR);
	});
	while (readFile(parameters + "held_opens") != "1\n")
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	log_.collect();
	std::atomic<int> loaded = -1;
	std::thread loading([&] { loaded = qkgpio_.load(); });

	const std::string events = "/proc/driver/qk_gpio/events";
	int opened;
	while ((opened = ::open(events.c_str(), O_RDONLY)) < 0 &&
	       errno == ENOENT)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(opened, -1);
	EXPECT_EQ(errno, ENODEV);
	if (opened >= 0)
		::close(opened);
	EXPECT_EQ(loaded, -1) << "the load is still held";

	EXPECT_EQ(::syscall(SYS_tgkill, ::getpid(), holder.load(), SIGUSR1), 0);
	holding.join();
	loading.join();
	::sigaction(SIGUSR1, &saved, nullptr);

	EXPECT_EQ(loaded, EPERM) << "the load function returned -1";
	EXPECT_THAT(log_.collect(), Contains(MatchesRegex(failedLine)));
	EXPECT_FALSE(qkgpio_.loaded());
	struct stat st {};
	EXPECT_NE(::stat(events.c_str(), &st), 0);
}

// The module's init, failed at each of its allocations in turn: the load
// fails whole, leaving no device and no file, and the next load works.
// The kernel's loader allocates before the init and after it (the
// module's sysfs, trace events, uevent), and some of its own paths warn
// when they run out: so the count of a whole load is taken first, and the
// sweep goes from the last allocation back to the first of the init,
// which shows as the first failure that the init does not log.
TEST_F(Lifecycle, InitFailsCleanlyAtEachOfItsAllocations)
{
	const FailNth failNth;
	// Opened once: the count is the load's alone.
	const auto file = qkgpio::base::UniqueFd::open("/lib/modules/QkGpio.ko",
						       O_RDONLY);
	const auto load = [&] {
		return ::syscall(SYS_finit_module, file.get(), "", 0) ? errno : 0;
	};
	constexpr unsigned int plenty = 1000000;
	failNth.arm(plenty);
	ASSERT_EQ(load(), 0);
	const unsigned int total = plenty - failNth.remaining();
	failNth.disarm();
	ASSERT_EQ(qkgpio_.unload(), 0);
	log_.collect();

	unsigned int initFailures = 0;
	for (unsigned int nth = total; nth > 0; --nth) {
		failNth.arm(nth);
		const int result = load();
		failNth.disarm();
		const auto lines = log_.collect();
		struct stat st {};
		if (result == 0) {
			EXPECT_THAT(lines, Contains(MatchesRegex(loadedLine)));
			ASSERT_EQ(qkgpio_.unload(), 0);
			log_.collect();
			continue;
		}
		if (!std::any_of(lines.begin(), lines.end(), [](const auto &l) {
			    return l.find("qk_gpio_drv_init") != std::string::npos;
		    }))
			break;
		++initFailures;
		// -1 when the device could not be registered.
		EXPECT_THAT(result, ::testing::AnyOf(ENOMEM, EPERM))
			<< "allocation " << nth;
		EXPECT_THAT(lines, Contains(MatchesRegex(failedLine)));
		EXPECT_FALSE(qkgpio_.loaded());
		EXPECT_FALSE(deviceExists());
		EXPECT_NE(::stat("/proc/driver/qk_gpio", &st), 0);
	}
	EXPECT_GE(initFailures, 3u) << "the directory, its files, the device";
	ASSERT_EQ(load(), 0);
	EXPECT_TRUE(deviceExists());
}

} // namespace
} // namespace board
