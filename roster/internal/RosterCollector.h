#pragma once

#include "ByteWords.h"
#include "ExpansionBudget.h"
#include "LoadError.h"
#include "LoadResult.h"
#include "SaxSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roster {

// Reads a roster while the parser goes through it, keeping only what the lookups can reach:
// under the root (any name) the first `servername`, `owner`, `maxplayers` and `players`; under
// that `players` the first `playerscount` and the first `player`, and from that one on every
// sibling node as a player; under each player the first of each field. Every such field is
// kept as its text-or-failure summary alone. Names match by their local part; under an element
// in a namespace only children in the same namespace count (URIs compared with ASCII case
// ignored). A missing field reads as empty, a missing header field stops the header.
//
// Rows go into the result as each player ends. Whatever the rows say, the outcome waits for the
// end of the parse: a document that turns out not to be well-formed shows nothing of itself.
//
// Nesting is held to the same depth, and the memory budget to the same account, as a whole
// tree of the document would be: every element, text, CDATA section, comment and processing
// instruction counted as the node it would be, all text as the bytes it would take.
class RosterCollector final : public SaxSink {
public:
    explicit RosterCollector(LoadResult& result, const BudgetLimits& limits = kDefaultBudget);

    void useDictionary(xmlDictPtr dictionary) override;
    // Inline, with the most frequent element of all, a player's next field, taken without the
    // general rules.
    void startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) override
    {
        flushText();
        if (depth_ >= kMaxDepth)
            tooDeep();
        ++nodes_;
        spend(static_cast<std::ptrdiff_t>(kNodeBytes));
        // Players mostly write their fields in one order: the one after the last found comes next.
        // A player whose element is the first playerscount too holds that count's children.
        if (open_[depth_].role == Role::Player && open_[depth_].text == nullptr && nextField_ < FieldCount &&
            local == interned_[nextField_] && playerUri_.empty() && !fields_[nextField_].found) {
            Text& field = fields_[nextField_++];
            field.reset(local, prefix);
            open_[++depth_] = {Role::TextOnly, &field};
            return;
        }
        openElement(local, prefix, uri);
    }
    void endElement() override
    {
        flushText();
        if (depth_ == 0)
            return;
        const Role role = open_[depth_--].role;
        if (role == Role::Player && !listStopped_)
            playerEnded();
    }
    // Inline, being the most frequent event of all.
    void characters(std::string_view piece) override
    {
        if (pendingSize_ == 0) {
            // A run of text begins: its characters go to the field it stands in, when it is the first child.
            Text* target = open_[depth_].text;
            pendingTarget_ = target && target->children == 0 ? target : nullptr;
        }
        pendingSize_ += piece.size();
        if (pendingTarget_)
            pendingTarget_->value.append(piece);
        if (pendingBlank_)
            pendingBlank_ = isXmlSpaceOnly(piece);
        spend(static_cast<std::ptrdiff_t>(piece.size()));
    }
    // The short ways of the three most frequent events (see TakesStartAtOnce in XmlParser.h), each
    // what the handler above does for it, with nothing to check or to grow.
    // A player's next field, after blank text or none. A player is the root's list's child, so its
    // field is far from the nesting limit.
    [[nodiscard]] bool takeStart(const xmlChar* local, const xmlChar* prefix, const xmlChar*) noexcept
    {
        const Open& open = open_[depth_];
        if (open.role != Role::Player || open.text != nullptr || nextField_ >= FieldCount ||
            local != interned_[nextField_] || !playerUri_.empty() || fields_[nextField_].found ||
            (pendingSize_ != 0 && !pendingBlank_) || room_ <= static_cast<std::ptrdiff_t>(kNodeBytes))
            return false;
        // The blank text before is no node, and has no field to clear.
        room_ += static_cast<std::ptrdiff_t>(std::exchange(pendingSize_, 0)) - static_cast<std::ptrdiff_t>(kNodeBytes);
        ++nodes_;
        Text& field = fields_[nextField_++];
        field.reset(local, prefix);
        open_[++depth_] = {Role::TextOnly, &field};
        return true;
    }
    // The end of a field, after text that isn't blank or none.
    [[nodiscard]] bool takeEnd() noexcept
    {
        const Open& open = open_[depth_];
        if (open.role != Role::TextOnly || (pendingSize_ != 0 && pendingBlank_))
            return false;
        if (pendingSize_ != 0) {
            ++nodes_;
            textBytes_ += std::exchange(pendingSize_, 0);
            room_ -= static_cast<std::ptrdiff_t>(kNodeBytes);
            ++open.text->children;
            pendingBlank_ = true;
            pendingTarget_ = nullptr;
        }
        --depth_;
        return true;
    }
    // A line break and indentation that begins a run of text outside any field, and a field's
    // text that isn't blank, as long as its buffer has room.
    [[nodiscard]] bool takeCharacters(std::string_view piece) noexcept
    {
        const std::size_t n = piece.size();
        if (static_cast<std::ptrdiff_t>(n) >= room_)
            return false;
        Text* target = pendingTarget_;
        if (pendingSize_ == 0) {
            Text* field = open_[depth_].text;
            if (field == nullptr) {
                if (!isIndentation(piece))
                    return false;
                pendingSize_ = n;
                room_ -= static_cast<std::ptrdiff_t>(n);
                return true;
            }
            if (field->children != 0)
                return false;
            target = field;
        } else if (target == nullptr) {
            return false;
        }
        // The run is not blank once a piece begins with a byte that isn't. A longer piece than
        // word moves copy would take a call.
        if (n == 0 || n > bytes::kWordCopied || (pendingBlank_ && static_cast<unsigned char>(piece[0]) <= ' ') ||
            !target->value.fits(n))
            return false;
        pendingTarget_ = target;
        pendingSize_ += n;
        pendingBlank_ = false;
        target->value.appendFitting(piece);
        room_ -= static_cast<std::ptrdiff_t>(n);
        return true;
    }
    void node(SaxNode kind, std::string_view value) override;
    void addBytesRead(std::size_t n) override { budget_.addBytesRead(n); }
    void addDeclaration(std::size_t bytes) override;

    // After a parse that went through: the header and the players' outcome into the result.
    void finish();

