#include "filesystems.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board::init {

using qkgpio::base::UniqueFd;
namespace {

struct Mount {
	const char *type;
	const char *target;
};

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
		if (::mount(m.type, m.target, m.type, MS_NOSUID | MS_NOEXEC,
			    nullptr) != 0 && errno != EBUSY)
			throw std::system_error(errno, std::generic_category(),
						std::string("mount ") + m.target);
	}
}

void quietFailslab()
{
	const std::string path = "/sys/kernel/debug/failslab/verbose";

	if (::access(path.c_str(), F_OK) != 0)
		return;
	const UniqueFd verbose = UniqueFd::open(path, O_WRONLY);
	if (::write(verbose.get(), "0\n", 2) != 2)
		throw std::system_error(errno, std::generic_category(),
					"write failslab/verbose");
}

} // namespace board::init
