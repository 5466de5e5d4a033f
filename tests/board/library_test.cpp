// The client library's own promises on the real device: a claim object
// cancels only when asked to at claim time and keeps the device open itself,
// and failures arrive as exceptions that keep errno.
#include <optional>
#include <stdexcept>
#include <system_error>

#include <gmock/gmock.h>

#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string label = "QkGpioApi_request";

class Library : public BoardTest {
protected:
	static int errnoOf(const std::function<void()> &action)
	{
		try {
			action();
		} catch (const qkgpio::Error &error) {
			return error.errnoCode().value();
		} catch (const std::system_error &error) {
			return error.code().value();
		}
		return 0;
	}
};

TEST_F(Library, ClaimAskedToCancelDoesSoOnceAfterAMove)
{
	{
		qkgpio::Claim first = device_.claim(
			audioPin, "audio", 0, qkgpio::OnDestruction::cancel);
		qkgpio::Claim moved = std::move(first);
		EXPECT_FALSE(first.active());
		EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_TRUE(events[1].cancel);
	EXPECT_THAT(kernelLines(), IsEmpty()) << "no second cancel";
}

TEST_F(Library, ClaimObjectsLeaveASharedClaimStandingByDefault)
{
	std::uint32_t handle = 0;
	{
		const qkgpio::Claim first = device_.claim(audioPin, "audio", 0x1);
		{
			const qkgpio::Claim second =
				device_.claim(audioPin, "AUDIO", 0x2);
			EXPECT_EQ(second.handle(), first.handle());
			EXPECT_EQ(second.owner(), "AUDIO");
			EXPECT_EQ(second.pin(), audioPin);
			EXPECT_EQ(second.onDestruction(),
				  qkgpio::OnDestruction::keep);
		}
		EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
		first.setDirection(qkgpio::Direction::output,
				   qkgpio::Level::high);
		handle = first.handle();
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	EXPECT_EQ(device_.read(handle), qkgpio::Level::high);
	device_.cancel(handle);
}

TEST_F(Library, ClaimOutlivesTheDeviceItCameFrom)
{
	std::optional<qkgpio::Claim> claim;
	{
		qkgpio::Device device;
		claim.emplace(device.claim(audioPin, "audio", 0,
					   qkgpio::OnDestruction::cancel));
		const qkgpio::Device moved = std::move(device);
		EXPECT_EQ(device.fd(), -1);
		EXPECT_THROW(device.print(), std::logic_error);
	}
	claim->setDirection(qkgpio::Direction::output, qkgpio::Level::high);
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_EQ(claim->read(), qkgpio::Level::high);
	claim.reset();
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

TEST_F(Library, ReleasedClaimStands)
{
	std::uint32_t handle = 0;
	{
		qkgpio::Claim claim = device_.claim(audioPin, "audio");
		handle = claim.release();
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	device_.setDirection(handle, qkgpio::Direction::output,
			     qkgpio::Level::high);
	EXPECT_EQ(device_.read(handle), qkgpio::Level::high);
}

TEST_F(Library, FailuresCarryErrno)
{
	const qkgpio::Claim audio = device_.claim(audioPin, "audio");
	audio.setDirection(qkgpio::Direction::input);

	EXPECT_EQ(errnoOf([&] { (void)device_.claim(audioPin, "radio"); }),
		  EPERM);
	EXPECT_EQ(errnoOf([&] { audio.write(qkgpio::Level::high); }), EPERM);
	EXPECT_EQ(errnoOf([&] { device_.read(0x7FFFFFFF); }), EIO);
	EXPECT_EQ(errnoOf([&] { device_.readGroup(audio.handle()); }), EPERM);
	EXPECT_EQ(errnoOf([&] {
			  (void)device_.claim({2, 2}, "fifteen-letters");
		  }),
		  0);
	EXPECT_THROW((void)device_.claim({2, 2}, "sixteen-letters!"),
		     std::invalid_argument);
	EXPECT_THROW((void)device_.claim({5, 0}, "audio"),
		     std::invalid_argument);
	EXPECT_EQ(errnoOf([] { qkgpio::Device("/dev/no-such-device"); }),
		  ENOENT);
}

} // namespace
} // namespace board
