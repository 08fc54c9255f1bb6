#include "FullProgram.h"

#include "ExitStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fullprogram {

namespace {

// Where to look, in order, for the front whose file is `front`.
std::vector<std::filesystem::path> places(const std::filesystem::path& front)
{
    const std::filesystem::path folder = front.parent_path();
    return {(folder / VARDELLO_FULL_DUMP_RELATIVE / kName).lexically_normal(), folder / kName};
}

} // namespace

int run(char** argv)
{
    std::error_code error;
    // The binary itself, not the name it was started by: a link on PATH leads back to it.
    const std::filesystem::path front = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string why;
    std::string tried;
    if (error) {
        tried = kName;
        why = "cannot find the program's own folder: " + error.message();
    } else {
        // Missing from every place, it is said missing from the first, where the package puts it;
        // anything else is the fault of the one that failed.
        int failed = ENOENT;
        for (const std::filesystem::path& place : places(front)) {
            ::execv(place.c_str(), argv);
            const int thisOne = errno;
            if (tried.empty() || thisOne != ENOENT)
                tried = place.string();
            failed = thisOne;
            if (failed != ENOENT)
                break;
        }
        why = std::strerror(failed);
    }
    const std::string line = "vardello-dump: cannot run " + tried + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
    return exitWith(ExitStatus::Usage);
}

} // namespace fullprogram
