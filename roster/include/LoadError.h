#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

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
    // A file written in place that never went quiet long enough to be read whole.
    KeepsChanging,
    // A fetch that brought no body, by why.
    NoSuchHost,
    Refused,
    Tls,
    HttpStatus,
    Redirect,
    TimedOut,
    FetchFailed,
};

// The numbers and names a short description of a failure needs, kept as they were found where
// the failure was made, so that no reader has to take them back out of the text.
struct FailureDetail {
    // The line of the document where it stopped being XML; 0: not known.
    long long line = 0;
    // The player it stopped at, counted from 1; 0: none.
    std::uint64_t player = 0;
    // What could not be read there: "class", "race", an element's name, or what stands where a
    // player belongs ("text", "a comment", "a processing instruction", "a CDATA section").
    std::string what;
    int httpStatus = 0;
    // The time a fetch waited for in vain.
    std::chrono::milliseconds waited{0};

    friend bool operator==(const FailureDetail&, const FailureDetail&) = default;
};

// Every way a load can go wrong: the file can't be opened or parsed, a lookup
// meets a value it can't read, a number doesn't convert. The loader treats them
// all alike in the window; the kind and the text say why, for the dump's
// standard error and for tests.
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& why, LoadFailure kind = LoadFailure::Other, FailureDetail detail = {})
        : std::runtime_error(why), kind_(kind), detail_(std::move(detail))
    {
    }

    [[nodiscard]] LoadFailure kind() const { return kind_; }
    [[nodiscard]] const FailureDetail& detail() const { return detail_; }

private:
    LoadFailure kind_;
    FailureDetail detail_;
};

} // namespace roster
