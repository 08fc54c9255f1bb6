/*
 * Joins value checks that parse with Qt to the option table from programOptions(). Each check
 * takes an option's values and returns an error message, or nullopt when they parse; the parsed
 * result itself is dropped. kChecks pairs option names with checks, and both public functions draw
 * on it: one copies the table and sets the check in each matching row, the other lists the names.
 */
#include "CheckedOptions.h"

#include "Alerts.h"
#include "HistoryTime.h"
#include "MetricsAddress.h"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace follow {

namespace {

QString text(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// Needs two values, the comparison and the count, and indexes them without looking at the size.
// They are joined by a space, so >= and 50 are parsed as ">= 50".
std::optional<std::string> checkCountRule(std::span<const std::string> values)
{
    if (!parseCountRule(text(values[0] + " " + values[1])))
        return "--notify-count takes one of >=, >, <=, <, == and a whole count, such as '>=' 50";
    return std::nullopt;
}

std::optional<std::string> checkDuration(std::span<const std::string> values)
{
    if (!parseDuration(text(values.front())))
        return "--notify-down takes a duration such as 90s, 10m, 1h30m or 2d";
    return std::nullopt;
}

std::optional<std::string> checkQuietHours(std::span<const std::string> values)
{
    if (!parseQuietHours(text(values.front())))
        return "--quiet-hours takes HH:MM-HH:MM, such as 22:00-07:00";
    return std::nullopt;
}

std::optional<std::string> checkMetricsAddress(std::span<const std::string> values)
{
    const auto address = parseMetricsAddress(text(values.front()));
    if (const auto* error = std::get_if<MetricsAddressError>(&address))
        return "--metrics takes [HOST:]PORT: " + error->reason.toStdString();
    return std::nullopt;
}

std::optional<std::string> checkKeep(std::span<const std::string> values)
{
    const std::optional<std::chrono::seconds> keep = parseDuration(QString::fromStdString(values.front()));
    // A duration can parse and still be refused: it must be longer than zero.
    if (!keep || *keep <= std::chrono::seconds::zero())
        return "--keep takes a duration such as 90d, 12h or 1h30m";
    return std::nullopt;
}

std::optional<std::string> checkWhen(std::span<const std::string> values)
{
    // Only the form is judged here: a span back is counted from the moment the program reads it.
    if (parseWhen(values.front(), RecordTime{}))
        return std::nullopt;
    return "--since and --until take a time such as 2026-12-24T18:00, 2026-12-24 or 24h, not '" + values.front() + "'";
}

constexpr std::pair<std::string_view, commandline::ValueCheck> kChecks[] = {
    {"notify-count", checkCountRule},
    {"notify-down", checkDuration},
    {"quiet-hours", checkQuietHours},
    {"metrics", checkMetricsAddress},
    {"keep", checkKeep},
    {"since", checkWhen},
    {"until", checkWhen},
};

// Derived from kChecks at compile time, so a check added there is listed here without a second
// edit.
constexpr auto kCheckedNames = [] {
    std::array<std::string_view, std::size(kChecks)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kChecks[i].first;
    return names;
}();

} // namespace

std::span<const commandline::Option> checkedOptions()
{
    // Built once, on the first call, and kept until the program ends, so the spans handed out stay
    // valid.
    static const std::vector<commandline::Option> table = [] {
        const std::span<const commandline::Option> rows = commandline::programOptions();
        std::vector<commandline::Option> checked(rows.begin(), rows.end());
        for (commandline::Option& row : checked) {
            // Names must match exactly. A row without a match keeps the check it came with, and a
            // kChecks name that matches no row has no effect.
            const auto* found = std::find_if(std::begin(kChecks), std::end(kChecks),
                                             [&](const auto& check) { return check.first == row.name; });
            if (found != std::end(kChecks))
                row.check = found->second;
        }
        return checked;
    }();
    return table;
}

std::span<const std::string_view> optionsCheckedWithQt()
{
    return kCheckedNames;
}

} // namespace follow
