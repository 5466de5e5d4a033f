// SPDX-License-Identifier: GPL-2.0
#include "sim_test.h"

#include "qkgpio/test/request_record.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qktest {

// Supports tests that drive the module against the simulated kernel. SetUp() initialises the
// module's registry and then resets the simulator; TearDown() runs pending retires and turns
// leftover CPU state and violations into test failures. The helpers between them build requests,
// make claims and capture log output.
GpioRequestInfo requestInfo(u32 group, u32 num, std::string_view owner,
			    u32 mask, u32 handle)
{
	return qkgpio::test::requestInfo(group, num, owner, mask, handle);
}

std::string strprintf(const char *fmt, ...)
{
	// Longer text is cut to 511 characters plus the terminator.
	char text[512];
	va_list args;

	va_start(args, fmt);
	std::vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	return text;
}

std::string hexTestName(const ::testing::TestParamInfo<u32> &info)
{
	return strprintf("0x%X", info.param);
}

std::string dumpLine(std::string_view tag, const DumpedClaim &claim)
{
	return qkgpio::test::dumpLine(tag, {claim.group, claim.num, claim.owner,
					    claim.mask, claim.handle,
					    claim.process, claim.tgid,
					    claim.pid}) +
	       "\n";
}

void SimTest::SetUp()
{
	/* As the module's load does, once. */
	static const bool eventsKept = (GpioClaimEvents_init(), true);

	/*
	 * End the last test's claims as unload does, forgotten ones
	 * included, while their memory is still live: the store's lists
	 * must not point into the heap that the reset frees.
	 */
	(void)eventsKept;
	QkGpioApi_destroy();
	QkGpioApi_init();
	GpioRequestMgr_init();
	k.reset();
}

void SimTest::TearDown()
{
	/* The kernel's worker catches up before the checks. */
	qktest_runRetires();
	if (k.cpu.ownedByCaller())
		ADD_FAILURE() << "the test ended with interrupts masked or a "
				 "spinlock held";
	for (const auto &violation : k.violations.take())
		ADD_FAILURE() << violation;
}

u32 SimTest::claim(u32 group, u32 num, std::string_view owner, int isKernel,
		   u32 mask)
{
	GpioRequestInfo info = requestInfo(group, num, owner, mask);

	// A failed claim marks the test as failed but does not stop it.
	EXPECT_EQ(QkGpioApi_request(&info, isKernel), 0)
		<< "claim of GPIO" << group << "_" << num << " for " << owner;
	return info.handle;
}

GpioRequestNode *SimTest::record(u32 handle)
{
	GpioRequestNode *node = GpioClaim_get(handle);

	if (node)
		GpioClaim_put(node);
	// The hold is already dropped, so the pointer is usable only while something else keeps the
	// record alive.
	return node;
}

int SimTest::busyCount(GpioRequestNode *node) const
{
	/* The registry's own hold is no operation's. */
	return refcount_read(&node->holds) - !GpioRequestMgr_isEnded(node);
}

void SimTest::makeOutput(u32 handle, int level)
{
	// A failed assertion leaves only this helper; the calling test goes on.
	ASSERT_EQ(QkGpioApi_setDirection(handle, 1, level), 0);
}

std::vector<std::string> SimTest::registryDump()
{
	const std::size_t before = k.log.lines().size();

	GpioRequestNode_dumpAll();
	auto lines = k.log.lines();
	return { lines.begin() + before, lines.end() };
}

} // namespace qktest
