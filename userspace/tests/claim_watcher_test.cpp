// SPDX-License-Identifier: MIT
// ClaimWatcher on files that stand in for the module's events file: a
// regular file for records that are there at once, a FIFO for records
// that come later, in pieces.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/claim_watcher.hpp"

namespace {

using qkgpio::ClaimEvent;
using qkgpio::ClaimWatcher;
using Kind = ClaimEvent::Kind;
using namespace std::chrono_literals;

// Drives ClaimWatcher through its life: opening, waiting, reading records, reaching the end and
// being moved from. Records are built as text and written to a file or a FIFO in a fresh
// directory, and the events that come back are boiled down to short strings, so a whole sequence
// is compared at once. Tests on a FIFO open the watcher first and the writer second, since a plain
// open for writing blocks until the FIFO has a reader.
std::string claimRecord(std::uint64_t seq, const std::string &event,
			std::uint32_t handle, int held = 0)
{
	// The handle's digits are decimal behind 0x, which agrees with hexadecimal for the handles
	// below 10 used here.
	return "seq=" + std::to_string(seq) + " event=" + event + " handle=0x" +
	       std::to_string(handle) + " pin=GPIO3_13 bank_pin=GPIO3_B5 "
	       "owner=audio kind=0 process=qkgpio tgid=71 pid=71 mask=0x0 held=" +
	       std::to_string(held) + " time=1700000000.123456789\n";
}

// What the events file's records say: seq and event, and handle or count.
std::vector<std::string> summary(const std::vector<ClaimEvent> &events)
{
	std::vector<std::string> lines;
	for (const auto &event : events)
		lines.push_back(
			std::to_string(event.seq) + " " +
			std::string(toString(event.kind)) + " " +
			std::to_string(event.kind == Kind::lost ? event.count
								: event.claim.handle));
	return lines;
}

// Gives each test a directory of its own, which is removed with the files in it when the test
// ends.
class ClaimWatcherTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string name = (std::filesystem::temp_directory_path() /
				    "qkgpio-watcher.XXXXXX")
					   .string();
		ASSERT_NE(::mkdtemp(name.data()), nullptr);
		// Set only once mkdtemp() has succeeded, so that TearDown() is not given a name that was
		// never made.
		dir_ = name;
	}
	void TearDown() override { std::filesystem::remove_all(dir_); }

	std::string file(const std::string &text) const
	{
		const auto path = (dir_ / "events").string();
		std::ofstream(path) << text;
		return path;
	}

	std::string fifo() const
	{
		const auto path = (dir_ / "fifo").string();
		EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << errno;
		return path;
	}

	static void write(int fd, const std::string &text)
	{
		ASSERT_EQ(::write(fd, text.data(), text.size()),
			  static_cast<ssize_t>(text.size()));
	}

	std::filesystem::path dir_;
};

TEST_F(ClaimWatcherTest, ReturnsThePresentClaimsTheSyncedPointAndTheChanges)
{
	// The renamed event, seq 7, is left out of the result without stopping what follows it. The
	// lost record has seq 9 and count 4, standing for 9 to 12, so the next seq is 13.
	ClaimWatcher watcher(file(claimRecord(3, "present", 1) +
				  claimRecord(4, "present", 2, 1) +
				  "seq=5 event=synced\n" +
				  claimRecord(6, "claimed", 3) +
				  "seq=7 event=renamed handle=0x3\n" +
				  claimRecord(8, "cancelled", 3, 1) +
				  "seq=9 event=lost count=4\n" +
				  claimRecord(13, "released", 3)));
	EXPECT_FALSE(watcher.synced());
	EXPECT_EQ(watcher.syncedSeq(), std::nullopt);
	const auto before = std::chrono::system_clock::now();
	// A negative time sets no limit; the records are there already, so one call returns them all.
	const auto events = watcher.wait(-1ms);
	EXPECT_EQ(summary(events),
		  (std::vector<std::string>{"3 present 1", "4 present 2",
					    "5 synced 0", "6 claimed 3",
					    "8 cancelled 3", "9 lost 4",
					    "13 released 3"}));
	EXPECT_TRUE(watcher.synced());
	EXPECT_EQ(watcher.syncedSeq(), 5u);
	ASSERT_EQ(events.size(), 7u);
	// For a present record, held=1 also marks the claim as ended.
	EXPECT_TRUE(events[1].held && events[1].claim.ended);
	EXPECT_TRUE(events[4].held);
	// synced and lost carry no time: the time they were read.
	EXPECT_GE(events[2].time, before);
	EXPECT_GE(events[5].time, before);
	EXPECT_EQ(events[6].time.time_since_epoch(),
		  std::chrono::seconds(1700000000) + 123456789ns);
	EXPECT_TRUE(watcher.read().empty()) << "the file has ended";
}

