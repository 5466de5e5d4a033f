// SPDX-License-Identifier: GPL-2.0
/*
 * The ids that the listing and the events give: as the reader's PID
 * namespace sees the requesting task, 0 when it is outside it, while the
 * log keeps the ids of the initial namespace. The references to the
 * tasks' pids are all put again.
 */
#include "sim_test.h"

#include <cerrno>
#include <string>
#include <vector>

namespace qktest {
namespace {

using ::testing::ElementsAre;

constexpr std::size_t bufferSize = 64 * 1024;

/* A namespace one level below the initial one, and another beside it. */
pid_namespace containerNs = { 1 };
pid_namespace otherNs = { 1 };

/* The task in the container: ids 7001/7003 outside, 1/3 inside. */
const qksim::NamespacedIds insideIds = { &containerNs, 3, 1 };

/* The "tgid=... pid=..." of each claim line of a text, in order. */
std::vector<std::string> idsOf(const std::string &text)
{
	std::vector<std::string> ids;

	for (std::size_t at = 0; (at = text.find(" tgid=", at)) !=
				 std::string::npos;) {
		const std::size_t end = text.find(" mask=", at);
		ids.push_back(text.substr(at + 1, end - at - 1));
		at = end;
	}
	return ids;
}

/* What a reader in one namespace sees of the two claims, newest first. */
struct ReaderCase {
	const char *name;
	pid_namespace *ns;
	const char *hostClaim;
	const char *containerClaim;
};

class ClaimPidNamespace : public SimTest,
			  public ::testing::WithParamInterface<ReaderCase> {
protected:
	void SetUp() override
	{
		SimTest::SetUp();
		buffer_ = k.user.map(bufferSize);
	}

	/* One claim by the default task, then one by the container's. */
	void claimBoth()
	{
		hostHandle_ = claim(3, 13, "audio");
		k.tasks.setCurrent("sensor", 7003, 7001, &insideIds);
		containerHandle_ = claim(2, 7, "led");
	}

	std::string listing(pid_namespace *ns)
	{
		std::string buf(bufferSize, '\0');
		seq_file m = { buf.data(), buf.size(), 0, ns };

		EXPECT_EQ(GpioClaimList_show(&m, nullptr), 0);
		buf.resize(m.count);
		return buf;
	}

	/* Every line queued for @watch, read without waiting. */
	std::string events(GpioClaimWatch *watch)
	{
		std::string text;
		ssize_t got;

		while ((got = GpioClaimEvents_read(
				watch, reinterpret_cast<char *>(buffer_),
				bufferSize, true)) > 0) {
			std::string part(got, '\0');
			k.user.peek(buffer_, part.data(), got);
			text += part;
		}
		EXPECT_EQ(got, -EAGAIN);
		return text;
	}

	uintptr_t buffer_ = 0;
	u32 hostHandle_ = 0;
	u32 containerHandle_ = 0;
};

/*
 * The listing, a watch opened after the claims (present records) and one
 * opened before them (the ring's claimed records) all give the reader's
 * view; cancels read from the ring give it too.
 */
TEST_P(ClaimPidNamespace, ListingAndEventsGiveTheReadersIds)
{
	const ReaderCase &c = GetParam();
	GpioClaimWatch *before = nullptr;
	GpioClaimWatch *after = nullptr;

	ASSERT_EQ(GpioClaimEvents_open(&before, c.ns), 0);
	claimBoth();
	ASSERT_EQ(GpioClaimEvents_open(&after, c.ns), 0);

	EXPECT_THAT(idsOf(listing(c.ns)),
		    ElementsAre(c.containerClaim, c.hostClaim));
	EXPECT_THAT(idsOf(events(after)),
		    ElementsAre(c.hostClaim, c.containerClaim));

	EXPECT_EQ(QkGpioApi_cancelRequest(containerHandle_), 0);
	EXPECT_EQ(QkGpioApi_cancelRequest(hostHandle_), 0);
	EXPECT_THAT(idsOf(events(before)),
		    ElementsAre(c.hostClaim, c.containerClaim,
				c.containerClaim, c.hostClaim));
	EXPECT_THAT(idsOf(events(after)),
		    ElementsAre(c.containerClaim, c.hostClaim));

	GpioClaimEvents_close(before);
	GpioClaimEvents_close(after);
	EXPECT_EQ(k.tasks.referencesHeld(), 0);
}

INSTANTIATE_TEST_SUITE_P(
	Readers, ClaimPidNamespace,
	::testing::Values(
		ReaderCase{ "Initial", &init_pid_ns, "tgid=4240 pid=4242",
			    "tgid=7001 pid=7003" },
		ReaderCase{ "Container", &containerNs, "tgid=0 pid=0",
			    "tgid=1 pid=3" },
		ReaderCase{ "OtherContainer", &otherNs, "tgid=0 pid=0",
			    "tgid=0 pid=0" }),
	namedTestName<ReaderCase>);

/* The log gives the container's task by its ids in the initial namespace. */
TEST_F(ClaimPidNamespace, LogKeepsTheInitialIds)
{
	claimBoth();
	GpioRequestNode *held = GpioClaim_get(containerHandle_);
	ASSERT_NE(held, nullptr);
	k.log.clear();

	EXPECT_EQ(QkGpioApi_cancelRequest(containerHandle_), 0);
	DumpedClaim dumped = { 2, 7, "led", 0, containerHandle_ };
	dumped.process = "sensor";
	dumped.tgid = 7001;
	dumped.pid = 7003;
	EXPECT_THAT(log(),
		    ElementsAre("at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n",
				dumpLine("GpioRequestMgr_delete()", dumped)));
	GpioClaim_put(held);
}

/*
 * The ring keeps references while a reader is open, and the last reader
 * to close puts them, though the claims stand: two per claim stay, the
 * records'.
 */
TEST_F(ClaimPidNamespace, LastCloseLetsTheRingsReferencesGo)
{
	GpioClaimWatch *watch = nullptr;

	ASSERT_EQ(GpioClaimEvents_open(&watch, &init_pid_ns), 0);
	claimBoth();
	EXPECT_EQ(QkGpioApi_cancelRequest(hostHandle_), 0);
	qktest_runRetires();
	EXPECT_EQ(k.tasks.referencesHeld(), 2 + 3 * 2);

	GpioClaimEvents_close(watch);
	EXPECT_EQ(k.tasks.referencesHeld(), 2);
	EXPECT_EQ(QkGpioApi_cancelRequest(containerHandle_), 0);
	qktest_runRetires();
	EXPECT_EQ(k.tasks.referencesHeld(), 0);
}

} // namespace
} // namespace qktest
