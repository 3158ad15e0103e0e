// The statistics window on a real X display (Xvfb): opened as the time bar
// opens it ("Diese Woche"), each page, the cost view, a changed filter and
// range, the exports and the PDF, and a time chart, with a screenshot of each
// in build/screenshots; a stored report run from the reports menu.
#include "StatistikFixture.h"

#include "reports/FormStatistik.h"
#include "reports/KLFuncsChart.h"

#include "support/XvfbChild.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "controls/KLFuncsFR.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"
#include "report/frxClass.h"
#include "report/frxExportPDF.h"
#include "rtl/Classes.h"
#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace kl::test {

namespace {

// A name of its own for the fixture, so that the child process can be started with exactly this
// test by its filter.
class StatistikUnderXTest : public StatistikTest {};

// A stored template: the chosen user's stamps with their projects and the
// period of the window in the title.
const char* const StundenTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="Stunden"><Variables><item Name=" Kelvo"/><item Name="user_nr"/><item Name="date_start_text"/><item Name="date_end_text"/></Variables>
  <TfrxDataPage Name="Data">
    <TfrxADOQuery Name="ADOQuery1" UserName="sqlquery" SQL.Text="select p.projectname, t.minutesneeded from times t, projects p&#13;&#10;where t.project_nr = p.project_nr and t.user_nr = :user_nr and t.storniert is null order by t.fromtime">
      <Parameters><item Name="user_nr" DataType="ftString" Expression="&#60;user_nr&#62;"/></Parameters>
    </TfrxADOQuery>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="ReportTitle1" Height="30" Top="10" Width="718">
      <TfrxMemoView Name="mTitle" Width="600" Height="24" Font.Height="-19" Font.Name="Arial" Font.Style="1" ParentFont="False" Text="Stunden [date_start_text] bis [date_end_text]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="18" Top="60" Width="718" DataSet="ADOQuery1" DataSetName="sqlquery">
      <TfrxMemoView Name="mName" Width="400" Height="18" Text="[sqlquery.&#34;projectname&#34;]"/>
      <TfrxMemoView Name="mMinutes" Left="450" Width="100" Height="18" HAlign="haRight" Text="[sqlquery.&#34;minutesneeded&#34;]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="Summary" Height="20" Top="100" Width="718">
      <TfrxMemoView Name="mTotal" Left="300" Width="250" Height="18" HAlign="haRight" Text="Minuten: [SUM(&#60;sqlquery.&#34;minutesneeded&#34;&#62;,MasterData1)]"/>
    </TfrxReportSummary>
  </TfrxReportPage>
</TfrxReport>
)";

// The path is relative to the test program's folder and not to the working directory, so the child
// process writes to the same place wherever it was started.
QString ShotDir()
{
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    return Dir;
}

