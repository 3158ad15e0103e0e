// KLAdmin's bulk work against the plainest code that does the same, on
// SQLite and (with KL_TEST_MYSQL) on MariaDB:
//   - the project import: Lines CSV lines into a database of Lines projects,
//     every second line naming a live project's number (changed) and the
//     others new, against bound UPDATEs and INSERTs of the same rows and
//     columns in one transaction (target: ratio at most 3);
//   - the clean-up of Stamps soft-deleted time stamps (all 34 statements in
//     one transaction) against the bare "delete from times where storniert
//     is not null" of the same rows (target: ratio at most 2).
// Each way runs twice (ours, plain, plain, ours); the better time of each
// counts. Prints the times and their ratios.
//
//   kl_adminmaintenance_bench [lines] [stamps]

#include "BenchFill.h"
#include "BenchTimer.h"

#include "admin/FormImportProjectsCSV.h"
#include "admin/KLAdminMaintenance.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

bool Report(const char* What, double Ours, double Plain, double Limit)
{
    const double Ratio = Plain > 0 ? Ours / Plain : 0.0;
    std::printf("%s: %.3f s against %.3f s, ratio %.2f (at most %.0f: %s)\n", What, Ours, Plain, Ratio, Limit,
                Ratio <= Limit ? "met" : "NOT met");
    return Ratio <= Limit;
}

QString Number(int I)
{
    return QStringLiteral("P-%1").arg(I, 5, 10, QLatin1Char('0'));
}

// Every project gets its number P-00000 ….
bool NumberProjects(QSqlDatabase Db, const QStringList& Projects)
{
    Db.transaction();
    QSqlQuery Q(Db);
    Q.prepare(QStringLiteral("update projects set projectnumber = ? where project_nr = ?"));
    for (int I = 0; I < Projects.size(); ++I) {
        Q.addBindValue(Number(I));
        Q.addBindValue(Projects[I]);
        if (!bench::Exec(Q))
            return false;
    }
    return Db.commit();
}

// Line I: the project I's number on even lines, a new one on odd lines.
QString LineNumber(int I)
{
    return I % 2 == 0 ? Number(I) : QStringLiteral("N-%1").arg(I, 5, 10, QLatin1Char('0'));
}
QString LineName(int I)
{
    return QStringLiteral("Importprojekt %1 für Müller").arg(I);
}
QString LineComment(int I)
{
    return QStringLiteral("Kommentar zu Zeile %1").arg(I);
}
QDateTime LineStart(int I)
{
    return QDateTime(QDate(2026, 1, 1).addDays(I % 300), QTime(0, 0));
}
QDateTime LineEnd(int I)
{
    return QDateTime(QDate(2026, 1, 1).addDays(I % 300 + 30), QTime(0, 0));
}

void WriteImportFile(const QString& Name, int Lines)
{
    QStringList File{QStringLiteral("Nr;Name;Kommentar;Beginn;Ende")};
    for (int I = 0; I < Lines; ++I)
        File << QStringLiteral("%1;%2;%3;%4;%5")
                    .arg(LineNumber(I), LineName(I), LineComment(I),
                         LineStart(I).toString(QStringLiteral("dd.MM.yyyy")), LineEnd(I).toString(QStringLiteral("dd.MM.yyyy")));
    QFile F(Name);
    F.open(QIODevice::WriteOnly);
    F.write(File.join(QStringLiteral("\r\n")).toUtf8());
}

void RemoveNewProjects(QSqlDatabase Db)
{
    QSqlQuery Q(Db);
    bench::Exec(Q, QStringLiteral("delete from projects where projectnumber like 'N-%'"));
}

// The dialog's run, from "Importieren" to its closing message.
double OursImport(const QString& FileName, int& New, int& Changed)
{
    WriteRegistryValue(QStringLiteral("ImportProjects"), QStringLiteral("Filename"), FileName);
    WriteRegistryValue(QStringLiteral("ImportProjects"), QStringLiteral("FieldnamesIncluded"), true);
    WriteRegistryValue(QStringLiteral("ImportProjects"), QStringLiteral("Delimiter"), 0);
    WriteRegistryValue(QStringLiteral("ImportProjects"), QStringLiteral("FilterText"), QString());
    for (int I = 0; I < 5; ++I)
        WriteRegistryValue(QStringLiteral("ImportProjects"), QStringLiteral("Field%1").arg(I), I);
    TfrmImportProjectsCSV F;
    F.FormShow();
    const auto Start = Clock::now();
    F.btnOkClick();
    const double S = Seconds(Start);
    New = F.NewCount;
    Changed = F.ChangedCount;
    return S;
}

