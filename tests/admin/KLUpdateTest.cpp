// The planned update on SQLite and MariaDB: the check against the network
// version page of an HTTPS stand-in, and DoUpdate with its row, the users'
// logout, the verified packages and a clock of the test's own.
#include "admin/KLUpdate.h"

#include "reports/KLUpdatePackage.h"

#include "support/CoreFixtures.h"
#include "support/LocalHttpsServer.h"
#include "support/TestDatabases.h"
#include "support/UpdatePackages.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsPatchlevel.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "ado/ADODB.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Fixed keys let each test find its two users again and let SetUp delete exactly these rows before
// it inserts them.
const QString UserA = QStringLiteral("{AAAAAAAA-4600-0000-0000-000000000001}");
const QString UserB = QStringLiteral("{BBBBBBBB-4600-0000-0000-000000000002}");

QByteArray KLUpdateMeta(const QByteArray& Name, const QByteArray& Value)
{
    return "<META HTTP-EQUIV=\"" + Name + "\" CONTENT=\"" + Value + "\">\n";
}

// Gives each test a database with two logged-in users, an installed version 5.2.1 in a temporary
// folder and an HTTPS server that offers 5.3.0.1. Packages are signed with Key, whose public half
// is in the ini file, so DoUpdate can run its whole way without a real server. Dialogs are
// answered by a responder that also records their texts in Shown.
class UpdaterTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // The base class may have skipped or failed, and then there is no usable connection;
        // everything below relies on Conn.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A second connection plays another program that changes the database while an update is
        // running on the first.
        Conn2 = Db().Connect();
        Conn->Execute("delete from updatelog");
        Conn->Execute("delete from messaging");
        // Users from other data are logged out first, so that exactly Anna and Bernd are waited
        // for and the task text can speak of 2 clients.
        Conn->Execute("update users set isloggedin = 0");
        Conn->Execute("delete from users where user_nr in (?, ?)", {UserA, UserB});
        Conn->Execute("insert into users (user_nr, shortcut, firstname, lastname, active, isloggedin) "
                      "values (?, 'A', 'Anna', 'Alt', 1, 1)", {UserA});
        Conn->Execute("insert into users (user_nr, shortcut, firstname, lastname, active, isloggedin) "
                      "values (?, 'B', 'Bernd', 'Bau', 1, 1)", {UserB});

        FSavedConfig = GlobalConfigFileName;
        GlobalConfigFileName = FDir.filePath("Kelvo.ini");
        // The updater gets the public key from here; a package signed with a different key has to
        // be refused.
        WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Key.PublicPem()));
        WriteGlobalParam("Update", "NetworkVersionPage", Server.Url("/check_update_kelvo_network.php"));
        ASSERT_TRUE(Server.WriteCAFile(FDir.filePath("ca.pem")));
        // The config home is moved before WriteRegistryValue is called, so that the CA entry is
        // not written with the user's own configuration in force. The old value is kept for
        // TearDown.
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        WriteRegistryValue("Internet", "CAFile", FDir.filePath("ca.pem"));

        QDir(FDir.path()).mkdir("prog");
        QDir(FDir.path()).mkdir("src");
        // The installed state consists of the files of both packages and a manifest; the tests
        // read the version 5.2.1 back as the old one.
        TestPackage Installed;
        Installed.Version = "5.2.1";
        Installed.Files = ClientFiles("5.2.1") + ServerFiles("5.2.1");
        for (const TestPackageFile& F : Installed.Files)
            Write(Dest() + "/" + F.Name, F.Content);
        Write(Dest() + "/manifest.json", Installed.Manifest());
        ServeVersion("5.3.0.1");

        MessagingActive = true;
        InstallDialogLayer();
        // Dialogs with custom buttons are answered with tdrCustomBase + Choice, so Choice is the
        // index of the button, counted from 0. Other dialogs get their default button. Each text
        // is kept as "Instruction: Content", which is why the tests compare with startsWith.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Shown << D.Instruction + ": " + D.Content;
            if (!D.CustomButtons.isEmpty())
                return tdrCustomBase + Choice;
            return D.DefaultButtonCode();
        };
    }
    void TearDown() override
    {
        // The responder captures this, so it has to go before the fixture object does.
        DialogResponder = nullptr;
        MessagingActive = false;
        qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
        GlobalConfigFileName = FSavedConfig;
        // The extra connection is closed before the base class cleans up the database.
        Conn2.reset();
        PatchedDatabaseTest::TearDown();
    }

    static void Write(const QString& Name, const QByteArray& Data)
    {
        QFile F(Name);
        // ASSERT_TRUE returns from this helper only; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }
    QString Dest() const { return FDir.filePath("prog"); }
    QString Source() const { return FDir.filePath("src"); }

    // The network version page and both packages of Version on the stand-in.
    void ServeVersion(const QString& Version, const QByteArray& Name = "kelvo")
    {
        Server.Route("/check_update_kelvo_network.php", 200,
                     "<html>\n" + KLUpdateMeta("kl-name", Name) + KLUpdateMeta("kl-version", Version.toUtf8())
                         + KLUpdateMeta("kl-versiondate", "14.12.2026") + KLUpdateMeta("kl-patchlevel", "87")
                         + KLUpdateMeta("kl-downloadlinkclient", Server.Url("/dl/klupdateclient.zip").toUtf8())
                         + KLUpdateMeta("kl-downloadlinkserver", Server.Url("/dl/klupdateserver.zip").toUtf8())
                         + KLUpdateMeta("kl-releasenotes", "https://example.invalid/history") + "</html>\n");
        // Both packages are written and signed with Key for the same version, then served from
        // memory; the zip files in the temporary folder are only a step on the way.
        for (const bool Client : {true, false}) {
            TestPackage P;
            P.Version = Version;
            P.Files = Client ? ClientFiles(Version) : ServerFiles(Version);
            const QString Zip = FDir.filePath(Client ? "c.zip" : "s.zip");
            ASSERT_TRUE(P.Write(Zip, Key));
            QFile F(Zip);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            Server.Route(Client ? "/dl/klupdateclient.zip" : "/dl/klupdateserver.zip", 200, F.readAll());
        }
    }

    QString NewRow()
    {
        // The local Key is the new row's GUID and hides the member of the same name, which is the
        // signing key.
        const QString Key = NewGUIDString();
        // The row starts active and not running, with source and destination inside the temporary
        // folder, so a run cannot reach an installed program.
        Conn->Execute("insert into updatelog (updatelog_nr, username, date_start, date_end, isrunning, nologin, active, "
                      "updatemode, internetupdate, command, sourcepath, destpath) "
                      "values (?, 'admin', ?, ?, 0, 1, 1, 0, 1, 7, ?, ?)",
                      {Key, QDateTime(QDate(2026, 12, 16), QTime(6, 0)), QDateTime(QDate(2026, 12, 16), QTime(7, 0)),
                       Source(), Dest()});
        return Key;
    }
    QVariant Row(const QString& Key, const char* Column)
    {
        // The column name is put into the SQL text itself because a placeholder can stand only for
        // a value. Callers should pass fixed names; the key is bound as a parameter.
        return OpenSQLFieldValue(QStringLiteral("select %1 from updatelog where updatelog_nr = ?").arg(Column), Column,
                                 QString(), false, nullptr, {Key});
    }
    int Count(const QString& SQL, const QVariantList& Params = {})
    {
        // The query has to name its result "anzahl", since that is the field read here.
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, nullptr, Params).toInt();
    }

    std::unique_ptr<TADOConnection> Conn2;
    LocalHttpsServer Server;
    TestUpdateKey Key;
    QTemporaryDir FDir;
    QByteArray FSavedConfigHome;
    QString FSavedConfig;
    QStringList Shown;
    // Index of the custom button that the responder presses; 0 is the first.
    int Choice = 0;
    PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(UpdaterTest, TheCheckReadsTheNetworkPageAndKnowsWhatCanBeUpdated)
{
    TKLUpdater U;
    // The pauses are replaced by nothing, so the test does not wait in real time.
    U.Sleep = [](int) {};
    U.DestPath = Dest();
    U.SourcePath = Source();
    int Waits = 0;
    // A start adds 1 and any other mode adds 10, so the 11 expected below stands for one start and
    // one end.
    U.OnWaiting = [&](TKLUpdater*, TKLWaitmode M) { Waits += M == wmStart ? 1 : 10; };
    U.Initialize();
    U.CheckUpdate();
    EXPECT_EQ(Waits, 11);
    EXPECT_EQ(U.LastError, ueNone);
    EXPECT_EQ(U.updateinfo.oldversion, "5.2.1");
    EXPECT_EQ(U.updateinfo.newversion, "5.3.0.1");
    EXPECT_EQ(U.updateinfo.newpl, 87);
    EXPECT_EQ(U.updateinfo.oldpl, ProgramPatchLevel);
    EXPECT_EQ(U.updateinfo.releasenoteslink, "https://example.invalid/history");
    EXPECT_TRUE(U.updateinfo.UpdateAvailable);
    EXPECT_TRUE(U.UpdatePossible());
    // Both parts can be updated, so both bits are set and no others.
    EXPECT_EQ(U.UpdateActionsAvailable, ActBit(uaClient) | ActBit(uaServer));

    // Equal versions: nothing to do.
    ServeVersion("5.2.1");
    // The page now offers 5.2.1, which equals the installed version, and the same object must take
    // back its earlier result.
    U.CheckUpdate();
    EXPECT_FALSE(U.updateinfo.UpdateAvailable);
    EXPECT_FALSE(U.UpdatePossible());

    // Another program's page, an unreachable page.
    ServeVersion("5.3", "raz");
    U.CheckUpdate();
    // The page loads and is well formed, but its kl-name is raz and not kelvo, so its version must
    // not be used.
    EXPECT_EQ(U.LastError, ueInvalidUpdateInfo);
    U.updateinfourl = Server.Url("/fehlt");
    U.CheckUpdate();
    EXPECT_EQ(U.LastError, ueUpdateURLNotFound);
    // The connection stays among the needed requirements while it is missing from the available
    // ones, and this gap makes the update impossible.
    EXPECT_FALSE(U.RequirementsAvailable & ReqBit(urInternetConnection));
    EXPECT_TRUE(U.RequirementsNeeded & ReqBit(urInternetConnection));
    EXPECT_FALSE(U.UpdatePossible());
    // The same host, port and page over plain http: the result is the same error as for a page
    // that does not exist.
    U.updateinfourl = QStringLiteral("http://127.0.0.1:%1/check_update_kelvo_network.php").arg(Server.Port());
    U.CheckUpdate();
    EXPECT_EQ(U.LastError, ueUpdateURLNotFound);
}

