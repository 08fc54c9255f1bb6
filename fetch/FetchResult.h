#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

namespace fetch {

// What a conditional request sends back: the validators of the last good response, as the
// server wrote them.
struct Validators {
    QByteArray etag;
    QByteArray lastModified;

    [[nodiscard]] bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
};

// Why a fetch brought no body.
enum class FetchFailure {
    None,
    NoSuchHost,
    Refused,
    Tls,
    // A status other than 2xx or 304.
    Status,
    Redirect,
    TooLarge,
    TimedOut,
    Other,
};

// One fetch, as it ended: the body, or a 304 that says the last one still stands, or the
// failure with its cause.
struct FetchResult {
    enum class Outcome { Fetched, NotModified, Failed };

    Outcome outcome = Outcome::Failed;
    FetchFailure failure = FetchFailure::None;
    // For a failure: what went wrong, in a few words, for standard error.
    QString cause;
    // The response's status; for a failure of status, the one that failed it.
    int status = 0;
    // For a time-out: how long it waited.
    std::chrono::milliseconds waited{0};
    // The whole body, decompressed.
    QByteArray body;
    Validators validators;
    // The response's Last-Modified, when it had a readable one.
    QDateTime lastModified;
    QDateTime fetchedAt;

    // The roster's age as the window shows it: the server's own time stamp, else ours.
    [[nodiscard]] QDateTime age() const { return lastModified.isValid() ? lastModified : fetchedAt; }
};

} // namespace fetch
