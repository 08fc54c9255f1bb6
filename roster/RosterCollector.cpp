/*
 * Turns the parser's events straight into a LoadResult, without keeping a tree of the document.
 * openElement gives each element a role that depends on its parent's, and an element whose text is
 * wanted points to the Text that gathers it. When a player ends, its fields become a row; the
 * first thing in the list that can't be read stops the rows but not the parsing. finish then hands
 * over the header and the failure, if there is one. Meanwhile the size a tree would have had is
 * counted and held against the budget.
 */
#include "RosterCollector.h"

#include "IntegerSyntax.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <cstring>
#include <utility>

namespace roster {

namespace {

// What a whole tree of the document would take for each node, and the blocks it grows by: the
// budget is the same whichever way the document is read.
constexpr std::size_t kNodeChunk = std::size_t{1} << 12;
constexpr std::size_t kTextBlock = std::size_t{1} << 20;
// The budget is checked again once the document has grown by this much: far less than any of its
// allowances, so that most events cost a sum and a comparison.
constexpr std::size_t kCheckEvery = std::size_t{64} << 10;

// The parser passes null for a missing prefix or namespace; here that becomes an empty view.
std::string_view chars(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Bytes other than A to Z are compared as they stand, so neither the locale nor UTF-8 text changes
// the outcome.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Not symmetrical: a parent without a namespace accepts a child from any, while a parent with one
// refuses a child that has none.
bool inNamespaceOf(std::string_view uri, std::string_view parentUri)
{
    return parentUri.empty() || equalsIgnoringAsciiCase(uri, parentUri);
}

std::string qualified(std::string_view local, std::string_view prefix)
{
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

std::string describeElement(std::string_view local, std::string_view prefix)
{
    return "element <" + qualified(local, prefix) + ">";
}

std::string_view describe(SaxNode kind)
{
    switch (kind) {
    case SaxNode::CData:
        return "a CDATA section";
    case SaxNode::Comment:
        return "a comment";
    case SaxNode::ProcessingInstruction:
        return "a processing instruction";
    }
    return "a node";
}

// A value as a failure's text quotes it: enough to find it in the file, never a whole
// paragraph, and never cut inside a UTF-8 character.
std::string quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    if (text.size() <= kShown) {
        out.append(text);
    } else {
        std::size_t end = kShown;
        // text[end] is the first byte left out. While it continues a character, the cut moves
        // back: a two-byte character at bytes 39 and 40 is dropped whole, and 39 bytes are shown.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out.append(text.substr(0, end)).append("…");
    }
    return out += '"';
}

// The names the lookups compare, in the order of RosterCollector::Watched.
constexpr std::array<const char*, 13> kWatchedNames{"name",       "level", "race",       "class",   "zone",
                                                    "map",        "honor", "servername", "owner",   "maxplayers",
                                                    "players",    "player", "playerscount"};

// Whether the NUL-terminated `local` spells `literal`: stops at the first difference, so it
// never reads past either and needs no length.
bool spells(const xmlChar* local, const char* literal)
{
    for (;; ++local, ++literal) {
        if (*local != static_cast<unsigned char>(*literal))
            return false;
        if (*literal == '\0')
            return true;
    }
}

} // namespace

RosterCollector::RosterCollector(LoadResult& result, const BudgetLimits& limits) : result_(result), budget_(limits) {}

// Doubles, or takes the exact need when that is more: with capacity 64 and 60 bytes used, 10 more
// give 128 and 200 more give 260. The old block is let go only after the copy, so a failed
// allocation leaves the buffer as it was.
void RosterCollector::TextBuffer::grow(std::size_t more)
{
    if (more > std::numeric_limits<std::size_t>::max() / 2 - size_)
        throw std::bad_alloc();
    const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{64}});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
        std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

// Puts the watched names into the parser's own dictionary, where equal names share one pointer. A
// lookup that fails gives null, and `is` then falls back on comparing letters.
void RosterCollector::useDictionary(xmlDictPtr dictionary)
{
    static_assert(kWatchedNames.size() == WatchedCount);
    // A field's number is the number of its name.
    static_assert(static_cast<int>(WatchName) == Name && static_cast<int>(WatchHonor) == Honor);
    for (std::size_t i = 0; i < kWatchedNames.size(); ++i)
        interned_[i] = xmlDictLookup(dictionary, reinterpret_cast<const xmlChar*>(kWatchedNames[i]), -1);
}

// Equal pointers settle it at once. Different ones prove nothing by themselves, as the name may
// not come from the dictionary, so the letters decide.
bool RosterCollector::is(const xmlChar* local, Watched name) const
{
    return local == interned_[name] || spells(local, kWatchedNames[name]);
}

// The seven field names begin with seven different letters, so one comparison at most is needed.
// Anything that is no field gives -1.
int RosterCollector::fieldIndex(const xmlChar* local) const
{
    // Led by the first letter, since every element of a large roster asks.
    switch (local[0]) {
    case 'n':
        return is(local, WatchName) ? Name : -1;
    case 'l':
        return is(local, WatchLevel) ? Level : -1;
    case 'r':
        return is(local, WatchRace) ? Race : -1;
    case 'c':
        return is(local, WatchClass) ? Class : -1;
    case 'z':
        return is(local, WatchZone) ? Zone : -1;
    case 'm':
        return is(local, WatchMap) ? Map : -1;
    case 'h':
        return is(local, WatchHonor) ? Honor : -1;
    default:
        return -1;
    }
}

// Relies on the header names standing together in Watched, from WatchServerName on, in the order
// finish uses for HeaderField.
int RosterCollector::headerIndex(const xmlChar* local) const
{
    for (int h = 0; h < HeaderCount; ++h)
        if (is(local, static_cast<Watched>(WatchServerName + h)))
            return h;
    return -1;
}

void RosterCollector::tooDeep()
{
    throw LoadError("elements nested too deeply", LoadFailure::TooLarge);
}

// Entries in open_ start at 1, so depth_ is both the number of open elements and the index of the
// innermost. The parent's entry is examined before the new one is pushed.
void RosterCollector::openElement(const xmlChar* localName, const xmlChar* prefixName, const xmlChar* uriName)
{
    const xmlChar* const local = localName;
    const xmlChar* const prefix = prefixName;
    const std::string_view uri = chars(uriName);
    Open element;
    if (depth_ == 0) {
        if (!rootSeen_) {
            rootSeen_ = true;
            rootUri_ = uri;
            element.role = Role::Root;
        }
        open_[++depth_] = element;
        return;
    }
    const Open& parent = open_[depth_];
    // An element inside a text field spoils it. Just the first problem is kept, for the failure's
    // text.
    if (parent.text) {
        ++parent.text->children;
        if (parent.text->problem.empty())
            parent.text->problem = describeElement(chars(local), chars(prefix));
    }
    switch (parent.role) {
    case Role::Root:
        if (!inNamespaceOf(uri, rootUri_))
            break;
        if (const int h = headerIndex(local); h >= 0) {
            // The first element of a name wins; a second `owner` is passed over, even if the first
            // turns out unreadable.
            if (!header_[static_cast<std::size_t>(h)].found) {
                header_[static_cast<std::size_t>(h)].reset(local, prefix);
                element = {Role::TextOnly, &header_[static_cast<std::size_t>(h)]};
            }
        } else if (!playersFound_ && is(local, WatchPlayers)) {
            playersFound_ = true;
            playersUri_ = uri;
            element.role = Role::Players;
        }
        break;
    case Role::Players: {
        const bool matches = inNamespaceOf(uri, playersUri_);
        if (matches && !count_.found && is(local, WatchPlayersCount)) {
            count_.reset(local, prefix);
            element = {Role::TextOnly, &count_};
        }
        // Only the first player is found by name. After it each sibling element counts as a
        // player, whatever its name or namespace, as nextSibling does in LoadRoster: in
        // `<player/><npc/>` the npc is the next player. Once the list has stopped, no more are
        // taken.
        if (!listStarted_ && matches && is(local, WatchPlayer))
            listStarted_ = true;
        else if (!listStarted_ || listStopped_)
            break;
        ++playerNumber_;
        // Sets the role alone. A `playerscount` that comes after the first player keeps its text
        // pointer and so serves as the count and as a player at once.
        element.role = Role::Player;
        playerLocal_ = local;
        playerPrefix_ = prefix;
        playerUri_ = uri;
        // The fields are reused from player to player and still hold the last one's text, so
        // nothing may read a field whose `found` is false.
        for (Text& field : fields_)
            field.found = false;
        nextField_ = 0;
        break;
    }
    case Role::Player:
        if (inNamespaceOf(uri, playerUri_)) {
            if (const int f = fieldIndex(local); f >= 0 && !fields_[static_cast<std::size_t>(f)].found) {
                fields_[static_cast<std::size_t>(f)].reset(local, prefix);
                element = {Role::TextOnly, &fields_[static_cast<std::size_t>(f)]};
                nextField_ = static_cast<std::size_t>(f) + 1;
            }
        }
        break;
    // Nothing below these is looked up, so a `player` nested inside a field doesn't count.
    case Role::TextOnly:
    case Role::Other:
        break;
    }
    open_[++depth_] = element;
}

void RosterCollector::node(SaxNode kind, std::string_view value)
{
    // Text that came before this node must be settled first, or the two would be counted in the
    // wrong order.
    flushText();
    ++nodes_;
    textBytes_ += value.size();
    spend(static_cast<std::ptrdiff_t>(kNodeBytes + value.size()));
    // A comment outside the root costs budget but belongs to no element.
    if (depth_ == 0)
        return;
    if (Text* text = open_[depth_].text) {
        // CDATA is taken as the value only when it is the first child. Of two sections in a row
        // the first is kept, and the count of 2 shows that the text is in pieces.
        if (kind == SaxNode::CData) {
            if (text->children == 0)
                text->value.assign(value);
        } else if (text->problem.empty()) {
            text->problem = std::string(describe(kind));
        }
        ++text->children;
    }
    siblingOfPlayer(describe(kind));
}

void RosterCollector::addDeclaration(std::size_t bytes)
{
    declarationBytes_ += bytes;
    spend(static_cast<std::ptrdiff_t>(bytes));
}

void RosterCollector::textAmongPlayers()
{
    siblingOfPlayer("text");
}

// Before the first player such nodes are harmless. After it they stand where a player is expected
// and end the list: a comment following player 2 is reported as "a comment where player 3
// belongs".
void RosterCollector::siblingOfPlayer(std::string_view what)
{
    if (open_[depth_].role != Role::Players || !listStarted_ || listStopped_)
        return;
    ++playerNumber_;
    stopPlayers(LoadError(std::string(what) + " where player " + std::to_string(playerNumber_) + " belongs",
                          LoadFailure::NotAPlayer, FailureDetail{.player = playerNumber_, .what = std::string(what)}));
}

// A field that isn't plain text stops the list before a row is added. A class or race that is no
// number stops it after, so that row stays, just as LoadRoster adds the row before it reads the
// pictures. A missing field reads as empty, which for class and race is no number either.
void RosterCollector::playerEnded()
{
    // Fields are taken in this order, so the first that can't be read is the one named.
    for (const Text& field : fields_) {
        if (field.found && field.failed()) {
            stopPlayers(inPlayer(notText(field).what(), LoadFailure::NotText, chars(field.local)));
            return;
        }
    }
    const auto text = [&](Field f) { return fields_[f].found ? fields_[f].text() : std::string_view(); };
    const std::array<std::string_view, LoadResult::kCells> cells{text(Name), text(Level), text(Zone), text(Map),
                                                                 text(Honor)};
    const std::optional<std::int32_t> classNumber = parseRosterInteger(text(Class));
    // Race isn't read once class has failed, so the row then carries neither number and the
    // failure names class.
    const std::optional<std::int32_t> raceNumber =
        classNumber ? parseRosterInteger(text(Race)) : std::optional<std::int32_t>();
    try {
        result_.addRow(cells, classNumber, raceNumber);
    } catch (const LoadError& error) {
        // A row refused for the list's limits ends the list like an unreadable player; the rows
        // before it stay.
        stopPlayers(error);
        return;
    }
    if (!classNumber)
        stopPlayers(inPlayer("class is not a number: " + quoted(text(Class)), LoadFailure::NotAnInteger, "class"));
    else if (!raceNumber)
        stopPlayers(inPlayer("race is not a number: " + quoted(text(Race)), LoadFailure::NotAnInteger, "race"));
}

// From here openElement starts no further player and siblingOfPlayer returns early. finish reports
// the stored failure.
void RosterCollector::stopPlayers(const LoadError& why)
{
    listStopped_ = true;
    playersFailure_ = why;
}

LoadError RosterCollector::inPlayer(std::string_view error, LoadFailure kind, std::string_view what) const
{
    std::string text = "player " + std::to_string(playerNumber_);
    // The element is named only when it isn't a plain `player`, as in "player 3 (element <npc>):
    // ...".
    if (!(chars(playerLocal_) == "player" && chars(playerPrefix_).empty()))
        text += " (" + describeElement(chars(playerLocal_), chars(playerPrefix_)) + ")";
    text.append(": ").append(error);
    return LoadError(text, kind, FailureDetail{.player = playerNumber_, .what = std::string(what)});
}

LoadError RosterCollector::notText(const Text& field)
{
    // An empty problem means that no foreign node was met, so the text itself came in more than
    // one piece.
    const std::string inside = field.problem.empty() ? "its text in several pieces" : field.problem;
    return LoadError(qualified(chars(field.local), chars(field.prefix)) + " holds " + inside + ", not just text",
                     LoadFailure::NotText);
}

void RosterCollector::finish()
{
    flushText();
    if (!rootSeen_) {
        result_.fail(LoadError("document has no root element", LoadFailure::NoRoot));
        return;
    }
    // The header stops at the first field that is missing or can't be read; the players still load.
    for (std::size_t h = 0;; ++h) {
        // Reached only when every field before it was good. A missing `owner` therefore also keeps
        // back `maxplayers` and the players' count, even if both were found.
        if (h == HeaderCount) {
            if (playersFound_ && count_.found && !count_.failed())
                result_.setHeader(HeaderField::PlayersCount, count_.text());
            break;
        }
        const Text& field = header_[h];
        if (!field.found || field.failed())
            break;
        result_.setHeader(static_cast<HeaderField>(h), field.text());
    }
    if (!listStarted_)
        result_.fail(playersFound_ ? LoadError("players holds no player element", LoadFailure::NoPlayer)
                                   : LoadError("no players element under the root", LoadFailure::NoPlayers));
    else if (playersFailure_)
        result_.fail(*playersFailure_);
}

// Rounds up the way a tree would grow: 4097 nodes are charged as 8192, and a single byte of text
// as a full 1 MiB block. Text still pending is included, so a long run can't escape the count
// until it is flushed.
void RosterCollector::checkBudget()
{
    const std::size_t nodeBytes = (nodes_ + kNodeChunk - 1) / kNodeChunk * kNodeChunk * kNodeBytes;
    const std::size_t text = textBytes_ + pendingSize_;
    const std::size_t textCapacity = (text + kTextBlock - 1) / kTextBlock * kTextBlock;
    if (!budget_.allows(nodeBytes + textCapacity + declarationBytes_, text))
        throw LoadError("document expands far beyond the file", LoadFailure::TooLarge);
    room_ = static_cast<std::ptrdiff_t>(kCheckEvery);
}

} // namespace roster
