// The settings dialog through the real dialog layer: every setting control
// against its stored value, who may change what, the three ways out, the
// page it opens on, the print-template preview and the time bar's live look.
#include "reports/config.h"
#include "reports/configData.h"

#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/WholeTexts.h"
#include "support/XvfbChild.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "controls/dzLabel.h"
#include "timing/KLClasses.h"
#include "base/dzDialogHook.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "report/frxClass.h"
#include "rtl/Classes.h"
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTabBar>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Fixed keys for the two test users. Because they stay the same in every run, SetUp can delete
// rows left over from an earlier run before it inserts them again.
const QString Admin = QStringLiteral("{C0F1C0F1-0000-4000-8000-000000000001}");
const QString Plain = QStringLiteral("{C0F1C0F1-0000-4000-8000-000000000002}");

// Runs the real dialog without a person at the screen. Run installs a responder that stands in for
// the modal loop and hands the open TfrmConfig to the test. StoredUser and StoredSystemText then
// look at what reached the database, apart from the globals the dialog itself works on. The dialog
// layer and the session use process-wide globals, so whatever SetUp hooks in has to be taken out
// by TearDown.
class ConfigDialogTest : public PatchedDatabaseTest {
protected:
    // Holds the ini file, the report folder and the redirected configuration folder of one test.
    // QTemporaryDir deletes it with the fixture object, which is after TearDown.
    QTemporaryDir Dir;
    // Each task dialog that came up, as "Instruction: Content" with the content trimmed. It grows
    // over the whole test, so clear it before the step whose messages are counted.
    std::vector<QString> Messages;
    // Counts only the calls of InitializeHotkeys with FreeOnly false. A call that merely frees the
    // keys leaves the number as it is.
    int HotkeyRegistrations = 0;

    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // The base class may skip the test or fail. The statements below need its connection, so
        // nothing more is set up then.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Whatever is looked up through XDG_CONFIG_HOME now lands in the temporary folder and not
        // in the configuration of the account that runs the tests.
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        GlobalConfigFileName = Dir.filePath(QStringLiteral("Kelvo.ini"));
        // The delete has to come first: rows with the same keys from an earlier run would
        // otherwise stand beside or block the new ones.
        Conn->Execute(QStringLiteral("delete from users where user_nr in (?, ?)"), {Admin, Plain});
        Conn->Execute(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'CFGADMIN', 'A', 'Admin', 1, 1)"), {Admin});
        Conn->Execute(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'CFGPLAIN', 'P', 'Plain', 1, 0)"), {Plain});
        // Starts every test without stored system settings, so values left by another test cannot
        // show up in the dialog. LogIn below then writes a first set as the administrator.
        Conn->Execute(QStringLiteral("update system set settings = null"));
        QDir().mkpath(Dir.filePath(QStringLiteral("reports")));
        // The lambdas read SysConfiguration at each call, so the path that LogIn sets afterwards,
        // or a test changes later, is the one the session reports.
        KLFuncsSession.ReportPath = [] { return SysConfiguration.ReportPath; };
        KLFuncsSession.ReportPathNotFound = [] { return SysConfiguration.ReportPathNotFound; };
        InstallDialogLayer();
        // Answers each task dialog with 1 at once, so no message box can stop the run, and keeps
        // its text for the test to check.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Messages.push_back(D.Instruction + QStringLiteral(": ") + D.Content.trimmed());
            return 1;
        };
        MainWindowHooks.InitializeHotkeys = [this](bool FreeOnly) { HotkeyRegistrations += FreeOnly ? 0 : 1; };
        // Comes last because it reads the user row inserted above and writes the system settings
        // that were just cleared.
        LogIn(Admin, true);
    }
    // GoogleTest calls this even when SetUp returned early or a test body was left by an ASSERT.
    // It therefore has to cope with a half-built state: deleting a null pointer and clearing an
    // unset hook do nothing.
    void TearDown() override
    {
        // The responders capture the fixture or locals of a test, so they must not outlive it.
        ModalFormResponder = nullptr;
        DialogResponder = nullptr;
        MainWindowHooks.InitializeHotkeys = nullptr;
        KLFuncsSession.ReportPath = nullptr;
        KLFuncsSession.ReportPathNotFound = nullptr;
        // Tests that need a project list or a time bar create it with new and leave the deleting
        // to this place, so it is also freed when an ASSERT ends the test early. Setting the
        // pointer to null keeps the next test from using a deleted object.
        delete GlobalProjectList;
        GlobalProjectList = nullptr;
        delete frmTimePanel;
        frmTimePanel = nullptr;
        CurrentUserNr.clear();
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        GlobalConfigFileName.clear();
        // The base class goes last, in the reverse order of SetUp, as it provided what the fixture
        // was built on.
        PatchedDatabaseTest::TearDown();
    }
    // Switches the session to another user: first the identity and rights, then that user's own
    // settings, then the system settings. A failed ASSERT leaves only this method, but in SetUp it
    // still keeps the test body from running.
    void LogIn(const QString& User, bool IsAdmin)
    {
        CurrentUserNr = User;
        CurrentUserIsAdmin = IsAdmin;
        UserRights.Clear();
        ASSERT_TRUE(Configuration->ReadConfig(User));
        SysConfiguration.ReadConfig();
        // Set after ReadConfig so that reading cannot replace it. Reports are then looked for in
        // the folder that WriteReport fills.
        SysConfiguration.ReportPath = Dir.filePath(QStringLiteral("reports"));
        // Only an administrator's login writes the system settings. Logging in as the plain user
        // leaves the stored text untouched, which the read-only test relies on when it compares
        // that text before and after.
        if (IsAdmin)
            SysConfiguration.WriteConfig(false);
    }

    // Opens the dialog; Act plays the user and presses a button. The result of ShowConfig.
    bool Run(const std::function<void(TfrmConfig&)>& Act, TConfigCommand Command = ccNone, const QString& Data = {})
    {
        // Takes the place of the modal loop. The dialog is handed over fully built but is not
        // shown by this code; a test that needs it on screen calls show itself.
        ModalFormResponder = [&](QDialog& D) {
            auto* F = dynamic_cast<TfrmConfig*>(&D);
            // Another window than the settings dialog is reported as a failure and closed as
            // rejected, so the test ends instead of working on the wrong form.
            if (!F) {
                ADD_FAILURE() << "unexpected window " << D.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            Act(*F);
            // The button that Act pressed has already set the result, so OK and Cancel reach
            // ShowConfig just as after a real modal run. An Act that waits for a mouse click has
            // to wait for the dialog to close before it returns.
            return D.result();
        };
        return ShowConfig(nullptr, Command, Data);
    }
    // Looks a control up by its object name. A missing one is recorded as a failure but does not
    // stop the test; the caller gets null and has to check for it. With T as QWidget the kind of
    // control does not matter.
    template <class T>
    static T* Find(TfrmConfig& F, const char* Name)
    {
        T* W = F.findChild<T*>(QLatin1String(Name));
        if (!W)
            ADD_FAILURE() << "no control " << Name;
        return W;
    }
    // A fresh read of what is stored.
    std::unique_ptr<TConfiguration> StoredUser(const QString& User)
    {
        // A separate object is read, so the values come from the database and not from
        // Configuration, which the dialog has been changing in memory. The price is that
        // Configuration is reloaded afterwards: checks on its unsaved values must come before this
        // call, and changes meant to last must be written first.
        auto C = std::make_unique<TConfiguration>();
        EXPECT_TRUE(C->ReadConfig(User));
        Configuration->ReadConfig(CurrentUserNr);  // the store of the session again
        return C;
    }
    // Returns the settings column as raw text of the row with the highest patch level. The raw
    // text serves two checks that parsed values cannot: that nothing at all was changed, and that
    // a password does not stand there in the clear.
    QString StoredSystemText()
    {
        return OpenSQLFieldValue(QStringLiteral("select settings from system order by patchlevel desc"),
                                 QStringLiteral("settings"), QString(), false, Conn.get()).toString();
    }
    // Puts a template into the folder that LogIn makes the report path. It has to be called before
    // the dialog is opened, since the dialog lists what it finds there.
    void WriteReport(const QString& Name, const QByteArray& Body)
    {
        QFile F(Dir.filePath(QStringLiteral("reports/") + Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Body);
    }
};

// ---------------------------------------------------------------- user settings

struct TBoolCase { const char* Control; bool TConfiguration::*Field; };

TEST_P(ConfigDialogTest, EveryUserCheckBoxIsLoadedAndStoredOnOk)
{
    // Pairs the object name of a check box with the field it stands for, as a pointer to member,
    // so one loop can cover them. A new plain check box needs just one more row.
    const TBoolCase Cases[] = {
        {"chkbxMinimize", &TConfiguration::MinimizeOnStartup},
        {"chkbxShowClientManagerOnStartup", &TConfiguration::ShowClientManagerOnStartup},
        {"chkbxUseTraybar", &TConfiguration::UseTraybar},
        {"chkbxUseBalloonHint", &TConfiguration::UseBalloonHint},
        {"chkbxLastProject", &TConfiguration::UseLastProject},
        {"chkbxBeendenUndWeiterzaehlen", &TConfiguration::ShowBeendenUndWeiterzaehlen},
        {"chkbxProgressreminder", &TConfiguration::ProgressReminder},
        {"chkbxShowStatistikOnShutdown", &TConfiguration::ShowStatistikOnShutdown},
        {"chkbxProjectReminder", &TConfiguration::ProjectReminder},
        {"chkbxLockWorkstation", &TConfiguration::LockWorkstationOnPause},
        {"chkbxDirectPrint", &TConfiguration::DirectPrint},
        {"chkbxSystemHistory", &TConfiguration::SystemHistory},
        {"chkbxShowReminderOnStartup", &TConfiguration::ShowReminderOnStartup},
        {"chkbxTodoInHistory", &TConfiguration::TodoWriteToHistoryWhenDone},
        {"chkbxExcelexport", &TConfiguration::UseExcel},
        {"chkbxUseHinweise", &TConfiguration::UseHinweise},
        {"chkbxActionStartProjectOnProgramStartAsk", &TConfiguration::ActionStartProjectOnProgramStartAsk},
        {"chkbxActionAutoPauseActive", &TConfiguration::ActionAutoPauseActive},
        {"chkbxActionAutoPauseAsk", &TConfiguration::ActionAutoPauseAsk},
        {"chkbxUseIdlePause", &TConfiguration::UseIdlePause},
        {"chkbxAutoHide", &TConfiguration::AutoHide},
        {"chkbxTransparentToDo", &TConfiguration::ToDoTransparent},
        {"chkbxToDoAutoResize", &TConfiguration::ToDoAutoResize},
        {"chkbxFontBold", &TConfiguration::TimeWindowFontBold},
        {"chkbxTransparent", &TConfiguration::TimeWindowTransparent},
        {"chkbxUseAppbar", &TConfiguration::UseAppbar},
        {"chkbxBringToFrontOnMouse", &TConfiguration::TimeWindowBringToFrontOnMouseOver},
        {"chkbxAutoCenter", &TConfiguration::AutoCenter},
        {"chkbxAutobackup", &TConfiguration::AutoBackup},
    };
    // Remembers the state each box had when the dialog opened. The dialog is gone by the time the
    // stored values are compared.
    std::map<std::string, bool> Loaded;
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        for (const TBoolCase& C : Cases) {
            QCheckBox* B = Find<QCheckBox>(F, C.Control);
            if (!B) continue;
            // The comparison comes before the flip, because some controls of this dialog write to
            // Configuration as soon as they change.
            EXPECT_EQ(B->isChecked(), (*Configuration).*C.Field) << C.Control;
            Loaded[C.Control] = B->isChecked();
            B->setChecked(!B->isChecked());
        }
        F.btnOk->click();
    }));
    auto Stored = StoredUser(Admin);
    // Each stored value must be the opposite of the loaded one. A box that is shown correctly but
    // forgotten when storing would keep its old value and fail here, as would a box that writes to
    // another box's field.
    for (const TBoolCase& C : Cases)
        EXPECT_EQ((*Stored).*C.Field, !Loaded[C.Control]) << C.Control;
}

