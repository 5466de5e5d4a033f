#include "claim_text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "qkgpio/base/hex.hpp"

namespace qkgpio::tool {
namespace {

// The length of the valid UTF-8 sequence at the start of bytes, or 0.
std::size_t utf8Length(std::string_view bytes)
{
	const auto at = [&](std::size_t i) {
		return static_cast<unsigned char>(bytes[i]);
	};
	const unsigned char lead = at(0);
	std::size_t length = 0;
	unsigned char low = 0x80;
	unsigned char high = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
		high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		low = lead == 0xF0 ? 0x90 : 0x80;
		high = lead == 0xF4 ? 0x8F : 0xBF;
	} else {
		return 0;
	}
	if (bytes.size() < length || at(1) < low || at(1) > high)
		return 0;
	for (std::size_t i = 2; i < length; ++i)
		if (at(i) < 0x80 || at(i) > 0xBF)
			return 0;
	return length;
}

std::string codePoint(unsigned char byte)
{
	char text[sizeof("\\u00ff")];
	std::snprintf(text, sizeof(text), "\\u%04x", byte);
	return text;
}

} // namespace

std::string jsonString(std::string_view bytes)
{
	std::string json = "\"";
	while (!bytes.empty()) {
		const auto byte = static_cast<unsigned char>(bytes.front());
		std::size_t used = 1;
		switch (byte) {
		case '"':
			json += "\\\"";
			break;
		case '\\':
			json += "\\\\";
			break;
		case '\n':
			json += "\\n";
			break;
		case '\t':
			json += "\\t";
			break;
		case '\r':
			json += "\\r";
			break;
		default:
			if (byte < 0x20 || byte == 0x7F) {
				json += codePoint(byte);
			} else if (byte < 0x80) {
				json.push_back(static_cast<char>(byte));
			} else if ((used = utf8Length(bytes)) != 0) {
				json.append(bytes.substr(0, used));
			} else {
				used = 1;
				json += codePoint(byte);
			}
		}
		bytes.remove_prefix(used);
	}
	return json + "\"";
}

std::string claimTable(const std::vector<ClaimInfo> &claims)
{
	if (claims.empty())
		return "no claims\n";
	using Row = std::array<std::string, 10>;
	std::vector<Row> rows{{"HANDLE", "PIN", "BANK_PIN", "OWNER", "KIND",
			       "PROCESS", "TGID", "PID", "MASK", "STATE"}};
	for (const auto &claim : claims)
		rows.push_back({base::hex(claim.handle), claim.pin.lineName(),
				claim.pin.muxName(), escapeBytes(claim.owner),
				std::to_string(claim.kind),
				escapeBytes(claim.process),
				std::to_string(claim.tgid),
				std::to_string(claim.pid), base::hex(claim.mask),
				claim.ended ? "ended" : "active"});
	std::array<std::size_t, 10> widths{};
	for (const auto &row : rows)
		for (std::size_t i = 0; i < row.size(); ++i)
			widths[i] = std::max(widths[i], row[i].size());
	std::string table;
	for (const auto &row : rows) {
		std::string line;
		for (std::size_t i = 0; i < row.size(); ++i) {
			line += row[i];
			if (i + 1 < row.size())
				line += std::string(widths[i] - row[i].size() + 2,
						    ' ');
		}
		table += line + "\n";
	}
	return table;
}

std::string claimJson(const ClaimInfo &claim)
{
	return "{\"handle\": " + std::to_string(claim.handle) +
	       ", \"pin\": " + jsonString(claim.pin.lineName()) +
	       ", \"bank_pin\": " + jsonString(claim.pin.muxName()) +
	       ", \"group\": " + std::to_string(claim.pin.group) +
	       ", \"num\": " + std::to_string(claim.pin.num) +
	       ", \"line\": " + std::to_string(claim.pin.globalLine()) +
	       ", \"owner\": " + jsonString(claim.owner) +
	       ", \"kind\": " + std::to_string(claim.kind) +
	       ", \"process\": " + jsonString(claim.process) +
	       ", \"tgid\": " + std::to_string(claim.tgid) +
	       ", \"pid\": " + std::to_string(claim.pid) +
	       ", \"mask\": " + std::to_string(claim.mask) +
	       ", \"ended\": " + (claim.ended ? "true" : "false") + "}";
}

std::string claimsJson(const std::vector<ClaimInfo> &claims)
{
	if (claims.empty())
		return "[]\n";
	std::string json = "[\n";
	for (std::size_t i = 0; i < claims.size(); ++i)
		json += "  " + claimJson(claims[i]) +
			(i + 1 < claims.size() ? ",\n" : "\n");
	return json + "]\n";
}

} // namespace qkgpio::tool
