// KLAdmin's pages tried in a real window on an X display, as an
// administrator goes through them: logged in, the status counts read, a
// backup made that SQLite checks whole, the patch level set back and the
// structure brought up again, clean-up and reset through their questions,
// and each page photographed. And on the server, "Umstieg von Access": an
// SQLite file with data moved into a new MariaDB database.
// Pictures go to build/screenshots.

#include "AdminFixture.h"

#include "base/dzNumbers.h"
#include "support/XvfbChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Runs each trial in two halves: a parent test checks the database kind and whether an X display
// can be had, then starts its child test in a process of its own, and the child skips unless it
// finds its marker. SetUp has a patched database, its ini file and the administrator's login ready
// before a child opens the window. The children drive Window, reply through Answers and read the
// outcome back over Conn. Their steps build on one another; in the first child the emptying of the
// tables comes last. The constant below calls AdminHome() while globals are initialised, ahead of
// the tests.
const bool HomeSet = (AdminHome(), true);

class AdminPagesTrial : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or a fatal failure inside the base SetUp leaves just that function, so it has to
        // be asked about here; otherwise the ini file and the login would be tried without a
        // usable database.
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
        LogInAsAdministrator(Answers);
    }
    void TearDown() override
    {
        Window.reset();
        PatchedDatabaseTest::TearDown();
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

// The integrity check's answer for an SQLite file.
QString IntegrityOf(const QString& File)
{
    QString Answer;
    {
        // A connection name of its own keeps Qt's default connection out of this. The inner block
        // ends the lives of Db and Q before removeDatabase below, which Qt requires: a connection
        // still held by an object would be reported as in use.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trialcheck"));
        Db.setDatabaseName(File);
        if (Db.open()) {
            QSqlQuery Q(Db);
            if (Q.exec(QStringLiteral("pragma integrity_check")) && Q.next())
                Answer = Q.value(0).toString();
        }
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("trialcheck"));
    return Answer;
}

QString ShotsFolder()
{
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    return Shots;
}

// The tables that "Umstieg" moves; "_": with the deleted rows.
const char* const MovedTables[] = {
    "projecttypes", "rights", "users", "userrights", "usergroups", "_userusergroups", "_usergrouprights", "workgroups",
    "workgroupusers", "reminders", "clientcategory", "clients", "contacts", "notes", "clientclientcategory",
    "clientselection", "projects", "_projectprogress", "userprojects", "todocategory", "todo", "history", "times",
    "documentfolders", "documents", "documentprojects", "_system", "_patchlog", "syncclients", "_syncruns", "reports",
    "reportgroups", "reportreportgroups", "reportworkgroups", "itemcategory", "itemunits", "catalogitems",
    "projectitems", "invoices", "invoiceitems", "textphrases", "logbook", "messaging", "updatelog",
};

// The keys of Table in C (its first column is the key), upper case and sorted;
// without the deleted rows unless WithDeleted.
QStringList KeysOf(TADOConnection* C, const QString& Table, bool WithDeleted)
{
    // A query that can match no row still brings the field list, which gives the name of the key
    // column without reading data or keeping a list of key names.
    const QString Key = OpenSQL(QStringLiteral("select * from %1 where 1 = 0").arg(Table), false, C)->Fields(0)->FieldName();
    QString SQL = QStringLiteral("select %1 from %2").arg(Key, Table);
    // A table without a storniert column is read whole even when WithDeleted is false, since
    // naming the column would be an SQL error.
    if (!WithDeleted && OpenSQL(QStringLiteral("select * from %1 where 1 = 0").arg(Table), false, C)->FindField(QStringLiteral("storniert")))
        SQL += QStringLiteral(" where storniert is null");
    QStringList L;
    const auto DS = OpenSQL(SQL, false, C);
    // Case and order may differ between two database systems; with both levelled here, two lists
    // can be compared with ==. Keys are not made unique, so a row too many shows as well.
    for (DS->First(); !DS->Eof(); DS->Next())
        L << DS->Fields(0)->AsString().toUpper();
    L.sort();
    return L;
}

} // namespace

