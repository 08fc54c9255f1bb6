/*
 * Checks the order PlayerSortModel gives a list of players, first through its static rule
 * goesBefore() and then through whole models. Small hand-written lists cover the user's choices,
 * edits, arriving and leaving rows and the signals passed on. Random rosters replaced in one reset
 * are then compared with a plain std::stable_sort that uses the same rule and the model's own
 * collator, so the rule itself rests on the first tests. That comparison is made on source row
 * numbers rather than texts, which also catches equal players shown the wrong way round. Fixed
 * seeds make a failing reload repeatable.
 */
#include "PlayerSortModel.h"
#include "QtPrinting.h"
#include "RowName.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <ostream>
#include <random>

namespace {

using Column = PlayerListModel::Column;

// Whether one text goes before another, by Czech collation where texts are compared.
struct OrderCase {
    const char* name;
    Column column;
    Qt::SortOrder order;
    const char* a;
    const char* b;
    // False covers two outcomes: b goes first, as with "Chrudoš" and "Hynek", or neither does, as
    // with "Eva" and "Eva". Proving a tie takes a second case with the texts swapped.
    bool aFirst;
};

// GoogleTest finds PrintTo() through the argument's type, so it has to stay in that type's
// namespace. Without it a failure would print the struct's raw bytes.
void PrintTo(const OrderCase& param, std::ostream* out)
{
    *out << param.name;
}

class GoesBefore : public testing::TestWithParam<OrderCase> {};

TEST_P(GoesBefore, FollowsTheColumnsKind)
{
    // The locale is named so that the results don't depend on the machine's own. Czech treats "ch"
    // as a letter after "h", which is why "Chrudoš" does not go before "Hynek".
    const QCollator czech{QLocale(QLocale::Czech, QLocale::Czechia)};
    const OrderCase& row = GetParam();
    EXPECT_EQ(PlayerSortModel::goesBefore(row.column, row.order, QString::fromUtf8(row.a), QString::fromUtf8(row.b),
                                          czech),
              row.aFirst);
}

constexpr auto Up = Qt::AscendingOrder;
constexpr auto Down = Qt::DescendingOrder;

// Direction turns the numbers round but not the two groups: with Down, 10 goes before 9, yet 60
// still goes before "?". 18446744073709551616 is one more than an unsigned 64-bit integer can
// hold, so a comparison by conversion to that type would fail there. As text, "Mapa 10" goes
// before "Mapa 2" because the digit 1 sorts before 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, GoesBefore,
    testing::Values(
        // Names: the locale's alphabet, not the characters' codes.
        OrderCase{"name_c_caron_before_d", Column::Name, Up, "Čeněk", "Dana", true},
        OrderCase{"name_ch_after_h", Column::Name, Up, "Chrudoš", "Hynek", false},
        OrderCase{"name_small_letter_before_a_later_capital", Column::Name, Up, "alena", "Bořivoj", true},
        OrderCase{"name_reversed", Column::Name, Down, "Dana", "Čeněk", true},
        OrderCase{"name_equal_neither_first", Column::Name, Up, "Eva", "Eva", false},
        // Levels and honors: numbers by value, of any length; other texts after them.
        OrderCase{"level_9_before_10", Column::Level, Up, "9", "10", true},
        OrderCase{"level_reversed_10_before_9", Column::Level, Down, "10", "9", true},
        OrderCase{"level_negative_before_zero", Column::Level, Up, "-5", "0", true},
        OrderCase{"level_minus_zero_is_zero", Column::Level, Up, "-0", "0", false},
        OrderCase{"level_leading_zeros_are_the_same_number", Column::Level, Up, "007", "7", false},
        OrderCase{"level_spaces_around_a_number", Column::Level, Up, " 12 ", "13", true},
        OrderCase{"level_past_64_bits", Column::Level, Up, "18446744073709551616", "99999999999999999999", true},
        OrderCase{"level_empty_after_a_number", Column::Level, Up, "", "1", false},
        OrderCase{"level_text_after_a_number", Column::Level, Up, "60", "vysoký", true},
        OrderCase{"level_text_still_after_a_number_reversed", Column::Level, Down, "60", "?", true},
        OrderCase{"level_empty_still_after_a_number_reversed", Column::Level, Down, "", "1", false},
        OrderCase{"level_sign_alone_is_text", Column::Level, Up, "-", "5", false},
        OrderCase{"level_fraction_is_text", Column::Level, Up, "2", "1.5", true},
        OrderCase{"level_texts_among_themselves_by_collation", Column::Level, Up, "čtyři", "dva", true},
        OrderCase{"honor_640_before_15200", Column::Honor, Up, "640", "15200", true},
        // Zones and maps: text, even where they hold digits.
        OrderCase{"zone_by_collation", Column::Zone, Up, "Údolí", "Vesnice", true},
        OrderCase{"zone_digits_as_text", Column::Zone, Up, "Mapa 10", "Mapa 2", true},
        OrderCase{"map_digits_as_text", Column::Map, Up, "10", "9", true},
        OrderCase{"map_reversed", Column::Map, Down, "9", "10", true},
        // Characters that collation ignores weigh nothing, beside an empty text too.
        OrderCase{"name_empty_ties_with_ignorable_characters", Column::Name, Up, "", "\x01\x02", false},
        OrderCase{"name_ignorable_characters_tie_with_empty", Column::Name, Up, "\x01\x02", "", false},
        OrderCase{"name_ignorable_characters_tie_among_themselves", Column::Name, Up, "\x03", "\x01\x02", false},
        OrderCase{"name_empty_before_a_letter", Column::Name, Up, "", "a", true},
        OrderCase{"name_ignorable_characters_before_a_letter", Column::Name, Up, "\x01", "a", true},
        OrderCase{"name_an_ignorable_character_inside_a_name_ties", Column::Name, Up, "Eva\x01", "Eva", false},
        OrderCase{"level_empty_ties_with_ignorable_characters", Column::Level, Up, "\x01", "", false}),
    testsupport::nameOfRow);

