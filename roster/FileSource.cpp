#include "FileSource.h"

#include "LoadError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roster {

namespace {

// What the name leads to instead of a regular file, for the failure's text.
std::string notARegularFile(mode_t mode)
{
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "another kind of file";
    return std::string("not a regular file (") + kind + ")";
}

} // namespace

FileSource::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

FileSource::FileSource(const std::string& path)
{
    // A NUL would silently shorten the name to another file's.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw LoadError("no file name", LoadFailure::NoFileName);
    // Non-blocking, so that a FIFO with no writer can't hold the open; only a
    // regular file gets past the check below.
    file_.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file_.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw LoadError("no such file", LoadFailure::NotFound);
        if (error == EACCES || error == EPERM)
            throw LoadError("permission denied", LoadFailure::PermissionDenied);
        throw LoadError(std::string("cannot open the file: ") + std::strerror(error), LoadFailure::CannotOpen);
    }
    struct stat info {};
    if (::fstat(file_.fd, &info) != 0)
        throw LoadError("not a regular file", LoadFailure::NotARegularFile);
    if (!S_ISREG(info.st_mode))
        throw LoadError(notARegularFile(info.st_mode), LoadFailure::NotARegularFile);
    // Back to blocking reads, which a regular file never makes wait anyway.
    const int flags = ::fcntl(file_.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(file_.fd, F_SETFL, flags & ~O_NONBLOCK);
}

int FileSource::read(char* out, int length)
{
    ssize_t n = 0;
    do
        n = ::read(file_.fd, out, static_cast<std::size_t>(std::max(length, 0)));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

} // namespace roster
