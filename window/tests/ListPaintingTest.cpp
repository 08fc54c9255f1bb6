/*
 * Checks how the player list is painted by grabbing its viewport into an image and looking at
 * single pixels. The places to look at come from visualRect and the delegate's static rectangles,
 * so the tests hold no slot positions of their own, and the rows must be loaded and laid out
 * before a place is computed. Four things are covered: the pictures before the name, the highlight
 * of the selection, the bell of a watched player with the room it takes, and the note below the
 * rows. Where a pixel is compared with a palette or bell colour, the grab is first converted to
 * RGB32, whose pixels read as fully opaque.
 */
#include "FormHarness.h"
#include "PictureList.h"
#include "PlayerItemDelegate.h"
#include "PlayerListView.h"
#include "RowName.h"
#include "WatchList.h"
#include "WatchMark.h"

#include "ServerWrites.h"

#include <QImage>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

namespace {

// Whether the opaque pixels of `picture` show at `where` in the grabbed list.
bool showsPicture(const QImage& grabbed, const QRect& where, const QImage& picture)
{
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            // Only fully opaque pixels are compared, since the others let the background through
            // and have no fixed colour in the grab. Setting the alpha bits of the grabbed pixel
            // leaves just red, green and blue to differ.
            if (qAlpha(want) == 255 && (grabbed.pixel(where.x() + x, where.y() + y) | 0xFF000000) != want)
                return false;
        }
    return true;
}

// Whether the slot holds nothing but the list's background.
bool isEmpty(const QImage& grabbed, const QRect& where, QRgb background)
{
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence the <= in both
    // loops. The match is exact, so the background passed in must carry alpha 255, as the grabbed
    // pixels do.
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            if (grabbed.pixel(x, y) != background)
                return false;
    return true;
}

// Rows of pictures.xml: the picture each slot should show, -1 for none.
struct PictureCase {
    const char* name;
    int row;
    // Both indexes count pictures from 0, while the numbers in the roster file count from 1.
    int race;
    int cls;
};

void PrintTo(const PictureCase& param, std::ostream* out)
{
    *out << param.name;
}

class RowPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(RowPictures, RacePictureThenClassPictureThenName)
{
    const PictureCase& param = GetParam();
    FormHarness window;
    window.form->resize(507, 600);
    window.load(fixture("pictures.xml"));
    FormHarness::settle();

    // The grab below covers the whole viewport, so this rectangle can be used in the image without
    // shifting it.
    const QRect cell = window.list()->visualRect(window.rows()->index(param.row, 0));
    ASSERT_TRUE(cell.isValid());
    const QImage grabbed = window.list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = window.list()->viewport()->palette().color(QPalette::Base).rgb();
    const PictureList races = PictureList::racePictures();
    const PictureList classes = PictureList::classPictures();

    const QRect raceSlot = PlayerItemDelegate::racePictureRect(cell);
    const QRect classSlot = PlayerItemDelegate::classPictureRect(cell);
    // The strict comparisons keep the three areas apart; an overlap would let one picture's pixels
    // be counted in another slot.
    EXPECT_LT(raceSlot.right(), classSlot.left());
    EXPECT_LT(classSlot.right(), PlayerItemDelegate::textRect(cell).left());
    if (param.race >= 0)
        EXPECT_TRUE(showsPicture(grabbed, raceSlot, races.image(param.race))) << "race " << param.race;
    else
        EXPECT_TRUE(isEmpty(grabbed, raceSlot, background)) << "no race picture";
    if (param.cls >= 0)
        EXPECT_TRUE(showsPicture(grabbed, classSlot, classes.image(param.cls))) << "class " << param.cls;
    else
        EXPECT_TRUE(isEmpty(grabbed, classSlot, background)) << "no class picture";
    // The name is still drawn after the pictures.
    EXPECT_FALSE(isEmpty(grabbed, PlayerItemDelegate::textRect(cell), background));
}

// A number from 1 to 11 shows the picture at that number less one: race 10 gives index 9 and class
// 7 gives index 6. Outside that range the slot stays empty, as for 0, 12, 17 or a negative number,
// and the other slot is unaffected: race 0 in row 3 still shows class picture 2.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RowPictures,
    testing::Values(PictureCase{"race_and_class_1_are_the_first_pictures", 0, 0, 0},
                    PictureCase{"race_and_class_11_are_the_last_pictures", 1, 10, 10},
                    PictureCase{"class_12_shows_no_class_picture", 2, 1, -1},
                    PictureCase{"race_0_shows_no_race_picture", 3, -1, 2},
                    PictureCase{"race_12_shows_no_race_picture", 4, -1, 3},
                    PictureCase{"race_17_shows_no_race_picture_either", 5, -1, 4},
                    PictureCase{"negative_numbers_show_nothing", 6, -1, -1},
                    PictureCase{"race_10_and_class_7_pairs", 7, 9, 6}),
    testsupport::nameOfRow);

