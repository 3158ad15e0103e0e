/*
 * Runs the employee administration: a dialog with tabs for users, work groups, rights groups with
 * their rights, synchronisation clients and recorded times. Each tab is read from the database
 * when it is opened and again after a change, and the keys of the rows travel in the item data of
 * the trees and grids. Handlers take the key of the selected item, write by SQL, then read the
 * list again with the key to select. UpdateControls derives from the selection and the session's
 * rights what is enabled, and several handlers rely on that state as their permission check. While
 * noevents is set, filling a list does not set off the handlers that would read or write again.
 * Groups, memberships and granted rights are not deleted but marked in storniert, and the queries
 * that fill the lists leave such rows out.
 */
#include "records/FormUserManager.h"

#include "records/FormProjectsAssign.h"
#include "records/FormUserEdit.h"
#include "records/KLUserTimes.h"

#include "projects/KLProjectsHooks.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/KLEditLimits.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLLogbook.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

namespace um {
// These keys are compared by HasRight with what the session user has been granted, so they must
// stay as they are stored.
const char* const ShowUsers = "{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}";
const char* const CreateUsers = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
const char* const EditUsers = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const DeleteUsers = "{8A8496EC-D645-4C02-961E-9C3615C4435E}";
const char* const CreateWorkgroup = "{1778839B-04CF-4CD6-B60D-4472D30A922A}";
const char* const DeleteWorkgroupRight = "{29F29149-E094-42A7-8780-AAF06D842F35}";
const char* const EditWorkgroup = "{A3357743-FB09-4C23-9AE3-2BDCB95985C8}";
const char* const CreateUsergroup = "{56CD31B5-8016-41B4-9FBF-2CAC384840C7}";
const char* const DeleteUsergroupRight = "{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}";
const char* const EditUsergroup = "{E4E46CBF-D592-4A42-B63B-16E5C79C1722}";
const char* const OthersTimes = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
} // namespace um

bool UserManagerR(const char* G) { return HasRight(QString::fromLatin1(G)); }

// The values in Params belong to the question marks of the statement. The marks :now and :utcnow
// used by many callers have no entry there; they stay in the text that goes to ExecSQL.
bool Run(const QString& SQL, const QVariantList& Params = {}) { return ExecSQL(SQL, true, nullptr, nullptr, Params); }

// The statement must name its result column "anzahl", since the value is fetched by that name; 0
// is handed over as the default.
int Count(const QString& SQL, const QVariantList& Params)
{
    return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, true, nullptr, Params).toInt();
}

// The statements in one transaction: all or none.
bool RunAll(const QList<std::pair<QString, QVariantList>>& Statements)
{
    // Without a main connection nothing is attempted and the caller gets false. The first
    // statement that fails rolls back those before it, so callers may put statements that depend
    // on each other in one list and need to look only at the result.
    TADOConnection* C = MainConnection;
    if (!C)
        return false;
    C->BeginTrans();
    for (const auto& [SQL, Params] : Statements)
        if (!Run(SQL, Params)) {
            C->RollbackTrans();
            return false;
        }
    try {
        C->CommitTrans();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// Does nothing when there is no logbook, so callers need not check. They call it only after the
// database change has succeeded.
void LogChange(const QString& Text)
{
    if (Logbook)
        Logbook->AddEntry(Text, etEntryChanged);
}

QPushButton* Btn(QWidget* Owner, const char* Name, const QString& Text)
{
    auto* B = new QPushButton(Text, Owner);
    B->setObjectName(QString::fromLatin1(Name));
    return B;
}

// The common base of the grids here: whole rows, one at a time, read-only. The rights-group grid
// switches its edit triggers on again afterwards.
QTableWidget* Grid(QWidget* Owner, const char* Name, const QStringList& Headers)
{
    auto* G = new QTableWidget(Owner);
    G->setObjectName(QString::fromLatin1(Name));
    G->setColumnCount(int(Headers.size()));
    G->setHorizontalHeaderLabels(Headers);
    G->setSelectionBehavior(QAbstractItemView::SelectRows);
    G->setSelectionMode(QAbstractItemView::SingleSelection);
    G->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G->verticalHeader()->hide();
    G->horizontalHeader()->setStretchLastSection(true);
    return G;
}

// The key kept in the first cell of a grid row.
QString RowKey(const QTableWidget* G, int Row)
{
    // A row outside the grid, such as the -1 of an empty selection, gives an empty key. The
    // callers use this to ask for the neighbours Row - 1 and Row + 1 without checking the bounds
    // first.
    const QTableWidgetItem* I = Row >= 0 && Row < G->rowCount() ? G->item(Row, 0) : nullptr;
    return I ? I->data(Qt::UserRole).toString() : QString();
}

// Only the first cell carries the key, which is where RowKey looks for it. The grid takes
// ownership of the items, and the row must have been inserted before.
void SetRow(QTableWidget* G, int Row, const QString& Key, const QStringList& Texts)
{
    for (int C = 0; C < Texts.size(); ++C) {
        auto* I = new QTableWidgetItem(Texts[C]);
        if (C == 0)
            I->setData(Qt::UserRole, Key);
        G->setItem(Row, C, I);
    }
}

// Returns the first match or -1. Keys are compared without regard to case, and an empty key finds
// nothing as long as the rows carry keys.
int FindRow(const QTableWidget* G, const QString& Key)
{
    for (int Row = 0; Row < G->rowCount(); ++Row)
        if (RowKey(G, Row).compare(Key, Qt::CaseInsensitive) == 0)
            return Row;
    return -1;
}

// The position in this list is the value compared with rights.rightsgroup: "Projekt" stands at 4
// and filters by rightsgroup = 4, while 0 means no filter. A new category can therefore only be
// appended; inserting one would shift the meaning of those after it.
const char* const RightCategories[] = {"< Alle >", "Benutzer", "Projektvorlagen", "Projekttypen", "Projekt", "Statistik",
                                       "Historie", "Aufgaben", "Allgemein", "Dokumente", "Kunden", "Kundennotizen",
                                       "Rechnungen", "Projektleistungen", "Leistungskatalog", "Kundenauswahl", "Textbausteine"};

TfrmUsermanager* Shown = nullptr;

} // namespace

// Builds the pages and wires them but reads no lists for them; FillForm does that later. The order
// of the Build calls is the order of the tabs, which the help topics below depend on.
TfrmUsermanager::TfrmUsermanager(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmUsermanager"));
    setWindowTitle(QStringLiteral("Mitarbeiterverwaltung"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    pcUser = new QTabWidget(this);
    pcUser->setObjectName(QStringLiteral("pcUser"));
    BuildUsersPage();
    BuildWorkgroupsPage();
    BuildUsergroupsPage();
    BuildSyncPage();
    tsTimes = new QWidget(pcUser);
    tsTimes->setObjectName(QStringLiteral("tsTimes"));
    Times = new TUserTimesOverview(tsTimes, TUserTimesOverview::tvUserManager);
    cbReportFilterUser = new TKLPickUser(tsTimes);
    cbReportFilterUser->setObjectName(QStringLiteral("cbReportFilterUser"));
    cbReportFilterUser->setPlaceholderText(QStringLiteral("Suchen"));
    cbReportFilterUser->SetTitle(QStringLiteral("Filtern nach Mitarbeiter"));
    cbReportFilterUser->SetTitletext({QStringLiteral("Bitte wählen Sie einen Mitarbeiter aus nach dem Sie filtern möchten.")});
    // The filter has to be set before Refresh, which reads the times anew for the user picked.
    cbReportFilterUser->OnSelectionChanged = [this](QObject*) {
        Times->SetFilterUser(cbReportFilterUser->user_nr());
        Times->Refresh();
    };
    auto* TimesLayout = new QVBoxLayout(tsTimes);
    TimesLayout->addWidget(cbReportFilterUser);
    TimesLayout->addWidget(Times, 1);
    pcUser->addTab(tsTimes, QStringLiteral("Reports"));
    // Connected only after the tabs were added, because adding the first tab already changes the
    // current index. Each page is read again when it is opened, so changes made on another page
    // show up; the key passed along keeps the selection where the row still exists.
    connect(pcUser, &QTabWidget::currentChanged, this, [this] {
        if (noevents)
            return;
        QWidget* P = pcUser->currentWidget();
        if (P == tsBenutzer) {
            cbFilterWorkgroup->Reread();
            ReadUsers(SelectedUser());
        } else if (P == tsWorkgroups)
            ReadWorkgroups(workgroup_nr);
        else if (P == tsBenutzergruppen)
            ReadUsergroups(CurrentUsergroup());
        else if (P == tsSync)
            ReadSync();
        else if (P == tsTimes)
            Times->Refresh(true);
    });

    btnHelp = Btn(this, "btnHelp", QStringLiteral("Hilfe"));
    btnHelp->setEnabled(HookHelpSystem() != nullptr);
    btnOk = Btn(this, "btnOk", QStringLiteral("Schließen"));
    btnClose = Btn(this, "btnClose", QStringLiteral("Abbruch"));
    btnClose->hide();
    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        // One topic per tab, in the order in which the tabs were added. A hidden tab keeps its
        // index, so the match holds even when rights or the module setting hide some pages.
        static const char* const Topics[] = {"usermanager.htm", "workgroups.htm", "accessgroups.htm", "usermanager.htm#sync",
                                             "user_reports.htm"};
        const int I = pcUser->currentIndex();
        if (THookHelpSystem* H = HookHelpSystem(); H && I >= 0 && I < 5)
            H->HelpTopic(QString::fromLatin1(Topics[I]));
    });
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(btnHelp);
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnClose);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(pcUser, 1);
    Main->addLayout(Buttons);
    PlaceForm(this);
    RestoreFormPosition(this, QString(), false, false);
}

TfrmUsermanager::~TfrmUsermanager()
{
    // The view of the times list and the window position are stored here, in the destructor body,
    // since the child widgets still exist at this point; QWidget destroys them afterwards.
    Times->StoreView();
    SaveFormPosition(this, QString(), false);
}

