// SPDX-License-Identifier: MIT
#include "qkgpio/claim_info.hpp"

#include <optional>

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
	// The item is consumed even when its key turns out wrong, so a caller cannot try another key
	// on it.
	line = blank == std::string_view::npos ? std::string_view()
					       : line.substr(blank + 1);
	// The size test comes first so that reading the character after the key stays in bounds. That
	// character must be '=': key "pin" does not accept an item that starts with "pin_".
	if (item.size() <= key.size() || !item.starts_with(key) ||
	    item[key.size()] != '=')
		return std::nullopt;
	return item.substr(key.size() + 1);
}

// Whether rest is nothing but key=value fields, each with a key.
bool onlyFields(std::string_view rest)
{
	while (!rest.empty()) {
		const auto blank = rest.find(' ');
		const std::string_view item = rest.substr(0, blank);
		const auto equals = item.find('=');
		if (equals == 0 || equals == std::string_view::npos)
			return false;
		rest = blank == std::string_view::npos ? std::string_view()
						       : rest.substr(blank + 1);
	}
	return true;
}

std::optional<ClaimInfo> parseLine(std::string_view line)
{
	detail::ClaimFieldTexts texts;
	// Each call takes the next item from the front of line, so the fields must come in exactly the
	// order of keys.
	for (const auto &[key, member] : detail::ClaimFieldTexts::keys) {
		const auto text = field(line, key);
		if (!text)
			return std::nullopt;
		texts.*member = *text;
	}
	const auto ended = field(line, "ended");
	// Whatever follows ended may have keys unknown here, as long as it keeps the key=value form.
	if (!ended || (*ended != "0" && *ended != "1") || !onlyFields(line))
		return std::nullopt;
	auto claim = detail::parseClaimFields(texts);
	if (claim)
		claim->ended = *ended == "1";
	return claim;
}

} // namespace

bool operator==(const ClaimInfo &, const ClaimInfo &) = default;

std::vector<ClaimInfo> parseClaimListing(std::string_view text)
{
	return parseClaimListing(text, OnSkippedLine());
}

std::vector<ClaimInfo> parseClaimListing(std::string_view text,
					 const OnSkippedLine &onSkipped)
{
	std::vector<ClaimInfo> claims;
	// Skipped lines are counted too, so the number reported is the line's place in the listing,
	// from 1.
	for (std::size_t number = 1; !text.empty(); ++number) {
		const auto end = text.find('\n');
		const auto line = text.substr(0, end);
		// A last line without a newline needs its own case: npos + 1 wraps to 0, nothing would be
		// removed, and the loop would not end.
		text.remove_prefix(end == std::string_view::npos ? text.size()
								 : end + 1);
		// An empty line between others has no handle field, so it is skipped and reported like a
		// damaged one.
		const auto claim = parseLine(line);
		if (claim)
			claims.push_back(*claim);
		else if (onSkipped)
			onSkipped("skipped: line " + std::to_string(number) +
				  " of the claims listing does not parse: " +
				  base::printableText(line));
	}
	return claims;
}

std::vector<ClaimInfo> readClaimListing(const std::string &path)
{
	return readClaimListing(path, OnSkippedLine());
}

std::vector<ClaimInfo> readClaimListing(const std::string &path,
					const OnSkippedLine &onSkipped)
{
	return parseClaimListing(detail::readWholeFile(path), onSkipped);
}

std::string escapeBytes(std::string_view bytes)
{
	return base::escapeHexBytes(bytes);
}

} // namespace qkgpio
