// The recorder's runs as the store writes them and the reader gives them back: when each began,
// its last sign of life, and how it ended.

#include "ChildProcess.h"
#include "RecordingFixture.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <unistd.h>

namespace follow {
namespace {

using namespace follow::testing;

// What a recorder does, at the second the store's clock stands at.
struct Step {
    enum class Kind { Open, Load, Alive, Stop, Kill };
    Kind kind;
    double second;
};

// A run as seconds.
struct RecordedRun {
    double started;
    double end;
    bool ended;
    bool operator==(const RecordedRun&) const = default;
    friend void PrintTo(const RecordedRun& r, std::ostream* out)
    {
        *out << r.started << ".." << r.end << (r.ended ? " stopped" : " not stopped");
    }
};

struct RunsCase {
    const char* name;
    // Each recorder opens the store at its first step's second and runs to its Stop or Kill.
    std::vector<std::vector<Step>> recorders;
    std::vector<RecordedRun> expected;
    friend void PrintTo(const RunsCase& c, std::ostream* out) { *out << c.name; }
};

class Runs : public ::testing::TestWithParam<RunsCase> {};

using K = Step::Kind;

// The steps of one recorder; a killed one runs in a child that ends without closing its store.
int runRecorder(const std::string& path, const std::vector<Step>& steps)
{
    double now = steps.front().second;
    StoreOptions options;
    options.clock = [&now] { return at(now); };
    RecordingStore store = openStore(path, options);
    for (const Step& step : steps) {
        now = step.second;
        switch (step.kind) {
        case K::Open:
            break;
        case K::Load:
            if (store.record(goodLoad("r", step.second, {"Alena"})))
                return 3;
            break;
        case K::Alive:
            if (store.keepAlive())
                return 4;
            break;
        case K::Stop:
            return 0;
        case K::Kill:
            ::_exit(0);
        }
    }
    return 0;
}

TEST_P(Runs, AreRecordedAsTheRecordersRan)
{
    const RunsCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string path = dir / "rec.sqlite";
    for (const auto& steps : c.recorders) {
        const auto result = testsupport::runInChild([&] { return runRecorder(path, steps); });
        ASSERT_TRUE(result.exited);
        ASSERT_EQ(result.exitCode, 0);
    }
    RecordingReader reader = openReader(path);
    const auto runs = reader.runs();
    ASSERT_FALSE(runs.error) << runs.error->message;
    std::vector<RecordedRun> got;
    for (const RunRow& run : runs.value)
        got.push_back({secondsOf(run.started), secondsOf(run.end), run.ended});
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Runs,
    ::testing::Values(
        RunsCase{"a clean stop ends the run when it stops", {{{K::Load, 10}, {K::Stop, 500}}}, {{10, 500, true}}},
        RunsCase{"a run begins when the store opens, before its first load",
                 {{{K::Open, 0}, {K::Load, 30}, {K::Stop, 40}}},
                 {{0, 40, true}}},
        RunsCase{"a killed recorder's run ends at its last sign of life",
                 {{{K::Load, 0}, {K::Alive, 60}, {K::Alive, 130}, {K::Kill, 170}}},
                 {{0, 130, false}}},
        RunsCase{"signs of life less than a minute apart write the first only",
                 {{{K::Load, 0}, {K::Alive, 30}, {K::Load, 59}, {K::Alive, 61}, {K::Alive, 100}, {K::Kill, 110}}},
                 {{0, 61, false}}},
        RunsCase{"a load a minute after the last sign is one",
                 {{{K::Load, 0}, {K::Load, 90}, {K::Load, 120}, {K::Kill, 130}}},
                 {{0, 90, false}}},
        RunsCase{"the next recorder ends a killed one's run at its last sign of life",
                 {{{K::Load, 0}, {K::Alive, 70}, {K::Kill, 100}}, {{K::Load, 86400}, {K::Stop, 86460}}},
                 {{0, 70, true}, {86400, 86460, true}}},
        RunsCase{"a recorder that never wrote leaves no run", {{{K::Stop, 0}}, {{K::Load, 50}, {K::Stop, 60}}},
                 {{50, 60, true}}}),
    testsupport::nameOfRow);

} // namespace
} // namespace follow
