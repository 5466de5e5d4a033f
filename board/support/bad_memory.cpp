// SPDX-License-Identifier: MIT
#include "bad_memory.hpp"

#include <cerrno>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace board {

// Maps three pages in one call and unmaps the middle one, which leaves a hole between two pages
// this object owns. The last page rests read-only; readOnly() lifts that through protect() just
// while it copies a record in.
BadMemory::BadMemory()
	: pageSize_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)))
{
	void *pages = ::mmap(nullptr, 3 * pageSize_, PROT_READ | PROT_WRITE,
			     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (pages == MAP_FAILED)
		throw std::system_error(errno, std::generic_category(), "mmap");
	base_ = static_cast<char *>(pages);
	::munmap(base_ + pageSize_, pageSize_);
	protect(true);
}

BadMemory::~BadMemory()
{
	::munmap(base_, pageSize_);
	::munmap(base_ + 2 * pageSize_, pageSize_);
}

void *BadMemory::unmapped() const
{
	return base_ + pageSize_;
}

void *BadMemory::endingAtHole(std::size_t readable) const
{
	// With 4096-byte pages and readable 8 this is base_ + 4088, so a ninth byte falls in the hole.
	// readable must not exceed pageSize_.
	return base_ + pageSize_ - readable;
}

void *BadMemory::protect(bool readOnly)
{
	char *page = base_ + 2 * pageSize_;
	if (::mprotect(page, pageSize_,
		       readOnly ? PROT_READ : PROT_READ | PROT_WRITE) != 0)
		throw std::system_error(errno, std::generic_category(),
					"mprotect");
	return page;
}

} // namespace board
