// SPDX-License-Identifier: GPL-2.0
// The printk text of a case as a line of the kernel log: without its line
// end.
#pragma once

#include <string>
#include <string_view>

namespace qkgpio::test {

inline std::string kernelLine(std::string_view text)
{
	if (!text.empty() && text.back() == '\n')
		text.remove_suffix(1);
	return std::string(text);
}

} // namespace qkgpio::test
