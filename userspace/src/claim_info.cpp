#include "qkgpio/claim_info.hpp"

#include <optional>
#include <stdexcept>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio {
namespace {

using base::NumberForm;
using base::parseNumber;

std::optional<std::uint32_t> parseHex(std::string_view text)
{
	return parseNumber<std::uint32_t>(text, NumberForm::hexadecimal);
}

// Takes the next "key=value" field of line; the value, or nothing when the
// field is missing or has another key.
std::optional<std::string_view> field(std::string_view &line,
				      std::string_view key)
{
	const auto blank = line.find(' ');
	const std::string_view item = line.substr(0, blank);
	line = blank == std::string_view::npos ? std::string_view()
					       : line.substr(blank + 1);
	if (item.size() <= key.size() || !item.starts_with(key) ||
	    item[key.size()] != '=')
		return std::nullopt;
	return item.substr(key.size() + 1);
}

std::optional<ClaimInfo> parseLine(std::string_view line)
{
	ClaimInfo claim;
	const auto handle = field(line, "handle");
	const auto pin = field(line, "pin");
	const auto bankPin = field(line, "bank_pin");
	const auto owner = field(line, "owner");
	const auto kind = field(line, "kind");
	const auto process = field(line, "process");
	const auto tgid = field(line, "tgid");
	const auto pid = field(line, "pid");
	const auto mask = field(line, "mask");
	const auto ended = field(line, "ended");
	if (!handle || !pin || !bankPin || !owner || !kind || !process ||
	    !tgid || !pid || !mask || !ended || !line.empty())
		return std::nullopt;

	const auto handleValue = parseHex(*handle);
	const auto maskValue = parseHex(*mask);
	const auto kindValue = parseNumber<int>(*kind);
	const auto tgidValue = parseNumber<int>(*tgid);
	const auto pidValue = parseNumber<int>(*pid);
	const auto ownerBytes = base::unescapeHexBytes(*owner);
	const auto processBytes = base::unescapeHexBytes(*process);
	if (!handleValue || !maskValue || !kindValue || !tgidValue ||
	    !pidValue || !ownerBytes || !processBytes ||
	    (*ended != "0" && *ended != "1"))
		return std::nullopt;
	try {
		claim.pin = Pin::parse(*pin);
	} catch (const std::invalid_argument &) {
		return std::nullopt;
	}
	if (claim.pin.lineName() != *pin || claim.pin.muxName() != *bankPin)
		return std::nullopt;
	claim.handle = *handleValue;
	claim.owner = *ownerBytes;
	claim.kind = *kindValue;
	claim.process = *processBytes;
	claim.tgid = *tgidValue;
	claim.pid = *pidValue;
	claim.mask = *maskValue;
	claim.ended = *ended == "1";
	return claim;
}

} // namespace

std::vector<ClaimInfo> parseClaimListing(std::string_view text)
{
	std::vector<ClaimInfo> claims;
	for (std::size_t number = 1; !text.empty(); ++number) {
		const auto end = text.find('\n');
		if (end == std::string_view::npos)
			throw std::runtime_error(
				"claims listing: line " +
				std::to_string(number) + " has no line end");
		const auto claim = parseLine(text.substr(0, end));
		if (!claim)
			throw std::runtime_error(
				"claims listing: line " +
				std::to_string(number) + " does not parse: " +
				escapeBytes(text.substr(0, end)));
		claims.push_back(*claim);
		text.remove_prefix(end + 1);
	}
	return claims;
}

std::string escapeBytes(std::string_view bytes)
{
	return base::escapeHexBytes(bytes);
}

} // namespace qkgpio
