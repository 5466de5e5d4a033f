// SPDX-License-Identifier: MIT
#include "kernel_module.hpp"

#include <cerrno>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "files.hpp"
#include "qkgpio/base/unique_fd.hpp"

namespace board {

// Loads and unloads one kernel module by direct system calls and looks it up in /proc/modules.
// When the system call fails, load() and unload() return its errno, so a caller can examine a
// refusal, while the ensure methods consult loaded() first and turn such an errno into an
// exception.
KernelModule::KernelModule(std::string file, std::string name)
	: path_("/lib/modules/" + std::move(file)), name_(std::move(name))
{
}

// "qkboard_probe.ko" gives the name "qkboard_probe"; without ".ko", rfind() gives npos and
// substr() keeps the whole string.
KernelModule::KernelModule(const std::string &file)
	: KernelModule(file, file.substr(0, file.rfind(".ko")))
{
}

int KernelModule::load(const std::string &parameters) const
{
	const auto module = qkgpio::base::UniqueFd::open(path_, O_RDONLY);
	const long result = ::syscall(SYS_finit_module, module.get(),
				      parameters.c_str(), 0);
	return result == 0 ? 0 : errno;
}

int KernelModule::unload() const
{
	// With O_NONBLOCK a module still in use is refused at once.
	const long result = ::syscall(SYS_delete_module, name_.c_str(),
				      O_NONBLOCK);
	return result == 0 ? 0 : errno;
}

bool KernelModule::loaded() const
{
	// The blank after the name is compared too, so that "qkgpio" does not match the line of
	// "qkgpio_kapi".
	std::istringstream modules(readFile("/proc/modules"));
	for (std::string line; std::getline(modules, line);)
		if (line.compare(0, name_.size() + 1, name_ + " ") == 0)
			return true;
	return false;
}

void KernelModule::ensureLoaded() const
{
	if (loaded())
		return;
	if (const int error = load())
		throw std::system_error(error, std::generic_category(),
					"cannot load " + path_);
}

void KernelModule::ensureUnloaded() const
{
	if (!loaded())
		return;
	if (const int error = unload())
		throw std::system_error(error, std::generic_category(),
					"cannot unload " + name_);
}

} // namespace board
