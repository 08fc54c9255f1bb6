#include "RosterReader.h"

#include "FileIdentity.h"
#include "FileSource.h"
#include "FreeMemory.h"
#include "MemorySource.h"
#include "RosterCollector.h"
#include "XmlParser.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

namespace roster {

namespace {

LoadResult::Time timeOf(const timespec& stamp)
{
    return LoadResult::Time(std::chrono::duration_cast<LoadResult::Time::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Room for the rows and texts of a roster of `bytes` bytes, guessed high: a player with the
// usual fields takes at least 100 bytes of the file (a server's, indented, about 200), and the
// texts are about a sixth of the file, a quarter set aside. Too high a guess costs address space
// only, too low one grows past it; a file larger than any roster gets no more than a gigabyte of
// addresses for each.
void reserveFor(LoadResult& result, std::uint64_t bytes)
{
    constexpr std::uint64_t kRowBytesAtLeast = 100;
    constexpr std::uint64_t kMostRows = std::uint64_t{1} << 25;
    constexpr std::uint64_t kMostTextBytes = std::uint64_t{1} << 30;
    result.reserve(static_cast<std::size_t>(std::min(bytes / kRowBytesAtLeast, kMostRows)),
                   static_cast<std::size_t>(std::min(bytes / 4, kMostTextBytes)));
}

// Runs `read` into a fresh result; any failure on the way is the result's, and a parse that
// failed shows nothing of what it found.
template <typename Read>
LoadResult collect(Read read, const std::optional<RosterReader::Expected>& expected)
{
    giveBackFreeMemory();
    LoadResult result;
    if (expected)
        result.reserve(expected->rows, expected->textBytes);
    try {
        RosterCollector collector(result);
        read(collector, result);
        collector.finish();
    } catch (const LoadError& error) {
        result.clearFound();
        result.fail(error);
    } catch (const std::bad_alloc&) {
        result.clearFound();
        result.fail(LoadError("out of memory", LoadFailure::TooLarge));
    } catch (const std::exception& error) {
        result.clearFound();
        result.fail(LoadError(error.what()));
    }
    // The parser's memory is gone by now, so the copy costs less than the load's peak; the
    // result may stay on screen for long.
    result.shrinkToFit();
    giveBackFreeMemory();
    return result;
}

} // namespace

LoadResult RosterReader::load(const std::string& localName)
{
    read_.reset();
    const std::optional<Expected> expected = std::exchange(expected_, std::nullopt);
    // When the file was written, once it has been read whole.
    std::optional<LoadResult::Time> modified;
    LoadResult result = collect([&](RosterCollector& collector, LoadResult& found) {
        FileSource source(localName);
        // A server that rewrites the file in place, without truncating it, can hand the parser the
        // head of one version and the tail of the next, which may still parse: the open file is
        // looked at before and after the read, and any difference means the read doesn't count.
        const std::optional<FileIdentity> before = source.identity();
        const auto changedWhileRead = [] {
            return LoadError("the file changed while it was read", LoadFailure::ChangedWhileRead);
        };
        // A file renamed over the name meanwhile is no change of this one, though it moves this
        // one's change time as it takes its name.
        const auto unchanged = [&] {
            const std::optional<FileIdentity> after = source.identity();
            return before && after && before->sameContent(*after);
        };
        // A size the caller expects (the last load's, in a live session) is nearer than a guess
        // from the file's; the guess's room would move the rows into huge pages the read half fills.
        if (before && !expected)
            reserveFor(found, static_cast<std::uint64_t>(std::max<off_t>(before->size, 0)));
        try {
            parseXml(source, collector, hotHandlersFor<RosterCollector>());
        } catch (const LoadError&) {
            if (!unchanged())
                throw changedWhileRead();
            throw;
        }
        if (!unchanged())
            throw changedWhileRead();
        modified = timeOf(before->modified);
        read_ = source.identity();
    }, expected);
    result.setModified(modified);
    return result;
}

LoadResult RosterReader::loadBytes(std::string_view bytes)
{
    read_.reset();
    const std::optional<Expected> expected = std::exchange(expected_, std::nullopt);
    return collect([&](RosterCollector& collector, LoadResult& found) {
        if (!expected)
            reserveFor(found, bytes.size());
        MemorySource source(bytes);
        parseXml(source, collector, hotHandlersFor<RosterCollector>());
    }, expected);
}

} // namespace roster
