// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/fs.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qksim {

/*
 * The descriptors of the simulated process and the files behind them. A
 * file is released when its last reference goes: close() of its
 * descriptor, or fput() of a file never installed.
 */
class Files {
public:
	int reserve(unsigned int flags);
	void unreserve(unsigned int fd);
	void install(unsigned int fd, file *f);
	file *create(const file_operations *fops, void *priv, int flags);
	void put(file *f);

	/* The file installed at @fd, or nullptr. */
	file *at(int fd) const;
	/* The flags the descriptor was reserved with (O_CLOEXEC). */
	unsigned int fdFlags(int fd) const;
	/* Closes @fd: 0, or -EBADF. */
	int close(int fd);
	unsigned int openFiles() const;
	void reset();

private:
	mutable std::mutex mutex_;
	int nextFd_ = 3;
	std::map<int, unsigned int> reserved_;
	std::map<int, file *> installed_;
	std::set<file *> live_;
};

} // namespace qksim