TEST_P(UpdaterTest, DoUpdateInstallsTheVerifiedPackagesAfterTheUsersLoggedOut)
{
    TKLUpdater U;
    // The row must exist before DoUpdate, which finds its dates, paths and state through this key.
    U.updatelog_nr = NewRow();
    U.CheckUpdate();
    ASSERT_EQ(U.LastError, ueNone);
    QStringList Closed;
    // Nothing is really closed; the names are recorded and true is reported for each program.
    U.CloseRunningProgram = [&](const QString& Name) {
        Closed << Name;
        return true;
    };
    QList<int> Running;
    QStringList Tasks;
    U.OnProgress = [&](TKLUpdater*, TKLUpdateProgressInfo& P) {
        // Progress comes many times for one task, so only a change of the text is recorded.
        if (Tasks.isEmpty() || Tasks.last() != P.sTask)
            Tasks << P.sTask;
        // The row is read from the database during the run, because isrunning is back at 0 by the
        // time DoUpdate returns.
        Running << Row(U.updatelog_nr, "isrunning").toInt();
    };
    // The clock: while the run waits, a second program logs both users out.
    int Sleeps = 0;
    U.Sleep = [&](int) {
        // Only sleeps during the logout wait are counted. At the third one both users are logged
        // out over Conn2, and the final count of 3 proves that the run noticed it at its next
        // look.
        if (U.upi.sTask == "Warte auf Logout der Clients" && ++Sleeps == 3)
            Conn2->Execute("update users set isloggedin = 0 where user_nr in (?, ?)", {UserA, UserB});
    };

    EXPECT_TRUE(U.DoUpdate()) << Shown.join(" | ").toStdString();
    EXPECT_EQ(U.LastError, ueNone);
    // The order is part of the check: KLReport is closed before Kelvo.
    EXPECT_EQ(Closed, (QStringList{"KLReport", "Kelvo"}));
    EXPECT_EQ(Sleeps, 3);
    EXPECT_TRUE(Running.contains(1));
    EXPECT_EQ(Row(U.updatelog_nr, "isrunning").toInt(), 0);
    EXPECT_EQ(Row(U.updatelog_nr, "active").toInt(), 0);
    EXPECT_EQ(Row(U.updatelog_nr, "oldpatchlevel").toInt(), ProgramPatchLevel);
    EXPECT_EQ(Row(U.updatelog_nr, "newpatchlevel").toInt(), ProgramPatchLevel);
    EXPECT_EQ(Row(U.updatelog_nr, "oldappversion").toString(), "5.2.1");
    EXPECT_EQ(Row(U.updatelog_nr, "newappversion").toString(), "5.3.0.1");
    // Each user must have got exactly one message, however often the wait was repeated.
    for (const QString& User : {UserA, UserB})
        EXPECT_EQ(Count("select count(*) as anzahl from messaging where command = 1 and user_nr = ?", {User}), 1);
    EXPECT_TRUE(Tasks.contains("Benachrichtige 2 Clients"));
    // The contents are compared file by file, since a new version in the manifest alone would not
    // prove that the files were replaced.
    for (const TestPackageFile& F : ClientFiles("5.3.0.1") + ServerFiles("5.3.0.1")) {
        QFile In(Dest() + "/" + F.Name);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        EXPECT_EQ(In.readAll(), F.Content) << F.Name.toStdString();
    }
    EXPECT_EQ(InstalledVersion(Dest()), "5.3.0.1");

    // The same version again is refused, whatever the dates.
    Conn->Execute("update updatelog set active = 1");
    EXPECT_FALSE(U.DoUpdate());
    EXPECT_EQ(U.LastError, ueNoNewerClientVersionFound);
    EXPECT_TRUE(Shown.last().startsWith("Keine neuere Version gefunden:")) << Shown.last().toStdString();
    EXPECT_EQ(Row(U.updatelog_nr, "active").toInt(), 1) << "an early end leaves active as it was";
    EXPECT_EQ(Row(U.updatelog_nr, "isrunning").toInt(), 0);
}

