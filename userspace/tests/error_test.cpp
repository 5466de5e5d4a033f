// SPDX-License-Identifier: MIT
#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/error.hpp"

namespace {

using qkgpio::Errc;

// Checks what an Error hands back of what it was built from: the Errc, the errno, the explanation
// and, when one was given, the claim. The second test goes through the error category, which turns
// an Errc into its message.
TEST(Error, KeepsItsCodeTheErrnoAndTheExplanation)
{
	const qkgpio::ClaimInfo audio{0x1, {3, 13}, "audio", 0, "p", 1, 1, 0,
				      false};
	const qkgpio::Error error(Errc::pinHeld, EPERM,
				  "GPIO3_B5 is held by 'audio' (handle 0x1)",
				  audio);
	EXPECT_EQ(error.code(), Errc::pinHeld);
	EXPECT_NE(error.code(), Errc::noSuchClaim);
	EXPECT_EQ(error.errnoCode(), std::errc::operation_not_permitted);
	EXPECT_EQ(error.explanation(), "GPIO3_B5 is held by 'audio' (handle 0x1)");
	EXPECT_STREQ(error.what(), "GPIO3_B5 is held by 'audio' (handle 0x1): "
				   "Operation not permitted (errno 1)");
	EXPECT_EQ(error.claim(), audio);

	const qkgpio::Error read(Errc::noSuchClaim, EIO, "no claim has handle 0x7");
	EXPECT_EQ(read.errnoCode(), std::errc::io_error);
	EXPECT_FALSE(read.claim().has_value());
	// A caller that catches std::system_error must still see the library's category. Categories
	// are told apart by address, so the addresses are compared.
	const std::system_error &asSystemError = read;
	EXPECT_EQ(&asSystemError.code().category(), &qkgpio::category());

	// Refused before any command: no errno to tell.
	const qkgpio::Error adopted(Errc::noSuchClaim, 0,
				    "no claim has handle 0x7");
	EXPECT_FALSE(adopted.errnoCode());
	EXPECT_STREQ(adopted.what(), "no claim has handle 0x7");
}

TEST(Error, EveryCodeHasAMessageOfItsOwn)
{
	EXPECT_STREQ(qkgpio::category().name(), "qkgpio");
	// A set drops duplicates, so seven messages remain only if no two codes share one. A further
	// code is covered only once it is in the list and the count.
	std::set<std::string> messages;
	for (const Errc code : {Errc::pinHeld, Errc::noSuchClaim,
				Errc::lineIsInput, Errc::pinMuxRefused,
				Errc::groupAccessRefused, Errc::moduleFailure,
				Errc::refused})
		messages.insert(std::error_code(code).message());
	EXPECT_EQ(messages.size(), 7u);
	EXPECT_EQ(std::error_code(Errc::lineIsInput).message(),
		  "the line is an input");
}

} // namespace
