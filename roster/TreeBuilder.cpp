/*
 * Turns parser events into an XmlTree, with open_ as the stack whose top takes the next child.
 * Pieces of character data gather as pending text in the tree until a tag, a character node or
 * finish flushes them into one text node, or drops them if they are only XML whitespace.
 */
#include "TreeBuilder.h"

#include "LoadError.h"

#include <array>
#include <utility>

namespace roster {

namespace {

// Far deeper than any roster, shallow enough that no recursive walk anywhere
// can run out of stack.
constexpr std::size_t kMaxDepth = 256;

constexpr std::array<bool, 256> kXmlSpace = [] {
    std::array<bool, 256> table{};
    table[' '] = table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}();

bool isXmlSpaceOnly(std::string_view text)
{
    // By table: the indentation between all the elements of a roster passes through here.
    for (const char c : text)
        if (!kXmlSpace[static_cast<unsigned char>(c)])
            return false;
    return true;
}

} // namespace

void TreeBuilder::startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
{
    flushText();
    // The size includes the bottom entry that endElement never pops: with 256 elements open above
    // it the size is 257, and one more throws.
    if (open_.size() > kMaxDepth)
        throw LoadError("elements nested too deeply");
    const NodeId element = tree_.appendElement(open_.back(), names_.nameId(tree_, local, prefix, uri));
    open_.push_back(element);
    checkBudget();
}

void TreeBuilder::endElement()
{
    // Before the pop, so that the text lands in the element being closed.
    flushText();
    if (open_.size() > 1)
        open_.pop_back();
}

void TreeBuilder::characters(std::string_view piece)
{
    tree_.addPendingText(piece);
    checkBudget();
}

void TreeBuilder::characterNode(NodeKind kind, std::string_view value)
{
    flushText();
    tree_.appendCharacterNode(open_.back(), kind, value);
    checkBudget();
}

XmlTree TreeBuilder::finish()
{
    flushText();
    return std::move(tree_);
}

void TreeBuilder::flushText()
{
    const std::string_view pending = tree_.pendingText();
    if (pending.empty())
        return;
    if (isXmlSpaceOnly(pending))
        tree_.dropPendingText();
    else
        tree_.appendPendingText(open_.back());
}

void TreeBuilder::checkBudget() const
{
    // Pending text counts too, or one endless text would grow unchecked until its flush.
    if (!budget_.allows(tree_.bytesHeld() + tree_.pendingText().size()))
        throw LoadError("document expands far beyond the file");
}

} // namespace roster
