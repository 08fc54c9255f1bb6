// The poller against the tests' own server, which answers each poll from a script, with an
// attempt that loads nothing and says Failed for a body of "broken".

#include "RosterPoller.h"
#include "RowName.h"
#include "WebServer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace follow {
namespace {

using namespace std::chrono_literals;
using testsupport::WebRequest;
using testsupport::WebResponse;

constexpr int kPatience = 20000;
constexpr std::chrono::milliseconds kInterval{80};

// What the server does for one poll: a roster version with its ETag (or none), or a status.
struct Answer {
    QByteArray body;
    bool withTag = true;
    int status = 200;
};

Answer version(const char* body) { return {body}; }
Answer untagged(const char* body) { return {body, false}; }
Answer status(int code) { return {{}, false, code}; }

struct PollCase {
    const char* name;
    // One answer per poll; the last one stands for every poll after it.
    std::vector<Answer> answers;
    // Polls to let pass before looking.
    int polls;
    // What the attempt was given, in order: the bodies, "fetch failed" for a fetch that failed.
    std::vector<std::string> attempts;
    int loaded;
    int failed;
    friend void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }
};

class PollerTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollerTest, LoadsOncePerChangeAndCountsFailuresAfterTheirRetries)
{
    const PollCase& c = GetParam();
    testsupport::WebServer server;
    int served = 0;
    server.route("/roster.xml", [&](const WebRequest& request) {
        const Answer& answer = c.answers[std::min<std::size_t>(served++, c.answers.size() - 1)];
        if (answer.status != 200) {
            WebResponse response;
            response.status = answer.status;
            return response;
        }
        return WebResponse::document(request, answer.body, answer.withTag ? '"' + answer.body + '"' : QByteArray(), {});
    });

    std::vector<std::string> attempts;
    std::string causes;
    RosterPoller poller([&](const fetch::FetchResult& fetched) {
        if (fetched.outcome == fetch::FetchResult::Outcome::Failed) {
            attempts.emplace_back("fetch failed");
            causes += fetched.cause.toStdString() + "\n";
            return Attempt::Failed;
        }
        attempts.push_back(fetched.body.toStdString());
        return fetched.body == "broken" ? Attempt::Failed : Attempt::Loaded;
    });
    poller.setTiming({kInterval, 3});
    QSignalSpy loaded(&poller, &RosterPoller::loaded);
    QSignalSpy failed(&poller, &RosterPoller::failed);
    // Over plain http: each try of an 80 ms poll has a fifth of a second for its answer, which a
    // TLS handshake on a busy machine overruns, and the script would then be one answer out. TLS
    // is the fetcher's, and tested there.
    poller.start(server.http("/roster.xml"));
    // The server's count of requests is the witness; the poll after the last one looked at
    // has surely been handled once the next one arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return served > c.polls; }, kPatience));
    poller.stop();

    EXPECT_EQ(attempts, c.attempts) << "the fetches failed for\n" << causes;
    EXPECT_EQ(loaded.count(), c.loaded);
    EXPECT_EQ(failed.count(), c.failed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollerTest,
    ::testing::Values(
        PollCase{"unchanged roster answered with 304", {version("v1")}, 6, {"v1"}, 1, 0},
        PollCase{"unchanged body without validators", {untagged("v1")}, 6, {"v1"}, 1, 0},
        PollCase{"one change", {version("v1"), version("v1"), version("v2")}, 6, {"v1", "v2"}, 2, 0},
        PollCase{"a body that changes every poll",
                 {untagged("v1"), untagged("v2"), untagged("v3"), untagged("v4"), untagged("v1")}, 5,
                 {"v1", "v2", "v3", "v4", "v1"}, 5, 0},
        PollCase{"a failed request that comes right on retry", {version("v1"), status(500), version("v1")}, 5,
                 {"v1", "fetch failed"}, 1, 0},
        PollCase{"four failed requests are one failure, and then the last good roster again",
                 {version("v1"), status(500), status(404), status(500), status(500), version("v1")}, 8,
                 {"v1", "fetch failed", "fetch failed", "fetch failed", "fetch failed", "v1"}, 2, 1},
        PollCase{"a broken body retried, then a good one",
                 {version("v1"), version("broken"), version("broken"), version("v2")}, 6,
                 {"v1", "broken", "broken", "v2"}, 2, 0},
        PollCase{"no good roster yet", {status(404)}, 8,
                 {"fetch failed", "fetch failed", "fetch failed", "fetch failed", "fetch failed", "fetch failed",
                  "fetch failed", "fetch failed"},
                 0, 2}),
    testsupport::nameOfRow);

TEST(Poller, SendsTheValidatorsOfTheLastGoodResponse)
{
    testsupport::WebServer server;
    QByteArray body = "v1";
    server.route("/roster.xml", [&](const WebRequest& request) {
        return WebResponse::document(request, body, '"' + body + '"', "Tue, 22 Dec 2026 10:00:00 GMT");
    });
    int attempts = 0;
    RosterPoller poller([&](const fetch::FetchResult&) {
        ++attempts;
        return Attempt::Loaded;
    });
    poller.setTiming({kInterval, 3});
    poller.start(server.http("/roster.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsFor("/roster.xml") >= 3; }, kPatience));
    body = "v2";
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts == 2; }, kPatience));
    poller.stop();

    const auto& requests = server.requests();
    EXPECT_FALSE(requests.front().headers.contains("if-none-match"));
    EXPECT_EQ(requests[1].headers.value("if-none-match"), "\"v1\"");
    EXPECT_EQ(requests[1].headers.value("if-modified-since"), "Tue, 22 Dec 2026 10:00:00 GMT");
}

TEST(Poller, ADeferredAttemptRunsAgainOnResume)
{
    testsupport::WebServer server;
    server.route("/roster.xml", [](const WebRequest& r) { return WebResponse::document(r, "v1", "\"v1\"", {}); });
    std::vector<Attempt> script{Attempt::Deferred};
    int attempts = 0;
    RosterPoller poller([&](const fetch::FetchResult&) {
        ++attempts;
        return attempts <= static_cast<int>(script.size()) ? script[attempts - 1] : Attempt::Loaded;
    });
    poller.setTiming({kInterval, 3});
    QSignalSpy loaded(&poller, &RosterPoller::loaded);
    poller.start(server.http("/roster.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts == 1; }, kPatience));
    // Deferred: no poll is due until the owner resumes. A poller of its own on the same server,
    // started now with the same timing, has polled a third time two intervals later; a poll
    // that was due would have been made by then.
    const int requests = server.requestsFor("/roster.xml");
    server.route("/witness.xml", [](const WebRequest& r) { return WebResponse::document(r, "w", "\"w\"", {}); });
    RosterPoller witness([](const fetch::FetchResult&) { return Attempt::Loaded; });
    witness.setTiming({kInterval, 3});
    witness.start(server.http("/witness.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsFor("/witness.xml") >= 3; }, kPatience));
    witness.stop();
    EXPECT_EQ(server.requestsFor("/roster.xml"), requests);
    poller.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, kPatience));
    EXPECT_EQ(attempts, 2);
}

} // namespace
} // namespace follow
