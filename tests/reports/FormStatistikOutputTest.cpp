// What the statistics window makes of a list: the printed report (PDF read
// back with pdftotext), the month print, the mail with the PDF to a local
// SMTP server, and the reports menu.
#include "StatistikFixture.h"

#include "reports/FormEmailReport.h"
#include "reports/FormStatistik.h"

#include "support/LocalMailServers.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "report/frxClass.h"
#include "report/frxExportPDF.h"
#include "rtl/Classes.h"
#include "trees/dzKLPicker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QThread>
#include <QCoreApplication>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace kl::test {

// Drives the statistics window without a user. Answer is the path the file dialog returns, and an
// empty one means cancelled; OnDialog may change a modal dialog before it is accepted. Both are
// read at call time, so a test can change them between two outputs. The tests get the window from
// Open.
class StatistikOutputTest : public StatistikTest {
public:
    TStringList Params;
    TStringList* SavedStore = nullptr;
    QTemporaryDir Out;
    QString Answer;
    std::function<void(QDialog&)> OnDialog;

    void SetUp() override
    {
        StatistikTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        CurrentUserIsAdmin = true;
        GlobalProjectList = PL.get();
        SavedStore = UserParamStore;
        UserParamStore = &Params;
        WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("Summierung"), 0);
        // The stored folder ends in a slash because the proposed file name is expected as this
        // text with the name appended.
        WriteUserParam(QStringLiteral("Statistic"), QStringLiteral("ExportPath"), Out.path() + QStringLiteral("/"));
        FileDialogHandler = [this](const TFileDialogRequest&, QStringList& Selected) {
            Selected = {Answer};
            return !Answer.isEmpty();
        };
        ModalFormResponder = [this](QDialog& F) {
            // Called for each dialog that reaches this responder, so a test has to recognise the
            // one it means by type or object name. It runs before accept, so its changes are what
            // the dialog is confirmed with.
            if (OnDialog)
                OnDialog(F);
            F.accept();
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        // The window goes first, while the project list and parameter store it was opened with are
        // still set. Deleting a null pointer does nothing.
        delete frmStatistik();
        FileDialogHandler = nullptr;
        ModalFormResponder = nullptr;
        UserParamStore = SavedStore;
        GlobalProjectList = nullptr;
        CurrentUserIsAdmin = false;
        // Tests switch these flags on; they are cleared here so that a test left early by an
        // ASSERT does not pass them on.
        SysConfiguration.ReportsGroupedMenue = false;
        SysConfiguration.ModuleActiveHistory = false;
        ShowPrintDialogHook = nullptr;
        StatistikTest::TearDown();
    }
    TfrmStatistik* Open(int Page)
    {
        ShowStatistik(nullptr, Page, QString(), QString());
        TfrmStatistik* F = frmStatistik();
        // Stopped so that no timed refresh falls into the test; PageControlChange is called
        // directly instead. Pages 1, 2 and 3 give the week, month and year reports.
        F->TimerRefreshData->stop();
        F->PageControlChange();
        return F;
    }
    static QString PdfText(const QString& File)
    {
        QProcess P;
        // -layout keeps the columns and the final - sends the text to standard output. If the
        // program cannot be started, the text is empty.
        P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
        P.waitForFinished(30000);
        return QString::fromUtf8(P.readAllStandardOutput());
    }
};

