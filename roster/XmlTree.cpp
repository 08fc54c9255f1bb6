#include "XmlTree.h"

#include "LoadError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace roster {

XmlTree::XmlTree()
{
    append(kNoNode, Node{});
}

std::uint32_t XmlTree::internName(std::string_view prefix, std::string_view local, std::string_view namespaceUri)
{
    std::string key;
    key.reserve(prefix.size() + local.size() + namespaceUri.size() + 2);
    key.append(prefix).append(1, '\0').append(local).append(1, '\0').append(namespaceUri);
    if (auto found = nameIndex_.find(key); found != nameIndex_.end())
        return found->second;

    ElementName name;
    name.local = std::string(local);
    name.prefix = std::string(prefix);
    name.namespaceUri = std::string(namespaceUri);
    name.qualified = prefix.empty() ? name.local : name.prefix + ':' + name.local;
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back(std::make_unique<ElementName>(std::move(name)));
    nameIndex_.emplace(std::move(key), id);
    return id;
}

NodeId XmlTree::rootElement() const
{
    for (NodeId child = firstChild(documentNode()); child != kNoNode; child = nextSibling(child))
        if (kind(child) == NodeKind::Element)
            return child;
    return kNoNode;
}

void XmlTree::fail(const char* why)
{
    throw LoadError(why);
}

void XmlTree::addChunk()
{
    chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
    capacity_ += kChunkNodes;
}

const char* XmlTree::storeTextInNewBlock(std::string_view value)
{
    textBytes_ += value.size();
    if (value.size() > kTextBlock / 4) {
        // A long value gets a block of its own rather than wasting the rest of the current one.
        auto block = std::make_unique_for_overwrite<char[]>(value.size());
        std::memcpy(block.get(), value.data(), value.size());
        textBlocks_.push_back(std::move(block));
        return textBlocks_.back().get();
    }
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlock));
    textFree_ = textBlocks_.back().get();
    textLeft_ = kTextBlock;
    std::memcpy(textFree_, value.data(), value.size());
    textFree_ += value.size();
    textLeft_ -= value.size();
    return textFree_ - value.size();
}

void XmlTree::movePendingToNewBlock(std::size_t more)
{
    if (more > SIZE_MAX / 4 - pendingSize_)
        fail("character data too long");
    // Room for the pending text, the new piece and as much again, so a long
    // text that arrives in many pieces is copied a bounded number of times.
    const std::size_t size = std::max(kTextBlock, 2 * (pendingSize_ + more));
    auto block = std::make_unique_for_overwrite<char[]>(size);
    if (pendingSize_)
        std::memcpy(block.get(), textFree_, pendingSize_);
    textBlocks_.push_back(std::move(block));
    textFree_ = textBlocks_.back().get();
    textLeft_ = size;
}

} // namespace roster
