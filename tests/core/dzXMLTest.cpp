// Exchange files between two databases at the program's patch level: rows
// of projects, times and documents come back as they were; the archive holds
// one file whose keys are renewed; files that name foreign tables or columns,
// or an import without the right, write nothing; a stopped import keeps
// what it wrote.

#include "base/dzXML.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"
#include "rtl/CodePage1252.h"
#include "rtl/DateUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// One target database per kind. An entry is filled when SetUp first needs it and lives until
// TearDownTestSuite, so rows written by one test can still be there in the next; the tests
// therefore use fresh keys and compare counts taken before and after.
std::map<TestDbKind, std::unique_ptr<TestDatabase>> Targets;

// Each byte value once, then a line break, a NUL and plain text: 256 + 6 = 262 bytes, the filesize
// that AddRows stores. The length 6 is given because the NUL would otherwise end the literal after
// two bytes.
QByteArray AllBytes()
{
    QByteArray B;
    for (int i = 0; i < 256; ++i)
        B.append(char(i));
    return B + QByteArray("\r\n\0end", 6);
}

// Gives each test a source connection, Src, and a target connection, Dst, to two databases of the
// same kind. Export and import get no connection from the tests and work on the global
// MainConnection, so Use must select the right side before each of them; Import does this itself.
class XMLExchangeTest : public kl::test::PatchedDatabaseTest {
protected:
    // The map is static, so without the clear the target databases would live on until the program
    // exits.
    static void TearDownTestSuite()
    {
        PatchedDatabaseTest::TearDownTestSuite();
        Targets.clear();
    }
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before the parameter's database is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(kl::test::EnsurePatchedDatabase(Targets[GetParam()], GetParam()));
        Dst = Targets[GetParam()]->Connect();
        Use(Src.get());
        // Saved before it is overwritten, because the flag is global and the tests change it
        // again; TearDown puts it back.
        SavedAdmin = CurrentUserIsAdmin;
        CurrentUserIsAdmin = true;
        // With no rights left in the list, a test that also turns off the administrator flag
        // starts with a user who may not import.
        UserRights.Clear();
        CurrentUserNr = NumberedGUID(7);
        InstallXMLImportRight();
    }
    // GoogleTest calls this even when SetUp or the test body failed. The hooks must go, above all
    // the progress hook: the lambda that StoppedImportKeepsWhatItWrote installs refers to local
    // variables of that test.
    void TearDown() override
    {
        CurrentUserIsAdmin = SavedAdmin;
        XMLImportRightHook = nullptr;
        XMLImportAdminHook = nullptr;
        StartProgressExHook = nullptr;
        PatchedDatabaseTest::TearDown();
    }
    // Connection and database type change together, so that SQL for one kind is not sent to the
    // other. The choice stays in force after Row, Count and Import return, so the last call
    // decides which database is current.
    void Use(TADOConnection* C)
    {
        MainConnection = C;
        CurrentDatabaseType = DatabaseTypeOfConnection(C);
    }
    // Each column of the row with Key, name=value, as the dataset reads it.
    QStringList Row(TADOConnection* C, const QString& Table, const QString& KeyCol, const QString& Key)
    {
        Use(C);
        auto DS = OpenSQL(QString("select * from %1 where %2 = ?").arg(Table, KeyCol), false, C, {Key});
        // A missing row gives an empty list. Two missing rows would therefore compare as equal,
        // which is why callers first assert that the source row is not empty.
        QStringList R;
        if (!DS || DS->IsEmpty())
            return R;
        for (int i = 0; i < DS->FieldCount(); ++i) {
            TField* F = DS->Fields(i);
            // NULL gets a mark of its own so that it differs from an empty text, and binary values
            // become hex so that a NUL or a control byte shows up in the comparison. A field of
            // the project row then reads minutesneeded=-90.
            const QVariant V = F->Value();
            R << F->FieldName().toLower() + "="
                     + (F->IsNull() ? QString("<NULL>")
                        : V.typeId() == QMetaType::QByteArray ? QString(V.toByteArray().toHex())
                                                               : F->AsString());
        }
        return R;
    }
    // The SQL has to name its result anzahl, since that is the field read here.
    int Count(TADOConnection* C, const QString& SQL, const QVariantList& Params = {})
    {
        Use(C);
        return OpenSQLFieldValue(SQL, "anzahl", -1, false, C, Params).toInt();
    }
    // Adds a project with a stamp and a document to the source.
    void AddRows()
    {
        // The values are those an exchange file could easily damage: a negative number, a NULL, a
        // fraction, a line break inside a text and characters beyond Latin-1, among them 𝄞, which
        // takes two UTF-16 units in a QString.
        Src->Execute("insert into projects (project_nr, projectname, minutesneeded, minutesestimated, "
                     "priceperbillingunit, description, comment, blinking, startdate, lastchange) "
                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {Project, Name, -90, QVariant(), 12.5,
                      QString("Ωmega € ✓ 𝄞"), QString("Zeile 1\r\nZeile 2"), 1,
                      QString("2026-07-01 08:15:00"), QString("2026-07-02 10:00:00")});
        Src->Execute("insert into times (times_nr, project_nr, fromtime, tilltime, minutesneeded, comment) "
                     "values (?, ?, ?, ?, ?, ?)",
                     {Stamp, Project, QString("2026-01-15 09:00:00"), QVariant(), -15, QString("négatif")});
        Src->Execute("insert into documents (document_nr, originaldocument_nr, filename, filecontent, filesize, "
                     "title) values (?, ?, ?, ?, ?, ?)",
                     {Document, Document, QString("ä.bin"), AllBytes(), 262, QString("Ü € ½")});
    }
    bool Import(const QString& FileName, bool Base64 = false, const QStringList& Tables = XMLImportAllTables,
                TXMLImportResult* Result = nullptr)
    {
        // Row and Count may have left the source as the current database; without this line the
        // import would write there.
        Use(Dst.get());
        return ImportXMLFile(FileName, nullptr, false, Base64, Tables, Result);
    }
    QString WriteFile(const QString& Name, const QString& Body)
    {
        const QString F = Dir.filePath(Name);
        QFile Out(F);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the path. The file is closed when Out goes out of scope, so the caller can read
        // it at once.
        EXPECT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(XMLFileBytes("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n" + Body));
        return F;
    }

    // The source is the fixture's database, the target one more of its kind.
    std::unique_ptr<TADOConnection>& Src = Conn;
    std::unique_ptr<TADOConnection> Dst;
    QTemporaryDir Dir;
    bool SavedAdmin = false;
    // New for each test object, so the rows of one test cannot collide with those another left in
    // the databases.
    const QString Project = NewGUIDString(), Stamp = NewGUIDString(), Document = NewGUIDString();
    // Umlauts, & and angle brackets test the escaping. The piece of the key makes the name unique,
    // so the rows can still be found by name after an export has renewed their keys. Project must
    // be declared before Name, which is built from it.
    const QString Name = "Grüße, Äpfel & <Öl> " + Project.mid(1, 8);
};

