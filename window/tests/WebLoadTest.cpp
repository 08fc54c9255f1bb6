// The window on a roster's web address, against the tests' own server: what it shows is what
// the same bytes in a file show, the fetch keeps the window alive, and a new load or closing the
// window abandons it.

#include "Fetcher.h"
#include "FormHarness.h"
#include "RowName.h"
#include "TempFile.h"
#include "WebServer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using testsupport::WebRequest;
using testsupport::WebResponse;

// Small, so that a stalled fetch ends quickly; the header limit is the one these tests reach.
constexpr fetch::Fetcher::Limits kLimits{400ms, 2000ms, 4 * 1024 * 1024, 5};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kLatin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r><servername>\xe8\x65rn\xfd</servername>"
                           "<players><player><name>\xa9\xe1rka</name><race>1</race><class>1</class></player></players></r>";

void serveFixtures(testsupport::WebServer& server)
{
    server.route("/sample.xml", [](const WebRequest& r) {
        return WebResponse::document(r, fileBytes(sampleRoster()), "\"s\"", {});
    });
    server.route("/deflated.xml", [](const WebRequest&) { return WebResponse::deflated(fileBytes(sampleRoster())); });
    server.route("/bad-class.xml", [](const WebRequest& r) {
        return WebResponse::document(r, fileBytes(fixture("bad-class.xml")), {}, {});
    });
    server.route("/latin2.xml", [](const WebRequest&) {
        WebResponse response;
        response.body = kLatin2;
        response.addHeader("Content-Type", "text/xml; charset=utf-8");
        return response;
    });
    server.route("/moved", [&server](const WebRequest&) { return WebResponse::redirect(302, server.https("/sample.xml")); });
    server.route("/to-http", [&server](const WebRequest&) { return WebResponse::redirect(302, server.http("/sample.xml")); });
    server.route("/no-answer", [](const WebRequest&) {
        WebResponse response;
        response.neverAnswer = true;
        return response;
    });
    server.route("/oversized", [](const WebRequest&) { return WebResponse::deflated(QByteArray(kLimits.bytes + 1, ' ')); });
}

// Returns once a fetch started now of an address that never answers, with the window's limits,
// has timed out: a fetch the window started before, with the same limits, has by then timed out
// too, and would have shown its failure.
void waitPastTheHeaderLimit(const testsupport::WebServer& server)
{
    fetch::Fetcher witness;
    witness.setLimits(kLimits);
    std::optional<fetch::FetchResult> timedOut;
    QObject::connect(&witness, &fetch::Fetcher::finished, [&](const fetch::FetchResult& r) { timedOut = r; });
    witness.fetch(server.http("/no-answer"));
    ASSERT_TRUE(eventually([&] { return timedOut.has_value(); }));
    ASSERT_EQ(timedOut->failure, fetch::FetchFailure::TimedOut);
}

// What a window shows after one load, and the messages it showed.
struct Shown {
    std::array<QString, 4> labels;
    std::vector<ShownRow> rows;
    int failures = 0;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << shown.rows.size() << " rows, " << shown.failures << " failures, Label1 \""
         << shown.labels[0].toStdString() << '"';
}

// A window that counts its failure boxes and trusts the tests' server.
struct CountingWindow {
    explicit CountingWindow(const testsupport::WebServer* server = nullptr)
        : harness([&](TForm1& form) {
              form.setFailurePresenter([this](const QString&) { ++failures; });
              if (server)
                  form.setTlsConfiguration(server->trustingTls());
              form.setFetchLimits(kLimits);
          })
    {
    }
    [[nodiscard]] Shown shown() const { return {harness.labelTexts(), harness.shownRows(), failures}; }

    int failures = 0;
    FormHarness harness;
};

struct WebCase {
    const char* name;
    const char* path;
    bool tls;
    // The bytes whose file load the window must show the same; none for a failed fetch, which
    // shows the message over an empty list.
    std::function<std::optional<QByteArray>()> sameAsFile;
    friend void PrintTo(const WebCase& c, std::ostream* out) { *out << c.name; }
};

class WebLoad : public ::testing::TestWithParam<WebCase> {};

