// The time bar's context menus and the clicks on its values: the time-stamp
// commands and the summation of the time display, progress, tasks, the
// documents of the running project, e-mail reports, statistics and the
// configuration of the buttons.
#include "timing/FormTimepanel.h"

#include "timing/FormMain.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/KLTimestampDialogs.h"
#include "timing/KLTimestampOps.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace kl {

// Builds the context menus of the time bar and carries out their commands, along with the double
// clicks on its labels. CreateMenus makes the items once and wires them up; on a right click
// PrepareContextMenu has the matching popup method adapt texts, checks, visibility and enabled
// state, and the menu opens if that method returns true. Commands go to the project manager's
// actions where it offers them, or work directly on the running project, the open time stamp, the
// hooks and Configuration. Methods that change what the bar shows mostly end in
// RenderTimepanelData. Rights, the project manager and the running project are looked up on each
// use, because they can change between two clicks.
std::function<void(int Page, const QString& User_nr, const QString& Project_nr)> ShowStatistikHook;
// Like the hook above it may be empty, so it is tested before the call; without it a double click
// on the documents label does nothing.
std::function<bool(QWidget* Owner, const QString& Project_nr, int Page)> ShowProjectInfoPageHook;

namespace {

// The caption as written (with "#9" before the hot-key text).
const char* const CaptionProperty = "klMenuCaption";
// Run-time items of a menu, removed before it is filled again.
const char* const RuntimeProperty = "klRuntimeItem";
// The document behind a document item.
const char* const DocumentProperty = "klDocumentNr";
// The bit of TimepanelButtons a check item of pmButtons stands for.
const char* const ButtonBitProperty = "klButtonBit";

const char* const RightNachtrag = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightEditStamp = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const RightProgress = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";
const char* const RightNewTask = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
// Two ids joined by a semicolon, handed to HasRight as one string.
const char* const RightDocuments = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080};{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const RightStatistics = "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}";

// Creates an item under a fixed object name. A caption holding "#9" is also kept in a property,
// because ApplyTabs overwrites the visible text and needs the written form again at the next
// opening. Until ApplyTabs has run, such an item shows the raw "#9".
QAction* Item(QMenu* Menu, const char* Name, const QString& Caption)
{
    auto* A = Menu->addAction(Caption);
    A->setObjectName(QString::fromLatin1(Name));
    if (Caption.contains(QStringLiteral("#9")))
        A->setProperty(CaptionProperty, Caption);
    return A;
}

// A disabled bold heading and a separator.
void Heading(QMenu* Menu, const QString& Caption)
{
    QAction* H = Menu->addAction(Caption);
    H->setEnabled(false);
    QFont F = H->font();
    F.setBold(true);
    H->setFont(F);
    Menu->addSeparator();
}

// The caption as written with "#9" as Tabs tab characters and the hot-key
// text of the configured modifier; without hot keys the text before "#9".
void ApplyTabs(QAction* A, int Tabs)
{
    const QString Written = A->property(CaptionProperty).toString();
    if (Written.isEmpty())
        return;
    // UseHotkeys is itself a replaceable function; while none is set, hot keys count as switched
    // off.
    const bool Hotkeys = KLFuncsSession.UseHotkeys && KLFuncsSession.UseHotkeys();
    A->setText(Hotkeys ? ApplyHotkeyText(ReplaceAllNoCase(Written, QStringLiteral("#9"), QString(Tabs, u'\t')))
                       : ApplyHotkeyText(Written));
}

// Removes and deletes the items marked with RuntimeProperty; the fixed items from CreateMenus lack
// the mark and stay. The item of a sub-menu lacks it too, as the mark sits on the QMenu, so
// pmDocumentsPopup deletes its sub-menus itself beforehand.
void RemoveRuntimeItems(QMenu* Menu)
{
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop.
    for (QAction* A : Menu->actions())
        if (A->property(RuntimeProperty).toBool()) {
            Menu->removeAction(A);
            delete A;
        }
}

// The project being timed, or null when there is no project list, when the list is in another mode
// than pmProject, or when no project is active. Callers have to test the result.
TProject* Running()
{
    TProjectList* PL = GlobalProjectList;
    return PL && PL->ProjectMode() == TProjectMode::pmProject ? PL->ActiveProject() : nullptr;
}

// Keeps the keys held at the last double click for the label's handler.
class TDblClickKeys : public QObject {
public:
    // Keys is held by reference: the filter writes straight into the panel's DblClickModifiers,
    // which therefore has to exist for as long as events arrive here.
    TDblClickKeys(QObject* Owner, Qt::KeyboardModifiers& Keys) : QObject(Owner), FKeys(Keys) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // An event filter runs before the widget's own handling, so the modifiers are already
        // stored when the label calls OnDblClick, which passes none itself. The event is not
        // consumed; it goes on to the label.
        if (Event->type() == QEvent::MouseButtonDblClick)
            FKeys = static_cast<QMouseEvent*>(Event)->modifiers();
        return QObject::eventFilter(Watched, Event);
    }

private:
    Qt::KeyboardModifiers& FKeys;
};

} // namespace

