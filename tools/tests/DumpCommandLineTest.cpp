// What vardello-dump makes of its command line: the answers that need no roster,
// and a file name taken as it was given. The usage errors have a table of their
// own beside the dump's output tests.

#include "DumpRun.h"
#include "RowName.h"
#include "Version.h"
#include "WatchedDump.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace dumptests {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    // When set, standard output must be exactly this; otherwise it must start with the usage.
    std::optional<std::string> out;
    friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

class DumpCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DumpCommandLine, AnswersWithTheRightOutputAndStatus)
{
    const CommandLineCase& c = GetParam();
    const ProgramRun run = runDump(c.args);
    EXPECT_EQ(run.exitStatus(), c.exitStatus) << run.err;
    if (c.out)
        EXPECT_EQ(run.out, *c.out);
    else
        EXPECT_TRUE(run.out.starts_with("usage: vardello-dump [--json] [--watch] FILE\n")) << run.out;
    EXPECT_EQ(run.err, "");
}

const std::string kVersionLine = std::string("vardello-dump ") + kVardelloVersion + "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DumpCommandLine,
    ::testing::Values(
        CommandLineCase{"help", {"--help"}, 0, std::nullopt},
        CommandLineCase{"help with a file and other options", {"--json", VARDELLO_SAMPLE, "--help"}, 0, std::nullopt},
        CommandLineCase{"version", {"--version"}, 0, kVersionLine},
        CommandLineCase{"version with a file", {VARDELLO_SAMPLE, "--version", "--watch"}, 0, kVersionLine},
        // After "--" every argument is a file, so this is a roster named "--json" that isn't there.
        CommandLineCase{"an option's name after the double dash is a file",
                        {"--", "--json"},
                        1,
                        "Message: Nepodařilo se načíst online hráče!\n"}),
    testsupport::nameOfRow);

TEST(DumpFileName, ThatIsNotUtf8OpensTheFileOfThoseBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // "černý.xml" in ISO 8859-2: bytes that are no UTF-8. The shell passes them on as they are.
    const QString script = QStringLiteral(
        "name=$(printf '\\350ern\\375.xml') && "
        "printf '<r><servername>S</servername><players><player><name>A</name><race>1</race><class>1</class>"
        "</player></players></r>' > \"$name\" && exec \"$0\" \"$name\"");
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start("/bin/sh", {"-c", script, VARDELLO_DUMP});
    ASSERT_TRUE(process.waitForFinished(kPatience));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "Label1: Název Serveru: S\n"
              "Row: A | Level:  | Zona:  | Mapa:  | Honor:  | class picture 0 | race picture 0\n");
}

} // namespace
} // namespace dumptests
