/*
 * Builds the settings window, fills its controls from the user's Configuration and the shared
 * SysConfiguration, and writes them back when the user saves. ShowConfig creates the window and
 * runs it modally; the first show event triggers FormShow, which loads both configurations, sets
 * which tabs are visible and opens the wanted page. From then on signals lead to UpdateControls,
 * which recalculates what is enabled or shown from rights, modules and check boxes. Until FormShow
 * sets Initialized, UpdateControls and PageShown do nothing, so half-loaded controls cannot
 * trigger the rules. Saving runs through btnOkClick, while cancelling restores the three time bar
 * values that the preview may have changed; both ways end in done and FormClose.
 */
#include "reports/config.h"

#include "reports/FormEMAILConfig.h"
#include "reports/configActions.h"
#include "reports/configData.h"
#include "reports/FormFTPConfig.h"
#include "sync/FormSyncConfig.h"  // NormalizedWebserverURL
#include "trees/dzKLPicker.h"
#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/hhfuncs.h"
#include "report/frxClass.h"
#include "report/frxPreview.h"
#include "rtl/Controls.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>


namespace kl {

// Points to the open settings window and is null otherwise. ShowConfig sets it, and the destructor
// clears it so that no later call reaches a deleted window.
TfrmConfig* frmConfig = nullptr;

namespace {

// Section of the user parameters that holds the window size and the last open pages. FormClose
// writes there what FormShow and ChoosePage read at the next opening, so the key names must agree
// in these places.
const QString Cfg = QStringLiteral("Config");

// Takes the fraction of the day and rounds it to whole seconds: 0.75 gives 64800 seconds, shown as
// 18:00. A fraction just below 1 can round up to 86400, which is no valid second of a day; the
// modulo turns it into 00:00. Because of floor, the fraction is not negative even for a negative
// value.
QTime TimeOfDay(TDateTime Value)
{
    const double f = Value - std::floor(Value);
    return QTime(0, 0).addSecs(int(std::lround(f * 86400.0)) % 86400);
}

// The reverse of TimeOfDay: 18:00 is 64800 seconds after midnight, divided by 86400 gives 0.75.
// The result has no day part, so times saved through it lie from 0 up to but not including 1.
TDateTime DayFraction(const QTime& Time)
{
    return QTime(0, 0).secsTo(Time) / 86400.0;
}

// Hiding a tab keeps it in the tab widget, so the index of each page stays the same whatever is
// visible. The page indexes stored by FormClose rely on this.
void SetTabShown(QTabWidget* Tabs, QWidget* Page, bool Shown)
{
    Tabs->setTabVisible(Tabs->indexOf(Page), Shown);
}

// The sub-page Index of Tabs when it exists and is shown; else the first.
void RestorePageIndex(QTabWidget* Tabs, int Index)
{
    // The stored index may come from a session with other rights or modules, so the page can be
    // hidden now or the number can lie outside the tabs.
    if (Index < 0 || Index >= Tabs->count() || !Tabs->isTabVisible(Index))
        Index = 0;
    Tabs->setCurrentIndex(Index);
}

// The one item of the time bar's display items per bit (1, 2, 4 …).
std::vector<QCheckBox*> ItemBoxes(const TfrmConfig& F)
{
    // The position in this list is the bit number in the stored TimepanelItems: chkbxpiButtons is
    // bit 0 (value 1), chkbxpiGeld is bit 4 (16), chkbxpiZeitGesamt is bit 10 (1024). Reordering
    // or inserting a box would change the meaning of values already stored; a new one belongs at
    // the end.
    return {F.chkbxpiButtons, F.chkbxpiZeit,     F.chkbxpiFortschritt, F.chkbxpiFortschrittSoll,
            F.chkbxpiGeld,    F.chkbxpiCountdown, F.chkbxpiUser,       F.chkbxpiTasks,
            F.chkbxpiDocuments, F.chkbxpiButtons2, F.chkbxpiZeitGesamt};
}

std::vector<QCheckBox*> MessageBoxes(const TfrmConfig& F)
{
    // The same scheme for MessagingTypes: the five boxes stand for 1, 2, 4, 8 and 16 in this
    // order, which is the stored format.
    return {F.chkbxMSGTodoNew, F.chkbxMSGTodoDone, F.chkbxMSGTodoStatus, F.chkbxMSGTodoDeclined,
            F.chkbxMSGProjectAssigned};
}

// Builds the stored value from the checked boxes: with the first and third checked the result is 1
// | 4 = 5. The sum starts at zero, so a bit that has no box in the list does not survive loading
// and saving; a stored 37 read into five boxes comes back as 5.
int BitSum(const std::vector<QCheckBox*>& Boxes)
{
    int Sum = 0;
    for (size_t i = 0; i < Boxes.size(); ++i)
        if (Boxes[i]->isChecked())
            Sum |= 1 << i;
    return Sum;
}

// The reverse of BitSum: 5 checks the first and third box and unchecks the rest. Bits beyond the
// last box are ignored.
void CheckBits(const std::vector<QCheckBox*>& Boxes, int Bits)
{
    for (size_t i = 0; i < Boxes.size(); ++i)
        Boxes[i]->setChecked((Bits & (1 << i)) != 0);
}

// The bits of "Zulässige Dokumentarten", in the order of its items.
constexpr int DMSTypeBits[4] = {1, 2, 4, 16};

QString WebserverURLText(const QString& Text)
{
    const QString U = NormalizedWebserverURL(Text);
    return U.isEmpty() ? QStringLiteral("http://") : U;
}

}  // namespace

// Finds the entry of the modifier list for a stored modifier; the entries of cbHotKeyModifier must
// stand in the order of ConfigHotkeyModifiers. An unknown value falls back to the first entry, and
// the next save then sees a difference and stores that first modifier.
int HotkeyModifierIndex(int Modifier)
{
    for (int i = 0; i < 4; ++i)
        if (ConfigHotkeyModifiers[i] == Modifier)
            return i;
    return 0;
}

// The edits turn typed text into capitals, so a text equal to the placeholder in capitals counts
// as no entry. With the placeholder "exe;bat", the text "EXE;BAT" gives an empty string, while
// "EXE" or the lower-case "exe;bat" is kept.
QString ExtensionListValue(const QString& Text, const QString& Placeholder)
{
    return Text.isEmpty() || Text == Placeholder.toUpper() ? QString() : Text;
}

// Rounds to the tenths the edit can show: a size of 1.26 MB appears as 1.3. Saving stores what is
// shown, so such a size becomes exactly 1.3 MB the first time an administrator saves, even without
// touching the field.
double DMSMaxSizeToMB(int Bytes)
{
    return std::round(Bytes / double(DMSMegabyte) * 10.0) / 10.0;
}

int DMSMaxSizeFromMB(double MB)
{
    // The edit holds tenths: counted in tenths, 2.3 MB does not become 2 355 199 bytes.
    return int(std::llround(MB * 10.0) * (DMSMegabyte / 10));
}

// Creates the controls first, then the report and the two helpers, and connects the signals last,
// so that filling the lists here does not run the handlers. No settings are loaded yet; that waits
// for FormShow, when configcommand and mydata are set.
TfrmConfig::TfrmConfig(QWidget* Owner) : TfrmKLBase(Owner)
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Konfiguration"));
    setMinimumSize(670, 550);
    resize(720, 600);
    // Must be false before any control or tab is created: UpdateControls, PageShown and the undo
    // in done test it to know whether the settings and the remembered preview values have been
    // loaded.
    Initialized = false;
    noevents = false;

