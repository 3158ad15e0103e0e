// The statistics window as a user works it: opening, pages, ranges, filters,
// the list commands, export, print and the reports menu.
#include "StatistikFixture.h"

#include "reports/FormStatistik.h"

#include "base/dzCSV.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/hhfuncs.h"
#include "controls/dzToolbarLegende.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "report/frxClass.h"
#include "rtl/Classes.h"
#include "sync/KLFuncsExport.h"
#include "timing/FormTimepanel.h"
#include "timing/KLTimestampDialogs.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QSysInfo>
#include <QUrl>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QToolButton>

#include <functional>

namespace kl::test {

// Runs the statistics window against the base fixture's data while every outside contact that
// SetUp hooks is answered by a lambda. SetUp points program-wide globals at members of this object
// and installs the hooks; TearDown deletes the window and takes them out again. A test gets the
// window through Open, drives its controls or calls its handlers directly, and then checks list
// rows, database counts or what the hooks recorded.
class FormStatistikTest : public StatistikTest {
public:
    TStringList Params;
    TStringList* SavedStore = nullptr;
    QTemporaryDir Out;
    QStringList Proposed;          // file names the save dialog was opened with
    // Hides the member of the same name in EngineTest. The reply to a question box must therefore
    // be written as EngineTest::Answer, while a plain Answer is the file name for the save dialog.
    QString Answer;                // the file the dialog answers with (empty: cancel)
    std::vector<QString> ProjectDialogs;

    void SetUp() override
    {
        StatistikTest::SetUp();
        // ASSERT failures and skips in the base SetUp only return from that function, so they have
        // to be checked here before anything else is installed. GoogleTest still calls TearDown
        // afterwards.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        CurrentUserIsAdmin = true;
        GlobalProjectList = PL.get();
        // The store is swapped before the WriteUserParam calls below, so that the settings go into
        // this test's own list. The old pointer is kept because Params dies with the fixture.
        SavedStore = UserParamStore;
        UserParamStore = &Params;
        // Index 0 is the view over all projects. Tests that need single stamps switch cbSummierung
        // to 3 themselves.
        WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("Summierung"), 0);
        // Export proposals start with this folder, and the trailing slash is part of the value:
        // the export test expects the same text back after a file has been written.
        WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("ExportPath"), Out.path() + QStringLiteral("/"));
        // The proposed name is recorded before the answer is looked at, so a cancelled export
        // still shows which name the window came up with.
        FileDialogHandler = [this](const TFileDialogRequest& R, QStringList& Selected) {
            Proposed << R.FileName;
            if (Answer.isEmpty())
                return false;
            Selected = {Answer};
            return true;
        };
        StatistikOpenFileHook = [](const QString&) { return false; };
        // P is the project number; the double-click test compares it with Alpha.
        ShowProjectInfoHook = [this](QWidget*, const QString& P, bool, int) {
            ProjectDialogs.push_back(P);
            return false;
        };
        // Modal forms are accepted at once, as there is no user in a test run to close them.
        ModalFormResponder = [](QDialog& F) {
            F.accept();
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and Params it may still use exist. Deleting a
        // null pointer does nothing, so a test that opened no window passes through here as well.
        delete frmStatistik();
        FileDialogHandler = nullptr;
        StatistikOpenFileHook = nullptr;
        ShowProjectInfoHook = nullptr;
        ModalFormResponder = nullptr;
        // Must happen before the fixture is destroyed, otherwise the global would point at the
        // dead Params.
        UserParamStore = SavedStore;
        GlobalProjectList = nullptr;
        CurrentUserIsAdmin = false;
        StatistikTest::TearDown();
    }
    // Shows the window on the given page and returns the shared instance. The refresh timer is
    // stopped so that it cannot fire between two steps of a test; changes to the data then show up
    // only through what the test itself sets off.
    TfrmStatistik* Open(int Page)
    {
        ShowStatistik(nullptr, Page, QString(), QString());
        TfrmStatistik* F = frmStatistik();
        F->TimerRefreshData->stop();
        return F;
    }
    // Gives one string per row with the cells joined by " | ", which lets a whole row be compared
    // in one expectation.
    static QStringList List(const TdzListView* lv) { return Dump(*lv); }
};

