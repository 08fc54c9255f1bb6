#pragma once

#include <QTest>

#include <functional>

namespace testsupport {

// How long a test waits for its witness before it fails. It only keeps a broken
// program from stalling the suite: a working one is done long before.
constexpr int kPatience = 30000;

// Runs the event loop until `condition` holds, and says whether it did within
// `timeout` milliseconds. A test may drop the answer and check the outcome with
// its own expectation, which reports the values.
inline bool eventually(const std::function<bool()>& condition, int timeout = kPatience)
{
    return QTest::qWaitFor(condition, timeout);
}

} // namespace testsupport
