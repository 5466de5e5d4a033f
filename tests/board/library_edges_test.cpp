// SPDX-License-Identifier: MIT
// The client library's edge watches and bias on the real device: each
// refusal of the module arrives as the qkgpio::Error of its own errno,
// logged once, and leaves no descriptor behind.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include "support/board_test.hpp"

namespace board {
namespace {

using qkgpio::Errc;

// GPIO4_C0: its controller gives it no interrupt. GPIO4_D0: no bias.
constexpr qkgpio::Pin noInterruptPin{4, 16};
constexpr qkgpio::Pin unbiasedPin{4, 24};

std::size_t openDescriptors()
{
	std::size_t count = 0;
	for ([[maybe_unused]] const auto &entry :
	     std::filesystem::directory_iterator("/proc/self/fd"))
		++count;
	return count;
}

class LibraryEdges : public BoardTest {};

TEST_F(LibraryEdges, EachRefusalIsAnErrorOfItsOwnErrno)
{
	const qkgpio::Claim silent = device_.claim(noInterruptPin, "button");
	silent.setDirection(qkgpio::Direction::input);
	const qkgpio::Claim unbiased = device_.claim(unbiasedPin, "button");
	qkgpio::Claim ended = device_.claim({4, 1}, "ended");
	const qkgpio::Claim stale = device_.claim({4, 1}, "ended");
	ended.cancel();
	kernelLines();

	struct Case {
		std::string what;
		std::function<void()> call;
		Errc code;
		int error;
	};
	const Case cases[] = {
		{"a watch of a line without an interrupt",
		 [&] { (void)silent.watchEdges(); }, Errc::noInterrupt, ENXIO},
		{"a watch of an ended claim",
		 [&] { (void)stale.watchEdges(); }, Errc::noSuchClaim, ENOENT},
		{"a bias of an ended claim",
		 [&] { stale.setBias(qkgpio::Bias::pullUp); },
		 Errc::noSuchClaim, ENOENT},
		{"a bias the controller cannot set",
		 [&] { unbiased.setBias(qkgpio::Bias::pullDown); },
		 Errc::biasNotSupported, EOPNOTSUPP},
		{"a watch of no edge",
		 [&] {
			 GpioWatchRequest request{};
			 request.handle = silent.handle();
			 request.queue_size = 1;
			 (void)device_.watchEdges(request);
		 },
		 Errc::invalidSettings, EINVAL},
	};
	const std::size_t descriptors = openDescriptors();
	for (const auto &c : cases) {
		try {
			c.call();
			ADD_FAILURE() << c.what << ": no error";
		} catch (const qkgpio::Error &error) {
			EXPECT_EQ(error.code(), qkgpio::make_error_code(c.code))
				<< c.what << ": " << error.what();
			EXPECT_EQ(error.errnoCode().value(), c.error) << c.what;
		}
		EXPECT_EQ(kernelLines().size(), 1u) << c.what;
	}
	EXPECT_EQ(openDescriptors(), descriptors);
}

} // namespace
} // namespace board
