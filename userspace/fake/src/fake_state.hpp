// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"
#include "qkgpio/raw.hpp"

namespace qkgpio::testing::detail {

// One claim of the fake registry.
struct FakeRecord {
	std::uint32_t handle = 0;
	Pin pin;
	std::string owner;
	int kind = 0;
	std::string process;
	int tgid = 0;
	int pid = 0;
	std::uint32_t mask = 0;
	// The seq and the wall-clock time of its claimed record.
	std::uint64_t seq = 0;
	std::int64_t timeNs = 0;
	// The operations that hold it; a cancel while held ends it.
	unsigned holds = 0;
	bool ended = false;
};

// One line of the fake controller.
struct FakeLine {
	bool output = false;
	Level driven = Level::low;
	Level pulled = Level::low;
	bool requested = false;
	bool failing = false;
	std::optional<std::vector<Level>> recorded;
};

// The module's registry, lines, pin-mux module and events files, and its
// rules. Every member but the constructor takes the lock itself, or says
// that it wants it held.
struct FakeState {
	~FakeState();

	// One command of the device: the module's result or -errno.
	long ioctl(unsigned long code, void *argument);
	// QK_GPIO_REQUEST of info for a caller of kind: 0 or -EPERM.
	int request(GpioRequestInfo &info, int kind);
	std::string listing() const;
	// A new events file: the read end of its pipe.
	int openEvents();
	FakeRecord *findRecord(std::uint32_t handle);
	FakeLine &line(Pin pin) { return lines[pin.globalLine()]; }
	// Ends the claim of handle: cancelled (or cleared), and, unless held,
	// its line given back. Lock held.
	void end(FakeRecord &record, const char *event);
	// Gives back the line of a record that ended, and forgets it. Lock
	// held.
	void forget(std::uint32_t handle, const char *event);

	mutable std::mutex lock;
	std::vector<FakeRecord> records; // oldest first
	std::uint32_t nextHandle = 1;
	std::uint64_t seq = 0;
	std::array<FakeLine, Pin::lineCount> lines;
	std::set<std::uint32_t> refusedLines;
	std::vector<std::string> log;
	// The write ends of the open events files' pipes.
	std::vector<int> feeds;
	// The changes the feeds are still to lose, and those lost so far.
	std::uint64_t toLose = 0;
	std::uint64_t lostFrom = 0;
	std::uint64_t lost = 0;

private:
	long lineCommand(unsigned long code, GpioValueInfo &info);
	void drive(FakeLine &target, const std::vector<Level> &levels);
	void announce(const char *event, const FakeRecord &record,
		      bool held = false);
	void push(const std::string &text);
	void print();
	void clear();
};

} // namespace qkgpio::testing::detail
