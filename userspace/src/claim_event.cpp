#include "qkgpio/claim_event.hpp"

#include <algorithm>
#include <unordered_map>

namespace qkgpio {
namespace {

using Kind = ClaimEvent::Kind;

// Claims made through the device carry caller kind 0; clear drops only
// those.
constexpr int deviceCallerKind = 0;

std::unordered_map<std::uint32_t, const ClaimInfo *>
byHandle(const std::vector<ClaimInfo> &claims)
{
	std::unordered_map<std::uint32_t, const ClaimInfo *> map;
	for (const auto &claim : claims)
		map.emplace(claim.handle, &claim);
	return map;
}

std::uint64_t counted(const RegistryCounters &before,
		      const RegistryCounters &after,
		      std::uint64_t RegistryCounters::*member)
{
	const std::uint64_t from = before.*member;
	const std::uint64_t to = after.*member;
	return to > from ? to - from : 0;
}

} // namespace

std::string_view toString(ClaimEvent::Kind kind) noexcept
{
	switch (kind) {
	case Kind::claimed:
		return "claimed";
	case Kind::cancelled:
		return "cancelled";
	case Kind::released:
		return "released";
	case Kind::cleared:
		return "cleared";
	}
	return "changed";
}

ClaimChanges compareSnapshots(const RegistrySnapshot &before,
			      const RegistrySnapshot &after)
{
	const auto beforeByHandle = byHandle(before.claims);
	const auto afterByHandle = byHandle(after.claims);
	const bool haveCounters = before.counters && after.counters;
	const auto delta = [&](std::uint64_t RegistryCounters::*member) {
		return haveCounters ? counted(*before.counters, *after.counters,
					      member)
				    : 0;
	};
	std::uint64_t clearsLeft = delta(&RegistryCounters::cleared);

	ClaimChanges changes;
	std::uint64_t seen[4] = {};
	const auto add = [&](Kind kind, const ClaimInfo &claim) {
		changes.events.push_back({after.time, kind, claim});
		++seen[static_cast<int>(kind)];
	};
	// Claims that went or ended: the listing is newest first, events
	// oldest first.
	for (auto claim = before.claims.rbegin(); claim != before.claims.rend();
	     ++claim) {
		const auto now = afterByHandle.find(claim->handle);
		if (now != afterByHandle.end()) {
			if (!claim->ended && now->second->ended)
				add(Kind::cancelled, *now->second);
			continue;
		}
		if (claim->ended) {
			add(Kind::released, *claim);
		} else if (claim->kind == deviceCallerKind && clearsLeft > 0) {
			--clearsLeft;
			add(Kind::cleared, *claim);
		} else {
			add(Kind::cancelled, *claim);
		}
	}
	for (auto claim = after.claims.rbegin(); claim != after.claims.rend();
	     ++claim) {
		if (beforeByHandle.contains(claim->handle))
			continue;
		add(Kind::claimed, *claim);
		if (claim->ended)
			add(Kind::cancelled, *claim);
	}
	if (haveCounters) {
		std::uint64_t RegistryCounters::*const members[] = {
			&RegistryCounters::claimed, &RegistryCounters::cancelled,
			&RegistryCounters::released, &RegistryCounters::cleared};
		for (int kind = 0; kind < 4; ++kind)
			changes.missed += delta(members[kind]) -
					  std::min(delta(members[kind]),
						   seen[kind]);
	}
	return changes;
}

} // namespace qkgpio
