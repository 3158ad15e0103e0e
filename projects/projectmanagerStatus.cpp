// The project manager's command states: which commands the user sees
// (CheckRights) and which are usable now (DisplayStatus, no query).
#include "projects/projectmanager.h"
#include "timing/KLEngineHooks.h"

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormFavorites.h"
#include "timing/FormInfo.h"
#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLHotkeys.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzSystemInfo.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "core/KLFuncsTexts.h"
#include "base/dzNumbers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace kl {

namespace {

// Wraps the plain C strings of the rights namespace for HasRight, so the calls below can pass the
// constants directly.
bool StatusRight(const char* R) { return HasRight(QString::fromLatin1(R)); }
// Stops at the first right the user holds, so one match is enough.
bool AnyRight(std::initializer_list<const char*> Rs)
{
    for (const char* R : Rs)
        if (StatusRight(R))
            return true;
    // An empty list ends here too and counts as no right.
    return false;
}

// The hot keys of the captions and hints.
bool Registered(const char* Name)
{
    // Uses find, so asking for an unknown name adds no entry to HotkeyResults. Such a name counts
    // as not registered.
    auto It = HotkeyResults.find(QString::fromLatin1(Name));
    return It != HotkeyResults.end() && It->second;
}

} // namespace

// ----------------------------------------------------------------- hot-key texts

QString TfrmProjectmanager::ApplyShortcutCaption(const QString& Caption, bool IsRegistered)
{
    // The marker is the two characters "#9" as written in the caption, not a tab. A caption
    // without it has no hot key and comes back unchanged.
    const int Pos = Caption.indexOf(QStringLiteral("#9"));
    if (Pos < 0)
        return Caption;
    // This test comes before the one on HotkeysInitialised, so with hot keys switched off the
    // shortcut is cut even before they are set up. A missing Configuration counts as switched off.
    const bool UseHotkeys = Configuration && Configuration->UseHotkeys;
    if (!UseHotkeys)
        return Caption.left(Pos);
    // Before the hot keys are set up the caption stays as written (as the
    // time bar's texts do, which copy some of these captions).
    if (!HotkeysInitialised)
        return Caption;
    // From here on the hot keys are set up, so an unregistered one would not work and its text is
    // cut at the marker.
    if (!IsRegistered)
        return Caption.left(Pos);
    QString S = Caption;
    // Example: "Pause#9Win+P" has Pos = 5, and replacing two characters gives "Pause", two tabs
    // and "Win+P". The next replacement then puts the configured modifier in place of "Win+".
    S.replace(Pos, 2, QStringLiteral("\t\t"));
    const QString Modifier = GetHotkeyModifierText(Configuration->HotKeyModifier) + QLatin1Char('+');
    // Works on the whole string without regard to case, so a "win+" in front of the marker would
    // be exchanged as well.
    S.replace(QStringLiteral("Win+"), Modifier, Qt::CaseInsensitive);
    return S;
}

// Runs in each full round of DisplayStatus, so a changed modifier or registration shows up without
// a restart. It must therefore give the same result when run again, which is why both loops start
// from the stored original texts and not from what they last set.
void TfrmProjectmanager::ApplyHotkeyTextsToCaptions()
{
    // Pairs each action with its key in HotkeyResults. Several actions may share one key, and an
    // action may be null here because the loop skips it.
    const std::pair<QAction*, const char*> Items[] = {
        {miShowProjektManager, "hk_pm"},      {miStatistik, "hk_statistik"},     {miZeitanzeige, "hk_zeitleiste"},
        {acAktionZeitanzeige, "hk_zeitleiste"}, {miNeueAufgabe, "hk_todo"},       {miNachtrag, "hk_nachtrag"},
        {miZuErledigen, "hk_todo_dropdown"},  {miPause, "hk_pause"},             {miZurueck, "hk_back"},
        {miAktionGeht, "hk_gohome"},          {miHistorieerfassen, "hk_history"}, {acEditCurrentTimestamp, "hk_edit_timestamp"},
        {miEditCurrentTimestamp, "hk_edit_timestamp"},
        {miShowClientsTray, "hk_clientmanager"}, {acShowClientManager, "hk_clientmanager"}, {acQuickfilter, "hk_quickfilter"},
    };
    for (const auto& [A, Key] : Items) {
        if (!A)
            continue;
        // The caption on the action may already have lost its "#9" part, so the original is taken
        // from FFormCaptions. An action without an entry there falls back to its current text, and
        // once that has been cut, its shortcut cannot come back.
        const QString Form = FFormCaptions.value(A, A->text());
        const QString Text = ApplyShortcutCaption(Form, Registered(Key));
        if (A->text() != Text)
            A->setText(Text);
    }
    // Hints keep their part in parentheses only while the hot key is there.
    const std::pair<QAction*, const char*> Hints[] = {
        {acAktionGeht, "hk_gohome"},     {acAktionStatistik, "hk_statistik"}, {acAktionZeitanzeige, "hk_zeitleiste"},
        {acAktionToDo, "hk_todo_dropdown"}, {acShowClientManager, "hk_clientmanager"}, {acShowQuickAccess, nullptr},
    };
    for (const auto& [A, Key] : Hints) {
        // The first run keeps the hint before anything is cut from it. Later runs must not
        // overwrite this copy, or the part in parentheses would be lost for good.
        if (!FFormHints.contains(A))
            FFormHints.insert(A, A->toolTip());
        const QString Form = FFormHints.value(A);
        const int Paren = Form.indexOf(QLatin1Char('('));
        // The condition groups as (key registered or no parenthesis) ? whole hint : cut hint.
        // Without a registered key "Pause (Win+P)" becomes "Pause", the trailing blank being
        // trimmed. An entry with a null key loses its parentheses in every case.
        const QString Text = (Key && Registered(Key)) || Paren < 0 ? Form : Form.left(Paren).trimmed();
        if (A->toolTip() != Text)
            A->setToolTip(Text);
    }
}

// ----------------------------------------------------------------- CheckRights

