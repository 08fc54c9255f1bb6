#pragma once

#include "RecordingStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace roster {
class LoadResult;
}

namespace follow {

// What both programs do with a load that counts when they were asked to record: hand it to the
// store as it was shown or printed (a load, an empty server, a failure with its cause). A write
// that fails is said once, until writing works again; the store tries afresh with each load.
class LoadRecorder {
public:
    explicit LoadRecorder(RecordingStore store) : store_(std::move(store)) {}

    // The store's one line when the load could not be written and this fault wasn't said yet.
    [[nodiscard]] std::optional<std::string> record(std::string_view rosterName, const roster::LoadResult& load);

private:
    RecordingStore store_;
    bool faultSaid_ = false;
};

// The load as the store takes it, timed `loadedAt`; `load` must outlive the value (its names).
[[nodiscard]] LoadToRecord loadToRecord(std::string_view rosterName, const roster::LoadResult& load,
                                        RecordTime loadedAt);

} // namespace follow
