// Rosters whose bytes don't say what characters they are, or say it wrongly.
// Either the load reads the characters the file means, or it fails with the
// failure message and shows none of the document: a garbled or half-read
// roster is never shown.

#include "FaultTestSupport.h"
#include "SmallRoster.h"
#include "Utf16.h"

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

using testsupport::utf16be;
using testsupport::utf16le;

// U+FEFF encoded as UTF-8. The cases wrap it in std::string before adding to it, since a
// string_view has no operator+ of its own here.
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

// Nothing is put before the declaration, since XML allows one only at the very start of a
// document; the byte-order mark, where a case has one, is added in front of the result. The name
// goes in byte for byte, with its length taken from the view, so a case can pass Latin-2 bytes,
// broken UTF-8 or a NUL in the middle.
std::string roster(std::string_view declaration, std::string_view serverName)
{
    return std::string(declaration) + "<roster><servername>" + std::string(serverName) + "</servername>" + kOnePlayer +
           "</roster>";
}

// The bytes are a std::string and not a C string, because UTF-16 text and the NUL cases hold zero
// bytes that would end a C string early. The expected name is in UTF-8 whatever the encoding of
// the bytes.
struct EncodingCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> serverName; // none: the load must fail
    friend void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }
};

class FaultEncoding : public ::testing::TestWithParam<EncodingCase> {};

// The bytes go through a real file, so the load has to find the encoding from the file's contents
// alone.
TEST_P(FaultEncoding, ReadsTheMeantCharactersOrFailsWhole)
{
    const EncodingCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir / "vardello.xml", c.bytes);
    const RecordingView view = loadFresh((dir / "vardello.xml").string());
    // A failing case ends here, before the label and the row are looked at, as it has neither to
    // compare.
    if (!c.serverName) {
        EXPECT_TRUE(failedWithNothing(view));
        return;
    }
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.labels[0], "Název Serveru: " + *c.serverName);
    // An assertion that stops the test, because the next line reads the first row. The player
    // comes after the server name, so its caption shows that decoding went on past the first
    // accented letter.
    ASSERT_EQ(view.rows.size(), 1U);
    EXPECT_EQ(view.rows[0].caption, "Ota");
}

// Plain ASCII as written here. It becomes true only once utf16le or utf16be has converted the
// document; used unconverted, it gives the case whose declaration contradicts its bytes.
const std::string kDeclUtf16 = R"(<?xml version="1.0" encoding="UTF-16"?>)";

