// SPDX-License-Identifier: GPL-2.0
// The records each command copies in and back, and the one line a failed
// copy logs. The texts end without a line end, as the module prints them.
#pragma once

#include <cstddef>
#include <string_view>

#include <qk_gpio.h>

namespace qkgpio::test {

struct CopyIn {
	const char *name;
	unsigned int code;
	std::size_t size; // the record the command copies in
	const char *line;
};

// Every command that reads a record. The group commands copy theirs in
// under the names of READ and WRITE.
inline constexpr CopyIn copyIns[] = {
	{ "Request", QK_GPIO_REQUEST, 32,
	  "@qk_gpio_ioctl(), copy_from_user Failed, <case QK_GPIO_REQUEST>!" },
	{ "Cancel", QK_GPIO_CANCEL_REQUEST, 4,
	  "copy_from_user Failed, <case QK_GPIO_CANCEL_REQUEST>!" },
	{ "DirectionGet", QK_GPIO_DIRECTION_GET, 8,
	  "copy_from_user Failed, <case QK_GPIO_DIRECTION_GET>!" },
	{ "DirectionSet", QK_GPIO_DIRECTION_SET, 8,
	  "copy_from_user Failed, <case QK_GPIO_DIRECTION_SET>!" },
	{ "Read", QK_GPIO_READ, 8, "copy_from_user Failed, <case QK_GPIO_READ>!" },
	{ "Write", QK_GPIO_WRITE, 8,
	  "copy_from_user Failed, <case QK_GPIO_WRITE>!" },
	{ "GroupRead", QK_GPIO_GROUP_READ, 8,
	  "copy_from_user Failed, <case QK_GPIO_READ>!" },
	{ "GroupWrite", QK_GPIO_GROUP_WRITE, 8,
	  "copy_from_user Failed, <case QK_GPIO_WRITE>!" },
	{ "AmplifierPulses", QK_GPIO_WRITE_AUDIO_AMPLIFIER, 8,
	  "copy_from_user Failed, <case QK_GPIO_WRITE_AUDIO_AMPLIFIER>!" },
};

struct CopyBack {
	const char *name;
	unsigned int code;
	const char *line;
};

// Every command that writes its record back. GROUP_READ is refused before
// it copies anything back.
inline constexpr CopyBack copyBacks[] = {
	{ "Request", QK_GPIO_REQUEST,
	  "@qk_gpio_ioctl(),copy_to_user Failed, <case QK_GPIO_REQUEST>!" },
	{ "DirectionGet", QK_GPIO_DIRECTION_GET,
	  "copy_to_user Failed, <case QK_GPIO_DIRECTION_GET>!" },
	{ "Read", QK_GPIO_READ, "copy_to_user Failed, <case QK_GPIO_READ>!" },
};

// The line of a failed copy back of @code's record.
constexpr std::string_view copyBackLine(unsigned int code)
{
	for (const CopyBack &c : copyBacks)
		if (c.code == code)
			return c.line;
	return {};
}

constexpr std::string_view copyInLine(unsigned int code)
{
	for (const CopyIn &c : copyIns)
		if (c.code == code)
			return c.line;
	return {};
}

} // namespace qkgpio::test
