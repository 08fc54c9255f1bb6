/*
 * Turns time-ordered count samples into per-bucket statistics in one forward pass. A single index,
 * next, moves through the samples across all buckets, while the sample just before it supplies the
 * count carried into each new bucket. Samples out of time order would break both the binary search
 * and this pass.
 */
#include "CountBuckets.h"

#include <algorithm>

namespace follow {

std::vector<HistorySource::Bucket> countBuckets(std::span<const CountSample> samples, qint64 from, qint64 to,
                                                int buckets)
{
    using Bucket = HistorySource::Bucket;
    if (from >= to || buckets < 1)
        return {};
    const auto n = samples.size();
    std::vector<Bucket> result(static_cast<std::size_t>(buckets));
    std::size_t next = static_cast<std::size_t>(
        std::lower_bound(samples.begin(), samples.end(), from,
                         [](const CountSample& s, qint64 t) { return s.time < t; }) -
        samples.begin());
    const qint64 span = to - from;
    for (int b = 0; b < buckets; ++b) {
        // Multiplying before dividing makes each bucket begin exactly where the one before ended,
        // with no rounding error building up: 0 to 10 in 3 buckets gives 0-3, 3-6 and 6-10.
        const qint64 begin = from + span * b / buckets;
        const bool lastBucket = b == buckets - 1;
        const qint64 end = lastBucket ? to : from + span * (b + 1) / buckets;
        Bucket& bucket = result[static_cast<std::size_t>(b)];
        double weighted = 0;
        double weight = 0;
        double instantSum = 0;
        int instants = 0;
        qint64 unknown = 0;
        // `sample`'s count over [start, stop) of the bucket, as far as it holds; a load still
        // counts at its own instant when it holds no longer than that.
        const auto add = [&](const CountSample& sample, qint64 start, qint64 stop) {
            if (start >= sample.until && start > sample.time)
                return;
            const qint64 length = std::max<qint64>(0, std::min(stop, sample.until) - start);
            if (sample.count < 0) {
                unknown += length;
                // A failure makes the count at the bucket's end unknown unless a later good load
                // sets it again; lowest and highest keep what was known earlier.
                bucket.last.reset();
                return;
            }
            bucket.lowest = std::min(bucket.lowest.value_or(sample.count), sample.count);
            bucket.highest = std::max(bucket.highest.value_or(sample.count), sample.count);
            bucket.last = sample.count;
            // With 4 held for 8 ms and 10 for 2 ms, the mean is (32 + 20) / 10 = 5.2.
            weighted += double(sample.count) * double(length);
            weight += double(length);
            instantSum += sample.count;
            ++instants;
        };
        // The carried count is skipped when a sample falls exactly on begin, since that sample
        // replaces it at once.
        if (next > 0 && (next == n || samples[next].time > begin))
            add(samples[next - 1], begin, next < n ? std::min(end, samples[next].time) : end);
        while (next < n && (samples[next].time < end || (lastBucket && samples[next].time == end))) {
            const CountSample& sample = samples[next];
            if (sample.count < 0)
                ++bucket.failures;
            else
                ++bucket.loads;
            add(sample, sample.time, next + 1 < n ? std::min(end, samples[next + 1].time) : end);
            ++next;
        }
        // When no known count held for any length, such as a lone load at to, the plain average of
        // the counts stands in and avoids dividing by zero.
        if (weight > 0)
            bucket.mean = weighted / weight;
        else if (instants > 0)
            bucket.mean = instantSum / instants;
        bucket.failedOnly = !bucket.lowest && (unknown > 0 || bucket.failures > 0);
    }
    return result;
}

} // namespace follow
