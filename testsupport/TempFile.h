/*
 * Puts the given bytes into a uniquely named file in the system's temporary directory; the file is
 * removed when the object that made it goes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace testsupport {

// Bytes written into a file of their own for one test, removed afterwards.
class TempFile {
public:
    explicit TempFile(std::string_view bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vardello-roster-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        ::close(fd);
        // mkstemp has put the real name into the pattern and created the file, so the stream
        // reopens a name already taken.
        path_ = pattern;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good())
            throw std::runtime_error("cannot write " + path_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        std::error_code ignored;
        // The error_code overload doesn't throw, as a destructor mustn't.
        std::filesystem::remove(path_, ignored);
    }

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace testsupport
