// SPDX-License-Identifier: MIT
#include "qkgpio/wait_until_free.hpp"

#include <set>

namespace qkgpio {
namespace {

using Clock = std::chrono::steady_clock;

// The handles of the claims that hold one pin, kept from the records.
class Holders {
public:
	explicit Holders(Pin pin) : pin_(pin) {}

	void take(const ClaimEvent &event)
	{
		if (!event.hasClaim() || event.claim.pin != pin_)
			return;
		switch (event.kind) {
		case ClaimEvent::Kind::present:
		case ClaimEvent::Kind::claimed:
			handles_.insert(event.claim.handle);
			break;
		default:
			if (event.freesLine())
				handles_.erase(event.claim.handle);
			break;
		}
	}
	bool none() const noexcept { return handles_.empty(); }

private:
	Pin pin_;
	std::set<std::uint32_t> handles_;
};

} // namespace

bool waitUntilFree(Pin pin, std::chrono::milliseconds timeout,
		   const std::string &eventsPath)
{
	const auto deadline = Clock::now() + timeout;
	const bool forever = timeout.count() < 0;
	// A watcher that fell behind has lost records, the releases of the
	// pin among them, maybe: a fresh one shows the claims as they stand.
	for (;;) {
		ClaimWatcher watcher(eventsPath);
		Holders holders(pin);
		bool lost = false;
		while (!lost) {
			using std::chrono::milliseconds;
			auto left = std::chrono::duration_cast<milliseconds>(
				deadline - Clock::now());
			if (forever)
				left = milliseconds(-1);
			else if (left.count() < 0)
				left = milliseconds(0);
			for (const auto &event : watcher.wait(left)) {
				if (event.kind == ClaimEvent::Kind::lost)
					lost = true;
				holders.take(event);
			}
			if (lost)
				break;
			if (watcher.synced() && holders.none())
				return true;
			if (watcher.ended() ||
			    (!forever && Clock::now() >= deadline))
				return false;
		}
	}
}

} // namespace qkgpio
