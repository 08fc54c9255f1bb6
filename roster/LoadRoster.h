#pragma once

#include <string_view>

namespace roster {

class Document;
class RosterView;

// The one message a failed load shows, whatever went wrong.
inline constexpr std::string_view kFailureMessage = "Nepodařilo se načíst online hráče!";

inline constexpr std::string_view kServerNamePrefix = "Název Serveru: ";
inline constexpr std::string_view kOwnerPrefix = "Vlastník Serveru: ";
inline constexpr std::string_view kMaxPlayersPrefix = "Maximální počet hráčů: ";

// Reads the roster named by the view's file name into the view: the header
// labels, then one row per player. A failure shows the one message; rows added
// before it stay. The document is closed again on every path.
void LoadRoster(RosterView& view, Document& document);

} // namespace roster
