#pragma once

#include "XmlTree.h"

#include <libxml/xmlstring.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace roster {

// Turns an element's name, as the parser hands it over, into the tree's name
// index. The parser gives out names from its dictionary, so equal names arrive
// as equal pointers and the pointers make a cheap key. A roster uses a dozen
// names over and over; a small direct-mapped cache answers nearly every
// element before the hash map has to, and the map before the tree's own index.
class NameCache {
public:
    [[nodiscard]] std::uint32_t nameId(XmlTree& tree, const xmlChar* local, const xmlChar* prefix,
                                       const xmlChar* uri);

private:
    struct Key {
        const xmlChar* local;
        const xmlChar* prefix;
        const xmlChar* uri;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Slot {
        Key key{};
        std::uint32_t id = 0;
        bool valid = false;
    };
    static constexpr std::size_t kSlots = 64;

    std::unordered_map<Key, std::uint32_t, KeyHash> ids_;
    std::array<Slot, kSlots> slots_{};
};

} // namespace roster