bool TfrmProjectmanager::CommandVisibleByRights(const QString& ActionName)
{
    // The names compared here are the object names of the actions, which CheckRights passes in.
    // Renaming an action without changing this text makes its command disappear.
    if (ActionName == u"acAktionStatistik")
        return AnyRight({rights::StatistikAnsehen, rights::ZeitenAndererSehen, rights::StatistikTag, rights::StatistikWoche,
                         rights::StatistikMonat, rights::StatistikJahr});
    // Three conditions must hold together: the module is active, the user has at least one of the
    // client rights, and the separate right to open the client manager is there.
    if (ActionName == u"acShowClientManager")
        return SysConfiguration.ModuleActiveClients
               && AnyRight({rights::KundeAnlegen, rights::KundenAnsehen, rights::KundeBearbeiten})
               && StatusRight(rights::KundenverwaltungOeffnen);
    // An unknown name is answered with false, so a further command needs its own branch before it
    // is asked for here.
    return false;
}

// Tells whether a command has something to run, apart from the user's rights, which
// CommandVisibleByRights answers.
bool TfrmProjectmanager::CommandGateOpen(const QString& ActionName)
{
    // Without a project list or a logged-in user both commands are closed, whatever hooks are set.
    if (!GlobalProjectList || CurrentUserNr.isEmpty())
        return false;
    // The hook is a callable that may be empty. The conversion to bool tests whether one is set
    // and does not call it.
    if (ActionName == u"acAktionStatistik")
        return bool(ShowStatistikHook);
    if (ActionName == u"acShowClientManager")
        return bool(MainWindowHooks.ShowClientManager);
    return false;
}

// Sets the visibility that follows from rights, modules and installation. DisplayStatusProjects
// later reads many of these flags with isVisible(), to set tray entries and enabled states, so
// this has to run before DisplayStatus and again when the rights change.
void TfrmProjectmanager::CheckRights()
{
    const TSysConfiguration& S = SysConfiguration;
    // The support addresses are settings of the installation; without one
    // its commands are not offered.
    FSupportURL = SupportURL();
    FSupportEMail = SupportEMail();
    acHelpSupport->setVisible(!FSupportURL.isEmpty());
    acHelpWebsite->setVisible(!FSupportURL.isEmpty());
    acHelpEmail->setVisible(!FSupportEMail.isEmpty());
    const QString Program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KLReport"));
    // The right is waived when IsU3Mode or IsPortableMode is set, but the module and the program
    // file beside the executable are required in every case.
    miKLReport->setVisible(S.ModuleActiveReporting && (StatusRight(rights::DruckvorlagenAendern) || IsU3Mode || IsPortableMode)
                           && QFileInfo::exists(Program));
    acSpaltePauschalPreis->setVisible(StatusRight(rights::PreiseSichtbar));
    acSpaltePreis->setVisible(StatusRight(rights::PreiseSichtbar));
    acSpalteDokumente->setVisible(S.ModuleActiveDMS && AnyRight({rights::DokumenteLesen, rights::DokumenteBearbeiten}));
    acSpalteAufgaben->setVisible(S.ModuleActiveTodo
                                 && AnyRight({rights::AufgabenAnsehen, rights::AufgabenBearbeiten, rights::AufgabenAnlegen}));
    // Reads the flag set just above, so it must stay below that line. Where the user may not see
    // the document column, the tree takes no dropped files either.
    vtvProjects->setAcceptDrops(acSpalteDokumente->isVisible());
    miPAB->setVisible(false);
    tbPab->setVisible(StatusRight(rights::ProjekteAllerMitarbeiter));
    // Goes through CommandVisibleByRights so that the rule for this command is written down in one
    // place.
    acAktionStatistik->setVisible(CommandVisibleByRights(acAktionStatistik->objectName()));
    acAktionVoreinstellungen->setVisible(AnyRight({rights::MitarbeiterBearbeiten, rights::KonfigurationBearbeiten}));
    acShowInvoicemanager->setVisible(S.ModuleActiveInvoice
                                     && AnyRight({rights::RechnungenAnzeigen, rights::RechnungBearbeiten})
                                     && StatusRight(rights::RechnungsverwaltungOeffnen));
    acShowDocumentmanager->setVisible(S.ModuleActiveDMS && AnyRight({rights::DokumenteLesen, rights::DokumenteBearbeiten})
                                      && StatusRight(rights::DokumentenverwaltungOeffnen));
    acClientNew->setVisible(S.ModuleActiveClients && StatusRight(rights::KundeAnlegen));
    acClientDelete->setVisible(S.ModuleActiveClients && StatusRight(rights::KundeLoeschen));
    acShowClientManager->setVisible(CommandVisibleByRights(acShowClientManager->objectName()));
    acDocumentNew->setVisible(S.ModuleActiveDMS && StatusRight(rights::DokumenteAnlegen));
    paFilterDokument->setVisible(S.ModuleActiveDMS);
    acNoteNew->setVisible(S.ModuleActiveClients && StatusRight(rights::KundennotizErstellen));
    edQuickTaskEntry->setVisible(StatusRight(rights::AufgabenAnlegen));
    // Shared by the task pane's command and the task window's command, so the two cannot disagree.
    // Seeing, editing or creating tasks is each enough.
    const bool Tasks = S.ModuleActiveTodo
                       && AnyRight({rights::AufgabenBearbeiten, rights::AufgabenAnlegen, rights::AufgabenAnsehen});
    acShowTodos->setVisible(Tasks);
    acAktionToDo->setVisible(Tasks);
    acAktionHistorie->setVisible(AnyRight({rights::HistorieBearbeiten, rights::HistorieAnlegen}));
    acShowQuickAccess->setVisible(true);
    // A submenu's entry in its parent menu is shown or hidden through menuAction(). Calling
    // setVisible(true) on the QMenu itself would pop it up.
    miProjektfavoriten->menuAction()->setVisible(Configuration && !Configuration->QuickAccessProjects.isEmpty());
    const bool LateEntry = StatusRight(rights::ZeitstempelNachtragen);
    for (QAction* A : {acProjektNachtrag, acAktivesProjektNachtrag, acNachtrag})
        A->setVisible(LateEntry);
    acAktionAufgabeNeu->setVisible(S.ModuleActiveTodo && StatusRight(rights::AufgabenAnlegen));
    // Copies the flag from the line above, so the order of the two matters.
    miNeueAufgabe->setVisible(acAktionAufgabeNeu->isVisible());
    acProjektPrint->setVisible(StatusRight(rights::ProjektlisteDrucken));
    // One of the three creation rights is enough to show the commands. Creating a main project is
    // narrowed further in DisplayStatusProjects, where acProjektNeu gets its condition.
    const bool Create = AnyRight({rights::ProjektAnlegenAllgemein, rights::ProjektAnlegenUnterprojekte,
                                  rights::ProjektAnlegenHauptprojekte});
    acProjektAnzeigen->setVisible(Create || StatusRight(rights::ProjektBearbeiten));
    acProjektNeu->setVisible(Create);
    miProjektduplizieren->setVisible(Create);
    miNeuesProjektTray->setVisible(Create);
    acProjektLoeschen->setVisible(StatusRight(rights::ProjektLoeschen));
    // Log out: with passwords, or when the login differs from the system's.
    const int UsePassword = OpenSQLFieldValue(QStringLiteral("select UsePassword from system"), QStringLiteral("UsePassword"), 0).toInt();
    QString WindowsUser;
    // Failing to read the system's user name must not stop the rights check. The name then stays
    // empty, so a user with a non-empty login still gets the logout command.
    try {
        WindowsUser = GetWindowsUserName();
    } catch (const Exception&) {
    }
    const QString Shortcut = GlobalProjectList ? GlobalProjectList->Username() : QString();
    // Case is ignored: with UsePassword 0, "abc" and "ABC" are the same login and logout is
    // hidden, while "abc" and "xyz" show it.
    acLogout->setVisible(UsePassword != 0 || Shortcut.compare(WindowsUser, Qt::CaseInsensitive) != 0);
    // Builds on the logout flag set one line above. Changing the password is additionally withheld
    // when IsU3Mode or IsPortableMode is set.
    miPasswortaendern->setVisible(acLogout->isVisible() && !IsU3Mode && !IsPortableMode);
    miKundeinFilteruebernehmen->setVisible(S.ModuleActiveClients && StatusRight(rights::KundenAnsehen));
    DisplayReports(miReports);
}

