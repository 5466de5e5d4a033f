// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "sim_test.h"

#include "qkgpio/test/format_cases.hpp"

namespace qktest {

/* The fixture of the tests that make the claims of the format corpus. */
class CorpusClaims : public SimTest {
protected:
	/*
	 * Makes the claim of a corpus case: its handle, pin, owner, kind and
	 * mask, by a task of its process name and ids.
	 */
	u32 claimAs(const qkgpio::test::FormatCase &c)
	{
		const u32 handle = static_cast<u32>(c.number("handle"));

		k.tasks.setCurrent(c.bytes("process"),
				   static_cast<pid_t>(c.number("pid")),
				   static_cast<pid_t>(c.number("tgid")));
		qktest_setLastHandle(handle - 1);
		EXPECT_EQ(claim(static_cast<u32>(c.number("group")),
				static_cast<u32>(c.number("num")),
				c.bytes("owner"),
				static_cast<int>(c.number("kind")),
				static_cast<u32>(c.number("mask"))),
			  handle);
		return handle;
	}
};

} // namespace qktest