TEST_P(UpdaterTest, CancellingTheWaitTouchesNoFile)
{
    TKLUpdater U;
    U.updatelog_nr = NewRow();
    U.CheckUpdate();
    U.CloseRunningProgram = [](const QString&) { return false; };
    U.Sleep = [](int) {};
    bool Asked = false;
    U.OnProgress = [&](TKLUpdater*, TKLUpdateProgressInfo& P) {
        // The abort is raised once, and only when the sub text names a user who is still logged
        // in. Asked keeps later progress calls from raising it again.
        if (!Asked && P.sTask == "Warte auf Logout der Clients" && P.sTaskSub.contains("Anna Alt")) {
            Asked = true;
            P.aborted = true;
        }
    };
    Choice = 2;  // "Update abbrechen"
    // The fingerprint of the whole folder is taken before the run, so any added, removed or
    // changed file would show.
    const auto Before = FolderFingerprint(Dest());
    EXPECT_FALSE(U.DoUpdate());
    EXPECT_EQ(U.LastError, ueAborted);
    EXPECT_TRUE(Shown.last().startsWith("Benutzerabmeldung unterbrechen:")) << Shown.last().toStdString();
    EXPECT_EQ(FolderFingerprint(Dest()), Before);
    EXPECT_EQ(Row(U.updatelog_nr, "isrunning").toInt(), 0);
    // The cancelled row stays active, which lets the second half of the test run it again.
    EXPECT_EQ(Row(U.updatelog_nr, "active").toInt(), 1);

    // "Abmeldung überspringen" goes on without waiting.
    Choice = 0;
    // The abort must be raised a second time to bring the question back; this time the first
    // button is pressed while both users are still logged in.
    Asked = false;
    EXPECT_TRUE(U.DoUpdate()) << Shown.join(" | ").toStdString();
    EXPECT_EQ(InstalledVersion(Dest()), "5.3.0.1");
}

