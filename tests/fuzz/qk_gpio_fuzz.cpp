// SPDX-License-Identifier: GPL-2.0
/*
 * libFuzzer entry: each input is a sequence of calls into the control
 * device's command dispatch and the exported functions, played on the
 * simulated kernel (see fuzz_session.hpp).
 */
#include "fuzz_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
				      std::size_t size)
{
	qkfuzz::FuzzSession(data, size).run();
	return 0;
}
