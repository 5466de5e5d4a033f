// SPDX-License-Identifier: MIT
// qkgpio-bench: what QkGpio's calls cost on the board, against the least
// work each could do (the reference device qkboard_limit.ko) and against the
// GPIO character device. Prints one table; asserts nothing. The one-shot
// setter, which only kernel callers reach, is called through
// qkbench_setter.ko.
//
//   qkgpio-bench [ROUNDS [CALLS]]   (default 100 rounds of 100 calls)
//   qkgpio-bench --parallel [ROUNDS [CALLS]]   (default 20 rounds of 10000)
//   qkgpio-bench --edges [ROUNDS [EDGES]]   (default 10 rounds of 200)
//
// Every round runs every figure once, CALLS calls in a row, so that a drift
// of the host hits all figures alike; ratios are of medians of this run.
// The masked stretches are one sample per round; the pulse train's is left
// out on a kernel without the irqs-off tracer (Debian's).
//
// --parallel needs two processors online (the smp kernels): it gives the
// calls per second of two processes reading at once, each pinned to a
// processor of its own, against one process alone, for QkGpio and for the
// reference device; CALLS is per process.
//
// --edges gives QkGpio's edge watch against the character device's edge
// events: latency from the edge to the reader's return from read(2), and
// the highest rate with nothing lost (edge_figures.hpp). It is the one mode
// that runs on a controller that sleeps.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/gpio.h>

#include "bench/board/kmod/qkbench_setter.h"
#include "board/limit/qkboard_limit.h"
#include "claims.hpp"
#include "edge_figures.hpp"
#include "figures.hpp"
#include "gpio_chip.hpp"
#include "irqsoff_tracer.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/qkgpio.hpp"
#include "reader_processes.hpp"
#include "samples.hpp"
#include "support/kernel_module.hpp"
#include "support/stretch_probe.hpp"

