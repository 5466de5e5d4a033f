// SPDX-License-Identifier: MIT
#include "qkgpio/claim_event.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "claim_fields.hpp"
#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio {
namespace {

using Kind = ClaimEvent::Kind;
using base::parseNumber;

// Serves both directions, toString() and parseClaimEventKind(), so a new kind needs one entry here
// and the array size raised.
constexpr std::array<std::pair<std::string_view, Kind>, 8> kindNames{{
	{"present", Kind::present},
	{"synced", Kind::synced},
	{"claimed", Kind::claimed},
	{"cancelled", Kind::cancelled},
	{"released", Kind::released},
	{"cleared", Kind::cleared},
	{"forgotten", Kind::forgotten},
	{"lost", Kind::lost},
}};

// A line's key=value fields, in order.
class Fields {
public:
	// Splits line at each blank; nothing when an item has no '=' or a
	// key comes twice.
	static std::optional<Fields> split(std::string_view line)
	{
		Fields fields;
		// A single blank at the end of the line is accepted, since nothing is left after it. A
		// leading blank or two in a row give an empty item, which has no '=' and refuses the line.
		while (!line.empty()) {
			const auto blank = line.find(' ');
			const auto item = line.substr(0, blank);
			line = blank == std::string_view::npos
				       ? std::string_view()
				       : line.substr(blank + 1);
			// The first '=' divides the item, so "a=b=c" has key "a" and value "b=c". A value may
			// be empty, a key may not.
			const auto equals = item.find('=');
			if (equals == 0 || equals == std::string_view::npos)
				return std::nullopt;
			const auto key = item.substr(0, equals);
			if (fields.find(key))
				return std::nullopt;
			// Key and value are views into the caller's line, so a Fields must not outlive that
			// text.
			fields.items_.emplace_back(key, item.substr(equals + 1));
		}
		return fields;
	}

	std::optional<std::string_view> find(std::string_view key) const
	{
		for (const auto &[name, value] : items_)
			if (name == key)
				return value;
		return std::nullopt;
	}

	const std::pair<std::string_view, std::string_view> &at(
		std::size_t index) const
	{
		return items_.at(index);
	}
	std::size_t size() const noexcept { return items_.size(); }

private:
	std::vector<std::pair<std::string_view, std::string_view>> items_;
};

// "1700000000.123456789": seconds and nine or fewer digits of fraction.
std::optional<std::chrono::system_clock::time_point>
parseTime(std::string_view text)
{
	const auto dot = text.find('.');
	if (dot == std::string_view::npos)
		return std::nullopt;
	const auto whole = text.substr(0, dot);
	const auto seconds = parseNumber<std::int64_t>(whole);
	const auto fraction = text.substr(dot + 1);
	const auto digits = parseNumber<std::int64_t>(fraction);
	// The sign is looked for in the text because "-0" has the value 0 and would pass the tests for
	// negative numbers.
	const auto isSigned = [](std::string_view part) {
		return part.starts_with('-') || part.starts_with('+');
	};
	if (!seconds || *seconds < 0 || !digits || *digits < 0 ||
	    fraction.size() > 9 || isSigned(whole) || isSigned(fraction))
		return std::nullopt;
	// The digits are a decimal fraction and are scaled up to nine places: "5" is multiplied by 10
	// eight times and gives 500000000 ns, "05" seven times and gives 50000000 ns.
	std::int64_t nanoseconds = *digits;
	for (std::size_t i = fraction.size(); i < 9; ++i)
		nanoseconds *= 10;
	// The cast drops what is finer than the system clock's own tick.
	return std::chrono::system_clock::time_point(
		std::chrono::duration_cast<std::chrono::system_clock::duration>(
			std::chrono::seconds(*seconds) +
			std::chrono::nanoseconds(nanoseconds)));
}

[[noreturn]] void refuse(std::string_view line, const std::string &why)
{
	throw std::runtime_error("the events record does not parse (" + why +
				 "): " + base::printableText(line));
}

// The claim, held and time of a claim record.
void parseClaim(const Fields &fields, std::string_view line, ClaimEvent &event)
{
	detail::ClaimFieldTexts texts;
	// Fields are looked up by key, so their order after seq and event does not matter here, and
	// unknown extra fields are ignored.
	for (const auto &[key, member] : detail::ClaimFieldTexts::keys) {
		const auto text = fields.find(key);
		if (!text)
			refuse(line, "no field " + std::string(key));
		texts.*member = *text;
	}
	const auto claim = detail::parseClaimFields(texts);
	if (!claim)
		refuse(line, "the claim's fields do not parse");
	const auto held = fields.find("held");
	if (!held || (*held != "0" && *held != "1"))
		refuse(line, "no field held of 0 or 1");
	const auto timeText = fields.find("time");
	const auto time = timeText ? parseTime(*timeText) : std::nullopt;
	if (!time)
		refuse(line, "no field time of SECONDS.NANOSECONDS");
	// The event is filled only after the last check, as each refuse() above throws.
	event.claim = *claim;
	event.held = *held == "1";
	// The record has no ended field, so it is derived: a claim that is present or cancelled while
	// held is 1 has ended but still keeps its line. A claimed event with held=1 leaves ended
	// false.
	event.claim.ended = event.held && (event.kind == Kind::present ||
					   event.kind == Kind::cancelled);
	event.time = *time;
}

} // namespace

