#pragma once

#include "RosterView.h"

#include <string_view>

namespace roster {

class Document;
class LoadError;

// What the window shows when a load fails. Every cause shows the same text: a
// missing file, a broken document and a bad number all end the load alike.
inline constexpr std::string_view kFailureMessage = "Nepodařilo se načíst online hráče!";

inline constexpr std::string_view kServerNamePrefix = "Název Serveru: ";
inline constexpr std::string_view kOwnerPrefix = "Vlastník Serveru: ";
inline constexpr std::string_view kMaxPlayersPrefix = "Maximální počet hráčů: ";

// The file's text behind a label's text as a load sets it: the label's prefix taken off.
[[nodiscard]] std::string_view headerValue(HeaderLabel label, std::string_view labelText);

// Reads the roster named by the view's file name into the view: the header
// labels, then one row per player. A failure shows kFailureMessage and ends the
// load; the rows added before it stay in the list. The document is closed
// again however the load ends.
void LoadRoster(RosterView& view, Document& document);
// The same load on bytes already in memory, a roster fetched from the web: the view's file
// name is not looked at, and the bytes are read as a file's would be, encoding and all.
void LoadRoster(RosterView& view, Document& document, std::string_view bytes);
// A load whose bytes never came (a fetch that failed): the list is cleared and the failure
// shown with its cause, as for a file that can't be opened.
void FailLoad(RosterView& view, const LoadError& cause);

} // namespace roster
