// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// Whether the control device may answer the ioctl `code` with `result`
// (the bare ioctl's result: 0, 1, 2 or -errno): each command gives its
// operation's results, a failed copy gives -EPERM, and a code that is not
// one of the eleven commands gives -EPERM.
bool deviceMayReturn(unsigned long code, long result);

// Whether `code` is one of the eleven commands.
bool isCommand(unsigned long code);

} // namespace board
