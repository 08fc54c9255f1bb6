/*
 * Checks the escaping of texts for JSON and for a line of text. Tables pin single cases by hand,
 * while two exhaustive tests compare the writers with byRule(), a plain model that looks at one
 * byte at a time, over many lengths and places. The rest checks that the writers stay within the
 * room promised, that appending keeps what a string held, and that bytes which are not UTF-8 are
 * replaced one for one when asked.
 */
#include "Escaping.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace output {
namespace {

using namespace std::string_literals;

// The rules as the documentation states them, one byte at a time: what the word-at-a-time
// writer must agree with on every text.
std::string byRule(std::string_view text, Dialect dialect)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Unsigned for the test against 0x20: where char is signed, 0xFF would be -1 and count as
        // a control byte.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || (dialect == Dialect::Json && c == '"'))
            out.append(1, '\\').append(1, c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20)
            out.append(dialect == Dialect::Json ? "\\u00" : "\\x").append(1, hex[u >> 4]).append(1, hex[u & 0xF]);
        else
            out += c;
    }
    return out;
}

// Starts from an empty string, so the result is just what one call appended.
std::string json(std::string_view text, InvalidUtf8 invalid = InvalidUtf8::Kept)
{
    std::string out;
    appendJsonString(out, text, invalid);
    return out;
}

std::string spelledOut(std::string_view text)
{
    std::string out;
    appendSpelledOut(out, text);
    return out;
}

// The texts are std::string and not char pointers, so that a row can hold a NUL and still have its
// full length.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string json; // without its quotes
    std::string spelledOut;
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, AsJsonAndSpelledOut)
{
    const EscapeCase& c = GetParam();
    // The quotes are added here, which keeps them out of each row of the table.
    EXPECT_EQ(json(c.text), '"' + c.json + '"');
    EXPECT_EQ(spelledOut(c.text), c.spelledOut);
}

