// The whole way of an activation: the user dialog activates a PC client on
// the server database and writes the file into the documents folder; the
// program started on a second (client) database finds it, becomes that
// user's synchronisation client, and the user is logged in.
#include "timing/StartupFixture.h"

#include "records/FormUserEdit.h"

#include "base/dzShell.h"
#include "core/KLActivation.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "core/KLUserSecrets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

using namespace kl;
using namespace kl::test;

namespace {

const QByteArray Key = QByteArrayLiteral("Schlüssel der Firma");

class UserSyncActivationStartTest : public StartupTest {};

TEST_P(UserSyncActivationStartTest, TheFileOfTheUserDialogMakesTheSecondDatabaseTheClient)
{
    WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString::fromUtf8(Key));
    const QString Documents = Home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Documents")));

    // The server: a database of its own with the user to activate.
    std::unique_ptr<TestDatabase> Server;
    ASSERT_TRUE(EnsurePatchedDatabase(Server, TestDbKind::SQLite));
    auto ServerConn = Server->Connect();
    const QString Remote = NewGUIDString();
    ServerConn->Execute(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, password) values (?, ?, 'Nora', 'Notebook', 1, 0, ?)"),
                        {Remote, Login, HashUserPassword(QStringLiteral("reise-2026"))});
    const QString ServerNr = NewGUIDString();
    ServerConn->Execute(QStringLiteral("update system set database_nr = ?, UsePassword = 0"), {ServerNr});
    MainConnection = ServerConn.get();
    CurrentDatabaseType = adtSQLite;
    CurrentUserNr = NewGUIDString();
    CurrentUserIsAdmin = true;
    SysConfiguration.ModuleActiveSync = true;
    FileDialogHandler = [&Documents](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {Documents};
        return true;
    };
    Answer = [](const TShown& S) {
        if (S.Buttons.contains(QStringLiteral("PC/Notebook (Windows)")))
            return S.Codes.value(int(S.Buttons.indexOf(QStringLiteral("PC/Notebook (Windows)"))));
        if (S.Content.contains(QLatin1String("per E-Mail")))
            return 7;
        if (S.Buttons.contains(QStringLiteral("Synchronisation aktivieren")))
            return S.Codes.value(int(S.Buttons.indexOf(QStringLiteral("Synchronisation aktivieren"))));
        return 0;
    };
    QString FileName;
    {
        TFrmUserEdit F;
        ASSERT_TRUE(F.OpenUser(Remote, QString()));
        F.FillForm();
        F.chkbxSyncAktiv->click();
        FileName = F.ActivationFileName;
    }
    FileDialogHandler = nullptr;
    SysConfiguration.ModuleActiveSync = false;
    ASSERT_TRUE(QFileInfo::exists(FileName));
    MainConnection = nullptr;
    CurrentUserNr.clear();
    CurrentUserIsAdmin = false;

    // The client: the fixture's database, started by the program.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Main->SyncJustActivated);
    EXPECT_FALSE(QFileInfo::exists(FileName)) << "an applied file is removed";
    EXPECT_EQ(CurrentUserNr, Remote) << "the file's user is logged in";
    EXPECT_EQ(Int(QStringLiteral("select admin from users where user_nr = ?"), {Remote}), 0);
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("reise-2026"), Value(QStringLiteral("select password from users where user_nr = ?"), {Remote}).toString()));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ? and serverdatabase_nr = ? and isactive = 1"), {Remote, ServerNr}), 1);
    EXPECT_NE(Value(QStringLiteral("select database_nr from system")).toString(), ServerNr);
    const QString Params = Value(QStringLiteral("select params from syncclients")).toString();
    // The shared login's connection string is the user's secret on this computer, not a text in the database.
    EXPECT_FALSE(Params.contains(QStringLiteral("connectionstring"), Qt::CaseInsensitive)) << Params.toStdString();
    EXPECT_FALSE(Params.contains(Server->ConnectionString())) << Params.toStdString();
    const QString Account = Value(QStringLiteral("select syncclient_nr from syncclients")).toString();
    EXPECT_EQ(QString::fromUtf8(ReadUserSecret(SyncAccountSecretSection(Account), QStringLiteral("connectionstring")).toLatin1()),
              Server->ConnectionString());
}

} // namespace

KL_INSTANTIATE_DB_TESTS(UserSyncActivationStartTest);
