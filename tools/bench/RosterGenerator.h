#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Writes a synthetic roster as a game server would: UTF-8, indented, Czech
// names with diacritics, every player with all seven fields except that some
// have no honor yet. The same seed always gives the same bytes, on any
// platform, because the random numbers come from our own generator rather than
// from the standard library's distributions.
class RosterGenerator {
public:
    explicit RosterGenerator(std::uint64_t seed);

    // Writes the whole roster of `players` players to `out`. Returns false when
    // writing failed.
    [[nodiscard]] bool write(std::uint64_t players, std::FILE* out);

private:
    [[nodiscard]] std::uint64_t next();
    // A number in [0, bound), bound > 0.
    [[nodiscard]] std::uint32_t below(std::uint32_t bound);
    [[nodiscard]] bool flush(std::FILE* out);
    void appendPlayer();
    void appendNumber(std::uint64_t value);
    // <name>value</name>, the value followed by `suffix` unless that is negative.
    void appendField(std::string_view name, std::string_view value, std::int64_t suffix = -1);

    std::uint64_t state_;
    std::string buffer_;
};
