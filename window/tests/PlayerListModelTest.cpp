/*
 * Exercises the model behind the player list the way a view uses it: a roster load goes in through
 * show, and texts, picture numbers, fonts and flags come back through index and data. A load
 * replaces everything at once in one reset, and edits and joined marks last only until the next
 * one. Edits and marks are announced as data changes, and they leave the load returned by shown
 * untouched. Each test builds its own model, so nothing carries over between them. Long texts are
 * cut for display but stay whole for editing.
 */
#include "PlayerListModel.h"
#include "LoadResult.h"
#include "RowName.h"

#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <ostream>

namespace {

// An invalid index also reads as an empty string, so an empty result doesn't prove that the row
// exists; the tests check the row count where that matters.
QString cell(const PlayerListModel& model, int row, int column)
{
    return model.index(row, column).data().toString();
}

// A load of rows with these captions, each with the given sub-items (the rest empty) and the
// race number of the last row, when given.
roster::LoadResult loadOf(std::initializer_list<const char*> captions, std::initializer_list<const char*> subItems = {},
                          std::optional<std::int32_t> lastRace = std::nullopt)
{
    roster::LoadResult load;
    // Counts down to find the last row: with three captions it is 2, 1 and then 0, and only at 0
    // is the race number handed over.
    std::size_t left = captions.size();
    for (const char* caption : captions) {
        // The caption takes the first cell and the others start as empty views. The sub-items then
        // fill from index 1, and at() throws if a test gives more than the row can hold.
        std::array<std::string_view, roster::LoadResult::kCells> cells{caption};
        std::size_t i = 1;
        for (const char* text : subItems)
            cells.at(i++) = text;
        load.addRow(cells, std::nullopt, --left == 0 ? lastRace : std::nullopt);
    }
    return load;
}

TEST(PlayerListModel, ALoadAppearsWholeInOneReset)
{
    PlayerListModel model;
    model.show(loadOf({"starý 1", "starý 2"}));
    // The spies are made after the first load, so they count only the replacement of rows already
    // shown.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.show(loadOf({"nový 1", "nový 2", "nový 3"}, {"7"}, 5));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(cell(model, 2, 0), "nový 3");
    EXPECT_EQ(cell(model, 2, 1), "7");
    EXPECT_EQ(cell(model, 2, 2), QString()) << "a sub-item the row doesn't have";
    // The last row was given race 5 and its picture is 4, as the picture number is one below the
    // race number.
    EXPECT_EQ(model.index(2, 0).data(PlayerListModel::RacePictureRole).toLongLong(), 4);
    EXPECT_EQ(model.shown().caption(0), "nový 1");
}

TEST(PlayerListModel, ASharedLoadIsShownItselfAndLetGoOfByTheNext)
{
    PlayerListModel model;
    auto shared = std::make_shared<const roster::LoadResult>(loadOf({"Alena", "Bohdan"}));
    // A weak pointer sees whether the load is still alive without keeping it alive itself.
    const std::weak_ptr<const roster::LoadResult> held = shared;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Moved in, so the test keeps no share; with a copy, the check for expiry below could not
    // succeed.
    model.show(std::move(shared));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(&model.shown(), held.lock().get()) << "the rows on screen are the load shared, not a copy";
    EXPECT_EQ(cell(model, 1, 0), "Bohdan");
    model.show(loadOf({"Cyril"}));
    EXPECT_TRUE(held.expired()) << "the model kept no share of the load it no longer shows";
    // A null pointer is valid input: shown still returns a reference to a load, one without rows,
    // so callers need no null check.
    model.show(std::shared_ptr<const roster::LoadResult>());
    EXPECT_EQ(model.rowCount(), 0) << "no load at all shows no rows";
    EXPECT_EQ(model.shown().rowCount(), 0U);
}

// With no numbers given, the two pictures differ in their default: class falls back to picture 0,
// race to -1.
TEST(PlayerListModel, NewRowIsEmptyWithClassPictureZeroAndNoRacePicture)
{
    PlayerListModel model;
    model.show(loadOf({""}));
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
        EXPECT_EQ(cell(model, 0, column), QString()) << column;
    EXPECT_EQ(model.index(0, 0).data(PlayerListModel::ClassPictureRole).toLongLong(), 0);
    EXPECT_EQ(model.index(0, 0).data(PlayerListModel::RacePictureRole).toLongLong(), -1);
}

TEST(PlayerListModel, SubItemsFillTheColumnsInTurn)
{
    PlayerListModel model;
    // Each text is the number of the column it belongs in, so a swapped or skipped column shows up
    // in the loop.
    model.show(loadOf({"jméno"}, {"1", "2", "3", "4"}));
    EXPECT_EQ(cell(model, 0, 0), "jméno");
    for (int column = 1; column < PlayerListModel::ColumnCount; ++column)
        EXPECT_EQ(cell(model, 0, column), QString::number(column));
}

TEST(PlayerListModel, TextsAreDecodedFromUtf8Whole)
{
    PlayerListModel model;
    // A byte order mark inside a value is a character; a broken sequence ends only its own text.
    model.show(loadOf({"\xEF\xBB\xBFŽ"}, {"a\xC5", "\xA1z"}));
    EXPECT_EQ(cell(model, 0, 0), QString(QChar(0xFEFF)) + QString::fromUtf16(u"Ž"));
    // The bytes C5 and A1 together make "š", but here they lie in neighbouring cells. Each cell
    // must be decoded alone, giving a replacement character in both; decoding them in one run
    // would join them into a letter that neither value has.
    EXPECT_EQ(cell(model, 0, 1), QString::fromUtf16(u"a\uFFFD"));
    EXPECT_EQ(cell(model, 0, 2), QString::fromUtf16(u"\uFFFDz"));
}

TEST(PlayerListModel, AnEditIsAnnouncedAndStandsUntilTheNextLoad)
{
    PlayerListModel model;
    model.show(loadOf({"Alena", "Bohdan"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(1, 0), QStringLiteral("Upravený"), Qt::EditRole));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(cell(model, 1, 0), "Upravený");
    EXPECT_EQ(model.shown().caption(1), "Bohdan") << "the name as loaded stays for the live view";

    // The same names are loaded again, so only dropping the edit can bring "Bohdan" back.
    model.show(loadOf({"Alena", "Bohdan"}));
    EXPECT_EQ(cell(model, 1, 0), "Bohdan");
}

struct EditCase {
    const char* name;
    int column;
    int role;
    bool accepted;
};

void PrintTo(const EditCase& param, std::ostream* out)
{
    *out << param.name;
}

class PlayerListModelEdit : public testing::TestWithParam<EditCase> {};

// Whether an edit is accepted depends on column and role, but the flags depend on the column
// alone. The first cell therefore stays editable even in the case where another role is refused,
// and a refused edit must leave the old text.
TEST_P(PlayerListModelEdit, OnlyTheFirstCellTakesAnEdit)
{
    PlayerListModel model;
    model.show(loadOf({"staré"}, {"1", "2", "3", "4"}));
    const QModelIndex target = model.index(0, GetParam().column);
    const QString before = target.data().toString();

    EXPECT_EQ(model.setData(target, QStringLiteral("nové"), GetParam().role), GetParam().accepted);
    EXPECT_EQ(target.data().toString(), GetParam().accepted ? QStringLiteral("nové") : before);
    EXPECT_EQ(bool(model.flags(target) & Qt::ItemIsEditable), GetParam().column == 0);
    EXPECT_EQ(bool(model.flags(target) & Qt::ItemIsSelectable), GetParam().column == 0);
}

INSTANTIATE_TEST_SUITE_P(Cells, PlayerListModelEdit,
                         testing::Values(EditCase{"first_cell", 0, Qt::EditRole, true},
                                         EditCase{"first_cell_other_role", 0, Qt::DecorationRole, false},
                                         EditCase{"level", 1, Qt::EditRole, false},
                                         EditCase{"honor", 4, Qt::EditRole, false}),
                         testsupport::nameOfRow);

TEST(PlayerListModel, ClearRemovesEveryRowAndMark)
{
    PlayerListModel model;
    model.show(loadOf({"Alena", "Bohdan"}));
    // Row 1 exists in the next load too, so a mark that outlived clear would show there.
    model.setJoined(1);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), PlayerListModel::ColumnCount);
    model.show(loadOf({"Cyril", "Dana"}));
    EXPECT_FALSE(model.index(1, 0).data(Qt::FontRole).isValid()) << "a new load starts unmarked";
}

