// A new SQLite database made from the schema file: the file is what the
// patch steps make in an empty database, and a database made from it is the
// one the steps make, up to the values that differ between any two runs.

#include "core/KLNewDatabase.h"

#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/DateUtils.h"
#include "support/CoreFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTranslator>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// Records each text of the patch engine given to the translator (the
// steps translate the texts of their rows in its context; the other
// contexts are Qt's own messages) and translates none.
class NdTextRecorder : public QTranslator {
public:
    QString translate(const char* Context, const char* SourceText, const char*, int) const override
    {
        if (qstrcmp(Context, "KLFuncsPatchlevel") == 0)
            Texts.insert(QString::fromUtf8(Context) + u'|' + QString::fromUtf8(SourceText));
        return QString();
    }
    bool isEmpty() const override { return false; }
    mutable std::set<QString> Texts;
};

// Translates one text of the patch engine, as a language file would.
class NdOneTextTranslator : public QTranslator {
public:
    QString translate(const char* Context, const char* SourceText, const char*, int) const override
    {
        return qstrcmp(Context, "KLFuncsPatchlevel") == 0 && qstrcmp(SourceText, "Mitarbeiter anlegen") == 0
                   ? QStringLiteral("Create employee")
                   : QString();
    }
    bool isEmpty() const override { return false; }
};

// An SQLite file as text: its objects in order, and each table's rows in
// order with every value as an SQL literal.
struct NdTable {
    QString Name;
    QStringList Columns;
    std::vector<QStringList> Rows;
};
struct NdContent {
    QStringList Objects;     // "type name on table: sql"
    QStringList Statements;  // the objects' statements
    std::vector<NdTable> Tables;
    const NdTable* Find(const QString& Name) const
    {
        for (const NdTable& T : Tables)
            if (T.Name == Name)
                return &T;
        return nullptr;
    }
};

NdContent NdRead(const TestDatabase& Db)
{
    const auto C = Db.Connect();
    NdContent R;
    QSqlQuery Q(C->Database());
    EXPECT_TRUE(Q.exec("select type, name, tbl_name, sql from sqlite_master order by rowid"));
    QStringList Tables;
    while (Q.next()) {
        R.Objects << Q.value(0).toString() + " " + Q.value(1).toString() + " on " + Q.value(2).toString() + ": "
                         + Q.value(3).toString();
        if (!Q.value(3).isNull())
            R.Statements << Q.value(3).toString();
        if (Q.value(0).toString() == "table")
            Tables << Q.value(1).toString();
    }
    for (const QString& Name : Tables) {
        NdTable T{Name, {}, {}};
        QSqlQuery I(C->Database());
        EXPECT_TRUE(I.exec("select name from pragma_table_info('" + Name + "')"));
        QStringList Quoted;
        while (I.next()) {
            T.Columns << I.value(0).toString();
            Quoted << "quote(\"" + I.value(0).toString() + "\")";
        }
        QSqlQuery Rows(C->Database());
        EXPECT_TRUE(Rows.exec("select " + Quoted.join(',') + " from \"" + Name + "\" order by rowid")) << Name.toStdString();
        while (Rows.next()) {
            QStringList Row;
            for (int Col = 0; Col < T.Columns.size(); ++Col)
                Row << Rows.value(Col).toString();
            T.Rows.push_back(Row);
        }
        R.Tables.push_back(T);
    }
    return R;
}

// Counts the commits of the main connection while it lives.
class NdCommitCounter {
public:
    explicit NdCommitCounter(TADOConnection& C)
        : FDb(*static_cast<sqlite3* const*>(C.Database().driver()->handle().constData()))
    {
        sqlite3_commit_hook(FDb, [](void* Count) {
            ++*static_cast<int*>(Count);
            return 0;
        }, &Commits);
    }
    ~NdCommitCounter() { sqlite3_commit_hook(FDb, nullptr, nullptr); }
    int Commits = 0;
private:
    sqlite3* FDb;
};

// Makes the empty database Db by the program's first run, with the steps or
// from the schema file; the number of commits it took.
int NdCreate(const TestDatabase& Db, bool FromSchema)
{
    const bool Saved = NewDatabaseFromSchema;
    NewDatabaseFromSchema = FromSchema;
    kl::test::PatchEnginePausesOff NoPauses;
    kl::test::DialogRecorder Dialogs(6);
    const auto C = Db.Connect();
    MainConnection = C.get();
    CurrentDatabaseType = adtSQLite;
    int Commits = -1;
    {
        NdCommitCounter Counter(*C);
        EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
        Commits = Counter.Commits;
    }
    for (const TTaskDialogRequest& R : Dialogs.Requests)
        ADD_FAILURE() << R.Instruction.toStdString() << ": " << R.Content.toStdString();
    MainConnection = nullptr;
    CurrentDatabaseType = adtAccess;
    NewDatabaseFromSchema = Saved;
    return Commits;
}

