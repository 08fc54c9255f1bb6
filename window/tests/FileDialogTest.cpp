#include "FileDialog.h"
#include "FormHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kFilters{QStringLiteral("Soubory XML (*.xml)"), QStringLiteral("Všechny soubory (*)")};

// A folder with rosters, other files and sub-folders, and an open dialog on it.
class FileDialogOn : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir root(folder.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("servers/old")));
        for (const char* name : {"a.xml", "notes.txt", "servers/main.xml", "servers/old/b.xml"}) {
            QFile file(root.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        dialog = std::make_unique<FileDialog>(nullptr, QStringLiteral("Otevřít soupis hráčů"), folder.path(), kFilters);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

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
        for (int row = 0; row < files->rowCount(root); ++row)
            names.push_back(files->index(row, 0, root).data().toString());
        names.sort();
        return names;
    }

    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    std::unique_ptr<FileDialog> dialog;
};

TEST_F(FileDialogOn, StartsInTheFolderWithTheFirstFilter)
{
    EXPECT_EQ(dialog->windowTitle(), "Otevřít soupis hráčů");
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->folder(), QDir(folder.path()).absolutePath());
    auto* types = part<QComboBox>("typeBox");
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), kFilters[0]);
    EXPECT_EQ(types->itemText(1), kFilters[1]);
    EXPECT_EQ(types->currentIndex(), 0);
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
    QTest::keyClick(part<QLineEdit>("nameEdit"), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->chosenFile().isEmpty());
}

TEST_F(FileDialogOn, ActivatedFolderOpensAndUpGoesBack)
{
    auto* list = part<QListView>("entryList");
    auto* files = part<QFileSystemModel>("files");
    ASSERT_TRUE(eventually([&] { return shownNames().size() == 2; }));
    const QModelIndex servers = files->index(path("servers"));
    ASSERT_TRUE(servers.isValid());
    emit list->activated(servers);
    EXPECT_EQ(dialog->folder(), path("servers"));
    eventually([&] { return shownNames() == (QStringList{"main.xml", "old"}); });
    EXPECT_EQ(shownNames(), (QStringList{"main.xml", "old"}));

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
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFile(), path("a.xml"));
}

TEST_F(FileDialogOn, FolderBoxTakesTheDialogElsewhere)
{
    auto* where = part<QLineEdit>("folderEdit");
    where->setFocus();
    where->selectAll();
    QTest::keyClicks(where, path("servers/old"));
    QTest::keyClick(where, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folder(), path("servers/old"));
    eventually([&] { return shownNames() == (QStringList{"b.xml"}); });
    EXPECT_EQ(shownNames(), (QStringList{"b.xml"}));
}

// Runs choose() and answers the dialog from inside its event loop.
std::optional<QString> chooseAnswering(const QString& start, std::function<void(FileDialog&)> answer)
{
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
    bool answered = false;
    const std::optional<QString> chosen = chooseAnswering(folder.path(), [&](FileDialog& shown) {
        answered = true;
        QTest::keyClick(&shown, Qt::Key_Escape);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(FileDialogChoose, OpenGivesTheAbsolutePathAndWritesNoSettings)
{
    QTemporaryDir folder, home;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(home.isValid());
    // Where a dialog would keep its history: it must stay empty.
    const QByteArray homeBefore = qgetenv("HOME"), configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());

    const std::optional<QString> chosen = chooseAnswering(folder.path(), [](FileDialog& shown) {
        shown.findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("roster.xml"));
        shown.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Open)->click();
    });
    QCoreApplication::processEvents();
    qputenv("HOME", homeBefore);
    if (configBefore.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configBefore);

    EXPECT_EQ(chosen, QDir(folder.path()).filePath(QStringLiteral("roster.xml")));
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace
