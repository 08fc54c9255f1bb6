#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The dumps reach the tests' own server on the loopback and nothing else, never through a proxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    // The child processes are read through the event loop; no display is involved.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
