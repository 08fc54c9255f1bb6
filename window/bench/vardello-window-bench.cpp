// usage: vardello-window-bench FILE
// Starts the application, creates the window, types FILE into the file-name
// box, clicks the load button and lets the window paint the result once. The
// failure message is recorded instead of shown, so nothing waits for a person.
// Exit status: 0 loaded, 1 the load showed its failure message, 2 usage error.

#include "ApplicationTitle.h"
#include "Main.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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

    // Quits once the event loop has laid out and painted what the load produced.
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    QApplication::exec();
    return failed ? 1 : 0;
}