// A list in the file's order: name, level, zone, map, honor.
const std::vector<QStringList> kRows{
    {"Šárka", "60", "Údolí", "0", "15200"}, {"Ctibor", "7", "Vesnice", "0", ""},   {"Bořivoj", "60", "Tvrz", "2", "18340"},
    {"Lubomír", "19", "Přístav", "0", "640"}, {"Dana", "?", "Hory", "1", "12000"}, {"Alena", "60", "Ostrov", "1", "7730"},
};

// Gives each test the six rows above in a fresh source model with the sorting model on top. Tests
// change the source through `rows` and read what the user would see through `order`.
class SortedList : public testing::Test {
protected:
    void SetUp() override
    {
        // The source is filled before it is attached, so the sorting model has to pick up rows
        // that were there already, not just rows it hears about later.
        fill(kRows);
        order.setSourceModel(&rows);
    }

    void fill(const std::vector<QStringList>& texts)
    {
        // clear() drops the columns along with the rows, so the column count is set again before
        // rows arrive. An attached sorting model sees this as a reset followed by one insertion
        // per row.
        rows.clear();
        rows.setColumnCount(PlayerListModel::ColumnCount);
        for (const QStringList& row : texts) {
            QList<QStandardItem*> cells;
            for (const QString& text : row)
                cells.push_back(new QStandardItem(text));
            // appendRow() hands the new items over to the model, which deletes them.
            rows.appendRow(cells);
        }
    }

    // Reads the names through the sorting model, so the list comes back in the order shown and not
    // in the source's.
    [[nodiscard]] QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < order.rowCount(); ++row)
            shown.push_back(order.index(row, PlayerListModel::Name).data().toString());
        return shown;
    }

    // Declared before `order` so that it is destroyed after it: the sorting model never outlives
    // its source.
    QStandardItemModel rows;
    PlayerSortModel order;
};

TEST_F(SortedList, StartsInTheFilesOrder)
{
    // An empty sortedColumn() stands for the file's order; there is no column value for it.
    EXPECT_EQ(order.sortedColumn(), std::nullopt);
    EXPECT_EQ(names(), (QStringList{"Šárka", "Ctibor", "Bořivoj", "Lubomír", "Dana", "Alena"}));
}

