// usage: vardello-window-bench FILE
// Starts the application, creates the window, types FILE into the file-name
// box, clicks the load button and lets the window paint the result once. The
// failure message is recorded instead of shown, so nothing waits for a person.
// Exit status: 0 loaded, 1 the load showed its failure message, 2 usage error
// or no window to paint.

#include "ApplicationTitle.h"
#include "Main.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vardello-window-bench FILE\n", stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argv[0])));

    TForm1 form;
    bool failed = false;
    form.setFailurePresenter([&failed](const QString&) { failed = true; });
    form.show();

    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* loadButton = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    if (!fileBox || !loadButton)
        return 2;
    fileBox->setText(QFile::decodeName(argv[1]));
    loadButton->click();

    // What a person would see next: the window laid out and painted with the rows.
    QCoreApplication::processEvents();
    const QPixmap painted = form.grab();
    if (failed)
        return 1;
    return painted.isNull() ? 2 : 0;
}
