#pragma once

#include <filesystem>
#include <system_error>

#if defined(QT_CORE_LIB)
#include <QString>
#endif

namespace testsupport {

// The process works in `folder` while this lives, and where it was before
// afterwards: for the loads of a name relative to the working folder.
class WorkingFolder {
public:
    // Throws when the folder can't be entered, which fails the test that asked.
    explicit WorkingFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
#if defined(QT_CORE_LIB)
    explicit WorkingFolder(const QString& folder) : WorkingFolder(std::filesystem::path(folder.toStdU16String())) {}
#endif
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(before_, ignored);
    }

private:
    std::filesystem::path before_;
};

} // namespace testsupport
