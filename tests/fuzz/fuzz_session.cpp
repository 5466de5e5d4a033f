// SPDX-License-Identifier: GPL-2.0
#include "fuzz_session.hpp"

#include <linux/poll.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace qkfuzz {
namespace {

/* An input plays at most this many calls: long inputs only repeat. */
constexpr unsigned int maxCalls = 96;

/* What each command may return: its operation's results, or -1 for a copy. */
const std::map<unsigned int, std::vector<long>> &commandResults()
{
	// Serves both as the list commandCode() picks known codes from and as the table
	// checkIoctlResult() judges results by. A code left out here counts as unknown: it must then
	// return -1 and log nothing.
	static const std::map<unsigned int, std::vector<long>> results = {
		{ QK_GPIO_REQUEST, { 0, -1, -12 } },
		{ QK_GPIO_CANCEL_REQUEST, { 0, -1 } },
		{ QK_GPIO_DIRECTION_GET, { 0, 1, 2, -1 } },
		{ QK_GPIO_DIRECTION_SET, { 0, -1 } },
		{ QK_GPIO_READ, { 0, 1, 2, -1 } },
		{ QK_GPIO_WRITE, { 0, -1 } },
		{ QK_GPIO_GROUP_READ, { -1 } },
		{ QK_GPIO_GROUP_WRITE, { -1 } },
		{ QK_GPIO_PRINT, { 0 } },
		{ QK_GPIO_CLEAR, { 0 } },
		{ QK_GPIO_WRITE_AUDIO_AMPLIFIER, { 0, -1 } },
		/* A watch's result is also any descriptor: see watchResult(). */
		{ QK_GPIO_WATCH_EDGES,
		  { -EINVAL, -ENOENT, -EBUSY, -ENXIO, -ENOSPC, -ENOMEM,
		    -EFAULT } },
		{ QK_GPIO_BIAS_SET,
		  { 0, -EINVAL, -ENOENT, -EOPNOTSUPP, -EFAULT } },
	};

	return results;
}

// Three spellings of one name differ only in case, and the last entry has 16 characters, so it
// fills aOwnerName without a terminator.
constexpr std::array<const char *, 6> ownerNames = {
	"audio", "AUDIO", "Audio", "dsp", "", "sixteen-chars-xy",
};

constexpr std::array<qksim::GpioCall, 5> failingCalls = {
	qksim::GpioCall::request,	  qksim::GpioCall::getRawValue,
	qksim::GpioCall::directionInput,  qksim::GpioCall::directionOutputRaw,
	qksim::GpioCall::getDirection,
};

// ConsumeEnum() draws from 0 to kMaxValue, so kMaxValue must stay equal to the last enumerator and
// the values must have no gaps.
enum class Argument { record, null, unmapped, readOnly, writeOnly, straddling,
		      kernel, kMaxValue = kernel };

} // namespace

// The data provider keeps a pointer to the input and does not copy it, so data must outlive the
// session. The last handle is noted here as the baseline from which finish() counts the records
// made.
FuzzSession::FuzzSession(const std::uint8_t *data, std::size_t size)
	: input_(data, size)
{
	QkGpioApi_init();
	GpioRequestMgr_init();
	k_.reset();
	firstHandle_ = qktest_lastHandle();
}

// Plays steps until the bytes or the call budget run out; an empty input goes straight to
// finish(). A step that exhausts the bytes midway still completes, because the provider then
// returns the low end of each range.
void FuzzSession::run()
{
	while (input_.remaining_bytes() && calls_ < maxCalls) {
		step();
		calls_++;
		// Checking after each step stops the run at the step that broke a rule, not at teardown.
		checkClean(nullptr);
	}
	finish();
}

