// SPDX-License-Identifier: GPL-2.0
/*
 * The trace events: one per outcome that a kernel engineer follows, each
 * with the claim's handle, pin, owner and caller kind.
 */
#include "sim_test.h"

#include <functional>

namespace qktest {
namespace {

using ::testing::ElementsAre;

// Checks the trace lines that requests, pulse trains, cancels, retires and one-shot setters leave
// in the simulated kernel's journal. The fixture hands out just the lines added since its last
// call, so each check covers the steps between two calls of events(), and event() builds the text
// to compare with. Refusals share one parameterized test whose table gives the preparation and the
// expected answer; the other tests follow claims from request to retire, and one setter.
class TraceEvents : public SimTest {
protected:
	/* The events since the last call, as the simulated kernel keeps them. */
	std::vector<std::string> events()
	{
		std::vector<std::string> found;
		const auto entries = k.journal.entries();

		for (std::size_t i = seen; i < entries.size(); i++)
			if (entries[i].service == qksim::Service::trace)
				found.push_back(entries[i].detail);
		// Also steps past the entries of other services, so the next call starts at the journal's
		// present end.
		seen = entries.size();
		return found;
	}

	std::size_t seen = 0;
};

std::string event(const char *name, u32 handle, const char *pin,
		  const char *owner, int kind, int value, int extra = 0)
{
	return strprintf("%s handle=0x%X pin=%s owner=%s kind=%d value=%d "
			 "extra=%d", name, handle, pin, owner, kind, value,
			 extra);
}

// The caller sees result, while outcome and extra appear only in the trace line: a pin held by
// another owner returns -1 but traces extra=-16.
struct Outcome {
	const char *name;
	std::function<void(qksim::KernelSim &)> setUp;
	u32 group;
	int result;
	int outcome;
	int extra;
};

class RequestOutcome : public TraceEvents,
		       public ::testing::WithParamInterface<Outcome> {};

/* A refused request's event tells why, with the handle it was given. */
TEST_P(RequestOutcome, IsTracedWithItsReason)
{
	const Outcome outcome = GetParam();
	outcome.setUp(k);
	// Drops what setUp traced, such as the grant to the other owner, so that only the refusal is
	// left to compare.
	events();
	GpioRequestInfo info = requestInfo(outcome.group, 13, "radio", 0, 9);

	EXPECT_EQ(QkGpioApi_request(&info, 3), outcome.result);

	const std::string pin = strprintf("GPIO%u_13", outcome.group);
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_request", 9, pin.c_str(),
						"radio", 3, outcome.outcome,
						outcome.extra)));
}

INSTANTIATE_TEST_SUITE_P(
	Refusals, RequestOutcome,
	::testing::Values(
		Outcome{ "PinMux", [](auto &k) { k.demux.answerRequests(-1); },
			 3, -1, QK_GPIO_REFUSED_PINMUX, 0 },
		Outcome{ "HeldByAnotherOwner",
			 [](auto &) {
				 GpioRequestInfo other =
					 requestInfo(3, 13, "audio");
				 ASSERT_EQ(QkGpioApi_request(&other, 0), 0);
			 },
			 3, -1, QK_GPIO_REFUSED_HELD, -16 },
		Outcome{ "LineBusy",
			 [](auto &k) { k.gpio.claimElsewhere(109, "other"); },
			 3, -1, QK_GPIO_REFUSED_BUSY, -16 },
		Outcome{ "OutOfRange", [](auto &) {}, 7, -1,
			 QK_GPIO_REFUSED_RANGE, 0 },
		Outcome{ "NoMemory", [](auto &k) { k.heap.failNext(); }, 3, -12,
			 QK_GPIO_REFUSED_NOMEM, 0 }),
	namedTestName<Outcome>);

TEST_F(TraceEvents, AClaimsLifeFromRequestToRetire)
{
	const u32 handle = claim(3, 13, "amp");
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_request", handle,
						"GPIO3_13", "amp", 0,
						QK_GPIO_GRANTED)));
	// Owner names match whatever their case, so this joins the standing claim; its event shows the
	// name as written here, while later events keep the first one.
	EXPECT_EQ(claim(3, 13, "AMP"), handle);
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_request", handle,
						"GPIO3_13", "AMP", 0,
						QK_GPIO_SHARED)));

	makeOutput(handle, 0);
	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), 0);
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_train", handle,
						"GPIO3_13", "amp", 0, 3)));

	// This hold keeps the claim from retiring at the cancel, whose event then has value 1. The
	// retire is traced once the hold is dropped and the retires have run.
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_cancel", handle,
						"GPIO3_13", "amp", 0, 1)));
	GpioClaim_put(held);
	qktest_runRetires();
	EXPECT_THAT(events(), ElementsAre(event("qk_gpio_retire", handle,
						"GPIO3_13", "amp", 0, 0)));

	// With no hold, the cancel has value 0 and the retire follows within the same call.
	const u32 led = claim(0, 1, "led");
	events();
	ASSERT_EQ(QkGpioApi_cancelRequest(led), 0);
	EXPECT_THAT(events(),
		    ElementsAre(event("qk_gpio_cancel", led, "GPIO0_1", "led", 0, 0),
				event("qk_gpio_retire", led, "GPIO0_1", "led", 0, 0)));
}

TEST_F(TraceEvents, AOneShotSetterTracesItsClaimAndItsResult)
{
	EXPECT_EQ(QkGpioApi_setHigh("amp", 2, 4, 0), 0);

	const auto traced = events();
	// Stops the test before traced[3] could be read past the end; the setter's own event comes
	// last.
	ASSERT_EQ(traced.size(), 4u);
	EXPECT_EQ(traced[3], event("qk_gpio_setter", qktest_lastHandle(),
				   "GPIO2_4", "amp", 1, 1, 0));
}

} // namespace
} // namespace qktest
