// The maintenance pages as an administrator uses them: the final removal of
// deleted rows, the patch-level reset, the structure log, the status list,
// the login mode and the server address.

#include "AdminFixture.h"

#include "admin/KLAdminMaintenance.h"
#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Runs with the program's static initialisation, so HOME, the XDG folders and the ODBC variables
// point into the temporary directory before a test reads them. The comma expression drops the
// directory that AdminHome() returns and keeps true.
const bool AdminMaintenanceHomeSet = (AdminHome(), true);

// Yes to the question, No to "nicht doch noch abbrechen", OK to the rest.
int GoOn(const Shown& S)
{
    // The second question asks whether to cancel after all, so here 7 (No) is the answer that
    // carries on. It is tested first, so a text holding both phrases would also get 7.
    if (S.Content.contains("nicht doch noch abbrechen"))
        return 7;
    // 0 is no button code: the responder in AdminAnswers then picks 100 for custom buttons, else 6
    // when offered, else the first button.
    return S.Content.contains("Wollen Sie wirklich") ? 6 : 0;
}

// Key shared by the built-in client, user and project, which the cleanup must spare although they
// are marked as deleted.
QString G1()
{
    return NumberedGUID(1);
}

// Gives each test a patched database with its movable rows emptied, a Kelvo.ini naming that same
// database, and helpers that insert rows of a chosen age. Ages are hours before now, so a test can
// place rows on either side of a synchronisation mark. The helpers work through Conn and not
// through the window, so the checks read what the database really holds.
class MaintenanceTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be looked for here before Conn and Db() are used.
        if (IsSkipped() || HasFailure())
            return;
        // Must come before any StartWindow(): the window reads this file, and only then do it and
        // Conn look at the same database.
        WriteIniFor(Db());
        for (const char* T : {"times", "todo", "history", "userprojects", "syncclients", "notes", "contacts"})
            Conn->Execute(QStringLiteral("delete from ") + QLatin1String(T));
        // Rows that refer to projects were emptied just above, and projects go before clients, so
        // no delete leaves a child behind its parent.
        Conn->Execute("delete from projects where project_nr <> ?", {G1()});
        Conn->Execute("delete from clients where client_nr <> ?", {G1()});
        // Removes the types that the cleanup test creates with fixed keys; a leftover would
        // collide with its insert. The projects that used them are already gone.
        Conn->Execute("delete from projecttypes where projecttype_nr like '{AAAA%'");
        // The built-in rows, deleted as the patch engine stores them.
        EnsureRow("clients", "client_nr", "insert into clients (client_nr, clientname, active, storniert) values (?, 'G1', 0, ?)");
        EnsureRow("users", "user_nr", "insert into users (user_nr, shortcut, active, storniert) values (?, 'G1', 0, ?)");
        // Comes after the client, because the inserted project names the client with the same key.
        EnsureRow("projects", "project_nr",
                  "insert into projects (project_nr, projectname, client_nr, storniert) values (?, 'G1', '" + G1() + "', ?)");
    }
    void TearDown() override
    {
        // The window goes first, while the database set up by the base class still stands.
        Window.reset();
        PatchedDatabaseTest::TearDown();
    }
    // Insert needs exactly two placeholders, the key and the deletion time, in that order. A row
    // already present is left as it is, so calling this again for the same database does no harm.
    void EnsureRow(const char* Table, const char* Key, const QString& Insert)
    {
        if (!Count(QStringLiteral("select count(*) as anzahl from %1 where %2 = '%3'").arg(Table, Key, G1())))
            Conn->Execute(Insert, {G1(), QDateTime::currentDateTimeUtc()});
    }
    // The query has to name its value anzahl, whatever it is: the login mode test reads a plain
    // column this way. Without a row the result is 0.
    int Count(const QString& SQL)
    {
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, Conn.get()).toInt();
    }
    // Looks for the physical row and ignores storniert, so a soft-deleted row still counts as
    // present. False therefore means really removed.
    bool Has(const char* Table, const char* Key, const QString& Nr)
    {
        return Count(QStringLiteral("select count(*) as anzahl from %1 where %2 = '%3'").arg(Table, Key, Nr)) == 1;
    }
    // Time as an SQL literal in the form this connection's database takes. The time value counts
    // in days, hence the division: Lit(48) is NowUTC() minus 2.0.
    QString Lit(double HoursAgo)
    {
        return SQLDateTimeFor(Conn.get(), NowUTC() - HoursAgo / 24.0);
    }
    // A project (Deleted: soft-deleted Hours hours ago) of Client.
    QString Project(const QString& Client, bool Deleted, double Hours = 48, const QString& Type = {})
    {
        const QString Nr = NewGUIDString();
        // One age serves both storniert and lastchange, so Project(Live, true, 20) was deleted and
        // last changed 20 hours ago. Times and NULL go into the text because they are SQL
        // expressions; only the key and the client are bound.
        Conn->Execute("insert into projects (project_nr, projectname, client_nr, projecttype_nr, storniert, lastchange) values (?, 'P', ?, "
                          + (Type.isEmpty() ? QString("NULL") : "'" + Type + "'") + ", "
                          + (Deleted ? Lit(Hours) : QString("NULL")) + ", " + Lit(Hours) + ")",
                      {Nr, Client});
        return Nr;
    }
    QString Client(bool Deleted, double Hours = 48)
    {
        const QString Nr = NewGUIDString();
        // As with projects, lastchange is set for a live client too; only storniert tells the two
        // states apart.
        Conn->Execute("insert into clients (client_nr, clientname, storniert, lastchange) values (?, 'K', "
                          + (Deleted ? Lit(Hours) : QString("NULL")) + ", " + Lit(Hours) + ")",
                      {Nr});
        return Nr;
    }
    QString Stamp(const QString& Project, const QString& User, bool Deleted = false)
    {
        const QString Nr = NewGUIDString();
        // The stamp starts 50 hours ago and was last changed 48 hours ago, the default age of the
        // other rows, so parent and child lie on the same side of a mark.
        Conn->Execute("insert into times (times_nr, user_nr, project_nr, fromtime, minutesneeded, state, storniert, lastchange) "
                      "values (?, ?, ?, " + Lit(50) + ", 10, 0, " + (Deleted ? Lit(48) : QString("NULL")) + ", " + Lit(48) + ")",
                      {Nr, User, Project});
        return Nr;
    }
    QString Admin()
    {
        // Looked up by shortcut, since the key of this user is not fixed in the tests.
        return OpenSQLFieldValue("select user_nr from users where shortcut = 'KLADMIN'", "user_nr", QString(), false,
                                 Conn.get()).toString();
    }
    // LastSync is pasted in as SQL and not bound, so a caller can pass Lit(5) as well as the word
    // NULL for an account that never synchronised.
    void Account(const QString& LastSync)
    {
        Conn->Execute("insert into syncclients (syncclient_nr, user_nr, IsActive, LastSyncDate, lastchange) values (?, ?, 1, "
                          + LastSync + ", " + Lit(1) + ")",
                      {NewGUIDString(), Admin()});
    }

    // Declared before Window, so it is destroyed after it: the hooks that answer dialogs stay in
    // place for as long as a window can ask something.
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

} // namespace

