// SPDX-License-Identifier: MIT
// Random ioctls: codes over the whole 32-bit space and around the type 'G',
// records at NULL, unmapped, read-only and kernel addresses or running into
// a hole, and plain records with random contents. Every answer must be one
// its command may give; the runner fails the run on any kernel report.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include <gmock/gmock.h>

#include <linux/ioctl.h>
#include <unistd.h>

#include "support/bad_memory.hpp"
#include "support/board_test.hpp"
#include "support/boot_parameter.hpp"
#include "support/cdev_line.hpp"
#include "support/command_results.hpp"
#include "support/quiet_module_lines.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

const unsigned long commands[] = {
	QK_GPIO_REQUEST,	QK_GPIO_CANCEL_REQUEST, QK_GPIO_DIRECTION_GET,
	QK_GPIO_DIRECTION_SET,	QK_GPIO_READ,		QK_GPIO_WRITE,
	QK_GPIO_GROUP_READ,	QK_GPIO_GROUP_WRITE,	QK_GPIO_PRINT,
	QK_GPIO_CLEAR,		QK_GPIO_WRITE_AUDIO_AMPLIFIER,
	QK_GPIO_WATCH_EDGES,	QK_GPIO_BIAS_SET,
};

// Kernel addresses of a 3G/1G split: the linear map, the modules, the
// vectors page, and the very top, where an 8- or 32-byte record wraps.
const std::uintptr_t kernelAddresses[] = {
	0xC0000000u, 0xC0008000u, 0xBF000000u, 0xFFFF0000u, 0xFFFFFFF0u,
};

enum class Where { record, null, unmapped, readOnly, intoHole, kernel, count };

const char *const whereNames[] = {"record",   "NULL",	   "unmapped",
				  "readonly", "into-hole", "kernel"};

class IoctlFuzz : public BoardTest {
protected:
	std::uint32_t pick(std::uint32_t below)
	{
		return static_cast<std::uint32_t>(random_() % below);
	}

	unsigned long code()
	{
		switch (pick(4)) {
		case 0:
			return commands[pick(std::size(commands))];
		case 1: // A command with one bit changed.
			return commands[pick(std::size(commands))] ^
			       (1ul << pick(32));
		case 2: // Same type, any direction, number and size.
			return _IOC(pick(4), QK_GPIO_IOC_TYPE, pick(16),
				    pick(2) ? pick(65) : pick(1u << 14));
		default:
			return static_cast<std::uint32_t>(random_());
		}
	}

	// A record of random words, a pin and owner that exist or not, and
	// a handle that is live, stale or anything.
	void fillRecord()
	{
		for (auto &word : record_)
			word = static_cast<std::uint32_t>(random_());
		if (pick(2)) {
			record_[0] = handles_.empty() || pick(4) == 0 ?
					     pick(64) :
					     handles_[pick(handles_.size())];
			record_[1] = pick(8) ? pick(4) : record_[1];
		}
		if (pick(2)) {
			record_[1] = pick(6);
			record_[2] = pick(8) ? pick(33) : record_[2];
			std::snprintf(reinterpret_cast<char *>(&record_[3]), 16,
				      "%s", pick(2) ? "audio" : "Dsp");
		}
	}

	// intoHole: fewer readable bytes than the command's record has.
	void *address(Where where, unsigned long cmd)
	{
		const std::uint32_t size =
			cmd == QK_GPIO_REQUEST ? sizeof(GpioRequestInfo) :
						 sizeof(GpioValueInfo);

		switch (where) {
		case Where::null:
			return nullptr;
		case Where::unmapped:
			return memory_.unmapped();
		case Where::readOnly:
			return memory_.readOnly(record_);
		case Where::intoHole:
			return memory_.endingAtHole(1 + pick(size - 1));
		case Where::kernel:
			return reinterpret_cast<void *>(
				kernelAddresses[pick(std::size(kernelAddresses))] +
				pick(8) * 4);
		default:
			return record_.data();
		}
	}

	const unsigned long seed_ = bootNumber("qkgpio.fuzz_seed", 1);
	std::mt19937 random_{static_cast<std::mt19937::result_type>(seed_)};
	std::array<std::uint32_t, 16> record_{};
	std::vector<std::uint32_t> handles_;
	BadMemory memory_;
};

TEST_F(IoctlFuzz, EveryAnswerIsOneItsCommandMayGive)
{
	const unsigned long calls = bootNumber("qkgpio.fuzz_calls", 100000);
	const QuietModuleLines quiet;
	std::map<long, unsigned long> results;
	std::map<Where, unsigned long> addresses;
	std::vector<std::string> wrong;

	for (unsigned long i = 0; i < calls; ++i) {
		const unsigned long cmd = code();
		const auto where = static_cast<Where>(
			pick(2) ? 0 : pick(static_cast<int>(Where::count)));
		fillRecord();
		void *arg = address(where, cmd);
		const long result = device_.ioctl(cmd, arg);

		results[result]++;
		addresses[where]++;
		const bool unreadable = where != Where::record &&
					where != Where::readOnly;
		// Print and clear read no record; nothing else succeeds
		// without one.
		const bool allowed =
			deviceMayReturn(cmd, result) &&
			!(unreadable && result >= 0 && cmd != QK_GPIO_PRINT &&
			  cmd != QK_GPIO_CLEAR);
		if (!allowed && wrong.size() < 20)
			wrong.push_back(format("ioctl 0x%08lX at %s (%p) gave %ld",
					       cmd,
					       whereNames[static_cast<int>(where)],
					       arg, result));
		if (cmd == QK_GPIO_REQUEST && result == 0 &&
		    where == Where::record)
			handles_.push_back(record_[0]);
		// A watch that opened is closed again: its claim stays.
		if (cmd == QK_GPIO_WATCH_EDGES && result >= 0)
			::close(static_cast<int>(result));
	}
	device_.clear();

	EXPECT_THAT(wrong, IsEmpty());
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("ioctl fuzz: seed %lu, %lu calls, %zu claims;", seed_, calls,
		    handles_.size());
	for (const auto &[result, count] : results)
		std::printf(" %ld:%lu", result, count);
	std::printf("; records");
	for (const auto &[where, count] : addresses)
		std::printf(" %s:%lu", whereNames[static_cast<int>(where)], count);
	std::printf("\n");
}

} // namespace
} // namespace board