void FuzzSession::step()
{
	// The number of cases sets the weights: of 12 values, four go to ioctls and two to handle
	// operations. Only 9 reaches the default. Renumbering the cases changes what saved inputs
	// play.
	switch (input_.ConsumeIntegralInRange(0, 11)) {
	case 0:
	case 1:
	case 2:
	case 3:
		callIoctl();
		break;
	case 4:
		callRequest();
		break;
	case 5:
	case 6:
		callHandleOperation();
		break;
	case 7:
		callSetter();
		break;
	case 8:
		injectFault();
		break;
	case 10:
		useWatch();
		break;
	case 11:
		raiseEdges();
		break;
	default:
		becomeAnotherTask();
		break;
	}
}

unsigned int FuzzSession::commandCode()
{
	switch (input_.ConsumeIntegralInRange(0, 2)) {
	case 0: {
		const auto &results = commandResults();
		auto known = results.begin();

		// The range includes both ends, hence size() - 1. The pick is by position in key order, so
		// adding a command shifts which code a saved input selects.
		std::advance(known, input_.ConsumeIntegralInRange<std::size_t>(
					    0, results.size() - 1));
		return known->first;
	}
	case 1:
		/* Neighbours of the real codes: same type, other fields. */
		return _IOC(input_.ConsumeIntegralInRange(0, 3), QK_GPIO_IOC_TYPE,
			    input_.ConsumeIntegralInRange(0, 15),
			    input_.PickValueInArray({ 0, 4, 8, 16, 32, 40, 64,
						      0x3fff }));
	default:
		// This may hit a known code by chance, which does no harm: the result is judged by looking
		// the code up, not by how it was drawn.
		return input_.ConsumeIntegral<u32>();
	}
}

/*
 * A user address for @record: a plain mapping, or one of the addresses a
 * hostile or careless caller passes. Return: 0 for NULL.
 */
std::uintptr_t FuzzSession::argumentAddress(const void *record,
					    std::size_t size)
{
	std::uintptr_t address;

	switch (input_.ConsumeEnum<Argument>()) {
	case Argument::null:
		return 0;
	case Argument::unmapped:
		return k_.user.unmappedAddress();
	case Argument::kernel:
		// Gives multiples of 4 from 0xC0000000 to 0xC003FFFC.
		return 0xC0000000u + input_.ConsumeIntegral<u16>() * 4u;
	case Argument::straddling: {
		/* The record runs off the end of its mapping into a hole. */
		const std::size_t mapped =
			input_.ConsumeIntegralInRange<std::size_t>(1, size - 1);

		address = k_.user.map(mapped);
		k_.user.poke(address, record, mapped);
		return address;
	}
	case Argument::readOnly:
		address = k_.user.map(size);
		k_.user.poke(address, record, size);
		// The record can be read here but not written back, which aims at commands that store a
		// result in it. The writeOnly case below is the reverse.
		k_.user.protect(address, size, qksim::UserAccess::readOnly);
		return address;
	case Argument::writeOnly:
		address = k_.user.map(size);
		k_.user.poke(address, record, size);
		k_.user.protect(address, size, qksim::UserAccess::writeOnly);
		return address;
	case Argument::record:
		break;
	}
	address = k_.user.map(size);
	k_.user.poke(address, record, size);
	return address;
}

std::string FuzzSession::ownerName()
{
	if (input_.ConsumeBool())
		return input_.PickValueInArray(ownerNames);
	// Up to 20 characters, so a name can be longer than the 16-byte owner field.
	return input_.ConsumeRandomLengthString(20);
}

GpioRequestInfo FuzzSession::requestRecord()
{
	// Zeroing matters for short owners: the copy below writes only the name's own bytes, and the
	// rest must read as its end.
	GpioRequestInfo info{};
	const std::string owner = ownerName();

	info.handle = input_.ConsumeIntegral<u32>();
	// About four in five records name a pin within the 5 groups of 32 lines, so that claims
	// succeed often enough for later steps to use them; the rest are mostly out of range.
	if (input_.ConsumeProbability<float>() < 0.8f) {
		info.group = input_.ConsumeIntegralInRange<u32>(0, 4);
		info.num = input_.ConsumeIntegralInRange<u32>(0, 31);
	} else {
		info.group = input_.ConsumeIntegral<u32>();
		info.num = input_.ConsumeIntegral<u32>();
	}
	std::memcpy(info.aOwnerName, owner.data(),
		    std::min(owner.size(), sizeof(info.aOwnerName)));
	info.DemuxCtrlMask = input_.ConsumeIntegral<u32>();
	return info;
}