TEST_P(FormStatistikTest, HeuteOpensTheFreePageWithTheDay)
{
    TfrmStatistik* F = Open(0);
    EXPECT_EQ(F->PageControl->currentIndex(), 0);
    EXPECT_EQ(F->cbRange->currentText(), QStringLiteral("Tag"));
    EXPECT_EQ(F->edDatumVon->Date(), EncodeDate(2026, 6, 15));
    EXPECT_EQ(F->edDatumBis->Date(), EncodeDate(2026, 6, 15));
    EXPECT_EQ(F->Reporttitel, QStringLiteral("Auswertung Montag 15.06.2026"));
    // value(1) yields an empty string when the row is missing, so the expectation fails instead of
    // the test crashing. Alpha is the only project with time on this day, hence 100 percent.
    EXPECT_EQ(List(F->lvFree).value(1), QStringLiteral("Kunde K » Alpha | 1:30 | 100,00%"));

    // Without a user the view is "Alle Projekte" and fixed; a user enables it.
    F->cbFilterUser->Setuser_nr(QString());
    EXPECT_FALSE(F->cbSummierung->isEnabled());
    EXPECT_EQ(F->cbSummierung->currentIndex(), 0);
    F->cbFilterUser->Setuser_nr(User);
    EXPECT_TRUE(F->cbSummierung->isEnabled());
    // Index 3 lists the single stamps instead of sums, and the report title changes with it.
    F->cbSummierung->setCurrentIndex(3);
    EXPECT_EQ(F->Reporttitel, QStringLiteral("Übersicht Einzelzeiten Montag 15.06.2026"));
    // isVisibleTo asks whether the label would show if the window did, so the check does not
    // depend on the window really being on screen.
    EXPECT_TRUE(F->lbMessageNoWeekends->isVisibleTo(F));
}

TEST_P(FormStatistikTest, PagesAndRanges)
{
    TfrmStatistik* F = Open(1);
    EXPECT_EQ(F->PageControl->currentIndex(), 1);
    F->PageControlChange();
    // 15 June 2026 is a Monday, so the week shown starts on the test day itself and runs to Sunday
    // the 21st.
    EXPECT_EQ(F->Reporttitel, QStringLiteral("Wochenbericht KW 25 / 15.06.2026 - 21.06.2026"));
    EXPECT_EQ(F->lbWochensumme->text(), QStringLiteral("4:15"));

    // 2026 has 53 ISO weeks.
    F->edYearWeek->setValue(2026);
    // The year has to be set before the week, because the maximum depends on it: a spin box
    // limited to 52 would cut the 53 below down to 52.
    EXPECT_EQ(F->edWeek->maximum(), 53);
    F->edWeek->setValue(53);
    // Week 1 of 2026 starts on 29.12.2025. Week 53 starts 52 * 7 = 364 days later, on 28.12.2026,
    // and its Sunday already lies in 2027.
    EXPECT_EQ(F->edDatumWeek->Date(), EncodeDate(2026, 12, 28));
    EXPECT_EQ(F->Reporttitel, QStringLiteral("Wochenbericht KW 53 / 28.12.2026 - 03.01.2027"));

    F->PageControl->setCurrentIndex(0);
    // The quarter entries take their year from this field: quarter III with 2012 gives 1 July to
    // 30 September 2012. The end date follows from the choice and is locked.
    F->edRangeJahr->setValue(2012);
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Quartal III")));
    EXPECT_EQ(F->edDatumVon->Date(), EncodeDate(2012, 7, 1));
    EXPECT_EQ(F->edDatumBis->Date(), EncodeDate(2012, 9, 30));
    EXPECT_TRUE(F->edRangeJahr->isVisibleTo(F));
    EXPECT_FALSE(F->edDatumBis->isEnabled());

    // No limit is expressed by 0 in both date fields, and the title then carries no date at all.
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Alles")));
    EXPECT_EQ(F->edDatumVon->Date(), 0);
    EXPECT_EQ(F->edDatumBis->Date(), 0);
    EXPECT_FALSE(F->edDatumVon->isEnabled());
    EXPECT_EQ(F->Reporttitel, QStringLiteral("Auswertung"));
    EXPECT_EQ(List(F->lvFree).last(), QStringLiteral("Summe in Stunden | 14:05 | 100,00%"));

    // "Alles" had cleared the dates, so choosing "Tag" has to bring back 15 June before the click
    // moves on by one day to the 16th.
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Tag")));
    F->btnTagWeiter->click();
    EXPECT_EQ(F->edDatumVon->Date(), EncodeDate(2026, 6, 16));
    EXPECT_EQ(F->edDatumBis->Date(), EncodeDate(2026, 6, 16));
}

