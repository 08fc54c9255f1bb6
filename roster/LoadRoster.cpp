#include "LoadRoster.h"

#include "Document.h"
#include "IntegerSyntax.h"
#include "LoadError.h"
#include "RosterView.h"

#include <array>
#include <string>

namespace roster {

namespace {

// A header element must exist: unlike the player fields it is never created.
std::string_view headerText(const Document& document, NodeId parent, std::string_view name)
{
    const auto element = document.findChild(parent, name);
    if (!element)
        throw LoadError("header element missing", LoadFailure::Other);
    return document.text(*element);
}

std::string prefixed(std::string_view prefix, std::string_view text)
{
    std::string label;
    label.reserve(prefix.size() + text.size());
    label.append(prefix).append(text);
    return label;
}

void readHeader(RosterView& view, Document& document, NodeId root)
{
    view.setLabel(HeaderLabel::Label1, prefixed(kServerNamePrefix, headerText(document, root, "servername")));
    view.setLabel(HeaderLabel::Label2, prefixed(kOwnerPrefix, headerText(document, root, "owner")));
    view.setLabel(HeaderLabel::Label3, prefixed(kMaxPlayersPrefix, headerText(document, root, "maxplayers")));
    const NodeId players = document.findOrCreateChild(root, "players");
    view.setLabel(HeaderLabel::Label4, headerText(document, players, "playerscount"));
}

PictureNumber pictureNumber(std::string_view text)
{
    const auto value = parseRosterInteger(text);
    if (!value)
        throw LoadError("not an integer", LoadFailure::NotAnInteger);
    return PictureNumber{*value} - 1;
}

// `hadPlayers`: whether the file itself holds `players`, before any lookup created one.
void readPlayers(RosterView& view, Document& document, NodeId root, bool hadPlayers)
{
    const NodeId players = document.findOrCreateChild(root, "players");
    auto current = document.findChild(players, "player");
    if (!current) {
        if (!hadPlayers)
            throw LoadError("no players element under the root", LoadFailure::NoPlayers);
        throw LoadError("no player element in players", LoadFailure::NoPlayer);
    }

    enum Field { Name, Level, Race, Class, Zone, Map, Honor, FieldCount };
    static constexpr std::array<std::string_view, FieldCount> fieldNames{"name", "level", "race", "class",
                                                                         "zone", "map",   "honor"};
    for (; current; current = document.nextSibling(*current)) {
        // Every field is read before the row exists, so a field that can't be read adds no row.
        std::array<std::string_view, FieldCount> field;
        for (std::size_t i = 0; i < FieldCount; ++i)
            field[i] = document.text(document.findOrCreateChild(*current, fieldNames[i]));

        const RowHandle row = view.addRow();
        view.setRowCaption(row, field[Name]);
        view.addSubItem(row, field[Level]);
        view.addSubItem(row, field[Zone]);
        view.addSubItem(row, field[Map]);
        view.addSubItem(row, field[Honor]);
        view.setClassPicture(row, pictureNumber(field[Class]));
        view.setRacePicture(row, pictureNumber(field[Race]));
    }
}

// The load after the document's opening, which is the one thing the file and the bytes in
// memory do differently.
template <typename Open>
void load(RosterView& view, Document& document, Open open)
{
    view.clearList();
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
        view.noteFailureCause(error);
        view.showFailure(kFailureMessage);
    } catch (const std::exception& error) {
        view.noteFailureCause(LoadError(error.what()));
        view.showFailure(kFailureMessage);
    }
}

} // namespace

void LoadRoster(RosterView& view, Document& document)
{
    load(view, document, [&] {
        document.setFileName(view.fileName());
        document.open();
    });
}

void LoadRoster(RosterView& view, Document& document, std::string_view bytes)
{
    load(view, document, [&] { document.openBytes(bytes); });
}

void FailLoad(RosterView& view, const LoadError& cause)
{
    view.clearList();
    view.noteFailureCause(cause);
    view.showFailure(kFailureMessage);
}

} // namespace roster

