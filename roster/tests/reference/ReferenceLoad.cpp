#include "ReferenceLoad.h"

#include "Document.h"
#include "IntegerSyntax.h"
#include "LoadError.h"

#include <array>
#include <string>

namespace roster::reference {

namespace {

// A header element must exist: unlike the player fields it is never created.
std::string_view headerText(const Document& document, NodeId parent, std::string_view name)
{
    const auto element = document.findChild(parent, name);
    if (!element)
        throw LoadError("no " + std::string(name) + " element", LoadFailure::Other);
    return document.text(*element);
}

void readHeader(LoadResult& view, Document& document, NodeId root)
{
    view.setHeader(HeaderField::ServerName, headerText(document, root, "servername"));
    view.setHeader(HeaderField::Owner, headerText(document, root, "owner"));
    view.setHeader(HeaderField::MaxPlayers, headerText(document, root, "maxplayers"));
    const NodeId players = document.findOrCreateChild(root, "players");
    view.setHeader(HeaderField::PlayersCount, headerText(document, players, "playerscount"));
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
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out.append(text.substr(0, end)).append("…");
    }
    return out += '"';
}

std::optional<std::int32_t> pictureNumber(std::string_view text)
{
    return parseRosterInteger(text);
}

LoadError notANumber(std::string_view field, std::string_view text)
{
    return LoadError(std::string(field) + " is not a number: " + quoted(text), LoadFailure::NotAnInteger);
}

// The node of the walk that failed, counted from the first `player` as the rows are, and what
// it is when it isn't a `player` element: a server that wrote something else there is told so.
LoadError inPlayer(const Document& document, NodeId node, std::size_t number, const LoadError& error)
{
    const std::string place = "player " + std::to_string(number);
    if (document.tree().kind(node) != NodeKind::Element)
        return LoadError(document.describe(node) + " where " + place + " belongs", LoadFailure::NotAPlayer);
    const std::string& name = document.tree().name(node).qualified;
    const std::string other = name == "player" ? "" : " (" + document.describe(node) + ")";
    return LoadError(place + other + ": " + error.what(), error.kind());
}

// `hadPlayers`: whether the file itself holds `players`, before any lookup created one.
void readPlayers(LoadResult& view, Document& document, NodeId root, bool hadPlayers)
{
    const NodeId players = document.findOrCreateChild(root, "players");
    auto current = document.findChild(players, "player");
    if (!current) {
        if (!hadPlayers)
            throw LoadError("no players element under the root", LoadFailure::NoPlayers);
        throw LoadError("players holds no player element", LoadFailure::NoPlayer);
    }

    enum Field { Name, Level, Race, Class, Zone, Map, Honor, FieldCount };
    static constexpr std::array<std::string_view, FieldCount> fieldNames{"name", "level", "race", "class",
                                                                         "zone", "map",   "honor"};
    for (std::size_t number = 1; current; current = document.nextSibling(*current), ++number) {
        // Every field is read before the row exists, so a field that can't be read adds no row.
        std::array<std::string_view, FieldCount> field;
        try {
            for (std::size_t i = 0; i < FieldCount; ++i)
                field[i] = document.text(document.findOrCreateChild(*current, fieldNames[i]));
        } catch (const LoadError& error) {
            throw inPlayer(document, *current, number, error);
        }

        const auto classNumber = pictureNumber(field[Class]);
        const auto raceNumber = classNumber ? pictureNumber(field[Race]) : std::nullopt;
        view.addRow({field[Name], field[Level], field[Zone], field[Map], field[Honor]}, classNumber, raceNumber);
        if (!classNumber)
            throw inPlayer(document, *current, number, notANumber(fieldNames[Class], field[Class]));
        if (!raceNumber)
            throw inPlayer(document, *current, number, notANumber(fieldNames[Race], field[Race]));
    }
}

// The load after the document's opening, which is the one thing the file and the bytes in
// memory do differently.
template <typename Open>
LoadResult load(Document& document, Open open)
{
    LoadResult view;
    // Whatever way the load leaves, the parsed document goes with it.
    struct Closer {
        Document& document;
        ~Closer() { document.close(); }
    } closer{document};

    try {
        open();
        const NodeId root = document.root();
        const bool hadPlayers = document.findChild(root, "players").has_value();
        try {
            readHeader(view, document, root);
        } catch (const std::exception&) {
            // A header that can't be read just stops the header; the players still load.
        }
        readPlayers(view, document, root, hadPlayers);
    } catch (const LoadError& error) {
        view.fail(error);
    } catch (const std::exception& error) {
        view.fail(LoadError(error.what()));
    }
    view.setModified(document.modified());
    return view;
}

} // namespace

LoadResult load(const std::string& fileName)
{
    Document document;
    return load(document, [&] {
        document.setFileName(fileName);
        document.open();
    });
}

LoadResult loadBytes(std::string_view bytes)
{
    Document document;
    return load(document, [&] { document.openBytes(bytes); });
}

} // namespace roster::reference
