// SPDX-License-Identifier: MIT
// The client library's edge watches and bias on the real device: the
// events of edges raised by the board's controller, the claim's end, the
// debounce each line gets; each refusal of the module arrives as the
// qkgpio::Error of its own errno, logged once, and leaves no descriptor
// behind.
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include <poll.h>

#include "support/board_gpio.hpp"
#include "support/board_test.hpp"

namespace board {
namespace {

using namespace std::chrono_literals;
using qkgpio::Errc;
using Kind = qkgpio::EdgeEvent::Kind;

// GPIO4_A0: hardware debounce and bias. GPIO4_B0: bias only. GPIO4_C0:
// its controller gives it no interrupt. GPIO4_D0: no bias.
constexpr qkgpio::Pin debouncedPin{4, 0};
constexpr qkgpio::Pin buttonPin{4, 8};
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

class LibraryEdges : public BoardTest {
protected:
	// A claim of pin made an input that reads low.
	qkgpio::Claim input(qkgpio::Pin pin)
	{
		qkgpio::Claim claim = device_.claim(pin, "button");
		claim.setDirection(qkgpio::Direction::input);
		BoardGpio::pull(pin.globalLine(), 0);
		return claim;
	}
};

TEST_F(LibraryEdges, AWatchReadsEachEdgeThenTheClaimsEnd)
{
	qkgpio::Claim claim = input(buttonPin);
	qkgpio::EdgeWatch watch = claim.watchEdges({qkgpio::Edges::both, 0us, 8});
	EXPECT_EQ(watch.debounce(), qkgpio::Debounce::none);
	EXPECT_EQ(watch.handle(), claim.handle());
	const auto before = std::chrono::steady_clock::now();
	// The kind is the level read after the edge: each edge is read
	// before the next is made.
	BoardGpio::pull(buttonPin.globalLine(), 1);
	const auto rising = watch.read(5s);
	BoardGpio::pull(buttonPin.globalLine(), 0);
	const auto falling = watch.read(5s);
	const auto after = std::chrono::steady_clock::now();
	ASSERT_TRUE(rising && falling);
	EXPECT_EQ(rising->kind, Kind::rising);
	EXPECT_EQ(falling->kind, Kind::falling);
	EXPECT_EQ(rising->seqno, 1u);
	EXPECT_EQ(falling->seqno, 2u);
	EXPECT_EQ(falling->lineSeqno, rising->lineSeqno + 1);
	EXPECT_EQ(rising->lost + falling->lost, 0u);
	EXPECT_EQ(rising->handle, claim.handle());
	EXPECT_LE(before, rising->time());
	EXPECT_LE(rising->time(), falling->time());
	EXPECT_LE(falling->time(), after);

	claim.cancel();
	const auto ended = watch.read(5s);
	ASSERT_TRUE(ended);
	EXPECT_EQ(ended->kind, Kind::claimEnded);
	EXPECT_EQ(ended->seqno, 3u);
	EXPECT_FALSE(watch.read(5s));
	EXPECT_TRUE(watch.ended());
	pollfd file{watch.fd(), POLLIN, 0};
	EXPECT_EQ(::poll(&file, 1, 0), 1);
	EXPECT_TRUE(file.revents & POLLHUP);
}

TEST_F(LibraryEdges, EachLineTellsHowItsDebounceIsKept)
{
	struct Case {
		qkgpio::Pin pin;
		std::chrono::microseconds debounce;
		qkgpio::Debounce kept;
	};
	const Case cases[] = {
		{debouncedPin, 1ms, qkgpio::Debounce::hardware},
		{buttonPin, 1ms, qkgpio::Debounce::software},
		{buttonPin, 0us, qkgpio::Debounce::none},
	};
	for (const auto &c : cases) {
		qkgpio::Claim claim = input(c.pin);
		EXPECT_EQ(claim.watchEdges({qkgpio::Edges::rising, c.debounce, 1})
				  .debounce(),
			  c.kept)
			<< c.pin.muxName() << " " << c.debounce.count();
		claim.cancel();
	}
}

TEST_F(LibraryEdges, EachRefusalIsAnErrorOfItsOwnErrno)
{
	const qkgpio::Claim output = device_.claim(audioPin, "audio");
	output.setDirection(qkgpio::Direction::output);
	const qkgpio::Claim button = input(buttonPin);
	const qkgpio::EdgeWatch debounced =
		button.watchEdges({qkgpio::Edges::both, 1ms, 1});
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
		{"a watch of an output",
		 [&] { (void)output.watchEdges(); }, Errc::lineIsOutput, EBUSY},
		{"a watch of another debounce period than the line's",
		 [&] { (void)button.watchEdges(); }, Errc::debounceInUse, EBUSY},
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