// Literals such as "\xF8" "eka" are split because a hex escape takes every hex digit after it, and
// the e would join it. Byte F8 is ř in both ISO-8859-2 and windows-1250. The malformed UTF-8
// breaks a different rule each time: C5 wants a continuation byte but meets the < of the end tag,
// C0 80 spells NUL in two bytes, ED A0 80 is the surrogate D800, and F4 90 80 80 comes to 110000
// hex, one past the last code point 10FFFF. The NUL in "Re\0ka" survives only because its length,
// 5, is given.
INSTANTIATE_TEST_SUITE_P(
    Encodings, FaultEncoding,
    ::testing::Values(
        // Readable, each in its own way.
        EncodingCase{"utf8_plain", roster("", "Řeka"), "Řeka"},
        EncodingCase{"utf8_with_bom", std::string(kBomUtf8) + roster("", "Řeka"), "Řeka"},
        EncodingCase{"utf16le_with_bom", "\xFF\xFE" + utf16le(roster(kDeclUtf16, "Řeka")), "Řeka"},
        EncodingCase{"utf16be_with_bom", "\xFE\xFF" + utf16be(roster("", "Řeka")), "Řeka"},
        // Beyond the basic plane a character takes two UTF-16 units, one character all the same.
        EncodingCase{"utf16le_with_bom_and_a_surrogate_pair", "\xFF\xFE" + utf16le(roster(kDeclUtf16, "Řeka 𝄞")),
                     "Řeka 𝄞"},
        EncodingCase{"utf16le_declared_without_bom", utf16le(roster(kDeclUtf16, "Řeka")), "Řeka"},
        EncodingCase{"utf16be_declared_without_bom", utf16be(roster(kDeclUtf16, "Řeka")), "Řeka"},
        EncodingCase{"latin2_declared", roster(R"(<?xml version="1.0" encoding="ISO-8859-2"?>)", "\xF8" "eka"),
                     "řeka"},
        EncodingCase{"windows1250_declared",
                     roster(R"(<?xml version="1.0" encoding="windows-1250"?>)", "\xF8" "eka"), "řeka"},
        // A byte-order mark says what the bytes are; a declaration that says otherwise can't garble them.
        EncodingCase{"utf8_bom_wins_over_declared_latin2",
                     std::string(kBomUtf8) + roster(R"(<?xml version="1.0" encoding="ISO-8859-2"?>)", "Řeka"),
                     "Řeka"},
        EncodingCase{"utf8_bom_wins_over_declared_windows1250",
                     std::string(kBomUtf8) + roster(R"(<?xml version="1.0" encoding="windows-1250"?>)", "Řeka"),
                     "Řeka"},
        EncodingCase{"utf16_bom_wins_over_declared_latin2",
                     "\xFF\xFE" + utf16le(roster(R"(<?xml version="1.0" encoding="ISO-8859-2"?>)", "Řeka")), "Řeka"},
        EncodingCase{"utf16_bom_wins_over_declared_utf8",
                     "\xFE\xFF" + utf16be(roster(R"(<?xml version="1.0" encoding="UTF-8"?>)", "Řeka")), "Řeka"},
        // Unreadable.
        EncodingCase{"utf16le_without_bom_or_declaration", utf16le(roster("", "Řeka")), std::nullopt},
        EncodingCase{"utf8_bytes_declared_utf16", roster(kDeclUtf16, "Řeka"), std::nullopt},
        EncodingCase{"declared_encoding_that_does_not_exist",
                     roster(R"(<?xml version="1.0" encoding="x-vardello-none"?>)", "Reka"), std::nullopt},
        EncodingCase{"invalid_utf8_byte", roster("", "R\xFF" "eka"), std::nullopt},
        EncodingCase{"utf8_sequence_cut_short", roster("", "Reka\xC5"), std::nullopt},
        EncodingCase{"overlong_utf8_nul", roster("", "R\xC0\x80" "eka"), std::nullopt},
        EncodingCase{"utf8_encoded_surrogate", roster("", "R\xED\xA0\x80" "eka"), std::nullopt},
        EncodingCase{"utf8_beyond_unicode", roster("", "R\xF4\x90\x80\x80" "eka"), std::nullopt},
        EncodingCase{"invalid_utf8_in_a_later_player",
                     "<roster><servername>Reka</servername><players><player><name>Ota</name><race>1</race>"
                     "<class>2</class></player><player><name>E\xFFva</name></player></players></roster>",
                     std::nullopt},
        EncodingCase{"nul_byte_in_text", roster("", std::string("Re\0ka", 5)), std::nullopt},
        EncodingCase{"nul_byte_after_the_root", roster("", "Reka") + std::string(3, '\0'), std::nullopt},
        EncodingCase{"nul_byte_then_markup_after_the_root", roster("", "Reka") + std::string(1, '\0') + "<x>",
                     std::nullopt},
        EncodingCase{"comment_and_line_break_after_the_root", roster("", "Reka") + "\n<!-- end -->\n", "Reka"},
        EncodingCase{"nul_character_reference", roster("", "Re&#0;ka"), std::nullopt},
        EncodingCase{"control_character_in_text", roster("", "Re\x01ka"), std::nullopt},
        EncodingCase{"noncharacter_reference", roster("", "Re&#xFFFE;ka"), std::nullopt},
        EncodingCase{"surrogate_reference", roster("", "Re&#xD800;ka"), std::nullopt}),
    nameOfRow);

} // namespace
} // namespace roster::testing