// The user tree does its own reading and its new, edit and delete actions; this page supplies the
// filters and the buttons around it. The filter edits are not passed with a call: the tree fetches
// them through OnBeforeRead whenever it reads.
void TfrmUsermanager::BuildUsersPage()
{
    tsBenutzer = new QWidget(pcUser);
    tsBenutzer->setObjectName(QStringLiteral("tsBenutzer"));
    auto* Search = new QGroupBox(QStringLiteral("Suche"), tsBenutzer);
    cbFilterWorkgroup = new TdzKLSQLComboBox(Search);
    cbFilterWorkgroup->setObjectName(QStringLiteral("cbFilterWorkgroup"));
    cbFilterWorkgroup->SetSQLText(QStringLiteral("select groupname,workgroup_nr,117 as icon \r\nfrom workgroups \r\nwhere storniert is null \r\norder by ")
                                  + SQLNameOrder("groupname"));
    cbFilterWorkgroup->DisplayFieldname = QStringLiteral("groupname");
    cbFilterWorkgroup->Keyfieldname = QStringLiteral("workgroup_nr");
    cbFilterWorkgroup->EmptyText = QStringLiteral("< Alle >");
    cbFilterWorkgroup->EmptyIconIndex = 117;
    edFilterBenutzername = new QLineEdit(Search);
    edFilterBenutzername->setObjectName(QStringLiteral("edFilterBenutzername"));
    edFilterBenutzername->setToolTip(QStringLiteral("Mitarbeitersuche"));
    edFilterBenutzername->setPlaceholderText(QStringLiteral("Suche nach Nr./Name/Vorname"));
    auto* SearchRow = new QHBoxLayout(Search);
    SearchRow->addWidget(cbFilterWorkgroup);
    SearchRow->addWidget(edFilterBenutzername, 1);
    btnAddUser = Btn(tsBenutzer, "btnAddUser", QStringLiteral("Neuen Benutzer hinzufügen"));
    btnDeleteUser = Btn(tsBenutzer, "btnDeleteUser", QStringLiteral("Benutzer entfernen"));
    btnUserPrint = Btn(tsBenutzer, "btnUserPrint", QStringLiteral("Mitarbeiterliste drucken"));
    btnEditUser = Btn(tsBenutzer, "btnEditUser", QStringLiteral("Benutzer bearbeiten"));
    auto* Bar = new QHBoxLayout;
    for (QPushButton* B : {btnAddUser, btnDeleteUser, btnUserPrint, btnEditUser})
        Bar->addWidget(B);
    Bar->addStretch();
    vtvUsers = new TdzKLTreeUsersExt(tsBenutzer);
    vtvUsers->setObjectName(QStringLiteral("vtvUsers"));
    vtvUsers->SetTreeGUID(QStringLiteral("{589BED38-DED2-4FC5-AD3B-1307D93F5F7A}"));
    // The tree's own new, edit and delete actions stay on: the toolbar runs them.
    vtvUsers->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klOpAlternatingColors));
    vtvUsers->SetDisplayOptions(1u << kluoNoKLADMIN);
    sbUsers = new QStatusBar(tsBenutzer);
    sbUsers->setObjectName(QStringLiteral("sbUsers"));
    sbUsersPanel0 = new QLabel(sbUsers);
    sbUsersPanel0->setObjectName(QStringLiteral("sbUsersPanel0"));
    sbUsersPanel1 = new QLabel(sbUsers);
    sbUsersPanel1->setObjectName(QStringLiteral("sbUsersPanel1"));
    sbUsers->addWidget(sbUsersPanel0);
    sbUsers->addWidget(sbUsersPanel1);
    auto* L = new QVBoxLayout(tsBenutzer);
    L->addWidget(Search);
    L->addLayout(Bar);
    L->addWidget(vtvUsers, 1);
    L->addWidget(sbUsers);
    pcUser->addTab(tsBenutzer, QStringLiteral("Mitarbeiter"));

    // Each keystroke in the search edit restarts this half second, so the users are read once
    // after a pause in typing and not for every letter. Enter reads at once.
    TimerRefreshSearch = new QTimer(this);
    TimerRefreshSearch->setObjectName(QStringLiteral("TimerRefreshSearch"));
    TimerRefreshSearch->setInterval(500);
    TimerRefreshSearch->setSingleShot(true);
    connect(TimerRefreshSearch, &QTimer::timeout, this, [this] {
        TimerRefreshSearch->stop();
        ReadUsers(SelectedUser());
    });
    connect(edFilterBenutzername, &QLineEdit::textChanged, this, [this] {
        TimerRefreshSearch->stop();
        TimerRefreshSearch->start();
    });
    connect(edFilterBenutzername, &QLineEdit::returnPressed, this, [this] { ReadUsers(SelectedUser()); });
    cbFilterWorkgroup->OnChange = [this](TdzKLSQLComboBox*) {
        if (!noevents)
            ReadUsers(SelectedUser());
    };
    // Runs before every read of the tree and hands it the current filters. The search text is
    // either a personnel number or a name: "1042" sets FilterPersnr to 1042 and empties
    // FilterText, "Mei" does the opposite. Both are set each time, or the value of an earlier
    // search would still narrow the list.
    vtvUsers->OnBeforeRead = [this](QObject*) {
        const QString T = edFilterBenutzername->text().trimmed();
        if (!T.isEmpty() && IsNumeric(T)) {
            vtvUsers->FilterPersnr = T.toInt();
            vtvUsers->FilterText.clear();
        } else {
            vtvUsers->FilterText = T;
            vtvUsers->FilterPersnr = 0;
        }
        vtvUsers->FilterWorkgroup_Nr = cbFilterWorkgroup->GUID_Nr();
        vtvUsers->FilterState = klfsuAll;
    };
    vtvUsers->OnSelectionChanged = [this](QObject*) { UpdateControls(); };
    // Nr starts out empty and is then used as the key to select, so that the new user is the
    // selected one after the read. A cancelled action leaves the list untouched.
    connect(btnAddUser, &QPushButton::clicked, this, [this] {
        QString Nr;
        if (vtvUsers->ExecuteActionNew(Nr))
            ReadUsers(Nr);
    });
    connect(btnEditUser, &QPushButton::clicked, this, [this] {
        const QString Nr = SelectedUser();
        if (!Nr.isEmpty() && vtvUsers->ExecuteActionEdit(Nr))
            ReadUsers(Nr);
    });
    connect(btnDeleteUser, &QPushButton::clicked, this, [this] { btnDeleteUserClick(); });
    connect(btnUserPrint, &QPushButton::clicked, this, [this] { vtvUsers->Print(QString(), true); });

    pmUsers = new QMenu(vtvUsers);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    // Ties a menu entry to its action and gives it an object name. The callback is copied into the
    // connection, so it outlives this function.
    auto Item = [this](const char* Name, const QString& Text, std::function<void()> F) {
        QAction* A = pmUsers->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [F] { F(); });
        return A;
    };
    // When the session user's own settings were reset, the dialog is filled anew, because it still
    // shows the state from before. This also leads back to the first tab.
    miResetSettings = Item("miResetSettings", QStringLiteral("Benutzerspezifische Einstellungen rücksetzen"), [this] {
        if (ResetUserSettings(this, SelectedUser()) && SelectedUser() == CurrentUserNr)
            FillForm();
    });
    miCopySettings = Item("miCopySettings", QStringLiteral("Benutzereinstellungen in die Zwischenablage kopieren"),
                          [this] { QApplication::clipboard()->setText(ReadUserSettingsText(SelectedUser())); });
    miPasteSettings = Item("miPasteSettings", QStringLiteral("Benutzereinstellungen aus der Zwischenablage einfügen"),
                           [this] { PasteUserSettings(this, SelectedUser(), QApplication::clipboard()->text()); });
    miResetPassword = Item("miResetPassword", QStringLiteral("Passwort zurücksetzen"), [this] { ResetUserPasswordClick(); });
    miDeleteRunningStamp = Item("miDeleteRunningStamp", QStringLiteral("Laufenden Zeitstempel des Benutzers löschen"),
                                [this] { DeleteRunningStampClick(); });
    vtvUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    // The state is brought up to date right before the menu opens, since the entry for pasting
    // settings depends on the clipboard, which may have changed without any event in this dialog.
    connect(vtvUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateControls();
        pmUsers->popup(vtvUsers->viewport()->mapToGlobal(P));
    });
}