// Each step of the user's choices and the order it leaves.
struct StepCase {
    const char* name;
    std::vector<std::optional<Column>> steps; // nothing: back to the file's order
    QStringList names;
    // The column expected to be sorted by at the end, or nothing for the file's order.
    std::optional<Column> column;
    // Compared only when `column` is set, so its value in a case that ends in the file's order has
    // no effect.
    Qt::SortOrder direction;
};

void PrintTo(const StepCase& param, std::ostream* out)
{
    *out << param.name;
}

// WithParamInterface adds just GetParam(). SortedList is already a testing::Test, and
// TestWithParam would bring in a second one.
class SortSteps : public SortedList, public testing::WithParamInterface<StepCase> {};

TEST_P(SortSteps, GiveTheirOrder)
{
    // The steps run on one model without a check between them, so each builds on the state the
    // last one left. Name, Name ends Down because the second choice of the same column reverses
    // it, and a third turns it Up again.
    for (const std::optional<Column>& step : GetParam().steps) {
        if (step)
            order.sortBy(*step);
        else
            order.keepFileOrder();
    }
    EXPECT_EQ(names(), GetParam().names);
    EXPECT_EQ(order.sortedColumn(), GetParam().column);
    // In the file's order no direction applies, so none is compared.
    if (GetParam().column) {
        EXPECT_EQ(order.sortOrder(), GetParam().direction);
    }
}

// The level cases trace as follows. Three players have level 60, in source rows 0, 2 and 5: Šárka,
// Bořivoj, Alena. Reversed, they come first but still in that sequence, then 19 and 7, and Dana's
// "?" stays last. Turning the ascending list upside down would put Dana first and Alena before
// Šárka.
INSTANTIATE_TEST_SUITE_P(
    Choices, SortSteps,
    testing::Values(
        StepCase{"by_name", {Column::Name}, {"Alena", "Bořivoj", "Ctibor", "Dana", "Lubomír", "Šárka"}, Column::Name, Up},
        StepCase{"by_name_again_reverses",
                 {Column::Name, Column::Name},
                 {"Šárka", "Lubomír", "Dana", "Ctibor", "Bořivoj", "Alena"},
                 Column::Name,
                 Down},
        StepCase{"by_name_three_times_is_up_again",
                 {Column::Name, Column::Name, Column::Name},
                 {"Alena", "Bořivoj", "Ctibor", "Dana", "Lubomír", "Šárka"},
                 Column::Name,
                 Up},
        // Equal levels keep the file's order both ways; the level that is no number comes last.
        StepCase{"by_level", {Column::Level}, {"Ctibor", "Lubomír", "Šárka", "Bořivoj", "Alena", "Dana"}, Column::Level, Up},
        StepCase{"by_level_reversed",
                 {Column::Level, Column::Level},
                 {"Šárka", "Bořivoj", "Alena", "Lubomír", "Ctibor", "Dana"},
                 Column::Level,
                 Down},
        StepCase{"by_honor_empty_last", {Column::Honor}, {"Lubomír", "Alena", "Dana", "Šárka", "Bořivoj", "Ctibor"}, Column::Honor, Up},
        StepCase{"another_column_starts_up",
                 {Column::Name, Column::Name, Column::Zone},
                 {"Dana", "Alena", "Lubomír", "Bořivoj", "Šárka", "Ctibor"},
                 Column::Zone,
                 Up},
        StepCase{"back_to_the_files_order",
                 {Column::Level, std::nullopt},
                 {"Šárka", "Ctibor", "Bořivoj", "Lubomír", "Dana", "Alena"},
                 std::nullopt,
                 Up}),
    testsupport::nameOfRow);

TEST_F(SortedList, NewRowsAreSortedByTheChosenColumn)
{
    order.sortBy(Column::Name);
    // The refill resets the source and then adds the rows one at a time, so the choice of column
    // has to survive the reset and each row has to find its place: Emil goes before Zdena, then
    // Bára before both.
    fill({{"Zdena", "1", "", "", ""}, {"Emil", "2", "", "", ""}, {"Bára", "3", "", "", ""}});
    EXPECT_EQ(names(), (QStringList{"Bára", "Emil", "Zdena"}));
    EXPECT_EQ(order.sortedColumn(), Column::Name);
}

