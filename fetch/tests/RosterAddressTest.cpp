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

} // namespace
} // namespace fetch
