// Fills KLReport's template list from a folder of 2,000 templates with 2,000
// rows of table reports, against a bare listing of the folder plus one select
// of the levels, on SQLite and (with KL_TEST_MYSQL) on MariaDB. Prints the
// ratio (target at most 2).
//
//   kl_reportlist_bench [rounds]

#include "reportgen/FormMainReport.h"
#include "BenchTimer.h"
#include "reportgen/KLFuncsReport.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "core/KLFuncsSession.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;
constexpr int Templates = 2000;

bool Run(const char* Name, TestDbKind Kind, const QString& Folder, int Rounds)
{
    TestDatabase Db(Kind);
    auto Conn = Db.Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    // The structure update is not run here, so the bench creates the one table it needs itself.
    ExecSQL(QStringLiteral("create table reports (report_nr varchar(38), reportname varchar(80), filename "
                           "varchar(255), securitylevel integer, storniert datetime, lastchange datetime)"),
            true);
    Conn->BeginTrans();
    // The levels run from 0 to 5 in turn. A user of level 3 may see four of each six: 333 full
    // sixes give 1332, the last two rows have levels 0 and 1, so 1334 templates are expected.
    for (int I = 0; I < Templates; ++I)
        ExecSQL(QStringLiteral("insert into reports (report_nr, reportname, filename, securitylevel) values (?, ?, ?, ?)"),
                true, nullptr, nullptr,
                {QStringLiteral("{%1}").arg(I), QStringLiteral("R%1.fr3").arg(I, 4, 10, QLatin1Char('0')),
                 QStringLiteral("R%1.fr3").arg(I, 4, 10, QLatin1Char('0')), I % 6});
    Conn->CommitTrans();

    TFrmMainReport Window;
    // Set once the window exists, so the fill uses these values whatever the window's constructor
    // did with them.
    ReportConnection = Conn.get();
    MainConnection = Conn.get();
    ReportFolder = Folder + u'/';
    // For this user the levels have to matter, since the bare count below leaves out everything
    // above 3.
    CurrentUserIsAdmin = false;
    CurrentUserSecurityLevel = 3;
    // Starts far above any real time, so the first round replaces it. The smallest time of all
    // rounds is kept, as the one least disturbed by other work.
    double Fill = 1e9, Bare = 1e9;
    int Shown = 0, Counted = 0;
    for (int R = 0; R < Rounds; ++R) {
        auto Start = Clock::now();
        Window.FillReportList();
        Fill = std::min(Fill, Seconds(Start));
        Shown = Window.lvReports->topLevelItemCount();

        Start = Clock::now();
        const QFileInfoList Files = QDir(Folder).entryInfoList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
        QHash<QString, int> Levels;
        // The names are put in lower case here and in the lookup, so a difference in case between
        // table and folder does not part a file from its row.
        if (auto DS = OpenSQL(QStringLiteral("select filename, securitylevel from reports where storniert is null"), true))
            for (DS->First(); !DS->Eof(); DS->Next())
                Levels[DS->FieldByName(QStringLiteral("filename"))->AsString().toLower()] =
                    DS->FieldByName(QStringLiteral("securitylevel"))->AsInteger();
        Counted = 0;
        // A file without a row gets level 0 from value() and is counted as visible.
        for (const QFileInfo& F : Files)
            Counted += Levels.value(F.fileName().toLower()) <= 3 ? 1 : 0;
        Bare = std::min(Bare, Seconds(Start));
    }
    MainConnection = nullptr;
    ReportConnection = nullptr;
    // Equal counts show that both sides did the same work; without that the ratio is not printed
    // and the run fails.
    if (Shown != Counted) {
        std::fprintf(stderr, "%s: the list shows %d templates, the listing counts %d\n", Name, Shown, Counted);
        return false;
    }
    std::printf("%-8s list of %d templates (%d shown): %.1f ms, bare listing and select %.1f ms, ratio %.2f "
                "(target <= 2)\n",
                Name, Templates, Shown, Fill * 1000, Bare * 1000, Fill / Bare);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // At least one round, also for 0 or text that is no number; without a round the start values
    // would be printed as times.
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A choice gets its default button and any other message gets 1, so no dialog waits for an
    // answer.
    TaskDialogHandler = [](const TTaskDialogRequest& R) { return R.IsChoice ? R.DefaultButton : 1; };
    QTemporaryDir Folder;
    for (int I = 0; I < Templates; ++I) {
        QFile F(Folder.filePath(QStringLiteral("R%1.fr3").arg(I, 4, 10, QLatin1Char('0'))));
        if (F.open(QIODevice::WriteOnly))
            F.write("<TfrxReport/>");
    }
    bool Ok = Run("SQLite", TestDbKind::SQLite, Folder.path(), Rounds);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL, Folder.path(), Rounds) && Ok;
    else
        std::printf("MariaDB  skipped (no KL_TEST_MYSQL)\n");
    return Ok ? 0 : 1;
}
