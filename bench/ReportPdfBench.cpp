// A list report to PDF through the report engine against a plain QPainter
// loop that writes the same cells to QPdfWriter, in the same run: 1,000 and
// 10,000 rows, six memos per row, a group per 50 rows with sums, "x / y" in
// the page footer. Prints both times, their ratio (at most 3 is the aim) and
// the peak memory.
//
//   kl_report_bench [rows...]

#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace kl;

namespace {

const int Columns = 6;
// Widths in pixels of 96 per inch, 680 in all. The sum memo at 400 with a width of 280 ends at the
// same right edge.
const double ColWidth[Columns] = {60, 230, 90, 90, 100, 110};

// The text depends on row and column alone, so both ways write identical cells. The day is 1 + Row
// % 28 and stays between 01 and 28; the minutes of the last column run from 30 to 119.
QString Cell(int Row, int Col)
{
    switch (Col) {
    case 0: return QString::number(Row + 1);
    case 1: return QStringLiteral("Besprechung Nr. %1 mit Kunde Müller").arg(Row);
    case 2: return QStringLiteral("Projekt %1").arg(Row % 17);
    case 3: return QStringLiteral("Anna Beispiel");
    case 4: return QStringLiteral("%1.03.2024").arg(1 + Row % 28, 2, 10, QChar(u'0'));
    default: return QString::number(30 + Row % 90);
    }
}

// The highest memory use since the process started, in kilobytes on Linux. It never falls, so a
// difference of two calls shows only growth beyond the earlier peak.
long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Returns the seconds for filling the data, building, preparing and exporting the report, or -1 on
// failure. Pages is set only on success.
double RunEngine(int Rows, const QString& File, int& Pages)
{
    const auto start = std::chrono::steady_clock::now();
    // Declared before the report, which is given its address, and so destroyed after it. The
    // values of each row have to be added in the order of these names.
    TfrxMemoryDataSource data({QStringLiteral("nr"), QStringLiteral("text"), QStringLiteral("project"),
                               QStringLiteral("user"), QStringLiteral("day"), QStringLiteral("minutes"),
                               QStringLiteral("grp")});
    for (int r = 0; r < Rows; ++r) {
        std::vector<TfrxValue> row;
        for (int c = 0; c < Columns - 1; ++c) row.push_back(TfrxValue::Str(Cell(r, c)));
        // The same formula as the last column of Cell, but as a number, for SUM to add up.
        row.push_back(TfrxValue::Int(30 + r % 90));
        row.push_back(TfrxValue::Int(r / 50));
        data.AddRow(std::move(row));
    }
    TfrxReport report;
    report.AddDataSet(QStringLiteral("sqlquery"), &data);
    TfrxReportPage* page = report.AddPage(QStringLiteral("Page1"));
    // The page takes over the band and a plain pointer comes back. It stays valid while more bands
    // are added, because the list moves the owning pointers and not the bands.
    auto band = [&](std::unique_ptr<TfrxBand> b, const QString& name, double top, double h) {
        b->Name = name;
        b->Top = top;
        b->Height = h;
        b->Parent = page;
        page->Bands.push_back(std::move(b));
        return page->Bands.back().get();
    };
    auto* gh = static_cast<TfrxGroupHeader*>(band(std::make_unique<TfrxGroupHeader>(), QStringLiteral("GroupHeader1"), 10, 22));
    gh->Condition = QStringLiteral("<sqlquery.\"grp\">");
    auto* ghm = gh->Add<TfrxMemoView>(QStringLiteral("memGroup"));
    ghm->Text = QStringLiteral("Gruppe [<sqlquery.\"grp\">]");
    ghm->Width = 300; ghm->Height = 20;
    auto* md = static_cast<TfrxDataBand*>(band(std::make_unique<TfrxDataBand>(btMasterData), QStringLiteral("MasterData"), 20, 21));
    md->DataSet = report.FindDataSet(QStringLiteral("sqlquery"));
    md->Stretched = true;
    // In the order of Cell's columns and of ColWidth, since one index serves all three.
    const char* fields[Columns] = {"nr", "text", "project", "user", "day", "minutes"};
    double left = 0;
    for (int c = 0; c < Columns; ++c) {
        auto* m = md->Add<TfrxMemoView>(QStringLiteral("memCol%1").arg(c));
        m->Text = QStringLiteral("[sqlquery.\"%1\"]").arg(QLatin1String(fields[c]));
        m->Left = left; m->Width = ColWidth[c]; m->Height = 20;
        m->StretchMode = smActualHeight;
        left += ColWidth[c];
    }
    auto* gf = band(std::make_unique<TfrxBand>(btGroupFooter), QStringLiteral("GroupFooter1"), 30, 22);
    auto* sum = gf->Add<TfrxMemoView>(QStringLiteral("memSum"));
    // MasterData is the name given to the data band above; renaming the band means changing this
    // expression too.
    sum->Text = QStringLiteral("Summe: [SUM(<sqlquery.\"minutes\">,MasterData,1)]");
    sum->Left = 400; sum->Width = 280; sum->Height = 20; sum->HAlign = haRight;
    auto* footer = band(std::make_unique<TfrxBand>(btPageFooter), QStringLiteral("footer"), 40, 16);
    auto* pg = footer->Add<TfrxMemoView>(QStringLiteral("lbFooterCenter"));
    // The total is not known until the last page has been laid out, so the engine cannot finish
    // this text while it makes the page.
    pg->Text = QStringLiteral("[Page#] / [TotalPages#]");
    pg->Left = 300; pg->Width = 100; pg->Height = 16;
    if (!report.PrepareReport()) {
        std::fprintf(stderr, "prepare failed: %s\n", qPrintable(report.Errors.join(u'\n')));
        return -1;
    }
    TfrxPDFExport pdf;
    pdf.FileName = File;
    if (!pdf.Export(report)) return -1;
    Pages = report.PreparedPages()->Count();
    return Seconds(start);
}

// The same cells at the same places, without a report: rows per page fixed.
double RunLoop(int Rows, const QString& File, int Pages)
{
    const auto start = std::chrono::steady_clock::now();
    QFile file(File);
    file.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&file);
    pdf.setResolution(1200);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&pdf);
    // Positions are reckoned in 96 per inch and drawn in 1200 per inch: one pixel is 12.5 units.
    const double s = 1200.0 / 96;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    p.setFont(font);
    // 3.77953 pixels make a millimetre. With margins of 10 mm and 16 pixels for the footer, the
    // rows run from about 38 to 1069, a height of 1031.
    const double top = 10 * 3.77953, bottom = 297 * 3.77953 - 10 * 3.77953 - 16, x0 = 10 * 3.77953;
    double y = top;
    int page = 1, sum = 0;
    auto text = [&](double x, double yy, double w, const QString& t, int flags = Qt::AlignLeft) {
        p.drawText(QRectF((x + 2) * s, (yy + 1) * s, (w - 4) * s, 18 * s), flags | Qt::TextWordWrap, t);
    };
    auto endPage = [&] { text(x0 + 300, bottom, 100, QStringLiteral("%1 / %2").arg(page).arg(Pages)); };
    // To be called before anything of height h is drawn. The footer is written first, while page
    // still holds the number of the page being left; y then starts again at the top.
    auto need = [&](double h) {
        if (y + h > bottom) { endPage(); pdf.newPage(); ++page; y = top; }
    };
    for (int r = 0; r < Rows; ++r) {
        // A full group takes 22 + 50 * 21 + 22 = 1094 pixels, more than a page holds, so page
        // breaks fall inside groups and each row has to ask for its own space.
        if (r % 50 == 0) { need(22); text(x0, y, 300, QStringLiteral("Gruppe %1").arg(r / 50)); y += 22; sum = 0; }
        need(21);
        double x = x0;
        for (int c = 0; c < Columns; ++c) { text(x, y, ColWidth[c], Cell(r, c)); x += ColWidth[c]; }
        sum += 30 + r % 90;
        y += 21;
        // The second condition closes a last group that is not full: with 60 rows, sums follow
        // rows 49 and 59. With 50 rows both conditions meet on row 49 and one sum is written.
        if (r % 50 == 49 || r == Rows - 1) {
            need(22);
            text(x0 + 400, y, 280, QStringLiteral("Summe: %1").arg(sum), Qt::AlignRight);
            y += 22;
        }
    }
    // The last page is followed by no break, so its footer has to be written here.
    endPage();
    // Ending the painter completes the document, so that work is still inside the measured time.
    p.end();
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i) counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty()) counts = {1000, 10000};
    QTemporaryDir dir;
    bool ok = true;
    {
        // Font loading and the PDF engine's first start count for neither side.
        int pages = 0;
        // The engine goes first here and below, because the loop needs its page count for "x / y".
        RunEngine(60, dir.filePath(QStringLiteral("warm.pdf")), pages);
        RunLoop(60, dir.filePath(QStringLiteral("warm.pdf")), pages);
    }
    for (int rows : counts) {
        int pages = 0;
        const long before = PeakKb();
        const double engine = RunEngine(rows, dir.filePath(QStringLiteral("engine.pdf")), pages);
        const long afterEngine = PeakKb();
        const double loop = RunLoop(rows, dir.filePath(QStringLiteral("loop.pdf")), pages);
        const double ratio = engine / loop;
        std::printf("%6d rows, %4d pages: report engine %.3f s, QPainter loop %.3f s, ratio %.2f %s; "
                    "peak memory %ld MB (engine run +%ld MB)\n",
                    rows, pages, engine, loop, ratio, ratio <= 3 ? "(ok)" : "(above 3)", PeakKb() / 1024,
                    (afterEngine - before) / 1024);
        // The test for engine >= 0 is needed: a failed run gives -1, and its negative ratio would
        // pass as below 3.
        ok = ok && engine >= 0 && ratio <= 3;
    }
    return ok ? 0 : 1;
}
