#pragma once

#include <functional>

namespace bench {

// A step's times over several rounds, in milliseconds.
struct Figures {
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

// Runs `step` `rounds` times (at least once) and gives its median, fastest and slowest wall time.
[[nodiscard]] Figures timed(int rounds, const std::function<void()>& step);

// The process's resident memory in KiB, from /proc; -1 where it can't be read.
[[nodiscard]] long residentKib();

// One line: `what` left-aligned in `width` characters, then the figures.
void print(const char* what, const Figures& figures, int width);

} // namespace bench
