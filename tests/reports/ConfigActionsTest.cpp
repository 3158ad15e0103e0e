// The page actions of the settings dialog: module switches, the report
// visibility tree, backups with their dates, and the web-server connection
// test against the stand-in on 127.0.0.1.
#include "ConfigPagesFixture.h"

#include "reports/configActions.h"

#include "support/RESTStandIn.h"

#include "controls/dzHint.h"
#include "controls/dzListView.h"
#include "core/DATAMOD.h"
#include "core/KLClassesREST.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace kl::test {
namespace {

// Adds the page actions to the dialog that the base fixture provides. Tests fill the dialog's
// controls as a user would, call the action directly and then look at controls, messages, database
// or globals.
class ConfigActions : public ConfigPagesTest {
protected:
    void SetUp() override
    {
        ConfigPagesTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // asked for here; otherwise the actions would be built on a dialog that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        Actions = std::make_unique<TConfigActions>(Dialog.get());
    }
    void TearDown() override
    {
        // The actions hold a plain pointer to the dialog, so they go before the base class takes
        // its part down. The REST client is a global and is dropped too, so that no test hands its
        // client to the next one.
        Actions.reset();
        RESTHTTPClient.reset();
        ConfigPagesTest::TearDown();
    }
    void SetText(const char* Name, const QString& Text) { Control<QLineEdit>(Name)->setText(Text); }
    // Counts the hint windows still showing among all top-level widgets. The cast gives null for
    // other widgets, so each window adds either 0 or 1.
    int VisibleHints() const
    {
        int N = 0;
        for (QWidget* W : QApplication::topLevelWidgets())
            N += dynamic_cast<THintWindow*>(W) && W->isVisible();
        return N;
    }
    std::unique_ptr<TConfigActions> Actions;
};

// ------------------------------------------------------------------ modules

TEST_P(ConfigActions, AModuleSwitchActsAtOnceAndIsStoredOnlyOnSave)
{
    SysConfiguration.ReadConfig();
    SysConfiguration.ModuleActiveDMS = true;
    // The flag is stored as true first, so that a later false in storage can only come from Save.
    ASSERT_TRUE(SysConfiguration.WriteConfig(true));
    int Changes = 0;
    Actions->OnModulesChanged = [&] { ++Changes; };
    Actions->Load();
    TListviewDataItem* Item = Actions->lvZusatz->FindDataitemByName(QStringLiteral("Dokumentenverwaltung"));
    ASSERT_NE(Item, nullptr);
    ASSERT_TRUE(Item->item->Checked());
    Item->item->SetChecked(false);
    // The handler is called by hand after the check mark is changed. The counter must then stand
    // at 1: both steps together notify once, not twice.
    Actions->ModuleToggled(Item->item);
    EXPECT_FALSE(SysConfiguration.ModuleActiveDMS);
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Actions->memZusatz->toPlainText().startsWith(QStringLiteral("Mit der Dokumentenverwaltung")));
    {
        // A separate object reads the stored values. The global SysConfiguration already holds
        // false here and could not show whether anything was written.
        TSysConfiguration Stored;
        ASSERT_TRUE(Stored.ReadConfig());
        EXPECT_TRUE(Stored.ModuleActiveDMS) << "not stored before Save";
    }
    Actions->Save();
    TSysConfiguration Stored;
    ASSERT_TRUE(Stored.ReadConfig());
    EXPECT_FALSE(Stored.ModuleActiveDMS);
}

// ------------------------------------------------------------------ report tree

