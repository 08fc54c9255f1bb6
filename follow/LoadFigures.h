#pragma once

#include "LoadResult.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace follow {

// What the alerts and the metrics read from a good load's header, beside its rows: the server's
// name and the roster's own counts. A count is one only when it is written as a whole decimal
// number, digits alone ("12"; not " 12", "+12", "$C" or "12 hráčů"): anything else is text the
// window shows, not a figure to compare with.
struct LoadFigures {
    QString server;
    std::optional<std::int64_t> playersReported;
    std::optional<std::int64_t> playerLimit;
};

[[nodiscard]] LoadFigures loadFigures(const roster::LoadResult& load);

// A header count as above; none for anything else, or beyond 64 bits.
[[nodiscard]] std::optional<std::int64_t> wholeCount(std::string_view text);

} // namespace follow