// ----------------------------------------------------------------- DisplayStatus

void TfrmProjectmanager::DisplayStatus()
{
    // Each early return below leaves all command states as the last round set them. The checks
    // come first because the steps further down use the project list and the main connection
    // without testing them again.
    TProjectList* PL = GlobalProjectList;
    if (ReallyClose || Closing || QCoreApplication::closingDown() || !PL || !MainConnection
        || (IsProgramClosing && IsProgramClosing()))
        return;
    // While standby is active or being prepared, the states stay frozen. A later call has to bring
    // them up to date.
    if (frmMainKL && frmMainKL->Messaging && (frmMainKL->Messaging->StandbyActive || frmMainKL->Messaging->StandbyPreparing))
        return;
    if (IsU3Mode && qEnvironmentVariableIsEmpty("U3_IS_DEVICE_AVAILABLE"))
        return;
    // The conditions in FWanted count for one round. Without clearing them, a command whose
    // condition is not set this time would keep the answer of an earlier round.
    FWanted.clear();
    // With nobody logged in, the steps that look at rights and selection are skipped. FWanted is
    // empty at this point, so ApplyEnabled goes by Available() alone.
    if (CurrentUserNr.isEmpty()) {
        sbPanels[0]->setText(QStringLiteral(" < kein Mitarbeiter >"));
        sbPanels[1]->clear();
        ApplyEnabled();
        SyncToolButtons();
        return;
    }
    // The check mark of miPAB is the source and the list gets a copy each round.
    // DisplayStatusPanes and ApplyColumns read the same check mark, so list, filter pane and
    // columns stay in step.
    PL->SetShowProjectsOfAllUser(miPAB->isChecked());
    ApplyHotkeyTextsToCaptions();
    // Step 4: narrow windows with captions drop three buttons.
    const bool Narrow = ToolBar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && width() < 1182;
    // The result is kept as a property on each button and takes effect in SyncToolButtons at the
    // end of the round. At a width of 1181 the three buttons go, at 1182 they stay. The names must
    // exist in ToolButtons, as the looked-up button is used directly.
    for (const char* B : {"btnGeht", "btnHelp", "btnRefresh"})
        ToolButtons.value(QString::fromLatin1(B))->setProperty("klNarrowHidden", Narrow);
    acHelpCheckUpdate->setVisible(StatusRight(rights::UpdatepruefungErlauben) || IsU3Mode || IsPortableMode);
    // An own rule is combined with the visibility of the button's action, so it can hide the
    // button but cannot show one whose action is hidden.
    ToolButtons.value(QStringLiteral("btnFavorites"))->setProperty("klOwnRule", Configuration && !Configuration->QuickAccessProjects.isEmpty());
    miBenutzerdaten->setVisible(IsSyncClientDatabase && AnyRight({rights::MitarbeiterBearbeiten, rights::MitarbeiterAnlegen}));
    acBackup->setVisible(false);
    acBackup->setEnabled(false);
    // The steps from here on pass results to each other through the visible and checked flags of
    // the actions, so their order is part of the logic.
    DisplayStatusCaptions();
    DisplayStatusPanes();
    DisplayStatusProjects();
    DisplayStatusNodeMenus();
    DisplayStatusBar();
    DisplayStatusPrint();
    ApplyColumns();
    // Has to follow all steps that set a condition, since it is the place where the conditions
    // reach the actions. SyncToolButtons comes after it because the buttons copy the finished
    // states.
    ApplyEnabled();
    SyncToolButtons();
}

void TfrmProjectmanager::ApplyEnabled()
{
    // Every command: its condition of this round (true when it has none)
    // and its handler; a command without one stays disabled.
    for (QAction* A : FActions) {
        // Both parts are needed: a command with no condition but no handler gives true && false
        // and is disabled, as is one with a handler whose condition is false.
        const bool Wanted = FWanted.value(A, true) && Available(A);
        if (A->isEnabled() != Wanted)
            A->setEnabled(Wanted);
    }
}

