#include "XmlParser.h"

#include "LibxmlGlobals.h"
#include "LoadError.h"
#include "PeekedSource.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace roster {

namespace {

std::string_view chars(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string_view chars(const xmlChar* text, int length)
{
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

// Where the parser first found the document not well-formed.
struct ParseErrorPlace {
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;
};

// What one parse shares with its callbacks. The callbacks come from C, so no
// exception may leave them: the first failure stops the parser and is kept here.
struct ParseState : SaxTarget {
    ParseState(ByteSource& input, SaxSink& to) : SaxTarget{&to, false}, source(input) {}

    ByteSource& source;
    xmlParserCtxtPtr context = nullptr;
    std::optional<LoadError> failure;
    std::optional<ParseErrorPlace> firstError;
    // libxml2 2.9 and 2.12 stop at one of their limits ("Huge input lookup",
    // out of memory) without marking the document not well-formed: what was
    // parsed until then would pass for the whole document.
    bool fatalError = false;

    void fail(xmlParserCtxtPtr parser, LoadError why)
    {
        failure = std::move(why);
        failed = true;
        if (parser && parser != context)
            xmlStopParser(parser);
        if (context)
            xmlStopParser(context);
    }
};

ParseState* stateOf(void* ctx)
{
    SaxTarget* target = targetOf(ctx);
    return target ? static_cast<ParseState*>(target) : nullptr;
}

// libxml2's own SAX2 handlers, which keep the internal subset, need the parser
// context as their user data; the parse rides along in _private, which the
// parser also hands on to the contexts it makes for entity content.
template <typename F>
void guarded(void* ctx, F&& f)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    ParseState* state = stateOf(ctx);
    if (!state || state->failed)
        return;
    try {
        f(*state->sink);
    } catch (...) {
        failFromCallback(parser);
    }
}

std::size_t length(const xmlChar* text)
{
    return chars(text).size();
}

// What the parser keeps for one declaration besides its strings: its record
// and the hash table entry that finds it.
constexpr std::size_t kDeclarationOverhead = 256;

void chargeDeclaration(void* ctx, std::size_t stringBytes)
{
    guarded(ctx, [&](SaxSink& b) { b.addDeclaration(kDeclarationOverhead + 2 * stringBytes); });
}

// Keeps the first error, not the last: after a mismatched tag the parser goes
// on to complain about the end of the document as well.
void keepFirstError(void* ctx, LibxmlGlobals::ErrorArg error)
{
    ParseState* state = stateOf(ctx);
    if (!state || !error || error->level < XML_ERR_ERROR)
        return;
    if (error->level == XML_ERR_FATAL)
        state->fatalError = true;
    if (state->firstError)
        return;
    std::string message = error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    state->firstError = ParseErrorPlace{error->code, error->line, error->int2, std::move(message)};
}

// The parser's own limits on entity expansion and on memory: the document
// is too large for the file, not badly written.
bool isParserLimit(int code)
{
    if (code == XML_ERR_ENTITY_LOOP || code == XML_ERR_NO_MEMORY)
        return true;
#if LIBXML_VERSION >= 21300
    if (code == XML_ERR_RESOURCE_LIMIT)
        return true;
#endif
    return false;
}

// "not well-formed XML at line 3, column 7: Opening and ending tag mismatch: …"
LoadError parseFailure(const std::optional<ParseErrorPlace>& place)
{
    const bool limit = place && isParserLimit(place->code);
    std::string text = limit ? "document expands far beyond the file" : "not well-formed XML";
    if (place && place->line > 0) {
        text += " at line " + std::to_string(place->line);
        if (place->column > 0)
            text += ", column " + std::to_string(place->column);
    }
    if (place && !place->message.empty())
        text += ": " + place->message;
    FailureDetail detail;
    if (place && place->line > 0)
        detail.line = place->line;
    return LoadError(text, limit ? LoadFailure::TooLarge : LoadFailure::NotWellFormed, detail);
}

xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

xmlSAXHandler makeHandler(const HotHandlers& hot)
{
    xmlSAXHandler handler{};
    // Start from libxml2's own SAX2 handlers so that the internal subset, its
    // entity declarations and their expansion work as usual; everything that
    // would build libxml2's tree or reach outside the file is replaced.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = hot.startElement;
    handler.endElementNs = hot.endElement;
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.characters = hot.characters;
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = [](void* ctx, const xmlChar* text, int length) {
        guarded(ctx, [&](SaxSink& b) { b.node(SaxNode::CData, chars(text, length)); });
    };
    handler.comment = [](void* ctx, const xmlChar* text) {
        guarded(ctx, [&](SaxSink& b) { b.node(SaxNode::Comment, chars(text)); });
    };
    handler.processingInstruction = [](void* ctx, const xmlChar*, const xmlChar* data) {
        guarded(ctx, [&](SaxSink& b) { b.node(SaxNode::ProcessingInstruction, chars(data)); });
    };
    handler.entityDecl = [](void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                            const xmlChar* systemId, xmlChar* content) {
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        chargeDeclaration(ctx, length(name) + length(publicId) + length(systemId) + length(content));
    };
    handler.attributeDecl = [](void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                               const xmlChar* defaultValue, xmlEnumerationPtr values) {
        xmlSAX2AttributeDecl(ctx, element, name, type, def, defaultValue, values);
        chargeDeclaration(ctx, length(element) + length(name) + length(defaultValue));
    };
    handler.elementDecl = [](void* ctx, const xmlChar* name, int type, xmlElementContentPtr content) {
        xmlSAX2ElementDecl(ctx, name, type, content);
        chargeDeclaration(ctx, length(name));
    };
    handler.notationDecl = [](void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId) {
        xmlSAX2NotationDecl(ctx, name, publicId, systemId);
        chargeDeclaration(ctx, length(name) + length(publicId) + length(systemId));
    };
    handler.unparsedEntityDecl = [](void* ctx, const xmlChar* name, const xmlChar* publicId,
                                    const xmlChar* systemId, const xmlChar* notation) {
        xmlSAX2UnparsedEntityDecl(ctx, name, publicId, systemId, notation);
        chargeDeclaration(ctx, length(name) + length(publicId) + length(systemId) + length(notation));
    };
    handler.reference = nullptr;
    handler.resolveEntity = refuseEntity;
    handler.externalSubset = nullptr;
    handler.warning = LibxmlGlobals::silentError;
    handler.error = LibxmlGlobals::silentError;
    handler.fatalError = LibxmlGlobals::silentError;
    handler.serror = keepFirstError;
    return handler;
}

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const
    {
        // The SAX2 prolog handlers keep the DTD in a document of their own.
        if (ctxt->myDoc)
            xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt);
    }
};
using Context = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// The parser pulls its input through the callback, in its own pace, so that
// memory for the input stays small whatever the file's size.
int readInput(void* ctx, char* buffer, int length)
{
    auto& state = *static_cast<ParseState*>(ctx);
    const int n = state.source.read(buffer, length);
    if (n > 0)
        state.sink->addBytesRead(static_cast<std::size_t>(n));
    return n;
}

