// SPDX-License-Identifier: GPL-2.0
#include "user_memory.h"

#include <stdexcept>

namespace qksim {

namespace {

// Models user memory as regions of bytes that each carry a value and an access right. map() hands
// out addresses, byteAt() resolves them, and the copy functions stop at the first byte that is
// missing or forbids the access. One mutex guards regions and copy records; byteAt() takes no lock
// itself, so its callers must hold it.
bool readable(UserAccess access)
{
	return access == UserAccess::readOnly ||
	       access == UserAccess::readWrite;
}

bool writable(UserAccess access)
{
	return access == UserAccess::writeOnly ||
	       access == UserAccess::readWrite;
}

} // namespace

std::uintptr_t UserMemory::map(std::size_t length, UserAccess access)
{
	std::lock_guard lock(mutex_);
	const std::uintptr_t address = next_;

	// The start address is the key, so regions must never overlap. A first region of 1 byte sits
	// at 0x10000000 and moves next_ by 0x3000; a length of 0 still moves it by 0x2000.
	regions_[address] = std::vector<Byte>(length, Byte{ 0, access });
	/* Leave an unmapped page behind every region. */
	next_ += (length + 2 * pageSize - 1) / pageSize * pageSize + pageSize;
	return address;
}

std::uintptr_t UserMemory::unmappedAddress() const
{
	std::lock_guard lock(mutex_);
	// Holds only until the next map(), which starts at next_ and may grow over this address.
	return next_ + pageSize;
}

UserMemory::Byte *UserMemory::byteAt(std::uintptr_t address)
{
	// Finds the first region that starts after the address; the one before it is the only
	// candidate. With 16 bytes at 0x10000000, address 0x10000010 has offset 16 and yields null.
	auto region = regions_.upper_bound(address);

	if (region == regions_.begin())
		return nullptr;
	--region;
	if (address - region->first >= region->second.size())
		return nullptr;
	return &region->second[address - region->first];
}

const UserMemory::Byte *UserMemory::byteAt(std::uintptr_t address) const
{
	return const_cast<UserMemory *>(this)->byteAt(address);
}

void UserMemory::protect(std::uintptr_t address, std::size_t length,
			 UserAccess access)
{
	std::lock_guard lock(mutex_);

	// Works byte by byte, so bytes before the one that throws keep their new access.
	for (std::size_t i = 0; i < length; i++) {
		Byte *byte = byteAt(address + i);

		if (!byte)
			throw std::out_of_range("protect() outside a region");
		byte->access = access;
	}
}

void UserMemory::poke(std::uintptr_t address, const void *data,
		      std::size_t length)
{
	std::lock_guard lock(mutex_);
	const auto *bytes = static_cast<const std::uint8_t *>(data);

	for (std::size_t i = 0; i < length; i++) {
		Byte *byte = byteAt(address + i);

		if (!byte)
			throw std::out_of_range("poke() outside a region");
		byte->value = bytes[i];
	}
}

void UserMemory::peek(std::uintptr_t address, void *data,
		      std::size_t length) const
{
	std::lock_guard lock(mutex_);
	auto *bytes = static_cast<std::uint8_t *>(data);

	for (std::size_t i = 0; i < length; i++) {
		const Byte *byte = byteAt(address + i);

		if (!byte)
			throw std::out_of_range("peek() outside a region");
		bytes[i] = byte->value;
	}
}

unsigned long UserMemory::copyFromUser(const CallContext &context, void *to,
				       std::uintptr_t from, unsigned long n)
{
	std::lock_guard lock(mutex_);
	auto *bytes = static_cast<std::uint8_t *>(to);
	unsigned long copied = 0;

	for (; copied < n; copied++) {
		const Byte *byte = byteAt(from + copied);

		if (!byte || !readable(byte->access))
			break;
		bytes[copied] = byte->value;
	}
	// Zeroes the tail: with n 8 and 5 readable bytes, 3 are cleared and 3 is returned.
	std::memset(bytes + copied, 0, n - copied);
	copies_.push_back({ UserCopy::Direction::fromUser, from, n,
			    n - copied, context });
	return n - copied;
}

unsigned long UserMemory::copyToUser(const CallContext &context,
				     std::uintptr_t to, const void *from,
				     unsigned long n)
{
	std::lock_guard lock(mutex_);
	const auto *bytes = static_cast<const std::uint8_t *>(from);
	unsigned long copied = 0;

	for (; copied < n; copied++) {
		Byte *byte = byteAt(to + copied);

		if (!byte || !writable(byte->access))
			break;
		byte->value = bytes[copied];
	}
	// Partial copies are recorded too, and the bytes already written stay.
	copies_.push_back({ UserCopy::Direction::toUser, to, n, n - copied,
			    context });
	return n - copied;
}

std::vector<UserCopy> UserMemory::copies() const
{
	std::lock_guard lock(mutex_);
	return copies_;
}

void UserMemory::reset()
{
	std::lock_guard lock(mutex_);
	regions_.clear();
	copies_.clear();
	next_ = firstAddress;
}

} // namespace qksim