// Has to run after the labels, panels and buttons exist, since it attaches menus and handlers to
// them. Texts and states set here are provisional for most menus; the popup methods bring them up
// to date before each opening.
void TfrmTimePanel::CreateMenus()
{
    // Time stamps and the summation of the time display.
    pmNachtrag = new QMenu(this);
    pmNachtrag->setObjectName(QStringLiteral("pmNachtrag"));
    miNachtrag = Item(pmNachtrag, "miNachtrag", QStringLiteral("Nach&trag #9(Win+F10)"));
    miNachtrag->setToolTip(QStringLiteral("Zeitstempel Nachtragen"));
    pmNachtrag->setDefaultAction(miNachtrag);
    connect(miNachtrag, &QAction::triggered, this, [this] {
        ShowNachtrag(this, QString(), QString(), QString(), 0);
        RenderTimepanelData();
    });
    miAktuellenzeitstempelbearbeiten = Item(pmNachtrag, "miAktuellenzeitstempelbearbeiten", QStringLiteral("Aktiven Zeitst. bearb.#9(Win+F4)"));
    connect(miAktuellenzeitstempelbearbeiten, &QAction::triggered, this, [this] { EditCurrentTimestamp(); });
    miAktivenZeistsplitten = Item(pmNachtrag, "miAktivenZeistsplitten", QStringLiteral("Aktiven Zeitstempel. splitten"));
    connect(miAktivenZeistsplitten, &QAction::triggered, this, [this] { SplitActiveTimestamp(); });
    sepNachtrag = pmNachtrag->addSeparator();
    sepNachtrag->setObjectName(QStringLiteral("sepNachtrag"));
    auto* Modes = new QActionGroup(pmNachtrag);
    // Each row names the panel member that receives the action, so one loop can create the four
    // items and fill four different fields.
    struct TMode { QAction* TfrmTimePanel::*Member; const char* Name; const char* Caption; };
    // The order of the rows is part of the meaning: the running number becomes the item's data and
    // is cast to TDisplayMode in SetDisplayModeClick. miSitzungssumme gets 0, miTagessumme 1,
    // miTeilprojektsumme 2 and miGesamtsumme 3; a row moved or inserted here must agree with that
    // enumeration.
    const TMode ModeItems[] = {
        {&TfrmTimePanel::miSitzungssumme, "miSitzungssumme", "Sitzungssumme"},
        {&TfrmTimePanel::miTagessumme, "miTagessumme", "Tagessumme"},
        {&TfrmTimePanel::miTeilprojektsumme, "miTeilprojektsumme", "Unterprojektsumme"},
        {&TfrmTimePanel::miGesamtsumme, "miGesamtsumme", "Gesamtprojektsumme"},
    };
    int Tag = 0;
    for (const TMode& M : ModeItems) {
        QAction* A = Item(pmNachtrag, M.Name, QString::fromUtf8(M.Caption));
        A->setCheckable(true);
        A->setData(Tag++);
        // The group is exclusive by default, so checking one mode unchecks the previous one.
        Modes->addAction(A);
        this->*M.Member = A;
        connect(A, &QAction::triggered, this, [this, A] { SetDisplayModeClick(A); });
    }
    sepGesamttagessumme = pmNachtrag->addSeparator();
    sepGesamttagessumme->setObjectName(QStringLiteral("sepGesamttagessumme"));
    miGesamttagessumme = Item(pmNachtrag, "miGesamttagessumme", QStringLiteral("Gesamttagessumme"));
    miGesamttagessumme->setData(4);
    sepGesamttagessumme->setVisible(false);
    miGesamttagessumme->setVisible(false);

    // Progress.
    pmFortschritt = new QMenu(this);
    pmFortschritt->setObjectName(QStringLiteral("pmFortschritt"));
    miFortschrittaendern = Item(pmFortschritt, "miFortschrittaendern", QStringLiteral("Fortschritt ändern"));
    connect(miFortschrittaendern, &QAction::triggered, this, [this] { ChangeProgress(); });

    // Tasks.
    pmAufgaben = new QMenu(this);
    pmAufgaben->setObjectName(QStringLiteral("pmAufgaben"));
    Heading(pmAufgaben, QStringLiteral("Aufgaben"));
    miNeueAufgabe = Item(pmAufgaben, "miNeueAufgabe", QStringLiteral("Neue Aufgabe #9(Win+F11)"));
    connect(miNeueAufgabe, &QAction::triggered, this, [this] {
        ExecuteAction(QStringLiteral("miNeueAufgabe"));
        RenderTimepanelData();
    });
    pmAufgaben->addSeparator();
    miAufgabenliste = Item(pmAufgaben, "miAufgabenliste", QStringLiteral("Aufgabenliste öffnen/schließen#9(Win+F9)"));
    connect(miAufgabenliste, &QAction::triggered, this, [this] { ExecuteAction(QStringLiteral("acAktionToDo")); });

    // Documents.
    pmDocuments = new QMenu(this);
    pmDocuments->setObjectName(QStringLiteral("pmDocuments"));
    NeuesDokumentanfgen1 = Item(pmDocuments, "NeuesDokumentanfgen1", QStringLiteral("Neues Dokument anfügen"));
    connect(NeuesDokumentanfgen1, &QAction::triggered, this, [this] {
        TProject* P = Running();
        if (!P)
            return;
        // The project manager's list is refreshed only if a document was really added and its
        // window is on screen.
        if (P->AddDocument(QString(), QString(), false))
            if (TProjectManagerIntf* M = PM(); M && M->Window() && M->Window()->isVisible())
                M->DisplayProjects();
        RenderTimepanelData();
    });
    miNeueNotiz = Item(pmDocuments, "miNeueNotiz", QStringLiteral("Neue Notiz anlegen"));
    miNeueNotiz->setVisible(false);
    pmDocuments->addSeparator();

    // E-mail reports.
    pmEmailreport = new QMenu(this);
    pmEmailreport->setObjectName(QStringLiteral("pmEmailreport"));
    Heading(pmEmailreport, QStringLiteral("E-Mailreport verschicken"));
    miEmailReportKunde = Item(pmEmailreport, "miEmailReportKunde", QStringLiteral("Alle Projekte des Kunden"));
    miEmailReportKundeHaupt = Item(pmEmailreport, "miEmailReportKundeHaupt", QStringLiteral("Alle Hauptprojekte des Kunden"));
    miEmailReportSplitterKunde = pmEmailreport->addSeparator();
    miEmailReportSplitterKunde->setObjectName(QStringLiteral("miEmailReportSplitterKunde"));
    miEmailReportHauptprojekt = Item(pmEmailreport, "miEmailReportHauptprojekt", QStringLiteral("Ganzes Hauptprojekt"));
    miEmailReportHauptprojektOnly = Item(pmEmailreport, "miEmailReportHauptprojektOnly", QStringLiteral("Nur Hauptprojekt"));
    miEmailReportNurTeilprojekt = Item(pmEmailreport, "miEmailReportNurTeilprojekt", QStringLiteral("Nur Unterprojekt"));
    for (QAction* A : {miEmailReportKunde, miEmailReportKundeHaupt, miEmailReportHauptprojekt, miEmailReportHauptprojektOnly,
                       miEmailReportNurTeilprojekt})
        connect(A, &QAction::triggered, this, [this, A] { EmailReportClick(A); });

    // Statistics.
    pmUser = new QMenu(this);
    pmUser->setObjectName(QStringLiteral("pmUser"));
    Heading(pmUser, QStringLiteral("Auswertungen"));
    miUserTag = Item(pmUser, "miUserTag", QStringLiteral("&Heute"));
    miUserWoche = Item(pmUser, "miUserWoche", QStringLiteral("Diese &Woche"));
    miUserMonat = Item(pmUser, "miUserMonat", QStringLiteral("Dieser &Monat"));
    miUserJahr = Item(pmUser, "miUserJahr", QStringLiteral("Dieses &Jahr"));
    Tag = 0;
    // The running numbers 0 to 3 for day, week, month and year are the Page that
    // UserStatisticsClick passes to the statistics hook.
    for (QAction* A : {miUserTag, miUserWoche, miUserMonat, miUserJahr}) {
        A->setData(Tag++);
        connect(A, &QAction::triggered, this, [this, A] { UserStatisticsClick(A); });
    }

    // The buttons.
    pmButtons = new QMenu(this);
    pmButtons->setObjectName(QStringLiteral("pmButtons"));
    Heading(pmButtons, QStringLiteral("Knöpfe konfigurieren"));
    // Bit is the position in Configuration->TimepanelButtons and is stored with the settings. It
    // must stay tied to its button even when the items are rearranged, which is why the numbers
    // below do not follow the order of the menu.
    auto Check = [this](const char* Name, const char* Caption, int Bit) {
        QAction* A = Item(pmButtons, Name, QString::fromUtf8(Caption));
        A->setCheckable(true);
        A->setProperty(ButtonBitProperty, Bit);
        connect(A, &QAction::triggered, this, [this] { ButtonBitClick(); });
    };
    Check("miBtnGoHome", "Arbeitstag beenden", 0);
    Check("miBtnStart", "Aktivieren", 1);
    Check("miBtnPause", "Pause", 2);
    Check("miBtnStop", "Stopp", 3);
    pmButtons->addSeparator();
    Check("miBtnBack", "Letzte Projekte", 4);
    Check("miBtnHotkeyProjects", "Schnellzugriff", 5);
    Check("miBtnFavoriten", "Favoriten", 11);
    sepConfExtbtn = pmButtons->addSeparator();
    sepConfExtbtn->setObjectName(QStringLiteral("sepConfExtbtn"));
    Check("miBtnFind", "Schnellsuche", 6);
    Check("miBtnAuswertung", "Auswertung", 7);
    Check("miBtnProjektManager", "Projektmanager", 8);
    Check("miBtnClientManager", "Kundenverwaltung", 10);
    Check("miBtnEmailreport", "E-Mailreport senden", 9);
    pmButtons->addSeparator();
    miKnopfgroesse = pmButtons->addMenu(QStringLiteral("Knopfgröße"));
    miKnopfgroesse->setObjectName(QStringLiteral("miKnopfgroesse"));
    auto* Sizes = new QActionGroup(miKnopfgroesse);
    Tag = 0;
    // The position in this list is the stored button size: "Klein" is 0, "Mittel" 1 and "Groß" 2.
    // The same number ends the object name, as in miKnopfgroesse1 for the middle size.
    for (const char* Caption : {"Klein", "Mittel", "Groß"}) {
        QAction* A = miKnopfgroesse->addAction(QString::fromUtf8(Caption));
        A->setObjectName(QStringLiteral("miKnopfgroesse%1").arg(Tag));
        A->setCheckable(true);
        A->setData(Tag++);
        Sizes->addAction(A);
        connect(A, &QAction::triggered, this, [this, A] { ButtonSizeClick(A); });
    }

    // Right clicks open the menus.
    const QList<QWidget*> WithMenu{lbBG, lbActiveProject, lbMoney, lbCountdown, lbTime, lbTimeTotal, lbProzent,
                                   lbFortschrittSoll, lbTasks, lbDocuments, lbBenutzername, paButtons, paButtons1,
                                   paButtons2, paSubprojects, btnGoHome, btnStart, btnPause, btnStop, btnBack,
                                   btnHotkeyProjects, btnFavoriten, btnProjektManager, btnClientManager, btnAuswertung,
                                   btnFind, btnEmailreport};
    for (QWidget* W : WithMenu) {
        W->setContextMenuPolicy(Qt::CustomContextMenu);
        // PrepareContextMenu comes first because it sets up the items and may refuse the opening.
        // It returns false when ContextMenuOf finds no menu, so the pointer used for popup is not
        // null here.
        connect(W, &QWidget::customContextMenuRequested, this, [this, W](const QPoint& Pos) {
            if (PrepareContextMenu(W))
                ContextMenuOf(W)->popup(ScreenPoint(W, Pos));
        });
    }

    // Double clicks and clicks.
    auto* Keys = new TDblClickKeys(this, DblClickModifiers);
    // Labels left out of this list, such as lbMoney and lbFortschrittSoll, have no double-click
    // action.
    for (TdzLabel* L : {lbBG, lbActiveProject, lbBenutzername, lbTime, lbCountdown, lbTimeTotal, lbProzent, lbTasks, lbDocuments})
    {
        L->installEventFilter(Keys);
        L->OnDblClick = [this, L] { LabelDblClick(L, DblClickModifiers); };
    }
    for (TdzLabel* L : {lbActiveProject, lbTime, lbCountdown, lbTimeTotal, lbProzent, lbFortschrittSoll, lbMoney})
        L->OnClick = [] { ForceAppForeground(); };
}

