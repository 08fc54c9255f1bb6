#pragma once

// A recorder in a child process of the test, killed with SIGKILL at a moment the test draws,
// for the tests of what a killed recorder leaves in its file.

#include "FileDescriptor.h"
#include "RecordingStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace follow::testing {

// Records load `first`, `first + 1`, ... through `record` in a child process opening the store at
// `path`, and kills it once `wanted` loads are confirmed and up to `pauseMicroseconds` later,
// wherever that falls. The last load the child confirmed (first - 1 when none), or nullopt
// when the child could not be started or ended by itself.
inline std::optional<std::int64_t> recordUntilKilled(const std::string& path, std::int64_t first, int wanted,
                                                     useconds_t pauseMicroseconds, std::mt19937& random,
                                                     const std::function<bool(RecordingStore&, std::int64_t)>& record)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no child";
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        auto opening = RecordingStore::open(path);
        if (!std::holds_alternative<RecordingStore>(opening))
            ::_exit(1);
        RecordingStore& store = std::get<RecordingStore>(opening);
        for (std::int64_t i = first;; ++i) {
            if (!record(store, i))
                ::_exit(2);
            if (::write(pipeEnds[1], &i, sizeof i) != sizeof i)
                ::_exit(3);
        }
    }
    ::close(pipeEnds[1]);
    testsupport::FileDescriptor confirmations(pipeEnds[0]);
    std::int64_t confirmed = first - 1;
    for (int n = 0; n < wanted; ++n)
        if (::read(confirmations.get(), &confirmed, sizeof confirmed) != static_cast<ssize_t>(sizeof confirmed)) {
            ADD_FAILURE() << "the recorder stopped after load " << confirmed;
            break;
        }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, pauseMicroseconds)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) {
        ADD_FAILURE() << "the recorder ended by itself: " << status;
        return std::nullopt;
    }
    while (::read(confirmations.get(), &confirmed, sizeof confirmed) == static_cast<ssize_t>(sizeof confirmed)) {
    }
    return confirmed;
}

} // namespace follow::testing