bool operator==(const ClaimEvent &, const ClaimEvent &) = default;

bool ClaimEvent::hasClaim() const noexcept
{
	return kind != Kind::synced && kind != Kind::lost;
}

bool ClaimEvent::freesLine() const noexcept
{
	// A cancelled claim with held=1 still keeps its line, so that event does not free it.
	return (kind == Kind::cancelled && !held) || kind == Kind::released ||
	       kind == Kind::cleared;
}

std::string_view toString(ClaimEvent::Kind kind) noexcept
{
	for (const auto &[text, named] : kindNames)
		if (named == kind)
			return text;
	// Reached only by a value that is not one of the named kinds.
	return "unknown";
}

std::optional<Kind> parseClaimEventKind(std::string_view name) noexcept
{
	for (const auto &[text, kind] : kindNames)
		if (text == name)
			return kind;
	return std::nullopt;
}

std::optional<ClaimEvent> parseClaimEvent(std::string_view line)
{
	if (line.ends_with('\n'))
		line.remove_suffix(1);
	const auto fields = Fields::split(line);
	// The size is tested first because at() throws std::out_of_range for a missing index. These
	// two fields must come first, in this order.
	if (!fields || fields->size() < 2 || fields->at(0).first != "seq" ||
	    fields->at(1).first != "event")
		refuse(line, "not seq=N event=NAME ...");
	const auto seq = parseNumber<std::uint64_t>(fields->at(0).second);
	if (!seq)
		refuse(line, "seq is not a number");
	// An unknown event name gives nothing instead of an exception, so a caller can pass over kinds
	// it does not know. A bad seq has already been refused by then.
	const auto kind = parseClaimEventKind(fields->at(1).second);
	if (!kind)
		return std::nullopt;

	ClaimEvent event;
	event.seq = *seq;
	event.kind = *kind;
	// A lost record carries a count and no claim, and a count of 0 is refused. For synced, neither
	// branch runs: seq and kind are all that is taken.
	if (*kind == Kind::lost) {
		const auto countText = fields->find("count");
		const auto count = countText
					   ? parseNumber<std::uint64_t>(*countText)
					   : std::nullopt;
		if (!count || *count == 0)
			refuse(line, "no field count of 1 or more");
		event.count = *count;
	} else if (event.hasClaim()) {
		parseClaim(*fields, line, event);
	}
	return event;
}

} // namespace qkgpio
