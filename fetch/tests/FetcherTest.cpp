// The fetch against the tests' own server on the loopback, with small limits so that the
// time-outs and the size limit are reached quickly.

#include "Fetcher.h"
#include "RowName.h"
#include "Version.h"
#include "WebServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <ostream>

namespace fetch {

// Runs real fetches over http and https against a WebServer and checks what the Fetcher reports. A
// test registers routes, starts a fetch and spins the event loop until the finished signal has
// delivered a FetchResult or the patience runs out. The FetcherTest fixture shares one server, one
// fetcher with small limits and a growing list of results; the bomb and many-turn tests make their
// own fetcher and leave its limits as they are. Failures that need no connection are checked by
// calling Fetcher::failureOf directly. The printers here make the enumerators readable in failure
// messages.
void PrintTo(FetchResult::Outcome outcome, std::ostream* out)
{
    // Indexed by the enumerator's value, so the order must be that of the enum, and a new
    // enumerator needs its name here or the lookup runs past the end.
    static constexpr const char* names[] = {"Fetched", "NotModified", "Failed"};
    *out << names[static_cast<int>(outcome)];
}

// Both printers stand in namespace fetch, outside the unnamed one, because googletest finds them
// by the namespace of their argument; inside the unnamed namespace that lookup would miss them and
// failures would show plain numbers.
void PrintTo(FetchFailure failure, std::ostream* out)
{
    static constexpr const char* names[] = {"None",     "NoSuchHost", "Refused",  "Tls",  "Status",
                                            "Redirect", "TooLarge",   "TimedOut", "Other"};
    *out << names[static_cast<int>(failure)];
}

namespace {

using namespace std::chrono_literals;
using testsupport::WebRequest;
using testsupport::WebResponse;
using testsupport::WebServer;
using Outcome = FetchResult::Outcome;

// Far longer than any fetch here may take, so that a slow machine doesn't fail a good fetch.
constexpr int kPatience = 20000;

// 73 bytes long, a figure that the row for the body cut short repeats in its expected cause; a
// change to this text has to be carried over there.
const QByteArray kRoster = "<?xml version=\"1.0\"?><vardello><servername>Hvozd</servername></vardello>\n";
// The inner quotes are part of an entity tag as HTTP writes it, so they are sent and compared
// along with v1.
const QByteArray kTag = "\"v1\"";
// The same moment is written out again as a QDateTime in the test of the validators; the two must
// change together.
const QByteArray kTime = "Tue, 22 Dec 2026 10:00:00 GMT";

// Filled by position. The routes below are tuned to these numbers: their pauses, body sizes and
// redirect chain fall just inside or outside them, so a changed limit calls for a look at each
// route.
constexpr Fetcher::Limits kLimits{500ms, 1500ms, 1024 * 1024, 5};

// The routes every test may use.
void serveFixtures(WebServer& server)
{
    server.route("/roster.xml", [](const WebRequest& r) { return WebResponse::document(r, kRoster, kTag, kTime); });
    server.route("/deflated.xml", [](const WebRequest&) { return WebResponse::deflated(kRoster); });
    // A few KiB that unpack to four times the limit.
    server.route("/bomb", [](const WebRequest&) { return WebResponse::deflated(QByteArray(4 * 1024 * 1024, ' ')); });
    // One byte over the limit, with the length declared, so the headers alone already tell that
    // the body is too large.
    server.route("/oversized", [](const WebRequest&) {
        WebResponse response;
        response.body = QByteArray(kLimits.bytes + 1, 'x');
        return response;
    });
    server.route("/oversized-unannounced", [](const WebRequest&) {
        WebResponse response;
        response.body = QByteArray(kLimits.bytes + 1, 'x');
        // With no length to go by, the excess shows only once more than 1048576 bytes have been
        // counted on arrival.
        response.declareLength = false;
        return response;
    });
    server.route("/slow", [](const WebRequest&) {
        WebResponse response;
        response.body = kRoster;
        response.pieces = 4;
        // Four pieces at 50 ms add up to about 200 ms, inside both time limits, so a body that
        // merely dawdles must still succeed.
        response.pause = 50ms;
        return response;
    });
    server.route("/too-slow", [](const WebRequest&) {
        WebResponse response;
        response.body = kRoster;
        response.pieces = 10;
        // Each pause stays below the 500 ms limit, but ten pieces take nearly 3 s in all, past the
        // 1500 ms one. Bytes that keep trickling in must not keep the fetch alive.
        response.pause = 300ms;
        return response;
    });
    server.route("/no-answer", [](const WebRequest&) {
        WebResponse response;
        response.neverAnswer = true;
        return response;
    });
    server.route("/stalled-body", [](const WebRequest&) {
        WebResponse response;
        response.body = kRoster;
        // The headers and ten bytes arrive, then nothing: this reaches the time-out in the middle
        // of a body, where /no-answer reaches it before any header.
        response.stallAfter = 10;
        return response;
    });
    // Exactly the limit unpacked, and one byte more.
    server.route("/gzip-at-the-limit", [](const WebRequest&) {
        // The size given to bomb() is the unpacked one, in zero bytes. At 1048576 the fetch must
        // hand over the whole body; the next route's 1048577 must fail, which pins the limit as
        // inclusive for each packing.
        return WebResponse::bomb(kLimits.bytes, WebResponse::Packing::Gzip);
    });
    server.route("/gzip-past-the-limit", [](const WebRequest&) {
        return WebResponse::bomb(kLimits.bytes + 1, WebResponse::Packing::Gzip);
    });
    server.route("/deflate-at-the-limit", [](const WebRequest&) {
        return WebResponse::bomb(kLimits.bytes, WebResponse::Packing::Deflate);
    });
    server.route("/deflate-past-the-limit", [](const WebRequest&) {
        return WebResponse::bomb(kLimits.bytes + 1, WebResponse::Packing::Deflate);
    });
    server.route("/cut-short", [](const WebRequest&) {
        WebResponse response;
        response.body = kRoster;
        // The declared length still counts the whole roster, so the close after ten bytes can be
        // told from a proper end.
        response.closeAfter = 10;
        return response;
    });
    // Without a length, the close looks like the end; only the packed stream knows better.
    server.route("/gzip-cut-short", [](const WebRequest&) {
        WebResponse response = WebResponse::bomb(1000, WebResponse::Packing::Gzip);
        // Three bytes short of the end falls inside gzip's eight-byte trailer: the packed data
        // itself has all arrived, and only the incomplete trailer shows that something is missing.
        response.closeAfter = response.body.size() - 3;
        response.declareLength = false;
        return response;
    });
    server.route("/gzip-damaged", [](const WebRequest&) {
        WebResponse response = WebResponse::bomb(1000, WebResponse::Packing::Gzip);
        // A gzip header without optional fields takes ten bytes, so index 12 lies beyond it, in
        // the packed data. The stream is recognised as gzip and breaks while being unpacked.
        response.body[12] = '\xff';
        return response;
    });
    server.route("/packed-unknown", [](const WebRequest&) {
        WebResponse response;
        response.body = kRoster;
        // The body is the plain roster; the label alone must make the fetch fail, since handing
        // over bytes it can't unpack would pass them off as a roster.
        response.addHeader("Content-Encoding", "br");
        return response;
    });
    server.route("/endless-headers", [](const WebRequest&) {
        WebResponse response;
        response.endlessHeaders = true;
        // Something arrives every 5 ms, so a limit on silence alone would never end this fetch;
        // the row expects a time-out that counts from the start of the wait for an answer.
        response.pause = 5ms;
        return response;
    });
    server.route("/broken", [](const WebRequest&) {
        WebResponse response;
        response.status = 500;
        response.body = "oops";
        return response;
    });
    // Keeps the scheme of the request. A fixed http target would turn the https row into a step
    // down from https, which is refused.
    server.route("/to-roster", [&server](const WebRequest& r) {
        return WebResponse::redirect(302, r.tls ? server.https("/roster.xml") : server.http("/roster.xml"));
    });
    server.route("/to-http", [&server](const WebRequest&) { return WebResponse::redirect(302, server.http("/roster.xml")); });
    server.route("/to-https", [&server](const WebRequest&) { return WebResponse::redirect(301, server.https("/roster.xml")); });
    server.route("/to-ftp", [](const WebRequest&) { return WebResponse::redirect(302, QUrl("ftp://127.0.0.1/roster.xml")); });
    // The target is the ordinary roster and would answer, so the user and password in the address
    // are the one reason for the refusal.
    server.route("/to-password", [&server](const WebRequest&) {
        QUrl target = server.http("/roster.xml");
        target.setUserInfo("user:secret");
        return WebResponse::redirect(307, target);
    });
    // /hop1 → /hop2 → … → /hop6 → /roster.xml: six redirects from /hop1, five from /hop2.
    for (int hop = 1; hop <= 6; ++hop) {
        // The hop number is captured by value because the handler runs long after the loop
        // variable is gone; the server is captured by reference, as its address is asked for when
        // a request comes in.
        server.route("/hop" + QByteArray::number(hop), [&server, hop](const WebRequest&) {
            return WebResponse::redirect(302, hop == 6 ? server.http("/roster.xml")
                                                       : server.http("/hop" + QByteArray::number(hop + 1)));
        });
    }
}

class FetcherTest : public ::testing::Test {
protected:
    // The connection stays for the life of the fixture and appends every report, including one
    // that a test doesn't expect. That is how the test of abandoned fetches would notice a stray
    // report.
    FetcherTest()
    {
        serveFixtures(server);
        fetcher.setLimits(kLimits);
        // Without this the server's certificate has no trusted authority, and the https rows would
        // end in a TLS failure before reaching their routes.
        fetcher.setTlsConfiguration(server.trustingTls());
        QObject::connect(&fetcher, &Fetcher::finished, [this](const FetchResult& result) { results.push_back(result); });
    }

