/*
 * Keeps names end to end in text_, with one start and length per row in spans_, so a row is
 * appended first and named afterwards.
 */
#include "LoadedNames.h"

void LoadedNames::clear()
{
    text_.clear();
    spans_.clear();
}

void LoadedNames::append()
{
    spans_.push_back({text_.size(), 0});
}

void LoadedNames::set(std::size_t row, std::string_view name)
{
    // The span is taken before the text grows: "Ada" then "Bo" give {0, 3} and {3, 2}. Naming a
    // row again leaves its old bytes unused in text_.
    spans_.at(row) = {text_.size(), name.size()};
    text_.append(name);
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

std::size_t LoadedNames::find(std::string_view name) const
{
    for (std::size_t row = 0; row < spans_.size(); ++row)
        if ((*this)[row] == name)
            return row;
    return spans_.size();
}

bool LoadedNames::sameAs(const LoadedNames& other) const
{
    return spans_ == other.spans_ && text_ == other.text_;
}

void LoadedNames::swap(LoadedNames& other) noexcept
{
    text_.swap(other.text_);
    spans_.swap(other.spans_);
}
