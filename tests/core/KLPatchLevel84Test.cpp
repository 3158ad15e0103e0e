// Level 84 on a database that stands at level 83: the time sums get an
// index that holds every column they read, and the shorter index of level
// 83 it makes redundant goes; a run that made the index but did not reach
// the level reaches it the next time.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

const QStringList SumsColumns{"user_nr", "fromtime", "project_nr", "minutesneeded", "storniert"};

QString Level84Key(int N)
{
    return QString("{00000000-0000-0000-0000-%1}").arg(N, 12, 10, QLatin1Char('0'));
}

class PatchLevel84Test : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        ASSERT_TRUE(kl::test::EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }
    bool My() const { return GetParam() == TestDbKind::MySQL; }

    // The database as level 83 left it; WithSumsIndex: a run had made the
    // new index already.
    void BackTo83(bool WithSumsIndex)
    {
        if (!WithSumsIndex)
            Conn->Execute("drop index timesusersumsIndex" + QString(My() ? " on times" : ""));
        Conn->Execute("create index timesuserfromtimeIndex on times (user_nr, fromtime)");
        Conn->Execute("update system set patchlevel = 83");
        Conn->Execute("delete from patchlog where newpatchlevel = 84");
    }
    // The columns of an index of Table in their order; empty when there is none.
    QStringList IndexColumns(const QString& Name, const QString& Table = "times")
    {
        QSqlQuery Q(Conn->Database());
        if (My()) {
            Q.prepare("select column_name from information_schema.statistics where table_schema = database() "
                      "and table_name = ? and lower(index_name) = lower(?) order by seq_in_index");
            Q.addBindValue(Table);
            Q.addBindValue(Name);
            Q.exec();
        } else {
            Q.exec("pragma index_info(" + Name + ")");
        }
        QStringList Columns;
        while (Q.next())
            Columns << Q.value(My() ? 0 : 2).toString().toLower();
        return Columns;
    }
    int Count(const QString& SQL)
    {
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, nullptr, {}).toInt();
    }

    kl::test::PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(PatchLevel84Test, TheSumsIndexReplacesTheShorterOneAlsoWhenARunMadeItAlready)
{
    for (const bool Made : {false, true}) {
        SCOPED_TRACE(Made ? "index made by an earlier run" : "no index yet");
        BackTo83(Made);
        DialogRecorder Dialogs;
        EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
        EXPECT_EQ(IndexColumns("timesusersumsIndex"), SumsColumns);
        EXPECT_TRUE(IndexColumns("timesuserfromtimeIndex").isEmpty());
        EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 84 and oldpatchlevel = 83 "
                        "and successfull = 1"),
                  1);
    }
}

// The day sums of a user (of one project, and of all projects with their
// account mode) find their stamps by user and start and read the minutes
// from the index, without a row of times.
TEST_P(PatchLevel84Test, DaySumsReadTheirStampsFromTheIndexAlone)
{
    // Stamps of 10 users on 30 projects over a year (keys of users that the
    // sums do not need: the foreign keys are not checked while filling).
    if (My())
        Conn->Execute("set foreign_key_checks = 0");
    ASSERT_TRUE(Conn->Database().transaction());
    QSqlQuery Project(Conn->Database());
    Project.prepare("insert into projects (project_nr, parent_project_nr, projectname, accountmode) values (?, ?, ?, ?)");
    for (int i = 0; i < 30; ++i) {
        Project.addBindValue(Level84Key(100 + i));
        Project.addBindValue(Level84Key(100 + i));
        Project.addBindValue(QString("Projekt %1").arg(i));
        Project.addBindValue(i % 3);
        ASSERT_TRUE(Project.exec()) << Project.lastError().text().toStdString();
    }
    QSqlQuery Insert(Conn->Database());
    Insert.prepare("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, state) "
                   "values (?, ?, ?, ?, ?, ?, 0)");
    for (int i = 0; i < 3000; ++i) {
        const QString From = QString("2026-%1-%2 %3:00:00")
                                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                 .arg(8 + i % 9, 2, 10, QLatin1Char('0'));
        Insert.addBindValue(NewGUIDString());
        Insert.addBindValue(Level84Key(100 + i % 30));
        Insert.addBindValue(Level84Key(200 + i % 10));
        Insert.addBindValue(From);
        Insert.addBindValue(From);
        Insert.addBindValue(15);
        ASSERT_TRUE(Insert.exec()) << Insert.lastError().text().toStdString();
    }
    ASSERT_TRUE(Conn->Database().commit());
    if (My())
        Conn->Execute("set foreign_key_checks = 1");
    Conn->Execute(My() ? "analyze table times, projects" : "analyze");

    const QString Sums[] = {
        "select sum(MinutesNeeded) as DaySum from times where storniert is null and user_nr = ? and project_nr = ? "
        "and FromTime >= ? and FromTime < ?",
        "select sum(t.MinutesNeeded) as DaySum from times t, projects p where t.storniert is null and t.user_nr = ? "
        "and t.FromTime >= ? and t.FromTime < ? and t.project_nr = p.project_nr and p.accountmode > 0",
    };
    for (const QString& Sum : Sums) {
        SCOPED_TRACE(Sum.toStdString());
        QSqlQuery Q(Conn->Database());
        ASSERT_TRUE(Q.prepare((My() ? "explain " : "explain query plan ") + Sum));
        const bool OfProject = Sum.contains("project_nr = ?");
        Q.addBindValue(Level84Key(203));
        if (OfProject)
            Q.addBindValue(Level84Key(113));
        Q.addBindValue(QString("2026-04-04 00:00:00"));
        Q.addBindValue(QString("2026-04-05 00:00:00"));
        ASSERT_TRUE(Q.exec()) << Q.lastError().text().toStdString();
        QStringList Plan;
        bool Covered = false;
        while (Q.next()) {
            const QSqlRecord R = Q.record();
            if (My()) {
                const QString Table = Q.value("table").toString();
                const QString Level84Key = Q.value("key").toString();
                Plan << Table + ": " + Level84Key + " (" + Q.value("Extra").toString() + ")";
                if ((Table == "times" || Table == "t") && Level84Key == "timesusersumsIndex")
                    Covered = Q.value("Extra").toString().contains("Using index");
            } else {
                const QString Detail = Q.value("detail").toString();
                Plan << Detail;
                Covered = Covered || Detail.contains("USING COVERING INDEX timesusersumsIndex");
            }
        }
        EXPECT_TRUE(Covered) << Plan.join("\n").toStdString();
    }
}