// Builds the tree of groups with their members. Toolbar and menu lead to the same methods, and
// these work on workgroup_nr and workgroupuser_nr, which SelectWorkgroupNode keeps in step with
// the tree.
void TfrmUsermanager::BuildWorkgroupsPage()
{
    tsWorkgroups = new QWidget(pcUser);
    tsWorkgroups->setObjectName(QStringLiteral("tsWorkgroups"));
    btnAddWorkgroup = Btn(tsWorkgroups, "btnAddWorkgroup", QStringLiteral("Neue Gruppe hinzufügen"));
    btnDeleteWorkgroup = Btn(tsWorkgroups, "btnDeleteWorkgroup", QStringLiteral("Arbeitsgruppe entfernen"));
    btnAddUserWG = Btn(tsWorkgroups, "btnAddUserWG", QStringLiteral("Benutzer zu Arbeitsgruppe hinzufügen"));
    btnDeleteUserWG = Btn(tsWorkgroups, "btnDeleteUserWG", QStringLiteral("Benutzer aus Arbeitsgruppe entfernen"));
    btnPrintWG = Btn(tsWorkgroups, "btnPrintWG", QStringLiteral("Arbeitsgruppenzuordnung drucken"));
    // Two rows, the groups' commands over their members': in one row the
    // long captions made the window wider than a small screen.
    auto* Bar = new QVBoxLayout;
    auto* GroupBar = new QHBoxLayout;
    for (QPushButton* B : {btnAddWorkgroup, btnDeleteWorkgroup, btnPrintWG})
        GroupBar->addWidget(B);
    GroupBar->addStretch();
    auto* MemberBar = new QHBoxLayout;
    for (QPushButton* B : {btnAddUserWG, btnDeleteUserWG})
        MemberBar->addWidget(B);
    MemberBar->addStretch();
    Bar->addLayout(GroupBar);
    Bar->addLayout(MemberBar);
    auto* Info = new QLabel(QStringLiteral("Über die Arbeitsgruppen können Sie Ihre Mitarbeiter in verschiedene Abteilungen bzw. Verwaltungsgruppen einteilen."), tsWorkgroups);
    Info->setObjectName(QStringLiteral("lbInfoWorkgroups"));
    Info->setWordWrap(true);
    tvWorkgroups = new QTreeWidget(tsWorkgroups);
    tvWorkgroups->setObjectName(QStringLiteral("tvWorkgroups"));
    tvWorkgroups->setHeaderHidden(true);
    tvWorkgroups->setContextMenuPolicy(Qt::CustomContextMenu);
    chkbxWorkgroupsOnlyActiveUsers = new QCheckBox(QStringLiteral("Nur Aktive Mitarbeiter anzeigen"), tsWorkgroups);
    chkbxWorkgroupsOnlyActiveUsers->setObjectName(QStringLiteral("chkbxWorkgroupsOnlyActiveUsers"));
    // Ticked before its signal is connected further down, so building the page does not read the
    // groups yet.
    chkbxWorkgroupsOnlyActiveUsers->setChecked(true);
    auto* L = new QVBoxLayout(tsWorkgroups);
    L->addLayout(Bar);
    L->addWidget(Info);
    L->addWidget(tvWorkgroups, 1);
    L->addWidget(chkbxWorkgroupsOnlyActiveUsers);
    pcUser->addTab(tsWorkgroups, QStringLiteral("Arbeitsgruppen"));

    pmWorkgroups = new QMenu(tvWorkgroups);
    pmWorkgroups->setObjectName(QStringLiteral("pmWorkgroups"));
    // Most of these entries are not kept in fields; UpdateControls finds them by object name, so a
    // name changed here has to be changed there too.
    auto Item = [this](const char* Name, const QString& Text, std::function<void()> F) {
        QAction* A = pmWorkgroups->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [F] { F(); });
        return A;
    };
    miOpenUser = Item("miOpenUser", QStringLiteral("Benutzer öffnen"), [this] { OpenWorkgroupUser(); });
    Item("miAddWorkgroup", QStringLiteral("Arbeitsgruppe hinzufügen"), [this] { AddWorkgroup(); });
    Item("miDeleteWorkgroup", QStringLiteral("Arbeitsgruppe entfernen"), [this] { DeleteWorkgroup(); });
    miRenameWorkgroup = Item("miRenameWorkgroup", QStringLiteral("Arbeitsgruppe umbenennen"), [this] { RenameWorkgroup(); });
    miWorkgroupDescription = Item("miWorkgroupDescription", QStringLiteral("Arbeitsgruppenbeschreibung ändern"),
                                  [this] { ChangeWorkgroupDescription(); });
    Item("miAddUserWG", QStringLiteral("Benutzer hinzufügen"), [this] { AddUserToWorkgroup(); });
    Item("miDeleteUserWG", QStringLiteral("Benutzer entfernen"), [this] { RemoveUserFromWorkgroup(); });
    miDefaultWorkgroup = Item("miDefaultWorkgroup", QStringLiteral("Als Standardarbeitsgruppe festlegen"), [this] { ToggleDefaultWorkgroup(); });
    miDefaultWorkgroup->setCheckable(true);
    connect(tvWorkgroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // A right click may hit another node than the current one, so the node under the mouse is
        // taken over first. On the empty area itemAt gives null, both keys are cleared, and the
        // entries that need a group or member are disabled or hidden.
        SelectWorkgroupNode(tvWorkgroups->itemAt(P));
        miOpenUser->setVisible(!workgroupuser_nr.isEmpty());
        // A member node also sets workgroup_nr, so a group node is recognised only by the empty
        // workgroupuser_nr. Being the default is a matter of the group itself, not of its members.
        const bool Group = !workgroup_nr.isEmpty() && workgroupuser_nr.isEmpty();
        miDefaultWorkgroup->setEnabled(Group);
        miDefaultWorkgroup->setChecked(Group && Count(QStringLiteral("select count(*) as anzahl from workgroups where workgroup_nr = ? and isdefault <> 0"),
                                                      {workgroup_nr}) > 0);
        UpdateControls();
        pmWorkgroups->popup(tvWorkgroups->viewport()->mapToGlobal(P));
    });
    connect(tvWorkgroups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* I) {
        if (!noevents)
            SelectWorkgroupNode(I);
    });
    connect(tvWorkgroups, &QTreeWidget::itemDoubleClicked, this, [this] { OpenWorkgroupUser(); });
    connect(btnAddWorkgroup, &QPushButton::clicked, this, [this] { AddWorkgroup(); });
    connect(btnDeleteWorkgroup, &QPushButton::clicked, this, [this] { DeleteWorkgroup(); });
    connect(btnAddUserWG, &QPushButton::clicked, this, [this] { AddUserToWorkgroup(); });
    connect(btnDeleteUserWG, &QPushButton::clicked, this, [this] { RemoveUserFromWorkgroup(); });
    connect(btnPrintWG, &QPushButton::clicked, this, [this] {
        RunStoredReport(this, QStringLiteral("KL_WORKGROUPS.fr3"), true, {}, {}, {}, {}, 0, 0, 0, 0);
    });
    connect(chkbxWorkgroupsOnlyActiveUsers, &QCheckBox::toggled, this, [this] { ReadWorkgroups(workgroup_nr); });
}