void TfrmProjectmanager::DisplayStatusCaptions()
{
    // The title is built up by appending, one part for each special state, and the finished text
    // also becomes the first line of the tray hint.
    QString Caption = ProgramTitle.isEmpty() ? QStringLiteral("Kelvo") : ProgramTitle;
    if (miDemodatenbankaktivieren->isChecked())
        Caption += QStringLiteral(" - DEMODATENBANK");
    // A LastSyncDateUTC of 0 or less stands for no sync so far and prints "keiner". Otherwise the
    // time is converted from UTC to local before its age is formatted.
    if (IsSyncClientDatabase)
        Caption += QStringLiteral(" - SyncClient [Letzter Abgleich: %1]")
                       .arg(LastSyncDateUTC > 0 ? FormatSyncAge(UTCToLocal(LastSyncDateUTC)) : QStringLiteral("keiner"));
    if (GlobalProjectList->ProjectMode() == TProjectMode::pmPauseIdle)
        Caption += QStringLiteral(" - Automatische Pause läuft");
    if (windowTitle() != Caption)
        setWindowTitle(Caption);
    // The tray icon's hint names the running project.
    TProject* Active = GlobalProjectList->ActiveProject();
    // A running project has precedence over one on hold, and with neither the hint is just the
    // title.
    QString Hint = Caption;
    if (Active)
        Hint += QStringLiteral("\n") + Active->FullProjectname();
    else if (TProject* Held = GlobalProjectList->ActiveProjectOnHold())
        Hint += QStringLiteral("\nPause: ") + Held->FullProjectname();
    // The test is for the existence of the time panel, not for its visibility. As long as it
    // exists, even hidden, the tray hint is left alone here.
    if (!frmTimePanel && TrayIcon->toolTip() != Hint)
        TrayIcon->setToolTip(Hint);
}

// Pane visibility combines the user's check marks with rights and modules. The check marks
// themselves are not changed, so a pane returns as the user left it once the right or module is
// back.
void TfrmProjectmanager::DisplayStatusPanes()
{
    const TSysConfiguration& S = SysConfiguration;
    paFilter->setVisible(acProjektSuchen->isChecked());
    paFilterClients->setVisible(S.ModuleActiveClients && StatusRight(rights::KundenAnsehen));
    paFilterMitarbeiter->setVisible(miPAB->isChecked());
    paFilterDokument->setVisible(S.ModuleActiveDMS && acSpalteDokumente->isChecked());
    // A filter the user cannot see must not go on restricting the list, so its text is cleared.
    // isHidden() asks for the pane's own flag, so closing just the surrounding paFilter does not
    // lose the text.
    if (paFilterDokument->isHidden() && !edFilterDokument->Searchtext().isEmpty())
        edFilterDokument->ClearText();
    paTimes->setVisible(acShowTimestamps->isChecked());
    // The check mark can outlast the right to see tasks, so the command's visibility is tested as
    // well.
    paTodos->setVisible(acShowTodos->isChecked() && acShowTodos->isVisible() && S.ModuleActiveTodo);
    paHistory->setVisible(acProjektHistory->isChecked() && StatusRight(rights::HistorieAnsehen) && S.ModuleActiveHistory);
    acProjektHistory->setVisible(StatusRight(rights::HistorieAnsehen) && S.ModuleActiveHistory);
    // The filter reset is usable while a filter is set.
    const bool Filtered = (paFilterMitarbeiter->isVisibleTo(paFilter) && !cbFilterUser->user_nr().isEmpty())
                          || (paFilterClients->isVisibleTo(paFilter) && !cbFilterClient->client_nr().isEmpty())
                          || (paFilterMainProject->isVisibleTo(paFilter) && !cbFilterProject->project_nr().isEmpty())
                          || (paFilterProjekt->isVisibleTo(paFilter) && !edFilterProjektname->Searchtext().trimmed().isEmpty())
                          || (paFilterDokument->isVisibleTo(paFilter) && !edFilterDokument->Searchtext().trimmed().isEmpty())
                          || !cbFilterProjektTyp->GUID_Nr().isEmpty() || cbFilterStatus->currentIndex() > 1;
    // isVisibleTo(paFilter) ignores whether paFilter itself is open, so a filter set in a closed
    // filter pane still counts. For the status box, index 2 and above count as a filter, while 0,
    // 1 and no selection do not.
    btnResetFilter->setEnabled(Filtered);
}