TEST_F(SortedList, AnEditedNameStaysWhereItStands)
{
    order.sortBy(Column::Name);
    // Row 0 is Alena under this sort. "Zuzana" would belong after Šárka, yet the row must stay at
    // 0, since an edit changes the text without sorting again.
    ASSERT_TRUE(order.setData(order.index(0, Column::Name), QStringLiteral("Zuzana")));
    EXPECT_EQ(names(), (QStringList{"Zuzana", "Bořivoj", "Ctibor", "Dana", "Lubomír", "Šárka"}));
}

// A row arrives or leaves, and the list shows the rows that remain in the order chosen.
struct ChangeCase {
    const char* name;
    std::optional<Column> sortedBy;
    // Works on the source model directly, so the row numbers used in it are the file's and not
    // those shown.
    std::function<void(QStandardItemModel&)> change;
    QStringList names;
};

void PrintTo(const ChangeCase& param, std::ostream* out)
{
    *out << param.name;
}

class SourceChanges : public SortedList, public testing::WithParamInterface<ChangeCase> {};

TEST_P(SourceChanges, LeaveTheRowsInTheOrderChosen)
{
    // The sort is chosen before the change, so the sorting model has to fit the change into an
    // order it already holds.
    if (GetParam().sortedBy)
        order.sortBy(*GetParam().sortedBy);
    GetParam().change(rows);
    EXPECT_EQ(names(), GetParam().names);
    EXPECT_EQ(order.sortedColumn(), GetParam().sortedBy);
}

// The items belong to the caller until a model takes them, so the result is meant to go straight
// into insertRow() or appendRow().
QList<QStandardItem*> rowOf(const QStringList& texts)
{
    QList<QStandardItem*> cells;
    for (const QString& text : texts)
        cells.push_back(new QStandardItem(text));
    return cells;
}

// Under the sort by level, Hana's 19 is appended at the end of the file and lands right after
// Lubomír's 19, the earlier of the two in the file, and before the 60s. Under the sort by name,
// removing source rows 0 and 1 takes away Šárka and Ctibor, who are shown last and third, so the
// rows that leave are not neighbours on screen.
INSTANTIATE_TEST_SUITE_P(
    Changes, SourceChanges,
    testing::Values(
        ChangeCase{"inserted in the files order where the file has it",
                   std::nullopt,
                   [](QStandardItemModel& rows) { rows.insertRow(2, rowOf({"Hana", "3", "", "", ""})); },
                   {"Šárka", "Ctibor", "Hana", "Bořivoj", "Lubomír", "Dana", "Alena"}},
        ChangeCase{"inserted under a sort in its place",
                   Column::Name,
                   [](QStandardItemModel& rows) { rows.insertRow(0, rowOf({"Hana", "3", "", "", ""})); },
                   {"Alena", "Bořivoj", "Ctibor", "Dana", "Hana", "Lubomír", "Šárka"}},
        ChangeCase{"inserted under a sort down in its place",
                   Column::Level,
                   [](QStandardItemModel& rows) { rows.appendRow(rowOf({"Hana", "19", "", "", ""})); },
                   {"Ctibor", "Lubomír", "Hana", "Šárka", "Bořivoj", "Alena", "Dana"}},
        ChangeCase{"removed under a sort, the rest still sorted",
                   Column::Name,
                   [](QStandardItemModel& rows) { rows.removeRows(0, 2); },
                   {"Alena", "Bořivoj", "Dana", "Lubomír"}},
        ChangeCase{"removed in the files order",
                   std::nullopt,
                   [](QStandardItemModel& rows) { rows.removeRow(3); },
                   {"Šárka", "Ctibor", "Bořivoj", "Dana", "Alena"}},
        ChangeCase{"every row gone", Column::Name, [](QStandardItemModel& rows) { rows.removeRows(0, 6); }, {}}),
    testsupport::nameOfRow);