int closeInput(void*)
{
    return 0;
}

} // namespace

void failFromCallback(void* ctx) noexcept
{
    ParseState* state = stateOf(ctx);
    if (!state)
        return;
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    try {
        throw;
    } catch (const LoadError& e) {
        state->fail(parser, e);
    } catch (const std::bad_alloc&) {
        state->fail(parser, LoadError("out of memory", LoadFailure::TooLarge));
    } catch (const std::exception& e) {
        state->fail(parser, LoadError(e.what()));
    } catch (...) {
        state->fail(parser, LoadError("an unknown failure"));
    }
}

void parseXml(ByteSource& source, SaxSink& sink, const HotHandlers& hot)
{
    LibxmlGlobals::ensure();
    xmlSAXHandler handler = makeHandler(hot);
    PeekedSource peeked(source);
    ParseState state(peeked, sink);

    Context context(xmlCreateIOParserCtxt(&handler, nullptr, readInput, closeInput, &state, XML_CHAR_ENCODING_NONE));
    if (!context)
        throw LoadError("cannot create the XML parser");
    state.context = context.get();
    context->_private = static_cast<SaxTarget*>(&state);
    // Without XML_PARSE_DTDLOAD and XML_PARSE_DTDVALID the parser neither
    // loads an external subset nor validates.
    int options = XML_PARSE_NONET | XML_PARSE_NOENT;
    // A byte-order mark settles the encoding. Left alone, the parser would
    // switch to whatever the declaration names after it and garble the text.
    if (peeked.startsWithByteOrderMark())
        options |= XML_PARSE_IGNORE_ENC;
    if (xmlCtxtUseOptions(context.get(), options) != 0)
        throw LoadError("the XML parser refuses its options");

    if (context->dict)
        sink.useDictionary(context->dict);
    const int result = xmlParseDocument(context.get());
    if (state.failure)
        throw *state.failure;
    if (result != 0 || !context->wellFormed || !context->nsWellFormed || state.fatalError)
        throw parseFailure(state.firstError);
    // After the root the parser takes a NUL byte for the end of the input and
    // ignores whatever follows it; bytes left over mean a file that isn't XML.
    const xmlParserInputPtr input = context->input;
    if (input && input->cur && input->end && input->cur < input->end)
        throw LoadError("not well-formed XML: bytes after the document", LoadFailure::NotWellFormed);
}

} // namespace roster
