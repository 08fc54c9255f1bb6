/*
 * Drives the dialog for opening a roster as a user would, by keys, clicks and activated entries,
 * and checks the folder shown and the file chosen. Most tests use a dialog opened with show() on a
 * small tree of folders, and find its parts by their object names, which makes those names part of
 * what the tests rely on. Folders are read in the background by QFileSystemModel, so what the list
 * shows is polled with eventually(). The last tests run the blocking choose() and answer it from a
 * timer, two of them with an empty home folder to see that nothing is written there.
 */
#include "FileDialog.h"
#include "FormHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "RowName.h"

#include <functional>
#include <ostream>

namespace {

// Entry 0 is the filter the dialog starts with, entry 1 shows every file; tests pick them by index
// in typeBox.
const QStringList kFilters{QStringLiteral("Soubory XML (*.xml)"), QStringLiteral("Všechny soubory (*)")};

// A folder with rosters, other files and sub-folders, and an open dialog on it.
class FileDialogOn : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir root(folder.path());
        // Makes both levels at once, servers and servers/old.
        ASSERT_TRUE(root.mkpath(QStringLiteral("servers/old")));
        // The files stay empty, because the dialog deals with names only. One is no XML file, to
        // show the filter at work.
        for (const char* name : {"a.xml", "notes.txt", "servers/main.xml", "servers/old/b.xml"}) {
            QFile file(root.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        dialog = std::make_unique<FileDialog>(nullptr, QStringLiteral("Otevřít soupis hráčů"), folder.path(), kFilters);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Finds a part of the dialog by type and object name, at any depth. A part that is missing or
    // of another type is reported by its name.
    template <typename T>
    T* part(const char* name) const
    {
        auto* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The names the list shows, once the folder has been read.
    QStringList shownNames() const
    {
        auto* files = part<QFileSystemModel>("files");
        const QModelIndex root = part<QListView>("entryList")->rootIndex();
        QStringList names;
        // Counts only what the model has read so far, so right after a change of folder the list
        // may be short or empty; callers ask again through eventually().
        for (int row = 0; row < files->rowCount(root); ++row)
            names.push_back(files->index(row, 0, root).data().toString());
        // Sorted so that the checks on which names are shown don't depend on the order, which
        // namesInOrder() is for.
        names.sort();
        return names;
    }

    // The names in the order the list shows them.
    QStringList namesInOrder() const
    {
        auto* files = part<QFileSystemModel>("files");
        const QModelIndex root = part<QListView>("entryList")->rootIndex();
        QStringList names;
        for (int row = 0; row < files->rowCount(root); ++row)
            names.push_back(files->index(row, 0, root).data().toString());
        return names;
    }

    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    std::unique_ptr<FileDialog> dialog;
};

TEST_F(FileDialogOn, StartsInTheFolderWithTheFirstFilter)
{
    EXPECT_EQ(dialog->windowTitle(), "Otevřít soupis hráčů");
    // Modal even when opened by show(), so the flag belongs to the dialog and doesn't come from
    // exec().
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->folder(), QDir(folder.path()).absolutePath());
    auto* types = part<QComboBox>("typeBox");
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), kFilters[0]);
    EXPECT_EQ(types->itemText(1), kFilters[1]);
    EXPECT_EQ(types->currentIndex(), 0);
    // The outcome of the polling is ignored on purpose: the comparison after it fails with both
    // lists printed, which tells more than a false. As notes.txt is missing from the model's rows,
    // the filter hides files that don't match and doesn't merely grey them out.
    eventually([&] { return shownNames() == (QStringList{"a.xml", "servers"}); });
    EXPECT_EQ(shownNames(), (QStringList{"a.xml", "servers"}));
}

TEST_F(FileDialogOn, SecondFilterShowsEveryFile)
{
    part<QComboBox>("typeBox")->setCurrentIndex(1);
    eventually([&] { return shownNames() == (QStringList{"a.xml", "notes.txt", "servers"}); });
    EXPECT_EQ(shownNames(), (QStringList{"a.xml", "notes.txt", "servers"}));
}

TEST_F(FileDialogOn, TypedNameIsTakenInTheShownFolder)
{
    auto* name = part<QLineEdit>("nameEdit");
    name->setFocus();
    // A relative path may go through sub-folders; it is resolved against the folder shown, not the
    // process's working directory.
    QTest::keyClicks(name, QStringLiteral("servers/main.xml"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFile(), path("servers/main.xml"));
}

TEST_F(FileDialogOn, TypedFolderNameOpensIt)
{
    auto* name = part<QLineEdit>("nameEdit");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("servers"));
    // Enter on the name of a folder moves there instead of accepting. The field is emptied too, or
    // the next Enter would look for "servers" inside servers.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folder(), path("servers"));
    EXPECT_TRUE(name->text().isEmpty());
    eventually([&] { return shownNames() == (QStringList{"main.xml", "old"}); });
    EXPECT_EQ(shownNames(), (QStringList{"main.xml", "old"}));
}

