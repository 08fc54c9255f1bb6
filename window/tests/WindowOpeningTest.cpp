#include "FormHarness.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>
#include <ostream>

namespace {

// Counts the failure messages a window shows instead of opening the box.
void countFailures(TForm1& form, int& failures)
{
    form.setFailurePresenter([&failures](const QString&) { ++failures; });
}

TEST(StartUpFile, IsLoadedOnceTheWindowShowsAndKeptAsGiven)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("servers")));
    ASSERT_TRUE(QFile::copy(sampleRoster(), folder.filePath(QStringLiteral("servers/main.xml"))));
    WorkingFolder inFolder(folder.path());

    int failures = 0;
    int rowsWhenShown = -1;
    FormHarness window([&](TForm1& form) {
        countFailures(form, failures);
        form.loadWhenShown(QStringLiteral("servers/main.xml"));
        QCoreApplication::processEvents();
        rowsWhenShown = form.findChild<QTreeView*>(QStringLiteral("ListView1"))->model()->rowCount();
    });
    EXPECT_EQ(rowsWhenShown, 0);
    EXPECT_EQ(window.edit()->text(), "servers/main.xml");
    eventually([&] { return window.rows()->rowCount() == 12; });
    EXPECT_EQ(window.rows()->rowCount(), 12);
    EXPECT_EQ(window.label(4)->text(), "12");
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(QApplication::focusWidget(), window.button());
}

TEST(StartUpFile, ANameThatIsNotUtf8IsLoadedAsItsBytesWhileTheBoxShowsItsText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile sample(sampleRoster());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // Latin-2 "Hráči", which no UTF-8 decoding gives back.
    const QByteArray name = QFile::encodeName(folder.path()) + "/hr\xe1\xe8i.xml";
    testsupport::writeFileNamed(name, sample.readAll());

    int failures = 0;
    FormHarness window([&](TForm1& form) {
        countFailures(form, failures);
        form.loadWhenShown(name);
    });
    EXPECT_EQ(window.edit()->text(), QFile::decodeName(name));
    eventually([&] { return window.rows()->rowCount() == 12; });
    EXPECT_EQ(window.rows()->rowCount(), 12);
    EXPECT_EQ(failures, 0);

    // Another text in the box is a name of its own: its text encoded, not the bytes kept.
    window.edit()->setText(QFile::decodeName(name) + QStringLiteral(".old"));
    QTest::mouseClick(window.button(), Qt::LeftButton);
    EXPECT_EQ(window.rows()->rowCount(), 0);
    EXPECT_EQ(failures, 1);
}

TEST(StartUpFile, FailureBoxOpensOverTheShownWindowOnce)
{
    int failures = 0;
    bool shownBehind = false;
    FormHarness window([&](TForm1& form) {
        form.setFailurePresenter([&](const QString&) {
            ++failures;
            shownBehind = form.isVisible();
        });
        form.loadWhenShown(fixture("no-such-file.xml"));
    });
    eventually([&] { return failures == 1; });
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(shownBehind);

    // Shown again later, the window does not load again.
    window.form->hide();
    window.form->show();
    FormHarness::settle();
    EXPECT_EQ(failures, 1);
}

TEST(StartUpFile, ShownWindowLoadsAfterTheEventsAtHand)
{
    FormHarness window;
    window.form->loadWhenShown(sampleRoster());
    EXPECT_EQ(window.rows()->rowCount(), 0);
    eventually([&] { return window.rows()->rowCount() == 12; });
    EXPECT_EQ(window.rows()->rowCount(), 12);
}

TEST(StartUpFile, WithoutOneNothingLoads)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(sampleRoster(), folder.filePath(QStringLiteral("vardello.xml"))));
    WorkingFolder inFolder(folder.path());
    int failures = 0;
    FormHarness window([&](TForm1& form) { countFailures(form, failures); });
    FormHarness::settle();
    EXPECT_EQ(window.rows()->rowCount(), 0);
    EXPECT_EQ(window.edit()->text(), "vardello.xml");
    EXPECT_EQ(failures, 0);
}