// Many rows aim at one path of writeEscaped(). "0123456\n89A" has 11 bytes: the first word is
// escaped and takes nine, and the last eight bytes, read again as one word, hold the line break
// once more, so the remaining three must go one by one; a whole-word copy would land over output
// that has shifted. The high-bit row has nine bytes, one full word and an overlapping tail: 0xA2
// is a quote and 0xDC a backslash with the high bit set, and neither may be escaped.
INSTANTIATE_TEST_SUITE_P(
    Table, Escapes,
    ::testing::Values(
        EscapeCase{"empty", "", "", ""},
        EscapeCase{"plain ASCII", "Alena", "Alena", "Alena"},
        EscapeCase{"UTF-8 kept as it is", "Vítězslava Řezníček", "Vítězslava Řezníček", "Vítězslava Řezníček"},
        EscapeCase{"a quote is escaped in JSON only", "say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
        EscapeCase{"a backslash in both", "a\\b", "a\\\\b", "a\\\\b"},
        EscapeCase{"line break, return and tab written short", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\\td"},
        EscapeCase{"other control bytes in hex", "\x01\x1f"s, "\\u0001\\u001f", "\\x01\\x1f"},
        EscapeCase{"NUL in the middle", "ab\0cd"s, "ab\\u0000cd", "ab\\x00cd"},
        EscapeCase{"space and DEL are not control bytes here", " \x7f", " \x7f", " \x7f"},
        // The word test compares bytes with a quote and a backslash: these differ from them in
        // the high bit alone, and from a control byte likewise.
        EscapeCase{"bytes one high bit away from the escaped ones", "\xa2\xdc\x80\x9f\xa2\xdc\x80\x9f\xa2",
                   "\xa2\xdc\x80\x9f\xa2\xdc\x80\x9f\xa2", "\xa2\xdc\x80\x9f\xa2\xdc\x80\x9f\xa2"},
        EscapeCase{"bytes just above the control range", "!!!! !!!#", "!!!! !!!#", "!!!! !!!#"},
        EscapeCase{"an escape in the first byte of a long text", "\"0123456789", "\\\"0123456789", "\"0123456789"},
        EscapeCase{"an escape in the last byte of a long text", "0123456789\\", "0123456789\\\\", "0123456789\\\\"},
        EscapeCase{"an escape before the tail, none in it", "0123456\n89A", "0123456\\n89A", "0123456\\n89A"},
        EscapeCase{"an escape in each word", "\t1234567\t1234567\t", "\\t1234567\\t1234567\\t",
                   "\\t1234567\\t1234567\\t"},
        EscapeCase{"invalid UTF-8 kept as bytes unless asked", "\xff\xc3", "\xff\xc3", "\xff\xc3"}),
    testsupport::nameOfRow);

// Every length up to a few words, with each byte that needs an escape (and its neighbours that
// don't) at every place: the whole words, the overlapping tail, the two halves of a short text.
TEST(EscapingEveryPlace, AgreesWithTheRulesOneByteAtATime)
{
    // Bytes on both sides of each limit: 0x1F is escaped and 0x20 is not, while 0xA2 and 0xDC
    // differ from the quote and the backslash in the high bit alone.
    const std::string bytes = "\"\\\n\x01\x1f\x20\x21\x7f\x80\xa2\xdc\xff"s + '\0';
    // 33 is four words and one byte, so the tail is met with every number of new bytes from one to
    // seven.
    for (std::size_t size = 0; size <= 33; ++size) {
        // The empty text has no place to put a byte, but the max() still gives it one round.
        for (std::size_t place = 0; place < std::max<std::size_t>(size, 1); ++place) {
            for (const char special : bytes) {
                std::string text;
                // Neighbouring letters differ, so a byte copied to the wrong place shows up.
                for (std::size_t i = 0; i < size; ++i)
                    text += static_cast<char>('a' + i % 26);
                if (size > 0)
                    text[place] = special;
                // The mask prints the byte as 0 to 255 even where char is signed.
                SCOPED_TRACE(::testing::Message() << "size " << size << ", byte " << int(special & 0xFF) << " at "
                                                  << place);
                EXPECT_EQ(json(text), '"' + byRule(text, Dialect::Json) + '"');
                EXPECT_EQ(spelledOut(text), byRule(text, Dialect::Text));
            }
        }
    }
}

TEST(EscapingEveryByte, AgreesWithTheRulesInEachPlaceOfAWord)
{
    for (int value = 0; value < 256; ++value) {
        // One size or two for each path: 1 and 3 go byte by byte, 4 and 7 as two overlapping
        // halves, 8 and 16 as whole words, and 9 as a word and a tail that overlaps it by seven.
        for (const std::size_t size : {1, 3, 4, 7, 8, 9, 16}) {
            for (std::size_t place = 0; place < size; ++place) {
                std::string text(size, 'x');
                text[place] = static_cast<char>(value);
                SCOPED_TRACE(::testing::Message() << "byte " << value << " at " << place << " of " << size);
                EXPECT_EQ(json(text), '"' + byRule(text, Dialect::Json) + '"');
                EXPECT_EQ(spelledOut(text), byRule(text, Dialect::Text));
            }
        }
    }
}

// The writers never go past the room they are promised, which is what a row's one check of the
// room relies on; the bytes after it are a fence that must stay.
TEST(EscapingRoom, NothingWrittenPastTheRoom)
{
    // The control bytes are the worst case and fill the room to its last byte: one 0x01 in JSON is
    // six characters and two quotes, 8 of 8, and spelled out it is 4 of 4. The nine letters take
    // the path that copies an overlapping word at the end. The 23 quotes are escaped in JSON and
    // stay as they are in text.
    for (const std::string& text : {""s, "a"s, "\x01"s, "\x01\x01\x01\x01\x01"s, std::string(17, '\x01'),
                                    std::string(9, 'x'), std::string(23, '"')}) {
        // The fence is 16 bytes, twice what a whole-word copy writes, so a copy that starts at the
        // end of the room still lands inside the buffer and is seen.
        std::vector<char> buffer(jsonStringRoom(text.size()) + 16, '#');
        char* end = writeJsonString(buffer.data(), text);
        // The end returned is checked apart from the fence: a writer could keep within the room
        // and still report a wrong end.
        EXPECT_LE(end - buffer.data(), static_cast<std::ptrdiff_t>(jsonStringRoom(text.size())));
        EXPECT_EQ(std::string(buffer.end() - 16, buffer.end()), std::string(16, '#')) << text;
        std::vector<char> line(spelledOutRoom(text.size()) + 16, '#');
        // Called directly, as no quotes are added in this dialect and the room has none counted
        // in.
        end = writeEscaped<Dialect::Text>(line.data(), text);
        EXPECT_LE(end - line.data(), static_cast<std::ptrdiff_t>(spelledOutRoom(text.size())));
        EXPECT_EQ(std::string(line.end() - 16, line.end()), std::string(16, '#')) << text;
    }
}

// Appending keeps what the string held.
TEST(EscapingAppend, AfterWhatIsThere)
{
    // Both functions resize the string and write behind its old end, so a wrong offset would spoil
    // this start or the text between the two calls.
    std::string out = "name: ";
    appendJsonString(out, "A\"");
    out += ", ";
    appendSpelledOut(out, "B\\");
    EXPECT_EQ(out, "name: \"A\\\"\", B\\\\");
}

// As EscapeCase, but with one expected text: only the JSON writer can replace invalid bytes.
struct Utf8Case {
    const char* name;
    std::string text;
    std::string json; // without its quotes
    friend void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }
};

class ReplacedUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ReplacedUtf8, EachByteThatStartsNoSequenceIsOneReplacement)
{
    const Utf8Case& c = GetParam();
    // The replacement must be asked for, since the default keeps the bytes as they are.
    EXPECT_EQ(json(c.text, InvalidUtf8::Replaced), '"' + c.json + '"');
}

// A rejected sequence is not replaced as a whole. In ED A0 80 the second byte is above the 0x9F
// allowed after ED, so ED is replaced alone; A0 and 80 then start nothing either, which makes
// three. After C5 a quote is no continuation byte, so C5 is replaced and the quote begins the next
// stretch, where it is escaped as usual. The first row has sequences of one, two, three and four
// bytes. The last row's literals are split because a hex escape would otherwise take in the digits
// that follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacedUtf8,
    ::testing::Values(
        Utf8Case{"well-formed text of every length kept", "aé€𝄞", "aé€𝄞"},
        Utf8Case{"a lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        Utf8Case{"a byte that never starts a sequence", "\xff", "\xEF\xBF\xBD"},
        Utf8Case{"an overlong form, byte by byte", "\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"an overlong three-byte form", "\xe0\x80\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"a surrogate", "\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"past U+10FFFF", "\xf4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"a sequence cut at the end", "ok\xc5", "ok\xEF\xBF\xBD"},
        Utf8Case{"a sequence cut by an ASCII byte", "\xc5\"", "\xEF\xBF\xBD\\\""},
        Utf8Case{"escapes around the invalid byte", "\n\xfe\t", "\\n\xEF\xBF\xBD\\t"},
        Utf8Case{"a long valid stretch after an invalid byte", "\xff" "0123456789abcdef\\",
                 "\xEF\xBF\xBD" "0123456789abcdef\\\\"}),
    testsupport::nameOfRow);

} // namespace
} // namespace output
