#include "FailureBox.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>

FailureBox::FailureBox(const QString& text, QWidget* parent)
    : QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent)
{
    setObjectName(QStringLiteral("failureBox"));
    // A plain message box: caption and close button, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    // It holds the window it reports on, not the history window beside it.
    setWindowModality(Qt::WindowModal);
    // The OK button carries its text alone, whatever the desktop theme adds to dialog buttons.
    button(QMessageBox::Ok)->setIcon(QIcon());
}

void FailureBox::present(const QString& text, QWidget* parent)
{
    FailureBox box(text, parent);
    box.exec();
}

void FailureBox::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    // On the screen's centre rather than over the window.
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}
