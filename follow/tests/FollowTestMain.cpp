#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The follower's watches and timers need an event loop, and nothing more.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
