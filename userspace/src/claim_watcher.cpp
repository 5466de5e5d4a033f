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
	std::string generationPath;
	// Not open when the module offers no counters.
	base::UniqueFd generation;

	std::optional<RegistryCounters> counters() const
	{
		if (!generation)
			return std::nullopt;
		return RegistryCounters::parse(
			detail::readWholeFile(generation.get(), generationPath));
	}
};

ClaimWatcher::ClaimWatcher(const Device &device)
	: files_(std::make_unique<Files>())
{
	files_->claimsPath = device.claimsPath();
	files_->claims = base::UniqueFd::open(files_->claimsPath, O_RDONLY);
	files_->generationPath = siblingPath(files_->claimsPath, "generation");
	const int generation =
		::open(files_->generationPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (generation < 0 && errno != ENOENT)
		throw std::system_error(errno, std::generic_category(),
					"cannot open " + files_->generationPath);
	files_->generation = base::UniqueFd(generation);
	// The read also arms poll(): sysfs wakes a file for changes after
	// its last read.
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
		pollfd listing{files_->claims.get(), POLLPRI, 0};
		const int ready = ::poll(&listing, 1, waitMs);
		if (ready < 0 && errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"cannot wait for " +
							files_->claimsPath);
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