private:
    // A field's characters, kept from player to player: grows a few times in a whole roster.
    class TextBuffer {
    public:
        [[nodiscard]] bool fits(std::size_t n) const { return capacity_ - size_ >= n; }
        void append(std::string_view piece)
        {
            if (!fits(piece.size()))
                grow(piece.size());
            appendFitting(piece);
        }
        // Only once fits() said so.
        void appendFitting(std::string_view piece)
        {
            bytes::copy(data_.get() + size_, piece.data(), piece.size());
            size_ += piece.size();
        }
        void assign(std::string_view text)
        {
            size_ = 0;
            append(text);
        }
        void clear() { size_ = 0; }
        [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }

    private:
        void grow(std::size_t more);
        std::unique_ptr<char[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };
    // An element whose text a lookup takes: what its children amount to.
    struct Text {
        bool found = false;
        std::uint32_t children = 0;
        TextBuffer value; // the first child's characters, when it is text or CDATA
        std::string problem; // what the first child that isn't text is, for the failure's text
        const xmlChar* local = nullptr;
        const xmlChar* prefix = nullptr;
        [[nodiscard]] bool failed() const { return children > 1 || !problem.empty(); }
        [[nodiscard]] std::string_view text() const { return children == 0 ? std::string_view() : value.view(); }
        void reset(const xmlChar* localName, const xmlChar* prefixName)
        {
            found = true;
            children = 0;
            value.clear();
            // Seldom set: a field with a problem ends the players.
            if (!problem.empty())
                problem.clear();
            local = localName;
            prefix = prefixName;
        }
    };
    enum class Role : std::uint8_t { Other, Root, Players, Player, TextOnly };
    struct Open {
        Role role = Role::Other;
        // The summary this element's children go to, or nothing.
        Text* text = nullptr;
    };

    enum Field { Name, Level, Race, Class, Zone, Map, Honor, FieldCount };
    enum Header { ServerName, Owner, MaxPlayers, HeaderCount };
    // The element names the lookups compare: the fields, the header's, then the list's.
    enum Watched {
        WatchName,
        WatchLevel,
        WatchRace,
        WatchClass,
        WatchZone,
        WatchMap,
        WatchHonor,
        WatchServerName,
        WatchOwner,
        WatchMaxPlayers,
        WatchPlayers,
        WatchPlayer,
        WatchPlayersCount,
        WatchedCount
    };
    // A pointer the parser's dictionary gave tells at once; any other is compared byte by byte.
    [[nodiscard]] bool is(const xmlChar* local, Watched name) const;
    // Which field a player's child is, -1 for none; which header field a root's child is.
    [[nodiscard]] int fieldIndex(const xmlChar* local) const;
    [[nodiscard]] int headerIndex(const xmlChar* local) const;

    // Ends the run of text that the next event follows, if any.
    void flushText()
    {
        if (pendingSize_ == 0)
            return;
        const std::size_t size = std::exchange(pendingSize_, 0);
        const bool blank = std::exchange(pendingBlank_, true);
        Text* target = std::exchange(pendingTarget_, nullptr);
        if (blank) {
            // Blank text is no node at all: the element it stood in may still have no children.
            room_ += static_cast<std::ptrdiff_t>(size);
            if (target)
                target->value.clear();
            return;
        }
        ++nodes_;
        textBytes_ += size;
        // Counted at the next event, as any growth is.
        room_ -= static_cast<std::ptrdiff_t>(kNodeBytes);
        // A text child: its characters are in the target already, when it takes them.
        const Open& open = open_[depth_];
        if (open.text)
            ++open.text->children;
        if (open.role == Role::Players)
            textAmongPlayers();
    }
    void textAmongPlayers();
    [[noreturn]] static void tooDeep();
    // Any element but a player's next field: what the rules make of it.
    void openElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri);
    // A node other than an element among the siblings of the first player ends the players.
    void siblingOfPlayer(std::string_view what);
    void playerEnded();
    void stopPlayers(const LoadError& why);
    [[nodiscard]] LoadError inPlayer(std::string_view error, LoadFailure kind, std::string_view what) const;
    [[nodiscard]] static LoadError notText(const Text& field);
    // A whole tree of the document would take this much for each node.
    static constexpr std::size_t kNodeBytes = 20;
    [[nodiscard]] std::size_t heldBytes() const
    {
        return nodes_ * kNodeBytes + textBytes_ + pendingSize_ + declarationBytes_;
    }
    // Counts what the document has grown by, and checks the budget once that is enough since the
    // last check.
    void spend(std::ptrdiff_t bytes)
    {
        room_ -= bytes;
        if (room_ <= 0)
            checkBudget();
    }
    // Most runs are a line break and the next line's indentation, four to eight bytes: two
    // compares, without the constants of the general test below.
    [[nodiscard]] static bool isIndentation(std::string_view text)
    {
        const std::size_t n = text.size();
        return n >= 4 && n <= 8 && bytes::load<std::uint32_t>(text.data()) == bytes::load<std::uint32_t>("\n   ") &&
               bytes::load<std::uint32_t>(text.data() + n - 4) == bytes::load<std::uint32_t>("    ");
    }
    // Whether a run of text is XML white space only: eight bytes at a time, since a roster's
    // indentation comes between every two elements. Portable, no instruction set of its own.
    [[nodiscard]] static bool isXmlSpaceOnly(std::string_view text)
    {
        const char* const p = text.data();
        const std::size_t n = text.size();
        if (n == 0)
            return true;
        // A field's text fails at its first byte.
        if (static_cast<unsigned char>(p[0]) > ' ')
            return false;
        if (isIndentation(text))
            return true;
        if (n >= 8) {
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8)
                if (!isSpaceWord(bytes::load<std::uint64_t>(p + i)))
                    return false;
            // The last bytes, overlapping what was seen: a byte seen twice is harmless.
            return i == n || isSpaceWord(bytes::load<std::uint64_t>(p + n - 8));
        }
        if (n >= 4)
            return isSpaceWord(std::uint64_t{bytes::load<std::uint32_t>(p)} |
                               std::uint64_t{bytes::load<std::uint32_t>(p + n - 4)} << 32);
        // One to three bytes: the first, the middle and the last cover them, spaces fill the rest.
        const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        return isSpaceWord(std::uint64_t{0x2020202020} << 24 | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    // Whether each of the eight bytes is a space, a tab, a line feed or a carriage return.
    [[nodiscard]] static bool isSpaceWord(std::uint64_t w)
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kLow = kOnes * 0x7F;
        constexpr std::uint64_t kHigh = kOnes * 0x80;
        // The high bit of each byte that is zero, exactly (no borrow runs into the next byte).
        const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow) + kLow) | x | kLow); };
        std::uint64_t found = zeroBytes(w ^ (kOnes * ' ')) | zeroBytes(w ^ (kOnes * '\n'));
        if (found == kHigh)
            return true;
        found |= zeroBytes(w ^ (kOnes * '\t')) | zeroBytes(w ^ (kOnes * '\r'));
        return found == kHigh;
    }
    void checkBudget();

    LoadResult& result_;
    ExpansionBudget budget_;
    std::size_t nodes_ = 0;
    std::size_t textBytes_ = 0; // the text the document holds, pending text not included
    std::size_t declarationBytes_ = 0;
    // What the document may grow by before the budget is checked again.
    std::ptrdiff_t room_ = 0;

    // Far deeper than any roster, shallow enough that no recursive walk anywhere can run out of stack.
    static constexpr std::size_t kMaxDepth = 256;
    // The open elements from the root at 1 to the innermost at depth_; 0 stands for none, as an
    // element of no role with no text.
    std::array<Open, kMaxDepth + 1> open_{};
    std::size_t depth_ = 0;
    std::size_t pendingSize_ = 0;
    bool pendingBlank_ = true;
    Text* pendingTarget_ = nullptr;

    bool rootSeen_ = false;
    // The parser's dictionary strings, alive until the parse ends.
    std::string_view rootUri_;
    bool playersFound_ = false;
    std::string_view playersUri_;
    std::array<Text, HeaderCount> header_;
    Text count_;

    bool listStarted_ = false;
    bool listStopped_ = false;
    std::size_t playerNumber_ = 0; // the sibling's number, counted from the first player
    std::optional<LoadError> playersFailure_;
    // The parser's own copies of the watched names, or null.
    std::array<const xmlChar*, WatchedCount> interned_{};
    // The player element open now.
    const xmlChar* playerLocal_ = nullptr;
    const xmlChar* playerPrefix_ = nullptr;
    std::string_view playerUri_;
    std::array<Text, FieldCount> fields_;
    std::size_t nextField_ = 0; // the field after the last one found in this player
};

} // namespace roster