TEST_P(ConfigDialogTest, ListsSpinsAndBitSetsAreStoredOnOk)
{
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.cbCheckUpdate->setCurrentIndex(3);
        F.cbHistoryAutoComment->setCurrentIndex(5);
        F.cbTimesAutocomment->setCurrentIndex(2);
        F.cbPMDblClickAction->setCurrentIndex(1);
        F.edActionStartProjectOnProgramStartTimeout->setValue(17);
        // Times are stored as fractions of a day: 12:30 becomes 12.5 / 24, about 0.5208, and 13:15
        // becomes 13.25 / 24, about 0.5521.
        F.edActionAutoPauseFrom->setTime(QTime(12, 30));
        F.edActionAutoPauseTill->setTime(QTime(13, 15));
        F.edIdlePause->setValue(42);
        F.rbTimeformatLanguage->setChecked(true);
        F.rbWeekStartMonday->setChecked(true);
        F.rbTimesDecimal->setChecked(true);
        F.edFontSizeToDo->setValue(9);
        F.tbTransparentToDo->setValue(55);
        F.edFontSize->setValue(21);
        F.tbTransparent->setValue(70);
        F.cbUseXPThemes->setCurrentIndex(7);
        F.cbTimeWindowDblClickAction->setCurrentIndex(3);
        F.cbButtonSize->setCurrentIndex(2);
        // The boxes of this group together form one number. They are all cleared first, since a
        // box that is ticked by default would otherwise add its bit to the expected sum.
        for (QCheckBox* B : F.findChildren<QCheckBox*>())
            if (B->objectName().startsWith(QLatin1String("chkbxpi")))
                B->setChecked(false);
        F.chkbxpiZeit->setChecked(true);
        F.chkbxpiTasks->setChecked(true);
        F.chkbxpiZeitGesamt->setChecked(true);
        // The message boxes form a bit set of their own and get the same clean start.
        for (QCheckBox* B : F.findChildren<QCheckBox*>())
            if (B->objectName().startsWith(QLatin1String("chkbxMSG")))
                B->setChecked(false);
        F.chkbxMSGTodoDone->setChecked(true);
        F.chkbxMSGProjectAssigned->setChecked(true);
        F.rbBackupOrdner->setChecked(true);
        F.edBackup->setText(QStringLiteral("/srv/backup"));
        F.edBackupTage->setValue(12);
        F.btnOk->click();
    }));
    auto S = StoredUser(Admin);
    EXPECT_EQ(S->CheckUpdateMode, 3);
    EXPECT_EQ(S->AddHistoryMode, 5);
    EXPECT_EQ(S->AddTimestampMode, 2);
    EXPECT_EQ(S->DoubelClickActionPM, 1);
    EXPECT_EQ(S->ActionStartProjectOnProgramStartTimeout, 17);
    // A tolerance of 1e-6 of a day is less than a tenth of a second. It absorbs the rounding of
    // the fraction on its way through the database, yet a wrong minute, about 0.0007, still fails.
    EXPECT_NEAR(S->ActionAutoPauseFrom, 12.5 / 24, 1e-6);
    EXPECT_NEAR(S->ActionAutoPauseTill, 13.25 / 24, 1e-6);
    EXPECT_EQ(S->UseIdlePauseMinutes, 42);
    EXPECT_EQ(S->TimeformatSetting, int(tfLanguage));
    EXPECT_TRUE(S->WeekStartsWithMonday);
    EXPECT_TRUE(S->TimesDecimal);
    EXPECT_EQ(S->ToDoFontSize, 9);
    EXPECT_EQ(S->ToDoTransparentFaktor, 55);
    EXPECT_EQ(S->TimeWindowFontSize, 21);
    EXPECT_EQ(S->TimeWindowTransparentFaktor, 70);
    EXPECT_EQ(S->UseXPThemes, 7);
    EXPECT_EQ(S->DoubelClickActionTimePanel, 3);
    EXPECT_EQ(S->TimeWindowButtonSize, 2);
    // The three boxes ticked above give 2 + 128 + 1024 = 1154 and nothing else. These bits are
    // stored with users' settings, so they must stay the same when boxes are added or moved.
    EXPECT_EQ(S->TimepanelItems, 2 | 128 | 1024);
    // Two boxes, 2 + 16 = 18.
    EXPECT_EQ(S->MessagingTypes, 2 | 16);
    EXPECT_EQ(S->BackupMode, bmOrdner);
    EXPECT_EQ(S->Backuppath, QStringLiteral("/srv/backup"));
    EXPECT_EQ(S->AutoBackupDays, 12);
}

