// The product routines of several windows on a patched database: the
// system information text, the vCard import, cancelling a client and the
// assignments of users to projects and tasks.

#include "core/KLFuncs.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/DATAMOD.h"
#include "core/KLDataset.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsSession.h"
#include "rtl/DateUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QFile>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// The user the tests act as: SetUp puts this key into CurrentUserNr, so rows written by the
// product code carry it as creator or canceller.
const QString Me = QStringLiteral("{AAAAAAAA-0000-0000-0000-00000000000A}");
// A second user, needed where the code treats another person differently from oneself, as with
// notifications and the read date of a task.
const QString Other = QStringLiteral("{BBBBBBBB-0000-0000-0000-00000000000B}");

// Runs each test against a database with emptied working tables and two known users. The product
// routines take the acting user and the messaging switch from globals, so SetUp and TearDown set
// and reset these around each test.
class FuncsTest : public kl::test::PatchedDatabaseTest {
protected:
    QTemporaryDir Dir;

    void SetUp() override
    {
        // The base class has to run first because Conn is used right below. A skip or fatal
        // failure in there only leaves the base method, so it is checked again here before the
        // connection is touched.
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CurrentUserNr = Me;
        // Tables whose rows point to projects or clients are emptied before those two. The names
        // are put into the text because a statement parameter can't stand for a table name. Counts
        // without a filter in the tests rely on this emptying.
        for (const char* T : {"messaging", "contacts", "times", "projectitems", "todo", "userprojects",
                              "invoices", "projects", "clients"})
            Conn->Execute(QStringLiteral("delete from %1").arg(QLatin1String(T)));
        // Only the two test users are replaced; other rows in users stay. Deleting first keeps the
        // inserts free of duplicates left by an earlier test.
        Conn->Execute("delete from users where user_nr in (?, ?)", {Me, Other});
        Conn->Execute("insert into users (user_nr, shortcut, active) values (?, 'ME', 1)", {Me});
        Conn->Execute("insert into users (user_nr, shortcut, active) values (?, 'OT', 1)", {Other});
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped or failed SetUp, so these resets must not
        // depend on anything SetUp has done.
        CurrentUserNr.clear();
        MessagingActive = false;
        PatchedDatabaseTest::TearDown();
    }
    // Reads one value as text. The query must name its column v, because that is the field
    // fetched; the same holds for Count.
    QString Value(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, QStringLiteral("v"), QString(), true, Conn.get(), Params).toString();
    }
    int Count(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, QStringLiteral("v"), 0, true, Conn.get(), Params).toInt();
    }
    // Writes the bytes unchanged, without text mode, so the line ends in a test's data reach the
    // importer as written. The file is closed when F goes out of scope, so the caller gets the
    // path of a complete file in the temporary directory.
    QString WriteFile(const QString& Name, const QByteArray& Data)
    {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return F.fileName();
    }
};

} // namespace

