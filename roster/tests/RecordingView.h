#pragma once

#include "Captions.h"
#include "LoadResult.h"
#include "RosterReader.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roster::testing {

using present::kFailureMessage;

// What the window shows of loads, kept as text, plus the log of what each showing did, in the
// order the window does it: the list cleared, the labels the load reached, the rows, the
// failure message last.
class RecordingView {
public:
    struct Row {
        std::string caption;
        std::vector<std::string> subItems;
        PictureNumber classPicture = 0;
        PictureNumber racePicture = -1;
        bool operator==(const Row&) const = default;
    };

    explicit RecordingView(std::string fileName = {}) : file(std::move(fileName)) {}

    void show(const LoadResult& load)
    {
        rows.clear();
        log.emplace_back("clear");
        const present::Captions captions = present::labelCaptions(load);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            if (!captions[i])
                continue;
            labels[i] = *captions[i];
            log.push_back("label" + std::to_string(i + 1));
        }
        for (std::size_t row = 0; row < load.rowCount(); ++row) {
            Row& shown = rows.emplace_back();
            log.emplace_back("row");
            shown.caption = std::string(load.caption(row));
            log.emplace_back("caption");
            for (std::size_t i = 0; i < LoadResult::kSubItems; ++i) {
                shown.subItems.emplace_back(load.subItem(row, i));
                log.emplace_back("subitem");
            }
            if (load.hasClassPicture(row)) {
                shown.classPicture = load.classPicture(row);
                log.emplace_back("class");
            }
            if (load.hasRacePicture(row)) {
                shown.racePicture = load.racePicture(row);
                log.emplace_back("race");
            }
        }
        if (load.failed()) {
            failures.emplace_back(kFailureMessage);
            log.emplace_back("failure");
        }
    }

    std::string file;
    std::array<std::optional<std::string>, 4> labels;
    std::vector<Row> rows;
    std::vector<std::string> failures;
    std::vector<std::string> log;
};

// One press of the load button with the view's file name.
inline void loadInto(RecordingView& view)
{
    view.show(RosterReader().load(view.file));
}

// The same for a roster already in memory, fetched from the web.
inline void loadInto(RecordingView& view, std::string_view bytes)
{
    view.show(RosterReader().loadBytes(bytes));
}

} // namespace roster::testing
