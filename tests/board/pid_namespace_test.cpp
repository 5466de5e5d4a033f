// SPDX-License-Identifier: MIT
// The ids that the listing and the events give a reader in a container: a
// process in a PID namespace of its own, with its own proc mount, sees its
// own claim by its ids there and a claim made outside by 0, while a reader
// outside sees the global ids of both.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>

#include "qkgpio/base/unique_fd.hpp"
#include "support/board_test.hpp"

namespace board {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const std::string listingPath = "/proc/driver/qk_gpio/claims";
const std::string eventsPath = "/proc/driver/qk_gpio/events";

// What the container's first process exits with on a kernel without PID
// namespaces.
constexpr int noPidNamespaces = 77;

std::string readAll(const std::string &path)
{
	std::ifstream file(path);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// The present records of a new events file, read without waiting.
std::string presentRecords()
{
	const auto events = qkgpio::base::UniqueFd::open(eventsPath,
							  O_RDONLY | O_NONBLOCK);
	char buffer[8192];
	const ssize_t got = ::read(events.get(), buffer, sizeof(buffer));
	return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

// The "tgid=N pid=M" of each claim line of a text, by owner.
std::map<std::string, std::string> idsByOwner(const std::string &text)
{
	static const std::regex claimLine(
		"owner=(\\S+) kind=\\d+ process=\\S+ (tgid=\\d+ pid=\\d+) ");
	std::map<std::string, std::string> ids;
	for (std::sregex_iterator it(text.begin(), text.end(), claimLine), end;
	     it != end; ++it)
		ids[(*it)[1]] = (*it)[2];
	return ids;
}

bool writeAll(int fd, const std::string &text)
{
	return ::write(fd, text.data(), text.size()) ==
	       static_cast<ssize_t>(text.size());
}

class PidNamespace : public BoardTest {
protected:
	// The container's first process: mounts its own proc, claims, and
	// sends what it reads, then waits for the parent to have read too
	// (the parent closes its end of @go).
	[[noreturn]] void container(int out, int go)
	{
		char byte;
		if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE,
			    nullptr) ||
		    ::mount("proc", "/proc", "proc", 0, nullptr))
			::_exit(3);
		GpioRequestInfo info = requestInfo({2, 7}, "inside");
		if (device_.ioctl(QK_GPIO_REQUEST, &info) != 0)
			::_exit(4);
		if (!writeAll(out, readAll(listingPath) + "--\n" +
					   presentRecords()))
			::_exit(5);
		::close(out);
		::_exit(::read(go, &byte, 1) == 0 ? 0 : 6);
	}
};

TEST_F(PidNamespace, AContainerSeesItsOwnIdsAndZeroForTheHost)
{
	claim(audioPin, "outside");
	int out[2], go[2], report[2];
	ASSERT_EQ(::pipe(out), 0);
	ASSERT_EQ(::pipe(go), 0);
	ASSERT_EQ(::pipe(report), 0);

	const pid_t starter = ::fork();
	ASSERT_GE(starter, 0);
	if (starter == 0) {
		// Its children are in the new namespace; it stays outside.
		::close(out[0]);
		::close(go[1]);
		::close(report[0]);
		if (::unshare(CLONE_NEWPID | CLONE_NEWNS))
			::_exit(errno == EINVAL ? noPidNamespaces : 2);
		const pid_t first = ::fork();
		if (first == 0) {
			::close(report[1]);
			container(out[1], go[0]);
		}
		// Only the container holds these: the parent sees its end.
		::close(out[1]);
		::close(go[0]);
		const std::string global = std::to_string(first);
		int status = 0;
		if (first < 0 || !writeAll(report[1], global) ||
		    ::waitpid(first, &status, 0) != first)
			::_exit(2);
		::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
	}
	::close(out[1]);
	::close(report[1]);
	::close(go[0]);

	std::string inside;
	char buffer[4096];
	for (ssize_t got; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;)
		inside.append(buffer, static_cast<std::size_t>(got));
	const ssize_t got = ::read(report[0], buffer, sizeof(buffer));
	const std::string first(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
	const std::string outside = readAll(listingPath);
	::close(go[1]);
	::close(out[0]);
	::close(report[0]);
	int status = 0;
	ASSERT_EQ(::waitpid(starter, &status, 0), starter);
	ASSERT_TRUE(WIFEXITED(status));
	if (WEXITSTATUS(status) == noPidNamespaces)
		GTEST_SKIP() << "this kernel has no PID namespaces "
				"(CONFIG_PID_NS)";
	ASSERT_EQ(WEXITSTATUS(status), 0) << "the container failed";

	const std::size_t split = inside.find("--\n");
	ASSERT_NE(split, std::string::npos) << inside;
	const std::string self = "tgid=" + std::to_string(::getpid()) +
				 " pid=" + std::to_string(::gettid());
	EXPECT_THAT(idsByOwner(inside.substr(0, split)),
		    UnorderedElementsAre(Pair("inside", "tgid=1 pid=1"),
					 Pair("outside", "tgid=0 pid=0")));
	EXPECT_THAT(idsByOwner(inside.substr(split + 3)),
		    UnorderedElementsAre(Pair("inside", "tgid=1 pid=1"),
					 Pair("outside", "tgid=0 pid=0")));
	EXPECT_THAT(idsByOwner(outside),
		    UnorderedElementsAre(
			    Pair("inside", "tgid=" + first + " pid=" + first),
			    Pair("outside", self)));
}

} // namespace
} // namespace board
