// The synchronisation of 100,000 changed time stamps with their projects:
// an SQLite client to the MariaDB server (KL_TEST_MYSQL) and back into a new
// client, each against a bulk copy of the same rows in the same run (a
// forward-only read, INSERTs of 500 rows each in one target transaction);
// and an idle second run against the two bare key scans it needs. Prints the
// times, the ratios (targets: at most 3 each way, idle at most 3) and the
// peak memory.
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

// Projects and stamps changed a minute ago, through bound INSERTs in one transaction.
void Fill(TADOConnection& C, int Stamps)
{
    QSqlDatabase Db = C.Database();
    Db.transaction();
    QSqlQuery P(Db), T(Db);
    P.prepare("insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, minutesneeded, lastchange) values (?, ?, ?, ?, 1, ?, ?)");
    T.prepare("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, comment, lastchange) values (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString Changed = QDateTime::currentDateTimeUtc().addSecs(-60).toString("yyyy-MM-dd HH:mm:ss");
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

// Table of From copied into To: a forward-only read, INSERTs of 500 rows each, one transaction.
void BulkCopy(TADOConnection& From, TADOConnection& To, const QString& Table, const QString& Where = {})
{
    QSqlQuery Read(From.Database());
    Read.setForwardOnly(true);
    Read.exec("select * from " + Table + (Where.isEmpty() ? QString() : " where " + Where));
    const QSqlRecord Rec = Read.record();
    QStringList Cols;
    for (int I = 0; I < Rec.count(); ++I)
        if (Rec.fieldName(I).compare("invoicenumber_live", Qt::CaseInsensitive) != 0)
            Cols << Rec.fieldName(I);
    QSqlDatabase Db = To.Database();
    Db.transaction();
    const QString Row = "(" + QStringList(QList<QString>(Cols.size(), "?")).join(",") + ")";
    QVariantList Values;
    int Rows = 0;
    auto Flush = [&] {
        if (Rows == 0)
            return;
        QSqlQuery W(Db);
        W.prepare("insert into " + Table + " (" + Cols.join(",") + ") values " + QStringList(QList<QString>(Rows, Row)).join(","));
        for (const QVariant& V : Values)
            W.addBindValue(V);
        if (!W.exec())
            std::fprintf(stderr, "bulk: %s\n", qPrintable(W.lastError().text()));
        Values.clear();
        Rows = 0;
    };
    while (Read.next()) {
        for (int I = 0; I < Cols.size(); ++I)
            Values << Read.value(Cols[I]);
        if (++Rows == 500)
            Flush();
    }
    Flush();
    Db.commit();
}

long PeakMemoryMB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss / 1024;
}

bool RunSync(TADOConnection& Client)
{
    MainConnection = &Client;
    CurrentDatabaseType = DatabaseTypeOfConnection(&Client);
    TKLSync S(Account);
    S.AutoSolveCollisions = false;   // an idle run still reaches the transfer
    return S.FindAllChanges(nullptr, 0) && S.DoSync(nullptr);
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
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.Buttons().empty() ? 1 : D.Buttons().front().Code; };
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
        Fill(*Client, Stamps);
        std::printf("%d stamps with 200 projects\n", Stamps);

        const double Up = Seconds([&] { if (!RunSync(*Client)) std::fprintf(stderr, "up: the run failed\n"); });
        const double BulkUp = Seconds([&] { BulkCopy(*Client, *BulkServer, "projects", "projectname like 'Projekt %'"); BulkCopy(*Client, *BulkServer, "times"); });
        std::printf("client -> server: sync %.2f s, bulk copy %.2f s, ratio %.2f (target <= 3); %s stamps on the server\n", Up, BulkUp,
                    Up / BulkUp, qPrintable(Text(*Server, "select count(*) from times")));

        const double Down = Seconds([&] { if (!RunSync(*Client2)) std::fprintf(stderr, "down: the run failed\n"); });
        const double BulkDown = Seconds([&] { BulkCopy(*Server, *BulkClient, "projects", "projectname like 'Projekt %'"); BulkCopy(*Server, *BulkClient, "times"); });
        std::printf("server -> client: sync %.2f s, bulk copy %.2f s, ratio %.2f (target <= 3); %s stamps on the client\n", Down,
                    BulkDown, Down / BulkDown, qPrintable(Text(*Client2, "select count(*) from times")));

        const double Idle = Seconds([&] { RunSync(*Client2); });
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