/* A handle seen before (live, cancelled or stale), or any value. */
u32 FuzzSession::handle()
{
	// Nothing is removed from handles_, so a cancelled handle goes on being drawn. The emptiness
	// test comes first because size() - 1 would wrap around on an empty list.
	if (!handles_.empty() && input_.ConsumeProbability<float>() < 0.85f)
		return handles_[input_.ConsumeIntegralInRange<std::size_t>(
			0, handles_.size() - 1)];
	return input_.ConsumeIntegral<u32>();
}

void FuzzSession::noteHandle(u32 handle)
{
	check(handle != 0, "a claim was given handle 0");
	// A request that shares a standing claim gets the handle that claim already has. Storing it
	// once keeps it from being drawn more often than others.
	if (std::find(handles_.begin(), handles_.end(), handle) ==
	    handles_.end())
		handles_.push_back(handle);
}

void FuzzSession::callIoctl()
{
	const unsigned int cmd = commandCode();
	// The buffer has the size of GpioRequestInfo, so the other two record types must not grow
	// beyond it.
	std::array<std::uint8_t, sizeof(GpioRequestInfo)> record{};
	std::size_t size = sizeof(GpioValueInfo);

	// The record's type need not match the command: a watch may be handed a request or value
	// record, and other commands often get the larger one. Only QK_GPIO_REQUEST is certain to get
	// its own type.
	if (cmd == QK_GPIO_WATCH_EDGES && input_.ConsumeBool()) {
		const GpioWatchRequest req = watchRecord();

		std::memcpy(record.data(), &req, sizeof(req));
		size = sizeof(req);
	} else if (cmd == QK_GPIO_REQUEST || input_.ConsumeBool()) {
		const GpioRequestInfo info = requestRecord();

		std::memcpy(record.data(), &info, sizeof(info));
		size = sizeof(info);
	} else {
		GpioValueInfo info{ handle(), 0 };

		info.value = input_.ConsumeBool() ?
				     input_.ConsumeIntegralInRange<u32>(0, 0x1ff) :
				     input_.ConsumeIntegral<u32>();
		std::memcpy(record.data(), &info, sizeof(info));
	}

	const std::uintptr_t address = argumentAddress(record.data(), size);
	// Counted right before the call, so any further entry comes from the ioctl itself.
	const std::size_t logBefore = k_.log.entries().size();
	const long result = qk_gpio_ioctl(nullptr, cmd, address);

	checkIoctlResult(cmd, result, logBefore);
	// The descriptor is kept so that useWatch() can use it and finish() can close it; one not kept
	// would fail the open-files check at teardown.
	if (cmd == QK_GPIO_WATCH_EDGES && result >= 0)
		watches_.push_back(static_cast<int>(result));
	// Only a result of 0 makes the load valid: after a failure, address may be NULL, unmapped or
	// only partly mapped.
	if (cmd == QK_GPIO_REQUEST && result == 0)
		noteHandle(k_.user.load<GpioRequestInfo>(address).handle);
}

void FuzzSession::checkIoctlResult(unsigned int cmd, long result,
				   std::size_t logBefore)
{
	const auto &results = commandResults();
	const auto known = results.find(cmd);
	char what[96];

	std::snprintf(what, sizeof(what), "ioctl 0x%08X", cmd);
	// Descriptors must be handled before the table lookup, which lists only a watch's errors: a
	// valid descriptor such as 3 would otherwise be reported as a wrong result.
	if (cmd == QK_GPIO_WATCH_EDGES && result >= 0) {
		check(k_.files.at(result) != nullptr,
		      std::string(what) + " returned a descriptor not installed");
		return;
	}
	if (known == results.end()) {
		checkResult(result, { -1 }, what);
		check(k_.log.entries().size() == logBefore,
		      std::string(what) + ", an unknown code, logged a line");
		return;
	}
	check(std::find(known->second.begin(), known->second.end(), result) !=
		      known->second.end(),
	      std::string(what) + " returned " + std::to_string(result));
	// Only negative results need a log line here. A 2 from QK_GPIO_READ passes without one;
	// callHandleOperation() is where a 2 must have logged.
	if (result < 0)
		check(k_.log.entries().size() > logBefore,
		      std::string(what) + " failed without a log line");
}