TEST_P(ConfigActions, ReportTreeShowsExistingFilesAndWritesToggles)
{
    QTemporaryDir Folder;
    // Empty files are enough, since the tree only depends on whether they exist. The name
    // missing.fr3 is left out on purpose.
    for (const char* F : {"a.fr3", "b.fr3", "shared.fr3"}) {
        QFile File(Folder.filePath(QLatin1String(F)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    SetText("edReportPath", Folder.path());
    // Link rows are deleted first because they refer to the other two tables; groups and reports
    // can then go without leaving a link that points nowhere.
    Exec(QStringLiteral("delete from reportreportgroups"));
    Exec(QStringLiteral("delete from reportgroups"));
    Exec(QStringLiteral("delete from reports"));
    // Each of the three helpers inserts one row under a fresh GUID and returns that key, so groups
    // and reports can be linked and a single link row can be queried later.
    auto Group = [this](const char* Name) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into reportgroups (reportgroup_nr, groupname) values (?, ?)"), {Nr, QLatin1String(Name)});
        return Nr;
    };
    auto Report = [this](const char* Name, const char* File) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into reports (report_nr, reportname, filename) values (?, ?, ?)"),
             {Nr, QLatin1String(Name), QLatin1String(File)});
        return Nr;
    };
    auto Link = [this](const QString& G, const QString& R, int Visible) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into reportreportgroups (reportreportgroup_nr, reportgroup_nr, report_nr, visible) "
                            "values (?, ?, ?, ?)"),
             {Nr, G, R, Visible});
        return Nr;
    };
    const QString G1 = Group("1 Erste"), G2 = Group("2 Zweite"), G3 = Group("3 Dritte");
    const QString A = Report("A Liste.fr3", "a.fr3"), Z = Report("Z Gemeinsam.fr3", "shared.fr3");
    // Neither of these may appear: the first names a file that was not created, the second leads
    // out of the report folder with "../", although an a.fr3 does exist inside it.
    const QString Missing = Report("B Fehlt.fr3", "missing.fr3"), Escape = Report("C Flucht.fr3", "../a.fr3");
    const QString B = Report("B Bericht.fr3", "b.fr3");
    const QString LinkA = Link(G1, A, 1);
    Link(G1, Z, 0);           // the last of the first group ...
    Link(G2, Z, 1);           // ... and the first of the second: shown once
    // By name this one sorts before "Z Gemeinsam", but it is not shown and so does not separate
    // the two Z entries. Z therefore still counts as a direct repeat, and the second group ends up
    // empty.
    Link(G2, Missing, 1);
    Link(G3, Escape, 1);
    Link(G3, Z, 1);           // after another report: shown again
    // Linked after Z but expected before it, so the order in the tree follows the report name and
    // not the order of insertion.
    Link(G3, B, 1);

    Actions->FillReportTree();
    QTreeWidget* T = Actions->tvReports;
    // The second group keeps its node even though none of its reports is shown.
    ASSERT_EQ(T->topLevelItemCount(), 3);
    auto Names = [T](int G) {
        QStringList L;
        for (int i = 0; i < T->topLevelItem(G)->childCount(); ++i)
            L << T->topLevelItem(G)->child(i)->text(0);
        return L;
    };
    // The names appear without their .fr3 ending.
    EXPECT_EQ(Names(0), QStringList({"A Liste", "Z Gemeinsam"}));
    EXPECT_EQ(Names(1), QStringList());
    EXPECT_EQ(Names(2), QStringList({"B Bericht", "Z Gemeinsam"}));
    EXPECT_TRUE(T->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(T->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(T->topLevelItem(0)->child(1)->checkState(0), Qt::Unchecked);

    // No action is called and nothing is saved here: changing the check state alone must write the
    // link row, in both directions.
    T->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Value(QStringLiteral("select visible from reportreportgroups where reportreportgroup_nr = ?"), {LinkA}).toInt(), 0);
    T->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Value(QStringLiteral("select visible from reportreportgroups where reportreportgroup_nr = ?"), {LinkA}).toInt(), 1);
}

TEST_P(ConfigActions, KLReportIsOfferedOnlyWhenItsProgramExists)
{
    SysConfiguration.ModuleActiveReporting = true;
    Actions->UpdateControls();
    // Whether the program is installed depends on the machine, so the expected result is worked
    // out at run time and the test holds either way.
    const bool Exists = QFileInfo(TConfigActions::KLReportProgram()).isFile();
    EXPECT_EQ(Actions->actStartKLReport->isVisible(), Exists);
    QString Started;
    // Replaces the real launch, so no program is started and the path it would have used is
    // recorded. Without the program, Started has to stay empty.
    Actions->StartProgram = [&](const QString& P) {
        Started = P;
        return true;
    };
    EXPECT_EQ(Actions->StartKLReport(), Exists);
    EXPECT_EQ(Started, Exists ? TConfigActions::KLReportProgram() : QString());
    // With the module off the action is hidden even where the program exists.
    SysConfiguration.ModuleActiveReporting = false;
    Actions->UpdateControls();
    EXPECT_FALSE(Actions->actStartKLReport->isVisible());
    EXPECT_FALSE(Actions->btnCopyToU3->isVisible() || Actions->btnCopyFromU3->isVisible());
}

// ------------------------------------------------------------------ backups

