#pragma once

#include "ByteSource.h"
#include "FileIdentity.h"

#include <optional>
#include <string>

namespace roster {

// The roster file, opened for reading only. Throws LoadError from the
// constructor for a name that can't be opened or isn't a regular file, so a
// directory, a FIFO or a device never reaches the parser.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);

    [[nodiscard]] int read(char* out, int length) override;
    // The file this source reads, as it stands now, whatever its name leads to by now.
    [[nodiscard]] std::optional<FileIdentity> identity() const { return FileIdentity::ofDescriptor(file_.fd); }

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
