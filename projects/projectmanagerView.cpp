// The project manager's view, window and help commands: the columns of the
// project tree and what it shows, the tool bar's symbol size and captions,
// the tool windows of the program, the hint switch, the help topics and the
// information windows, and the window's keys.
#include "projects/projectmanager.h"

#include "projects/KLProjectTree.h"
#include "projects/KLProjectmanagerIcons.h"
#include "projects/KLProjectsHooks.h"
#include "projects/projectmanagerHelp.h"

#include "timing/FormFavorites.h"
#include "timing/FormInfo.h"
#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormTimepanel.h"
#include "timing/FormTipOfTheDay.h"
#include "timing/FormWelcome.h"
#include "timing/KLClasses.h"

#include "trees/dzKLTreeDocuments.h"

#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace kl {

// Optional replacement for showing a file to the user. While it is empty,
// miWosindmeineDatengespeichertClick opens the file manager itself through ShowInFileManager; once
// set, it gets the path instead.
std::function<void(const QString& FileName)> ProjectmanagerShowFileHook;
std::function<void(const QString& Text, int TimeoutMs)> ProjectmanagerBalloonHook;

namespace {

// UTF-8 text in a plain char pointer; it goes through QString::fromUtf8 at each use as the heading
// of the hint messages and of the question that turns hints off.
const char* const HintHeading = "Programmhinweis";

// The tool bar's symbol sizes: icon size, button height and width.
struct TSymbolSize {
    int Icon, Height, Width;
};
// Indexed by the symbol choice 0, 1 or 2, the same number that is kept in Configuration->Symbole.
// Entries 0 and 1 share the button size and differ only in the icon, so a change from small to
// medium leaves the minimum button size at 23 by 22.
constexpr TSymbolSize SymbolSizes[] = {{16, 22, 23}, {24, 22, 23}, {32, 42, 43}};

// Column is UTF-8, because it is decoded with fromUtf8 before it replaces %1. The text is shared
// by the task and the document column, whose contents have to be counted for the projects.
QString ColumnSpeedHint(const char* Column)
{
    return QStringLiteral("Durch das Anzeigen der Spalte \"%1\" kann die Anzeigegeschwindigkeit bei vielen Projekten unter Umständen verlangsamt werden.\r\n")
        .arg(QString::fromUtf8(Column));
}

} // namespace

// ----------------------------------------------------------------- creation

