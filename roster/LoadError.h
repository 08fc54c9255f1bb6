#pragma once

#include <stdexcept>

namespace roster {

// Every way a load can go wrong: the file can't be opened or parsed, a lookup
// meets a value it can't read, a number doesn't convert. The loader treats them
// all alike, so the message is for debugging only and is never shown.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace roster
