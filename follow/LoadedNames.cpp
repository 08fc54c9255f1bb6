/*
 * Gathers names into one string and finds each again by its start and length there. Both public
 * assigns hand a lookup to the private template, which calls it twice per row, first to measure
 * and then to copy. Views handed out point into that string, so they last until the next assign or
 * clear.
 */
#include "LoadedNames.h"

#include "RosterChanges.h"

#include <stdexcept>

namespace follow {

void LoadedNames::clear()
{
    text_.clear();
    text_.shrink_to_fit();
    spans_.clear();
    spans_.shrink_to_fit();
}

template <typename NameOf>
void LoadedNames::assign(std::size_t count, NameOf nameOf)
{
    // The old text goes before the new is read, so the names passed in must not be views into this
    // object.
    clear();
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += nameOf(i).size();
    // Checked before anything is stored, since starts and lengths are narrowed to 32 bits below;
    // after the throw the object is empty.
    if (total > UINT32_MAX)
        throw std::length_error("names too long to keep");
    text_.reserve(total);
    spans_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = nameOf(i);
        spans_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
        text_.append(name);
    }
}

void LoadedNames::assign(const std::vector<std::string_view>& names)
{
    assign(names.size(), [&names](std::size_t i) { return names[i]; });
}

void LoadedNames::assign(RowNames names, const std::vector<std::size_t>& rows)
{
    assign(rows.size(), [&names, &rows](std::size_t i) { return names[rows[i]]; });
}

std::string_view LoadedNames::operator[](std::size_t row) const
{
    const Span& span = spans_[row];
    return std::string_view(text_).substr(span.start, span.length);
}

std::vector<std::string_view> LoadedNames::views() const
{
    std::vector<std::string_view> result;
    result.reserve(spans_.size());
    for (std::size_t row = 0; row < spans_.size(); ++row)
        result.push_back((*this)[row]);
    return result;
}

} // namespace follow