// Sets most of the conditions and flags that depend on the focused row, the selected project and
// the running one. Some lines read flags set further up, so lines cannot be moved freely.
void TfrmProjectmanager::DisplayStatusProjects()
{
    const TSysConfiguration& S = SysConfiguration;
    TProjectList* PL = GlobalProjectList;
    const TProjectRecOld* R = FocusedRec();
    // p belongs to the focused row of the tree, Sel is the selection held by the project list.
    // They come from different places and each can be null, so commands that need both test both.
    TProject* p = R ? vtvProjects->ProjectOf(R) : nullptr;
    TProject* Sel = PL->SelectedProject;
    TClient* Client = PL->SelectedClient();
    TProject* Active = PL->ActiveProject();
    // Covers the pause started by the user and the automatic one alike.
    const bool Paused = PL->ProjectMode() == TProjectMode::pmPause || PL->ProjectMode() == TProjectMode::pmPauseIdle;
    const bool ProjectNode = TProjectTree::IsProjectNode(R);
    // Is false without a selection too, so "not archived" alone does not prove that a project is
    // selected.
    const bool Archived = Sel && Sel->Archived() != 0;

    SetEnabled(miClientEdit, R && R->Nodetype == ntClient && Client
                                 && AnyRight({rights::KundeBearbeiten, rights::KundenAnsehen}));
    SetEnabled(acClientDelete, R && R->Nodetype == ntClient && Client && StatusRight(rights::KundeLoeschen));
    miRechnungschreiben->setVisible(S.ModuleActiveInvoice && S.ModuleActiveClients && StatusRight(rights::RechnungAnlegen) && Client);
    miProjektRechnungschreiben->setVisible(S.ModuleActiveInvoice && S.ModuleActiveClients && StatusRight(rights::RechnungAnlegen) && Sel);

    // Kept in a variable because the same answer drives both visibility and enabled state of the
    // menu.
    const bool StatusMenu = R && Sel && ProjectNode && StatusRight(rights::ProjektstatusAendern);
    miStatusmenu->setVisible(StatusMenu);
    SetEnabled(miStatusmenu, StatusMenu);
    // With no focused row, the command is left to users who may create main projects.
    SetEnabled(acProjektNeu, R || StatusRight(rights::ProjektAnlegenHauptprojekte));
    SetEnabled(miNeuesProjektTray, true);
    // A project with SubprojectOrder above 0 can be deleted once its row is focused. With order 0
    // the user also needs the right to create main projects.
    SetEnabled(acProjektLoeschen, ProjectNode && Sel && (Sel->SubprojectOrder > 0 || StatusRight(rights::ProjektAnlegenHauptprojekte)));
    SetEnabled(acProjektAnzeigen, R != nullptr);
    // The project must take time bookings, must not be the running one, and must be neither
    // finished nor archived. The last clause excludes the project that is on hold during a pause.
    SetEnabled(acProjektAktivieren, p && p->Timeaccount && p != Active && Sel && Sel->State() != psFinished && !Archived
                                        && !(Paused && PL->ActiveProjectOnHold() && Sel == PL->ActiveProjectOnHold()));
    // A pause counts as well, because during it the project may be on hold and Active null.
    SetEnabled(acProjektDeaktivieren, (Active && Active->State() != psFinished) || Paused);
    SetEnabled(acAktionPause, Active || Paused);
    SetEnabled(acAktionPauseIdle, Active || Paused);
    SetEnabled(acProjektNachtrag, acProjektNachtrag->isVisible());
    // Late entries go to the selected user. An empty SelectedUser_Nr or the user's own number
    // needs no further right; for somebody else's times the right to change other users'
    // timestamps is required.
    SetEnabled(acNachtrag, p && Sel && !Archived && Sel->Timeaccount && acNachtrag->isVisible()
                               && (SelectedUser_Nr.isEmpty() || SelectedUser_Nr == CurrentUserNr
                                   || StatusRight(rights::ZeitstempelAndererAendern)));
    // Besides project rows, a user row is accepted, provided it leads to a project and that
    // project takes time bookings.
    SetEnabled(acAktionAufgabeNeu, Sel && p && acAktionAufgabeNeu->isVisible() && !Archived
                                       && (ProjectNode || (R && R->Nodetype == ntUser)) && Sel->Timeaccount);
    // A selected client is enough by itself; the other clauses apply when there is none.
    SetEnabled(acDocumentNew, Client || (Sel && p && acDocumentNew->isVisible()));
    SetEnabled(acNoteNew, Client && acNoteNew->isVisible() && StatusRight(rights::KundennotizErstellen));
    SetEnabled(acProjectItemNew, Sel && !Archived && p && acProjectItemNew->isVisible());
    SetEnabled(miProjektduplizieren, Sel != nullptr);
    const bool MainSelected = Sel && Sel->IsMainproject();
    miProjektinFilterbernehmen->setVisible(MainSelected);
    SetEnabled(miProjektinFilterbernehmen, MainSelected);
    // With an empty tree there is nothing to expand or collapse.
    const bool HasNodes = vtvProjects->Model()->rowCount() > 0;
    SetEnabled(acTreeExpandAll, HasNodes);
    SetEnabled(acTreeCollapseAll, HasNodes);
    // Gives all three a default. The next line replaces it for acBackToLastProject and so has to
    // stay below the loop.
    for (QAction* A : {acAktivesProjektNachtrag, acProjektLastUsed, acBackToLastProject})
        SetEnabled(A, true);
    SetEnabled(acBackToLastProject, PL->LastActiveProject != nullptr);
    miProjektLastUsed->menuAction()->setEnabled(!miProjektLastUsed->isEmpty());
    const bool Hotkeys = !pmHotkeyProjekte->isEmpty();
    miProjektHotkeys->menuAction()->setVisible(Hotkeys);
    miProjektHotkeys->menuAction()->setEnabled(Hotkeys);
    // SyncToolButtons reads this property, so the button disappears together with the last hot-key
    // project.
    ToolButtons.value(QStringLiteral("btnHotkeys"))->setProperty("klOwnRule", Hotkeys);
    SetEnabled(acDropDownShortcuts, Hotkeys);
    acProjektZuordnung->setVisible(StatusRight(rights::MitarbeiterprojekteZuweisen));
    SetEnabled(acProjektZuordnung, acProjektZuordnung->isVisible());
    miReports->menuAction()->setEnabled(StatusRight(rights::ExterneReports)
                                        || (StatusRight(rights::StatistikDrucken) && StatusRight(rights::ZeitenAndererSehen)));
    // Checked just when a project is on hold; a pause mode without one leaves it unchecked. The
    // history commands further down read this check mark, so it must be set before them.
    acAktionPause->setChecked(Paused && PL->ActiveProjectOnHold());
    miPause->setChecked(acAktionPause->isChecked());
    acAktionZeitanzeige->setChecked(frmTimePanel && frmTimePanel->isVisible());
    miZeitanzeige->setChecked(acAktionZeitanzeige->isChecked());
    {
        // Asks for the window without assuming it exists. If there is none, the setting from the
        // configuration is shown instead, and without a configuration the command is unchecked.
        TTodoWindowIntf* W = TodoWindow();
        acAktionToDo->setChecked(W ? W->Form()->isVisible() : Configuration && Configuration->ToDoWindowVisible);
        miZuErledigen->setChecked(acAktionToDo->isChecked());
    }
    {
        // The same rule as for the task window: the real window decides, otherwise the stored
        // setting.
        TfrmFavorites* F = FavoritesWindow();
        acShowQuickAccess->setChecked(F ? F->isVisible() : Configuration && Configuration->ShowQuickAccess);
        miShowQuickAccess2->setChecked(acShowQuickAccess->isChecked());
    }
    // The hook that opens the task editor must be set too, or the entry would have nothing to
    // call.
    SetEnabled(miNeueAufgabe, acAktionAufgabeNeu->isVisible() && StatusRight(rights::AufgabenAnlegen) && bool(ShowTodoEditHook));
    miProjectItemsNewTray->setVisible(S.ModuleActiveProjectItems && StatusRight(rights::ProjektleistungAnlegen));
    acProjectItemNew->setVisible(miProjectItemsNewTray->isVisible());
    SetEnabled(miProjectItemsNewTray, Active && miProjectItemsNewTray->isVisible());
    miShowProjektManager->setChecked(isVisible());
    SetEnabled(acProjektWeiterSuchen, !sSuchen.isEmpty());
    miKundenohneProjekteanzeigen->setVisible(S.ModuleActiveClients
                                             && AnyRight({rights::KundeAnlegen, rights::KundenAnsehen, rights::KundeBearbeiten}));
    acBeendenUndWeiter->setVisible(Configuration && Configuration->ShowBeendenUndWeiterzaehlen);
    miBeendenundweiterzhlen->setVisible(acBeendenUndWeiter->isVisible());
    // The size is one of 0, 1 and 2 for small, medium and large, so one of the three commands is
    // checked at a time. Without a configuration it is the small one.
    const int Symbole = Configuration ? Configuration->Symbole : 0;
    acAktionGrosseSymbole->setChecked(Symbole == 2);
    acAktionMittlereSymbole->setChecked(Symbole == 1);
    acAktionKleineSymbole->setChecked(Symbole == 0);
    acEditCurrentTimestamp->setVisible(AnyRight({rights::ZeitstempelBearbeiten, rights::ZeitstempelKommentar}));
    SetEnabled(acEditCurrentTimestamp, Active != nullptr);
    miEditCurrentTimestamp->setVisible(acEditCurrentTimestamp->isVisible());
    const bool History = S.ModuleActiveHistory && StatusRight(rights::HistorieAnlegen);
    for (QAction* A : {acHistoryAdd, acHistorieEintragNeu, miHistorieerfassen})
        A->setVisible(History);
    // Unlike the commands below, which work on the focused row, this one belongs to the running
    // project and is off while none runs or a pause is on.
    SetEnabled(miHistorieerfassen, Active && !acAktionPause->isChecked() && StatusRight(rights::HistorieAnlegen));
    acAktionHistorie->setVisible(AnyRight({rights::HistorieAnlegen, rights::HistorieAnsehen}));
    SetEnabled(acAktionHistorie, R && !acAktionPause->isChecked());
    SetEnabled(acHistoryAdd, R && !acAktionPause->isChecked());
    acShowUserManager->setVisible(StatusRight(rights::MitarbeiterAnlegen));
    // From here the tray entries copy the visibility of their main commands. Those flags come from
    // CheckRights or from lines above, so this block has to stay behind them.
    miShowUserManagerTray->setVisible(acShowUserManager->isVisible());
    miShowClientsTray->setVisible(acShowClientManager->isVisible());
    miShowInvoiceManagerTray->setVisible(acShowInvoicemanager->isVisible());
    miShowDocumentManagerTray->setVisible(acShowDocumentmanager->isVisible());
    miStatistik->setVisible(acAktionStatistik->isVisible());
    miVoreinstellungen->setVisible(acAktionVoreinstellungen->isVisible());
    miNachtrag->setVisible(acAktivesProjektNachtrag->isVisible());
    miZuErledigen->setVisible(acAktionToDo->isVisible());
    // The monitor items.
    const auto Screens = QGuiApplication::screens();
    // Can be null when no screen is connected; the loop then finds nothing and the reset entry
    // stays hidden.
    QScreen* Primary = QGuiApplication::primaryScreen();
    bool Elsewhere = false;
    for (QWidget* W : std::initializer_list<QWidget*>{frmTimePanel, this, FavoritesWindow(),
                                                       TodoWindow() ? TodoWindow()->Form() : nullptr})
        if (W && Primary && (W->screen() != Primary || W->x() > Primary->geometry().right()))
            Elsewhere = true;
    // A window counts when it is on another screen or starts beyond the right edge. With a primary
    // screen 1920 wide at x = 0, right() is 1919, so x = 1920 counts and x = 1919 does not. Hidden
    // windows are looked at as well.
    miResetMultiMonitor->setVisible(Elsewhere);
    // Needs a panel to move, a second screen to move it to, and the app bar setting.
    miMoveTimepanelToOtherMonitor->setVisible(frmTimePanel && Screens.size() > 1 && Configuration && Configuration->UseAppbar);
}

