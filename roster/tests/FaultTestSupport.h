#pragma once

// What the fault tests share: scratch folders, files written byte for byte,
// one load through the real file path, and a child process for the cases that
// could hang or that need other privileges than the test's.

#include "Document.h"
#include "LoadRoster.h"
#include "RecordingView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace roster::testing {

inline std::filesystem::path faultData(std::string_view name)
{
    return std::filesystem::path(ROSTER_TEST_DATA) / "faults" / name;
}

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A fresh folder under the system's temporary folder, removed with all it holds.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vardello-fault-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// One press of the load button with the given file name.
inline void load(RecordingView& view, const std::string& fileName)
{
    view.file = fileName;
    Document document;
    LoadRoster(view, document);
}

inline RecordingView loadFresh(const std::string& fileName)
{
    RecordingView view(fileName);
    Document document;
    LoadRoster(view, document);
    return view;
}

// Whether the view shows exactly one failure and nothing else from this load.
inline bool failedWithNothing(const RecordingView& view)
{
    return view.failures.size() == 1 && view.failures.front() == kFailureMessage && view.rows.empty() &&
           view.log == std::vector<std::string>{"clear", "failure"};
}

struct ChildResult {
    bool hung = false;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
};

// Runs `body` in a forked child whose exit status is the body's result. A
// child still running after `guard` is killed and reported as hung: the
// guard only keeps a blocking bug from stalling the suite, it measures nothing.
inline ChildResult runInChild(const std::function<int()>& body,
                              std::chrono::seconds guard = std::chrono::seconds(60))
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
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + guard;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.hung = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// Checks `outcome` in a child: for the loads that, gone wrong, would run on
// and on (an entity bomb expanded, a device read forever) rather than fail.
inline void expectInChild(const std::function<bool()>& outcome)
{
    const ChildResult child = runInChild([&] { return outcome() ? 0 : 1; });
    EXPECT_FALSE(child.hung) << "the load never ended";
    EXPECT_TRUE(child.exited) << "the load died of signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0) << "the load did not end as it should";
}

} // namespace roster::testing