TEST(WindowIcon, IsTheDesktopIconAtEverySize)
{
    FormHarness window;
    const QIcon icon = window.form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage drawn(QStringLiteral(DESKTOP_ICONS "/vardello-%1.png").arg(size));
        ASSERT_FALSE(drawn.isNull());
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        // A pixmap keeps its pixels premultiplied; so must the file's for the two to compare.
        EXPECT_TRUE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                    drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

// A drag as it reaches the window: the enter, then the drop.
struct DragOutcome {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool dropAccepted = false;
};

DragOutcome dragAndDrop(QWidget* window, const QMimeData& data, Qt::DropActions actions)
{
    DragOutcome outcome;
    const QPoint where(200, 200);
    QDragEnterEvent enter(where, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(window, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.enterAction = enter.dropAction();
    // A drop is sent even where the enter was refused: the window must refuse it again.
    QDropEvent drop(where, actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window, &drop);
    outcome.dropAccepted = drop.isAccepted();
    return outcome;
}

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list, const QString& text = {})
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    if (!text.isEmpty())
        data->setText(text);
    return data;
}

TEST(DroppedFile, OneLocalFileIsTakenAsACopyAndLoaded)
{
    int failures = 0;
    FormHarness window([&](TForm1& form) { countFailures(form, failures); });
    const QString file = sampleRoster();
    // A file manager sends the address as text too, and offers to move the file.
    const auto data = urls({QUrl::fromLocalFile(file)}, QUrl::fromLocalFile(file).toString());
    const DragOutcome outcome = dragAndDrop(window.form.get(), *data, Qt::CopyAction | Qt::MoveAction);

    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_EQ(outcome.enterAction, Qt::CopyAction);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(window.edit()->text(), file);
    eventually([&] { return window.rows()->rowCount() == 12; });
    EXPECT_EQ(window.rows()->rowCount(), 12);
    EXPECT_EQ(failures, 0);
}

TEST(DroppedFile, FailureShowsOnceTheDropHasFinished)
{
    bool dropping = false;
    std::optional<bool> duringDrop;
    FormHarness window([&](TForm1& form) { form.setFailurePresenter([&](const QString&) { duringDrop = dropping; }); });
    const auto data = urls({QUrl::fromLocalFile(fixture("bad-class.xml"))});
    dropping = true;
    const DragOutcome outcome = dragAndDrop(window.form.get(), *data, Qt::CopyAction);
    dropping = false;
    EXPECT_TRUE(outcome.dropAccepted);
    ASSERT_TRUE(eventually([&] { return duringDrop.has_value(); }));
    EXPECT_FALSE(*duringDrop);
    EXPECT_EQ(window.rows()->rowCount(), 3);
}

struct RefusedDrop {
    const char* name;
    std::function<std::unique_ptr<QMimeData>(const QString& folder)> data;
    Qt::DropActions actions;
};

void PrintTo(const RefusedDrop& param, std::ostream* out)
{
    *out << param.name;
}

class RefusedDrops : public testing::TestWithParam<RefusedDrop> {};

TEST_P(RefusedDrops, LeaveTheWindowAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(sampleRoster(), folder.filePath(QStringLiteral("a.xml"))));
    ASSERT_TRUE(QFile::copy(fixture("no-owner.xml"), folder.filePath(QStringLiteral("b.xml"))));
    int failures = 0;
    FormHarness window([&](TForm1& form) { countFailures(form, failures); });
    const auto data = GetParam().data(folder.path());

    const DragOutcome outcome = dragAndDrop(window.form.get(), *data, GetParam().actions);
    EXPECT_FALSE(outcome.enterAccepted);
    EXPECT_FALSE(outcome.dropAccepted);
    FormHarness::settle();
    EXPECT_EQ(window.edit()->text(), "vardello.xml");
    EXPECT_EQ(window.rows()->rowCount(), 0);
    EXPECT_EQ(window.labelTexts(), (std::array<QString, 4>{}));
    EXPECT_EQ(failures, 0);
}