void TfrmProjectmanager::DisplayStatusBar()
{
    TProjectList* PL = GlobalProjectList;
    // The full name is followed by the short one in parentheses, as in " Full Name (FN)". With no
    // full name the short one stands alone, so it is not shown twice.
    QString User = PL->UsernameFull();
    const QString Short = PL->Username();
    if (User.isEmpty())
        User = Short;
    else if (!IsU3Mode && !IsPortableMode)
        User += QStringLiteral(" (") + Short + QLatin1Char(')');
    User = QLatin1Char(' ') + User;
    if (CurrentUserIsAdmin || PL->UserIsAdmin())
        User += QStringLiteral(" *");
    // Width and text change together, and just when the text differs, so the bar is not laid out
    // anew in each round. The 50 pixels are added to the measured text.
    if (sbPanels[0]->text() != User) {
        sbPanels[0]->setText(User);
        sbPanels[0]->setFixedWidth(sbPanels[0]->fontMetrics().horizontalAdvance(User) + 50);
    }
    // Example: 3 main projects, 5 subprojects and 2 + 1 clients give "Projekte: 8
    // (KD=3,HP=3,TP=5)". Without clients the KD part is dropped, and without subprojects
    // "Projekte: 3" remains.
    QString Counts = QStringLiteral("Projekte:") + QStringLiteral(" %1").arg(MainProjectCount + SubProjectCount);
    if (SubProjectCount != 0) {
        const int Clients = ClientCount + ClientNoProjectsCount;
        const QString ClientPart = Clients != 0 ? QStringLiteral("KD=%1,").arg(Clients) : QString();
        Counts += QStringLiteral(" (%1HP=%2,TP=%3)").arg(ClientPart).arg(MainProjectCount).arg(SubProjectCount);
    }
    if (sbPanels[1]->text() != Counts) {
        sbPanels[1]->setText(Counts);
        sbPanels[1]->setFixedWidth(sbPanels[1]->fontMetrics().horizontalAdvance(Counts) + 12);
    }
    // Panel 2 is left out on purpose in this method: it carries the text of ShowTaskStatusText and
    // the read progress, which a status round must not wipe.
    sbPanels[3]->clear();
    // These are the same three rights sbStatusClick asks for on panel 0, so the two lists should
    // be changed together.
    sbStatus->setCursor(AnyRight({rights::MitarbeiterAnlegen, rights::MitarbeiterBearbeiten, rights::MitarbeiterAnzeigen})
                            ? Qt::PointingHandCursor
                            : Qt::ArrowCursor);
}

