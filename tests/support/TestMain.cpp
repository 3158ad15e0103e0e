// main() of every test program: an offscreen application object, then gtest.
#include "support/TestDatabases.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // gtest_discover_tests runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    // Only the templates of the run (tests/support/TestDatabases.h), no test.
    if (argc == 2 && std::strcmp(argv[1], "--kl-make-templates") == 0)
        return kl::test::MakeListedTemplates();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
