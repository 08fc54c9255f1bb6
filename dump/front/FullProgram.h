#pragma once

// The full vardello-dump, which the front hands every command line it doesn't load itself. It is
// found only where the build or the installation put it, seen from the running front's own file
// (links resolved): in the libexec folder beside the front's bin folder, then beside the front,
// as the build tree has it; never on PATH or through the environment.
namespace fullprogram {

inline constexpr const char* kName = "vardello-dump-full";

// Replaces this process (its pid, standard streams and signals stay) with the full program,
// given `argv` as it is, its first element included. Returns only when it can't: after one line
// on standard error naming it and why, with the usage error's exit status.
[[nodiscard]] int run(char** argv);

} // namespace fullprogram
