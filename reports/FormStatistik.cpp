/*
 * Builds and runs a single evaluation window that totals recorded project times for a free period,
 * a week, a month or a year, next to a history of the activities in the same period. A change to a
 * date, filter or option ends in PageControlChange, which picks list and period by page, has the
 * free function BerechneStatistik fill the list, then has it coloured, the history reread and the
 * controls set. DatumVon and DatumBis of the last result tie list and history together. NoEvents
 * is the shared gate: it is raised in the constructor and lowered at the end of ShowWindow, and
 * code that sets several fields raises it so that one change leads to one computation.
 */
#include "reports/FormStatistik.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/FormKLIcons.h"
#include "controls/dzListView.h"
#include "controls/dzToolbarLegende.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampDialogs.h"
#include "timing/KLTimestampOps.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "rtl/SysUtils.h"

#include <QAction>
#include <limits>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The one evaluation window, or null. ShowStatistik creates it on demand and the destructor clears
// it, so a later call builds a new window instead of using a dead pointer.
TfrmStatistik* TheWindow = nullptr;

// Key under which the user's choices are stored. Values that depend on the screen go under
// ComputerSection() instead, which starts with the same text.
const QString Section = QStringLiteral("Statistic");

namespace right {
// Keys for HasRight. Some entries hold two keys joined by a semicolon and are handed over as one
// string, so the separator belongs to the value and must stay.
const QString ZeitenAndererSehen = QStringLiteral("{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}");
const QString Woche = QStringLiteral("{AE95E823-5F1F-4A3F-AADF-62BC43CC3109};{509E215F-CE3B-40BE-9A21-9C5433B56F6C}");
const QString Monat = QStringLiteral("{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E};{509E215F-CE3B-40BE-9A21-9C5433B56F6C}");
const QString Jahr = QStringLiteral("{EF923F0B-7B81-4639-89AE-182FC2354071};{509E215F-CE3B-40BE-9A21-9C5433B56F6C}");
const QString Frei = QStringLiteral("{BB731869-571D-4903-879C-A4F3EB2E60EE};{509E215F-CE3B-40BE-9A21-9C5433B56F6C}");
const QString Historie = QStringLiteral("{97454784-78A0-45E1-9337-8AB95575CBEE};{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}");
const QString ProjektBearbeiten = QStringLiteral("{529C4168-02E3-416A-A780-1DFD32E205EF};{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}");
const QString Email = QStringLiteral("{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}");
const QString Kunden = QStringLiteral("{8E8B55ED-2E21-4C03-923D-ADF737765737};{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}");
const QString Nachtragen = QStringLiteral("{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}");
const QString ZeitstempelBearbeiten = QStringLiteral("{C0065FAC-336C-4BC3-B332-0142E7CA2825};{B2494F86-DA10-4332-8075-4BDAE0FB89C0}");
const QString AndereBearbeiten = QStringLiteral("{EC8B5999-0B3F-4977-A0D3-775F32B126EF}");
const QString ZeitstempelLoeschen = QStringLiteral("{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}");
const QString Drucken = QStringLiteral("{860D9E51-AB62-4645-9143-F85780FE2761}");
const QString Exportieren = QStringLiteral("{D196094B-6174-4D60-A298-2E65EFECFC51}");
const QString Reports = QStringLiteral("{2E62EC2D-F759-42F9-9EE1-E23C58DBDFD4}");
const QString Kosten = QStringLiteral("{084168FD-9BE3-4138-B8CF-E8C984B9F658}");
} // namespace right

// The position of a text is the index of cbRange and is compared with the rg constants below, so
// both lists must keep the same order. The index is also stored as "Range": moving an entry would
// give users' saved choices another meaning.
const QStringList Ranges{QStringLiteral("Frei"),       QStringLiteral("Tag"),        QStringLiteral("Woche"),
                         QStringLiteral("Monat"),      QStringLiteral("Jahr"),       QStringLiteral("Quartal I"),
                         QStringLiteral("Quartal II"), QStringLiteral("Quartal III"), QStringLiteral("Quartal IV"),
                         QStringLiteral("Alles")};
// Order matters beyond the texts. ApplyRange computes the quarter from the distance to rgQ1, so
// the four quarters must stay adjacent, and UpdateControls shows the year field for the whole
// stretch from rgWoche to rgQ4.
enum { rgFrei, rgTag, rgWoche, rgMonat, rgJahr, rgQ1, rgQ2, rgQ3, rgQ4, rgAlles };

// Background of the sum rows and of the total column; PaintList gives it precedence over
// TodayColor where both would apply.
const QColor InfoColor(0xFF, 0xFF, 0xE1);
const QColor TodayColor(216, 239, 169);

// Keeps the wait state on for the lifetime of a local variable, so EndWait also runs on an early
// return or an exception. Copying is deleted because a copy would call EndWait a second time for
// one BeginWait.
struct TWait {
    TWait() { BeginWait(); }
    ~TWait() { EndWait(); }
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;
};

// Section name with the host name appended. Window size, position, name column width and toolbar
// captions are kept per computer this way, as the same user may work on screens of different
// sizes.
QString ComputerSection()
{
    return Section + QSysInfo::machineHostName();
}

// Makes a checkable entry with its initial state. This runs before ConnectHandlers, so the initial
// setChecked reaches no handler of this window. Exclusiveness is not set here; the caller adds the
// action to a QActionGroup where only one may be checked.
QAction* CheckItem(QMenu* Menu, const QString& Name, const QString& Caption, bool Checked)
{
    QAction* A = Menu->addAction(Caption);
    A->setObjectName(Name);
    A->setCheckable(true);
    A->setChecked(Checked);
    return A;
}

// With items QComboBox selects the first one by itself; with an empty list the index stays -1
// until items are added. The month boxes start that way, which is why code reading their index
// raises it to at least 0.
QComboBox* Combo(QWidget* Parent, const QString& Name, const QStringList& Items)
{
    auto* C = new QComboBox(Parent);
    C->setObjectName(Name);
    C->addItems(Items);
    return C;
}

// QSpinBox pulls values into its range: setValue(60) on a field from 1 to 53 gives 53. Callers
// therefore have to set the maximum before the value when both change.
QSpinBox* Spin(QWidget* Parent, const QString& Name, int Min, int Max)
{
    auto* S = new QSpinBox(Parent);
    S->setObjectName(Name);
    S->setRange(Min, Max);
    return S;
}

// Makes a hint label that starts hidden. The explicit setVisible(false) keeps it hidden when its
// page is shown; UpdateControls turns it on when its condition holds.
QLabel* Note(QWidget* Parent, const QString& Name, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(Name);
    L->setVisible(false);
    return L;
}

// The current day without time of day, so it can be compared with whole dates. At 14:30 Now() has
// a fraction of about 0.6, which would make today later than a period's last day.
TDateTime Today()
{
    return DateOf(Now());
}

// The project list of the running program. It can be null, so callers that look up or start a
// project test it first.
TProjectList* Engine()
{
    return GlobalProjectList;
}

} // namespace


// Gives the existing window or null; it does not create one. Use ShowStatistik to create and fill
// it.
TfrmStatistik* frmStatistik()
{
    return TheWindow;
}

// ===================================================================== creation

TfrmStatistik::TfrmStatistik(QWidget* Owner) : TfrmKLBase(Owner)
{
    // Stays raised beyond the constructor until ShowWindow has set dates, filters and page.
    // Lowering it here would let half-filled fields start a computation.
    NoEvents = true;
    setObjectName(QStringLiteral("frmStatistik"));
    setWindowTitle(QStringLiteral("Auswertung"));
    setWindowFlags(Qt::Window);
    CreateControls();
    ReadSettings();
    // Has to follow ReadSettings, which may have restored a cost display from a time when the user
    // still had the right. Without the right the window falls back to showing time only.
    if (!HasRight(right::Kosten))
        SetDisplayMode(0);
    FillWorkgroups();
    for (int m = 0; m < 12; ++m)
        cbRangeMonat->addItem(FormatSettings.LongMonthNames[m]);
    // Copies the texts just added to cbRangeMonat, so both month boxes hold the same twelve names
    // and index 0 is January in each.
    for (int m = 0; m < 12; ++m)
        cbMonth->addItem(cbRangeMonat->itemText(m));
    // Starting values for the fields of the free page. ApplyRange reads year, week and month from
    // them, so they must hold usable numbers before ShowWindow calls it for a restored range.
    const TDateTime T = Today();
    edRangeJahr->setValue(YearOfDate(T));
    edRangeWoche->setValue(WeekOfDate(T));
    cbRangeMonat->setCurrentIndex(MonthOfDate(T) - 1);
    cbRange->setCurrentIndex(rgTag);
    for (QComboBox* C : {cbGroupByWeek, cbGroupByMonth, cbGroupByYear})
        C->setCurrentIndex(0);
    // Connected last, so none of the assignments above can reach a handler that expects all
    // controls and settings to be in place.
    ConnectHandlers();
}

TfrmStatistik::~TfrmStatistik()
{
    // Clears the global only if it refers to this object; destroying another instance leaves the
    // registered window reachable.
    if (TheWindow == this)
        TheWindow = nullptr;
}

// Common setup of the four result lists. Sorting by header click is off because row order carries
// meaning: PaintList takes the last row as the sum row, and a sorted list would mark some other
// row. The list has no parent yet; the layout it is added to gives it one.
TdzListView* TfrmStatistik::MakeList(const QString& Name)
{
    auto* L = new TdzListView;
    L->setObjectName(Name);
    L->ColumnClick = false;
    L->ColumnSort = false;
    L->setRootIsDecorated(false);
    L->setContextMenuPolicy(Qt::CustomContextMenu);
    // A row of a sub-project names client and main project first: cut in the
    // middle, a narrow column still shows the end that tells the rows apart.
    L->setTextElideMode(Qt::ElideMiddle);
    return L;
}

