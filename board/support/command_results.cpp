// SPDX-License-Identifier: MIT
#include "command_results.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <qk_gpio.h>

namespace board {
namespace {

// Checks a command's result against a table of those it may give. Both lookups share that table,
// which is built on first use and stays constant; a code it lacks is no command, and -EPERM is
// then the one result accepted.
const std::map<unsigned long, std::vector<long>> &commandResults()
{
	static const std::map<unsigned long, std::vector<long>> results = {
		{QK_GPIO_REQUEST, {0, -EPERM, -ENOMEM}},
		{QK_GPIO_CANCEL_REQUEST, {0, -EPERM}},
		{QK_GPIO_DIRECTION_GET, {0, 1, 2, -EPERM}},
		{QK_GPIO_DIRECTION_SET, {0, -EPERM}},
		{QK_GPIO_READ, {0, 1, 2, -EPERM}},
		{QK_GPIO_WRITE, {0, -EPERM}},
		{QK_GPIO_GROUP_READ, {-EPERM}},
		{QK_GPIO_GROUP_WRITE, {-EPERM}},
		{QK_GPIO_PRINT, {0}},
		{QK_GPIO_CLEAR, {0}},
		{QK_GPIO_WRITE_AUDIO_AMPLIFIER, {0, -EPERM}},
		// A watch answers its descriptor (below) or the errno of
		// its fault; a bias 0 or the errno of its fault.
		{QK_GPIO_WATCH_EDGES,
		 {-EINVAL, -ENOENT, -EBUSY, -ENXIO, -ENOSPC, -ENOMEM,
		  -EFAULT}},
		{QK_GPIO_BIAS_SET,
		 {0, -EINVAL, -ENOENT, -EOPNOTSUPP, -ENOMEM, -EFAULT}},
	};
	return results;
}

} // namespace

bool deviceMayReturn(unsigned long code, long result)
{
	const auto known = commandResults().find(code);
	if (known == commandResults().end())
		return result == -EPERM;
	// A descriptor can be any non-negative number, so it is accepted here instead of being listed;
	// negative results go on to the table.
	if (code == QK_GPIO_WATCH_EDGES && result >= 0)
		return true;
	// For QK_GPIO_READ a result of 2 is in the list and passes, while 3 does not.
	return std::find(known->second.begin(), known->second.end(), result) !=
	       known->second.end();
}

bool isCommand(unsigned long code)
{
	return commandResults().count(code) != 0;
}

} // namespace board
