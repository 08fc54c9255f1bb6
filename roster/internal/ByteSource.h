#pragma once

namespace roster {

// The parser's input: the roster file, or bytes already in memory.
class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    // Up to `length` bytes into `out`. Returns how many, 0 at the end and -1
    // when reading fails, as read(2) does, which is what libxml2's input
    // callback expects.
    [[nodiscard]] virtual int read(char* out, int length) = 0;
};

} // namespace roster
