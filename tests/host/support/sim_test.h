// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "kernel_sim.h"
#include "module_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qktest {

inline constexpr const char *moduleLabel = qksim::GpioController::moduleLabel;

/* A request record as a caller fills it in; @owner may fill all 16 bytes. */
GpioRequestInfo requestInfo(u32 group, u32 num, std::string_view owner,
			    u32 mask = 0, u32 handle = 0);

std::string strprintf(const char *fmt, ...)
	__attribute__((__format__(printf, 1, 2)));

/* A claim as a record dump shows it. */
struct DumpedClaim {
	u32 group;
	u32 num;
	std::string owner;
	u32 mask;
	u32 handle;
	std::string process = std::string(qksim::Tasks::defaultComm);
	int tgid = qksim::Tasks::defaultTgid;
	int pid = qksim::Tasks::defaultPid;
};

/* The line GpioRequestNode_print writes for @claim under @tag. */
std::string dumpLine(std::string_view tag, const DumpedClaim &claim);

/* A test name for a pin given as (group, num), e.g. "Group3Line13". */
template <typename Pin>
std::string pinTestName(const ::testing::TestParamInfo<Pin> &info)
{
	return "Group" + std::to_string(info.param.group) + "Line" +
	       std::to_string(info.param.num);
}

/* A test name for a parameter that has a name of its own. */
template <typename Named>
std::string namedTestName(const ::testing::TestParamInfo<Named> &info)
{
	return info.param.name;
}

/* A test name for a 32-bit value, in hexadecimal. */
std::string hexTestName(const ::testing::TestParamInfo<u32> &info);

/* The global line number of a pin, worked out independently. */
constexpr unsigned int lineOf(u32 group, u32 num)
{
	return group * 32 + num;
}

/*
 * Each test starts on a freshly booted simulated kernel with the registry
 * initialised, and fails for every fault the simulation detected.
 */
class SimTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	/* A claim that must succeed; returns its handle. */
	u32 claim(u32 group, u32 num, std::string_view owner, int isKernel = 0,
		  u32 mask = 0);
	/* The record of a claim, peeked at with a hold taken and dropped. */
	GpioRequestNode *record(u32 handle);
	int busyCount(GpioRequestNode *node) const;
	/* Makes a claim's line an output driving @level. */
	void makeOutput(u32 handle, int level);
	/* The lines that GpioRequestNode_dumpAll() adds to the log now. */
	std::vector<std::string> registryDump();

	std::vector<std::string> log() const { return k.log.lines(); }

	qksim::KernelSim &k = qksim::sim();
};

} // namespace qktest
