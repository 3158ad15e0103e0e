// The client manager's search over 10,000 clients with 30,000 contacts,
// on SQLite and (when KL_TEST_MYSQL names a test server) on MariaDB. Each
// search is the window's own (search field and text, then its search
// button): by client name, by the contacts' city and by the contacts'
// person. Prints its time and the ratio to a forward-only QSqlQuery of the
// same statement reading every column of every row (target <= 3), and
// checks the number of clients found against a count in SQL.
//
//   kl_clientmanager_bench
#include "records/FormClientManager.h"
#include "BenchTimer.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

using kl::bench::BareRead;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// FillClients deals these out by index modulo 10, so the array must keep ten entries. They are
// turned into QString with fromUtf8 because of the umlaut in Köln.
const char* const Cities[10] = {"Bonn", "Köln", "Aachen", "Berlin", "Essen", "Mainz", "Trier", "Siegen", "Kassel", "Ulm"};

// Stops at the first insert that fails and returns false before the commit. On success there are
// 10,000 clients with three contacts each. Neither insert sets storniert, so it stays null unless
// the schema gives it a default, and CountClients counts only rows where it is null.
bool FillClients(QSqlDatabase Db)
{
    Db.transaction();
    QSqlQuery C(Db), K(Db);
    C.prepare(QStringLiteral("insert into clients (client_nr, clientname, clientid, active, info) values (?, ?, ?, ?, ?)"));
    K.prepare(QStringLiteral("insert into contacts (contact_nr, client_nr, contacttype, name, description, address1, zip, "
                             "city, country, phone1, email1) values (?, ?, ?, ?, ?, ?, ?, ?, 'Deutschland', ?, ?)"));
    for (int i = 0; i < 10000; ++i) {
        const QString Nr = NewGUIDString();
        C.addBindValue(Nr);
        // Padding to five digits makes the name search selective: "Kunde 01" matches clients 1000
        // to 1999, which is 1,000 hits. Without it the text would match nothing.
        C.addBindValue(QStringLiteral("Kunde %1 GmbH").arg(i, 5, 10, QLatin1Char('0')));
        C.addBindValue(10000 + i);
        // Every ninth client, starting with client 0, is inactive. CountClients does not look at
        // this column, so the window has to list inactive clients too for the numbers to agree.
        C.addBindValue(i % 9 ? 1 : 0);
        C.addBindValue(QStringLiteral("Info %1").arg(i));
        if (!kl::bench::Exec(C))
            return false;
        for (int c = 0; c < 3; ++c) {
            K.addBindValue(NewGUIDString());
            K.addBindValue(Nr);
            K.addBindValue(c == 0 ? 0 : 4);
            // The first contact of a client has a description and no person; the other two have a
            // person. "Person 12" is found for clients 12, 120 to 129 and 1200 to 1299, so 111
            // clients with two matching contacts each.
            K.addBindValue(c == 0 ? QString() : QStringLiteral("Person %1-%2").arg(i).arg(c));
            K.addBindValue(c == 0 ? QStringLiteral("Zentrale") : QString());
            K.addBindValue(QStringLiteral("Weg %1").arg(c + 1));
            K.addBindValue(QStringLiteral("%1").arg(10000 + i % 89999));
            // The shift by c gives the three contacts of a client three different cities. Bonn
            // falls to clients whose number ends in 0, 9 or 8, so 3,000 clients match, each
            // through one contact.
            K.addBindValue(QString::fromUtf8(Cities[(i + c) % 10]));
            K.addBindValue(QStringLiteral("0228 %1").arg(i));
            K.addBindValue(QStringLiteral("k%1@example.org").arg(i));
            if (!kl::bench::Exec(K))
                return false;
        }
    }
    return Db.commit();
}

// Condition is pasted into the statement and must hold exactly one placeholder, to which Value is
// bound. The join repeats a client for each contact, hence count(distinct). The contacts'
// storniert test sits in the join so that clients without a valid contact still count in a search
// by name. Returns -1 when the query fails.
int CountClients(QSqlDatabase Db, const QString& Condition, const QString& Value)
{
    QSqlQuery Q(Db);
    Q.prepare(QStringLiteral("select count(distinct c.client_nr) from clients c left join contacts ct on ct.client_nr = "
                             "c.client_nr and ct.storniert is null where c.storniert is null and ")
              + Condition);
    Q.addBindValue(Value);
    return Q.exec() && Q.next() ? Q.value(0).toInt() : -1;
}

// The result tells whether setup worked and each search found the expected number of clients. The
// time ratio is only printed and does not affect it.
bool Run(const char* Name, TestDbKind Kind)
{
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(Name, Kind, 5, 0, Data))
        return false;
    QSqlDatabase Db = Data.Conn->Database();
    if (!FillClients(Db))
        return false;
    CurrentUserNr = Data.Users[0];
    CurrentUserIsAdmin = true;

    struct TSearch {
        const char* Caption;
        int Field;
        const char* Text;
        const char* Condition;
    };
    // Field is the index set in the window's cbFilter, and Condition is the matching SQL for
    // CountClients; the two must name the same column.
    const TSearch Searches[] = {
        {"name", 0, "Kunde 01", "c.clientname like ?"},
        {"city", 3, "Bonn", "ct.city like ?"},
        {"person", 1, "Person 12", "ct.name like ?"},
    };
    bool Right = true;
    TfrmClientmanager F;
    F.cbState->setCurrentIndex(0);
    for (const TSearch& S : Searches) {
        std::vector<double> Window, Bare;
        int Rows = 0;
        for (int Round = 0; Round < 3; ++Round) {
            F.cbFilter->setCurrentIndex(S.Field);
            F.edFiltertext->SetSearchtext(QString::fromUtf8(S.Text));
            // Setting the field and the text stays outside the timing; only the click is measured.
            const auto Start = Clock::now();
            F.SearchClick();
            Window.push_back(Seconds(Start));
            QString SQL;
            QVariantList Params;
            // Taken while the filter of this round is still set, so the bare read runs the
            // statement of the very same search.
            F.vtvClients->BuildSQL(SQL, Params);
            Bare.push_back(BareRead(Db, SQL, Params, Rows));
        }
        // Sorting three values puts the median at index 1, which is what gets printed.
        std::sort(Window.begin(), Window.end());
        std::sort(Bare.begin(), Bare.end());
        const int Expected = CountClients(Db, QString::fromLatin1(S.Condition),
                                          QLatin1Char('%') + QString::fromUtf8(S.Text) + QLatin1Char('%'));
        const int Found = F.vtvClients->Count();
        // Expected > 0 rejects both a failed count (-1) and a search that matches nothing, where 0
        // == 0 would prove nothing.
        const bool Ok = Found == Expected && Expected > 0;
        Right = Right && Ok;
        std::printf("%-8s search by %-6s: %5d clients (%5d rows): window %.3f s, bare %.3f s (medians of 3), "
                    "ratio %.2f (target <= 3)%s\n",
                    Name, S.Caption, Found, Rows, Window[1], Bare[1], Window[1] / Bare[1], Ok ? "" : " WRONG");
    }
    // The connection goes away with Data at the return, so the global pointer is cleared first.
    MainConnection = nullptr;
    return Right;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come before it. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    // Run stands left of && so that MariaDB is still measured after a failure on SQLite.
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
