// The conversion of an early database with integer keys: a database at
// patch level 1 (tables keyed by userid, projectid and the like) is brought
// through the steps up to level 46, and then by a whole run to the
// program's level.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <vector>

using namespace kl;
using kl::test::TestDbKind;

namespace {

// While an object of this class lives, dialogs go to its list instead of the screen, and a test
// can assert that none came up. The handler keeps the object's address, so the object must not be
// copied or moved. The destructor clears the handler instead of putting an earlier one back, so
// two recorders cannot be nested.
class PatchStepsDialogRecorder {
public:
    PatchStepsDialogRecorder()
    {
        // The answer is returned at once, 0 for a choice and 1 for other requests, so a step that
        // raises a dialog does not wait for a user.
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Messages << R.Instruction + ": " + R.Content;
            return R.IsChoice ? 0 : 1;
        };
    }
    ~PatchStepsDialogRecorder() { TaskDialogHandler = nullptr; }
    QStringList Messages;
};

// ASSERT_TRUE needs a function returning void and leaves only this one: after a failed statement
// the calling test is marked as failed but runs on.
void Exec(const QString& SQL)
{
    ASSERT_TRUE(ExecSQL(SQL, false)) << SQL.toStdString();
}

// Passes an empty string as the fallback, so two values that were both not found would compare
// equal. The tests therefore check the keys with ExpectDistinctKeys before they compare
// references.
QString Value(const QString& SQL, const QString& Field)
{
    return OpenSQLFieldValue(SQL, Field, QString()).toString();
}

