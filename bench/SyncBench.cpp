// The synchronisation of 100,000 changed time stamps with their projects:
// an SQLite client to the MariaDB server (KL_TEST_MYSQL) and back into a new
// client, each against a bulk copy of the same rows in the same run (a
// forward-only read, INSERTs of 500 rows each in one target transaction, or
// one prepared INSERT per row where that is faster);
// and an idle second run against the two bare key scans it needs: its
// scan since the mark finds nothing, its one range question is answered
// with "Letzte 7 Tage", it compares every stamp of both sides, transfers
// nothing and ends as a run that moved nothing. Prints the times, the ratios (targets:
// at most 3 each way, idle at most 3) and the peak memory after each phase.
//
//   kl_sync_bench [stamps]

#include "sync/KLSyncUnit.h"

#include "support/CoreFixtures.h"

#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& F)
{
    const auto Start = Clock::now();
    F();
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

const QString User = QStringLiteral("{7A000000-0000-4000-8000-000000000001}");
const QString Account = QStringLiteral("{7B000000-0000-4000-8000-00000000000A}");

void Exec(TADOConnection& C, const QString& SQL, const QVariantList& P = {})
{
    C.Execute(SQL, P);
}

QString Text(TADOConnection& C, const QString& SQL)
{
    QSqlQuery Q(C.Database());
    Q.exec(SQL);
    return Q.next() ? Q.value(0).toString() : QString();
}

void MakeAccount(TADOConnection& C, const QString& ServerNr, const QString& ClientNr, const QString& ServerConnection)
{
    Exec(C, "delete from syncclients");
    Exec(C, "delete from users where user_nr = ?", {User});
    Exec(C, "insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'BENCH', 'B', 'Bench', 1, 0)", {User});
    Exec(C, "insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, isactive, params) values (?, ?, ?, ?, 1, ?)",
         {Account, ServerNr, ClientNr, User,
          QStringLiteral("[]\r\nSyncMode=1\r\nSyncRange=0\r\nCollisionMode=0\r\n[Database]\r\nconnectionstring=") + ServerConnection + "\r\n"});
}

// Projects and stamps changed two hours ago (before every mark of the
// bench's runs, within the last seven days), through bound INSERTs in one
// transaction.
void Fill(TADOConnection& C, int Stamps)
{
    QSqlDatabase Db = C.Database();
    Db.transaction();
    QSqlQuery P(Db), T(Db);
    P.prepare("insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, minutesneeded, lastchange) values (?, ?, ?, ?, 1, ?, ?)");
    T.prepare("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, comment, lastchange) values (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString Changed = QDateTime::currentDateTimeUtc().addSecs(-7200).toString("yyyy-MM-dd HH:mm:ss");
    const int Projects = 200;
    QStringList Keys;
    for (int I = 0; I < Projects; ++I) {
        Keys << NewGUIDString();
        P.addBindValue(Keys.back());
        P.addBindValue(Keys.back());
        P.addBindValue(QStringLiteral("Projekt %1").arg(I));
        P.addBindValue(User);
        int Minutes = 0;
        for (int S = I; S < Stamps; S += Projects)
            Minutes += 15 + S % 60;
        P.addBindValue(Minutes);
        P.addBindValue(Changed);
        P.exec();
    }
    const QDateTime Day(QDate(2026, 1, 5), QTime(8, 0));
    for (int S = 0; S < Stamps; ++S) {
        const QDateTime From = Day.addSecs(qint64(S) * 3600);
        T.addBindValue(NewGUIDString());
        T.addBindValue(Keys[S % Projects]);
        T.addBindValue(User);
        T.addBindValue(From.toString("yyyy-MM-dd HH:mm:ss"));
        T.addBindValue(From.addSecs((15 + S % 60) * 60).toString("yyyy-MM-dd HH:mm:ss"));
        T.addBindValue(15 + S % 60);
        T.addBindValue(QStringLiteral("Stempel %1 äöü").arg(S));
        T.addBindValue(Changed);
        if (!T.exec())
            std::fprintf(stderr, "fill: %s\n", qPrintable(T.lastError().text()));
    }
    Db.commit();
}

// Table of From copied into To: a forward-only read, INSERTs of Rows rows
// each (one prepared INSERT run for each row when 1), one transaction.
void BulkCopy(TADOConnection& From, TADOConnection& To, const QString& Table, const QString& Where = {}, int RowsPerInsert = 500)
{
    QSqlQuery Read(From.Database());
    Read.setForwardOnly(true);
    Read.exec("select * from " + Table + (Where.isEmpty() ? QString() : " where " + Where));
    const QSqlRecord Rec = Read.record();
    QStringList Cols;
    QList<int> Index;   // read by position: a read by name looks the name up each time
    for (int I = 0; I < Rec.count(); ++I)
        if (Rec.fieldName(I).compare("invoicenumber_live", Qt::CaseInsensitive) != 0) {
            Cols << Rec.fieldName(I);
            Index << I;
        }
    QSqlDatabase Db = To.Database();
    Db.transaction();
    const QString Row = "(" + QStringList(QList<QString>(Cols.size(), "?")).join(",") + ")";
    const QString Insert = "insert into " + Table + " (" + Cols.join(",") + ") values ";
    QSqlQuery One(Db);
    if (RowsPerInsert == 1)
        One.prepare(Insert + Row);
    QVariantList Values;
    int Rows = 0;
    auto Flush = [&] {
        if (Rows == 0)
            return;
        QSqlQuery Many(Db);
        QSqlQuery& W = RowsPerInsert == 1 ? One : Many;
        if (RowsPerInsert != 1)
            W.prepare(Insert + QStringList(QList<QString>(Rows, Row)).join(","));
        for (int I = 0; I < Values.size(); ++I)
            W.bindValue(I, Values[I]);
        if (!W.exec())
            std::fprintf(stderr, "bulk: %s\n", qPrintable(W.lastError().text()));
        Values.clear();
        Rows = 0;
    };
    while (Read.next()) {
        for (int I : Index)
            Values << Read.value(I);
        if (++Rows == RowsPerInsert)
            Flush();
    }
    Flush();
    Db.commit();
}

// The bench's projects and stamps of From copied into To by both kinds of
// bulk copy, To emptied of them before each; the faster one's seconds.
// Qt's SQLite driver binds the values of a statement at a cost that grows
// with their number: INSERTs of many rows are slow there.
double BulkSeconds(TADOConnection& From, TADOConnection& To, const char* Direction)
{
    double Best = 0;
    for (const int RowsPerInsert : {500, 1}) {
        Exec(To, "delete from times");
        Exec(To, "delete from projects where projectname like 'Projekt %'");
        const double T = Seconds([&] {
            BulkCopy(From, To, "projects", "projectname like 'Projekt %'", RowsPerInsert);
            BulkCopy(From, To, "times", QString(), RowsPerInsert);
        });
        std::printf("%s: bulk copy, %d row(s) per INSERT: %.2f s\n", Direction, RowsPerInsert, T);
        Best = Best == 0 ? T : std::min(Best, T);
    }
    return Best;
}

long PeakMemoryMB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss / 1024;
}

// The closing message of the last run, the range questions it asked and
// the rows its first scan found on the client and on the server.
QString LastMessage;
int RangeQuestions = 0, FoundClient = 0, FoundServer = 0;

// The code of the range question's "Abbruch"; 0 for any other dialog.
int RangeCancelCode(const TdzTaskDialog& D)
{
    for (const auto& B : D.Buttons())
        if (B.Caption == QLatin1String("Abbruch"))
            return B.Code;
    return 0;
}

// Answers as a user would: the range question with "Letzte 7 Tage" (every
// stamp of the bench is compared again); should it come again, "Abbruch";
// every other message with its first button.
int Respond(TdzTaskDialog& D)
{
    if (const int Stop = RangeCancelCode(D)) {
        const QLatin1String Wanted = ++RangeQuestions == 1 ? QLatin1String("Letzte 7 Tage") : QLatin1String("Abbruch");
        for (const auto& B : D.Buttons())
            if (B.Caption == Wanted)
                return B.Code;
        return Stop;
    }
    if (D.Instruction == QLatin1String("Synchronisation"))
        LastMessage = D.Content;
    return D.Buttons().empty() ? 1 : D.Buttons().front().Code;
}

bool RunSync(TADOConnection& Client)
{
    MainConnection = &Client;
    CurrentDatabaseType = DatabaseTypeOfConnection(&Client);
    LastMessage.clear();
    RangeQuestions = 0;
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return Respond(D); };
    TKLSync S(Account);
    // Rows of the same second on both sides reach the transfer, which finds nothing to do.
    S.AutoSolveCollisions = false;
    if (!S.FindAllChanges(nullptr, 0))
        return false;
    FoundClient = SyncItemCount(S.cdsSyncItemsClient);
    FoundServer = SyncItemCount(S.cdsSyncItemsServer);
    return S.DoSync(nullptr);
}