// Builds the window from top to bottom. The menus come before the toolbar because its buttons take
// the finished menus, and the splitter comes before pages and history because both are created
// inside it.
void TfrmStatistik::CreateControls()
{
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(2, 2, 2, 2);
    CreateMenus();
    CreateToolbar();
    Main->addWidget(ToolBar);
    fiinfo1 = new QLabel(QStringLiteral("Hier sehen Sie alle Projekte für die in den entsprechenden Zeiträumen Zeiten erfasst worden sind. In der Tätigkeitshistorie können Sie nachvollziehen welche Tätigkeiten in diesen Zeiträumen für das ausgewählte Projekt durchgeführt worden sind."),
                         this);
    fiinfo1->setObjectName(QStringLiteral("fiinfo1"));
    fiinfo1->setWordWrap(true);
    fiinfo1->setVisible(false);
    Main->addWidget(fiinfo1);
    paFilter = new QWidget(this);
    paFilter->setObjectName(QStringLiteral("paFilter"));
    CreateFilters(paFilter);
    Main->addWidget(paFilter);
    Splitter = new QSplitter(this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    PageControl = new QTabWidget(Splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    CreatePages();
    CreateHistory();
    // Both widgets are already children of the splitter; adding them again in this order fixes the
    // pages on the left and the history on the right. ReadSettings relies on it when it sets the
    // two sizes.
    Splitter->addWidget(PageControl);
    Splitter->addWidget(gbHistory);
    // Only the left side stretches, so widening the window gives the space to the result list and
    // the history keeps its width.
    Splitter->setStretchFactor(0, 1);
    Main->addWidget(Splitter, 1);
    // Fires once, 100 ms after ShowWindow starts it. The window can appear first and ShowStatistik
    // can still set page, user and project before the first computation runs.
    TimerRefreshData = new QTimer(this);
    TimerRefreshData->setObjectName(QStringLiteral("TimerRefreshData"));
    TimerRefreshData->setInterval(100);
    TimerRefreshData->setSingleShot(true);
}

// Creates the popup menus and their actions. The check marks are the only store for display mode,
// cost kind and the options: DisplayMode, CostKind and CurrentState read them back, and
// WriteSettings saves what they say.
void TfrmStatistik::CreateMenus()
{
    pmKostenzeit = new QMenu(this);
    pmKostenzeit->setObjectName(QStringLiteral("pmKostenzeit"));
    // A QActionGroup is exclusive by default, so checking one entry unchecks the others.
    // SetDisplayMode depends on that: it checks one action and does not clear the rest.
    auto* Modes = new QActionGroup(this);
    miZeitAnzeigen = CheckItem(pmKostenzeit, QStringLiteral("miZeitAnzeigen"), QStringLiteral("Zeit anzeigen"), true);
    miKostenAnzeigen = CheckItem(pmKostenzeit, QStringLiteral("miKostenAnzeigen"), QStringLiteral("Kosten anzeigen"), false);
    miZeitUndKostenAnzeigen = CheckItem(pmKostenzeit, QStringLiteral("miZeitUndKostenAnzeigen"),
                                        QStringLiteral("Zeit und Kosten anzeigen"), false);
    for (QAction* A : {miZeitAnzeigen, miKostenAnzeigen, miZeitUndKostenAnzeigen})
        Modes->addAction(A);
    pmKostenzeit->addSeparator();
    miKostenanzeige = pmKostenzeit->addMenu(QStringLiteral("Kostenanzeige"));
    miKostenanzeige->setObjectName(QStringLiteral("miKostenanzeige"));
    auto* Kinds = new QActionGroup(this);
    miKostenIntern = CheckItem(miKostenanzeige, QStringLiteral("miKostenIntern"), QStringLiteral("Interne Kosten"), false);
    miKostenExtern = CheckItem(miKostenanzeige, QStringLiteral("miKostenExtern"), QStringLiteral("Externe Kosten"), true);
    miKostenBeide = CheckItem(miKostenanzeige, QStringLiteral("miKostenBeide"), QStringLiteral("Interne und externe Kosten"), false);
    // Hidden from the menu but still part of the group, because a stored "DisplayMoneyPrice" of 2
    // checks it in ReadSettings and CostKind then returns 2.
    miKostenBeide->setVisible(false);
    for (QAction* A : {miKostenIntern, miKostenExtern, miKostenBeide})
        Kinds->addAction(A);
    miNachkommastellen = pmKostenzeit->addMenu(QStringLiteral("Nachkommastellen für Kosten"));
    miNachkommastellen->setObjectName(QStringLiteral("miNachkommastellen"));
    auto* Decimals = new QActionGroup(this);
    miNachkomma0 = CheckItem(miNachkommastellen, QStringLiteral("miNachkomma0"), QStringLiteral("keine"), false);
    miNachkomma1 = CheckItem(miNachkommastellen, QStringLiteral("miNachkomma1"), QStringLiteral("1"), false);
    miNachkomma2 = CheckItem(miNachkommastellen, QStringLiteral("miNachkomma2"), QStringLiteral("2"), true);
    for (QAction* A : {miNachkomma0, miNachkomma1, miNachkomma2})
        Decimals->addAction(A);

    // ConnectHandlers hooks each action of this menu to Recompute, so an entry added here
    // recomputes on click without further wiring. To affect the result it must also be passed on
    // in CurrentState.
    pmOptions = new QMenu(this);
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    miNurVerrechenbarSummieren = CheckItem(pmOptions, QStringLiteral("miNurVerrechenbarSummieren"),
                                           QStringLiteral("Nur verrechenbare Projekte aufsummieren"), true);
    miNurVerrechenbar = CheckItem(pmOptions, QStringLiteral("miNurVerrechenbar"), QStringLiteral("Nur verrechenbare Projekte anzeigen"), false);
    miNurHauptprojekte = CheckItem(pmOptions, QStringLiteral("miNurHauptprojekte"), QStringLiteral("Nur Hauptprojekte anzeigen"), false);
    miNurHauptprojekte->setVisible(false);
    miNurNachtraege = CheckItem(pmOptions, QStringLiteral("miNurNachtraege"), QStringLiteral("Nur Nachträge anzeigen"), false);
    miProzentspalte = CheckItem(pmOptions, QStringLiteral("miProzentspalte"), QStringLiteral("Prozentspalte anzeigen"), true);
    miWochenenden = CheckItem(pmOptions, QStringLiteral("miWochenenden"), QStringLiteral("Wochenenden anzeigen"), false);
    miProjektnummer = CheckItem(pmOptions, QStringLiteral("miProjektnummer"), QStringLiteral("Projektnummer anzeigen"), false);
    miNachtragMarkieren = CheckItem(pmOptions, QStringLiteral("miNachtragMarkieren"), QStringLiteral("Nachtrag mit (*) markieren"), false);
    miZeitenDezimal = CheckItem(pmOptions, QStringLiteral("miZeitenDezimal"), QStringLiteral("Zeiten im Dezimalformat  anzeigen"), false);

    // Context menu of all four lists. It works on Project and times_nr, which SelectRow sets just
    // before the menu opens; UpdateControls decides which entries are visible and enabled.
    pmProjects = new QMenu(this);
    pmProjects->setObjectName(QStringLiteral("pmProjects"));
    miZeitstempelBearbeiten = pmProjects->addAction(QStringLiteral("Zeitstempel bearbeiten"));
    miZeitstempelBearbeiten->setObjectName(QStringLiteral("miZeitstempelBearbeiten"));
    pmProjects->setDefaultAction(miZeitstempelBearbeiten);
    miZeitstempelNachtragen = pmProjects->addAction(QStringLiteral("Zeitstempel &nachtragen"));
    miZeitstempelNachtragen->setObjectName(QStringLiteral("miZeitstempelNachtragen"));
    miZeitstempelNachtragen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    miZeitstempelLoeschen = pmProjects->addAction(QStringLiteral("Zeitstempel löschen"));
    miZeitstempelLoeschen->setObjectName(QStringLiteral("miZeitstempelLoeschen"));
    pmProjects->addSeparator();
    miProjektBearbeiten = pmProjects->addAction(QStringLiteral("Projekt &bearbeiten"));
    miProjektBearbeiten->setObjectName(QStringLiteral("miProjektBearbeiten"));
    miProjektStarten = pmProjects->addAction(QStringLiteral("Projekt starten"));
    miProjektStarten->setObjectName(QStringLiteral("miProjektStarten"));

    acPrint = new QAction(QStringLiteral("Drucken"), this);
    acPrint->setObjectName(QStringLiteral("acPrint"));
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    miAuswertungDrucken = pmPrint->addAction(QStringLiteral("Auswertung drucken"));
    miAuswertungDrucken->setObjectName(QStringLiteral("miAuswertungDrucken"));
    miHistorieDrucken = pmPrint->addAction(QStringLiteral("Historie drucken"));
    miHistorieDrucken->setObjectName(QStringLiteral("miHistorieDrucken"));

    pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExport"));
    miExportExcel = pmExport->addAction(QStringLiteral("Exportieren nach Excel"));
    miExportExcel->setObjectName(QStringLiteral("miExportExcel"));
    pmExport->setDefaultAction(miExportExcel);
    miExportXML = pmExport->addAction(QStringLiteral("XML"));
    miExportXML->setObjectName(QStringLiteral("miExportXML"));
    miExportXML->setVisible(false);
    miExportCSV = pmExport->addAction(QStringLiteral("Exportieren in Textdatei (CSV)"));
    miExportCSV->setObjectName(QStringLiteral("miExportCSV"));
    miExportPDF = pmExport->addAction(QStringLiteral("Ausgeben als PDF"));
    miExportPDF->setObjectName(QStringLiteral("miExportPDF"));
    miExportRTF = pmExport->addAction(QStringLiteral("Ausgeben in Textverarbeitung (RTF)"));
    miExportRTF->setObjectName(QStringLiteral("miExportRTF"));
    miExportClipboard = pmExport->addAction(QStringLiteral("Kopieren in Zwischenablage"));
    miExportClipboard->setObjectName(QStringLiteral("miExportClipboard"));

    pmReports = new QMenu(this);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    sepKLReport = pmReports->addSeparator();
    sepKLReport->setObjectName(QStringLiteral("sepKLReport"));
    miKLReport = pmReports->addAction(QStringLiteral("KLReport"));
    miKLReport->setObjectName(QStringLiteral("miKLReport"));
    pmReports->setDefaultAction(miKLReport);
}

void TfrmStatistik::CreateToolbar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Makes a toolbar button. With a menu the whole button opens it; without one, as for btnEmail,
    // it is a plain button whose clicked signal is used. The caller still has to add it to the bar
    // at the wanted place.
    auto MenuButton = [this](const QString& Name, const QString& Caption, const QString& Hint, QMenu* Menu) {
        auto* B = new QToolButton(ToolBar);
        B->setObjectName(Name);
        B->setText(Caption);
        B->setToolTip(Hint);
        B->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        if (Menu) {
            B->setMenu(Menu);
            B->setPopupMode(QToolButton::InstantPopup);
        }
        return B;
    };
    acHeute = ToolBar->addAction(QStringLiteral("Heute"));
    acHeute->setObjectName(QStringLiteral("acHeute"));
    acHeute->setToolTip(QStringLiteral("Heutiges Datum anspringen"));
    btnDisplayTime = MenuButton(QStringLiteral("btnDisplayTime"), QStringLiteral("Kosten / Zeit"), QString(), pmKostenzeit);
    sepDisplayTime = ToolBar->addSeparator();
    ToolBar->addWidget(btnDisplayTime);
    sepHistory = ToolBar->addSeparator();
    acHistorie = ToolBar->addAction(QStringLiteral("Historie an/aus"));
    acHistorie->setObjectName(QStringLiteral("acHistorie"));
    acHistorie->setCheckable(true);
    acHistorie->setChecked(true);
    acRefresh = ToolBar->addAction(QStringLiteral("Aktualisieren"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ToolBar->addSeparator();
    btnEmail = MenuButton(QStringLiteral("btnEmail"), QStringLiteral("E-Mail"), QStringLiteral("Aktuelle Auswertung per E-Mail versenden"), nullptr);
    ToolBar->addWidget(btnEmail);
    btnExport = MenuButton(QStringLiteral("btnExport"), QStringLiteral("Export"), QString(), pmExport);
    ToolBar->addWidget(btnExport);
    btnPrint = MenuButton(QStringLiteral("btnPrint"), QStringLiteral("Drucken"), QString(), pmPrint);
    // Splits the button: the main part runs acPrint and the arrow opens pmPrint. setDefaultAction
    // makes the button take over text and icon of acPrint, so SetToolbarImages has no entry of its
    // own for it.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnPrint->setDefaultAction(acPrint);
    ToolBar->addWidget(btnPrint);
    btnReports = MenuButton(QStringLiteral("btnReports"), QStringLiteral("Reports"), QString(), pmReports);
    ToolBar->addWidget(btnReports);
    btnOptionen = MenuButton(QStringLiteral("btnOptionen"), QStringLiteral("Optionen"), QString(), pmOptions);
    ToolBar->addWidget(btnOptionen);
    ToolBar->addSeparator();
    acClose = ToolBar->addAction(QStringLiteral("Schließen"));
    acClose->setObjectName(QStringLiteral("acClose"));
    acHelp = ToolBar->addAction(QStringLiteral("Hilfe"));
    acHelp->setObjectName(QStringLiteral("acHelp"));
    // Decided once at creation. If no help system is registered by then the action stays disabled
    // for the life of the window, and F1 does nothing because triggering a disabled action has no
    // effect.
    acHelp->setEnabled(HookHelpSystem() != nullptr);
    SetToolbarImages();

    pmToolbar = new QMenu(this);
    pmToolbar->setObjectName(QStringLiteral("pmToolbar"));
    miToolbarShowCaptions = pmToolbar->addAction(QStringLiteral("Beschriftungen anzeigen"));
    miToolbarShowCaptions->setObjectName(QStringLiteral("miToolbarShowCaptions"));
    miToolbarShowCaptions->setCheckable(true);
    miToolbarShowCaptions->setChecked(true);
    miToolbarLegend = pmToolbar->addAction(QStringLiteral("Funktionsübersicht anzeigen"));
    miToolbarLegend->setObjectName(QStringLiteral("miToolbarLegend"));
    ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Not placed on the toolbar or in a menu here. It holds the stored choice whether the filter
    // row is shown, and ShowWindow applies it to paFilter.
    acSuche = new QAction(QStringLiteral("Filter"), this);
    acSuche->setObjectName(QStringLiteral("acSuche"));
    acSuche->setCheckable(true);
    acSuche->setChecked(true);
}

// Builds the row of filters. Their handlers are set in ConnectHandlers, apart from the search
// action, which is connected here because it has no member of its own.
void TfrmStatistik::CreateFilters(QWidget* Parent)
{
    auto* L = new QHBoxLayout(Parent);
    L->setContentsMargins(0, 0, 0, 0);
    // Wraps a control in a named panel with a label above it and takes over ownership through
    // setParent, which is why the controls are created without a parent. The buddy lets the
    // label's Alt key reach the control. The returned panel allows label and control to be hidden
    // together, as UpdateControls does for the client filter.
    auto Labeled = [&](const QString& Caption, QWidget* Control, const QString& PanelName) {
        auto* Panel = new QWidget(Parent);
        Panel->setObjectName(PanelName);
        auto* V = new QVBoxLayout(Panel);
        V->setContentsMargins(2, 0, 2, 0);
        auto* Lab = new QLabel(Caption, Panel);
        Lab->setBuddy(Control);
        Control->setParent(Panel);
        V->addWidget(Lab);
        V->addWidget(Control);
        L->addWidget(Panel);
        return Panel;
    };
    cbFilterUser = new TKLPickUser;
    cbFilterUser->setObjectName(QStringLiteral("cbFilterUser"));
    paFilterUser = Labeled(QStringLiteral("&Mitarbeiter / Nr."), cbFilterUser, QStringLiteral("paFilterUser"));
    cbFilterWorkgroup = new TdzKLSQLComboBox;
    cbFilterWorkgroup->setObjectName(QStringLiteral("cbFilterWorkgroup"));
    cbFilterWorkgroup->EmptyText = QStringLiteral("< Alle >");
    cbFilterWorkgroup->Keyfieldname = QStringLiteral("workgroup_nr");
    cbFilterWorkgroup->DisplayFieldname = QStringLiteral("groupname");
    Labeled(QStringLiteral("&Arbeitsgruppe"), cbFilterWorkgroup, QStringLiteral("paFilterWorkgroup"));
    cbFilterClient = new TKLPickClient;
    cbFilterClient->setObjectName(QStringLiteral("cbFilterClient"));
    paFilterClient = Labeled(QStringLiteral("&Kunde / Nr."), cbFilterClient, QStringLiteral("paFilterClient"));
    cbFilterProject = new TKLPickProject;
    cbFilterProject->setObjectName(QStringLiteral("cbFilterProject"));
    cbFilterProject->SetTitle(QStringLiteral("Filter auf Projekt"));
    Labeled(QStringLiteral("&Projekt / Nr."), cbFilterProject, QStringLiteral("paFilterProject"));
    cbFilterProjektTyp = new TdzKLSQLComboBox;
    cbFilterProjektTyp->setObjectName(QStringLiteral("cbFilterProjektTyp"));
    // Only the text is set here; ShowWindow opens the query. That way the window can be built
    // before project types are needed.
    cbFilterProjektTyp->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename from projecttypes where storniert is null and active <> 0 order by ")
                                   + SQLNameOrder("typename"));
    cbFilterProjektTyp->Keyfieldname = QStringLiteral("projecttype_nr");
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("typename");
    cbFilterProjektTyp->EmptyText = QStringLiteral("< Alle >");
    Labeled(QStringLiteral("&Projekttyp"), cbFilterProjektTyp, QStringLiteral("paFilterProjektTyp"));
    // The index goes to the computation as FilterStatus, with 0 for no restriction. Keep the order
    // of the entries, here and in cbFilterTimestampStatus, in step with what the computation
    // expects.
    cbFilterStatus = Combo(nullptr, QStringLiteral("cbFilterStatus"),
                           {QStringLiteral("< Alle >"), QStringLiteral("Aktive"), QStringLiteral("Pausierende"),
                            QStringLiteral("Abgebrochene"), QStringLiteral("Abgeschlossene"), QStringLiteral("Inaktive"),
                            QStringLiteral("Abgerechnete")});
    Labeled(QStringLiteral("Projektstatus"), cbFilterStatus, QStringLiteral("paFilterStatus"));
    cbFilterTimestampStatus = Combo(nullptr, QStringLiteral("cbFilterTimestampStatus"),
                                    {QStringLiteral("< Alle >"), QStringLiteral("Noch zu verrechnende"),
                                     QStringLiteral("Nicht zu verrechnende"), QStringLiteral("Bereits verrechnete")});
    Labeled(QStringLiteral("Zeitstempelstatus"), cbFilterTimestampStatus, QStringLiteral("paFilterTimestampStatus"));
    edFilterProjektname = new QLineEdit;
    edFilterProjektname->setObjectName(QStringLiteral("edFilterProjektname"));
    edFilterProjektname->setClearButtonEnabled(true);
    QAction* Search = edFilterProjektname->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    Search->setObjectName(QStringLiteral("btnFilterProjektname"));
    // The search runs on the icon or on Return, not on each typed letter, since a run recomputes
    // the whole list. The text is selected afterwards so that typing replaces it.
    connect(Search, &QAction::triggered, this, [this] {
        Recompute();
        edFilterProjektname->selectAll();
    });
    Labeled(QStringLiteral("Projektsuche"), edFilterProjektname, QStringLiteral("paFilterProjektname"));
}

// Builds the four tabs in the fixed order free, week, month, year, giving the indexes 0 to 3.
// Those numbers are used as literals in the page switches, in ApplyRights and in the stored
// "ActivePage", so a tab must not be inserted in between.
void TfrmStatistik::CreatePages()
{
    // The free period.
    tsFree = new QWidget;
    tsFree->setObjectName(QStringLiteral("tsFree"));
    auto* FL = new QVBoxLayout(tsFree);
    paFrei = new QWidget(tsFree);
    paFrei->setObjectName(QStringLiteral("paFrei"));
    auto* RL = new QHBoxLayout(paFrei);
    RL->setContentsMargins(0, 0, 0, 0);
    cbRange = Combo(paFrei, QStringLiteral("cbRange"), Ranges);
    edDatumVon = new TKLPickDate(paFrei);
    edDatumVon->setObjectName(QStringLiteral("edDatumVon"));
    edDatumVon->setToolTip(QStringLiteral("Anfangsdatum"));
    edDatumBis = new TKLPickDate(paFrei);
    edDatumBis->setObjectName(QStringLiteral("edDatumBis"));
    edDatumBis->setToolTip(QStringLiteral("Enddatum"));
    cbRangeMonat = Combo(paFrei, QStringLiteral("cbRangeMonat"), {});
    edRangeJahr = Spin(paFrei, QStringLiteral("edRangeJahr"), 1900, 9999);
    edRangeWoche = Spin(paFrei, QStringLiteral("edRangeWoche"), 1, 53);
    btnTagZurueck = new QToolButton(paFrei);
    btnTagZurueck->setObjectName(QStringLiteral("btnTagZurueck"));
    btnTagZurueck->setArrowType(Qt::LeftArrow);
    btnTagZurueck->setToolTip(QStringLiteral("Vorheriger Tag"));
    btnTagWeiter = new QToolButton(paFrei);
    btnTagWeiter->setObjectName(QStringLiteral("btnTagWeiter"));
    btnTagWeiter->setArrowType(Qt::RightArrow);
    btnTagWeiter->setToolTip(QStringLiteral("Nächster Tag"));
    // Index 3, the single times, is the mode in which a row stands for one time stamp.
    // UpdateControls, keyPressEvent and PaintList compare with the literal 3, and the index is
    // stored, so the order has to stay.
    cbSummierung = Combo(paFrei, QStringLiteral("cbSummierung"),
                         {QStringLiteral("Alle Projekte"), QStringLiteral("Hauptprojekte"), QStringLiteral("Tagessumme"),
                          QStringLiteral("Einzelzeiten"), QStringLiteral("Projekttyp")});
    cbSummierung->setToolTip(QStringLiteral("Summierungsart"));
    auto* Ansicht = new QLabel(QStringLiteral("&Ansicht"), paFrei);
    Ansicht->setBuddy(cbSummierung);
    for (QWidget* W : std::initializer_list<QWidget*>{cbRange, btnTagZurueck, edDatumVon, btnTagWeiter, edDatumBis,
                                                       cbRangeMonat, edRangeWoche, edRangeJahr})
        RL->addWidget(W);
    RL->addStretch(1);
    RL->addWidget(Ansicht);
    RL->addWidget(cbSummierung);
    FL->addWidget(paFrei);
    lvFree = MakeList(QStringLiteral("lvFree"));
    FL->addWidget(lvFree, 1);
    lbMessageNoWeekends = Note(tsFree, QStringLiteral("lbMessageNoWeekends"), QStringLiteral("Die Wochenenden sind aus der Berechnung ausgeblendet."));
    lbMessageManualEntriesOnly = Note(tsFree, QStringLiteral("lbMessageManualEntriesOnly"), QStringLiteral("Es werden nur Nachträge angezeigt."));
    lbMessageBillableProjectsOnly = Note(tsFree, QStringLiteral("lbMessageBillableProjectsOnly"),
                                         QStringLiteral("Es werden nur verrechenbare Projekte angezeigt. (Intern&Extern)."));
    lbMessageMainProjectsOnly = Note(tsFree, QStringLiteral("lbMessageMainProjectsOnly"), QStringLiteral("Es werden nur Hauptprojekte angezeigt."));
    lbMessageBillableProjectsOnlyExternal = Note(tsFree, QStringLiteral("lbMessageBillableProjectsOnlyExternal"),
                                                 QStringLiteral("Es werden nur extern verrechenbare Projekte angezeigt."));
    for (QLabel* N : {lbMessageNoWeekends, lbMessageManualEntriesOnly, lbMessageBillableProjectsOnly,
                      lbMessageMainProjectsOnly, lbMessageBillableProjectsOnlyExternal})
        FL->addWidget(N);
    PageControl->addTab(tsFree, QStringLiteral("Freier Auswertungszeitraum"));

    // Builds what week, month and year have in common: a bar above a list, plus the grouping box.
    // List and box come back through references to the members. The box is created but not laid
    // out, because the caller places it among the page's own date fields in the returned bar.
    auto PeriodPage = [this](const QString& Name, const QString& Caption, TdzListView*& List,
                             const QString& ListName, QComboBox*& Group, const QString& GroupName) {
        auto* Page = new QWidget;
        Page->setObjectName(Name);
        auto* V = new QVBoxLayout(Page);
        auto* Bar = new QWidget(Page);
        Bar->setObjectName(Name + QStringLiteral("Bar"));
        new QHBoxLayout(Bar);
        Bar->layout()->setContentsMargins(0, 0, 0, 0);
        V->addWidget(Bar);
        List = MakeList(ListName);
        V->addWidget(List, 1);
        Group = Combo(Bar, GroupName, {QStringLiteral("Projekt"), QStringLiteral("Hauptprojekt"), QStringLiteral("Projekttyp")});
        PageControl->addTab(Page, Caption);
        return Bar;
    };
    QWidget* WeekBar = PeriodPage(QStringLiteral("tsWeek"), QStringLiteral("&Woche"), lvWeek, QStringLiteral("lvWeek"),
                                  cbGroupByWeek, QStringLiteral("cbGroupByWeek"));
    // The lambda returns the bar, so the page is fetched by position. This works only because the
    // free page was added first and each page is fetched right after its own call.
    tsWeek = PageControl->widget(1);
    edDatumWeek = new TKLPickDate(WeekBar);
    edDatumWeek->setObjectName(QStringLiteral("edDatumWeek"));
    edDatumWeek->setToolTip(QStringLiteral("Datum für Wochenstart wählen"));
    edYearWeek = Spin(WeekBar, QStringLiteral("edYearWeek"), 1900, 9999);
    edWeek = Spin(WeekBar, QStringLiteral("edWeek"), 1, 53);
    lbWochensumme = new QLabel(WeekBar);
    lbWochensumme->setObjectName(QStringLiteral("lbWochensumme"));
    for (QWidget* W : std::initializer_list<QWidget*>{edDatumWeek, edYearWeek, edWeek, cbGroupByWeek, lbWochensumme})
        WeekBar->layout()->addWidget(W);
    QWidget* MonthBar = PeriodPage(QStringLiteral("tsMonth"), QStringLiteral("&Monat"), lvMonth, QStringLiteral("lvMonth"),
                                   cbGroupByMonth, QStringLiteral("cbGroupByMonth"));
    tsMonth = PageControl->widget(2);
    cbMonth = Combo(MonthBar, QStringLiteral("cbMonth"), {});
    edYearMonth = Spin(MonthBar, QStringLiteral("edYearMonth"), 1900, 9999);
    lbMonatssumme = new QLabel(MonthBar);
    lbMonatssumme->setObjectName(QStringLiteral("lbMonatssumme"));
    for (QWidget* W : std::initializer_list<QWidget*>{cbMonth, edYearMonth, cbGroupByMonth, lbMonatssumme})
        MonthBar->layout()->addWidget(W);
    QWidget* YearBar = PeriodPage(QStringLiteral("tsYear"), QStringLiteral("&Jahr"), lvYear, QStringLiteral("lvYear"),
                                  cbGroupByYear, QStringLiteral("cbGroupByYear"));
    tsYear = PageControl->widget(3);
    edYear = Spin(YearBar, QStringLiteral("edYear"), 1900, 9999);
    for (QWidget* W : std::initializer_list<QWidget*>{edYear, cbGroupByYear})
        YearBar->layout()->addWidget(W);
    // Added after all fields, so the spare width ends up at the right and the fields stay together
    // on the left. The cast holds because PeriodPage gives each bar a QHBoxLayout.
    for (QWidget* Bar : {WeekBar, MonthBar, YearBar})
        static_cast<QHBoxLayout*>(Bar->layout())->addStretch(1);
}

// Builds the right side: the check box for all projects, the close button and the history tree.
// What the tree reads is set anew before each read in HistoryBeforeRead, which may leave client
// and project empty.
void TfrmStatistik::CreateHistory()
{
    gbHistory = new QGroupBox(QStringLiteral("Tätigkeitshistorie"), Splitter);
    gbHistory->setObjectName(QStringLiteral("gbHistory"));
    gbHistory->setMinimumWidth(200);
    auto* V = new QVBoxLayout(gbHistory);
    auto* Top = new QHBoxLayout;
    chkbxAlleProjekte = new QCheckBox(QStringLiteral("Historie aller Projekte anzeigen"), gbHistory);
    chkbxAlleProjekte->setObjectName(QStringLiteral("chkbxAlleProjekte"));
    btnCloseHist = new QToolButton(gbHistory);
    btnCloseHist->setObjectName(QStringLiteral("btnCloseHist"));
    btnCloseHist->setText(QStringLiteral("×"));
    btnCloseHist->setToolTip(QStringLiteral("Historie schließen"));
    Top->addWidget(chkbxAlleProjekte, 1);
    Top->addWidget(btnCloseHist);
    V->addLayout(Top);
    vtvHistory = new TdzKLTreeHistoryExt(gbHistory);
    vtvHistory->setObjectName(QStringLiteral("vtvHistory"));
    vtvHistory->SetTreeGUID(QStringLiteral("{A5CBCF7E-7424-46D6-A135-42B5813D9684}"));
    vtvHistory->SetDisplayDataWithoutMaster(true);
    V->addWidget(vtvHistory, 1);
}

// ===================================================================== handlers

void TfrmStatistik::ConnectHandlers()
{
    connect(TimerRefreshData, &QTimer::timeout, this, [this] { PageControlChange(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(acHeute, &QAction::triggered, this, [this] { acHeuteExecute(); });
    connect(acRefresh, &QAction::triggered, this, [this] { acRefreshExecute(); });
    connect(acClose, &QAction::triggered, this, [this] { close(); });
    // UpdateControls has to run first, as it shows or hides the panel according to the action.
    // Only then does isVisible tell whether the history needs to be read.
    connect(acHistorie, &QAction::toggled, this, [this] {
        UpdateControls();
        if (gbHistory->isVisible())
            RefreshHistory();
    });
    // Goes through the action instead of hiding the panel directly. Otherwise the toolbar button
    // would stay pressed and the next UpdateControls would show the panel again.
    connect(btnCloseHist, &QToolButton::clicked, this, [this] { acHistorie->setChecked(false); });
    connect(chkbxAlleProjekte, &QCheckBox::toggled, this, [this] { RefreshHistory(); });
    vtvHistory->OnBeforeRead = [this](auto*) { HistoryBeforeRead(); };
    vtvHistory->OnAfterRead = [this](auto*) { UpdateControls(); };
    vtvHistory->OnSelectionChanged = [this](auto*) { UpdateControls(); };

    // Display mode, cost kind and decimals.
    connect(miZeitAnzeigen, &QAction::triggered, this, [this] { Recompute(); });
    connect(miKostenAnzeigen, &QAction::triggered, this, [this] { Recompute(); });
    connect(miZeitUndKostenAnzeigen, &QAction::triggered, this, [this] { Recompute(); });
    for (QAction* A : {miKostenIntern, miKostenExtern, miKostenBeide})
        connect(A, &QAction::triggered, this, [this] {
            // In time display the cost kind would have no visible effect, so choosing one switches
            // to costs. Mode 2, time and costs, is left as it is.
            if (DisplayMode() == 0)
                SetDisplayMode(1);
            Recompute();
        });
    const std::pair<QAction*, int> Decimals[] = {{miNachkomma0, 0}, {miNachkomma1, 1}, {miNachkomma2, 2}};
    for (const auto& [A, N] : Decimals)
        connect(A, &QAction::triggered, this, [this, N = N] {
            Nachkommastellen = N;
            Recompute();
        });
    for (QAction* A : pmOptions->actions())
        connect(A, &QAction::triggered, this, [this] { Recompute(); });

    // The free page's range.
    connect(cbRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!NoEvents)
            edDatumVonExit();
    });
    for (QSpinBox* S : {edRangeJahr, edRangeWoche})
        connect(S, &QSpinBox::valueChanged, this, [this] {
            if (NoEvents)
                return;
            // ApplyRange only moves the two dates and does not compute, so Recompute has to
            // follow. In the other order the list would show the previous period.
            ApplyRange();
            Recompute();
        });
    connect(cbRangeMonat, &QComboBox::currentIndexChanged, this, [this] {
        if (NoEvents)
            return;
        ApplyRange();
        Recompute();
    });
    connect(edDatumVon, &QDateEdit::editingFinished, this, [this] {
        if (!NoEvents)
            edDatumVonExit();
    });
    connect(edDatumBis, &QDateEdit::editingFinished, this, [this] { Recompute(); });
    connect(btnTagZurueck, &QToolButton::clicked, this, [this] { MoveDay(-1); });
    connect(btnTagWeiter, &QToolButton::clicked, this, [this] { MoveDay(1); });
    connect(cbSummierung, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });

    // Week, month and year pages.
    connect(edDatumWeek, &QDateEdit::editingFinished, this, [this] { edDatumWeekAccepted(); });
    for (QSpinBox* S : {edYearWeek, edWeek})
        connect(S, &QSpinBox::valueChanged, this, [this] { WeekFieldsChanged(); });
    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    connect(edYearMonth, &QSpinBox::valueChanged, this, [this] { Recompute(); });
    connect(edYear, &QSpinBox::valueChanged, this, [this] { Recompute(); });
    for (QComboBox* C : {cbGroupByWeek, cbGroupByMonth, cbGroupByYear, cbFilterStatus, cbFilterTimestampStatus})
        connect(C, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });

    // Filters.
    cbFilterClient->OnSelectionChanged = [this](QObject*) { cbFilterClientChange(); };
    cbFilterProject->OnSelectionChanged = [this](QObject*) { cbFilterProjectChange(); };
    cbFilterUser->OnSelectionChanged = [this](QObject*) { cbFilterUserChange(); };
    cbFilterWorkgroup->OnChange = [this](TdzKLSQLComboBox*) { cbFilterWorkgroupChange(); };
    cbFilterProjektTyp->OnChange = [this](TdzKLSQLComboBox*) { Recompute(); };
    connect(edFilterProjektname, &QLineEdit::returnPressed, this, [this] {
        Recompute();
        edFilterProjektname->selectAll();
    });

    // The lists.
    for (TdzListView* L : {lvFree, lvWeek, lvMonth, lvYear}) {
        connect(L, &QTreeWidget::itemSelectionChanged, this, [this, L] {
            // L->NoEvents belongs to the list, the plain NoEvents below to the window. The first
            // skips the handler altogether; under the second the row is still taken over, but the
            // history is not read.
            if (L->NoEvents)
                return;
            SelectRow(L, L->SelectedDataitem());
            if (!NoEvents)
                RefreshHistory();
        });
        connect(L, &QWidget::customContextMenuRequested, this, [this, L](const QPoint& P) {
            // The row is taken over again before the menu opens, so the entries act on the row now
            // selected, even if the last selection change was suppressed.
            SelectRow(L, L->SelectedDataitem());
            UpdateControls();
            pmProjects->popup(L->viewport()->mapToGlobal(P));
        });
        connect(L, &QTreeWidget::itemDoubleClicked, this, [this, L] { ListDoubleClick(L); });
        L->OnColumnResize = [this](TdzListView* Sender, int Column, int Width) {
            // Only the name column is shared by the lists. Its width, at least 50, is copied to
            // the others and saved by WriteSettings; a list without columns yet is skipped and can
            // get the value from CurrentState when it is filled.
            if (Column != 0 || NoEvents)
                return;
            ColWidth = std::max(50, Width);
            for (TdzListView* O : {lvFree, lvWeek, lvMonth, lvYear})
                if (O != Sender && O->columnCount() > 0)
                    O->setColumnWidth(0, ColWidth);
        };
    }
    connect(miZeitstempelBearbeiten, &QAction::triggered, this, [this] { miZeitstempelBearbeitenClick(); });
    connect(miZeitstempelNachtragen, &QAction::triggered, this, [this] { miZeitstempelNachtragenClick(); });
    connect(miZeitstempelLoeschen, &QAction::triggered, this, [this] { miZeitstempelLoeschenClick(); });
    connect(miProjektBearbeiten, &QAction::triggered, this, [this] { miProjektBearbeitenClick(); });
    connect(miProjektStarten, &QAction::triggered, this, [this] { miProjektStartenClick(); });

    // Output.
    connect(acPrint, &QAction::triggered, this, [this] { Print(acPrint, omNone); });
    connect(miAuswertungDrucken, &QAction::triggered, this, [this] { Print(miAuswertungDrucken, omNone); });
    connect(miHistorieDrucken, &QAction::triggered, this, [this] { vtvHistory->Print(QString(), false); });
    connect(btnEmail, &QToolButton::clicked, this, [this] { Print(btnEmail, omNone); });
    for (QAction* A : {miExportExcel, miExportCSV, miExportClipboard})
        connect(A, &QAction::triggered, this, [this, A] { ExportClick(A); });
    connect(miExportPDF, &QAction::triggered, this, [this] { Print(nullptr, omFilePDF); });
    connect(miExportRTF, &QAction::triggered, this, [this] { Print(nullptr, omFileRTF); });
    connect(pmExport, &QMenu::aboutToShow, this, [this] { pmExportPopup(); });
    connect(pmReports, &QMenu::aboutToShow, this, [this] { BuildReportsMenu(); });
    connect(miKLReport, &QAction::triggered, this, [this] { miKLReportClick(); });
    connect(pmProjects, &QMenu::aboutToShow, this, [this] { UpdateControls(); });
    connect(ToolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmToolbar->popup(ToolBar->mapToGlobal(P)); });
    connect(miToolbarShowCaptions, &QAction::triggered, this, [this](bool Checked) { SetShowCaptions(Checked); });
    connect(miToolbarLegend, &QAction::triggered, this, [this] { ShowToolbarLegend(ToolBar, this); });
    connect(acHelp, &QAction::triggered, this, [this] { acHelpExecute(); });
    connect(pmOptions, &QMenu::aboutToShow, this, [this] { UpdateControls(); });
}

