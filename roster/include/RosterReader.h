#pragma once

#include "FileIdentity.h"
#include "LoadResult.h"

#include <cstddef>
#include <optional>

#include <string>
#include <string_view>

namespace roster {

// Reads rosters: a file by its local name, or bytes already in memory, each in one pass of the
// parser, into a value. Nothing of a load is kept for the next but which file it read (and the room
// a caller expects the next to need); after each, free memory beyond
// a small reserve goes back to the system, so that a huge roster loaded once doesn't keep the
// process large for the rest of its life.
class RosterReader {
public:
    // The name is a local path as bytes, opened as it stands (relative to the working directory).
    // The file is judged by the descriptor that read it: a file renamed over the name meanwhile
    // doesn't matter, one written while it was read fails as ChangedWhileRead. The result carries
    // the file's modification time.
    [[nodiscard]] LoadResult load(const std::string& localName);
    // The bytes are read as a file of those bytes would be, encoding and all; no modification time.
    [[nodiscard]] LoadResult loadBytes(std::string_view bytes);
    // The next load, and only that one, makes room at once for that many rows and bytes of their
    // texts: a reload of a roster much like the last one then never grows by copies beside the
    // rows still shown.
    void expect(std::size_t rows, std::size_t textBytes) { expected_ = Expected{rows, textBytes}; }
    // A load whose bytes never came (a fetch that failed).
    [[nodiscard]] static LoadResult failed(const LoadError& cause) { return LoadResult::failed(cause); }

    // The file that the last load() read whole, as it stood after the read; nothing when that
    // load failed to read it, or after loadBytes().
    [[nodiscard]] const std::optional<FileIdentity>& readIdentity() const { return read_; }

    // What expect() asked for.
    struct Expected {
        std::size_t rows = 0;
        std::size_t textBytes = 0;
    };

private:
    std::optional<FileIdentity> read_;
    std::optional<Expected> expected_;
};

} // namespace roster