QString OneLine(QString T)
{
    return T.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Stamps = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (!TestDatabase::MySQLConfigured()) {
        std::fprintf(stderr, "KL_TEST_MYSQL names no MariaDB server\n");
        return 1;
    }
    QTemporaryDir Dir;
    GlobalConfigFileName = Dir.filePath("Kelvo.ini");
    TKLSync::InhibitBusAddress = QStringLiteral("unix:path=/nonexistent-kl-bus");
    InstallDialogLayer();
    CurrentUserNr = User;
    CurrentUserName = QStringLiteral("BENCH");
    try {
        const auto& Recipe = kl::test::PatchedDatabaseRecipe();
        auto ClientDb = TestDatabase::CloneOf(TestDbKind::SQLite, Recipe);
        auto ServerDb = TestDatabase::CloneOf(TestDbKind::MySQL, Recipe);
        auto BulkServerDb = TestDatabase::CloneOf(TestDbKind::MySQL, Recipe);
        auto Client2Db = TestDatabase::CloneOf(TestDbKind::SQLite, Recipe);
        auto BulkClientDb = TestDatabase::CloneOf(TestDbKind::SQLite, Recipe);
        auto Client = ClientDb->Connect(), Server = ServerDb->Connect(), BulkServer = BulkServerDb->Connect();
        auto Client2 = Client2Db->Connect(), BulkClient = BulkClientDb->Connect();
        const QString ServerNr = Text(*Server, "select database_nr from system");
        // Both clients hold the server's built-in rows and system row key, as an activated client does.
        for (TADOConnection* C : {Client.get(), Client2.get()}) {
            Exec(*C, "update system set system_nr = ?", {Text(*Server, "select system_nr from system")});
            MakeAccount(*C, ServerNr, Text(*C, "select database_nr from system"), ServerDb->ConnectionString());
        }
        MakeAccount(*Server, ServerNr, Text(*Client, "select database_nr from system"), ServerDb->ConnectionString());
        for (TADOConnection* C : {BulkServer.get(), BulkClient.get()})   // the stamps' user
            MakeAccount(*C, ServerNr, QString(), ServerDb->ConnectionString());
        // Same built-in rows on every side: the server's.
        for (TADOConnection* C : {Client.get(), Client2.get()})
            for (const char* T : {"todocategory", "projecttypes", "textphrases", "itemcategory", "itemunits", "reportgroups", "reports"}) {
                Exec(*C, QStringLiteral("delete from %1").arg(T));
                BulkCopy(*Server, *C, T);
            }
        // Every row so far changed long ago: a second run since its mark finds nothing.
        for (TADOConnection* C : {Client.get(), Client2.get(), Server.get()})
            for (const QString& T : C->GetTableNames())
                if (C->GetFieldNames(T).contains(QStringLiteral("lastchange"), Qt::CaseInsensitive))
                    Exec(*C, "update " + T + " set lastchange = '2000-01-01 00:00:00'");
        Fill(*Client, Stamps);
        std::printf("%d stamps with 200 projects\n", Stamps);
        std::printf("peak memory after the %s: %ld MB\n", "fill", PeakMemoryMB());

        const double Up = Seconds([&] { if (!RunSync(*Client)) std::fprintf(stderr, "up: the run failed\n"); });
        std::printf("client -> server: %s\n", qPrintable(OneLine(LastMessage)));
        std::printf("peak memory after the %s: %ld MB\n", "client -> server sync", PeakMemoryMB());
        const double BulkUp = BulkSeconds(*Client, *BulkServer, "client -> server");
        std::printf("peak memory after the %s: %ld MB\n", "client -> server bulk copies", PeakMemoryMB());
        std::printf("client -> server: sync %.2f s, bulk copy %.2f s, ratio %.2f (target <= 3); %s stamps on the server\n", Up, BulkUp,
                    Up / BulkUp, qPrintable(Text(*Server, "select count(*) from times")));

        const double Down = Seconds([&] { if (!RunSync(*Client2)) std::fprintf(stderr, "down: the run failed\n"); });
        std::printf("server -> client: %s\n", qPrintable(OneLine(LastMessage)));
        std::printf("peak memory after the %s: %ld MB\n", "server -> client sync", PeakMemoryMB());
        const double BulkDown = BulkSeconds(*Server, *BulkClient, "server -> client");
        std::printf("peak memory after the %s: %ld MB\n", "server -> client bulk copies", PeakMemoryMB());
        std::printf("server -> client: sync %.2f s, bulk copy %.2f s, ratio %.2f (target <= 3); %s stamps on the client\n", Down,
                    BulkDown, Down / BulkDown, qPrintable(Text(*Client2, "select count(*) from times")));

        const double Idle = Seconds([&] { if (!RunSync(*Client2)) std::fprintf(stderr, "idle: the run failed\n"); });
        std::printf("idle run: first scan %d client / %d server rows, %d range question(s) answered; %s\n", FoundClient, FoundServer,
                    RangeQuestions, qPrintable(OneLine(LastMessage)));
        const double Scans = Seconds([&] {
            for (TADOConnection* C : {Client2.get(), Server.get()}) {
                QSqlQuery Q(C->Database());
                Q.setForwardOnly(true);
                Q.exec("select times_nr, lastchange, project_nr from times");
                while (Q.next()) {
                }
            }
        });
        std::printf("idle second run %.2f s, two bare key scans %.2f s, ratio %.2f (target <= 3)\n", Idle, Scans, Idle / Scans);
        std::printf("peak memory %ld MB\n", PeakMemoryMB());
        MainConnection = nullptr;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}
