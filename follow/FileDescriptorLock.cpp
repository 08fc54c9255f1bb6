/*
 * Opens a recording and takes a non-blocking exclusive flock on it, giving back either the lock
 * object or an error of a kind that tells the cause. The object owns the descriptor, and the lock
 * lasts as long as that stays open. Moving hands the descriptor on and leaves -1 behind, which
 * marks an object with nothing to close.
 */
#include "FileDescriptorLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace follow {

std::variant<FileDescriptorLock, StoreError> FileDescriptorLock::acquire(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // A recording that can't be written now is still this recorder's; its loads fail until it can.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0)
        return StoreError{StoreError::Kind::Unavailable, path + ": cannot open (" + std::strerror(errno) + ")"};
    struct stat status {};
    // Checked on the open descriptor rather than the path, so the file examined is the very one
    // that gets locked.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return StoreError{StoreError::Kind::NotARecording, path + ": not a recording (not a regular file)"};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno, which both messages below depend on.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return StoreError{StoreError::Kind::Busy, path + ": another recorder is writing this recording"};
        return StoreError{StoreError::Kind::Unavailable, path + ": cannot lock (" + std::strerror(error) + ")"};
    }
    return FileDescriptorLock(fd, status.st_size);
}

FileDescriptorLock::FileDescriptorLock(FileDescriptorLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_)
{
}

FileDescriptorLock& FileDescriptorLock::operator=(FileDescriptorLock&& other) noexcept
{
    if (this != &other) {
        // The lock held until now is released before the other's is taken over.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

FileDescriptorLock::~FileDescriptorLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace follow
