// The printed time-stamp list through the print dialog's hook to a PDF read
// back with pdftotext: rows, group headings and sums, the grand total, the
// filter name, and only the selected entries when two are selected.
#include "TreesFixture.h"

#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDateTime.h"
#include "controls/KLFuncsFR.h"
#include "report/frxExportPDF.h"

#include <QItemSelectionModel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Prints through the real report code and reads the resulting PDF back as text. The hook in SetUp
// adds each file name to FileNames and overwrites Text, so a check after Print sees that print's
// text alone.
class PrintedTimestampsTest : public TreesTest {
public:
    QString Alpha, Beta;
    QString PdfToText;
    QTemporaryDir Dir;
    QStringList FileNames;
    QString Text;

    // A fatal failure or a skip in the base SetUp only returns from that function, so both are
    // asked for here before the database is touched.
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The skip returns at once, so the projects, the dialog responder and the print hook below
        // are not set up on such a machine.
        if (PdfToText.isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta")});
        // A price of 60 per 60 minutes makes the external price equal the minutes: 105 minutes
        // print as 105,00.
        Exec(QStringLiteral("update projects set priceperbillingunit = 60, billingunit = 60"));
        // Accepts the report options form and cancels every other modal form, so no dialog waits
        // for a user.
        ModalFormResponder = [](QDialog& F) {
            return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
        };
        // Stands in for the print dialog: prepares the report, exports it to PDF and turns that
        // into text. Returning false tells the caller that nothing was printed; a failed
        // preparation also fails the test with the report's own errors.
        ShowPrintDialogHook = [this](QWidget*, TfrxReport* Report, const QString&, const QString& FileName, const QString&, bool) {
            FileNames << FileName;
            if (!Report->PrepareReport()) {
                ADD_FAILURE() << Report->Errors.join(u'\n').toStdString();
                return false;
            }
            TfrxPDFExport Pdf;
            // FileNames has already grown by one here, so the first print writes times1.pdf and
            // the second times2.pdf.
            Pdf.FileName = Dir.filePath(QStringLiteral("times%1.pdf").arg(FileNames.size()));
            if (!Pdf.Export(*Report))
                return false;
            QProcess P;
            // The dash as output name sends the text to standard output; -layout keeps the columns
            // of a row on one text line.
            P.start(PdfToText, {QStringLiteral("-layout"), Pdf.FileName, QStringLiteral("-")});
            P.waitForFinished(30000);
            Text = QString::fromUtf8(P.readAllStandardOutput());
            return true;
        };
    }
    void TearDown() override
    {
        // The hook is global and its lambda holds this fixture's pointer, so it has to go before
        // the fixture does.
        ShowPrintDialogHook = nullptr;
        TreesTest::TearDown();
    }
    // Inserts one entry of June 2026 for the current user and returns its key. The minutes are
    // written as given and the project totals are left alone. The three dates are spliced in as
    // SQL text, while the six other values are bound in the order of the question marks.
    QString AddStamp(const QString& Project, int d, int h, int Minutes, const QString& Comment, int State = kltssAccountNormal)
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = EncodeDateTime(2026, 6, d, h, 0, 0, 0);
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From)) + QStringLiteral(", ?, ")
                 + SQLDateTime(DateOf(From)) + QStringLiteral(", ?, 0, ?)"),
             {Nr, User, Project, Minutes, State, Comment});
        return Nr;
    }
    // Counts matches anywhere, also inside longer words and numbers, which is why most checks ask
    // for at least one and not for an exact count.
    int Count(const char* S) const { return Text.count(QString::fromUtf8(S)); }
};

} // namespace

