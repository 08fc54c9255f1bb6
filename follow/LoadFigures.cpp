#include "LoadFigures.h"

#include "LoadRoster.h"

#include <charconv>

namespace follow {

namespace {

// The label's text after the prefix the load put before the header's own text.
std::string_view unprefixed(const std::optional<std::string>& label, std::string_view prefix)
{
    if (!label)
        return {};
    std::string_view text(*label);
    if (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

} // namespace

std::optional<std::int64_t> wholeCount(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc{})
        return std::nullopt;
    return value;
}

LoadFigures loadFigures(const roster::Recording& load)
{
    const roster::Recording::Labels& labels = load.labels();
    const std::string_view server = unprefixed(labels[0], roster::kServerNamePrefix);
    return {.server = QString::fromUtf8(server.data(), static_cast<qsizetype>(server.size())),
            .playersReported = labels[3] ? wholeCount(*labels[3]) : std::nullopt,
            .playerLimit = wholeCount(unprefixed(labels[2], roster::kMaxPlayersPrefix))};
}

} // namespace follow