void TfrmStatistik::keyPressEvent(QKeyEvent* Event)
{
    // True on the free page in single-times mode, where a row is one time stamp. Only there may
    // the Delete key remove something; in the other modes a row sums up several times.
    const bool Single = cbSummierung->currentIndex() == 3 && PageControl->currentIndex() == 0;
    if (Event->key() == Qt::Key_F5) {
        acRefreshExecute();
        return;
    }
    if (Event->key() == Qt::Key_F1) {
        acHelp->trigger();
        return;
    }
    // The focus test keeps Delete and Return working normally in the filter and date fields.
    // Return needs no test for single times, because miZeitstempelBearbeitenClick falls back to
    // editing the project.
    if (lvFree->hasFocus() && Event->key() == Qt::Key_Delete && Single) {
        miZeitstempelLoeschenClick();
        return;
    }
    if (lvFree->hasFocus() && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        miZeitstempelBearbeitenClick();
        return;
    }
    TfrmKLBase::keyPressEvent(Event);
}

// Assigns icons by index in the shared image list. The currency of the system decides the first
// one: 11 for the euro, 14 for the pound, 2 for anything else. Trimming makes a currency string
// with surrounding blanks match as well.
void TfrmStatistik::SetToolbarImages()
{
    const TPngImageList* Images = KLIcons()->ilButtons;
    const QString Currency = FormatSettings.CurrencyString.trimmed();
    btnDisplayTime->setIcon(Images->Icon(Currency == QStringLiteral("€") ? 11 : Currency == QStringLiteral("£") ? 14 : 2));
    const std::pair<QAction*, int> Actions[] = {{acHeute, 27}, {acHistorie, 40}, {acRefresh, 9}, {acPrint, 5},
                                                {acClose, 0}, {acHelp, 21}};
    for (const auto& [A, Index] : Actions)
        A->setIcon(Images->Icon(Index));
    const std::pair<QToolButton*, int> Buttons[] = {{btnEmail, 32}, {btnExport, 60}, {btnReports, 65}, {btnOptionen, 17}};
    for (const auto& [B, Index] : Buttons)
        B->setIcon(Images->Icon(Index));
}

