#pragma once

#include "ByteSource.h"

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace roster {

// Who a file is and how it stood when looked at: enough to tell that a writer
// touched it in between, to the nanosecond where the file system keeps that.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The file the name leads to now (links followed), or nothing when there is none.
    [[nodiscard]] static std::optional<FileStamp> of(const std::string& path);
    [[nodiscard]] bool operator==(const FileStamp& other) const;
};

// The roster file, opened for reading only. Throws LoadError from the
// constructor for a name that can't be opened or isn't a regular file, so a
// directory, a FIFO or a device never reaches the parser.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);

    [[nodiscard]] int read(char* out, int length) override;

private:
    // Closes the file however the source ends, a throwing constructor included.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    Descriptor file_;
};

} // namespace roster
