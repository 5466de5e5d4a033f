// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include "module_api.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qksim {

struct DemuxCall {
	enum class Kind { request, cancel } kind;
	/* The claim record as QkDemux received it, byte for byte. */
	std::array<std::uint8_t, sizeof(DemuxRequestInfo)> bytes;
	/* The caller kind of a request; 0 for a cancel. */
	int isKernel;
	CallContext context;

	std::string pinName() const;
	std::string ownerName() const;
	std::uint32_t ctrlMask() const;
};

/* Stands in for the pin-mux module QkDemux: records, grants or refuses. */
class DemuxDouble {
public:
	int request(const CallContext &context, const DemuxRequestInfo *info,
		    int isKernel);
	int cancel(const CallContext &context, const DemuxRequestInfo *info);

	/* Every later request is answered with @result (0 grants). */
	void answerRequests(int result);
	void answerCancels(int result);
	/* Runs @hook once, inside the next request, before it is answered. */
	void onNextRequest(std::function<void()> hook);

	std::vector<DemuxCall> calls() const;
	std::vector<DemuxCall> requests() const;
	std::vector<DemuxCall> cancels() const;

	void reset();

private:
	std::vector<DemuxCall> ofKind(DemuxCall::Kind kind) const;

	mutable std::mutex mutex_;
	std::vector<DemuxCall> calls_;
	int requestResult_ = 0;
	int cancelResult_ = 0;
	std::function<void()> nextRequestHook_;
};

} // namespace qksim