TEST_P(ConfigDialogTest, HotkeyModifierFourShowsWindowsKeyAndOkStoresEightAndReRegisters)
{
    // An old setting with modifier 4 has to be shown as the Windows key. Pressing OK without
    // touching the box then stores 8, and because 4 became 8 the hotkeys are registered once more.
    Configuration->HotKeyModifier = 4;
    Configuration->UseHotkeys = true;
    Configuration->WriteConfig(Admin);
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_EQ(F.cbHotKeyModifier->currentText(), QStringLiteral("Windowstaste"));
        F.btnOk->click();
    }));
    EXPECT_EQ(StoredUser(Admin)->HotKeyModifier, 8);
    EXPECT_EQ(HotkeyRegistrations, 1);

    // Unchanged: no second registration; a click shows the note.
    Messages.clear();
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        // Two clicks bring the box back to where it was. OK therefore finds no change and the
        // count stays at 1, although each click has raised the note and left two messages.
        F.chkbxUseHotkeys->click();
        F.chkbxUseHotkeys->click();
        F.btnOk->click();
    }));
    EXPECT_EQ(HotkeyRegistrations, 1);
    // Has to be an ASSERT: the next check reads the first entry, which would not exist in an empty
    // list.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0], QStringLiteral("Programmeinstellung geändert: Bitte starten Sie das Programm neu um die "
                                          "Tastaturkürzel zu aktivieren."));
}

TEST_P(ConfigDialogTest, CancelRestoresTheTimeBarAndEveryCloseStoresTheUserSettings)
{
    // Set in memory only, without WriteConfig. When the store holds the 3 as well at the end, it
    // was the closing of the dialog that put it there.
    Configuration->TimepanelItems = 3;
    Configuration->TimeWindowFontSize = 11;
    const QString Font = Configuration->TimeWindowFontname;
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        // Adds the bit 16 to the 3 from above, so the time bar shows 19 while the dialog is still
        // open. Cancel has to take that back to 3.
        F.chkbxpiGeld->setChecked(true);
        F.edFontSize->setValue(25);
        EXPECT_EQ(Configuration->TimepanelItems, 3 | 16);  // the live preview
        EXPECT_EQ(Configuration->TimeWindowFontSize, 25);
        F.pagecontrol->setCurrentWidget(F.tsTimebar);
        F.btnCancel->click();
    }));
    EXPECT_EQ(Configuration->TimepanelItems, 3);
    EXPECT_EQ(Configuration->TimeWindowFontSize, 11);
    EXPECT_EQ(Configuration->TimeWindowFontname, Font);
    // This must follow the checks above, because StoredUser reloads Configuration and would hide a
    // value that Cancel failed to restore.
    auto S = StoredUser(Admin);
    EXPECT_EQ(S->TimepanelItems, 3);
    // The page is remembered even after Cancel. The time bar page has index 2, after the options
    // with 0 and the system page with 1; the default of -1 would show that nothing was stored.
    EXPECT_EQ(ReadUserParams(&S->userparams, QStringLiteral("Config"), QStringLiteral("PageControlActivePageIndex"), -1)
                  .toInt(),
              2);
}

