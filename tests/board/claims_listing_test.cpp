// /sys/class/misc/qk_gpio/claims on a real kernel: its mode, its lines,
// and a listing of 160 claims read the way a program reads a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "qkgpio/base/hex.hpp"
#include "support/board_test.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::base::hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const std::string listingPath = "/sys/class/misc/qk_gpio/claims";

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
	::close(fd);

	std::string expected;
	for (const auto &line : before)
		expected += line + "\n";
	EXPECT_EQ(text, expected);
	EXPECT_EQ(listing().front().rfind("handle=" + hex(late) + " ", 0), 0u);
}

} // namespace
} // namespace board