TEST(SelectionPainting, ShowsOnlyWhileTheListHasTheFocus)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    const QModelIndex selected = window.rows()->index(0, 0);
    const QModelIndex other = window.rows()->index(0, 1);
    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {},
                      window.list()->visualRect(selected).center());
    // The highlight depends on the focus, so without it the checks below would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), window.list());

    // A point in the first cell right of the name, and one in the next cell of the row.
    const QRect cell = window.list()->visualRect(selected);
    const QPoint inCell(cell.right() - 2, cell.center().y());
    // This pixel is expected to have the plain background, so it is taken 20 pixels right of the
    // cell's centre and must not land on text.
    const QPoint nextCell = window.list()->visualRect(other).center() + QPoint(20, 0);
    const QRgb base = window.list()->palette().color(QPalette::Active, QPalette::Base).rgb();
    // Grabs afresh at every call, so each check sees the list as it is after the latest change of
    // focus.
    const auto pixel = [&](QPoint at) {
        return window.list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(at);
    };

    EXPECT_NE(pixel(inCell), base) << "selected first cell is highlighted";
    EXPECT_EQ(pixel(nextCell), base) << "the rest of the row is not";

    window.edit()->setFocus(Qt::TabFocusReason);
    FormHarness::settle();
    // The selection itself must survive the loss of focus; only its painting goes away.
    ASSERT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{selected});
    EXPECT_EQ(pixel(inCell), base) << "selection hidden without the focus";

    window.list()->setFocus(Qt::TabFocusReason);
    FormHarness::settle();
    EXPECT_NE(pixel(inCell), base) << "and shown again with it";
}

// Whether any pixel of the slot has the bell's fill.
bool showsBell(const QImage& grabbed, const QRect& where)
{
    // One pixel of the exact colour is enough, so blended pixels at the bell's edges do not
    // matter.
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            if (grabbed.pixel(x, y) == watchmark::colour().rgb())
                return true;
    return false;
}

