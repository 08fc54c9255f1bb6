/*
 * Times a step over several rounds, reads the process's resident memory and prints the figures in
 * aligned columns.
 */
#include "BenchTiming.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

Figures timed(int rounds, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The times are sorted by now, and at least one exists. With an even count this is the upper
    // middle one: the third of four.
    return {times[times.size() / 2], times.front(), times.back()};
}

long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line holds a label, padding, a number and a unit, so trimming before the split leaves
    // the number in front.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

void print(const char* what, const Figures& figures, int width)
{
    std::printf("%-*s median %8.3f ms  fastest %8.3f ms  slowest %8.3f ms\n", width, what, figures.median,
                figures.fastest, figures.slowest);
}

} // namespace bench
