/*
 * Picks the server name and two player counts out of a load's header; a missing name becomes an
 * empty QString, and a missing or unusable count stays empty.
 */
#include "LoadFigures.h"

#include <charconv>

namespace follow {

std::optional<std::int64_t> wholeCount(std::string_view text)
{
    // Checked first because from_chars would accept "-5" and would stop quietly after the 12 in
    // "12 x".
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 9223372036854775808 is one too many.
    if (read.ec != std::errc{})
        return std::nullopt;
    return value;
}

LoadFigures loadFigures(const roster::LoadResult& load)
{
    const auto& server = load.header(roster::HeaderField::ServerName);
    const auto count = [&](roster::HeaderField field) -> std::optional<std::int64_t> {
        const auto& text = load.header(field);
        return text ? wholeCount(*text) : std::nullopt;
    };
    return {.server = server ? QString::fromStdString(*server) : QString(),
            .playersReported = count(roster::HeaderField::PlayersCount),
            .playerLimit = count(roster::HeaderField::MaxPlayers)};
}

} // namespace follow
