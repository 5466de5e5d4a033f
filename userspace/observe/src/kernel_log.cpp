// SPDX-License-Identifier: MIT
#include "qkgpio/observe/kernel_log.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio::observe {
namespace {

// Reads /dev/kmsg record by record through one non-blocking descriptor and keeps the messages of
// the kernel's facility. collect() and pending() share that read position, so a message returned
// by one is not returned again by the other.
constexpr const char *kmsgPath = "/dev/kmsg";
constexpr int kernelFacility = 0;
constexpr int markerTimeoutMs = 5000;

} // namespace

KernelLog::KernelLog()
	: reader_(base::UniqueFd::open(kmsgPath, O_RDONLY | O_NONBLOCK)),
	  writer_(base::UniqueFd::open(kmsgPath, O_WRONLY))
{
	::lseek(reader_.get(), 0, SEEK_END);
}

bool KernelLog::readRecord(Record &record, int timeoutMs)
{
	char buffer[8192];
	for (;;) {
		const ssize_t size = ::read(reader_.get(), buffer, sizeof(buffer));
		// The next read goes on at the oldest record still kept.
		if (size < 0 && errno == EPIPE)
			continue; // records were overwritten: go on
		if (size < 0 && errno == EAGAIN) {
			if (timeoutMs == 0)
				return false;
			// Each wait gets the full timeout again, so it bounds the silence between records, not
			// the whole call.
			pollfd ready{reader_.get(), POLLIN, 0};
			if (::poll(&ready, 1, timeoutMs) <= 0)
				return false;
			continue;
		}
		if (size < 0)
			throw std::system_error(errno, std::generic_category(),
						"cannot read /dev/kmsg");
		// "prefix,seq,ts,flags[,...];message\n" then " KEY=value" lines.
		const std::string_view text(buffer, static_cast<std::size_t>(size));
		const auto semicolon = text.find(';');
		if (semicolon == std::string_view::npos)
			continue;
		const auto prefix = base::parseNumber<int>(
			text.substr(0, std::min(semicolon, text.find(','))));
		auto message = text.substr(semicolon + 1);
		message = message.substr(0, message.find('\n'));
		// The low three bits are the level, the rest the facility: the marker's 14 gives 14 >> 3 =
		// 1, a kernel record's 6 gives 0.
		record.facility = prefix.value_or(0) >> 3;
		record.message = base::unescapeHexBytes(message).value_or(
			std::string(message));
		return true;
	}
}

std::vector<std::string> KernelLog::collect()
{
	// The process id and the count keep this marker apart from those of earlier calls and of other
	// processes.
	const std::string marker = "qkgpio-observe mark " +
				   std::to_string(::getpid()) + "." +
				   std::to_string(++markers_);
	// <14>: facility user, level info.
	const std::string line = "<14>" + marker + "\n";
	if (::write(writer_.get(), line.data(), line.size()) < 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot write a marker to /dev/kmsg");

	std::vector<std::string> messages;
	Record record;
	while (readRecord(record, markerTimeoutMs)) {
		// Records of other facilities are dropped; the marker is looked for only among them, so a
		// kernel message with the same text cannot end the loop.
		if (record.facility != kernelFacility) {
			if (record.message == marker)
				return messages;
			continue;
		}
		messages.push_back(record.message);
	}
	throw std::runtime_error("marker did not reach /dev/kmsg: " + marker);
}

std::vector<std::string> KernelLog::pending()
{
	std::vector<std::string> messages;
	Record record;
	while (readRecord(record, 0))
		if (record.facility == kernelFacility)
			messages.push_back(record.message);
	return messages;
}

} // namespace qkgpio::observe
