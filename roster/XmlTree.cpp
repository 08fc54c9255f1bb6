/*
 * Stores a document as nodes in chunks, linked by ids, with their texts in separate blocks and
 * element names interned once. Pending text sits at textFree_, in the unused part of the current
 * block, and pendingSize_ alone tells its length. Appending it as a node just moves the cursor
 * past it, while dropping it leaves the space for reuse. Until one of these happens, storeText
 * refuses to run, as it would write over the pending bytes.
 */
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
    // The NUL separators keep different splits apart: prefix "a" with local "bc" and prefix "ab"
    // with local "c" would otherwise share a key.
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
    // Comments and processing instructions may stand before the root element, so the first child
    // isn't always it.
    for (NodeId child = firstChild(documentNode()); child != kNoNode; child = nextSibling(child))
        if (kind(child) == NodeKind::Element)
            return child;
    return kNoNode;
}

void XmlTree::addPendingText(std::string_view piece)
{
    if (piece.empty())
        return;
    // Pending text always fits in textLeft_, so the subtraction can't wrap.
    if (piece.size() > textLeft_ - pendingSize_)
        movePendingToNewBlock(piece.size());
    std::memcpy(textFree_ + pendingSize_, piece.data(), piece.size());
    pendingSize_ += piece.size();
}

NodeId XmlTree::appendPendingText(NodeId parent)
{
    if (pendingSize_ > UINT32_MAX)
        fail("character data too long");
    Node node;
    node.kind = NodeKind::Text;
    const char* text = pendingSize_ ? textFree_ : "";
    // A text node keeps its pointer in the bytes where an element keeps its child ids, which is
    // why append refuses such a node as a parent.
    std::memcpy(node.link, &text, sizeof text);
    node.nameOrLength = static_cast<std::uint32_t>(pendingSize_);
    textFree_ += pendingSize_;
    textLeft_ -= pendingSize_;
    textBytes_ += pendingSize_;
    pendingSize_ = 0;
    return append(parent, node);
}

NodeId XmlTree::appendElement(NodeId parent, std::uint32_t name)
{
    if (name >= names_.size())
        fail("unknown element name");
    Node node;
    node.kind = NodeKind::Element;
    node.nameOrLength = name;
    return append(parent, node);
}

NodeId XmlTree::appendCharacterNode(NodeId parent, NodeKind kind, std::string_view value)
{
    if (value.size() > UINT32_MAX)
        fail("character data too long");
    if (!holdsText(kind))
        fail("not a kind of character node");
    Node node;
    node.kind = kind;
    const char* text = storeText(value);
    std::memcpy(node.link, &text, sizeof text);
    node.nameOrLength = static_cast<std::uint32_t>(value.size());
    return append(parent, node);
}

NodeId XmlTree::append(NodeId parent, const Node& node)
{
    // Ids stop short of kNoNode, which has to keep meaning "none".
    if (count_ >= kNoNode)
        fail("too many nodes");
    if (parent != kNoNode && holdsText(at(parent).kind))
        fail("only elements hold children");
    if (count_ == capacity_)
        addChunk();
    const auto id = static_cast<NodeId>(count_++);
    at(id) = node;
    if (parent != kNoNode) {
        Node& p = at(parent);
        // link[0] is the first child and link[1] the last, so appending needs no walk along the
        // siblings. Children 5, then 8: link becomes 5, 5, then 5, 8, and node 5 gets 8 as its
        // next sibling.
        if (p.link[1] == kNoNode)
            p.link[0] = id;
        else
            at(p.link[1]).nextSibling = id;
        p.link[1] = id;
    }
    return id;
}

const char* XmlTree::storeText(std::string_view value)
{
    if (pendingSize_)
        fail("character data stored while a text is pending");
    if (value.empty())
        return "";
    textBytes_ += value.size();
    if (value.size() > textLeft_) {
        // The cursor stays in the current block here, so later short values still fill it.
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
    }
    char* stored = textFree_;
    std::memcpy(stored, value.data(), value.size());
    textFree_ += value.size();
    textLeft_ -= value.size();
    return stored;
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

void XmlTree::movePendingToNewBlock(std::size_t more)
{
    // Bounds the sum to a quarter of SIZE_MAX, so that doubling it below can't overflow.
    if (more > SIZE_MAX / 4 - pendingSize_)
        fail("character data too long");
    // Room for the pending text, the new piece and as much again, so a long
    // text that arrives in many pieces is copied a bounded number of times.
    const std::size_t size = std::max(kTextBlock, 2 * (pendingSize_ + more));
    auto block = std::make_unique_for_overwrite<char[]>(size);
    if (pendingSize_)
        std::memcpy(block.get(), textFree_, pendingSize_);
    // The old block stays in the list, since earlier nodes may point into it; only its unused tail
    // is given up.
    textBlocks_.push_back(std::move(block));
    textFree_ = textBlocks_.back().get();
    textLeft_ = size;
}

} // namespace roster