TEST_P(XMLExchangeTest, RowsComeBackAsTheyWere)
{
    AddRows();
    for (const bool Base64 : {false, true}) {
        SCOPED_TRACE(Base64 ? "Text64" : "plain");
        // The second pass must insert the rows anew and not be compared with those of the first.
        // The stamp goes before the project it refers to.
        Dst->Execute("delete from times where times_nr = ?", {Stamp});
        Dst->Execute("delete from projects where project_nr = ?", {Project});
        Dst->Execute("delete from documents where document_nr = ?", {Document});
        // Text64 carries the texts of the 8-bit code page.
        if (Base64)
            Src->Execute("update projects set description = ? where project_nr = ?", {QString("€ Œ ‰ „x“"), Project});
        // The first pass ends with reads from the target, so the source has to be made current
        // again before the export.
        Use(Src.get());
        // Passed without an extension; the export adds .xml and hands the full name back in the
        // same variable.
        QString FileName = Dir.filePath(Base64 ? "b64" : "plain");
        DialogRecorder Quiet;
        ASSERT_TRUE(ExportTablesToXML("projects;times;documents", FileName, false, nullptr, QString(), false, false,
                                      false, Base64));
        EXPECT_TRUE(FileName.endsWith(".xml"));
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray Bytes = F.readAll();
        EXPECT_TRUE(Bytes.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n<?settings decimalpoint=\".\""));
        // Signs, NULLs, the decimal point and the UTC label of lastchange.
        EXPECT_TRUE(Bytes.contains("<MINUTESNEEDED>-90</MINUTESNEEDED>"));
        EXPECT_TRUE(Bytes.contains("<MINUTESESTIMATED>null</MINUTESESTIMATED>"));
        EXPECT_TRUE(Bytes.contains("<PRICEPERBILLINGUNIT>12.5</PRICEPERBILLINGUNIT>"));
        EXPECT_TRUE(Bytes.contains("<LASTCHANGE>2026-07-02T10:00:00+00:00</LASTCHANGE>"));
        // Only the plain pass can be searched for these texts. The key, the numbers and the date
        // are looked for in both passes. The sign 𝄞 must come out as the single reference 119070,
        // hex 1D11E, and not as two halves.
        if (!Base64) {
            // Latin-1 as bytes, the rest as references.
            EXPECT_TRUE(Bytes.contains(StringToCp1252("Grüße, Äpfel &amp; &lt;Öl&gt; " + Project.mid(1, 8))));
            EXPECT_TRUE(Bytes.contains("&#937;mega &#8364; &#10003; &#119070;"));
        }
        EXPECT_TRUE(Bytes.contains(QString("<PROJECT_NR>%1</PROJECT_NR>").arg(Project).toLatin1()));

        DialogRecorder Answers(7);
        ASSERT_TRUE(Import(FileName, Base64, {"projects", "times", "documents"}));
        // The text after << is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(Answers.Requests.empty()) << Answers.Requests.front().Content.toStdString();
        EXPECT_FALSE(Dst->InTransaction());
        const QStringList P = Row(Src.get(), "projects", "project_nr", Project);
        ASSERT_FALSE(P.isEmpty());
        EXPECT_EQ(P.join("\n").toStdString(), Row(Dst.get(), "projects", "project_nr", Project).join("\n").toStdString());
        const QStringList T = Row(Src.get(), "times", "times_nr", Stamp);
        ASSERT_FALSE(T.isEmpty());
        EXPECT_EQ(T.join("\n").toStdString(), Row(Dst.get(), "times", "times_nr", Stamp).join("\n").toStdString());
        const QStringList D = Row(Src.get(), "documents", "document_nr", Document);
        ASSERT_FALSE(D.isEmpty());
        EXPECT_EQ(D.join("\n").toStdString(), Row(Dst.get(), "documents", "document_nr", Document).join("\n").toStdString());
        // D is the source row. Together with the comparison above, this shows that the target
        // holds all 262 bytes too, and not merely the same damaged value.
        EXPECT_TRUE(D.contains("filecontent=" + QString(AllBytes().toHex())));
    }
}

