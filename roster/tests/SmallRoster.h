#pragma once

// Rosters the fault tests build on: what data/faults/small.xml shows, and one
// good player to put after a header under test.

#include "RecordingView.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace roster::testing {

using Labels = std::array<std::optional<std::string>, 4>;

// The rows and labels a load of data/faults/small.xml shows.
inline const std::vector<RecordingView::Row> kSmallRows{
    {"Žofie", {"12", "Brod", "2", "150"}, 3, 2},
    {"Ota", {"7", "Luh", "0", "0"}, 10, 10},
};
inline const Labels kSmallLabels{"Název Serveru: Malá Hora", "Vlastník Serveru: Řehoř", "Maximální počet hráčů: 8",
                                 "2"};

// A players element with one player that loads, for rosters whose point is elsewhere.
inline constexpr const char* kOnePlayer =
    "<players><player><name>Ota</name><race>1</race><class>2</class></player></players>";

} // namespace roster::testing