TEST(ConfigBackupDates, NextAndLastBackup)
{
    const TDateTime Today = EncodeDate(2026, 12, 16);
    struct Case { bool Auto; TDateTime Last; int Days; const char* Next; const char* LastText; };
    // With 7 days, a backup on 16.12. at 09:36 (the 0.4 of a day) gives 23.12. No backup yet (0)
    // makes it due today. One from 16.11. would have been due on 23.11., which is past, so today
    // is shown instead. With the automatic off there is no next date, but the last one is still
    // shown.
    for (const Case& c : {Case{true, Today + 0.4, 7, "23.12.2026", "16.12.2026"},
                          Case{true, 0, 7, "16.12.2026", "keins"},
                          Case{true, Today - 30, 7, "16.12.2026", "16.11.2026"},
                          Case{false, Today, 7, "keins", "16.12.2026"}}) {
        EXPECT_EQ(NextBackupText(c.Auto, c.Last, c.Days, Today), QLatin1String(c.Next));
        EXPECT_EQ(LastBackupText(c.Last), QLatin1String(c.LastText));
    }
}

TEST_P(ConfigActions, ABackupIsMadeAndTodayIsTheLastBackup)
{
    QTemporaryDir Folder;
    const QString SavedFile = DatabaseFileName;
    // The two kinds of database use different target fields, and SQLite also needs the folder
    // option and the path of the database file. The file ending checked below differs accordingly:
    // .db or .sql.
    if (GetParam() == TestDbKind::SQLite) {
        DatabaseFileName = Db().Name();
        Control<QRadioButton>("rbBackupOrdner")->setChecked(true);
        SetText("edBackup", Folder.path());
    } else {
        SetText("edBackupSQL", Folder.path());
    }
    Control<QCheckBox>("chkbxAutobackup")->setChecked(true);
    Control<QSpinBox>("edBackupTage")->setValue(5);
    // Zero stands for no backup so far, which makes the next one due today despite the interval of
    // 5 days.
    Configuration->AutoBackupLastBackup = 0;
    Actions->UpdateControls();
    EXPECT_EQ(Actions->lbLastBackup->text(), QStringLiteral("Letztes Backup: keins"));
    EXPECT_EQ(Actions->lbNextBackup->text(), QStringLiteral("Nächstes Backup: ") + DateToStr(Date()));

    // With the answer 7 MakeBackup gives up and leaves the folder empty; with 6 it goes ahead.
    Answer = 7;
    EXPECT_FALSE(Actions->MakeBackup());
    EXPECT_TRUE(QDir(Folder.path()).isEmpty());
    Answer = 6;
    ASSERT_TRUE(Actions->MakeBackup());
    DatabaseFileName = SavedFile;
    EXPECT_EQ(Messages.front().Instruction, QStringLiteral("Datensicherung anlegen"));
    const QStringList Files = QDir(Folder.path()).entryList(QDir::Files);
    // Exactly one file, so neither the declined run nor the accepted one left anything extra
    // behind.
    ASSERT_EQ(Files.size(), 1);
    EXPECT_TRUE(Files[0].endsWith(GetParam() == TestDbKind::SQLite ? ".db" : ".sql")) << Files[0].toStdString();
    // The cast cuts off the time of day, so only the dates are compared.
    EXPECT_EQ(int(Configuration->AutoBackupLastBackup), int(Date()));
    EXPECT_EQ(Actions->lbLastBackup->text(), QStringLiteral("Letztes Backup: ") + DateToStr(Date()));
    EXPECT_EQ(Actions->lbNextBackup->text(), QStringLiteral("Nächstes Backup: ") + DateToStr(Date() + 5));
    // UpdateControls is not called again: switching the box must refresh the label and disable it
    // by itself.
    Control<QCheckBox>("chkbxAutobackup")->setChecked(false);
    EXPECT_EQ(Actions->lbNextBackup->text(), QStringLiteral("Nächstes Backup: keins"));
    EXPECT_FALSE(Actions->lbNextBackup->isEnabled());
}

// ------------------------------------------------------------------ web server

