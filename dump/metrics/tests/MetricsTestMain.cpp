#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The server and the tests' clients are sockets on the loopback, driven by one event loop.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
