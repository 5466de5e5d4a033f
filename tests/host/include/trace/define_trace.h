/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the trace events need no definitions on the host. */
