#pragma once

#include "LoadError.h"

#include <optional>
#include <string>
#include <string_view>

// Both programs' one line on standard error for a load that failed:
// "PROGRAM: NAME: WHY\n". WHY is the cause the load gave, led by what its
// kind means where the cause alone would not say it ("not a roster: no players
// element under the root"). Control characters in the name and the cause are
// spelled out, so that a value quoted from the file can't break the line.
[[nodiscard]] std::string failureLine(std::string_view name, std::optional<roster::LoadFailure> kind,
                                      std::string_view cause, std::string_view program = "vardello-dump");
// WHY alone, as it stands in that line before its control characters are spelled out.
[[nodiscard]] std::string failureWhy(std::optional<roster::LoadFailure> kind, std::string_view cause);