// Level 85: the rows of userprojects by user and project; a run that made
// the index already reaches the level too.
TEST_P(PatchLevel84Test, Level85IndexesUserProjectsByUserAndProject)
{
    for (const bool Made : {false, true}) {
        SCOPED_TRACE(Made ? "index made by an earlier run" : "no index yet");
        if (!Made)
            Conn->Execute("drop index userprojectsuserprojectIndex" + QString(My() ? " on userprojects" : ""));
        Conn->Execute("update system set patchlevel = 84");
        Conn->Execute("delete from patchlog where newpatchlevel = 85");
        DialogRecorder Dialogs;
        EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
        EXPECT_EQ(IndexColumns("userprojectsuserprojectIndex", "userprojects"), QStringList({"user_nr", "project_nr"}));
        EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 85 and oldpatchlevel = 84 "
                        "and successfull = 1"),
                  1);
    }
    // Without statistics SQLite would otherwise take either single-column
    // index and walk all rows of the user or of the project.
    if (!My()) {
        QSqlQuery Q(Conn->Database());
        ASSERT_TRUE(Q.exec("explain query plan select TimeActivated from userprojects where project_nr = 'a' "
                           "and user_nr = 'b' and storniert is null"));
        QStringList Plan;
        while (Q.next())
            Plan << Q.value("detail").toString();
        EXPECT_TRUE(Plan.join("\n").contains("userprojectsuserprojectIndex (user_nr=? AND project_nr=?)"))
            << Plan.join("\n").toStdString();
    }
}

// Level 86: a database that kept document sizes in a 32-bit column takes
// sizes above 2 GB afterwards, its rows unchanged.
TEST_P(PatchLevel84Test, Level86KeepsDocumentSizesAboveTwoGigabytes)
{
    if (My())
        Conn->Execute("alter table documents modify column filesize int(10) null");
    Conn->Execute("insert into documents (document_nr, filename, filesize) values ('" + Level84Key(86) + "', 'alt.pdf', 1234)");
    Conn->Execute("update system set patchlevel = 85");
    Conn->Execute("delete from patchlog where newpatchlevel = 86");
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
    EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    EXPECT_EQ(Count("select count(*) as anzahl from documents where filesize = 1234"), 1);
    Conn->Execute("update documents set filesize = 2200000000 where document_nr = '" + Level84Key(86) + "'");
    EXPECT_EQ(Count("select count(*) as anzahl from documents where filesize = 2200000000"), 1);
}

// Level 88: time stamps by start and by day, so that a period's statistics
// and stamp list read that period alone (on MariaDB level 90's index takes
// the place of the one by start); a run that made one index already reaches
// the level too.
TEST_P(PatchLevel84Test, Level88IndexesStampsByStartAndByDay)
{
    for (const bool Made : {false, true}) {
        SCOPED_TRACE(Made ? "index made by an earlier run" : "no index yet");
        const bool ByStart = !IndexColumns("timesfromtimeIndex").isEmpty();
        if (!Made && ByStart)
            Conn->Execute("drop index timesfromtimeIndex" + QString(My() ? " on times" : ""));
        if (Made && !ByStart)
            Conn->Execute("create index timesfromtimeIndex on times (fromtime)");
        Conn->Execute("drop index timesitemdateIndex" + QString(My() ? " on times" : ""));
        Conn->Execute("update system set patchlevel = 87");
        Conn->Execute("delete from patchlog where newpatchlevel = 88");
        DialogRecorder Dialogs;
        EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
        EXPECT_EQ(IndexColumns("timesfromtimeIndex"), My() ? QStringList() : QStringList({"fromtime"}));
        EXPECT_EQ(IndexColumns("timesitemdateIndex"), QStringList({"itemdate"}));
        EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 88 and oldpatchlevel = 87 "
                        "and successfull = 1"),
                  1);
    }
}

