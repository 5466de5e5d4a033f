/*
 * Reads and writes whole files by path, for callers that work with small kernel text files. Each
 * call opens its own descriptor, which closes on every way out, and failures surface as
 * std::system_error with errno and the path.
 */
#include "files.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace board {
namespace {

class FileDescriptor {
public:
	FileDescriptor(const std::string &path, int flags)
		: fd_(::open(path.c_str(), flags | O_CLOEXEC))
	{
		// Throwing from the constructor skips the destructor, so a failed open closes nothing.
		if (fd_ < 0)
			throw std::system_error(errno, std::generic_category(),
						"cannot open " + path);
	}
	~FileDescriptor() { ::close(fd_); }
	FileDescriptor(const FileDescriptor &) = delete;
	FileDescriptor &operator=(const FileDescriptor &) = delete;
	int get() const { return fd_; }

private:
	int fd_;
};

} // namespace

std::string readFile(const std::string &path)
{
	const FileDescriptor file(path, O_RDONLY);
	std::string text;
	char buffer[4096];
	for (;;) {
		const ssize_t size = ::read(file.get(), buffer, sizeof(buffer));
		if (size < 0)
			throw std::system_error(errno, std::generic_category(),
						"cannot read " + path);
		// Only a read of 0 marks the end; kernel files often report no size.
		if (size == 0)
			return text;
		text.append(buffer, static_cast<std::size_t>(size));
	}
}

void writeFile(const std::string &path, const std::string &text)
{
	const FileDescriptor file(path, O_WRONLY);
	// Sent in one write, so that a kernel file sees the command whole.
	if (::write(file.get(), text.data(), text.size()) < 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot write '" + text + "' to " + path);
}

} // namespace board