TEST_P(ConfigDialogTest, OkClearsTodaysDeclineOfALaterTimedPause)
{
    GlobalProjectList = new TProjectList;
    // The whole part is the day and the fraction the time, so this is today at 10:00. It stands
    // for a timed pause that the user declined at that moment.
    GlobalProjectList->AutoPauseActiveDisabled = Date() + EncodeTime(10, 0, 0, 0);
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.chkbxActionAutoPauseActive->setChecked(true);
        F.edActionAutoPauseFrom->setTime(QTime(9, 0));
        F.btnOk->click();
    }));
    EXPECT_GT(GlobalProjectList->AutoPauseActiveDisabled, 0);  // 9:00 lies before the decline
    // The pause is still active from the first run. Moved to 11:00 it lies after the decline at
    // 10:00, so it is a new pause for today and OK sets the decline to 0.
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.edActionAutoPauseFrom->setTime(QTime(11, 0));
        F.btnOk->click();
    }));
    EXPECT_EQ(GlobalProjectList->AutoPauseActiveDisabled, 0);
}

// ---------------------------------------------------------------- system settings

TEST_P(ConfigDialogTest, SystemSettingsAreStoredByAnAdministrator)
{
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.rbManualEntryRangeActive->setChecked(true);
        F.edManualEntryRange->setValue(14);
        F.edTemplateAddressline->setText(QStringLiteral("Firma · Weg 1 · 12345 Ort"));
        // The next three lines feed the preview: 4711 filled up with zeroes to six digits is
        // 004711, and the prefix goes in front. The label is checked before OK because it has to
        // follow the input directly.
        F.edInvoiceNextNumber->setValue(4711);
        F.edInvoiceLeadingZeroes->setValue(6);
        F.edInvoicePrefix->setText(QStringLiteral("RE-"));
        EXPECT_EQ(F.lbInvoiceNumberPreview->text(), QStringLiteral("RE-004711"));
        F.edInvoiceVAT->setValue(7.5);
        F.edWebServerURL->setText(QStringLiteral("sync.example.org/"));
        F.edWebServerURL->editingFinished();
        F.edWebserverPort->setText(QStringLiteral("8091"));
        F.edWebServerUsername->setText(QStringLiteral("sync"));
        F.edWebServerPassword->setText(QStringLiteral("geheim"));
        F.chkbxWebserverUseLogin->setChecked(true);
        F.chkbxProxyActive->setChecked(true);
        F.edProxyPort->setText(QStringLiteral("3128"));
        F.edDMSMaxSize->setValue(2.5);
        // Sets every entry, so defaults cannot add bits. Entries 1 and 3 must give 2 + 16 = 18,
        // whereas shifting by the row number would give 2 + 8 = 10: the bit of an entry cannot be
        // worked out from its position in the list.
        for (int i = 0; i < F.lbxDMSTypes->count(); ++i)
            F.lbxDMSTypes->item(i)->setCheckState(i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
        F.edDMSIncludeFiles->setText(QString());
        F.edDMSExcludeFiles->setText(QStringLiteral("EXE;BAT"));
        F.chkbxDMSAutoCheckIN->setChecked(true);
        F.chkbxReportsShowInPM->setChecked(true);
        EXPECT_EQ(F.edWebServerPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(F.edProxyPassword->echoMode(), QLineEdit::Password);
        F.btnOk->click();
    }));
    // Read into a new object, so the values come from the database and not from the global
    // SysConfiguration that the dialog may have changed itself.
    TSysConfiguration S;
    ASSERT_TRUE(S.ReadConfig());
    EXPECT_TRUE(S.ManualEntryRangeActive);
    EXPECT_EQ(S.ManualEntryRange, 14);
    EXPECT_EQ(S.template_Addressline, QStringLiteral("Firma · Weg 1 · 12345 Ort"));
    // The next invoice number is read through a function of its own and is not taken from the
    // settings object.
    EXPECT_EQ(ReadInvoiceNextNumber(), 4711);
    EXPECT_EQ(S.invoice_leading_zeros, 6);
    EXPECT_EQ(S.invoice_prefix, QStringLiteral("RE-"));
    EXPECT_EQ(S.invoice_default_vat, Currency::FromDouble(7.5));
    EXPECT_EQ(S.WebserverUrl, QStringLiteral("http://sync.example.org"));
    EXPECT_EQ(S.WebserverPort, 8091);
    EXPECT_EQ(S.WebserverPassword, QStringLiteral("geheim"));
    EXPECT_TRUE(S.WebserverLoginActive);
    EXPECT_TRUE(S.ProxyActive);
    EXPECT_EQ(S.ProxyPort, 3128);
    // The factor is 1024 * 1000, so 2.5 becomes 2560000 and not 2621440.
    EXPECT_EQ(S.DMSMaxSize, 2560000);
    EXPECT_EQ(S.DMSTypes, 2 | 16);
    EXPECT_EQ(S.DMSIncludeFiles, QString());
    EXPECT_EQ(S.DMSExcludefiles, QStringLiteral("EXE;BAT"));
    EXPECT_TRUE(S.DMSAutoCheckIn);
    EXPECT_TRUE(S.ReportsShowInPM);
    // The password came back readable above, yet the raw column must not contain it: it is stored
    // in another form and turned back when read.
    EXPECT_FALSE(StoredSystemText().contains(QLatin1String("geheim")));
}

TEST_P(ConfigDialogTest, ANonAdministratorSeesTheSystemSettingsReadOnlyAndChangesNone)
{
    // The administrator first stores a number of his own, so there is a known 77 that the later
    // attempt with 999 could overwrite.
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.edInvoiceNextNumber->setValue(77);
        F.btnOk->click();
    }));
    // Taken before the plain user logs in, so a write during the login would be noticed as well as
    // one by the dialog.
    const QString Before = StoredSystemText();
    const int Number = ReadInvoiceNextNumber();
    LogIn(Plain, false);
    const bool RangeBefore = SysConfiguration.ManualEntryRangeActive;
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        for (const char* Name : {"rbManualEntryRangeActive", "edManualEntryRange", "edInvoiceNextNumber",
                                 "chkbxWebserverUseLogin", "edDMSMaxSize", "chkbxReportsShowInPM", "cbTemplates"})
            EXPECT_FALSE(Find<QWidget>(F, Name)->isEnabled()) << Name;
        // Line edits may be locked in either of two ways. Read-only still lets the text be
        // selected and copied; disabled does not.
        for (const char* Name : {"edWebServerURL", "edWebServerPassword", "edDMSExcludeFiles", "edInvoicePrefix"}) {
            auto* E = Find<QLineEdit>(F, Name);
            EXPECT_TRUE(E->isReadOnly() || !E->isEnabled()) << Name;
        }
        EXPECT_TRUE(F.chkbxMinimize->isEnabled());
        // What a program could still put into them is not copied.
        F.rbManualEntryRangeActive->setChecked(!RangeBefore);
        // Disabling a control only stops the user's input; setters still work. This puts changed
        // values into the locked controls, so the test shows that OK itself leaves them out for
        // someone who is not an administrator.
        F.edInvoiceNextNumber->setValue(999);
        F.edWebServerURL->setText(QStringLiteral("http://evil"));
        // The counterpart to the locked values: a personal setting changed in the same dialog has
        // to be stored, which shows that OK really did its work.
        F.chkbxMinimize->setChecked(true);
        F.btnOk->click();
    }));
    EXPECT_EQ(SysConfiguration.ManualEntryRangeActive, RangeBefore);
    EXPECT_NE(SysConfiguration.WebserverUrl, QStringLiteral("http://evil"));
    // Comparing the whole text also covers settings that are not named in this test.
    EXPECT_EQ(StoredSystemText(), Before);
    EXPECT_EQ(ReadInvoiceNextNumber(), Number);
    EXPECT_TRUE(StoredUser(Plain)->MinimizeOnStartup);
}

