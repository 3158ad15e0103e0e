#include "projects/projectmanager.h"
#include "base/dzDb.h"
#include "base/hhfuncs.h"

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormFavorites.h"
#include "timing/FormInfo.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzFuncs.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "rtl/Variants.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

// Set in FormCreate and cleared by the destructor, so it can be null before and after the window's
// life.
TfrmProjectmanager* frmProjectmanager = nullptr;
// When set, its rectangle replaces that of the primary screen in all the size and position sums
// below.
std::function<QRect()> ProjectmanagerWorkAreaHook;

namespace {

// Without a screen it answers 1024 by 768, so the layout code has a usable rectangle to divide.
QRect WorkArea()
{
    if (ProjectmanagerWorkAreaHook)
        return ProjectmanagerWorkAreaHook();
    QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry() : QRect(0, 0, 1024, 768);
}

const char* const SectionPM = "ProjectManager";

QString PlainSection() { return QString::fromLatin1(SectionPM); }

// The column switches with their user parameter and default.
struct TColumnSwitch {
    // This name is the key of the user parameter. The action itself has the same name with "ac" in
    // place of "mi", which LoadColumnOptions and SaveSettings derive.
    const char* Action;
    bool Default;
};
// Both loading and saving walk this table, so a new switch needs only a line here and an action of
// the matching name.
const TColumnSwitch ColumnSwitches[] = {
    {"miSpalteStatus", true},         {"miSpalteSchnellzugriff", false}, {"miSpaltePreis", false},
    {"miSpaltePauschalPreis", false}, {"miSpalteAufgaben", false},       {"miSpalteDokumente", false},
    {"miSpalteVerantwortlicher", false}, {"miSpalteFortschritt", true},  {"miSpalteProjektnummer", false},
    {"miSpalteBeschreibung", false},  {"miSpalteGesamtzeit", true},      {"miSpalteStartEnde", true},
};

} // namespace

// ----------------------------------------------------------------- creation

TfrmProjectmanager::TfrmProjectmanager(QWidget* Owner) : QMainWindow(Owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmProjectmanager"));
    setWindowTitle(QStringLiteral("Kelvo"));
    resize(1179, 749);
    setMinimumSize(450, 400);
    // The actions come first because the later steps use them, and FormCreate comes last because
    // it sets values on controls that must exist by then.
    CreateActions();
    CreateControls();
    CreateMenus();
    CreateRecordCommands();
    CreatePrintCommands();
    CreateNodeMenus();
    ConnectSidePanes();
    CreateTrayMenus();
    CreateToolBar();
    CreateViewCommands();
    ConnectStatusBar();
    FormCreate();
}

TfrmProjectmanager::~TfrmProjectmanager()
{
    // Only the registered window undoes the registration. The installed handler holds this
    // pointer, so it has to be replaced before the object is gone.
    if (frmProjectmanager == this) {
        frmProjectmanager = nullptr;
        ItemChangedHandler = ChainedItemChanged;
    }
    FHelp.reset();
    HHCloseAllWindows();
}

// Creates an action and files it under its object name. It stays disabled, and Available answers
// false for it, until Handle gives it something to run.
QAction* TfrmProjectmanager::MakeAction(const char* Name, const QString& Caption, bool Checkable)
{
    auto* A = new QAction(Caption, this);
    A->setObjectName(QString::fromLatin1(Name));
    A->setCheckable(Checkable);
    A->setEnabled(false);  // until it has its handler
    FActions.insert(A->objectName(), A);
    FFormCaptions.insert(A, Caption);
    return A;
}

// Ties a command to its action. Without a test of its own the command is available at any time. An
// Exception thrown by the command is shown as a message here and does not reach the Qt event loop.
void TfrmProjectmanager::Handle(QAction* A, std::function<void()> Run, std::function<bool()> Availability)
{
    // The test is stored first, since the setEnabled at the end already asks Available, which
    // treats an unknown action as not available.
    FAvailable.insert(A, Availability ? std::move(Availability) : [] { return true; });
    connect(A, &QAction::triggered, this, [this, A, Run = std::move(Run)] {
        // The command gate: a command that cannot run now does nothing.
        if (!Available(A))
            return;
        try {
            Run();
        } catch (const Exception& E) {
            ShowError(E.Message(), QStringLiteral("Fehler"));
        }
    });
    A->setEnabled(Available(A));
}

