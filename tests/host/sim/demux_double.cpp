// SPDX-License-Identifier: GPL-2.0
#include "demux_double.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace qksim {

namespace {

// Records the pin-mux requests and cancels made by the code under test and answers them with
// preset results, 0 until a test changes them. Each record is stored as raw bytes together with
// the caller's context, and the accessors decode fields from those bytes on demand. Text ends at
// the first zero byte, or at the field's full size if there is none. One mutex guards the calls,
// the answers and the hook.
std::string textField(const std::uint8_t *field, std::size_t size)
{
	const void *end = std::memchr(field, 0, size);
	const std::size_t length =
		end ? static_cast<const std::uint8_t *>(end) - field : size;

	return std::string(reinterpret_cast<const char *>(field), length);
}

} // namespace

std::string DemuxCall::pinName() const
{
	return textField(bytes.data() + offsetof(DemuxRequestInfo, pinName),
			 QK_DEMUX_PIN_NAME_LEN);
}

std::string DemuxCall::ownerName() const
{
	return textField(bytes.data() + offsetof(DemuxRequestInfo, ownerName),
			 QK_DEMUX_OWNER_NAME_LEN);
}

std::uint32_t DemuxCall::ctrlMask() const
{
	std::uint32_t mask;

	// Copied out because the byte array gives no alignment guarantee for a 32-bit read.
	std::memcpy(&mask, bytes.data() + offsetof(DemuxRequestInfo, ctrlMask),
		    sizeof(mask));
	return mask;
}

int DemuxDouble::request(const CallContext &context,
			 const DemuxRequestInfo *info, int isKernel)
{
	std::function<void()> hook;
	{
		std::lock_guard lock(mutex_);
		// Swapping with an empty function takes the hook out, so it runs for one request only.
		hook.swap(nextRequestHook_);
	}
	// The mutex is free here, so the hook may call the double again. A request made inside the
	// hook is recorded before this one, although this one's context was taken earlier.
	if (hook)
		hook();

	std::lock_guard lock(mutex_);
	DemuxCall call{ DemuxCall::Kind::request, {}, isKernel, context };

	// The bytes are copied, so later changes to the caller's record do not show up in the log of
	// calls. Refused requests are recorded too.
	std::memcpy(call.bytes.data(), info, sizeof(*info));
	calls_.push_back(call);
	return requestResult_;
}

int DemuxDouble::cancel(const CallContext &context,
			const DemuxRequestInfo *info)
{
	std::lock_guard lock(mutex_);
	DemuxCall call{ DemuxCall::Kind::cancel, {}, 0, context };

	std::memcpy(call.bytes.data(), info, sizeof(*info));
	calls_.push_back(call);
	return cancelResult_;
}

void DemuxDouble::answerRequests(int result)
{
	std::lock_guard lock(mutex_);
	requestResult_ = result;
}

void DemuxDouble::onNextRequest(std::function<void()> hook)
{
	std::lock_guard lock(mutex_);
	nextRequestHook_ = std::move(hook);
}

void DemuxDouble::answerCancels(int result)
{
	std::lock_guard lock(mutex_);
	cancelResult_ = result;
}

std::vector<DemuxCall> DemuxDouble::calls() const
{
	std::lock_guard lock(mutex_);
	// Returns a copy, which stays as it is while other threads add calls.
	return calls_;
}

std::vector<DemuxCall> DemuxDouble::ofKind(DemuxCall::Kind kind) const
{
	std::lock_guard lock(mutex_);
	std::vector<DemuxCall> matching;

	for (const auto &call : calls_)
		if (call.kind == kind)
			matching.push_back(call);
	return matching;
}

std::vector<DemuxCall> DemuxDouble::requests() const
{
	return ofKind(DemuxCall::Kind::request);
}

std::vector<DemuxCall> DemuxDouble::cancels() const
{
	return ofKind(DemuxCall::Kind::cancel);
}

void DemuxDouble::reset()
{
	std::lock_guard lock(mutex_);
	calls_.clear();
	requestResult_ = 0;
	cancelResult_ = 0;
	nextRequestHook_ = nullptr;
}

} // namespace qksim
