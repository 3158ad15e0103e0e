// The statistics window on a real X display (Xvfb): opened as the time bar
// opens it ("Diese Woche"), each page, the cost view, a changed filter and
// range, the exports and the PDF, and a time chart, with a screenshot of each
// in build/screenshots.
#include "StatistikFixture.h"

#include "reports/FormStatistik.h"
#include "reports/KLFuncsChart.h"

#include "support/XvfbChild.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "rtl/Classes.h"
#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace kl::test {

namespace {

class StatistikUnderXTest : public StatistikTest {};

QString ShotDir()
{
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    return Dir;
}

// Run only as the child of StatistikUnderX.Trial.
TEST_P(StatistikUnderXTest, TrialChild)
{
    if (!IsXvfbChild("KL_STATISTIK_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of StatistikUnderX.Trial";
    CurrentUserNr = User;
    CurrentUserIsAdmin = true;
    GlobalProjectList = PL.get();
    TStringList Params;
    UserParamStore = &Params;
    QTemporaryDir Out;
    WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("ExportPath"), Out.path() + QStringLiteral("/"));
    QString Answer;
    FileDialogHandler = [&](const TFileDialogRequest&, QStringList& Selected) {
        Selected = {Answer};
        return true;
    };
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
    ASSERT_TRUE(QTest::qWaitFor([F] { return F->lvWeek->ItemCount() > 0; }, 5000));
    const QString Dir = ShotDir();
    auto Shot = [&](const char* Name) {
        QTest::qWait(150);
        EXPECT_TRUE(F->grab().save(Dir + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".png")));
    };
    Shot("StatistikWoche");
    for (int Page : {2, 3, 0}) {
        F->PageControl->setCurrentIndex(Page);
        Shot(Page == 2 ? "StatistikMonat" : Page == 3 ? "StatistikJahr" : "StatistikFrei");
    }
    // Filters, page and range changed.
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Monat")));
    F->cbSummierung->setCurrentIndex(3);
    F->cbFilterProject->Setproject_nr(Alpha);
    EXPECT_EQ(F->edDatumVon->Date(), EncodeDate(2026, 6, 1));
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
    // The chart of the project.
    TKLChart Chart;
    Chart.resize(700, 450);
    ShowProjectTimeChart(&Chart, QString(), Alpha);
    Chart.show();
    QTest::qWait(300);
    EXPECT_TRUE(Chart.grab().save(Dir + QStringLiteral("/StatistikChart.png")));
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
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/StatistikUnderXTest.TrialChild/SQLite"), "KL_STATISTIK_TRIAL_CHILD"));
}

} // namespace

} // namespace kl::test