// Covers each reason to remove or keep a row in one run. SetUp has emptied syncclients, so no
// synchronisation mark holds anything back here.
TEST_P(MaintenanceTest, CleanupRemovesDeletedRowsAndKeepsTheBuiltInOnes)
{
    const QString Gone = Client(true);
    const QString Live = Client(false);
    // Live itself, but its client is deleted, so it has to go with the client.
    const QString OfGoneClient = Project(Gone, false);
    const QString DeletedProject = Project(Live, true);
    // The counterpart: its client is a built-in one, whose deletion mark must not drag the project
    // along.
    const QString OfBuiltInClient = Project(G1(), false);
    const QString UnusedType = "{AAAA0000-0000-0000-0000-000000000001}";
    const QString UsedType = "{AAAA0000-0000-0000-0000-000000000002}";
    for (const QString& T : {UnusedType, UsedType})
        Conn->Execute("insert into projecttypes (projecttype_nr, typename, storniert) values (?, 'T', ?)",
                      {T, QDateTime::currentDateTimeUtc()});
    // A live project still points to this deleted type, which is what keeps the type; UnusedType
    // has no such user.
    const QString Typed = Project(Live, false, 48, UsedType);
    // A live stamp that goes only because its project does.
    const QString OnDeleted = Stamp(DeletedProject, Admin());
    const QString OnLive = Stamp(Typed, Admin());
    const QString DeletedStamp = Stamp(Typed, Admin(), true);
    // A task of the built-in project and user: no deleted parent of its own.
    const QString Task = NewGUIDString();
    // Guards against treating the built-in project and user as deleted parents, which would take
    // the task with them.
    Conn->Execute("insert into todo (todo_nr, project_nr, user_nr, text, taskstate) values (?, ?, ?, 'x', 0)", {Task, G1(), G1()});

    int Rows = 0;
    QString Error;
    // Stops the test on failure, as the table below says nothing about a cleanup that did not run
    // through.
    ASSERT_TRUE(CleanupDeletedRecords(Rows, Error)) << Error.toStdString();
    EXPECT_TRUE(Error.isEmpty());

    struct Case {
        const char* Table;
        const char* Key;
        QString Nr;
        bool Kept;
    };
    // Kept is the expected state after the cleanup; false means the row is physically gone.
    const Case Cases[] = {
        {"clients", "client_nr", Gone, false},         {"clients", "client_nr", Live, true},
        {"clients", "client_nr", G1(), true},          {"projects", "project_nr", OfGoneClient, false},
        {"projects", "project_nr", DeletedProject, false}, {"projects", "project_nr", OfBuiltInClient, true},
        {"projects", "project_nr", G1(), true},        {"projects", "project_nr", Typed, true},
        {"users", "user_nr", G1(), true},              {"projecttypes", "projecttype_nr", UnusedType, false},
        {"projecttypes", "projecttype_nr", UsedType, true},
        {"projecttypes", "projecttype_nr", BuiltInProjectTypeNr, true},
        {"times", "times_nr", OnDeleted, false},       {"times", "times_nr", OnLive, true},
        {"times", "times_nr", DeletedStamp, false},    {"todo", "todo_nr", Task, true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Has(C.Table, C.Key, C.Nr), C.Kept) << C.Table << " " << C.Nr.toStdString();
    // The six rows marked false above are one client, two projects, one type and two stamps. It is
    // a lower bound because the patched database may hold further deleted rows.
    EXPECT_GE(Rows, 6);
}

// The limit is the oldest LastSyncDate among the accounts: a deletion newer than that may still be
// unknown to some client and has to stay.
TEST_P(MaintenanceTest, RowsDeletedSinceTheOldestSynchronisationStay)
{
    Account(Lit(5));
    Account(Lit(10));   // the oldest mark decides
    const QString Live = Client(false);
    // With marks at 5 and 10 hours the limit is 10. This one, at 20 hours, is older and goes; the
    // next, at 7 hours, is newer and stays. Had the 5-hour mark decided, both would go.
    const QString Old = Project(Live, true, 20);
    const QString Recent = Project(Live, true, 7);
    int Rows = 0;
    QString Error;
    ASSERT_TRUE(CleanupDeletedRecords(Rows, Error)) << Error.toStdString();
    EXPECT_FALSE(Has("projects", "project_nr", Old));
    EXPECT_TRUE(Has("projects", "project_nr", Recent));

    // An account that never synchronised: nothing with a change time goes.
    Conn->Execute("delete from syncclients");
    // With no mark at all there is no age that is old enough, so even the row deleted 100 hours
    // ago has to survive.
    Account("NULL");
    const QString Older = Project(Live, true, 100);
    ASSERT_TRUE(CleanupDeletedRecords(Rows, Error)) << Error.toStdString();
    EXPECT_TRUE(Has("projects", "project_nr", Older));
    EXPECT_TRUE(Has("projects", "project_nr", Recent));

    // A stamp changed after the mark keeps its deleted project: the server's
    // keys would refuse the project without it.
    Conn->Execute("delete from syncclients");
    // The limit is now 5 hours: the project, deleted 20 hours ago, is old enough to go, while its
    // stamp, changed 3 hours ago, is not.
    Account(Lit(5));
    const QString Parent = Project(Live, true, 20);
    const QString Child = NewGUIDString();
    Conn->Execute("insert into times (times_nr, user_nr, project_nr, fromtime, minutesneeded, state, lastchange) values (?, ?, ?, "
                      + Lit(3) + ", 10, 0, " + Lit(3) + ")",
                  {Child, Admin(), Parent});
    // Both rows have to stay, because removing the parent alone would leave the stamp without its
    // project.
    ASSERT_TRUE(CleanupDeletedRecords(Rows, Error)) << Error.toStdString();
    EXPECT_TRUE(Has("times", "times_nr", Child));
    EXPECT_TRUE(Has("projects", "project_nr", Parent));
    Conn->Execute("delete from syncclients");
}

TEST_P(MaintenanceTest, CleanupAsksTwiceAndLogsTheRows)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    Window->btnToolbarReset->click();
    const QString Deleted = Project(Client(false), true);
    // First question No: nothing happens.
    Answers.Answer = [](const Shown& S) { return S.Content.contains("Wollen Sie wirklich") ? 7 : 0; };
    // 7 to the first question ends the action, so the deleted project must still be there
    // physically.
    Window->btnCleanup->click();
    EXPECT_TRUE(Has("projects", "project_nr", Deleted));
    // Yes, then No to "nicht doch noch abbrechen".
    Answers.Messages.clear();
    // Emptied messages make sure that back() below belongs to this second run and not to the
    // refused one.
    Answers.Answer = GoOn;
    Window->btnCleanup->click();
    EXPECT_FALSE(Has("projects", "project_nr", Deleted));
    // back() on an empty vector is undefined, so the test has to stop here if no dialog came up.
    ASSERT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(Answers.Messages.back().Content, "Die Tabellen wurden bereinigt.");
    EXPECT_EQ(Answers.Messages.back().Instruction, "Datenbank aufräumen");
    // The log row must name the user who was logged in as well as the removal.
    EXPECT_TRUE(Count("select count(*) as anzahl from logbook where logtext like '%KLADMIN%endgültig gelöscht%'"));
}

