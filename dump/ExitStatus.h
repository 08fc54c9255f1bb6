#pragma once

#include "OptionTable.h"

// What the dump's exit tells.
enum class ExitStatus : int {
    Loaded = 0,
    FailureShown = 1,
    // The recording asked for (recorded or read) is not one, is damaged or newer, or can't be created.
    RecordingRefused = 1,
    Usage = commandline::kUsageErrorStatus,
    // Another recorder writes the recording: a second one started by mistake, said as a usage error is.
    RecorderBusy = 2,
    OutputLost = 3
};

[[nodiscard]] constexpr int exitWith(ExitStatus status)
{
    return static_cast<int>(status);
}