void FuzzSession::callRequest()
{
	GpioRequestInfo info = requestRecord();
	const u32 given = info.handle;
	// The random integer is drawn before the pick, so its bytes are used up even when one of the
	// fixed values is chosen.
	const int isKernel = input_.PickValueInArray(
		{ 0, 1, 2, -1, input_.ConsumeIntegral<int>() });
	const std::size_t logBefore = k_.log.entries().size();
	const int result = QkGpioApi_request(&info, isKernel);

	checkResult(result, { 0, -1, -12 }, "QkGpioApi_request");
	// Holds for failed requests too. A 16-character owner such as "sixteen-chars-xy" must
	// therefore come back with its last character replaced by the terminator.
	check(info.aOwnerName[15] == '\0',
	      "QkGpioApi_request left byte 15 of the owner name");
	if (result == 0) {
		noteHandle(info.handle);
	} else {
		// The handle went in with an arbitrary value, so a stray write on the failure path shows
		// up as a change.
		check(info.handle == given,
		      "a failed QkGpioApi_request wrote the handle");
		check(k_.log.entries().size() > logBefore,
		      "QkGpioApi_request failed without a log line");
	}
}

// Each case sets the results its operation may give and which of them mean failure; the check
// after the switch then demands a log line for every failure.
void FuzzSession::callHandleOperation()
{
	const u32 h = handle();
	const std::size_t logBefore = k_.log.entries().size();
	const char *operation;
	bool failed;
	int result;

	switch (input_.ConsumeIntegralInRange(0, 7)) {
	case 0:
		operation = "QkGpioApi_getDirection";
		result = QkGpioApi_getDirection(h);
		checkResult(result, { 0, 1, 2 }, operation);
		// For the two getters 0 and 1 are proper answers, so failure is 2 and not a negative
		// number.
		failed = result == 2;
		break;
	case 1:
		operation = "QkGpioApi_read";
		result = QkGpioApi_read(h);
		checkResult(result, { 0, 1, 2 }, operation);
		failed = result == 2;
		break;
	case 2:
		operation = "QkGpioApi_setDirection";
		result = QkGpioApi_setDirection(h, input_.ConsumeIntegral<int>(),
						input_.ConsumeIntegral<int>());
		checkResult(result, { 0, -1 }, operation);
		failed = result < 0;
		break;
	case 3:
		operation = "QkGpioApi_write";
		result = QkGpioApi_write(h, input_.ConsumeIntegral<int>());
		checkResult(result, { 0, -1 }, operation);
		failed = result < 0;
		break;
	case 4:
		operation = "QkGpioApi_writeAudioAmplifier";
		result = QkGpioApi_writeAudioAmplifier(
			h, input_.ConsumeBool() ?
				   input_.ConsumeIntegralInRange<u32>(0, 5) :
				   input_.ConsumeIntegral<u32>());
		checkResult(result, { 0, -1 }, operation);
		failed = result < 0;
		break;
	case 5:
		operation = "QkGpioApi_readGroup";
		result = QkGpioApi_readGroup(h);
		checkResult(result, { -1 }, operation);
		// The group operations have no success result, so each call must log.
		failed = true;
		break;
	case 6:
		operation = "QkGpioApi_writeGroup";
		result = QkGpioApi_writeGroup(h, input_.ConsumeIntegral<u32>());
		checkResult(result, { -1 }, operation);
		failed = true;
		break;
	default:
		operation = "QkGpioApi_cancelRequest";
		// The handle stays in handles_, so later steps try reads, writes and second cancels on an
		// ended claim.
		result = QkGpioApi_cancelRequest(h);
		checkResult(result, { 0, -1 }, operation);
		failed = result < 0;
		break;
	}
	if (failed)
		check(k_.log.entries().size() > logBefore,
		      std::string(operation) + " failed without a log line");
}