TEST_P(ConfigDialogTest, TheWebserverAddressGetsHttpOnlyWithoutAScheme)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"", "http://"}, {"host/", "http://host"}, {"https://x/", "https://x"}, {"HTTP://x", "HTTP://x"},
        {"  srv.example.org / ", "http://srv.example.org"}};
    ASSERT_FALSE(Run([&](TfrmConfig& F) {
        for (const auto& [In, Out] : Cases) {
            F.edWebServerURL->setText(QString::fromUtf8(In));
            // Calls the handler itself, so the rule is tested apart from the signal, which the
            // test for storing the system settings sends.
            F.edWebServerURLExit();
            EXPECT_EQ(F.edWebServerURL->text(), QString::fromUtf8(Out)) << In;
        }
        F.btnCancel->click();
    }));
}

TEST_P(ConfigDialogTest, ExtensionPlaceholdersStoreAnEmptyList)
{
    // The placeholder is recognised regardless of upper and lower case and stands for an empty
    // list, just like an empty field. Real extensions pass through unchanged.
    EXPECT_EQ(ExtensionListValue(QStringLiteral("< KEINE >"), QStringLiteral("< keine >")), QString());
    EXPECT_EQ(ExtensionListValue(QString(), QStringLiteral("< alle >")), QString());
    EXPECT_EQ(ExtensionListValue(QStringLiteral("PDF;DOC"), QStringLiteral("< alle >")), QStringLiteral("PDF;DOC"));
    EXPECT_EQ(DMSMaxSizeFromMB(2.5), 2560000);
    // 0.3 * 1024000 = 307200. Since 0.3 has no exact binary form, this guards against a result
    // that is one byte short.
    EXPECT_EQ(DMSMaxSizeFromMB(0.3), 307200);
    EXPECT_DOUBLE_EQ(DMSMaxSizeToMB(2560000), 2.5);
}

// ---------------------------------------------------------------- pages, splash, autostart

TEST_P(ConfigDialogTest, StoredPagesOutOfRangeFallBackToTheFirst)
{
    // Index 1 selects the system page and, within it, index 2 the invoice page. These valid values
    // show that the stored pages are used at all, before the bad ones are tried.
    WriteUserParam(QStringLiteral("Config"), QStringLiteral("PageControlActivePageIndex"), 1);
    WriteUserParam(QStringLiteral("Config"), QStringLiteral("pcSystemActivePageIndex"), 2);
    Configuration->WriteConfig(Admin);
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        EXPECT_EQ(F.pagecontrol->currentWidget(), F.tsSystem);
        EXPECT_EQ(F.pcSystem->currentWidget(), F.tsSystemInvoice);
        F.btnCancel->click();
    }));
    // One index beyond the last page and one below zero. Each is tried on the inner tabs first and
    // then on the outer ones.
    for (int Bad : {99, -3}) {
        WriteUserParam(QStringLiteral("Config"), QStringLiteral("PageControlActivePageIndex"), 0);
        WriteUserParam(QStringLiteral("Config"), QStringLiteral("pcOptionsActivePageIndex"), Bad);
        Configuration->WriteConfig(Admin);
        EXPECT_FALSE(Run([&](TfrmConfig& F) {
            EXPECT_EQ(F.pagecontrol->currentWidget(), F.tsOptions);
            EXPECT_EQ(F.pcOptions->currentWidget(), F.tsOptionsGeneral);
            F.btnCancel->click();
        }));
        // Written anew, because closing the dialog has just stored the page that was shown, even
        // though it was closed with Cancel.
        WriteUserParam(QStringLiteral("Config"), QStringLiteral("PageControlActivePageIndex"), Bad);
        Configuration->WriteConfig(Admin);
        EXPECT_FALSE(Run([&](TfrmConfig& F) {
            EXPECT_EQ(F.pagecontrol->currentWidget(), F.tsOptions) << Bad;
            F.btnCancel->click();
        }));
    }
}

TEST_P(ConfigDialogTest, CommandsOpenTheirMasterDataPage)
{
    // Each command with the object name of the page it must open. The key passed along matches no
    // record inserted by this test, so the page has to open without one.
    const std::pair<TConfigCommand, const char*> Cases[] = {{ccShowProjecttypes, "tsProjekttyp"},
                                                            {ccShowTemplates, "tstemplates"},
                                                            {ccShowTextphrases, "tsTextBausteine"},
                                                            {ccShowCategories, "tsTodoCategories"}};
    for (const auto& [Command, Page] : Cases)
        EXPECT_FALSE(Run(
            [&](TfrmConfig& F) {
                EXPECT_EQ(F.pagecontrol->currentWidget(), F.tsData);
                EXPECT_EQ(F.pcData->currentWidget()->objectName(), QLatin1String(Page));
                // A command only steers the master data tabs; the tabs of the system page stay on
                // their first one.
                EXPECT_EQ(F.pcSystem->currentIndex(), 0);
                F.btnCancel->click();
            },
            Command, QStringLiteral("{00000000-1111-2222-3333-444444444444}")));
}

