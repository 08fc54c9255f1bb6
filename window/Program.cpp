#include "ApplicationTitle.h"
#include "Main.h"

#include <QApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argc > 0 ? argv[0] : "")));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