    CreatePages();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pagecontrol, 1);
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnOk = new QPushButton(QStringLiteral("&Speichern"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Without default and autoDefault, neither this button nor "Abbruch" becomes the one that
    // Enter presses in a dialog, so Enter typed in an edit does not save or discard the settings.
    btnOk->setDefault(false);
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The order of these four entries must match DMSTypeBits, because loading and saving use the
    // row number as the index into that array. A fifth entry without a fifth bit would read past
    // its end.
    for (const QString& T : {QStringLiteral("Datensafe"), QStringLiteral("Datensafe (nicht bearbeitbar)"),
                             QStringLiteral("Verknüpfung"), QStringLiteral("Vorlage")}) {
        auto* Item = new QListWidgetItem(T, lbxDMSTypes);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }

    // A picture of its own beside the program replaces the built-in looks.
    const bool OwnDesign = FileExists(CustomDesignFile());
    cbUseXPThemes->setEnabled(!OwnDesign);
    lbUseXPThemes->setEnabled(!OwnDesign);

    // Without a help system there is nothing to open, so the button goes. F1 still reaches
    // btnHelpClick, which therefore tests for the help system itself.
    btnHelp->setVisible(HookHelpSystem() != nullptr);
    gbSync->setVisible(IsSyncClientDatabase);
    SetTabShown(pcSystem, tsSystemWebserver, !IsSyncClientDatabase);
    if (IsSyncClientDatabase)
        gbReportPath->setTitle(QStringLiteral("Reportverzeichnis"));

    frxReport = std::make_unique<TfrxReport>();
    // Both helpers report changes through callbacks that run UpdateControls, so switching a
    // module, for example, shows or hides its tabs at once while the window is open.
    MasterData = new TConfigMasterData(this);
    MasterData->OnChanged = [this] { UpdateControls(); };
    Actions = new TConfigActions(this);
    Actions->OnModulesChanged = [this] { UpdateControls(); };
    FillTemplateLists();
    ConnectHandlers();
    ConnectPreviewHandlers();
    // However narrow it is meant to open, the window gives each page's lists
    // what their entries need, as far as the work area allows.
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // The wanted width is capped by the work area: a need of 900 gives a minimum of 900 on a
    // screen 1366 wide, but 800 on one 800 wide. The minimum of 670 set above holds in either
    // case. Without a screen there is no cap.
    const int Most = Screen ? Screen->availableGeometry().width() : minimumSizeHint().width();
    setMinimumWidth(std::max(minimumWidth(), std::min(minimumSizeHint().width(), Most)));
}

TfrmConfig::~TfrmConfig()
{
    // The helpers are deleted here, while the window's controls still exist; child widgets go only
    // later, in the base class destructor.
    delete MasterData;
    delete Actions;
    // The preview shows pages of the report: it goes first.
    delete frxPreview;
    frxPreview = nullptr;
    // Cleared only if it points to this window, so that another instance's entry would be left
    // alone.
    if (frmConfig == this)
        frmConfig = nullptr;
}

// Connects the controls to their handlers. The choice of signal matters: toggled and valueChanged
// also fire when the loading code sets a value and rely on the Initialized test in UpdateControls,
// whereas clicked, activated and textEdited come only from the user.
void TfrmConfig::ConnectHandlers()
{
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // One handler serves the three tab widgets, since PageShown works out itself which page is in
    // front. pcOptions is left out because PageShown does not look at the sub-pages of the
    // options.
    for (QTabWidget* Tabs : {pagecontrol, pcData, pcSystem})
        connect(Tabs, &QTabWidget::currentChanged, this, [this] { PageShown(); });

    const auto Update = [this] { UpdateControls(); };
    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{
             rbBackupEigeneDateien, rbBackupOrdner, rbBackupU3Stick, chkbxAutobackup, chkbxBackupRechner,
             rbManualEntryRangeInactive, rbManualEntryRangeActive, rbTimeformatWindows, rbTimeformatLanguage,
             chkbxCheckUpdate, chkbxActionStartProjectOnProgramStartAsk, chkbxActionAutoPauseAsk,
             chkbxActionAutoPauseActive, chkbxUseIdlePause})
        connect(B, &QAbstractButton::toggled, this, Update);
    connect(edManualEntryRange, &QSpinBox::valueChanged, this, Update);
    connect(edBackupTage, &QSpinBox::valueChanged, this, Update);
    cbActionAutoPauseProject->OnChange = [this](QObject*) { UpdateControls(); };

    connect(btnCheckUpdate, &QPushButton::clicked, this, [] {
        if (CheckForProgramUpdateHook)
            CheckForProgramUpdateHook(true, true);
    });
    // Shows or hides the hints at once, so the user sees the effect before saving; the setting
    // itself is stored by SaveConfiguration. Using clicked keeps LoadConfiguration's setChecked
    // from running this.
    connect(chkbxUseHinweise, &QCheckBox::clicked, this, [this](bool On) {
        ShowHintFrames(On);
        for (QLabel* H : {hintProjekttyp, hintTemplates, hintDMS, hintZusatzmodule})
            H->setVisible(On);
    });
    connect(chkbxUseHotkeys, &QCheckBox::clicked, this, [this] { HotkeyClick(); });
    connect(cbHotKeyModifier, &QComboBox::activated, this, [this] { HotkeyClick(); });

    connect(btnConfigEmail, &QPushButton::clicked, this, [this] {
        ShowEmailConfig();
        UpdateControls();
    });
    connect(btnFTPConfig, &QPushButton::clicked, this, [this] {
        ShowFTPConfig();
        UpdateControls();
    });
    connect(btnProjektzeitenAbgleichen, &QPushButton::clicked, this, [this] { btnProjektzeitenAbgleichenClick(); });

    // Any change of the text withdraws the "not found" mark until edReportPathExit has looked for
    // the new folder. This is why LoadSysConfiguration blocks the edit's signals: filling it would
    // otherwise clear a mark that still holds.
    connect(edReportPath, &QLineEdit::textChanged, this, [] { SysConfiguration.ReportPathNotFound = false; });
    connect(edReportPath, &QLineEdit::editingFinished, this, [this] { edReportPathExit(); });
    // Setting the text from code does not send editingFinished, so edReportPathExit is called by
    // hand to refill the template lists and test the folder. Cancelling the folder dialog leaves
    // the path as it was.
    connect(btnReportPath, &QPushButton::clicked, this, [this] {
        QString Folder = edReportPath->text();
        if (SelectFolder(QStringLiteral("Vorlagenverzeichnis wählen"), Folder, this)) {
            edReportPath->setText(Folder);
            edReportPathExit();
        }
    });
    connect(edWebServerURL, &QLineEdit::editingFinished, this, [this] { edWebServerURLExit(); });

    for (QSpinBox* S : {edInvoiceNextNumber, edInvoiceLeadingZeroes})
        connect(S, &QSpinBox::valueChanged, this, [this] { UpdateInvoiceNumberPreview(); });
    connect(edInvoicePrefix, &QLineEdit::textChanged, this, [this] { UpdateInvoiceNumberPreview(); });

    // The extension lists are written in capitals.
    for (QLineEdit* E : {edDMSIncludeFiles, edDMSExcludeFiles})
        connect(E, &QLineEdit::textEdited, E, [E](const QString& T) {
            // setText moves the cursor to the end, so its position is put back; otherwise a letter
            // typed in the middle of the list would throw the user to its end. There is no loop,
            // because setText does not send textEdited.
            const int Pos = E->cursorPosition();
            E->setText(T.toUpper());
            E->setCursorPosition(Pos);
        });

    // Shared by both backup folder buttons. The two handlers below take a copy of it, since this
    // local variable is gone when they run.
    const auto Browse = [this](QLineEdit* Edit, const QString& Title) {
        QString Folder = Edit->text();
        if (SelectFolder(Title, Folder, this))
            Edit->setText(Folder);
        UpdateControls();
    };
    connect(btnBackup, &QPushButton::clicked, this,
            [this, Browse] { Browse(edBackup, QStringLiteral("Backupverzeichnis wählen")); });
    connect(btnBackupSQL, &QPushButton::clicked, this,
            [this, Browse] { Browse(edBackupSQL, QStringLiteral("Backupverzeichnis wählen")); });
}

// ---------------------------------------------------------------- opening

void TfrmConfig::showEvent(QShowEvent* Event)
{
    // The base class goes first. A window can get further show events, for example after being
    // hidden, and loading again would overwrite what the user has entered, so FShowHandled lets
    // FormShow run once. The window already counts as visible here, which UpdateControls requires.
    TfrmKLBase::showEvent(Event);
    if (!FShowHandled) {
        FShowHandled = true;
        FormShow();
    }
}

