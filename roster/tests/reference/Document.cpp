/*
 * Parses a file or a byte string into a tree and answers lookups by node and name on it. Both ways
 * of opening first drop the old tree and clear the time and identity of the last read; only a file
 * read that passes the check for changes sets them again. Lookups reach the tree through tree(),
 * which throws while nothing is open, and findOrCreateChild is the one lookup that changes it.
 */
#include "Document.h"

#include "FileIdentity.h"
#include "FileSource.h"
#include "FreeMemory.h"
#include "LoadError.h"
#include "TreeParser.h"

namespace roster {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so "HTTP" equals "http" while the bytes of other UTF-8 characters
        // must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

Document::Time timeOf(const timespec& stamp)
{
    // Seconds and nanoseconds are added before the cast, which cuts off what the clock can't hold:
    // with a microsecond clock, 1 s and 1999 ns give 1000001 µs.
    return Document::Time(std::chrono::duration_cast<Document::Time::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                                std::chrono::nanoseconds(stamp.tv_nsec)));
}

} // namespace

void Document::close() noexcept
{
    const bool wasOpen = tree_.has_value();
    tree_.reset();
    if (wasOpen)
        giveBackFreeMemory();
}

void Document::open()
{
    close();
    // close() gives memory back only when it dropped a tree, so this call covers an open with none
    // before it.
    giveBackFreeMemory();
    modified_.reset();
    read_.reset();
    // The file that was opened is looked at before and after the read: written meanwhile, the
    // read doesn't count; a file renamed over the name meanwhile is no concern of this read.
    const auto changedWhileRead = [] {
        return LoadError("the file changed while it was read", LoadFailure::ChangedWhileRead);
    };
    FileSource source(fileName_);
    const std::optional<FileIdentity> before = source.identity();
    // An identity missing on either side counts as a change, so such a read fails.
    const auto unchanged = [&before](const std::optional<FileIdentity>& after) {
        return before && after && before->sameContent(*after);
    };
    try {
        tree_.emplace(parseXmlSource(source));
    } catch (const LoadError&) {
        // A file caught half written can look malformed, so the change is reported in place of the
        // parser's error.
        if (!unchanged(source.identity()))
            throw changedWhileRead();
        throw;
    }
    const std::optional<FileIdentity> after = source.identity();
    if (!unchanged(after)) {
        // The tree is already in place here and must go, or a failed open would leave the document
        // open.
        close();
        throw changedWhileRead();
    }
    read_ = after;
    modified_ = timeOf(before->modified);
}

void Document::openBytes(std::string_view bytes)
{
    close();
    giveBackFreeMemory();
    modified_.reset();
    read_.reset();
    tree_.emplace(parseXmlBytes(bytes));
}

const XmlTree& Document::tree() const
{
    if (!tree_)
        throw LoadError("document is not open", LoadFailure::NoRoot);
    return *tree_;
}

NodeId Document::root() const
{
    const NodeId root = tree().rootElement();
    if (root == kNoNode)
        throw LoadError("document has no root element", LoadFailure::NoRoot);
    return root;
}

std::optional<NodeId> Document::findChild(NodeId parent, std::string_view name) const
{
    const XmlTree& t = tree();
    if (t.kind(parent) != NodeKind::Element)
        return std::nullopt;
    const std::string& parentUri = t.name(parent).namespaceUri;
    const NodeId found = t.findChildElement(parent, [&](std::uint32_t nameIndex) {
        const ElementName& n = t.nameAt(nameIndex);
        // Without a prefix the qualified name is the local name.
        if (n.local != name && (n.prefix.empty() || n.qualified != name))
            return false;
        // A parent without a namespace accepts children from any namespace.
        return parentUri.empty() || equalsIgnoringAsciiCase(n.namespaceUri, parentUri);
    });
    if (found == kNoNode)
        return std::nullopt;
    return found;
}

NodeId Document::findOrCreateChild(NodeId parent, std::string_view name)
{
    if (auto found = findChild(parent, name))
        return *found;
    // findChild has already thrown if no tree is open, so the dereference is valid.
    XmlTree& t = *tree_;
    // findChild also returns nothing for a parent that isn't an element, which has no element name
    // to copy below.
    if (t.kind(parent) != NodeKind::Element)
        throw LoadError("no " + std::string(name) + " can be added under " + describe(parent), LoadFailure::NotAPlayer);
    const ElementName& p = t.name(parent);
    // Taking over the parent's prefix and namespace lets a later findChild with the same local
    // name find this element.
    const std::uint32_t created = t.internName(p.prefix, name, p.namespaceUri);
    return t.appendElement(parent, created);
}

std::string_view Document::text(NodeId element) const
{
    const XmlTree& t = tree();
    const NodeId child = t.firstChild(element);
    if (child == kNoNode)
        return {};
    if (t.nextSibling(child) == kNoNode && (t.kind(child) == NodeKind::Text || t.kind(child) == NodeKind::CData))
        return t.value(child);
    // The first thing in it that isn't text says what is wrong; text alone is text in pieces.
    std::string inside = "its text in several pieces";
    // Text, comment, text reports "a comment"; text followed by CDATA keeps the wording about
    // pieces.
    for (NodeId node = child; node != kNoNode; node = t.nextSibling(node)) {
        if (t.kind(node) != NodeKind::Text && t.kind(node) != NodeKind::CData) {
            inside = describe(node);
            break;
        }
    }
    throw LoadError(t.name(element).qualified + " holds " + inside + ", not just text", LoadFailure::NotText);
}

std::string Document::describe(NodeId node) const
{
    const XmlTree& t = tree();
    switch (t.kind(node)) {
    case NodeKind::Element:
        return "element <" + t.name(node).qualified + ">";
    case NodeKind::Text:
        return "text";
    case NodeKind::CData:
        return "a CDATA section";
    case NodeKind::Comment:
        return "a comment";
    case NodeKind::ProcessingInstruction:
        return "a processing instruction";
    case NodeKind::Document:
        break;
    }
    return "the document";
}

std::optional<NodeId> Document::nextSibling(NodeId node) const
{
    const NodeId next = tree().nextSibling(node);
    if (next == kNoNode)
        return std::nullopt;
    return next;
}

} // namespace roster