    // One fetch, waited for until it reports.
    FetchResult fetchOnce(const QUrl& url, const Validators& previous = {})
    {
        // Waits for the list to grow instead of clearing it, so that earlier results stay
        // countable. The comparison also holds if the report comes before fetch() returns.
        const std::size_t before = results.size();
        fetcher.fetch(url, previous);
        EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() > before; }, kPatience));
        // When the patience runs out the expectation above has already failed the test; the
        // default result merely lets the caller go on without reading the end of an empty or
        // outdated list.
        return results.size() > before ? results.back() : FetchResult{};
    }

    // Declared before the fetcher and so destroyed after it: a fetch still under way at the end of
    // a test never outlives its server.
    WebServer server;
    Fetcher fetcher;
    std::vector<FetchResult> results;
};

// The defaults describe a plain http fetch that delivers the roster, so a good row needs just a
// name and a path. Fields are given by position, which is why rows that set a cause spell out the
// ones before it.
struct OutcomeCase {
    const char* name;
    const char* path;
    bool tls = false;
    Outcome outcome = Outcome::Fetched;
    FetchFailure failure = FetchFailure::None;
    QByteArray body = kRoster;
    Validators previous = {};
    // Where set, a part of the failure's cause.
    const char* cause = "";
    // Makes googletest show the row's name where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }
};

