// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// Whether the control device may answer the ioctl `code` with `result`
// (the bare ioctl's result: 0, 1, 2, a watch's descriptor or -errno): each
// command gives its operation's results, a failed copy gives -EPERM (-EFAULT
// for a watch or a bias), and a code that is not one of the commands gives
// -EPERM.
bool deviceMayReturn(unsigned long code, long result);

// Whether `code` is one of the commands.
bool isCommand(unsigned long code);

} // namespace board
