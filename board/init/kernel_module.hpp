// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace board::init {

// Loads /lib/modules/<fileName> with finit_module and the module's
// `parameters` ("PARAM=VALUE ..."). fileName is a bare file name. Throws
// std::system_error with the loader's errno on failure.
void loadModule(const std::string &fileName, const std::string &parameters);

} // namespace board::init
