#include "GrowingBuffer.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace roster {
namespace {

using testsupport::nameOfRow;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::uintptr_t kHugePage = 2 * kMiB;

// A value as wide as a load's row, different at every index, so that a lost, doubled or
// shifted block of values shows.
struct Wide {
    std::array<std::uint64_t, 4> words;
    friend bool operator==(const Wide&, const Wide&) = default;
};

Wide wideAt(std::size_t i)
{
    const std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
    return Wide{{x, x ^ 0xFF, i, ~x}};
}

// The first index whose value is wrong, or nothing.
std::optional<std::size_t> firstWrong(const GrowingBuffer<Wide>& buffer, std::size_t count)
{
    if (buffer.size() != count)
        return buffer.size();
    for (std::size_t i = 0; i < count; ++i)
        if (!(buffer[i] == wideAt(i)))
            return i;
    return std::nullopt;
}

void fill(GrowingBuffer<Wide>& buffer, std::size_t from, std::size_t to, std::size_t step)
{
    for (std::size_t i = from; i < to;) {
        const std::size_t n = std::min(step, to - i);
        Wide* at = buffer.extend(n);
        for (std::size_t k = 0; k < n; ++k)
            at[k] = wideAt(i + k);
        i += n;
    }
}

// Takes the page just past the buffer's room, so that it can't grow in place.
class PageAfter {
public:
    explicit PageAfter(const void* end)
        : at_(::mmap(const_cast<void*>(end), pageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0)),
          inUse_(at_ == MAP_FAILED && errno == EEXIST)
    {}
    PageAfter(const PageAfter&) = delete;
    PageAfter& operator=(const PageAfter&) = delete;
    ~PageAfter()
    {
        if (at_ != MAP_FAILED)
            ::munmap(at_, pageSize());
    }
    // By this fixture, or by a mapping that was there already.
    [[nodiscard]] bool taken(const void* end) const { return at_ == end || inUse_; }

private:
    static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
    void* at_;
    bool inUse_;
};

// Values appended in pieces across the steps the buffer grows by, from the C library's block
// into pages of its own and on through several moves, then shortened to fit and grown again:
// every value stays where it was written.
struct GrowthCase {
    const char* name;
    std::size_t values;
    std::size_t piece; // values asked for at once
    bool blockAfter;   // the addresses after the room are taken before the last step
    bool mapped;       // its bytes end in pages of their own
    friend void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.name; }
};

class GrowingBufferGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowingBufferGrowth, KeepsEveryValueThroughEachStepAndTheShrink)
{
    const GrowthCase& c = GetParam();
    GrowingBuffer<Wide> buffer;
    const std::size_t half = c.values / 2;
    fill(buffer, 0, half, c.piece);
    std::optional<PageAfter> blocker;
    if (c.blockAfter) {
        ASSERT_TRUE(buffer.mapped()) << "a buffer of the C library's can't be blocked from growing in place";
        const Wide* end = buffer.data() + buffer.capacity();
        blocker.emplace(end);
        ASSERT_TRUE(blocker->taken(end)) << "the page after the buffer could not be taken";
    }
    fill(buffer, half, c.values, c.piece);
    ASSERT_EQ(firstWrong(buffer, c.values), std::nullopt);
    EXPECT_GE(buffer.capacity(), buffer.size());
    EXPECT_EQ(buffer.mapped(), c.mapped);
    if (buffer.mapped()) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kHugePage, 0u)
            << "pages of its own begin at a huge-page boundary";
    }

    buffer.shrinkToFit();
    ASSERT_EQ(firstWrong(buffer, c.values), std::nullopt);
    EXPECT_LT(buffer.capacity() * sizeof(Wide), c.values * sizeof(Wide) + 4096) << "the spare room stays after the shrink";

    // Shortened to whole pages rather than huge ones, it grows on from there.
    fill(buffer, c.values, c.values + c.values / 3 + 1, c.piece);
    EXPECT_EQ(firstWrong(buffer, c.values + c.values / 3 + 1), std::nullopt);
}

constexpr std::size_t kPerMiB = kMiB / sizeof(Wide);