class KLPatchSteps1Test : public kl::test::DatabaseTest {
protected:
    // The base class decides whether the database kind can be tested. After a skip the method
    // returns before it touches Conn.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        // ExecSQL and OpenSQL are called without a connection here, so the global one must be set
        // first. The type names come last, after the database type is known, and
        // MakeLevel1Database builds its columns from them.
        MainConnection = Conn.get();
        CurrentDatabaseType = GetParam() == TestDbKind::SQLite ? adtSQLite : adtMySQL;
        SetSQLTypeNames(-1);
    }
    // MainConnection is a plain pointer taken from Conn and owns nothing, so it is cleared before
    // the base class does its own teardown.
    void TearDown() override
    {
        MainConnection = nullptr;
        DatabaseTest::TearDown();
    }

    // A database as the first program versions left it: level 1, integer
    // keys, with two main projects (order numbers 100 and 200) and one
    // subproject of the first, and two time stamps with the same start.
    void MakeLevel1Database()
    {
        const QString I = SQLTypeInteger, D = SQLTypeDateTime, B = SQLTypeBoolean, M = SQLTypeMemo;
        // Appends the length to the type name of the current database: T(50) ends in "(50)".
        auto T = [](int N) { return SQLTypeVarchar + "(" + QString::number(N) + ")"; };
        Exec(GetCreateSystemTableSQL(QString(), -1));
        // The run starts from this level: RunSteps1To46 reads it back with GetDBPatchLevel.
        Exec("insert into system (system_nr, patchlevel) values ('" + NewGUIDString() + "', 1)");
        Exec("create table users (userid " + I + ", lastname " + T(50) + ", firstname " + T(50) + ", shortcut "
             + T(12) + ", activeprojectid " + I + ")");
        // The column has the name of an SQL type and is therefore quoted; the queries that read it
        // must quote it too.
        Exec("create table history (userid " + I + ", auftragnr " + I + ", datum " + D + ", " + QuoteIdentifier("text")
             + " " + M + ", projectid " + I + ")");
        Exec("create table projects (userid " + I + ", projectid " + I + ", auftragnr " + I + ", teilprojekt " + I
             + ", programmnr " + I + ", projectname " + T(40) + ", startdate " + D + ", enddate " + D
             + ", datestarted " + D + ", datefinished " + D + ", timeactivated " + D + ", plattform " + I
             + ", minutesneeded " + I + ", minutesestimated " + I + ", priority " + I + ", progress " + I
             + ", finished " + B + ", visible " + B + ", menuitem " + B + ", progressquery " + B + ", description "
             + T(255) + ", state " + I + ")");
        Exec("create table tasks (task_id " + I + ", task_group " + I + ", task_order " + I + ", task_name " + T(80)
             + ", description " + T(255) + ")");
        Exec("create table times (auftragnr " + I + ", teilprojekt " + I + ", userid " + I + ", fromtime " + D
             + ", tilltime " + D + ", minutesneeded " + I + ", projectid " + I + ")");
        Exec("create table todo (auftragnr " + I + ", uid " + I + ", userid " + I + ", projectid " + I + ", datum " + D
             + ", donedate " + D + ", priority " + I + ", " + QuoteIdentifier("text") + " " + T(128) + ", "
             + QuoteIdentifier("comment") + " " + M + ", enabled " + B + ", tobedonefrom " + D + ", tobedonetill "
             + D + ", alarm " + B + ")");

        // FailedSteps and the step count of the first test read this table, so it stands ready
        // before the first step runs.
        Exec("create table patchlog (patchlog_nr " + SQLTypeGUID + " PRIMARY KEY, date_created " + D + ", username "
             + T(20) + " NULL, oldpatchlevel " + I + ", newpatchlevel " + I + ", appname " + T(80)
             + " NULL, appversion " + T(20) + " NULL, successfull " + B + ", errors " + M + " NULL)");

        Exec("insert into users (userid, lastname, firstname, shortcut) values (1, 'Muster', 'Max', 'MM')");
        Exec("insert into users (userid, lastname, firstname, shortcut) values (2, 'Beispiel', 'Eva', 'EB')");
        // Projects 10 and 11 share auftragnr 100, and teilprojekt 0 or 1 tells the main project
        // from the subproject. That pair is all that links them at level 1. Project 12 gets no
        // description, which covers the null case of the move at level 45.
        Exec("insert into projects (userid, projectid, auftragnr, teilprojekt, projectname, description) "
             "values (1, 10, 100, 0, 'Haupt', 'Beschreibung A')");
        Exec("insert into projects (userid, projectid, auftragnr, teilprojekt, projectname, description) "
             "values (2, 11, 100, 1, 'Teil', 'Beschreibung B')");
        Exec("insert into projects (userid, projectid, auftragnr, teilprojekt, projectname) "
             "values (1, 12, 200, 0, 'Zweites')");
        const QString Start = SQLDateTime(EncodeDateTime(2003, 5, 6, 8, 30, 0, 0));
        // The minutes 30, 45 and 60 differ in each row, and the tests use them to find a row
        // again. Start, project and the missing key do not tell the first two rows apart.
        Exec("insert into times (userid, projectid, fromtime, minutesneeded) values (1, 11, " + Start + ", 30)");
        Exec("insert into times (userid, projectid, fromtime, minutesneeded) values (2, 11, " + Start + ", 45)");
        // Starts at 14:00, so the later check for the bare day would fail if the time of day were
        // kept.
        Exec("insert into times (userid, projectid, fromtime, minutesneeded) values (1, 12, "
             + SQLDateTime(EncodeDateTime(2003, 5, 7, 14, 0, 0, 0)) + ", 60)");
        Exec("insert into history (userid, projectid, datum, " + QuoteIdentifier("text") + ") values (1, 10, "
             + SQLDateTime(EncodeDateTime(2003, 5, 6, 0, 0, 0, 0)) + ", 'Notiz')");
        // The task belongs to user 2 while its project 12 belongs to user 1. Expecting user 2
        // afterwards shows that the reference comes from the task's own userid and not from the
        // project.
        Exec("insert into todo (uid, userid, projectid, " + QuoteIdentifier("text") + ") values (1, 2, 12, 'Aufgabe')");
    }

    // Works only after the steps have added project_nr, and only while the integer column
    // projectid is still there, as it is at level 46.
    QString ProjectKey(int ProjectId)
    {
        return Value(QStringLiteral("select project_nr from projects where projectid = %1").arg(ProjectId),
                     QStringLiteral("project_nr"));
    }
    QString UserKey(int UserId)
    {
        return Value(QStringLiteral("select user_nr from users where userid = %1").arg(UserId),
                     QStringLiteral("user_nr"));
    }

    // Every row of Table has a key of its own.
    void ExpectDistinctKeys(const QString& Table, const QString& Key)
    {
        // IsGUID catches empty keys, and the set catches double ones: three rows with two
        // different keys give a size of 2 against a count of 3. An empty table passes, so the
        // caller needs rows in it.
        const auto DS = OpenSQL("select " + Key + " from " + Table, false);
        QSet<QString> Keys;
        for (DS->First(); !DS->Eof(); DS->Next()) {
            const QString K = DS->Fields(0)->AsString();
            EXPECT_TRUE(IsGUID(K)) << Table.toStdString() << ": '" << K.toStdString() << "'";
            Keys.insert(K);
        }
        EXPECT_EQ(Keys.size(), DS->RecordCount()) << Table.toStdString();
    }

    // The patchlog rows that report a failure, with their errors.
    QStringList FailedSteps()
    {
        // Each entry joins the level and its error text, so a comparison with an empty list prints
        // the cause when it fails.
        QStringList R;
        const auto DS = OpenSQL(QStringLiteral("select * from patchlog where successfull = 0"), false);
        for (DS->First(); !DS->Eof(); DS->Next())
            R << DS->FieldByName(QStringLiteral("newpatchlevel"))->AsString() + ": "
                    + DS->FieldByName(QStringLiteral("errors"))->AsString();
        return R;
    }

    // Reads the starting level from the database on each call, so a test can lower the stored
    // level and have the later steps run again.
    void RunSteps1To46()
    {
        TDZValueProgress Progress;
        IDZProgress* P = &Progress;
        TStringList Log;
        PatchLevels1To46(P, Log, GetDBPatchLevel(0));
    }

    // As a member it covers the whole life of the fixture, including the runs inside the test
    // bodies.
    kl::test::PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(KLPatchSteps1Test, IntegerKeysBecomeGUIDKeysUpToLevel46)
{
    MakeLevel1Database();
    PatchStepsDialogRecorder Dialogs;
    RunSteps1To46();

    EXPECT_EQ(GetDBPatchLevel(0), 46);
    EXPECT_EQ(FailedSteps(), QStringList());
    EXPECT_EQ(Dialogs.Messages, QStringList());
    const int Steps = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from patchlog"),
                                        QStringLiteral("anzahl"), 0)
                          .toInt();
    // Levels 3 to 46 are 44 numbers but only 41 steps, so three levels have none. A step added in
    // this range changes the total.
    EXPECT_EQ(Steps, 42);   // level 2 and the 41 steps from 3 to 46

    // The first element names std::pair so that the type of the list can be deduced; the others
    // can then be plain braces.
    for (const auto& [Table, Key] : {std::pair{"users", "user_nr"}, {"projects", "project_nr"},
                                     {"times", "times_nr"}, {"history", "history_nr"}, {"todo", "todo_nr"}})
        ExpectDistinctKeys(Table, Key);

    // The integer references became GUID references.
    const QString P10 = ProjectKey(10), P11 = ProjectKey(11), P12 = ProjectKey(12);
    const QString U1 = UserKey(1), U2 = UserKey(2);
    EXPECT_EQ(Value("select project_nr from history where projectid = 10", "project_nr"), P10);
    EXPECT_EQ(Value("select user_nr from history where projectid = 10", "user_nr"), U1);
    EXPECT_EQ(Value("select project_nr from todo where uid = 1", "project_nr"), P12);
    EXPECT_EQ(Value("select user_nr from todo where uid = 1", "user_nr"), U2);
    // The subproject keeps its own user 2, although its main project belongs to user 1.
    EXPECT_EQ(Value("select user_nr from projects where projectid = 11", "user_nr"), U2);
    EXPECT_EQ(Value("select project_nr from times where minutesneeded = 45", "project_nr"), P11);
    EXPECT_EQ(Value("select user_nr from times where minutesneeded = 45", "user_nr"), U2);

    // Level 7: every user is administrator; a main project and its
    // subprojects share the main project as parent.
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as anzahl from users where admin <> 1 or admin is null", false));
    EXPECT_EQ(Value("select parent_project_nr from projects where projectid = 10", "parent_project_nr"), P10);
    EXPECT_EQ(Value("select parent_project_nr from projects where projectid = 11", "parent_project_nr"), P10);
    EXPECT_EQ(Value("select parent_project_nr from projects where projectid = 12", "parent_project_nr"), P12);

    // Level 24: a time stamp has its project's parent and its day.
    EXPECT_EQ(Value("select parent_project_nr from times where minutesneeded = 30", "parent_project_nr"), P10);
    EXPECT_EQ(Value("select parent_project_nr from times where minutesneeded = 60", "parent_project_nr"), P12);
    const auto Day = OpenSQL(QStringLiteral("select datum from times where minutesneeded = 60"), false);
    EXPECT_EQ(Day->Fields(0)->AsDateTime(), EncodeDate(2003, 5, 7));

    // Level 25: projects without a type have "< kein >".
    EXPECT_FALSE(OpenSqlCheckCount(
        "select count(*) as anzahl from projects where projecttype_nr <> '{2326E200-89A4-4046-BDBB-B2043CA04E45}' "
        "or projecttype_nr is null",
        false));

    // Level 45: the description moved to comment.
    EXPECT_EQ(Value("select " + QuoteIdentifier("comment") + " from projects where projectid = 10", "comment"),
              "Beschreibung A");
    // Covers project 12 too, which had no description to move and must still have null there.
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as anzahl from projects where description is not null", false));
}

