#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // QPixmap needs a GUI application; test discovery runs this program
    // without the test's environment, so no display is assumed here either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
