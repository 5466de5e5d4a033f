/*
 * Parses a line of registry counters, "key=value" fields parted by blanks, into a
 * RegistryCounters. A table pairs each key with its member and a seen flag; the fields may come in
 * any order, but each must come exactly once.
 */
#include "qkgpio/registry_counters.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio {

RegistryCounters RegistryCounters::parse(std::string_view text)
{
	if (text.ends_with('\n'))
		text.remove_suffix(1);
	struct Field {
		std::string_view key;
		std::uint64_t RegistryCounters::*member;
		bool seen;
	};
	Field fields[] = {
		{"generation", &RegistryCounters::generation, false},
		{"claimed", &RegistryCounters::claimed, false},
		{"cancelled", &RegistryCounters::cancelled, false},
		{"released", &RegistryCounters::released, false},
		{"cleared", &RegistryCounters::cleared, false},
	};
	RegistryCounters counters;
	const auto refuse = [&](const std::string &why) {
		return std::runtime_error("registry generation: " + why + ": " +
					  base::escapeHexBytes(text));
	};
	for (std::string_view rest = text; !rest.empty();) {
		const auto blank = rest.find(' ');
		const std::string_view item = rest.substr(0, blank);
		rest = blank == std::string_view::npos ? std::string_view()
						       : rest.substr(blank + 1);
		const auto equals = item.find('=');
		for (auto &field : fields) {
			// An item without "=" or with a key not in the table matches no entry and is skipped,
			// so a line with further counters still parses.
			if (equals == std::string_view::npos ||
			    item.substr(0, equals) != field.key)
				continue;
			const auto value = base::parseNumber<std::uint64_t>(
				item.substr(equals + 1));
			// A repeated key is refused even when its value is the same.
			if (!value || field.seen)
				throw refuse("bad field " + std::string(item));
			counters.*field.member = *value;
			field.seen = true;
		}
	}
	for (const auto &field : fields)
		if (!field.seen)
			throw refuse("no field " + std::string(field.key));
	return counters;
}

} // namespace qkgpio