// Rows of sub-projects of one long client and main project stay apart when
// the project column cuts them: the cut is in the middle, the sub-project's
// name at the end stays.
TEST_P(FormStatistikTest, SubprojectRowsStayApartInANarrowColumn)
{
    // These updates go straight to the database. The project list in memory still has the old
    // names until Load(true) reads them again.
    Exec(QStringLiteral("update clients set clientname = 'Übersetzungsbüro Weiß & Söhne KG' where client_nr = ?"), {K});
    Exec(QStringLiteral("update projects set projectname = 'Handbücher und Bedienungsanleitungen' where project_nr = ?"), {Alpha});
    const QString Glossar = MakeProject({.Name = QStringLiteral("Glossar"), .Parent = Alpha, .SubOrder = 2});
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {K, Glossar});
    // Without time of its own the new sub-project would have no row to compare with Beta.
    Stamp(Glossar, User, 2026, 6, 16, 14, 0, 30);
    ASSERT_TRUE(Load(true));
    TfrmStatistik* F = Open(0);
    F->PageControlChange();
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Alles")));
    F->show();
    TdzListView* L = F->lvFree;
    // Far too narrow for the long client and main project names, so both texts have to be
    // shortened.
    L->setColumnWidth(0, 160);
    QStringList Shown;
    for (int I = 0; I < L->topLevelItemCount(); ++I) {
        const QString T = L->topLevelItem(I)->text(0);
        // Repeats the shortening with the list's own font and elide mode, at slightly less than
        // the column width. A mode that cuts at the end would leave both rows with the same
        // visible beginning.
        if (T.contains(QStringLiteral("Beta")) || T.contains(QStringLiteral("Glossar")))
            Shown << QFontMetrics(L->font()).elidedText(T, L->textElideMode(), L->columnWidth(0) - 12);
    }
    // Both rows must be there before Shown[0] and Shown[1] are read; the dump shows the list when
    // one is missing.
    ASSERT_EQ(Shown.size(), 2) << Dump(*L).join(u'\n').toStdString();
    EXPECT_NE(Shown[0], Shown[1]);
    for (const QString& S : Shown)
        EXPECT_TRUE(S.endsWith(QStringLiteral("Beta")) || S.endsWith(QStringLiteral("Glossar"))) << S.toStdString();
}

TEST_P(FormStatistikTest, ClientAndProjectFiltersFollowEachOther)
{
    TfrmStatistik* F = Open(0);
    // Choosing a project pulls its client along. The client's change must not in turn reset the
    // project, which is why Beta is checked again afterwards.
    F->cbFilterProject->Setproject_nr(Beta);
    EXPECT_EQ(F->cbFilterClient->client_nr(), K);
    EXPECT_EQ(F->cbFilterProject->project_nr(), Beta);
    // In the other direction, clearing the client clears the project too.
    F->cbFilterClient->Setclient_nr(QString());
    EXPECT_EQ(F->cbFilterProject->project_nr(), QString());
}

TEST_P(FormStatistikTest, DoubleClickEditsTheStampOrOpensTheProject)
{
    TfrmStatistik* F = Open(0);
    F->cbSummierung->setCurrentIndex(3);
    ASSERT_GE(F->lvFree->ItemCount(), 2);
    // ListDoubleClick works on the selected row, so the selection is set before each direct call.
    F->lvFree->SetSelectedDataitem(F->lvFree->GetDataitem(0));
    F->ListDoubleClick(F->lvFree);
    ASSERT_EQ(EditTimeDialogs.size(), 1u);
    EXPECT_TRUE(ProjectDialogs.empty());

    // The same list now holds sums per project, and a double click leads to the project dialog.
    // The count of edit dialogs has to stay at 1.
    F->cbSummierung->setCurrentIndex(0);
    F->lvFree->SetSelectedDataitem(F->lvFree->GetDataitem(0));
    F->ListDoubleClick(F->lvFree);
    EXPECT_EQ(EditTimeDialogs.size(), 1u);
    ASSERT_EQ(ProjectDialogs.size(), 1u);
    EXPECT_EQ(ProjectDialogs[0], Alpha);

    F->PageControl->setCurrentIndex(1);
    // On the week page the Alpha row is item 1, not 0.
    F->lvWeek->SetSelectedDataitem(F->lvWeek->GetDataitem(1));
    F->ListDoubleClick(F->lvWeek);
    ASSERT_EQ(ProjectDialogs.size(), 2u);
    EXPECT_EQ(ProjectDialogs[1], Alpha);
}