QUrl fileIn(const QString& folder, const char* name)
{
    return QUrl::fromLocalFile(folder + u'/' + QString::fromUtf8(name));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, RefusedDrops,
    testing::Values(
        RefusedDrop{"two_files",
                    [](const QString& folder) { return urls({fileIn(folder, "a.xml"), fileIn(folder, "b.xml")}); },
                    Qt::CopyAction},
        RefusedDrop{"ftp_link",
                    [](const QString&) { return urls({QUrl(QStringLiteral("ftp://localhost/roster.xml"))}); },
                    Qt::CopyAction},
        RefusedDrop{"two_web_links",
                    [](const QString&) {
                        return urls({QUrl(QStringLiteral("http://localhost/a.xml")),
                                     QUrl(QStringLiteral("https://localhost/b.xml"))});
                    },
                    Qt::CopyAction},
        RefusedDrop{"link_with_a_password",
                    [](const QString&) { return urls({QUrl(QStringLiteral("https://me:secret@localhost/r.xml"))}); },
                    Qt::CopyAction},
        RefusedDrop{"data_link",
                    [](const QString&) { return urls({QUrl(QStringLiteral("data:text/xml,<r/>"))}); },
                    Qt::CopyAction},
        RefusedDrop{"local_file_and_web_address",
                    [](const QString& folder) {
                        return urls({fileIn(folder, "a.xml"), QUrl(QStringLiteral("http://localhost/b.xml"))});
                    },
                    Qt::CopyAction},
        RefusedDrop{"path_as_plain_text",
                    [](const QString& folder) {
                        auto data = std::make_unique<QMimeData>();
                        data->setText(folder + QStringLiteral("/a.xml"));
                        return data;
                    },
                    Qt::CopyAction},
        RefusedDrop{"a_folder", [](const QString& folder) { return urls({QUrl::fromLocalFile(folder)}); },
                    Qt::CopyAction},
        RefusedDrop{"empty_address_list", [](const QString&) { return urls({}); }, Qt::CopyAction},
        RefusedDrop{"move_only", [](const QString& folder) { return urls({fileIn(folder, "a.xml")}); },
                    Qt::MoveAction}),
    testsupport::nameOfRow);

TEST(DroppedFile, WindowIsTheOnlyDropTargetInIt)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    EXPECT_TRUE(window.form->acceptDrops());
    // The list's in-place editor comes later and must not take drops either.
    window.list()->setFocus();
    window.list()->setCurrentIndex(window.rows()->index(0, 0));
    QTest::keyClick(window.list(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, window.edit());
    FormHarness::settle();

    const QList<QWidget*> children = window.form->findChildren<QWidget*>();
    ASSERT_TRUE(children.contains(editor));
    for (const QWidget* child : children)
        EXPECT_FALSE(child->acceptDrops()) << child->metaObject()->className() << " "
                                           << child->objectName().toStdString();
}

// F5 loads from wherever the focus is in the window.
class ReloadKey : public testing::TestWithParam<const char*> {};

TEST_P(ReloadKey, LoadsTheNamedFile)
{
    FormHarness window;
    window.edit()->setText(sampleRoster());
    QWidget* target = window.control<QWidget>(GetParam());
    target->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_F5);
    EXPECT_EQ(window.rows()->rowCount(), 12);
    EXPECT_EQ(window.label(4)->text(), "12");
    EXPECT_EQ(QApplication::focusWidget(), target);
}

INSTANTIATE_TEST_SUITE_P(Focus, ReloadKey, testing::Values("Button1", "ListView1", "Edit1"));