// Level 89: a project and a stamp written without the columns that level
// 75 renamed get the same defaults on every database, also on a MariaDB
// database that stood at level 88 with those columns as the rename left
// them; a row stored before keeps what it holds.
TEST_P(PatchLevel84Test, Level89GivesTheRenamedColumnsTheirDefaults)
{
    const QString Columns = "billingunit, priceperbillingunit, flatrateprice, accountpartialbillingunit, timeaccount, teamproject, blinking";
    if (My()) {
        QStringList Drop;
        for (const QString& C : Columns.split(", "))
            Drop << "alter column " + C + " drop default";
        Conn->Execute("alter table projects " + Drop.join(", "));
        Conn->Execute("alter table times alter column manualentry drop default");
    }
    auto Write = [&](int N) {
        Conn->Execute("insert into projects (project_nr, parent_project_nr, projectname) values ('" + Level84Key(N) + "', '"
                      + Level84Key(N) + "', 'Von Hand')");
        Conn->Execute("insert into times (times_nr, project_nr, minutesneeded) values ('" + Level84Key(N) + "', '" + Level84Key(N) + "', 30)");
    };
    Write(891);
    Conn->Execute("update system set patchlevel = 88");
    Conn->Execute("delete from patchlog where newpatchlevel = 89");
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
    EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    Write(892);
    const QString Defaults = "select count(*) as anzahl from projects p, times t where p.project_nr = ? and t.times_nr = p.project_nr "
                             "and p.billingunit = 60 and p.priceperbillingunit = 0 and p.flatrateprice = 0 "
                             "and p.accountpartialbillingunit = 0 and p.timeaccount = 0 and p.teamproject = 0 and p.blinking = 0 "
                             "and t.manualentry = 0";
    auto Counted = [&](const QString& SQL, const QString& Key) {
        QSqlQuery Q(Conn->Database());
        Q.prepare(SQL);
        Q.addBindValue(Key);
        return Q.exec() && Q.next() ? Q.value(0).toInt() : -1;
    };
    EXPECT_EQ(Counted(Defaults, Level84Key(892)), 1);
    EXPECT_EQ(Counted("select count(*) as anzahl from projects where project_nr = ? and billingunit is "
                      + QString(My() ? "null" : "not null"), Level84Key(891)),
              1)
        << "a row stored before keeps its values";
    EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 89 and oldpatchlevel = 88 and successfull = 1"), 1);
}

// Level 90: on MariaDB the statistics' read of a period's stamps finds every
// column in the index by start and does not look up the stamps' rows; the
// shorter index by start goes. A run that made the index already reaches the
// level too. SQLite keeps its index by start and gets no other.
TEST_P(PatchLevel84Test, Level90CoversThePeriodsStampsOnMariaDB)
{
    const QStringList PeriodColumns{"fromtime", "project_nr", "user_nr", "minutesneeded", "storniert"};
    for (const bool Made : {false, true}) {
        SCOPED_TRACE(Made ? "index made by an earlier run" : "no index yet");
        if (My()) {
            if (!Made)
                Conn->Execute("drop index timesperiodsumsIndex on times");
            Conn->Execute("create index timesfromtimeIndex on times (fromtime)");
        }
        Conn->Execute("update system set patchlevel = 89");
        Conn->Execute("delete from patchlog where newpatchlevel = 90");
        DialogRecorder Dialogs;
        EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
        EXPECT_EQ(IndexColumns("timesperiodsumsIndex"), My() ? PeriodColumns : QStringList());
        EXPECT_EQ(IndexColumns("timesfromtimeIndex"), My() ? QStringList() : QStringList({"fromtime"}));
        EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 90 and oldpatchlevel = 89 "
                        "and successfull = 1"),
                  1);
    }
    if (!My())
        return;
    // A few hundred stamps over two years, counted as a live database is.
    QStringList Rows;
    for (int i = 0; i < 400; ++i)
        Rows << QString("('%1', '%2', 30)")
                    .arg(Level84Key(9000 + i),
                         QDateTime(QDate(2025, 1, 1).addDays(i * 2), QTime(8, 0)).toString("yyyy-MM-dd hh:mm:ss"));
    Conn->Execute("insert into times (times_nr, fromtime, minutesneeded) values " + Rows.join(", "));
    Conn->Execute("analyze table times");
    QSqlQuery Q(Conn->Database());
    ASSERT_TRUE(Q.exec("explain select times.project_nr, times.user_nr, times.FromTime, times.MinutesNeeded from times "
                       "where times.storniert is null and times.fromtime >= '2025-01-01 00:00:00' "
                       "and times.fromtime < '2026-01-01 00:00:00'"))
        << Q.lastError().text().toStdString();
    ASSERT_TRUE(Q.next());
    EXPECT_EQ(Q.value("key").toString(), "timesperiodsumsIndex");
    EXPECT_TRUE(Q.value("Extra").toString().contains("Using index")) << Q.value("Extra").toString().toStdString();
}

KL_INSTANTIATE_DB_TESTS(PatchLevel84Test);