// Maps the clicked widget to its menu without changing anything; null means that no menu opens.
// lbCountdown shares the project manager's tray menu on a right click, although its double click
// edits the time stamp like lbTime does.
QMenu* TfrmTimePanel::ContextMenuOf(QWidget* Sender) const
{
    if (Sender == lbTime || Sender == lbTimeTotal)
        return pmNachtrag;
    if (Sender == lbProzent || Sender == lbFortschrittSoll)
        return pmFortschritt;
    if (Sender == lbTasks)
        return pmAufgaben;
    if (Sender == lbDocuments)
        return pmDocuments;
    if (Sender == lbBenutzername)
        return pmUser;
    if (Sender == lbBG || Sender == lbActiveProject || Sender == lbMoney || Sender == lbCountdown) {
        TProjectManagerIntf* M = PM();
        // The tray menu belongs to the project manager's window and is looked up by object name.
        // Without that window there is no menu for the background, project, money and countdown
        // labels.
        return M && M->Window() ? M->Window()->findChild<QMenu*>(QStringLiteral("pmTraybar")) : nullptr;
    }
    const auto IsButtonPanel = [this](const QWidget* W) { return W == paButtons || W == paButtons1 || W == paButtons2; };
    // A button is recognised by its parent panel, so one placed directly on paButtons, paButtons1
    // or paButtons2 gets pmButtons without being named here. Nested deeper it would not be found.
    if (IsButtonPanel(Sender) || Sender == paSubprojects || (Sender && IsButtonPanel(Sender->parentWidget())))
        return pmButtons;
    return nullptr;
}