TEST_P(XMLExchangeTest, ZipHoldsOneXmlWithRenewedKeys)
{
    AddRows();
    QString FileName = Dir.filePath("export");
    DialogRecorder Yes(6);    // new keys: yes
    ASSERT_TRUE(ExportTablesToXML("projects;times", FileName, true, nullptr, QString(), false, false, true, false));
    // The name handed in as export comes back with .zip, and the XML file must not be left beside
    // the archive.
    EXPECT_EQ(FileName, Dir.filePath("export.zip"));
    EXPECT_FALSE(QFile::exists(Dir.filePath("export.xml")));

    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY, &Err);
    ASSERT_NE(Z, nullptr);
    ASSERT_EQ(zip_get_num_entries(Z, 0), 1);
    EXPECT_STREQ(zip_get_name(Z, 0, 0), "export.xml");
    zip_stat_t St;
    ASSERT_EQ(zip_stat_index(Z, 0, 0, &St), 0);
    // St.size is the uncompressed size, so one read fetches the whole entry.
    QByteArray Xml(qsizetype(St.size), '\0');
    zip_file_t* ZF = zip_fopen_index(Z, 0, 0);
    ASSERT_NE(ZF, nullptr);
    EXPECT_EQ(zip_fread(ZF, Xml.data(), St.size), zip_int64_t(St.size));
    zip_fclose(ZF);
    zip_close(Z);

    // The keys are new, and the stamp still points at its project.
    EXPECT_FALSE(Xml.contains(Project.toLatin1()));
    EXPECT_FALSE(Xml.contains(Stamp.toLatin1()));
    // Used only to get a path. Opening the file again for writing empties it, and the bytes from
    // the archive go in unchanged; passed through WriteFile they would get a second XML header and
    // be encoded twice.
    const QString XmlFile = WriteFile("unzipped.xml", QString());
    QFile Out(XmlFile);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Xml);
    // Out is still in scope during the import, so it must be closed here for the buffered bytes to
    // reach the file.
    Out.close();
    const int Before = Count(Dst.get(), "select count(*) as anzahl from times");
    ASSERT_TRUE(Import(XmlFile, false, {"projects", "times"}));
    // The new keys are unknown here, so the rows are found by project name. The join counts a
    // stamp only if its project_nr leads to that project; the source has one such pair, and the
    // target must have one as well.
    EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from times t join projects p on p.project_nr = t.project_nr "
                               "where p.projectname = ?", {Name}),
              Count(Src.get(), "select count(*) as anzahl from times t join projects p on p.project_nr = t.project_nr "
                               "where p.projectname = ?", {Name}));
    EXPECT_GT(Count(Dst.get(), "select count(*) as anzahl from times"), Before);
}

