#pragma once

#include <libxml/xmlstring.h>
// After xmlstring.h: dict.h of libxml2 2.9 uses xmlChar without declaring it.
#include <libxml/dict.h>

#include <cstddef>
#include <string_view>

namespace roster {

// The character data that the parser hands over whole, as opposed to text, which comes in pieces.
enum class SaxNode { CData, Comment, ProcessingInstruction };

// What the parser's events go to, in document order. Any call may throw LoadError, which stops
// the parse and becomes its outcome.
class SaxSink {
public:
    SaxSink() = default;
    SaxSink(const SaxSink&) = delete;
    SaxSink& operator=(const SaxSink&) = delete;
    virtual ~SaxSink() = default;

    // Before the first event: the dictionary the parser keeps element names in, so that a sink
    // can look up the names it cares about once and compare pointers.
    virtual void useDictionary(xmlDictPtr dictionary) { static_cast<void>(dictionary); }

    // The names are the parser's dictionary strings, alive until the parse ends; prefix and URI
    // may be null.
    virtual void startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) = 0;
    virtual void endElement() = 0;
    // Text, in as many pieces as the parser likes.
    virtual void characters(std::string_view piece) = 0;
    virtual void node(SaxNode kind, std::string_view value) = 0;
    virtual void addBytesRead(std::size_t n) = 0;
    // Memory the parser takes for a declaration of the internal subset (an entity, an attribute
    // list, an element type), which a file can repeat as it can repeat elements.
    virtual void addDeclaration(std::size_t bytes) = 0;
};

} // namespace roster
