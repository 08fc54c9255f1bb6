// vardello-dump on a roster's web address, against the tests' own server: the one-shot dump
// prints what the dump of the same bytes in a file prints, a fetch that fails is the load's
// failure with its cause on standard error, and --watch prints a record per change.

#include "DumpRun.h"
#include "Captions.h"
#include "RowName.h"
#include "TempFile.h"
#include "WatchedDump.h"
#include "WebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <memory>
#include <ostream>

namespace dumptests {
namespace {

using nlohmann::json;
using testsupport::WebRequest;
using testsupport::WebResponse;

const QByteArray kGood = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vardello><servername>Hvozd</servername>"
                         "<owner>Ota</owner><maxplayers>8</maxplayers><players><playerscount>1</playerscount>"
                         "<player><name>Šárka</name><level>60</level><race>1</race><class>2</class><zone>Údolí</zone>"
                         "<map>0</map><honor>5</honor></player></players></vardello>";
const QByteArray kBadClass = "<r><servername>S</servername><players><player><name>A</name><race>1</race><class>1</class>"
                             "</player><player><name>B</name><race>1</race><class>x</class></player></players></r>";
// Latin-2 by its declaration, served as if it were UTF-8: the document's own word counts.
const QByteArray kLatin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r><servername>\xe8\x65rn\xfd</servername>"
                           "<players><player><name>\xa9\xe1rka</name><race>1</race><class>1</class></player></players></r>";

struct WebRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The dump as a child that the event loop waits for, so that the server in this process answers.
WebRun dumpUrl(const QStringList& args)
{
    QProcess process;
    process.start(VARDELLO_DUMP, args);
    WebRun run;
    if (!process.waitForStarted(kPatience) ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kPatience))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

struct WebCase {
    const char* name;
    const char* path;
    bool tls;
    // What a file of these bytes dumps to; none when the fetch fails and the dump shows only the message.
    std::optional<QByteArray> sameAsFile;
    int status;
    // Standard error: empty, or one line whose cause starts with this.
    const char* err;
    friend void PrintTo(const WebCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWeb : public ::testing::TestWithParam<WebCase> {};

TEST_P(DumpWeb, PrintsWhatTheFileWouldAndTheCauseOfAFailure)
{
    const WebCase& c = GetParam();
    testsupport::WebServer server;
    server.route("/good.xml", [](const WebRequest& r) { return WebResponse::document(r, kGood, "\"1\"", {}); });
    server.route("/deflated.xml", [](const WebRequest&) { return WebResponse::deflated(kGood); });
    server.route("/bad-class.xml", [](const WebRequest& r) { return WebResponse::document(r, kBadClass, {}, {}); });
    server.route("/latin2.xml", [](const WebRequest&) {
        WebResponse response;
        response.body = kLatin2;
        response.addHeader("Content-Type", "text/xml; charset=utf-8");
        return response;
    });
    server.route("/moved", [&](const WebRequest&) { return WebResponse::redirect(302, server.http("/good.xml")); });
    server.route("/broken", [](const WebRequest&) {
        WebResponse response;
        response.status = 500;
        return response;
    });
    const QUrl url = QByteArray(c.path) == "refused"
                         ? QUrl(QStringLiteral("http://127.0.0.1:%1/good.xml").arg(testsupport::closedPort()))
                         : (c.tls ? server.https(c.path) : server.http(c.path));

    for (const char* format : {"--text", "--json"}) {
        QStringList args{url.toString()};
        if (std::string_view(format) == "--json")
            args.prepend(format);
        const WebRun run = dumpUrl(args);
        EXPECT_EQ(run.status, c.status) << format << ' ' << run.err;
        if (c.sameAsFile) {
            const testsupport::TempFile file(c.sameAsFile->toStdString());
            std::vector<std::string> fileArgs{file.path()};
            if (args.size() == 2)
                fileArgs.insert(fileArgs.begin(), "--json");
            EXPECT_EQ(run.out, runDump(fileArgs).out) << format;
        } else if (args.size() == 2) {
            EXPECT_EQ(json::parse(run.out)["failure"], std::string(present::kFailureMessage));
        } else {
            EXPECT_EQ(run.out, "Message: " + std::string(present::kFailureMessage) + "\n");
        }
        if (*c.err == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            // One line: the address, then the cause.
            const std::string lead = "vardello-dump: " + url.toString().toStdString() + ": " + c.err;
            EXPECT_TRUE(run.err.starts_with(lead)) << run.err;
            EXPECT_TRUE(run.err.ends_with('\n') && std::count(run.err.begin(), run.err.end(), '\n') == 1) << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumpWeb,
    ::testing::Values(WebCase{"good roster", "/good.xml", false, kGood, 0, ""},
                      WebCase{"deflated roster", "/deflated.xml", false, kGood, 0, ""},
                      WebCase{"redirected", "/moved", false, kGood, 0, ""},
                      WebCase{"charset in the type does not decide", "/latin2.xml", false, kLatin2, 0, ""},
                      WebCase{"bad class after a good row", "/bad-class.xml", false, kBadClass, 1,
                              "player 2: class is not a number: \"x\""},
                      WebCase{"404", "/missing.xml", false, std::nullopt, 1, "HTTP status 404 Not Found"},
                      WebCase{"500", "/broken", false, std::nullopt, 1, "HTTP status 500 Internal Server Error"},
                      WebCase{"connection refused", "refused", false, std::nullopt, 1, "connection refused by 127.0.0.1:"},
                      WebCase{"certificate nobody trusts", "/good.xml", true, std::nullopt, 1, "TLS: "}),
    testsupport::nameOfRow);

// --watch on an address: a record for the first load and one for each change, none for the
// polls that find the roster unchanged, and a failure only after its retries.
TEST(DumpWebWatch, PrintsARecordPerChangeAndAFailureAfterItsRetries)
{
    testsupport::WebServer server;
    QByteArray body = kGood;
    int status = 200;
    server.route("/roster.xml", [&](const WebRequest& r) {
        if (status != 200) {
            WebResponse response;
            response.status = status;
            return response;
        }
        return WebResponse::document(r, body, '"' + QByteArray::number(qHash(body)) + '"', {});
    });
    WatchedDump dump({"--watch", "--json", "--interval", "1", server.http("/roster.xml").toString()});
    ASSERT_TRUE(dump.waitForLines(1));
    EXPECT_EQ(json::parse(dump.lines()[0])["rows"][0]["name"], "Šárka");

    // Unchanged for a few polls: no record.
    const int polled = server.requestsFor("/roster.xml");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsFor("/roster.xml") >= polled + 2; }, kPatience));
    EXPECT_EQ(dump.lines().size(), 1u);

    body.replace("Šárka", "Ivo");
    ASSERT_TRUE(dump.waitForLines(2));
    const json changed = json::parse(dump.lines()[1]);
    EXPECT_EQ(changed["joined"], json::array({"Ivo"}));
    EXPECT_EQ(changed["left"], json::array({"Šárka"}));

    status = 404;
    const int before = server.requestsFor("/roster.xml");
    ASSERT_TRUE(dump.waitForLines(3));
    EXPECT_EQ(json::parse(dump.lines()[2])["failure"], std::string(present::kFailureMessage));
    // Printed only after a request and its three retries; the next poll may have begun since.
    EXPECT_GE(server.requestsFor("/roster.xml") - before, 4);
    EXPECT_EQ(dump.endWith(SIGTERM), 0);
    EXPECT_EQ(dump.process().readAllStandardError().toStdString(),
              "vardello-dump: " + server.http("/roster.xml").toString().toStdString() + ": HTTP status 404 Not Found\n");
}

// The failure line names the address as it was given, not as the address reads once parsed.
TEST(DumpWebFailure, NamesTheAddressAsGiven)
{
    testsupport::WebServer server;
    const QString given = server.http("/gone.xml").toString().replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
    const WebRun run = dumpUrl({given});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "vardello-dump: " + given.toStdString() + ": HTTP status 404 Not Found\n");
}

// A server that is there but doesn't answer in time: each poll's tries end within the interval,
// so the first failure is printed before the next poll is due, whatever the time-outs allow.
struct DeadServerCase {
    const char* name;
    int interval;
    WebResponse response;
    // What the cause on standard error starts with.
    const char* cause;
    friend void PrintTo(const DeadServerCase& c, std::ostream* out) { *out << c.name; }
};

WebResponse silent()
{
    WebResponse response;
    response.neverAnswer = true;
    return response;
}

WebResponse answeringAfter(std::chrono::milliseconds delay)
{
    WebResponse response;
    response.body = kGood;
    response.delay = delay;
    return response;
}

class DumpWebDeadServer : public ::testing::TestWithParam<DeadServerCase> {};

TEST_P(DumpWebDeadServer, PrintsItsFirstFailureWithinTheInterval)
{
    const DeadServerCase& c = GetParam();
    testsupport::WebServer server;
    std::optional<QElapsedTimer> firstRequest;
    server.route("/roster.xml", [&](const WebRequest&) {
        if (!firstRequest) {
            firstRequest.emplace();
            firstRequest->start();
        }
        return c.response;
    });
    WatchedDump dump({"--watch", "--json", "--interval", QString::number(c.interval),
                      server.http("/roster.xml").toString()});
    ASSERT_TRUE(dump.waitForLines(1));
    ASSERT_TRUE(firstRequest);
    const qint64 elapsed = firstRequest->elapsed();
    EXPECT_EQ(json::parse(dump.lines()[0])["failure"], std::string(present::kFailureMessage));
    // The interval, and a little for the line to travel through a busy machine.
    EXPECT_LE(elapsed, c.interval * 1000 + 250);
    const std::vector<std::string> errors = dump.errorLines();
    ASSERT_EQ(errors.size(), 1U);
    const std::string lead = "vardello-dump: " + server.http("/roster.xml").toString().toStdString() + ": ";
    EXPECT_EQ(errors[0].substr(0, lead.size() + std::strlen(c.cause)), lead + c.cause) << errors[0];
    // Four tries, each cut to its share of the interval.
    EXPECT_GE(server.requestsFor("/roster.xml"), 4);
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWebDeadServer,
                         ::testing::Values(DeadServerCase{"silent, interval 1", 1, silent(), "no answer from"},
                                           DeadServerCase{"silent, interval 5", 5, silent(), "no answer from"},
                                           DeadServerCase{"answering after 8 s, interval 1", 1,
                                                          answeringAfter(std::chrono::seconds(8)), "no answer from"},
                                           DeadServerCase{"answering after 8 s, interval 5", 5,
                                                          answeringAfter(std::chrono::seconds(8)), "no answer from"}),
                         testsupport::nameOfRow);

// A failure is printed once, and its line on standard error once, until the outcome changes.
TEST(DumpWebWatch, AFailureThatRepeatsAtEveryPollIsPrintedOnceUntilTheOutcomeChanges)
{
    testsupport::WebServer server;
    int status = 404;
    server.route("/roster.xml", [&](const WebRequest& r) {
        if (status == 200)
            return WebResponse::document(r, kGood, "\"good\"", {});
        WebResponse response;
        response.status = status;
        return response;
    });
    WatchedDump dump({"--watch", "--json", "--interval", "1", server.http("/roster.xml").toString()});
    ASSERT_TRUE(dump.waitForLines(1));
    // Three more polls of four tries each, all answered 404: the record of each would have come
    // before the next poll's first request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsFor("/roster.xml") > 16; }, kPatience));
    EXPECT_EQ(dump.lines().size(), 1U);
    const std::string lead = "vardello-dump: " + server.http("/roster.xml").toString().toStdString() + ": ";
    EXPECT_EQ(dump.errorLines(), std::vector<std::string>{lead + "HTTP status 404 Not Found"});

    // Another cause is another outcome.
    status = 500;
    ASSERT_TRUE(dump.waitForLines(2));
    EXPECT_EQ(json::parse(dump.lines()[1])["failure"], std::string(present::kFailureMessage));
    // A good load, and the same failure as before it is told again.
    status = 200;
    ASSERT_TRUE(dump.waitForLines(3));
    EXPECT_EQ(json::parse(dump.lines()[2])["failure"], nullptr);
    status = 500;
    ASSERT_TRUE(dump.waitForLines(4));
    EXPECT_EQ(dump.errorLines(), (std::vector<std::string>{lead + "HTTP status 404 Not Found",
                                                           lead + "HTTP status 500 Internal Server Error",
                                                           lead + "HTTP status 500 Internal Server Error"}));
}

} // namespace
} // namespace dumptests