// A step that runs again (its level was not recorded) finds its columns,
// tables and indexes made and succeeds; the moved description stays.
TEST_P(KLPatchSteps1Test, RepeatedStepsSucceedAndKeepTheirData)
{
    MakeLevel1Database();
    PatchStepsDialogRecorder Dialogs;
    RunSteps1To46();
    // Fatal on purpose: if the first run fell short, the second would not be a repetition.
    ASSERT_EQ(GetDBPatchLevel(0), 46);

    // The schema stays at level 46 while the stored level says 40, so the steps above 40 meet
    // their own results. The emptied patchlog makes FailedSteps speak for the second run alone.
    Exec(QStringLiteral("update system set patchlevel = 40"));
    Exec(QStringLiteral("delete from patchlog"));
    RunSteps1To46();

    EXPECT_EQ(GetDBPatchLevel(0), 46);
    EXPECT_EQ(FailedSteps(), QStringList());
    // The first run already emptied description, so a step 45 that copied it again without a check
    // would overwrite the comment with null.
    EXPECT_EQ(Value("select " + QuoteIdentifier("comment") + " from projects where projectid = 10", "comment"),
              "Beschreibung A");
}

// The whole run from level 1 to the program's level.
TEST_P(KLPatchSteps1Test, Level1DatabaseReachesTheProgramLevel)
{
    MakeLevel1Database();
    PatchStepsDialogRecorder Dialogs;
    TDZValueProgress Progress;
    // Goes through the program's own entry point instead of PatchLevels1To46; the recorded dialogs
    // are printed if it returns false.
    EXPECT_TRUE(UpdateDatabaseStructure(&Progress, false)) << Dialogs.Messages.join("\n").toStdString();
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    EXPECT_EQ(FailedSteps(), QStringList());
    EXPECT_EQ(Dialogs.Messages, QStringList());

    for (const auto& [Table, Key] : {std::pair{"users", "user_nr"}, {"projects", "project_nr"},
                                     {"times", "times_nr"}, {"history", "history_nr"}, {"todo", "todo_nr"}})
        ExpectDistinctKeys(Table, Key);
    // Finds the rows by their text and project name, so the check does not depend on the old
    // integer columns at the program's level.
    EXPECT_EQ(Value("select project_nr from history where " + QuoteIdentifier("text") + " = 'Notiz'", "project_nr"),
              Value("select project_nr from projects where projectname = 'Haupt'", "project_nr"));
    // The day stands in itemdate here, while the test for level 46 reads it from datum.
    const auto Day = OpenSQL(QStringLiteral("select itemdate from times where minutesneeded = 60"), false);
    EXPECT_EQ(Day->Fields(0)->AsDateTime(), EncodeDate(2003, 5, 7));
}

// TEST_P bodies run only once they are instantiated; this supplies the database kind that SetUp
// reads with GetParam.
KL_INSTANTIATE_DB_TESTS(KLPatchSteps1Test);
