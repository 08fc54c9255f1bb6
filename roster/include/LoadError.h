#pragma once

#include <stdexcept>
#include <string>

namespace roster {

// What went wrong, for vardello-dump's explanation on standard error and for the
// live view, which takes a server with nobody online for a roster, not a failure.
// The window shows the same fixed message for every kind.
enum class LoadFailure {
    Other,
    NoFileName,
    NotFound,
    PermissionDenied,
    CannotOpen,
    NotARegularFile,
    ReadFailed,
    // The file changed while it was read: what was read may mix two versions.
    ChangedWhileRead,
    NotWellFormed,
    // The document needs far more memory than a file of its size can honestly ask for.
    TooLarge,
    NoRoot,
    // The root has no `players` at all: whatever this file is, it lists nobody.
    NoPlayers,
    // `players` holds no `player`: an empty server, which the live view shows as one.
    NoPlayer,
    // A value with child elements, a comment, or text in several pieces.
    NotText,
    NotAnInteger,
    // A comment, processing instruction or text where a player belongs.
    NotAPlayer,
};

// Every way a load can go wrong: the file can't be opened or parsed, a lookup
// meets a value it can't read, a number doesn't convert. The loader treats them
// all alike in the window; the kind and the text say why, for the dump's
// standard error and for tests.
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& why, LoadFailure kind = LoadFailure::Other)
        : std::runtime_error(why), kind_(kind)
    {
    }

    [[nodiscard]] LoadFailure kind() const { return kind_; }

private:
    LoadFailure kind_;
};

} // namespace roster
