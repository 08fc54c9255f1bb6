#include "XmlParser.h"

#include "LoadError.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace roster {

namespace {

// Far deeper than any roster, shallow enough that no recursive walk anywhere
// can run out of stack.
constexpr std::size_t kMaxDepth = 256;

// What the tree may hold, measured against the bytes read so far, so that
// entity expansion can't turn a small file into a huge document.
constexpr std::size_t kExpansionAllowance = std::size_t{16} << 20;
constexpr std::size_t kExpansionFactor = 16;

void silentError(void*, const char*, ...) {}
void silentStructuredError(void*, xmlErrorPtr) {}

// Nothing but the roster itself is ever read: no external entity, no external
// DTD, local or remote.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
        xmlSetGenericErrorFunc(nullptr, silentError);
        xmlSetStructuredErrorFunc(nullptr, silentStructuredError);
    });
}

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

std::string_view chars(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Receives the SAX events and grows the tree. Callbacks come from C, so no
// exception may leave them: a failure stops the parser and is kept here.
class TreeBuilder {
public:
    XmlTree tree;
    xmlParserCtxtPtr context = nullptr;
    void addBytesRead(std::size_t n)
    {
        bytesRead_ += n;
        budget_ = kExpansionAllowance + kExpansionFactor * bytesRead_;
    }
    std::string failure;

    // libxml2's own SAX2 handlers, which keep the internal subset, need the
    // parser context as their user data; the builder rides along in _private,
    // which the parser also hands on to the contexts it makes for entity content.
    template <typename F>
    static void guarded(void* ctx, F&& f)
    {
        auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
        auto* builder = parser ? static_cast<TreeBuilder*>(parser->_private) : nullptr;
        if (!builder || !builder->failure.empty())
            return;
        try {
            f(*builder);
        } catch (const std::exception& e) {
            builder->fail(parser, e.what());
        }
    }

    void fail(xmlParserCtxtPtr parser, std::string why)
    {
        failure = why.empty() ? "parse stopped" : std::move(why);
        if (parser && parser != context)
            xmlStopParser(parser);
        if (context)
            xmlStopParser(context);
    }

    void startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
    {
        flushText();
        if (open_.size() > kMaxDepth)
            throw LoadError("elements nested too deeply");
        const NodeId element = tree.appendElement(open_.back(), nameId(local, prefix, uri));
        open_.push_back(element);
        checkBudget();
    }

    void endElement()
    {
        flushText();
        if (open_.size() > 1)
            open_.pop_back();
    }

    void characters(const xmlChar* text, int length)
    {
        tree.addPendingText(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
        checkBudget();
    }

    void characterNode(NodeKind kind, std::string_view value)
    {
        flushText();
        tree.appendCharacterNode(open_.back(), kind, value);
        checkBudget();
    }

    void finish() { flushText(); }

private:
    struct NameKey {
        const xmlChar* local;
        const xmlChar* prefix;
        const xmlChar* uri;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        std::size_t operator()(const NameKey& k) const
        {
            // The dictionary packs its strings without alignment, so every bit
            // of the pointers counts; the multiplication mixes them into the top.
            auto bits = [](const xmlChar* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
            const std::uint64_t mixed = (bits(k.local) ^ (bits(k.prefix) * 31) ^ (bits(k.uri) * 1009)) * 0x9e3779b97f4a7c15ULL;
            return static_cast<std::size_t>(mixed >> 32);
        }
    };
    struct CachedName {
        NameKey key{};
        std::uint32_t id = 0;
        bool valid = false;
    };
    static constexpr std::size_t kNameCacheSize = 64;

    // The parser hands out names from its dictionary, so equal names arrive as
    // equal pointers and the pointers make a cheap key. A roster uses a dozen
    // names over and over; a small direct-mapped cache answers nearly every
    // element before the hash map has to.
    std::uint32_t nameId(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
    {
        const NameKey key{local, prefix, uri};
        CachedName& cached = nameCache_[(NameKeyHash{}(key) >> 8) % kNameCacheSize];
        if (cached.valid && cached.key == key)
            return cached.id;
        std::uint32_t id = 0;
        if (auto found = names_.find(key); found != names_.end()) {
            id = found->second;
        } else {
            id = tree.internName(chars(prefix), chars(local), chars(uri));
            names_.emplace(key, id);
        }
        cached = CachedName{key, id, true};
        return id;
    }

    void flushText()
    {
        const std::string_view pending = tree.pendingText();
        if (pending.empty())
            return;
        if (isXmlSpaceOnly(pending))
            tree.dropPendingText();
        else
            tree.appendPendingText(open_.back());
    }

    void checkBudget() const
    {
        if (tree.bytesHeld() + tree.pendingText().size() > budget_)
            throw LoadError("document expands far beyond the file");
    }

    std::size_t bytesRead_ = 0;
    std::size_t budget_ = kExpansionAllowance; // what the tree may hold, after bytesRead_ bytes
    std::vector<NodeId> open_{XmlTree::documentNode()};
    std::unordered_map<NameKey, std::uint32_t, NameKeyHash> names_;
    std::array<CachedName, kNameCacheSize> nameCache_{};
};

xmlSAXHandler makeHandler()
{
    xmlSAXHandler handler{};
    // Start from libxml2's own SAX2 handlers so that the internal subset, its
    // entity declarations and their expansion work as usual; everything that
    // would build libxml2's tree or reach outside the file is replaced.
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = [](void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
                                const xmlChar**, int, int, const xmlChar**) {
        TreeBuilder::guarded(ctx, [&](TreeBuilder& b) { b.startElement(local, prefix, uri); });
    };
    handler.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        TreeBuilder::guarded(ctx, [](TreeBuilder& b) { b.endElement(); });
    };
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.characters = [](void* ctx, const xmlChar* text, int length) {
        TreeBuilder::guarded(ctx, [&](TreeBuilder& b) { b.characters(text, length); });
    };
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = [](void* ctx, const xmlChar* text, int length) {
        TreeBuilder::guarded(ctx, [&](TreeBuilder& b) {
            b.characterNode(NodeKind::CData,
                            std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
        });
    };
    handler.comment = [](void* ctx, const xmlChar* text) {
        TreeBuilder::guarded(ctx, [&](TreeBuilder& b) { b.characterNode(NodeKind::Comment, chars(text)); });
    };
    handler.processingInstruction = [](void* ctx, const xmlChar*, const xmlChar* data) {
        TreeBuilder::guarded(ctx, [&](TreeBuilder& b) {
            b.characterNode(NodeKind::ProcessingInstruction, chars(data));
        });
    };
    handler.reference = nullptr;
    handler.resolveEntity = refuseEntity;
    handler.externalSubset = nullptr;
    handler.warning = silentError;
    handler.error = silentError;
    handler.fatalError = silentError;
    handler.serror = silentStructuredError;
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

// Reads through the callback, in the parser's pace, so that memory for the
// input stays small whatever the file's size. A source is anything with
// `int read(char* buffer, int length)` that returns like read(2).
template <typename Source>
struct Reader {
    Source& source;
    TreeBuilder* builder;
};

// Holds back the first bytes of a source, read before the parser starts, so
// that a byte-order mark can be seen.
template <typename Source>
class PeekedSource {
public:
    explicit PeekedSource(Source& source) : source_(source)
    {
        while (headSize_ < head_.size()) {
            const int n = source_.read(head_.data() + headSize_, static_cast<int>(head_.size() - headSize_));
            if (n < 0)
                throw LoadError("cannot read the file");
            if (n == 0)
                break;
            headSize_ += static_cast<std::size_t>(n);
        }
    }

    [[nodiscard]] bool startsWithByteOrderMark() const
    {
        const std::string_view head(head_.data(), headSize_);
        return head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    }

    int read(char* out, int length)
    {
        if (headNext_ == headSize_)
            return source_.read(out, length);
        const std::size_t n = std::min(headSize_ - headNext_, static_cast<std::size_t>(length));
        std::memcpy(out, head_.data() + headNext_, n);
        headNext_ += n;
        return static_cast<int>(n);
    }

private:
    Source& source_;
    std::array<char, 4> head_{};
    std::size_t headSize_ = 0;
    std::size_t headNext_ = 0;
};

template <typename Source>
XmlTree parse(Source& source)
{
    initLibxml();
    xmlSAXHandler handler = makeHandler();
    TreeBuilder builder;
    PeekedSource<Source> peeked(source);
    Reader<PeekedSource<Source>> reader{peeked, &builder};

    auto readCallback = [](void* ctx, char* buffer, int length) -> int {
        auto& r = *static_cast<Reader<PeekedSource<Source>>*>(ctx);
        const int n = r.source.read(buffer, length);
        if (n > 0)
            r.builder->addBytesRead(static_cast<std::size_t>(n));
        return n;
    };
    auto closeCallback = [](void*) -> int { return 0; };

    Context context(
        xmlCreateIOParserCtxt(&handler, nullptr, readCallback, closeCallback, &reader, XML_CHAR_ENCODING_NONE));
    if (!context)
        throw LoadError("cannot create the XML parser");
    builder.context = context.get();
    context->_private = &builder;
    int options = XML_PARSE_NONET | XML_PARSE_NOENT;
    // A byte-order mark settles the encoding. Left alone, the parser would
    // switch to whatever the declaration names after it and garble the text.
    if (peeked.startsWithByteOrderMark())
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context.get(), options);
    context->loadsubset = 0;
    context->validate = 0;

    const int result = xmlParseDocument(context.get());
    TreeBuilder::guarded(context.get(), [](TreeBuilder& b) { b.finish(); });
    if (!builder.failure.empty())
        throw LoadError(builder.failure);
    if (result != 0 || !context->wellFormed || !context->nsWellFormed)
        throw LoadError("not well-formed");
    // After the root the parser takes a NUL byte for the end of the input and
    // ignores whatever follows it; bytes left over mean a file that isn't XML.
    const xmlParserInputPtr input = context->input;
    if (input && input->cur && input->end && input->cur < input->end)
        throw LoadError("bytes after the document");
    return std::move(builder.tree);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// The parser asks for about 4000 bytes at a time; reading the file in much
// larger pieces saves nearly all of the system calls.
class FileSource {
public:
    explicit FileSource(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kReadSize)) {}

    int read(char* out, int length)
    {
        if (next_ == end_) {
            const ssize_t n = readFile();
            if (n <= 0)
                return static_cast<int>(n);
            next_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(end_ - next_, static_cast<std::size_t>(length));
        std::memcpy(out, buffer_.get() + next_, n);
        next_ += n;
        return static_cast<int>(n);
    }

private:
    static constexpr std::size_t kReadSize = std::size_t{256} << 10;

    ssize_t readFile()
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.get(), kReadSize);
            if (n >= 0 || errno != EINTR)
                return n < 0 ? -1 : n;
        }
    }

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

class BytesSource {
public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}

    int read(char* out, int length)
    {
        const std::size_t n = std::min(bytes_.size(), static_cast<std::size_t>(length));
        std::memcpy(out, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return static_cast<int>(n);
    }

private:
    std::string_view bytes_;
};

} // namespace

XmlTree parseXmlFile(const std::string& path)
{
    // A NUL would silently shorten the name to another file's.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw LoadError("no file name");
    // Non-blocking, so that a FIFO with no writer can't hold the open; only a
    // regular file gets past the check below.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw LoadError("cannot open the file");
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw LoadError("not a regular file");
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    FileSource source(file.get());
    return parse(source);
}

XmlTree parseXmlBytes(std::string_view bytes)
{
    BytesSource source(bytes);
    return parse(source);
}

} // namespace roster
