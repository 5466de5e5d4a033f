#include "kernel_module.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board::init {

using qkgpio::base::UniqueFd;

void loadModule(const std::string &fileName)
{
	if (fileName.empty() || fileName.find('/') != std::string::npos ||
	    fileName == "." || fileName == "..")
		throw std::system_error(EINVAL, std::generic_category(),
					"module name \"" + fileName + "\"");

	const UniqueFd module = UniqueFd::open("/lib/modules/" + fileName,
					       O_RDONLY);
	if (::syscall(SYS_finit_module, module.get(), "", 0) != 0)
		throw std::system_error(errno, std::generic_category(),
					"load " + fileName);
}

} // namespace board::init
