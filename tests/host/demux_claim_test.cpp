// SPDX-License-Identifier: GPL-2.0
/* The 40-byte pin-mux claim record, as QkDemux receives it. */
#include "sim_test.h"

#include <array>
#include <cstring>

namespace qktest {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

using ClaimBytes = std::array<std::uint8_t, 40>;

/* Pin name at 0 (20 bytes), owner at 20 (16 bytes), mask at 36, zeros elsewhere. */
ClaimBytes claimRecord(std::string_view pin, std::string_view owner, u32 mask)
{
	// All zeros at first, so comparing whole records also checks the padding: any byte left behind
	// a name shows up as a difference.
	ClaimBytes bytes{};

	std::memcpy(bytes.data(), pin.data(), pin.size());
	// Copies no terminator; the zero after the name is already there. The owner must fit in the 16
	// bytes before the mask, since nothing here checks its length.
	std::memcpy(bytes.data() + 20, owner.data(), owner.size());
	// Lowest byte first: 0x80000001 becomes 01 00 00 80 at offsets 36 to 39.
	for (int i = 0; i < 4; i++)
		bytes[36 + i] = (mask >> (8 * i)) & 0xff;
	return bytes;
}

// The expected name is built from group mod 5, a letter for num / 8 and the digit num mod 8. For 3
// and 13 that is 13 / 8 = 1, so B, and 13 mod 8 = 5: GPIO3_B5. The group counts as unsigned, so
// 4294967295 gives 0.
struct PinCase {
	u32 group;
	u32 num;
	const char *pinName;
};

class DemuxPinName : public SimTest,
		     public ::testing::WithParamInterface<PinCase> {};

TEST_P(DemuxPinName, ClaimAndReleaseNameThePinAlike)
{
	const PinCase pin = GetParam();
	GpioRequestInfo info = requestInfo(pin.group, pin.num, "audio", 0x1);

	EXPECT_EQ(GpioDemux_demux(&info, 0), 0);
	EXPECT_EQ(GpioDemux_cancelDemux(&info), 0);

	const auto calls = k.demux.calls();
	ASSERT_THAT(calls, SizeIs(2));
	EXPECT_EQ(calls[0].bytes, claimRecord(pin.pinName, "audio", 0x1));
	EXPECT_EQ(calls[1].kind, qksim::DemuxCall::Kind::cancel);
	// The release must carry the very bytes of the claim, owner and mask included.
	EXPECT_EQ(calls[1].bytes, calls[0].bytes);
	EXPECT_THAT(log(), IsEmpty());
}

/* Out of range, the same arithmetic: group mod 5, bank letter past 'D'. */
INSTANTIATE_TEST_SUITE_P(Pins, DemuxPinName,
			 ::testing::Values(PinCase{ 3, 13, "GPIO3_B5" },
					   PinCase{ 0, 0, "GPIO0_A0" },
					   PinCase{ 0, 7, "GPIO0_A7" },
					   PinCase{ 0, 8, "GPIO0_B0" },
					   PinCase{ 1, 8, "GPIO1_B0" },
					   PinCase{ 2, 23, "GPIO2_C7" },
					   PinCase{ 4, 31, "GPIO4_D7" },
					   PinCase{ 7, 0, "GPIO2_A0" },
					   PinCase{ 5, 0, "GPIO0_A0" },
					   PinCase{ 4294967295u, 0, "GPIO0_A0" },
					   PinCase{ 3, 32, "GPIO3_E0" },
					   PinCase{ 3, 40, "GPIO3_F0" }),
			 pinTestName<PinCase>);

struct OwnerCase {
	const char *name;
	// A view with its own length can hold a zero byte: the last case passes 14 bytes, of which
	// only the "ab" before the zero is the name.
	std::string_view given;
	const char *claimed;
};

class DemuxOwnerName : public SimTest,
		       public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(DemuxOwnerName, EndsWithinItsFieldAndIsCopiedUnchanged)
{
	const OwnerCase owner = GetParam();
	GpioRequestInfo info = requestInfo(3, 13, owner.given, 0x1);

	GpioDemux_demux(&info, 0);
	GpioDemux_cancelDemux(&info);

	// The field has 16 bytes and the last is kept for the terminator, so the 16 characters of
	// "sixteen-chars-xy" lose their y.
	EXPECT_EQ(info.aOwnerName[15], '\0');
	const auto calls = k.demux.calls();
	ASSERT_THAT(calls, SizeIs(2));
	EXPECT_EQ(calls[0].bytes, claimRecord("GPIO3_B5", owner.claimed, 0x1));
	EXPECT_EQ(calls[1].bytes, calls[0].bytes);
}

INSTANTIATE_TEST_SUITE_P(
	Owners, DemuxOwnerName,
	::testing::Values(OwnerCase{ "Lower", "audio", "audio" },
			  OwnerCase{ "Mixed", "Audio", "Audio" },
			  OwnerCase{ "Upper", "AUDIO", "AUDIO" },
			  OwnerCase{ "Empty", "", "QkGpio_Demux" },
			  OwnerCase{ "Fifteen", "fifteen-chars-x", "fifteen-chars-x" },
			  OwnerCase{ "Sixteen", "sixteen-chars-xy", "sixteen-chars-x" },
			  OwnerCase{ "BytesBehindTheEnd", { "ab\0left-behind", 14 }, "ab" }),
	namedTestName<OwnerCase>);

struct PassedOn {
	u32 mask;
	// Not reduced to 0 or 1: the cases 7 and -3 must arrive as they are.
	int isKernel;
};

class DemuxPassesOn : public SimTest,
		      public ::testing::WithParamInterface<PassedOn> {};

TEST_P(DemuxPassesOn, MaskAndCallerKindUnchanged)
{
	const PassedOn given = GetParam();
	GpioRequestInfo info = requestInfo(1, 2, "radio", given.mask);

	GpioDemux_demux(&info, given.isKernel);

	const auto requests = k.demux.requests();
	ASSERT_THAT(requests, SizeIs(1));
	EXPECT_EQ(requests[0].bytes,
		  claimRecord("GPIO1_A2", "radio", given.mask));
	EXPECT_EQ(requests[0].isKernel, given.isKernel);
}

INSTANTIATE_TEST_SUITE_P(Values, DemuxPassesOn,
			 ::testing::Values(PassedOn{ 0, 0 },
					   PassedOn{ 0xFFFFFFFFu, 1 },
					   PassedOn{ 0x80000001u, 7 },
					   PassedOn{ 0x1, -3 }));

class DemuxClaim : public SimTest {};

TEST_F(DemuxClaim, AnswersComeBackUnchanged)
{
	GpioRequestInfo info = requestInfo(0, 1, "audio");

	for (int answer : { 0, 1, -1, -16 }) {
		k.demux.answerRequests(answer);
		EXPECT_EQ(GpioDemux_demux(&info, 0), answer);
	}
	// Differs from each request answer above, so a cancel that returned a remembered one would
	// fail.
	k.demux.answerCancels(5);
	EXPECT_EQ(GpioDemux_cancelDemux(&info), 5);
}

} // namespace
} // namespace qktest