// Asks the stored test anew at each call, so the answer follows the present state and not the one
// at creation. An action without a handler counts as unavailable.
bool TfrmProjectmanager::Available(const QAction* A) const
{
    auto It = FAvailable.constFind(A);
    return It != FAvailable.constEnd() && (*It)();
}

// Only notes the wish in FWanted; the action is not switched here. A null action is ignored.
void TfrmProjectmanager::SetEnabled(QAction* A, bool Enabled)
{
    if (A)
        FWanted.insert(A, Enabled);
}

// Window position, size and button captions depend on the machine, so they are kept per computer:
// on a computer named PC1 the section is "ProjectManagerPC1". The other settings use the plain
// section and follow the user.
QString TfrmProjectmanager::ComputerSection() const { return PlainSection() + GetComputer(); }

void TfrmProjectmanager::FormCreate()
{
    // Step 2: the program-wide reference and the one item-changed handler;
    // whatever stood before (the favourites bar wraps it) runs after it.
    frmProjectmanager = this;
    // The old handler must be saved before the new one is installed; the other way round
    // ItemChanged would end up calling itself without end.
    ChainedItemChanged = ItemChangedHandler;
    ItemChangedHandler = [this](QObject* Sender, TKLItemType T, TKLItemChangedState S, const QString& G,
                                const QString& D) { ItemChanged(Sender, T, S, G, D); };
    dzKLLogoHeader->setVisible(WorkArea().height() > 600);
    FirstShow = true;
    // A start value only; RestoreLayout replaces it with the saved status filter.
    cbFilterStatus->setCurrentIndex(1);
    LoadColumnOptions();
    NoEvents = false;
    ShortcutsDisabled = ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShortcutsDisabled"), false).toBool();
    Initialize();
}

// The first match wins: the U3 data path if that mode is on and the variable is set, then
// "Data/Database" under the program folder in portable mode, then "Database" under the program
// folder. U3 mode without the variable falls through to the other two.
QString TfrmProjectmanager::DemoDatabaseFile()
{
    const QString Name = QStringLiteral("Database/kl_demo.db");
    if (IsU3Mode && !qEnvironmentVariableIsEmpty("U3_APP_DATA_PATH"))
        return QDir(qEnvironmentVariable("U3_APP_DATA_PATH")).filePath(Name);
    const QDir Program(QCoreApplication::applicationDirPath());
    return IsPortableMode ? Program.filePath(QStringLiteral("Data/") + Name) : Program.filePath(Name);
}

// Runs at creation and again from ApplyLanguage after each change of language, so whatever is
// added here must bear being repeated.
void TfrmProjectmanager::Initialize()
{
    if (miLanguage)
        BuildLanguageMenu(miLanguage, [this](QAction* Sender) { LanguageMenuClick(Sender); });
    CreateHelpSystem();
    DemoDatabaseFound = QFileInfo::exists(DemoDatabaseFile());
    ApplyHotkeyTextsToCaptions();
    DisplayStatus();
}

void TfrmProjectmanager::LanguageMenuClick(QAction* Sender)
{
    // The sender is read only at the start, before ApplyLanguage has BuildLanguageMenu fill the
    // menu again through Initialize.
    if (!Sender)
        return;
    // A file that cannot be loaded leaves the built-in language.
    if (!SetLanguageLCID(Sender->data().toInt(), 0))
        SetLanguageLCID(0, 0);
    CheckLanguageResource();
    ApplyLanguage();
    LoadColumnOptions();
    DisplayStatus();
    dzKLLogoHeader->update();
    SetSymbolSize(Configuration ? Configuration->Symbole : 0);
    if (frmTimePanel && frmTimePanel->isVisible())
        frmTimePanel->Initialize();
}

// ----------------------------------------------------------------- layout

void TfrmProjectmanager::LoadColumnOptions()
{
    // The switches are stored per user, so without a user they keep their present state.
    if (CurrentUserNr.isEmpty())
        return;
    for (const TColumnSwitch& C : ColumnSwitches) {
        // "miSpaltePreis" becomes the action "acSpaltePreis", while the parameter is still read
        // under "miSpaltePreis". A name without an action is skipped.
        QString Name = QString::fromLatin1(C.Action);
        Name.replace(QStringLiteral("miSpalte"), QStringLiteral("acSpalte"));
        if (QAction* A = Action(Name))
            A->setChecked(ReadUserParam(PlainSection(), QString::fromLatin1(C.Action), C.Default).toBool());
    }
    // This has to follow the loop: a saved switch may be on although its module is not active, and
    // then the column must stay off.
    acSpalteAufgaben->setChecked(acSpalteAufgaben->isChecked() && SysConfiguration.ModuleActiveTodo);
    acSpalteDokumente->setChecked(acSpalteDokumente->isChecked() && SysConfiguration.ModuleActiveDMS);
}