TEST_P(FuncsTest, SystemInformationShowsTheDatabaseAndItsPatchLevel)
{
    QStringList L = BuildSystemInfoLines();
    const QString Joined = L.join(u'\n');
    EXPECT_EQ(L.value(0), "KELVO");
    EXPECT_TRUE(L.contains("DATENBANK"));
    if (GetParam() == TestDbKind::SQLite) {
        EXPECT_TRUE(L.contains("  Datenbanktyp: SQLite")) << Joined.toStdString();
        EXPECT_TRUE(L.contains("  Letztes Backup: Es wurde noch kein Backup angelegt"));
    } else {
        // The server is asked for the name, which is then escaped because it may hold characters
        // with a meaning in a pattern. The line breaks at both ends, together with [^\n]*, tie the
        // match to one whole line.
        const QString Db = Value("select database() as v");
        EXPECT_TRUE(Joined.contains(QRegularExpression(QStringLiteral("\n  Datenbanktyp: MySQL \\(V[^\n]*\\) \\| Datenbank: ")
                                                       + QRegularExpression::escape(Db) + u'\n')))
            << Joined.toStdString();
    }
    const QString Current = QStringLiteral("  Patchlevel Datenbank : \t%1").arg(ProgramPatchLevel);
    EXPECT_TRUE(L.contains(Current)) << Joined.toStdString();
    EXPECT_TRUE(L.contains("KONFIGURATIONSDATEI"));
    EXPECT_TRUE(L.contains("  Internes Messaging: Deaktiviert"));
    EXPECT_TRUE(L.contains("  Updateberechtigung für Datenbank: vorhanden"));

    // An older database is marked; REST mode leaves the database out.
    Conn->Execute("insert into system (system_nr, patchlevel) values (?, 1)", {NewGUIDString()});
    Conn->Execute("update system set patchlevel = ? where patchlevel = ?", {ProgramPatchLevel - 1, ProgramPatchLevel});
    L = BuildSystemInfoLines();
    // SetUp does not empty the system table, so both changes are undone here. The lines are
    // already in L, so the checks below don't need the altered rows.
    Conn->Execute("update system set patchlevel = ? where patchlevel = ?", {ProgramPatchLevel, ProgramPatchLevel - 1});
    Conn->Execute("delete from system where patchlevel = 1");
    EXPECT_TRUE(L.contains(QStringLiteral("  Patchlevel Datenbank : \t%1 (nicht aktuell)").arg(ProgramPatchLevel - 1)))
        << L.join(u'\n').toStdString();

    // The switch is global and is turned back right after the call, before any check, so that
    // nothing else runs in REST mode.
    RESTMode = true;
    L = BuildSystemInfoLines();
    RESTMode = false;
    EXPECT_FALSE(L.contains("DATENBANK"));
    for (const QString& Line : L)
        EXPECT_FALSE(Line.startsWith("  Patchlevel Datenbank") || Line.startsWith("  ADO-Version")) << Line.toStdString();

    // The old text has to be gone: the memo must begin with the heading, followed by a line
    // holding a single space.
    QPlainTextEdit Memo;
    Memo.setPlainText("old");
    BuildSystemInfoText(&Memo);
    EXPECT_TRUE(Memo.toPlainText().startsWith("KELVO\n \n"));
}

