/*
 * Turns load results into records and writes them to the store. record() stamps the load with the
 * current time, attaches the holder of its names and passes it to write(), which also starts a
 * timer that keeps the store alive between loads. Write errors go back to the caller as text, once
 * per run of failures.
 */
#include "LoadRecorder.h"

#include "LoadResult.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace follow {

LoadToRecord loadToRecord(std::string_view rosterName, const roster::LoadResult& load, RecordTime loadedAt)
{
    using std::chrono::floor;
    using std::chrono::milliseconds;
    LoadToRecord record{
        .roster = rosterName, .loadedAt = loadedAt, .modified = {}, .failure = {}, .names = {}, .header = {}, .namesHolder = {}};
    if (load.modified())
        record.modified = floor<milliseconds>(*load.modified());
    // A failed load keeps its time and cause, while names and header stay empty.
    if (load.failed()) {
        // A recorded failure is known by its cause, so it is never empty.
        record.failure = load.failureCause().empty() ? std::string("the load failed") : load.failureCause();
        return record;
    }
    record.names = load.names();
    record.header = load.header();
    return record;
}

// The store lives on the heap so that its address, which the timer's callback holds, stays the
// same when the recorder is moved.
LoadRecorder::LoadRecorder(RecordingStore store) : store_(std::make_unique<RecordingStore>(std::move(store))) {}
LoadRecorder::LoadRecorder(LoadRecorder&&) noexcept = default;
LoadRecorder& LoadRecorder::operator=(LoadRecorder&&) noexcept = default;
LoadRecorder::~LoadRecorder() = default;

namespace {

RecordTime now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

} // namespace

std::optional<std::string> LoadRecorder::record(std::string_view rosterName, const roster::LoadResult& load,
                                                std::shared_ptr<const roster::LoadResult> held)
{
    LoadToRecord toRecord = loadToRecord(rosterName, load, now());
    // Set before the write, so the record carries the share while the store reads it.
    toRecord.namesHolder = std::move(held);
    return write(toRecord);
}

std::optional<std::string> LoadRecorder::write(const LoadToRecord& load)
{
    const std::optional<StoreError> error = store_->record(load);
    // Without an application there is no timer; each later write tries again until one exists.
    if (!alive_ && QCoreApplication::instance()) {
        // Started here rather than with the recorder, which may be made before the event loop.
        alive_ = std::make_unique<QTimer>();
        alive_->setInterval(std::chrono::seconds(30));
        // A write that fails here is said by the next load's record().
        QObject::connect(alive_.get(), &QTimer::timeout, [store = store_.get()] { static_cast<void>(store->keepAlive()); });
        alive_->start();
    }
    if (!error) {
        faultSaid_ = false;
        return std::nullopt;
    }
    // Repeats stay silent until a write succeeds and clears the flag, so fail, fail, success, fail
    // reports the first and the last.
    if (faultSaid_)
        return std::nullopt;
    faultSaid_ = true;
    return error->message;
}

} // namespace follow