TEST_P(MaintenanceTest, PatchlevelResetTakesOnlyWholeLevelsUpToTheProgramsOne)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    // Taken before the refused entries, so that it shows they leave no row in the log either.
    const int Logs = Count("select count(*) as anzahl from patchlog");
    QString Typed;
    // Typed is captured by reference: each later assignment changes what the next dialog receives.
    // Forms other than the input query are cancelled.
    Answers.Form = [&](QDialog& F) {
        if (F.objectName() != "frmInputQuery")
            return int(mrCancel);
        // The dialog offers the current level. This holds in each round because none of the
        // refused entries changes it.
        EXPECT_EQ(F.findChild<QLineEdit*>("edValue")->text(), QString::number(ProgramPatchLevel));
        F.findChild<QLineEdit*>("edValue")->setText(Typed);
        return int(mrOk);
    };
    // One above the program's level, no number, empty, negative and a fraction: each has to leave
    // the level as it was.
    for (const QString& Bad : {QString::number(ProgramPatchLevel + 1), QString("abc"), QString(), QString("-1"), QString("6.5")}) {
        Typed = Bad;
        Window->btnSetPatchlevel->click();
        EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel) << Bad.toStdString();
    }
    EXPECT_EQ(Count("select count(*) as anzahl from patchlog"), Logs);
    Typed = "60";
    Window->btnSetPatchlevel->click();
    EXPECT_EQ(GetDBPatchLevel(0), 60);
    // Exactly one row from the old level to 60, marked successful, so the reset is recorded like a
    // patch step.
    EXPECT_EQ(Count(QString("select count(*) as anzahl from patchlog where OldPatchlevel = %1 and NewPatchlevel = 60 "
                            "and successfull = 1").arg(ProgramPatchLevel)),
              1);
    EXPECT_TRUE(Window->memDBInfo->toPlainText().contains("Patchlevel-Datenbank: \t60 (nicht aktuell)"));
    // The structure log lists the reset.
    const QString Log = StructureLogText();
    EXPECT_TRUE(Log.contains(QString(": Patchlevel %1 -> 60 = OK ").arg(ProgramPatchLevel))) << Log.toStdString();
    EXPECT_TRUE(Log.startsWith(QString(80, '=') + "\nDB-Strukturupdate-Protokoll vom "));

    // "DB-Struktur-Protokol ansehen": the desktop opens the text file; where
    // it opens nothing the log is shown in a window of the program.
    QString LogShown;
    Answers.Form = [&](QDialog& F) {
        if (F.objectName() == "frmStructureLog")
            LogShown = F.findChild<QPlainTextEdit*>("memLog")->toPlainText();
        return int(mrOk);
    };
    QTextBrowser Desktop;
    // Routes file URLs to the browser's setSource slot, so nothing is opened on the real desktop
    // and source() tells which file was handed over.
    QDesktopServices::setUrlHandler("file", &Desktop, "setSource");
    Window->miStructureLog->trigger();
    EXPECT_TRUE(Desktop.source().toLocalFile().endsWith(".txt")) << Desktop.source().toString().toStdString();
    // The desktop took the file, so the program's own window must not appear as well.
    EXPECT_TRUE(LogShown.isEmpty());
    // Qt finds no method of this name, so opening the URL reports failure and the program has to
    // fall back to its own window.
    QDesktopServices::setUrlHandler("file", &Desktop, "no_such_method");
    Window->miStructureLog->trigger();
    // The handler is registered for the whole process and points to a local object, so it has to
    // be removed before Desktop goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(LogShown.contains(QString(": Patchlevel %1 -> 60 = OK ").arg(ProgramPatchLevel))) << LogShown.toStdString();
    // Raises the level from 60 to the program's own again, so the reset does not stay in the
    // database.
    ASSERT_TRUE(SetPatchlevel(ProgramPatchLevel));
}