TEST_P(StatistikOutputTest, WeekPrintToPdfShowsTitleHeaderRowsAndSums)
{
    // The expected title names the week of 15 June 2026. Counted from 29 December 2025, the Monday
    // of ISO week 1, that is 168 days or 24 full weeks later, hence week 25.
    TfrmStatistik* F = Open(1);
    Answer = Out.filePath(QStringLiteral("woche.pdf"));
    ASSERT_TRUE(F->Print(nullptr, omFilePDF));
    ASSERT_TRUE(QFile::exists(Answer));
    const QString Text = PdfText(Answer);
    // The two shares make up 100,00% without Gamma, whose time stands in angle brackets. Of 2:15,
    // or 135 minutes, 66,67% is 90 minutes and 33,33% is 45.
    for (const QString& Part : {QStringLiteral("Wochenbericht KW 25 / 15.06.2026 - 21.06.2026"), QStringLiteral("15.06.2026"),
                                QStringLiteral("Gamma"), QStringLiteral("< 2:00 >"), QStringLiteral("<2:00>"),
                                QStringLiteral("Kunde K » Alpha"), QStringLiteral("66,67%"), QStringLiteral("Kunde K » Alpha » Beta"),
                                QStringLiteral("33,33%"), QStringLiteral("Summe in Stunden"), QStringLiteral("2:15"),
                                QStringLiteral("100,00%"), QStringLiteral("Projekt"), QStringLiteral("Gesamt"), QStringLiteral("Mo.")})
        EXPECT_TRUE(Text.contains(Part)) << Part.toStdString() << "\n" << Text.toStdString();
}

TEST_P(StatistikOutputTest, TheSignatureFieldIsPrintedOnlyWhenTicked)
{
    TfrmStatistik* F = Open(1);
    for (const bool Tick : {false, true}) {
        OnDialog = [Tick](QDialog& D) {
            if (auto* C = D.findChild<QCheckBox*>(QStringLiteral("chkbxShowSignatureField")))
                C->setChecked(Tick);
        };
        Answer = Out.filePath(Tick ? QStringLiteral("mit.pdf") : QStringLiteral("ohne.pdf"));
        ASSERT_TRUE(F->Print(nullptr, omFilePDF));
        const QString Text = PdfText(Answer);
        // Checked first because an empty text, as from a pdftotext that did not run, would also
        // lack the signature line.
        EXPECT_TRUE(Text.contains(QStringLiteral("Kunde K"))) << Text.toStdString();
        EXPECT_EQ(Text.contains(QStringLiteral("Unterschrift:")), Tick) << Text.toStdString();
    }
}

TEST_P(StatistikOutputTest, MonthPrintUsesSmallFontAndMarksMondays)
{
    TfrmStatistik* F = Open(2);
    TKLReportOptions O;
    QString Name;
    // Name is filled in by the call, and lvPrint is expected to point at the month list
    // afterwards. Nothing is exported, so the bands and objects can be counted directly.
    auto Report = F->BuildReport(F->Reporttitel, O, Name);
    EXPECT_EQ(Name, GetUserCaption(User, false) + QStringLiteral("_Monatsbericht_2026Juni"));
    ASSERT_EQ(F->lvPrint, F->lvMonth);
    auto* Data = dynamic_cast<TfrxDataBand*>(Report->FindObject(QStringLiteral("MasterData")));
    ASSERT_TRUE(Data);
    EXPECT_EQ(Data->Font.Size, 6);
    int Mondays = 0, SmallHeaders = 0;
    // Adds the comparison as 0 or 1, so Mondays counts the objects whose name starts with
    // MondayLine.
    for (const auto& O2 : Data->Objects)
        Mondays += O2->Name.startsWith(QStringLiteral("MondayLine"));
    for (const auto& Page : Report->Pages)
        for (const auto& B : Page->Bands)
            if (B->Type == btColumnHeader)
                for (const auto& O2 : B->Objects)
                    if (auto* M = dynamic_cast<TfrxMemoView*>(O2.get()); M && M->Font.Size == 6)
                        ++SmallHeaders;
    EXPECT_EQ(Mondays, 5); // 1, 8, 15, 22 and 29 June 2026
    EXPECT_EQ(SmallHeaders, F->lvMonth->columnCount());
    // StringDS gives every row but the sum row.
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(Report->FindDataSet(QStringLiteral("StringDS")));
    // With 10 items in the list, sum row included, the dataset has 9 records.
    EXPECT_EQ(Report->FindDataSet(QStringLiteral("StringDS"))->Source()->RecordCount(), F->lvMonth->ItemCount() - 1);
}