TEST(ReloadKey, LoadsAgainAfterTheFileChanged)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    ASSERT_TRUE(QFile::copy(sampleRoster(), file));
    FormHarness window;
    window.load(file);
    ASSERT_EQ(window.rows()->rowCount(), 12);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(fixture("no-owner.xml"), file));
    QTest::keyClick(window.list(), Qt::Key_F5);
    EXPECT_EQ(window.rows()->rowCount(), 2);
}

// What Ctrl+O handed to the chooser.
struct ChooserCall {
    int calls = 0;
    QWidget* parent = nullptr;
    QString title;
    QString startFolder;
    QStringList filters;
};

TForm1::FileChooser answering(ChooserCall& call, std::optional<QString> answer)
{
    return [&call, answer](QWidget* parent, const QString& title, const QString& startFolder,
                           const QStringList& filters) {
        ++call.calls;
        call.parent = parent;
        call.title = title;
        call.startFolder = startFolder;
        call.filters = filters;
        return answer;
    };
}

TEST(OpenKey, ChosenFileGoesIntoTheBoxAndLoads)
{
    ChooserCall call;
    FormHarness window([&](TForm1& form) { form.setFileChooser(answering(call, sampleRoster())); });
    window.edit()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window.edit(), Qt::Key_O, Qt::ControlModifier);

    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.parent, window.form.get());
    EXPECT_EQ(call.title, "Otevřít soupis hráčů");
    EXPECT_EQ(call.filters, (QStringList{"Soubory XML (*.xml)", "Všechny soubory (*)"}));
    EXPECT_EQ(window.edit()->text(), sampleRoster());
    EXPECT_EQ(window.rows()->rowCount(), 12);
}

TEST(OpenKey, CancellingChangesNothing)
{
    ChooserCall call;
    int failures = 0;
    FormHarness window([&](TForm1& form) {
        form.setFileChooser(answering(call, std::nullopt));
        countFailures(form, failures);
    });
    window.load(fixture("no-owner.xml"));
    const std::vector<ShownRow> rows = window.shownRows();
    const std::array<QString, 4> labels = window.labelTexts();
    const QString name = window.edit()->text();

    QTest::keyClick(window.list(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(window.edit()->text(), name);
    EXPECT_EQ(window.shownRows(), rows);
    EXPECT_EQ(window.labelTexts(), labels);
    EXPECT_EQ(failures, 0);
}

// Where the chooser starts, for the name in the box; `expected` is relative to the working folder.
struct StartFolderCase {
    const char* name;
    const char* boxText; // "@" stands for the working folder's absolute path
    const char* expected;
};

void PrintTo(const StartFolderCase& param, std::ostream* out)
{
    *out << param.name;
}

class OpenKeyStartFolder : public testing::TestWithParam<StartFolderCase> {};

TEST_P(OpenKeyStartFolder, IsTheFolderOfTheNameInTheBox)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("servers/old")));
    WorkingFolder inFolder(folder.path());
    const QString working = QDir::currentPath();

    ChooserCall call;
    FormHarness window([&](TForm1& form) { form.setFileChooser(answering(call, std::nullopt)); });
    window.edit()->setText(QString::fromUtf8(GetParam().boxText).replace(u'@', working));
    QTest::keyClick(window.button(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(call.startFolder, QDir::cleanPath(working + u'/' + QString::fromUtf8(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenKeyStartFolder,
    testing::Values(StartFolderCase{"preset_name", "vardello.xml", "."},
                    StartFolderCase{"relative_name", "servers/main.xml", "servers"},
                    StartFolderCase{"relative_name_with_dots", "servers/old/../x.xml", "servers"},
                    StartFolderCase{"absolute_name", "@/servers/old/x.xml", "servers/old"},
                    StartFolderCase{"missing_folder", "nowhere/x.xml", "."},
                    StartFolderCase{"name_of_a_missing_folder", "servers/gone/", "."},
                    StartFolderCase{"empty_box", "", "."}),
    testsupport::nameOfRow);

} // namespace
