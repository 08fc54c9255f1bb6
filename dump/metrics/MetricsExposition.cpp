/*
 * Folds load results into per-roster records and renders those records as Prometheus text.
 * Rendering first drops rosters whose escaped names repeat, then appends family after family to
 * one string, each with its HELP and TYPE lines ahead of its series. Label values pass through the
 * escaper, which relies on the UTF-8 check to tell characters from stray bytes. Numbers are
 * written by the small append helpers, in integer arithmetic throughout, so no timestamp is
 * rounded. Nothing is kept between calls; the state lives in the caller's records.
 */
#include "MetricsExposition.h"

#include <charconv>
#include <map>
#include <set>

namespace dumpmetrics {
namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is none (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t validSequenceAt(std::string_view bytes)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass the
    // ASCII test below. Byte 0 is read unconditionally, so the view must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            high = 0x9F; // the surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF end here; 0xC0 and 0xC1 could only begin overlong
        // forms.
        return 0;
    }
    // Must come before the reads of the later bytes, which would otherwise run past the end of a
    // cut sequence.
    if (bytes.size() < length)
        return 0;
    // Only the second byte has a range narrowed by the lead. ED A0 80 fails here because A0 is
    // above 9F, while ED 9F BF passes as U+D7FF.
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

void appendInteger(std::string& out, std::int64_t value)
{
    // The longest value, INT64_MIN, takes 20 characters, so the conversion can't run out of room.
    // It writes no terminating zero, hence the append up to the returned end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendUnsigned(std::string& out, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Up to three digits of milliseconds, without trailing zeros: .5, .007, .123, nothing for none.
void appendFraction(std::string& out, unsigned fraction)
{
    if (fraction == 0)
        return;
    out += '.';
    // The fraction must be below 1000 for the first quotient to be one digit. For 7 the units 100,
    // 10 and 1 give 0, 0 and 7; for 120 the loop stops after 1 and 2, which is what drops the
    // trailing zero.
    for (unsigned unit = 100; fraction != 0; unit /= 10) {
        out += static_cast<char>('0' + fraction / unit);
        fraction %= unit;
    }
}

// Seconds with the milliseconds as a fraction, exactly: 1766595852.123, 1766595852, -1.5.
void appendSecondsOfMs(std::string& out, std::int64_t ms)
{
    // Negating INT64_MIN overflows; its magnitude fits in the unsigned type.
    const std::uint64_t magnitude = ms < 0 ? ~static_cast<std::uint64_t>(ms) + 1 : static_cast<std::uint64_t>(ms);
    // The sign is written apart from the digits because the whole seconds can be zero: -500 gives
    // magnitude 500 and comes out as -0.5.
    if (ms < 0)
        out += '-';
    appendUnsigned(out, magnitude / 1000);
    appendFraction(out, static_cast<unsigned>(magnitude % 1000));
}

void appendFamily(std::string& out, std::string_view name, std::string_view type, std::string_view help)
{
    // The help text goes out unescaped, so it must hold no backslash or line feed.
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void appendRosterLabel(std::string& out, std::string_view name, const RosterMetrics& roster)
{
    // The brace is left open so that the caller can add further labels before closing it.
    out.append(name).append("{roster=\"").append(escapeLabelValue(roster.roster)).append("\"");
}

} // namespace

std::string escapeLabelValue(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = validSequenceAt(bytes);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes.front());
            // The backslash of \xHH is itself escaped, as any backslash in a value is.
            out.append("\\\\x");
            // Only this one byte is consumed, and the next is judged afresh: C3 followed by the
            // letter A becomes an escaped c3 and then a plain A.
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            bytes.remove_prefix(1);
            continue;
        }
        // Looking at the first byte is enough: the three special characters are single ASCII
        // bytes, and no longer sequence starts with one.
        switch (bytes.front()) {
        case '\\':
            out.append("\\\\");
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\n':
            out.append("\\n");
            break;
        default:
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return out;
}

void recordLoad(RosterMetrics& metrics, const LoadForMetrics& load)
{
    // These two are set ahead of the success test, since a failed load also changes the state and
    // the time of the last load.
    metrics.up = load.ok;
    metrics.lastLoadMs = load.atMs;
    if (!load.ok) {
        ++metrics.loadsFailed;
        return;
    }
    ++metrics.loadsOk;
    metrics.players = static_cast<std::int64_t>(load.names.size());
    metrics.online = load.names;
    metrics.playersReported = load.playersReported;
    metrics.playerLimit = load.playerLimit;
    metrics.rosterModifiedMs = load.rosterModifiedMs;
    // Added up, unlike the fields above that are replaced, because each load brings only the
    // changes since the last good one.
    metrics.joins += load.joined;
    metrics.leaves += load.left;
}

std::string exposition(const std::vector<RosterMetrics>& given, ExpositionOptions options)
{
    std::vector<const RosterMetrics*> rosters;
    // By the escaped name: two names differing only in how their invalid bytes read would
    // otherwise be one series written twice.
    std::set<std::string> seen;
    // The pointers refer into the caller's vector, which stays untouched for the whole call.
    for (const RosterMetrics& roster : given)
        if (seen.insert(escapeLabelValue(roster.roster)).second)
            rosters.push_back(&roster);

    std::string out;
    // The callback may write nothing for a roster; the family's HELP and TYPE lines appear even
    // so.
    const auto gauge = [&](std::string_view name, std::string_view help, auto value) {
        appendFamily(out, name, "gauge", help);
        for (const RosterMetrics* roster : rosters)
            value(*roster);
    };
    const auto integerSeries = [&](std::string_view name, const RosterMetrics& roster, std::int64_t value) {
        appendRosterLabel(out, name, roster);
        out.append("} ");
        appendInteger(out, value);
        out += '\n';
    };
    // The extra labels land right after the roster label, so they must bring their own leading
    // comma.
    const auto unsignedSeries = [&](std::string_view name, const RosterMetrics& roster, std::uint64_t value,
                                    std::string_view extraLabels = {}) {
        appendRosterLabel(out, name, roster);
        out.append(extraLabels).append("} ");
        appendUnsigned(out, value);
        out += '\n';
    };
    const auto secondsSeries = [&](std::string_view name, const RosterMetrics& roster, std::int64_t ms) {
        appendRosterLabel(out, name, roster);
        out.append("} ");
        appendSecondsOfMs(out, ms);
        out += '\n';
    };

    gauge("vardello_up", "Whether the last load of the roster succeeded (1) or failed (0).",
          [&](const RosterMetrics& r) { integerSeries("vardello_up", r, r.up ? 1 : 0); });
    gauge("vardello_players", "Players listed by the last good load of the roster.",
          [&](const RosterMetrics& r) { integerSeries("vardello_players", r, r.players); });
    gauge("vardello_players_reported", "The player count the roster itself states, when it is an integer.",
          [&](const RosterMetrics& r) {
              // An unknown count leaves the series out, so it can't be mistaken for a stated 0.
              if (r.playersReported)
                  integerSeries("vardello_players_reported", r, *r.playersReported);
          });
    gauge("vardello_player_limit", "The player limit the roster states, when it is an integer.",
          [&](const RosterMetrics& r) {
              if (r.playerLimit)
                  integerSeries("vardello_player_limit", r, *r.playerLimit);
          });
    gauge("vardello_roster_modified_timestamp_seconds", "When the roster of the last good load was written.",
          [&](const RosterMetrics& r) {
              if (r.rosterModifiedMs)
                  secondsSeries("vardello_roster_modified_timestamp_seconds", r, *r.rosterModifiedMs);
          });
    gauge("vardello_last_load_timestamp_seconds", "When the roster was last loaded, successfully or not.",
          [&](const RosterMetrics& r) {
              if (r.lastLoadMs)
                  secondsSeries("vardello_last_load_timestamp_seconds", r, *r.lastLoadMs);
          });

    appendFamily(out, "vardello_loads_total", "counter", "Loads of the roster, by result.");
    // Both results are written even at 0, so each series exists from the first scrape. They share
    // one family header, as the format allows a single HELP and TYPE per name.
    for (const RosterMetrics* r : rosters) {
        unsignedSeries("vardello_loads_total", *r, r->loadsOk, ",result=\"ok\"");
        unsignedSeries("vardello_loads_total", *r, r->loadsFailed, ",result=\"failed\"");
    }
    appendFamily(out, "vardello_joins_total", "counter", "Players who joined the roster since the start.");
    for (const RosterMetrics* r : rosters)
        unsignedSeries("vardello_joins_total", *r, r->joins);
    appendFamily(out, "vardello_leaves_total", "counter", "Players who left the roster since the start.");
    for (const RosterMetrics* r : rosters)
        unsignedSeries("vardello_leaves_total", *r, r->leaves);

    if (options.players) {
        appendFamily(out, "vardello_player_online", "gauge",
                     "Players of this name in the last good load of the roster.");
        for (const RosterMetrics* r : rosters) {
            // Names differing only in invalid bytes could escape alike; counting by the escaped
            // text keeps each series once.
            std::map<std::string, std::uint64_t> byName;
            std::vector<std::string> order;
            for (const std::string& name : r->online) {
                std::string escaped = escapeLabelValue(name);
                // The map creates a missing count as 0, so only a name's first appearance enters
                // the order. For the names B, A, B the order is B, A with counts 2 and 1; walking
                // the map instead would sort them. The map holds its own copy of the key, so the
                // string can be moved away here.
                if (byName[escaped]++ == 0)
                    order.push_back(std::move(escaped));
            }
            for (const std::string& name : order) {
                appendRosterLabel(out, "vardello_player_online", *r);
                // The name is already escaped; a second pass would double its backslashes.
                out.append(",name=\"").append(name).append("\"} ");
                appendUnsigned(out, byName[name]);
                out += '\n';
            }
        }
    }
    return out;
}

} // namespace dumpmetrics
