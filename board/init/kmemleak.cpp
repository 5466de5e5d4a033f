// SPDX-License-Identifier: MIT
#include "kmemleak.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "kernel_log.hpp"
#include "support/files.hpp"

namespace board::init {
namespace {

constexpr const char *kmemleakFile = "/sys/kernel/debug/kmemleak";

// kmemleak reports no object younger than 5 s; the margin covers jiffies.
constexpr std::chrono::milliseconds minimumObjectAge{5500};

void scan()
{
	writeFile(kmemleakFile, "scan");
}

} // namespace

void reportKmemleak(const KernelLog &log)
{
	std::this_thread::sleep_for(minimumObjectAge);
	// The first scan takes each object's checksum; only the second reports
	// objects that stayed unreferenced and unchanged.
	scan();
	scan();

	std::ifstream report(kmemleakFile);
	if (!report)
		throw std::system_error(errno, std::generic_category(),
					"read kmemleak");
	log.line("kmemleak report begin");
	for (std::string line; std::getline(report, line);)
		log.line(line);
	log.line("kmemleak report end");
}

} // namespace board::init
