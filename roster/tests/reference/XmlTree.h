#pragma once

#include "LoadError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roster {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

enum class NodeKind : std::uint8_t { Document, Element, Text, CData, Comment, ProcessingInstruction };

struct ElementName {
    std::string qualified; // "prefix:local", or just "local"
    std::string local;
    std::string prefix;
    std::string namespaceUri; // empty: in no namespace
};

// A compact, append-only document tree holding just what the roster lookups
// need. Nodes and character data live in chunks, so a large roster never needs
// one huge reallocation (a vector of nodes, doubling as it grows, raises the
// peak memory of a 100,000-player load by nearly a third), and dropping the
// tree frees a handful of blocks.
class XmlTree {
public:
    XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    XmlTree(XmlTree&&) noexcept = default;
    XmlTree& operator=(XmlTree&&) noexcept = default;
    ~XmlTree() = default;

    [[nodiscard]] static constexpr NodeId documentNode() { return 0; }

    // Building, in document order.
    [[nodiscard]] std::uint32_t internName(std::string_view prefix, std::string_view local,
                                           std::string_view namespaceUri);
    // Character data that arrives in pieces is gathered straight into the
    // tree's text blocks, then either becomes one text node or, when it turns
    // out to be blank, is dropped again. A string for each text instead would
    // cost half as much memory again and a seventh more time.
    void addPendingText(std::string_view piece);
    [[nodiscard]] std::string_view pendingText() const { return {textFree_, pendingSize_}; }
    void dropPendingText();
    // The pending text as a text node under `parent`.
    NodeId appendPendingText(NodeId parent);
    NodeId appendElement(NodeId parent, std::uint32_t name);
    // Text, CDATA, comment or processing instruction (the value is copied).
    NodeId appendCharacterNode(NodeId parent, NodeKind kind, std::string_view value);

    // Reading.
    [[nodiscard]] NodeKind kind(NodeId node) const { return at(node).kind; }
    // The name of an element; anything else has the empty name.
    [[nodiscard]] const ElementName& name(NodeId element) const
    {
        const Node& n = at(element);
        return n.kind == NodeKind::Element ? *names_[n.nameOrLength] : noName_;
    }
    // The characters of a text, CDATA, comment or processing instruction node;
    // empty for the others.
    [[nodiscard]] std::string_view value(NodeId node) const
    {
        const Node& n = at(node);
        if (!holdsText(n.kind))
            return {};
        const char* text = nullptr;
        std::memcpy(&text, n.link, sizeof text);
        return {text, n.nameOrLength};
    }
    [[nodiscard]] NodeId firstChild(NodeId node) const
    {
        const Node& n = at(node);
        return holdsText(n.kind) ? kNoNode : n.link[0];
    }
    [[nodiscard]] NodeId nextSibling(NodeId node) const { return at(node).nextSibling; }
    // A name by the index that findChildElement hands to its test.
    [[nodiscard]] const ElementName& nameAt(std::uint32_t index) const { return *names_[index]; }
    // The first child element of `parent` for whose name index `matches` is
    // true, or kNoNode: the lookups' inner loop, one node read per child.
    template <typename Matches>
    [[nodiscard]] NodeId findChildElement(NodeId parent, Matches&& matches) const
    {
        if (holdsText(at(parent).kind))
            return kNoNode;
        for (NodeId child = at(parent).link[0]; child != kNoNode;) {
            const Node& n = at(child);
            if (n.kind == NodeKind::Element && matches(n.nameOrLength))
                return child;
            child = n.nextSibling;
        }
        return kNoNode;
    }
    // The first element child of the document node, or kNoNode.
    [[nodiscard]] NodeId rootElement() const;

    [[nodiscard]] std::size_t nodeCount() const { return count_; }
    // The memory the tree has taken, for the parser's expansion limit: its
    // node chunks and text blocks as allocated, slack included, and an
    // estimate for each element name.
    [[nodiscard]] std::size_t bytesHeld() const
    {
        return chunks_.size() * sizeof(Node) * kChunkNodes + textCapacity_ + nameBytes_;
    }
    // The characters held, the pending text included.
    [[nodiscard]] std::size_t textBytes() const { return textBytes_ + pendingSize_; }

private:
    // Blocks from malloc, so that a long text that outgrows its block can grow
    // with realloc, which the C library does for a large block by remapping
    // its pages rather than copying them.
    struct FreeBlock {
        void operator()(char* block) const noexcept { std::free(block); }
    };
    using TextBlock = std::unique_ptr<char, FreeBlock>;

    // Twenty bytes a node, since a large roster is mostly nodes: an element
    // needs its children and its name, a character node its text and length,
    // never both. Separate fields would make it 32 bytes and half as much
    // memory again for a large roster.
    struct Node {
        // Elements and the document node: first and last child. Character
        // nodes: the bytes of the pointer to their text.
        std::uint32_t link[2] = {kNoNode, kNoNode};
        // Elements: the name's index. Character nodes: the text's length.
        std::uint32_t nameOrLength = 0;
        NodeId nextSibling = kNoNode;
        NodeKind kind = NodeKind::Document;
    };
    static_assert(sizeof(const char*) <= sizeof(Node::link));

    [[nodiscard]] static constexpr bool holdsText(NodeKind kind)
    {
        return kind != NodeKind::Element && kind != NodeKind::Document;
    }

    // Small enough that a tiny roster pays little for its first chunk.
    static constexpr unsigned kChunkBits = 12;
    static constexpr std::size_t kChunkNodes = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kTextBlock = std::size_t{1} << 20;

    [[nodiscard]] const Node& at(NodeId id) const { return chunks_[id >> kChunkBits][id & (kChunkNodes - 1)]; }
    [[nodiscard]] Node& at(NodeId id) { return chunks_[id >> kChunkBits][id & (kChunkNodes - 1)]; }
    [[noreturn]] static void fail(const char* why, LoadFailure kind = LoadFailure::Other);

    NodeId append(NodeId parent, const Node& node);
    void addChunk();
    const char* storeText(std::string_view value);
    char* addTextBlock(std::size_t size);
    void growPending(std::size_t more);
    void resizePendingBlock(std::size_t size);
    [[nodiscard]] bool pendingHasBlockToItself() const
    {
        return !textBlocks_.empty() && textFree_ == textBlocks_.back().get();
    }

    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0; // nodes the chunks hold
    std::vector<TextBlock> textBlocks_;
    std::size_t lastBlockSize_ = 0;
    std::size_t textCapacity_ = 0; // bytes of all text blocks
    char* textFree_ = nullptr;
    std::size_t textLeft_ = 0;
    std::size_t textBytes_ = 0;
    std::size_t nameBytes_ = 0;
    std::size_t pendingSize_ = 0; // bytes of pending text at textFree_
    std::vector<std::unique_ptr<ElementName>> names_; // stable references while names are added
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    ElementName noName_;
};

} // namespace roster