TEST_F(FileDialogOn, EmptyNameChoosesNothing)
{
    part<QLineEdit>("nameEdit")->setFocus();
    // With no name there is nothing to accept, so the dialog stays open and chosenFile() stays
    // empty.
    QTest::keyClick(part<QLineEdit>("nameEdit"), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->chosenFile().isEmpty());
}

TEST_F(FileDialogOn, ActivatedFolderOpensAndUpGoesBack)
{
    auto* list = part<QListView>("entryList");
    auto* files = part<QFileSystemModel>("files");
    // Waits for both entries, so the folder has been read before an index in it is used.
    ASSERT_TRUE(eventually([&] { return shownNames().size() == 2; }));
    const QModelIndex servers = files->index(path("servers"));
    ASSERT_TRUE(servers.isValid());
    // The signal is sent directly, because whether one click or two activate an entry depends on
    // the platform's style.
    emit list->activated(servers);
    EXPECT_EQ(dialog->folder(), path("servers"));
    eventually([&] { return shownNames() == (QStringList{"main.xml", "old"}); });
    EXPECT_EQ(shownNames(), (QStringList{"main.xml", "old"}));

    // Goes from servers back to the starting folder, whose list has to be filled again.
    QTest::mouseClick(part<QToolButton>("upButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->folder(), QDir(folder.path()).absolutePath());
    eventually([&] { return shownNames() == (QStringList{"a.xml", "servers"}); });
    EXPECT_EQ(shownNames(), (QStringList{"a.xml", "servers"}));
}

TEST_F(FileDialogOn, ActivatedFileIsChosen)
{
    auto* files = part<QFileSystemModel>("files");
    ASSERT_TRUE(eventually([&] { return shownNames().size() == 2; }));
    emit part<QListView>("entryList")->activated(files->index(path("a.xml")));
    // The same signal as for a folder, but a file ends the dialog at once, without a press of
    // Open.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFile(), path("a.xml"));
}

TEST_F(FileDialogOn, FolderBoxTakesTheDialogElsewhere)
{
    auto* where = part<QLineEdit>("folderEdit");
    where->setFocus();
    where->selectAll();
    // An absolute path typed over the old one. Enter in this field must only move the dialog, even
    // though Enter in the name field can accept it.
    QTest::keyClicks(where, path("servers/old"));
    QTest::keyClick(where, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folder(), path("servers/old"));
    eventually([&] { return shownNames() == (QStringList{"b.xml"}); });
    EXPECT_EQ(shownNames(), (QStringList{"b.xml"}));
}

TEST_F(FileDialogOn, ListsFoldersFirstWithTheToolkitsIcons)
{
    // With every file shown there are two files to sort after the folder. By name alone a.xml
    // would come before servers, so the expected order proves that folders go first.
    part<QComboBox>("typeBox")->setCurrentIndex(1);
    EXPECT_TRUE(eventually([&] { return namesInOrder() == (QStringList{"servers", "a.xml", "notes.txt"}); }))
        << namesInOrder().join(u' ').toStdString();
    auto* files = part<QFileSystemModel>("files");
    // Icons can't be compared with each other, so each is drawn at 16 by 16 pixels and the
    // pictures are compared.
    const auto image = [&](const char* name) {
        const QIcon icon = qvariant_cast<QIcon>(files->index(path(name)).data(Qt::DecorationRole));
        return icon.pixmap(16, 16).toImage();
    };
    EXPECT_FALSE(image("servers").isNull());
    EXPECT_FALSE(image("a.xml").isNull());
    EXPECT_NE(image("servers"), image("a.xml"));
}

// The places beside the list, in the order shown; a click or Enter on one opens it.
struct PlaceCase {
    const char* name;
    int row;
    // A function and not a path, since the temporary folder gets its name only when the test runs,
    // long after the table is built.
    std::function<QString(const QString& startFolder)> folder;
};

void PrintTo(const PlaceCase& param, std::ostream* out)
{
    *out << param.name;
}

class FileDialogPlace : public FileDialogOn, public testing::WithParamInterface<PlaceCase> {};

TEST_P(FileDialogPlace, OpensItsFolder)
{
    auto* places = part<QListWidget>("placesList");
    // Keeps the table complete: a fourth place would fail here until it gets a row.
    ASSERT_EQ(places->count(), 3);
    const QString expected = GetParam().folder(QDir(folder.path()).absolutePath());
    QListWidgetItem* place = places->item(GetParam().row);
    // Each place carries its path in Qt::UserRole, apart from the text shown.
    EXPECT_EQ(place->data(Qt::UserRole).toString(), expected);
    EXPECT_FALSE(place->icon().isNull());

    part<QToolButton>("upButton")->click(); // somewhere else first
    // Item views take mouse events in their viewport, and visualItemRect() gives its place in the
    // viewport's coordinates, so the click goes there and not to the list widget.
    QTest::mouseClick(places->viewport(), Qt::LeftButton, {}, places->visualItemRect(place).center());
    EXPECT_EQ(dialog->folder(), expected);

    part<QToolButton>("upButton")->click();
    places->setFocus();
    // Makes the place current without opening it; the Enter that follows does that.
    places->setCurrentItem(place);
    QTest::keyClick(places, Qt::Key_Return);
    EXPECT_EQ(dialog->folder(), expected);
}

// Rows 0 to 2 follow the order in the list. Only the middle place depends on where the dialog was
// opened, so the other two ignore the argument.
INSTANTIATE_TEST_SUITE_P(
    Places, FileDialogPlace,
    testing::Values(PlaceCase{"home", 0, [](const QString&) { return QDir::homePath(); }},
                    PlaceCase{"the_folder_it_opened_in", 1, [](const QString& start) { return start; }},
                    PlaceCase{"root", 2, [](const QString&) { return QDir::rootPath(); }}),
    testsupport::nameOfRow);

TEST_F(FileDialogOn, FolderLineCompletesWhatIsTyped)
{
    auto* where = part<QLineEdit>("folderEdit");
    where->setFocus();
    where->selectAll();
    // Ends in the middle of a name: of the entries in the folder only servers begins with "se", so
    // the completion is its full path.
    QTest::keyClicks(where, path("se"));
    auto* completer = part<QCompleter>("folderCompleter");
    EXPECT_TRUE(eventually([&] { return completer->currentCompletion() == path("servers"); }))
        << completer->currentCompletion().toStdString();
}

TEST_F(FileDialogOn, KeysMoveAboutTheFolders)
{
    // Shortcuts and mnemonics reach only the active window.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* list = part<QListView>("entryList");
    auto* files = part<QFileSystemModel>("files");
    ASSERT_TRUE(eventually([&] { return shownNames().size() == 2; }));
    list->setFocus();
    list->setCurrentIndex(files->index(path("servers")));
    // Enter has two possible receivers here, the list and the dialog's Open button. Only the list
    // may act on it, so the folder opens and the dialog stays.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog->folder(), path("servers"));
    EXPECT_TRUE(dialog->isVisible()) << "Enter on a folder pressed Open too";
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(dialog->folder(), QDir(folder.path()).absolutePath());
    // Two levels down, so that Alt+Up has a folder to go to which is neither the start nor the one
    // just shown.
    dialog->openFolder(path("servers/old"));
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    // A button's key presses it as a click does, down and then up a moment later.
    EXPECT_TRUE(eventually([&] { return dialog->folder() == path("servers"); })) << dialog->folder().toStdString();
    // The labels' keys reach the fields.
    QTest::keyClick(dialog.get(), Qt::Key_S, Qt::AltModifier);
    // Alt with S, T and N are the mnemonics of the Czech labels, so changing a label's text can
    // break these checks.
    EXPECT_EQ(QApplication::focusWidget(), part<QLineEdit>("folderEdit"));
    QTest::keyClick(dialog.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), part<QComboBox>("typeBox"));
    QTest::keyClick(dialog.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), part<QLineEdit>("nameEdit"));
}