// Builds the rights groups above and two lists below: the rights the selected group has and those
// it could still get. The groups can be edited in place, while the two lists change only through
// the buttons or a double click, which moves a right to the other side.
void TfrmUsermanager::BuildUsergroupsPage()
{
    tsBenutzergruppen = new QWidget(pcUser);
    tsBenutzergruppen->setObjectName(QStringLiteral("tsBenutzergruppen"));
    auto* Info = new QLabel(QStringLiteral("Über die Rechtegruppen können Sie Mitarbeiter in verschiedene Berechtigungsgruppen unterteilen und so den Zugang zu den diversen Bedienungsmöglichkeiten des Programms zu ermöglichen oder zu verbieten."), tsBenutzergruppen);
    Info->setObjectName(QStringLiteral("lbInfoUsergroups"));
    Info->setWordWrap(true);
    btnAddGroup = Btn(tsBenutzergruppen, "btnAddGroup", QStringLiteral("Neue Gruppe hinzufügen"));
    btnDeleteGroup = Btn(tsBenutzergruppen, "btnDeleteGroup", QStringLiteral("Gruppe entfernen"));
    btnPrintUG = Btn(tsBenutzergruppen, "btnPrintUG", QStringLiteral("Rechtegruppen drucken"));
    auto* Bar = new QHBoxLayout;
    for (QPushButton* B : {btnAddGroup, btnDeleteGroup, btnPrintUG})
        Bar->addWidget(B);
    Bar->addStretch();
    dbgrUsergroups = Grid(tsBenutzergruppen, "dbgrUsergroups", {QStringLiteral("Rechtegruppe"), QStringLiteral("Beschreibung")});
    // Grid has switched editing off; here name and description can be changed in place.
    // LimitCellEditsToColumns is given the database column behind each grid column, so its pairs
    // must follow the order of the headers.
    dbgrUsergroups->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    LimitCellEditsToColumns(dbgrUsergroups, QStringLiteral("usergroups"), {{0, "groupname"}, {1, "description"}});
    dbgrUsergroups->setContextMenuPolicy(Qt::CustomContextMenu);
    paRights = new QWidget(tsBenutzergruppen);
    paRights->setObjectName(QStringLiteral("paRights"));
    cbFilterRights = new QComboBox(paRights);
    cbFilterRights->setObjectName(QStringLiteral("cbFilterRights"));
    cbFilterRights->setToolTip(QStringLiteral("Filtern nach Rechtekategorie"));
    for (const char* C : RightCategories)
        cbFilterRights->addItem(QString::fromUtf8(C));
    gbGroupRights = new QGroupBox(QStringLiteral("Gruppenrechte"), paRights);
    gbGroupRights->setObjectName(QStringLiteral("gbGroupRights"));
    dbgrRights = Grid(gbGroupRights, "dbgrRights", {QStringLiteral("Recht")});
    (new QVBoxLayout(gbGroupRights))->addWidget(dbgrRights);
    auto* Available = new QGroupBox(QStringLiteral("Verfügbare Rechte"), paRights);
    dbgrAllRights = Grid(Available, "dbgrAllRights", {QStringLiteral("Recht")});
    dbgrAllRights->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(Available))->addWidget(dbgrAllRights);
    btnAddRight = Btn(paRights, "btnAddRight", QStringLiteral("Recht hinzufügen"));
    btnDeleteRight = Btn(paRights, "btnDeleteRight", QStringLiteral("Recht entfernen"));
    btnAddAll = Btn(paRights, "btnAddAll", QStringLiteral("Alle Rechte hinzufügen"));
    btnDeleteAll = Btn(paRights, "btnDeleteAll", QStringLiteral("Alle Rechte wegnehmen"));
    auto* Middle = new QVBoxLayout;
    Middle->addStretch();
    for (QPushButton* B : {btnAddRight, btnDeleteRight, btnAddAll, btnDeleteAll})
        Middle->addWidget(B);
    Middle->addStretch();
    auto* Lists = new QHBoxLayout;
    Lists->addWidget(gbGroupRights, 1);
    Lists->addLayout(Middle);
    Lists->addWidget(Available, 1);
    auto* RightsLayout = new QVBoxLayout(paRights);
    RightsLayout->addWidget(cbFilterRights);
    RightsLayout->addLayout(Lists, 1);
    auto* Split = new QSplitter(Qt::Vertical, tsBenutzergruppen);
    Split->addWidget(dbgrUsergroups);
    Split->addWidget(paRights);
    auto* L = new QVBoxLayout(tsBenutzergruppen);
    L->addWidget(Info);
    L->addLayout(Bar);
    L->addWidget(Split, 1);
    pcUser->addTab(tsBenutzergruppen, QStringLiteral("Rechtegruppen"));

    pmUsergroups = new QMenu(dbgrUsergroups);
    pmUsergroups->setObjectName(QStringLiteral("pmUsergroups"));
    miDefaultUsergroup = pmUsergroups->addAction(QStringLiteral("Als Standardrechtegruppe festlegen"));
    miDefaultUsergroup->setObjectName(QStringLiteral("miDefaultUsergroup"));
    miDefaultUsergroup->setCheckable(true);
    connect(miDefaultUsergroup, &QAction::triggered, this, [this] { ToggleDefaultUsergroup(); });
    connect(dbgrUsergroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        const QString G = CurrentUsergroup();
        miDefaultUsergroup->setEnabled(!G.isEmpty());
        // The mark is looked up in the database each time the menu opens, not taken from the bold
        // type in the grid.
        miDefaultUsergroup->setChecked(!G.isEmpty()
                                       && Count(QStringLiteral("select count(*) as anzahl from usergroups where usergroup_nr = ? and isdefault <> 0"), {G}) > 0);
        pmUsergroups->popup(dbgrUsergroups->viewport()->mapToGlobal(P));
    });
    auto* pmAllRights = new QMenu(dbgrAllRights);
    pmAllRights->setObjectName(QStringLiteral("pmAllRights"));
    QAction* Refresh = pmAllRights->addAction(QStringLiteral("Verfügbare Rechte aktualisieren"));
    Refresh->setObjectName(QStringLiteral("miRefreshRights"));
    connect(Refresh, &QAction::triggered, this, [this] { RefreshDefaultRights(); });
    connect(dbgrAllRights, &QWidget::customContextMenuRequested, this,
            [this, pmAllRights](const QPoint& P) { pmAllRights->popup(dbgrAllRights->viewport()->mapToGlobal(P)); });

    // Moving between the cells of one row leaves the group the same, so only a change of row reads
    // the rights again.
    connect(dbgrUsergroups, &QTableWidget::currentCellChanged, this, [this](int Row, int, int Previous) {
        if (!noevents && Row != Previous) {
            ReadGroupRights();
            UpdateControls();
        }
    });
    // An edited cell is written at once (Enter or leaving the cell).
    connect(dbgrUsergroups, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* I) {
        if (noevents)
            return;
        // The key stands in the first cell of the row, so it is found for an edit in either
        // column. Column 0 is groupname and column 1 is Description; the column name is chosen
        // from these two fixed texts, while the typed text goes in as a parameter.
        const QString Key = RowKey(dbgrUsergroups, I->row());
        if (Key.isEmpty())
            return;
        Run(QStringLiteral("update usergroups set ") + (I->column() == 0 ? QStringLiteral("groupname") : QStringLiteral("Description"))
                + QStringLiteral(" = ?, lastchange = :utcnow where usergroup_nr = ?"),
            {I->text(), Key});
    });
    connect(cbFilterRights, &QComboBox::currentIndexChanged, this, [this] {
        if (!noevents)
            ReadGroupRights();
    });
    connect(btnAddGroup, &QPushButton::clicked, this, [this] {
        QString Name;
        // The length limit comes from the database column, so that a name cannot be typed longer
        // than it can be stored. Blank input counts as a cancel.
        if (InputQueryEdit(this, QStringLiteral("Neue Rechtegruppe"), QStringLiteral("Gruppenname"), Name, 250,
                           ColumnSize(QStringLiteral("usergroups"), QStringLiteral("groupname"))) && !Name.trimmed().isEmpty())
            AddUsergroup(Name);
    });
    connect(btnDeleteGroup, &QPushButton::clicked, this, [this] { DeleteUsergroup(); });
    connect(btnPrintUG, &QPushButton::clicked, this, [this] {
        RunStoredReport(this, QStringLiteral("KL_USERGROUPS.fr3"), true, {}, {}, {}, {}, 0, 0, 0, 0);
    });
    connect(btnAddRight, &QPushButton::clicked, this, [this] { AddRight(); });
    connect(btnDeleteRight, &QPushButton::clicked, this, [this] { RemoveRight(); });
    connect(btnAddAll, &QPushButton::clicked, this, [this] { AddAllRights(); });
    connect(btnDeleteAll, &QPushButton::clicked, this, [this] { RemoveAllRights(); });
    connect(dbgrAllRights, &QTableWidget::cellDoubleClicked, this, [this] { AddRight(); });
    connect(dbgrRights, &QTableWidget::cellDoubleClicked, this, [this] { RemoveRight(); });
    connect(dbgrAllRights, &QTableWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(dbgrRights, &QTableWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
}

void TfrmUsermanager::BuildSyncPage()
{
    tsSync = new QWidget(pcUser);
    tsSync->setObjectName(QStringLiteral("tsSync"));
    // ReadSync fills the columns in this order, and other code reaches them by number: 5 is the
    // e-mail address, 2 and 3 are last and first name. A new column belongs at the end, or those
    // numbers have to move with it.
    dbgrSync = Grid(tsSync, "dbgrSync", {QStringLiteral("Letzte Synchronisation"), QStringLiteral("Pers.Nr."), QStringLiteral("Nachname"),
                                         QStringLiteral("Vorname"), QStringLiteral("Benutzername"), QStringLiteral("E-Mail"),
                                         QStringLiteral("Sync-ID")});
    dbgrSync->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* Info = new QLabel(QStringLiteral("Über die Datensynchronisation können Sie Änderungen die auf verschiedenen Systemen vorgenommen wurden (z.B. Notebook und Desktop-PC) in einer gemeinsamen Datenbank abgleichen."), tsSync);
    Info->setObjectName(QStringLiteral("lbInfoSync"));
    Info->setWordWrap(true);
    auto* L = new QVBoxLayout(tsSync);
    L->addWidget(dbgrSync, 1);
    L->addWidget(Info);
    pcUser->addTab(tsSync, QStringLiteral("Synchronisation"));
    pmSync = new QMenu(dbgrSync);
    pmSync->setObjectName(QStringLiteral("pmSync"));
    miMailSyncUser = pmSync->addAction(QStringLiteral("E-Mail an Mitarbeiter senden"));
    miMailSyncUser->setObjectName(QStringLiteral("miMailSyncUser"));
    miDeactivateSync = pmSync->addAction(QStringLiteral("Synchronisation deaktivieren"));
    miDeactivateSync->setObjectName(QStringLiteral("miDeactivateSync"));
    connect(miMailSyncUser, &QAction::triggered, this, [this] {
        const int Row = dbgrSync->currentRow();
        if (Row >= 0 && dbgrSync->item(Row, 5))
            ShellOpen(QStringLiteral("mailto:") + dbgrSync->item(Row, 5)->text());
    });
    connect(miDeactivateSync, &QAction::triggered, this, [this] { DeactivateSync(); });
    connect(dbgrSync, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        const int Row = dbgrSync->currentRow();
        miMailSyncUser->setEnabled(Row >= 0 && dbgrSync->item(Row, 5) && !dbgrSync->item(Row, 5)->text().isEmpty());
        miDeactivateSync->setVisible(CurrentUserIsAdmin);
        // Offered only while the selected user still has an active pairing. The condition is the
        // same as that of the update in DeactivateSync, so the entry is not enabled when there
        // would be nothing to change.
        miDeactivateSync->setEnabled(Count(QStringLiteral("select count(*) as anzahl from syncclients where user_nr = ? and storniert is null and IsActive <> 0 "),
                                           {SelectedSyncUser()}) > 0);
        pmSync->popup(dbgrSync->viewport()->mapToGlobal(P));
    });
    connect(dbgrSync, &QTableWidget::cellDoubleClicked, this, [this] {
        // The rows carry the key of the user, not of the client, so it can be handed to the user
        // dialog directly. The right to edit users is asked for here, since the grid itself has no
        // enabled state that depends on it.
        const QString Nr = SelectedSyncUser();
        if (!Nr.isEmpty() && UserManagerR(um::EditUsers) && ShowUserEdit(this, Nr, QString()))
            ReadSync();
    });
}

void TfrmUsermanager::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Fills the form only if this has not happened yet. ShowUserManager does it before showing, so
    // this branch serves a form that is shown in another way.
    if (!FFilled)
        FillForm();
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The window is moved into the work area only when the program shows it.
    if (!Event->spontaneous())
        KeepInsideWorkAreaWhenShown(this);
}

// Puts the dialog into its starting state: first tab, no group selected, filters empty, pages
// shown according to rights and modules. All this happens under noevents, since changing the tab
// or a filter would otherwise read lists several times; the users are read once at the end, after
// the flag has been released.
void TfrmUsermanager::FillForm()
{
    noevents = true;
    // Without a configuration the hint texts are shown.
    const bool Hints = Configuration ? Configuration->UseHinweise : true;
    for (const char* N : {"lbInfoWorkgroups", "lbInfoUsergroups", "lbInfoSync"})
        if (auto* L = findChild<QLabel*>(QString::fromLatin1(N)))
            L->setVisible(Hints);
    workgroup_nr.clear();
    workgroupuser_nr.clear();
    pcUser->setCurrentIndex(0);
    // The page is shown as soon as one of the rights concerned is there; which of its commands
    // work is then decided singly in UpdateControls.
    pcUser->setTabVisible(pcUser->indexOf(tsWorkgroups), UserManagerR(um::CreateWorkgroup) || UserManagerR(um::DeleteWorkgroupRight) || UserManagerR(um::EditWorkgroup));
    pcUser->setTabVisible(pcUser->indexOf(tsBenutzergruppen),
                          UserManagerR(um::CreateUsergroup) || UserManagerR(um::DeleteUsergroupRight) || UserManagerR(um::EditUsergroup) || UserManagerR(um::CreateUsers));
    pcUser->setTabVisible(pcUser->indexOf(tsSync), SysConfiguration.ModuleActiveSync);
    pcUser->setTabVisible(pcUser->indexOf(tsTimes), UserManagerR(um::OthersTimes));
    cbFilterRights->setCurrentIndex(0);
    cbFilterWorkgroup->Open();
    cbFilterWorkgroup->SetGUID_Nr(QString());
    Times->Prepare(QString(), QString(), QString(), 0, false);
    cbReportFilterUser->setEnabled(UserManagerR(um::OthersTimes));
    // Whoever may not see the times of others gets the filter fixed to the own user. It is set in
    // both places, the picker for display and Times for the query.
    if (!UserManagerR(um::OthersTimes)) {
        cbReportFilterUser->Setuser_nr(CurrentUserNr);
        Times->SetFilterUser(CurrentUserNr);
    }
    FFilled = true;
    noevents = false;
    ReadUsers(CurrentUserNr);
}

