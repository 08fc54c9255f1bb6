#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests starts the application too, and that needs no display;
    // the screen is the same as ctest gives the window tests.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" WINDOW_TEST_SCREENS "/1024x768.json");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