void TfrmProjectmanager::ApplyColumns()
{
    const TSysConfiguration& S = SysConfiguration;
    const bool Prices = StatusRight(rights::PreiseSichtbar);
    // The position in this array is the column number, so the entries must keep the order of the
    // column constants. A column added to pcCount without an entry here would be false and stay
    // hidden. One action, acSpalteStartEnde, drives two neighbouring columns.
    const bool Visible[pcCount] = {
        true,
        !miPAB->isChecked() && acSpalteSchnellzugriff->isChecked(),
        acSpaltePreis->isChecked() && Prices,
        S.ModuleActiveTodo && acSpalteAufgaben->isChecked(),
        acSpalteFortschritt->isChecked(),
        acSpalteGesamtzeit->isChecked(),
        acSpalteStartEnde->isChecked(),
        acSpalteStartEnde->isChecked(),
        acSpalteDokumente->isChecked() && S.ModuleActiveDMS,
        acSpalteStatus->isChecked(),
        acSpaltePauschalPreis->isChecked() && Prices,
        acSpalteProjektnummer->isChecked(),
        acSpalteBeschreibung->isChecked(),
        acSpalteVerantwortlicher->isChecked(),
    };
    // Columns are touched only where the state differs, since this runs in each full status round.
    for (int I = 0; I < pcCount; ++I)
        if (vtvProjects->Header()->ColumnVisible(I) != Visible[I])
            vtvProjects->Header()->SetColumnVisible(I, Visible[I]);
}

// Has to run after ApplyEnabled, because it copies the actions' states as they are now. The first
// loop collects which buttons are shown, and the second uses that for the separators.
void TfrmProjectmanager::SyncToolButtons()
{
    // A button follows its action; some have a rule of their own on top.
    QHash<QString, bool> Shown;
    for (auto It = ToolButtons.constBegin(); It != ToolButtons.constEnd(); ++It) {
        QAction* B = It.value();
        if (B->isSeparator())
            continue;
        // The link from button to command is the action's name in a property. A button whose name
        // finds no action keeps its state and counts as hidden for its separator.
        QAction* A = Action(B->property("klAction").toString());
        if (!A)
            continue;
        bool Visible = A->isVisible() && !B->property("klNarrowHidden").toBool();
        // An unset property gives an invalid variant, which means there is no own rule. That
        // differs from a rule that says false.
        const QVariant Own = B->property("klOwnRule");
        if (Own.isValid())
            Visible = Visible && Own.toBool();
        B->setVisible(Visible);
        B->setEnabled(A->isEnabled());
        if (B->isCheckable())
            B->setChecked(A->isChecked());
        // Keyed by object name, which must match the names in the separator table below.
        Shown.insert(B->objectName(), Visible);
    }
    // A separator is shown when any of its buttons is.
    struct TSeparator {
        const char* Name;
        // Room for two buttons; an unused place holds nullptr, which the loop skips.
        const char* Items[2];
    };
    static const TSeparator Separators[] = {
        {"tbsep2", {"btnGeht", nullptr}},
        {"tbsepStatistik", {"btnStatistik", "btnClientManager"}},
        {"tbsep3", {"btnShowTimestamps", "btnHistorie"}},
        {"sepRefresh", {"btnRefresh", nullptr}},
        {"tbSepClient", {"btnClientNew", "btnClientDelete"}},
        {"tbSepProject", {"btnProjektNeu", "btnLoeschen"}},
        {"tbSepTaskNew", {"btnAddTodoToolbar", nullptr}},
        {"tbPrintSplitter", {"btnPrint", nullptr}},
        {"btnVoreinstellungenSplitter", {"btnVoreinstellungen", nullptr}},
        {"tbHelpSplitter", {"btnHelp", nullptr}},
    };
    // Example: with btnStatistik hidden and btnClientManager shown, Any goes from false to true
    // and "tbsepStatistik" appears. A name that is not in Shown counts as hidden.
    for (const TSeparator& T : Separators) {
        bool Any = false;
        for (const char* I : T.Items)
            Any = Any || (I && Shown.value(QString::fromLatin1(I)));
        const char* Sep = T.Name;
        if (QAction* S = ToolButtons.value(QString::fromLatin1(Sep)))
            S->setVisible(Any);
    }
}

// ----------------------------------------------------------------- status bar

void TfrmProjectmanager::ShowTaskStatusText(const QString& Text)
{
    if (sbPanels[2]->text() != Text)
        sbPanels[2]->setText(Text);
}

// Returns the panel number from 0 to 3, or -1 for a point outside the panels or in a gap between
// them.
int TfrmProjectmanager::GetStatusPanelAt(const QPoint& ScreenPoint) const
{
    // The labels' geometry is relative to the status bar, so the screen point has to be converted
    // into the same coordinates first.
    const QPoint P = sbStatus->mapFromGlobal(ScreenPoint);
    for (int I = 0; I < 4; ++I)
        if (sbPanels[I]->isVisible() && sbPanels[I]->geometry().contains(P))
            return I;
    return -1;
}