TEST_P(PrintedTimestampsTest, GroupsSumsTotalsAndTheSelection)
{
    Answer = mrOk;
    TdzKLTreeTimestampsExt T;
    // Never read: nothing to print.
    EXPECT_FALSE(T.Print(QString(), false));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));

    const QString A1 = AddStamp(Alpha, 10, 8, 60, QStringLiteral("Konzept"));
    AddStamp(Alpha, 11, 9, 45, QStringLiteral("Abstimmung"));
    const QString B1 = AddStamp(Beta, 11, 13, 30, QStringLiteral("Review"));
    // These 90 minutes are left out by the FilterStatus set below; if they came through, the total
    // would be 225 and not 135.
    AddStamp(Beta, 12, 8, 90, QStringLiteral("Nicht abrechnen"), kltssDontAccount);
    T.SetDisplayDataWithoutMaster(true);
    // One bit per column. The project name is asked for here, yet the print drops that column when
    // the list is grouped by project.
    T.SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsPriceExtern) | (1u << kltsProjectname) | (1u << kltsComment));
    T.SetFilterDate(klfdDateAll);
    T.FilterStatus = klfstsNotAccounted;
    T.SetGroupBy(klgbtsProject);
    T.GroupByUser = false;
    ASSERT_TRUE(T.Read(QString()));
    // 60 + 45 from Alpha and 30 from Beta.
    EXPECT_EQ(T.TotalMinutesNeeded(), 135);

    ASSERT_TRUE(T.Print(QString(), false));
    // Alpha's 60 + 45 minutes give 1:45 h and 105,00, Beta's give 0:30 h and 30,00, and together
    // they are 2:15 h and 135,00.
    for (const char* S : {"Erfasste Zeiten", "Noch nicht verrechnet", "Alpha", "Beta", "Konzept", "Abstimmung", "Review",
                          "10.06.2026", "08:00", "Summe:", "1:45 h", "0:30 h", "Gesamt:", "2:15 h", "105,00", "30,00", "135,00"})
        EXPECT_GE(Count(S), 1) << S << "\n" << Text.toStdString();
    EXPECT_EQ(Count("Nicht abrechnen"), 0) << "filtered out as in the list";
    // One sum line for each of the two project groups; the grand total has its own label.
    EXPECT_EQ(Count("Summe:"), 2);
    EXPECT_EQ(Count("Projekt "), 0) << "grouped by project: no project column";

    // Two selected entries: only those two, and their total.
    T.selectionModel()->clearSelection();
    // Select adds to the selection without clearing it, so both keys stay selected after the loop.
    for (const QString& K : {A1, B1})
        T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(T.Print(QString(), false));
    EXPECT_GE(Count("Konzept"), 1);
    EXPECT_GE(Count("Review"), 1);
    EXPECT_EQ(Count("Abstimmung"), 0) << Text.toStdString();
    // 60 + 30 minutes: the total is made from the selected entries and no longer from the 135
    // minutes of the list.
    EXPECT_GE(Count("1:30 h"), 1) << Text.toStdString();
}

TEST_P(PrintedTimestampsTest, RoundingAndFlatRateInThePrices)
{
    Answer = mrOk;
    const QString Flat = MakeProject({.Name = QStringLiteral("Pauschal"), .FlatratePrice = 500});
    Exec(QStringLiteral("update projects set billingunit = 15, priceperbillingunit = 20 where project_nr = ?"), {Alpha});
    // At this rate the flat-rate hour would print as 60,00 if it were charged by time, which is
    // what the zero count below rules out.
    Exec(QStringLiteral("update projects set billingunit = 60, priceperbillingunit = 60 where project_nr = ?"), {Flat});
    // One minute over a 15-minute unit, so rounding up has to start a second unit.
    AddStamp(Alpha, 10, 8, 16, QStringLiteral("Kurz"));
    AddStamp(Flat, 10, 10, 60, QStringLiteral("Pauschale Arbeit"));
    TdzKLTreeTimestampsExt T;
    T.SetDisplayDataWithoutMaster(true);
    T.SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsPriceExtern) | (1u << kltsComment));
    T.SetFilterDate(klfdDateAll);
    T.SetGroupBy(klgbtsNone);
    T.GroupByUser = false;
    // Rounds each entry by itself. Unrounded, 16 minutes would cost 16/15 of 20, which is 21,33
    // and not 40,00.
    T.RoundMode = rtsmTimestamp;
    ASSERT_TRUE(T.Read(QString()));
    ASSERT_TRUE(T.Print(QString(), false));
    // 16 minutes at 15-minute units: 30 minutes, two units of 20,00.
    EXPECT_GE(Count("30 min"), 1) << Text.toStdString();
    EXPECT_GE(Count("40,00"), 1) << Text.toStdString();
    // The flat-rate hour has no external price and stays out of the total.
    EXPECT_EQ(Count("60,00"), 0) << Text.toStdString();
    EXPECT_GE(Count("Gesamt:"), 1);
}

KL_INSTANTIATE_DB_TESTS(PrintedTimestampsTest);