const GrowthCase kGrowthCases[] = {
    {"none", 0, 1, false, false},
    {"one", 1, 1, false, false},
    {"just short of the first step", 63, 1, false, false},
    {"just past the first step", 65, 1, false, false},
    {"the C library's largest block full", 2 * kPerMiB, 7, false, false},
    {"one past it, into pages of its own", 2 * kPerMiB + 1, 7, false, true},
    {"two huge pages full", 4 * kPerMiB, 64, false, true},
    {"one past two huge pages", 4 * kPerMiB + 1, 64, false, true},
    {"through several moves of its pages", 40 * kPerMiB + 3, 1000, false, true},
    {"past a page taken right after it", 24 * kPerMiB, 1000, true, true},
    {"one piece far larger than the room", 20 * kPerMiB, 6 * kPerMiB, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, GrowingBufferGrowth, ::testing::ValuesIn(kGrowthCases), nameOfRow);

// A buffer moved, or moved onto another, takes its values along and leaves the one it left
// empty; what the target held before is given back.
struct MoveCase {
    const char* name;
    std::size_t values;
    std::size_t targetValues; // what the buffer moved onto held
    friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

class GrowingBufferMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(GrowingBufferMove, TakesTheValuesAlongAndLeavesTheSourceEmpty)
{
    const MoveCase& c = GetParam();
    GrowingBuffer<Wide> source;
    fill(source, 0, c.values, 100);
    const bool wasMapped = source.mapped();

    GrowingBuffer<Wide> constructed(std::move(source));
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(firstWrong(constructed, c.values), std::nullopt);
    EXPECT_EQ(constructed.mapped(), wasMapped);

    GrowingBuffer<Wide> assigned;
    fill(assigned, 0, c.targetValues, 100);
    assigned = std::move(constructed);
    EXPECT_EQ(constructed.size(), 0u);
    EXPECT_EQ(firstWrong(assigned, c.values), std::nullopt);

    // The one left empty is a buffer like any other.
    fill(constructed, 0, 100, 10);
    EXPECT_EQ(firstWrong(constructed, 100), std::nullopt);
}

const MoveCase kMoveCases[] = {
    {"empty onto empty", 0, 0},
    {"small onto empty", 100, 0},
    {"small onto pages of its own", 100, 5 * kPerMiB},
    {"pages of its own onto small", 5 * kPerMiB, 100},
    {"pages of its own onto pages of its own", 5 * kPerMiB, 6 * kPerMiB},
};

INSTANTIATE_TEST_SUITE_P(Table, GrowingBufferMove, ::testing::ValuesIn(kMoveCases), nameOfRow);

TEST(GrowingBufferMove, OntoItselfKeepsTheValues)
{
    GrowingBuffer<Wide> buffer;
    fill(buffer, 0, 5 * kPerMiB, 100);
    GrowingBuffer<Wide>& same = buffer;
    buffer = std::move(same);
    EXPECT_EQ(firstWrong(buffer, 5 * kPerMiB), std::nullopt);
}

// Room reserved is grown into without a step: the values stay where they are as it fills.
struct ReserveCase {
    const char* name;
    std::size_t before; // values written before the reservation
    std::size_t reserved;
    friend void PrintTo(const ReserveCase& c, std::ostream* out) { *out << c.name; }
};

class GrowingBufferReserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(GrowingBufferReserve, FillsWithoutMoving)
{
    const ReserveCase& c = GetParam();
    GrowingBuffer<Wide> buffer;
    fill(buffer, 0, c.before, 10);
    buffer.reserve(c.reserved);
    ASSERT_GE(buffer.capacity(), c.reserved);
    ASSERT_EQ(firstWrong(buffer, c.before), std::nullopt);
    const Wide* const at = buffer.data();
    fill(buffer, c.before, c.reserved, 1000);
    EXPECT_EQ(buffer.data(), at);
    EXPECT_EQ(firstWrong(buffer, c.reserved), std::nullopt);
}

const ReserveCase kReserveCases[] = {
    {"a few on an empty buffer", 0, 10},
    {"the C library's block on a small one", 50, 20000},
    {"pages of its own on a small one", 50, 12 * kPerMiB},
    {"more pages on pages of its own", 5 * kPerMiB, 30 * kPerMiB},
};

INSTANTIATE_TEST_SUITE_P(Table, GrowingBufferReserve, ::testing::ValuesIn(kReserveCases), nameOfRow);

TEST(GrowingBufferReserve, LessThanItHoldsChangesNothing)
{
    GrowingBuffer<Wide> buffer;
    fill(buffer, 0, 5 * kPerMiB, 100);
    const std::size_t capacity = buffer.capacity();
    buffer.reserve(10);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(firstWrong(buffer, 5 * kPerMiB), std::nullopt);
}

// Room the system can't give is std::bad_alloc, which the load reports as its memory failure,
// and the buffer stays as it was: the values written, and room to write more. A reservation
// refused is no failure at all.
struct RefusalCase {
    const char* name;
    std::size_t before;
    std::size_t more;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class GrowingBufferRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GrowingBufferRefusal, ThrowsAndKeepsWhatItHeld)
{
    const RefusalCase& c = GetParam();
    GrowingBuffer<char> buffer;
    for (std::size_t i = 0; i < c.before; ++i)
        *buffer.extend(1) = static_cast<char>('a' + i % 26);
    EXPECT_THROW(static_cast<void>(buffer.extend(c.more)), std::bad_alloc);
    const std::size_t all = c.more > std::numeric_limits<std::size_t>::max() - c.before
                                ? std::numeric_limits<std::size_t>::max()
                                : c.before + c.more;
    const std::size_t capacity = buffer.capacity();
    buffer.reserve(all);
    EXPECT_EQ(buffer.capacity(), capacity) << "a reservation refused leaves the room as it was";
    ASSERT_EQ(buffer.size(), c.before);
    for (std::size_t i = 0; i < c.before; ++i)
        ASSERT_EQ(buffer[i], static_cast<char>('a' + i % 26)) << i;
    *buffer.extend(1) = '!';
    EXPECT_EQ(buffer[c.before], '!');
}

// A 64-bit process has at most 128 TiB of addresses below its kernel's; arm64 at most 256 TiB.
constexpr std::size_t kBeyondAddresses = std::size_t{1} << 50;

const RefusalCase kRefusalCases[] = {
    {"more than the addresses on an empty buffer", 0, kBeyondAddresses},
    {"more than the addresses on a small one", 1000, kBeyondAddresses},
    {"more than the addresses on pages of its own", 5 * kMiB, kBeyondAddresses},
    {"more than a size can count", 1000, std::numeric_limits<std::size_t>::max() - 10},
    {"just less than a size can count, rounded up past it", 5 * kMiB,
     std::numeric_limits<std::size_t>::max() - 5 * kMiB - 1},
};

INSTANTIATE_TEST_SUITE_P(Table, GrowingBufferRefusal, ::testing::ValuesIn(kRefusalCases), nameOfRow);

} // namespace
} // namespace roster