class FetchOutcome : public FetcherTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(FetchOutcome, EndsAsItShould)
{
    const OutcomeCase& c = GetParam();
    const QByteArray path(c.path);
    const FetchResult result = fetchOnce(c.tls ? server.https(path) : server.http(path), c.previous);
    EXPECT_EQ(result.outcome, c.outcome) << result.cause.toStdString();
    EXPECT_EQ(result.failure, c.failure) << result.cause.toStdString();
    // The body expected in a row counts only for a fetch that succeeded. In the other outcomes
    // nothing may be handed over, not even the ten bytes that arrive before /cut-short closes.
    EXPECT_EQ(result.body, c.outcome == Outcome::Fetched ? c.body : QByteArray());
    // Compares two truth values: a cause must be there when the fetch failed and must be absent
    // for Fetched and NotModified alike.
    EXPECT_EQ(result.cause.isEmpty(), c.outcome != Outcome::Failed);
    EXPECT_TRUE(result.cause.contains(QString::fromUtf8(c.cause))) << result.cause.toStdString();
    EXPECT_TRUE(result.fetchedAt.isValid());
    // By the time the result has been reported, the fetcher must count as idle and be ready for
    // another fetch.
    EXPECT_FALSE(fetcher.isRunning());
}

// The tag and time that /roster.xml is served with, so a request carrying them is answered with
// 304 and no body.
const Validators kCurrent{kTag, kTime};