TEST_P(ConfigDialogTest, TheHookAndTheMainWindowsMessagesOpenTheDialog)
{
    // Connects the dialog with ShowConfigHook and the main window's hooks, which are called
    // further down in place of ShowConfig.
    InstallConfigDialog();
    std::vector<QString> Pages;
    // Set directly and not through Run, since here the hooks open the dialog. A cast to a
    // reference throws for any other window, so a wrong one cannot pass unnoticed.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmConfig&>(D);
        // On the master data page the name of the inner page is recorded, otherwise that of the
        // outer one. The expected list thus also fixes the order in which the three dialogs came
        // up.
        Pages.push_back(F.pagecontrol->currentWidget() == F.tsData ? F.pcData->currentWidget()->objectName()
                                                                   : F.pagecontrol->currentWidget()->objectName());
        F.btnOk->click();
        return D.result();
    };
    EXPECT_TRUE(ShowConfigHook(nullptr, ccNone, QString()));
    MainWindowHooks.EditProjectTypes(nullptr);
    MainWindowHooks.EditCategories(nullptr);
    EXPECT_EQ(Pages, (std::vector<QString>{QStringLiteral("tsOptions"), QStringLiteral("tsProjekttyp"),
                                           QStringLiteral("tsTodoCategories")}));
    EXPECT_EQ(frmConfig, nullptr);
    // TearDown does not reset these three hooks, so it is done here to keep them from reaching
    // later tests.
    ShowConfigHook = nullptr;
    MainWindowHooks.EditProjectTypes = nullptr;
    MainWindowHooks.EditCategories = nullptr;
}

TEST_P(ConfigDialogTest, TemplatesOpenOnTheirGroupOrOnTheFirstForAnUnknownKey)
{
    const QString A = QStringLiteral("{7E000000-0000-4000-8000-00000000000A}");
    const QString B = QStringLiteral("{7E000000-0000-4000-8000-00000000000B}");
    // Groups from elsewhere could come before Alpha, and then the first group would not be the
    // expected one.
    Conn->Execute(QStringLiteral("delete from templategroups"));
    Conn->Execute(QStringLiteral("insert into templategroups (templategroup_nr, templategroupname) values (?, 'Alpha'), (?, 'Beta')"),
                  {A, B});
    // A known key opens its own group. An unknown key must not leave the page without a group and
    // falls back to the first, Alpha.
    const std::pair<QString, QString> Cases[] = {{B, B}, {QStringLiteral("{00000000-1111-2222-3333-444444444444}"), A}};
    for (const auto& [Data, Shown] : Cases)
        EXPECT_FALSE(Run(
            [&](TfrmConfig& F) {
                ASSERT_TRUE(F.MasterData);
                EXPECT_EQ(F.pcData->currentWidget(), F.tstemplates);
                ASSERT_TRUE(F.MasterData->qryTemplategroups->Active());
                // Asks the query for its current record, which is what the page is built on, and
                // not for the marked row of a grid.
                EXPECT_EQ(F.MasterData->qryTemplategroups->FieldByName(QStringLiteral("templategroup_nr"))->AsString(),
                          Shown);
                F.btnCancel->click();
            },
            ccShowTemplates, Data));
}

TEST_P(ConfigDialogTest, SplashSwitchGoesToKelvoIniOrToTheRegistry)
{
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_TRUE(F.chkbxShowSplash->isChecked());
        F.chkbxShowSplash->setChecked(false);
        F.btnOk->click();
    }));
    // The ini file received the false. The registry was left alone: the next line gets true back,
    // which is just the default it passes.
    EXPECT_FALSE(ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool());
    EXPECT_TRUE(ReadRegistryValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool());

    // A folder nobody may write into (not even root): the registry only.
    GlobalConfigFileName = QStringLiteral("/proc/self/Kelvo.ini");
    // With the new path neither place holds a value, so the box is ticked again. This time the
    // false can only go to the registry, and the last run has to read it from there.
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_TRUE(F.chkbxShowSplash->isChecked());
        F.chkbxShowSplash->setChecked(false);
        F.btnOk->click();
    }));
    EXPECT_FALSE(ReadRegistryValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool());
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_FALSE(F.chkbxShowSplash->isChecked());
        F.btnOk->click();
    }));
}

TEST_P(ConfigDialogTest, TheAutostartEntryIsCreatedAndRemoved)
{
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_FALSE(F.chkbxRunOnStartup->isChecked());
        F.chkbxRunOnStartup->setChecked(true);
        F.btnOk->click();
    }));
    // The entry is looked for on disk, so the test checks the file itself and not a setting. The
    // second run must show the box ticked, and unticking it has to remove the file.
    const QString Entry = ShellFolderPath(QStringLiteral("Startup"), false) + QStringLiteral("/Kelvo.desktop");
    EXPECT_TRUE(QFile::exists(Entry)) << Entry.toStdString();
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        EXPECT_TRUE(F.chkbxRunOnStartup->isChecked());
        F.chkbxRunOnStartup->setChecked(false);
        F.btnOk->click();
    }));
    EXPECT_FALSE(QFile::exists(Entry));
}

// ---------------------------------------------------------------- templates and the live look

const QByteArray BaseTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.15" ReportOptions.Name="Basis">
  <Variables>
    <item Name="addressline" Value="''"/>
  </Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9">
    <TfrxPageHeader Name="PageHeader1" Height="80" Left="0" Top="0" Width="700">
      <TfrxMemoView Name="memAddress" Left="0" Top="0" Width="400" Height="20" Text="[addressline]"/>
      <TfrxPictureView Name="imgLogo" Left="500" Top="0" Width="100" Height="60"/>
    </TfrxPageHeader>
  </TfrxReportPage>
</TfrxReport>
)";

TEST_P(ConfigDialogTest, PrintTemplatesListPreviewAndTheirGroups)
{
    // Three files, but only two names are expected in the list: the one ending in _HEADER belongs
    // to a template and must not be offered as one.
    WriteReport(QStringLiteral("KLBASE.fr3"), BaseTemplate);
    WriteReport(QStringLiteral("KLBASE_HEADER.fr3"), BaseTemplate);
    QByteArray Plain = BaseTemplate;
    // Renames only the variable's definition and the picture. The template still loads, but it no
    // longer has the two parts that the address line and logo groups are shown for.
    Plain.replace("addressline\" Value", "other\" Value").replace("imgLogo", "imgOther");
    WriteReport(QStringLiteral("KLBASE2.fr3"), Plain);
    SysConfiguration.Printtemplate = QStringLiteral("KLBASE");
    // Points to a file that does not exist. The picture has to be hidden in the preview, and the
    // preview must still be prepared.
    SysConfiguration.template_Logofilename = Dir.filePath(QStringLiteral("missing.png"));
    SysConfiguration.WriteConfig(false);
    ASSERT_FALSE(Run([&](TfrmConfig& F) {
        F.pagecontrol->setCurrentWidget(F.tsSystem);
        F.pcSystem->setCurrentWidget(F.tsPrinttemplate);
        QStringList Names;
        for (int i = 0; i < F.cbTemplates->count(); ++i)
            Names << F.cbTemplates->itemText(i);
        EXPECT_EQ(Names, (QStringList{QStringLiteral("KLBASE"), QStringLiteral("KLBASE2")}));
        EXPECT_EQ(F.cbTemplates->currentText(), QStringLiteral("KLBASE"));
        // The dialog is not on the screen here, so isVisible would be false for everything.
        // isVisibleTo tells whether the group would be seen if the dialog were shown.
        EXPECT_TRUE(F.gbTemplateAddressline->isVisibleTo(&F));
        EXPECT_TRUE(F.gbTemplateLogo->isVisibleTo(&F));
        EXPECT_TRUE(F.btnEditTemplate->isEnabled());
        auto* Logo = dynamic_cast<TfrxPictureView*>(F.frxReport->FindObject(QStringLiteral("imgLogo")));
        ASSERT_TRUE(Logo);
        EXPECT_FALSE(Logo->Visible);  // the logo file is missing
        ASSERT_TRUE(F.frxReport->PreparedPages());

        F.cbTemplates->setCurrentIndex(1);
        // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so it is
        // sent by hand.
        F.cbTemplates->activated(1);
        EXPECT_FALSE(F.gbTemplateAddressline->isVisibleTo(&F));
        EXPECT_FALSE(F.gbTemplateLogo->isVisibleTo(&F));
        F.btnCancel->click();
    }));
}

