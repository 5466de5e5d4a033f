// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qkgpio/qkgpio.hpp"
#include "qkgpio/raw.hpp"

namespace bench {

// Claims of one owner standing on the device, oldest first, each on a
// line of its own (global line numbers 0-159).
class Claims {
public:
	explicit Claims(const qkgpio::Device &device) : device_(device) {}

	// Claims the line; returns the handle. Throws on refusal.
	std::uint32_t add(std::uint32_t line);
	// Claims the lowest free lines, skipping `keepFree`, until `count`
	// stand. Throws when the lines run out.
	void fillTo(std::size_t count, const std::vector<std::uint32_t> &keepFree);

	std::uint32_t oldest() const { return handles_.front(); }
	std::uint32_t newest() const { return handles_.back(); }
	// The handle of the claim of a line; throws when none stands.
	std::uint32_t handleOf(std::uint32_t line) const;
	// After the device's clear command, which dropped them all.
	void forget();

private:
	const qkgpio::Device &device_;
	std::vector<std::uint32_t> handles_;
	std::vector<std::uint32_t> lines_;
};

} // namespace bench
