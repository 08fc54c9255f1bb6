#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

// promtool run on some input; its verdict as a gtest assertion that shows what it printed.
inline ::testing::AssertionResult promtoolAccepts(const QStringList& arguments, const std::string& input = {})
{
    const QString program = QStringLiteral(VARDELLO_PROMTOOL);
    if (program.isEmpty())
        return ::testing::AssertionFailure() << "promtool is not installed (Debian's prometheus)";
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(program, arguments);
    if (!promtool.waitForStarted())
        return ::testing::AssertionFailure() << "promtool did not start: " << promtool.errorString().toStdString();
    promtool.write(input.data(), static_cast<qint64>(input.size()));
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(60'000))
        return ::testing::AssertionFailure() << "promtool did not finish";
    const std::string said = promtool.readAll().toStdString();
    if (promtool.exitStatus() != QProcess::NormalExit || promtool.exitCode() != 0)
        return ::testing::AssertionFailure() << "promtool " << arguments.join(' ').toStdString() << " exited "
                                             << promtool.exitCode() << ":\n" << said;
    return ::testing::AssertionSuccess() << said;
}
