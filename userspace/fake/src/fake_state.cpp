// SPDX-License-Identifier: MIT
#include "fake_state.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fake_hex.hpp"
#include "qkgpio/claim_info.hpp"

namespace qkgpio::testing::detail {
namespace {


// The module answers a pulse count above this with the train for it.
constexpr std::uint32_t maxPulses = 4;

// Only A to Z change; every other byte passes through whatever the locale, so owner names compare
// the same in any environment.
char asciiLower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The four-iterator form of std::equal also compares lengths, so "led" matches "LED" but not
// "led2".
bool sameOwner(const std::string &a, const std::string &b)
{
	return std::equal(a.begin(), a.end(), b.begin(), b.end(),
			  [](char x, char y) {
				  return asciiLower(x) == asciiLower(y);
			  });
}

std::int64_t nowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		       std::chrono::system_clock::now().time_since_epoch())
		.count();
}

// The calling thread's name, as the module records it.
std::string taskName()
{
	std::string name;
	std::getline(std::ifstream("/proc/thread-self/comm"), name);
	return name.substr(0, 15);
}

// Owner and process are escaped so that a space or line end inside a name cannot split a field or
// a record. Both listing() and eventLine() build on this text, so a change here shows in both.
std::string fields(const FakeRecord &record)
{
	return "handle=" + hex(record.handle) + " pin=" +
	       record.pin.lineName() + " bank_pin=" + record.pin.muxName() +
	       " owner=" + escapeBytes(record.owner) +
	       " kind=" + std::to_string(record.kind) +
	       " process=" + escapeBytes(record.process) +
	       " tgid=" + std::to_string(record.tgid) +
	       " pid=" + std::to_string(record.pid) + " mask=" + hex(record.mask);
}

// Expects ns not to be negative. The fraction is padded to nine digits, without which small
// remainders would read as larger ones: 1700000001000000001 leaves "1", which becomes "000000001",
// giving time=1700000001.000000001.
std::string timeField(std::int64_t ns)
{
	std::string fraction = std::to_string(ns % 1000000000);
	fraction.insert(0, 9 - fraction.size(), '0');
	return " time=" + std::to_string(ns / 1000000000) + "." + fraction;
}

std::string eventLine(std::uint64_t seq, const char *event,
		      const FakeRecord &record, bool held, std::int64_t ns)
{
	return "seq=" + std::to_string(seq) + " event=" + event + " " +
	       fields(record) + " held=" + (held ? "1" : "0") + timeField(ns) +
	       "\n";
}

// Writes text to a feed's pipe without dying of SIGPIPE when its reader
// has gone; whether the reader is still there.
bool writeToFeed(int fd, const std::string &text)
{
	sigset_t pipeSignal;
	sigset_t before;
	sigset_t pending;
	sigemptyset(&pipeSignal);
	sigaddset(&pipeSignal, SIGPIPE);
	sigpending(&pending);
	// A SIGPIPE already pending before the write belongs to the caller and must not be consumed
	// below.
	const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
	pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
	const ssize_t written = ::write(fd, text.data(), text.size());
	// Only EPIPE counts as a lost reader. A full pipe fails with EAGAIN, which drops this text but
	// keeps the feed.
	const bool gone = written < 0 && errno == EPIPE;
	if (gone && !wasPending) {
		const timespec none{};
		// Takes the SIGPIPE that the failed write left pending, with a zero timeout so it cannot
		// block. This has to come before the old mask is restored, or the signal would be
		// delivered then.
		sigtimedwait(&pipeSignal, nullptr, &none);
	}
	pthread_sigmask(SIG_SETMASK, &before, nullptr);
	return !gone;
}

} // namespace

// Closing the write ends lets readers drain what is buffered and then see end of file.
FakeState::~FakeState()
{
	for (const int fd : feeds)
		::close(fd);
}

// The pointer goes into the records vector, so adding or erasing a record invalidates it.
FakeRecord *FakeState::findRecord(std::uint32_t handle)
{
	for (auto &record : records)
		if (record.handle == handle)
			return &record;
	return nullptr;
}

