// SPDX-License-Identifier: MIT
#include "claim_text.hpp"

#include <algorithm>
#include <array>

#include "qkgpio/base/hex.hpp"

namespace qkgpio::tool {

// Renders claims as an aligned text table or as JSON. claimTable() collects all the cells first,
// since a column's width depends on its longest cell, and escapes owner and process itself;
// claimObject() hands those names to JsonObject as they are, and claimsJson() sets such objects
// one to a line. Both listings end in a newline and have a form of their own for no claims.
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
	// The header is a row like the others, so no column is narrower than its title and the padding
	// below cannot drop under two blanks.
	std::array<std::size_t, 10> widths{};
	for (const auto &row : rows)
		for (std::size_t i = 0; i < row.size(); ++i)
			widths[i] = std::max(widths[i], row[i].size());
	std::string table;
	for (const auto &row : rows) {
		std::string line;
		for (std::size_t i = 0; i < row.size(); ++i) {
			line += row[i];
			// The last column gets no padding, so no line ends in blanks. A PID of 1 in a column
			// as wide as its title gets 3 - 1 + 2 = 4.
			if (i + 1 < row.size())
				line += std::string(widths[i] - row[i].size() + 2,
						    ' ');
		}
		table += line + "\n";
	}
	return table;
}

JsonObject claimObject(const ClaimInfo &claim)
{
	JsonObject object;
	object.addNumber("handle", claim.handle)
		.addString("pin", claim.pin.lineName())
		.addString("bank_pin", claim.pin.muxName())
		.addNumber("group", claim.pin.group)
		.addNumber("num", claim.pin.num)
		.addNumber("line", claim.pin.globalLine())
		.addString("owner", claim.owner)
		.addNumber("kind", claim.kind)
		.addString("process", claim.process)
		.addNumber("tgid", claim.tgid)
		.addNumber("pid", claim.pid)
		.addNumber("mask", claim.mask)
		.addBool("ended", claim.ended);
	return object;
}

std::string claimsJson(const std::vector<ClaimInfo> &claims)
{
	if (claims.empty())
		return "[]\n";
	std::string json = "[\n";
	for (std::size_t i = 0; i < claims.size(); ++i)
		json += "  " + claimObject(claims[i]).text() +
			(i + 1 < claims.size() ? ",\n" : "\n");
	return json + "]\n";
}

} // namespace qkgpio::tool
