// SPDX-License-Identifier: MIT
// The client library's own promises on the real device: a claim object
// cancels only when asked to at claim time, and only a claim that its
// request made, and keeps the device open itself; a failed cancel can be
// tried again; failures arrive as exceptions that keep errno; and the
// claims are listed and watched without the device.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qkgpio/base/hex.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/child_process.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Label under which GpioHolders finds the lines held through the module. The expected number 109
// is audioPin, GPIO3_B5, as a global line: 3 * 32 + 13. An empty result means that no such line is
// held any more.
const std::string label = "QkGpioApi_request";

// Each test works on the real device through device_ and checks the outcome from outside the
// library as well: the held lines, the pin-mux events, the kernel log and the level of the line.
class Library : public BoardTest {
protected:
	// Runs action and reduces its failure to an errno value, 0 if nothing was thrown. Exceptions
	// of other types, such as std::invalid_argument, pass through, so the tests check those with
	// EXPECT_THROW.
	static int errnoOf(const std::function<void()> &action)
	{
		try {
			// Comes before the std::system_error handler because code() of this type holds an
			// Errc; its errno is in errnoCode().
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
		// The moved-from object must be inactive, or both destructors would cancel the same handle
		// at the end of the block.
		EXPECT_FALSE(first.active());
		EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	const auto events = QkDemux::events();
	// One event for the request and one for the cancel, although two objects were destroyed.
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
			// Owner names match regardless of case, so "AUDIO" shares the claim of "audio" and
			// gets the same handle, while its object keeps the spelling it asked with.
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
	// Both objects are gone and neither asked to cancel, so the claim stands and the line keeps
	// its level. Only the handle is left to end it with.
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
		// The move leaves device without a descriptor, and moved is destroyed at the end of the
		// block. From there on the claim's own hold on the file is all that keeps it usable.
		const qkgpio::Device moved = std::move(device);
		EXPECT_EQ(device.fd(), -1);
		EXPECT_THROW(device.print(), std::logic_error);
	}
	claim->setDirection(qkgpio::Direction::output, qkgpio::Level::high);
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_EQ(claim->read(), qkgpio::Level::high);
	// Destroys the claim object, which cancels through the file it kept open.
	claim.reset();
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

TEST_F(Library, DetachedClaimStandsAndIsAdoptedByItsHandle)
{
	std::uint32_t handle = 0;
	{
		qkgpio::Claim claim = device_.claim(
			audioPin, "Audio", 0, qkgpio::OnDestruction::cancel);
		// Gives up the handle and makes the object inactive, so OnDestruction::cancel no longer
		// has an effect when the block ends.
		handle = claim.detach();
		EXPECT_FALSE(claim.active());
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	{
		// Another open device, as another process would have.
		const qkgpio::Claim adopted = qkgpio::Device().adopt(handle);
		// The temporary Device is already destroyed here. Only the handle was passed in, so pin
		// and owner, with its original spelling, were looked up from the standing claim.
		EXPECT_EQ(adopted.handle(), handle);
		EXPECT_EQ(adopted.pin(), audioPin);
		EXPECT_EQ(adopted.owner(), "Audio");
		adopted.setDirection(qkgpio::Direction::output,
				     qkgpio::Level::high);
		EXPECT_EQ(adopted.read(), qkgpio::Level::high);
	}
	// Adoption keeps the claim by default, so the end of the adopting object changed nothing.
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	{
		qkgpio::Claim kept = device_.adopt(handle);
		EXPECT_EQ(kept.detach(), handle);
		EXPECT_FALSE(kept.active());
		(void)device_.adopt(handle, qkgpio::OnDestruction::cancel);
	}
	// The last adoption asked for cancel and its result was a temporary, destroyed within the same
	// statement. That ended the claim.
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	EXPECT_THAT(kernelLines(), IsEmpty());

	try {
		(void)device_.adopt(handle);
		ADD_FAILURE() << "a cancelled claim was adopted";
	} catch (const qkgpio::Error &error) {
		EXPECT_EQ(error.code(), qkgpio::Errc::noSuchClaim);
		// The library found the handle missing by itself, with no errno from a failed call, so
		// what() is the explanation alone, without the errno text that
		// ErrorsSayWhatTheListingShows expects.
		EXPECT_FALSE(error.errnoCode());
		EXPECT_EQ(error.what(),
			  "no claim has handle " + qkgpio::base::hex(handle));
	}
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
	// The owner name may have 15 characters, which this one has. The next check uses 16 and gets
	// std::invalid_argument instead of an errno.
	EXPECT_EQ(errnoOf([&] {
			  (void)device_.claim({2, 2}, "fifteen-letters");
		  }),
		  0);
	EXPECT_THROW((void)device_.claim({2, 2}, "sixteen-letters!"),
		     std::invalid_argument);
	// Groups run from 0 to 4, so group 5 is the first one out of range.
	EXPECT_THROW((void)device_.claim({5, 0}, "audio"),
		     std::invalid_argument);
	EXPECT_EQ(errnoOf([] { qkgpio::Device("/dev/no-such-device"); }),
		  ENOENT);
}

TEST_F(Library, ErrorsSayWhatTheListingShows)
{
	const qkgpio::Claim audio = device_.claim(audioPin, "audio", 0x1);
	audio.setDirection(qkgpio::Direction::input);
	QkDemux::refusePin("GPIO1_B0", -16);

	// One refused call and all that its error must tell. namesAudio says whether the error carries
	// the claim that explains it, which in this test can only be audio's.
	struct Case {
		std::string name;
		std::function<void()> action;
		qkgpio::Errc code;
		int errnoValue;
		std::string explanation;
		bool namesAudio;
	};
	const std::string heldByAudio =
		"GPIO3_B5 is held by 'audio' (handle " +
		qkgpio::base::hex(audio.handle()) + ")";
	// EPERM alone stands for five different codes in this table, so errno cannot tell the reasons
	// apart. Handle 0x3E7 must not belong to a standing claim, or its two cases would not be
	// refused as expected.
	const Case cases[] = {
		{"pin held", [&] { (void)device_.claim(audioPin, "radio"); },
		 qkgpio::Errc::pinHeld, EPERM, heldByAudio, true},
		{"cancel", [&] { device_.cancel(0x3E7); },
		 qkgpio::Errc::noSuchClaim, EPERM, "no claim has handle 0x3E7",
		 false},
		{"read", [&] { device_.read(0x3E7); }, qkgpio::Errc::noSuchClaim,
		 EIO, "no claim has handle 0x3E7", false},
		{"write", [&] { audio.write(qkgpio::Level::high); },
		 qkgpio::Errc::lineIsInput, EPERM, "GPIO3_B5 is an input", true},
		{"pulses", [&] { audio.sendAmplifierPulses(2); },
		 qkgpio::Errc::lineIsInput, EPERM, "GPIO3_B5 is an input", true},
		{"group", [&] { device_.readGroup(audio.handle()); },
		 qkgpio::Errc::groupAccessRefused, EPERM,
		 "group reads and writes are refused in gpiolib mode", false},
		{"pin-mux", [&] { (void)device_.claim({1, 8}, "radio"); },
		 qkgpio::Errc::pinMuxRefused, EPERM,
		 "no claim holds GPIO1_B0: the pin-mux module refused it, or "
		 "its line is held outside QkGpio",
		 false},
	};
	for (const auto &c : cases) {
		try {
			c.action();
			ADD_FAILURE() << c.name << ": no error";
		} catch (const qkgpio::Error &error) {
			EXPECT_EQ(error.code(), c.code) << c.name;
			// Error categories are compared by address, so the library must hand out one single
			// object.
			EXPECT_EQ(&error.code().category(), &qkgpio::category());
			EXPECT_EQ(error.errnoCode(),
				  std::error_code(c.errnoValue,
						  std::generic_category()))
				<< c.name;
			EXPECT_EQ(error.explanation(), c.explanation) << c.name;
			// For the cancel case this gives "no claim has handle 0x3E7: Operation not permitted
			// (errno 1)".
			EXPECT_EQ(error.what(),
				  c.explanation + ": " +
					  std::strerror(c.errnoValue) +
					  " (errno " +
					  std::to_string(c.errnoValue) + ")");
			EXPECT_EQ(error.claim().has_value(), c.namesAudio)
				<< c.name;
			if (error.claim()) {
				EXPECT_EQ(error.claim()->handle, audio.handle());
			}
		}
	}
}

TEST_F(Library, ClaimsListsEveryClaimNewestFirst)
{
	EXPECT_THAT(device_.claims(), IsEmpty());

	const qkgpio::Claim audio = device_.claim(audioPin, "Audio", 0x1F);
	// The listing names the process and the thread that made the request, hence both the pid and
	// the thread id.
	EXPECT_THAT(device_.claims(),
		    ElementsAre(qkgpio::ClaimInfo{
			    audio.handle(), audioPin, "Audio", 0,
			    processName(), ::getpid(),
			    static_cast<int>(::syscall(SYS_gettid)), 0x1F,
			    false}));
	device_.cancel(audio.handle());

	std::vector<std::uint32_t> handles;
	// Claims every line in ascending order, with an owner and a mask derived from the line number,
	// so that a mixed-up entry shows in the comparison below.
	for (std::uint32_t line = 0; line < qkgpio::Pin::lineCount; ++line)
		handles.push_back(claim(qkgpio::Pin::fromGlobalLine(line),
					"owner" + std::to_string(line), line));
	const auto claims = device_.claims();
	ASSERT_EQ(claims.size(), qkgpio::Pin::lineCount);
	for (std::uint32_t line = 0; line < qkgpio::Pin::lineCount; ++line) {
		const auto &listed = claims[qkgpio::Pin::lineCount - 1 - line];
		EXPECT_EQ(listed.handle, handles[line]);
		EXPECT_EQ(listed.pin, qkgpio::Pin::fromGlobalLine(line));
		EXPECT_EQ(listed.owner, "owner" + std::to_string(line));
		EXPECT_EQ(listed.mask, line);
	}
}

TEST_F(Library, AScopeLeavesAClaimThatStoodBeforeItsRequest)
{
	// Another process claims the pin and leaves the claim standing.
	ASSERT_EQ(runInChild([] {
			  // detach() leaves the claim standing after the child has exited and its file is
			  // closed.
			  qkgpio::Device().claim(audioPin, "audio").detach();
			  return 0;
		  }),
		  0);
	const auto before = device_.claims();
	ASSERT_EQ(before.size(), 1u);
	const std::uint32_t standing = before.front().handle;
	{
		// Asks for cancel, but the request only joins the child's claim, so the destructor must
		// not end it.
		const qkgpio::Claim joined = device_.claim(
			audioPin, "AUDIO", 0, qkgpio::OnDestruction::cancel);
		EXPECT_EQ(joined.handle(), standing);
		EXPECT_TRUE(joined.joined());
		joined.setDirection(qkgpio::Direction::output,
				    qkgpio::Level::high);
	}
	// The handle is unchanged, which also rules out that the claim was ended and made anew.
	EXPECT_THAT(device_.claims(),
		    ElementsAre(::testing::Field(&qkgpio::ClaimInfo::handle,
						 standing)));
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	EXPECT_EQ(device_.read(standing), qkgpio::Level::high);

	// A claim that the scope's request made ends with the scope.
	{
		const qkgpio::Claim made = device_.claim(
			{2, 7}, "led", 0, qkgpio::OnDestruction::cancel);
		EXPECT_FALSE(made.joined());
		EXPECT_THAT(GpioHolders::linesLabelled(label),
			    ElementsAre(71u, 109u));
	}
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));

	// cancel() ends a joined claim too, for every holder.
	qkgpio::Claim joined = device_.claim(audioPin, "audio", 0,
					     qkgpio::OnDestruction::cancel);
	ASSERT_TRUE(joined.joined());
	// The limit to claims made by the object's own request holds for the destructor only, not for
	// an explicit cancel().
	joined.cancel();
	EXPECT_FALSE(joined.active());
	EXPECT_THAT(device_.claims(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(Library, AFailedCancelLeavesTheClaimActiveToTryAgain)
{
	qkgpio::Device device;
	qkgpio::Claim claim =
		device.claim(audioPin, "audio", 0, qkgpio::OnDestruction::cancel);
	// The claim's open file, closed under it: the cancel cannot reach
	// the module.
	const int fd = device.fd();
	// Opened before fd is closed, since open() takes the lowest free number and could otherwise
	// land on fd itself, which would give the claim a working file again.
	const int spare = ::open("/dev/qk_gpio", O_RDWR | O_CLOEXEC);
	ASSERT_GE(spare, 0);
	ASSERT_EQ(::close(fd), 0);
	try {
		claim.cancel();
		ADD_FAILURE() << "cancelled through a closed file";
	} catch (const qkgpio::Error &error) {
		// qkgpio::Error stands for a refusal by the module. A call that never got there must
		// arrive as a plain std::system_error with EBADF.
		ADD_FAILURE() << "a refusal: " << error.what();
	} catch (const std::system_error &error) {
		EXPECT_EQ(error.code(),
			  std::error_code(EBADF, std::generic_category()));
	}
	EXPECT_TRUE(claim.active());
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));

	// The file is there again: the same object cancels.
	ASSERT_EQ(::dup2(spare, fd), fd);
	::close(spare);
	// fd now refers to another open file of the device. The cancel still works, because it goes by
	// the handle and not by the file that made the request.
	claim.cancel();
	EXPECT_FALSE(claim.active());
	EXPECT_THAT(device_.claims(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

TEST_F(Library, AClaimAlreadyEndedIsLeftAloneByTheDestructor)
{
	{
		const qkgpio::Claim claim = device_.claim(
			audioPin, "audio", 0, qkgpio::OnDestruction::cancel);
		// Ends the claim behind the object's back. The object is not told, so its destructor still
		// runs with cancel requested and has to cope with a handle that is gone; an exception
		// leaving it would terminate the process.
		device_.clear();
		EXPECT_THROW(claim.read(), qkgpio::Error);
	}
	EXPECT_THAT(device_.claims(), IsEmpty());
}

// Exits with 0 when the listing and the events file serve a user who may
// not open the device; with the step that failed otherwise.
int listAndWatchUnprivileged(std::uint32_t handle, int ready)
{
	// The groups and the group id go first: after setuid() the process no longer has the privilege
	// to change them.
	if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
	    ::setuid(65534) != 0)
		return 1;
	try {
		qkgpio::Device device;
		return 2;
	} catch (const std::system_error &error) {
		// Only a denied open counts. A missing device, for example, would return 3.
		if (error.code() != std::errc::permission_denied)
			return 3;
	}
	const auto claims = qkgpio::readClaimListing();
	if (claims.size() != 1 || claims.front().handle != handle ||
	    claims.front().owner != "audio")
		return 4;
	qkgpio::ClaimWatcher watcher;
	std::vector<qkgpio::ClaimEvent> events;
	// Bounds the wait, so that a missing event ends in step 5 instead of leaving the parent stuck
	// in waitpid().
	const auto deadline =
		std::chrono::steady_clock::now() + std::chrono::seconds(10);
	bool told = false;
	while (std::chrono::steady_clock::now() < deadline &&
	       (events.empty() ||
		events.back().kind != qkgpio::ClaimEvent::Kind::cancelled)) {
		for (auto &event : watcher.wait(std::chrono::milliseconds(100)))
			events.push_back(event);
		// Told only after the sync, because a cancel before it could remove the claim before the
		// watcher reports it as present. A failed write is tried again on the next round.
		if (!told && watcher.synced()) {
			// Root cancels once the standing claim has been seen.
			told = ::write(ready, "r", 1) == 1;
		}
	}
	using Kind = qkgpio::ClaimEvent::Kind;
	// Exactly three events in this order: the claim that stood at the start, the end of the
	// initial state, then the cancel.
	if (events.size() != 3 || events[0].kind != Kind::present ||
	    events[0].claim.handle != handle || events[1].kind != Kind::synced ||
	    events[2].kind != Kind::cancelled ||
	    events[2].claim.handle != handle)
		return 5;
	return 0;
}

TEST_F(Library, OneShotCallsByPinEndOnlyTheClaimTheyMade)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	using qkgpio::Level;
	// Claims the pin, drives it and ends the claim again in one call. The line keeps its level and
	// direction afterwards, as the next checks show.
	device_.set(audioPin, "audio", Level::high);
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_TRUE(BoardGpio::line(109).output);
	EXPECT_EQ(device_.get(audioPin, "audio"), Level::high);
	device_.sendAmplifierPulses(audioPin, "audio", 3);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	EXPECT_THAT(device_.claims(), IsEmpty());

	// A claim that stood before stays, whatever the call did on it.
	const qkgpio::Claim standing = device_.claim(audioPin, "audio");
	device_.set(audioPin, "AUDIO", Level::low);
	EXPECT_EQ(BoardGpio::line(109).level, 0);
	EXPECT_EQ(device_.get(audioPin, "audio"), Level::low);
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	// The filter takes an owner, matched regardless of case, and an optional pin.
	EXPECT_EQ(device_.claims({"Audio", audioPin}).size(), 1u);
	EXPECT_THAT(device_.claims({"radio", std::nullopt}), IsEmpty());
	EXPECT_THROW(device_.set(audioPin, "radio", Level::high),
		     qkgpio::Refused);
	// The refused call must not have touched the line, which is still low from AUDIO's write.
	EXPECT_EQ(BoardGpio::line(109).level, 0);
}

TEST_F(Library, RefusalsAreOfTheirOwnTypeAndHandleZeroIsNoHandle)
{
	const qkgpio::Claim audio = device_.claim(audioPin, "audio");
	try {
		(void)device_.claim(audioPin, "radio");
		ADD_FAILURE() << "radio's request was not refused";
	} catch (const qkgpio::Refused &refused) {
		EXPECT_EQ(refused.code(), qkgpio::Errc::pinHeld);
		EXPECT_EQ(refused.errnoCode(), std::errc::operation_not_permitted);
	}
	// Handle 0 is rejected as an argument with EINVAL, unlike an unknown handle, which gives
	// noSuchClaim without an errno.
	EXPECT_EQ(errnoOf([&] { (void)device_.adopt(0); }), EINVAL);
}

TEST_F(Library, WaitUntilFreeEndsWhenTheLastClaimOfThePinEnds)
{
	using namespace std::chrono_literals;
	// A zero timeout only asks for the present state.
	EXPECT_TRUE(qkgpio::waitUntilFree(audioPin, 0ms));
	qkgpio::Claim audio = device_.claim(audioPin, "audio");
	EXPECT_FALSE(qkgpio::waitUntilFree(audioPin, 100ms));
	EXPECT_TRUE(qkgpio::waitUntilFree({2, 7}, 0ms));
	// Nothing orders the cancel and the wait below: the claim may end before the wait begins or
	// during it, and both must return true well within the limit.
	std::thread canceller([&] { audio.cancel(); });
	EXPECT_TRUE(qkgpio::waitUntilFree(audioPin, 30s));
	canceller.join();
}

TEST_F(Library, AUserWhoMayNotOpenTheDeviceListsAndWatches)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	int ready[2];
	ASSERT_EQ(::pipe(ready), 0);
	// Dropping root cannot be undone, so it happens in a child, and the test process stays able to
	// cancel the claim.
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Stays 255 if an exception escapes, which keeps it apart from the numbered steps. The
		// child leaves through _exit() so that it does not run the test program's own cleanup.
		int status = 255;
		try {
			status = listAndWatchUnprivileged(handle, ready[1]);
		} catch (...) {
		}
		::_exit(status);
	}
	::close(ready[1]);
	char byte = 0;
	// Waits for the child's byte. If the child exits early, its end of the pipe closes and read()
	// returns 0, since the parent has closed its own write end; the cancel is then skipped and the
	// exit status tells the step.
	if (::read(ready[0], &byte, 1) == 1)
		device_.cancel(handle);
	::close(ready[0]);
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

} // namespace
} // namespace board