TEST_P(ConfigActions, WebserverTestAgainstTheStandIn)
{
    RESTStandIn Server(Db().ConnectionString());
    SetText("edWebServerURL", Server.Address());
    SetText("edWebserverPort", QString::number(Server.Port()));
    // The program's own client comes back afterwards, with its time-out.
    RESTHTTPClient = std::make_unique<TKLRESTHTTPClient>();
    RESTHTTPClient->Options.ConnectTimeoutMs = 12345;
    TKLRESTHTTPClient* Own = RESTHTTPClient.get();
    RESTBaseURL = QStringLiteral("http://own:1/");

    EXPECT_TRUE(Actions->CheckWebserverConnection());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Instruction, QStringLiteral("Verbindungstest"));
    EXPECT_TRUE(Messages[0].Content.startsWith(
        QStringLiteral("Der Verbindungstest zum Webserver unter http://127.0.0.1:%1/ wurde erfolgreich durchgeführt.")
            .arg(Server.Port())))
        << Messages[0].Content.toStdString();
    // Compares the pointer, not just the settings: the same client object must come back, not a
    // new one configured alike.
    EXPECT_EQ(RESTHTTPClient.get(), Own);
    EXPECT_EQ(RESTHTTPClient->Options.ConnectTimeoutMs, 12345);
    EXPECT_EQ(RESTBaseURL, QStringLiteral("http://own:1/"));
    EXPECT_EQ(VisibleHints(), 0);
    // From here on there is no client of the program's own, so the next run can show that the one
    // used for testing is removed as well.
    RESTHTTPClient.reset();

    Messages.clear();
    // The server now reports a level other than ProgramPatchLevel. It does answer, yet the test
    // counts as failed and the message has to name both levels.
    Server.PatchLevel = 81;
    EXPECT_FALSE(Actions->CheckWebserverConnection());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Content.startsWith(QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.")));
    EXPECT_TRUE(Messages[0].Content.contains(
        QStringLiteral("Der Datenbankpatchlevel der Serverdatenbank(PL:81) stimmt nicht mit dem Patchlevel der "
                       "Clientdatenbank(PL:%1) überein.").arg(ProgramPatchLevel)))
        << Messages[0].Content.toStdString();
    EXPECT_FALSE(RESTHTTPClient) << "no client is left behind";
    EXPECT_EQ(VisibleHints(), 0);

    Messages.clear();
    Server.PatchLevel = -1;
    Server.FailFirst = 1;
    EXPECT_FALSE(Actions->CheckWebserverConnection());
    ASSERT_EQ(Messages.size(), 1u);
    // In this failure the server address follows straight after the first sentence, separated by a
    // carriage return.
    EXPECT_TRUE(Messages[0].Content.startsWith(QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.\r")
                                               + Server.Address()));
    EXPECT_EQ(VisibleHints(), 0);
}

TEST_P(ConfigActions, WebserverLoginIsSentOnlyWhenSwitchedOn)
{
    RESTStandIn Server(Db().ConnectionString());
    Server.RequireBasicAuth(QStringLiteral("web"), QStringLiteral("geheim"));
    SetText("edWebServerURL", Server.Address());
    SetText("edWebserverPort", QString::number(Server.Port()));
    SetText("edWebServerUsername", QStringLiteral("web"));
    SetText("edWebServerPassword", QStringLiteral("geheim"));
    // User name and password are filled in, but the login box is still off: no Authorization
    // header may be sent, and the server turns the request down.
    EXPECT_FALSE(Actions->CheckWebserverConnection());
    EXPECT_TRUE(Server.LastAuthorization().isEmpty());
    Control<QCheckBox>("chkbxWebserverUseLogin")->setChecked(true);
    EXPECT_TRUE(Actions->CheckWebserverConnection());
    // Basic authentication sends "user:password" in Base64, here made from "web:geheim".
    EXPECT_EQ(Server.LastAuthorization(), "Basic " + QByteArray("web:geheim").toBase64());
    // Covers the messages of both runs, the rejected one and the successful one.
    for (const Shown& S : Messages)
        EXPECT_FALSE(S.Content.contains(QStringLiteral("geheim"))) << "no password in a message";
}

TEST_P(ConfigActions, WebserverTestWithoutAddressSendsNothingAndAnEmptyPortIs8090)
{
    RESTStandIn Server(Db().ConnectionString());
    // Blanks alone count as no address. The port is valid, so the missing address is the only
    // reason for stopping before a request is sent.
    SetText("edWebServerURL", QStringLiteral("   "));
    SetText("edWebserverPort", QString::number(Server.Port()));
    EXPECT_FALSE(Actions->CheckWebserverConnection());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Content,
              QStringLiteral("Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben."));
    EXPECT_EQ(Server.Requests(), 0);

    Messages.clear();
    SetText("edWebServerURL", QStringLiteral("http://127.0.0.1"));
    SetText("edWebserverPort", QString());
    EXPECT_FALSE(Actions->CheckWebserverConnection());   // nobody answers on 8090 here
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Content.contains(QStringLiteral("http://127.0.0.1:8090/"))) << Messages[0].Content.toStdString();
    // No client was set up beforehand in this test. With one in place, the connection test above
    // expects the earlier base address to return instead.
    EXPECT_EQ(RESTBaseURL, QStringLiteral("http://127.0.0.1:8090/")) << "the tested address stays";
    EXPECT_EQ(VisibleHints(), 0);
}

// Runs each TEST_P above once per kind of database, which GetParam then returns. The plain date
// test needs no database and is not part of this.
KL_INSTANTIATE_DB_TESTS(ConfigActions);

} // namespace
} // namespace kl::test