// Switches between icons with text and icons only. The check mark is set here because ShowWindow
// also calls this with the stored value; setChecked does not emit triggered, so the menu handler
// is not called again.
void TfrmStatistik::SetShowCaptions(bool Show)
{
    miToolbarShowCaptions->setChecked(Show);
    const Qt::ToolButtonStyle Style = Show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    ToolBar->setToolButtonStyle(Style);
    // The menu buttons are widgets of their own and do not follow the bar.
    for (QToolButton* B : ToolBar->findChildren<QToolButton*>()) {
        B->setToolButtonStyle(Style);
        B->setMinimumSize(23, 22);
    }
}

// Tests the hook again although acHelp is enabled only with a help system, so a call while none is
// registered simply does nothing.
void TfrmStatistik::acHelpExecute()
{
    if (THookHelpSystem* Help = HookHelpSystem())
        Help->HelpTopic(QStringLiteral("statistic_module.htm"));
}

void TfrmStatistik::changeEvent(QEvent* Event)
{
    // Minimizing hides the window.
    if (Event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Removes the minimized state so that the next show brings up a normal window. This may
        // cause another state event, but isMinimized is false by then and the block is not entered
        // twice.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        // Hiding waits for the next turn of the event loop, so the state change is fully handled
        // first. Hiding does not close the window, so WriteSettings is not run here.
        QTimer::singleShot(0, this, [this] { hide(); });
    }
    TfrmKLBase::changeEvent(Event);
}