// The order counts: remember the preview values, load both configurations, lock the system
// settings, set the tabs, and only then set Initialized. UpdateControls then works on complete
// values, and a tab change made by ChoosePage reaches PageShown, so that the opened page gets its
// lists.
void TfrmConfig::FormShow()
{
    BeginWait();
    Initialized = false;
    const QRect Work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 4096, 4096);
    // The stored size is limited to the current work area: a width of 2560 saved on a large screen
    // opens as 1920 on a smaller one. With nothing stored, the present size is the default.
    resize(std::min(ReadUserParam(Cfg, QStringLiteral("FormWidth"), width()).toInt(), Work.width()),
           std::min(ReadUserParam(Cfg, QStringLiteral("FormHeight"), height()).toInt(), Work.height()));

    // The live preview writes these three values straight into Configuration. The copies taken
    // here are what btnCancelClick puts back and what done compares against, so they must be taken
    // before the user can change anything.
    TimepanelItems = Configuration->TimepanelItems;
    TimeWindowFontname = Configuration->TimeWindowFontname;
    TimeWindowFontSize = Configuration->TimeWindowFontSize;

    for (QLabel* H : {hintProjekttyp, hintTemplates, hintDMS, hintZusatzmodule})
        H->setVisible(Configuration->UseHinweise);
    chkbxShowSplash->setChecked(ReadShowSplash());

    LoadConfiguration();
    // Reads the shared settings afresh before showing them. A user who is no administrator does
    // not write the controls back, so this reading is what stays in SysConfiguration for them.
    SysConfiguration.ReadConfig();
    LoadSysConfiguration();
    SetSystemControlsEditable(CurrentUserIsAdmin);

    ApplyPageVisibility();
    Initialized = true;
    UpdateControls();
    ChoosePage();
    if (Actions)
        Actions->Load();
    EndWait();
}