// Runs once, in the first FormShow, and reads what SaveSettings wrote. Missing values fall back to
// defaults worked out from the work area or the present size of the controls.
void TfrmProjectmanager::RestoreLayout()
{
    const QString CS = ComputerSection();
    const QString PS = PlainSection();
    ToolBar->setToolButtonStyle(ReadUserParam(CS, QStringLiteral("ShowCaptions"), false).toBool()
                                    ? Qt::ToolButtonTextUnderIcon
                                    : Qt::ToolButtonIconOnly);
    acToolbarShowCaptions->setChecked(ToolBar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
    const int State = ReadUserParam(CS, QStringLiteral("WindowState"), 0).toInt();
    const QRect WA = WorkArea();
    // State 2 means maximised. The position and size are then left alone, and SaveSettings does
    // not store them in that state either, so the last normal ones are kept.
    if (State != 2) {
        // On a work area of 1920 by 1080 the defaults are 1240 by 750 at left 340 and top 165. On
        // 1024 by 600 they are 994 by 500, because a height of 600 or less starts from 500.
        const int W = ReadUserParam(CS, QStringLiteral("width"), std::min(1240, WA.width() - 30)).toInt();
        const int H = ReadUserParam(CS, QStringLiteral("height"),
                                    std::min(WA.height() <= 600 ? 500 : 750, WA.height() - 30)).toInt();
        const int L = ReadUserParam(CS, QStringLiteral("Left"), WA.left() + (WA.width() - W) / 2).toInt();
        int T = ReadUserParam(CS, QStringLiteral("top"), WA.top() + (WA.height() - H) / 2).toInt();
        int Height = H;
        // No top of its own and the time bar at the top edge: just below it.
        if (ReadUserParam(CS, QStringLiteral("top"), -1).toInt() == -1 && frmTimePanel && frmTimePanel->isVisible()
            && frmTimePanel->y() == WA.top() && frmTimePanel->geometry().bottom() >= T) {
            // QRect's bottom is the last row inside, hence the added 1. With a bar 200 high at the
            // top of a 1080 high area, bottom is 199, the window starts at 200 and gets 1080 - 200
            // - 30 = 850 rows.
            T = frmTimePanel->geometry().bottom() + 1;
            Height = WA.bottom() + 1 - T - 30;
        }
        move(L, T);
        resize(W, Height);
    }
    if (State == 2)
        setWindowState(Qt::WindowMaximized);
    // A window of a monitor that is gone comes back onto the desktop.
    if (!WA.intersects(frameGeometry()))
        move(WA.topLeft());

    acSpalteVerantwortlicher->setVisible(true);
    // Loaded again because FormCreate may have run before a user was known, in which case the
    // first call did nothing.
    LoadColumnOptions();
    miPrintEmpty->setChecked(ReadUserParam(PS, QStringLiteral("printempty"), true).toBool());
    miOffeneAufgabendrucken->setChecked(ReadUserParam(PS, QStringLiteral("printopentodos"), true).toBool());
    miErledigteAufgabendrucken->setChecked(ReadUserParam(PS, QStringLiteral("printdonetodos"), true).toBool());
    miCheckboxenanzeigen->setChecked(ReadUserParam(PS, QStringLiteral("showcheckboxes"), false).toBool());
    miKundenohneProjekteanzeigen->setChecked(ReadUserParam(PS, QStringLiteral("showemptyclients"), false).toBool());
    acProjektSuchen->setChecked(ReadUserParam(PS, QStringLiteral("suche"), true).toBool());
    SortorderDESC = ReadUserParam(PS, QStringLiteral("SORTOrderDESC"), true).toBool();
    // The old value is kept and put back afterwards instead of a plain false, so a caller that had
    // already set the flag still finds it set.
    const bool Saved = NoEvents;
    NoEvents = true;
    cbFilterClient->Setclient_nr(ReadUserParam(PS, QStringLiteral("suche_kunde"), QString()).toString());
    cbFilterProject->Setproject_nr(ReadUserParam(PS, QStringLiteral("suche_hauptprojekt"), QString()).toString());
    cbFilterProjektTyp->SetGUID_Nr(ReadUserParam(PS, QStringLiteral("suche_projekttyp"), QString()).toString());
    const int Status = ReadUserParam(PS, QStringLiteral("suche_status"), 1).toInt();
    // A saved index outside the present list falls back to 1, as a missing one does.
    cbFilterStatus->setCurrentIndex(Status >= 0 && Status < cbFilterStatus->count() ? Status : 1);
    acShowTodos->setChecked(ReadUserParam(PS, QStringLiteral("ShowTodos"), true).toBool());
    acProjektHistory->setChecked(ReadUserParam(PS, QStringLiteral("ShowHistorie"), false).toBool());
    acShowTimestamps->setChecked(ReadUserParam(PS, QStringLiteral("ShowTimestamps"), true).toBool());
    chkbxAlleProjekte->setChecked(ReadUserParam(PS, QStringLiteral("ShowCompleteHistory"), false).toBool());
    chkbxAlleProjekteTimes->setChecked(ReadUserParam(PS, QStringLiteral("ShowAllTimestamps"), false).toBool());
    chkbxAlleProjekteTodos->setChecked(ReadUserParam(PS, QStringLiteral("ShowAllTodos"), false).toBool());
    NoEvents = Saved;

    // Pane sizes.
    QList<int> Sizes = spPanes->sizes();
    // The limits keep a damaged or very wide saved value from pushing the other panes out.
    // SaveSettings caps at the same upper limits.
    const int TodosWidth = std::clamp(ReadUserParam(PS, QStringLiteral("TodosWidth"), paTodos->width()).toInt(), 200, 1200);
    const int HistoryWidth = std::clamp(ReadUserParam(PS, QStringLiteral("HistoryWidth"), paHistory->width()).toInt(), 200, 600);
    if (Sizes.size() == 3) {
        const int Total = Sizes[0] + Sizes[1] + Sizes[2];
        spPanes->setSizes({std::max(100, Total - TodosWidth - HistoryWidth), TodosWidth, HistoryWidth});
    }
    SetTodoPreviewHeight(ReadUserParam(PS, QStringLiteral("TodoPreviewHeight"), TodoPreviewHeight()).toInt());
    const bool Horizontal = ReadUserParam(PS, QStringLiteral("ViewTimesHorizontal"), true).toBool();
    miZeitstempelHorizontal->setChecked(Horizontal);
    miZeitstempelVertikal->setChecked(!Horizontal);
    // Horizontal describes how the time stamps lie, not the splitter. Qt::Vertical stacks the
    // panes, which puts the stamps in a strip across the window.
    spTimes->setOrientation(Horizontal ? Qt::Vertical : Qt::Horizontal);
    if (Horizontal) {
        paTimes->SetCollapsed(ReadUserParam(PS, QStringLiteral("TimestampsCollapse"), false).toBool());
        // A collapsed pane keeps its collapsed size; the saved height is applied only when it is
        // open.
        if (!paTimes->Collapsed()) {
            const int H = ReadUserParam(PS, QStringLiteral("TimestampsHeight"), height() / 4 + 30).toInt();
            const int Total = spTimes->sizes().value(0) + spTimes->sizes().value(1);
            // At a window height of 749 the default is 187 + 30 = 217, so a total of 600 is split
            // into 383 and 217. The upper part never gets less than 60.
            spTimes->setSizes({std::max(60, Total - H), H});
        }
    } else {
        const int W = ReadUserParam(PS, QStringLiteral("TimestampsWidth"), width() / 3).toInt();
        const int Total = spTimes->sizes().value(0) + spTimes->sizes().value(1);
        spTimes->setSizes({std::max(60, Total - W), W});
    }
    for (int I = 0; I < pcCount; ++I) {
        // The first column has a fixed default of 165; the others default to the width they have
        // now.
        const int Def = I == 0 ? 165 : vtvProjects->Header()->ColumnWidth(I);
        vtvProjects->Header()->SetColumnWidth(I, ReadUserParam(PS, QStringLiteral("Column%1").arg(I), Def).toInt());
    }
}

void TfrmProjectmanager::SaveSettings()
{
    // Before the first show nothing has been restored, so saving would overwrite the user's
    // settings with the start values. Without a user there is nobody to store them for.
    if (FirstShow || CurrentUserNr.isEmpty())
        return;
    const QString CS = ComputerSection();
    const QString PS = PlainSection();
    WriteUserParam(CS, QStringLiteral("ShowCaptions"), ToolBar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
    const bool Maximised = isMaximized();
    // A maximised window has the size of the screen. Leaving the stored numbers untouched lets the
    // next normal start use the last real size.
    if (!Maximised) {
        WriteUserParam(CS, QStringLiteral("Left"), x());
        WriteUserParam(CS, QStringLiteral("top"), y());
        WriteUserParam(CS, QStringLiteral("width"), width());
        WriteUserParam(CS, QStringLiteral("height"), height());
    }
    WriteUserParam(CS, QStringLiteral("WindowState"), Maximised ? 2 : 0);
    TProjectList* PL = GlobalProjectList;
    const QString None = NumberedGUID(0);
    // The project list may not exist yet, or nothing may be selected; in both cases the fixed
    // number from NumberedGUID is stored.
    WriteUserParam(PS, QStringLiteral("selectedproject"), PL && PL->SelectedProject ? PL->SelectedProject->Project_Nr : None);
    WriteUserParam(PS, QStringLiteral("SelectedClient"), PL && PL->SelectedClient() ? PL->SelectedClient()->client_nr : None);
    WriteUserParam(PS, QStringLiteral("suche"), acProjektSuchen->isChecked());
    WriteUserParam(PS, QStringLiteral("suche_projekttyp"), cbFilterProjektTyp->GUID_Nr());
    WriteUserParam(PS, QStringLiteral("suche_status"), cbFilterStatus->currentIndex());
    WriteUserParam(PS, QStringLiteral("suche_hauptprojekt"), cbFilterProject->project_nr());
    WriteUserParam(PS, QStringLiteral("suche_kunde"), cbFilterClient->client_nr());
    WriteUserParam(PS, QStringLiteral("printempty"), miPrintEmpty->isChecked());
    WriteUserParam(PS, QStringLiteral("printopentodos"), miOffeneAufgabendrucken->isChecked());
    WriteUserParam(PS, QStringLiteral("printdonetodos"), miErledigteAufgabendrucken->isChecked());
    WriteUserParam(PS, QStringLiteral("showcheckboxes"), miCheckboxenanzeigen->isChecked());
    WriteUserParam(PS, QStringLiteral("showemptyclients"), miKundenohneProjekteanzeigen->isChecked());
    WriteUserParam(PS, QStringLiteral("ShowHistorie"), acProjektHistory->isChecked());
    WriteUserParam(PS, QStringLiteral("HistorySORTOrderDESC"), SortorderDESC);
    WriteUserParam(PS, QStringLiteral("HistoryWidth"), std::min(paHistory->width(), 600));
    WriteUserParam(PS, QStringLiteral("ShowCompleteHistory"), chkbxAlleProjekte->isChecked());
    WriteUserParam(PS, QStringLiteral("ShowTodos"), acShowTodos->isChecked());
    WriteUserParam(PS, QStringLiteral("TodosWidth"), std::min(paTodos->width(), 1200));
    WriteUserParam(PS, QStringLiteral("ShowAllTodos"), chkbxAlleProjekteTodos->isChecked());
    WriteUserParam(PS, QStringLiteral("ShowTimestamps"), acShowTimestamps->isChecked());
    WriteUserParam(PS, QStringLiteral("ShowAllTimestamps"), chkbxAlleProjekteTimes->isChecked());
    // Only the size for the present arrangement is written, so the other one keeps its own value
    // for the next switch. The height of a collapsed pane is not written, as it would replace the
    // height of the open one.
    const bool Horizontal = miZeitstempelHorizontal->isChecked();
    WriteUserParam(PS, QStringLiteral("ViewTimesHorizontal"), Horizontal);
    if (Horizontal) {
        WriteUserParam(PS, QStringLiteral("TimestampsCollapse"), paTimes->Collapsed());
        if (!paTimes->Collapsed())
            WriteUserParam(PS, QStringLiteral("TimestampsHeight"), paTimes->height());
    } else {
        WriteUserParam(PS, QStringLiteral("TimestampsWidth"), std::min(paTimes->width(), 800));
    }
    SavePaneSettings(PS);
    for (const TColumnSwitch& C : ColumnSwitches) {
        QString Name = QString::fromLatin1(C.Action);
        Name.replace(QStringLiteral("miSpalte"), QStringLiteral("acSpalte"));
        if (QAction* A = Action(Name))
            WriteUserParam(PS, QString::fromLatin1(C.Action), A->isChecked());
    }
    for (int I = 0; I < pcCount; ++I)
        WriteUserParam(PS, QStringLiteral("Column%1").arg(I), vtvProjects->Header()->ColumnWidth(I));
    SaveExpandState(QModelIndex(), true);
}

// ----------------------------------------------------------------- showing

void TfrmProjectmanager::FormShow(bool WithSender)
{
    // Without a connection nothing happens and FirstShow stays true, so the work of the first show
    // is done at a later show once the database is there.
    if (!MainConnection || !MainConnection->Connected())
        return;
    // Showing the window withdraws an earlier wish to end the program; while the flag is set,
    // ItemChanged ignores every change.
    ReallyClose = false;
    CheckRights();
    cbFilterProject->Setclient_nr(cbFilterClient->client_nr());
    miDatenbanksynchronisieren->setVisible(IsSyncClientDatabase);
    miDemodatenbankaktivieren->setVisible(!IsSyncClientDatabase);
    miBenutzerdaten->setText(QStringLiteral("&Mitarbeitereinstellungen"));
    LastSyncDateUTC = 0;
    // The date stays 0 when this is no sync client, no user is set or no active row is found.
    if (IsSyncClientDatabase && !CurrentUserNr.isEmpty())
        LastSyncDateUTC = VarToDateTime(OpenSQLFieldValue(QStringLiteral("select LastSyncDate from syncclients where user_nr = ? and IsActive <> 0 and storniert is null"),
                                                          QStringLiteral("LastSyncDate"), 0.0, true, nullptr, {CurrentUserNr}));
    if (FirstShow) {
        FirstShow = false;
        ApplyLanguage();
        RestoreLayout();
        pmHotkeyProjektePopup();
        if (Configuration && Configuration->SmallWIndow && frmTimePanel) {
            frmTimePanel->show();
            frmTimePanel->RenderTimepanelData();
        }
        if (Configuration)
            switch (Configuration->Symbole) {
            // trigger is used and not setChecked, because only trigger runs the command behind the
            // action. Any value other than 1 or 2 gives the small symbols.
            case 1: acAktionMittlereSymbole->trigger(); break;
            case 2: acAktionGrosseSymbole->trigger(); break;
            default: acAktionKleineSymbole->trigger(); break;
            }
        TimerShow->start();
    } else {
        // Later shows drop the client and project filters. NoEvents is raised meanwhile and then
        // put back to its former value.
        const bool Saved = NoEvents;
        NoEvents = true;
        cbFilterClient->Setclient_nr(QString());
        cbFilterProject->Setproject_nr(QString());
        NoEvents = Saved;
    }
    DisplayStatus();
    if (WithSender)
        ActivateTimer->start();
}

void TfrmProjectmanager::showEvent(QShowEvent* Event)
{
    if (dzKLLogoHeader->text().isEmpty())
        dzKLLogoHeader->setText(QStringLiteral("<b>Kelvo</b> Projektmanager"));
    QMainWindow::showEvent(Event);
    FormShow(false);
    // The first show fills the views from TimerShow.
    if (vtvProjects->Model()->rowCount() == 0 && !CurrentUserNr.isEmpty() && !TimerShow->isActive())
        RefreshProjects(QString(), true, true, QString());
}

void TfrmProjectmanager::hideEvent(QHideEvent* Event)
{
    QMainWindow::hideEvent(Event);
    vtvTodos->HidePreviewHintwindow();
    // The tree's open and closed nodes are saved on hiding too, since the window is mostly hidden
    // and not closed. Before the first show there is no state worth keeping.
    if (!CurrentUserNr.isEmpty() && !FirstShow)
        SaveExpandState(QModelIndex(), true);
    DisplayStatus();
}

void TfrmProjectmanager::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    DisplayStatus();
}

void TfrmProjectmanager::FormActivate()
{
    DisplayStatus();
}

void TfrmProjectmanager::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    // Minimising hides the window.
    if (Event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
}

void TfrmProjectmanager::closeEvent(QCloseEvent* Event)
{
    // Saved in both cases, whether the window is really closed or only hidden.
    SaveSettings();
    if (ReallyClose && OnCloseProgram) {
        Event->accept();
        // If OnCloseProgram answers false, the flag is taken back, so ItemChanged goes on
        // following changes.
        if (!OnCloseProgram())
            ReallyClose = false;
        return;
    }
    // The close box only hides the window.
    Event->ignore();
    hide();
    DisplayStatus();
    RefreshTodoWindow();
}

void TfrmProjectmanager::ApplyLanguage()
{
    // The order must match the column numbers, since the loop below uses the index as the column.
    // A caption missing at the end would be a null pointer and not a build error. The German text
    // is also the key for the translation.
    static const char* const Captions[pcCount] = {"Projektname", "Schnellzugriff", "Preis",    "Aufgaben", "Fortschritt",
                                                  "Gesamtzeit",  "Start",          "Ende",     "Dokumente", "Status",
                                                  "Pauschale",   "Projektnr.",     "Beschreibung", "Verantwortlich"};
    RefreshTodoWindow();
    InitTimeFormat();
    LoadReportLanguage();
    for (int I = 0; I < pcCount; ++I)
        vtvProjects->SetColumnCaption(I, QCoreApplication::translate("TfrmProjectmanager", Captions[I]));
    WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), CurrentLanguageID(7));
    Initialize();
}