void TfrmStatistik::closeEvent(QCloseEvent* Event)
{
    // Settings are saved on closing only, and before the base class handles the event, while size,
    // page and visibility of the window are still those the user left.
    WriteSettings();
    TfrmKLBase::closeEvent(Event);
}

// ===================================================================== settings

void TfrmStatistik::ReadSettings()
{
    const QString Pc = ComputerSection();
    ColWidth = std::max(50, ReadUserParam(Pc, QStringLiteral("ColWidth"), 250).toInt());
    // The fallback rectangle serves when no screen is reported, so the size limits below stay
    // usable.
    const QRect Work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const bool Small = Work.height() <= 600;
    const int W = std::min(ReadUserParam(Pc, QStringLiteral("width"), 990).toInt(), Work.width());
    const int H = std::min(ReadUserParam(Pc, QStringLiteral("height"), Small ? 520 : 650).toInt(), Work.height());
    // Without a stored position the window is centred. On a work area of 1920 by 1040 starting at
    // 0, the default 990 by 650 gives Left (1920 - 990) / 2 = 465 and Top (1040 - 650) / 2 = 195.
    // Negative positions become 0.
    const int Left = std::max(0, ReadUserParam(Pc, QStringLiteral("Left"), Work.left() + (Work.width() - W) / 2).toInt());
    int Top = std::max(0, ReadUserParam(Pc, QStringLiteral("Top"), Work.top() + (Work.height() - H) / 2).toInt());
    int Height = H;
    // The smallest int serves as a default no real position has, which tells "nothing stored" from
    // a stored 0. Only an unplaced window avoids the bar. With a work height of 600 the height is
    // 520 and Top 40; a bar 48 high moves Top to 49 and makes the height 600 - 49 - 30 = 521.
    if (ReadUserParam(Pc, QStringLiteral("Top"), std::numeric_limits<int>::min()).toInt() == std::numeric_limits<int>::min()) {
        // Below a time bar at the top of the screen.
        if (TfrmTimePanel* Bar = frmTimePanel; Bar && Bar->y() == 0 && Top < Bar->height()) {
            Top = Bar->height() + 1;
            Height = Work.height() - Top - 30;
        }
    }
    setGeometry(Left, Top, W, Height);
    // Set after the geometry, so leaving the maximized state returns to the stored size. 2 stands
    // for maximized; WriteSettings writes only 2 or 0.
    if (ReadUserParam(Pc, QStringLiteral("WindowState"), 0).toInt() == 2)
        setWindowState(Qt::WindowMaximized);
    acHistorie->setChecked(ReadUserParam(Section, QStringLiteral("ShowHistory"), true).toBool());
    gbHistory->setMinimumWidth(200);
    const int HW = std::max(200, ReadUserParam(Section, QStringLiteral("History.width"), 260).toInt());
    // With a width of 990 and the default 260 for the history, the pages get 730. The max keeps
    // the left size positive when the stored history is wider than the window.
    Splitter->setSizes({std::max(1, W - HW), HW});
    chkbxAlleProjekte->setChecked(ReadUserParam(Section, QStringLiteral("AlleProjekte"), true).toBool());
    acSuche->setChecked(ReadUserParam(Section, QStringLiteral("Suche"), true).toBool());
    SortorderDESC = ReadUserParam(Section, QStringLiteral("SortOrderDESC"), true).toBool();
    miProjektnummer->setChecked(ReadUserParam(Section, QStringLiteral("ShowProjectnumber"), false).toBool());
    miWochenenden->setChecked(ReadUserParam(Section, QStringLiteral("ShowWeekends"), false).toBool());
    miProzentspalte->setChecked(ReadUserParam(Section, QStringLiteral("Prozentspalteanzeigen"), true).toBool());
    cbSummierung->setCurrentIndex(std::clamp(ReadUserParam(Section, QStringLiteral("Summierung"), 3).toInt(), 0, 4));
    miNurVerrechenbarSummieren->setChecked(ReadUserParam(Section, QStringLiteral("NurVerrechenbarSummieren"), true).toBool());
    miNurVerrechenbar->setChecked(ReadUserParam(Section, QStringLiteral("NurVerrechenbar"), false).toBool());
    miNachtragMarkieren->setChecked(ReadUserParam(Section, QStringLiteral("NachTragMarkieren"), false).toBool());
    miNurNachtraege->setChecked(ReadUserParam(Section, QStringLiteral("NurNachtraege"), false).toBool());
    miZeitenDezimal->setChecked(ReadUserParam(Section, QStringLiteral("ZeitenDezimal"), false).toBool());
    // Restores the mode without regard to rights; the constructor resets it to time right
    // afterwards if the user may not see costs.
    SetDisplayMode(std::clamp(ReadUserParam(Section, QStringLiteral("DisplayMoney"), 0).toInt(), 0, 2));
    const int Kind = std::clamp(ReadUserParam(Section, QStringLiteral("DisplayMoneyPrice"), 1).toInt(), 0, 2);
    (Kind == 0 ? miKostenIntern : Kind == 1 ? miKostenExtern : miKostenBeide)->setChecked(true);
    Nachkommastellen = std::clamp(ReadUserParam(Section, QStringLiteral("Nachkommastellen"), 2).toInt(), 0, 2);
    (Nachkommastellen == 0 ? miNachkomma0 : Nachkommastellen == 1 ? miNachkomma1 : miNachkomma2)->setChecked(true);
}

// Counterpart of ReadSettings and ShowWindow: names and sections must match theirs, or a choice is
// lost at the next start. It runs from closeEvent.
void TfrmStatistik::WriteSettings()
{
    const QString Pc = ComputerSection();
    WriteUserParam(Pc, QStringLiteral("ColWidth"), ColWidth);
    WriteUserParam(Pc, QStringLiteral("WindowState"), isMaximized() ? 2 : 0);
    // A maximized window reports the size of the screen. Leaving the four values untouched keeps
    // the last normal geometry for the time when it is restored.
    if (!isMaximized()) {
        WriteUserParam(Pc, QStringLiteral("width"), width());
        WriteUserParam(Pc, QStringLiteral("height"), height());
        WriteUserParam(Pc, QStringLiteral("Left"), x());
        WriteUserParam(Pc, QStringLiteral("Top"), y());
    }
    WriteUserParam(Pc, QStringLiteral("ShowCaptions"), miToolbarShowCaptions->isChecked());
    WriteUserParam(Section, QStringLiteral("ShowHistory"), acHistorie->isChecked());
    // Skips a width of 0 so that an unusable value does not replace the last real one.
    if (gbHistory->width() > 0)
        WriteUserParam(Section, QStringLiteral("History.width"), gbHistory->width());
    WriteUserParam(Section, QStringLiteral("AlleProjekte"), chkbxAlleProjekte->isChecked());
    WriteUserParam(Section, QStringLiteral("Suche"), acSuche->isChecked());
    WriteUserParam(Section, QStringLiteral("SortOrderDESC"), SortorderDESC);
    WriteUserParam(Section, QStringLiteral("ShowProjectnumber"), miProjektnummer->isChecked());
    WriteUserParam(Section, QStringLiteral("ShowWeekends"), miWochenenden->isChecked());
    WriteUserParam(Section, QStringLiteral("Prozentspalteanzeigen"), miProzentspalte->isChecked());
    WriteUserParam(Section, QStringLiteral("Summierung"), cbSummierung->currentIndex());
    WriteUserParam(Section, QStringLiteral("NurVerrechenbarSummieren"), miNurVerrechenbarSummieren->isChecked());
    WriteUserParam(Section, QStringLiteral("NurVerrechenbar"), miNurVerrechenbar->isChecked());
    WriteUserParam(Section, QStringLiteral("NachTragMarkieren"), miNachtragMarkieren->isChecked());
    WriteUserParam(Section, QStringLiteral("NurNachtraege"), miNurNachtraege->isChecked());
    WriteUserParam(Section, QStringLiteral("ZeitenDezimal"), miZeitenDezimal->isChecked());
    WriteUserParam(Section, QStringLiteral("DisplayMoney"), DisplayMode());
    WriteUserParam(Section, QStringLiteral("DisplayMoneyPrice"), CostKind());
    WriteUserParam(Section, QStringLiteral("Nachkommastellen"), Nachkommastellen);
    WriteUserParam(Section, QStringLiteral("Range"), cbRange->currentIndex());
    // Only the free range needs its dates. The other ranges work theirs out from the current day
    // or the range fields on the next showing, so old dates would be of no use.
    if (cbRange->currentIndex() == rgFrei) {
        WriteUserParam(Section, QStringLiteral("DatumVon"), edDatumVon->Date());
        WriteUserParam(Section, QStringLiteral("DatumBis"), edDatumBis->Date());
    }
    // While a modal dialog is open the page is neither stored here nor restored in ShowWindow, so
    // using the window from a dialog does not change the page the user normally starts with.
    if (!QApplication::activeModalWidget())
        WriteUserParam(Section, QStringLiteral("ActivePage"), PageControl->currentIndex());
}

// ===================================================================== showing

bool TfrmStatistik::WeekStartsWithMonday() const
{
    return !Configuration || Configuration->WeekStartsWithMonday;
}

namespace {
// The first day of week Week of Year: its Monday, or the Sunday before.
TDateTime WeekStart(int Year, int Week, bool Monday)
{
    // The week is limited to the last one of the year: week 53 of 2021, which has 52, gives the
    // start of week 52. Week 1 of 2025 starts on Monday 30 December 2024, or on Sunday 29 December
    // when weeks start with Sunday.
    return DateOfWeekDay(Year, std::min(Week, WeeksOfYear(Year)), 1) - (Monday ? 0 : 1);
}
} // namespace

void TfrmStatistik::showEvent(QShowEvent* Event)
{
    TfrmKLBase::showEvent(Event);
    // Spontaneous events come from the window system, for instance when the desktop restores the
    // window. They must not reset the user's filters; only a show() by the program does.
    if (!Event->spontaneous())
        ShowWindow();
}