// Shows the user's settings. Most list choices are clamped, because an index outside the entries
// would leave a combo box without a selection and the next save would store -1: a CheckUpdateMode
// of 7 shows the last entry, 3, and -1 shows the first. Each control needs its counterpart in
// SaveConfiguration.
void TfrmConfig::LoadConfiguration()
{
    const TConfiguration& C = *Configuration;
    // This is no stored setting: the link in the startup folder is itself the state. btnOkClick
    // creates or deletes it under the same name and folder, which must therefore agree with the
    // ones here.
    chkbxRunOnStartup->setChecked(ShellLinkExists(QStringLiteral("Kelvo"), QStringLiteral("Startup"), false));
    chkbxMinimize->setChecked(C.MinimizeOnStartup);
    chkbxShowClientManagerOnStartup->setChecked(C.ShowClientManagerOnStartup);
    chkbxUseTraybar->setChecked(C.UseTraybar);
    chkbxUseBalloonHint->setChecked(C.UseBalloonHint);
    chkbxLastProject->setChecked(C.UseLastProject);
    chkbxBeendenUndWeiterzaehlen->setChecked(C.ShowBeendenUndWeiterzaehlen);
    chkbxCheckUpdate->setChecked(C.CheckUpdate);
    cbCheckUpdate->setCurrentIndex(std::clamp(C.CheckUpdateMode, 0, 3));
    cbHistoryAutoComment->setCurrentIndex(std::clamp(C.AddHistoryMode, 0, 5));
    cbTimesAutocomment->setCurrentIndex(std::clamp(C.AddTimestampMode, 0, 5));
    chkbxProgressreminder->setChecked(C.ProgressReminder);
    chkbxShowStatistikOnShutdown->setChecked(C.ShowStatistikOnShutdown);
    chkbxProjectReminder->setChecked(C.ProjectReminder);
    chkbxLockWorkstation->setChecked(C.LockWorkstationOnPause);
    chkbxDirectPrint->setChecked(C.DirectPrint);
    chkbxSystemHistory->setChecked(C.SystemHistory);
    chkbxShowReminderOnStartup->setChecked(C.ShowReminderOnStartup);
    chkbxTodoInHistory->setChecked(C.TodoWriteToHistoryWhenDone);
    chkbxOutlookSupport->setChecked(C.UseOutlook);
    chkbxExcelexport->setChecked(C.UseExcel);
    chkbxUseHinweise->setChecked(C.UseHinweise);
    cbPMDblClickAction->setCurrentIndex(std::clamp(C.DoubelClickActionPM, 0, 1));
    cbDblClickActionTodo->setCurrentIndex(std::clamp(C.DoubelClickActionTodo, 0, 1));
    chkbxUseHotkeys->setChecked(C.UseHotkeys);
    cbHotKeyModifier->setCurrentIndex(HotkeyModifierIndex(C.HotKeyModifier));

    cbActionStartProjectOnProgramStart->Setproject_nr(C.ActionStartProjectOnProgramStart);
    chkbxActionStartProjectOnProgramStartAsk->setChecked(C.ActionStartProjectOnProgramStartAsk);
    edActionStartProjectOnProgramStartTimeout->setValue(C.ActionStartProjectOnProgramStartTimeout);
    cbActionStartProjectOnPause->Setproject_nr(C.ActionStartProjectOnPause);
    chkbxActionAutoPauseActive->setChecked(C.ActionAutoPauseActive);
    edActionAutoPauseFrom->setTime(TimeOfDay(C.ActionAutoPauseFrom));
    edActionAutoPauseTill->setTime(TimeOfDay(C.ActionAutoPauseTill));
    cbActionAutoPauseProject->Setproject_nr(C.ActionAutoPauseProject);
    chkbxActionAutoPauseAsk->setChecked(C.ActionAutoPauseAsk);
    chkbxUseIdlePause->setChecked(C.UseIdlePause);
    edIdlePause->setValue(C.UseIdlePauseMinutes);
    (C.TimeformatSetting == tfLanguage ? rbTimeformatLanguage : rbTimeformatWindows)->setChecked(true);
    rgTimeformat->setTitle(QStringLiteral("Datum-/Zeitformat (%1 %2)")
                               .arg(FormatSettings.ShortDateFormat, FormatSettings.ShortTimeFormat));
    rbTimeformatWindows->setText(QStringLiteral("Windows-Systemeinstellungen (%1)").arg(DateTimeFormatPreview(tfWindows)));
    rbTimeformatLanguage->setText(QStringLiteral("gewählte Programmsprache (%1)").arg(DateTimeFormatPreview(tfLanguage)));
    cbSyncStartMode->setCurrentIndex(int(C.SyncStartMode));
    CheckBits(MessageBoxes(*this), C.MessagingTypes);

    (C.WeekStartsWithMonday ? rbWeekStartMonday : rbWeekStartSunday)->setChecked(true);
    (C.ShowProjectChart ? rbShowProjectChartYes : rbShowProjectChartNo)->setChecked(true);
    (C.TimesDecimal ? rbTimesDecimal : rbTimesHoursMinutes)->setChecked(true);

    chkbxAutoHide->setChecked(C.AutoHide);
    cbFontToDo->setCurrentFont(QFont(C.ToDoFontname));
    edFontSizeToDo->setValue(C.ToDoFontSize);
    chkbxTransparentToDo->setChecked(C.ToDoTransparent);
    tbTransparentToDo->setValue(C.ToDoTransparentFaktor);
    SetLabelColor(lbColorToDo, C.ToDoColor);
    chkbxToDoAutoResize->setChecked(C.ToDoAutoResize);
    cbFont->setCurrentFont(QFont(C.TimeWindowFontname));
    edFontSize->setValue(C.TimeWindowFontSize);
    chkbxFontBold->setChecked(C.TimeWindowFontBold);
    chkbxTransparent->setChecked(C.TimeWindowTransparent);
    tbTransparent->setValue(C.TimeWindowTransparentFaktor);
    chkbxUseAppbar->setChecked(C.UseAppbar);
    chkbxBringToFrontOnMouse->setChecked(C.TimeWindowBringToFrontOnMouseOver);
    chkbxAutoCenter->setChecked(C.AutoCenter);
    cbUseXPThemes->setCurrentIndex(std::clamp(C.UseXPThemes, 0, cbUseXPThemes->count() - 1));
    cbTimeWindowDblClickAction->setCurrentIndex(std::clamp(C.DoubelClickActionTimePanel, 0, 3));
    SetLabelColor(lbColorFont, C.TimeWindowFontColor);
    SetLabelColor(lbColor, C.TimeWindowColor);
    cbButtonSize->setCurrentIndex(std::clamp(C.TimeWindowButtonSize, 0, 2));
    CheckBits(ItemBoxes(*this), C.TimepanelItems);

    rbBackupEigeneDateien->setChecked(C.BackupMode == bmEigeneDateien);
    rbBackupOrdner->setChecked(C.BackupMode == bmOrdner);
    rbBackupU3Stick->setChecked(C.BackupMode == bmU3Stick);
    lbBackupEigeneDateienPath->setText(
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Backup Kelvo")));
    lbBackupU3Path->setText(IsU3Mode ? QDir(U3DeviceDocumentPath).filePath(QStringLiteral("Kelvo/Backup")) : QString());
    edBackup->setText(C.Backuppath);
    // An empty stored path leaves the text the edit already holds, and saving then stores that
    // text.
    if (!C.BackuppathSQL.isEmpty())
        edBackupSQL->setText(C.BackuppathSQL);
    chkbxAutobackup->setChecked(C.AutoBackup);
    edBackupTage->setValue(C.AutoBackupDays);
    // Outside the U3 and portable modes the box is hidden and stays unchecked whatever is stored,
    // so saving there stores it as off.
    chkbxBackupRechner->setChecked((IsU3Mode || IsPortableMode) && C.BackupRechnerAktiv);
    edBackuprechner->setText(C.BackupRechner);
}

// Shows the shared settings to every user; whether they can be edited is decided afterwards by
// SetSystemControlsEditable. The matching SaveSysConfiguration runs for administrators only.
void TfrmConfig::LoadSysConfiguration()
{
    const TSysConfiguration& S = SysConfiguration;
    {
        // Filling the edit is no change of the folder.
        const QSignalBlocker Block(edReportPath);
        edReportPath->setText(S.ReportPath);
    }
    (S.ManualEntryRangeActive ? rbManualEntryRangeActive : rbManualEntryRangeInactive)->setChecked(true);
    edManualEntryRange->setValue(S.ManualEntryRange);

    edTemplateAddressline->setText(S.template_Addressline);
    edTemplateFilename->setText(S.template_Logofilename);
    // The search ignores case. If the stored template is missing from the list, the result is -1
    // and nothing is selected; SaveSysConfiguration stores a template only with an index of 0 or
    // above, so the stored name survives. The invoice template below works the same way.
    cbTemplates->setCurrentIndex(cbTemplates->findText(S.Printtemplate, Qt::MatchFixedString));

    // The running invoice number is not taken from SysConfiguration like the fields around it but
    // has its own pair of functions: it is read here and written by SetInvoiceNextNumber in
    // btnOkClick.
    edInvoiceNextNumber->setValue(ReadInvoiceNextNumber());
    edInvoiceLeadingZeroes->setValue(S.invoice_leading_zeros);
    edInvoicePrefix->setText(S.invoice_prefix);
    edInvoiceVAT->setValue(S.invoice_default_vat.ToDouble());
    cbInvoiceTemplate->setCurrentIndex(cbInvoiceTemplate->findText(S.invoice_template, Qt::MatchFixedString));
    UpdateInvoiceNumberPreview();

    edWebServerURL->setText(S.WebserverUrl);
    // Port 0 means none and is shown as an empty edit. On saving, toInt turns an empty or
    // non-numeric text back into 0, so the round trip holds; the proxy port below follows the same
    // rule.
    edWebserverPort->setText(S.WebserverPort ? QString::number(S.WebserverPort) : QString());
    edWebServerUsername->setText(S.WebserverUsername);
    edWebServerPassword->setText(S.WebserverPassword);
    chkbxWebserverUseLogin->setChecked(S.WebserverLoginActive);
    chkbxWebserverCompress->setChecked(S.WebserverCompress);
    edProxyServer->setText(S.ProxyServer);
    edProxyPort->setText(S.ProxyPort ? QString::number(S.ProxyPort) : QString());
    edProxyUsername->setText(S.ProxyUsername);
    edProxyPassword->setText(S.ProxyPassword);
    chkbxProxyActive->setChecked(S.ProxyActive);

    // The size goes through tenths of a megabyte, and the types below through their bits: a
    // DMSTypes of 21 is 1 + 4 + 16 and checks the first, third and fourth entry.
    edDMSMaxSize->setValue(DMSMaxSizeToMB(S.DMSMaxSize));
    for (int i = 0; i < lbxDMSTypes->count(); ++i)
        lbxDMSTypes->item(i)->setCheckState((S.DMSTypes & DMSTypeBits[i]) ? Qt::Checked : Qt::Unchecked);
    edDMSIncludeFiles->setText(S.DMSIncludeFiles);
    edDMSExcludeFiles->setText(S.DMSExcludefiles);
    chkbxDMSArchivAktiv->setChecked(S.DMSArchivierung);
    chkbxDMSAutoCheckouot->setChecked(S.DMSAutoCheckOut);
    chkbxDMSAutoCheckIN->setChecked(S.DMSAutoCheckIn);

    chkbxReportsShowInPM->setChecked(S.ReportsShowInPM);
    chkbxReportsGrouped->setChecked(S.ReportsGroupedMenue);
}

void TfrmConfig::SetSystemControlsEditable(bool Editable)
{
    // Only an administrator stores the system settings: for anyone else
    // they are shown, not edited.
    for (QWidget* W : std::initializer_list<QWidget*>{
             gbReportPath, gbManualEntryRange, cbTemplates, gbTemplateAddressline, gbTemplateLogo,
             edInvoiceNextNumber, edInvoiceLeadingZeroes, edInvoicePrefix, edInvoiceVAT, cbInvoiceTemplate,
             edWebServerURL, edWebserverPort, edWebServerUsername, edWebServerPassword, chkbxWebserverUseLogin,
             chkbxWebserverCompress, edProxyServer, edProxyPort, edProxyUsername, edProxyPassword, chkbxProxyActive,
             edDMSMaxSize, lbxDMSTypes, edDMSIncludeFiles, edDMSExcludeFiles, chkbxDMSArchivAktiv,
             chkbxDMSAutoCheckouot, chkbxDMSAutoCheckIN, gbReportOptions})
        W->setProperty("klSystemSetting", true);
    // Line edits become read-only instead of disabled, so their text can still be selected and
    // copied. Only controls marked above are touched; the edit inside a spin box is not marked and
    // follows its spin box in the next loop.
    for (QLineEdit* E : findChildren<QLineEdit*>())
        if (E->property("klSystemSetting").toBool())
            E->setReadOnly(!Editable);
    // The other marked controls are enabled or disabled as a whole. For a group box this also
    // covers everything inside it.
    for (QWidget* W : findChildren<QWidget*>())
        if (W->property("klSystemSetting").toBool() && !qobject_cast<QLineEdit*>(W))
            W->setEnabled(Editable);
}

// ---------------------------------------------------------------- page choice

void TfrmConfig::ApplyPageVisibility()
{
    // Runs on opening and at the end of each UpdateControls, since rights, modules and the command
    // decide the tabs and a module may be switched while the window is open. Anything that shows a
    // tab elsewhere must agree with these rules, or the next update hides it again.
    const TSysConfiguration& S = SysConfiguration;
    SetTabShown(pcOptions, tsOptionsMessaging, MessagingActive);
    const bool Types = HasRight(QLatin1String(ConfigRights::Projekttyp));
    const bool Phrases = HasRight(QLatin1String(ConfigRights::Textbaustein));
    SetTabShown(pcData, tsProjekttyp, Types);
    // "Projektvorlagen" is reached only through ccShowTemplates.
    SetTabShown(pcData, tstemplates, configcommand == ccShowTemplates);
    SetTabShown(pcData, tsTextBausteine, Phrases);
    // The outer page is shown when at least one reason to visit it exists. The categories sub-page
    // is not switched here, so without the two rights it can be reached only when a command asks
    // for the templates or the categories.
    SetTabShown(pagecontrol, tsData, Types || Phrases || configcommand == ccShowTemplates
                                         || configcommand == ccShowCategories);
    // The backup page needs one of these four database types, and further a database that is no
    // sync client, and the right to make backups.
    const bool BackupKind = CurrentDatabaseType == adtSQLite || CurrentDatabaseType == adtMySQL
                            || CurrentDatabaseType == adtMSSQL || CurrentDatabaseType == adtMSSQLCS;
    SetTabShown(pagecontrol, tsBackup,
                BackupKind && !IsSyncClientDatabase && HasRight(QLatin1String(ConfigRights::DatensicherungAnlegen)));
    SetTabShown(pagecontrol, tsZusatzmodule, CurrentUserIsAdmin && !IsSyncClientDatabase);
    SetTabShown(pagecontrol, tsReporting, S.ModuleActiveReporting && CurrentUserIsAdmin);
    SetTabShown(pagecontrol, tsDMS,
                S.ModuleActiveDMS && HasRight(QLatin1String(ConfigRights::DokumentverwaltungEinstellungen))
                    && !IsSyncClientDatabase);
    SetTabShown(pcSystem, tsSystemInvoice, S.ModuleActiveInvoice && CurrentUserIsAdmin && !IsSyncClientDatabase);
    SetTabShown(pcSystem, tsPrinttemplate,
                HasRight(QLatin1String(ConfigRights::DruckvorlagenAendern)) && !IsSyncClientDatabase);
    SetTabShown(pcSystem, tsSystemWebserver, !IsSyncClientDatabase);
}

void TfrmConfig::ChoosePage()
{
    // With a command the window opens on the page asked for and ignores the stored pages; without
    // one it returns to the page of the last visit. The sub-page is restored only for the page in
    // front, while the sub-pages of the other pages start at the first.
    pcSystem->setCurrentIndex(0);
    QWidget* DataPage = nullptr;
    switch (configcommand) {
    case ccShowProjecttypes: DataPage = tsProjekttyp; break;
    case ccShowTemplates: DataPage = tstemplates; break;
    case ccShowTextphrases: DataPage = tsTextBausteine; break;
    case ccShowCategories: DataPage = tsTodoCategories; break;
    case ccNone: break;
    }
    if (DataPage) {
        SetTabShown(pcData, DataPage, true);
        SetTabShown(pagecontrol, tsData, true);
        pagecontrol->setCurrentWidget(tsData);
        pcData->setCurrentWidget(DataPage);
        // Called directly because selecting a page that is already in front sends no
        // currentChanged, and then PageShown would not fill its lists. The templates are opened
        // with mydata after their page has been shown.
        if (MasterData) {
            MasterData->ShowPage(DataPage);
            if (configcommand == ccShowTemplates)
                MasterData->OpenTemplates(mydata);
        }
        return;
    }
    pcData->setCurrentIndex(0);
    pcOptions->setCurrentIndex(0);
    try {
        RestorePageIndex(pagecontrol, ReadUserParam(Cfg, QStringLiteral("PageControlActivePageIndex"), 0).toInt());
        QWidget* Page = pagecontrol->currentWidget();
        if (Page == tsOptions)
            RestorePageIndex(pcOptions, ReadUserParam(Cfg, QStringLiteral("pcOptionsActivePageIndex"), 0).toInt());
        else if (Page == tsData)
            RestorePageIndex(pcData, ReadUserParam(Cfg, QStringLiteral("pcDataActivePageIndex"), 0).toInt());
        else if (Page == tsSystem) {
            RestorePageIndex(pcSystem, ReadUserParam(Cfg, QStringLiteral("pcSystemActivePageIndex"), 0).toInt());
            LoadTemplatePreview();
        }
    } catch (const Exception&) {
        // If a stored page index cannot be read, the window still opens, on the first page.
        pagecontrol->setCurrentIndex(0);
    }
}

// The page in front and its sub-page get their lists.
void TfrmConfig::PageShown()
{
    // Tabs also change while they are created or hidden during loading; the lists are fetched only
    // once FormShow has finished loading.
    if (!Initialized)
        return;
    BeginWait();
    QWidget* Page = pagecontrol->currentWidget();
    // Finds the innermost page the user sees: the sub-page for the data and system pages,
    // otherwise the page itself. MasterData is asked only for the data pages and the DMS page,
    // while Actions gets every page and decides for itself.
    QWidget* Shown = Page == tsData ? pcData->currentWidget() : Page == tsSystem ? pcSystem->currentWidget() : Page;
    if (MasterData && (Page == tsData || Page == tsDMS))
        MasterData->ShowPage(Shown);
    if (Actions)
        Actions->ShowPage(Shown);
    UpdateControls();
    EndWait();
}

// ---------------------------------------------------------------- rules

void TfrmConfig::UpdateControls()
{
    // Resize events and signals of controls being filled arrive before the settings are complete.
    // Acting on them would set the rules from half-loaded values, so such calls do nothing;
    // FormShow makes the first full run.
    if (!isVisible() || !Initialized)
        return;
    const TSysConfiguration& S = SysConfiguration;
    const bool Special = IsU3Mode || IsPortableMode;

    // On a U3 stick or in portable mode no startup link is kept, and btnOkClick skips the link
    // there as well.
    chkbxRunOnStartup->setEnabled(!Special);
    chkbxShowClientManagerOnStartup->setVisible(HasRight(QLatin1String(ConfigRights::KundenverwaltungOeffnen)));
    paCheckUpdate->setVisible(HasRight(QLatin1String(ConfigRights::UpdatepruefungErlauben)));
    cbCheckUpdate->setEnabled(chkbxCheckUpdate->isChecked());
    btnCheckUpdate->setEnabled(bool(CheckForProgramUpdateHook));
    chkbxProgressreminder->setEnabled(HasRight(QLatin1String(ConfigRights::ProjektfortschrittAendern)));
    chkbxShowStatistikOnShutdown->setEnabled(HasRight(QLatin1String(ConfigRights::StatistikAnsehen))
                                             || HasRight(QLatin1String(ConfigRights::StatistikAnsehenTag)));
    chkbxSystemHistory->setVisible(S.ModuleActiveHistory);
    chkbxShowReminderOnStartup->setVisible(S.ModuleActiveTodo);
    chkbxTodoInHistory->setVisible(S.ModuleActiveTodo && S.ModuleActiveHistory);
    // This box is always hidden, as are gbActionStartProjectOnPause, cbActionAutoPauseProject and
    // rgShowProjectChart below, but their values are still loaded and saved. The hidden controls
    // carry the stored settings through; dropping one from LoadConfiguration alone would overwrite
    // its setting on the next save.
    chkbxOutlookSupport->setVisible(false);
    cbDblClickActionTodo->setVisible(S.ModuleActiveTodo);

    const bool Ask = chkbxActionStartProjectOnProgramStartAsk->isChecked();
    edActionStartProjectOnProgramStartTimeout->setEnabled(Ask);
    lbActionStartProjectOnProgramStartTimeout->setEnabled(Ask);
    gbActionStartProjectOnPause->setVisible(false);
    paActionAutoPause->setEnabled(chkbxActionAutoPauseActive->isChecked());
    cbActionAutoPauseProject->setVisible(false);
    edIdlePause->setEnabled(chkbxUseIdlePause->isChecked());
    gbSync->setVisible(IsSyncClientDatabase);

    rgShowProjectChart->setVisible(false);
    // For anyone but an administrator SetSystemControlsEditable has switched off the system
    // settings, so nothing here may enable them again. For an administrator the report folder
    // stays fixed in U3 or portable mode and with a sync client database.
    if (CurrentUserIsAdmin) {
        const bool ReportPathEditable = !Special && !IsSyncClientDatabase;
        edReportPath->setReadOnly(!ReportPathEditable);
        btnReportPath->setEnabled(ReportPathEditable);
        paManualEntryRange->setEnabled(rbManualEntryRangeActive->isChecked());
        paDMS->setEnabled(S.ModuleActiveDMS);
    }

    gbToDo->setVisible(S.ModuleActiveTodo);
    tbTransparentToDo->setEnabled(chkbxTransparentToDo->isChecked());
    tbTransparent->setEnabled(chkbxTransparent->isChecked());
    chkbxBringToFrontOnMouse->setEnabled(chkbxUseAppbar->isChecked());
    chkbxpiTasks->setVisible(S.ModuleActiveTodo);
    chkbxpiDocuments->setVisible(S.ModuleActiveDMS);

    gbReportOptions->setVisible(S.ModuleActiveReporting);

    rbBackupU3Stick->setEnabled(IsU3Mode);
    lbBackupU3Path->setEnabled(IsU3Mode);
    edBackup->setEnabled(rbBackupOrdner->isChecked());
    btnBackup->setEnabled(rbBackupOrdner->isChecked());
    chkbxAutobackup->setVisible(HasRight(QLatin1String(ConfigRights::DatensicherungAnlegen)));
    const bool Auto = chkbxAutobackup->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{edBackupTage, lbBackupAlle, lbBackupTage})
        W->setEnabled(Auto);
    chkbxBackupRechner->setVisible(Special);
    edBackuprechner->setVisible(Special);
    edBackuprechner->setEnabled(chkbxBackupRechner->isChecked());

    ApplyPageVisibility();
    UpdatePreviewControls();
    if (MasterData)
        MasterData->UpdateControls();
    if (Actions)
        Actions->UpdateControls();
}

