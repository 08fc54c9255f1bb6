#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The poller's tests reach their own server on the loopback and nothing else.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    // The follower's watches, the poller's fetches and their timers need an event loop, and nothing more.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
