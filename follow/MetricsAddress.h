#pragma once

#include <QHostAddress>
#include <QString>

#include <variant>

namespace follow {

// Where the metrics are served: `[HOST:]PORT` as the user gave it. HOST is an IPv4 address, an
// IPv6 address in brackets ("[::1]:9464") or "localhost"; without it the loopback 127.0.0.1, so
// that nothing beyond this machine sees the rosters unless asked. PORT is decimal, 0 to 65535;
// 0 lets the system choose (the tests read it back). Host names other than localhost are not
// looked up: a listening address is the machine's own, known without asking anyone.
struct MetricsAddress {
    QHostAddress host;
    quint16 port = 0;
    friend bool operator==(const MetricsAddress&, const MetricsAddress&) = default;
};

// Why the argument is not an address, in a few words for the usage error.
struct MetricsAddressError {
    QString reason;
    friend bool operator==(const MetricsAddressError&, const MetricsAddressError&) = default;
};

[[nodiscard]] std::variant<MetricsAddress, MetricsAddressError> parseMetricsAddress(const QString& text);

} // namespace follow
