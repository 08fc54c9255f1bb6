#pragma once

#include "LoadedNames.h"
#include "RosterChanges.h"
#include "Attempt.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roster {
class LoadResult;
}

namespace follow {

// What a live session remembers between reloads, the same for the window and vardello-dump
// --watch: whether an attempt counts as loaded and, for one that does, who joined and left since
// the last good load. A failed reload changes nothing here, so the next good one is compared with
// the last good one. Of that load it keeps a share (the rows its owner shows or keeps anyway, so
// no second copy), or, given the load itself, a copy of its names.
class LiveSession {
public:
    using SharedLoad = std::shared_ptr<const roster::LoadResult>;

    // A reload that loaded, set against the last good load.
    struct Reload {
        // Whether there was a good load before it to compare with.
        bool compared = false;
        // Rows of the new load that joined, rows of the last good load that left, and the names of
        // those who left, which outlive the load they left.
        RosterChanges changes;
        LoadedNames leftNames;
        // The rows of the new load to draw as joined: those that joined, or when nobody came or
        // went, the rows that the given marks move to (the same name's same occurrence).
        std::vector<std::size_t> marks;
    };

    // Forgets every load: the next good one is a first load again.
    void reset();
    [[nodiscard]] bool hasGood() const { return hasGood_; }

    // Whether the attempt counts as loaded. A readable roster with no player in `players` is an
    // empty server, a roster without rows: its failure is taken off the recording.
    [[nodiscard]] static Attempt judge(roster::LoadResult& attempt);
    // Sets a loaded attempt against the last good load, which it then replaces. `marks` are rows
    // of the last good load. Kept by its share, or by a copy of its names.
    [[nodiscard]] Reload take(SharedLoad loaded, const std::vector<std::size_t>& marks = {});
    [[nodiscard]] Reload take(const roster::LoadResult& loaded, const std::vector<std::size_t>& marks = {});

private:
    [[nodiscard]] Reload compare(RowNames after, const std::vector<std::size_t>& marks) const;
    [[nodiscard]] RowNames goodNames() const;

    SharedLoad goodLoad_;
    LoadedNames goodCopy_;
    bool hasGood_ = false;
};

} // namespace follow
