// SPDX-License-Identifier: GPL-2.0
/*
 * Bad input: pins out of range, owners that conflict, unknown handles. Each
 * gets its result and log lines and leaves the registry, the lines and the
 * heap as they were.
 */
#include "sim_test.h"

#include "qkgpio/test/out_of_range_pins.hpp"

#include <functional>

namespace qktest {
namespace {

using ::testing::ElementsAreArray;

// One bad call with what it must return and log. The handles exist only once the test has made its
// claims, so call and lines are functions that receive them instead of fixed values.
struct BadInput {
	const char *name;
	std::function<int(u32 freed)> call;
	int result;
	// Gives the exact log lines in order, each with its line end.
	std::function<std::vector<std::string>(u32 standing, u32 freed)> lines;
};

std::vector<std::string> one(std::string line)
{
	return { std::move(line) };
}

// The handle in the local record is dropped, as these requests are expected to fail.
int request(u32 group, u32 num, std::string_view owner)
{
	GpioRequestInfo info = requestInfo(group, num, owner);

	return QkGpioApi_request(&info, 0);
}

// Pins passed to outOfRangeLine() must be in the outOfRangePins table: for others it returns null,
// from which no string can be made. Refused calls return -1, but a read or direction query returns
// 2.
const BadInput badInputs[] = {
	{ "RequestGroupFive", [](u32) { return request(5, 0, "audio"); }, -1,
	  [](u32, u32) { return one(qkgpio::test::outOfRangeLine(5, 0)); } },
	{ "RequestLine32EmptyOwner", [](u32) { return request(0, 32, ""); }, -1,
	  [](u32, u32) { return one(qkgpio::test::outOfRangeLine(0, 32)); } },
	{ "RequestHugeGroupLongOwner",
	  [](u32) { return request(4294967295u, 0, "sixteen-chars-xy"); }, -1,
	  [](u32, u32) { return one(qkgpio::test::outOfRangeLine(0xFFFFFFFF, 0)); } },
	{ "RequestOtherOwner", [](u32) { return request(3, 13, "radio"); }, -1,
	  [](u32 standing, u32) {
		  // The owner conflicts with the standing claim of GPIO3_13. The lookup logs the conflict
		  // and the old record, then the request reports -16, although its caller gets -1.
		  return std::vector<std::string>{
			  "@GpioRequestMgr_find(), Conflict, Gpio3_13, "
			  "OwnerName(Old vs New):audio vs radio\n",
			  dumpLine("GpioRequestMgr_find()", { 3, 13, "audio", 0, standing }),
			  "at QkGpioApi_request() gpio_request() Failed: GPIO3_13, res: -16!\n"
		  };
	  } },
	{ "CancelZero", [](u32) { return QkGpioApi_cancelRequest(0); }, -1,
	  [](u32, u32) { return one("at QkGpioApi_cancelRequest() Gpio is not Occupied, handle: 0x0!\n"); } },
	{ "CancelFreed", [](u32 freed) { return QkGpioApi_cancelRequest(freed); }, -1,
	  [](u32, u32 freed) {
		  return one(strprintf("at QkGpioApi_cancelRequest() Gpio is not Occupied, "
				       "handle: 0x%X!\n", freed));
	  } },
	{ "CancelNeverGiven", [](u32) { return QkGpioApi_cancelRequest(0xC0FFEE); }, -1,
	  [](u32, u32) { return one("at QkGpioApi_cancelRequest() Gpio is not Occupied, handle: 0xC0FFEE!\n"); } },
	{ "ReadZero", [](u32) { return QkGpioApi_read(0); }, 2,
	  [](u32, u32) { return one("at QkGpioApi_read() Gpio is not Occupied <Error>, handle: 0x0!\n"); } },
	{ "SetDirectionFreed", [](u32 freed) { return QkGpioApi_setDirection(freed, 1, 1); }, -1,
	  [](u32, u32 freed) {
		  return one(strprintf("at QkGpioApi_setDirection() Gpio is not Occupied "
				       "<Error>, handle: 0x%X!\n", freed));
	  } },
	{ "GetDirectionNeverGiven", [](u32) { return QkGpioApi_getDirection(0xABCDEF01); }, 2,
	  [](u32, u32) { return one("at QkGpioApi_getDirection() Gpio is not Occupied, handle: 0xABCDEF01!\n"); } },
	{ "WriteFreed", [](u32 freed) { return QkGpioApi_write(freed, 1); }, -1,
	  [](u32, u32 freed) {
		  return one(strprintf("at QkGpioApi_write() Gpio is not Occupied <Error>, "
				       "handle: 0x%X!\n", freed));
	  } },
	{ "AmplifierZero", [](u32) { return QkGpioApi_writeAudioAmplifier(0, 4); }, -1,
	  [](u32, u32) { return one("at QkGpioApi_write() Gpio is not Occupied <Error>, handle: 0x0!\n"); } },
};

class BadInputs : public SimTest,
		  public ::testing::WithParamInterface<BadInput> {};

// Makes one standing and one cancelled claim, notes the state, makes the bad call and compares.
TEST_P(BadInputs, LeaveRegistryLinesAndHeapAsTheyWere)
{
	const BadInput &bad = GetParam();
	const u32 standing = claim(3, 13, "audio");
	const u32 freed = claim(1, 1, "gone");
	ASSERT_EQ(QkGpioApi_cancelRequest(freed), 0);
	const auto registry = registryDump();
	const auto lines = k.gpio.requestedLines();
	const auto live = k.heap.liveCount();
	// The cancel in the setup has already released one pin-mux claim, so the count is compared
	// with this value and not with zero.
	const auto cancels = k.demux.cancels().size();
	// Cleared last, so that only lines of the bad call are compared.
	k.log.clear();

	EXPECT_EQ(bad.call(freed), bad.result);

	EXPECT_THAT(log(), ElementsAreArray(bad.lines(standing, freed)));
	EXPECT_EQ(k.gpio.requestedLines(), lines);
	EXPECT_EQ(k.heap.liveCount(), live);
	// Releases are compared, not requests: a pin out of range is claimed from QkDemux before the
	// mapper refuses it, and that claim stays.
	EXPECT_EQ(k.demux.cancels().size(), cancels);
	// Dumped after the log was compared, so that lines it may print can't disturb that check.
	EXPECT_EQ(registryDump(), registry);
	// A hold left behind would delay the release of the line when the claim is cancelled later.
	EXPECT_EQ(busyCount(record(standing)), 0);
}

// The row's name becomes part of the test name, so it must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Inputs, BadInputs, ::testing::ValuesIn(badInputs),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qktest
