/*
 * Builds a roster as XML text in one memory buffer and hands it to a stdio stream in blocks of
 * about a mebibyte. Each player draws its values from one seeded number sequence, so the order and
 * number of draws are part of the output: adding, removing or moving one changes everything after
 * it for the same seed. The head and the closing tags go through the same buffer, and the last
 * flush sends whatever is left.
 */
#include "RosterGenerator.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

constexpr std::size_t kFlushAt = std::size_t{1} << 20;

// Player names as players pick them: Czech given names and nicknames, often
// with a number after them because the plain name was taken.
constexpr std::array<std::string_view, 64> kNames{
    "Šárka",     "Ďoubalík",  "Květoslava", "Žofie",    "Bořivoj",    "Ctibor",    "Jiřina",    "Lubomír",
    "Ludmila",   "Přemysl",   "Růžena",     "Čeněk",    "Vojtěch",    "Řehoř",     "Dobroslav", "Kryštof",
    "Anežka",    "Radúz",     "Libuše",     "Ľudmila",  "Zbyněk",     "Jaroslav",  "Věroslav",  "Božena",
    "Ondřej",    "Ctislav",   "Miroslava",  "Sváťa",    "Kuba",       "Tadeáš",    "Hedvika",   "Dalibor",
    "Blažena",   "Soběslav",  "Drahomíra",  "Václav",   "Vítězslava", "Zdeňka",    "Jiří",      "Štěpán",
    "Lumír",     "Oldřich",   "Matouš",     "Radomír",  "Ilona",      "Žaneta",    "Bedřich",   "Ráďa",
    "Kazisvět",  "Hromotluk", "Šípková",    "Ohnivák",  "Větrník",    "Kořenář",   "Čaroděj",   "Střelec",
    "Hvězdář",   "Vlkodlak",  "Černokněžník", "Lesník", "Dračí_Zub",  "Medvěd",    "Sýkorka",   "Ťuhýk",
};

// The ampersand in one entry is already escaped, because appendField copies values into the XML as
// they are.
constexpr std::array<std::string_view, 24> kZones{
    "Údolí",         "Bažiny",        "Hvozd",           "Hory",         "Jeskyně",       "Lesy",
    "Mlžné pláně",   "Ostrov",        "Pustina",         "Přístav",      "Tvrz",          "Vesnice",
    "Stříbrný důl",  "Černé jezero",  "Ledové štíty",    "Žhavé pouště", "Sluneční háj",  "Vřesoviště",
    "Trhové město",  "Křišťálová věž", "Hrad &amp; Podhradí", "Šeptající les", "Rudé skály", "Močály",
};

} // namespace

RosterGenerator::RosterGenerator(std::uint64_t seed) : state_(seed)
{
    // The size is checked only after a whole player, so the buffer runs a little past kFlushAt;
    // the extra room absorbs that without a new allocation.
    buffer_.reserve(kFlushAt + 4096);
}

// splitmix64: small, fast, and the same sequence everywhere.
std::uint64_t RosterGenerator::next()
{
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Scales the upper 32 bits of one draw to the range. With bound 4, an upper half of 0xC0000000
// gives 0x300000000, and the shift leaves 3. The product of two 32-bit values cannot overflow 64
// bits.
std::uint32_t RosterGenerator::below(std::uint32_t bound)
{
    // The high bits times the bound: bias far below anything a roster could show.
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
}

void RosterGenerator::appendNumber(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void RosterGenerator::appendField(std::string_view name, std::string_view value, std::int64_t suffix)
{
    buffer_ += "      <";
    buffer_ += name;
    buffer_ += '>';
    buffer_ += value;
    // Zero counts as a number to print, so map 0 is written out; the default of -1 leaves only the
    // value.
    if (suffix >= 0)
        appendNumber(static_cast<std::uint64_t>(suffix));
    buffer_ += "</";
    buffer_ += name;
    buffer_ += ">\n";
}

void RosterGenerator::appendPlayer()
{
    buffer_ += "    <player>\n";
    const std::string_view name = kNames[below(kNames.size())];
    // Two names in three get a number from 0 to 999 directly after them, as in Kuba57. The same
    // name can come up for several players.
    appendField("name", name, below(3) != 0 ? std::int64_t{below(1000)} : -1);
    // Most players on a live server are near the top level.
    const std::uint32_t level = below(4) == 0 ? 1 + below(60) : 50 + below(11);
    appendField("level", {}, level);
    appendField("race", {}, 1 + below(11));
    appendField("class", {}, 1 + below(11));
    appendField("zone", kZones[below(kZones.size())]);
    appendField("map", {}, below(4));
    // Players who never fought another player have no honor yet.
    if (below(10) != 0)
        appendField("honor", {}, below(50000));
    buffer_ += "    </player>\n";
}

bool RosterGenerator::flush(std::FILE* out)
{
    const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), out) == buffer_.size();
    // The buffer is emptied even after a short write, so that text is not kept for another try;
    // write gives up at the first failure.
    buffer_.clear();
    return written;
}

bool RosterGenerator::write(std::uint64_t players, std::FILE* out)
{
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!-- Snapshot written by the server every minute. -->\n"
               "<vardello>\n"
               "  <servername>Stříbrný Průsmyk</servername>\n"
               "  <owner>Vojtěch Řezníček</owner>\n"
               "  <maxplayers>";
    // The limit is a quarter above the count, plus one: 100 players give 126, and none gives 1.
    appendNumber(players + players / 4 + 1);
    buffer_ += "</maxplayers>\n"
               "  <players>\n"
               "    <playerscount>";
    appendNumber(players);
    buffer_ += "</playerscount>\n";
    for (std::uint64_t i = 0; i < players; ++i) {
        appendPlayer();
        if (buffer_.size() >= kFlushAt && !flush(out))
            return false;
    }
    buffer_ += "  </players>\n"
               "</vardello>\n";
    // fwrite may only have filled the stream's own buffer, so an error such as a full disk can
    // first show in fflush.
    return flush(out) && std::fflush(out) == 0;
}
