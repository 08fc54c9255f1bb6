#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A roster on the web comes from the tests' own server on the loopback, never through a proxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    // Listing the tests starts the application too, and that needs no display;
    // the screen is the same as ctest gives the window tests.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" WINDOW_TEST_SCREENS "/1024x768.json");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
