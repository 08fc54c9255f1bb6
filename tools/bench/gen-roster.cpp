/*
 * Reads a player count and an optional seed from the command line and has RosterGenerator write
 * the roster to standard output. Bad arguments end with status 2 and a failed write with 1.
 */
#include "RosterGenerator.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: gen-roster PLAYERS [SEED] > roster.xml\n"
    "\n"
    "Writes a synthetic roster of PLAYERS players (about 200 bytes each) to\n"
    "standard output. The same SEED (default 1) always gives the same file.\n";

bool parseNumber(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t players = 0;
    std::uint64_t seed = 1;
    // The argument count is tested first, so argv is read only where it exists. Zero players is
    // valid and gives an empty list.
    if (argc < 2 || argc > 3 || !parseNumber(argv[1], players) || (argc == 3 && !parseNumber(argv[2], seed))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    RosterGenerator generator(seed);
    if (!generator.write(players, stdout)) {
        std::perror("gen-roster");
        return 1;
    }
    return 0;
}
