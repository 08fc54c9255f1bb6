#pragma once

#include "Eventually.h"
#include "Main.h"
#include "MnemonicLabel.h"
#include "PlayerListModel.h"
#include "WorkingFolder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using testsupport::eventually;
using testsupport::WorkingFolder;

inline QString fixture(const char* name)
{
    return QStringLiteral(WINDOW_TEST_DATA "/") + QString::fromUtf8(name);
}

// The roster in sample/ that tools/run.sh opens, twelve players.
inline QString sampleRoster()
{
    return QStringLiteral(VARDELLO_SAMPLE);
}

// One shown player row, as the list's model gives it to the view.
struct ShownRow {
    std::array<QString, PlayerListModel::ColumnCount> texts;
    qint64 classPicture = 0;
    qint64 racePicture = -1;
    bool operator==(const ShownRow&) const = default;
};

inline void PrintTo(const ShownRow& row, std::ostream* out)
{
    *out << '{';
    for (const QString& text : row.texts)
        *out << '"' << text.toStdString() << "\" ";
    *out << "class " << row.classPicture << " race " << row.racePicture << '}';
}

// What the failure box showed while it was up, and how it went away.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    int rowsBehind = -1;
    bool closedByKey = false;
};

// The real window, shown and active, with its controls found by object name.
class FormHarness {
public:
    FormHarness() : FormHarness([](TForm1&) {}) {}
    // Sets the window up before it shows, as start-up does.
    explicit FormHarness(const std::function<void(TForm1&)>& beforeShow)
    {
        beforeShow(*form);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    template <typename T> [[nodiscard]] T* control(const char* name) const
    {
        auto* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    [[nodiscard]] MnemonicLabel* label(int number) const
    {
        const QByteArray name = "Label" + QByteArray::number(number);
        return control<MnemonicLabel>(name.constData());
    }
    [[nodiscard]] std::array<QString, 4> labelTexts() const
    {
        return {label(1)->text(), label(2)->text(), label(3)->text(), label(4)->text()};
    }
    [[nodiscard]] QPushButton* button() const { return control<QPushButton>("Button1"); }
    [[nodiscard]] QTreeView* list() const { return control<QTreeView>("ListView1"); }
    [[nodiscard]] QLineEdit* edit() const { return control<QLineEdit>("Edit1"); }
    [[nodiscard]] QAbstractItemModel* rows() const { return list()->model(); }

    [[nodiscard]] std::vector<ShownRow> shownRows() const
    {
        std::vector<ShownRow> result;
        QAbstractItemModel* model = rows();
        for (int row = 0; row < model->rowCount(); ++row) {
            ShownRow shown;
            for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
                shown.texts[static_cast<std::size_t>(column)] = model->index(row, column).data().toString();
            shown.classPicture = model->index(row, 0).data(PlayerListModel::ClassPictureRole).toLongLong();
            shown.racePicture = model->index(row, 0).data(PlayerListModel::RacePictureRole).toLongLong();
            result.push_back(shown);
        }
        return result;
    }

    // Types the file name and clicks the load button with the mouse.
    void load(const QString& fileName)
    {
        edit()->setText(fileName);
        QTest::mouseClick(button(), Qt::LeftButton);
    }

    // Arms a look at the next modal box: records it, runs `whileShown`, then
    // presses `key` on it. A box that the key leaves open is closed anyway so
    // that the test goes on, and closedByKey stays false.
    void answerNextBox(BoxSeen& seen, Qt::Key key, std::function<void()> whileShown = {})
    {
        QTimer::singleShot(0, form.get(), [this, &seen, key, whileShown = std::move(whileShown)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* each : box->buttons())
                seen.buttons.push_back(each->text().remove(u'&'));
            seen.modal = box->isModal();
            seen.rowsBehind = rows()->rowCount();
            if (whileShown)
                whileShown();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
            seen.closedByKey = !box->isVisible();
            if (box->isVisible())
                box->done(0);
        });
    }

    // Lets pending resizes, layouts and paints happen.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
};
