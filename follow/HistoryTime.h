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
// followed by "Z", "+01:00", "+0100" or "+01"), or a span back from `now` ("90s",
// "15m", "24h", "7d", "1h30m"). Anything else, or a date that doesn't exist
// (February 30th, hour 24), is nullopt. The span is a duration as parseDuration() of Alerts.h
// reads it, which also reads the `DURATION` of keeping a recording ("90d", "12h", "1h30m").
[[nodiscard]] std::optional<RecordTime> parseWhen(std::string_view text, RecordTime now);

// `time` in local time with its offset from UTC, to the second: "2026-12-24T18:04:12+01:00".
[[nodiscard]] std::string formatLocalTime(RecordTime time);

} // namespace follow