void TfrmConfig::resizeEvent(QResizeEvent* Event)
{
    TfrmKLBase::resizeEvent(Event);
    UpdateControls();
}

// ---------------------------------------------------------------- saving

int TfrmConfig::TimepanelItemsFromControls() const
{
    return BitSum(ItemBoxes(*this));
}

int TfrmConfig::MessagingTypesFromControls() const
{
    return BitSum(MessageBoxes(*this));
}

int TfrmConfig::HotkeyModifierFromControls() const
{
    // Without a selection the index is -1; the clamp keeps it inside the four modifiers and takes
    // the first.
    return ConfigHotkeyModifiers[std::clamp(cbHotKeyModifier->currentIndex(), 0, 3)];
}

// Copies the controls into Configuration in memory only; btnOkClick then stores it with
// WriteConfig. A setting added here needs its loading line too, otherwise the control's initial
// state replaces the stored value.
void TfrmConfig::SaveConfiguration()
{
    TConfiguration& C = *Configuration;
    C.MinimizeOnStartup = chkbxMinimize->isChecked();
    C.ShowClientManagerOnStartup = chkbxShowClientManagerOnStartup->isChecked();
    C.UseTraybar = chkbxUseTraybar->isChecked();
    C.UseBalloonHint = chkbxUseBalloonHint->isChecked();
    C.UseLastProject = chkbxLastProject->isChecked();
    C.ShowBeendenUndWeiterzaehlen = chkbxBeendenUndWeiterzaehlen->isChecked();
    C.CheckUpdate = chkbxCheckUpdate->isChecked();
    C.CheckUpdateMode = cbCheckUpdate->currentIndex();
    C.AddHistoryMode = cbHistoryAutoComment->currentIndex();
    C.AddTimestampMode = cbTimesAutocomment->currentIndex();
    C.ProgressReminder = chkbxProgressreminder->isChecked();
    C.ShowStatistikOnShutdown = chkbxShowStatistikOnShutdown->isChecked();
    C.ProjectReminder = chkbxProjectReminder->isChecked();
    C.LockWorkstationOnPause = chkbxLockWorkstation->isChecked();
    C.DirectPrint = chkbxDirectPrint->isChecked();
    C.SystemHistory = chkbxSystemHistory->isChecked();
    C.ShowReminderOnStartup = chkbxShowReminderOnStartup->isChecked();
    C.TodoWriteToHistoryWhenDone = chkbxTodoInHistory->isChecked();
    C.UseOutlook = chkbxOutlookSupport->isChecked();
    C.UseExcel = chkbxExcelexport->isChecked();
    C.UseHinweise = chkbxUseHinweise->isChecked();
    C.DoubelClickActionPM = cbPMDblClickAction->currentIndex();
    C.DoubelClickActionTodo = cbDblClickActionTodo->currentIndex();

    const int Modifier = HotkeyModifierFromControls();
    // The hotkeys are set up again only if the modifier or the switch has really changed. Both new
    // values are already in Configuration when the hook runs, and the hook may be empty.
    if (Modifier != C.HotKeyModifier || chkbxUseHotkeys->isChecked() != C.UseHotkeys) {
        C.HotKeyModifier = Modifier;
        C.UseHotkeys = chkbxUseHotkeys->isChecked();
        if (MainWindowHooks.InitializeHotkeys)
            MainWindowHooks.InitializeHotkeys(false);
    }

    C.ActionStartProjectOnProgramStart = cbActionStartProjectOnProgramStart->project_nr();
    C.ActionStartProjectOnProgramStartAsk = chkbxActionStartProjectOnProgramStartAsk->isChecked();
    C.ActionStartProjectOnProgramStartTimeout = edActionStartProjectOnProgramStartTimeout->value();
    C.ActionStartProjectOnPause = cbActionStartProjectOnPause->project_nr();
    C.ActionAutoPauseActive = chkbxActionAutoPauseActive->isChecked();
    C.ActionAutoPauseFrom = DayFraction(edActionAutoPauseFrom->time());
    C.ActionAutoPauseTill = DayFraction(edActionAutoPauseTill->time());
    C.ActionAutoPauseProject = cbActionAutoPauseProject->project_nr();
    C.ActionAutoPauseAsk = chkbxActionAutoPauseAsk->isChecked();
    C.UseIdlePause = chkbxUseIdlePause->isChecked();
    C.UseIdlePauseMinutes = edIdlePause->value();
    C.TimeformatSetting = rbTimeformatLanguage->isChecked() ? tfLanguage : tfWindows;
    // The global setting changes together with the stored one, before FormClose runs
    // ApplyTimeFormatSetting on the way out.
    TimeformatSetting = TTimeformatSetting(C.TimeformatSetting);
    C.SyncStartMode = TSyncStartMode(cbSyncStartMode->currentIndex());
    C.MessagingTypes = MessagingTypesFromControls();

    C.WeekStartsWithMonday = rbWeekStartMonday->isChecked();
    C.ShowProjectChart = rbShowProjectChartYes->isChecked();
    C.TimesDecimal = rbTimesDecimal->isChecked();

    C.AutoHide = chkbxAutoHide->isChecked();
    C.ToDoFontname = cbFontToDo->currentFont().family();
    C.ToDoFontSize = edFontSizeToDo->value();
    C.ToDoTransparent = chkbxTransparentToDo->isChecked();
    C.ToDoTransparentFaktor = tbTransparentToDo->value();
    C.ToDoColor = LabelColor(lbColorToDo);
    C.ToDoAutoResize = chkbxToDoAutoResize->isChecked();
    C.TimeWindowFontname = cbFont->currentFont().family();
    C.TimeWindowFontSize = edFontSize->value();
    C.TimeWindowFontBold = chkbxFontBold->isChecked();
    C.TimeWindowTransparent = chkbxTransparent->isChecked();
    C.TimeWindowTransparentFaktor = tbTransparent->value();
    C.UseAppbar = chkbxUseAppbar->isChecked();
    C.TimeWindowBringToFrontOnMouseOver = chkbxBringToFrontOnMouse->isChecked();
    C.AutoCenter = chkbxAutoCenter->isChecked();
    C.UseXPThemes = cbUseXPThemes->currentIndex();
    C.DoubelClickActionTimePanel = cbTimeWindowDblClickAction->currentIndex();
    C.TimeWindowFontColor = LabelColor(lbColorFont);
    C.TimeWindowColor = LabelColor(lbColor);
    C.TimeWindowButtonSize = cbButtonSize->currentIndex();
    C.TimepanelItems = TimepanelItemsFromControls();

    // There is no final else: if none of the three buttons is checked, the stored mode stays. The
    // paths below are saved whatever the mode, so a folder typed once is still there after
    // switching to another kind of backup and back.
    if (rbBackupEigeneDateien->isChecked())
        C.BackupMode = bmEigeneDateien;
    else if (rbBackupU3Stick->isChecked())
        C.BackupMode = bmU3Stick;
    else if (rbBackupOrdner->isChecked())
        C.BackupMode = bmOrdner;
    C.Backuppath = edBackup->text();
    C.BackuppathSQL = edBackupSQL->text();
    C.AutoBackup = chkbxAutobackup->isChecked();
    C.AutoBackupDays = edBackupTage->value();
    C.BackupRechnerAktiv = chkbxBackupRechner->isChecked();
    C.BackupRechner = edBackuprechner->text();
}

