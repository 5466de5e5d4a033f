// SPDX-License-Identifier: GPL-2.0
#include "qkgpio/test/request_record.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qkgpio::test {

// Builds the request records and the expected dump lines that tests hold against the module. The
// record starts zeroed, so an owner shorter than aOwnerName is padded with zeros, one that fills
// it has no terminator, and a longer one is cut.
GpioRequestInfo requestInfo(std::uint32_t group, std::uint32_t num,
			    std::string_view owner, std::uint32_t mask,
			    std::uint32_t handle)
{
	GpioRequestInfo info{};

	info.handle = handle;
	info.group = group;
	info.num = num;
	std::memcpy(info.aOwnerName, owner.data(),
		    std::min(owner.size(), sizeof(info.aOwnerName)));
	info.DemuxCtrlMask = mask;
	return info;
}

std::string dumpLine(std::string_view tag, const DumpedClaim &claim)
{
	// The module prints group and num with %d.
	const char *format = "@%.*s->GpioRequestNode_print, GPIO%d_%d, "
			     "process:%s, tgid:%d, pid:%d, aOwnerName:%s, "
			     "DemuxCtrlMask: 0x%X, handle: 0x%X.";
	const auto print = [&](char *text, std::size_t size) {
		return std::snprintf(text, size, format,
				     static_cast<int>(tag.size()), tag.data(),
				     static_cast<int>(claim.group),
				     static_cast<int>(claim.num),
				     claim.process.c_str(), claim.tgid,
				     claim.pid, claim.owner.c_str(),
				     static_cast<unsigned>(claim.mask),
				     static_cast<unsigned>(claim.handle));
	};
	// The first pass has no buffer and only yields the length; the second writes the text, its NUL
	// landing on the string's own terminator.
	std::string line(static_cast<std::size_t>(print(nullptr, 0)), '\0');
	print(line.data(), line.size() + 1);
	return line;
}

} // namespace qkgpio::test