QString TfrmUsermanager::SelectedUser() const
{
    return vtvUsers->SelectedUser_Nr();
}

// The way to refresh the user list: the tree fetches its filters through OnBeforeRead, selects
// Select_nr, and the controls then follow the new selection.
void TfrmUsermanager::ReadUsers(const QString& Select_nr)
{
    vtvUsers->Read(Select_nr);
    UpdateControls();
}

// Recomputes the state of all pages, whichever of them is visible, and asks the database for the
// login and the user counts each time. It must run after each change of selection or list, because
// handlers such as btnDeleteUserClick, DeleteWorkgroup and DeleteUsergroup check the enabled state
// of their button in place of the right itself.
void TfrmUsermanager::UpdateControls()
{
    pcUser->setTabVisible(pcUser->indexOf(tsSync), SysConfiguration.ModuleActiveSync);
    btnAddUser->setEnabled(UserManagerR(um::CreateUsers));
    const QString Sel = SelectedUser();
    // The login is read from the table to recognise the KLADMIN account, whose name is compared in
    // upper case. It can be neither deleted nor have its password reset from here.
    const QString Login = Sel.isEmpty() ? QString()
                                        : OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr = ?"), QStringLiteral("shortcut"),
                                                            QString(), false, nullptr, {Sel})
                                              .toString()
                                              .toUpper();
    const bool IsKLADMIN = Login == QLatin1String("KLADMIN");
    // Nobody can delete the own account: the selected key is compared with that of the session
    // user, without regard to case, as the same key may be written in either.
    btnDeleteUser->setEnabled(!Sel.isEmpty() && !IsKLADMIN && Sel.compare(CurrentUserNr, Qt::CaseInsensitive) != 0 && UserManagerR(um::DeleteUsers));
    btnEditUser->setEnabled(!Sel.isEmpty() && UserManagerR(um::EditUsers));
    // The menu entries that touch another user's settings, password or running time stamp need
    // more than the right to edit users: the session user must be an administrator as well.
    const bool AdminEdit = btnEditUser->isEnabled() && CurrentUserIsAdmin;
    miResetSettings->setEnabled(AdminEdit);
    miDeleteRunningStamp->setEnabled(AdminEdit);
    miResetPassword->setEnabled(AdminEdit && !IsKLADMIN);
    miCopySettings->setVisible(AdminEdit);
    miPasteSettings->setVisible(AdminEdit);
    const QString Clip = QApplication::clipboard() ? QApplication::clipboard()->text() : QString();
    // "[General]" is taken as the sign that the clipboard holds copied settings and not some other
    // text. Pasting onto the own account is not offered.
    miPasteSettings->setEnabled(Clip.contains(QLatin1String("[General]")) && Sel.compare(CurrentUserNr, Qt::CaseInsensitive) != 0);
    sbUsersPanel0->setText(Format(QStringLiteral("Vorhandene Mitarbeiter: %d"), CountUsers()));
    sbUsersPanel1->setText(Format(QStringLiteral("Aktive Mitarbeiter: %d"), CountActiveUsers()));

    // With a member selected both keys are set, so rename, description and delete are limited to
    // true group nodes. Adding a user works on either kind, because workgroup_nr names the group
    // in both cases.
    const bool GroupNode = !workgroup_nr.isEmpty() && workgroupuser_nr.isEmpty();
    btnAddWorkgroup->setEnabled(UserManagerR(um::CreateWorkgroup));
    btnDeleteWorkgroup->setEnabled(GroupNode && UserManagerR(um::DeleteWorkgroupRight));
    miRenameWorkgroup->setEnabled(GroupNode);
    miWorkgroupDescription->setEnabled(GroupNode);
    btnAddUserWG->setEnabled(!workgroup_nr.isEmpty());
    btnDeleteUserWG->setEnabled(!workgroupuser_nr.isEmpty());
    // These menu entries take over the state of the matching button, so toolbar and menu cannot
    // differ.
    for (QAction* A : pmWorkgroups->actions()) {
        const QString N = A->objectName();
        if (N == QLatin1String("miAddWorkgroup"))
            A->setEnabled(btnAddWorkgroup->isEnabled());
        else if (N == QLatin1String("miDeleteWorkgroup"))
            A->setEnabled(btnDeleteWorkgroup->isEnabled());
        else if (N == QLatin1String("miAddUserWG"))
            A->setEnabled(btnAddUserWG->isEnabled());
        else if (N == QLatin1String("miDeleteUserWG"))
            A->setEnabled(btnDeleteUserWG->isEnabled());
    }

    const bool HasGroups = dbgrUsergroups->rowCount() > 0;
    const bool EditGroups = UserManagerR(um::CreateUsergroup) || UserManagerR(um::EditUsergroup);
    btnAddGroup->setEnabled(UserManagerR(um::CreateUsergroup));
    btnDeleteGroup->setEnabled(UserManagerR(um::DeleteUsergroupRight) && HasGroups);
    paRights->setEnabled(UserManagerR(um::DeleteUsergroupRight) && HasGroups);
    // Disabling the grid also stops editing in place, which writes to the table without asking for
    // a right of its own.
    dbgrUsergroups->setEnabled(EditGroups && HasGroups);
    btnAddRight->setEnabled(EditGroups && dbgrAllRights->currentRow() >= 0);
    btnDeleteRight->setEnabled(EditGroups && dbgrRights->currentRow() >= 0);
    btnAddAll->setEnabled(EditGroups && dbgrAllRights->rowCount() > 0);
    btnDeleteAll->setEnabled(EditGroups && dbgrRights->rowCount() > 0);
}

void TfrmUsermanager::btnDeleteUserClick()
{
    if (!btnDeleteUser->isEnabled())
        return;
    const QString Nr = SelectedUser();
    // The tree's action returns true when the user was removed. Only then are the times of the
    // project list brought into line, if there is such a list, and the users read again without a
    // key, since the old selection is gone.
    if (vtvUsers->ExecuteActionDelete(Nr)) {
        if (GlobalProjectList)
            GlobalProjectList->ProjektZeitenAbgleichen(false, QString());
        ReadUsers();
    }
}

void TfrmUsermanager::ResetUserPasswordClick()
{
    if (miResetPassword->isEnabled())
        ResetUserPassword(SelectedUser());
}

void TfrmUsermanager::DeleteRunningStampClick()
{
    const QString Nr = SelectedUser();
    if (!miDeleteRunningStamp->isEnabled() || Nr.isEmpty())
        return;
    const QString Login = OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr = ?"), QStringLiteral("shortcut"), QString(),
                                            true, nullptr, {Nr})
                              .toString();
    if (!AskYesNoOwner(this, Format(QStringLiteral("Wollen Sie wirklich den aktuellen Zeitstempel des Mitarbeiters \"%s\" löschen?"), Login),
                       QStringLiteral("Zeitstempel löschen"), QString(), 0, QString()))
        return;
    // A time stamp without tilltime is one that is still running; finished times stay. It is
    // really deleted here, not marked as cancelled. The user's active project is cleared in the
    // same transaction, so that the row does not go on naming a project for which no time runs.
    RunAll({{QStringLiteral("delete from times where user_nr = ? and tilltime is null and storniert is null"), {Nr}},
            {QStringLiteral("update users set ActiveProject_Nr = null, lastchange = :utcnow where user_nr = ? "), {Nr}}});
}

// ---------------------------------------------------------------- work groups

void TfrmUsermanager::ReadWorkgroups(const QString& ASelect_nr)
{
    const QString Select_nr = ASelect_nr;   // may be workgroup_nr itself, which the clearing empties
    const bool Saved = noevents;
    noevents = true;
    tvWorkgroups->clear();
    QTreeWidgetItem* Selected = nullptr;
    auto G = OpenSQL(QStringLiteral("select * from workgroups where storniert is null order by ") + SQLNameOrder("groupname"), true);
    const QString Name = SQLConcat({QStringLiteral("lastname"), QStringLiteral("', '"), QStringLiteral("firstname")});
    for (; G && !G->Eof(); G->Next()) {
        const QString Key = G->FieldByName(QStringLiteral("workgroup_nr"))->AsString();
        auto* N = new QTreeWidgetItem(tvWorkgroups, {G->FieldByName(QStringLiteral("groupname"))->AsString()});
        // What the nodes store: UserRole holds the key of the node, +1 its kind (0 group, 1
        // member), and +2 the description for a group but the key of the group for a member.
        // SelectWorkgroupNode and ChangeWorkgroupDescription depend on this layout.
        N->setData(0, Qt::UserRole, Key);
        N->setData(0, Qt::UserRole + 1, 0);
        N->setData(0, Qt::UserRole + 2, G->FieldByName(QStringLiteral("description"))->AsString());
        QFont F = N->font(0);
        F.setBold(true);
        N->setFont(0, F);
        if (G->FieldByName(QStringLiteral("IsDefault"))->AsInteger() != 0)
            N->setForeground(0, QColor(0, 0, 128));
        if (Key == Select_nr)
            Selected = N;
        QString SQL = QStringLiteral("select u.user_nr,wu.workgroup_nr,wu.workgroupuser_nr, ") + Name
            + QStringLiteral(" as name from users u, workgroupusers wu where u.storniert is null and u.user_nr = wu.user_nr and "
                             "wu.workgroup_nr = ? and wu.storniert is null order by ")
            + SQLNameOrder("lastname") + u',' + SQLNameOrder("firstname");
        // The statement already ends in its order by, so the condition cannot simply be appended;
        // AddWhereCondition puts it in.
        if (chkbxWorkgroupsOnlyActiveUsers->isChecked())
            SQL = AddWhereCondition(SQL, QStringLiteral("active = 1"));
        auto M = OpenSQL(SQL, true, nullptr, {Key});
        for (; M && !M->Eof(); M->Next()) {
            auto* U = new QTreeWidgetItem(N, {M->FieldByName(QStringLiteral("name"))->AsString()});
            // The node of a member carries the key of the membership, not of the user. The same
            // user in two groups thus has two different keys, and removing one leaves the other
            // alone.
            const QString MKey = M->FieldByName(QStringLiteral("workgroupuser_nr"))->AsString();
            U->setData(0, Qt::UserRole, MKey);
            U->setData(0, Qt::UserRole + 1, 1);
            U->setData(0, Qt::UserRole + 2, Key);
            if (MKey == Select_nr)
                Selected = U;
        }
    }
    tvWorkgroups->expandAll();
    // The first group is taken only if no key was asked for. A key that is no longer in the list
    // leaves nothing selected, and SelectWorkgroupNode then clears both key fields.
    if (!Selected && tvWorkgroups->topLevelItemCount() > 0 && Select_nr.isEmpty())
        Selected = tvWorkgroups->topLevelItem(0);
    // Signals are still held back here, so the selection is passed on by the explicit call below,
    // once, and also when the current item is null. The former value of noevents is restored and
    // not just set to false, because a caller may have set it as well.
    tvWorkgroups->setCurrentItem(Selected);
    noevents = Saved;
    SelectWorkgroupNode(Selected);
}

