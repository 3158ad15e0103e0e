// Reads the same 100,000 rows of a 10-column SQLite table twice: through
// TADODataSet (Open, then First/Next reading every field with As...), and
// through a forward-only QSqlQuery (value(i) of every column). Prints both
// times and their ratio; the dataset should take at most 1.5 times as long.
//
//   kl_ado_bench [rows] [rounds]

#include "ado/ADODB.h"
#include "BenchTimer.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;

namespace {

// Both readers send this same text. ReadQuery walks its ten columns by position and ReadDataSet
// looks them up by name, so a change here has to be made in both.
const char* const Select =
    "select times_nr, project_nr, user_nr, starttime, tilltime, minutes, comment, factor, billed, lastchange from times";

// Creates the table and fills it with values computed from the row number, apart from the random
// keys. A failed insert ends the program, since timings over a partly filled table would mean
// nothing.
void Fill(TADOConnection& Conn, int Rows)
{
    Conn.Execute("create table times (times_nr varchar(38) primary key, project_nr varchar(38), user_nr varchar(38), "
                 "starttime DATETIME, tilltime DATETIME, minutes INTEGER, comment varchar(255), factor DECIMAL(19,4), "
                 "billed INTEGER, lastchange DATETIME)");
    // One transaction around all inserts; otherwise SQLite would commit each row on its own, which
    // is far slower.
    Conn.BeginTrans();
    QSqlQuery q(Conn.Database());
    // No column list, so the values below must be bound in the order of the create table
    // statement. The query is prepared once and run again for each row.
    q.prepare("insert into times values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString project = QUuid::createUuid().toString().toUpper();
    const QString user = QUuid::createUuid().toString().toUpper();
    for (int i = 0; i < Rows; ++i) {
        // The ranges keep each timestamp valid: day 1 to 28, hour 8 to 16, minute 0 to 59, so hour
        // + 1 is at most 17. Row 100 gives day 17, hour 9, minute 40: from 09:40:00 to 10:40:30.
        const int day = 1 + i % 28, hour = 8 + i % 9, minute = i % 60;
        q.addBindValue(QUuid::createUuid().toString().toUpper());
        q.addBindValue(project);
        q.addBindValue(user);
        q.addBindValue(QString::asprintf("2024-03-%02d %02d:%02d:00", day, hour, minute));
        q.addBindValue(QString::asprintf("2024-03-%02d %02d:%02d:30", day, hour + 1, minute));
        q.addBindValue(60 + i % 7);
        q.addBindValue(QString("Besprechung Nr. %1 mit Kunde Müller").arg(i));
        // Cycles through 1.0, 1.25, 1.5 and 1.75, fractions a double holds exactly.
        q.addBindValue(1.0 + (i % 4) * 0.25);
        q.addBindValue(i % 2);
        q.addBindValue(QString::asprintf("2024-03-%02d 18:00:00", day));
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed\n");
            std::exit(1);
        }
    }
    Conn.CommitTrans();
}

using kl::bench::Clock;
using kl::bench::Seconds;

// The dataset: FieldByName once, As... for every field of every row.
double ReadDataSet(TADOConnection& Conn, qint64& Check, double& OpenTime)
{
    // The clock starts before the dataset is set up, so the returned time includes opening;
    // OpenTime passes that share out separately.
    const auto start = Clock::now();
    TADODataSet ds;
    ds.SetConnection(&Conn);
    ds.SetCommandText(Select);
    ds.Open();
    OpenTime = Seconds(start);
    // The lookups by name are done once, outside the loop, so the walk measures field access and
    // not the search for names. They still count towards the total time.
    TField* timesNr = ds.FieldByName("times_nr");
    TField* projectNr = ds.FieldByName("project_nr");
    TField* userNr = ds.FieldByName("user_nr");
    TField* startTime = ds.FieldByName("starttime");
    TField* tillTime = ds.FieldByName("tilltime");
    TField* minutes = ds.FieldByName("minutes");
    TField* comment = ds.FieldByName("comment");
    TField* factor = ds.FieldByName("factor");
    TField* billed = ds.FieldByName("billed");
    TField* lastChange = ds.FieldByName("lastchange");
    double sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Check += timesNr->AsString().size() + projectNr->AsString().size() + userNr->AsString().size();
        sum += startTime->AsDateTime() + tillTime->AsDateTime() + lastChange->AsDateTime();
        Check += minutes->AsInteger() + billed->AsInteger();
        Check += comment->AsString().size();
        sum += factor->AsFloat();
    }
    // Folding the sum into Check gives the float and date reads a visible use, so they cannot be
    // optimised away.
    Check += qint64(sum);
    return Seconds(start);
}

// The baseline: a forward-only query, value(i) of every column.
double ReadQuery(TADOConnection& Conn, qint64& Check)
{
    const auto start = Clock::now();
    QSqlQuery q(Conn.Database());
    // Has to be set before exec to take effect; it lets the driver skip caching rows for moving
    // backwards.
    q.setForwardOnly(true);
    q.exec(Select);
    while (q.next()) {
        for (int i = 0; i < 10; ++i) {
            const QVariant v = q.value(i);
            // Uses each value without converting it, so the baseline stays the bare cost of
            // fetching.
            Check += v.metaType().id();
        }
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is removed.
    QTemporaryDir dir;
    TADOConnection conn;
    conn.SetConnectionString("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + dir.filePath("bench.db"));
    conn.Open();
    Fill(conn, rows);

    // Best of several rounds, the two readers taking turns.
    double bestDataSet = 1e9, bestQuery = 1e9, openOfBest = 0;
    // Runs through both readers and all rounds, so the printed checksum depends on the number of
    // rounds as well as the rows.
    qint64 check = 0;
    for (int r = 0; r < rounds; ++r) {
        bestQuery = std::min(bestQuery, ReadQuery(conn, check));
        double open = 0;
        const double t = ReadDataSet(conn, check, open);
        // The open time is kept from the same round as the best total; otherwise the walking time
        // printed as their difference could mix two rounds.
        if (t < bestDataSet) {
            bestDataSet = t;
            openOfBest = open;
        }
    }
    const double ratio = bestDataSet / bestQuery;
    std::printf("rows: %d, columns: 10, best of %d rounds (checksum %lld)\n", rows, rounds, (long long)check);
    std::printf("QSqlQuery forward-only: %8.1f ms\n", bestQuery * 1000);
    std::printf("TADODataSet:            %8.1f ms (Open %.1f ms, walking %.1f ms)\n", bestDataSet * 1000,
                openOfBest * 1000, (bestDataSet - openOfBest) * 1000);
    std::printf("ratio: %.2f (target <= 1.50)\n", ratio);
    // The ratio is only reported; missing the target does not change the exit code.
    return 0;
}