// Run only as the child of StatistikUnderX.Trial.
TEST_P(StatistikUnderXTest, TrialChild)
{
    // In an ordinary run the test skips itself here, before it sets any of the global hooks below.
    if (!IsXvfbChild("KL_STATISTIK_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of StatistikUnderX.Trial";
    CurrentUserNr = User;
    CurrentUserIsAdmin = true;
    GlobalProjectList = PL.get();
    TStringList Params;
    // The store points to a local list. It must be set before WriteUserParam, which writes the
    // export path, and is set back to null at the end, before the list goes out of scope.
    UserParamStore = &Params;
    QTemporaryDir Out;
    WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("ExportPath"), Out.path() + QStringLiteral("/"));
    QString Answer;
    // Answer is captured by reference, so each export below only assigns its file name before it
    // triggers the action.
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {Answer};
        return true;
    };
    // Reports each exported file as opened without starting a program for it.
    StatistikOpenFileHook = [](const QString&) { return true; };
    ModalFormResponder = [](QDialog& F) {
        F.accept();
        return int(mrOk);
    };
    InstallStatistik();
    // "Diese &Woche" of the time bar.
    ASSERT_TRUE(ShowStatistikHook);
    ShowStatistikHook(1, QString(), QString());
    TfrmStatistik* F = frmStatistik();
    ASSERT_TRUE(F);
    F->resize(1200, 700);
    // The list is filled some time after the window opens, so the test waits up to five seconds
    // for the first row instead of reading at once.
    ASSERT_TRUE(QTest::qWaitFor([F] { return F->lvWeek->ItemCount() > 0; }, 5000));
    const QString Dir = ShotDir();
    // The short wait runs the event loop, so that pending layout and painting are done before the
    // window is grabbed.
    auto Shot = [&](const char* Name) {
        QTest::qWait(150);
        EXPECT_TRUE(F->grab().save(Dir + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".png")));
    };
    Shot("StatistikWoche");
    // Page 1, the week, is already pictured. Page 0 comes last because the steps that follow work
    // on the free list.
    for (int Page : {2, 3, 0}) {
        F->PageControl->setCurrentIndex(Page);
        Shot(Page == 2 ? "StatistikMonat" : Page == 3 ? "StatistikJahr" : "StatistikFrei");
    }
    // Filters, page and range changed.
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Monat")));
    F->cbSummierung->setCurrentIndex(3);
    F->cbFilterProject->Setproject_nr(Alpha);
    // The fake clock stands on 15 June 2026, so the range "Monat" begins on 1 June.
    EXPECT_EQ(F->edDatumVon->Date(), EncodeDate(2026, 6, 1));
    // No client was chosen by the test: picking Alpha brings its client along.
    EXPECT_EQ(F->cbFilterClient->client_nr(), K);
    Shot("StatistikFreiMonatEinzelzeiten");
    F->PageControl->setCurrentIndex(1);
    F->miKostenAnzeigen->trigger();
    EXPECT_TRUE(F->Reporttitel.endsWith(QStringLiteral("(Kosten)")));
    Shot("StatistikKosten");
    // Exported to CSV and Excel, printed to PDF.
    Answer = Out.filePath(QStringLiteral("woche.csv"));
    F->miExportCSV->trigger();
    EXPECT_TRUE(QFile::exists(Answer));
    Answer = Out.filePath(QStringLiteral("woche.xlsx"));
    F->miExportExcel->trigger();
    EXPECT_TRUE(QFile::exists(Answer));
    Answer = Out.filePath(QStringLiteral("woche.pdf"));
    F->miExportPDF->trigger();
    EXPECT_TRUE(QFile::exists(Answer));
    // A stored report from the reports menu, clicked as a user clicks it:
    // the print dialog gets the report with the window's user and week.
    QTemporaryDir Reports;
    {
        // The inner block closes the file, so the whole template is on disk before the report is
        // loaded from it.
        QFile T(Reports.filePath(QStringLiteral("Stunden.fr3")));
        ASSERT_TRUE(T.open(QIODevice::WriteOnly));
        T.write(StundenTemplate);
    }
    const auto SavedReportPath = KLFuncsSession.ReportPath;
    KLFuncsSession.ReportPath = [&Reports] { return Reports.path() + QLatin1Char('/'); };
    const QString Group = NewGUIDString(), Report = NewGUIDString();
    Exec(QStringLiteral("insert into reportgroups (reportgroup_nr, groupname) values (?, 'Zeiten')"), {Group});
    Exec(QStringLiteral("insert into reports (report_nr, reportname, filename, securitylevel) values (?, 'Stunden.fr3', 'Stunden.fr3', 1)"), {Report});
    // The report appears in a menu group through this link row, so the group and the report are
    // inserted first.
    Exec(QStringLiteral("insert into reportreportgroups (reportreportgroup_nr, report_nr, reportgroup_nr, visible) values (?, ?, ?, 1)"),
         {NewGUIDString(), Report, Group});
    // Switched on before UpdateControls runs, because the visibility of the reports button is
    // asserted right after it.
    SysConfiguration.ModuleActiveReporting = true;
    F->miZeitAnzeigen->trigger();
    F->UpdateControls();
    ASSERT_TRUE(F->btnReports->isVisible());
    ASSERT_TRUE(F->btnReports->isEnabled());
    QString PdfText, PrintedName;
    // Stands in for the print dialog: it prepares the report, exports it to PDF and reads the PDF
    // back as text. If a step fails it returns false and PdfText stays empty, so the comparison of
    // the text below fails too.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString&, const QString& Name, const QString&, bool) {
        PrintedName = Name;
        const QString File = Out.filePath(QStringLiteral("stunden.pdf"));
        if (!R->PrepareReport())
            return false;
        TfrxPDFExport Pdf;
        Pdf.FileName = File;
        if (!Pdf.Export(*R))
            return false;
        QProcess P;
        // The last argument "-" makes pdftotext write to standard output, and -layout keeps the
        // columns of a row on one line.
        P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
        P.waitForFinished(30000);
        PdfText = QString::fromUtf8(P.readAllStandardOutput());
        return true;
    };
    // popup returns at once, unlike exec, so the test can look at the open menu and click in it.
    F->pmReports->popup(F->btnReports->mapToGlobal(QPoint(0, F->btnReports->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F->pmReports, 30000));
    QAction* Item = nullptr;
    // The entry is found by its text "Stunden", although the stored report name is "Stunden.fr3":
    // the menu leaves the extension out.
    for (QAction* A : F->pmReports->actions())
        if (A->text() == QStringLiteral("Stunden"))
            Item = A;
    ASSERT_TRUE(Item);
    QTest::qWait(150);
    EXPECT_TRUE(F->pmReports->grab().save(Dir + QStringLiteral("/StatistikReportsMenu.png")));
    QTest::mouseClick(F->pmReports, Qt::LeftButton, {}, F->pmReports->actionGeometry(Item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PrintedName.isEmpty(); }, 10000));
    EXPECT_EQ(PrintedName, QStringLiteral("Stunden"));
    // The title shows the week, but the template's query filters by user and not by date. The
    // total is therefore all the user's stamps: 90 + 45 + 120 + 60 + 30 = 345 in the week, plus 20
    // of 14 June, 15 of 30 June and 600 of March, which makes 980.
    for (const QString& Part : {QStringLiteral("Stunden 15.06.2026 bis 21.06.2026"), QStringLiteral("Alpha"),
                                QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Minuten: 980")}) // Otto's 30 are not his
        EXPECT_TRUE(PdfText.contains(Part)) << Part.toStdString() << "\n" << PdfText.toStdString();
    // The hook and the report path both capture locals by reference, so they are put back while
    // those locals still exist.
    ShowPrintDialogHook = nullptr;
    KLFuncsSession.ReportPath = SavedReportPath;
    SysConfiguration.ModuleActiveReporting = false;

    // The chart of the project.
    TKLChart Chart;
    Chart.resize(700, 450);
    ShowProjectTimeChart(&Chart, QString(), Alpha);
    Chart.show();
    QTest::qWait(300);
    EXPECT_TRUE(Chart.grab().save(Dir + QStringLiteral("/StatistikChart.png")));
    // The window goes before the hooks and global pointers it was opened with are reset.
    delete F;
    FileDialogHandler = nullptr;
    StatistikOpenFileHook = nullptr;
    ModalFormResponder = nullptr;
    ShowStatistikHook = nullptr;
    UserParamStore = nullptr;
    GlobalProjectList = nullptr;
    CurrentUserIsAdmin = false;
}

KL_INSTANTIATE_DB_TESTS(StatistikUnderXTest);

TEST(StatistikUnderX, Trial)
{
    // When the whole test program already runs on an X display, starting another child would only
    // repeat the trial.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name has to match the generated parameter name exactly. Only the SQLite variant is
    // started, so the trial needs no database server.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/StatistikUnderXTest.TrialChild/SQLite"), "KL_STATISTIK_TRIAL_CHILD"));
}

} // namespace

} // namespace kl::test
