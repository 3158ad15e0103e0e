// The synchronisation through the web server: 10,000 changed time stamps
// (with their 200 projects) sent from an SQLite client through the web
// server's stand-in to the MariaDB server (KL_TEST_MYSQL), and fetched back
// into a new client; each against the same number of bare requests of the
// REST client in the same run (a get and a post per row up, a get per row
// down). The bare requests run right before and right after the run and
// their mean is the measure, so that a busy machine or a database still
// writing out the previous step weighs on both sides alike. Prints the
// times, the ratios (target: at most 1.5 each way), the requests per row
// and the load average.
//
//   kl_syncweb_bench [stamps]

#include "sync/KLSyncUnit.h"

#include "support/CoreFixtures.h"
#include "support/RESTStandIn.h"

#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLClassesREST.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace kl;
using kl::test::RESTStandIn;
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

QString Text(TADOConnection& C, const QString& SQL)
{
    QSqlQuery Q(C.Database());
    Q.exec(SQL);
    return Q.next() ? Q.value(0).toString() : QString();
}

void MakeAccount(TADOConnection& C, const QString& ServerNr, const QString& ClientNr, const RESTStandIn& Web)
{
    C.Execute("delete from syncclients");
    C.Execute("delete from users where user_nr = ?", {User});
    C.Execute("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'BENCH', 'B', 'Bench', 1, 0)", {User});
    C.Execute("insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, isactive, params) values (?, ?, ?, ?, 1, ?)",
              {Account, ServerNr, ClientNr, User,
               QStringLiteral("[]\r\nSyncMode=2\r\nSyncRange=0\r\n[Webserver]\r\nWebserverUrl=%1\r\nWebserverPort=%2\r\nWebserverCompress=0\r\n")
                   .arg(Web.Address()).arg(Web.Port())});
}

// Projects and stamps changed now.
void Fill(TADOConnection& C, int Stamps)
{
    QSqlDatabase Db = C.Database();
    Db.transaction();
    QSqlQuery P(Db), T(Db);
    P.prepare("insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, minutesneeded, lastchange) values (?, ?, ?, ?, 1, ?, ?)");
    T.prepare("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, comment, lastchange) values (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString Changed = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss");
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
        T.exec();
    }
    Db.commit();
}

QString LoadAverage()
{
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) ? QString::fromLatin1(F.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

bool RunSync(TADOConnection& Client)
{
    MainConnection = &Client;
    CurrentDatabaseType = DatabaseTypeOfConnection(&Client);
    TKLSync S(Account);
    return S.FindAllChanges(nullptr, 0) && S.DoSync(nullptr);
}

// The bare requests: per stamp of Client a get and, with Post, a post of
// the entity read from a forward-only query, through Web.
void BareRequests(TADOConnection& Client, const RESTStandIn& Web, bool Post)
{
    RESTHTTPClient = std::make_unique<TKLRESTHTTPClient>();
    RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
    RESTBaseURL = QStringLiteral("%1:%2/").arg(Web.Address()).arg(Web.Port());
    TADODataSet D;
    D.SetConnection(&Client);
    D.SetCommandText("select * from times");
    D.Open();
    for (; !D.Eof(); D.Next()) {
        TKLObjectTimestamp O;
        bool Reading = false;
        const QString Key = D.FieldByName("times_nr")->AsString();
        RESTClientGet(O, Reading, Key);
        if (Post) {
            O.ReadFromDataset(&D, 0, false);
            RESTClientUpdate(O, Key);
        }
    }
    RESTHTTPClient.reset();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Stamps = argc > 1 ? std::atoi(argv[1]) : 10000;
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
        auto Client2Db = TestDatabase::CloneOf(TestDbKind::SQLite, Recipe);
        auto ServerDb = TestDatabase::CloneOf(TestDbKind::MySQL, Recipe);
        auto BareDb = TestDatabase::CloneOf(TestDbKind::MySQL, Recipe);
        auto BareAfterDb = TestDatabase::CloneOf(TestDbKind::MySQL, Recipe);
        auto Client = ClientDb->Connect(), Client2 = Client2Db->Connect(), Server = ServerDb->Connect();
        RESTStandIn Web(ServerDb->ConnectionString()), BareWeb(BareDb->ConnectionString()), BareAfterWeb(BareAfterDb->ConnectionString());
        const QString ServerNr = Text(*Server, "select database_nr from system");
        for (TADOConnection* C : {Client.get(), Client2.get()}) {
            C->Execute("update system set system_nr = ?", {Text(*Server, "select system_nr from system")});
            MakeAccount(*C, ServerNr, Text(*C, "select database_nr from system"), Web);
        }
        MakeAccount(*Server, ServerNr, Text(*Client, "select database_nr from system"), Web);
        // The built-in rows of the databases settled first: the runs measured
        // move the changed rows alone.
        for (TADOConnection* C : {Client.get(), Client2.get()})
            if (!RunSync(*C))
                std::fprintf(stderr, "the first run failed\n");
        Fill(*Client, Stamps);
        const int Rows = Stamps + 200;
        std::printf("%d stamps with 200 projects; load average %s\n", Stamps, qPrintable(LoadAverage()));

        // Up: the bare requests write into empty databases of their own, as the run does.
        const double BareUpBefore = Seconds([&] { BareRequests(*Client, BareWeb, true); });
        Web.ClearSeen();
        const double Up = Seconds([&] { if (!RunSync(*Client)) std::fprintf(stderr, "up: the run failed\n"); });
        const int UpRequests = Web.Requests();
        const double BareUpAfter = Seconds([&] { BareRequests(*Client, BareAfterWeb, true); });
        const double BareUp = (BareUpBefore + BareUpAfter) / 2;
        std::printf("client -> server: sync %.2f s, %d bare get+post %.2f s (%.2f before, %.2f after), ratio %.2f (target <= 1.5); "
                    "%.2f requests per row; %s stamps on the server\n",
                    Up, Stamps, BareUp, BareUpBefore, BareUpAfter, Up / BareUp, double(UpRequests) / Rows,
                    qPrintable(Text(*Server, "select count(*) from times")));

        const double BareDownBefore = Seconds([&] { BareRequests(*Client, Web, false); });
        Web.ClearSeen();
        const double Down = Seconds([&] { if (!RunSync(*Client2)) std::fprintf(stderr, "down: the run failed\n"); });
        const int DownRequests = Web.Requests();
        const double BareDownAfter = Seconds([&] { BareRequests(*Client, Web, false); });
        const double BareDown = (BareDownBefore + BareDownAfter) / 2;
        std::printf("server -> client: sync %.2f s, %d bare get %.2f s (%.2f before, %.2f after), ratio %.2f (target <= 1.5); "
                    "%.2f requests per row; %s stamps on the client\n",
                    Down, Stamps, BareDown, BareDownBefore, BareDownAfter, Down / BareDown, double(DownRequests) / Rows,
                    qPrintable(Text(*Client2, "select count(*) from times")));
        std::printf("load average %s\n", qPrintable(LoadAverage()));
        MainConnection = nullptr;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}
