#pragma once

#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace testsupport {

// An open file descriptor, closed when the holder goes. A failed system call
// handed in (-1) throws.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd)
    {
        if (fd_ < 0)
            throw std::runtime_error("system call failed");
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() { close(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace testsupport