namespace {

using bench::Figure;
using bench::timeCalls;

// The lines of GPIO3 (global 96 + offset) that the figures use.
constexpr std::uint32_t benchGroup = 3;
constexpr std::uint32_t claimOffset = 13;     // QkGpio's standing claim
constexpr std::uint32_t limitOffset = 14;     // qkboard_limit.ko's line
constexpr std::uint32_t cdevOffset = 15;      // the character device's line
constexpr std::uint32_t churnOffset = 12;     // request and release
// The parallel readers' second claim, on another bank.
constexpr std::uint32_t secondLine = 2 * QK_GPIO_LINES_PER_GROUP + 13;
constexpr std::uint32_t lineCount =
	QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP;

const board::KernelModule limitModule{"qkboard_limit.ko", "qkboard_limit"};
const board::KernelModule setterModule{"qkbench_setter.ko", "qkbench_setter"};

void check(long result, const char *what)
{
	if (result < 0)
		throw std::runtime_error(std::string(what) + " failed: " +
					 std::to_string(result));
}

std::uint32_t globalLine(std::uint32_t offset)
{
	return benchGroup * QK_GPIO_LINES_PER_GROUP + offset;
}

void run(int rounds, int calls)
{
	const qkgpio::Device device;
	const bench::GpioChip chip("GPIO" + std::to_string(benchGroup));
	bench::Claims claims(device);
	const std::vector<std::uint32_t> keepFree = {
		globalLine(limitOffset), globalLine(cdevOffset),
		globalLine(churnOffset)};
	setterModule.ensureLoaded();
	const auto setterDevice = qkgpio::base::UniqueFd::open(
		"/dev/" QKBENCH_SETTER_DEVICE, O_RDWR | O_CLOEXEC);

	bench::Figures perCall;
	Figure &read1 = perCall.add("READ, 1 claim", "limit READ");
	Figure &limitRead = perCall.add("limit READ");
	Figure &write = perCall.add("WRITE", "limit WRITE + direction check");
	Figure &limitWriteChecked = perCall.add("limit WRITE + direction check");
	Figure &limitWrite = perCall.add("limit WRITE");
	Figure &getValues = perCall.add("cdev GET_VALUES", "limit READ");
	Figure &setValues = perCall.add("cdev SET_VALUES", "limit WRITE");
	Figure &requestCancel =
		perCall.add("REQUEST+CANCEL", "cdev line request+release");
	Figure &requestCancelWatched = perCall.add(
		"REQUEST+CANCEL, 4 events files open", "REQUEST+CANCEL");
	Figure &setHigh = perCall.add("setHigh (request, write, cancel)",
				      "cdev line request+release");
	Figure &cdevRequest = perCall.add("cdev line request+release");
	Figure &read40Oldest = perCall.add("READ, 40 claims, oldest", "READ, 1 claim");
	Figure &read40Newest = perCall.add("READ, 40 claims, newest", "READ, 1 claim");
	Figure &read160Oldest =
		perCall.add("READ, 160 claims, oldest", "READ, 1 claim");
	Figure &read160Newest =
		perCall.add("READ, 160 claims, newest", "READ, 1 claim");
	Figure &read160Middle = perCall.add("READ, 160 claims, GPIO1_7",
					    "READ, 1 claim");
	Figure &readBank4 = perCall.add("READ, 2 claims, GPIO4_31",
					"READ, 1 claim");

	bench::Figures masked;
	Figure *const train = bench::IrqsoffTracer::available()
		? &masked.add("train of 4 (irqsoff tracer)")
		: nullptr;
	Figure &print160 = masked.add("PRINT, 160 claims (probe)");
	Figure &clear160 = masked.add("clear, 160 claims (probe)");

	for (int round = 0; round < rounds; ++round) {
		// One claim standing, the reference device and a character
		// device line held.
		const std::uint32_t handle =
			claims.add(globalLine(claimOffset));
		device.setDirection(handle, qkgpio::Direction::output);
		limitModule.ensureLoaded();
		using qkgpio::base::UniqueFd;
		std::optional<UniqueFd> limit = UniqueFd::open(
			"/dev/" QKBOARD_LIMIT_DEVICE, O_RDWR | O_CLOEXEC);
		std::optional<UniqueFd> cdevLine =
			chip.requestOutput(cdevOffset);
		GpioValueInfo value{handle, 1};
		GpioValueInfo limitValue{0, 1};
		gpio_v2_line_values lineValues{1, 1};

		timeCalls(read1, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &value), "READ");
		});
		{
			GpioValueInfo bank4{claims.add(lineCount - 1), 0};
			timeCalls(readBank4, calls, [&] {
				check(device.ioctl(QK_GPIO_READ, &bank4), "READ");
			});
		}
		timeCalls(limitRead, calls, [&] {
			check(::ioctl(limit->get(), QKBOARD_LIMIT_READ, &limitValue),
			      "limit READ");
		});
		timeCalls(write, calls, [&] {
			check(device.ioctl(QK_GPIO_WRITE, &value), "WRITE");
		});
		timeCalls(limitWriteChecked, calls, [&] {
			check(::ioctl(limit->get(), QKBOARD_LIMIT_WRITE_CHECKED,
				      &limitValue),
			      "limit WRITE + direction check");
		});
		timeCalls(limitWrite, calls, [&] {
			check(::ioctl(limit->get(), QKBOARD_LIMIT_WRITE, &limitValue),
			      "limit WRITE");
		});
		timeCalls(getValues, calls, [&] {
			check(::ioctl(cdevLine->get(), GPIO_V2_LINE_GET_VALUES_IOCTL,
				      &lineValues),
			      "GET_VALUES");
		});
		timeCalls(setValues, calls, [&] {
			check(::ioctl(cdevLine->get(), GPIO_V2_LINE_SET_VALUES_IOCTL,
				      &lineValues),
			      "SET_VALUES");
		});
		GpioRequestInfo churn{};
		churn.group = benchGroup;
		churn.num = churnOffset;
		std::snprintf(churn.aOwnerName, sizeof(churn.aOwnerName),
			      "bench");
		timeCalls(requestCancel, calls, [&] {
			check(device.ioctl(QK_GPIO_REQUEST, &churn), "REQUEST");
			check(device.ioctl(QK_GPIO_CANCEL_REQUEST, &churn.handle),
			      "CANCEL");
		});
		{
			// Drained after the calls: with room in their queues,
			// every change is queued to each.
			std::vector<UniqueFd> watchers;
			for (int i = 0; i < 4; ++i)
				watchers.push_back(UniqueFd::open(
					"/proc/driver/qk_gpio/events",
					O_RDONLY | O_NONBLOCK | O_CLOEXEC));
			const auto drain = [&] {
				char buffer[8192];
				for (const auto &watcher : watchers)
					while (::read(watcher.get(), buffer,
						      sizeof(buffer)) > 0) {
					}
			};
			drain();
			timeCalls(requestCancelWatched, calls, [&] {
				check(device.ioctl(QK_GPIO_REQUEST, &churn),
				      "REQUEST");
				check(device.ioctl(QK_GPIO_CANCEL_REQUEST,
						   &churn.handle),
				      "CANCEL");
			});
			drain();
		}
		timeCalls(setHigh, calls, [&] {
			check(::ioctl(setterDevice.get(), QKBENCH_SETTER_HIGH,
				      &churn),
			      "setHigh");
		});
		timeCalls(cdevRequest, calls, [&] {
			const qkgpio::base::UniqueFd line(
				chip.tryRequestOutput(churnOffset));
			check(line.get(), "line request");
		});
		if (train) {
			const bench::IrqsoffTracer tracer;
			tracer.reset();
			device.sendAmplifierPulses(handle, 4);
			train->samples.add(tracer.longestMicros());
		}

		claims.fillTo(40, keepFree);
		timeCalls(read40Oldest, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &value), "READ");
		});
		GpioValueInfo newest{claims.newest(), 0};
		timeCalls(read40Newest, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &newest), "READ");
		});

		// Every line claimed: the reference device and the character
		// device give theirs back.
		cdevLine.reset();
		limit.reset();
		limitModule.ensureUnloaded();
		claims.fillTo(lineCount, {});
		timeCalls(read160Oldest, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &value), "READ");
		});
		newest.handle = claims.newest();
		timeCalls(read160Newest, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &newest), "READ");
		});
		GpioValueInfo middle{claims.handleOf(39), 0};
		timeCalls(read160Middle, calls, [&] {
			check(device.ioctl(QK_GPIO_READ, &middle), "READ");
		});

		const board::StretchProbe probe;
		probe.reset();
		device.print();
		print160.samples.add(probe.longestMicros());
		probe.reset();
		device.clear();
		clear160.samples.add(probe.longestMicros());
		claims.forget();
	}

	std::printf("Per call (%d rounds of %d calls):\n", rounds, calls);
	perCall.print("us");
	std::printf("\nLongest stretch with interrupts masked (one per round):\n");
	masked.print("us");
	if (!train)
		std::printf("(no irqs-off tracer on this kernel: no train figure)\n");
}