TEST_F(SortedList, ACellThatChangesIsAnnouncedWhereItsRowIsShown)
{
    // The sort makes source and shown rows differ; in the file's order, source numbers passed on
    // unchanged would go unnoticed.
    order.sortBy(Column::Name);
    QSignalSpy changed(&order, &QAbstractItemModel::dataChanged);
    // Šárka (the file's first row) is shown last, Ctibor (the second) third.
    for (const auto& [first, last] : {std::pair{0, 0}, std::pair{0, 1}}) {
        changed.clear();
        // The signal is emitted by hand, with no text changed, so that the test sets the exact
        // range of source rows.
        emit rows.dataChanged(rows.index(first, 0), rows.index(last, 0));
        // One signal has to cover the whole range. Source rows 0 and 1 are shown at 5 and 2, so
        // the announced range must reach from 2 to 5 at least.
        ASSERT_EQ(changed.size(), 1);
        const auto topLeft = changed.front().at(0).value<QModelIndex>();
        const auto bottomRight = changed.front().at(1).value<QModelIndex>();
        for (int row = first; row <= last; ++row) {
            const int shown = order.mapFromSource(rows.index(row, 0)).row();
            // The announced range may be wider than needed, which costs a repaint, but a shown row
            // outside it would keep its old look.
            EXPECT_LE(topLeft.row(), shown) << "source rows " << first << "-" << last;
            EXPECT_GE(bottomRight.row(), shown) << "source rows " << first << "-" << last;
        }
    }
}

TEST_F(SortedList, AHeldRowFollowsItsPlayerWhenSorted)
{
    // A persistent index is updated by the model when rows move. Dana stands at row 4 in the file,
    // at 3 by name, and must be back at 4 afterwards; a stale index would go on pointing to row 4
    // and show another player.
    const QPersistentModelIndex dana(order.index(4, Column::Name));
    ASSERT_EQ(dana.data().toString(), "Dana");
    order.sortBy(Column::Name);
    EXPECT_EQ(dana.row(), 3);
    EXPECT_EQ(dana.data().toString(), "Dana");
    order.keepFileOrder();
    EXPECT_EQ(dana.row(), 4);
}

// Rows that a reload replaces whole, in one reset, as the player list's rows are.
class ReloadedRows : public QAbstractTableModel {
public:
    void show(std::vector<QStringList> rows)
    {
        // Between these two calls the rows change unannounced. Views and the sorting model drop
        // what they know at the reset and read everything again after it.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    [[nodiscard]] const std::vector<QStringList>& shown() const { return rows_; }
    // The cells of a table have no children, so a valid parent has no rows; columnCount() follows
    // the same rule.
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : PlayerListModel::ColumnCount;
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles other than the display text get an empty QVariant. Rows and columns are not
        // range-checked below, so the index must come from this model's current rows.
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return rows_[static_cast<std::size_t>(index.row())][index.column()];
    }

private:
    std::vector<QStringList> rows_;
};

// A roster after another: some players leave, some come, a few change places; texts repeat,
// tie and mix numbers with other texts, as real rosters' do.
class RosterChurn {
public:
    explicit RosterChurn(unsigned seed) : random_(seed) {}

    // Leaves `before` untouched and returns a new roster. About a fifth leave and six arrive on
    // average, so the size settles near 30, where 0.2 × 30 = 6. Starting from an empty roster it
    // gives between 0 and 12 players, so an empty list can occur too.
    std::vector<QStringList> next(const std::vector<QStringList>& before)
    {
        std::vector<QStringList> rows;
        for (const QStringList& row : before)
            if (chance(80))
                rows.push_back(row);
        // The place drawn runs from 0 to the size, inclusive, so a player can also arrive after
        // the last one, or in an empty roster.
        const int arriving = pick(0, 12);
        for (int i = 0; i < arriving; ++i)
            rows.insert(rows.begin() + pick(0, static_cast<int>(rows.size())), player());
        // With fewer than two rows there is nothing to swap, and with none the upper bound for
        // pick() would be -1, below the lower one, which the distribution does not allow. Both
        // draws may hit the same row, which leaves it in place.
        for (int swaps = pick(0, 3); swaps > 0 && rows.size() > 1; --swaps)
            std::swap(rows[static_cast<std::size_t>(pick(0, static_cast<int>(rows.size()) - 1))],
                      rows[static_cast<std::size_t>(pick(0, static_cast<int>(rows.size()) - 1))]);
        return rows;
    }

private:
    // Both ends are included, and `low` must not exceed `high`.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    QString oneOf(const QStringList& texts) { return texts[pick(0, static_cast<int>(texts.size()) - 1)]; }

