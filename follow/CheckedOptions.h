#pragma once

#include "OptionTable.h"

#include <span>
#include <string_view>

namespace follow {

// The table of both programs' options with every value check in place: those of the table itself
// and those that read the value with Qt, as the live session and the recordings will read it.
[[nodiscard]] std::span<const commandline::Option> checkedOptions();

// The options whose values are checked here rather than in the table, by name.
[[nodiscard]] std::span<const std::string_view> optionsCheckedWithQt();

} // namespace follow
