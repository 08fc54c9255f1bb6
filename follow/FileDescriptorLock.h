#pragma once

#include "StoreError.h"

#include <cstdint>
#include <string>
#include <variant>

namespace follow {

// An exclusive flock held on a descriptor of a recording, so that a second recorder on the same
// file is refused while readers (which take no flock) go on. SQLite's own locks are fcntl locks,
// which flock neither sees nor disturbs. Released when the object goes away, or when the process
// ends however it ends.
class FileDescriptorLock {
public:
    // Opens `path` (creating it empty when missing; read-only where it can't be written) and locks it.
    [[nodiscard]] static std::variant<FileDescriptorLock, StoreError> acquire(const std::string& path);
    FileDescriptorLock(FileDescriptorLock&& other) noexcept;
    FileDescriptorLock& operator=(FileDescriptorLock&& other) noexcept;
    FileDescriptorLock(const FileDescriptorLock&) = delete;
    FileDescriptorLock& operator=(const FileDescriptorLock&) = delete;
    ~FileDescriptorLock();

    // The file's size as the lock found it: 0 for a new file.
    [[nodiscard]] std::int64_t size() const { return size_; }

private:
    FileDescriptorLock(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::int64_t size_ = 0;
};

} // namespace follow
