#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qkgpio::base {

// The bytes behind text in which the kernel wrote some bytes as \xHH, as
// /dev/kmsg and the claims listing do; nothing when text holds a backslash
// that does not start such an escape.
std::optional<std::string> unescapeHexBytes(std::string_view text);

} // namespace qkgpio::base
