#include "NameCache.h"

#include <string_view>

namespace roster {

namespace {

std::string_view chars(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

} // namespace

std::size_t NameCache::KeyHash::operator()(const Key& k) const
{
    // The dictionary packs its strings without alignment, so every bit of the
    // pointers counts; the multiplication mixes them into the top.
    auto bits = [](const xmlChar* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
    const std::uint64_t mixed = (bits(k.local) ^ (bits(k.prefix) * 31) ^ (bits(k.uri) * 1009)) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(mixed >> 32);
}

std::uint32_t NameCache::nameId(XmlTree& tree, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
{
    const Key key{local, prefix, uri};
    if (auto found = ids_.find(key); found != ids_.end())
        return found->second;
    const std::uint32_t id = tree.internName(chars(prefix), chars(local), chars(uri));
    ids_.emplace(key, id);
    return id;
}

} // namespace roster