void TfrmProjectmanager::sbStatusClick(const QPoint& ScreenPoint)
{
    // Panels 1 and 3 and the result -1 do nothing.
    switch (GetStatusPanelAt(ScreenPoint)) {
    case 0:
        // The user's own settings, as "&Mitarbeitereinstellungen" opens them.
        if ((miBenutzerdaten->isEnabled() && miBenutzerdaten->isVisible())
            || AnyRight({rights::MitarbeiterAnlegen, rights::MitarbeiterBearbeiten, rights::MitarbeiterAnzeigen})) {
            if (ShowUserEditHook && !CurrentUserNr.isEmpty())
                ShowUserEdit(this, CurrentUserNr, QString());
            // Runs after the editor call because name and rights shown in the window may depend on
            // what was changed there.
            DisplayStatus();
        }
        break;
    case 2:
        // Triggers the command instead of opening the window itself, so the click obeys the same
        // rights and module settings.
        if (acAktionToDo->isEnabled() && acAktionToDo->isVisible())
            acAktionToDo->trigger();
        break;
    default:
        break;
    }
}

bool TfrmProjectmanager::eventFilter(QObject* Watched, QEvent* Event)
{
    // The panes get the event first; if they consume it, the status bar and the base class do not
    // see it.
    if (PaneEventFilter(Watched, Event))
        return true;
    if (Watched == sbStatus) {
        // Acts on the release of the left button. The event is not consumed here and still goes on
        // to the base class.
        if (Event->type() == QEvent::MouseButtonRelease
                 && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            sbStatusClick(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// Meant to be called once: a second call would connect the timers again and run each handler twice
// per timeout.
void TfrmProjectmanager::ConnectStatusBar()
{
    sbStatus->installEventFilter(this);
    // Lets mouse events pass through the labels to the status bar, where the event filter is
    // installed. Without it clicks on a panel would go to the label first.
    for (QLabel* L : sbPanels)
        L->setAttribute(Qt::WA_TransparentForMouseEvents);
    sbStatus->setSizeGripEnabled(false);
    // Panel 2 takes the width the others leave.
    sbStatus->removeWidget(sbPanels[2]);
    // The maximum is lifted so that an earlier fixed width cannot keep the panel from growing.
    sbPanels[2]->setMinimumWidth(50);
    sbPanels[2]->setMaximumWidth(QWIDGETSIZE_MAX);
    // Index 2 puts the panel back in its old place, and the stretch of 1 lets it take the spare
    // width.
    sbStatus->insertWidget(2, sbPanels[2], 1);
    // QStatusBar hides a widget when it is removed and does not show it again on insertion, so the
    // labels are shown explicitly.
    for (QLabel* L : sbPanels)
        L->show();
    // The read progress of the side trees in panel 2.
    const auto Progress = [this](const char* Caption, int Step) {
        // Captions are captured as plain pointers and used long after this method has returned, so
        // pass string literals here. Text is just an output the call requires and is dropped.
        return [this, Caption, Step](QObject*, int Position, int MaxCount, bool&, TdzKLReadProgress State) {
            QString Text;
            ShowReadProgress(QString::fromUtf8(Caption), Position, MaxCount, Text, Step, 2, sbStatus, State);
        };
    };
    vtvTodos->OnReadProgress = Progress("Aufgaben", 10);
    vtvHistory->OnReadProgress = Progress("Historie", 100);
    vtvTimes->OnReadProgress = Progress("Zeitstempel", 10);
    connect(ActivateTimer, &QTimer::timeout, this, [this] { ActivateTimerTimer(); });
    connect(TimerShow, &QTimer::timeout, this, [this] { TimerShowTimer(); });
    connect(TimerCloseBalloon, &QTimer::timeout, this, [this] { TimerCloseBalloonTimer(); });
}

// ----------------------------------------------------------------- timers

void TfrmProjectmanager::ActivateTimerTimer()
{
    // A QTimer repeats unless told otherwise; stopping it first makes the handler run once per
    // start.
    ActivateTimer->stop();
    raise();
    activateWindow();
    vtvProjects->setFocus();
}

// Loads the window's data after it has been shown: first the saved tree settings, then the project
// tree with the stored selection, then the side panes and finally the command states.
void TfrmProjectmanager::TimerShowTimer()
{
    TimerShow->stop();
    // The timer is already stopped here, so after a run without a user it must be started again to
    // load anything.
    if (CurrentUserNr.isEmpty() || !GlobalProjectList)
        return;
    vtvTimes->ReadUserparams(QString());
    vtvHistory->ReadUserparams(QString());
    vtvTodos->ReadUserparams(QString());
    // The fallback for both values when the user has no stored selection yet.
    const QString None = NumberedGUID(0);
    const QString Section = QStringLiteral("ProjectManager");
    const QString Client = ReadUserParam(Section, QStringLiteral("selectedclient"), None).toString();
    const QString Project = ReadUserParam(Section, QStringLiteral("selectedproject"), None).toString();
    RefreshProjects(Project, true, true, Client);
    // A stored project that is gone leaves the engine without a selection.
    GlobalProjectList->SelectedProject = GlobalProjectList->FindByNr(Project);
    // Panes set to all projects are read now; the others follow the tree's selection.
    if (chkbxAlleProjekte->isChecked())
        RefreshHistory();
    if (chkbxAlleProjekteTimes->isChecked())
        RefreshTimestamps();
    if (chkbxAlleProjekteTodos->isChecked())
        RefreshTodos();
    // Comes last because the command states depend on the selection and on the rows read above.
    DisplayStatus();
}

void TfrmProjectmanager::TimerCloseBalloonTimer()
{
    TimerCloseBalloon->stop();
    // An empty balloon takes the shown one away.
    ShowTrayBalloon(QString(), 0);
}

void TfrmProjectmanager::ShowTrayBalloon(const QString& Text, int TimeoutMs)
{
    // A set hook takes over completely, including the empty text that closes a balloon, so it has
    // to handle that case itself.
    if (ProjectmanagerBalloonHook) {
        ProjectmanagerBalloonHook(Text, TimeoutMs);
        return;
    }
    // The tray icon has no call to close a message, so a blank one with a timeout of 1 ms replaces
    // it.
    if (Text.isEmpty())
        TrayIcon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
    else
        TrayIcon->showMessage(ProgramTitle.isEmpty() ? QStringLiteral("Kelvo") : ProgramTitle, Text,
                              QSystemTrayIcon::Information, TimeoutMs);
}

} // namespace kl
