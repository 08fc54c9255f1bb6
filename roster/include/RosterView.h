#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace roster {

class LoadError;

// A zero-based index into a picture list; -1 selects no picture. Wide enough
// that "value minus one" never overflows for any 32-bit roster number.
using PictureNumber = std::int64_t;

// Identifies a row that addRow() appended, for the calls that fill it in.
using RowHandle = std::size_t;

enum class HeaderLabel { Label1 = 1, Label2, Label3, Label4 };

// The window as the loader sees it: the file-name box, the player list, the
// four header labels and the failure message. The real window binds these to
// its widgets; vardello-dump and the tests record them.
class RosterView {
public:
    virtual ~RosterView() = default;

    virtual void clearList() = 0;
    // The text of the file-name box, as bytes in the local file-name encoding.
    [[nodiscard]] virtual std::string fileName() const = 0;
    virtual void setLabel(HeaderLabel label, std::string_view text) = 0;
    // Appends a row with caption "", no sub-items, class picture 0 and race
    // picture -1.
    [[nodiscard]] virtual RowHandle addRow() = 0;
    virtual void setRowCaption(RowHandle row, std::string_view text) = 0;
    virtual void addSubItem(RowHandle row, std::string_view text) = 0;
    virtual void setClassPicture(RowHandle row, PictureNumber picture) = 0;
    virtual void setRacePicture(RowHandle row, PictureNumber picture) = 0;
    // Modal: returns once the user has dismissed the message.
    virtual void showFailure(std::string_view message) = 0;
    // Why the load failed, told just before showFailure(); the window has no use for it.
    virtual void noteFailureCause(const LoadError& cause) { static_cast<void>(cause); }
};

} // namespace roster
