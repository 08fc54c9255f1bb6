#pragma once

#include "FileIdentity.h"
#include "XmlTree.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace roster {

// The roster as the loader reads it: parsed from the named file, searched
// element by element, closed again when the load ends. The elements that
// findOrCreateChild adds for missing fields live only in this copy; nothing
// is ever written back to the file.
class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The name is a local path, opened as it stands (relative to the working directory).
    void setFileName(std::string name) { fileName_ = std::move(name); }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }

    // Parses the file anew. Throws LoadError; on failure the document stays closed.
    // A file that a writer changed while it was read (it may have given parts of two
    // versions) throws LoadError with LoadFailure::ChangedWhileRead.
    void open();
    void openBytes(std::string_view bytes);
    // Drops the tree. Here and before each parse, free memory beyond 16 MiB
    // goes back to the system, so that a huge roster loaded once
    // doesn't keep the process large for the rest of its life.
    void close() noexcept;
    [[nodiscard]] bool isOpen() const { return tree_.has_value(); }

    // Throws LoadError when the document isn't open or has no root element.
    [[nodiscard]] NodeId root() const;

    // The first child element whose qualified or local name is `name`. Under an
    // element in a namespace only children in the same namespace count (URIs
    // compared with ASCII case ignored).
    [[nodiscard]] std::optional<NodeId> findChild(NodeId parent, std::string_view name) const;
    // findChild, or else a new empty element appended under `parent` with its
    // prefix and namespace. Throws LoadError when `parent` isn't an element.
    [[nodiscard]] NodeId findOrCreateChild(NodeId parent, std::string_view name);
    // The characters of an element's only child when that is text or CDATA, ""
    // for an element without children. Throws LoadError for anything else.
    [[nodiscard]] std::string_view text(NodeId element) const;
    [[nodiscard]] std::optional<NodeId> nextSibling(NodeId node) const;
    // What the node is, in the words of a failure's text: "a comment", "element <name>", …
    [[nodiscard]] std::string describe(NodeId node) const;

    [[nodiscard]] const XmlTree& tree() const;

    using Time = std::chrono::system_clock::time_point;
    // When the file that the last open() read whole was last written; nothing when that
    // open failed, or for bytes from memory. Closing keeps it.
    [[nodiscard]] const std::optional<Time>& modified() const { return modified_; }
    // The file that the last open() read whole, as it stood after the read; nothing when that
    // open failed, or for bytes from memory.
    [[nodiscard]] const std::optional<FileIdentity>& readIdentity() const { return read_; }

private:
    std::string fileName_;
    std::optional<Time> modified_;
    std::optional<FileIdentity> read_;
    std::optional<XmlTree> tree_;
};

} // namespace roster
