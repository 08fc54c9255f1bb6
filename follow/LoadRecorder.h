#pragma once

#include "RecordingStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace roster {
class LoadResult;
}

namespace follow {

// What both programs do with a load that counts when they were asked to record: hand it to the
// store as it was shown or printed (a load, an empty server, a failure with its cause). A write
// that fails is said once, until writing works again; the store tries afresh with each load.
// From the first load on, it tells the store every half a minute that the recorder still
// follows (the store writes that at most once a minute), so that a roster nobody rewrites reads
// as held, not as a recorder stopped; that wants the thread's event loop.
class LoadRecorder {
public:
    explicit LoadRecorder(RecordingStore store);
    LoadRecorder(LoadRecorder&&) noexcept;
    LoadRecorder& operator=(LoadRecorder&&) noexcept;
    ~LoadRecorder();

    // The store's one line when the load could not be written and this fault wasn't said yet.
    // `held`, when given, is a share of `load` that others hold too (the live loop's last good
    // load): the store then keeps who is on as views into it until the next load, rather than a
    // copy of the names.
    [[nodiscard]] std::optional<std::string> record(std::string_view rosterName, const roster::LoadResult& load,
                                                    std::shared_ptr<const roster::LoadResult> held = nullptr);

private:
    // On the heap, so that the timer's call finds it wherever the recorder is moved.
    [[nodiscard]] std::optional<std::string> write(const LoadToRecord& load);

    std::unique_ptr<RecordingStore> store_;
    std::unique_ptr<QTimer> alive_;
    bool faultSaid_ = false;
};

// The load as the store takes it, timed `loadedAt`; `load` must outlive the value (its names).
[[nodiscard]] LoadToRecord loadToRecord(std::string_view rosterName, const roster::LoadResult& load,
                                        RecordTime loadedAt);

} // namespace follow