// Expects the lock to be held, as ioctl() does; std::mutex is not recursive, so locking here would
// deadlock. info.handle is written only on success.
int FakeState::request(GpioRequestInfo &info, int kind)
{
	// The pin-mux step cuts the owner to 15 bytes, in the caller's
	// record too, before anything else.
	info.aOwnerName[QK_GPIO_OWNER_NAME_LEN - 1] = '\0';
	const std::string owner(info.aOwnerName);
	const Pin pin{info.group, info.num};
	// Validity is tested first, so globalLine() is asked only of a valid pin.
	if (!pin.valid() || refusedLines.count(pin.globalLine()))
		return -EPERM;
	for (const auto &standing : records) {
		if (standing.pin != pin)
			continue;
		// An ended claim still occupies its pin, so even its own owner is refused until the record
		// is forgotten.
		if (standing.ended || !sameOwner(standing.owner, owner))
			return -EPERM;
		// Joining hands out the standing handle and makes no record, event or seq step; the new
		// request's mask and kind are ignored.
		info.handle = standing.handle;
		return 0;
	}
	FakeRecord record;
	record.handle = nextHandle++;
	record.pin = pin;
	record.owner = owner;
	record.kind = kind;
	record.process = taskName();
	record.tgid = static_cast<int>(::getpid());
	record.pid = static_cast<int>(::syscall(SYS_gettid));
	record.mask = info.DemuxCtrlMask;
	// The record keeps the seq of its claimed event, so that openEvents() can repeat it later in a
	// present record.
	record.seq = ++seq;
	record.timeNs = nowNs();
	records.push_back(record);
	line(pin).requested = true;
	announce("claimed", record);
	info.handle = record.handle;
	return 0;
}

long FakeState::ioctl(unsigned long code, void *argument)
{
	const std::lock_guard<std::mutex> held(lock);
	// Only print and clear work without an argument; the other commands dereference it.
	if (!argument && code != QK_GPIO_PRINT && code != QK_GPIO_CLEAR)
		return -EPERM;
	switch (code) {
	case QK_GPIO_REQUEST:
		return request(*static_cast<GpioRequestInfo *>(argument), 0);
	case QK_GPIO_CANCEL_REQUEST: {
		std::uint32_t handle;
		std::memcpy(&handle, argument, sizeof(handle));
		FakeRecord *record = findRecord(handle);
		if (!record || record->ended)
			return -EPERM;
		end(*record, "cancelled");
		return 0;
	}
	case QK_GPIO_PRINT:
		print();
		return 0;
	case QK_GPIO_CLEAR:
		clear();
		return 0;
	case QK_GPIO_DIRECTION_GET:
	case QK_GPIO_DIRECTION_SET:
	case QK_GPIO_READ:
	case QK_GPIO_WRITE:
	case QK_GPIO_GROUP_READ:
	case QK_GPIO_GROUP_WRITE:
	case QK_GPIO_WRITE_AUDIO_AMPLIFIER:
		return lineCommand(code, *static_cast<GpioValueInfo *>(argument));
	}
	return -EPERM;
}

// An ended record is treated like an unknown handle. Queries then report QK_GPIO_QUERY_FAILED both
// in info.value and as the result, while commands that change the line return -EPERM.
long FakeState::lineCommand(unsigned long code, GpioValueInfo &info)
{
	if (code == QK_GPIO_GROUP_READ || code == QK_GPIO_GROUP_WRITE)
		return -EPERM;
	FakeRecord *record = findRecord(info.handle);
	if (record && record->ended)
		record = nullptr;
	if (code == QK_GPIO_DIRECTION_GET || code == QK_GPIO_READ) {
		std::uint32_t answer = QK_GPIO_QUERY_FAILED;
		if (record && !line(record->pin).failing) {
			const FakeLine &target = line(record->pin);
			// An output reads back what was last driven, an input the level it is pulled to.
			const Level level =
				target.output ? target.driven : target.pulled;
			answer = code == QK_GPIO_DIRECTION_GET
					 ? (target.output ? 1u : 0u)
					 : (level == Level::high ? 1u : 0u);
		}
		info.value = answer;
		return answer;
	}
	if (!record)
		return -EPERM;
	FakeLine &target = line(record->pin);
	if (code == QK_GPIO_DIRECTION_SET) {
		// The low byte of value selects output, the next byte the level: 0x0101 is output high,
		// 0x0001 output low. Switching to input leaves the driven level untouched.
		target.output = (info.value & 0xFF) != 0;
		if (target.output)
			drive(target, {(info.value >> 8 & 0xFF) ? Level::high
								: Level::low});
		return 0;
	}
	if (!target.output)
		return -EPERM;
	if (code == QK_GPIO_WRITE) {
		drive(target, {info.value ? Level::high : Level::low});
		return 0;
	}
	// The train starts low and ends high unless the count is 0. A count of 2 gives low, high, low,
	// high; 9 is capped to 4 pulses; 0 gives a single low.
	const std::uint32_t count = std::min(info.value, maxPulses);
	std::vector<Level> levels{Level::low};
	for (std::uint32_t pulse = 1; pulse < count; ++pulse) {
		levels.push_back(Level::high);
		levels.push_back(Level::low);
	}
	if (count > 0)
		levels.push_back(Level::high);
	drive(target, levels);
	return 0;
}

