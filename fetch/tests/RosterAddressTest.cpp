// What a name typed, given or dropped turns out to be: a file, a web address or refused.

#include "RosterAddress.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fetch {
namespace {

using Kind = RosterAddress::Kind;

struct AddressCase {
    const char* name;
    const char* text;
    Kind kind;
    // The file name for a file, the address for the web; empty for a refusal.
    const char* result;
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class AddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressParse, NamesWhatItShould)
{
    const AddressCase& c = GetParam();
    const RosterAddress address = RosterAddress::parse(QString::fromUtf8(c.text));
    ASSERT_EQ(address.kind, c.kind) << address.reason.toStdString();
    switch (c.kind) {
    case Kind::FileName:
        EXPECT_EQ(address.fileName.toStdString(), c.result);
        break;
    case Kind::Web:
        EXPECT_EQ(address.url.toString().toStdString(), c.result);
        break;
    case Kind::Refused:
        EXPECT_FALSE(address.reason.isEmpty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressParse,
    ::testing::Values(
        AddressCase{"plain file name", "vardello.xml", Kind::FileName, "vardello.xml"},
        AddressCase{"empty box", "", Kind::FileName, ""},
        AddressCase{"absolute path", "/srv/roster.xml", Kind::FileName, "/srv/roster.xml"},
        AddressCase{"file name with a colon", "roster:2.xml", Kind::FileName, "roster:2.xml"},
        AddressCase{"drive-letter look-alike", "C:roster.xml", Kind::FileName, "C:roster.xml"},
        AddressCase{"scheme-like text without slashes", "mailto:someone", Kind::FileName, "mailto:someone"},
        AddressCase{"path ending in a scheme", "./http://x", Kind::FileName, "./http://x"},
        AddressCase{"http", "http://example.org/roster.xml", Kind::Web, "http://example.org/roster.xml"},
        AddressCase{"https with port and query", "https://127.0.0.1:8443/r.xml?x=1", Kind::Web,
                    "https://127.0.0.1:8443/r.xml?x=1"},
        AddressCase{"scheme in capitals", "HTTPS://example.org/r.xml", Kind::Web, "https://example.org/r.xml"},
        AddressCase{"IPv6 host", "http://[::1]:8080/r.xml", Kind::Web, "http://[::1]:8080/r.xml"},
        AddressCase{"file address", "file:///srv/roster%20one.xml", Kind::FileName, "/srv/roster one.xml"},
        AddressCase{"file address on localhost", "file://localhost/srv/r.xml", Kind::FileName, "/srv/r.xml"},
        AddressCase{"file address in capitals", "FILE:///srv/r.xml", Kind::FileName, "/srv/r.xml"},
        AddressCase{"file address of another machine", "file://server/share/r.xml", Kind::Refused, ""},
        AddressCase{"ftp", "ftp://example.org/roster.xml", Kind::Refused, ""},
        AddressCase{"javascript with slashes", "javascript://alert(1)", Kind::Refused, ""},
        AddressCase{"user and password", "https://user:secret@example.org/r.xml", Kind::Refused, ""},
        AddressCase{"user only", "http://user@example.org/r.xml", Kind::Refused, ""},
        AddressCase{"empty password", "http://user:@example.org/r.xml", Kind::Refused, ""},
        AddressCase{"empty user info", "http://@example.org/r.xml", Kind::Refused, ""},
        AddressCase{"password, at sign encoded in it", "http://u:p%40ss@example.org/", Kind::Refused, ""},
        AddressCase{"no host", "http:///roster.xml", Kind::Refused, ""},
        AddressCase{"broken port", "http://example.org:99999999/r.xml", Kind::Refused, ""},
        AddressCase{"at sign in the path is no user", "https://example.org/@team/r.xml", Kind::Web,
                    "https://example.org/@team/r.xml"}),
    testsupport::nameOfRow);

struct DroppedCase {
    const char* name;
    QUrl url;
    Kind kind;
    friend void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }
};

class AddressFromUrl : public ::testing::TestWithParam<DroppedCase> {};

// A link dropped from a browser arrives already parsed.
TEST_P(AddressFromUrl, KeepsTheSameRules)
{
    EXPECT_EQ(RosterAddress::fromUrl(GetParam().url).kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressFromUrl,
    ::testing::Values(DroppedCase{"https link", QUrl("https://example.org/r.xml"), Kind::Web},
                      DroppedCase{"local file", QUrl::fromLocalFile("/srv/r.xml"), Kind::FileName},
                      DroppedCase{"ftp link", QUrl("ftp://example.org/r.xml"), Kind::Refused},
                      DroppedCase{"data link", QUrl("data:text/plain,hello"), Kind::Refused},
                      DroppedCase{"link with a password", QUrl("https://u:p@example.org/r.xml"), Kind::Refused}),
    testsupport::nameOfRow);

// A name as the program was given it, bytes and all: what is opened, fetched or refused.
struct NameCase {
    const char* name;
    QByteArray given;
    Kind kind;
    // The bytes opened for a file, the address for the web; empty for a refusal.
    QByteArray result;
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class AddressOfName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AddressOfName, OpensTheBytesGivenUnlessAnAddressNamesAnother)
{
    const NameCase& c = GetParam();
    const RosterAddress address = RosterAddress::ofName(c.given);
    ASSERT_EQ(address.kind, c.kind) << address.reason.toStdString();
    if (c.kind == Kind::FileName)
        EXPECT_EQ(address.localName, c.result);
    else if (c.kind == Kind::Web)
        EXPECT_EQ(address.url.toString().toUtf8(), c.result);
    else
        EXPECT_FALSE(address.reason.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressOfName,
    ::testing::Values(
        NameCase{"plain name", "roster.xml", Kind::FileName, "roster.xml"},
        NameCase{"utf-8 name", "hr\xc3\xa1\xc4\x8di.xml", Kind::FileName, "hr\xc3\xa1\xc4\x8di.xml"},
        // "\xe8ern\xfd.xml" is "černý.xml" in ISO 8859-2, no UTF-8: decoded and encoded again it would
        // name another file.
        NameCase{"latin-2 name stays its bytes", "\xe8" "ern\xfd.xml", Kind::FileName, "\xe8" "ern\xfd.xml"},
        NameCase{"empty name", "", Kind::FileName, ""},
        NameCase{"file address names its path", "file:///srv/roster%20one.xml", Kind::FileName, "/srv/roster one.xml"},
        NameCase{"file address of a utf-8 path", "file:///srv/%C5%BE.xml", Kind::FileName, "/srv/\xc5\xbe.xml"},
        NameCase{"web address", "https://127.0.0.1:8443/r.xml", Kind::Web, "https://127.0.0.1:8443/r.xml"},
        NameCase{"ftp address", "ftp://127.0.0.1/r.xml", Kind::Refused, ""}),
    testsupport::nameOfRow);

} // namespace
} // namespace fetch