TEST(WatchedRowPainting, AWatchedPlayerHasTheBellBeforeTheName)
{
    FormHarness window;
    window.load(fixture("pictures.xml"));
    FormHarness::settle();
    auto* delegate = qobject_cast<PlayerItemDelegate*>(window.list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QString watchedName = window.rows()->index(1, 0).data(Qt::EditRole).toString();
    // Were both rows to carry the same name, row 0 would rightly show a bell too and the check for
    // an unwatched player would fail.
    ASSERT_NE(window.rows()->index(0, 0).data(Qt::EditRole).toString(), watchedName);
    follow::WatchList watched({watchedName});
    delegate->setWatchList(&watched);
    const auto grab = [&] {
        window.list()->viewport()->update();
        return window.list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto bellSlot = [&](int row) {
        return PlayerItemDelegate::watchMarkRect(window.list()->visualRect(window.rows()->index(row, 0)));
    };

    QImage grabbed = grab();
    EXPECT_TRUE(showsBell(grabbed, bellSlot(1)));
    EXPECT_FALSE(showsBell(grabbed, bellSlot(0))) << "an unwatched player has none";
    EXPECT_FALSE(showsBell(grabbed, bellSlot(2)));

    // The list is changed in place and setWatchList is not called again, so the delegate has to
    // notice the removal at the next painting.
    watched.remove(watchedName);
    grabbed = grab();
    EXPECT_FALSE(showsBell(grabbed, bellSlot(1))) << "no longer watched, no bell";
}

// The names stay aligned: while any row is watched, every name leaves the bell's room before it,
// watched or not; with none of the rows watched, no name moves.
struct AlignedCase {
    const char* name;
    QStringList watched;
    bool room;
    friend void PrintTo(const AlignedCase& c, std::ostream* out) { *out << c.name; }
};

class WatchedRowAlignment : public testing::TestWithParam<AlignedCase> {};

// The left edge of the name's ink in a row: the first dark pixel after the pictures, the bell's
// slot left out where it shows.
int nameInkLeft(const QImage& grabbed, const QRect& cell, bool skipBell)
{
    // Goes column by column from the left, so the first hit is the leftmost ink at whatever height
    // it lies. Dark means a grey value below 96 of 255, and -1 means that no such pixel was found.
    const QRect text = PlayerItemDelegate::textRect(cell);
    const QRect bell = PlayerItemDelegate::watchMarkRect(cell);
    for (int x = text.left(); x <= text.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (!(skipBell && bell.contains(x, y)) && qGray(grabbed.pixel(x, y)) < 96)
                return x;
    return -1;
}

TEST_P(WatchedRowAlignment, NamesStartInOneColumn)
{
    const AlignedCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    QByteArray xml = "<vardello><players>";
    // All three begin with B, so their ink starts equally far into the text and any difference
    // between rows comes from the layout. The rows also share race and class 1, which gives them
    // the same pictures.
    const QStringList names{"Bohdan", "Božena", "Bořek"};
    for (const QString& name : names)
        xml += "<player><name>" + name.toUtf8() +
               "</name><level>1</level><race>1</race><class>1</class><zone>a</zone><map>0</map>"
               "<honor>1</honor></player>";
    testsupport::writeFile(file, xml + "</players></vardello>\n");

    // Each call loads the file into a new window, so the measurement without watched names and the
    // one with them do not affect each other.
    const auto inkLefts = [&](const QStringList& watchedNames) {
        FormHarness window;
        window.load(file);
        FormHarness::settle();
        auto* delegate = qobject_cast<PlayerItemDelegate*>(window.list()->itemDelegate());
        const follow::WatchList watched(watchedNames);
        delegate->setWatchList(&watched);
        window.list()->viewport()->update();
        const QImage grabbed = window.list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> lefts;
        for (int row = 0; row < names.size(); ++row)
            lefts.push_back(nameInkLeft(grabbed, window.list()->visualRect(window.rows()->index(row, 0)),
                                        watched.contains(names[row])));
        // The watch list is a local that is destroyed before the window, which was declared
        // earlier, so the delegate has to let go of it here.
        delegate->setWatchList(nullptr);
        return lefts;
    };
    const std::vector<int> plain = inkLefts({});
    ASSERT_EQ(plain.size(), 3u);
    // Rules out the -1 for no ink found; three of those would be equal and pass the next check.
    ASSERT_GE(plain[0], 0);
    ASSERT_EQ(plain, std::vector<int>(3, plain[0])) << "names of one first letter start in one column";

    // With room, a name that starts at x starts at x + kSize + 2, in unwatched rows as well;
    // without it, at x again.
    const int shift = c.room ? watchmark::kSize + 2 : 0;
    EXPECT_EQ(inkLefts(c.watched), std::vector<int>(3, plain[0] + shift));
}

// One watched row out of three is enough to move them all. Names are matched exactly, so bohdan
// does not stand for Bohdan, and a watched name without a row reserves no room.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchedRowAlignment,
    testing::Values(AlignedCase{"one watched row moves every name over", {"Božena"}, true},
                    AlignedCase{"every row watched", {"Bohdan", "Božena", "Bořek"}, true},
                    AlignedCase{"a watched name not in the roster moves none", {"Zdeněk"}, false},
                    AlignedCase{"a watched name differing in case moves none", {"bohdan"}, false}),
    testsupport::nameOfRow);

} // namespace

namespace {

// The rows' area and the free area below them, as grabbed, with and without a note.
struct NoteCase {
    const char* name;
    // Null means that nothing is loaded and the list stays empty.
    const char* fixture;
    int height;
    bool noteShows;
};

void PrintTo(const NoteCase& param, std::ostream* out)
{
    *out << param.name;
}

class ListNote : public testing::TestWithParam<NoteCase> {};

TEST_P(ListNote, StandsInTheFreeAreaBelowTheRowsAndNowhereElse)
{
    const NoteCase& param = GetParam();
    FormHarness window;
    window.form->resize(507, param.height);
    if (param.fixture) {
        BoxSeen box;
        // The answer is arranged before the load, because a message box opened during it would
        // wait for a key.
        window.answerNextBox(box, Qt::Key_Enter);
        window.load(fixture(param.fixture));
    }
    FormHarness::settle();
    auto* list = qobject_cast<PlayerListView*>(window.list());
    ASSERT_NE(list, nullptr);
    // The failed load left its own cause there; the list is drawn here without one first.
    list->setNote({});
    FormHarness::settle();

    const QImage without = list->viewport()->grab().toImage();
    list->setNote(QStringLiteral("soubor neexistuje"));
    FormHarness::settle();
    const QImage with = list->viewport()->grab().toImage();
    ASSERT_EQ(with.size(), without.size());

    // Read after the note is set and the window has settled, so it is the area that belongs to the
    // second grab.
    const QRect area = list->noteArea();
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ++(area.contains(x, y) ? changedInside : changedOutside);
    EXPECT_EQ(changedOutside, 0) << "the note must leave the rows as they were";
    // When no note is expected, both counts must be 0, which means the two grabs are the same in
    // every pixel.
    EXPECT_EQ(changedInside > 0, param.noteShows);
    // An empty list has no last row to compare with.
    if (param.noteShows && window.rows()->rowCount() > 0) {
        const QRect lastRow = list->visualRect(window.rows()->index(window.rows()->rowCount() - 1, 0));
        EXPECT_GT(area.top(), lastRow.bottom());
    }

    list->setNote({});
    FormHarness::settle();
    EXPECT_EQ(list->viewport()->grab().toImage(), without) << "an empty note takes it away";
}

INSTANTIATE_TEST_SUITE_P(PlayerListView, ListNote,
                         testing::Values(NoteCase{"empty list", nullptr, 388, true},
                                         NoteCase{"below the rows a failed load added", "bad-class.xml", 388, true},
                                         NoteCase{"rows that fill the list leave no room", "pictures.xml", 140, false}),
                         testsupport::nameOfRow);

} // namespace
