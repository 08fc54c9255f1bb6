#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace roster {

// Who a file is and how it stood when looked at: enough to tell one version from the next. A
// rename brings a new inode, a rewrite a new change time, to the nanosecond where the file system
// keeps that, even when the size and the second stay the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The file the name leads to now (links followed), or nothing when there is none.
    [[nodiscard]] static std::optional<FileIdentity> ofPath(const std::string& path)
    {
        struct stat info {};
        if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0)
            return std::nullopt;
        return of(info);
    }
    // The file an open descriptor reads, whatever its name leads to by now.
    [[nodiscard]] static std::optional<FileIdentity> ofDescriptor(int fd)
    {
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return std::nullopt;
        return of(info);
    }
    [[nodiscard]] static FileIdentity of(const struct stat& info)
    {
        return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }

    // The same file, whatever was written to it since.
    [[nodiscard]] bool sameFile(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
    // The same file holding what it held, as far as its stamps tell. Its change time moves too
    // when a name of it goes (another file renamed over it, a delete), which leaves what it holds
    // as it was; a write moves the modification time as well.
    [[nodiscard]] bool sameContent(const FileIdentity& other) const
    {
        return sameFile(other) && size == other.size && sameTime(modified, other.modified);
    }
    [[nodiscard]] friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.sameFile(b) && a.size == b.size && sameTime(a.modified, b.modified) &&
               sameTime(a.changed, b.changed);
    }

private:
    [[nodiscard]] static bool sameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

} // namespace roster