TEST_P(FormStatistikTest, DeletingAStampCancelsItAfterTheQuestionAndRecomputes)
{
    TfrmStatistik* F = Open(0);
    F->cbSummierung->setCurrentIndex(3);
    ASSERT_EQ(F->lvFree->ItemCount(), 2); // the stamp of 15 June and the sum row
    TListviewDataItem* Row = F->lvFree->GetDataitem(0);
    // Copied before the deletion, because the recomputation rebuilds the list and Row must not be
    // used after that.
    const QString Nr = Row->guid1;
    F->lvFree->SetSelectedDataitem(Row);
    F->SelectRow(F->lvFree, Row);
    F->UpdateControls(); // as the pop-up does when it opens

    // "Nein" keeps the stamp.
    EngineTest::Answer = mrNo;
    F->miZeitstempelLoeschen->trigger();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie den gewählten Zeitstempel wirklich stornieren?"));
    // A stamp counts as valid while its storniert column is null.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and storniert is null"), {Nr}), 1);

    EngineTest::Answer = mrYes;
    F->miZeitstempelLoeschen->trigger();
    // Cancelling keeps the record and only fills storniert, so the row is still found by its
    // number.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and storniert is not null"), {Nr}), 1);
    // Recomputed: the day has no stamp left.
    EXPECT_FALSE(List(F->lvFree).join(QLatin1Char('\n')).contains(QStringLiteral("Alpha")));

    // Without a selected stamp nothing is asked.
    F->SelectRow(F->lvFree, nullptr);
    F->UpdateControls();
    F->miZeitstempelLoeschen->trigger();
    // One question came with "Nein" and one with "Ja"; the third trigger must not add another.
    EXPECT_EQ(Dialogs.size(), 2u);
}

TEST_P(FormStatistikTest, LateEntryTakesTheStampsDateOrTheFreeDay)
{
    std::vector<TNachtragRequest> Requests;
    bool Accept = true;
    // Stands in for the late entry dialog: it records what was proposed and, when accepting,
    // writes a stamp as the dialog would. That stamp goes to 15 June whatever date was asked for.
    ShowNachtragHook = [&](const TNachtragRequest& R) {
        Requests.push_back(R);
        if (Accept)
            Stamp(Alpha, User, 2026, 6, 15, 13, 0, 30, true);
        return Accept;
    };
    TfrmStatistik* F = Open(0);
    F->cbSummierung->setCurrentIndex(3);
    // From the stamp of Tuesday: its date, its project and client, the chosen user.
    F->edDatumVon->SetDate(EncodeDate(2026, 6, 16));
    // The exit handler is called directly, since setting the date in code moves no focus out of
    // the field.
    F->edDatumVonExit();
    ASSERT_GE(F->lvFree->ItemCount(), 2);
    F->SelectRow(F->lvFree, F->lvFree->GetDataitem(0));
    F->miZeitstempelNachtragen->trigger();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Date, EncodeDate(2026, 6, 16));
    EXPECT_EQ(Requests[0].Project_nr, Beta);
    EXPECT_EQ(Requests[0].Client_nr, K);
    EXPECT_EQ(Requests[0].User_nr, User);

    // Without a selection: the free page's single day; the new stamp shows after OK.
    F->edDatumVon->SetDate(EncodeDate(2026, 6, 15));
    F->edDatumVonExit();
    F->SelectRow(F->lvFree, nullptr);
    F->miZeitstempelNachtragen->trigger();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Date, EncodeDate(2026, 6, 15));
    EXPECT_TRUE(Requests[1].Project_nr.isEmpty());
    // 15 June had one stamp. The two accepted requests added one each, the first although it was
    // asked for on the 16th, so 1 + 2 stamps and the sum row make 4.
    EXPECT_EQ(F->lvFree->ItemCount(), 4); // both entries went to 15 June, and the sum row

    // On the week page without a stamp no date is proposed; a cancel does not recompute.
    Accept = false;
    F->PageControl->setCurrentIndex(1);
    F->SelectRow(F->lvWeek, nullptr);
    F->miZeitstempelNachtragen->trigger();
    ASSERT_EQ(Requests.size(), 3u);
    // 0 stands for no date, as in the date fields of the range "Alles".
    EXPECT_EQ(Requests[2].Date, 0);
    // The lambda holds references to Requests and Accept, which end with this function.
    ShowNachtragHook = nullptr;
}

