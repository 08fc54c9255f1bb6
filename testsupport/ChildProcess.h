#pragma once

// Child processes for the tests: a function run in a forked child, for the
// cases that could hang or that need other privileges than the test's, and a
// program run with its standard output and error caught, as a user runs it.
// The function needs a fork of its own: QProcess starts only programs, and a
// load under a seccomp filter or one that may crash has to run in this
// program's code, away from the test.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct ChildResult {
    bool hung = false;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
};

namespace detail {

inline ChildResult resultOf(int status)
{
    ChildResult result;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// Waits for `pid` until `deadline`; a child still running then is killed and
// reported as hung.
inline ChildResult waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return resultOf(status);
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ChildResult result;
            result.hung = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace detail

// Runs `body` in a forked child whose exit status is the body's result. A
// child still running after `guard` is killed and reported as hung: the
// guard only keeps a blocking bug from stalling the suite, it measures nothing.
inline ChildResult runInChild(const std::function<int()>& body, std::chrono::seconds guard = std::chrono::seconds(60))
{
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
            code = 124;
        }
        ::_exit(code);
    }
    return detail::waitUntil(pid, std::chrono::steady_clock::now() + guard);
}

struct ProgramRun {
    ChildResult status;
    std::string out;
    std::string err;
    // The exit status, or -1 when the program did not exit by itself.
    [[nodiscard]] int exitStatus() const { return status.exited ? status.exitCode : -1; }
};

struct ProgramOptions {
    // Standard output goes to the end of this file instead of being caught.
    std::optional<std::string> stdoutFile;
    // Standard input comes from this file or folder; otherwise it is the test's own.
    std::optional<std::string> stdinFile;
    // Where the program starts; the test's own working folder if empty.
    std::string workingFolder;
    // Runs in the child just before the program replaces it (a seccomp filter, say).
    std::function<void()> beforeExec;
    std::chrono::seconds guard = std::chrono::seconds(60);
};

// Runs `program` with `args` and waits for it, with its standard output and error
// caught apart. A program still running after the guard is killed and reported
// as hung; one that cannot be started exits with 127, as under a shell.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const ProgramOptions& options = {})
{
    // The arguments are bytes (a file name need not be UTF-8) and QProcess passes
    // text, so the child, its channels and folder set up by QProcess, starts the
    // program itself with the bytes.
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QProcess process;
    if (options.stdoutFile)
        process.setStandardOutputFile(QString::fromStdString(*options.stdoutFile), QIODevice::Append);
    if (options.stdinFile)
        process.setStandardInputFile(QString::fromStdString(*options.stdinFile));
    else
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (!options.workingFolder.empty())
        process.setWorkingDirectory(QString::fromStdString(options.workingFolder));
    process.setChildProcessModifier([&] {
        if (options.beforeExec)
            options.beforeExec();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
    process.start(QString::fromStdString(program), {});

    ProgramRun run;
    if (!process.waitForStarted(-1)) {
        run.status.exited = true;
        run.status.exitCode = 127;
        return run;
    }
    const auto guard = std::chrono::duration_cast<std::chrono::milliseconds>(options.guard);
    if (!process.waitForFinished(static_cast<int>(guard.count()))) {
        process.kill();
        process.waitForFinished(-1);
        run.status.hung = true;
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.status.exited = true;
        run.status.exitCode = process.exitCode();
    } else {
        // After a crash, QProcess keeps the signal where the exit status would be.
        run.status.signal = process.exitCode();
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace testsupport
