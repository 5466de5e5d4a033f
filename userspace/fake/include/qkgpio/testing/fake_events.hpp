// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "qkgpio/claim_watcher.hpp"

namespace qkgpio::testing {

// One open events file of a FakeModule, as the module's events file is:
// a present record for each claim that stands, oldest first, then synced,
// then each change as it happens. path() opens it for whatever takes the
// events file's path (ClaimWatcher, waitUntilFree()); open it while this
// object lives: what opened it keeps it open past this object. Move-only.
class FakeEvents {
public:
	~FakeEvents();
	FakeEvents(FakeEvents &&other) noexcept;
	FakeEvents &operator=(FakeEvents &&other) noexcept;
	FakeEvents(const FakeEvents &) = delete;
	FakeEvents &operator=(const FakeEvents &) = delete;

	// A path that opens the file, e.g. for ClaimWatcher(path()).
	const std::string &path() const noexcept { return path_; }
	// A ClaimWatcher of the file.
	ClaimWatcher watch() const { return ClaimWatcher(path_); }

private:
	friend class FakeModule;
	explicit FakeEvents(int readEnd);

	int readEnd_;
	std::string path_;
};

} // namespace qkgpio::testing
