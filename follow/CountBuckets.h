#pragma once

#include "HistorySource.h"

#include <limits>
#include <span>
#include <vector>

namespace follow {

// One load on a history's step line: its count holds from `time` until the next load or
// `until`, whichever comes first. Past `until` nothing is known (nobody was following).
struct CountSample {
    static constexpr qint64 kForever = std::numeric_limits<qint64>::max();
    qint64 time = 0;
    int count = -1; // -1: the load failed, and the count is unknown while it holds
    qint64 until = kForever;
};

// `buckets` equal buckets over [from, to] of the step line through `samples` (in time order, the
// last one before `from` included where it may hold into the range), a load at `to` falling in
// the last bucket: the counts known in each, their mean weighted by how long each held, and
// the loads and failures that fall in it. None when from >= to or buckets < 1.
[[nodiscard]] std::vector<HistorySource::Bucket> countBuckets(std::span<const CountSample> samples, qint64 from,
                                                              qint64 to, int buckets);

} // namespace follow
