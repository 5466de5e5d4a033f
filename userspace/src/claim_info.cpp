/*
 * Turns the text of the claims listing into ClaimInfo values. Each line is split from the front by
 * field, in the order of ClaimFieldTexts::keys and then "ended", and detail::parseClaimFields
 * turns the collected texts into a claim. One bad line throws, so a caller gets the whole listing
 * or none of it.
 */
#include "qkgpio/claim_info.hpp"

#include <optional>
#include <stdexcept>

#include "claim_fields.hpp"
#include "listing_file.hpp"
#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio {
namespace {

// Takes the next "key=value" field of line; the value, or nothing when the
// field is missing or has another key.
std::optional<std::string_view> field(std::string_view &line,
				      std::string_view key)
{
	const auto blank = line.find(' ');
	const std::string_view item = line.substr(0, blank);
	line = blank == std::string_view::npos ? std::string_view()
					       : line.substr(blank + 1);
	// The size test comes first so that item[key.size()] is in range; "pin=" passes with an empty
	// value, while "pin" does not.
	if (item.size() <= key.size() || !item.starts_with(key) ||
	    item[key.size()] != '=')
		return std::nullopt;
	return item.substr(key.size() + 1);
}

std::optional<ClaimInfo> parseLine(std::string_view line)
{
	detail::ClaimFieldTexts texts;
	for (const auto &[key, member] : detail::ClaimFieldTexts::keys) {
		const auto text = field(line, key);
		if (!text)
			return std::nullopt;
		texts.*member = *text;
	}
	const auto ended = field(line, "ended");
	if (!ended || !line.empty() || (*ended != "0" && *ended != "1"))
		return std::nullopt;
	auto claim = detail::parseClaimFields(texts);
	if (claim)
		claim->ended = *ended == "1";
	return claim;
}

} // namespace

std::vector<ClaimInfo> parseClaimListing(std::string_view text)
{
	std::vector<ClaimInfo> claims;
	for (std::size_t number = 1; !text.empty(); ++number) {
		const auto end = text.find('\n');
		// A last line without its newline is refused, not parsed, as it may have been cut short.
		// An empty text gives no claims.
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

std::vector<ClaimInfo> readClaimListing(const std::string &path)
{
	return parseClaimListing(detail::readWholeFile(path));
}

std::string escapeBytes(std::string_view bytes)
{
	return base::escapeHexBytes(bytes);
}

} // namespace qkgpio
