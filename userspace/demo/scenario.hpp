// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "qkgpio/observe/kernel_log.hpp"

namespace qkgpio::demo {

// Runs numbered steps, printing for each its title, its result and the
// kernel log lines that it caused.
class Scenario {
public:
	enum class Expect { success, refusal };

	Scenario(std::ostream &out, observe::KernelLog &log);

	// The step returns the text of its result; a std::system_error thrown
	// by it is a refusal. Returns whether the outcome was the expected one.
	bool step(const std::string &title, Expect expect,
		  const std::function<std::string()> &action);

	bool allAsExpected() const noexcept { return allAsExpected_; }

private:
	std::ostream &out_;
	observe::KernelLog &log_;
	int number_ = 0;
	bool allAsExpected_ = true;
};

} // namespace qkgpio::demo