TEST_P(AdminPagesTrial, TrialChild)
{
    // In an ordinary run this skips for every parameter; the work is done when TriedOnAnXDisplay
    // starts the test again with the marker set.
    if (!IsXvfbChild("KL_ADMIN_X_CHILD"))
        GTEST_SKIP() << "runs inside TriedOnAnXDisplay";
    const QString Shots = ShotsFolder();
    Window = StartWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 30000));
    // Clicks, then lets the event loop run for 200 ms so that the page is laid out and painted
    // before the picture is taken; a picture that can't be written counts as a failure.
    const auto Page = [&](QToolButton* Button, const QString& Name) {
        Button->click();
        QTest::qWait(200);
        EXPECT_TRUE(Window->grab().save(Shots + QStringLiteral("/KLAdmin_") + Name + QStringLiteral(".png")))
            << Name.toStdString();
    };

    Page(Window->btnToolbarDatabase, QStringLiteral("Datenbank"));
    Page(Window->btnToolbarStatus, QStringLiteral("Status"));
    ASSERT_EQ(Window->lvStatus->topLevelItemCount(), 15);
    for (int I = 0; I < 15; ++I)
        EXPECT_FALSE(Window->lvStatus->topLevelItem(I)->text(1).isEmpty()) << I;
    EXPECT_NE(Window->lvStatus->findItems(QStringLiteral("Mitarbeiter"), Qt::MatchExactly).value(0)->text(1), "0");
    // Every caption can be read whole.
    EXPECT_GT(Window->lvStatus->columnWidth(0),
              Window->lvStatus->fontMetrics().horizontalAdvance(QStringLiteral("Mitarbeitergruppen")));

    QTemporaryDir Backups;
    Page(Window->btnToolbarBackup, QStringLiteral("Datensicherung"));
    Window->edBackupPath->setText(Backups.path());
    Window->btnBackup->click();
    QStringList Files;
    for (QDirIterator It(Backups.path(), QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
        Files << It.next();
    ASSERT_EQ(Files.size(), 1) << Files.join(' ').toStdString();
    EXPECT_EQ(IntegrityOf(Files.first()), "ok");
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_DatensicherungAngelegt.png"));

    // The patch level set back to 60, then the structure brought up again:
    // every step from 61 on runs once more, each with a successful row.
    const int BackTo = 60;
    const auto Count = [&](const QString& SQL) { return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, false, Conn.get()).toInt(); };
    const int Logs = Count(QStringLiteral("select count(*) as anzahl from patchlog"));
    const QString ToCurrent = QStringLiteral("select count(*) as anzahl from patchlog where NewPatchlevel = %1 and successfull = 1")
                                  .arg(ProgramPatchLevel);
    const int Ups = Count(ToCurrent);
    // The first arg() fills %1 and the next one the remaining %2: with 60 and 1 it counts the
    // successful rows above level 60, with 60 and 0 the failed ones.
    const QString StepRows = QStringLiteral("select count(*) as anzahl from patchlog where NewPatchlevel > %1 and successfull = %2");
    const int StepsDone = Count(StepRows.arg(BackTo).arg(1));
    const int StepsFailed = Count(StepRows.arg(BackTo).arg(0));
    // One for each level above 60 up to the program's, except 61 and 65: were the program at 70,
    // the ten levels would give 8 steps.
    int Steps = 0;
    for (int L = BackTo + 1; L <= ProgramPatchLevel; ++L)
        Steps += L == 61 || L == 65 ? 0 : 1;   // the levels without a step of their own
    Answers.Form = [BackTo](QDialog& F) {
        if (F.objectName() != QLatin1String("frmInputQuery"))
            return int(mrCancel);
        F.findChild<QLineEdit*>(QStringLiteral("edValue"))->setText(QString::number(BackTo));
        return int(mrOk);
    };
    Window->btnSetPatchlevel->click();
    Answers.Form = nullptr;
    EXPECT_EQ(GetDBPatchLevel(0), BackTo);
    EXPECT_TRUE(Window->btnUpdateDB->isEnabled());
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_PatchlevelZurueck.png"));
    Answers.Messages.clear();
    Window->btnUpdateDB->click();
    // The arguments run against the reading order: %1 is the program's level and %2 is 60, so the
    // text reads from 60 to the program's level.
    EXPECT_TRUE(Answers.Said(QStringLiteral("Datenbankstruktur von\r\n\r\n  Patchlevel %2\r\n\r\nauf\r\n\r\n  Patchlevel %1").arg(ProgramPatchLevel).arg(BackTo)));
    EXPECT_FALSE(Answers.Said(QStringLiteral("Datenbankfehler")));
    // The lambda is called on failure only, as gtest evaluates the streamed part in the failing
    // branch; it then lists the messages shown during the update.
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel) << [&] {
        std::string All;
        for (const Shown& M : Answers.Messages)
            All += M.Instruction.toStdString() + ": " + M.Content.toStdString() + "\n";
        return All;
    }();
    // The extra row comes from setting the level back. Its NewPatchlevel is 60, not above 60, so
    // the next check counts the steps alone.
    EXPECT_EQ(Count(QStringLiteral("select count(*) as anzahl from patchlog")), Logs + 1 + Steps);
    EXPECT_EQ(Count(StepRows.arg(BackTo).arg(1)), StepsDone + Steps);
    EXPECT_EQ(Count(StepRows.arg(BackTo).arg(0)), StepsFailed);
    EXPECT_EQ(Count(ToCurrent), Ups + 1);
    EXPECT_FALSE(Window->btnUpdateDB->isEnabled());

    // Clean-up and reset, each with both questions: Yes, then No to giving up.
    const auto GoOn = [](const Shown& S) {
        // This question asks about giving up, so No (7) goes on, while the first question needs
        // Yes (6). A message that is neither gets 0.
        if (S.Content.contains(QStringLiteral("nicht doch noch abbrechen")))
            return 7;
        return S.Content.contains(QStringLiteral("Wollen Sie wirklich")) ? 6 : 0;
    };
    // A project marked deleted three days ago. The count after the clean-up has no condition on
    // storniert, so 0 means that the row itself is gone.
    const QString Deleted = NewGUIDString();
    Conn->Execute(QStringLiteral("insert into projects (project_nr, projectname, storniert, lastchange) values (?, 'Alt', ?, ?)"),
                  {Deleted, QDateTime::currentDateTimeUtc().addDays(-3), QDateTime::currentDateTimeUtc().addDays(-3)});
    Page(Window->btnToolbarReset, QStringLiteral("Zuruecksetzen"));
    Answers.Messages.clear();
    Answers.Answer = GoOn;
    Window->btnCleanup->click();
    EXPECT_TRUE(Answers.Said(QStringLiteral("nicht doch noch abbrechen")));
    EXPECT_TRUE(Answers.Said(QStringLiteral("Die Tabellen wurden bereinigt.")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) as anzahl from projects where project_nr = '%1'").arg(Deleted)), 0);

    Page(Window->btnToolbarLoginMode, QStringLiteral("Anmeldemodus"));
    Page(Window->btnToolbarImportExport, QStringLiteral("ImportExport"));
    Page(Window->btnToolbarUsers, QStringLiteral("Benutzer"));
    Page(Window->btnToolbarUpdate, QStringLiteral("Softwareupdate"));
    EXPECT_TRUE(Window->gbUpdate->isVisible());

    Window->btnToolbarReset->click();
    Conn->Execute(QStringLiteral("insert into clients (client_nr, clientname) values (?, 'Kunde vor dem Leeren')"), {NewGUIDString()});
    Answers.Messages.clear();
    Window->btnResetTables->click();
    EXPECT_TRUE(Answers.Said(QStringLiteral("alle Tabellen zurücksetzen")));
    EXPECT_TRUE(Answers.Said(QStringLiteral("Die Tabellen wurden geleert.")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) as anzahl from clients where clientname = 'Kunde vor dem Leeren'")), 0);
    Answers.Answer = nullptr;
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_Geleert.png"));
}

TEST_P(AdminPagesTrial, TriedOnAnXDisplay)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "tried once, on SQLite";
    const QString Missing = XvfbChildMissing({});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    // The name is put together from the instantiation's prefix, the fixture, the test and the
    // parameter. It has to follow when one of them is renamed, or the child process is given a
    // test that doesn't exist.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/AdminPagesTrial.TrialChild/SQLite"), "KL_ADMIN_X_CHILD"));
}


