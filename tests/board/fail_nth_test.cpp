// SPDX-License-Identifier: MIT
// Every allocation of each path failed in turn, with the kernel's fault
// injection by count (/proc/thread-self/fail-nth): the 1st, the 2nd, ...
// until the call succeeds. Each failure must end the call with its
// documented result and leave nothing half made; the call after it works.
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "qkgpio/base/unique_fd.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/fail_nth.hpp"
#include "support/files.hpp"
#include "support/gpio_holders.hpp"
#include "support/kernel_api.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string listingPath = "/proc/driver/qk_gpio/claims";
const std::string eventsPath = "/proc/driver/qk_gpio/events";
const std::string kernelCallPath = "/sys/kernel/debug/qkgpio-kapi/call";
const std::string kmallocFailed =
	"at QkGpioApi_request() kmalloc Failed: GPIO3_13!";
const std::string lineRefused =
	"at QkGpioApi_request() gpio_request() Failed: GPIO3_13, res: -12!";

class FailNthAllocation : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (!slabFaultInjection())
			GTEST_SKIP() << noSlabFaultInjectionReason;
		failNth_.emplace();
		QkDemux::clearTally();
	}

	// Nothing of a claim of the audio pin stands: no claim, no line,
	// every pin-mux claim since the last clearTally() given back.
	void expectNothingStands()
	{
		for (const auto &claim : device_.claims())
			EXPECT_NE(claim.pin, audioPin) << "a claim stands";
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    ::testing::Not(::testing::Contains(109u)));
		const auto tally = QkDemux::tally();
		EXPECT_EQ(tally.claims - tally.refused, tally.releases)
			<< "pin-mux claims left";
	}

	// A request that ran out of memory: -12 and the record's line, or
	// -1 and the GPIO library's line when it was the library's memory.
	static void expectRefusedForMemory(long result,
					   const std::vector<std::string> &lines)
	{
		if (result == -ENOMEM)
			EXPECT_THAT(lines, ElementsAre(kmallocFailed));
		else
			EXPECT_THAT(std::make_pair(result, lines),
				    ::testing::Pair(-1, ElementsAre(lineRefused)));
	}

	static void nothing() {}

	// A request of the audio pin through the device, and its cancel if
	// granted: the request's result.
	long requestAndCancel()
	{
		GpioRequestInfo info = requestInfo(audioPin, "audio");
		const long result = device_.ioctl(QK_GPIO_REQUEST, &info);
		if (result == 0)
			device_.cancel(info.handle);
		return result;
	}

	std::optional<FailNth> failNth_;
};

TEST_F(FailNthAllocation, RequestThroughTheDevice)
{
	QkDemux::clearTally();
	const unsigned int runs = failNth_->sweep<long>(
		nothing,
		[&] { return requestAndCancel(); },
		[&](bool failed, const long &result) {
			const auto lines = kernelLines();
			if (!failed || result == 0) {
				EXPECT_EQ(result, 0);
				EXPECT_THAT(lines, IsEmpty());
			} else {
				expectRefusedForMemory(result, lines);
			}
			expectNothingStands();
		});
	EXPECT_GT(runs, 1u) << "a request allocates";
}

TEST_F(FailNthAllocation, RequestByAKernelCaller)
{
	const auto call = qkgpio::base::UniqueFd::open(kernelCallPath, O_RDWR);
	QkDemux::clearTally();
	const std::string command = "request 3 13 audio 0 1\n";
	const unsigned int runs = failNth_->sweep<std::string>(
		nothing,
		[&] {
			const ssize_t written = ::pwrite(call.get(), command.data(),
							 command.size(), 0);
			if (written != static_cast<ssize_t>(command.size()))
				return "write failed, errno " +
				       std::to_string(errno);
			char answer[128] = {};
			const ssize_t size =
				::pread(call.get(), answer, sizeof(answer) - 1, 0);
			return size > 0 ? std::string(answer) :
					  "read failed, errno " +
						  std::to_string(errno);
		},
		[&](bool failed, const std::string &answer) {
			const auto lines = kernelLines();
			unsigned int handle = 0;
			int result = 1;
			if (std::sscanf(answer.c_str(), "result=%d handle=0x%X",
					&result, &handle) == 2 &&
			    result == 0) {
				EXPECT_THAT(lines, IsEmpty());
				EXPECT_EQ(KernelApi::call(
						  format("cancel 0x%X", handle)),
					  0);
			} else if (answer.starts_with("write failed")) {
				// The write itself ran out before it got to the
				// module.
				EXPECT_TRUE(failed);
				EXPECT_THAT(lines, IsEmpty());
			} else {
				EXPECT_TRUE(failed) << answer;
				expectRefusedForMemory(result, lines);
			}
			expectNothingStands();
		});
	EXPECT_GT(runs, 1u) << "a request allocates";
}

