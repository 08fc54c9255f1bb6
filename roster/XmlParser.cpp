#include "XmlParser.h"

#include "FileSource.h"
#include "LibxmlGlobals.h"
#include "LoadError.h"
#include "MemorySource.h"
#include "PeekedSource.h"
#include "TreeBuilder.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <exception>
#include <memory>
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

// What one parse shares with its callbacks. The callbacks come from C, so no
// exception may leave them: the first failure stops the parser and is kept here.
struct ParseState {
    ByteSource& source;
    TreeBuilder builder;
    xmlParserCtxtPtr context = nullptr;
    std::string failure;

    void fail(xmlParserCtxtPtr parser, std::string why)
    {
        failure = why.empty() ? "parse stopped" : std::move(why);
        if (parser && parser != context)
            xmlStopParser(parser);
        if (context)
            xmlStopParser(context);
    }
};

// libxml2's own SAX2 handlers, which keep the internal subset, need the parser
// context as their user data; the parse rides along in _private, which the
// parser also hands on to the contexts it makes for entity content.
template <typename F>
void guarded(void* ctx, F&& f)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = parser ? static_cast<ParseState*>(parser->_private) : nullptr;
    if (!state || !state->failure.empty())
        return;
    try {
        f(state->builder);
    } catch (const std::exception& e) {
        state->fail(parser, e.what());
    }
}

xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

xmlSAXHandler makeHandler()
{
    xmlSAXHandler handler{};
    // Start from libxml2's own SAX2 handlers so that the internal subset, its
    // entity declarations and their expansion work as usual; everything that
    // would build libxml2's tree or reach outside the file is replaced.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = [](void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
                                const xmlChar**, int, int, const xmlChar**) {
        guarded(ctx, [&](TreeBuilder& b) { b.startElement(local, prefix, uri); });
    };
    handler.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        guarded(ctx, [](TreeBuilder& b) { b.endElement(); });
    };
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.characters = [](void* ctx, const xmlChar* text, int length) {
        guarded(ctx, [&](TreeBuilder& b) { b.characters(chars(text, length)); });
    };
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = [](void* ctx, const xmlChar* text, int length) {
        guarded(ctx, [&](TreeBuilder& b) { b.characterNode(NodeKind::CData, chars(text, length)); });
    };
    handler.comment = [](void* ctx, const xmlChar* text) {
        guarded(ctx, [&](TreeBuilder& b) { b.characterNode(NodeKind::Comment, chars(text)); });
    };
    handler.processingInstruction = [](void* ctx, const xmlChar*, const xmlChar* data) {
        guarded(ctx, [&](TreeBuilder& b) { b.characterNode(NodeKind::ProcessingInstruction, chars(data)); });
    };
    handler.reference = nullptr;
    handler.resolveEntity = refuseEntity;
    handler.externalSubset = nullptr;
    handler.warning = LibxmlGlobals::silentError;
    handler.error = LibxmlGlobals::silentError;
    handler.fatalError = LibxmlGlobals::silentError;
    handler.serror = LibxmlGlobals::silentStructuredError;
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
        state.builder.addBytesRead(static_cast<std::size_t>(n));
    return n;
}

int closeInput(void*)
{
    return 0;
}

XmlTree parse(ByteSource& source)
{
    LibxmlGlobals::ensure();
    xmlSAXHandler handler = makeHandler();
    PeekedSource peeked(source);
    ParseState state{peeked, {}, nullptr, {}};

    Context context(xmlCreateIOParserCtxt(&handler, nullptr, readInput, closeInput, &state, XML_CHAR_ENCODING_NONE));
    if (!context)
        throw LoadError("cannot create the XML parser");
    state.context = context.get();
    context->_private = &state;
    int options = XML_PARSE_NONET | XML_PARSE_NOENT;
    // A byte-order mark settles the encoding. Left alone, the parser would
    // switch to whatever the declaration names after it and garble the text.
    if (peeked.startsWithByteOrderMark())
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context.get(), options);
    context->loadsubset = 0;
    context->validate = 0;

    const int result = xmlParseDocument(context.get());
    if (!state.failure.empty())
        throw LoadError(state.failure);
    XmlTree tree = state.builder.finish();
    if (result != 0 || !context->wellFormed || !context->nsWellFormed)
        throw LoadError("not well-formed", LoadFailure::NotWellFormed);
    // After the root the parser takes a NUL byte for the end of the input and
    // ignores whatever follows it; bytes left over mean a file that isn't XML.
    const xmlParserInputPtr input = context->input;
    if (input && input->cur && input->end && input->cur < input->end)
        throw LoadError("bytes after the document", LoadFailure::NotWellFormed);
    return tree;
}

} // namespace

XmlTree parseXmlFile(const std::string& path)
{
    FileSource source(path);
    return parse(source);
}

XmlTree parseXmlBytes(std::string_view bytes)
{
    MemorySource source(bytes);
    return parse(source);
}

} // namespace roster
