// SPDX-License-Identifier: MIT
#include "filesystems.hpp"

#include <cerrno>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "support/files.hpp"

namespace board::init {
namespace {

// Mounts the kernel's pseudo file systems in table order, creating missing mount points. Silencing
// failslab is a separate step that needs debugfs mounted first.
struct Mount {
	const char *type;
	const char *target;
};

// Order matters: the last two targets lie inside sysfs, so it has to be mounted before them.
constexpr Mount boardMounts[] = {
	{ "devtmpfs", "/dev" },
	{ "proc", "/proc" },
	{ "sysfs", "/sys" },
	{ "debugfs", "/sys/kernel/debug" },
	{ "tracefs", "/sys/kernel/tracing" },
};

} // namespace

void mountFilesystems()
{
	for (const Mount &m : boardMounts) {
		if (::mkdir(m.target, 0755) != 0 && errno != EEXIST)
			throw std::system_error(errno, std::generic_category(),
						std::string("mkdir ") + m.target);
		// EBUSY is accepted because the target may already be mounted, as when the kernel mounts
		// devtmpfs itself.
		if (::mount(m.type, m.target, m.type, MS_NOSUID | MS_NOEXEC,
			    nullptr) != 0 && errno != EBUSY)
			throw std::system_error(errno, std::generic_category(),
						std::string("mount ") + m.target);
	}
}

void quietFailslab()
{
	const std::string path = "/sys/kernel/debug/failslab/verbose";

	if (::access(path.c_str(), F_OK) == 0)
		writeFile(path, "0\n");
}

} // namespace board::init
