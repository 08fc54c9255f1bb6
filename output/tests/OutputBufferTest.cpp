/*
 * Checks the text an output buffer produces and the moment it hands bytes to a stdio stream.
 * Without a stream the buffer keeps its content until take(); with one, the tests read back a
 * temporary file to see what has arrived. Expected escapes come from the plain append functions,
 * so the buffer's piecewise output is held against the same text escaped in one go. Where a test
 * needs the final bytes, an inner block ends the buffer before the file is read.
 */
#include "OutputBuffer.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

namespace output {
namespace {

struct NumberCase {
    const char* name;
    long long value;
    std::string text;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, InDecimal)
{
    char room[kNumberRoom];
    // The result of writeNumber marks where the digits end, so the string is built without relying
    // on a terminating NUL.
    EXPECT_EQ(std::string(room, writeNumber(room, GetParam().value)), GetParam().text);
}

// Minus one is below ten yet needs two characters, so a shortcut for single digits must test both
// ends. LLONG_MIN has no positive counterpart in long long, so negating it first would overflow.
INSTANTIATE_TEST_SUITE_P(Table, Numbers,
                         ::testing::Values(NumberCase{"zero", 0, "0"}, NumberCase{"one digit", 9, "9"},
                                           NumberCase{"two digits", 10, "10"},
                                           NumberCase{"minus one is no single digit", -1, "-1"},
                                           NumberCase{"the least", LLONG_MIN, "-9223372036854775808"},
                                           NumberCase{"the most", LLONG_MAX, "9223372036854775807"}),
                         testsupport::nameOfRow);

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// A stream whose bytes can be read back: what reached it, and only that.
struct MemoryStream {
    File file{std::tmpfile(), &std::fclose};
    [[nodiscard]] std::string written() const
    {
        std::fflush(file.get());
        // The position equals the size only while the stream stands at its end, which holds after
        // a write and after the seek below.
        const long size = std::ftell(file.get());
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::rewind(file.get());
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
        // Back to the end, so that later writes append and the next call measures the whole file
        // again. C also requires a repositioning between reading and writing.
        std::fseek(file.get(), 0, SEEK_END);
        return bytes;
    }
};

TEST(OutputBufferKept, WithoutAStreamAllIsKeptUntilTaken)
{
    OutputBuffer buffer(nullptr);
    // Three times the mark, so flushIfFull() would have reason to write if there were a stream.
    const std::string big(OutputBuffer::kFlushAt * 3, 'x');
    buffer.put(big);
    buffer.flushIfFull();
    buffer.put('!');
    buffer.jsonString("a\"b");
    buffer.spelledOut("\n");
    buffer.number(-12);
    EXPECT_EQ(buffer.take(), big + "!\"a\\\"b\"\\n-12");
    // The first take() left the buffer empty.
    EXPECT_EQ(buffer.take(), "");
}

TEST(OutputBufferStream, WritesOnlyOnceTheMarkIsReached)
{
    MemoryStream stream;
    ASSERT_TRUE(stream.file);
    {
        OutputBuffer buffer(stream.file.get());
        // One byte short of the mark; the 'b' put later makes it exactly kFlushAt.
        const std::string piece(OutputBuffer::kFlushAt - 1, 'a');
        buffer.put(piece);
        buffer.flushIfFull();
        EXPECT_EQ(stream.written(), "");
        buffer.put('b');
        buffer.flushIfFull();
        EXPECT_EQ(stream.written(), piece + "b");
        buffer.put("tail");
        // A short put() leaves its bytes in the buffer; no flushIfFull() followed it.
        EXPECT_EQ(stream.written(), piece + "b");
    }
    // What was held goes out when the buffer ends.
    EXPECT_EQ(stream.written(), std::string(OutputBuffer::kFlushAt - 1, 'a') + "btail");
}

// A record larger than the buffer's room is still written whole.
TEST(OutputBufferStream, ARecordLargerThanTheRoomGrowsIt)
{
    MemoryStream stream;
    ASSERT_TRUE(stream.file);
    // Each quote becomes two bytes, so the escaped text is six times kFlushAt.
    const std::string text(OutputBuffer::kFlushAt * 3, '"');
    {
        OutputBuffer buffer(stream.file.get());
        buffer.put('[');
        buffer.jsonString(text);
    }
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i)
        escaped += "\\\"";
    EXPECT_EQ(stream.written(), "[\"" + escaped + "\"");
}

// A text of several pieces, with escapes on both sides of each cut, reads as it does whole.
TEST(OutputBufferPieces, ALongTextEscapesAsItDoesWhole)
{
    std::string text;
    // The literal has seven characters, and index 7 picks its terminating NUL, so a zero byte is
    // escaped too.
    for (std::size_t i = 0; i < OutputBuffer::kPiece * 3 + 5; ++i)
        text += "ab\"\n\x01\\c"[i % 8];
    // The first two places are the last byte of the first kPiece bytes and the byte right after
    // it.
    for (const std::size_t cut : {OutputBuffer::kPiece - 1, OutputBuffer::kPiece, OutputBuffer::kPiece * 2 + 1})
        text[cut] = '\t';
    std::string json;
    appendJsonString(json, text);
    std::string line;
    appendSpelledOut(line, text);

    OutputBuffer kept(nullptr);
    kept.jsonString(text);
    kept.put('|');
    kept.spelledOut(text);
    EXPECT_EQ(kept.take(), json + '|' + line);

    MemoryStream stream;
    ASSERT_TRUE(stream.file);
    {
        OutputBuffer buffer(stream.file.get());
        for (int i = 0; i < 4; ++i)
            buffer.jsonString(text);
        buffer.spelledOut(text);
    }
    EXPECT_EQ(stream.written(), json + json + json + json + line);
}

// What a record that writes its own quotes puts between them: the JSON string's inside, whole or
// in pieces, and the spelled-out text.
TEST(OutputBufferEscaped, IsTheJsonStringWithoutItsQuotes)
{
    // Covers nothing at all, less than a piece, exactly one piece, and two pieces with a
    // remainder.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{5}, OutputBuffer::kPiece, OutputBuffer::kPiece * 2 + 3}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += "x\"\n\\y\x02"[i % 6];
        SCOPED_TRACE("size " + std::to_string(size));
        std::string json;
        appendJsonString(json, text);
        std::string line;
        appendSpelledOut(line, text);
        OutputBuffer kept(nullptr);
        kept.escaped<Dialect::Json>(text);
        kept.put('|');
        kept.escaped<Dialect::Text>(text);
        // For size 0 the JSON string is just its two quotes, and substr(1, 0) leaves nothing.
        EXPECT_EQ(kept.take(), json.substr(1, json.size() - 2) + '|' + line);
    }
}

TEST(OutputBufferStream, TheFirstFailedWriteIsKept)
{
    File full(std::fopen("/dev/full", "w"), &std::fclose);
    ASSERT_TRUE(full);
    // Unbuffered, so the bytes go straight to the device, which refuses them with ENOSPC, instead
    // of resting in the stdio buffer.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    // Declared after the stream, so it is destroyed first, while the stream is still open.
    OutputBuffer buffer(full.get());
    EXPECT_EQ(buffer.writeError(), 0);
    buffer.put("some bytes");
    buffer.flush();
    EXPECT_EQ(buffer.writeError(), ENOSPC);
}

} // namespace
} // namespace output