TEST_P(MaintenanceTest, StatusLoginModeAndServerAddress)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    // A deleted client with a deleted project, so the column for deleted rows has something to
    // count.
    Project(Client(true), true);
    Window->btnToolbarStatus->click();
    QTreeWidget* L = Window->lvStatus;
    ASSERT_EQ(L->topLevelItemCount(), 15);
    // Gives a null pointer when no row has this caption, hence the assertion before the first use.
    auto Row = [&](const QString& Caption) {
        return L->findItems(Caption, Qt::MatchExactly, 0).value(0);
    };
    ASSERT_TRUE(Row("Projekte"));
    EXPECT_EQ(Row("Projekte")->text(1),
              QString::number(Count("select count(*) as anzahl from projects where storniert is null")));
    // Column 2 counts deleted rows without the built-in project, which is marked as deleted but is
    // not waiting for removal.
    EXPECT_EQ(Row("Projekte")->text(2),
              QString::number(Count("select count(*) as anzahl from projects where storniert is not null and project_nr <> '" + G1() + "'")));
    // Here every row counts as live and the deleted column shows a plain 0.
    EXPECT_EQ(Row("Rechte")->text(1), QString::number(Count("select count(*) as anzahl from rights")));
    EXPECT_EQ(Row("Rechte")->text(2), "0");

    Window->btnToolbarLoginMode->click();
    Window->rbLoginDialog->click();
    // The radio buttons write at once, without a separate save: 1 for the login dialog, 0 for the
    // Windows login.
    EXPECT_EQ(Count("select UsePassword as anzahl from system"), 1);
    Window->rbLoginWindows->click();
    EXPECT_EQ(Count("select UsePassword as anzahl from system"), 0);

    // The blanks around the address must be cut off before it is stored and reported.
    QString Typed = "  127.0.0.1  ";
    Answers.Form = [&](QDialog& F) {
        F.findChild<QLineEdit*>("edValue")->setText(Typed);
        return int(mrOk);
    };
    Window->btnSetServerIP->click();
    EXPECT_EQ(OpenSQLFieldValue("select serverip from system", "serverip", QString(), false, Conn.get()).toString(), "127.0.0.1");
    EXPECT_TRUE(Answers.Said("ServerIP 127.0.0.1"));
    // The address takes what its column holds.
    int Offered = 0;
    // Only reads the limit of the field and cancels, so the stored address stays as it was.
    Answers.Form = [&](QDialog& F) {
        Offered = F.findChild<QLineEdit*>("edValue")->maxLength();
        return int(mrCancel);
    };
    Window->btnSetServerIP->click();
    EXPECT_EQ(Offered, 40);
    Answers.Form = [&](QDialog& F) {
        F.findChild<QLineEdit*>("edValue")->setText(Typed);
        return int(mrOk);
    };
    // Blanks alone are nothing after trimming: the column becomes NULL, not an empty text, and no
    // message names an address.
    Typed = "  ";
    Answers.Messages.clear();
    Window->btnSetServerIP->click();
    EXPECT_TRUE(OpenSQLFieldValue("select serverip from system", "serverip", QVariant(), false, Conn.get()).isNull());
    EXPECT_FALSE(Answers.Said("ServerIP"));
}

