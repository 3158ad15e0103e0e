// main() of every test program: an offscreen application object, then gtest.
#include "support/TestDatabases.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A test that sends a key press without its release leaves the key down for
// every later test of the program; each test ends with Escape up again.
class ReleaseKeysAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(qApp, &Release);
    }
};

} // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseKeysAfterEachTest);
    return RUN_ALL_TESTS();
}