TEST_P(ConfigDialogTest, ADesignDisablesBothColourLabels)
{
    ASSERT_FALSE(Run([&](TfrmConfig& F) {
        F.pagecontrol->setCurrentWidget(F.tsTimebar);
        // Three cases: entry 0 leaves both colours free, entry 2 locks only the background, and
        // entry 3, the first design, locks both and hides the whole colour group.
        F.cbUseXPThemes->setCurrentIndex(0);
        EXPECT_TRUE(F.lbColor->isEnabled());
        EXPECT_TRUE(F.lbColorFont->isEnabled());
        F.cbUseXPThemes->setCurrentIndex(2);
        EXPECT_FALSE(F.lbColor->isEnabled());
        EXPECT_TRUE(F.lbColorFont->isEnabled());
        F.cbUseXPThemes->setCurrentIndex(3);  // "Design 1"
        EXPECT_EQ(F.cbUseXPThemes->currentText(), QStringLiteral("Design 1"));
        EXPECT_FALSE(F.lbColor->isEnabled());
        EXPECT_FALSE(F.lbColorFont->isEnabled());
        EXPECT_FALSE(F.gbColors->isVisibleTo(&F));
        F.btnCancel->click();
    }));
}

TEST_P(ConfigDialogTest, ANewTimeBarFontShowsAtOnceAndGoesBackOnCancel)
{
    const QStringList Families = QFontDatabase::families();
    // The test needs two different fonts to switch between; with fewer installed, the index below
    // would run past the list.
    ASSERT_GE(Families.size(), 2);
    Configuration->TimeWindowFontname = Families[0];
    // Created after the font name is set, since ApplyConfiguredFont takes the name from
    // Configuration. TearDown deletes the bar.
    frmTimePanel = new TfrmTimePanel(nullptr);
    frmTimePanel->ApplyConfiguredFont();
    auto* Label = frmTimePanel->findChild<QWidget*>(QStringLiteral("lbActiveProject"));
    ASSERT_TRUE(Label);
    const QString Before = Label->font().family();
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        F.cbFont->setCurrentFont(QFont(Families[1]));
        // Compared with the font the box really took, as it may settle on another family name than
        // the one asked for.
        EXPECT_EQ(Configuration->TimeWindowFontname, F.cbFont->currentFont().family());
        EXPECT_EQ(Label->font().family(), F.cbFont->currentFont().family());
        F.btnCancel->click();
    }));
    EXPECT_EQ(Configuration->TimeWindowFontname, Families[0]);
    EXPECT_EQ(Label->font().family(), Before);
}

// Every page as a picture to be looked at (build/tests/reports/screenshots).
TEST_P(ConfigDialogTest, EveryPageIsRenderedForALook)
{
    // The pages look the same for each kind of database, so one set of pictures is enough.
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "the pictures once";
    SysConfiguration.ModuleActiveDMS = SysConfiguration.ModuleActiveReporting = SysConfiguration.ModuleActiveInvoice = true;
    SysConfiguration.WriteConfig(false);
    const QString Folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(Folder);
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        const auto Shoot = [&](const QString& Name) {
            EXPECT_TRUE(F.grab().save(QDir(Folder).filePath(QStringLiteral("config_%1.png").arg(Name)))) << Name.toStdString();
        };
        for (int i = 0; i < F.pagecontrol->count(); ++i) {
            if (!F.pagecontrol->isTabVisible(i))
                continue;
            F.pagecontrol->setCurrentIndex(i);
            auto* Sub = F.pagecontrol->currentWidget()->findChild<QTabWidget*>();
            // findChild searches all levels, so the tab widget it finds may sit deep inside some
            // control. Only one placed directly on the page has its tabs photographed one by one;
            // otherwise the page is taken as a whole.
            if (Sub && Sub->parentWidget() == F.pagecontrol->currentWidget()) {
                for (int j = 0; j < Sub->count(); ++j)
                    if (Sub->isTabVisible(j)) {
                        Sub->setCurrentIndex(j);
                        Shoot(Sub->currentWidget()->objectName());
                    }
            } else {
                Shoot(F.pagecontrol->currentWidget()->objectName());
            }
        }
        F.btnCancel->click();
    }));
}