// Lets the popup method of the menu update its items and passes on its answer. A false answer
// suppresses the menu, as for progress without the right or statistics without a visible item.
bool TfrmTimePanel::PrepareContextMenu(QWidget* Sender)
{
    QMenu* Menu = ContextMenuOf(Sender);
    if (!Menu)
        return false;
    if (Menu == pmNachtrag)
        return pmNachtragPopup(Sender);
    if (Menu == pmFortschritt)
        return pmFortschrittPopup();
    if (Menu == pmAufgaben)
        return pmAufgabenPopup();
    if (Menu == pmDocuments)
        return pmDocumentsPopup();
    if (Menu == pmUser)
        return pmUserPopup();
    if (Menu == pmButtons)
        return pmButtonsPopup();
    // The project manager's tray menu fills itself when it opens.
    return true;
}

// Returns whether the command could be triggered in the project manager; EditCurrentTimestamp
// relies on this to choose its own dialog instead.
bool TfrmTimePanel::ExecuteAction(const QString& Name) { return TriggerAction(PM(), Name); }

// Answers in three stages: an existing project manager is asked for its action, and an action it
// does not know counts as hidden and disabled. If the project manager is still pending, the hook
// answers in its place. Otherwise both flags are false, so dependent menu items are hidden or
// greyed out.
TProjectManagerCommandState TfrmTimePanel::CommandState(const QString& Name) const
{
    if (TProjectManagerIntf* M = PM()) {
        const QAction* A = M->ActionByName(Name);
        return {A && A->isVisible(), A && A->isEnabled()};
    }
    if (ProjectmanagerPending() && ProjectManagerCommandStateHook)
        return ProjectManagerCommandStateHook(Name);
    return {};
}

bool TfrmTimePanel::ActionEnabled(const QString& Name) const { return CommandState(Name).Enabled; }

bool TfrmTimePanel::ActionVisible(const QString& Name) const { return CommandState(Name).Visible; }

void TfrmTimePanel::LabelDblClick(QWidget* Sender, Qt::KeyboardModifiers Modifiers)
{
    TProjectManagerIntf* M = PM();
    if (Sender == lbBG || Sender == lbActiveProject || Sender == lbBenutzername) {
        // Ctrl overrides the configured double-click action and leads to the project manager. The
        // return keeps the configured action from running as well.
        if (Modifiers & Qt::ControlModifier) {
            if (M)
                M->miShowProjektManagerClick(false);
            return;
        }
        // 1 shows the active project, 2 the project manager and 3 the statistics; 0, an unknown
        // value or a missing configuration does nothing.
        switch (Configuration ? Configuration->DoubelClickActionTimePanel : 0) {
        case 1: ExecuteAction(QStringLiteral("acProjectAnzeigenAktivesProjekt")); break;
        case 2:
            if (M)
                M->miShowProjektManagerClick(false);
            break;
        case 3: ExecuteAction(QStringLiteral("acAktionStatistik")); break;
        default: break;
        }
    } else if (Sender == lbTime || Sender == lbCountdown || Sender == lbTimeTotal) {
        EditCurrentTimestamp();
    } else if (Sender == lbProzent) {
        ChangeProgress();
    } else if (Sender == lbTasks) {
        // A hidden command is left alone, so the double click offers no way to a task list the
        // project manager does not show.
        if (ActionVisible(QStringLiteral("acAktionToDo")))
            ExecuteAction(QStringLiteral("acAktionToDo"));
    } else if (Sender == lbDocuments) {
        if (TProject* P = Running(); P && ShowProjectInfoPageHook)
            ShowProjectInfoPageHook(this, P->Project_Nr, 7);
    }
}

