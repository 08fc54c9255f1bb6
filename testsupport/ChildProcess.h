#pragma once

// Child processes for the tests: a function run in a forked child, for the
// cases that could hang or that need other privileges than the test's, and a
// program run with its standard output and error caught, as a user runs it.

#include "FileDescriptor.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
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
    // Standard output goes to this file (opened for writing) instead of being caught.
    std::optional<std::string> stdoutFile;
    // Standard input comes from this file or folder; otherwise it is the test's own.
    std::optional<std::string> stdinFile;
    // Where the program starts; the test's own working folder if empty.
    std::string workingFolder;
    // Runs in the child just before the program replaces it (a seccomp filter, say).
    std::function<void()> beforeExec;
    std::chrono::seconds guard = std::chrono::seconds(60);
};

// Runs `program` with `args` and waits for it, draining its standard output and
// error together so that neither pipe can fill and stall it.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const ProgramOptions& options = {})
{
    auto pipeEnds = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        return std::pair<FileDescriptor, FileDescriptor>{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    };
    auto [outRead, outWrite] = pipeEnds();
    auto [errRead, errWrite] = pipeEnds();

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto deadline = std::chrono::steady_clock::now() + options.guard;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = outWrite.get();
        if (options.stdoutFile)
            out = ::open(options.stdoutFile->c_str(), O_WRONLY);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(errWrite.get(), STDERR_FILENO) < 0)
            ::_exit(127);
        if (options.stdoutFile)
            ::close(out);
        if (options.stdinFile) {
            const int in = ::open(options.stdinFile->c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0)
                ::_exit(127);
            ::close(in);
        }
        if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0)
            ::_exit(127);
        if (options.beforeExec)
            options.beforeExec();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    outWrite.close();
    errWrite.close();

    ProgramRun run;
    pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    run.status = detail::waitUntil(pid, deadline);
    return run;
}

} // namespace testsupport
