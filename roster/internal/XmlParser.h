#pragma once

#include "ByteSource.h"
#include "SaxSink.h"

#include <libxml/parser.h>

namespace roster {

// What the parser's callbacks reach through its context: the sink, and whether the parse has
// failed already (then no event reaches the sink any more).
struct SaxTarget {
    SaxSink* sink = nullptr;
    bool failed = false;
};

[[nodiscard]] inline SaxTarget* targetOf(void* ctx)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    return parser ? static_cast<SaxTarget*>(parser->_private) : nullptr;
}

// Called from inside a catch block in a callback: keeps the exception as the parse's failure
// and stops the parser, since no exception may pass back through C.
void failFromCallback(void* ctx) noexcept;

// The three events that every element and text brings, bound to the sink's own type, so that
// the parser calls it directly rather than through SaxSink's table.
struct HotHandlers {
    startElementNsSAX2Func startElement;
    endElementNsSAX2Func endElement;
    charactersSAXFunc characters;
};

template <typename Sink>
[[nodiscard]] HotHandlers hotHandlersFor()
{
    const auto deliver = [](void* ctx, auto&& event) {
        SaxTarget* target = targetOf(ctx);
        if (!target || target->failed)
            return;
        try {
            event(static_cast<Sink&>(*target->sink));
        } catch (...) {
            failFromCallback(ctx);
        }
    };
    HotHandlers hot{};
    hot.startElement = [](void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
                          const xmlChar**, int, int, const xmlChar**) {
        decltype(deliver){}(ctx, [&](Sink& sink) { sink.startElement(local, prefix, uri); });
    };
    hot.endElement = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        decltype(deliver){}(ctx, [](Sink& sink) { sink.endElement(); });
    };
    hot.characters = [](void* ctx, const xmlChar* text, int length) {
        decltype(deliver){}(ctx, [&](Sink& sink) {
            sink.characters({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
        });
    };
    return hot;
}

// Parses the source's XML into `sink`, to the end: well-formedness and namespaces checked, no
// validation, nothing but the source ever read, entities of the internal subset expanded.
// `hot` are the sink's own handlers of its most frequent events (hotHandlersFor<ItsType>()).
// Throws LoadError: the sink's own first, else for any well-formedness error (NotWellFormed, its
// text naming the line, the column and the parser's complaint) or one of the parser's limits
// (TooLarge).
void parseXml(ByteSource& source, SaxSink& sink, const HotHandlers& hot);

} // namespace roster
