#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The full vardello-dump, which the front hands every command line it doesn't load itself. It is
// found only where the build or the installation put it, next to the running front; never on
// PATH or through the environment.
namespace fullprogram {

inline constexpr const char* kName = "vardello-dump-full";

// Where to look, in order, for the front installed at `front` (its own path, links resolved):
// the installed folder (`installedRelative`, relative to the front's own folder), then beside it,
// as the build tree has it.
[[nodiscard]] std::vector<std::filesystem::path> places(const std::filesystem::path& front,
                                                        const std::filesystem::path& installedRelative);

// Replaces this process (its pid, standard streams and signals stay) with the full program,
// given `argv` as it is, its first element included. Returns only when it can't: after one line
// on standard error naming it and why, with the usage error's exit status.
[[nodiscard]] int run(char** argv);

} // namespace fullprogram
