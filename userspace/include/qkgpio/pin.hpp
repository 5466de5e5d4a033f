#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qkgpio {

// A GPIO pin named by its group (0..4) and its line within the group (0..31).
struct Pin {
	static constexpr std::uint32_t groupCount = 5;
	static constexpr std::uint32_t linesPerGroup = 32;

	std::uint32_t group = 0;
	std::uint32_t num = 0;

	// Accepts "GROUP:NUM", "GPIO<group>_<num>" and the pin-mux form
	// "GPIO<group>_<bank letter><line in bank>" (GPIO3_B5 is 3:13).
	// Throws std::system_error (EINVAL) on anything else or out of range.
	static Pin parse(std::string_view text);

	bool valid() const noexcept;
	// The global line number that gpiolib uses: group * 32 + num.
	std::uint32_t globalLine() const noexcept;
	// "GPIO3_13", the form of the module's log lines.
	std::string lineName() const;
	// "GPIO3_B5", the form of the pin-mux claims.
	std::string muxName() const;

	friend bool operator==(const Pin &, const Pin &) = default;
};

} // namespace qkgpio
