// The program itself: a second start ends at once and leaves the first one
// running; and pictures of the pages and wizards for a person to look at
// (build/tests/admin/screenshots, nothing compared by pixels).

#include "AdminFixture.h"

#include "admin/FormAboutAdmin.h"
#include "admin/FormAdminNewDB.h"
#include "admin/FormAdminNewDBMySQL.h"
#include "admin/FormSQLConsole.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// The comma operator drops what AdminHome() returns and yields true, so the constant exists only
// for the call. As a namespace-scope initializer it runs with static initialization, ahead of the
// test bodies below.
const bool KLAdminProcessHomeSet = (AdminHome(), true);

QString ShotPath(const QString& Name)
{
    // applicationDirPath() needs a living application object, so the path is worked out on each
    // call and not kept in a constant. mkpath also succeeds when the folder is already there.
    const QString Dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(Dir);
    return Dir + "/" + Name;
}

QString ProgramPath()
{
    return QCoreApplication::applicationDirPath() + "/../../timing/KLAdmin";
}

} // namespace

TEST(KLAdminProcess, ASecondStartEndsAtOnce)
{
    // A build without the program skips the test instead of failing it, since there is nothing to
    // start.
    if (!QFileInfo(ProgramPath()).isExecutable())
        GTEST_SKIP() << "KLAdmin is not built";
    QTemporaryDir Home;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder of its own below Home, so neither start touches the settings or
    // data of the user who runs the tests. The rights are cut to the owner because a runtime
    // directory must not be open to others.
    for (const char* V : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString D = Home.filePath(QLatin1String(V));
        QDir().mkpath(D);
        QFile::setPermissions(D, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Env.insert(QLatin1String(V), D);
    }
    // An inherited value must not reach the two child processes, which are meant to see the
    // temporary folders only.
    Env.remove("KLDBCONFIGPATH");
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess First;
    First.setProcessEnvironment(Env);
    First.start(ProgramPath(), {});
    ASSERT_TRUE(First.waitForStarted(10000));
    // The first start builds the embedded database; the second waits for its channel.
    const QString Database = Home.filePath("XDG_DATA_HOME") + "/Kelvo/kl.db";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Database).size() > 100000; }, 60000));
    // The size of the database says nothing about the channel, so a fixed pause gives the first
    // start time to open it.
    QTest::qWait(1500);

    QProcess Second;
    Second.setProcessEnvironment(Env);
    QElapsedTimer Clock;
    Clock.start();
    Second.start(ProgramPath(), {"a", "b"});
    // The wait allows 10 seconds so that a slow end is still seen as an end; the clock below then
    // sets the stricter limit of 5 seconds. The first process must still be running after that.
    EXPECT_TRUE(Second.waitForFinished(10000));
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_LT(Clock.elapsed(), 5000);
    EXPECT_EQ(First.state(), QProcess::Running);
    // terminate() is only a request, so after 10 seconds kill() follows. First is declared after
    // Home and is thus destroyed before the folder it works in is removed.
    First.terminate();
    if (!First.waitForFinished(10000)) {
        First.kill();
        First.waitForFinished(5000);
    }
}

TEST(KLAdminScreens, PagesAndWizards)
{
    AdminAnswers Answers;
    // The ini file has to be in place before StartWindow(), or the window would come up without
    // this setting.
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    auto W = StartWindow();
    W->resize(900, 720);
    EXPECT_TRUE(W->grab().save(ShotPath("KLAdmin_welcome.png")));
    W->btnToolbarDatabase->click();
    for (const auto& [Kind, Name] : {std::pair{TAdminDBKind::Access, "access"}, std::pair{TAdminDBKind::SQLServer, "mssql"},
                                     std::pair{TAdminDBKind::ConnectionString, "connectionstring"},
                                     std::pair{TAdminDBKind::MySQL, "mysql"}}) {
        W->SelectKind(Kind);
        EXPECT_TRUE(W->grab().save(ShotPath(QString("KLAdmin_database_%1.png").arg(Name))));
    }
    // This handler stands in for the person at each modal form: it saves a picture named after the
    // form's objectName and answers mrCancel, so a wizard is shown but not carried through.
    Answers.Form = [](QDialog& F) {
        F.resize(F.sizeHint());
        EXPECT_TRUE(F.grab().save(ShotPath("KLAdmin_" + F.objectName() + ".png")));
        return int(mrCancel);
    };
    W->btnMSSQLNewClick();
    W->btnMySQLNewClick();
    TfrmSQLConsole Console;
    Console.memSQL->setPlainText("select * from users");
    Console.show();
    EXPECT_TRUE(Console.grab().save(ShotPath("KLAdmin_console.png")));
    ShowAboutDialog(0);
    // The names collected in FormsShown prove that the three dialogs really came up; without them
    // a dialog that never opened would just leave a picture out.
    EXPECT_TRUE(Answers.FormsShown.contains("frmAdminNewDB"));
    EXPECT_TRUE(Answers.FormsShown.contains("frmAdminNewDBMySQL"));
    EXPECT_TRUE(Answers.FormsShown.contains("frmAboutAdmin"));
}