void TfrmProjectmanager::CreateViewCommands()
{
    // Passed to Handle as the condition of the commands that need a project list and a logged-in
    // user. It looks at the globals each time it is called, so a login or logout after creation
    // counts as well.
    const auto LoggedIn = [] { return GlobalProjectList && !CurrentUserNr.isEmpty(); };
    // Every tool button has a picture, so that the bar fits without captions;
    // its command shows the same picture in the menus.
    for (auto It = ToolButtons.cbegin(); It != ToolButtons.cend(); ++It) {
        QAction* B = It.value();
        // Separators take no picture, and a button that already has an icon keeps it. The loop
        // therefore only fills gaps.
        if (B->isSeparator() || !B->icon().isNull())
            continue;
        B->setIcon(ProjectmanagerToolIcon(It.key()));
        // The button stores the object name of its menu command in the property klAction. The
        // command is looked up by that name and gets the picture only if it has none of its own,
        // so renaming a command's object breaks this link without a compile error.
        if (QAction* A = findChild<QAction*>(B->property("klAction").toString()); A && A->icon().isNull())
            A->setIcon(B->icon());
    }
    btnTimesHelp->setIcon(ProjectmanagerToolIcon(QStringLiteral("btnTimesHelp")));
    // Columns: "Projektname" always stands; the others switch.
    acSpaltePauschalPreis->setText(QStringLiteral("Pauschalpreis"));
    acSpalteStartEnde->setText(QStringLiteral("Start/Ende"));
    acSpalteVerantwortlicher->setText(QStringLiteral("Verantwortlicher"));
    for (QAction* A : {acSpalteBeschreibung, acSpalteProjektnummer, acSpalteStatus, acSpalteSchnellzugriff,
                       acSpalteAufgaben, acSpalteDokumente, acSpalteVerantwortlicher, acSpalteStartEnde,
                       acSpaltePauschalPreis, acSpaltePreis, acSpalteFortschritt, acSpalteGesamtzeit})
        Handle(A, [this, A] { miSpalteGesamtzeitClick(A); });
    pmSpalten->setTitle(QStringLiteral("Spalten für Projektbereich"));
    // The header's own menu is switched to a custom request, so that a right click on the column
    // titles opens pmSpalten. The position arrives in header coordinates and has to be mapped to
    // the screen before popup.
    vtvProjects->Header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vtvProjects->Header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmSpalten->popup(vtvProjects->Header()->mapToGlobal(P)); });

    // What the tree shows.
    miOffeneAufgabendrucken->setText(QStringLiteral("Offene Aufgaben anzeigen"));
    miErledigteAufgabendrucken->setText(QStringLiteral("Erledigte Aufgaben anzeigen"));
    for (QAction* A : {miOffeneAufgabendrucken, miErledigteAufgabendrucken})
        Handle(A, [this] { DisplayProjects(QString(), QString()); }, LoggedIn);
    Handle(miCheckboxenanzeigen, [this] {
        ShowInfoMessage(QStringLiteral("Über die Projekthäkchen können Sie bestimmen welche Projekte Sie über die Zeitleiste im Direktzugriff haben möchten. Falls Sie hier keine Konfigurationsmöglichkeit wünschen, können Sie die Projekthäkchen auch abschalten und gewinnen so etwas an Übersichtlichkeit.\r\n"),
                        QString::fromUtf8(HintHeading), QStringLiteral("{E0DFC1BC-B0F8-4CD8-9961-944E860E7B27}"));
        // Pending events are worked off between the message and the rebuild of the tree, so that
        // the area under the closed message can repaint before DisplayProjects keeps the thread
        // busy.
        QCoreApplication::processEvents();
        DisplayProjects(QString(), QString());
    }, LoggedIn);
    acTreeCollapseAll->setText(QStringLiteral("Alles einklappen"));
    Handle(acTreeCollapseAll, [this] { vtvProjects->collapseAll(); });
    // IsFullExpand is true just while expandAll runs, so code called from inside the expansion can
    // tell it from the opening of a single node. BeginWait and EndWait enclose the whole step and
    // must stay paired.
    Handle(acTreeExpandAll, [this] {
        BeginWait();
        IsFullExpand = true;
        vtvProjects->expandAll();
        IsFullExpand = false;
        EndWait();
    });

    // Tool bar.
    acAktionKleineSymbole->setText(QStringLiteral("Kleine Symbole"));
    acAktionMittlereSymbole->setText(QStringLiteral("Mittlere Symbole"));
    acAktionGrosseSymbole->setText(QStringLiteral("Große Symbole"));
    // The numbers are the indexes into SymbolSizes. Each lambda copies its number as S, since the
    // loop variable is gone by the time the command is triggered.
    const std::pair<QAction*, int> Sizes[] = {{acAktionKleineSymbole, 0}, {acAktionMittlereSymbole, 1}, {acAktionGrosseSymbole, 2}};
    for (const auto& [A, Symbole] : Sizes)
        Handle(A, [this, S = Symbole] { SetSymbolSize(S); });
    // Marks the large symbols as the initial choice in the menu. This sets the check mark alone:
    // SetSymbolSize is not called here, and no size is written to the configuration.
    acAktionGrosseSymbole->setChecked(true);
    Handle(acToolbarShowCaptions, [this] { acToolbarShowCaptionsExecute(); });

    // Tool windows.
    Handle(acAktionZeitanzeige, [this] { acAktionZeitanzeigeExecute(acAktionZeitanzeige->isChecked()); },
           [] { return frmTimePanel != nullptr; });
    Handle(acAktionToDo, [this] { acAktionToDoExecute(); }, LoggedIn);
    Handle(acShowQuickAccess, [this] {
        SetFavoritesVisible(acShowQuickAccess->isChecked());
        DisplayStatus();
    }, [] { return FavoritesWindow() != nullptr; });

    // Hints.
    miHinweiseabschalten = MakeAction("miHinweiseabschalten", QStringLiteral("Hinweise abschalten"));
    pmHinweise->addAction(miHinweiseabschalten);
    Handle(miHinweiseabschalten, [this] { miHinweiseabschaltenClick(); });

    // Help and information.
    acHelpHelp->setText(QStringLiteral("&Hilfe"));
    acHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));
    acHelpTutorial->setText(QStringLiteral("Tutorial"));
    acHelpTipOfTheDay->setText(QStringLiteral("Tipp des Tages anzeigen"));
    acHelpWelcome->setText(QStringLiteral("Erststart-Wegweiser"));
    acHelpCheckUpdate->setText(QStringLiteral("Im Internet nach Update suchen"));
    acHelpSupport->setText(QStringLiteral("Hilfestellung bei Problemfall"));
    acHelpWebsite->setText(QStringLiteral("Webseite"));
    acHelpEmail->setText(QStringLiteral("Feedback oder Fehlerbericht senden"));
    // This command is made here and not taken from the form, so it must exist before insertAction
    // places it ahead of acHelpTipOfTheDay in the help menu and before Handle connects it further
    // down.
    miWosindmeineDatengespeichert = MakeAction("miWosindmeineDatengespeichert", QStringLiteral("Wo sind meine Daten gespeichert?"));
    miHilfe->insertAction(acHelpTipOfTheDay, miWosindmeineDatengespeichert);
    // Tests the pointer at each call and not once at creation. CreateHelpSystem may therefore run
    // later than this method, and the help commands become usable as soon as FHelp is set.
    const auto HelpThere = [this] { return FHelp != nullptr; };
    Handle(acHelpHelp, [this] { ShowHelpTopic(QStringLiteral("projectmanager.htm")); }, HelpThere);
    Handle(acHelpTutorial, [this] { ShowHelpTopic(QStringLiteral("tutorial.htm")); }, HelpThere);
    Handle(miWosindmeineDatengespeichert, [this] { miWosindmeineDatengespeichertClick(); });
    // The command is ignored if shortcuts are blocked while this window is both visible and
    // active. If another window is active, or this one is hidden, the information window opens
    // even with blocked shortcuts.
    Handle(acHelpInfo, [this] {
        if (ShortcutsBlocked() && isVisible() && QApplication::activeWindow() == this)
            return;
        ShowInfo();
        DisplayStatus();
    });
    Handle(acHelpTipOfTheDay, [this] { ShowTipOfTheDay(this); });
    Handle(acHelpWelcome, [this] { acHelpWelcomeExecute(); });
    Handle(acHelpCheckUpdate, [] {
        // The delayed check of the start is not needed any more.
        if (frmMainKL && frmMainKL->Messaging)
            frmMainKL->Messaging->CheckInternetUpdateTimer->stop();
        // A true result of the update check means the program has to end. ForcedClose is set
        // before CloseWithoutQuestion is called, so that the closing code already finds it.
        // frmMainKL and its Messaging are tested again here, as the check in front of the timer
        // covers that one statement only.
        if (CheckForProgramUpdateHook(true, true) && frmMainKL && frmMainKL->Messaging) {
            frmMainKL->Messaging->ForcedClose = true;
            if (frmMainKL->Messaging->Window.CloseWithoutQuestion)
                frmMainKL->Messaging->Window.CloseWithoutQuestion();
        }
    }, [] { return bool(CheckForProgramUpdateHook); });
    // The addresses as CheckRights read them from the installation's settings.
    const auto OpenSupportPage = [this] { ShellOpen(FSupportURL); };
    // Support and website open the same address. With an empty address the condition is false and
    // the command has nothing to open, the same rule as for the mail command and FSupportEMail.
    Handle(acHelpSupport, OpenSupportPage, [this] { return !FSupportURL.isEmpty(); });
    Handle(acHelpWebsite, OpenSupportPage, [this] { return !FSupportURL.isEmpty(); });
    Handle(acHelpEmail, [this] { ShellOpen(QStringLiteral("mailto:") + FSupportEMail); },
           [this] { return !FSupportEMail.isEmpty(); });
}