TEST_P(UpdaterTest, AnUnsignedPackageStopsTheRunBeforeAnyFileIsTouched)
{
    TKLUpdater U;
    U.updatelog_nr = NewRow();
    U.CheckUpdate();
    U.Sleep = [](int) {};
    U.CloseRunningProgram = [](const QString&) { return false; };
    // The package is complete and properly signed, only with a key that does not match the public
    // key in the ini file.
    TestUpdateKey Other;
    TestPackage P;
    P.Files = ClientFiles(P.Version);
    ASSERT_TRUE(P.Write(FDir.filePath("fremd.zip"), Other));
    QFile F(FDir.filePath("fremd.zip"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // The route is swapped after CheckUpdate, so the check itself succeeds and the refusal can
    // come only from DoUpdate. The server package keeps its valid signature, so one bad package is
    // enough.
    Server.Route("/dl/klupdateclient.zip", 200, F.readAll());
    const auto Before = FolderFingerprint(Dest());
    EXPECT_FALSE(U.DoUpdate());
    EXPECT_EQ(U.LastError, ueSourceFileNotSigned);
    EXPECT_TRUE(Shown.last().startsWith("Quelldatei nicht signiert:")) << Shown.last().toStdString();
    EXPECT_EQ(FolderFingerprint(Dest()), Before);
    // No message to the users means that the packages are verified before anyone is asked to log
    // out.
    EXPECT_EQ(Count("select count(*) as anzahl from messaging"), 0) << "nobody was told to end";
}

TEST_P(UpdaterTest, WithoutARowBelowLevel82NothingIsMade)
{
    // No updatelog_nr is set here, so DoUpdate would have to make a row itself; at level 81 it
    // must refuse before that.
    Conn->Execute("update system set patchlevel = 81");
    TKLUpdater U;
    U.Sleep = [](int) {};
    // Result and error are kept in locals so that the patch level is restored before anything is
    // checked.
    const bool Result = U.DoUpdate();
    const TKLUpdateError Error = U.LastError;
    Conn->Execute("update system set patchlevel = ?", {ProgramPatchLevel});
    EXPECT_FALSE(Result);
    EXPECT_EQ(Error, uePatchlevelHasToBeAtLeastPl82);
    EXPECT_EQ(Count("select count(*) as anzahl from updatelog"), 0);
    // The error text is a static lookup and can be had without an updater object.
    EXPECT_EQ(TKLUpdater::GetErrorText(Error),
              "Der vorhandene Datenbankpatchlevel für ein automatisches Update muß mindestens PL82 sein.");
}

KL_INSTANTIATE_DB_TESTS(UpdaterTest);

TEST(VersionNewer, ComparesReleaseAndBuildWhenAsked)
{
    struct Case { const char *A, *B; bool Release, Build, Newer; };
    for (const Case& C : {Case{"5.2.1.015", "5.2.1.012", true, true, true}, Case{"5.2.1.015", "5.2.1.012", true, false, false},
                          Case{"5.3", "5.2.1", true, true, true}, Case{"5.2.1", "5.2", true, true, true},
                          Case{"5.2", "5.2.1", true, true, false}, Case{"5.2.1.12", "5.2.1.12", true, true, false},
                          Case{"5.2.3", "5.2.1", false, false, false}, Case{"1.0", "", true, true, true},
                          Case{"", "", true, true, false}})
        EXPECT_EQ(VersionNewer(C.A, C.B, C.Release, C.Build), C.Newer) << C.A << " / " << C.B;
}

TEST(FileErrorText, NamesTheFileOfTheFailure)
{
    // Code 2 names the first path, because the file to read is missing, while code 5 names the
    // second, where access was denied. Code 18 passes on the caller's own text, and 105 gives an
    // empty string.
    EXPECT_EQ(FileErrorText(2, "/a/kelvo", "/b/kelvo"), "Datei\r\r/a/kelvo\r\rnicht gefunden.");
    EXPECT_EQ(FileErrorText(5, "/a/kelvo", "/b/kelvo"), "Datei\r\r/b/kelvo\r\rZugriff verweigert.");
    EXPECT_EQ(FileErrorText(18, "", "", "eigener Text"), "eigener Text");
    EXPECT_TRUE(FileErrorText(105, "a", "b").isEmpty());
}

TEST(FindDestPath, TakesTheFirstInstallFolderOfItsCandidates)
{
    QTemporaryDir Dir;
    // Both variables are saved and then moved into the temporary folder, so the ini and registry
    // cases start without entries of the user.
    const QByteArray SavedConfig = qgetenv("XDG_CONFIG_HOME"), SavedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
    // Makes a folder and, if asked, an empty file with the program's name in it. The name is
    // enough for an install folder; the file need not be a real program.
    auto Folder = [&](const QString& Name, const char* Program) {
        const QString F = Dir.filePath(Name);
        QDir().mkpath(F);
        if (Program) {
            QFile P(F + "/" + Program);
            EXPECT_TRUE(P.open(QIODevice::WriteOnly));
        }
        return F;
    };
    const QString Empty = Folder("leer", nullptr);
    int Picked = 0;
    QString PickerAnswer;
    // Takes the place of the folder dialog and counts its calls. An empty PickerAnswer makes it
    // return false, which stands for a cancelled dialog.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        ++Picked;
        EXPECT_EQ(R.Kind, TFileDialogKind::Folder);
        EXPECT_EQ(R.Title, "Kelvo Installationsverzeichnis wählen");
        Selected = {PickerAnswer};
        return !PickerAnswer.isEmpty();
    };

    // Set places the wanted folder at one candidate only, while the others lead to an empty folder
    // or to nothing.
    struct Case { const char* What; std::function<void(TKLUpdater&, const QString&)> Set; };
    const QList<Case> Cases{
        {"the current folder", [](TKLUpdater& U, const QString& F) { U.DestPath = F; }},
        {"the first parameter", [](TKLUpdater& U, const QString& F) { U.Arguments = {"KLAdmin", F}; }},
        {"the parameter installdir",
         [](TKLUpdater& U, const QString& F) { U.Arguments = {"KLAdmin", "/update", "/installdir=" + F}; }},
        {"the ini file", [](TKLUpdater&, const QString& F) {
             EXPECT_TRUE(TIniFile(GetIniFileName(true)).WriteString("General", "installdir", F));
         }},
        {"the registry", [](TKLUpdater&, const QString& F) { WriteRegistryValue("General", "installdir", F); }},
    };
    for (int I = 0; I < Cases.size(); ++I) {
        SCOPED_TRACE(Cases[I].What);
        // Odd cases get kelvo and even ones KLAdmin, so either program marks an install folder.
        const QString Wanted = Folder(QStringLiteral("ziel%1").arg(I), I % 2 ? "kelvo" : "KLAdmin");
        TKLUpdater U;
        U.DestPath = Empty;
        U.Arguments = {"KLAdmin", Empty};
        // Set runs after the two defaults and may overwrite them, as the first case does with
        // DestPath and the second with Arguments.
        Cases[I].Set(U, Wanted);
        EXPECT_TRUE(U.FindDestPath());
        EXPECT_EQ(U.DestPath, Wanted);
        EXPECT_EQ(U.ForceDestPath, Wanted);
        // As long as a candidate fits, the user must not be asked.
        EXPECT_EQ(Picked, 0);
        // The candidate is used up for the cases after it.
        QFile::remove(Wanted + "/kelvo");
        // The ini and registry entries stay behind, but with the program gone their folder no
        // longer counts, so a later case cannot be won by an earlier one.
        QFile::remove(Wanted + "/KLAdmin");
    }

    // Nothing found: the folder picker decides; cancelled, no folder is forced.
    TKLUpdater U;
    U.DestPath = Empty;
    U.Arguments = {"KLAdmin"};
    PickerAnswer = Folder("gewaehlt", "kelvo");
    EXPECT_TRUE(U.FindDestPath());
    // The picked folder is taken over into DestPath and ForceDestPath, just like one that was
    // found.
    EXPECT_EQ(U.DestPath, PickerAnswer);
    EXPECT_EQ(U.ForceDestPath, PickerAnswer);
    TKLUpdater None;
    None.DestPath = Empty;
    None.Arguments = {"KLAdmin"};
    PickerAnswer.clear();
    // The result is true even after a cancelled picker, so it does not tell whether a folder was
    // found; IsInstallFolder and ForceDestPath do.
    EXPECT_TRUE(None.FindDestPath());
    EXPECT_FALSE(None.IsInstallFolder(None.DestPath));
    EXPECT_TRUE(None.ForceDestPath.isEmpty());
    // One call for each of the two updaters without a candidate, and none from the loop.
    EXPECT_EQ(Picked, 2);

    // The handler holds references to locals of this test and has to be removed before they go.
    FileDialogHandler = nullptr;
    qputenv("XDG_CONFIG_HOME", SavedConfig);
    qputenv("XDG_DATA_HOME", SavedData);
}
