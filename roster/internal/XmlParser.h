#pragma once

#include "ByteSource.h"
#include "SaxSink.h"

#include <libxml/parser.h>

#include <concepts>
#include <cstddef>
#include <string_view>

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

// A sink may offer a short way for each of these events: `takeStart`, `takeEnd` and
// `takeCharacters`, noexcept, with the arguments of its handler. Each takes its event when that
// calls nothing (no check, no growth, no failure to build) and returns true; otherwise it
// changes nothing and returns false, and the event goes to the handler. An event taken the
// short way costs the parser's call no frame and no saved registers.
template <typename Sink>
concept TakesStartAtOnce = requires(Sink& sink, const xmlChar* name) {
    { sink.takeStart(name, name, name) } noexcept -> std::same_as<bool>;
};
template <typename Sink>
concept TakesEndAtOnce = requires(Sink& sink) {
    { sink.takeEnd() } noexcept -> std::same_as<bool>;
};
template <typename Sink>
concept TakesCharactersAtOnce = requires(Sink& sink, std::string_view piece) {
    { sink.takeCharacters(piece) } noexcept -> std::same_as<bool>;
};

namespace detail {

// The target of a parse that is still going, or null. The parser calls its handlers with a
// context of its own, never null: the one it parses with, or one it made for an entity's content.
[[nodiscard]] inline SaxTarget* liveTarget(void* ctx)
{
    auto* target = static_cast<SaxTarget*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    return target && !target->failed ? target : nullptr;
}

// The handlers in full, out of line, where an exception is caught.
template <typename Sink>
struct FullEvents {
    [[gnu::noinline]] static void start(void* ctx, Sink* sink, const xmlChar* local, const xmlChar* prefix,
                                        const xmlChar* uri)
    {
        try {
            sink->startElement(local, prefix, uri);
        } catch (...) {
            failFromCallback(ctx);
        }
    }
    [[gnu::noinline]] static void end(void* ctx, Sink* sink)
    {
        try {
            sink->endElement();
        } catch (...) {
            failFromCallback(ctx);
        }
    }
    [[gnu::noinline]] static void characters(void* ctx, Sink* sink, std::string_view piece)
    {
        try {
            sink->characters(piece);
        } catch (...) {
            failFromCallback(ctx);
        }
    }
};

} // namespace detail

template <typename Sink>
[[nodiscard]] HotHandlers hotHandlersFor()
{
    using Full = detail::FullEvents<Sink>;
    HotHandlers hot{};
    hot.startElement = [](void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
                          const xmlChar**, int, int, const xmlChar**) {
        SaxTarget* target = detail::liveTarget(ctx);
        if (!target)
            return;
        Sink* sink = static_cast<Sink*>(target->sink);
        if constexpr (TakesStartAtOnce<Sink>) {
            if (sink->takeStart(local, prefix, uri))
                return;
        }
        Full::start(ctx, sink, local, prefix, uri);
    };
    hot.endElement = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        SaxTarget* target = detail::liveTarget(ctx);
        if (!target)
            return;
        Sink* sink = static_cast<Sink*>(target->sink);
        if constexpr (TakesEndAtOnce<Sink>) {
            if (sink->takeEnd())
                return;
        }
        Full::end(ctx, sink);
    };
    hot.characters = [](void* ctx, const xmlChar* text, int length) {
        SaxTarget* target = detail::liveTarget(ctx);
        if (!target)
            return;
        Sink* sink = static_cast<Sink*>(target->sink);
        const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        if constexpr (TakesCharactersAtOnce<Sink>) {
            if (sink->takeCharacters(piece))
                return;
        }
        Full::characters(ctx, sink, piece);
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