// Brings the window to its starting state on each showing by the program: dates of today, stored
// range, filters for the current user. It works under NoEvents and leaves the one computation to
// the timer, started as the last step when all fields agree.
void TfrmStatistik::ShowWindow()
{
    NoEvents = true;
    const TDateTime T = Today();
    const int Week = WeekOfDate(T);
    // A week belongs to the year of its Thursday, which is Monday plus 3. On 30 December 2024 that
    // is 2 January 2025, so the week is shown under 2025, whereas YearOfDate(T) would give 2024.
    const int WeekYear = YearOfDate(MondayOfWeek(T) + 3);
    edYearWeek->setValue(WeekYear);
    // The maximum comes before the value. With an old maximum of 52, setting week 53 would
    // silently give 52.
    edWeek->setMaximum(WeeksOfYear(WeekYear));
    edWeek->setValue(Week);
    edDatumWeek->SetDate(WeekStart(WeekYear, Week, WeekStartsWithMonday()));
    edYearMonth->setValue(YearOfDate(T));
    cbMonth->setCurrentIndex(MonthOfDate(T) - 1);
    edYear->setValue(YearOfDate(T));

    cbRange->setCurrentIndex(std::clamp(ReadUserParam(Section, QStringLiteral("Range"), 1).toInt(), 0, int(rgAlles)));
    // Free dates are read back as stored, as numbers of days, with today as default. For all other
    // ranges the dates follow from the range, so ApplyRange sets them.
    if (cbRange->currentIndex() == rgFrei) {
        edDatumVon->SetDate(ReadUserParam(Section, QStringLiteral("DatumVon"), T).toDouble());
        edDatumBis->SetDate(ReadUserParam(Section, QStringLiteral("DatumBis"), T).toDouble());
    } else {
        ApplyRange();
    }

    // Each showing starts with the current user's own times and no client or project.
    // ShowStatistik relies on this having happened inside show() and sets its user and project
    // afterwards.
    cbFilterUser->Setuser_nr(CurrentUserNr);
    cbFilterClient->Setclient_nr(QString());
    cbFilterProject->Setproject_nr(QString());
    cbFilterProject->Setuser_nr(CurrentUserNr);
    cbFilterProjektTyp->Open();
    cbFilterProjektTyp->SetGUID_Nr(QString());
    cbFilterStatus->setCurrentIndex(0);
    cbFilterTimestampStatus->setCurrentIndex(0);
    if (cbSummierung->currentIndex() < 0)
        cbSummierung->setCurrentIndex(0);
    SetShowCaptions(ReadUserParam(ComputerSection(), QStringLiteral("ShowCaptions"), true).toBool());
    paFilter->setVisible(acSuche->isChecked());
    // Must come before the page is chosen, because the tests below ask which tabs are visible.
    ApplyRights();
    const int Page = ReadUserParam(Section, QStringLiteral("ActivePage"), 0).toInt();
    // The stored page is taken only if it exists and the user may see it. Otherwise the current
    // page stays, unless it is hidden; then the first visible tab is used.
    if (!QApplication::activeModalWidget() && Page >= 0 && Page < PageControl->count() && PageControl->isTabVisible(Page))
        PageControl->setCurrentIndex(Page);
    else if (!PageControl->isTabVisible(PageControl->currentIndex()))
        for (int i = 0; i < PageControl->count(); ++i)
            if (PageControl->isTabVisible(i)) {
                PageControl->setCurrentIndex(i);
                break;
            }
    // Empties all lists, so the results of an earlier showing are not visible while the first
    // computation is still to come.
    for (TdzListView* L : {lvFree, lvWeek, lvMonth, lvYear}) {
        L->Clear();
        L->ClearColumns();
    }
    // From here on changes to the fields compute again. It must come before the timer fires, as
    // PageControlChange returns at once while the flag is set.
    NoEvents = false;
    fiinfo1->setVisible(Configuration && Configuration->UseHinweise
                        && QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->availableGeometry().height() > 600);
    TimerRefreshData->start();
}

// Shows or hides what depends on rights that are looked up once per showing. Rights that also
// depend on the selected row or page are handled in UpdateControls.
void TfrmStatistik::ApplyRights()
{
    const bool Others = HasRight(right::ZeitenAndererSehen);
    cbFilterUser->setEnabled(Others);
    cbFilterWorkgroup->setEnabled(Others);
    PageControl->setTabVisible(1, HasRight(right::Woche));
    PageControl->setTabVisible(2, HasRight(right::Monat));
    PageControl->setTabVisible(3, HasRight(right::Jahr));
    // Evaluated after the other three tabs, whose visibility it reads: the free page is available
    // to those with its own right or with at least one other page. A user with only the month
    // right gets tabs 0 and 2.
    PageControl->setTabVisible(0, HasRight(right::Frei) || PageControl->isTabVisible(1) || PageControl->isTabVisible(2)
                                      || PageControl->isTabVisible(3));
    const bool History = HasRight(right::Historie) && SysConfiguration.ModuleActiveHistory;
    acHistorie->setVisible(History);
    sepHistory->setVisible(History);
    miHistorieDrucken->setVisible(History);
    // The visibility of acHistorie set above carries right and module on to UpdateControls, which
    // repeats this decision without asking for the right again.
    gbHistory->setVisible(History && acHistorie->isChecked());
    miProjektBearbeiten->setVisible(HasRight(right::ProjektBearbeiten));
    miProjektStarten->setVisible(true);
    btnEmail->setVisible(HasRight(right::Email));
}

// Admins can choose among all workgroups not marked as cancelled, other users only among those
// they belong to. The parameter list is set in both branches, because it must match the number of
// question marks in the query.
void TfrmStatistik::FillWorkgroups()
{
    if (CurrentUserIsAdmin) {
        cbFilterWorkgroup->Params.clear();
        cbFilterWorkgroup->SetSQLText(QStringLiteral("select groupname, workgroup_nr,117 as icon from workgroups where storniert is null order by ")
                                      + SQLNameOrder("groupname"));
    } else {
        cbFilterWorkgroup->Params = {CurrentUserNr};
        cbFilterWorkgroup->SetSQLText(QStringLiteral("select groupname, workgroup_nr,117 as icon from workgroups where storniert is null and workgroup_nr in (select workgroup_nr from workgroupusers where user_nr = ?) order by ")
                                      + SQLNameOrder("groupname"));
    }
    // Without a database connection only the query is prepared; acRefreshExecute rereads the box
    // later.
    if (MainConnection)
        cbFilterWorkgroup->Reread();
}

// ===================================================================== computing

int TfrmStatistik::DisplayMode() const
{
    return miKostenAnzeigen->isChecked() ? 1 : miZeitUndKostenAnzeigen->isChecked() ? 2 : 0;
}

// 0 is internal, 1 external, 2 both, the same numbers that ReadSettings expects under
// "DisplayMoneyPrice".
int TfrmStatistik::CostKind() const
{
    return miKostenIntern->isChecked() ? 0 : miKostenExtern->isChecked() ? 1 : 2;
}

// Any mode other than 1 or 2 selects time. The action group clears the previous mark, and no
// computation follows; callers recompute themselves if they need it.
void TfrmStatistik::SetDisplayMode(int Mode)
{
    (Mode == 1 ? miKostenAnzeigen : Mode == 2 ? miZeitUndKostenAnzeigen : miZeitAnzeigen)->setChecked(true);
}

// The list on the current tab. The free list is also the answer for an index without a case, so
// the result is not null.
TdzListView* TfrmStatistik::ActiveList() const
{
    switch (PageControl->currentIndex()) {
    case 1: return lvWeek;
    case 2: return lvMonth;
    case 3: return lvYear;
    default: return lvFree;
    }
}

// Collects the options of the window into one value for the computation, which therefore need not
// touch the controls. Status indexes of -1 become 0, meaning no restriction.
TStatistikState TfrmStatistik::CurrentState(const TdzListView* lv) const
{
    TStatistikState S;
    S.Summierung = cbSummierung->currentIndex();
    // Each period page has its own grouping box. The free page uses Summierung instead and passes
    // 0 here.
    S.GroupBy = lv == lvWeek ? cbGroupByWeek->currentIndex() : lv == lvMonth ? cbGroupByMonth->currentIndex()
                : lv == lvYear ? cbGroupByYear->currentIndex() : 0;
    S.Client_nr = cbFilterClient->client_nr();
    S.Project_nr = cbFilterProject->project_nr();
    S.Workgroup_nr = cbFilterWorkgroup->GUID_Nr();
    S.FilterStatus = std::max(0, cbFilterStatus->currentIndex());
    S.FilterTimestampStatus = std::max(0, cbFilterTimestampStatus->currentIndex());
    S.SumBillableOnly = miNurVerrechenbarSummieren->isChecked();
    S.BillableOnly = miNurVerrechenbar->isChecked();
    S.LateEntriesOnly = miNurNachtraege->isChecked();
    S.PercentColumn = miProzentspalte->isChecked();
    S.ShowWeekends = miWochenenden->isChecked();
    S.ShowProjectnumber = miProjektnummer->isChecked();
    S.MarkLateEntries = miNachtragMarkieren->isChecked();
    S.DecimalHours = miZeitenDezimal->isChecked();
    S.DisplayMode = DisplayMode();
    S.CostKind = CostKind();
    S.Nachkommastellen = Nachkommastellen;
    S.ColWidth = ColWidth;
    S.WeekStartsWithMonday = WeekStartsWithMonday();
    S.WeekNumber = edWeek->value();
    S.FreeList = lv == lvFree;
    return S;
}

// Runs one computation and takes over its result. Week, month and year pass 0 as aDatumBis and get
// their real period back in the result. Exceptions restore NoEvents and go on to
// PageControlChange, which reports them.
void TfrmStatistik::BerechneStatistik(TdzListView* lv, TDateTime datum, TStatistikTyp typ, const QString& ProjektTyp,
                                      const QString& aUser_Nr, const QString& Projektname, TDateTime aDatumBis)
{
    TWait Busy;
    const bool Saved = NoEvents;
    NoEvents = true;
    TStatistikResult R;
    try {
        // The qualification is needed: inside the class the plain name finds this method, not the
        // free function in the namespace.
        kl::BerechneStatistik(lv, datum, typ, ProjektTyp, aUser_Nr, Projektname, aDatumBis, CurrentState(lv), Engine(), R);
    } catch (...) {
        NoEvents = Saved;
        throw;
    }
    // Has to be set before PaintList and RefreshHistory. The first looks for today between these
    // dates, the second hands them to the history tree as its filter.
    DatumVon = R.DatumVon;
    DatumBis = R.DatumBis;
    Reporttitel = R.Reporttitel;
    if (typ == stWeek)
        lbWochensumme->setText(R.Wochensumme);
    if (typ == stMonth)
        lbMonatssumme->setText(R.Monatssumme);
    PaintList(lv);
    NoEvents = false;
    RefreshHistory();
    UpdateControls();
    NoEvents = Saved;
}

// The usual entry for handlers: it does nothing while fields are being set in a group, so the code
// that set them can trigger one run at the end.
void TfrmStatistik::Recompute()
{
    if (!NoEvents)
        PageControlChange();
}

// Computes the page now shown. It reads user, type and search text once and passes them with the
// period of the page. FInPageChange blocks a second entry, which the event processing inside could
// otherwise cause, for example through the timer.
void TfrmStatistik::PageControlChange()
{
    if (NoEvents || FInPageChange)
        return;
    FInPageChange = true;
    // Lets pending repaints happen before the long work. User input is held back, so no click can
    // change the fields in the middle of a run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The rows are about to be rebuilt, so the project of the old selection is dropped. Otherwise
    // the history read during the run could be limited to a project no longer selected.
    Project = nullptr;
    User_Nr = cbFilterUser->user_nr();
    Username = User_Nr.isEmpty() ? QString() : GetUserCaption(User_Nr, false);
    const QString Type = cbFilterProjektTyp->GUID_Nr();
    const QString Search = edFilterProjektname->text();
    try {
        switch (PageControl->currentIndex()) {
        case 1:
            BerechneStatistik(lvWeek, edDatumWeek->Date(), stWeek, Type, User_Nr, Search, 0);
            break;
        case 2:
            // The month index starts at 0: index 2 with year 2024 gives 1 March 2024. An empty
            // selection counts as January instead of giving month 0.
            BerechneStatistik(lvMonth, EncodeDate(edYearMonth->value(), std::max(0, cbMonth->currentIndex()) + 1, 1),
                              stMonth, Type, User_Nr, Search, 0);
            break;
        case 3:
            BerechneStatistik(lvYear, EncodeDate(edYear->value(), 1, 1), stYear, Type, User_Nr, Search, 0);
            break;
        default:
            BerechneStatistik(lvFree, edDatumVon->Date(), stFree, Type, User_Nr, Search, edDatumBis->Date());
            break;
        }
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message(), QStringLiteral("Auswertung"));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    UpdateControls();
    FInPageChange = false;
}