// ---- time stamps and the time display

bool TfrmTimePanel::EditCurrentTimestampEnabled() const
{
    TProjectManagerIntf* M = PM();
    if (QAction* A = M ? M->ActionByName(QStringLiteral("acEditCurrentTimestamp")) : nullptr)
        return A->isEnabled();
    // The bar edits the open stamp itself through the edit dialog.
    return Running() && ShowEditTimeHook;
}

void TfrmTimePanel::EditCurrentTimestamp()
{
    if (!EditCurrentTimestampEnabled())
        return;
    // The project manager's command is tried first. If it could not be triggered, the number of
    // the open stamp is fetched and the dialog opened from here; an empty number means there is no
    // stamp to edit.
    if (!ExecuteAction(QStringLiteral("acEditCurrentTimestamp"))) {
        QString Nr;
        GetOpenTimesNr(Nr);
        if (!Nr.isEmpty())
            ShowEditTime(this, Nr, QString(), acpNone, true);
    }
    RenderTimepanelData();
}

// Needs a running project and an open stamp. SplitTimestamp hands back the number of the
// additional stamp in NewNr; if that stays empty, nothing was split, and neither the notifications
// nor the redraw take place.
void TfrmTimePanel::SplitActiveTimestamp()
{
    if (!Running())
        return;
    QString Nr, NewNr;
    GetOpenTimesNr(Nr);
    if (Nr.isEmpty())
        return;
    SplitTimestamp(Nr, NewNr);
    if (NewNr.isEmpty())
        return;
    NotifyItemChanged(klitTimestamp, klicsNew, Nr);
    NotifyItemChanged(klitTimestamp, klicsNew, NewNr);
    RenderTimepanelData();
}

bool TfrmTimePanel::pmNachtragPopup(QWidget* Sender)
{
    // Only lbTime has a selectable summation. Opened from lbTimeTotal, the same menu appears
    // without the four mode items.
    const bool Sums = Sender == lbTime;
    const QAction* Current = nullptr;
    // Finds the item whose number equals the stored mode; a DisplayMode of 2 makes
    // miTeilprojektsumme current. Without a configuration, or with a mode outside 0 to 3, Current
    // stays null and no item is checked.
    for (QAction* A : {miSitzungssumme, miTagessumme, miTeilprojektsumme, miGesamtsumme}) {
        A->setVisible(Sums);
        if (Configuration && A->data().toInt() == int(Configuration->DisplayMode))
            Current = A;
    }
    for (QAction* A : {miSitzungssumme, miTagessumme, miTeilprojektsumme, miGesamtsumme})
        A->setChecked(A == Current);
    sepGesamttagessumme->setVisible(false);
    miGesamttagessumme->setVisible(false);
    // The number of tabs goes with the width of the menu: with the summation items showing, the
    // hot-key text is set one tab further out.
    ApplyTabs(miNachtrag, Sums ? 2 : 1);
    ApplyTabs(miAktuellenzeitstempelbearbeiten, Sums ? 2 : 1);
    miNachtrag->setVisible(HasRight(QString::fromLatin1(RightNachtrag)));
    const bool Edit = HasRight(QString::fromLatin1(RightEditStamp));
    miAktuellenzeitstempelbearbeiten->setEnabled(EditCurrentTimestampEnabled());
    miAktivenZeistsplitten->setEnabled(Running() != nullptr);
    miAktuellenzeitstempelbearbeiten->setVisible(Edit);
    miAktivenZeistsplitten->setVisible(Edit);
    // The separator needs something on both sides: a stamp command above and the summation items
    // below. Otherwise it would stand at the edge of the menu.
    sepNachtrag->setVisible((miNachtrag->isVisible() || Edit) && Sums);
    return true;
}

void TfrmTimePanel::SetDisplayModeClick(QAction* Item)
{
    if (!Configuration)
        return;
    Configuration->DisplayMode = TDisplayMode(Item->data().toInt());
    // The time shown is computed anew in the new mode.
    lbTime->SetCaption(QString());
    RenderTimepanelData();
}

// ---- progress and tasks

bool TfrmTimePanel::pmFortschrittPopup()
{
    const bool Right = HasRight(QString::fromLatin1(RightProgress));
    miFortschrittaendern->setEnabled(Right);
    return Right;
}

