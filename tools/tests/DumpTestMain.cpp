#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The child processes are read through the event loop; no display is involved.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
