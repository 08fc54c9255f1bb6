#pragma once

#include <optional>
#include <span>
#include <string>

// A command line of vardello-dump that asks for one roster, a local file or standard input,
// loaded once and printed: the one thing its front does itself, without Qt. It is read with the
// dump's own table (DumpProgram.h), as the full program reads it.
struct PlainLoad {
    // The file's name exactly as given; "-" when it is standard input.
    std::string file;
    bool fromStdin = false;
    bool json = false;

    // The load `arguments` (the program's name not among them) ask for, when they ask for nothing
    // else and the table takes them as they are; nothing for every other line (a usage error, the
    // help, an address, a watch, a history...), which the full program reads.
    [[nodiscard]] static std::optional<PlainLoad> of(std::span<const std::string> arguments);
};
