// SPDX-License-Identifier: MIT
// The input rules that the library keeps for every caller: the one message
// of a bad level, bad input quoted in every message (an empty one too),
// and handle 0 refused before any command is sent.
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "qkgpio/claim.hpp"
#include "qkgpio/error.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"

namespace {

using qkgpio::Level;

std::string invalidArgumentOf(const std::function<void()> &call)
{
	try {
		call();
	} catch (const std::invalid_argument &error) {
		return error.what();
	}
	return "(accepted)";
}

TEST(InputRules, ALevelIsZeroOneLowOrHighInAnyCase)
{
	const std::pair<const char *, Level> accepted[] = {
		{"0", Level::low},  {"low", Level::low},   {"LOW", Level::low},
		{"1", Level::high}, {"high", Level::high}, {"High", Level::high},
	};
	for (const auto &[text, level] : accepted)
		EXPECT_EQ(qkgpio::parseLevel(text), level) << text;

	const std::pair<std::string, std::string> refused[] = {
		{"2", "'2'"},
		{"maybe", "'maybe'"},
		{"", "''"},
		{" low", "'\\x20low'"},
		{"on", "'on'"},
	};
	for (const auto &[text, shown] : refused)
		EXPECT_EQ(invalidArgumentOf([&] { qkgpio::parseLevel(text); }),
			  "a level is 0, 1, low or high, not " + shown)
			<< text;
}

TEST(InputRules, ABadPinIsQuotedEvenWhenEmpty)
{
	const std::pair<std::string, std::string> cases[] = {
		{"", "''"},
		{"5:0", "'5:0'"},
		{"GPIO3 B5", "'GPIO3\\x20B5'"},
	};
	for (const auto &[text, shown] : cases)
		EXPECT_EQ(invalidArgumentOf([&] { qkgpio::Pin::parse(text); }),
			  "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): " +
				  shown);
}

TEST(InputRules, HandleZeroIsRefusedBeforeAnyCommand)
{
	// /dev/null answers every command with ENOTTY: EINVAL shows that
	// none was sent.
	const qkgpio::Device device("/dev/null");
	try {
		(void)device.adopt(0);
		ADD_FAILURE() << "adopted handle 0";
	} catch (const qkgpio::Error &error) {
		ADD_FAILURE() << "a refusal: " << error.what();
	} catch (const std::system_error &error) {
		EXPECT_EQ(error.code(), std::errc::invalid_argument);
		EXPECT_EQ(std::string(error.what()),
			  "0x0 is never a handle: " +
				  std::generic_category().message(EINVAL));
	}
}

} // namespace
