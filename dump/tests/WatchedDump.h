#pragma once

// vardello-dump --watch as a child process, kept running and read line by line
// while the test changes its roster.

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace dumptests {

// Far longer than any wait should take, so that a slow machine doesn't fail a good dump.
inline constexpr int kPatience = 20000;

class WatchedDump {
public:
    // Runs vardello-dump, or `program` when given, with `args`.
    explicit WatchedDump(const QStringList& args, const QString& program = VARDELLO_DUMP)
    {
        process_.start(program, args);
        process_.waitForStarted(kPatience);
    }
    WatchedDump(const WatchedDump&) = delete;
    WatchedDump& operator=(const WatchedDump&) = delete;
    ~WatchedDump()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kPatience);
        }
    }

    QProcess& process() { return process_; }

    // Waits until the dump has printed `count` lines in all.
    [[nodiscard]] bool waitForLines(std::size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                collect();
                return lines_.size() >= count;
            },
            kPatience);
    }
    // Waits until `done` holds, reading as fast as the dump writes: the event loop doesn't run
    // meanwhile, so nothing in this process may need it (a server of the test's own does).
    [[nodiscard]] bool readUntil(const std::function<bool()>& done, int timeout = kPatience)
    {
        const QDeadlineTimer deadline(timeout);
        while (!done()) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
        }
        return true;
    }
    [[nodiscard]] const std::vector<std::string>& lines()
    {
        collect();
        return lines_;
    }
    // What it has said on standard error so far, line by line.
    [[nodiscard]] std::vector<std::string> errorLines()
    {
        errors_ += process_.readAllStandardError().toStdString();
        std::vector<std::string> out;
        for (std::size_t start = 0, end = 0; (end = errors_.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(errors_.substr(start, end - start));
        return out;
    }

    // Sends `signal` and returns the exit status, -1 if it didn't exit normally.
    [[nodiscard]] int endWith(int signal)
    {
        if (process_.state() != QProcess::Running || ::kill(static_cast<pid_t>(process_.processId()), signal) != 0)
            return -1;
        return waitForExit();
    }
    [[nodiscard]] int waitForExit()
    {
        // A process that has finished already makes waitForFinished() say false.
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kPatience))
            return -1;
        if (process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

private:
    void collect()
    {
        while (process_.canReadLine()) {
            std::string line = process_.readLine().toStdString();
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines_.push_back(std::move(line));
        }
    }

    QProcess process_;
    std::vector<std::string> lines_;
    std::string errors_;
};

} // namespace dumptests