    // The same texts serve level, map and honor, so "007" and "7" tie as levels but are compared
    // as text in the map column. "Hory" and "hory" differ in case alone.
    QStringList player()
    {
        static const QStringList names{"Šárka", "Ctibor", "Bořivoj", "Chrudoš", "Hynek", "Čeněk", "Cecílie",
                                       "eva",   "Eva",    "Éva",     "Dana",    "Zdena", "Ždán",   ""};
        static const QStringList numbers{"1", "2", "10", "007", "7", "-3", "-0", "0", "60", " 12 ", "?", "", "vysoký"};
        static const QStringList places{"Údolí", "Vesnice", "Mapa 10", "Mapa 2", "Hory", "hory", "", "Chata"};
        // About half of the names stay bare, so they repeat often and make ties; the rest get a
        // number from 1 to 30.
        QString name = oneOf(names);
        if (chance(50))
            name += QString::number(pick(1, 30));
        return {name, oneOf(numbers), oneOf(places), oneOf(numbers), oneOf(numbers)};
    }

    // Keeps its state from one roster to the next, so a run depends on the seed and on the number
    // and order of the draws.
    std::mt19937 random_;
};

// The source rows in the order a stable sort by the column's rule gives them.
std::vector<int> sortedRows(const std::vector<QStringList>& rows, Column column, Qt::SortOrder direction,
                            const QCollator& collator)
{
    std::vector<int> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // The comparison has to be a strict order, false for equal texts, or the sort's result would
    // be undefined. Stability keeps ties in the file's order in both directions: names "Eva",
    // "Adam", "Eva" give rows 1, 0, 2 up and 0, 2, 1 down.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return PlayerSortModel::goesBefore(column, direction, rows[static_cast<std::size_t>(a)][column],
                                           rows[static_cast<std::size_t>(b)][column], collator);
    });
    return sorted;
}

// Gives, for each row shown, its number in the source, which is the same form sortedRows()
// returns.
std::vector<int> shownRows(const PlayerSortModel& order)
{
    std::vector<int> shown;
    for (int row = 0; row < order.rowCount(); ++row)
        shown.push_back(order.mapToSource(order.index(row, 0)).row());
    return shown;
}

// Reload after reload, under each column both ways and with a return to the file's order
// between, the list shows what one stable sort of the rows at hand shows.
class ReloadsUnderASort : public testing::TestWithParam<Column> {};

TEST_P(ReloadsUnderASort, ShowWhatOneSortOfTheRowsShows)
{
    const Column column = GetParam();
    ReloadedRows rows;
    PlayerSortModel order;
    order.setSourceModel(&rows);
    // Each column gets its own seed, so the five runs see different rosters.
    RosterChurn churn(1234u + static_cast<unsigned>(column));
    rows.show(churn.next({}));
    const auto reloads = [&](int count, const char* phase) {
        for (int i = 0; i < count; ++i) {
            rows.show(churn.next(rows.shown()));
            // Counting up from 0 is the file's order, and it stays the expected result while no
            // column is chosen.
            std::vector<int> expected(rows.shown().size());
            std::iota(expected.begin(), expected.end(), 0);
            // Direction and collator come from the model under test, so this checks the
            // arrangement of the rows; the direction itself is asserted separately after the
            // second sortBy().
            if (order.sortedColumn())
                expected = sortedRows(rows.shown(), column, order.sortOrder(), order.collator());
            // A failure here leaves the lambda, not the test, so the later phases still run.
            ASSERT_EQ(shownRows(order), expected) << phase << ", reload " << i << " of " << rows.shown().size()
                                                  << " rows";
        }
    };
    order.sortBy(column);
    ASSERT_EQ(shownRows(order), sortedRows(rows.shown(), column, Qt::AscendingOrder, order.collator()));
    reloads(25, "up");
    order.sortBy(column);
    ASSERT_EQ(order.sortOrder(), Qt::DescendingOrder);
    ASSERT_EQ(shownRows(order), sortedRows(rows.shown(), column, Qt::DescendingOrder, order.collator()));
    reloads(25, "down");
    // The last phase starts from the file's order, so the model has to sort afresh after reloads
    // during which no sort was in force.
    order.keepFileOrder();
    reloads(3, "in the file's order");
    order.sortBy(column);
    reloads(10, "up again");
}

