#pragma once

#include "Alerts.h"
#include "OptionTable.h"

namespace follow {

// The alert rules a command line asks for, both programs alike: --notify (each), --ignore-case,
// --notify-full, --notify-count (each), --notify-down, --quiet-hours. The values must have passed
// the option table's checks.
[[nodiscard]] AlertRules alertRules(const commandline::ParsedArguments& parsed);

} // namespace follow
