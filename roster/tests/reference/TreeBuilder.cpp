#include "TreeBuilder.h"

#include "LoadError.h"

#include <algorithm>
#include <utility>

namespace roster {

namespace {

// Far deeper than any roster, shallow enough that no recursive walk anywhere
// can run out of stack.
constexpr std::size_t kMaxDepth = 256;

bool isXmlSpaceOnly(std::string_view text)
{
    // Compared one by one: string_view::find_first_not_of, which looks every
    // character up in the set of four, makes a large roster's load a tenth slower.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

void TreeBuilder::startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
{
    flushText();
    if (open_.size() > kMaxDepth)
        throw LoadError("elements nested too deeply", LoadFailure::TooLarge);
    const NodeId element = tree_.appendElement(open_.back(), names_.nameId(tree_, local, prefix, uri));
    open_.push_back(element);
    checkBudget();
}

void TreeBuilder::endElement()
{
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

void TreeBuilder::node(SaxNode kind, std::string_view value)
{
    characterNode(kind == SaxNode::CData     ? NodeKind::CData
                  : kind == SaxNode::Comment ? NodeKind::Comment
                                             : NodeKind::ProcessingInstruction,
                  value);
}

void TreeBuilder::addDeclaration(std::size_t bytes)
{
    declarationBytes_ += bytes;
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
    if (!budget_.allows(tree_.bytesHeld() + declarationBytes_, tree_.textBytes()))
        throw LoadError("document expands far beyond the file", LoadFailure::TooLarge);
}

} // namespace roster