bool TfrmProjectmanager::ShortcutsBlocked() const
{
    // One reason is enough to block: the global switch, another active window or an open modal
    // form.
    return ShortcutsDisabled || QApplication::activeWindow() != this || IsModalFormShowing() || !isActiveWindow();
}

// ----------------------------------------------------------------- item changes

bool TfrmProjectmanager::RenderTimebar()
{
    // Not while the program starts: an open stamp of an earlier day is
    // recovered first, and the bar's render would split it at midnight.
    if (!frmTimePanel || (frmMainKL && frmMainKL->StartupInProgress))
        return false;
    frmTimePanel->RenderTimepanelData();
    return true;
}

void TfrmProjectmanager::ItemChanged(QObject* Sender, TKLItemType itemtype, TKLItemChangedState itemstate,
                                     const QString& guid_nr, const QString& Data)
{
    // This return also skips the chained handler, so during shutdown nobody behind this window
    // hears of the change.
    if (ReallyClose || Closing || !GlobalProjectList || (IsProgramClosing && IsProgramClosing()))
        return;
    const QString Me = QStringLiteral("TfrmProjectmanager");
    switch (itemtype) {
    case klitStatus:
        DisplayStatus();
        // A true result also means frmTimePanel exists, which the next line needs.
        if (RenderTimebar())
            frmTimePanel->TimerTime->setInterval(100);
        vtvTodos->viewport()->update();
        if (TTodoWindowIntf* W = TodoWindow())
            W->Form()->update();
        break;
    // Nothing to update here, but the change still reaches the chained handler at the end.
    case klitCommand:
    case klitClient:
        break;
    case klitHistory:
        // History entries are followed only while the window is visible, unlike time stamps, which
        // are handled in any case.
        if (isVisible()) {
            if (itemstate == klicsDelete) {
                const QModelIndex N = vtvHistory->FindNode(guid_nr);
                if (N.isValid())
                    DeleteNodeAndEmptyParents(vtvHistory, N);
            } else {
                vtvHistory->AddHistoryEntry(guid_nr, false, false);
            }
        }
        break;
    case klitTimestamp:
        if (!guid_nr.isEmpty()) {
            if (itemstate == klicsDelete) {
                const QModelIndex N = vtvTimes->FindNode(guid_nr);
                if (N.isValid()) {
                    DeleteNodeAndEmptyParents(vtvTimes, N);
                    // The group sums are worked out again because a stamp has left its group.
                    vtvTimes->RecalcGroupSum();
                }
            } else {
                // The old node goes first: the tree's own update of a node
                // that is the only one of its group would use the group
                // after removing it.
                if (const QModelIndex Old = vtvTimes->FindNode(guid_nr); Old.isValid())
                    DeleteNodeAndEmptyParents(vtvTimes, Old);
                // Both flags are true for everything but a plain update, so a stamp reported as
                // changed is told apart from a new one.
                const bool NotUpdate = itemstate != klicsUpdate;
                vtvTimes->AddTimeStamp(guid_nr, NotUpdate, NotUpdate);
            }
        }
        break;
    case klitProject:
        // A new project can change the shape of the tree, so the list is read again; a deletion or
        // an update touches just the one node.
        if (itemstate == klicsNew || itemstate == klicsRereadList)
            RefreshProjects(guid_nr, true, false, QString());
        else if (itemstate == klicsDelete) {
            const QModelIndex N = FindProjectNode(QModelIndex(), guid_nr);
            if (N.isValid())
                vtvProjects->Model()->RemoveNode(N);
        } else if (itemstate == klicsUpdate || itemstate == klicsRereadItem)
            RefreshProjectNode(guid_nr);
        break;
    case klitTodo: {
        auto Update = [&](TdzKLTreeTodo* Tree) {
            if (itemstate == klicsRereadList) {
                Tree->Read(QString());
            } else if (itemstate == klicsDelete) {
                const QModelIndex N = Tree->FindNode(guid_nr);
                if (N.isValid())
                    DeleteNodeAndEmptyParents(Tree, N);
            } else {
                const bool NotUpdate = itemstate != klicsUpdate;
                const QModelIndex N = Tree->AddTodoEntry(guid_nr, NotUpdate, NotUpdate);
                if (itemstate == klicsUpdateAndSelect && N.isValid())
                    Tree->SetFocusedNode(N);
            }
        };
        if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible() && Data != QStringLiteral("TfrmToDoList"))
            W->DisplayList();
        if (isVisible() && paTodos->isVisible() && Data != Me)
            Update(vtvTodos);
        break;
    }
    case klitPrintProjects: {
        QString Project = guid_nr;
        const QString Main = OpenSQLFieldValue(QStringLiteral("select parent_Project_Nr from projects where Project_Nr = ?"),
                                               QStringLiteral("parent_Project_Nr"), QString(), true, nullptr, {guid_nr}).toString();
        // A main project is its own parent. Printing sub-project S of M asks for M with S;
        // printing M asks for M with an empty sub-project, meaning no single one is picked.
        if (Project == Main)
            Project.clear();
        if (PrintProjects) {
            TPrintProjectsRequest R;
            R.Project_nr = Main;
            R.Subproject_nr = Project;
            R.FileName = Data;
            R.AskOptions = false;
            PrintProjects(R);
        }
        break;
    }
    case klitShowHint: {
        // The number field carries two values here: "0;3" gives no closing and image 3. An
        // unreadable or missing part falls back to 1 for closing and -1 for the image, because a
        // failed toInt returns 0, which would be a valid choice.
        const QStringList Parts = guid_nr.split(QLatin1Char(';'));
        bool Ok = false;
        int Close = Parts.value(0).toInt(&Ok);
        if (!Ok)
            Close = 1;
        int Image = Parts.value(1).toInt(&Ok);
        if (!Ok)
            Image = -1;
        ShowDesktopAlert(Data, Close != 0, Image);
        break;
    }
    case klitStartProject:
        GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(guid_nr));
        RenderTimebar();
        break;
    case klitStopProject:
        GlobalProjectList->SetActiveProject(nullptr);
        RenderTimebar();
        break;
    case klitProjectStarted:
    case klitProjectStopped:
        if (TfrmFavorites* F = FavoritesWindow(); F && F->isVisible())
            F->MarkActiveProject();
        if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible() && Configuration
                                                && Configuration->ToDoMode != tmAll)
            W->DisplayList();
        break;
    }
    // Called after the window's own views are up to date, and also for item types that the switch
    // does not handle.
    if (ChainedItemChanged)
        ChainedItemChanged(Sender, itemtype, itemstate, guid_nr, Data);
}

// ----------------------------------------------------------------- the interface

void TfrmProjectmanager::SetTrayIconVisible(bool Visible) { TrayIcon->setVisible(Visible); }
// Blocking only detaches the menu. QSystemTrayIcon does not own it, so pmTraybar lives on and can
// be attached again.
void TfrmProjectmanager::SetTrayMenuBlocked(bool Blocked) { TrayIcon->setContextMenu(Blocked ? nullptr : pmTraybar); }
bool TfrmProjectmanager::DemoDatabaseChecked() const { return miDemodatenbankaktivieren->isChecked(); }
// setChecked does not emit triggered, so showing the state this way does not run a command
// connected through Handle.
void TfrmProjectmanager::SetDemoDatabaseChecked(bool Checked) { miDemodatenbankaktivieren->setChecked(Checked); }
bool TfrmProjectmanager::SyncEnabled() const { return miDatenbanksynchronisieren->isEnabled(); }

} // namespace kl