void FuzzSession::callSetter()
{
	const std::string owner = ownerName();
	const bool high = input_.ConsumeBool();
	const u32 group = input_.ConsumeIntegralInRange<u32>(0, 5);
	const u32 num = input_.ConsumeIntegralInRange<u32>(0, 32);
	const u32 mask = input_.ConsumeIntegral<u32>();
	const std::size_t logBefore = k_.log.entries().size();
	// The owner goes in as a C string, so a random name with a zero byte in it ends there.
	const int result = high ? QkGpioApi_setHigh(owner.c_str(), group, num,
						    mask) :
				  QkGpioApi_setLow(owner.c_str(), group, num,
						   mask);

	checkResult(result, { 0, -1 },
		    high ? "QkGpioApi_setHigh" : "QkGpioApi_setLow");
	if (result < 0)
		check(k_.log.entries().size() > logBefore,
		      "a one-shot setter failed without a log line");
}

void FuzzSession::injectFault()
{
	// Drawn before the switch, so its bytes are used up even by the faults that need no line.
	const unsigned int line = input_.ConsumeIntegralInRange<unsigned int>(
		0, qksim::GpioController::lineCount - 1);

	switch (input_.ConsumeIntegralInRange(0, 6)) {
	case 0:
		k_.heap.failNext(input_.ConsumeIntegralInRange(1, 2));
		break;
	case 1:
		k_.demux.answerRequests(
			input_.PickValueInArray({ -1, 1, -16, 0x7fffffff }));
		break;
	case 2:
		k_.demux.answerRequests(0);
		break;
	case 3:
		// Makes one of the listed controller calls fail with an error from -1 to -133.
		k_.gpio.fail(input_.PickValueInArray(failingCalls),
			     -input_.ConsumeIntegralInRange(1, 133));
		break;
	case 4:
		k_.gpio.clearFailures();
		break;
	case 5:
		// Only a free line is taken, so a claim of the module is not overwritten. Such a line may
		// stay held at the end, since finish() looks only for the module's label.
		if (!k_.gpio.line(line).holder)
			k_.gpio.claimElsewhere(line, "elsewhere");
		break;
	default:
		k_.gpio.setInputLevel(line, input_.ConsumeBool());
		break;
	}
}

/* Mostly valid requests, so that watches open; any field may be off. */
GpioWatchRequest FuzzSession::watchRecord()
{
	GpioWatchRequest req{};

	req.handle = handle();
	req.flags = input_.ConsumeBool() ?
			    input_.ConsumeIntegralInRange<u32>(1, 0xf) :
			    input_.ConsumeIntegral<u32>();
	// Seven entries with 0 listed twice, so no debounce comes up in at least two of seven draws.
	// The limit and the value just above it test both sides of the bound.
	req.debounce_us = input_.PickValueInArray(
		{ 0u, 0u, 100u, 20000u, u32{ QK_GPIO_WATCH_DEBOUNCE_MAX_US },
		  u32{ QK_GPIO_WATCH_DEBOUNCE_MAX_US + 1 },
		  input_.ConsumeIntegral<u32>() });
	req.queue_size = input_.PickValueInArray(
		{ 1u, 2u, 16u, u32{ QK_GPIO_WATCH_QUEUE_MAX }, 0u,
		  u32{ QK_GPIO_WATCH_QUEUE_MAX + 1 },
		  input_.ConsumeIntegral<u32>() });
	if (input_.ConsumeProbability<float>() < 0.1f)
		req.reserved[input_.ConsumeBool()] = input_.ConsumeIntegral<u32>();
	// Any value will do: callIoctl() takes the descriptor from the ioctl's result, not from this
	// field.
	req.fd = input_.ConsumeIntegral<s32>();
	return req;
}