// Builds the help object once; later calls leave an existing one untouched. The source is worked
// out by HelpSourceOf from the current help place, the manual's address and the network drive
// test. If it is not usable, FHelp stays null.
void TfrmProjectmanager::CreateHelpSystem()
{
    if (FHelp)
        return;
    const THelpSource Source = HelpSourceOf(CurrentHelpPlace(), ManualURL, IsNetworkDrive);
    if (!Source.Usable())
        return;  // nothing to open: the help commands stay disabled
    FHelp = std::make_unique<THookHelpSystem>(Source.ChmFile, QString(), htHHAPI);
    FHelp->FExternalDomain = Source.ExternalDomain;
}

// Does nothing without a help system, so callers such as miWosindmeineDatengespeichertClick need
// not test FHelp first.
void TfrmProjectmanager::ShowHelpTopic(const QString& Topic)
{
    if (FHelp)
        FHelp->HelpTopic(Topic);
}

// ----------------------------------------------------------------- columns

void TfrmProjectmanager::miSpalteGesamtzeitClick(QAction* Sender)
{
    // The check mark has toggled already.
    if (Sender == acSpalteAufgaben && Sender->isChecked())
        ShowInfoMessage(ColumnSpeedHint("Aufgaben"), QString::fromUtf8(HintHeading),
                        QStringLiteral("{D4E7FB01-9EC8-4895-AB87-92A3E7A3BAA0}"));
    // Like the hint for tasks, this appears when the column is switched on and not when it is
    // switched off. The GUID passed along differs from the one for tasks, which keeps the two
    // messages apart.
    if (Sender == acSpalteDokumente && Sender->isChecked())
        ShowInfoMessage(ColumnSpeedHint("Dokumente"), QString::fromUtf8(HintHeading),
                        QStringLiteral("{9A9464CF-D560-400F-AC39-B33BF07963B0}"));
    // Runs before the column visibility is queried below, so the decision about reading again
    // rests on the state after the update.
    DisplayStatus();
    // The counts of tasks and documents are read with the projects.
    const bool Counts = vtvProjects->Header()->ColumnVisible(pcAufgaben) || vtvProjects->Header()->ColumnVisible(pcDokumente);
    // Projects are read again while a count column is visible, and also when the document column
    // has just been switched, even off. Example: switching the status column with both count
    // columns hidden gives Counts = false and no read; with the task column visible the same click
    // does read. Without a user nothing is read.
    if ((Counts || Sender == acSpalteDokumente) && !CurrentUserNr.isEmpty())
        RefreshProjects(QString(), true, false, QString());
}

