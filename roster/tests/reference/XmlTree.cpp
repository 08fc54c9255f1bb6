#include "XmlTree.h"

#include "LoadError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace roster {

namespace {

// What a new name costs beyond its characters: the tree's record and index
// entry, the parser's name cache and dictionary entry. Only a document of
// thousands of distinct names notices.
constexpr std::size_t kNameOverhead = 256;

} // namespace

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
    nameBytes_ += kNameOverhead + 2 * (key.size() + name.qualified.size());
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

void XmlTree::addPendingText(std::string_view piece)
{
    if (piece.empty())
        return;
    if (piece.size() > textLeft_ - pendingSize_)
        growPending(piece.size());
    std::memcpy(textFree_ + pendingSize_, piece.data(), piece.size());
    pendingSize_ += piece.size();
}

NodeId XmlTree::appendPendingText(NodeId parent)
{
    if (pendingSize_ > UINT32_MAX)
        fail("character data too long", LoadFailure::TooLarge);
    // A long text that grew a block of its own gives back the block's slack.
    if (pendingSize_ > kTextBlock)
        resizePendingBlock(pendingSize_);
    Node node;
    node.kind = NodeKind::Text;
    const char* text = pendingSize_ ? textFree_ : "";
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
        fail("character data too long", LoadFailure::TooLarge);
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
    if (count_ >= kNoNode)
        fail("too many nodes", LoadFailure::TooLarge);
    if (parent != kNoNode && holdsText(at(parent).kind))
        fail("only elements hold children");
    if (count_ == capacity_)
        addChunk();
    const auto id = static_cast<NodeId>(count_++);
    at(id) = node;
    if (parent != kNoNode) {
        Node& p = at(parent);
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
        if (value.size() > kTextBlock / 4) {
            // A long value gets a block of its own rather than wasting the rest of the current one.
            // The current block stays last, where later text goes.
            TextBlock block(static_cast<char*>(std::malloc(value.size())));
            if (!block)
                throw LoadError("out of memory for the document's text", LoadFailure::TooLarge);
            std::memcpy(block.get(), value.data(), value.size());
            textCapacity_ += value.size();
            const char* stored = block.get();
            textBlocks_.insert(textBlocks_.empty() ? textBlocks_.end() : textBlocks_.end() - 1, std::move(block));
            return stored;
        }
        textFree_ = addTextBlock(kTextBlock);
        textLeft_ = kTextBlock;
    }
    char* stored = textFree_;
    std::memcpy(stored, value.data(), value.size());
    textFree_ += value.size();
    textLeft_ -= value.size();
    return stored;
}

void XmlTree::dropPendingText()
{
    // Blank text long enough to have grown a block keeps only an ordinary one.
    if (pendingSize_ > kTextBlock)
        resizePendingBlock(kTextBlock);
    pendingSize_ = 0;
}

void XmlTree::resizePendingBlock(std::size_t size)
{
    if (!pendingHasBlockToItself() || lastBlockSize_ <= size)
        return;
    // Shrinking in place never fails in practice; if it does, the slack stays.
    char* shrunk = static_cast<char*>(std::realloc(textBlocks_.back().get(), size));
    if (!shrunk)
        return;
    static_cast<void>(textBlocks_.back().release());
    textBlocks_.back().reset(shrunk);
    textCapacity_ -= lastBlockSize_ - size;
    lastBlockSize_ = size;
    textFree_ = shrunk;
    textLeft_ = size;
}

char* XmlTree::addTextBlock(std::size_t size)
{
    TextBlock block(static_cast<char*>(std::malloc(size)));
    if (!block)
        throw LoadError("out of memory for the document's text", LoadFailure::TooLarge);
    char* start = block.get();
    textBlocks_.push_back(std::move(block));
    textCapacity_ += size;
    lastBlockSize_ = size;
    return start;
}

void XmlTree::fail(const char* why, LoadFailure kind)
{
    throw LoadError(why, kind);
}

void XmlTree::addChunk()
{
    chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
    capacity_ += kChunkNodes;
}

void XmlTree::growPending(std::size_t more)
{
    if (more > SIZE_MAX / 4 - pendingSize_)
        fail("character data too long", LoadFailure::TooLarge);
    // Half as much room again as the text needs: a long text that arrives in
    // many pieces grows a bounded number of times and wastes at most a third.
    const std::size_t needed = pendingSize_ + more;
    const std::size_t size = std::max(kTextBlock, needed + needed / 2);
    if (pendingHasBlockToItself()) {
        // Nothing else points into the block, so it may move.
        char* grown = static_cast<char*>(std::realloc(textBlocks_.back().get(), size));
        if (!grown)
            throw LoadError("out of memory for the document's text", LoadFailure::TooLarge);
        static_cast<void>(textBlocks_.back().release());
        textBlocks_.back().reset(grown);
        textCapacity_ += size - lastBlockSize_;
        lastBlockSize_ = size;
        textFree_ = grown;
        textLeft_ = size;
        return;
    }
    const char* pending = textFree_;
    char* block = addTextBlock(size);
    if (pendingSize_)
        std::memcpy(block, pending, pendingSize_);
    textFree_ = block;
    textLeft_ = size;
}

} // namespace roster