// Colours a filled list: sum rows and the total column in one colour, today's column in another,
// the rest white. It finds columns by position and caption, so it depends on the column layout of
// the computation and must run after each filling.
void TfrmStatistik::PaintList(TdzListView* lv)
{
    const int Columns = lv->columnCount();
    int TodayColumn = -1;
    const TDateTime T = Today();
    // Today is marked only if it lies inside the shown period. The free list is left out, as the
    // position of its columns does not follow the calendar.
    if (lv != lvFree && T >= DateOf(DatumVon) && T <= DateOf(DatumBis)) {
        // Index of the first period column: the percent column, present only in time display,
        // shifts it from 2 to 3. In the year list March is then column 3 + 3 - 1 = 5.
        const int First = miProzentspalte->isChecked() && DisplayMode() == 0 ? 3 : 2;
        if (lv == lvYear) {
            TodayColumn = First + MonthOfDate(T) - 1;
        } else {
            // The column of the last shown day up to today: the Friday before a
            // hidden weekend day, the first day column for a hidden Sunday that starts the week.
            TodayColumn = First;
            int Column = First;
            // Counts the shown days from the start of the period. In a week from Monday with
            // weekends hidden and First = 3, a Wednesday gives 5, and a Saturday leaves the 7 of
            // Friday.
            for (TDateTime D = DateOf(DatumVon); D <= T; D += 1) {
                if (!miWochenenden->isChecked() && WeekdayNumber(D) >= 6)
                    continue;
                TodayColumn = Column++;
            }
        }
    }
    // The caption of the total column depends on page and mode. The first column starting with it
    // is taken; if there is none, the index stays -1 and no column is coloured.
    const QString Hours = lv != lvFree ? QStringLiteral("Gesamt")
                          : cbSummierung->currentIndex() == 3 && !User_Nr.isEmpty() ? QStringLiteral("Summe")
                          : DisplayMode() == 0 ? QStringLiteral("Stunden") : QStringLiteral("Gesamt");
    int HoursColumn = -1;
    for (int c = 0; c < Columns && HoursColumn < 0; ++c)
        if (lv->ColumnCaption(c).startsWith(Hours))
            HoursColumn = c;
    for (int i = 0; i < lv->ItemCount(); ++i) {
        TListItem* I = lv->Item(i);
        // Besides the last row, a row with an empty caption counts as a sum.
        const bool Sum = i == lv->ItemCount() - 1 || I->Caption().isEmpty();
        for (int c = 0; c < Columns; ++c) {
            const QColor Back = Sum || c == HoursColumn ? InfoColor : c == TodayColumn ? TodayColor : QColor(Qt::white);
            I->setBackground(c, Back);
            QFont F = I->font(c);
            // Set for ordinary rows too, so a row that was underlined before loses the line when
            // the list is painted again.
            F.setUnderline(Sum);
            I->setFont(c, F);
        }
    }
}

// ===================================================================== range rules

void TfrmStatistik::ApplyRange()
{
    const bool Saved = NoEvents;
    NoEvents = true;
    const int Y = edRangeJahr->value();
    const int M = std::max(0, cbRangeMonat->currentIndex()) + 1;
    switch (cbRange->currentIndex()) {
    case rgTag:
        // An empty date, for instance after "Alles", becomes today. An existing start date is
        // kept, so a chosen day survives.
        if (edDatumVon->Date() == 0)
            edDatumVon->SetDate(Today());
        edDatumBis->SetDate(edDatumVon->Date());
        break;
    case rgWoche: {
        const TDateTime S = WeekStart(Y, edRangeWoche->value(), WeekStartsWithMonday());
        edDatumVon->SetDate(S);
        edDatumBis->SetDate(S + 6);
        break;
    }
    case rgMonat:
        // The last day comes from the calendar: February 2024 gives 1 to 29 February, February
        // 2023 ends on the 28th.
        edDatumVon->SetDate(EncodeDate(Y, M, 1));
        edDatumBis->SetDate(EncodeDate(Y, M, DaysOfMonth(Y, M)));
        break;
    case rgJahr:
        edDatumVon->SetDate(EncodeDate(Y, 1, 1));
        edDatumBis->SetDate(EncodeDate(Y, 12, 31));
        break;
    case rgQ1:
    case rgQ2:
    case rgQ3:
    case rgQ4: {
        // First month of the quarter: for rgQ3, two places after rgQ1, it is 1 + 3 * 2 = 7, so the
        // range runs from 1 July to 30 September.
        const int First = 1 + 3 * (cbRange->currentIndex() - rgQ1);
        edDatumVon->SetDate(EncodeDate(Y, First, 1));
        edDatumBis->SetDate(EncodeDate(Y, First + 2, DaysOfMonth(Y, First + 2)));
        break;
    }
    case rgAlles:
        // Date 0 stands for no limit. RefreshHistory and MoveDay also test for 0, and
        // UpdateControls locks the start field in this range.
        edDatumVon->SetDate(0);
        edDatumBis->SetDate(0);
        break;
    default:
        break;
    }
    NoEvents = Saved;
    UpdateControls();
}

// Takes over a start date or a new range: it carries the date into the week, month or year field
// first and then lets ApplyRange compute both ends. Without the first step ApplyRange would
// overwrite the entered date from the old fields. In the quarter ranges nothing is carried over,
// so the year field decides.
void TfrmStatistik::edDatumVonExit()
{
    const bool Saved = NoEvents;
    NoEvents = true;
    const int R = cbRange->currentIndex();
    const TDateTime Start = edDatumVon->Date();
    if (R == rgTag)
        edDatumBis->SetDate(Start);
    if (Start != 0) {
        if (R == rgWoche)
            edRangeWoche->setValue(WeekOfDate(Start));
        if (R == rgMonat)
            cbRangeMonat->setCurrentIndex(MonthOfDate(Start) - 1);
        if (R == rgWoche || R == rgMonat || R == rgJahr)
            edRangeJahr->setValue(YearOfDate(Start));
    }
    NoEvents = Saved;
    ApplyRange();
    Recompute();
}

// Moves the single day shown by the arrow buttons, which are visible in the day range only. An
// empty date counts as today, so one step back gives yesterday. Start and end are set together to
// keep the period one day long.
void TfrmStatistik::MoveDay(int Days)
{
    const bool Saved = NoEvents;
    NoEvents = true;
    const TDateTime D = (edDatumVon->Date() == 0 ? Today() : edDatumVon->Date()) + Days;
    edDatumVon->SetDate(D);
    edDatumBis->SetDate(D);
    NoEvents = Saved;
    Recompute();
}

// Sets all four pages to today, so changing the tab afterwards shows the current week, month or
// year as well. Only the visible page is computed; the others follow when their tab is opened.
void TfrmStatistik::acHeuteExecute()
{
    const bool Saved = NoEvents;
    NoEvents = true;
    const TDateTime T = Today();
    edDatumVon->SetDate(T);
    edDatumBis->SetDate(T);
    const int Week = WeekOfDate(T);
    // The year of the week's Thursday, as in ShowWindow, so that a week across New Year appears
    // under the year it is numbered in.
    const int WeekYear = YearOfDate(MondayOfWeek(T) + 3);
    edYearWeek->setValue(WeekYear);
    edWeek->setMaximum(WeeksOfYear(WeekYear));
    edWeek->setValue(Week);
    edDatumWeek->SetDate(WeekStart(WeekYear, Week, WeekStartsWithMonday()));
    edYearMonth->setValue(YearOfDate(T));
    cbMonth->setCurrentIndex(MonthOfDate(T) - 1);
    edYear->setValue(YearOfDate(T));
    NoEvents = Saved;
    Recompute();
}

// Rereads the workgroups as well, so groups added since the window opened can be chosen.
void TfrmStatistik::acRefreshExecute()
{
    cbFilterWorkgroup->Reread();
    Recompute();
}

// Keeps the date field in step with year and week. The flag is needed because lowering the maximum
// can change the week itself: going from week 53 of 2020 to 2021 makes it 52, which would call
// this handler again.
void TfrmStatistik::WeekFieldsChanged()
{
    if (NoEvents)
        return;
    NoEvents = true;
    edWeek->setMaximum(WeeksOfYear(edYearWeek->value()));
    edDatumWeek->SetDate(WeekStart(edYearWeek->value(), edWeek->value(), WeekStartsWithMonday()));
    NoEvents = false;
    PageControlChange();
}

// Accepts any day and moves it to the start of its week. Wednesday 1 January 2025 has Monday 30
// December 2024 and Thursday 2 January, so the fields show 2025 and week 1, and the date becomes
// 30 December, or the 29th when weeks start with Sunday.
void TfrmStatistik::edDatumWeekAccepted()
{
    if (NoEvents || edDatumWeek->Date() == 0)
        return;
    NoEvents = true;
    const TDateTime Monday = MondayOfWeek(edDatumWeek->Date());
    const int WeekYear = YearOfDate(Monday + 3);
    edYearWeek->setValue(WeekYear);
    edWeek->setMaximum(WeeksOfYear(WeekYear));
    edWeek->setValue(WeekOfDate(Monday));
    edDatumWeek->SetDate(WeekStart(WeekYear, edWeek->value(), WeekStartsWithMonday()));
    NoEvents = false;
    PageControlChange();
}

// ===================================================================== filters

void TfrmStatistik::cbFilterClientChange()
{
    if (NoEvents)
        return;
    NoEvents = true;
    cbFilterProject->Setclient_nr(cbFilterClient->client_nr());
    cbFilterProject->Setproject_nr(QString());
    NoEvents = false;
    PageControlChange();
}

// Choosing a project also shows its client. Clearing the project leaves the client filter as it
// is, so the user can go on with the other projects of that client.
void TfrmStatistik::cbFilterProjectChange()
{
    if (NoEvents)
        return;
    NoEvents = true;
    const QString P = cbFilterProject->project_nr();
    if (!P.isEmpty()) {
        const QString Client = OpenSQLFieldValue(QStringLiteral("select client_nr from projects where project_nr = ?"),
                                                 QStringLiteral("client_nr"), QString(), false, nullptr, {P})
                                   .toString();
        // The client with the key NumberedGUID(1) is shown as no client. The comparison ignores
        // case, as the database may return the key in other letters than the program writes.
        cbFilterClient->Setclient_nr(Client.compare(NumberedGUID(1), Qt::CaseInsensitive) == 0 ? QString() : Client);
    }
    NoEvents = false;
    PageControlChange();
}

// Passes the user on to the project filter before computing, so both filters refer to the same
// person.
void TfrmStatistik::cbFilterUserChange()
{
    if (NoEvents)
        return;
    NoEvents = true;
    cbFilterProject->Setuser_nr(cbFilterUser->user_nr());
    NoEvents = false;
    PageControlChange();
}

// Limits the user filter to the group and clears the chosen user, who may not belong to it. With
// no user the evaluation covers the group, and UpdateControls sets cbSummierung back to its first
// entry.
void TfrmStatistik::cbFilterWorkgroupChange()
{
    if (NoEvents)
        return;
    NoEvents = true;
    cbFilterUser->FilterWorkgroup_Nr = cbFilterWorkgroup->GUID_Nr();
    cbFilterUser->Setuser_nr(QString());
    NoEvents = false;
    PageControlChange();
}

// ===================================================================== controls

