// SPDX-License-Identifier: MIT
// /proc/driver/qk_gpio/claims on a real kernel: its mode, its lines, a
// listing of 160 claims read the way a program reads a file, and readers
// that read at once, in pieces, or hold many files open.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "support/board_test.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::base::hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const std::string listingPath = "/proc/driver/qk_gpio/claims";
const std::string eventsPath = "/proc/driver/qk_gpio/events";

// The rest of an open listing, in pieces of the given size; whether every
// read succeeded shows in ok.
std::string readRest(int fd, std::size_t piece, bool &ok)
{
	std::string text;
	std::vector<char> buffer(piece);
	ssize_t got;
	while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(got));
	ok = got == 0;
	return text;
}

std::vector<std::string> listing()
{
	std::ifstream file(listingPath);
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

class ClaimsListing : public BoardTest {};

TEST_F(ClaimsListing, IsReadableByEveryoneAndWritableByNone)
{
	struct stat st {};
	ASSERT_EQ(stat(listingPath.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0444u);
	EXPECT_THAT(listing(), IsEmpty());
}

TEST_F(ClaimsListing, DescribesAClaimAndLogsNothing)
{
	const std::uint32_t handle = claim(audioPin, "audio", 0x5);
	const std::string ids = " tgid=" + std::to_string(getpid()) +
				" pid=" + std::to_string(gettid());

	EXPECT_THAT(listing(),
		    ElementsAre("handle=" + hex(handle) +
				" pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0"
				" process=" + processName() + ids +
				" mask=0x5 ended=0"));
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(ClaimsListing, ListsEveryLineNewestFirst)
{
	std::vector<std::uint32_t> handles;
	for (std::uint32_t line = 0; line < 160; ++line)
		handles.push_back(claim({ line / 32, line % 32 }, "bulk"));

	const auto lines = listing();
	ASSERT_THAT(lines, SizeIs(160));
	for (std::size_t i = 0; i < lines.size(); ++i)
		EXPECT_TRUE(lines[i].starts_with("handle=" +
						 hex(handles[159 - i]) + " "))
			<< lines[i];
	device_.clear();
	EXPECT_THAT(listing(), IsEmpty());
}

// A reader that reads the listing a few bytes at a time, while another
// reader reads it whole and claims change between its pieces, gets whole
// lines of the listing as it stood at its first read.
TEST_F(ClaimsListing, AReaderInPiecesGetsItsOwnListingWhileOthersReadAndClaim)
{
	for (std::uint32_t num = 0; num < 20; ++num)
		claim({1, num}, "bulk");
	const std::vector<std::string> before = listing();
	ASSERT_THAT(before, SizeIs(20));

	const int fd = ::open(listingPath.c_str(), O_RDONLY);
	ASSERT_GE(fd, 0);
	std::string text;
	char piece[7];
	ssize_t got = ::read(fd, piece, sizeof(piece));
	ASSERT_GT(got, 0);
	text.append(piece, got);
	ASSERT_THAT(listing(), SizeIs(20));
	const std::uint32_t late = claim({2, 0}, "late");
	ASSERT_THAT(listing(), SizeIs(21));
	while ((got = ::read(fd, piece, sizeof(piece))) > 0) {
		text.append(piece, got);
		if (text.size() < 300) {
			ASSERT_THAT(listing(), SizeIs(21));
		}
	}
	ASSERT_EQ(got, 0);

	std::string expected;
	for (const auto &line : before)
		expected += line + "\n";
	EXPECT_EQ(text, expected);
	EXPECT_EQ(listing().front().rfind("handle=" + hex(late) + " ", 0), 0u);

	// A seek to 0 takes the listing as it stands then.
	ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
	bool ok = false;
	const std::string again = readRest(fd, 100, ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(again.rfind("handle=" + hex(late) + " ", 0), 0u);
	EXPECT_EQ(again.substr(again.find('\n') + 1), expected);
	::close(fd);
}

// Readers in several processes at once, round after round, while a claim
// comes and goes: every read succeeds and gives a whole listing, with or
// without that claim.
TEST_F(ClaimsListing, ManyReadersAtOnceEachGetAWholeListing)
{
	claim({1, 1}, "first");
	claim({1, 2}, "second");
	std::string standing;
	for (const auto &line : listing())
		standing += line + "\n";
	const std::regex whole("(handle=0x[0-9A-F]+ pin=GPIO2_0 [^\n]* "
			       "owner=coming [^\n]*\n)?" +
			       std::regex_replace(standing,
						  std::regex(R"([.^$|()\[\]{}*+?\\])"),
						  R"(\$&)"));

	constexpr int readers = 3;
	constexpr int rounds = 300;
	std::vector<pid_t> children;
	for (int i = 0; i < readers; ++i) {
		const pid_t child = ::fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			int bad = 0;
			for (int round = 0; round < rounds; ++round) {
				const int fd = ::open(listingPath.c_str(),
						      O_RDONLY);
				bool ok = fd >= 0;
				const std::string text =
					ok ? readRest(fd, 7 + 61 * i, ok) : "";
				if (fd >= 0)
					::close(fd);
				bad += !ok || !std::regex_match(text, whole);
			}
			::_exit(bad > 100 ? 100 : bad);
		}
		children.push_back(child);
	}
	for (int round = 0; round < rounds; ++round)
		device_.cancel(claim({2, 0}, "coming"));
	for (const pid_t child : children) {
		int status = 0;
		ASSERT_EQ(::waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0) << "bad reads";
	}
}

// A process without privileges that holds many listings and events files
// open, part read or not read at all, stops no other reader.
TEST_F(ClaimsListing, AReaderHoldingManyFilesStopsNobody)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	int ready[2];
	ASSERT_EQ(::pipe(ready), 0);
	const pid_t hog = ::fork();
	ASSERT_GE(hog, 0);
	if (hog == 0) {
		if (::setgid(65534) || ::setuid(65534))
			::_exit(1);
		std::vector<int> open;
		char byte;
		for (int i = 0; i < 100; ++i) {
			const int listing = ::open(listingPath.c_str(), O_RDONLY);
			const int events = ::open(eventsPath.c_str(), O_RDONLY);
			if (listing < 0 || events < 0 ||
			    ::read(listing, &byte, 1) != 1)
				::_exit(2);
			open.push_back(listing);
			open.push_back(events);
		}
		if (::write(ready[1], "r", 1) != 1)
			::_exit(3);
		::pause();
		::_exit(0);
	}
	char byte = 0;
	ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the hog could not open";

	for (int i = 0; i < 20; ++i)
		ASSERT_THAT(listing(), ElementsAre(::testing::StartsWith(
					       "handle=" + hex(handle) + " ")));
	const auto events = qkgpio::base::UniqueFd::open(eventsPath,
							  O_RDONLY | O_NONBLOCK);
	char buffer[4096];
	EXPECT_GT(::read(events.get(), buffer, sizeof(buffer)), 0);
	EXPECT_EQ(device_.claims().size(), 1u);

	::kill(hog, SIGKILL);
	int status = 0;
	ASSERT_EQ(::waitpid(hog, &status, 0), hog);
	::close(ready[0]);
	::close(ready[1]);
}

} // namespace
} // namespace board