// Keeps the two key fields in step with the tree: no node clears both, a group sets workgroup_nr
// alone, a member sets both. The group commands tell the cases apart by whether workgroupuser_nr
// is empty.
void TfrmUsermanager::SelectWorkgroupNode(QTreeWidgetItem* Item)
{
    if (!Item) {
        workgroup_nr.clear();
        workgroupuser_nr.clear();
    } else if (Item->data(0, Qt::UserRole + 1).toInt() == 1) {
        workgroup_nr = Item->data(0, Qt::UserRole + 2).toString();
        workgroupuser_nr = Item->data(0, Qt::UserRole).toString();
    } else {
        workgroup_nr = Item->data(0, Qt::UserRole).toString();
        workgroupuser_nr.clear();
    }
    // When the call comes from the context menu, the node may not be the current one yet. Making
    // it current would send currentItemChanged and call this method again, hence noevents around
    // it.
    if (Item && tvWorkgroups->currentItem() != Item) {
        const bool Saved = noevents;
        noevents = true;
        tvWorkgroups->setCurrentItem(Item);
        noevents = Saved;
    }
    UpdateControls();
}

void TfrmUsermanager::AddWorkgroup()
{
    if (!UserManagerR(um::CreateWorkgroup))
        return;
    QString Name;
    if (!InputQueryEdit(this, QStringLiteral("Neue Arbeitsgruppe"), QStringLiteral("Gruppenname"), Name, 250,
                        ColumnSize(QStringLiteral("workgroups"), QStringLiteral("groupname"))) || Name.trimmed().isEmpty())
        return;
    // The key is made here and not by the database, so the new group can be selected right after
    // the insert without a further query.
    const QString Key = NewGUIDString();
    if (!Run(QStringLiteral("insert into workgroups (workgroup_nr, groupname, lastchange) values (?, ?, :utcnow)"), {Key, Name}))
        return;
    workgroup_nr = Key;
    ReadWorkgroups(Key);
    tvWorkgroups->setFocus();
}

void TfrmUsermanager::DeleteWorkgroup()
{
    QTreeWidgetItem* I = tvWorkgroups->currentItem();
    if (!I || !btnDeleteWorkgroup->isEnabled()
        || !AskYesNo(Format(QStringLiteral("Arbeitsgruppe \"%s\" wirklich löschen?"), I->text(0)), QStringLiteral("Arbeitsgruppe löschen")))
        return;
    // Only the group is marked as cancelled; its membership rows are not touched, and they
    // disappear from the tree because members are read only for groups that are listed. Reading
    // without a key selects the first remaining group.
    if (Run(QStringLiteral("update workgroups set lastchange = :utcnow, storniert = :now where workgroup_nr = ?"), {workgroup_nr}))
        ReadWorkgroups();
}

void TfrmUsermanager::AddUserToWorkgroup()
{
    if (workgroup_nr.isEmpty())
        return;
    // The picker fills Keys with a list separated by semicolons, in which a key may stand in
    // quotation marks. The tokens are counted from 1; the quotation marks are removed and whatever
    // is not a GUID is skipped.
    QString Keys;
    if (!ShowUserPicker(this, Keys, QString(), false, QString(),
                        {QStringLiteral("Bitte wählen Sie den Mitarbeiter den Sie der Arbeitsgruppe hinzufügen wollen.")},
                        QStringLiteral("Mitarbeiter auswählen"), QString(), QString()))
        return;
    const int N = CountTokens(Keys, QLatin1Char(';'));
    for (int I = 1; I <= N; ++I) {
        const QString Key = TokenAt(Keys, I, QLatin1Char(';')).remove(u'"').trimmed();
        if (Key.isEmpty() || !IsGUID(Key))
            continue;
        // A user who is already an active member is left out, so picking the same person twice
        // makes no second row. Cancelled memberships do not count here, so somebody removed
        // earlier gets a new row and the old one stays as it was.
        if (Count(QStringLiteral("select count(*) as anzahl from workgroupusers where workgroup_nr = ? and user_nr = ? and storniert is null"),
                  {workgroup_nr, Key}) == 0)
            Run(QStringLiteral("insert into workgroupusers (workgroupuser_nr,user_nr,workgroup_nr,lastchange) values(?,?,?,:utcnow)"),
                {NewGUIDString(), Key, workgroup_nr});
    }
    ReadWorkgroups(workgroup_nr);
}

void TfrmUsermanager::RemoveUserFromWorkgroup()
{
    QTreeWidgetItem* I = tvWorkgroups->currentItem();
    if (!I || workgroupuser_nr.isEmpty()
        || !AskYesNo(Format(QStringLiteral("Mitarbeiter \"%s\" wirklich aus der Arbeitsgruppe entfernen?"), I->text(0)),
                     QStringLiteral("Benutzer löschen")))
        return;
    // The key of the group is handed on, not that of the membership, which no longer appears after
    // the removal; the group node is thus selected afterwards.
    const QString Group = workgroup_nr;
    if (Run(QStringLiteral("update workgroupusers set storniert = :now, lastchange = :utcnow where workgroupuser_nr = ?"), {workgroupuser_nr}))
        ReadWorkgroups(Group);
}

void TfrmUsermanager::RenameWorkgroup()
{
    QTreeWidgetItem* I = tvWorkgroups->currentItem();
    if (!I || workgroup_nr.isEmpty() || !workgroupuser_nr.isEmpty())
        return;
    // Only the text of the node is replaced after a successful update; the tree is not read again,
    // so the group keeps its place until the next read sorts it by the new name.
    QString Text = I->text(0);
    if (InputQueryEdit(this, QStringLiteral("Arbeitsgruppe umbenennen"), QStringLiteral("Name"), Text, 250,
                       ColumnSize(QStringLiteral("workgroups"), QStringLiteral("groupname")))
        && Run(QStringLiteral("update workgroups set groupname = ?, lastchange = :utcnow where workgroup_nr = ?"), {Text, workgroup_nr}))
        I->setText(0, Text);
}

void TfrmUsermanager::ChangeWorkgroupDescription()
{
    QTreeWidgetItem* I = tvWorkgroups->currentItem();
    if (!I || workgroup_nr.isEmpty() || !workgroupuser_nr.isEmpty())
        return;
    // The description is not visible in the tree, so the copy kept in the node is both the
    // starting text and what must be updated after saving; otherwise a second call would offer the
    // old text.
    QString Text = I->data(0, Qt::UserRole + 2).toString();
    if (InputQueryEdit(this, QStringLiteral("Beschreibung ändern"), QStringLiteral("Name"), Text, 250,
                       ColumnSize(QStringLiteral("workgroups"), QStringLiteral("description")))
        && Run(QStringLiteral("update workgroups set description = ?, lastchange = :utcnow where workgroup_nr = ?"), {Text, workgroup_nr}))
        I->setData(0, Qt::UserRole + 2, Text);
}

void TfrmUsermanager::ToggleDefaultWorkgroup()
{
    QTreeWidgetItem* I = tvWorkgroups->currentItem();
    if (!I || workgroup_nr.isEmpty() || !workgroupuser_nr.isEmpty())
        return;
    // The current state comes from the database, not from the check mark, which Qt has already
    // flipped when the triggered signal arrives. Setting the default asks first; taking it away
    // does not, and then there may be no default group at all.
    const bool IsDefault = Count(QStringLiteral("select count(*) as anzahl from workgroups where workgroup_nr = ? and isdefault <> 0"), {workgroup_nr}) > 0;
    if (!IsDefault) {
        if (!AskYesNo(Format(QStringLiteral("Wollen Sie wirklich die Arbeitsgruppe\r\n\r\n\"%s\"\r\n\r\nals Standardgruppe für alle zukünftig erfassten Mitarbeiter festlegen?"),
                             I->text(0)),
                      QStringLiteral("Standardarbeitsgruppe festlegen")))
            return;
        // At most one default group: the others lose the flag in the same transaction.
        RunAll({{QStringLiteral("update workgroups set isdefault = 0, lastchange = :utcnow where isdefault <> 0"), {}},
                {QStringLiteral("update workgroups set isdefault = 1, lastchange = :utcnow where workgroup_nr = ?"), {workgroup_nr}}});
    } else
        Run(QStringLiteral("update workgroups set isdefault = 0, lastchange = :utcnow where workgroup_nr = ?"), {workgroup_nr});
    // Read again in each case that got this far, so that the blue colour of the default group
    // moves to the right node.
    ReadWorkgroups(workgroup_nr);
}

// Also called by a double click on any node. On a group workgroupuser_nr is empty and nothing
// happens beyond what the tree does itself. The membership key is first turned into the key of the
// user, which the dialog needs.
void TfrmUsermanager::OpenWorkgroupUser()
{
    if (workgroupuser_nr.isEmpty() || !UserManagerR(um::EditUsers))
        return;
    const QString Nr = OpenSQLFieldValue(QStringLiteral("select user_nr from workgroupusers where workgroupuser_nr = ? "), QStringLiteral("user_nr"),
                                         QString(), true, nullptr, {workgroupuser_nr})
                           .toString();
    if (!Nr.isEmpty() && ShowUserEdit(this, Nr, QString()))
        ReadUsers(Nr);
}

// ---------------------------------------------------------------- rights groups