TEST_P(FuncsTest, ImportVCardWritesClientAndContact)
{
    DialogRecorder Dialogs;
    // The name comes twice, first without a declared encoding and then as quoted-printable UTF-8;
    // the contact must end up with the decoded "Grün". ORG holds the raw UTF-8 bytes instead. The
    // address parts are split by semicolons, so the empty ones must be kept for "Weg 3", "Ulm",
    // "89073" and "DE" to land in the right fields.
    const QString Full = WriteFile("full.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Gr=C3=BCn;Eva\r\n"
        "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BCn;Eva\r\n"
        "ORG:Gr\xc3\xbcn AG\r\nADR;WORK:;;Weg 3;Ulm;;89073;DE\r\nTEL:0731 5\r\n"
        "EMAIL;INTERNET:eva@example.com\r\nBDAY:1975-06-01\r\nUID:eva-1\r\nEND:VCARD\r\n");
    ASSERT_TRUE(ImportVCard(Full));
    ASSERT_TRUE(ImportVCard(Full)); // a second import is a second client
    EXPECT_EQ(Count("select count(*) as v from clients where clientname = ?", {QString("Grün AG")}), 2);
    // SetUp emptied clients, so the two imports are the only rows and their numbers must follow
    // each other directly.
    EXPECT_EQ(Count("select max(clientid) as v from clients"), Count("select min(clientid) as v from clients") + 1);
    auto C = OpenSQL("select * from clients where clientname = ? order by clientid", true, Conn.get(), {QString("Grün AG")});
    // Stops the test on a null or empty dataset, since the lines below dereference it. The null
    // test has to come first in the condition.
    ASSERT_TRUE(C && !C->IsEmpty());
    EXPECT_EQ(C->FieldByName("clientreference")->AsString(), "eva-1");
    EXPECT_EQ(C->FieldByName("active")->AsInteger(), 1);
    EXPECT_EQ(C->FieldByName("relationstate")->AsInteger(), 1);
    EXPECT_FALSE(C->FieldByName("lastchange")->IsNull());
    auto K = OpenSQL("select * from contacts where client_nr = ?", true, Conn.get(), {C->FieldByName("client_nr")->AsString()});
    ASSERT_TRUE(K && !K->IsEmpty());
    EXPECT_EQ(K->FieldByName("name")->AsString(), "Eva Grün");
    EXPECT_EQ(K->FieldByName("address1")->AsString(), "Weg 3");
    EXPECT_EQ(K->FieldByName("city")->AsString(), "Ulm");
    EXPECT_EQ(K->FieldByName("zip")->AsString(), "89073");
    EXPECT_EQ(K->FieldByName("country")->AsString(), "DE");
    EXPECT_EQ(K->FieldByName("phone1")->AsString(), "0731 5");
    EXPECT_EQ(K->FieldByName("email1")->AsString(), "eva@example.com");
    EXPECT_EQ(K->FieldByName("description")->AsString(), "Anschrift");
    EXPECT_EQ(K->FieldByName("imported")->AsInteger(), 1);
    EXPECT_EQ(K->FieldByName("birthday")->AsDateTime(), EncodeDate(1975, 6, 1));
    // A property the card doesn't have leaves its column null, not an empty text.
    EXPECT_TRUE(K->FieldByName("fax")->IsNull());

    // Only a name: a client "family, given" without reference and without contact.
    ASSERT_TRUE(ImportVCard(WriteFile("name.vcf", "BEGIN:VCARD\nVERSION:4.0\nN:Kurz;Karl;;;\nEND:VCARD\n")));
    auto N = OpenSQL("select * from clients where clientname = 'Kurz, Karl'", true, Conn.get());
    ASSERT_TRUE(N && !N->IsEmpty());
    EXPECT_TRUE(N->FieldByName("clientreference")->IsNull());
    EXPECT_EQ(Count("select count(*) as v from contacts where client_nr = ?", {N->FieldByName("client_nr")->AsString()}), 0);

    // No organisation and no family name: counts as imported, writes nothing.
    const int Clients = Count("select count(*) as v from clients");
    // The given name and FN are both "Nur", yet neither may serve as a substitute for the client
    // name.
    EXPECT_TRUE(ImportVCard(WriteFile("empty.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:;Nur;;;\nFN:Nur\nEND:VCARD\n")));
    EXPECT_EQ(Count("select count(*) as v from clients"), Clients);
    EXPECT_TRUE(Dialogs.Requests.empty());

    // Missing and broken files.
    EXPECT_FALSE(ImportVCard(Dir.filePath("missing.vcf")));
    EXPECT_TRUE(Dialogs.Requests.empty());
    // The card ends without END:VCARD, which makes it broken.
    const QString Broken = WriteFile("broken.vcf", "BEGIN:VCARD\nFN:Cut");
    EXPECT_FALSE(ImportVCard(Broken));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "vCard-Import");
    // Only the fixed start with the path is compared; the wording after the blank line is left
    // open.
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith("Fehler beim Einlesen der Datei: " + Broken + "\n\n"));
    EXPECT_EQ(Count("select count(*) as v from clients"), Clients);
}

namespace {

// The keys of one client and the rows below it. The default initialisers draw new GUIDs for each
// object, so several sets can be inserted side by side.
struct ClientRows {
    QString Client = NewGUIDString(), Live = NewGUIDString(), Earlier = NewGUIDString();
    QString LiveTime = NewGUIDString(), EarlierTime = NewGUIDString(), Todo = NewGUIDString();
    QString Assignment = NewGUIDString();
};

// Builds a client with a live project and one cancelled in 2020. Each project has a time entry;
// the task hangs on the cancelled project and the assignment on the live one. This shows whether a
// cancellation also reaches rows below a project that was cancelled before.
void InsertClient(TADOConnection* C, const ClientRows& R)
{
    C->Execute("insert into clients (client_nr, clientname, clientid) values (?, 'K', 1)", {R.Client});
    C->Execute("insert into projects (project_nr, client_nr, projectname) values (?, ?, 'Live')", {R.Live, R.Client});
    C->Execute("insert into projects (project_nr, client_nr, projectname, storniert) "
               "values (?, ?, 'Earlier', '2020-05-05 10:00:00')", {R.Earlier, R.Client});
    C->Execute("insert into times (times_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 5)",
               {R.LiveTime, R.Live, Me});
    C->Execute("insert into times (times_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 5)",
               {R.EarlierTime, R.Earlier, Me});
    C->Execute("insert into todo (todo_nr, project_nr, user_nr) values (?, ?, ?)", {R.Todo, R.Earlier, Me});
    C->Execute("insert into userprojects (userproject_nr, user_nr, project_nr) values (?, ?, ?)",
               {R.Assignment, Me, R.Live});
}

} // namespace

