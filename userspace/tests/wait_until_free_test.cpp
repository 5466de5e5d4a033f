// SPDX-License-Identifier: MIT
// waitUntilFree() on a file that stands in for the module's events file:
// the claims standing at the start, then the changes, decide. The file
// ends, as the module's never does, so a pin still held gives false at
// the file's end.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/wait_until_free.hpp"

namespace {

using namespace std::chrono_literals;

// Writes event records to a temporary file and checks what waitUntilFree() makes of them. record()
// builds one line of key=value fields; waitOn() puts a case's lines into the fixture's own
// directory and waits on them for pin 3:13, which the lines call GPIO3_13 and GPIO3_B5 (13 = 8 +
// 5). The handle is written in decimal digits after 0x, so it must stay below 10 to read as the
// same number.
std::string record(int seq, const std::string &event, std::uint32_t handle,
		   const std::string &pin, const std::string &bankPin,
		   int held = 0)
{
	return "seq=" + std::to_string(seq) + " event=" + event +
	       " handle=0x" + std::to_string(handle) + " pin=" + pin +
	       " bank_pin=" + bankPin +
	       " owner=audio kind=0 process=p tgid=1 pid=1 mask=0x0 ended=0"
	       " held=" + std::to_string(held) +
	       " time=1700000000.000000000\n";
}

class WaitUntilFree : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string name = (std::filesystem::temp_directory_path() /
				    "qkgpio-wait.XXXXXX")
					   .string();
		// mkdtemp writes the name it chose over the XXXXXX, so dir_ takes the name only
		// afterwards.
		ASSERT_NE(::mkdtemp(name.data()), nullptr);
		dir_ = name;
	}
	void TearDown() override { std::filesystem::remove_all(dir_); }

	bool waitOn(const std::string &events) const
	{
		const std::string path = (dir_ / "events").string();
		// The temporary stream is closed at the end of this statement, so the lines are in the
		// file before the wait opens it. Each call replaces the lines of the case before.
		std::ofstream(path) << events;
		return qkgpio::waitUntilFree({3, 13}, 10s, path);
	}

	std::filesystem::path dir_;
};

TEST_F(WaitUntilFree, ThePinIsFreeWhenEveryClaimOfItEnded)
{
	const std::string audio = record(1, "present", 1, "GPIO3_13", "GPIO3_B5");
	const std::string synced = "seq=1 event=synced\n";
	struct Case {
		const char *what;
		std::string events;
		bool free;
	};
	// A claim cancelled with held=1 keeps the pin until its released record. A later claim under a
	// new handle, 2, takes a freed pin again.
	const Case cases[] = {
		{"no claim", "seq=0 event=synced\n", true},
		{"another pin's claim",
		 record(1, "present", 1, "GPIO2_7", "GPIO2_A7") + synced, true},
		{"still held", audio + synced, false},
		{"cancelled", audio + synced +
				      record(2, "cancelled", 1, "GPIO3_13",
					     "GPIO3_B5"),
		 true},
		{"cancelled while held",
		 audio + synced +
			 record(2, "cancelled", 1, "GPIO3_13", "GPIO3_B5", 1),
		 false},
		{"cancelled while held, then released",
		 audio + synced +
			 record(2, "cancelled", 1, "GPIO3_13", "GPIO3_B5", 1) +
			 record(3, "released", 1, "GPIO3_13", "GPIO3_B5"),
		 true},
		{"cleared", audio + synced +
				    record(2, "cleared", 1, "GPIO3_13",
					   "GPIO3_B5"),
		 true},
		{"forgotten: its line stays requested",
		 audio + synced +
			 record(2, "forgotten", 1, "GPIO3_13", "GPIO3_B5"),
		 false},
		{"claimed again after the cancel",
		 audio + synced +
			 record(2, "cancelled", 1, "GPIO3_13", "GPIO3_B5") +
			 record(3, "claimed", 2, "GPIO3_13", "GPIO3_B5"),
		 false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(waitOn(c.events), c.free) << c.what;
}

TEST_F(WaitUntilFree, AnEventsFileThatCannotBeReadThrows)
{
	// Nothing creates this file in the test's fresh directory.
	EXPECT_THROW(qkgpio::waitUntilFree({3, 13}, 0ms,
					   (dir_ / "none").string()),
		     std::system_error);
}

} // namespace