QString TfrmUsermanager::CurrentUsergroup() const
{
    return RowKey(dbgrUsergroups, dbgrUsergroups->currentRow());
}

// Fills the grid of groups and then the lists of rights that depend on it. The signals are held
// back while rows come and go, so ReadGroupRights is called once at the end and not for each
// change of the current cell.
void TfrmUsermanager::ReadUsergroups(const QString& Select_nr)
{
    const bool Saved = noevents;
    noevents = true;
    dbgrUsergroups->setRowCount(0);
    auto D = OpenSQL(QStringLiteral("select * from usergroups where storniert is null order by ") + SQLNameOrder("groupname"), true);
    for (; D && !D->Eof(); D->Next()) {
        const int Row = dbgrUsergroups->rowCount();
        dbgrUsergroups->insertRow(Row);
        SetRow(dbgrUsergroups, Row, D->FieldByName(QStringLiteral("usergroup_nr"))->AsString(),
               {D->FieldByName(QStringLiteral("groupname"))->AsString(), D->FieldByName(QStringLiteral("Description"))->AsString()});
        // The default group is shown bold and dark blue in both columns. Changing an item's font
        // or colour also counts as itemChanged, so this has to happen while noevents is still set.
        if (D->FieldByName(QStringLiteral("IsDefault"))->AsInteger() != 0)
            for (int C = 0; C < 2; ++C) {
                QTableWidgetItem* I = dbgrUsergroups->item(Row, C);
                QFont F = I->font();
                F.setBold(true);
                I->setFont(F);
                I->setForeground(QColor(0, 0, 128));
            }
    }
    // If the wanted group is not found, the first row is taken, and -1 if the grid is empty.
    // CurrentUsergroup then gives an empty key and both lists of rights stay empty.
    const int Row = FindRow(dbgrUsergroups, Select_nr);
    dbgrUsergroups->setCurrentCell(Row >= 0 ? Row : (dbgrUsergroups->rowCount() > 0 ? 0 : -1), 0);
    noevents = Saved;
    ReadGroupRights();
    UpdateControls();
}

// Reads both lists for the current group and the chosen category. A right appears on exactly one
// side by the way the queries are built: available is what has no uncancelled row in
// usergrouprights for this group. Callers that want a certain row selected afterwards make it
// current beforehand, as its key is remembered here.
void TfrmUsermanager::ReadGroupRights()
{
    const QString Group = CurrentUsergroup();
    // Both keys must be taken before the rows are removed; after that there is no current row to
    // ask.
    const QString Remembered = RowKey(dbgrAllRights, dbgrAllRights->currentRow());
    const QString RememberedOwn = RowKey(dbgrRights, dbgrRights->currentRow());
    dbgrRights->setRowCount(0);
    dbgrAllRights->setRowCount(0);
    if (Group.isEmpty()) {
        UpdateControls();
        return;
    }
    gbGroupRights->setTitle(Format(QStringLiteral("Gruppenrechte für \"%s\""), dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()));
    const int Category = cbFilterRights->currentIndex();
    // The order of the values follows the question marks: the group comes first in both statements
    // and the category is added at the end, as Filter is appended behind the other conditions.
    // With category 4, Params is the group key followed by 4.
    QVariantList Params{Group};
    QString Filter;
    if (Category > 0) {
        Filter = QStringLiteral(" and rightsgroup = ?");
        Params << Category;
    }
    // The two lists have different keys: available rights carry right_nr, which an insert needs,
    // while the rights of the group carry usergroupright_nr, which names the row to cancel. The
    // right itself is kept in UserRole + 1 in both.
    auto Fill = [](QTableWidget* G, TADODataSet* D, const QString& KeyField) {
        for (; D && !D->Eof(); D->Next()) {
            const int Row = G->rowCount();
            G->insertRow(Row);
            SetRow(G, Row, D->FieldByName(KeyField)->AsString(), {D->FieldByName(QStringLiteral("rightname"))->AsString()});
            G->item(Row, 0)->setData(Qt::UserRole + 1, D->FieldByName(QStringLiteral("right_nr"))->AsString());
        }
    };
    auto Available = OpenSQL(QStringLiteral("select * from rights where (rightsgroup <> 2) and storniert is null and not right_nr in "
                                            "(select right_nr from usergrouprights where storniert is null and usergroup_nr = ?)")
                                 + Filter + QStringLiteral(" order by ") + SQLNameOrder("rightname"),
                             true, nullptr, Params);
    Fill(dbgrAllRights, Available.get(), QStringLiteral("right_nr"));
    // The second statement joins two tables, so the filter text, written without a table name for
    // the first one, gets the alias r put in front of its column.
    auto Own = OpenSQL(QStringLiteral("select usergrouprights.lastchange, usergrouprights.right_nr,usergrouprights.usergroup_nr,"
                                      "usergrouprights.usergroupright_nr,r.rightname,r.rightsgroup from usergrouprights, rights r "
                                      "where (r.rightsgroup <> 2) and usergroup_nr = ? and usergrouprights.right_nr = r.right_nr and "
                                      "r.storniert is null and usergrouprights.storniert is null")
                           + QString(Filter).replace(QStringLiteral("rightsgroup"), QStringLiteral("r.rightsgroup"))
                           + QStringLiteral(" order by ") + SQLNameOrder("rightname"),
                       true, nullptr, Params);
    Fill(dbgrRights, Own.get(), QStringLiteral("usergroupright_nr"));
    if (const int Row = FindRow(dbgrAllRights, Remembered); Row >= 0)
        dbgrAllRights->setCurrentCell(Row, 0);
    if (const int Row = FindRow(dbgrRights, RememberedOwn); Row >= 0)
        dbgrRights->setCurrentCell(Row, 0);
    UpdateControls();
}

void TfrmUsermanager::AddUsergroup(const QString& Name)
{
    if (!UserManagerR(um::CreateUsergroup))
        return;
    const QString Key = NewGUIDString();
    if (Run(QStringLiteral("insert into usergroups (usergroup_nr, groupname, lastchange) values (?, ?, :utcnow)"), {Key, Name}))
        ReadUsergroups(Key);
}

void TfrmUsermanager::DeleteUsergroup()
{
    const QString Group = CurrentUsergroup();
    if (Group.isEmpty() || !btnDeleteGroup->isEnabled())
        return;
    // The name is kept now, because both the question and the later logbook entry need it and the
    // row is gone by then.
    const QString Name = dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text();
    if (!AskYesNo(Format(QStringLiteral("Wollen Sie wirklich die Rechtegruppe \"%s\" löschen?"), Name), QStringLiteral("Benutzergruppe löschen")))
        return;
    // Every user linked by a membership row, also a cancelled one.
    auto D = OpenSQL(QStringLiteral("SELECT ") + SQLConcat({QStringLiteral("firstname"), QStringLiteral("' '"), QStringLiteral("Lastname")})
                         + QStringLiteral(" as name  FROM users where storniert is null and user_nr in (select user_nr from userusergroups where usergroup_nr = ?)"),
                     true, nullptr, {Group});
    // The users still linked are listed with running numbers, and the second question comes up
    // only if there is at least one. Both questions precede any writing, so a no at either leaves
    // the group as it was.
    QString Lines;
    int N = 0;
    for (; D && !D->Eof(); D->Next())
        Lines += QString::number(++N) + QStringLiteral(". ") + D->FieldByName(QStringLiteral("name"))->AsString() + QStringLiteral("\r\n");
    if (N > 0
        && !AskYesNo(Format(QStringLiteral("Es sind noch folgende Benutzer mit dieser Rechtegruppe verbunden:\r\n\r\n%s\r\nWollen Sie die Rechtegruppe trotzdem löschen?"), Lines),
                     QStringLiteral("Benutzer in Rechtegruppe")))
        return;
    const int Row = dbgrUsergroups->currentRow();
    // The neighbour to select afterwards is found before the row goes: the one below, else the one
    // above. With rows 0 to 2 and row 2 deleted, row 3 gives an empty key and row 1 is taken. For
    // the last remaining group both are empty.
    const QString Next = RowKey(dbgrUsergroups, Row + 1).isEmpty() ? RowKey(dbgrUsergroups, Row - 1) : RowKey(dbgrUsergroups, Row + 1);
    // Memberships, the group and its rights are cancelled together, so no active membership can be
    // left pointing at a cancelled group. If one statement fails, nothing is changed and neither
    // log entry nor reading follows.
    if (!RunAll({{QStringLiteral("update userusergroups set storniert = :now, lastchange = :utcnow where usergroup_nr = ? and storniert is null"), {Group}},
                 {QStringLiteral("update usergroups set lastchange = :utcnow, storniert = :now where usergroup_nr = ?"), {Group}},
                 {QStringLiteral("update usergrouprights set storniert = :now, lastchange = :utcnow where usergroup_nr = ? and storniert is null"), {Group}}}))
        return;
    LogChange(Format(QStringLiteral("Rechtegruppe \"%s\" wurde gelöscht"), Name));
    ReadUsergroups(Next);
}

void TfrmUsermanager::AddRight()
{
    const QString Group = CurrentUsergroup();
    const int Row = dbgrAllRights->currentRow();
    if (Group.isEmpty() || Row < 0 || !(UserManagerR(um::CreateUsergroup) || UserManagerR(um::EditUsergroup)))
        return;
    const QString Right = RowKey(dbgrAllRights, Row);
    // The right below is noted so that pressing the button repeatedly walks down the list. At the
    // last row the key is empty and the selection is not moved.
    const QString Next = RowKey(dbgrAllRights, Row + 1);
    if (!Run(QStringLiteral("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr, lastchange) values (?, ?, ?, :utcnow)"),
             {NewGUIDString(), Group, Right}))
        return;
    // The texts for the log are taken from the grids before they are read again, while Row still
    // points at the right that was added.
    LogChange(Format(QStringLiteral("Recht \"%s\" der Rechtegruppe \"%s\" hinzugefügt"), dbgrAllRights->item(Row, 0)->text(),
                     dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()));
    // Making the next right current here is what selects it later: ReadGroupRights remembers the
    // key of the current row and looks it up again in the fresh list.
    if (const int N = FindRow(dbgrAllRights, Next); N >= 0)
        dbgrAllRights->setCurrentCell(N, 0);
    ReadGroupRights();
}

