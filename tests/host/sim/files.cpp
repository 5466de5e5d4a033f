// SPDX-License-Identifier: GPL-2.0
#include "files.h"

#include "kernel_sim.h"

#include <cerrno>

namespace qksim {

// Models a process's descriptor table over a set of live files, all guarded by one mutex. A caller
// reserves a number, creates a file and then installs the pair; the reservation stays after the
// install, so the flags remain readable until close() drops both entries. Misuse by unreserve(),
// install() or put() is reported as a violation of the simulated kernel, not by a return value.
int Files::reserve(unsigned int flags)
{
	std::lock_guard lock(mutex_);
	const int fd = nextFd_++;

	reserved_[fd] = flags;
	return fd;
}

void Files::unreserve(unsigned int fd)
{
	std::lock_guard lock(mutex_);
	if (!reserved_.erase(fd) || installed_.count(fd))
		sim().violations.add("put_unused_fd() of descriptor " +
				     std::to_string(fd) +
				     ", which is not reserved or is installed");
}

void Files::install(unsigned int fd, file *f)
{
	std::lock_guard lock(mutex_);
	if (!reserved_.count(fd) || installed_.count(fd) || !live_.count(f)) {
		sim().violations.add("fd_install() of descriptor " +
				     std::to_string(fd) +
				     " without a reserved descriptor and a "
				     "live file");
		return;
	}
	installed_[fd] = f;
}

file *Files::create(const file_operations *fops, void *priv, int flags)
{
	auto *f = new file{};

	f->private_data = priv;
	f->f_flags = flags;
	f->f_op = fops;
	std::lock_guard lock(mutex_);
	live_.insert(f);
	return f;
}

void Files::put(file *f)
{
	{
		std::lock_guard lock(mutex_);
		if (!live_.erase(f)) {
			sim().violations.add("fput() of a file not open");
			return;
		}
	}
	// Runs after the lock is dropped, so a release callback may call back into this class, whose
	// mutex is not recursive.
	if (f->f_op && f->f_op->release)
		f->f_op->release(nullptr, f);
	delete f;
}

file *Files::at(int fd) const
{
	std::lock_guard lock(mutex_);
	auto found = installed_.find(fd);

	return found == installed_.end() ? nullptr : found->second;
}

unsigned int Files::fdFlags(int fd) const
{
	std::lock_guard lock(mutex_);
	auto found = reserved_.find(fd);

	return found == reserved_.end() ? 0 : found->second;
}

int Files::close(int fd)
{
	file *f;

	{
		std::lock_guard lock(mutex_);
		auto found = installed_.find(fd);
		if (found == installed_.end())
			return -EBADF;
		f = found->second;
		installed_.erase(found);
		reserved_.erase(fd);
	}
	// put() takes the mutex itself, so the block above must have ended first.
	put(f);
	return 0;
}

unsigned int Files::openFiles() const
{
	std::lock_guard lock(mutex_);
	return live_.size();
}

void Files::reset()
{
	std::lock_guard lock(mutex_);
	reserved_.clear();
	installed_.clear();
	live_.clear();
	nextFd_ = 3;
}

} // namespace qksim
