// SPDX-License-Identifier: MIT
#include "kernel_module.hpp"

#include <cerrno>
#include <system_error>

#include "support/kernel_module.hpp"

namespace board::init {

// Accepts only a bare file name, then has KernelModule load it and turns a nonzero error number
// into an exception.
void loadModule(const std::string &fileName, const std::string &parameters)
{
	// A slash or a dot name would point at something other than a module file.
	if (fileName.empty() || fileName.find('/') != std::string::npos ||
	    fileName == "." || fileName == "..")
		throw std::system_error(EINVAL, std::generic_category(),
					"module name \"" + fileName + "\"");

	if (const int error = KernelModule(fileName).load(parameters))
		throw std::system_error(error, std::generic_category(),
					"load " + fileName);
}

} // namespace board::init
