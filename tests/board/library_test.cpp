// The client library's own promises on the real device: claims cancel
// themselves unless released, and failures arrive as std::system_error
// carrying errno.
#include <system_error>

#include <gmock/gmock.h>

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
		} catch (const std::system_error &error) {
			return error.code().value();
		}
		return 0;
	}
};

TEST_F(Library, ClaimCancelsWhenDestroyedAndOnlyOnceAfterAMove)
{
	{
		qkgpio::Claim first = device_.claim(audioPin, "audio");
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

	EXPECT_EQ(errnoOf([&] { device_.claim(audioPin, "radio"); }), EPERM);
	EXPECT_EQ(errnoOf([&] { audio.write(qkgpio::Level::high); }), EPERM);
	EXPECT_EQ(errnoOf([&] { device_.read(0x7FFFFFFF); }), EIO);
	EXPECT_EQ(errnoOf([&] { device_.readGroup(audio.handle()); }), EPERM);
	EXPECT_EQ(errnoOf([&] { device_.claim({2, 2}, "fifteen-letters"); }),
		  0);
	EXPECT_EQ(errnoOf([&] { device_.claim({2, 2}, "sixteen-letters!"); }),
		  EINVAL);
	EXPECT_EQ(errnoOf([] { qkgpio::Device("/dev/no-such-device"); }),
		  ENOENT);
}

} // namespace
} // namespace board
