// SPDX-License-Identifier: MIT
#pragma once

#include <concepts>
#include <optional>
#include <string_view>

namespace qkgpio::base {

// How a number is written.
enum class NumberForm {
	decimal,     // "109", "-3" (signed types only)
	hexadecimal, // "0x6D": the prefix 0x (or 0X), then hex digits
	either,      // decimal, or hexadecimal with its prefix
};

// The one number parser of the project's user space: the whole of text in
// form, or nothing (empty text, other characters, out of range). Defined
// for int, std::uint32_t, std::int64_t and std::uint64_t.
template <std::integral Number>
std::optional<Number> parseNumber(std::string_view text,
				  NumberForm form = NumberForm::decimal);

} // namespace qkgpio::base