// Tried as a user would, on a real X display: the dialog stands as a window
// beside the real time bar; every page is clicked and photographed; a new
// time-bar font shows on the bar at once and goes back after "Abbruch";
// "Starten beim Hochfahren" is checked with the mouse and stored with
// "&Speichern"; read again as at the next start, the options are as stored.
// Pictures go to build/screenshots.
TEST_P(ConfigDialogTest, TrialChild)
{
    // In the normal run this is skipped. TriedOnAnXDisplay starts the test program again on a
    // virtual display under this same name, and only there does the body run.
    if (!IsXvfbChild("KL_CONFIG_X_CHILD"))
        GTEST_SKIP() << "runs inside TriedOnAnXDisplay";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    ASSERT_TRUE(QDir().mkpath(Shots));
    const auto Shot = [&](QWidget* W, const QString& Name) {
        EXPECT_TRUE(W->grab().save(Shots + QStringLiteral("/Config_") + Name + QStringLiteral(".png"))) << Name.toStdString();
    };
    // Moves the real pointer and presses the left button through xdotool. The return value only
    // says that xdotool finished; the click still has to arrive through the X server. Each use is
    // therefore followed by qWaitFor, which runs the event loop until the effect is seen.
    const auto Click = [](QWidget* W, QPoint At) {
        const QPoint G = W->mapToGlobal(At);
        QProcess P;
        P.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()),
                                            QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                                            QStringLiteral("1")});
        return P.waitForFinished(20000) && P.exitCode() == 0;
    };
    SysConfiguration.ModuleActiveDMS = SysConfiguration.ModuleActiveReporting = true;
    SysConfiguration.WriteConfig(false);
    const QStringList Families = QFontDatabase::families();
    ASSERT_GE(Families.size(), 2);
    Configuration->TimeWindowFontname = Families[0];
    frmTimePanel = new TfrmTimePanel(nullptr);
    frmTimePanel->ApplyConfiguredFont();
    frmTimePanel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmTimePanel, 30000));
    const QString BarFont = frmTimePanel->lbActiveProject->font().family();

    // Every page by a click on its tab; then a new font, and "Abbruch".
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        F.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        QTabBar* Tabs = F.pagecontrol->tabBar();
        for (int i = 0; i < F.pagecontrol->count(); ++i) {
            if (!F.pagecontrol->isTabVisible(i))
                continue;
            // tabRect is given in the coordinates of the tab bar, so the bar and not the tab
            // widget has to be passed along.
            ASSERT_TRUE(Click(Tabs, Tabs->tabRect(i).center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return F.pagecontrol->currentIndex() == i; }, 10000)) << i;
            Shot(&F, F.pagecontrol->currentWidget()->objectName());
        }
        F.pagecontrol->setCurrentWidget(F.tsTimebar);
        F.cbFont->setCurrentFont(QFont(Families[1]));
        EXPECT_EQ(frmTimePanel->lbActiveProject->font().family(), F.cbFont->currentFont().family());
        Shot(frmTimePanel, QStringLiteral("TimebarNewFont"));
        ASSERT_TRUE(Click(F.btnCancel, F.btnCancel->rect().center()));
        // Run reads the dialog's result as soon as this function returns. Without waiting for the
        // window to close, it would read it before the click was handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 10000));
    }));
    EXPECT_EQ(frmTimePanel->lbActiveProject->font().family(), BarFont);

    // The start-up entry and one more option, with the mouse, then "&Speichern".
    ASSERT_TRUE(Run([&](TfrmConfig& F) {
        F.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        F.pagecontrol->setCurrentWidget(F.tsOptions);
        ASSERT_TRUE(QTest::qWaitFor([&] { return F.chkbxRunOnStartup->isVisible(); }, 10000));
        EXPECT_FALSE(F.chkbxRunOnStartup->isChecked());
        // Eight pixels from the left edge is on the box itself. The middle of the control may lie
        // beyond its text, where a click does nothing.
        ASSERT_TRUE(Click(F.chkbxRunOnStartup, QPoint(8, F.chkbxRunOnStartup->height() / 2)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F.chkbxRunOnStartup->isChecked(); }, 10000));
        // The state at the start depends on the stored settings, so the test waits for a change
        // and not for a fixed value.
        const bool Minimize = F.chkbxMinimize->isChecked();
        ASSERT_TRUE(Click(F.chkbxMinimize, QPoint(8, F.chkbxMinimize->height() / 2)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F.chkbxMinimize->isChecked() != Minimize; }, 10000));
        Shot(&F, QStringLiteral("OptionsChanged"));
        ASSERT_TRUE(Click(F.btnOk, F.btnOk->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !F.isVisible(); }, 10000));
    }));
    const QString Entry = ShellFolderPath(QStringLiteral("Startup"), false) + QStringLiteral("/Kelvo.desktop");
    EXPECT_TRUE(QFile::exists(Entry)) << Entry.toStdString();
    const bool StoredMinimize = StoredUser(CurrentUserNr)->MinimizeOnStartup;

    // As at the next start: the settings read again from the database.
    ASSERT_TRUE(Configuration->ReadConfig(CurrentUserNr));
    SysConfiguration.ReadConfig();
    EXPECT_FALSE(Run([&](TfrmConfig& F) {
        EXPECT_TRUE(F.chkbxRunOnStartup->isChecked());
        EXPECT_EQ(F.chkbxMinimize->isChecked(), StoredMinimize);
        F.btnCancel->click();
    }));
}

TEST_P(ConfigDialogTest, TriedOnAnXDisplay)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "tried once, on SQLite";
    // Names what is lacking on this machine, or is empty when everything is there. The test is
    // then skipped with that reason and does not fail.
    const QString Missing = XvfbChildMissing({QStringLiteral("xdotool")});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    // The name is made of the prefix Db, the fixture, the test and the database kind. Renaming the
    // fixture or TrialChild means changing this text too, and the second argument has to match the
    // one TrialChild asks for.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/ConfigDialogTest.TrialChild/SQLite"), "KL_CONFIG_X_CHILD"));
}

// The double-click actions and the text phrases' groups shown whole on their
// pages at the dialog's first size, in the default font and in the wider font
// of a Debian desktop (DejaVu Sans, 10 pt).
TEST_P(ConfigDialogTest, EveryNamedTextFitsItsControl)
{
    // Gives the grid a phrase in group 4, so there is a group heading whose text can be checked.
    // The new key keeps the row from clashing with existing ones.
    Conn->Execute(QStringLiteral("insert into textphrases (textphrase_nr, shortcut, textphrase, groupid, active, isglobal) "
                                 "values (?, 'PE', 'Angebot', 4, 1, 1)"),
                  {NewGUIDString()});
    struct Case {
        const char* Control;
        const char* Text;
    };
    const Case Cases[] = {
        {"cbPMDblClickAction", "Projekteigenschaften öffnen"},
        {"cbTimeWindowDblClickAction", "Projekteigenschaften öffnen"},
        {"gridTextphrases", "Projekteigenschaften"},
    };
    const QFont Before = QApplication::font();
    QFont Debian(QStringLiteral("DejaVu Sans"));
    Debian.setPointSize(10);
    for (const QFont& Font : {Before, Debian}) {
        // Has to be set before the dialog is created, so that its first size is worked out with
        // this font.
        QApplication::setFont(Font);
        Run([&](TfrmConfig& F) {
            F.show();
            for (const Case& C : Cases) {
                SCOPED_TRACE(std::string(C.Control) + ", " + Font.family().toStdString() + " "
                             + std::to_string(Font.pointSize()));
                QWidget* W = Find<QWidget>(F, C.Control);
                if (!W)
                    continue;
                ShowPageOf(W);
                // Lets the layout of the page just shown take place; before that the controls do
                // not have their final sizes and the measuring would be wrong.
                QApplication::processEvents();
                const QStringList Faults = CutTexts(&F, QString::fromUtf8(C.Text));
                EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
            }
            F.btnCancel->click();
        });
    }
    // The font applies to the whole process, and later tests would otherwise run with the wider
    // one.
    QApplication::setFont(Before);
}

// Tests written with TEST_P run only once they are instantiated. This creates them for the
// database kinds, which is where GetParam gets its value from.
KL_INSTANTIATE_DB_TESTS(ConfigDialogTest);

}  // namespace