// The administrator's counterpart of LoadSysConfiguration, again in memory only. btnOkClick calls
// it only for administrators, because for other users the controls merely display the shared
// settings.
void TfrmConfig::SaveSysConfiguration()
{
    TSysConfiguration& S = SysConfiguration;
    S.ReportPath = edReportPath->text();
    S.ManualEntryRangeActive = rbManualEntryRangeActive->isChecked();
    S.ManualEntryRange = edManualEntryRange->value();
    if (cbTemplates->currentIndex() >= 0)
        S.Printtemplate = cbTemplates->currentText();
    S.template_Addressline = edTemplateAddressline->text();
    S.template_Logofilename = edTemplateFilename->text();
    S.invoice_next_number = edInvoiceNextNumber->value();
    S.invoice_leading_zeros = edInvoiceLeadingZeroes->value();
    S.invoice_prefix = edInvoicePrefix->text();
    S.invoice_default_vat = Currency::FromDouble(edInvoiceVAT->value());
    if (cbInvoiceTemplate->currentIndex() >= 0)
        S.invoice_template = cbInvoiceTemplate->currentText();
    S.WebserverUrl = WebserverURLText(edWebServerURL->text());
    S.WebserverPort = edWebserverPort->text().toInt();
    S.WebserverUsername = edWebServerUsername->text();
    S.WebserverPassword = edWebServerPassword->text();
    S.WebserverLoginActive = chkbxWebserverUseLogin->isChecked();
    S.WebserverCompress = chkbxWebserverCompress->isChecked();
    S.ProxyServer = edProxyServer->text();
    S.ProxyPort = edProxyPort->text().toInt();
    S.ProxyUsername = edProxyUsername->text();
    S.ProxyPassword = edProxyPassword->text();
    S.ProxyActive = chkbxProxyActive->isChecked();
    S.DMSMaxSize = DMSMaxSizeFromMB(edDMSMaxSize->value());
    // The value is built anew from the checked rows: the first and the fourth give 1 | 16 = 17. A
    // bit that is not in DMSTypeBits, such as 8, is not carried over.
    int Types = 0;
    for (int i = 0; i < lbxDMSTypes->count(); ++i)
        if (lbxDMSTypes->item(i)->checkState() == Qt::Checked)
            Types |= DMSTypeBits[i];
    S.DMSTypes = Types;
    S.DMSIncludeFiles = ExtensionListValue(edDMSIncludeFiles->text(), edDMSIncludeFiles->placeholderText());
    S.DMSExcludefiles = ExtensionListValue(edDMSExcludeFiles->text(), edDMSExcludeFiles->placeholderText());
    S.DMSArchivierung = chkbxDMSArchivAktiv->isChecked();
    S.DMSAutoCheckOut = chkbxDMSAutoCheckouot->isChecked();
    S.DMSAutoCheckIn = chkbxDMSAutoCheckIN->isChecked();
    S.ReportsShowInPM = chkbxReportsShowInPM->isChecked();
    S.ReportsGroupedMenue = chkbxReportsGrouped->isChecked();
}

