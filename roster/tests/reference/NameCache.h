#pragma once

#include "XmlTree.h"

#include <libxml/xmlstring.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace roster {

// Turns an element's name, as the parser hands it over, into the tree's name
// index. The parser gives out names from its dictionary, so equal names arrive
// as equal pointers, and a map keyed by the pointers answers each element
// without building and hashing the name's strings as the tree's own index
// must (a seventh of the load's time for a large roster).
class NameCache {
public:
    [[nodiscard]] std::uint32_t nameId(XmlTree& tree, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri);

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
    std::unordered_map<Key, std::uint32_t, KeyHash> ids_;
};

} // namespace roster