// A larger roster reloaded under a sort by name, where the texts kept meet a few new ones (each
// finds its place among them alone) or a crowd of them (merged in one pass).
struct LargeChurnCase {
    const char* name;
    int players;
    int replacedPerReload;
    friend void PrintTo(const LargeChurnCase& c, std::ostream* out) { *out << c.name; }
};

class LargeRosterReloads : public testing::TestWithParam<LargeChurnCase> {};

TEST_P(LargeRosterReloads, ShowWhatOneSortOfTheRowsShows)
{
    // The roster keeps its size, and a replaced player keeps the place of the one he replaces.
    // Names combine 10 stems with 6001 numbers at 3000 players, which leaves some 75 pairs with
    // the same text, besides those that tie through the ignored character.
    const LargeChurnCase& c = GetParam();
    std::mt19937 random(99);
    // "Eva\x01" ties with "Eva": collation ignores the control character.
    static const QStringList stems{"Šárka", "Ctibor", "Chrudoš", "Hynek", "Čeněk", "eva", "Eva", "Eva\x01", "Éva", ""};
    // Names repeat now and then, so that ties stand in the file's order too.
    const auto player = [&] {
        const QString name = stems[std::uniform_int_distribution<int>(0, static_cast<int>(stems.size()) - 1)(random)] +
                             QString::number(std::uniform_int_distribution<int>(0, c.players * 2)(random));
        return QStringList{name, "1", "", "", ""};
    };
    std::vector<QStringList> roster;
    for (int i = 0; i < c.players; ++i)
        roster.push_back(player());
    ReloadedRows rows;
    PlayerSortModel order;
    order.setSourceModel(&rows);
    rows.show(roster);
    order.sortBy(Column::Name);
    for (int reload = 0; reload < 8; ++reload) {
        // Reloads 0 to 3 run up and 4 to 7 down, so both directions meet rosters that changed.
        if (reload == 4)
            order.sortBy(Column::Name); // the other way round, keeping the texts
        // Draws may hit the same place twice: 2500 of them replace about 1700 of the 3000 players,
        // so a good part of the old names is still there to meet the new ones.
        for (int i = 0; i < c.replacedPerReload; ++i)
            roster[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, c.players - 1)(random))] = player();
        rows.show(roster);
        ASSERT_EQ(shownRows(order), sortedRows(rows.shown(), Column::Name, order.sortOrder(), order.collator()))
            << "reload " << reload;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LargeRosterReloads,
                         testing::Values(LargeChurnCase{"a few new names among many", 3000, 3},
                                         LargeChurnCase{"a crowd of new names", 3000, 2500},
                                         LargeChurnCase{"nobody new", 3000, 0}),
                         testsupport::nameOfRow);

// The array is indexed by the column's value, so its names must stand in the order of the enum. A
// column added without a name here would leave a null pointer at the end, which std::string cannot
// be built from.
std::string columnName(const testing::TestParamInfo<Column>& info)
{
    static const std::array<const char*, PlayerListModel::ColumnCount> names{"name", "level", "zone", "map", "honor"};
    return names[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Columns, ReloadsUnderASort,
                         testing::Values(Column::Name, Column::Level, Column::Zone, Column::Map, Column::Honor),
                         columnName);

} // namespace