// ----------------------------------------------------------------- tool bar

void TfrmProjectmanager::SetSymbolSize(int Symbole)
{
    // Keeps the array access in range, since the value may come from a stored configuration. A
    // stored 5 becomes 2, which gives 32 pixel icons and buttons of at least 43 by 42; the
    // corrected 2 is also what goes back into Configuration.
    Symbole = std::clamp(Symbole, 0, 2);
    const TSymbolSize& S = SymbolSizes[Symbole];
    ToolBar->setIconSize(QSize(S.Icon, S.Icon));
    ToolButtonHeight = S.Height;
    ToolButtonWidth = S.Width;
    ApplyToolButtonSize();
    if (Configuration)
        Configuration->Symbole = Symbole;
    DisplayStatus();
}

// Uses ToolButtonWidth and ToolButtonHeight, which SetSymbolSize sets just before its call. An
// action without a widget on the tool bar is skipped, and so are separators.
void TfrmProjectmanager::ApplyToolButtonSize()
{
    // The button size is the least a button takes; a caption may widen it.
    for (QAction* B : ToolButtons)
        if (QWidget* W = ToolBar->widgetForAction(B); W && !B->isSeparator())
            W->setMinimumSize(ToolButtonWidth, ToolButtonHeight);
}

void TfrmProjectmanager::acToolbarShowCaptionsExecute()
{
    // The check mark has already changed when this runs, so it states the wanted style directly.
    ToolBar->setToolButtonStyle(acToolbarShowCaptions->isChecked() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The stored size again, so the buttons keep it with their captions.
    SetSymbolSize(Configuration ? Configuration->Symbole : 0);
}

// ----------------------------------------------------------------- tool windows

void TfrmProjectmanager::acAktionToDoExecute()
{
    // Without the task module or a task right only the check mark changes.
    if (!TodoWindowAllowed())
        return;
    // The window follows the check mark. The return above comes first, so without permission
    // neither the window nor the status display is touched.
    SetTodoWindowVisible(acAktionToDo->isChecked());
    DisplayStatus();
}

// ----------------------------------------------------------------- hints

void TfrmProjectmanager::miHinweiseabschaltenClick()
{
    if (!AskYesNo(QStringLiteral("Hiermit schalten Sie sämtliche Bedienungshinweise im Programm aus. Sie können diese Funktion jederzeit in der Konfiguration unter dem Punkt \"Bedienungshinweise anzeigen\" wieder einschalten.\r\n\r\nWollen Sie fortfahren?"),
                  QString::fromUtf8(HintHeading)))
        return;
    // Turns off the switch that other dialogs ask before they show their info frames.
    // ShowHintFrames then hides the frames at once, which also happens when there is no
    // configuration.
    if (Configuration)
        Configuration->UseHinweise = false;
    ShowHintFrames(false);
}

// ----------------------------------------------------------------- help and information

QString TfrmProjectmanager::DataFilePath() const
{
    // U3 drives do not exist here; a portable installation keeps its data
    // beside the program.
    if (IsPortableMode)
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Data/Database/kl.db"));
    return DatabaseFileName;
}

void TfrmProjectmanager::miWosindmeineDatengespeichertClick()
{
    // The help topic is opened first and does not depend on the file. With a server database the
    // user thus still gets the explanation, although no folder is shown.
    ShowHelpTopic(QStringLiteral("where_is_my_data.htm"));
    const QString File = DataFilePath();
    // A server database has no file to show.
    if (File.isEmpty())
        return;
    if (ProjectmanagerShowFileHook)
        ProjectmanagerShowFileHook(File);
    else
        ShowInFileManager(File);
}

void TfrmProjectmanager::acHelpWelcomeExecute()
{
    // ShowWelcome reports through this variable whether the user chose the demo database.
    bool Demo = false;
    ShowWelcome(Demo);
    // trigger flips a checkable command. The test for the check mark keeps a second choice of the
    // demo database from switching it off again.
    if (Demo && !miDemodatenbankaktivieren->isChecked())
        miDemodatenbankaktivieren->trigger();
}

// ----------------------------------------------------------------- keys

void TfrmProjectmanager::keyPressEvent(QKeyEvent* Event)
{
    // The modifiers must be exactly Ctrl; Ctrl+Shift+M goes on to the base class. The event ends
    // here once the window is hidden.
    if (Event->key() == Qt::Key_M && Event->modifiers() == Qt::ControlModifier) {
        hide();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        // The press is only remembered; hiding waits for the release in keyReleaseEvent. Hiding at
        // once would send the release to whichever window comes to the front.
        ESCAPEPressed = true;
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

void TfrmProjectmanager::keyReleaseEvent(QKeyEvent* Event)
{
    // Only an Escape that went down here hides the window.
    const bool Hide = Event->key() == Qt::Key_Escape && ESCAPEPressed && !Event->isAutoRepeat();
    // Releases made up by auto-repeat leave the flag alone, so a held Escape hides the window at
    // the real release. If Escape was pressed in a dialog and released here, the flag is false and
    // the window stays.
    if (!Event->isAutoRepeat())
        ESCAPEPressed = false;
    if (Hide) {
        hide();
        return;
    }
    QMainWindow::keyReleaseEvent(Event);
}

} // namespace kl