// Asks for a whole number, starting from the current value, and stores it if it lies between 0 and
// 100. Cancelling, or having no running project or input hook, leaves the progress untouched.
void TfrmTimePanel::ChangeProgress()
{
    TProject* P = Running();
    if (!P || !KLInputQueryHook)
        return;
    QString Value = QString::number(P->Progress());
    if (!KLInputQueryHook(QStringLiteral("Projektfortschritt"), QStringLiteral("Fortschritt in %:"), Value, 0))
        return;
    bool Ok = false;
    // "75" gives 75, while "abc", "12.5" or a number too large for int clears Ok. Such input and
    // negative numbers end the method silently; 120 gets past this test and is answered with the
    // message below.
    const int N = Value.trimmed().toInt(&Ok);
    if (!Ok || N < 0)
        return;
    if (N > 100) {
        ShowInfoMessage(QStringLiteral("Sie müssen einen Wert zwischen 0 und 100% eingeben"), QStringLiteral("Eingabeprüfung"));
        return;
    }
    P->SetProgress(N);
    // The project manager shows the progress as well, so its status and window are refreshed along
    // with the bar.
    if (TProjectManagerIntf* M = PM()) {
        M->DisplayStatus();
        if (M->Window())
            M->Window()->update();
    }
    RenderTimepanelData();
}

bool TfrmTimePanel::pmAufgabenPopup()
{
    // Three tabs after the short caption and one after the long one bring the hot-key texts
    // roughly under each other.
    ApplyTabs(miNeueAufgabe, 3);
    ApplyTabs(miAufgabenliste, 1);
    miNeueAufgabe->setVisible(SysConfiguration.ModuleActiveTodo && HasRight(QString::fromLatin1(RightNewTask)));
    // Without these commands in the project manager the items stay disabled.
    miNeueAufgabe->setEnabled(ActionEnabled(QStringLiteral("miNeueAufgabe")) && Running());
    miAufgabenliste->setEnabled(ActionVisible(QStringLiteral("acAktionToDo")) && ActionEnabled(QStringLiteral("acAktionToDo")));
    return true;
}

// ---- documents