TEST_P(XMLExchangeTest, ForeignTablesColumnsAndMissingRightWriteNothing)
{
    const QString Key = NewGUIDString();
    // Ok is the expected return value of the import, and Message a piece of the one dialog it must
    // show; with nullptr the dialogs are not checked.
    struct Case {
        const char* Name;
        QString Body;
        bool Admin;
        bool Ok;
        const char* Message;
    };
    // The unknown column differs from the other two cases: the import returns true, yet the
    // project count must stay the same. The last case fails because the user is no administrator
    // and SetUp has emptied the rights.
    const Case Cases[] = {
        {"system table of the database engine",
         "<tables><sqlite_master><records><TYPE>table</TYPE><NAME>x</NAME><TBL_NAME>x</TBL_NAME>"
         "<SQL>create table x (a int)</SQL></records></sqlite_master></tables>",
         true, false, "Abgewiesen: 1 (Tabellen: sqlite_master)"},
        {"unknown column",
         QString("<tables><projects><records><PROJECT_NR>%1</PROJECT_NR><EVIL_COLUMN>1</EVIL_COLUMN></records>"
                 "</projects></tables>").arg(Key),
         true, true, nullptr},
        {"no right",
         QString("<tables><users><records><USER_NR>%1</USER_NR><FIRSTNAME>Eve</FIRSTNAME><ADMIN>True</ADMIN>"
                 "</records></users></tables>").arg(Key),
         false, false, "Daten importieren"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        CurrentUserIsAdmin = C.Admin;
        // Taken anew for each case, so that a table created or a row added is noticed in the case
        // that caused it.
        const int Tables = int(Dst->GetTableNames().size());
        const int Users = Count(Dst.get(), "select count(*) as anzahl from users");
        const int Projects = Count(Dst.get(), "select count(*) as anzahl from projects");
        DialogRecorder Answers(6);
        const bool Ok = Import(WriteFile("case.xml", C.Body));
        EXPECT_EQ(Ok, C.Ok);
        EXPECT_EQ(int(Dst->GetTableNames().size()), Tables);
        EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from users"), Users);
        EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from projects"), Projects);
        if (C.Message) {
            ASSERT_EQ(Answers.Requests.size(), 1u);
            EXPECT_TRUE(Answers.Requests[0].Content.contains(C.Message)) << Answers.Requests[0].Content.toStdString();
        }
    }
}

// A user with the import right but no administrator: the users and system
// rows of a file are refused, counted and reported, and only the rest is
// written; an import that names its tables writes no others.
TEST_P(XMLExchangeTest, OnlyTheNamedTablesAndForAnAdministratorTheProtectedOnesAreWritten)
{
    CurrentUserIsAdmin = false;
    UserRights.Add(QLatin1String(RightImportData));
    // This Project hides the fixture's member of the same name; the test does not use AddRows.
    const QString User = NewGUIDString(), Project = NewGUIDString();
    // The key of the row that exists in the target, so the system record in the file aims at a
    // real row. It carries USEPASSWORD False, and an update that got through would lower the count
    // in Passwords where the setting was on.
    const QString SystemKey = OpenSQLFieldValue("select system_nr from system", "system_nr", QString(), false,
                                                Dst.get()).toString();
    ASSERT_FALSE(SystemKey.isEmpty());
    const QString File = WriteFile("mixed.xml", QString(
        "<tables><users><records><USER_NR>%1</USER_NR><FIRSTNAME>Eve</FIRSTNAME><ADMIN>True</ADMIN></records></users>"
        "<system><records><SYSTEM_NR>%2</SYSTEM_NR><USEPASSWORD>False</USEPASSWORD></records></system>"
        "<projects><records><PROJECT_NR>%3</PROJECT_NR><PROJECTNAME>ok</PROJECTNAME></records></projects>"
        "</tables>").arg(User, SystemKey, Project));
    const int Passwords = Count(Dst.get(), "select count(*) as anzahl from system where usepassword = ?", {true});
    // Reads the target again at each call and returns the count of the user first, then that of
    // the project.
    auto Written = [&] {
        return std::make_pair(Count(Dst.get(), "select count(*) as anzahl from users where user_nr = ?", {User}),
                              Count(Dst.get(), "select count(*) as anzahl from projects where project_nr = ?", {Project}));
    };

    {
        DialogRecorder Answers(6);
        TXMLImportResult R;
        // False although the project is written: refused records are enough to make the result
        // negative. The three records split into two refused, users and system, and one written.
        EXPECT_FALSE(Import(File, false, XMLImportAllTables, &R));
        EXPECT_EQ(Written(), std::make_pair(0, 1));
        EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from system where usepassword = ?", {true}), Passwords);
        EXPECT_EQ(R.Refused, 2);
        EXPECT_EQ(R.Written, 1);
        EXPECT_EQ(R.RefusedTables, (QStringList{"users", "system"}));
        ASSERT_EQ(Answers.Requests.size(), 1u);
        EXPECT_TRUE(Answers.Requests[0].Content.contains("2 Datensätze wurden nicht importiert."));
        EXPECT_TRUE(Answers.Requests[0].Content.contains("Abgewiesen: 2 (Tabellen: users, system)"));
    }
    {
        // The template import names its two tables.
        Dst->Execute("delete from projects where project_nr = ?", {Project});
        DialogRecorder Answers(6);
        TXMLImportResult R;
        // None of the three tables in the file is named here, so the project, which the block
        // before could write, is refused as well and the count rises from 2 to 3.
        EXPECT_FALSE(Import(File, false, {"templategroups", "templates"}, &R));
        EXPECT_EQ(Written(), std::make_pair(0, 0));
        EXPECT_EQ(R.Refused, 3);
    }
    {
        // This block has to come last, because it writes the user and the project that the blocks
        // before expect to be absent.
        CurrentUserIsAdmin = true;
        DialogRecorder Answers(6);
        TXMLImportResult R;
        EXPECT_TRUE(Import(File, false, XMLImportAllTables, &R));
        EXPECT_EQ(Written(), std::make_pair(1, 1));
        EXPECT_EQ(R.Written, 3);
        EXPECT_TRUE(Answers.Requests.empty());
    }
}

// A stamp listed before its project is written on every database; a stamp
// whose project is nowhere is counted as failed where the foreign key holds.
TEST_P(XMLExchangeTest, RecordsAreWrittenWhateverTheOrderOfTheirParents)
{
    // Child stands first in the file but refers to Parent, which follows only in the projects
    // section; both must be written with no failure and no dialog.
    const QString Child = NewGUIDString(), Parent = NewGUIDString(), Orphan = NewGUIDString();
    const QString File = WriteFile("order.xml", QString(
        "<tables><times><records><TIMES_NR>%1</TIMES_NR><PROJECT_NR>%2</PROJECT_NR>"
        "<FROMTIME>2026-01-15T09:00:00+01:00</FROMTIME></records></times>"
        "<projects><records><PROJECT_NR>%2</PROJECT_NR><PROJECTNAME>später</PROJECTNAME></records></projects>"
        "</tables>").arg(Child, Parent));
    {
        DialogRecorder Answers(6);
        TXMLImportResult R;
        EXPECT_TRUE(Import(File, false, {"projects", "times"}, &R));
        EXPECT_EQ(R.Written, 2);
        EXPECT_EQ(R.Failed, 0);
        EXPECT_TRUE(Answers.Requests.empty());
        EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from times where times_nr = ? and project_nr = ?",
                        {Child, Parent}), 1);
    }
    const QString Lost = WriteFile("orphan.xml", QString(
        "<tables><times><records><TIMES_NR>%1</TIMES_NR><PROJECT_NR>%2</PROJECT_NR></records></times></tables>")
        .arg(Orphan, NewGUIDString()));
    DialogRecorder Answers(7);   // go on after the failed record
    TXMLImportResult R;
    const bool Ok = Import(Lost, false, {"times"}, &R);
    // Of the kinds tested, only MySQL is expected to reject the stamp without a project. It then
    // brings two dialogs, the question whether to stop, answered with 7, and the closing report.
    // The other kinds store the row and report success.
    if (GetParam() == TestDbKind::MySQL) {
        EXPECT_FALSE(Ok);
        EXPECT_EQ(R.Failed, 1);
        EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from times where times_nr = ?", {Orphan}), 0);
        ASSERT_EQ(Answers.Requests.size(), 2u);
        EXPECT_TRUE(Answers.Requests[0].Content.contains("Wollen Sie abbrechen?"));
        EXPECT_TRUE(Answers.Requests[1].Content.contains("Fehlerhaft: 1"));
    } else {
        EXPECT_TRUE(Ok);
        EXPECT_EQ(R.Written, 1);
    }
}

