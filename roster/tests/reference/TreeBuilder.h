#pragma once

#include "ExpansionBudget.h"
#include "NameCache.h"
#include "SaxSink.h"
#include "XmlTree.h"

#include <libxml/xmlstring.h>

#include <string_view>
#include <vector>

namespace roster {

// Grows an XmlTree from the parser's events, in document order. Text of white
// space only is dropped; adjacent character data forms one text node. Every
// call throws LoadError when the elements nest too deeply or the tree outgrows
// its expansion budget.
class TreeBuilder final : public SaxSink {
public:
    TreeBuilder() = default;
    explicit TreeBuilder(const BudgetLimits& limits) : budget_(limits) {}

    // The names are the parser's dictionary strings; prefix and URI may be null.
    void startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) override;
    void endElement() override;
    void characters(std::string_view piece) override;
    void node(SaxNode kind, std::string_view value) override;
    // A CDATA section, comment or processing instruction.
    void characterNode(NodeKind kind, std::string_view value);
    void addBytesRead(std::size_t n) override { budget_.addBytesRead(n); }
    // Memory the parser takes for a declaration of the internal subset (an
    // entity, an attribute list, an element type), which a file can repeat as
    // it can repeat elements.
    void addDeclaration(std::size_t bytes) override;
    // Ends the last text and hands the tree over.
    [[nodiscard]] XmlTree finish();

private:
    void flushText();
    void checkBudget() const;

    XmlTree tree_;
    ExpansionBudget budget_;
    std::size_t declarationBytes_ = 0;
    NameCache names_;
    std::vector<NodeId> open_{XmlTree::documentNode()};
};

} // namespace roster