INSTANTIATE_TEST_SUITE_P(
    Table, FetchOutcome,
    ::testing::Values(
        OutcomeCase{"http roster", "/roster.xml"},
        OutcomeCase{"https roster", "/roster.xml", true},
        OutcomeCase{"deflated body unpacked", "/deflated.xml"},
        OutcomeCase{"slow body within the limit", "/slow"},
        OutcomeCase{"same etag gives 304", "/roster.xml", false, Outcome::NotModified, FetchFailure::None, {}, kCurrent},
        OutcomeCase{"same date gives 304", "/roster.xml", true, Outcome::NotModified, FetchFailure::None, {},
                    Validators{{}, kTime}},
        OutcomeCase{"stale etag gives the body", "/roster.xml", false, Outcome::Fetched, FetchFailure::None, kRoster,
                    Validators{"\"v0\"", {}}},
        OutcomeCase{"redirect followed", "/to-roster", true},
        OutcomeCase{"http to https followed", "/to-https"},
        OutcomeCase{"five redirects followed", "/hop2"},
        OutcomeCase{"six redirects refused", "/hop1", false, Outcome::Failed, FetchFailure::Redirect, {}},
        OutcomeCase{"https to http refused", "/to-http", true, Outcome::Failed, FetchFailure::Redirect, {}},
        OutcomeCase{"redirect to ftp refused", "/to-ftp", false, Outcome::Failed, FetchFailure::Redirect, {}},
        OutcomeCase{"redirect to a password refused", "/to-password", false, Outcome::Failed, FetchFailure::Redirect, {}},
        OutcomeCase{"404", "/missing", false, Outcome::Failed, FetchFailure::Status, {}},
        OutcomeCase{"500", "/broken", true, Outcome::Failed, FetchFailure::Status, {}},
        OutcomeCase{"announced length over the limit", "/oversized", false, Outcome::Failed, FetchFailure::TooLarge, {}},
        OutcomeCase{"unannounced length over the limit", "/oversized-unannounced", false, Outcome::Failed,
                    FetchFailure::TooLarge, {}},
        OutcomeCase{"compressed bomb cut off", "/bomb", false, Outcome::Failed, FetchFailure::TooLarge, {}},
        OutcomeCase{"gzip unpacking to the limit", "/gzip-at-the-limit", false, Outcome::Fetched, FetchFailure::None,
                    QByteArray(kLimits.bytes, '\0')},
        OutcomeCase{"gzip unpacking past the limit", "/gzip-past-the-limit", true, Outcome::Failed,
                    FetchFailure::TooLarge, {}, {}, "larger than 1048576 bytes"},
        OutcomeCase{"deflate unpacking to the limit", "/deflate-at-the-limit", true, Outcome::Fetched,
                    FetchFailure::None, QByteArray(kLimits.bytes, '\0')},
        OutcomeCase{"deflate unpacking past the limit", "/deflate-past-the-limit", false, Outcome::Failed,
                    FetchFailure::TooLarge, {}},
        OutcomeCase{"body cut short of its length", "/cut-short", false, Outcome::Failed, FetchFailure::Other, {}, {},
                    "the body ended after 10 of 73 bytes"},
        OutcomeCase{"packed body cut short without a length", "/gzip-cut-short", false, Outcome::Failed,
                    FetchFailure::Other, {}, {}, "the packed body ended before its end"},
        OutcomeCase{"damaged gzip", "/gzip-damaged", false, Outcome::Failed, FetchFailure::Other, {}, {},
                    "the packed roster is damaged"},
        OutcomeCase{"a packing not asked for", "/packed-unknown", false, Outcome::Failed, FetchFailure::Other, {}, {},
                    "packed as 'br'"},
        OutcomeCase{"no headers in time", "/no-answer", true, Outcome::Failed, FetchFailure::TimedOut, {}},
        OutcomeCase{"headers that never end", "/endless-headers", false, Outcome::Failed, FetchFailure::TimedOut, {},
                    {}, "no answer from 127.0.0.1"},
        OutcomeCase{"body stalls", "/stalled-body", false, Outcome::Failed, FetchFailure::TimedOut, {}},
        OutcomeCase{"body too slow", "/too-slow", false, Outcome::Failed, FetchFailure::TimedOut, {}}),
    testsupport::nameOfRow);