KL_INSTANTIATE_DB_TESTS(MaintenanceTest);

namespace {

// A suite of its own: it breaks its database.
class CleanupFailureTest : public MaintenanceTest {};

} // namespace

// The cleanup is all or nothing: when one of its statements fails, rows removed by the others have
// to come back.
TEST_P(CleanupFailureTest, AFailingStatementLeavesEveryRowAndShowsNoSuccess)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    // This project and its stamp would both go in a cleanup that works: the project is deleted and
    // no account sets a mark.
    const QString Deleted = Project(Client(false), true);
    const QString Stamped = Stamp(Deleted, Admin());
    // A statement of the cleanup uses this table, so it now fails with a database error.
    Conn->Execute("drop table clientselection");
    Window->btnToolbarReset->click();
    Answers.Answer = GoOn;
    Window->btnCleanup->click();
    EXPECT_TRUE(Has("projects", "project_nr", Deleted));
    EXPECT_TRUE(Has("times", "times_nr", Stamped));
    EXPECT_FALSE(Answers.Said("Die Tabellen wurden bereinigt."));
    // The error has to reach the user, with the name of the table that caused it.
    EXPECT_TRUE(Answers.Said("clientselection"));
}

KL_INSTANTIATE_DB_TESTS(CleanupFailureTest);

