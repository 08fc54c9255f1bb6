#include "FailureBox.h"

#include <QCoreApplication>
#include <QScreen>

FailureBox::FailureBox(const QString& text, QWidget* parent)
    : QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent)
{
    setObjectName(QStringLiteral("failureBox"));
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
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
