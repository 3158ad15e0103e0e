// Two programs creating clients at the same time get different numbers:
// this test program is started twice as a helper (the test
// ClientNumberHelper.CreateClients, told the database by environment), each
// creating 50 clients through the real dialog, and the numbers are counted.
#include "timing/EngineFixture.h"

#include "records/FormClientEdit.h"

#include "base/dzDialogHook.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Checks that client numbers stay distinct when two processes create clients in one database at
// the same time. The parent test empties the clients table except for one row, hands the database
// to two copies of its own executable through an environment variable and waits for both. Each
// copy runs just the helper test, which attaches to that database and drives the client dialog in
// a loop. The parent then compares row count, distinct numbers and highest number.
const char* const HelperDbVariable = "KL_CLIENT_HELPER_DB";
constexpr int PerProcess = 50;

class ClientNumberRaceTest : public EngineTest {};

} // namespace

// The helper's part: runs only when started by the test below.
TEST(ClientNumberHelper, CreateClients)
{
    const QString Target = qEnvironmentVariable(HelperDbVariable);
    if (Target.isEmpty())
        GTEST_SKIP() << "runs only as the helper of ClientNumberRaceTest";
    // The value is kind and name joined by a colon, such as "sqlite:" plus the name. section(u':',
    // 1) takes everything after the first colon, so a name that contains colons itself comes
    // through whole.
    const TestDbKind Kind = Target.startsWith(QStringLiteral("mysql:")) ? TestDbKind::MySQL : TestDbKind::SQLite;
    auto Db = TestDatabase::Attach(Kind, Target.section(u':', 1));
    auto Conn = Db->Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    CurrentUserIsAdmin = true;
    InstallDialogLayer();
    QStringList Messages;
    // Nobody sits in front of a helper process, so a message is answered with No and kept for the
    // failure text of the final check.
    DialogResponder = [&](TdzTaskDialog& D, const QString&) {
        Messages << D.Instruction + QStringLiteral(": ") + D.Content;
        return int(mrNo);
    };
    int Made = 0;
    for (int I = 0; I < PerProcess; ++I) {
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TfrmClientEdit&>(D);
            F.dbedClientname->setText(QStringLiteral("Kunde %1-%2").arg(QCoreApplication::applicationPid()).arg(I));
            F.btnOk->click();
            return F.result();
        };
        QString Nr;
        if (ShowClientEdit(nullptr, Nr, false))
            ++Made;
    }
    // The responders capture locals of this test by reference and MainConnection points into Conn,
    // so these globals are reset before the locals go away.
    ModalFormResponder = nullptr;
    DialogResponder = nullptr;
    MainConnection = nullptr;
    EXPECT_EQ(Made, PerProcess) << Messages.join(u'\n').toStdString();
}

TEST_P(ClientNumberRaceTest, TwoProgramsCreatingClientsGetDifferentNumbers)
{
    Exec(QStringLiteral("delete from clients where client_nr <> ?"), {NumberedGUID(1)});
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(HelperDbVariable),
               (GetParam() == TestDbKind::MySQL ? QStringLiteral("mysql:") : QStringLiteral("sqlite:")) + Db->Name());
    QProcess Helpers[2];
    // Both helpers are started before either is waited for; waiting inside this loop would run
    // them one after the other and there would be no race.
    for (QProcess& P : Helpers) {
        P.setProcessEnvironment(Env);
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ClientNumberHelper.CreateClients")});
    }
    for (QProcess& P : Helpers) {
        ASSERT_TRUE(P.waitForFinished(240000));
        const QByteArray Out = P.readAll();
        EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(P.exitCode(), 0) << Out.toStdString();
        // A skipped test also ends with exit code 0, so a helper that did not get the variable
        // shows only in its output.
        EXPECT_FALSE(Out.contains("[  SKIPPED ]")) << Out.toStdString();
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from clients where storniert is null")), 2 * PerProcess);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct clientid) from clients where storniert is null")), 2 * PerProcess);
    // With 100 distinct numbers, a maximum of 100 means that numbering from 1 left no gap.
    EXPECT_EQ(Int(QStringLiteral("select max(clientid) from clients")), 2 * PerProcess);
}

// TEST_P only defines a test; it runs once the suite is instantiated with its database kinds.
KL_INSTANTIATE_DB_TESTS(ClientNumberRaceTest);