TEST_F(ClaimWatcherTest, WaitsForRecordsThatComeLaterAndInPieces)
{
	const auto path = fifo();
	ClaimWatcher watcher(path);
	// Stays open for the whole test: a FIFO whose writers have gone reads as ended.
	const auto writer = qkgpio::base::UniqueFd::open(path, O_WRONLY);

	EXPECT_TRUE(watcher.wait(20ms).empty()) << "nothing yet";
	const std::string record = claimRecord(6, "claimed", 3);
	// The first 30 bytes end after handle=0x3, so whole fields are there but no line end, and the
	// piece has to be kept for the next read.
	write(writer.get(), record.substr(0, 30));
	EXPECT_TRUE(watcher.read().empty()) << "half a record";
	// The second record lacks its line end and is held back until the thread below sends it.
	write(writer.get(), record.substr(30) + "seq=7 event=synced");
	EXPECT_EQ(summary(watcher.read()),
		  std::vector<std::string>{"6 claimed 3"});

	std::thread later([&] {
		std::this_thread::sleep_for(50ms);
		write(writer.get(), "\n" + claimRecord(8, "cleared", 4));
	});
	const auto events = watcher.wait(-1ms);
	later.join();
	std::vector<std::string> got = summary(events);
	// The two may come in one read or in two.
	if (got.size() == 1)
		for (const auto &next : summary(watcher.wait(1000ms)))
			got.push_back(next);
	EXPECT_EQ(got, (std::vector<std::string>{"7 synced 0", "8 cleared 4"}));
	EXPECT_GE(watcher.fd(), 0);
}

TEST_F(ClaimWatcherTest, ARecordThatDoesNotParseIsSkippedAndReported)
{
	// The literal is split because \x01b would be read as a single hexadecimal escape.
	const std::string bad = "seq=7 event=cancelled handle=0x3 owner=a\x01" "b";
	ClaimWatcher watcher(file(claimRecord(6, "claimed", 3) + bad + "\n" +
				  claimRecord(8, "claimed", 4)));
	std::vector<std::string> skipped;
	watcher.onSkippedLine([&](const std::string &message) {
		skipped.push_back(message);
	});
	EXPECT_EQ(summary(watcher.read()),
		  (std::vector<std::string>{"6 claimed 3", "8 claimed 4"}));
	EXPECT_EQ(skipped,
		  std::vector<std::string>{
			  "skipped: the events record does not parse (no field "
			  "pin): seq=7 event=cancelled handle=0x3 "
			  "owner=a\\x01b"});
}

TEST_F(ClaimWatcherTest, EndsWithTheFileItsLastLineIncluded)
{
	const auto path = fifo();
	ClaimWatcher watcher(path);
	{
		// Scoped so that the writer closes at the end of the block, which is what ends the FIFO.
		const auto writer = qkgpio::base::UniqueFd::open(path, O_WRONLY);
		write(writer.get(), claimRecord(6, "claimed", 3) +
					    "seq=7 event=synced");
		// The synced line has no line end and more of it could follow, so it is not returned yet.
		EXPECT_EQ(summary(watcher.wait(1000ms)),
			  std::vector<std::string>{"6 claimed 3"});
		EXPECT_FALSE(watcher.ended());
	}
	// The writer has gone: the rest is the last line, and nothing
	// follows it, at once, however long a wait.
	EXPECT_EQ(summary(watcher.wait(-1ms)),
		  std::vector<std::string>{"7 synced 0"});
	EXPECT_TRUE(watcher.ended());
	EXPECT_TRUE(watcher.wait(-1ms).empty());
}

TEST_F(ClaimWatcherTest, FailsWithErrnoAndOnceMovedFrom)
{
	try {
		ClaimWatcher watcher((dir_ / "none").string());
		ADD_FAILURE() << "opened a file that is not there";
	} catch (const std::system_error &error) {
		EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
	}
	ClaimWatcher watcher(file(""));
	ClaimWatcher moved = std::move(watcher);
	// The descriptor went to the new watcher: the old one still answers queries but throws on a
	// read, as a fault of the caller and not of the system.
	EXPECT_EQ(watcher.fd(), -1);
	EXPECT_FALSE(watcher.synced());
	EXPECT_THROW(watcher.read(), std::logic_error);
	EXPECT_TRUE(moved.read().empty());
}

} // namespace