// The same rows and columns as the import writes, the keys already known.
double PlainImport(QSqlDatabase Db, const QStringList& Projects, int Lines)
{
    const auto Start = Clock::now();
    Db.transaction();
    QSqlQuery U(Db), I(Db);
    U.prepare(QStringLiteral("update projects set projectname = ?, comment = ?, startdate = ?, enddate = ?, "
                             "lastchange = ? where project_nr = ?"));
    I.prepare(QStringLiteral("insert into projects (projectname, comment, startdate, enddate, lastchange, project_nr, "
                             "parent_project_nr, client_nr, projecttype_nr, date_created, timeaccount, menuitem, "
                             "accountmode, billingunit, projectnumber) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 2, 60, ?)"));
    const QDateTime Today(QDate::currentDate(), QTime(0, 0));
    for (int L = 0; L < Lines; ++L) {
        QSqlQuery& Q = L % 2 == 0 ? U : I;
        Q.addBindValue(LineName(L));
        Q.addBindValue(LineComment(L));
        Q.addBindValue(bench::SqlText(LineStart(L)));
        Q.addBindValue(bench::SqlText(LineEnd(L)));
        Q.addBindValue(bench::SqlText(QDateTime::currentDateTimeUtc()));
        if (L % 2 == 0) {
            Q.addBindValue(Projects[L]);
        } else {
            const QString Nr = NewGUIDString();
            Q.addBindValue(Nr);
            Q.addBindValue(Nr);
            Q.addBindValue(NumberedGUID(1));
            Q.addBindValue(QLatin1String(BuiltInProjectTypeNr));
            Q.addBindValue(bench::SqlText(Today));
            Q.addBindValue(LineNumber(L));
        }
        if (!bench::Exec(Q))
            return -1;
    }
    Db.commit();
    return Seconds(Start);
}

// The stamps of the filled database, kept aside so that each way removes
// the same rows.
bool SaveStamps(QSqlDatabase Db)
{
    QSqlQuery Q(Db);
    return bench::Exec(Q, QStringLiteral("create table bench_times as select * from times"));
}

bool RestoreDeletedStamps(QSqlDatabase Db)
{
    QSqlQuery Q(Db);
    return bench::Exec(Q, QStringLiteral("delete from times"))
           && bench::Exec(Q, QStringLiteral("insert into times select * from bench_times"))
           && bench::Exec(Q, QStringLiteral("update times set storniert = '2026-01-02 10:00:00', "
                                            "lastchange = '2026-01-02 10:00:00'"));
}

bool RunOn(TestDbKind Kind, int Lines, int Stamps, const QString& Folder)
{
    const char* Name = Kind == TestDbKind::SQLite ? "SQLite" : "MariaDB";
    bench::TBenchDatabase B;
    if (!bench::OpenFilledDatabase(Name, Kind, Lines, Stamps, B))
        return false;
    std::printf("--- %s\n", Name);
    QSqlDatabase Db = B.Conn->Database();
    if (!NumberProjects(Db, B.Projects))
        return false;

    const QString File = Folder + QStringLiteral("/projects.csv");
    WriteImportFile(File, Lines);
    // Each way twice, in the order ours, plain, plain, ours, so that a
    // change of the machine's load meets both alike; the better time counts.
    int New = 0, Changed = 0;
    double Ours = 1e9, Plain = 1e9;
    for (int Round = 0; Round < 4; ++Round) {
        if (Round == 0 || Round == 3)
            Ours = std::min(Ours, OursImport(File, New, Changed));
        else
            Plain = std::min(Plain, PlainImport(Db, B.Projects, Lines));
        RemoveNewProjects(Db);
    }
    std::printf("imported: %d new, %d changed of %d lines\n", New, Changed, Lines);
    bool Ok = New == Lines / 2 && Changed == Lines - Lines / 2;
    Ok = Report(qPrintable(QStringLiteral("%1 CSV lines imported as projects").arg(Lines)), Ours, Plain, 3) && Ok;

    if (!SaveStamps(Db))
        return false;
    double OursCleanup = 1e9, PlainCleanup = 1e9;
    QSqlQuery Q(Db);
    for (int Round = 0; Round < 4; ++Round) {
        if (!RestoreDeletedStamps(Db))
            return false;
        const auto Start = Clock::now();
        if (Round == 0 || Round == 3) {
            int Rows = 0;
            QString Error;
            const bool Cleaned = CleanupDeletedRecords(Rows, Error);
            OursCleanup = std::min(OursCleanup, Seconds(Start));
            if (!Cleaned)
                std::fprintf(stderr, "clean-up: %s\n", qPrintable(Error));
            if (Round == 0)
                std::printf("cleaned: %d rows\n", Rows);
            Ok = Cleaned && Rows >= Stamps && Ok;
        } else {
            Db.transaction();
            const bool Deleted = bench::Exec(Q, QStringLiteral("delete from times where storniert is not null"));
            Db.commit();
            PlainCleanup = std::min(PlainCleanup, Seconds(Start));
            Ok = Deleted && Q.numRowsAffected() == Stamps && Ok;
        }
    }
    Ok = Report(qPrintable(QStringLiteral("clean-up of %1 deleted stamps").arg(Stamps)), OursCleanup, PlainCleanup, 2) && Ok;
    bench::Exec(Q, QStringLiteral("drop table bench_times"));
    MainConnection = nullptr;
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The import remembers its settings in the registry store: the bench's own.
    QTemporaryDir Home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.path()));
    QApplication App(argc, argv);
    const int Lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int Stamps = argc > 2 ? std::atoi(argv[2]) : 100000;
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        if (R.Icon == tiError)
            std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return 6;
    };
    InstallDialogLayer();
    DialogResponder = [](TdzTaskDialog& D, const QString&) {
        if (D.Instruction.contains(QStringLiteral("fehler"), Qt::CaseInsensitive))
            std::fprintf(stderr, "dialog: %s\n", qPrintable(D.Content));
        return (D.CommonButtons & cbYes) ? 6 : 1;
    };
    bool Ok = RunOn(TestDbKind::SQLite, Lines, Stamps, Home.path());
    if (!qEnvironmentVariableIsEmpty("KL_TEST_MYSQL"))
        Ok = RunOn(TestDbKind::MySQL, Lines, Stamps, Home.path()) && Ok;
    return Ok ? 0 : 1;
}
