#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace follow {

// A moment in a recording: milliseconds since the Unix epoch, UTC.
using RecordTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// A `WHEN` of the history's options: an ISO 8601 date ("2026-12-24", local midnight), date and
// time ("2026-12-24T18:04", "2026-12-24T18:04:12", a space in place of the T; local time unless
// followed by "Z", "+01:00", "+0100" or "+01"), or a span back from `now`: a whole number and
// one of s, m, h, d ("90s", "15m", "24h", "7d"). Anything else, or a date that doesn't exist
// (February 30th, hour 24), is nullopt.
[[nodiscard]] std::optional<RecordTime> parseWhen(std::string_view text, RecordTime now);

// A `DURATION` for keeping a recording ("90d", "12h", "30m", "45s"): a whole positive number
// and its unit; zero, a sign, a fraction or a missing unit is nullopt.
[[nodiscard]] std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// `time` in local time with its offset from UTC, to the second: "2026-12-24T18:04:12+01:00".
[[nodiscard]] std::string formatLocalTime(RecordTime time);

} // namespace follow