// KLAdmin on a new MariaDB database takes in an SQLite file with data
// through the page's button, its question and the file chooser.
TEST_P(AdminPagesTrial, TransferChild)
{
    if (!IsXvfbChild("KL_ADMIN_X_TRANSFER_CHILD"))
        GTEST_SKIP() << "runs inside TransferTriedOnAnXDisplay";
    // A second database beside the fixture's: Conn leads to the MariaDB target, LocalConn to the
    // SQLite file that is moved.
    std::unique_ptr<TestDatabase> Local;
    ASSERT_TRUE(EnsurePatchedDatabase(Local, TestDbKind::SQLite));
    const auto LocalConn = Local->Connect();
    InstallAdminXMLImportRights();
    const QString Client = NewGUIDString(), Project = NewGUIDString(), Gone = NewGUIDString(), User = NewGUIDString();
    // Parents stand before the rows that name them. Both projects are their own parent, and Gone
    // is marked deleted; projects is listed without "_", so KeysOf leaves that one out on both
    // sides. The times row runs from 08:00 to 09:30, which agrees with its 90 minutes.
    const QStringList Rows = {
        "insert into clients (client_nr, clientname) values ('" + Client + "', 'Lokal')",
        "insert into contacts (contact_nr, client_nr, name) values ('" + NewGUIDString() + "', '" + Client + "', 'Anna')",
        "insert into notes (note_nr, client_nr, subject) values ('" + NewGUIDString() + "', '" + Client + "', 'Angebot')",
        "insert into users (user_nr, shortcut, lastname) values ('" + User + "', 'bert', 'Bert')",
        "insert into projects (project_nr, parent_project_nr, projectname, client_nr) values ('" + Project + "', '"
            + Project + "', 'Lokal', '" + Client + "')",
        "insert into projects (project_nr, parent_project_nr, projectname, client_nr, storniert) values ('" + Gone
            + "', '" + Gone + "', 'Alt', '" + Client + "', '2026-01-02 03:04:05')",
        "insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded) values ('"
            + NewGUIDString() + "', '" + User + "', '" + Project + "', '2026-03-02 08:00:00', '2026-03-02 09:30:00', 90)",
        "insert into todo (todo_nr, user_nr, project_nr, priority) values ('" + NewGUIDString() + "', '" + User + "', '"
            + Project + "', 2)",
        "insert into history (history_nr, user_nr, project_nr, itemdate) values ('" + NewGUIDString() + "', '" + User
            + "', '" + Project + "', '2026-03-02 10:00:00')",
        "insert into userprojects (userproject_nr, user_nr, project_nr) values ('" + NewGUIDString() + "', '" + User
            + "', '" + Project + "')",
    };
    for (const QString& SQL : Rows)
        LocalConn->Execute(SQL);
    const QString ServerOnly = NewGUIDString();
    Conn->Execute(QStringLiteral("insert into clients (client_nr, clientname) values (?, 'Nur auf dem Server')"), {ServerOnly});

    Window = StartWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 30000));
    Window->btnToolbarImportExport->click();
    QTest::qWait(200);
    ASSERT_TRUE(Window->btnAccessToSQL2->isVisible());
    QStringList Chooser;
    // Takes the place of the file chooser: it notes the title, picks the SQLite file and reports a
    // choice made. It holds references to locals and is cleared right after the click.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        Chooser << R.Title;
        Selected = QStringList{Local->Name()};
        return true;
    };
    Answers.Messages.clear();
    Window->btnAccessToSQL2->click();
    FileDialogHandler = nullptr;
    EXPECT_EQ(Chooser, QStringList{QStringLiteral("SQLite-Datenbank auswählen")});
    EXPECT_TRUE(Answers.Said(QStringLiteral("Bereits vorhandene Daten werden")));
    EXPECT_TRUE(Answers.Said(QStringLiteral("wurde erfolgreich in die aktive"))) << [&] {
        std::string All;
        for (const Shown& M : Answers.Messages)
            All += M.Instruction.toStdString() + ": " + M.Content.toStdString() + "\n";
        return All;
    }();
    Window->grab().save(ShotsFolder() + QStringLiteral("/KLAdmin_Umstieg.png"));

    // The move works with two databases; afterwards the main connection has to lead to the server.
    EXPECT_EQ(DatabaseTypeOfConnection(MainConnection), adtMySQL);
    // Deleted rows are included, so a row merely marked as deleted by the emptying would be
    // noticed.
    EXPECT_EQ(KeysOf(Conn.get(), QStringLiteral("clients"), true).count(ServerOnly.toUpper()), 0);
    // The move empties the data tables first; the server keeps its own rows
    // of these, and the file's rows come in beside them.
    const QStringList Kept = {QStringLiteral("system"), QStringLiteral("patchlog"), QStringLiteral("logbook"),
                              QStringLiteral("messaging"), QStringLiteral("updatelog")};
    for (const char* Entry : MovedTables) {
        const QString Name = QString::fromLatin1(Entry);
        // "_system" becomes the table system read with its deleted rows, while "clients" is read
        // without them.
        const bool WithDeleted = Name.startsWith(u'_');
        const QString Table = WithDeleted ? Name.mid(1) : Name;
        const QStringList Server = KeysOf(Conn.get(), Table, WithDeleted);
        const QStringList File = KeysOf(LocalConn.get(), Table, WithDeleted);
        if (!Kept.contains(Table)) {
            // Both lists are sorted, so this demands the same keys in the same number: nothing
            // lost, nothing left over from the server.
            EXPECT_EQ(Server, File) << Table.toStdString();
            continue;
        }
        for (const QString& Key : File)
            EXPECT_TRUE(Server.contains(Key)) << Table.toStdString() << " " << Key.toStdString();
    }
}

TEST_P(AdminPagesTrial, TransferTriedOnAnXDisplay)
{
    if (GetParam() != TestDbKind::MySQL)
        GTEST_SKIP() << "the target is a server database";
    const QString Missing = XvfbChildMissing({});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/AdminPagesTrial.TransferChild/MariaDB"), "KL_ADMIN_X_TRANSFER_CHILD"));
}

KL_INSTANTIATE_DB_TESTS(AdminPagesTrial);