/* A read, a poll or a close of an open watch. */
void FuzzSession::useWatch()
{
	// With no watch open the step does nothing, though it still counts as a call. The return also
	// keeps size() - 1 below from wrapping around.
	if (watches_.empty())
		return;
	const std::size_t which = input_.ConsumeIntegralInRange<std::size_t>(
		0, watches_.size() - 1);
	const int fd = watches_[which];
	file *f = k_.files.at(fd);

	check(f != nullptr, "an open watch lost its file");
	switch (input_.ConsumeIntegralInRange(0, 2)) {
	case 0: {
		const std::size_t length = input_.PickValueInArray(
			{ std::size_t{ 0 }, std::size_t{ 31 }, sizeof(GpioEdgeEvent),
			  std::size_t{ 100 }, 64 * sizeof(GpioEdgeEvent) });
		// A read of length 0 still gets a mapped address, so its refusal must come from the length
		// and not from the buffer.
		const std::uintptr_t buf = k_.user.map(length ? length : 1);
		const unsigned int flags = f->f_flags;
		loff_t pos = 0;

		// The session has one thread, so a blocking read of an empty queue would wait for an event
		// nobody can raise. The file's own flags are put back after the read.
		f->f_flags |= O_NONBLOCK;
		const ssize_t got = f->f_op->read(
			f, reinterpret_cast<char *>(buf), length, &pos);
		f->f_flags = flags;
		// A read gives whole records only, never more than asked for. The sign is tested before
		// the remainder, because sizeof is unsigned and would turn a negative result into a large
		// number.
		check(got == -EINVAL || got == -EAGAIN || got == -EFAULT ||
			      (got >= 0 && got % sizeof(GpioEdgeEvent) == 0 &&
			       static_cast<std::size_t>(got) <= length),
		      "a watch's read returned " + std::to_string(got));
		check(length >= sizeof(GpioEdgeEvent) || got == -EINVAL,
		      "a watch's short read was not refused");
		// The test of got skips the loop after an error or an empty read, when the buffer holds no
		// records.
		for (ssize_t done = 0; got > 0 && done < got;
		     done += sizeof(GpioEdgeEvent)) {
			const auto event = k_.user.load<GpioEdgeEvent>(buf + done);

			check(event.kind >= QK_GPIO_EVENT_RISING &&
				      event.kind <= QK_GPIO_EVENT_CLAIM_ENDED &&
				      event.seqno && !event.reserved[0] &&
				      !event.reserved[1],
			      "a watch read a malformed record");
		}
		break;
	}
	case 1: {
		poll_table table{};

		check(!(f->f_op->poll(f, &table) &
			~(EPOLLIN | EPOLLRDNORM | EPOLLHUP)),
		      "a watch's poll gave unknown bits");
		break;
	}
	default:
		check(k_.files.close(fd) == 0, "a watch did not close");
		// Without the erase, a later step or finish() would use or close the same descriptor
		// again.
		watches_.erase(watches_.begin() + which);
		break;
	}
}

/* Edges on a line, with the time moving on for the software debounce. */
void FuzzSession::raiseEdges()
{
	const unsigned int line = input_.ConsumeIntegralInRange<unsigned int>(
		0, qksim::GpioController::lineCount - 1);
	const unsigned int count = input_.ConsumeIntegralInRange(1, 4);

	for (unsigned int i = 0; i < count; i++) {
		// The new level may equal the old one; the interrupt is raised either way, so the module
		// also sees interrupts without a change of level.
		k_.gpio.setInputLevel(line, input_.ConsumeBool());
		k_.irqs.raise(line, k_.gpio.canSleep());
	}
	// This step moves the clock only once the whole burst is in, so its one to four edges are not
	// spaced out by it.
	k_.clock.advance(input_.ConsumeIntegralInRange<u64>(0, 50'000'000));
}