bool TfrmTimePanel::pmDocumentsPopup()
{
    TProject* P = Running();
    NeuesDokumentanfgen1->setEnabled(P != nullptr);
    // The sub-menus first: deleting one takes its item (and documents) along.
    for (QMenu* Sub : pmDocuments->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (Sub->property(RuntimeProperty).toBool())
            delete Sub;
    RemoveRuntimeItems(pmDocuments);
    if (!P || !SysConfiguration.ModuleActiveDMS || !HasRight(QString::fromLatin1(RightDocuments)))
        return true;
    ForceAppForeground();
    TProjectList* PL = GlobalProjectList;
    // Upper limit for the documents offered: with a level of 2, documents of security level 2 and
    // below appear. Without a project list the limit is 0.
    const int Level = PL ? PL->UserSecuritylevel : 0;
    // Runs the query, adds one item per row to Target and returns their number. The callers use a
    // result of 0 to take away an empty sub-menu; a query that yields no data set also counts as
    // 0.
    auto Fill = [this](QMenu* Target, const QString& SQL, const QVariantList& Params) {
        int N = 0;
        auto D = OpenSQL(SQL, false, nullptr, Params);
        for (; D && !D->Eof(); D->Next()) {
            const QString File = D->FieldByName(QStringLiteral("filename"))->AsString();
            // A single ampersand in a menu text marks the shortcut letter, so it is doubled: the
            // title "R&D" becomes "R&&D" and is shown as "R&D". Target owns the item, so the items
            // of a sub-menu are deleted along with it.
            QAction* A = new QAction(DoubleAmpersands(D->FieldByName(QStringLiteral("title"))->AsString()), Target);
            // The number is kept on the item because the data set is gone by the time the item is
            // clicked.
            A->setProperty(DocumentProperty, D->FieldByName(QStringLiteral("document_nr"))->AsString());
            A->setProperty(RuntimeProperty, true);
            const bool Folder = !File.isEmpty() && QFileInfo(File).isDir();
            A->setIcon(SystemIcon(GetSystemIconIndex(File, Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL)));
            connect(A, &QAction::triggered, this, [A] { OpenDocument(A->property(DocumentProperty).toString(), false, false); });
            Target->addAction(A);
            ++N;
        }
        return N;
    };
    // The common start of the three queries. Its one placeholder is the security level, so Level
    // has to come first in each parameter list, followed by the values for the condition appended.
    const QString Select = QStringLiteral("select parameter, title, filename, document_nr from documents where storniert is null and securitylevel <= ? and showintimepanel <> 0 and ");
    Fill(pmDocuments,
         Select + QStringLiteral("document_nr in (select document_nr from documentprojects where project_nr = ? and storniert is null) order by ") + SQLNameOrder("title"),
         {Level, P->Project_Nr});
    // Adds a separator and a sub-menu, both marked as run-time items. They are returned as a pair
    // so that Drop can take back both if the sub-menu stays empty.
    auto SubMenu = [this](const QString& Caption, const char* Name) {
        QAction* Sep = pmDocuments->addSeparator();
        Sep->setProperty(RuntimeProperty, true);
        auto* Sub = new QMenu(Caption, pmDocuments);
        Sub->setObjectName(QString::fromLatin1(Name));
        Sub->setProperty(RuntimeProperty, true);
        pmDocuments->addMenu(Sub);
        return std::pair<QMenu*, QAction*>(Sub, Sep);
    };
    const auto Drop = [this](std::pair<QMenu*, QAction*> S) {
        // Deleting the sub-menu also removes its entry from pmDocuments; the separator is an item
        // of its own and has to go separately.
        delete S.first;
        pmDocuments->removeAction(S.second);
        delete S.second;
    };
    auto Main = SubMenu(QStringLiteral("Allgemeine Projektdokumente"), "miDocumentsMain");
    // Documents marked as global that hang on other projects with the same parent. The running
    // project is excluded by project_nr <> ?, as its own documents were already listed directly in
    // the menu.
    if (Fill(Main.first,
             Select + QStringLiteral("projectglobal <> 0 and document_nr in (select document_nr from documentprojects where project_nr <> ? and parent_project_nr = ? and storniert is null) order by ") + SQLNameOrder("title"),
             {Level, P->Project_Nr, P->Parent_Project_Nr}) == 0)
        Drop(Main);
    if (!P->Client_Nr().isEmpty()) {
        auto Client = SubMenu(QStringLiteral("Kundendokumente"), "miDocumentsClient");
        // Rows without a project number are documents attached to the client itself and not to one
        // of the projects.
        if (Fill(Client.first,
                 Select + QStringLiteral("document_nr in (select document_nr from documentprojects where project_nr is null and client_nr = ? and storniert is null) order by ") + SQLNameOrder("title"),
                 {Level, P->Client_Nr()}) == 0)
            Drop(Client);
    }
    return true;
}

// ---- e-mail reports

bool TfrmTimePanel::pmEmailreportPopup()
{
    TProject* P = Running();
    TProjectList* PL = GlobalProjectList;
    TProjectManagerIntf* M = PM();
    // Without the project manager's report print nothing can be mailed.
    const bool CanPrint = M && M->PrintProjects;
    const bool Client = P && !P->Client_Nr().isEmpty();
    miEmailReportKunde->setVisible(SysConfiguration.ModuleActiveClients && Client);
    miEmailReportKundeHaupt->setVisible(SysConfiguration.ModuleActiveClients && Client);
    miEmailReportKunde->setEnabled(Client && CanPrint);
    miEmailReportKundeHaupt->setEnabled(Client && CanPrint);
    // The separator follows the client items above it; without them it would open the list of
    // reports.
    miEmailReportSplitterKunde->setVisible(miEmailReportKunde->isVisible());
    miEmailReportHauptprojekt->setEnabled(P && CanPrint);
    miEmailReportHauptprojektOnly->setEnabled(P && CanPrint);
    // Stays disabled without a running project. With one, it needs a project that is not a main
    // project and has no sub-projects of its own.
    miEmailReportNurTeilprojekt->setEnabled(false);
    if (P) {
        const bool HasSubs = PL && PL->SubProjectCount(P->Project_Nr) > 0;
        miEmailReportNurTeilprojekt->setEnabled(CanPrint && !HasSubs && !P->IsMainproject());
        TProject* MainP = PL ? PL->FindByNr(P->Parent_Project_Nr) : nullptr;
        // If the parent is not in the list, the name the project carries itself is used. With the
        // client "Muster" and the main project "Website", the item reads: Ganzes Hauptprojekt:
        // "Muster » Website".
        QString MainName = MainP ? MainP->Projectname() : P->MainProjectname();
        if (!P->Clientname.isEmpty())
            MainName = P->Clientname + QStringLiteral(" » ") + MainName;
        auto Quoted = [](const QString& Text) { return QStringLiteral("\"") + Text + QStringLiteral("\""); };
        miEmailReportNurTeilprojekt->setText(QStringLiteral("Nur Unterprojekt: ") + Quoted(P->FullProjectname()));
        miEmailReportHauptprojekt->setText(QStringLiteral("Ganzes Hauptprojekt: ") + Quoted(MainName));
        miEmailReportHauptprojektOnly->setText(QStringLiteral("Nur Hauptprojekt: ") + Quoted(MainName));
        miEmailReportKunde->setText(QStringLiteral("Alle Projekte des Kunden: ") + Quoted(P->Clientname));
        miEmailReportKundeHaupt->setText(QStringLiteral("Alle Hauptprojekte des Kunden: ") + Quoted(P->Clientname));
    }
    return true;
}

// Prints the chosen report to a PDF and passes it to the mail. The item clicked decides the scope:
// a client, one sub-project, or a main project with or without its sub-projects. LastReportFile is
// emptied at the start, so it stays empty if the method gives up before a file exists.
void TfrmTimePanel::EmailReportClick(QAction* Item)
{
    TProject* P = Running();
    TProjectList* PL = GlobalProjectList;
    TProjectManagerIntf* M = PM();
    LastReportFile.clear();
    if (!P || !PL || !M || !M->PrintProjects)
        return;
    // A project whose parent cannot be found stands in as its own main project, so MainP is not
    // null from here on.
    TProject* MainP = PL->FindByNr(P->Parent_Project_Nr);
    if (!MainP)
        MainP = P;
    TProjectManagerIntf::TPrintProjectsRequest R;
    QString Name;
    const bool ToClient = Item == miEmailReportKunde || Item == miEmailReportKundeHaupt;
    if (ToClient) {
        Name = P->Clientname;
        R.Client_nr = P->Client_Nr();
        R.MainOnly = Item == miEmailReportKundeHaupt;
    } else if (Item == miEmailReportNurTeilprojekt) {
        Name = P->FullProjectname();
        // A sub-project is requested by both numbers, its main project's and its own. The main
        // project reports leave Subproject_nr unset.
        R.Project_nr = MainP->Project_Nr;
        R.Subproject_nr = P->Project_Nr;
    } else {
        Name = MainP->FullProjectname();
        R.Project_nr = MainP->Project_Nr;
        R.MainOnly = Item == miEmailReportHauptprojektOnly;
    }
    // The report goes into a fresh folder below the temporary folder, gone
    // once the mail is sent; the name is cleaned so it stays a plain file
    // name there.
    QTemporaryDir Dir(GetTempDir() + QStringLiteral("kelvo-report-XXXXXX"));
    if (!Dir.isValid())
        return;
    QString Clean = CleanFileName(Name);
    // A slash left in the name would point to a sub-folder that does not exist.
    Clean.replace(u'/', u' ');
    Clean = Clean.trimmed();
    // An empty name gives no usable file, and "." and ".." denote folders, so these cases fall
    // back to "Report".
    if (Clean.isEmpty() || Clean == QLatin1String(".") || Clean == QLatin1String(".."))
        Clean = QStringLiteral("Report");
    R.FileName = Dir.filePath(ChangeFileExt(Clean, QStringLiteral(".pdf")));
    update();
    // The path returned is used from here on, not the one requested. An empty path or a file that
    // is not there means no report was made, and no mail follows.
    const QString File = M->PrintProjects(R);
    if (File.isEmpty() || !QFileInfo::exists(File))
        return;
    LastReportFile = File;
    if (ToClient) {
        if (SendReportEmailHook)
            SendReportEmailHook(File, QString(), QStringLiteral("Kelvo: ") + P->Clientname, QString(), true);
    } else {
        // Recipients and text come from the project the report is about: the running one for a
        // sub-project report, otherwise the main project. The mail is sent through the running
        // project in both cases.
        TProject* Source = Item == miEmailReportNurTeilprojekt ? P : MainP;
        P->SendStatusEmail(File, Source->NotifyOnQuickReportRecepients, Source->NotifyOnQuickReportText, QString(), true);
    }
}

// ---- statistics

bool TfrmTimePanel::pmUserPopup()
{
    const TDateTime D = Date();
    miUserTag->setText(Format(QStringLiteral("&Heute (%s)"), DateToStr(D)));
    miUserWoche->setText(Format(QStringLiteral("Diese &Woche (KW %d)"), WeekOfDate(D)));
    miUserMonat->setText(Format(QStringLiteral("Dieser &Monat (%s)"), FormatDateTime(QStringLiteral("MMMM"), D)));
    miUserJahr->setText(Format(QStringLiteral("Dieses &Jahr (%d)"), YearOf(D)));
    // The general right opens all four evaluations; without it each item needs its own right from
    // the table below. A user holding just the one for the week sees a single item, and with none
    // Any stays false and the menu does not open.
    const bool All = HasRight(QString::fromLatin1(RightStatistics));
    const std::pair<QAction*, const char*> Items[] = {
        {miUserTag, "{BB731869-571D-4903-879C-A4F3EB2E60EE}"},
        {miUserWoche, "{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}"},
        {miUserMonat, "{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}"},
        {miUserJahr, "{EF923F0B-7B81-4639-89AE-182FC2354071}"},
    };
    bool Any = false;
    for (auto [A, Right] : Items) {
        A->setVisible(All || HasRight(QString::fromLatin1(Right)));
        // A missing hook greys the items out without hiding them.
        A->setEnabled(bool(ShowStatistikHook));
        Any = Any || A->isVisible();
    }
    return Any;
}

void TfrmTimePanel::UserStatisticsClick(QAction* Item)
{
    if (ShowStatistikHook)
        ShowStatistikHook(Item->data().toInt(), QString(), QString());
}

// ---- the buttons

bool TfrmTimePanel::pmButtonsPopup()
{
    const int Bits = Configuration ? Configuration->TimepanelButtons : 0;
    // Bit 9 of TimepanelItems, a different field from TimepanelButtons, in which 9 stands for the
    // e-mail report button.
    const bool Extended = Configuration && (Configuration->TimepanelItems & (1 << 9)) != 0;
    for (QAction* A : pmButtons->actions()) {
        const QVariant Bit = A->property(ButtonBitProperty);
        // Separators, the heading and the size sub-menu carry no bit and are passed over.
        if (!Bit.isValid())
            continue;
        // With Bits = 14, that is 2 + 4 + 8, the items for bits 1, 2 and 3 are checked: start,
        // pause and stop. Items hidden below are checked as well, so their setting survives a
        // click on another item.
        A->setChecked((Bits & (1 << Bit.toInt())) != 0);
        switch (Bit.toInt()) {
        case 6:
        case 8: A->setVisible(Extended); break;
        case 7: A->setVisible(ActionVisible(QStringLiteral("acAktionStatistik"))); break;
        case 10: A->setVisible(ActionVisible(QStringLiteral("acShowClientManager"))); break;
        case 9: A->setVisible(HasRight(QString::fromLatin1(TfrmTimePanel::RightEmailreport))); break;
        default: break;
        }
    }
    sepConfExtbtn->setVisible(Extended);
    const int Size = Configuration ? Configuration->TimeWindowButtonSize : 0;
    for (QAction* A : miKnopfgroesse->actions())
        A->setChecked(A->data().toInt() == Size);
    return true;
}

void TfrmTimePanel::ButtonBitClick()
{
    if (!Configuration)
        return;
    // The value is built from nothing: each checked item adds its bit, so start and stop give 2 +
    // 8 = 10. Qt has already toggled the clicked item when triggered arrives. A bit without an
    // item in this menu would be lost here.
    int Bits = 0;
    for (QAction* A : pmButtons->actions()) {
        const QVariant Bit = A->property(ButtonBitProperty);
        if (Bit.isValid() && A->isChecked())
            Bits += 1 << Bit.toInt();
    }
    Configuration->TimepanelButtons = Bits;
    // The positions depend on which buttons are shown, so they are computed before the bar is
    // drawn again.
    RecalcButtonPositions();
    RenderTimepanelData();
}

void TfrmTimePanel::ButtonSizeClick(QAction* Item)
{
    if (!Configuration)
        return;
    Configuration->TimeWindowButtonSize = Item->data().toInt();
    // The font and the size from the settings lay the bar out anew; a free
    // bar stays where it stands.
    const QPoint At = pos();
    Initialize();
    if (!Docked())
        move(At);
}

} // namespace kl