void TfrmStatistik::UpdateControls()
{
    paFrei->setUpdatesEnabled(false);
    const bool Free = PageControl->currentIndex() == 0;
    const bool UserChosen = !cbFilterUser->user_nr().isEmpty();
    const bool Single = Free && UserChosen && cbSummierung->currentIndex() == 3;
    paFilterClient->setVisible(SysConfiguration.ModuleActiveClients && HasRight(right::Kunden));
    lbMessageNoWeekends->setVisible(Single && !miWochenenden->isChecked());
    lbMessageManualEntriesOnly->setVisible(Single && miNurNachtraege->isChecked());
    lbMessageMainProjectsOnly->setVisible(Single && miNurHauptprojekte->isChecked());
    // Set before the next label, whose condition reads it: of the two hints about billable
    // projects only one is shown. isVisibleTo asks for the label's own state, whereas isVisible
    // would be false whenever the page is hidden.
    lbMessageBillableProjectsOnlyExternal->setVisible(Single && cbFilterTimestampStatus->currentIndex() > 0);
    lbMessageBillableProjectsOnly->setVisible(Single && miNurVerrechenbar->isChecked()
                                              && !lbMessageBillableProjectsOnlyExternal->isVisibleTo(tsFree));
    miZeitstempelNachtragen->setEnabled(HasRight(right::Nachtragen));
    miProjektBearbeiten->setEnabled(Project != nullptr);
    // Starting is offered only for one's own evaluation and not for the project already running.
    miProjektStarten->setEnabled(Project && cbFilterUser->user_nr() == CurrentUserNr && Engine()
                                 && Engine()->ActiveProject() != Project);
    miHistorieDrucken->setEnabled(vtvHistory->Count() > 0);
    miZeitstempelBearbeiten->setVisible(Single && HasRight(right::ZeitstempelBearbeiten));
    TListviewDataItem* D = lvFree->SelectedDataitem();
    // Changing a time stamp needs a selected row that belongs to the current user, or the right to
    // edit those of others. guid2 of the row is compared with the user's key; times_nr was taken
    // from guid1 in SelectRow.
    const bool OwnOrAllowed = D && (D->guid2 == CurrentUserNr || HasRight(right::AndereBearbeiten));
    const bool StampEnabled = Single && !times_nr.isEmpty() && OwnOrAllowed;
    miZeitstempelBearbeiten->setEnabled(miZeitstempelBearbeiten->isVisible() && StampEnabled);
    miZeitstempelLoeschen->setVisible(HasRight(right::ZeitstempelLoeschen));
    miZeitstempelLoeschen->setEnabled(miZeitstempelLoeschen->isVisible() && StampEnabled);
    const int R = cbRange->currentIndex();
    cbRangeMonat->setVisible(R == rgMonat);
    edRangeWoche->setVisible(R == rgWoche);
    // Covers week, month, year and the four quarters in one comparison, which works only with the
    // order of the rg constants.
    edRangeJahr->setVisible(R >= rgWoche && R <= rgQ4);
    btnTagZurueck->setVisible(R == rgTag);
    btnTagWeiter->setVisible(R == rgTag);
    edDatumVon->setEnabled(R != rgAlles);
    // The end can be edited only in the free range; elsewhere ApplyRange would overwrite it.
    edDatumBis->setEnabled(R == rgFrei);
    // Without a user only the first kind of summing is offered. NoEvents stops the change from
    // starting a computation out of this method, which itself runs at the end of one.
    if (!UserChosen && cbSummierung->currentIndex() != 0) {
        const bool Saved = NoEvents;
        NoEvents = true;
        cbSummierung->setCurrentIndex(0);
        NoEvents = Saved;
    }
    cbSummierung->setEnabled(UserChosen);
    acPrint->setEnabled(HasRight(right::Drucken));
    btnPrint->setEnabled(acPrint->isEnabled());
    btnExport->setEnabled(HasRight(right::Exportieren));
    btnReports->setVisible(SysConfiguration.ModuleActiveReporting);
    // Besides the right for reports, the rights to print and to see others' times together are
    // enough.
    btnReports->setEnabled(SysConfiguration.ModuleActiveReporting
                           && (HasRight(right::Reports) || (HasRight(right::Drucken) && HasRight(right::ZeitenAndererSehen))));
    const bool Costs = HasRight(right::Kosten);
    btnDisplayTime->setVisible(Costs);
    btnDisplayTime->setEnabled(Costs);
    sepDisplayTime->setVisible(Costs);
    for (QAction* A : {miKostenAnzeigen, miZeitUndKostenAnzeigen})
        A->setEnabled(Costs);
    // acHistorie is visible only if ApplyRights found the right, so this test includes it.
    gbHistory->setVisible(acHistorie->isVisible() && acHistorie->isChecked() && SysConfiguration.ModuleActiveHistory);
    paFrei->setUpdatesEnabled(true);
    paFrei->update();
}

// ===================================================================== history

void TfrmStatistik::HistoryBeforeRead()
{
    // Cleared first, so a client or project from the previous read does not remain when no branch
    // below sets a new one.
    vtvHistory->SetMasterClient_Nr(QString());
    vtvHistory->SetMasterProject_Nr(QString());
    vtvHistory->SetFilterDate(klfdDateUserdefined);
    vtvHistory->FilterDateFrom = DatumVon;
    vtvHistory->FilterDateTill = DatumBis;
    vtvHistory->FilterWorkgroup_Nr = cbFilterWorkgroup->GUID_Nr();
    vtvHistory->FilterUser_Nr = cbFilterUser->user_nr();
    // With the check mark set, client and project are ignored and only period, workgroup and user
    // apply. Otherwise a project chosen in the filter takes precedence over the one of the
    // selected row.
    if (!chkbxAlleProjekte->isChecked()) {
        if (!cbFilterClient->client_nr().isEmpty())
            vtvHistory->SetMasterClient_Nr(cbFilterClient->client_nr());
        if (!cbFilterProject->project_nr().isEmpty())
            vtvHistory->SetMasterProject_Nr(cbFilterProject->project_nr());
        else if (Project)
            vtvHistory->SetMasterProject_Nr(Project->Project_Nr);
    }
}

// Reads the history if its panel is shown and writes the period into its title. While the window
// is hidden it does nothing, which avoids a query nobody sees.
void TfrmStatistik::RefreshHistory()
{
    if (!isVisible())
        return;
    QString Caption = QStringLiteral("Tätigkeitshistorie");
    if (gbHistory->isVisible())
        vtvHistory->Read(QString());
    miHistorieDrucken->setEnabled(vtvHistory->Count() > 0);
    const int Page = PageControl->currentIndex();
    if (Page == 2 || Page == 3) {
        Caption += QLatin1Char(' ') + DateToStr(DatumVon) + QStringLiteral(" - ") + DateToStr(DatumBis);
    } else if (Page == 1) {
        // Gives a title ending such as "KW 7 / 12.02.2024 - 18.02.2024", with the dates in the
        // user's format. They come from the result, not from the fields.
        Caption += Format(QStringLiteral(" KW %d / %s - %s"), edWeek->value(), DateToStr(DatumVon), DateToStr(DatumBis));
    } else if (edDatumVon->Date() == 0) {
        Caption += QLatin1Char(' ') + DateToStr(DatumVon);
    } else if (edDatumBis->Date() != 0) {
        if (DateOf(edDatumVon->Date()) == DateOf(edDatumBis->Date()))
            Caption += QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), edDatumVon->Date()) + QLatin1Char(' ')
                       + DateToStr(edDatumVon->Date());
        else
            Caption += QLatin1Char(' ') + DateToStr(edDatumVon->Date()) + QStringLiteral(" - ") + DateToStr(edDatumBis->Date());
    } else {
        Caption += QStringLiteral(" ab ") + DateToStr(edDatumVon->Date());
    }
    gbHistory->setTitle(Caption);
    UpdateControls();
}

// ===================================================================== list commands

void TfrmStatistik::SelectRow(TdzListView*, TListviewDataItem* D)
{
    Project = D && Engine() ? Engine()->FindByNr(D->guid_nr) : nullptr;
    times_nr = D ? D->guid1 : QString();
}

// Reached by menu, Return and double click. The last two do not open the menu, so UpdateControls
// runs first to make the enabled states current. If the stamp may be edited the method ends here
// even on cancel; otherwise it tries the project.
void TfrmStatistik::miZeitstempelBearbeitenClick()
{
    UpdateControls();
    if (miZeitstempelBearbeiten->isVisible() && miZeitstempelBearbeiten->isEnabled() && !times_nr.isEmpty()) {
        if (ShowEditTime(this, times_nr, QString(), acpNone, true))
            Recompute();
        return;
    }
    if (miProjektBearbeiten->isVisible() && miProjektBearbeiten->isEnabled())
        miProjektBearbeitenClick();
}

// Opens the dialog for adding a time stamp, filled in as far as the selection allows. Client and
// project stay empty without a selected project.
void TfrmStatistik::miZeitstempelNachtragenClick()
{
    UpdateControls();
    if (!miZeitstempelNachtragen->isEnabled())
        return;
    // The date comes from the selected stamp, or from today if that stamp no longer exists.
    // Without a selection it is the day of a free period of exactly one day; for longer periods it
    // stays 0, because no single day can be assumed.
    TDateTime Date = 0;
    if (!times_nr.isEmpty()) {
        auto D = OpenSQL(QStringLiteral("select itemdate from times where times_nr = ?"), false, nullptr, {times_nr});
        Date = D->Eof() ? Today() : DateOf(D->Fields(0)->AsDateTime());
    } else if (PageControl->currentIndex() == 0 && edDatumVon->Date() != 0
               && DateOf(edDatumVon->Date()) == DateOf(edDatumBis->Date())) {
        Date = edDatumVon->Date();
    }
    const QString Client = Project ? Project->Client_Nr() : QString();
    const QString ProjectNr = Project ? Project->Project_Nr : QString();
    if (ShowNachtrag(this, Client, ProjectNr, cbFilterUser->user_nr(), Date))
        Recompute();
}

// Also called by the Delete key, so the states are refreshed and tested here and not only in the
// menu. The list is recomputed only if the stamp was actually cancelled.
void TfrmStatistik::miZeitstempelLoeschenClick()
{
    UpdateControls();
    if (!miZeitstempelLoeschen->isVisible() || !miZeitstempelLoeschen->isEnabled() || times_nr.isEmpty())
        return;
    if (CancelTimestamp(this, times_nr, Project))
        Recompute();
}

// Does nothing without a selected project or while no project dialog is registered. The list is
// recomputed when the dialog reports a change, since name or client may appear in the rows.
void TfrmStatistik::miProjektBearbeitenClick()
{
    if (!Project || !ShowProjectInfoHook)
        return;
    if (ShowProjectInfoHook(this, Project->Project_Nr, true, -1))
        Recompute();
}

// The states are refreshed first, because the running project may have changed since the menu was
// prepared; starting the active project again is thus avoided.
void TfrmStatistik::miProjektStartenClick()
{
    UpdateControls();
    if (Project && Engine() && miProjektStarten->isEnabled())
        Engine()->SetActiveProject(Project);
}

// Takes the row over again and then runs the command that fits the list: time stamps exist only on
// the free page, the other lists hold sums per project.
void TfrmStatistik::ListDoubleClick(TdzListView* lv)
{
    SelectRow(lv, lv->SelectedDataitem());
    UpdateControls();
    if (lv == lvFree)
        miZeitstempelBearbeitenClick();
    else
        miProjektBearbeitenClick();
}

// ===================================================================== opening

void ShowStatistik(QWidget* Owner, int PageIndex, const QString& user_nr, const QString& project_nr)
{
    if (frmMainKL && frmMainKL->Messaging && frmMainKL->Messaging->ProgramClosing)
        return;
    TWait Busy;
    if (!TheWindow)
        TheWindow = new TfrmStatistik(Owner);
    TfrmStatistik* F = TheWindow;
    // Has to be read before show(), after which it would be true in any case. It decides below
    // whether a computation must be started here.
    const bool WasVisible = F->isVisible();
    // For a hidden window this runs ShowWindow, which resets page and filters. Page, user and
    // project therefore have to be set after it, or they would be lost.
    F->show();
    if (PageIndex >= 0 && PageIndex < F->PageControl->count()) {
        const bool Saved = F->NoEvents;
        F->NoEvents = true;
        F->PageControl->setCurrentIndex(PageIndex);
        F->NoEvents = Saved;
    }
    {
        // Set under NoEvents, so user and project together cause no computation of their own. The
        // user is also passed to the project filter, as cbFilterUserChange would do, since that
        // handler returns early here.
        const bool Saved = F->NoEvents;
        F->NoEvents = true;
        if (!user_nr.isEmpty()) {
            F->cbFilterUser->Setuser_nr(user_nr);
            F->cbFilterProject->Setuser_nr(user_nr);
        }
        if (!project_nr.isEmpty())
            F->cbFilterProject->Setproject_nr(project_nr);
        F->NoEvents = Saved;
    }
    // An explicit request for the free page means today: the range becomes index 1, the single
    // day, and acHeuteExecute sets the dates and computes at once.
    if (F->PageControl->currentIndex() == 0 && PageIndex >= 0) {
        const bool Saved = F->NoEvents;
        F->NoEvents = true;
        F->cbRange->setCurrentIndex(1);
        F->NoEvents = Saved;
        // A window that was already visible gets no timer, so it is refreshed directly in the
        // other branch. A newly shown one needs nothing there, because the timer started in
        // ShowWindow computes with the values set above.
        F->acHeuteExecute();
    } else if (WasVisible) {
        F->acRefreshExecute();
    }
    F->raise();
    F->activateWindow();
}

// Connects the window to the rest of the program, which opens it through ShowStatistikHook without
// an owner. StatistikWindow returns null as long as no window exists, so its callers must allow
// for that.
void InstallStatistik()
{
    ShowStatistikHook = [](int Page, const QString& User_nr, const QString& Project_nr) {
        ShowStatistik(nullptr, Page, User_nr, Project_nr);
    };
    MainWindowHooks.StatistikWindow = [] { return static_cast<QWidget*>(frmStatistik()); };
}

} // namespace kl