/* Names with blanks and control bytes reach the log lines this way. */
void FuzzSession::becomeAnotherTask()
{
	const std::string comm = input_.ConsumeRandomLengthString(16);
	const pid_t pid = input_.ConsumeIntegralInRange<pid_t>(1, 32768);

	k_.tasks.setCurrent(comm, pid, input_.ConsumeBool() ? pid : pid - 1);
}

void FuzzSession::finish()
{
	// Injected controller failures are lifted first, so that they cannot disturb the teardown
	// being checked.
	k_.gpio.clearFailures();
	QkGpioApi_destroy();
	// The watches are closed only after the registry is gone, so closing must work for a watch
	// whose claim has already ended.
	for (int fd : watches_)
		check(k_.files.close(fd) == 0, "a watch did not close");
	checkClean("teardown");
	check(k_.files.openFiles() == 0, "a watch's file left after teardown");
	for (unsigned int line = 0; line < qksim::GpioController::lineCount;
	     line++)
		check(!k_.irqs.action(qksim::Interrupts::irqBase + line),
		      "interrupt of line " + std::to_string(line) +
			      " still requested after teardown");

	// Must come after the closes above, since an open watch may still own memory.
	check(k_.heap.liveCount() == 0,
	      std::to_string(k_.heap.liveCount()) +
		      " blocks left after teardown");
	// A free line and one held under another label both pass; only the module's own label is a
	// leftover.
	for (unsigned int line = 0; line < qksim::GpioController::lineCount;
	     line++)
		check(k_.gpio.line(line).holder.value_or("") !=
			      qksim::GpioController::moduleLabel,
		      "line " + std::to_string(line) +
			      " still requested after teardown");
	/*
	 * Every record made gave its pin-mux claim back, and so did every
	 * request that ran out of memory; no other.
	 */
	const std::size_t records = qktest_lastHandle() - firstHandle_;
	const std::size_t outOfMemory = requestsOutOfMemory();
	// The count must match exactly: three records and one request out of memory want four
	// releases. Fewer means a claim was kept, more that one was released twice.
	check(k_.demux.cancels().size() == records + outOfMemory,
	      std::to_string(k_.demux.cancels().size()) +
		      " pin-mux releases for " + std::to_string(records) +
		      " records and " + std::to_string(outOfMemory) +
		      " requests out of memory");
}

std::size_t FuzzSession::requestsOutOfMemory() const
{
	/*
	 * As the request's trace event tells its outcome and the result, at
	 * the end of its text: the owner before them may read like anything.
	 */
	const std::string noMemory = " value=" +
				     std::to_string(QK_GPIO_REFUSED_NOMEM) +
				     " extra=0";
	std::size_t count = 0;

	// Each entry adds 0 or 1, and the two endings are alternatives, so no request counts twice.
	// The blank after the event name keeps out events whose names merely begin the same way.
	for (const auto &entry : k_.journal.entries())
		count += entry.service == qksim::Service::trace &&
			 entry.detail.starts_with("qk_gpio_request ") &&
			 (entry.detail.ends_with(noMemory) ||
			  entry.detail.ends_with(" extra=-12"));
	return count;
}

void FuzzSession::checkClean(const char *after)
{
	const std::string when = after ? std::string(" after ") + after : "";

	check(!k_.cpu.ownedByCaller(),
	      "interrupts masked or a spinlock held" + when);
	// The first violation aborts in check(), so only that one is printed.
	for (const auto &violation : k_.violations.take())
		check(false, violation + when);
}

// The abort is what makes libFuzzer report the input as a crash. Callers build the message even
// when the condition holds, so its parts must be valid on success too.
void FuzzSession::check(bool holds, const std::string &what)
{
	if (holds)
		return;
	std::fprintf(stderr, "qk_gpio_fuzz: %s\n", what.c_str());
	std::abort();
}

void FuzzSession::checkResult(long result, std::initializer_list<long> allowed,
			      const char *operation)
{
	check(std::find(allowed.begin(), allowed.end(), result) != allowed.end(),
	      std::string(operation) + " returned " + std::to_string(result));
}

} // namespace qkfuzz