TEST_P(FuncsTest, CancelClientCancelsEverythingThatHangsOnIt)
{
    DialogRecorder Dialogs;
    ClientRows R, Unrelated;
    InsertClient(Conn.get(), R);
    InsertClient(Conn.get(), Unrelated);
    // An empty key is refused, and without a dialog, as the last check of this test shows.
    EXPECT_FALSE(CancelClient(QString()));
    ASSERT_TRUE(CancelClient(R.Client));

    EXPECT_EQ(Count("select count(*) as v from clients where storniert is not null and storniertvon_nr = ? and client_nr = ?",
                    {Me, R.Client}), 1);
    // Both projects count as cancelled, but the earlier one must keep its date of 2020-05-05,
    // which the next check reads back.
    EXPECT_EQ(Count("select count(*) as v from projects where storniert is not null and client_nr = ?", {R.Client}), 2);
    auto P = OpenSQL("select storniert from projects where project_nr = ?", true, Conn.get(), {R.Earlier});
    ASSERT_TRUE(P && !P->IsEmpty());
    EXPECT_EQ(P->FieldByName("storniert")->AsDateTime(), EncodeDateTime(2020, 5, 5, 10, 0, 0, 0));
    for (const QString& Nr : {R.LiveTime, R.EarlierTime})
        EXPECT_EQ(Count("select count(*) as v from times where storniert is not null and times_nr = ?", {Nr}), 1);
    EXPECT_EQ(Count("select count(*) as v from todo where storniert is not null and todo_nr = ?", {R.Todo}), 1);
    EXPECT_EQ(Count("select count(*) as v from userprojects where storniert is not null and userproject_nr = ?",
                    {R.Assignment}), 1);
    // The other client is untouched.
    EXPECT_EQ(Count("select count(*) as v from times where storniert is null"), 2);
    EXPECT_EQ(Count("select count(*) as v from clients where storniert is null"), 1);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(FuncsTest, CancelClientKeepsNothingWhenAPartOfItFails)
{
    DialogRecorder Dialogs;
    ClientRows R;
    InsertClient(Conn.get(), R);
    // With the table renamed, the statement that cancels the assignments fails in the middle of
    // the work. It gets its name back straight after the call, since SetUp of a following test
    // needs it.
    Conn->Execute("alter table userprojects rename to userprojects_away");
    const bool Ok = CancelClient(R.Client);
    Conn->Execute("alter table userprojects_away rename to userprojects");
    EXPECT_FALSE(Ok);
    EXPECT_FALSE(Dialogs.Requests.empty()); // the error is shown
    EXPECT_EQ(Count("select count(*) as v from clients where storniert is null and client_nr = ?", {R.Client}), 1);
    // One and not two, because the earlier project was already cancelled before the call. A count
    // of 0 would mean that the live project stayed cancelled despite the failure.
    EXPECT_EQ(Count("select count(*) as v from projects where storniert is null and client_nr = ?", {R.Client}), 1);
    EXPECT_EQ(Count("select count(*) as v from times where storniert is null"), 2);
}

TEST_P(FuncsTest, AssignmentsOfProjectsAndTasks)
{
    DialogRecorder Dialogs;
    MessagingActive = true;
    ClientRows R;
    InsertClient(Conn.get(), R);
    // Counts the messages of one kind addressed to Other. InsertClient also assigns Me to the live
    // project, so the checks here filter by user.
    const auto Commands = [this](int Command) {
        return Count("select count(*) as v from messaging where command = ? and user_nr = ?", {Command, Other});
    };

    // New, then live (unchanged, still notified), then cancelled (revived).
    ASSERT_TRUE(AssignProjectUser(R.Live, Other, true));
    EXPECT_EQ(Count("select count(*) as v from userprojects where user_nr = ? and project_nr = ? and storniert is null "
                    "and creator_nr = ?", {Other, R.Live, Me}), 1);
    // The second assignment meets a live row, so lastchange must stay as it is, while the message
    // count still rises from 1 to 2.
    const QString Changed = Value("select lastchange as v from userprojects where user_nr = ?", {Other});
    ASSERT_TRUE(AssignProjectUser(R.Live, Other, true));
    EXPECT_EQ(Value("select lastchange as v from userprojects where user_nr = ?", {Other}), Changed);
    EXPECT_EQ(Commands(klmcProjectAssigned), 2);
    Conn->Execute("update userprojects set storniert = '2021-01-01 00:00:00' where user_nr = ?", {Other});
    // The last argument is false, so the message count stays at 2. The cancelled row is used
    // again: one live row and one row in total, not a second one beside it.
    ASSERT_TRUE(AssignProjectUser(R.Live, Other, false));
    EXPECT_EQ(Count("select count(*) as v from userprojects where user_nr = ? and storniert is null", {Other}), 1);
    EXPECT_EQ(Count("select count(*) as v from userprojects where user_nr = ?", {Other}), 1);
    EXPECT_EQ(Commands(klmcProjectAssigned), 2);

    // Tasks: the read date goes for another user and stays for oneself.
    Conn->Execute("update todo set readdate = '2022-02-02 00:00:00'");
    EXPECT_FALSE(SetTodoUser(R.Todo, QString(), true));
    // Notification is requested, but the task stays with the current user, so the read date must
    // survive.
    ASSERT_TRUE(SetTodoUser(R.Todo, Me, true));
    EXPECT_EQ(Count("select count(*) as v from todo where readdate is not null and user_nr = ?", {Me}), 1);
    // Moves the task to another project and another user in one call, which clears the read date
    // and sends one message.
    ASSERT_TRUE(SetTodoProject(R.Todo, R.Live, Other, true));
    EXPECT_EQ(Count("select count(*) as v from todo where readdate is null and user_nr = ? and project_nr = ?",
                    {Other, R.Live}), 1);
    EXPECT_EQ(Commands(klmcNewTask), 1);
    EXPECT_FALSE(SetTodoProject(R.Todo, QString(), Other, true));
    // An empty user means that the present one is kept, unlike in SetTodoUser, which refuses it.
    // Other therefore keeps the task, and no second message is sent although it is requested. An
    // empty project is refused, as the line before shows.
    ASSERT_TRUE(SetTodoProject(R.Todo, R.Earlier, QString(), true));
    EXPECT_EQ(Count("select count(*) as v from todo where user_nr = ? and project_nr = ?", {Other, R.Earlier}), 1);
    EXPECT_EQ(Commands(klmcNewTask), 1);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(FuncsTest, InsertTextphraseTrimsAndKeepsTheGroup)
{
    // A text of blanks and line breaks only has nothing left after trimming, so an empty key comes
    // back in place of a new one.
    EXPECT_EQ(InsertTextphrase(" \r\n  \r\n", kltpTodo), "");
    const QString Nr = InsertTextphrase("  Bitte zurückrufen \r\n\r\n ", kltpTodo);
    ASSERT_TRUE(IsGUID(Nr));
    auto D = OpenSQL("select * from textphrases where textphrase_nr = ?", true, Conn.get(), {Nr});
    ASSERT_TRUE(D && !D->IsEmpty());
    EXPECT_EQ(D->FieldByName("textphrase")->AsString(), "Bitte zurückrufen");
    EXPECT_EQ(D->FieldByName("groupid")->AsInteger(), int(kltpTodo));
    EXPECT_EQ(D->FieldByName("creator_nr")->AsString(), Me);
    EXPECT_EQ(D->FieldByName("isglobal")->AsInteger(), 0);
}

TEST_P(FuncsTest, ClientCategories)
{
    ClientRows R;
    InsertClient(Conn.get(), R);
    Conn->Execute("delete from clientclientcategory");
    Conn->Execute("delete from clientcategory");
    // A contains hex letters and is stored in lower case below, while the list is expected to
    // return it in upper case. Keys must therefore match whatever their case.
    const QString A = QStringLiteral("{0000000A-0000-0000-0000-0000000000CA}"), B = NewGUIDString(),
                  Gone = NewGUIDString();
    Conn->Execute("insert into clientcategory (clientcategory_nr, categoryname) values (?, 'Beta')", {A.toLower()});
    Conn->Execute("insert into clientcategory (clientcategory_nr, categoryname) values (?, 'Alpha')", {B});
    Conn->Execute("insert into clientcategory (clientcategory_nr, categoryname, storniert) "
                  "values (?, 'Alt', '2020-01-01 00:00:00')", {Gone});
    // The client once had A (cancelled since).
    Conn->Execute("insert into clientclientcategory (clientclientcategory_nr, client_nr, clientcategory_nr, storniert) "
                  "values (?, ?, ?, '2020-01-01 00:00:00')", {NewGUIDString(), R.Client, A.toLower()});

    // Two of three categories are listed, as the cancelled one is left out. They come sorted by
    // name: Alpha before Beta, although Beta was inserted first. Beta is unchecked because its
    // assignment is cancelled.
    QList<TClientCategoryItem> Items = FillClientCategoryList(R.Client);
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0].Caption, "Alpha");
    EXPECT_EQ(Items[1].Key, A);
    EXPECT_FALSE(Items[0].Checked || Items[1].Checked);

    for (TClientCategoryItem& I : Items)
        I.Checked = true;
    // Beta's cancelled row is taken up again and Alpha gets a new one, which makes 2 rows and not
    // 3. The second call, without a client, must leave this count alone.
    SaveClientCategories(Items, R.Client);
    SaveClientCategories(Items, QString());
    EXPECT_EQ(Count("select count(*) as v from clientclientcategory where client_nr = ?", {R.Client}), 2);
    Items = FillClientCategoryList(R.Client);
    EXPECT_TRUE(Items[0].Checked && Items[1].Checked);

    // Index 1 is Beta. Unchecking cancels its row but doesn't delete it, and the date must be new:
    // the comparison with 2021 tells it from the 2020 date the row started with.
    Items[1].Checked = false;
    SaveClientCategories(Items, R.Client);
    EXPECT_EQ(Count("select count(*) as v from clientclientcategory where client_nr = ? and storniert is null", {R.Client}), 1);
    EXPECT_EQ(Count("select count(*) as v from clientclientcategory where client_nr = ? and storniert > '2021-01-01'",
                    {R.Client}), 1);

    {
        // Asks once and deletes nothing when the answer is not a yes. The block ends this recorder
        // before the next deletion, which runs without a question.
        DialogRecorder No(7);
        EXPECT_FALSE(DeleteClientCategory(B, true));
        ASSERT_EQ(No.Requests.size(), 1u);
        EXPECT_EQ(No.Requests[0].Content, "Wollen Sie die Kundenkategorie \"Alpha\" wirklich löschen?");
    }
    EXPECT_TRUE(DeleteClientCategory(B, false));
    // Alpha held the last live assignment, as Beta's was cancelled above, so deleting the category
    // must cancel that one too.
    EXPECT_EQ(Count("select count(*) as v from clientclientcategory where storniert is null"), 0);
    // Without a client the list still shows the live categories, and after the deletion only Beta
    // is left.
    EXPECT_EQ(FillClientCategoryList(QString()).size(), 1);
}

// Tests written with TEST_P run only once they are instantiated; the database kind chosen here is
// what GetParam returns in them.
KL_INSTANTIATE_DB_TESTS(FuncsTest);
