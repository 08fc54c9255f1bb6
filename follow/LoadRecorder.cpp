#include "LoadRecorder.h"

#include "LoadResult.h"

#include <chrono>

namespace follow {

LoadToRecord loadToRecord(std::string_view rosterName, const roster::LoadResult& load, RecordTime loadedAt)
{
    using std::chrono::floor;
    using std::chrono::milliseconds;
    LoadToRecord record{
        .roster = rosterName, .loadedAt = loadedAt, .modified = {}, .failure = {}, .names = {}, .header = {}};
    if (load.modified())
        record.modified = floor<milliseconds>(*load.modified());
    if (load.failed()) {
        // A recorded failure is known by its cause, so it is never empty.
        record.failure = load.failureCause().empty() ? std::string("the load failed") : load.failureCause();
        return record;
    }
    record.names = load.names();
    record.header = load.header();
    return record;
}

std::optional<std::string> LoadRecorder::record(std::string_view rosterName, const roster::LoadResult& load)
{
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const std::optional<StoreError> error = store_.record(loadToRecord(rosterName, load, now));
    if (!error) {
        faultSaid_ = false;
        return std::nullopt;
    }
    if (faultSaid_)
        return std::nullopt;
    faultSaid_ = true;
    return error->message;
}

} // namespace follow
