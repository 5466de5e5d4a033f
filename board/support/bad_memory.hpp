// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>

namespace board {

// Three adjacent pages: writable, unmapped, read-only. Addresses the kernel
// cannot copy from or to, at known places.
class BadMemory {
public:
	BadMemory();
	~BadMemory();
	BadMemory(const BadMemory &) = delete;
	BadMemory &operator=(const BadMemory &) = delete;

	// An address in no mapping.
	void *unmapped() const;
	// The last `readable` bytes of the writable page, followed by the hole.
	void *endingAtHole(std::size_t readable) const;
	// A read-only copy of a record at the start of the read-only page.
	template <typename Record> Record *readOnly(const Record &record)
	{
		void *page = protect(false);
		std::memcpy(page, &record, sizeof(record));
		protect(true);
		return static_cast<Record *>(page);
	}

private:
	void *protect(bool readOnly);

	char *base_;
	std::size_t pageSize_;
};

} // namespace board