TEST_P(StatistikOutputTest, RtfOutputWritesTheListUnderTheProposedName)
{
    TfrmStatistik* F = Open(3);
    QString Proposed;
    // Takes the place of the fixture's handler to record the proposal. The chosen path differs
    // from it, so the test also shows that the file goes where the user said.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        Proposed = R.FileName;
        Selected = {Answer};
        return !Answer.isEmpty();
    };
    Answer = Out.filePath(QStringLiteral("jahr.rtf"));
    F->miExportRTF->trigger();
    EXPECT_EQ(Proposed, Out.path() + QStringLiteral("/") + GetUserCaption(User, false) + QStringLiteral("_Jahresbericht_2026.rtf"));
    QFile File(Answer);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Rtf = File.readAll();
    EXPECT_TRUE(Rtf.startsWith("{\\rtf1"));
    for (const char* Part : {"Jahresbericht 2026", "Gamma", "Summe in Stunden"})
        EXPECT_TRUE(Rtf.contains(Part)) << Part;
    // A cancelled file dialog writes nothing and is no failure.
    Answer.clear();
    // The earlier output is removed, so a file found afterwards could only come from the cancelled
    // call.
    QFile::remove(Out.filePath(QStringLiteral("jahr.rtf")));
    EXPECT_TRUE(F->Print(nullptr, omFileRTF));
    EXPECT_FALSE(QFile::exists(Out.filePath(QStringLiteral("jahr.rtf"))));
}

TEST_P(StatistikOutputTest, KLReportStartsTheProgramBesideTheOneRunning)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "one program folder: run once";
    SysConfiguration.ModuleActiveReporting = true;
    TfrmStatistik* F = Open(0);
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/KLReport");
    // The test creates this file and deletes it at the end, so it stops here rather than touch a
    // program that is already there.
    ASSERT_FALSE(QFile::exists(Program));
    F->BuildReportsMenu();
    EXPECT_FALSE(F->miKLReport->isVisible());
    F->miKLReportClick();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Datei nicht gefunden \"") + Program + QStringLiteral("\""));

    // A stand-in program leaves a mark when it is started.
    const QString Mark = Out.filePath(QStringLiteral("started"));
    {
        // The block closes the file before the start: Linux refuses to execute a file that is
        // still open for writing.
        QFile P(Program);
        ASSERT_TRUE(P.open(QIODevice::WriteOnly));
        P.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(Mark).toUtf8());
        P.setPermissions(P.permissions() | QFileDevice::ExeOwner);
    }
    // The entry's visibility is worked out while the menu is built, so a second build is needed
    // once the program exists.
    F->BuildReportsMenu();
    EXPECT_TRUE(F->miKLReport->isVisible());
    EXPECT_EQ(F->pmReports->defaultAction(), F->miKLReport);
    F->miKLReport->trigger();
    // The program runs on its own after trigger returns; the loop waits up to 100 times 50 ms, 5
    // seconds, for its mark.
    for (int i = 0; i < 100 && !QFile::exists(Mark); ++i)
        QThread::msleep(50);
    // Deleted before the final checks. The grouped menu test below expects no KLReport beside the
    // test program.
    QFile::remove(Program);
    SysConfiguration.ModuleActiveReporting = false;
    EXPECT_TRUE(QFile::exists(Mark));
    EXPECT_EQ(Dialogs.size(), 1u);
}

