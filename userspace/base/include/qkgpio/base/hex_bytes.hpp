// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qkgpio::base {

// The kernel's \xHH form of names, as the claims listing and the module's
// log lines write them: every byte outside 0x21..0x7E, and the backslash,
// as \xHH (lower-case digits). Safe to show on a terminal.
std::string escapeHexBytes(std::string_view bytes);

// The bytes behind text in which the kernel wrote some bytes as \xHH, as
// /dev/kmsg and the claims listing do; nothing when text holds a backslash
// that does not start such an escape.
std::optional<std::string> unescapeHexBytes(std::string_view text);

// Text as it was read, for a message: every byte outside 0x20..0x7E as
// \xHH, so that no control byte reaches a terminal; blanks, backslashes
// and the listing's own \xHH escapes stay as they are.
std::string printableText(std::string_view bytes);

// A name for a message: in single quotes, in the \xHH form ('audio').
std::string quoted(std::string_view name);

} // namespace qkgpio::base