// A fixed clock in a zone whose local time is not universal time.
class NdClock {
public:
    explicit NdClock(TDateTime Clock)
    {
        TTimeZone::SetLocalZoneId("Europe/Berlin");
        SetNowOverride([Clock] { return Clock; });
        Local = SQLiteDateTimeLiteral(Clock);
        Utc = SQLiteDateTimeLiteral(LocalToUTC(Clock));
    }
    ~NdClock()
    {
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
    }
    NdClock(const NdClock&) = delete;
    NdClock& operator=(const NdClock&) = delete;
    QString Local, Utc;  // the time as SQL literals
};

const TDateTime NdClockA = EncodeDateTime(2031, 3, 4, 5, 6, 7, 0);
const TDateTime NdClockB = EncodeDateTime(2032, 7, 8, 9, 10, 11, 0);

// Two databases made by the steps at two times, once per test program.
struct NdStepRuns {
    NdContent A, B;
    QStringList Texts;
    QString LocalA, LocalB, UtcA, UtcB;
};

const NdStepRuns& NdByTheSteps()
{
    static const NdStepRuns Runs = [] {
        NdStepRuns R;
        NdTextRecorder Recorder;
        QCoreApplication::installTranslator(&Recorder);
        const auto Run = [](TDateTime Time, NdContent& Content, QString& Local, QString& Utc) {
            const NdClock Clock(Time);
            Local = Clock.Local;
            Utc = Clock.Utc;
            TestDatabase Db(TestDbKind::SQLite);
            NdCreate(Db, false);
            Content = NdRead(Db);
        };
        Run(NdClockA, R.A, R.LocalA, R.UtcA);
        Run(NdClockB, R.B, R.LocalB, R.UtcB);
        QCoreApplication::removeTranslator(&Recorder);
        for (const QString& Text : Recorder.Texts)
            R.Texts << Text;
        return R;
    }();
    return Runs;
}

bool NdIsGUIDLiteral(const QString& Literal)
{
    return Literal.size() == 40 && Literal.startsWith(u'\'') && Literal.endsWith(u'\'')
           && IsGUID(Literal.mid(1, 38));
}

// Tables whose rows the run writes beside the schema.
bool NdRowsOfTheRun(const QString& Table)
{
    return Table == "system" || Table == "patchlog" || Table == "users";
}

// The schema file as the two step runs give it; Problems gets what the
// file cannot hold.
QString NdSchemaFile(const NdStepRuns& R, QStringList& Problems)
{
    QStringList Lines = {
        "-- The objects and the built-in rows of a new SQLite database, as the patch steps make them in",
        "-- an empty one (read by core/KLNewDatabase.cpp). Written by the test",
        "-- NewDatabaseSchema.TheFileIsWhatTheStepsMake; not to be edited by hand.",
    };
    const NdTable* System = R.A.Find("system");
    const NdTable* Patchlog = R.A.Find("patchlog");
    if (!System || System->Rows.size() != 1 || !Patchlog)
        return Problems << "no system row or patch log", QString();
    Lines << "-- level " + System->Rows[0][System->Columns.indexOf("patchlevel")];
    QStringList Steps;
    for (const QStringList& Row : Patchlog->Rows)
        Steps << Row[Patchlog->Columns.indexOf("newpatchlevel")];
    Lines << "-- steps " + Steps.join(' ');
    for (const QString& Text : R.Texts)
        Lines << "-- text " + Text;
    Lines << R.A.Statements;

    std::set<QString> NewKeys;  // the keys made by the run
    for (size_t T = 0; T < R.A.Tables.size(); ++T) {
        const NdTable& A = R.A.Tables[T];
        const NdTable& B = R.B.Tables[T];
        if (NdRowsOfTheRun(A.Name) || A.Rows.empty())
            continue;
        if (B.Name != A.Name || B.Rows.size() != A.Rows.size()) {
            Problems << A.Name + ": the two runs have other rows";
            continue;
        }
        QStringList Columns;
        for (const QString& C : A.Columns)
            Columns << '"' + C + '"';
        for (size_t Row = 0; Row < A.Rows.size(); ++Row) {
            QStringList Values;
            for (int Col = 0; Col < A.Columns.size(); ++Col) {
                const QString& V = A.Rows[Row][Col];
                const QString& W = B.Rows[Row][Col];
                if (V == W)
                    Values << V;
                else if (NdIsGUIDLiteral(V) && NdIsGUIDLiteral(W)) {
                    Values << "?guid";
                    NewKeys.insert(V);
                } else if (V == R.LocalA && W == R.LocalB)
                    Values << "?now";
                else if (V == R.UtcA && W == R.UtcB)
                    Values << "?utc";
                else
                    Problems << A.Name + "." + A.Columns[Col] + " differs between two runs: " + V + " / " + W;
            }
            Lines << "INSERT INTO \"" + A.Name + "\" (" + Columns.join(',') + ") VALUES (" + Values.join(',') + ")";
        }
    }
    // Each "?guid" gets a key of its own: no other value may name it.
    for (const QString& Key : NewKeys)
        if (Lines.join('\n').count(Key.mid(1, 38)) > 0)
            Problems << "a value names the key " + Key + " that the run made";
    for (const QString& Line : Lines)
        if (Line.contains(u'\n') || Line.contains(u'\r'))
            Problems << "a line break in: " + Line.left(80);
    return Lines.join('\n') + '\n';
}

} // namespace

