// The project manager's printed project list of 5,000 projects (1,000 main
// projects of 200 clients, four sub-projects each, minutes and estimates on
// every one) to PDF through the report engine, against a plain QPainter loop
// that reads the same query and writes the same cells to QPdfWriter, in the
// same run, on SQLite and (when KL_TEST_MYSQL names a test server) on
// MariaDB. Prints both times (medians of 3), their ratio (at most 3 is the
// aim) and the rows.
//
//   kl_projectlist_bench
#include "projects/KLProjectPrint.h"
#include "BenchTimer.h"
#include "trees/KLProjectListReport.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsProduct.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "support/TestDatabases.h"

#include "BenchFill.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

// Compares the report engine with a plain paint loop on the same project list. FillProjects
// completes the generated projects with clients, estimates and minutes, so that the printed
// columns have content. Run then lets both sides query and write a PDF in three rounds, each
// side's clock covering its own query and output. Unlike a purely informative benchmark, it
// succeeds only if all 5,000 rows were painted and the median ratio is at most 3.
bool FillProjects(QSqlDatabase Db, const kl::bench::TBenchDatabase& Data)
{
    Db.transaction();
    QStringList Clients;
    QSqlQuery C(Db);
    C.prepare(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"));
    for (int i = 0; i < 200; ++i) {
        Clients << NewGUIDString();
        C.addBindValue(Clients.last());
        C.addBindValue(QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')));
        C.addBindValue(1000 + i);
        if (!kl::bench::Exec(C))
            return false;
    }
    // Every fifth project is a main project; its client goes to its sub-projects.
    QSqlQuery U(Db);
    // Selects by parent_project_nr, so one statement reaches every row that names the main project
    // as its parent.
    U.prepare(QStringLiteral("update projects set client_nr = ?, minutesestimated = ?, progress = ? where parent_project_nr = ?"));
    for (int i = 0; i < Data.Projects.size(); i += 5) {
        // i moves in steps of five, so i / 5 counts the main projects. Number 200 (i = 1000)
        // starts again with client 0, which gives each client five of the 1,000.
        U.addBindValue(Clients[(i / 5) % 200]);
        // As i is a multiple of five, i % 40 takes eight values from 0 to 35, hence estimates from
        // 0 to 2100 minutes: i = 45 gives 300. The progress below stays within 0 to 100.
        U.addBindValue(60 * (i % 40));
        U.addBindValue(i % 101);
        U.addBindValue(Data.Projects[i]);
        if (!kl::bench::Exec(U))
            return false;
    }
    QSqlQuery M(Db);
    // Replaces zero minutes with 135, that is 2 hours 15, so the column for needed time is not all
    // zeros.
    if (!kl::bench::Exec(M, QStringLiteral("update userprojects set minutesneeded = 135 where minutesneeded = 0")))
        return false;
    return Db.commit();
}

// The same rows and cells, painted.
double PaintLoop(QSqlDatabase Db, const QString& SQL, const QVariantList& Params, const QString& File, int& Rows)
{
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    // Has to be set before the query is executed. The rows are read once from first to last, so
    // the driver need not keep them for going back.
    Q.setForwardOnly(true);
    Q.prepare(SQL);
    for (const QVariant& V : Params)
        Q.addBindValue(V);
    if (!Q.exec())
        return -1;
    // Looks the columns up by name once; the loop then reads by position and saves a name search
    // per cell and row.
    const QSqlRecord Rec = Q.record();
    const int Name = Rec.indexOf(QStringLiteral("projectname")), Client = Rec.indexOf(QStringLiteral("clientname")),
              Main = Rec.indexOf(QStringLiteral("mainprojectname")), Progress = Rec.indexOf(QStringLiteral("progress")),
              State = Rec.indexOf(QStringLiteral("state")), Begin = Rec.indexOf(QStringLiteral("startdate")),
              End = Rec.indexOf(QStringLiteral("enddate")), Estimated = Rec.indexOf(QStringLiteral("minutesestimated")),
              Needed = Rec.indexOf(QStringLiteral("MinutesNeeded"));
    // Declared before the writer and the painter, so the file is destroyed last and is still there
    // for what they write.
    QFile F(File);
    F.open(QIODevice::WriteOnly);
    QPdfWriter Pdf(&F);
    Pdf.setResolution(1200);
    Pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPainter P(&Pdf);
    // Layout is in units of 1/96 inch, and Cm is 96 / 2.54 of them. S turns them into the writer's
    // 1200 dpi: 12.5 dots per unit, so a row of 19 units is 237.5 dots high.
    const double S = 1200.0 / 96, Cm = 37.7953;
    QFont Font(QStringLiteral("Liberation Sans"));
    Font.setPointSizeF(9);
    P.setFont(Font);
    // Landscape A4 is 21 cm high. With 1 cm left free above and 2 cm below, Bottom is about 718
    // units, and a page holds 35 rows when no heading takes space.
    const double Top = Cm, Bottom = 21 * Cm - 2 * Cm, X0 = Cm;
    // In the same order as Cells below. The widths add up to 25.6 cm, which with the left margin
    // ends at 26.6 of the 29.7 cm page width.
    const double Widths[] = {12.2 * Cm, 2.1 * Cm, 2.5 * Cm, 2.1 * Cm, 2.1 * Cm, 2.1 * Cm, 2.5 * Cm};
    double Y = Top;
    // Takes Y by reference and draws at its current value, so callers move Y on only after drawing
    // the whole line.
    auto Text = [&](double X, double W, const QString& T) {
        P.drawText(QRectF((X + 2) * S, (Y + 1) * S, (W - 4) * S, 18 * S), Qt::AlignLeft | Qt::TextWordWrap, T);
    };
    // Call it before drawing, with the full height of the line, so that no line is split across
    // pages. At Y = 705 a row of 19 would end at 724, past Bottom, and goes to the top of a new
    // page.
    auto Need = [&](double H) {
        if (Y + H > Bottom) {
            Pdf.newPage();
            Y = Top;
        }
    };
    QString LastClient, LastMain;
    Rows = 0;
    while (Q.next()) {
        // A heading appears when the name differs from the row before, so this relies on the query
        // returning the rows of one client together; a client that came back later would get a
        // second heading.
        if (Q.value(Client).toString() != LastClient) {
            LastClient = Q.value(Client).toString();
            Need(34);
            Text(X0, 400, LastClient);
            Y += 34;
        }
        if (Q.value(Main).toString() != LastMain) {
            LastMain = Q.value(Main).toString();
            Need(30);
            Text(X0, 400, LastMain);
            Y += 30;
        }
        Need(19);
        const QString Cells[] = {Q.value(Name).toString(),
                                 QString::number(Q.value(Progress).toInt()) + QStringLiteral("%"),
                                 GetProjectStateText(TProjectState(Q.value(State).toInt()), true),
                                 Q.value(Begin).toString(),
                                 Q.value(End).toString(),
                                 ProjectListHoursMinutes(Q.value(Estimated).toInt()),
                                 ProjectListHoursMinutes(Q.value(Needed).toInt())};
        double X = X0;
        // The 7 is the length of both Widths and Cells; a new column changes all three.
        for (int c = 0; c < 7; ++c) {
            Text(X, Widths[c], Cells[c]);
            X += Widths[c];
        }
        Y += 19;
        ++Rows;
    }
    // Finishes the PDF while the clock still runs. Left to the destructor, that work would come
    // after the time was taken.
    P.end();
    return Seconds(Start);
}

bool Run(const char* DbName, TestDbKind Kind)
{
    kl::bench::TBenchDatabase Data;
    if (!kl::bench::OpenFilledDatabase(DbName, Kind, 5000, 0, Data) || !FillProjects(Data.Conn->Database(), Data))
        return false;
    CurrentUserNr = Data.Users[0];
    CurrentUserIsAdmin = true;
    TProjectListPrint Print;
    Print.User_nr = Data.Users[0];
    QVariantList Params;
    // ProjectListSQL also fills Params. This pair serves the paint loop, while the engine's side
    // builds its own inside its clock.
    const QString SQL = ProjectListSQL(Print, Params);
    QTemporaryDir Dir;
    std::vector<double> Engine, Loop;
    int Rows = 0, Pages = 0;
    for (int Round = 0; Round < 3; ++Round) {
        const auto Start = Clock::now();
        QVariantList P;
        // The report gets only a plain pointer to this dataset. Being declared first, the dataset
        // outlives the report.
        auto Rows1 = DataOpenSQL(ProjectListSQL(Print, P), P);
        auto Report = CreateProjectListReport(nullptr, Print, ProjectListOptions(), Rows1.get());
        if (!ExportProjectListPdf(*Report, Dir.filePath(QStringLiteral("liste.pdf")), false)) {
            std::printf("%-8s the list was not written: %s\n", DbName, qPrintable(Report->Errors.join(u' ')));
            return false;
        }
        Engine.push_back(Seconds(Start));
        Pages = Report->PreparedPages() ? Report->PreparedPages()->Count() : 0;
        Loop.push_back(PaintLoop(Data.Conn->Database(), SQL, Params, Dir.filePath(QStringLiteral("loop.pdf")), Rows));
    }
    std::sort(Engine.begin(), Engine.end());
    std::sort(Loop.begin(), Loop.end());
    const double Ratio = Engine[1] / Loop[1];
    std::printf("%-8s %5d rows, %4d pages: project list %.3f s, QPainter loop %.3f s (medians of 3), ratio %.2f %s\n",
                DbName, Rows, Pages, Engine[1], Loop[1], Ratio, Ratio <= 3 ? "(ok, target <= 3)" : "(above 3)");
    MainConnection = nullptr;
    // Speed counts here: a ratio above 3 fails the run and, through main, sets exit code 1.
    return Rows == 5000 && Ratio <= 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    DialogResponder = [](TdzTaskDialog& D, const QString&) { return D.DefaultButtonCode() ? D.DefaultButtonCode() : 1; };
    bool Ok = Run("SQLite", TestDbKind::SQLite);
    if (TestDatabase::MySQLConfigured())
        Ok = Run("MariaDB", TestDbKind::MySQL) && Ok;
    else
        std::printf("MariaDB  skipped (KL_TEST_MYSQL is not set)\n");
    return Ok ? 0 : 1;
}
