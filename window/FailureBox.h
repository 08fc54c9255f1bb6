#pragma once

#include <QMessageBox>

// The box a failed load shows: the application title as caption, no icon,
// the text and one OK button that Enter and Esc press too, centred on the screen.
class FailureBox : public QMessageBox {
    Q_OBJECT

public:
    FailureBox(const QString& text, QWidget* parent);

    // Shows the box modal to `parent`'s window alone, and returns once it is closed.
    static void present(const QString& text, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
};
