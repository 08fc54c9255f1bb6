#include "PlayerSortModel.h"
#include "RowName.h"

#include <QLocale>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Column = PlayerListModel::Column;

// Whether one text goes before another, by Czech collation where texts are compared.
struct OrderCase {
    const char* name;
    Column column;
    Qt::SortOrder order;
    const char* a;
    const char* b;
    bool aFirst;
};

void PrintTo(const OrderCase& param, std::ostream* out)
{
    *out << param.name;
}

class GoesBefore : public testing::TestWithParam<OrderCase> {};

TEST_P(GoesBefore, FollowsTheColumnsKind)
{
    const QCollator czech{QLocale(QLocale::Czech, QLocale::Czechia)};
    const OrderCase& row = GetParam();
    EXPECT_EQ(PlayerSortModel::goesBefore(row.column, row.order, QString::fromUtf8(row.a), QString::fromUtf8(row.b),
                                          czech),
              row.aFirst);
}

constexpr auto Up = Qt::AscendingOrder;
constexpr auto Down = Qt::DescendingOrder;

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
        OrderCase{"map_reversed", Column::Map, Down, "9", "10", true}),
    testsupport::nameOfRow);

// A list in the file's order: name, level, zone, map, honor.
const std::vector<QStringList> kRows{
    {"Šárka", "60", "Údolí", "0", "15200"}, {"Ctibor", "7", "Vesnice", "0", ""},   {"Bořivoj", "60", "Tvrz", "2", "18340"},
    {"Lubomír", "19", "Přístav", "0", "640"}, {"Dana", "?", "Hory", "1", "12000"}, {"Alena", "60", "Ostrov", "1", "7730"},
};

class SortedList : public testing::Test {
protected:
    void SetUp() override
    {
        fill(kRows);
        order.setSourceModel(&rows);
    }

    void fill(const std::vector<QStringList>& texts)
    {
        rows.clear();
        rows.setColumnCount(PlayerListModel::ColumnCount);
        for (const QStringList& row : texts) {
            QList<QStandardItem*> cells;
            for (const QString& text : row)
                cells.push_back(new QStandardItem(text));
            rows.appendRow(cells);
        }
    }

    [[nodiscard]] QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < order.rowCount(); ++row)
            shown.push_back(order.index(row, PlayerListModel::Name).data().toString());
        return shown;
    }

    QStandardItemModel rows;
    PlayerSortModel order;
};

TEST_F(SortedList, StartsInTheFilesOrder)
{
    EXPECT_EQ(order.sortedColumn(), std::nullopt);
    EXPECT_EQ(names(), (QStringList{"Šárka", "Ctibor", "Bořivoj", "Lubomír", "Dana", "Alena"}));
}

// Each step of the user's choices and the order it leaves.
struct StepCase {
    const char* name;
    std::vector<std::optional<Column>> steps; // nothing: back to the file's order
    QStringList names;
    std::optional<Column> column;
    Qt::SortOrder direction;
};

void PrintTo(const StepCase& param, std::ostream* out)
{
    *out << param.name;
}

class SortSteps : public SortedList, public testing::WithParamInterface<StepCase> {};

TEST_P(SortSteps, GiveTheirOrder)
{
    for (const std::optional<Column>& step : GetParam().steps) {
        if (step)
            order.sortBy(*step);
        else
            order.keepFileOrder();
    }
    EXPECT_EQ(names(), GetParam().names);
    EXPECT_EQ(order.sortedColumn(), GetParam().column);
    if (GetParam().column) {
        EXPECT_EQ(order.sortOrder(), GetParam().direction);
    }
}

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
    fill({{"Zdena", "1", "", "", ""}, {"Emil", "2", "", "", ""}, {"Bára", "3", "", "", ""}});
    EXPECT_EQ(names(), (QStringList{"Bára", "Emil", "Zdena"}));
    EXPECT_EQ(order.sortedColumn(), Column::Name);
}

TEST_F(SortedList, AnEditedNameStaysWhereItStands)
{
    order.sortBy(Column::Name);
    ASSERT_TRUE(order.setData(order.index(0, Column::Name), QStringLiteral("Zuzana")));
    EXPECT_EQ(names(), (QStringList{"Zuzana", "Bořivoj", "Ctibor", "Dana", "Lubomír", "Šárka"}));
}

} // namespace