// Cancel, clear and print cannot fail for want of memory: each still does
// all of its work.
TEST_F(FailNthAllocation, CancelClearAndPrintDoTheirWork)
{
	std::uint32_t handle = 0;
	failNth_->sweep<long>(
		[&] {
			handle = claim(audioPin, "audio");
			kernelLines();
		},
		[&] {
			std::uint32_t word = handle;
			return device_.ioctl(QK_GPIO_CANCEL_REQUEST, &word);
		},
		[&](bool, const long &result) {
			EXPECT_EQ(result, 0);
			EXPECT_THAT(kernelLines(), IsEmpty());
			expectNothingStands();
		});
	failNth_->sweep<long>(
		[&] {
			claim(audioPin, "audio");
			claim({1, 4}, "video");
			kernelLines();
		},
		[&] {
			std::uint32_t unused = 0;
			return device_.ioctl(QK_GPIO_CLEAR, &unused);
		},
		[&](bool, const long &result) {
			EXPECT_EQ(result, 0);
			EXPECT_THAT(kernelLines(), IsEmpty());
			EXPECT_THAT(device_.claims(), IsEmpty());
			expectNothingStands();
		});
	handle = claim(audioPin, "audio");
	const auto dump = dumpLine("GpioRequestMgr_destroy()", audioPin,
				   "audio", 0, handle);
	failNth_->sweep<long>(
		nothing,
		[&] {
			std::uint32_t unused = 0;
			return device_.ioctl(QK_GPIO_PRINT, &unused);
		},
		[&](bool, const long &result) {
			EXPECT_EQ(result, 0);
			EXPECT_THAT(kernelLines(), ElementsAre(dump));
		});
}

// The listing's open and read fail with ENOMEM or give the whole listing;
// the next reader is not disturbed either way.
TEST_F(FailNthAllocation, ListingOpenAndRead)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	const std::string whole = readFile(listingPath);
	ASSERT_TRUE(whole.starts_with(format("handle=0x%X ", handle)));
	const unsigned int runs = failNth_->sweep<std::string>(
		nothing,
		[&] {
			const int fd = ::open(listingPath.c_str(), O_RDONLY);
			if (fd < 0)
				return "open: " + std::to_string(errno);
			char buffer[4096];
			const ssize_t size = ::read(fd, buffer, sizeof(buffer));
			const int error = errno;
			::close(fd);
			if (size < 0)
				return "read: " + std::to_string(error);
			return std::string(buffer, static_cast<std::size_t>(size));
		},
		[&](bool failed, const std::string &text) {
			if (!failed)
				EXPECT_EQ(text, whole);
			else
				EXPECT_THAT(text,
					    AnyOf(whole,
						  "open: " + std::to_string(ENOMEM),
						  "read: " + std::to_string(ENOMEM)));
			EXPECT_EQ(readFile(listingPath), whole);
		});
	EXPECT_GT(runs, 1u) << "a listing allocates";
	EXPECT_THAT(kernelLines(), IsEmpty());
}

// The events file's open fails with ENOMEM or starts with the claims
// standing; a request made while a file is open fails or succeeds as it
// would without one, and the file tells exactly what happened.
TEST_F(FailNthAllocation, EventsOpenAndAChangeWhileOpen)
{
	const std::uint32_t handle = claim({1, 4}, "video");
	unsigned int runs = failNth_->sweep<std::string>(
		nothing,
		[&] {
			const int fd = ::open(eventsPath.c_str(),
					      O_RDONLY | O_NONBLOCK);
			if (fd < 0)
				return "open: " + std::to_string(errno);
			char buffer[4096];
			const ssize_t size = ::read(fd, buffer, sizeof(buffer));
			::close(fd);
			return size > 0 ? std::string(buffer,
						      static_cast<std::size_t>(size)) :
					  "read: " + std::to_string(errno);
		},
		[&](bool failed, const std::string &text) {
			if (failed && text.starts_with("open: ")) {
				EXPECT_EQ(text, "open: " + std::to_string(ENOMEM));
				return;
			}
			EXPECT_THAT(text, ::testing::MatchesRegex(format(
					    "seq=[0-9]+ event=present handle=0x%X "
					    "pin=GPIO1_4 .*\nseq=[0-9]+ event=synced\n",
					    handle)));
		});

	const auto events = qkgpio::base::UniqueFd::open(eventsPath,
							  O_RDONLY | O_NONBLOCK);
	char buffer[4096];
	ASSERT_GT(::read(events.get(), buffer, sizeof(buffer)), 0);
	EXPECT_GT(runs, 1u) << "an events file allocates";
	QkDemux::clearTally();
	runs = failNth_->sweep<long>(
		nothing,
		[&] { return requestAndCancel(); },
		[&](bool, const long &result) {
			EXPECT_THAT(result, AnyOf(0, -1, -ENOMEM));
			const ssize_t size =
				::read(events.get(), buffer, sizeof(buffer));
			const std::string text =
				size > 0 ? std::string(buffer,
						       static_cast<std::size_t>(size)) :
					   "";
			if (result == 0)
				EXPECT_THAT(text, ::testing::MatchesRegex(
						    "seq=[0-9]+ event=claimed .*\n"
						    "seq=[0-9]+ event=cancelled .*\n"));
			else
				EXPECT_EQ(text, "") << "nothing was claimed";
			kernelLines();
			expectNothingStands();
		});
	EXPECT_GT(runs, 1u) << "a request allocates";
	device_.cancel(handle);
}

} // namespace
} // namespace board
