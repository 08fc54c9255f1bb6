#pragma once

#include <span>
#include <string>

// What vardello-dump's front makes of its command line, read with the dump's own table
// (DumpProgram.h) as the full program reads it: one roster, a local file or standard input,
// loaded once and printed, or the version, which the front answers itself without Qt; every other
// line (a usage error, the help, an address, a watch, a history...) is the full program's.
struct FrontLine {
    enum class Action { Load, Version, HandOver };
    Action action = Action::HandOver;
    // For Load: the file's name exactly as given; "-" when it is standard input.
    std::string file;
    bool fromStdin = false;
    bool json = false;

    // `arguments` without the program's name.
    [[nodiscard]] static FrontLine of(std::span<const std::string> arguments);
};