TEST_P(FormStatistikTest, ToolbarPopupCaptionsLegendAndHelp)
{
    QList<QUrl> Opened;
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    // Nothing below calls this object by name; it has to stay alive until the F1 key press further
    // down.
    auto Help = std::make_unique<THookHelpSystem>(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help->FExternalDomain = QStringLiteral("https://handbuch.example");
    TfrmStatistik* F = Open(0);
    QStringList Items;
    for (const QAction* A : F->pmToolbar->actions())
        Items << A->text();
    EXPECT_EQ(Items, (QStringList{QStringLiteral("Beschriftungen anzeigen"), QStringLiteral("Funktionsübersicht anzeigen")}));
    EXPECT_TRUE(F->miToolbarShowCaptions->isChecked());
    EXPECT_EQ(F->btnExport->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    // Captions off: the bar's buttons and the menu buttons show icons alone, and it is kept.
    F->miToolbarShowCaptions->trigger();
    EXPECT_EQ(F->ToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(F->btnExport->toolButtonStyle(), Qt::ToolButtonIconOnly);
    F->close();
    // The setting is stored per machine, under the section name followed by the host name. The
    // default passed here is true, so a false result can only come from a stored value.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("Statistic") + QSysInfo::machineHostName(), QStringLiteral("ShowCaptions"), true).toBool());
    // Closing did not destroy the window: F is still used after this second Open.
    Open(0);
    EXPECT_FALSE(F->miToolbarShowCaptions->isChecked());
    EXPECT_EQ(F->btnReports->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // The legend names the buttons.
    F->miToolbarLegend->trigger();
    auto* Legend = F->findChild<TdzToolbarLegende*>();
    ASSERT_TRUE(Legend);
    // A QObject deleted directly removes itself from its parent, so the window will not delete the
    // legend a second time.
    delete Legend;

    // F1 opens the window's help topic.
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the event may live on the stack and the
    // address can be checked at once.
    QCoreApplication::sendEvent(F, &Key);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].toString(), QStringLiteral("https://handbuch.example/statistic_module.htm"));
    // The lambda refers to the local list Opened and must not outlive it.
    HelpOpenURL = nullptr;
}

TEST_P(FormStatistikTest, ExportFileNamesCsvAndClipboard)
{
    TfrmStatistik* F = Open(1);
    F->edYearWeek->setValue(2012);
    F->edWeek->setValue(5);
    // Answer is still empty, so this export and the next two are cancelled after their name has
    // been recorded. The week number is written without a leading zero.
    F->ExportClick(F->miExportCSV);
    EXPECT_EQ(Proposed.value(0), Out.path() + QStringLiteral("/export_2012KW5.csv"));

    F->PageControl->setCurrentIndex(0);
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Tag")));
    F->ExportClick(F->miExportCSV);
    EXPECT_EQ(Proposed.value(1), Out.path() + QStringLiteral("/export_20260615.csv"));
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Alles")));
    F->ExportClick(F->miExportCSV);
    // "Alles" has no start date, so nothing follows the underscore.
    EXPECT_EQ(Proposed.value(2), Out.path() + QStringLiteral("/export_.csv"));

    // A quote in a caption is doubled; the file is UTF-8 with a byte-order mark.
    Exec(QStringLiteral("update projects set projectname = 'Al\"pha' where project_nr = ?"), {Alpha});
    ASSERT_TRUE(Load(true));
    // Switching from "Alles" back to "Tag" also makes the list pick up the renamed project.
    F->cbRange->setCurrentIndex(F->cbRange->findText(QStringLiteral("Tag")));
    Answer = Out.filePath(QStringLiteral("week.csv"));
    F->ExportClick(F->miExportCSV);
    QFile File(Answer);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the byte-order mark. The empty part after the last line break is
    // dropped, which leaves the heading, the Alpha row and the sum row.
    const QStringList Lines = QString::fromUtf8(Bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0], QStringLiteral("\"Mitarbeiter\",\"Projekt\",\"Stunden\",\"Prozent\""));
    EXPECT_EQ(Lines[1], QLatin1Char('"') + GetUserCaption(User, true) + QStringLiteral("\",\"Kunde K » Al\"\"pha\",\"1:30\",\"100,00%\""));
    EXPECT_EQ(ReadUserParam(QStringLiteral("Statistic"), QStringLiteral("ExportPath"), QString()).toString(),
              Out.path() + QStringLiteral("/"));

    // The clipboard: no user column and no trailing line break.
    QString None;
    // With format 3 the text goes to the clipboard and the file name stays empty. Cells are
    // separated by tabs and not quoted, so the quote in Al"pha stays single here.
    ASSERT_TRUE(F->ExportListView(F->lvFree, None, 3));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Projekt\tStunden\tProzent\r\nKunde K » Al\"pha\t1:30\t100,00%\r\nSumme in Stunden\t1:30\t100,00%"));
}

