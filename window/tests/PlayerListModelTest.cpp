#include "PlayerListModel.h"
#include "RowName.h"

#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QString cell(const PlayerListModel& model, int row, int column)
{
    return model.index(row, column).data().toString();
}

TEST(PlayerListModel, RowsAppendedDuringALoadAppearTogether)
{
    PlayerListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 3; ++i) {
        const int row = model.appendRow();
        model.setCaption(row, QByteArrayView("hráč"));
    }
    EXPECT_EQ(model.rowCount(), 0) << "pending rows stay out of the view";
    EXPECT_EQ(inserted.count(), 0);

    model.showPendingRows();
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);

    model.showPendingRows();
    EXPECT_EQ(inserted.count(), 1) << "nothing new to announce";
    const int more = model.appendRow();
    model.showPendingRows();
    EXPECT_EQ(more, 3);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.back().at(1).toInt(), 3);
}

TEST(PlayerListModel, NewRowIsEmptyWithClassPictureZeroAndNoRacePicture)
{
    PlayerListModel model;
    [[maybe_unused]] const int row = model.appendRow();
    model.showPendingRows();
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
        EXPECT_EQ(cell(model, 0, column), QString()) << column;
    EXPECT_EQ(model.index(0, 0).data(PlayerListModel::ClassPictureRole).toLongLong(), 0);
    EXPECT_EQ(model.index(0, 0).data(PlayerListModel::RacePictureRole).toLongLong(), -1);
}

TEST(PlayerListModel, SubItemsFillTheColumnsInTurnAndAnyBeyondAreNotShown)
{
    PlayerListModel model;
    const int row = model.appendRow();
    for (const char* text : {"1", "2", "3", "4", "5", "6"})
        model.addSubItem(row, QByteArrayView(text));
    model.setCaption(row, QByteArrayView("jméno"));
    model.showPendingRows();
    EXPECT_EQ(cell(model, 0, 0), "jméno");
    for (int column = 1; column < PlayerListModel::ColumnCount; ++column)
        EXPECT_EQ(cell(model, 0, column), QString::number(column));
}

TEST(PlayerListModel, TextsAreDecodedFromUtf8Whole)
{
    PlayerListModel model;
    const int row = model.appendRow();
    // A byte order mark inside a value is a character; a broken sequence ends only its own text.
    model.setCaption(row, QByteArrayView("\xEF\xBB\xBFŽ"));
    model.addSubItem(row, QByteArrayView("a\xC5"));
    model.addSubItem(row, QByteArrayView("\xA1z"));
    model.showPendingRows();
    EXPECT_EQ(cell(model, 0, 0), QString(QChar(0xFEFF)) + QString::fromUtf16(u"Ž"));
    EXPECT_EQ(cell(model, 0, 1), QString::fromUtf16(u"a\uFFFD"));
    EXPECT_EQ(cell(model, 0, 2), QString::fromUtf16(u"\uFFFDz"));
}

TEST(PlayerListModel, ChangesToShownRowsAreAnnounced)
{
    PlayerListModel model;
    const int row = model.appendRow();
    model.showPendingRows();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRacePicture(row, 7);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex(), model.index(0, 0));
    EXPECT_EQ(model.index(0, 0).data(PlayerListModel::RacePictureRole).toLongLong(), 7);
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

TEST_P(PlayerListModelEdit, OnlyTheFirstCellTakesAnEdit)
{
    PlayerListModel model;
    const int row = model.appendRow();
    model.setCaption(row, QByteArrayView("staré"));
    for (const char* text : {"1", "2", "3", "4"})
        model.addSubItem(row, QByteArrayView(text));
    model.showPendingRows();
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

TEST(PlayerListModel, ClearRemovesShownAndPendingRows)
{
    PlayerListModel model;
    [[maybe_unused]] const int shown = model.appendRow();
    model.showPendingRows();
    [[maybe_unused]] const int pending = model.appendRow();
    model.clear();
    model.showPendingRows();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), PlayerListModel::ColumnCount);
    EXPECT_EQ(model.appendRow(), 0);
}

TEST(PlayerListModel, ReplaceWithShowsTheStagedRowsInOneResetAndEmptiesTheStage)
{
    PlayerListModel shown;
    for (const char* name : {"starý 1", "starý 2"})
        shown.setCaption(shown.appendRow(), QByteArrayView(name));
    shown.showPendingRows();
    PlayerListModel staged;
    for (const char* name : {"nový 1", "nový 2", "nový 3"}) {
        const int row = staged.appendRow();
        staged.setCaption(row, QByteArrayView(name));
        staged.addSubItem(row, QByteArrayView("7"));
        staged.setRacePicture(row, 4);
    }
    staged.setJoined(1);

    QSignalSpy reset(&shown, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    shown.replaceWith(staged);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(cell(shown, 2, 0), "nový 3");
    EXPECT_EQ(cell(shown, 2, 1), "7");
    EXPECT_EQ(shown.index(2, 0).data(PlayerListModel::RacePictureRole).toLongLong(), 4);
    EXPECT_TRUE(shown.index(1, 3).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(shown.index(0, 0).data(Qt::FontRole).isValid());

    staged.showPendingRows();
    EXPECT_EQ(staged.rowCount(), 0) << "the old rows don't linger in the stage";
    EXPECT_EQ(staged.appendRow(), 0);
}

TEST(PlayerListModel, JoinedRowsAreBoldUntilCleared)
{
    PlayerListModel model;
    for (int i = 0; i < 3; ++i)
        [[maybe_unused]] const int row = model.appendRow();
    model.showPendingRows();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setJoined(2);
    model.setJoined(2);
    ASSERT_EQ(changed.count(), 1) << "marking a marked row again changes nothing";
    EXPECT_EQ(changed.front().at(0).toModelIndex(), model.index(2, 0));
    EXPECT_EQ(changed.front().at(1).toModelIndex(), model.index(2, PlayerListModel::Honor));
    const QFont font = model.index(2, PlayerListModel::Zone).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.resolveMask(), QFont::WeightResolved) << "only the weight, the view's font gives the rest";

    model.clearJoined();
    EXPECT_EQ(changed.count(), 2);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(model.index(row, 0).data(Qt::FontRole).isValid()) << row;
    model.clearJoined();
    EXPECT_EQ(changed.count(), 2) << "nothing was marked";
}

} // namespace