TEST(PlayerListModel, JoinedRowsAreBoldUntilCleared)
{
    PlayerListModel model;
    model.show(loadOf({"Alena", "Bohdan", "Cyril"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setJoined(2);
    model.setJoined(2);
    ASSERT_EQ(changed.count(), 1) << "marking a marked row again changes nothing";
    EXPECT_EQ(changed.front().at(0).toModelIndex(), model.index(2, 0));
    // The range runs from the first column to the last, so the whole row is repainted and not just
    // the name.
    EXPECT_EQ(changed.front().at(1).toModelIndex(), model.index(2, PlayerListModel::Honor));
    const QFont font = model.index(2, PlayerListModel::Zone).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(font.bold());
    // A font that sets only the weight lets Qt take family and size from the view; any other bit
    // in the mask would override them.
    EXPECT_EQ(font.resolveMask(), QFont::WeightResolved) << "only the weight, the view's font gives the rest";

    // One signal is expected for the clearing, which brings the total to 2, and clearing again
    // with no marks left must add none.
    model.clearJoined();
    EXPECT_EQ(changed.count(), 2);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(model.index(row, 0).data(Qt::FontRole).isValid()) << row;
    model.clearJoined();
    EXPECT_EQ(changed.count(), 2) << "nothing was marked";
}

} // namespace

// A hostile roster's megabyte-long value is shown cut, so that no paint has to lay it all out;
// the whole text stays there for editing.
struct ClippedCase {
    // The length limit counts UTF-16 units, as QString does: up to 4096 are shown, and a cut text
    // gets an ellipsis on top, making 4097.
    const char* name;
    QString text;
    QString shown;
    friend void PrintTo(const ClippedCase& c, std::ostream* out) { *out << c.name; }
};

class PlayerListModelClipping : public testing::TestWithParam<ClippedCase> {};

TEST_P(PlayerListModelClipping, ShowsAtMostTheLengthAnyCellCanHold)
{
    const ClippedCase& param = GetParam();
    roster::LoadResult load;
    const QByteArray utf8 = param.text.toUtf8();
    // The view only points into utf8, so the byte array has to live until the row is added.
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    load.addRow({text, text, {}, {}, {}}, std::nullopt, std::nullopt);
    PlayerListModel model;
    model.show(std::move(load));
    // The name and the first sub-item hold the same text, because the limit applies to both the
    // editable cell and the read-only ones.
    for (int column : {0, 1}) {
        EXPECT_EQ(cell(model, 0, column), param.shown) << column;
        EXPECT_EQ(model.index(0, column).data(Qt::EditRole).toString(), param.text) << column;
    }
}

// In the last case the emoji takes units 4096 and 4097, so a cut at 4096 would leave half a
// surrogate pair. The cut moves back to 4095 units instead, and the emoji goes as a whole.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerListModelClipping,
    testing::Values(ClippedCase{"short text whole", QStringLiteral("Šárka"), QStringLiteral("Šárka")},
                    ClippedCase{"exactly the limit whole", QString(4096, u'A'), QString(4096, u'A')},
                    ClippedCase{"one past the limit cut", QString(4097, u'A'), QString(4096, u'A') + u'…'},
                    ClippedCase{"a megabyte cut", QString(1 << 20, u'B'), QString(4096, u'B') + u'…'},
                    ClippedCase{"a character outside the BMP is not split",
                                QString(4095, u'C') + QStringLiteral("😀") + QStringLiteral("D"),
                                QString(4095, u'C') + u'…'}),
    testsupport::nameOfRow);
