// SPDX-License-Identifier: GPL-2.0
/*
 * qk-host-bench [REPEAT]: the instructions that QkGpio's hot paths execute
 * on the simulated kernel, counted by callgrind (run it through counts.sh).
 * Each operation runs REPEAT times (default 100) between a reset and a dump
 * of the counts named after the operation; nothing else is counted. The counts include
 * the simulated kernel's services, which stay the same from one build of
 * the module to the next, so a slower hot path shows as a larger count.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include "kernel_sim.h"
#include "module_api.h"

namespace {

int repeat = 100;
constexpr u32 lineCount = QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP;
constexpr const char *owner = "bench";

GpioRequestInfo requestOf(u32 line)
{
	GpioRequestInfo info{};

	info.group = line / QK_GPIO_LINES_PER_GROUP;
	info.num = line % QK_GPIO_LINES_PER_GROUP;
	std::memcpy(info.aOwnerName, owner, std::strlen(owner));
	return info;
}

u32 claim(u32 line)
{
	GpioRequestInfo info = requestOf(line);

	if (QkGpioApi_request(&info, 0) != 0)
		throw std::runtime_error("cannot claim line " +
					 std::to_string(line));
	return info.handle;
}

void expect(bool holds, const char *what)
{
	if (!holds)
		throw std::runtime_error(std::string(what) + " failed");
}

// Counts `repeat` runs of `operation` under `name`.
void count(const char *name, const std::function<void()> &operation)
{
	CALLGRIND_ZERO_STATS;
	CALLGRIND_START_INSTRUMENTATION;
	for (int i = 0; i < repeat; ++i)
		operation();
	CALLGRIND_STOP_INSTRUMENTATION;
	CALLGRIND_DUMP_STATS_AT(name);
}

void run()
{
	qksim::KernelSim &k = qksim::sim();

	QkGpioApi_init();
	GpioRequestMgr_init();
	k.reset();

	// One record: line 0, an output.
	const u32 first = claim(0);
	expect(QkGpioApi_setDirection(first, 1, 0) == 0, "setDirection");
	count("read, 1 record", [&] {
		expect(QkGpioApi_read(first) == 0, "read");
	});
	count("write, 1 record", [&] {
		expect(QkGpioApi_write(first, 0) == 0, "write");
	});
	// The control device's commands, from a record in user memory.
	const std::uintptr_t record = k.user.map(sizeof(GpioValueInfo));
	k.user.store(record, GpioValueInfo{first, 0});
	count("ioctl READ, 1 record", [&] {
		expect(qk_gpio_ioctl(nullptr, QK_GPIO_READ, record) == 0,
		       "ioctl READ");
	});
	count("ioctl WRITE, 1 record", [&] {
		expect(qk_gpio_ioctl(nullptr, QK_GPIO_WRITE, record) == 0,
		       "ioctl WRITE");
	});
	GpioRequestInfo again = requestOf(0);
	count("find, 1 record", [&] {
		expect(QkGpioApi_request(&again, 0) == 0 &&
			       again.handle == first,
		       "request of a claimed pin");
	});
	count("request+cancel, 1 record", [&] {
		GpioRequestInfo info = requestOf(lineCount - 1);
		expect(QkGpioApi_request(&info, 0) == 0, "request");
		expect(QkGpioApi_cancelRequest(info.handle) == 0, "cancel");
	});

	// 160 records; the first is the oldest.
	u32 newest = first;
	for (u32 line = 1; line < lineCount; ++line)
		newest = claim(line);
	count("read, 160 records, oldest", [&] {
		expect(QkGpioApi_read(first) == 0, "read");
	});
	count("read, 160 records, newest", [&] {
		expect(QkGpioApi_read(newest) == 0, "read");
	});
	count("write, 160 records, oldest", [&] {
		expect(QkGpioApi_write(first, 0) == 0, "write");
	});
	count("find, 160 records, oldest", [&] {
		expect(QkGpioApi_request(&again, 0) == 0 &&
			       again.handle == first,
		       "request of a claimed pin");
	});

	GpioClaim_clear();
	if (!k.violations.take().empty())
		throw std::runtime_error("the simulated kernel saw a fault");
}

} // namespace

int main(int argc, char **argv)
{
	try {
		if (argc > 1 && (repeat = std::atoi(argv[1])) < 1)
			throw std::invalid_argument("not a count: " +
						    std::string(argv[1]));
		run();
	} catch (const std::exception &error) {
		std::fprintf(stderr, "qk-host-bench: %s\n", error.what());
		return 1;
	}
	return 0;
}
