// The one main of every test program. What differs between them is chosen by
// the target (testsupport_test_main in CMakeLists.txt): which application the
// tests run under, if any, and the platform a program on Qt Gui gets when none
// is given.

#if defined(TESTSUPPORT_APPLICATION_WIDGETS)
#include <QApplication>
using Application = QApplication;
#elif defined(TESTSUPPORT_APPLICATION_GUI)
#include <QGuiApplication>
using Application = QGuiApplication;
#elif defined(TESTSUPPORT_APPLICATION_CORE)
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The tests reach their own servers on the loopback and nothing else, never through a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
#if defined(TESTSUPPORT_DEFAULT_PLATFORM)
    // Listing the tests starts the application too, without the environment ctest gives the
    // tests, and that must need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", TESTSUPPORT_DEFAULT_PLATFORM);
#endif
#if defined(TESTSUPPORT_APPLICATION_WIDGETS) || defined(TESTSUPPORT_APPLICATION_GUI) || \
    defined(TESTSUPPORT_APPLICATION_CORE)
    // Timers, sockets, watches and child processes are driven by one event loop.
    const Application application(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