TEST_P(CleanupFailureTest, TheStatusListShowsTheErrorsOfItsFirstSevenTablesOnly)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    QTreeWidget* L = Window->lvStatus;
    // Turns each row into its caption plus "+" when the count is filled in, or "-" when it is
    // empty, so one comparison checks order, length and where the list stopped.
    auto Captions = [&] {
        QStringList C;
        for (int I = 0; I < L->topLevelItemCount(); ++I)
            C << L->topLevelItem(I)->text(0) + (L->topLevelItem(I)->text(1).isEmpty() ? "-" : "+");
        return C;
    };
    // A missing later table ends the list silently with its row, unnumbered.
    Conn->Execute("alter table rights rename to rights_gone");
    Window->btnToolbarStatus->click();
    // Rechte is the eleventh row: the ten before it are counted, it stays without a number, and
    // the rest of the fifteen are not listed.
    EXPECT_EQ(Captions(), (QStringList{"Projekttypen+", "Mitarbeiter+", "Mitarbeitergruppen+", "Projekte+", "Aufgaben+",
                                       "Historie+", "Zeiten+", "Dokumente+", "Kunden+", "Notizen+", "Rechte-"}));
    EXPECT_FALSE(Answers.Said("Datenbankfehler"));
    // One of the first seven shows its database error.
    Conn->Execute("alter table history rename to history_gone");
    Window->btnToolbarReset->click();
    Answers.Messages.clear();
    Window->btnToolbarStatus->click();
    // Historie is the sixth row, so its error is shown, and the list ends there, before it reaches
    // the missing rights table.
    EXPECT_EQ(Captions(), (QStringList{"Projekttypen+", "Mitarbeiter+", "Mitarbeitergruppen+", "Projekte+", "Aufgaben+",
                                       "Historie-"}));
    // Just one dialog, not one for each remaining table; the assertion also protects the access to
    // the first message.
    ASSERT_EQ(Answers.Messages.size(), 1u);
    EXPECT_EQ(Answers.Messages[0].Instruction, "Datenbankfehler");
    EXPECT_TRUE(Answers.Messages[0].Content.contains("history", Qt::CaseInsensitive)) << Answers.Messages[0].Content.toStdString();
    // Both renames are undone, so the tables are back under the names the program queries.
    Conn->Execute("alter table history_gone rename to history");
    Conn->Execute("alter table rights_gone rename to rights");
}

