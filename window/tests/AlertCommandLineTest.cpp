// The window's alert options: which --notify is a watched player (a bell in the list) and which
// a rule over the names, and the rules beside them.

#include "CommandLine.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs each row's arguments through parseCommandLine and compares the parsed command with what the
// row expects. A row holds the options alone; the test adds the program's name before them and a
// roster file after them, without which there would be nothing to run on. All five results are
// checked for each row, so an option that also changed a neighbouring setting fails its row.
struct AlertLineCase {
    const char* name;
    QStringList args;
    QStringList watched;
    std::vector<QString> patterns;
    bool ignoreCase = false;
    std::optional<follow::QuietHours> quiet = std::nullopt;
    std::vector<follow::CountRule> counts = {};
    // GoogleTest finds this friend by argument-dependent lookup and names a failing row with it,
    // where it would otherwise dump the struct's bytes.
    friend void PrintTo(const AlertLineCase& c, std::ostream* out) { *out << c.name; }
};

class AlertCommandLine : public ::testing::TestWithParam<AlertLineCase> {};

TEST_P(AlertCommandLine, SplitsNamesFromRules)
{
    const AlertLineCase& c = GetParam();
    const CommandLine command = parseCommandLine(QStringList{"vardello"} + c.args + QStringList{"roster.xml"});
    // An assertion rather than an expectation: if the line was refused, the fields below would
    // mean nothing, and the parser's text is printed instead.
    ASSERT_EQ(command.action, CommandLine::Action::Run) << command.text.toStdString();
    EXPECT_EQ(command.notify, c.watched);
    EXPECT_EQ(command.alerts.names, c.patterns);
    EXPECT_EQ(command.alerts.ignoreCase, c.ignoreCase);
    EXPECT_EQ(command.alerts.quietHours, c.quiet);
    EXPECT_EQ(command.alerts.counts, c.counts);
}

// Rows are positional, so one that needs a late field has to spell out the defaults before it,
// such as false and std::nullopt ahead of the counts. In "--notify-count=>=" the value begins
// after the first equals sign, which leaves the operator >= and takes 50 from the next argument.
// The escaped star is a\* once C++ has read the literal, and the rule keeps its backslash.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertCommandLine,
    ::testing::Values(
        AlertLineCase{"a plain name is watched", {"--notify", "Emil"}, {"Emil"}, {}},
        AlertLineCase{"a glob is a rule", {"--notify", "*Novák*", "--notify", "Ota"}, {"Ota"}, {"*Novák*"}},
        AlertLineCase{"a set and a question mark are globs", {"--notify", "[AB]ob", "--notify=Em?l"}, {}, {"[AB]ob", "Em?l"}},
        AlertLineCase{"an escaped star is a glob's", {"--notify", "a\\*"}, {}, {"a\\*"}},
        AlertLineCase{"ignoring case makes every name a rule", {"--notify", "Emil", "--ignore-case"}, {}, {"Emil"}, true},
        AlertLineCase{"quiet hours across midnight",
                      {"--quiet-hours", "22:30-06:15"},
                      {},
                      {},
                      false,
                      follow::QuietHours{QTime(22, 30), QTime(6, 15)}},
        AlertLineCase{"counts in the order given",
                      {"--notify-count", "<", "5", "--notify-count=>=", "50"},
                      {},
                      {},
                      false,
                      std::nullopt,
                      {{follow::CountRule::Op::Below, 5}, {follow::CountRule::Op::AtLeast, 50}}}),
    testsupport::nameOfRow);

} // namespace