// The document tree is never built for a file nested deeper than the format.
TEST_P(XMLExchangeTest, ADeeplyNestedFileIsRefusedWithAClearError)
{
    // Each of the 100000 elements is closed again, so the file is well formed and only its depth,
    // far beyond the 64 levels named in the message, can be the reason for the refusal.
    QString Body = "<tables><projects><records>";
    for (int i = 0; i < 100000; ++i)
        Body += "<a>";
    for (int i = 0; i < 100000; ++i)
        Body += "</a>";
    Body += "</records></projects></tables>";
    const int Projects = Count(Dst.get(), "select count(*) as anzahl from projects");
    DialogRecorder Answers(6);
    EXPECT_FALSE(Import(WriteFile("deep.xml", Body)));
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_TRUE(Answers.Requests[0].Content.contains("konnte nicht geladen werden."));
    EXPECT_TRUE(Answers.Requests[0].Content.contains("tiefer als 64 Ebenen")) << Answers.Requests[0].Content.toStdString();
    EXPECT_EQ(Count(Dst.get(), "select count(*) as anzahl from projects"), Projects);
}

TEST_P(XMLExchangeTest, StoppedImportKeepsWhatItWrote)
{
    const QString A = NewGUIDString(), B = NewGUIDString(), C = NewGUIDString();
    const QString FileName = WriteFile(
        "three.xml", QString("<tables><projects>"
                             "<records><PROJECT_NR>%1</PROJECT_NR><PROJECTNAME>eins</PROJECTNAME><PRICEPERBILLINGUNIT>"
                             "1,25</PRICEPERBILLINGUNIT></records>"
                             "<records><PROJECT_NR>%2</PROJECT_NR><PROJECTNAME>zwei</PROJECTNAME></records>"
                             "<records><PROJECT_NR>%3</PROJECT_NR><PROJECTNAME>drei</PROJECTNAME></records>"
                             "</projects></tables>").arg(A, B, C));
    // The import owns the progress object; this pointer is only valid while ImportXMLFile runs,
    // which is when the callback uses it.
    TDZValueProgress* Progress = nullptr;
    StartProgressExHook = [&](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool,
                              QWidget*) -> std::unique_ptr<IDZProgress> {
        auto P = std::make_unique<TDZValueProgress>();
        Progress = P.get();
        return P;
    };
    int Seen = 0;
    // The test calls ImportXMLFile directly because Import passes no callback, so it has to select
    // the target itself.
    Use(Dst.get());
    DialogRecorder Quiet;
    const bool Ok = ImportXMLFile(FileName, [&](const QString&, TStringList*, TStringList*) {
        // Cancel is clicked during the second call, and the callback still returns true. The
        // record in progress is therefore finished and the third is not begun, which gives the two
        // rows expected below.
        if (++Seen == 2)
            Progress->ClickCancel();
        return true;
    }, false, false, {"projects"});
    EXPECT_FALSE(Ok);
    EXPECT_FALSE(Dst->InTransaction());
    // A second connection sees the committed rows.
    auto Other = Targets[GetParam()]->Connect();
    EXPECT_EQ(Count(Other.get(), "select count(*) as anzahl from projects where project_nr in (?, ?, ?)", {A, B, C}), 2);
    // The file has no settings line and writes the price with a comma; 1,25 must arrive as a
    // fraction and not as 125 or 1.
    EXPECT_TRUE(Row(Other.get(), "projects", "project_nr", A).contains("priceperbillingunit=1,25"));
}

// TEST_P bodies run only through an instantiation, which supplies the database kind that GetParam
// returns.
KL_INSTANTIATE_DB_TESTS(XMLExchangeTest);

} // namespace
