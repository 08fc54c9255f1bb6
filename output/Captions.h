#pragma once

#include "LoadResult.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace present {

// What the window shows when a load fails. Every cause shows the same text: a missing file, a
// broken document and a bad number all end the load alike.
inline constexpr std::string_view kFailureMessage = "Nepodařilo se načíst online hráče!";

// What stands before each header field on its label; the player count stands alone.
inline constexpr std::array<std::string_view, roster::kHeaderFields> kLabelPrefixes{
    "Název Serveru: ", "Vlastník Serveru: ", "Maximální počet hráčů: ", ""};

using Captions = std::array<std::optional<std::string>, roster::kHeaderFields>;

// The four labels' texts as a load sets them; a label the load didn't reach is empty and keeps
// its text from before on screen.
[[nodiscard]] inline Captions labelCaptions(const roster::LoadResult& load)
{
    Captions captions;
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (const std::optional<std::string>& value = load.header()[i])
            captions[i] = std::string(kLabelPrefixes[i]) + *value;
    return captions;
}

// The captions of `load` over those shown before it.
inline void showOver(Captions& shown, const roster::LoadResult& load)
{
    Captions reached = labelCaptions(load);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (reached[i])
            shown[i] = std::move(reached[i]);
}

} // namespace present
