#include "LoadRecorder.h"

#include "Recording.h"

#include <chrono>

namespace follow {

LoadToRecord loadToRecord(std::string_view rosterName, const roster::Recording& load, RecordTime loadedAt)
{
    using std::chrono::floor;
    using std::chrono::milliseconds;
    LoadToRecord record{.roster = rosterName, .loadedAt = loadedAt, .modified = {}, .failure = {}, .names = {}, .header = {}};
    if (load.modified())
        record.modified = floor<milliseconds>(*load.modified());
    if (load.failed()) {
        // The cause is what went wrong; a load without one has only its message to say.
        record.failure = load.failureCause().empty() ? load.failure().value_or(std::string()) : load.failureCause();
        return record;
    }
    record.names = load.names();
    for (std::size_t i = 0; i < record.header.size(); ++i)
        record.header[i] = load.labels()[i];
    return record;
}

std::optional<std::string> LoadRecorder::record(std::string_view rosterName, const roster::Recording& load)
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