namespace {

// The server database of the test receives a local database file.
class TransferTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        // Skipped before the base SetUp, so no database is prepared for a parameter that cannot be
        // the target.
        if (GetParam() == TestDbKind::SQLite)
            GTEST_SKIP() << "the target is a server database";
        MaintenanceTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(EnsurePatchedDatabase(Local, TestDbKind::SQLite));
        InstallAdminXMLImportRights();
        LocalConn = Local->Connect();
        // Same order as on the server side: stamps, then projects, then clients, so no row loses
        // its parent on the way.
        LocalConn->Execute("delete from times");
        LocalConn->Execute("delete from projects where project_nr <> ?", {G1()});
        LocalConn->Execute("delete from clients where client_nr <> ?", {G1()});
        LocalConn->Execute("insert into clients (client_nr, clientname) values (?, 'Lokal')", {LocalClient});
        LocalConn->Execute("insert into projects (project_nr, projectname, client_nr) values (?, 'Lokal', ?)", {LocalProject, LocalClient});
        // Live and present only on the server. Whether it is still there tells if the server's
        // content was replaced or left alone.
        ServerMarker = Project(Client(false), false);
    }
    // Keys in upper case, so GUIDs that the two databases write in different case compare as
    // equal.
    QStringList Keys(TADOConnection* C, const QString& Table, const QString& Key)
    {
        QStringList L;
        const auto DS = OpenSQL(QStringLiteral("select %1 from %2 order by %1").arg(Key, Table), false, C);
        for (DS->First(); !DS->Eof(); DS->Next())
            L << DS->Fields(0)->AsString().toUpper();
        return L;
    }
    // Declared before its connection, so the connection is closed before the database object goes.
    std::unique_ptr<TestDatabase> Local;
    std::unique_ptr<TADOConnection> LocalConn;
    const QString LocalClient = NewGUIDString();
    const QString LocalProject = NewGUIDString();
    QString ServerMarker;
};

} // namespace

TEST_P(TransferTest, TheServerGetsTheSameKeysOrStaysAsItWas)
{
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    ASSERT_TRUE(RequireAdminLogin(Window.get()));
    // A name the server's column cannot hold fails the import half-way.
    const QString TooLong = NewGUIDString();
    // SQLite does not enforce a declared text length, so the local file takes 300 characters and
    // the error arises only on the server.
    LocalConn->Execute("insert into projects (project_nr, projectname, client_nr) values (?, ?, ?)",
                       {TooLong, QString(300, 'x'), LocalClient});
    Answers.Messages.clear();
    EXPECT_FALSE(Window->TransferLocalDatabase(Local->Name()));
    // Rules out that the transfer was refused for lack of rights, which would also return false
    // but prove nothing about the import.
    EXPECT_FALSE(Answers.Said("Recht"));
    // Marker present and local project absent together mean that the half-finished import was
    // undone.
    EXPECT_TRUE(Has("projects", "project_nr", ServerMarker));
    EXPECT_FALSE(Has("projects", "project_nr", LocalProject));
    // The intermediate export must not remain, even after a failure.
    EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/kl_export.xml"));
    // The transfer also has to leave the program connected to the server and not to the local
    // file.
    EXPECT_EQ(DatabaseTypeOfConnection(MainConnection), adtMySQL);

    LocalConn->Execute("delete from projects where project_nr = ?", {TooLong});
    ASSERT_TRUE(Window->TransferLocalDatabase(Local->Name()));
    // Compares whole key lists, so a row left over on the server fails the test just as a missing
    // one does.
    for (auto [Table, Key] : {std::pair{"projects", "project_nr"}, std::pair{"clients", "client_nr"},
                              std::pair{"users", "user_nr"}, std::pair{"rights", "right_nr"}})
        EXPECT_EQ(Keys(Conn.get(), Table, Key), Keys(LocalConn.get(), Table, Key)) << Table;
    EXPECT_FALSE(Has("projects", "project_nr", ServerMarker));
}

KL_INSTANTIATE_DB_TESTS(TransferTest);

TEST_P(MaintenanceTest, CompactingAsksAndReportsTheNewSize)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "only a database file is compacted";
    LogInAsAdministrator(Answers);
    Window = StartWindow();
    Window->edAccessFile->setText(Db().Name());
    // 7 declines only this question; the other dialogs get their default answer.
    Answers.Answer = [](const Shown& S) { return S.Content.contains("reparieren und komprimieren?") ? 7 : 0; };
    Window->btnAccessCompact->click();
    EXPECT_FALSE(Answers.Said("wurde repariert und komprimiert"));
    // Without a function the responder uses its defaults, which press Yes when it is offered.
    Answers.Answer = nullptr;
    Window->btnAccessCompact->click();
    EXPECT_TRUE(Answers.Said("Datenbank \"" + Db().Name() + "\" wurde repariert und komprimiert.\r\n\r\nNeue Größe der Datenbank "));
    // The file must still be readable through the test's own connection and hold its users after
    // it was compacted.
    EXPECT_GT(Count("select count(*) as anzahl from users"), 0);
}
