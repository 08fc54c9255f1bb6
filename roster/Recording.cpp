/*
 * Takes down the calls a load makes on a view, so that replay can make them again on another view.
 * recordLoad runs LoadRoster against a Recording, which copies the texts into one pool and keeps
 * start and length for each cell. A failure is recorded beside the rows that came before it, and
 * replay may leave it out.
 */
#include "Recording.h"

#include "Document.h"
#include "LoadRoster.h"

#include <limits>

namespace roster {

namespace {

// Offsets into the pool are 32-bit to keep rows small.
constexpr std::size_t kPoolLimit = std::numeric_limits<std::uint32_t>::max();
// The list counts its rows in int.
constexpr std::size_t kRowLimit = static_cast<std::size_t>(std::numeric_limits<int>::max());

} // namespace

// The file name isn't touched: a load clears the list first and only then asks the view for the
// name.
void Recording::clearList()
{
    rows_.clear();
    pool_.clear();
    labels_ = {};
    failure_.reset();
    failureKind_.reset();
    failureCause_.clear();
}

void Recording::setLabel(HeaderLabel label, std::string_view text)
{
    // Labels count from 1 and the array from 0; replay adds the 1 back.
    labels_[static_cast<std::size_t>(label) - 1] = std::string(text);
}

RowHandle Recording::addRow()
{
    if (rows_.size() >= kRowLimit)
        throw LoadError("too many rows for the list");
    rows_.emplace_back();
    return rows_.size() - 1;
}

// Cells hold offsets, not views, because the pool may move as it grows. The limit is tested first,
// so that start and length both fit 32 bits.
Recording::Cell Recording::store(std::string_view text)
{
    if (pool_.size() + text.size() > kPoolLimit)
        throw LoadError("the list's texts are too long");
    const Cell stored{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(text.size())};
    pool_.append(text);
    return stored;
}

void Recording::setRowCaption(RowHandle row, std::string_view text)
{
    rows_.at(row).cells[0] = store(text);
}

// Sub item 0 goes to cell 1, since cell 0 is the caption. One that has no cell left is still
// counted, though its text is dropped: subItem answers empty for it, and replay adds as many sub
// items as the load did.
void Recording::addSubItem(RowHandle row, std::string_view text)
{
    Row& target = rows_.at(row);
    if (target.subItems + 1 < kCells)
        target.cells[target.subItems + 1] = store(text);
    ++target.subItems;
}

// Pictures are one less than the number in the roster, so picture 0 is stored as 1. The range runs
// from -2147483649 to 2147483646, and the sum is taken in the wider type before it is narrowed.
std::int32_t Recording::numberOf(PictureNumber picture)
{
    if (picture < PictureNumber{std::numeric_limits<std::int32_t>::min()} - 1 ||
        picture > PictureNumber{std::numeric_limits<std::int32_t>::max()} - 1)
        throw LoadError("a picture number out of a roster's range");
    return static_cast<std::int32_t>(picture + 1);
}

void Recording::setClassPicture(RowHandle row, PictureNumber picture)
{
    rows_.at(row).classNumber = numberOf(picture);
}

void Recording::setRacePicture(RowHandle row, PictureNumber picture)
{
    rows_.at(row).raceNumber = numberOf(picture);
}

void Recording::shrinkToFit()
{
    rows_.shrink_to_fit();
    pool_.shrink_to_fit();
}

void Recording::showFailure(std::string_view message)
{
    failure_ = std::string(message);
}

void Recording::noteFailureCause(const LoadError& cause)
{
    failureKind_ = cause.kind();
    failureCause_ = cause.what();
}

void Recording::acceptEmptyServer()
{
    if (!isEmptyServer())
        return;
    failure_.reset();
    failureKind_.reset();
    failureCause_.clear();
}

// Row and index aren't checked here. The view points into the pool and holds until the pool next
// changes.
std::string_view Recording::cell(std::size_t row, std::size_t index) const
{
    const Cell& c = rows_[row].cells[index];
    return std::string_view(pool_).substr(c.start, c.length);
}

std::string_view Recording::subItem(std::size_t row, std::size_t index) const
{
    if (index >= rows_[row].subItems || index + 1 >= kCells)
        return {};
    return cell(row, index + 1);
}

std::vector<std::string_view> Recording::names() const
{
    std::vector<std::string_view> result;
    result.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row)
        result.push_back(caption(row));
    return result;
}

void Recording::replay(RosterView& view, bool withFailure) const
{
    view.clearList();
    // A label that was never set is skipped, as in a load whose header broke off.
    for (std::size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i])
            view.setLabel(static_cast<HeaderLabel>(i + 1), *labels_[i]);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const RowHandle handle = view.addRow();
        view.setRowCaption(handle, caption(row));
        for (std::size_t i = 0; i < rows_[row].subItems; ++i)
            view.addSubItem(handle, subItem(row, i));
        view.setClassPicture(handle, classPicture(row));
        view.setRacePicture(handle, racePicture(row));
    }
    if (withFailure && failure_) {
        // The cause goes before the message, in the order LoadRoster uses.
        view.noteFailureCause(LoadError(failureCause_, failureKind_.value_or(LoadFailure::Other)));
        view.showFailure(*failure_);
    }
}

// A load that fails with a standard exception still returns a recording: LoadRoster catches it and
// notes it there.
Recording recordLoad(Document& document, std::string fileName)
{
    Recording recording(std::move(fileName));
    LoadRoster(recording, document);
    // The document is gone by now, so the copy costs less than the load's peak; the recording
    // may stay on screen for long.
    recording.shrinkToFit();
    recording.setModified(document.modified());
    return recording;
}

} // namespace roster