// Every CSV file the program writes: a text that a spreadsheet would run
// is guarded, an amount stays a number, negative or not.
TEST_P(FormStatistikTest, EveryCsvWriterGuardsFormulasAndKeepsNegativeAmounts)
{
    // Besides the leading equals sign the text holds quotes and a semicolon, so it also has to
    // survive the quoting of the file.
    const QString Formula = QStringLiteral("=HYPERLINK(\"http://example.org\";\"x\")");
    Exec(QStringLiteral("update clients set clientname = ? where client_nr = ?"), {Formula, K});
    // Both values start with a minus sign, but only the second is a number. A guard that looked at
    // the first character alone would turn the amount into text.
    Exec(QStringLiteral("update projects set projectname = '-Alpha', projectnumber = '-50,00' where project_nr = ?"), {Alpha});
    ASSERT_TRUE(Load(true));
    TfrmStatistik* F = Open(1);
    F->miKostenAnzeigen->trigger();
    F->PageControlChange();
    // Each entry writes a file to the given path and names the cells that must be found in it. A
    // further CSV writer is covered by adding an entry here.
    struct Writer { const char* Name; std::function<bool(const QString& File)> Write; QStringList Cells; };
    const Writer Writers[] = {
        {"statistics", [F, this](const QString& File) {
             // This export asks for its file through the save dialog, so the path is handed over
             // in Answer. Client and project share one cell here: the guard stands once at its
             // start, and the -Alpha in the middle needs none.
             Answer = File;
             F->ExportClick(F->miExportCSV);
             return QFile::exists(File);
         }, {QStringLiteral("'") + Formula + QStringLiteral(" » -Alpha"), QStringLiteral("45,00 €")}},
        {"lists", [](const QString& File) {
             // The export takes the name as a variable it can change, hence the copy. Each column
             // is a cell of its own here, so -Alpha starts one and is guarded itself.
             QString Name = File;
             return ExportSQLToCSV(nullptr, QStringLiteral("projects"),
                                   QStringLiteral("select c.clientname, p.projectname, p.projectnumber from projects p "
                                                  "join clients c on c.client_nr = p.client_nr where p.projectname = '-Alpha'"),
                                   true, false, false, QStringLiteral(","), Name);
         }, {QStringLiteral("'") + Formula, QStringLiteral("'-Alpha"), QStringLiteral("-50,00")}},
    };
    for (const Writer& W : Writers) {
        // Adds the writer's name to each failure message inside the loop.
        SCOPED_TRACE(W.Name);
        const QString File = Out.filePath(QString::fromLatin1(W.Name) + QStringLiteral(".csv"));
        ASSERT_TRUE(W.Write(File));
        QString Text, Error;
        ASSERT_TRUE(ReadCSVFile(File, Text, Error)) << Error.toStdString();
        QStringList Cells;
        // Checks the parsed cells rather than the raw text, so quotes and separators inside a cell
        // cannot blur the result.
        for (const QStringList& Record : ParseCSV(Text, u','))
            for (const QString& Cell : Record)
                Cells << Cell.trimmed();
        for (const QString& Cell : W.Cells)
            EXPECT_TRUE(Cells.contains(Cell)) << Cell.toStdString() << " in " << Cells.join(u'|').toStdString();
        // "-A" catches an unguarded -Alpha and still lets -50,00 pass, which a test for the minus
        // sign alone would not.
        for (const QString& Cell : Cells)
            EXPECT_FALSE(Cell.startsWith(u'=') || Cell.startsWith(u'@') || Cell.startsWith(QStringLiteral("-A")))
                << Cell.toStdString();
    }
}

