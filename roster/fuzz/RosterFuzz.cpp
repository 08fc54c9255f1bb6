// Feeds arbitrary bytes to the load as the roster file and traps when the
// outcome breaks what a load promises, whatever the file holds: one message at
// most and nothing after it, labels in order and before the rows, rows built
// completely except the one a failure cut short, picture numbers that are the
// file's numbers minus one. Alongside: the file read by name and the same
// bytes read from memory give one outcome, which is the one the whole tree's
// lookups give, and pressing again reads the same.

#include "Document.h"
#include "IntegerSyntax.h"
#include "LoadError.h"
#include "RecordingView.h"
#include "ReferenceInteger.h"
#include "ReferenceLoad.h"
#include "RosterReader.h"
#include "SameOutcome.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using roster::Document;
using roster::NodeId;
using roster::PictureNumber;
using roster::testing::RecordingView;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "roster_fuzz: broken invariant: %s\n", what);
        __builtin_trap();
    }
}

// The input goes into a memory file that the load opens by name, so the real
// file path (open, fstat, read loop) runs on every input.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("roster", MFD_CLOEXEC))
    {
        check(fd_ >= 0, "memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    void write(std::string_view bytes)
    {
        check(::ftruncate(fd_, 0) == 0, "ftruncate");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            check(n > 0, "pwrite");
            done += static_cast<std::size_t>(n);
        }
    }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Reading a file by name and reading the same bytes from memory must give the
// same tree, node for node.
void checkSameTree(const roster::XmlTree& a, const roster::XmlTree& b)
{
    check(a.nodeCount() == b.nodeCount(), "file and bytes give different node counts");
    for (NodeId id = 0; id < a.nodeCount(); ++id) {
        check(a.kind(id) == b.kind(id), "node kinds differ");
        check(a.firstChild(id) == b.firstChild(id), "first children differ");
        check(a.nextSibling(id) == b.nextSibling(id), "next siblings differ");
        if (a.kind(id) == roster::NodeKind::Element) {
            check(a.name(id).qualified == b.name(id).qualified, "names differ");
            check(a.name(id).namespaceUri == b.name(id).namespaceUri, "namespaces differ");
        } else if (a.kind(id) != roster::NodeKind::Document) {
            check(a.value(id) == b.value(id), "values differ");
        }
    }
}

// Documents can't move, so the open one travels by pointer; none means the
// bytes don't parse.
std::unique_ptr<Document> openBoth(const MemoryFile& file, std::string_view bytes)
{
    auto fromBytes = std::make_unique<Document>();
    Document fromFile;
    fromFile.setFileName(file.path());
    bool bytesOpened = true;
    bool fileOpened = true;
    try {
        fromBytes->openBytes(bytes);
    } catch (const roster::LoadError&) {
        bytesOpened = false;
    }
    try {
        fromFile.open();
    } catch (const roster::LoadError&) {
        fileOpened = false;
    }
    check(bytesOpened == fileOpened, "file and bytes disagree on whether the roster parses");
    if (!bytesOpened)
        return nullptr;
    checkSameTree(fromBytes->tree(), fromFile.tree());
    return fromBytes;
}

// The order of operations, from the view's log.
void checkLog(const RecordingView& view)
{
    const auto& log = view.log;
    check(!log.empty() && log.front() == "clear", "the load starts by clearing the list");
    std::size_t i = 1;

    int nextLabel = 1;
    while (i < log.size() && log[i].rfind("label", 0) == 0) {
        check(log[i] == "label" + std::to_string(nextLabel), "labels out of order or repeated");
        ++nextLabel;
        ++i;
    }
    check(nextLabel <= 5, "more than four labels");

    static constexpr std::array<std::string_view, 8> rowSteps{"row",     "caption", "subitem", "subitem",
                                                              "subitem", "subitem", "class",   "race"};
    bool cutShort = false;
    while (i < log.size() && log[i] == "row") {
        std::size_t step = 0;
        while (step < rowSteps.size() && i < log.size() && log[i] == rowSteps[step]) {
            ++step;
            ++i;
        }
        if (step == rowSteps.size())
            continue;
        // Only the number conversions can fail once a row exists.
        check(step == 6 || step == 7, "row stopped before its caption and sub-items");
        check(i < log.size() && log[i] == "failure", "an unfinished row not followed by the failure");
        cutShort = true;
        break;
    }
    if (i < log.size()) {
        check(log[i] == "failure", "an operation out of place");
        check(i + 1 == log.size(), "something happened after the failure");
    }
    check(view.failures.size() <= 1, "more than one failure message");
    for (const auto& message : view.failures)
        check(message == roster::testing::kFailureMessage, "a failure message other than the fixed one");
    check(!cutShort || view.failures.size() == 1, "unfinished row without failure");
    for (std::size_t r = 0; r + 1 < view.rows.size(); ++r)
        check(view.rows[r].subItems.size() == 4, "a row with other than four sub-items");
    // A load without failure read at least one player.
    check(!view.failures.empty() || !view.rows.empty(), "success without a single row");
}

std::optional<std::string> textOf(Document& document, NodeId node, std::string_view field)
{
    try {
        return std::string(document.text(document.findOrCreateChild(node, field)));
    } catch (const roster::LoadError&) {
        return std::nullopt;
    }
}

std::optional<PictureNumber> pictureOf(const std::string& text)
{
    const auto value = roster::parseRosterInteger(text);
    check(value == roster::fuzz::referenceRosterInteger(text), "the number syntax reads a text unlike the reference");
    if (!value)
        return std::nullopt;
    return PictureNumber{*value} - 1;
}

// Each row against the node it came from: the walk from the first `player`
// through its siblings, read from a document parsed apart from the load.
void checkRows(const RecordingView& view, Document* document)
{
    if (!document) {
        check(view.failures.size() == 1 && view.rows.empty(), "an unparsable file must fail with no rows");
        check(view.log.size() == 2, "an unparsable file sets nothing");
        return;
    }
    std::optional<NodeId> node;
    try {
        const NodeId players = document->findOrCreateChild(document->root(), "players");
        node = document->findChild(players, "player");
    } catch (const roster::LoadError&) {
    }
    if (!node) {
        check(view.failures.size() == 1 && view.rows.empty(), "no player must fail with no rows");
        return;
    }
    for (std::size_t r = 0; r < view.rows.size(); ++r, node = document->nextSibling(*node)) {
        check(node.has_value(), "more rows than nodes in the walk");
        const auto& row = view.rows[r];
        const auto name = textOf(*document, *node, "name");
        const auto level = textOf(*document, *node, "level");
        const auto race = textOf(*document, *node, "race");
        const auto klass = textOf(*document, *node, "class");
        const auto zone = textOf(*document, *node, "zone");
        const auto map = textOf(*document, *node, "map");
        const auto honor = textOf(*document, *node, "honor");
        check(name && level && race && klass && zone && map && honor, "a row for a node whose fields can't be read");
        check(row.caption == *name, "caption is not the name");
        check(row.subItems.size() == 4 && row.subItems[0] == *level && row.subItems[1] == *zone &&
                  row.subItems[2] == *map && row.subItems[3] == *honor,
              "sub-items are not level, zone, map, honor");
        const auto classPicture = pictureOf(*klass);
        const auto racePicture = pictureOf(*race);
        const bool last = r + 1 == view.rows.size();
        if (classPicture) {
            check(row.classPicture == *classPicture, "class picture is not the class minus one");
        } else {
            check(last && !view.failures.empty() && row.classPicture == 0 && row.racePicture == -1,
                  "a bad class must end the load with class 0 and no race picture");
            return;
        }
        if (racePicture) {
            check(row.racePicture == *racePicture, "race picture is not the race minus one");
        } else {
            check(last && !view.failures.empty() && row.racePicture == -1,
                  "a bad race must end the load with no race picture");
            return;
        }
    }
    if (view.failures.empty()) {
        check(!node.has_value(), "the load stopped before the walk's end without failure");
    } else {
        // The failure came from the node after the last complete row.
        check(node.has_value(), "a failure after the last node of the walk");
        bool unreadable = false;
        for (const char* field : {"name", "level", "race", "class", "zone", "map", "honor"})
            if (!textOf(*document, *node, field))
                unreadable = true;
        check(unreadable, "a failure at a node whose fields can all be read");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Short inputs double as race or class texts, where the number syntax is met head on.
    if (size <= 48)
        check(roster::parseRosterInteger(bytes) == roster::fuzz::referenceRosterInteger(bytes),
              "the number syntax reads the input unlike the reference");
    file.write(bytes);

    // One reader for every input, as the window keeps one for every press:
    // nothing of an earlier load may show in a later one.
    static roster::RosterReader reader;
    const roster::LoadResult load = reader.load(file.path());
    RecordingView view(file.path());
    view.show(load);
    checkLog(view);

    // The same file pressed again reads the same, and so do its bytes from memory.
    RecordingView again(file.path());
    again.show(reader.load(file.path()));
    check(again.labels == view.labels && again.rows == view.rows && again.log == view.log,
          "a second load of the same file reads differently");
    const roster::LoadResult fromBytes = reader.loadBytes(bytes);
    check(roster::testing::differenceBetween(load, fromBytes).empty(), "file and bytes load differently");
    // The one-pass read finds what the lookups in the whole tree find.
    check(roster::testing::differenceBetween(load, roster::reference::loadBytes(bytes)).empty(),
          "the one-pass read and the tree's lookups load differently");

    auto reference = openBoth(file, bytes);
    checkRows(view, reference.get());
    return 0;
}