TEST(FileDialogFont, IsTheFontOfTheWindowThatOpensIt)
{
    FormHarness window;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FileDialog dialog(window.form.get(), QStringLiteral("Otevřít soupis hráčů"), folder.path(), kFilters);
    ASSERT_NE(window.form->font(), QApplication::font()); // else the test shows nothing
    // Qt hands a parent's font on to child widgets but by default not to child windows, and a
    // dialog is a window. It has to take the font over itself; the name field then gets it as an
    // ordinary child.
    EXPECT_EQ(dialog.font(), window.form->font());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"))->font(), window.form->font());
}

// Runs choose() and answers the dialog from inside its event loop.
std::optional<QString> chooseAnswering(const QString& start, std::function<void(FileDialog&)> answer)
{
    // Queued before choose() is called, because that call blocks until the dialog closes. The zero
    // timer fires once the dialog's event loop runs, and by then the dialog is the active modal
    // window. If it isn't, the answer isn't called.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        if (auto* shown = qobject_cast<FileDialog*>(QApplication::activeModalWidget()))
            answer(*shown);
    });
    return FileDialog::choose(nullptr, QStringLiteral("Otevřít soupis hráčů"), start, kFilters);
}

TEST(FileDialogChoose, EscapeGivesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Tells a dialog closed by Escape from a choose() that gave nothing without showing one.
    bool answered = false;
    const std::optional<QString> chosen = chooseAnswering(folder.path(), [&](FileDialog& shown) {
        answered = true;
        QTest::keyClick(&shown, Qt::Key_Escape);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(chosen, std::nullopt);
}

// Points HOME and XDG_CONFIG_HOME, where a dialog would keep its history, at an empty folder,
// and puts them back.
class EmptyHome {
public:
    EmptyHome() : homeBefore_(qgetenv("HOME")), configBefore_(qgetenv("XDG_CONFIG_HOME"))
    {
        // An EXPECT, as GoogleTest's ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit());
        // Set as well as HOME, since a value from outside would lead settings past the folder
        // being watched.
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~EmptyHome()
    {
        qputenv("HOME", homeBefore_);
        // A null value means that the variable wasn't set, so it is removed again and not left
        // empty.
        if (configBefore_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore_);
    }
    // A copy would put the environment back a second time, at a moment of its own.
    EmptyHome(const EmptyHome&) = delete;
    EmptyHome& operator=(const EmptyHome&) = delete;

    [[nodiscard]] QString path() const { return home_.path(); }
    [[nodiscard]] bool isStillEmpty() const
    {
        // Hidden entries count too; otherwise a .config folder would go unnoticed.
        return QDir(home_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir home_;
    QByteArray homeBefore_;
    QByteArray configBefore_;
};

TEST(FileDialogChoose, OpenGivesTheAbsolutePathAndWritesNoSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::optional<QString> chosen;
    bool empty = false;
    {
        // Lives only while the dialog runs, so the real environment is back before the checks and
        // even when one of them fails.
        EmptyHome home;
        chosen = chooseAnswering(folder.path(), [](FileDialog& shown) {
            // No roster.xml exists in the folder, so choose() returns a path for a name that isn't
            // there yet and leaves finding out to its caller.
            shown.findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("roster.xml"));
            shown.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Open)->click();
        });
        // Lets work still queued when the dialog closed run first, so that a late write would be
        // seen too.
        QCoreApplication::processEvents();
        empty = home.isStillEmpty();
    }
    EXPECT_EQ(chosen, QDir(folder.path()).filePath(QStringLiteral("roster.xml")));
    EXPECT_TRUE(empty);
}

TEST(FileDialogChoose, BrowsingPlacesAndCompletingWritesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("servers")));
    std::optional<QString> chosen;
    bool empty = false;
    {
        EmptyHome home;
        chosen = chooseAnswering(folder.path(), [&](FileDialog& shown) {
            auto* places = shown.findChild<QListWidget*>(QStringLiteral("placesList"));
            // Visits the places from the last to the first, root, starting folder and home, so the
            // dialog ends in the empty home folder.
            for (int row = places->count() - 1; row >= 0; --row)
                emit places->itemActivated(places->item(row));
            auto* where = shown.findChild<QLineEdit*>(QStringLiteral("folderEdit"));
            where->setFocus();
            where->selectAll();
            QTest::keyClicks(where, folder.path() + QStringLiteral("/se"));
            auto* completer = shown.findChild<QCompleter*>(QStringLiteral("folderCompleter"));
            // The result isn't checked here; the completion only has to have run, in case it would
            // write something.
            eventually([&] { return completer->currentCompletion().endsWith(QStringLiteral("servers")); });
            // The dialog may be in any folder after the browsing, so it is brought to servers
            // before the name is set. The name is then resolved there, which gives
            // servers/roster.xml.
            shown.openFolder(folder.path() + QStringLiteral("/servers"));
            auto* name = shown.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
            name->setFocus(); // as a click on Open would take it from the folder line
            name->setText(QStringLiteral("roster.xml"));
            shown.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Open)->click();
            if (shown.isVisible())
                shown.reject(); // the test fails on what was chosen instead of waiting for ever
        });
        QCoreApplication::processEvents();
        empty = home.isStillEmpty();
    }
    EXPECT_EQ(chosen, QDir(folder.path()).filePath(QStringLiteral("servers/roster.xml")));
    EXPECT_TRUE(empty);
}

} // namespace
