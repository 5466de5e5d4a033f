#include "qkgpio/claim_watcher.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>

#include "listing_file.hpp"
#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio {
namespace {

// Reads of counters, listing and counters again, until both counters
// agree: a bounded number, since the registry may keep changing.
constexpr int consistentReadAttempts = 10;

std::string siblingPath(const std::string &path, const std::string &name)
{
	return path.substr(0, path.rfind('/') + 1) + name;
}

} // namespace

struct ClaimWatcher::Files {
	std::string claimsPath;
	base::UniqueFd claims;
	std::string eventsPath;
	// Readable when the claims changed since it was last drained.
	base::UniqueFd events;

	std::optional<RegistryCounters> counters() const
	{
		return std::nullopt;
	}

	void drainEvents() const
	{
		char buffer[4096];
		while (::read(events.get(), buffer, sizeof(buffer)) > 0) {
		}
	}
};

ClaimWatcher::ClaimWatcher(const Device &device)
	: files_(std::make_unique<Files>())
{
	files_->claimsPath = device.claimsPath();
	files_->claims = base::UniqueFd::open(files_->claimsPath, O_RDONLY);
	files_->eventsPath = siblingPath(files_->claimsPath, "events");
	files_->events = base::UniqueFd::open(files_->eventsPath,
					      O_RDONLY | O_NONBLOCK);
	files_->drainEvents();
	last_ = read();
}

ClaimWatcher::~ClaimWatcher() = default;
ClaimWatcher::ClaimWatcher(ClaimWatcher &&other) noexcept = default;
ClaimWatcher &ClaimWatcher::operator=(ClaimWatcher &&other) noexcept = default;

const RegistrySnapshot &ClaimWatcher::snapshot() const noexcept
{
	return last_;
}

RegistrySnapshot ClaimWatcher::read() const
{
	if (!files_)
		throw std::logic_error("qkgpio::ClaimWatcher was moved from");
	RegistrySnapshot snapshot;
	for (int attempt = 0; attempt < consistentReadAttempts; ++attempt) {
		const auto first = files_->counters();
		snapshot.time = std::chrono::system_clock::now();
		snapshot.claims = parseClaimListing(detail::readWholeFile(
			files_->claims.get(), files_->claimsPath));
		snapshot.counters = files_->counters();
		if (snapshot.counters == first)
			break;
	}
	return snapshot;
}

ClaimChanges ClaimWatcher::wait(std::chrono::milliseconds timeout)
{
	if (!files_)
		throw std::logic_error("qkgpio::ClaimWatcher was moved from");
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		int waitMs = -1;
		if (timeout.count() >= 0) {
			const auto left =
				std::chrono::ceil<std::chrono::milliseconds>(
					deadline - std::chrono::steady_clock::now());
			waitMs = static_cast<int>(std::max<long long>(
				0, std::min<long long>(left.count(), 1 << 30)));
		}
		pollfd events{files_->events.get(), POLLIN, 0};
		const int ready = ::poll(&events, 1, waitMs);
		if (ready < 0 && errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"cannot wait for " +
							files_->eventsPath);
		if (ready > 0)
			files_->drainEvents();
		// A wake-up, a timeout or a signal: what changed meanwhile is
		// returned either way.
		RegistrySnapshot now = read();
		ClaimChanges changes = compareSnapshots(last_, now);
		last_ = std::move(now);
		if (!changes.empty() || ready <= 0)
			return changes;
	}
}

} // namespace qkgpio