TEST_P(FormStatistikTest, ExcelWorkbook)
{
    TfrmStatistik* F = Open(1);
    F->PageControlChange();
    Answer = Out.filePath(QStringLiteral("week.xlsx"));
    F->ExportClick(F->miExportExcel);
    ASSERT_TRUE(QFile::exists(Answer));
    QProcess P;
    // Reads the workbook with openpyxl, independently of the program's own code. The script prints
    // one line per sheet row and then one with the filter range and the bold state of A1 and A5.
    // Without Python or openpyxl the test fails.
    P.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                            "for r in ws.iter_rows(values_only=True): print('|'.join('' if v is None else str(v) for v in r))\n"
                            "print(ws.auto_filter.ref, ws['A1'].font.b, ws['A5'].font.b)"),
             Answer});
    ASSERT_TRUE(P.waitForFinished(30000));
    const QStringList Rows = QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five sheet rows plus the script's closing line.
    ASSERT_EQ(Rows.size(), 6) << Rows.join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(Rows[0], QStringLiteral("MITARBEITER|PROJEKT|GESAMT|PROZENT|MO.|DI.|MI.|DO.|FR."));
    // 1:30 of 2:15 is 90 of 135 minutes, or 66,67 percent. Only Monday to Friday have columns.
    EXPECT_TRUE(Rows[2].endsWith(QStringLiteral("|Kunde K » Alpha|1:30|66,67%|1:30| | | | ")));
    EXPECT_TRUE(Rows[4].endsWith(QStringLiteral("|Summe in Stunden|2:15|100,00%|1:30|0:45| | | ")));
    // Nine columns, A to I, by five rows: the filter covers the whole table, and both the heading
    // and the sum row are bold.
    EXPECT_EQ(Rows[5], QStringLiteral("A1:I5 True True"));

    // The export menu offers the workbook whether or not the desktop has a
    // program for it: the program writes it itself.
    const QByteArray SavedDirs = qgetenv("XDG_DATA_DIRS"), SavedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", Out.filePath(QStringLiteral("keine")).toUtf8());
    qputenv("XDG_DATA_HOME", Out.filePath(QStringLiteral("keine")).toUtf8());
    // Proves that the changed paths really hide any spreadsheet program; otherwise the enabled
    // menu entry below would show nothing.
    EXPECT_FALSE(IsExcelInstalled());
    F->pmExportPopup();
    EXPECT_TRUE(F->miExportExcel->isEnabled());
    qputenv("XDG_DATA_DIRS", SavedDirs);
    qputenv("XDG_DATA_HOME", SavedHome);
}

TEST(ExcelColumnText, Letters)
{
    EXPECT_EQ(ExcelColumnText(0), QStringLiteral("A"));
    EXPECT_EQ(ExcelColumnText(25), QStringLiteral("Z"));
    EXPECT_EQ(ExcelColumnText(26), QStringLiteral("AA"));
    EXPECT_EQ(ExcelColumnText(255), QStringLiteral("IV"));
    EXPECT_THROW(ExcelColumnText(256), Exception);
}

// TEST_P only defines the tests; without this line none of them would run. The ExcelColumnText
// test is a plain TEST and does not depend on it.
KL_INSTANTIATE_DB_TESTS(FormStatistikTest);

} // namespace kl::test