// A developer who changes what the steps make (a new patch level) is told to
// write the file anew.
TEST(NewDatabaseSchema, TheFileIsWhatTheStepsMake)
{
    QStringList Problems;
    const QString Expected = NdSchemaFile(NdByTheSteps(), Problems);
    ASSERT_EQ(Problems, QStringList());
    if (NewDatabaseSchemaText() == Expected)
        return;
    const QString Written = QCoreApplication::applicationDirPath() + "/KLNewDatabase.sql";
    QFile File(Written);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Expected.toUtf8());
    File.close();
    FAIL() << "core/KLNewDatabase.sql is not what the patch steps make in a new database (a new patch level?). "
              "Take the new one and rebuild:\n    cp "
           << Written.toStdString() << " core/KLNewDatabase.sql";
}

// The database made from the file at the time of the first step run has
// the objects of that run's database in their order, and the same rows; a
// new key is a key of its own.
TEST(NewDatabaseSchema, ANewDatabaseIsTheOneTheStepsMake)
{
    const NdStepRuns& R = NdByTheSteps();
    TestDatabase Db(TestDbKind::SQLite);
    {
        const NdClock Clock(NdClockA);
        // One transaction makes it; the steps commit once per level at least.
        EXPECT_LT(NdCreate(Db, true), 20);
    }
    const NdContent C = NdRead(Db);

    EXPECT_EQ(C.Objects, R.A.Objects);
    ASSERT_EQ(C.Tables.size(), R.A.Tables.size());
    for (size_t T = 0; T < C.Tables.size(); ++T) {
        const NdTable &A = R.A.Tables[T], &B = R.B.Tables[T], &New = C.Tables[T];
        ASSERT_EQ(New.Rows.size(), A.Rows.size()) << A.Name.toStdString();
        for (size_t Row = 0; Row < A.Rows.size(); ++Row)
            for (int Col = 0; Col < A.Columns.size(); ++Col) {
                const QString &V = A.Rows[Row][Col], &N = New.Rows[Row][Col];
                const std::string Where = (A.Name + "." + A.Columns[Col] + " row " + QString::number(Row)).toStdString();
                if (V == B.Rows[Row][Col] || V == R.LocalA || V == R.UtcA) {
                    EXPECT_EQ(N, V) << Where;
                } else if (NdIsGUIDLiteral(V)) {
                    EXPECT_TRUE(NdIsGUIDLiteral(N) && N != V) << Where << ": " << N.toStdString();
                }
                // Else a value of its own in every run: the salted password hash.
            }
    }
}

// A program whose language file translates a built-in row's text gets the
// translated row, as from the steps.
TEST(NewDatabaseSchema, ATranslatedTextLeavesTheDatabaseToTheSteps)
{
    NdOneTextTranslator Translator;
    QCoreApplication::installTranslator(&Translator);
    TestDatabase Db(TestDbKind::SQLite);
    const int Commits = NdCreate(Db, true);
    QCoreApplication::removeTranslator(&Translator);
    EXPECT_GT(Commits, 70);
    const auto C = Db.Connect();
    QSqlQuery Q(C->Database());
    ASSERT_TRUE(Q.exec("select rightname from rights where right_nr = '{8E71043A-90D4-441F-861F-88914BFCF9DC}'"));
    ASSERT_TRUE(Q.next());
    EXPECT_EQ(Q.value(0).toString(), "Create employee");
}
