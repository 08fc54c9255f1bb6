#pragma once

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

namespace testsupport {

// Everything below `folder`, hidden entries included, as paths relative to it: what a test
// expects to stay empty when the program writes nothing.
[[nodiscard]] inline QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

// Everything below `folder`, by its path relative to it, with what a write would change: size,
// mode, inode, modification and change times (not the access time, which a read changes). An
// entry named in `rewritten`, which the test itself writes, is listed by name only.
using Contents = std::map<std::string, std::string>;

[[nodiscard]] inline Contents contentsUnder(const std::filesystem::path& folder,
                                            const std::set<std::string>& rewritten = {})
{
    Contents contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        struct stat info {};
        if (rewritten.count(name) != 0 || ::lstat(entry.path().c_str(), &info) != 0) {
            contents[name] = "";
            continue;
        }
        contents[name] = "size " + std::to_string(info.st_size) + ", mode " + std::to_string(info.st_mode) +
                         ", inode " + std::to_string(info.st_ino) + ", modified " +
                         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                         ", changed " + std::to_string(info.st_ctim.tv_sec) + "." +
                         std::to_string(info.st_ctim.tv_nsec);
    }
    return contents;
}

} // namespace testsupport