// Finds out by really creating a file whether this user may write beside the global configuration,
// instead of judging by permissions. The X's become a unique name, and the temporary file is
// deleted when Probe goes out of scope. A folder that does not exist also gives false.
bool TfrmConfig::ConfigFolderWritable()
{
    const QString File = GlobalConfigFileName.isEmpty() ? GetConfigFileName(QString()) : GlobalConfigFileName;
    const QString Folder = QFileInfo(File).absolutePath();
    QTemporaryFile Probe(QDir(Folder).filePath(QStringLiteral("klwrite_XXXXXX")));
    return Probe.open();
}

// The splash switch is kept in the global configuration when its folder is writable, otherwise in
// the registry. WriteShowSplash makes the same test, so both normally use the same place. With
// nothing stored the splash is shown.
bool TfrmConfig::ReadShowSplash() const
{
    if (ConfigFolderWritable())
        return ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool();
    return ReadRegistryValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool();
}

void TfrmConfig::WriteShowSplash(bool Value) const
{
    if (ConfigFolderWritable())
        WriteGlobalParam(QStringLiteral("General"), QStringLiteral("ShowSplash"), Value);
    else
        WriteRegistryValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), Value);
}

// Saves in a fixed order: open edits of the data pages, the user's settings, then for
// administrators the shared ones, and last the startup link and the open to-do window. An
// exception leaves before done is reached, so the window stays open; values already copied into
// Configuration are not taken back.
void TfrmConfig::btnOkClick()
{
    BeginWait();
    try {
        if (MasterData)
            MasterData->PostEdits();
        // Must come before the test below, which needs the new start of the pause. If the pause
        // was declined today at 12:00 (0.5) and now starts at 13:00 (about 0.542), the refusal is
        // lifted; with a start at 11:30 it stays in force for the day.
        SaveConfiguration();
        // A timed pause that starts later than today's decline may start again.
        if (GlobalProjectList && GlobalProjectList->AutoPauseActiveDisabled > 0
            && DateOf(GlobalProjectList->AutoPauseActiveDisabled) == Date()
            && Configuration->ActionAutoPauseFrom - std::floor(Configuration->ActionAutoPauseFrom)
                   > TimeOf(GlobalProjectList->AutoPauseActiveDisabled))
            GlobalProjectList->AutoPauseActiveDisabled = 0;
        Configuration->WriteConfig(CurrentUserNr);
        WriteShowSplash(chkbxShowSplash->isChecked());
        if (CurrentUserIsAdmin) {
            SaveSysConfiguration();
            SetInvoiceNextNumber(edInvoiceNextNumber->value());
        }
        if (Actions)
            Actions->Save();
        // Comes after SaveSysConfiguration and Actions->Save, so that one writing covers both. It
        // also runs for users who are no administrators; for them the controls have not been
        // copied into SysConfiguration.
        SysConfiguration.WriteConfig(false);
        if (!IsU3Mode && !IsPortableMode) {
            const QString Link = QStringLiteral("Kelvo");
            // A link that cannot be made or removed is reported but does not stop the saving: the
            // settings are already written by now, and the window should still close.
            try {
                if (chkbxRunOnStartup->isChecked())
                    CreateShellLink(Link, QCoreApplication::applicationFilePath(), QString(), QStringLiteral("Startup"),
                                    false);
                else
                    DeleteShellLink(Link, QStringLiteral("Startup"), false);
            } catch (const Exception& E) {
                ShowError(E.Message(), QStringLiteral("Automatischer Start"), {}, this);
            }
        }
        // An open to-do window takes over its new font, colour and transparency at once, without
        // being reopened.
        if (TodoWindow() && TodoWindow()->Form()) {
            const TConfiguration& C = *Configuration;
            TodoWindow()->Form()->SetFont(C.ToDoFontname, C.ToDoFontSize, false, C.ToDoColor, C.ToDoTransparent,
                                          C.ToDoTransparentFaktor);
        }
    } catch (...) {
        // Ends the wait state that BeginWait started before the error travels on; otherwise it
        // would remain after the failed save.
        EndWait();
        throw;
    }
    EndWait();
    done(mrOk);
}

// Puts the remembered preview values back before the time bar is drawn again, so that it shows the
// old look, and before done, which would otherwise still find a difference and call this method
// again.
void TfrmConfig::btnCancelClick()
{
    Configuration->TimepanelItems = TimepanelItems;
    Configuration->TimeWindowFontname = TimeWindowFontname;
    Configuration->TimeWindowFontSize = TimeWindowFontSize;
    if (frmTimePanel) {
        frmTimePanel->ApplyConfiguredFont();
        frmTimePanel->RenderTimepanelData();
    }
    done(mrCancel);
}