TEST_P(WebLoad, ShowsWhatTheSameBytesInAFileShow)
{
    const WebCase& c = GetParam();
    testsupport::WebServer server;
    serveFixtures(server);
    std::optional<Shown> expected;
    if (const std::optional<QByteArray> bytes = c.sameAsFile()) {
        const testsupport::TempFile file(bytes->toStdString());
        CountingWindow fromFile;
        fromFile.harness.load(QString::fromStdString(file.path()));
        expected = fromFile.shown();
    } else {
        expected = Shown{{}, {}, 1};
    }

    CountingWindow window(&server);
    const QUrl url = c.tls ? server.https(c.path) : server.http(c.path);
    window.harness.load(url.toString());
    ASSERT_TRUE(eventually([&] { return !window.harness.form->isFetching(); }));
    EXPECT_EQ(window.shown(), *expected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebLoad,
    ::testing::Values(
        WebCase{"sample over https", "/sample.xml", true, [] { return fileBytes(sampleRoster()); }},
        WebCase{"deflated over http", "/deflated.xml", false, [] { return fileBytes(sampleRoster()); }},
        WebCase{"redirected", "/moved", true, [] { return fileBytes(sampleRoster()); }},
        WebCase{"bad class after good rows", "/bad-class.xml", true, [] { return fileBytes(fixture("bad-class.xml")); }},
        WebCase{"charset in the type does not decide", "/latin2.xml", false, [] { return kLatin2; }},
        WebCase{"404", "/missing.xml", true, [] { return std::nullopt; }},
        WebCase{"https to http refused", "/to-http", true, [] { return std::nullopt; }},
        WebCase{"no answer in time", "/no-answer", false, [] { return std::nullopt; }},
        WebCase{"compressed body over the limit", "/oversized", false, [] { return std::nullopt; }}),
    testsupport::nameOfRow);

TEST(WebLoadWhileFetching, TheListIsClearedTheCursorBusyAndTheWindowAlive)
{
    testsupport::WebServer server;
    serveFixtures(server);
    CountingWindow window(&server);
    window.harness.load(sampleRoster());
    ASSERT_EQ(window.harness.rows()->rowCount(), 12);

    window.harness.load(server.http("/no-answer").toString());
    EXPECT_TRUE(window.harness.form->isFetching());
    EXPECT_EQ(window.harness.rows()->rowCount(), 0) << "the list is cleared as the load begins";
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The window goes on answering while it waits: typing reaches the box.
    QTest::keyClicks(window.harness.edit(), "x");
    EXPECT_TRUE(window.harness.edit()->text().endsWith('x'));
    EXPECT_TRUE(window.harness.form->isFetching());
}

TEST(WebLoadWhileFetching, LoadingAgainAbandonsTheFetchAndStartsAnew)
{
    testsupport::WebServer server;
    serveFixtures(server);
    CountingWindow window(&server);
    window.harness.load(server.http("/no-answer").toString());
    ASSERT_TRUE(window.harness.form->isFetching());
    window.harness.load(server.https("/sample.xml").toString());
    ASSERT_TRUE(eventually([&] { return !window.harness.form->isFetching(); }));
    EXPECT_EQ(window.harness.rows()->rowCount(), 12);
    // Past the header limit of the abandoned fetch, which shows nothing.
    ASSERT_NO_FATAL_FAILURE(waitPastTheHeaderLimit(server));
    EXPECT_EQ(window.failures, 0);
    EXPECT_EQ(window.harness.rows()->rowCount(), 12);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // F5 starts anew as well, and a file load after a fetch abandons it too.
    window.harness.load(server.http("/no-answer").toString());
    const int asked = server.requestsFor("/no-answer");
    ASSERT_TRUE(eventually([&] { return server.requestsFor("/no-answer") > asked; }));
    QTest::keyClick(window.harness.form.get(), Qt::Key_F5);
    EXPECT_TRUE(eventually([&] { return server.requestsFor("/no-answer") > asked + 1; }));
    EXPECT_TRUE(window.harness.form->isFetching());
    window.harness.load(sampleRoster());
    EXPECT_FALSE(window.harness.form->isFetching());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_NO_FATAL_FAILURE(waitPastTheHeaderLimit(server));
    EXPECT_EQ(window.failures, 0);
}

TEST(WebLoadWhileFetching, ClosingTheWindowAbandonsTheFetch)
{
    testsupport::WebServer server;
    serveFixtures(server);
    CountingWindow window(&server);
    window.harness.load(server.http("/no-answer").toString());
    ASSERT_TRUE(window.harness.form->isFetching());
    window.harness.form->close();
    EXPECT_FALSE(window.harness.form->isFetching());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_NO_FATAL_FAILURE(waitPastTheHeaderLimit(server));
    EXPECT_EQ(window.failures, 0);
}

struct RefusedCase {
    const char* name;
    const char* typed;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedAddress : public ::testing::TestWithParam<RefusedCase> {};

// A refused address is a load that fails before anything is read or fetched.
TEST_P(RefusedAddress, FailsTheLoadAndReachesNothing)
{
    testsupport::WebServer server;
    serveFixtures(server);
    CountingWindow window(&server);
    window.harness.load(sampleRoster());
    const std::array<QString, 4> labels = window.harness.labelTexts();
    QString typed = QString::fromUtf8(GetParam().typed);
    typed.replace("PORT", QString::number(server.http("/").port()));
    window.harness.load(typed);
    EXPECT_FALSE(window.harness.form->isFetching());
    EXPECT_EQ(window.failures, 1);
    EXPECT_EQ(window.harness.rows()->rowCount(), 0);
    EXPECT_EQ(window.harness.labelTexts(), labels);
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedAddress,
    ::testing::Values(RefusedCase{"ftp", "ftp://127.0.0.1:PORT/sample.xml"},
                      RefusedCase{"user and password", "http://me:secret@127.0.0.1:PORT/sample.xml"},
                      RefusedCase{"user alone", "http://me@127.0.0.1:PORT/sample.xml"},
                      RefusedCase{"file of another machine", "file://server/sample.xml"}),
    testsupport::nameOfRow);

TEST(WebLoadFileAddress, LoadsTheLocalFileItNames)
{
    CountingWindow window;
    window.harness.load(QUrl::fromLocalFile(sampleRoster()).toString());
    EXPECT_EQ(window.harness.rows()->rowCount(), 12);
    EXPECT_EQ(window.failures, 0);
}

TEST(DroppedLink, OneHttpsLinkIsFetchedAndLoaded)
{
    testsupport::WebServer server;
    serveFixtures(server);
    CountingWindow window(&server);
    QMimeData data;
    // A browser sends the link as text too.
    data.setUrls({server.https("/sample.xml")});
    data.setText(server.https("/sample.xml").toString());
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(window.harness.form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPoint(200, 200), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window.harness.form.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(window.harness.edit()->text(), server.https("/sample.xml").toString());
    ASSERT_TRUE(eventually([&] { return window.harness.rows()->rowCount() == 12; }));
    EXPECT_EQ(window.failures, 0);
}

} // namespace

namespace {

// The live view on an address: a reload per change, none while the server says nothing changed,
// and the failure rules of the live view once a poll has failed with all its retries.
TEST(WebLive, ReloadsOncePerChangeAndKeepsTheLastGoodRowsThroughAFailure)
{
    testsupport::WebServer server;
    QByteArray body = fileBytes(sampleRoster());
    int status = 200;
    server.route("/live.xml", [&](const WebRequest& r) {
        if (status != 200) {
            WebResponse response;
            response.status = status;
            return response;
        }
        return WebResponse::document(r, body, '"' + QByteArray::number(qHash(body)) + '"',
                                     "Tue, 22 Dec 2026 10:00:00 GMT");
    });
    CountingWindow window(&server);
    window.harness.form->setPollTiming({100ms, 3});
    QSignalSpy resets(window.harness.rows(), &QAbstractItemModel::modelReset);
    window.harness.edit()->setText(server.http("/live.xml").toString());
    window.harness.form->setLive(true);
    ASSERT_TRUE(eventually([&] { return window.harness.rows()->rowCount() == 12; }));
    EXPECT_TRUE(window.harness.form->windowTitle().startsWith(QStringLiteral("Vardello — živě — ")))
        << window.harness.form->windowTitle().toStdString();
    // The roster's time is the response's Last-Modified.
    EXPECT_TRUE(window.harness.form->windowTitle().endsWith(QStringLiteral("2026 ") +
                                                            QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC)
                                                                .toLocalTime()
                                                                .toString(QStringLiteral("HH:mm:ss"))))
        << window.harness.form->windowTitle().toStdString();

    // Polls that find it unchanged (304s) reload nothing.
    const int shown = resets.count();
    const int asked = server.requestsFor("/live.xml");
    ASSERT_TRUE(eventually([&] { return server.requestsFor("/live.xml") >= asked + 4; }));
    EXPECT_EQ(resets.count(), shown);

    body.replace("Šárka", "Ivo");
    ASSERT_TRUE(eventually([&] { return window.harness.rows()->index(0, 0).data().toString() == "Ivo"; }));
    EXPECT_EQ(window.harness.rows()->rowCount(), 12);

    status = 500;
    ASSERT_TRUE(eventually([&] {
        return window.harness.form->windowTitle().endsWith(" — adresu nelze načíst: server odpověděl HTTP 500");
    }));
    EXPECT_EQ(window.harness.rows()->index(0, 0).data().toString(), "Ivo") << "the last good rows stay";
    const int failing = server.requestsFor("/live.xml");
    ASSERT_TRUE(eventually([&] { return server.requestsFor("/live.xml") >= failing + 8; }));
    EXPECT_EQ(window.failures, 1) << "one box until a good reload";

    status = 200;
    ASSERT_TRUE(eventually([&] { return !window.harness.form->windowTitle().contains(" nelze načíst"); }));
    EXPECT_EQ(window.harness.rows()->rowCount(), 12);
    window.harness.form->setLive(false);
    EXPECT_EQ(window.harness.form->windowTitle(), "Vardello");
}

} // namespace