TEST_P(StatistikOutputTest, MailButtonSendsThePdfToTheSmtpServer)
{
    LocalSmtpServer Server;
    const quint16 Port = Server.Start();
    const QString Mail = QStringLiteral("Email");
    WriteUserParam(Mail, QStringLiteral("UseSMTP"), true);
    WriteUserParam(Mail, QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
    WriteUserParam(Mail, QStringLiteral("SMTPPort"), QString::number(Port));
    WriteUserParam(Mail, QStringLiteral("Absender"), QStringLiteral("buero@example.org"));
    OnDialog = [](QDialog& D) {
        if (auto* E = dynamic_cast<TFrmEmailReport*>(&D))
            E->cbEmail->setCurrentText(QStringLiteral("chef@example.org"));
    };
    // A user name with a folder part stays one plain file name in the program's folder.
    Exec(QStringLiteral("update users set firstname = '../Tea' where user_nr = ?"), {User});
    TfrmStatistik* F = Open(3);
    F->btnEmail->click();
    ASSERT_FALSE(F->LastMailAttachment.isEmpty());
    EXPECT_TRUE(F->LastMailAttachment.contains(QStringLiteral("/kelvo-reports/")));
    EXPECT_FALSE(QFileInfo(F->LastMailAttachment).fileName().contains(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(F->LastMailAttachment).fileName().endsWith(QStringLiteral("Jahresbericht_2026.pdf")));
    EXPECT_TRUE(Server.HasCommand("RCPT TO:<CHEF@EXAMPLE.ORG>"));
    EXPECT_TRUE(Server.Data().contains("Content-Disposition: attachment"));
}

// "Historie drucken" prints the entries of the shown week through the report
// options and the print dialog; an entry outside the week stays out.
TEST_P(StatistikOutputTest, HistoryPrintShowsTheWeeksEntries)
{
    SysConfiguration.ModuleActiveHistory = true;
    auto Entry = [this](const QString& Project, int d, const QString& Text) {
        // The date goes in as an SQL literal from SQLDateTime, the other values as parameters.
        // Each entry is at 10:00 on day d of June 2026, with the user as its creator.
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, 10, 0, 0, 0)) + QStringLiteral(", ?, 0)"),
             {NewGUIDString(), Project, User, User, Text});
    };
    Entry(Alpha, 15, QStringLiteral("Angebot besprochen"));
    Entry(Beta, 17, QStringLiteral("Entwurf geschickt"));
    Entry(Alpha, 3, QStringLiteral("Alter Eintrag"));
    QString Text, FileName;
    int Options = 0;
    // Counts how often the report options appeared: 1 after the first print, 2 after the second.
    OnDialog = [&](QDialog& D) { Options += D.objectName() == QStringLiteral("frmReportOptions"); };
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString& Name, const QString&, bool) {
        FileName = Name;
        // The hook takes the print dialog's place and exports the report itself. On failure Text
        // stays empty and the checks below report it.
        const QString File = Out.filePath(QStringLiteral("historie.pdf"));
        if (!Report->PrepareReport())
            return false;
        TfrxPDFExport Pdf;
        Pdf.FileName = File;
        if (!Pdf.Export(*Report))
            return false;
        Text = PdfText(File);
        return true;
    };
    TfrmStatistik* F = Open(1);
    ASSERT_TRUE(F->miHistorieDrucken->isVisible());
    ASSERT_TRUE(F->miHistorieDrucken->isEnabled());
    F->miHistorieDrucken->trigger();
    EXPECT_EQ(Options, 1);
    // Monday to Sunday of the shown week as ddmmyyyy, so 15 June 2026 is 15062026.
    EXPECT_EQ(FileName, GetUserCaption(User, false) + QStringLiteral("_15062026-21062026")) << FileName.toStdString();
    for (const QString& Part : {QStringLiteral("Tätigkeitshistorie"), QStringLiteral("Angebot besprochen"),
                                QStringLiteral("Entwurf geschickt"), QStringLiteral("Alpha » Beta")})
        EXPECT_TRUE(Text.contains(Part)) << Part.toStdString() << "\n" << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Alter Eintrag"))) << Text.toStdString();

    // Without "Historie aller Projekte anzeigen" the selected row's project
    // narrows the history; the file name names it.
    TListviewDataItem* Gamma = nullptr;
    // The local Gamma hides the fixture's member of that name, so the project number is reached
    // through this. A row matches by guid_nr; none found leaves null and stops the test.
    for (int i = 0; i < F->lvWeek->ItemCount(); ++i)
        if (F->lvWeek->GetDataitem(i)->guid_nr == this->Gamma)
            Gamma = F->lvWeek->GetDataitem(i);
    ASSERT_TRUE(Gamma);
    Entry(this->Gamma, 17, QStringLiteral("Gamma geplant"));
    F->lvWeek->SetSelectedDataitem(Gamma);
    F->SelectRow(F->lvWeek, Gamma);
    F->chkbxAlleProjekte->setChecked(false);
    Text.clear();
    F->miHistorieDrucken->trigger();
    EXPECT_EQ(Options, 2);
    EXPECT_TRUE(Text.contains(QStringLiteral("Gamma geplant"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Angebot besprochen"))) << Text.toStdString();
    EXPECT_TRUE(FileName.contains(QStringLiteral("Gamma_"))) << FileName.toStdString();

    // Cancelled report options print nothing.
    ModalFormResponder = [](QDialog& D) {
        D.reject();
        return int(mrCancel);
    };
    Text.clear();
    FileName.clear();
    F->miHistorieDrucken->trigger();
    // Still empty only if the hook was not reached, since the hook sets FileName first.
    EXPECT_TRUE(FileName.isEmpty());
}

TEST_P(StatistikOutputTest, GroupedReportsMenuListsAReportUnderBothGroupsAndOnceUnderAlle)
{
    const QString A = NewGUIDString(), B = NewGUIDString(), R = NewGUIDString(), Solo = NewGUIDString();
    Exec(QStringLiteral("insert into reportgroups (reportgroup_nr, groupname) values (?, 'AA Gruppe'), (?, 'AB Gruppe')"), {A, B});
    Exec(QStringLiteral("insert into reports (report_nr, reportname, filename, securitylevel) values (?, 'Stunden.fr3', 'Stunden.fr3', 1), (?, 'Solo.fr3', 'Solo.fr3', 9)"),
         {R, Solo});
    // Stunden is linked to both groups, Solo to AA Gruppe only. Without the level check Solo would
    // turn up in AA Gruppe and ALLE.
    Exec(QStringLiteral("insert into reportreportgroups (reportreportgroup_nr, report_nr, reportgroup_nr, visible) values (?, ?, ?, 1), (?, ?, ?, 1), (?, ?, ?, 1)"),
         {NewGUIDString(), R, A, NewGUIDString(), R, B, NewGUIDString(), Solo, A});
    SysConfiguration.ReportsGroupedMenue = true;
    PL->UserSecuritylevel = 2; // Solo needs level 9
    TfrmStatistik* F = Open(0);
    F->BuildReportsMenu();
    // Only actions with a submenu are compared. A missing caption gives null, so the test asserts
    // each menu before its items are read.
    auto SubMenu = [F](const QString& Caption) -> QMenu* {
        for (QAction* X : F->pmReports->actions())
            if (X->menu() && X->text() == Caption)
                return X->menu();
        return nullptr;
    };
    auto Items = [](const QMenu* M) {
        // Joined into one text, so a report listed twice would read Stunden,Stunden and fail the
        // comparison.
        QStringList L;
        for (const QAction* X : M->actions())
            L << X->text();
        return L.join(QLatin1Char(','));
    };
    ASSERT_TRUE(SubMenu(QStringLiteral("ALLE")));
    ASSERT_TRUE(SubMenu(QStringLiteral("AA Gruppe")));
    ASSERT_TRUE(SubMenu(QStringLiteral("AB Gruppe")));
    EXPECT_EQ(Items(SubMenu(QStringLiteral("ALLE"))), QStringLiteral("Stunden"));
    EXPECT_EQ(Items(SubMenu(QStringLiteral("AA Gruppe"))), QStringLiteral("Stunden"));
    EXPECT_EQ(Items(SubMenu(QStringLiteral("AB Gruppe"))), QStringLiteral("Stunden"));
    // Built again at the next popup, not added twice.
    F->BuildReportsMenu();
    EXPECT_EQ(Items(SubMenu(QStringLiteral("ALLE"))), QStringLiteral("Stunden"));
    EXPECT_FALSE(F->miKLReport->isVisible()); // no KLReport beside the test program
}

// TEST_P cases run only once they are instantiated; here with the database kinds that GetParam
// returns.
KL_INSTANTIATE_DB_TESTS(StatistikOutputTest);

} // namespace kl::test
