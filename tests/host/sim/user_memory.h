// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace qksim {

enum class UserAccess { none, readOnly, writeOnly, readWrite };

struct UserCopy {
	enum class Direction { fromUser, toUser } direction;
	std::uintptr_t address;
	unsigned long length;
	unsigned long notCopied;
	CallContext context;
};

/*
 * The calling process's address space as copy_from_user() and
 * copy_to_user() see it: mapped regions whose bytes can each be made
 * unreadable or unwritable. Addresses never name host memory.
 */
class UserMemory {
public:
	std::uintptr_t map(std::size_t length,
			   UserAccess access = UserAccess::readWrite);
	void protect(std::uintptr_t address, std::size_t length,
		     UserAccess access);
	/* An address in no region. */
	std::uintptr_t unmappedAddress() const;

	/* The test's own view: no protection applies. */
	void poke(std::uintptr_t address, const void *data, std::size_t length);
	void peek(std::uintptr_t address, void *data, std::size_t length) const;
	template <typename T> void store(std::uintptr_t address, const T &value)
	{
		poke(address, &value, sizeof(value));
	}
	template <typename T> T load(std::uintptr_t address) const
	{
		T value;

		peek(address, &value, sizeof(value));
		return value;
	}

	/* Return: the number of bytes not copied. */
	unsigned long copyFromUser(const CallContext &context, void *to,
				   std::uintptr_t from, unsigned long n);
	unsigned long copyToUser(const CallContext &context, std::uintptr_t to,
				 const void *from, unsigned long n);
	std::vector<UserCopy> copies() const;

	void reset();

private:
	struct Byte {
		std::uint8_t value = 0;
		UserAccess access = UserAccess::readWrite;
	};

	Byte *byteAt(std::uintptr_t address);
	const Byte *byteAt(std::uintptr_t address) const;

	mutable std::mutex mutex_;
	/* Region start to its bytes. */
	std::map<std::uintptr_t, std::vector<Byte>> regions_;
	std::uintptr_t next_ = firstAddress;
	std::vector<UserCopy> copies_;

	static constexpr std::uintptr_t firstAddress = 0x10000000;
	static constexpr std::uintptr_t pageSize = 0x1000;
};

} // namespace qksim