TEST_F(FetcherTest, AGoodResponseCarriesItsValidatorsAndTime)
{
    // Taken before the request goes out, so the time of the fetch can't be earlier unless it was
    // stamped wrongly or left unset.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const FetchResult result = fetchOnce(server.https("/roster.xml"));
    EXPECT_EQ(result.validators.etag, kTag);
    EXPECT_EQ(result.validators.lastModified, kTime);
    EXPECT_EQ(result.lastModified, QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
    // age() is a point in time and not a duration: the server's Last-Modified when it sent one,
    // else the moment of the fetch, as the second half shows.
    EXPECT_EQ(result.age(), result.lastModified);
    EXPECT_GE(result.fetchedAt, before);

    // Without a Last-Modified the age is the time of the fetch.
    const FetchResult slow = fetchOnce(server.http("/slow"));
    EXPECT_FALSE(slow.lastModified.isValid());
    EXPECT_EQ(slow.age(), slow.fetchedAt);
}

TEST_F(FetcherTest, AConditionalRequestSendsBothValidators)
{
    // The result is of no interest here; what matters is the request as the server recorded it.
    static_cast<void>(fetchOnce(server.http("/roster.xml"), kCurrent));
    ASSERT_FALSE(server.requests().empty());
    const WebRequest& sent = server.requests().back();
    EXPECT_EQ(sent.headers.value("if-none-match"), kTag);
    EXPECT_EQ(sent.headers.value("if-modified-since"), kTime);
    EXPECT_FALSE(sent.headers.contains("cookie"));

    // The same fetcher asks again without validators. Those of the first request must not linger,
    // or a caller that wants the full body could be given a 304.
    static_cast<void>(fetchOnce(server.http("/roster.xml")));
    EXPECT_FALSE(server.requests().back().headers.contains("if-none-match"));
    EXPECT_FALSE(server.requests().back().headers.contains("if-modified-since"));
}

TEST_F(FetcherTest, ARequestNamesTheProgramAndThePackingsItUnpacks)
{
    static_cast<void>(fetchOnce(server.https("/roster.xml")));
    ASSERT_FALSE(server.requests().empty());
    const WebRequest& sent = server.requests().back();
    EXPECT_EQ(sent.headers.value("user-agent"), QByteArray("vardello/") + kVardelloVersion);
    // Compared as a whole, so offering one more packing fails here. The list must match what the
    // fetcher can unpack; /packed-unknown shows what happens to a packing outside it.
    EXPECT_EQ(sent.headers.value("accept-encoding"), "gzip, deflate");
}

TEST_F(FetcherTest, ACookieSetByTheServerIsNeverSentBack)
{
    server.route("/cookie", [](const WebRequest& r) {
        WebResponse response = WebResponse::document(r, kRoster, {}, {});
        // Path=/ makes the cookie valid for the next request to this very route, so a client that
        // kept cookies would send it back.
        response.addHeader("Set-Cookie", "session=1; Path=/");
        return response;
    });
    static_cast<void>(fetchOnce(server.http("/cookie")));
    static_cast<void>(fetchOnce(server.http("/cookie")));
    // Confirms that the second request did reach the server; otherwise the check below would look
    // at the first one, which could have no cookie in any case.
    ASSERT_EQ(server.requestsFor("/cookie"), 2);
    EXPECT_FALSE(server.requests().back().headers.contains("cookie"));
}

TEST_F(FetcherTest, TlsFailsForAServerNobodyTrusts)
{
    // A fetcher of its own, because the fixture's has been told to trust the server's authority.
    Fetcher untrusting;
    std::optional<FetchResult> result;
    QObject::connect(&untrusting, &Fetcher::finished, [&](const FetchResult& r) { result = r; });
    untrusting.fetch(server.https("/roster.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kPatience));
    EXPECT_EQ(result->failure, FetchFailure::Tls) << result->cause.toStdString();
}

TEST_F(FetcherTest, TlsFailsForAnotherHostName)
{
    // The certificate is for 127.0.0.1, not for localhost.
    QUrl url = server.https("/roster.xml");
    // The fixture's fetcher trusts the certificate's authority and the port is unchanged, so the
    // host name is all that is left to fail the handshake.
    url.setHost("localhost");
    const FetchResult result = fetchOnce(url);
    EXPECT_EQ(result.failure, FetchFailure::Tls) << result.cause.toStdString();
}

TEST_F(FetcherTest, ARefusedConnectionSaysSo)
{
    const FetchResult result = fetchOnce(QUrl(QStringLiteral("http://127.0.0.1:%1/roster.xml").arg(testsupport::closedPort())));
    EXPECT_EQ(result.failure, FetchFailure::Refused);
    EXPECT_NE(result.cause.indexOf("refused"), -1) << result.cause.toStdString();
}

TEST_F(FetcherTest, ANewFetchOrACancelAbandonsTheOneRunning)
{
    // Two fetches are left behind in different ways: this one by cancel(), the next by the fetch
    // that fetchOnce starts while it is still waiting.
    fetcher.fetch(server.http("/no-answer"));
    fetcher.cancel();
    EXPECT_FALSE(fetcher.isRunning());
    fetcher.fetch(server.http("/no-answer"));
    const FetchResult result = fetchOnce(server.http("/roster.xml"));
    EXPECT_EQ(result.outcome, Outcome::Fetched);
    // A fetch of its own, started after the abandoned ones with the same limits, times out after
    // theirs would have: neither reports.
    Fetcher witness;
    // The limits have to equal the fixture's. With shorter ones the witness could time out before
    // the abandoned fetches would have, and the count below would prove nothing.
    witness.setLimits(kLimits);
    std::optional<FetchResult> timedOut;
    QObject::connect(&witness, &Fetcher::finished, [&](const FetchResult& r) { timedOut = r; });
    witness.fetch(server.http("/no-answer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timedOut.has_value(); }, kPatience));
    ASSERT_EQ(timedOut->failure, FetchFailure::TimedOut);
    // The one result is the roster's. A late report from either abandoned fetch would have made it
    // two or three.
    EXPECT_EQ(results.size(), 1u);
}

// The processor time this process has spent, in every thread.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 1 s and 250000 µs give 1.25.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    // User and system time together, as reading from the socket costs the kernel time that the
    // user figure leaves out.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct BombCase {
    const char* name;
    // The size once unpacked; what travels is far smaller.
    qint64 zeros;
    WebResponse::Packing packing;
    bool tls = false;
    friend void PrintTo(const BombCase& c, std::ostream* out) { *out << c.name; }
};

// Not built on FetcherTest, whose small limits would make the bound on processor time meaningless.
class Bomb : public ::testing::TestWithParam<BombCase> {};

// The programs' own bound, in a release build. The sanitizers' allocator copies a growing
// buffer where glibc's remaps its pages, and checks every byte it copies: about 1.7 times the
// work, more on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kBombSeconds = 4.0;
#else
// Processor seconds, not elapsed ones, so waiting for the network or for other programs doesn't
// count against the bound.
constexpr double kBombSeconds = 2.0;
#endif

// With the limits the programs use, a bomb however large is refused having cost no more than
// unpacking the byte limit: the rest is never read, let alone unpacked.
TEST_P(Bomb, IsRefusedAtTheLimitWithinBoundedProcessorTime)
{
    const BombCase& c = GetParam();
    WebServer server;
    // Packed once, ahead of the first reading of the clock, so the cost of producing gigabytes of
    // zeros stays out of the measurement.
    const WebResponse bomb = WebResponse::bomb(c.zeros, c.packing);
    server.route("/bomb", [&bomb](const WebRequest&) { return bomb; });
    Fetcher fetcher;
    fetcher.setTlsConfiguration(server.trustingTls());
    std::optional<FetchResult> result;
    QObject::connect(&fetcher, &Fetcher::finished, [&](const FetchResult& r) { result = r; });

    const double before = cpuSeconds();
    fetcher.fetch(c.tls ? server.https("/bomb") : server.http("/bomb"));
    // Has to stop the test on failure, since the lines below read the result without checking that
    // there is one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kPatience));
    const double spent = cpuSeconds() - before;
    // In the XML report (--gtest_output=xml), the figure behind the bound.
    RecordProperty("processor_seconds", std::to_string(spent));

    EXPECT_EQ(result->failure, FetchFailure::TooLarge) << result->cause.toStdString();
    EXPECT_LT(spent, kBombSeconds) << "processor seconds for a bomb of " << c.zeros << " bytes";
    EXPECT_FALSE(fetcher.isRunning());
}

// The size may grow tenfold while the bound stays the same, which is what shows that the cost
// doesn't follow the size. The shift is done in 64 bits because 10 << 30 doesn't fit in 32.
INSTANTIATE_TEST_SUITE_P(Table, Bomb,
                         ::testing::Values(BombCase{"1 GB gzip", qint64{1} << 30, WebResponse::Packing::Gzip},
                                           BombCase{"10 GB gzip", qint64{10} << 30, WebResponse::Packing::Gzip},
                                           BombCase{"10 GB deflate", qint64{10} << 30, WebResponse::Packing::Deflate},
                                           BombCase{"10 GB gzip over https", qint64{10} << 30,
                                                    WebResponse::Packing::Gzip, true}),
                         testsupport::nameOfRow);

// A body that unpacks to more than the fetch unpacks in one turn of the event loop still
// arrives whole, whether its reply has finished by then or not.
TEST(FetchTurns, ABodyUnpackingOverManyTurnsArrivesWhole)
{
    WebServer server;
    // 41943043 bytes: 40 MiB and three more, so the body doesn't end on a round block and a lost
    // last piece would show in the size.
    const qint64 size = (qint64{40} << 20) + 3;
    const WebResponse packed = WebResponse::bomb(size, WebResponse::Packing::Gzip);
    server.route("/at-once", [&packed](const WebRequest&) { return packed; });
    // With pauses between the pieces, unpacking goes on while the reply is still arriving;
    // /at-once delivers everything together, so the reply may be finished with much still to
    // unpack.
    server.route("/in-pieces", [&packed](const WebRequest&) {
        WebResponse response = packed;
        response.pieces = 4;
        response.pause = 20ms;
        return response;
    });
    // Serves both paths in turn, so the second fetch also shows that no unpacking state is left
    // over from the first.
    Fetcher fetcher;
    for (const QByteArray path : {"/at-once", "/in-pieces"}) {
        std::optional<FetchResult> result;
        const QMetaObject::Connection connection =
            QObject::connect(&fetcher, &Fetcher::finished, [&](const FetchResult& r) { result = r; });
        fetcher.fetch(server.http(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kPatience)) << path.constData();
        // The handler writes to a variable of this turn of the loop. Left connected, it would be
        // called by the next fetch after that variable is gone.
        QObject::disconnect(connection);
        EXPECT_EQ(result->outcome, Outcome::Fetched) << path.constData() << ": " << result->cause.toStdString();
        EXPECT_EQ(result->body.size(), size) << path.constData();
        // The right size alone could hide damaged or misplaced data; counting the zeros checks
        // every byte.
        EXPECT_EQ(result->body.count('\0'), size) << path.constData();
    }
}

struct CauseCase {
    const char* name;
    QNetworkReply::NetworkError error;
    // 0 stands for no HTTP answer at all; the call below then passes an empty reason as well.
    int status;
    FetchFailure failure;
    const char* cause;
    friend void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }
};

class FailureCause : public ::testing::TestWithParam<CauseCase> {};

// The causes the loopback can't bring about (a name that doesn't resolve needs a resolver).
TEST_P(FailureCause, IsNamed)
{
    const CauseCase& c = GetParam();
    // Needs neither server nor event loop. The address has an explicit port so that the rows can
    // tell causes naming host and port, as for a refused connection, from those naming the host
    // alone.
    const FetchResult result = Fetcher::failureOf(c.error, QUrl("https://roster.example:8443/r.xml"), c.status,
                                                  c.status ? "Gone" : "", "Qt's text");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, c.failure);
    // The whole text is compared here, where the table of outcomes looks for a part of it.
    EXPECT_EQ(result.cause.toStdString(), c.cause);
}

// In the 410 row Qt reports an error of its own as well, yet the cause is built from the status
// and its reason, and Qt's text is dropped. That text appears just in the TLS row, after a prefix,
// and in the last one.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureCause,
    ::testing::Values(
        CauseCase{"no such host", QNetworkReply::HostNotFoundError, 0, FetchFailure::NoSuchHost,
                  "no such host: roster.example"},
        CauseCase{"refused", QNetworkReply::ConnectionRefusedError, 0, FetchFailure::Refused,
                  "connection refused by roster.example:8443"},
        CauseCase{"TLS", QNetworkReply::SslHandshakeFailedError, 0, FetchFailure::Tls, "TLS: Qt's text"},
        CauseCase{"status wins over Qt's error", QNetworkReply::ContentGoneError, 410, FetchFailure::Status,
                  "HTTP status 410 Gone"},
        CauseCase{"anything else", QNetworkReply::RemoteHostClosedError, 0, FetchFailure::Other, "Qt's text"}),
    testsupport::nameOfRow);

} // namespace
} // namespace fetch