// Prints one figure of calls per second: its median, least and most, and
// the ratio of its median to the reference's, if any.
void printRate(const char *name, const bench::Samples &samples,
	       const char *referenceName = nullptr,
	       const bench::Samples *reference = nullptr)
{
	std::printf("%-40s %7zu %10.0f %10.0f %10.0f", name, samples.size(),
		    samples.quantile(0.5), samples.quantile(0),
		    samples.quantile(1));
	if (reference && reference->quantile(0.5) > 0)
		std::printf(" %7.3f  %s",
			    samples.quantile(0.5) / reference->quantile(0.5),
			    referenceName);
	std::printf("\n");
}

// Calls per second of readers in processes of their own, one sample per
// round; each round runs every figure once. One process alone is measured
// on each processor, and both together are the reference. The reference
// device's line, read by two processes at once, shows what the board's
// GPIO controller allows.
void runParallel(int rounds, int calls)
{
	using bench::Reader;
	using bench::Source;

	if (bench::onlineCpus() < 2)
		throw std::runtime_error(
			"--parallel needs two processors online (an smp kernel)");
	const qkgpio::Device device;
	bench::Claims claims(device);
	const std::uint32_t first = claims.add(globalLine(claimOffset));
	const std::uint32_t second = claims.add(secondLine);
	limitModule.ensureLoaded();

	struct Rate {
		std::vector<Reader> readers;
		bench::Samples samples;
	};
	Rate readCpu0{{{Source::qkgpio, first, 0}}, {}};
	Rate readCpu1{{{Source::qkgpio, first, 1}}, {}};
	Rate readTwoClaims{
		{{Source::qkgpio, first, 0}, {Source::qkgpio, second, 1}}, {}};
	Rate readOneClaim{
		{{Source::qkgpio, first, 0}, {Source::qkgpio, first, 1}}, {}};
	Rate limitCpu0{{{Source::limit, 0, 0}}, {}};
	Rate limitCpu1{{{Source::limit, 0, 1}}, {}};
	Rate limitTwo{{{Source::limit, 0, 0}, {Source::limit, 0, 1}}, {}};
	Rate *rates[] = {&readCpu0,  &readCpu1,  &readTwoClaims, &readOneClaim,
			 &limitCpu0, &limitCpu1, &limitTwo};

	for (int round = 0; round < rounds; ++round)
		for (Rate *rate : rates)
			rate->samples.add(
				bench::readsPerSecond(rate->readers, calls));
	limitModule.ensureUnloaded();
	device.clear();
	claims.forget();

	bench::Samples readAlone;
	readAlone.add(readCpu0.samples);
	readAlone.add(readCpu1.samples);
	bench::Samples limitAlone;
	limitAlone.add(limitCpu0.samples);
	limitAlone.add(limitCpu1.samples);

	std::printf("Calls per second, all processes together, each pinned to "
		    "a processor of its own\n(%d rounds of %d calls per "
		    "process):\n", rounds, calls);
	std::printf("%-40s %7s %10s %10s %10s %7s  %s\n", "figure", "samples",
		    "median", "min", "max", "ratio", "to");
	const char *readName = "READ, one process";
	printRate(readName, readAlone);
	printRate("READ, one process on CPU 0", readCpu0.samples);
	printRate("READ, one process on CPU 1", readCpu1.samples);
	printRate("READ, two processes, two claims", readTwoClaims.samples,
		  readName, &readAlone);
	printRate("READ, two processes, one claim", readOneClaim.samples,
		  readName, &readAlone);
	const char *limitName = "limit READ, one process";
	printRate(limitName, limitAlone);
	printRate("limit READ, one process on CPU 0", limitCpu0.samples);
	printRate("limit READ, one process on CPU 1", limitCpu1.samples);
	printRate("limit READ, two processes", limitTwo.samples, limitName,
		  &limitAlone);
}

int count(const char *text)
{
	const int value = std::atoi(text);
	if (value < 1)
		throw std::invalid_argument(std::string("not a count: ") + text);
	return value;
}

} // namespace

int main(int argc, char **argv)
{
	try {
		const std::string mode = argc > 1 ? argv[1] : "";
		const bool parallel = mode == "--parallel";
		const bool edges = mode == "--edges";
		const int first = parallel || edges ? 2 : 1;
		const int rounds = argc > first ? count(argv[first])
				   : parallel ? 20
				   : edges    ? 10
					      : 100;
		const int calls = argc > first + 1 ? count(argv[first + 1])
				  : parallel ? 10000
				  : edges    ? 200
					     : 100;
		if (parallel)
			runParallel(rounds, calls);
		else if (edges)
			bench::runEdgeFigures(rounds, calls);
		else
			run(rounds, calls);
	} catch (const std::exception &error) {
		std::fprintf(stderr, "qkgpio-bench: %s\n", error.what());
		return 1;
	}
	return 0;
}
