// The file dialog's save mode: the name typed, the filter's suffix added where it has none, and a
// file that exists replaced only when the question says so.

#include "FileDialog.h"
#include "FormHarness.h"

#include "RowName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The order matters: NameCase::filter is an index into this list. Entry 0 has the suffix .csv to
// lend to a name, entry 1 has none.
const QStringList kFilters{QStringLiteral("Soubory CSV (*.csv)"), QStringLiteral("Všechny soubory (*)")};

// Gives each test a fresh folder with a sub-folder in it and a dialog in save mode already on the
// screen.
class SaveDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sub")));
        // Without a parent widget the unique_ptr is the dialog's only owner.
        dialog = std::make_unique<FileDialog>(nullptr, QStringLiteral("Exportovat"), folder.path(), kFilters,
                                              FileDialog::Mode::Save);
        // Shown with show() and not run by exec(), so the test goes on while the dialog is open
        // and reads result() and chosenFile() afterwards.
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QLineEdit* name() const { return dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit")); }
    // Replaces whatever stands in the name field and presses Enter, as a user would. Selecting
    // everything first matters for a second try: after a refused "old", typing "old.csv" must not
    // be added to what is still there.
    void typeAndSave(const QString& text)
    {
        name()->setFocus();
        name()->selectAll();
        QTest::keyClicks(name(), text);
        QTest::keyClick(name(), Qt::Key_Return);
    }
    QString path(const char* file) const { return QDir(folder.path()).filePath(QString::fromUtf8(file)); }

    QTemporaryDir folder;
    // Declared after the folder, so the dialog is gone before the folder under it is deleted.
    std::unique_ptr<FileDialog> dialog;
};

TEST_F(SaveDialog, SaysSaveAndStartsWithTheSuggestedName)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Save));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("Uložit"));
    // The save mode puts its own button in place of Open and doesn't add it beside it.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open), nullptr);
    dialog->setFileName(QStringLiteral("historie-pocty.csv"));
    EXPECT_EQ(name()->text(), QStringLiteral("historie-pocty.csv"));
    EXPECT_EQ(name()->selectedText(), QStringLiteral("historie-pocty.csv")) << "typing replaces it";
}

struct NameCase {
    const char* name;
    // Index into kFilters. The chosen name below is relative to the test's folder, like the typed
    // one.
    int filter;
    const char* typed;
    const char* chosen;
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

// SaveDialog is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SavedName : public SaveDialog, public testing::WithParamInterface<NameCase> {};

TEST_P(SavedName, IsTheFileChosen)
{
    dialog->findChild<QComboBox*>(QStringLiteral("typeBox"))->setCurrentIndex(GetParam().filter);
    typeAndSave(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFile(), path(GetParam().chosen));
    EXPECT_FALSE(QFile::exists(path(GetParam().chosen))) << "the dialog itself writes nothing";
}

// The suffix is lent only to a name that has none: with the CSV filter "pocty" becomes
// "pocty.csv", but "pocty.txt" stays. In "sub/pocty" it goes to the file's name and the folder
// part is kept.
INSTANTIATE_TEST_SUITE_P(Table, SavedName,
                         testing::Values(NameCase{"a name without a suffix gets the filter's", 0, "pocty", "pocty.csv"},
                                         NameCase{"a name with the suffix keeps it", 0, "pocty.csv", "pocty.csv"},
                                         NameCase{"another suffix is kept", 0, "pocty.txt", "pocty.txt"},
                                         NameCase{"every file's filter adds none", 1, "pocty", "pocty"},
                                         NameCase{"a name in a sub-folder", 0, "sub/pocty", "sub/pocty.csv"}),
                         testsupport::nameOfRow);

// Answers the question about replacing a file once it shows, and tells that it was asked.
class Answer {
public:
    // The question runs an event loop of its own inside the key press that caused it, so the test
    // can't reach it from outside. A timer looks for it every 10 ms instead, which means that an
    // Answer must exist before the name is typed.
    explicit Answer(QMessageBox::StandardButton button)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The active modal window may be another one, or none yet; then the timer simply tries
            // again.
            if (!box || box->objectName() != QStringLiteral("overwriteBox"))
                return;
            // Copied before the click, which closes the box.
            text_ = box->text();
            box->button(button)->click();
            timer_.stop();
        });
        timer_.start();
    }
    [[nodiscard]] const QString& askedWith() const { return text_; }

private:
    QTimer timer_;
    QString text_;
};

TEST_F(SaveDialog, ReplacesAFileThatExistsOnlyWhenTold)
{
    QFile existing(path("old.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    {
        const Answer no(QMessageBox::No);
        // The suffix is added before the file is looked for: "old" has to lead to a question about
        // old.csv.
        typeAndSave(QStringLiteral("old"));
        EXPECT_EQ(no.askedWith(), QStringLiteral("Soubor „old.csv“ už existuje. Nahradit ho?"));
    }
    EXPECT_TRUE(dialog->isVisible()) << "asked again for a name";
    EXPECT_TRUE(dialog->chosenFile().isEmpty());
    {
        const Answer yes(QMessageBox::Yes);
        typeAndSave(QStringLiteral("old.csv"));
        EXPECT_FALSE(yes.askedWith().isEmpty());
    }
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFile(), path("old.csv"));
    QFile kept(path("old.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept")) << "replacing is the caller's, once chosen";
}

TEST_F(SaveDialog, AsksNothingForANewFile)
{
    // Stands ready though no question should come. If one did, it would be answered instead of
    // blocking the test, and the recorded text would make the last check fail.
    const Answer any(QMessageBox::Yes);
    typeAndSave(QStringLiteral("new"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(any.askedWith().isEmpty());
}

} // namespace
