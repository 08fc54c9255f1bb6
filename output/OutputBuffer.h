#pragma once

#include "Escaping.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace output {

// At most 20 characters for any 64-bit number, and its sign.
inline constexpr std::size_t kNumberRoom = 24;

// `value` in decimal at `out`, which has kNumberRoom bytes of room; returns the end.
[[nodiscard]] inline char* writeNumber(char* out, long long value)
{
    // A picture's number is one digit: no call for it.
    if (static_cast<unsigned long long>(value) < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    return std::to_chars(out, out + kNumberRoom, value).ptr;
}

// A literal's bytes at `out`; its length known here, so the copy is a few moves, not a call.
template <std::size_t N>
[[nodiscard]] inline char* writeLiteral(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The bytes a program writes, gathered before they go out: to a stream in pieces of
// kFlushAt or a little more, or kept whole until taken, when there is no stream.
//
// A record is written into room() asked for once, as large as the record can get, through
// the writers above and writeEscaped(); commit() then counts what was written. So a row is
// one check of the room, however many fields it has.
class OutputBuffer {
public:
    static constexpr std::size_t kFlushAt = std::size_t{64} << 10;
    // The longest text written into room asked for at once.
    static constexpr std::size_t kPiece = std::size_t{8} << 10;

    explicit OutputBuffer(std::FILE* out);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    // Writes what is still held.
    ~OutputBuffer();

    // Room for `n` more bytes after what is held; they count once committed.
    [[nodiscard]] char* room(std::size_t n)
    {
        if (buffer_.size() - used_ < n)
            grow(n);
        return buffer_.data() + used_;
    }
    // Counts the bytes written into room() up to `end`.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    void put(std::string_view text)
    {
        // An empty view may have no data at all, which memcpy must not be given.
        if (text.empty())
            return;
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void put(char c)
    {
        *room(1) = c;
        ++used_;
    }
    void number(long long value) { commit(writeNumber(room(kNumberRoom), value)); }
    // A text longer than kPiece goes in pieces, each written out once the mark is reached, so
    // that its escapes never ask for room of six times its size at once.
    void jsonString(std::string_view text)
    {
        if (text.size() <= kPiece) {
            commit(writeJsonString(room(jsonStringRoom(text.size())), text));
            return;
        }
        put('"');
        inPieces<Dialect::Json>(text);
        put('"');
    }
    void spelledOut(std::string_view text) { escaped<Dialect::Text>(text); }
    // `text` escaped for `dialect`, without JSON's quotes: for a record that writes them itself.
    template <Dialect dialect>
    void escaped(std::string_view text)
    {
        if (text.size() <= kPiece) {
            const std::size_t n = dialect == Dialect::Json ? jsonStringRoom(text.size()) : spelledOutRoom(text.size());
            commit(writeEscaped<dialect>(room(n), text));
        } else {
            inPieces<dialect>(text);
        }
    }

    // Writes what is held once it has reached kFlushAt; with no stream, keeps it.
    void flushIfFull()
    {
        if (out_ && used_ >= kFlushAt)
            flush();
    }
    // Writes what is held to the stream, if there is one.
    void flush();

    // The error of the first write to the stream that failed; 0: none so far.
    [[nodiscard]] int writeError() const { return writeError_; }
    // What is held, which is all written so far when there is no stream; the buffer is empty after.
    [[nodiscard]] std::string take();

private:
    void grow(std::size_t n);
    template <Dialect dialect>
    void inPieces(std::string_view text)
    {
        // Escapes stand for one byte each, so a text cut anywhere escapes as it does whole.
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::string_view piece = text.substr(at, kPiece);
            commit(writeEscaped<dialect>(room(jsonStringRoom(piece.size())), piece));
            flushIfFull();
        }
    }

    std::FILE* out_;
    // The output not yet written: its first used_ bytes.
    std::string buffer_;
    std::size_t used_ = 0;
    int writeError_ = 0;
};

} // namespace output
