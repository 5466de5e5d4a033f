// SPDX-License-Identifier: MIT
// Names that callers give reach the log escaped, so that a newline or an
// escape byte in them cannot forge or garble kernel log lines; QkDemux
// still receives the raw bytes.
#include <gmock/gmock.h>

#include <sys/prctl.h>

#include "support/board_test.hpp"
#include "support/child_process.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A newline, an escape byte and another control byte; the log writes each
// as \xHH, and QkDemux's own log as %*pE shows them.
const std::string rawName = "au\ndio\x1b\x01";
const std::string escapedName = R"(au\x0adio\x1b\x01)";
const std::string demuxEscapedName = R"(au\ndio\e\001)";

class EscapedNames : public BoardTest {};

TEST_F(EscapedNames, OwnerNameInDumpAndConflictLinesRawToQkDemux)
{
	const std::uint32_t handle = claim(audioPin, rawName, 0x3);
	device_.print();
	GpioRequestInfo other = requestInfo(audioPin, "dsp");
	device_.ioctl(QK_GPIO_REQUEST, &other);

	const auto lines = kernelLines();
	EXPECT_THAT(lines, Contains(dumpLine("GpioRequestMgr_destroy()",
					     audioPin, escapedName, 0x3,
					     handle)));
	EXPECT_THAT(lines, Contains("@GpioRequestMgr_find(), Conflict, "
				    "Gpio3_13, OwnerName(Old vs New):" +
				    escapedName + " vs dsp"));
	const auto events = QkDemux::events();
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", rawName, 0x3));
	EXPECT_EQ(events[0].owner, demuxEscapedName);
}

TEST_F(EscapedNames, TaskNameInDumpLines)
{
	const int status = runInChild([] {
		::prctl(PR_SET_NAME, "qk\ntask\x1b", 0, 0, 0);
		const qkgpio::Device device;
		GpioRequestInfo info = requestInfo(audioPin, "audio");
		return device.ioctl(QK_GPIO_REQUEST, &info) == 0 ? 0 : 1;
	});
	ASSERT_EQ(status, 0);
	kernelLines();

	device_.print();

	EXPECT_THAT(kernelLines(),
		    Contains(HasSubstr(R"(, process:qk\x0atask\x1b, tgid:)")));
}

} // namespace
} // namespace board