// Every way of closing ends here. If preview changes are still in Configuration, btnCancelClick
// restores them and calls done again; this time the values are equal and closing goes through.
// Before FormShow there are no remembered values to compare, hence the test of Initialized.
// FClosed makes sure FormClose runs once.
void TfrmConfig::done(int Result)
{
    // The close box undoes the preview as "Abbruch" does.
    if (!FClosed && Result != mrOk && Initialized && Configuration
        && (Configuration->TimepanelItems != TimepanelItems || Configuration->TimeWindowFontname != TimeWindowFontname
            || Configuration->TimeWindowFontSize != TimeWindowFontSize)) {
        btnCancelClick();
        return;
    }
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    TfrmKLBase::done(Result);
}

// Runs after saving and after cancelling alike, so size and open pages are remembered either way.
void TfrmConfig::FormClose()
{
    WriteUserParam(Cfg, QStringLiteral("FormWidth"), width());
    WriteUserParam(Cfg, QStringLiteral("FormHeight"), height());
    WriteUserParam(Cfg, QStringLiteral("PageControlActivePageIndex"), pagecontrol->currentIndex());
    WriteUserParam(Cfg, QStringLiteral("pcOptionsActivePageIndex"), pcOptions->currentIndex());
    WriteUserParam(Cfg, QStringLiteral("pcDataActivePageIndex"), pcData->currentIndex());
    WriteUserParam(Cfg, QStringLiteral("pcSystemActivePageIndex"), pcSystem->currentIndex());
    // Configuration is written even after cancelling, which is why btnCancelClick has to restore
    // the preview values before the window closes. Without a current user there is nobody to write
    // it for.
    if (Configuration && !CurrentUserNr.isEmpty())
        Configuration->WriteConfig(CurrentUserNr);
    ApplyTimeFormatSetting();
    InitTimeFormat();
    noevents = true;
}

void TfrmConfig::keyPressEvent(QKeyEvent* Event)
{
    // Esc goes through the cancel button and so takes the same path that undoes the preview. With
    // a modifier key held it is left to the base class.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return;
    }
    if (Event->key() == Qt::Key_F1) {
        btnHelpClick();
        return;
    }
    TfrmKLBase::keyPressEvent(Event);
}

// ---------------------------------------------------------------- help

QString TfrmConfig::HelpTopicOfPage() const
{
    // Names the help topic of the page in front, going down to the sub-page where the topics
    // differ. An empty result means the page has no topic of its own, as with the web server
    // sub-page; btnHelpClick then opens help context 0 instead.
    const QWidget* Page = pagecontrol->currentWidget();
    if (Page == tsOptions) {
        const QWidget* Sub = pcOptions->currentWidget();
        if (Sub == tsOptionsExtended) return QStringLiteral("config_options_extended.htm");
        if (Sub == tsOptionsMessaging) return QStringLiteral("config_options_messaging.htm");
        return QStringLiteral("config_options.htm");
    }
    if (Page == tsTimebar) return QStringLiteral("config_timebar.htm");
    if (Page == tsDMS) return QStringLiteral("config_documents.htm");
    if (Page == tsReporting) return QStringLiteral("config_reporting.htm");
    if (Page == tsBackup) return QStringLiteral("config_backup.htm");
    if (Page == tsZusatzmodule) return QStringLiteral("config_modules.htm");
    if (Page == tsSystem) {
        const QWidget* Sub = pcSystem->currentWidget();
        if (Sub == tsPrinttemplate) return QStringLiteral("config_system.htm#printtemplates");
        if (Sub == tsSystemMisc) return QStringLiteral("config_system.htm");
        if (Sub == tsSystemInvoice) return QStringLiteral("config_system.htm#invoice");
        return QString();
    }
    if (Page == tsData) {
        const QWidget* Sub = pcData->currentWidget();
        if (Sub == tsProjekttyp) return QStringLiteral("config_projecttypes.htm");
        if (Sub == tsTextBausteine) return QStringLiteral("config_textphrases.htm");
        if (Sub == tsTodoCategories) return QStringLiteral("config_category.htm");
        if (Sub == tstemplates) return QStringLiteral("config_templates.htm");
    }
    return QString();
}

void TfrmConfig::btnHelpClick()
{
    THookHelpSystem* Help = HookHelpSystem();
    if (!Help)
        return;
    const QString Topic = HelpTopicOfPage();
    if (Topic.isEmpty())
        Help->HelpContext(0);
    else
        Help->HelpTopic(Topic);
}

// ---------------------------------------------------------------- small handlers

void TfrmConfig::edWebServerURLExit()
{
    edWebServerURL->setText(WebserverURLText(edWebServerURL->text()));
}

// Runs when the edit is left and after a folder has been chosen by the button. The template lists
// are filled again first; then the folder is looked for, which sets the mark that typing had
// cleared.
void TfrmConfig::edReportPathExit()
{
    FillTemplateLists();
    SysConfiguration.ReportPathNotFound = !DirectoryExists(edReportPath->text());
    UpdateControls();
}

void TfrmConfig::btnProjektzeitenAbgleichenClick()
{
    // The other windows are told to read the projects again only when the reconciliation returns
    // true, which spares them a reload for nothing.
    if (GlobalProjectList && GlobalProjectList->ProjektZeitenAbgleichen(true, QString()))
        NotifyItemChanged(klitProject, klicsRereadList);
}

// Tells the user that a restart is needed and changes nothing; the new hotkey settings are stored
// by SaveConfiguration. The test keeps it silent until the window has been loaded.
void TfrmConfig::HotkeyClick()
{
    if (Initialized)
        ShowInfoMessage(QStringLiteral("Bitte starten Sie das Programm neu um die Tastaturkürzel zu aktivieren."),
                        QStringLiteral("Programmeinstellung geändert"));
}

// Joins the prefix and the padded number as the three fields now stand, saved or not.
// LoadSysConfiguration also calls it directly, because setting a field to the value it already has
// sends no signal and the label could stay empty.
void TfrmConfig::UpdateInvoiceNumberPreview()
{
    lbInvoiceNumberPreview->setText(edInvoicePrefix->text()
                                    + IntToStrZero(edInvoiceNextNumber->value(), edInvoiceLeadingZeroes->value()));
}

// ---------------------------------------------------------------- opening from outside

bool ShowConfig(QWidget* Owner, TConfigCommand Command, const QString& Data)
{
    if (!frmConfig) {
        BeginWait();
        // Lets waiting events, such as repaints, be handled before the window is built. The active
        // window is asked for only afterwards, so the owner is the one active at that point.
        QCoreApplication::processEvents();
        if (!Owner)
            Owner = QApplication::activeWindow();
        try {
            frmConfig = new TfrmConfig(Owner);
        } catch (...) {
            EndWait();
            throw;
        }
        EndWait();
    }
    // Takes over the window, so it is deleted even if ShowModalForm throws, and the destructor
    // then clears frmConfig as well.
    std::unique_ptr<TfrmConfig> Form(frmConfig);
    // Command and data must be set before the window is shown, because its first show event runs
    // ChoosePage, which reads both.
    Form->configcommand = Command;
    Form->mydata = Data;
    const int Result = ShowModalForm(*Form);
    Form.reset();
    frmConfig = nullptr;
    return Result == mrOk;
}

// Fills the hooks through which other parts of the program open this window without depending on
// it. The two main window entries lead straight to the project types and the categories and ignore
// whether the user saved.
void InstallConfigDialog()
{
    ShowConfigHook = [](QWidget* Owner, TConfigCommand Command, const QString& Data) {
        return ShowConfig(Owner, Command, Data);
    };
    MainWindowHooks.EditProjectTypes = [](QWidget* Owner) { ShowConfig(Owner, ccShowProjecttypes, QString()); };
    MainWindowHooks.EditCategories = [](QWidget* Owner) { ShowConfig(Owner, ccShowCategories, QString()); };
}

}  // namespace kl
