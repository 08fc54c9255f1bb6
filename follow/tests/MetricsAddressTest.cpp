/*
 * Runs a table of address texts through parseMetricsAddress and checks which alternative the
 * returned variant holds. A row with a host must give exactly that host and port, and a row with a
 * null host must give an error whose reason is not empty. Each row runs as a test of its own.
 */
#include "MetricsAddress.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace follow {
namespace {

struct AddressCase {
    const char* name;
    const char* text;
    const char* host; // nullptr: the text is refused
    // Compared only when the text is taken; the refused rows hold 0 here, which is also a port
    // that can be taken.
    quint16 port;
    // GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class ParseMetricsAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseMetricsAddress, TakesHostAndPortOrSaysWhyNot)
{
    const AddressCase& c = GetParam();
    const auto parsed = parseMetricsAddress(QString::fromUtf8(c.text));
    if (!c.host) {
        const auto* error = std::get_if<MetricsAddressError>(&parsed);
        // The streamed message is evaluated only when the assertion fails, which is when the
        // result holds an address, so std::get has something to show.
        ASSERT_NE(error, nullptr) << "taken: " << std::get<MetricsAddress>(parsed).host.toString().toStdString();
        EXPECT_FALSE(error->reason.isEmpty());
        return;
    }
    const auto* address = std::get_if<MetricsAddress>(&parsed);
    ASSERT_NE(address, nullptr) << std::get<MetricsAddressError>(parsed).reason.toStdString();
    // Compared as addresses, so the spelling of the host in the table does not matter.
    EXPECT_EQ(address->host, QHostAddress(QString::fromLatin1(c.host)));
    EXPECT_EQ(address->port, c.port);
}

// The rows pair up around the limits: 65535 is taken and 65536 refused, and the twenty nines do
// not fit even 64 bits. "::1:9464" is refused because it also reads as an IPv6 address without a
// port.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseMetricsAddress,
    ::testing::Values(
        AddressCase{"a port alone is the loopback", "9464", "127.0.0.1", 9464},
        AddressCase{"port 0 lets the system choose", "0", "127.0.0.1", 0},
        AddressCase{"the highest port", "65535", "127.0.0.1", 65535},
        AddressCase{"leading zeros are still decimal", "08080", "127.0.0.1", 8080},
        AddressCase{"an IPv4 host", "0.0.0.0:9464", "0.0.0.0", 9464},
        AddressCase{"another loopback address", "127.0.0.2:80", "127.0.0.2", 80},
        AddressCase{"localhost is the IPv4 loopback", "localhost:9464", "127.0.0.1", 9464},
        AddressCase{"an IPv6 host in brackets", "[::1]:9464", "::1", 9464},
        AddressCase{"every IPv6 address in brackets", "[::]:9464", "::", 9464},
        AddressCase{"beyond 65535", "65536", nullptr, 0},
        AddressCase{"a port too long to be a number", "99999999999999999999", nullptr, 0},
        AddressCase{"empty", "", nullptr, 0},
        AddressCase{"a colon without a port", "127.0.0.1:", nullptr, 0},
        AddressCase{"a colon without a host", ":9464", nullptr, 0},
        AddressCase{"a sign before the port", "+9464", nullptr, 0},
        AddressCase{"a negative port", "-1", nullptr, 0},
        AddressCase{"hex prefix 0x", "0x50", nullptr, 0},
        AddressCase{"leading space is an error", " 9464", nullptr, 0},
        AddressCase{"trailing space is an error", "9464 ", nullptr, 0},
        AddressCase{"non-ASCII digits", "٩٤٦٤", nullptr, 0},
        AddressCase{"a host name is not looked up", "example.org:9464", nullptr, 0},
        AddressCase{"a short IPv4 form", "127.1:9464", nullptr, 0},
        AddressCase{"a bare IPv6 address", "::1:9464", nullptr, 0},
        AddressCase{"IPv4 in brackets", "[127.0.0.1]:9464", nullptr, 0},
        AddressCase{"an unclosed bracket", "[::1:9464", nullptr, 0},
        AddressCase{"brackets without a port", "[::1]", nullptr, 0},
        AddressCase{"brackets and a bare port", "[::1]9464", nullptr, 0},
        AddressCase{"an IPv6 scope", "[fe80::1%lo]:9464", nullptr, 0},
        AddressCase{"an octet beyond 255", "256.0.0.1:9464", nullptr, 0},
        AddressCase{"two ports", "127.0.0.1:80:81", nullptr, 0}),
    testsupport::nameOfRow);

} // namespace
} // namespace follow
