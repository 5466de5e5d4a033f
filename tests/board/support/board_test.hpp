// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/observe/kernel_log.hpp"
#include "qkgpio/qkgpio.hpp"
#include "qkgpio/raw.hpp"

namespace board {

// The amplifier's control line: group 3, line 13, pin-mux name GPIO3_B5.
inline constexpr qkgpio::Pin audioPin{3, 13};

// Every test starts from an empty registry (of device claims), a QkDemux
// that grants everything and has recorded nothing, and a kernel log read up
// to now.
class BoardTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// The kernel's lines since the last call (or SetUp).
	std::vector<std::string> kernelLines() { return log_.collect(); }

	static GpioRequestInfo requestInfo(qkgpio::Pin pin,
					   const std::string &owner,
					   std::uint32_t mask = 0);
	// QK_GPIO_REQUEST of pin and owner; fails the test unless granted.
	std::uint32_t claim(qkgpio::Pin pin, const std::string &owner,
			    std::uint32_t mask = 0);
	// QK_GPIO_DIRECTION_SET through the bare ioctl.
	long setDirection(std::uint32_t handle, std::uint32_t value);

	// The dump line that QkGpioApi_print / the teardown write for a
	// record made by this thread.
	static std::string dumpLine(const std::string &tag, qkgpio::Pin pin,
				    const std::string &owner,
				    std::uint32_t mask, std::uint32_t handle);
	static std::string dumpLine(const std::string &tag, qkgpio::Pin pin,
				    const std::string &process, int tgid,
				    int pid, const std::string &owner,
				    std::uint32_t mask, std::uint32_t handle);
	// The command name of this process as the kernel keeps it.
	static std::string processName();

	qkgpio::Device device_;
	qkgpio::observe::KernelLog log_;
};

} // namespace board