void TfrmUsermanager::RemoveRight()
{
    const int Row = dbgrRights->currentRow();
    if (CurrentUsergroup().isEmpty() || Row < 0 || !(UserManagerR(um::CreateUsergroup) || UserManagerR(um::EditUsergroup)))
        return;
    // This is the key of the grant, not of the right. The row is marked as cancelled, so the right
    // returns to the available list, and adding it again makes a new row.
    const QString Key = RowKey(dbgrRights, Row);
    const QString Next = RowKey(dbgrRights, Row + 1);
    if (!Run(QStringLiteral("update usergrouprights set storniert = :now, lastchange = :utcnow where usergroupright_nr = ? "), {Key}))
        return;
    LogChange(Format(QStringLiteral("Recht \"%s\" aus der Rechtegruppe \"%s\" entfernt"), dbgrRights->item(Row, 0)->text(),
                     dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()));
    // As in AddRight, the row below is made current before the read, so that the selection lands
    // there and rights can be removed one after the other.
    if (const int N = FindRow(dbgrRights, Next); N >= 0)
        dbgrRights->setCurrentCell(N, 0);
    ReadGroupRights();
}

void TfrmUsermanager::AddAllRights()
{
    const QString Group = CurrentUsergroup();
    if (Group.isEmpty() || dbgrAllRights->rowCount() == 0 || !(UserManagerR(um::CreateUsergroup) || UserManagerR(um::EditUsergroup))
        || !AskYesNo(QStringLiteral("Wollen Sie wirklich alle Rechte hinzufügen?"), QStringLiteral("Rechte hinzufügen")))
        return;
    // Only what the category filter shows.
    QList<std::pair<QString, QVariantList>> Statements;
    // One insert for each row shown, run in one transaction: either all of these rights are added
    // or none. The logbook gets a single entry with their number, and the lists are read again in
    // either case.
    for (int Row = 0; Row < dbgrAllRights->rowCount(); ++Row)
        Statements.append({QStringLiteral("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr, lastchange) values (?, ?, ?, :utcnow)"),
                           {NewGUIDString(), Group, RowKey(dbgrAllRights, Row)}});
    if (RunAll(Statements))
        LogChange(Format(QStringLiteral("%d Rechte der Rechtegruppe \"%s\" hinzugefügt"), int(Statements.size()),
                         dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()));
    ReadGroupRights();
}

void TfrmUsermanager::RemoveAllRights()
{
    const QString Group = CurrentUsergroup();
    if (Group.isEmpty() || !(UserManagerR(um::CreateUsergroup) || UserManagerR(um::EditUsergroup))
        || !AskYesNo(QStringLiteral("Wollen Sie wirklich alle Rechte aus der Rechtegruppe entfernen?"), QStringLiteral("Rechte entfernen")))
        return;
    // One statement takes away everything the group has. It names only the group, so rights
    // outside the category shown are cancelled too, whereas AddAllRights goes by the rows on
    // display.
    if (Run(QStringLiteral("update usergrouprights set storniert = :now, lastchange = :utcnow where usergroup_nr = ? and storniert is null"), {Group}))
        LogChange(Format(QStringLiteral("Alle Rechte aus der Rechtegruppe \"%s\" entfernt"), dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()));
    ReadGroupRights();
}

void TfrmUsermanager::ToggleDefaultUsergroup()
{
    const QString Group = CurrentUsergroup();
    if (Group.isEmpty())
        return;
    const bool IsDefault = Count(QStringLiteral("select count(*) as anzahl from usergroups where usergroup_nr = ? and isdefault <> 0"), {Group}) > 0;
    if (!IsDefault) {
        if (!AskYesNo(Format(QStringLiteral("Wollen Sie wirklich die Rechtegruppe\r\n\r\n\"%s\"\r\n\r\nals Standardgruppe für alle zukünftig erfassten Mitarbeiter festlegen?"),
                             dbgrUsergroups->item(dbgrUsergroups->currentRow(), 0)->text()),
                      QStringLiteral("Standardrechtegruppe festlegen")))
            return;
        // The flag is first taken from whichever group has it and then given to this one, in that
        // order and in one transaction. Reversed, the first statement would clear the new default
        // as well.
        RunAll({{QStringLiteral("update usergroups set isdefault = 0, lastchange = :utcnow where isdefault <> 0"), {}},
                {QStringLiteral("update usergroups set isdefault = 1, lastchange = :utcnow where usergroup_nr = ?"), {Group}}});
    } else
        Run(QStringLiteral("update usergroups set isdefault = 0, lastchange = :utcnow where usergroup_nr = ?"), {Group});
    ReadUsergroups(Group);
}

void TfrmUsermanager::RefreshDefaultRights()
{
    // The lists are read again only if InsertDefaultRights reports true; the rights already
    // granted to the group are not changed here.
    if (InsertDefaultRights())
        ReadGroupRights();
}

// ---------------------------------------------------------------- synchronisation

QString TfrmUsermanager::SelectedSyncUser() const
{
    return RowKey(dbgrSync, dbgrSync->currentRow());
}

// Lists the active pairings of users that are not cancelled. A user with two active clients
// appears in two rows with the same user key, and the selection then returns to the first of them.
void TfrmUsermanager::ReadSync()
{
    const QString Keep = SelectedSyncUser();
    dbgrSync->setRowCount(0);
    auto D = OpenSQL(QStringLiteral("select u.*,sc.LastSyncDate,sc.syncclient_nr \r\nfrom users u,syncclients sc \r\nwhere u.storniert is null \r\n"
                                    "and sc.user_nr = u.user_nr\r\nand sc.IsActive <> 0\r\nand sc.storniert is null\r\norder by ")
                         + SQLNameOrder("Lastname") + QStringLiteral(", ") + SQLNameOrder("Firstname"),
                     true);
    for (; D && !D->Eof(); D->Next()) {
        const int Row = dbgrSync->rowCount();
        dbgrSync->insertRow(Row);
        TField* Last = D->FieldByName(QStringLiteral("LastSyncDate"));
        // The order of the texts must match the headers set in BuildSyncPage. A client that has
        // never synchronised has a null date, which is shown as an empty cell and not converted.
        SetRow(dbgrSync, Row, D->FieldByName(QStringLiteral("user_nr"))->AsString(),
               {Last->IsNull() ? QString() : DateTimeToStr(Last->AsDateTime()), D->FieldByName(QStringLiteral("persnr"))->AsString(),
                D->FieldByName(QStringLiteral("Lastname"))->AsString(), D->FieldByName(QStringLiteral("Firstname"))->AsString(),
                D->FieldByName(QStringLiteral("shortcut"))->AsString(), D->FieldByName(QStringLiteral("email"))->AsString(),
                D->FieldByName(QStringLiteral("syncclient_nr"))->AsString()});
    }
    // Falls back to the first row when the former user is no longer listed, for instance after a
    // deactivation.
    if (const int Row = FindRow(dbgrSync, Keep); Row >= 0)
        dbgrSync->setCurrentCell(Row, 0);
    else if (dbgrSync->rowCount() > 0)
        dbgrSync->setCurrentCell(0, 0);
}

void TfrmUsermanager::DeactivateSync()
{
    const QString Nr = SelectedSyncUser();
    const int Row = dbgrSync->currentRow();
    if (Nr.isEmpty() || !CurrentUserIsAdmin)
        return;
    // First name from column 3, then last name from column 2. The check above has made sure of a
    // valid row, because an empty selection gives an empty key.
    const QString Name = dbgrSync->item(Row, 3)->text() + u' ' + dbgrSync->item(Row, 2)->text();
    if (!AskYesNoIcon(Format(QStringLiteral("Wollen Sie wirklich die Synchronisation für Mitarbeiter \"%s\" deaktivieren?"), Name),
                      QStringLiteral("Synchronisation"), QStringLiteral("{356C332E-4503-4DE1-BE5E-AC294D69B919}"), 1, QString(), this))
        return;
    // The update goes by the user, so all active pairings of that user are switched off at once,
    // even if only one row was selected. The rows themselves remain, and ticking the box in the
    // user dialog can activate one of them again.
    if (Run(QStringLiteral("update syncclients set IsActive = 0 where user_nr = ? and storniert is null and IsActive <> 0 "), {Nr}))
        ShowInfoIcon(Format(QStringLiteral("Die Datensynchronisation für Mitarbeiter \"%s\" wurde deaktiviert"), Name), QStringLiteral("Synchronisation"),
                     QString(), QStringLiteral("icoDeactivate"), this);
    ReadSync();
}

// ---------------------------------------------------------------- show routine

bool ShowUserManager(QWidget* Owner)
{
    // A hidden owner would be a poor parent for a modal window, so the active window is used in
    // its place; it may be null, which makes the form a window without a parent.
    QWidget* O = Owner && Owner->isVisible() ? Owner : QApplication::activeWindow();
    // One of the three rights is enough to open the dialog. What can be done inside is decided by
    // UpdateControls and the single handlers.
    if (!UserManagerR(um::ShowUsers) && !UserManagerR(um::EditUsers) && !UserManagerR(um::CreateUsers)) {
        ShowInfoOwner(O, QStringLiteral("Sie haben keine Rechte um die Mitarbeiterverwaltung zu öffnen.\r\rKontaktieren Sie Ihren Administrator falls Sie das Recht für Ihre Arbeit benötigen."),
                      QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return false;
    }
    TfrmUsermanager Form(O);
    Shown = &Form;
    // The form is filled before it is shown, so it appears complete, and showEvent finds FFilled
    // set and does not fill it a second time. It lives on the stack, so leaving this function runs
    // the destructor, which stores view and position.
    Form.FillForm();
    const bool Ok = ShowModalForm(Form) == QDialog::Accepted;
    Shown = nullptr;
    return Ok;
}

// Has to run once at the start, before one of these dialogs is asked for through its hook. The
// hooks take only the owner, so the results of the two dialogs are dropped here.
void InstallUserDialogs()
{
    InstallUserEdit();
    ShowUserManagerHook = [](QWidget* Owner) { ShowUserManager(Owner); };
    ShowProjectsAssignHook = [](QWidget* Owner) { ShowProjectsAssign(Owner); };
}

} // namespace kl