// levels must not be empty. Only the last level remains on the line, but a recording, when
// switched on, gets the whole sequence.
void FakeState::drive(FakeLine &target, const std::vector<Level> &levels)
{
	target.driven = levels.back();
	if (target.recorded)
		target.recorded->insert(target.recorded->end(), levels.begin(),
					levels.end());
}

void FakeState::end(FakeRecord &record, const char *event)
{
	++seq;
	// While operations hold the claim, the record stays and its line remains requested; forget()
	// completes the release later.
	if (record.holds > 0) {
		record.ended = true;
		announce(event, record, true);
		return;
	}
	announce(event, record);
	// Copied because erase_if shifts elements within the vector, after which record may refer to a
	// different claim.
	const std::uint32_t handle = record.handle;
	line(record.pin).requested = false;
	std::erase_if(records, [&](const FakeRecord &standing) {
		return standing.handle == handle;
	});
}

// The handle must name a standing record. The event is announced and the line released before
// erasing, since both use the record.
void FakeState::forget(std::uint32_t handle, const char *event)
{
	FakeRecord *record = findRecord(handle);
	++seq;
	announce(event, *record);
	line(record->pin).requested = false;
	std::erase_if(records, [&](const FakeRecord &standing) {
		return standing.handle == handle;
	});
}

void FakeState::clear()
{
	// Handles are collected first because forget() erases from records, which would invalidate the
	// loop above it. Held claims and those of other kinds stay.
	std::vector<std::uint32_t> dropped;
	for (const auto &record : records)
		if (record.kind == 0 && record.holds == 0)
			dropped.push_back(record.handle);
	for (const std::uint32_t handle : dropped)
		forget(handle, "cleared");
}

void FakeState::print()
{
	for (auto record = records.rbegin(); record != records.rend(); ++record)
		log.push_back(
			"@GpioRequestMgr_destroy()->GpioRequestNode_print, GPIO" +
			std::to_string(record->pin.group) + "_" +
			std::to_string(record->pin.num) +
			", process:" + record->process +
			", tgid:" + std::to_string(record->tgid) +
			", pid:" + std::to_string(record->pid) +
			", aOwnerName:" + record->owner +
			", DemuxCtrlMask: " + hex(record->mask) +
			", handle: " + hex(record->handle) + ".");
}

std::string FakeState::listing() const
{
	const std::lock_guard<std::mutex> held(lock);
	std::string text;
	for (auto record = records.rbegin(); record != records.rend(); ++record)
		text += fields(*record) + " ended=" +
			(record->ended ? "1" : "0") + "\n";
	return text;
}

int FakeState::openEvents()
{
	int ends[2];
	if (::pipe2(ends, O_CLOEXEC) != 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot make the fake's events file");
	// Non-blocking writes: a reader that fell a pipe's worth behind
	// loses records, as the module's own falls out of its window.
	::fcntl(ends[1], F_SETFL, O_NONBLOCK);
	// The snapshot is written before the feed is registered, so a reader gets the present records
	// and synced ahead of any change. Both steps need the lock held, or a change could fall
	// between them.
	std::string first;
	for (const auto &record : records)
		first += eventLine(record.seq, "present", record, record.ended,
				   record.timeNs);
	first += "seq=" + std::to_string(seq) + " event=synced\n";
	writeToFeed(ends[1], first);
	feeds.push_back(ends[1]);
	return ends[0];
}

// Callers advance seq first, since the event line carries its current value.
void FakeState::announce(const char *event, const FakeRecord &record,
			 bool held)
{
	// A claimed event reuses the record's own time, so a later present record shows the same one.
	const std::int64_t ns =
		std::string_view(event) == "claimed" ? record.timeNs : nowNs();
	// Simulates a reader falling behind. With toLose at 2, changes 5 and 6 are swallowed, and the
	// second one pushes seq=5 event=lost count=2 in their place.
	if (toLose > 0) {
		if (lost++ == 0)
			lostFrom = seq;
		if (--toLose == 0) {
			push("seq=" + std::to_string(lostFrom) +
			     " event=lost count=" + std::to_string(lost) + "\n");
			lost = 0;
		}
		return;
	}
	push(eventLine(seq, event, record, held, ns));
}

// Feeds whose reader has gone are closed and removed during the same pass that writes to the
// others.
void FakeState::push(const std::string &text)
{
	std::erase_if(feeds, [&](int fd) {
		if (writeToFeed(fd, text))
			return false;
		::close(fd);
		return true;
	});
}

} // namespace qkgpio::testing::detail
