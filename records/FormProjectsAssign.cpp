/*
 * Assigns projects to users and takes them away again, through two database functions and a dialog
 * that calls them. The dialog lists users on the left and projects, grouped by client, on the
 * right; a click on a project's check mark is written to userprojects at once for the selected
 * users. After showing, a timer loads the users first and then the projects, because the project
 * marks depend on the selection. NoEvents separates marks set by code from clicks, while NoAsk,
 * FCascadeDepth and Aborted carry the state of a running cascade or bulk action.
 */
#include "records/FormProjectsAssign.h"

#include "timing/KLEngineHooks.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "trees/KLFuncsTree.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLDataset.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace kl {

namespace {

// ReadParams and WriteParams store the dialog's settings under this name, so both must keep using
// the same one.
const QString sSection = QStringLiteral("frmProjectsAssign");
// Holds the user_nr in the user tree and the project_nr in the project tree; client nodes carry an
// empty string.
constexpr int KeyRole = Qt::UserRole;
// Holds the TNodeKind. Client nodes are told apart by this role and not by their empty key.
constexpr int KindRole = Qt::UserRole + 1;
// Holds parent_project_nr for sub-projects and the project's own key for main projects. Client
// nodes do not set it.
constexpr int ParentRole = Qt::UserRole + 2;

// A null that still has the type string, so creator_nr is bound as null and not as an empty text
// when there is no current user.
QVariant NullText() { return QVariant(QMetaType(QMetaType::QString)); }

} // namespace

// Returns how many projects were newly assigned, or -1 without a connection, without a user or
// after a failed transaction. Projects the user already holds are skipped and not counted, so a
// call that changes nothing gives 0. All the writes share one transaction: either the whole list
// is stored or none of it.
int AssignProjectsToUser(const QString& User_nr, const QStringList& Project_nrs, bool Notify)
{
    TADOConnection* C = MainConnection;
    if (!C || User_nr.isEmpty())
        return -1;
    // The user's rows of every project in one read: live or cancelled.
    std::map<QString, std::pair<QString, bool>> Rows;   // project -> (row key, live)
    {
        auto D = OpenSQL(QStringLiteral("select userproject_nr, project_nr, storniert from userprojects where user_nr = ? order by userproject_nr"),
                         true, nullptr, {User_nr});
        // Keeps one row per project. The first row read wins, unless a later one is live and the
        // kept one is not: with cancelled A, live B and live C for one project, B stays. Keys are
        // upper case, so the spelling of a project_nr does not matter for the lookup.
        for (; D && !D->Eof(); D->Next()) {
            const QString P = D->FieldByName(QStringLiteral("project_nr"))->AsString().toUpper();
            const bool Live = D->FieldByName(QStringLiteral("storniert"))->IsNull();
            auto It = Rows.find(P);
            if (It == Rows.end() || (Live && !It->second.second))
                Rows[P] = {D->FieldByName(QStringLiteral("userproject_nr"))->AsString(), Live};
        }
    }
    QStringList Assigned;
    // One statement text for every row: the moments are those of the transaction.
    const QString NowText = SQLDateTime(Now()), UtcText = SQLDateTime(NowUTC());
    // The question marks stand for project, user and row key in that order, which the Execute call
    // below must follow.
    const QString Restore = QStringLiteral("update userprojects set storniert = null, lastchange = ") + UtcText
        + QStringLiteral(", minutesneeded = (select coalesce(sum(t.minutesneeded),0) from times t where t.project_nr = ? and "
                         "t.user_nr = ? and t.storniert is null) where userproject_nr = ?");
    const QString Insert = QStringLiteral("insert into userprojects (userproject_nr,user_nr,project_nr,creator_nr,date_created,menuitem,"
                                          "minutesneeded,progress,lastchange) values(?, ?, ?, ?, ")
        + NowText + QStringLiteral(",1,0,0,") + UtcText + QStringLiteral(")");
    // Bound to creator_nr of new rows; a restored row keeps the creator it already has.
    const QVariant Creator = CurrentUserNr.isEmpty() ? NullText() : QVariant(CurrentUserNr);
    try {
        C->BeginTrans();
        for (const QString& P : Project_nrs) {
            // Three cases: a live row needs nothing, a cancelled row is revived under its old key,
            // and without a row a new one is inserted.
            const auto It = Rows.find(P.toUpper());
            if (It != Rows.end() && It->second.second)
                continue;
            // Made live again, a row's total is what the user's live stamps on the project hold.
            if (It != Rows.end())
                C->Execute(Restore, {P, User_nr, It->second.first});
            else
                C->Execute(Insert, {NewGUIDString(), User_nr, P, Creator});
            // Marks the project as live for the rest of the loop, so a project_nr that occurs
            // twice in the list is written and counted once. The empty row key does no harm,
            // because live entries are skipped before the key is used.
            Rows[P.toUpper()] = {QString(), true};
            Assigned << P;
        }
        C->CommitTrans();
    } catch (const Exception& E) {
        // The exception may come from BeginTrans itself or from the commit, so the rollback
        // depends on a transaction still being open.
        if (C->InTransaction())
            C->RollbackTrans();
        ShowError(E.Message(), QStringLiteral("Projektzuordnung"));
        return -1;
    }
    // Messages go out only after the commit, so a rolled back assignment is not announced. Only
    // projects newly assigned here get a message, one each.
    if (Notify && !RESTMode)
        for (const QString& P : Assigned) {
            QString MessagingNr;
            PostMessagingCommand(klmcProjectAssigned, User_nr, P, QString(), 0, MessagingNr);
        }
    return int(Assigned.size());
}

// Cancels the user's live rows of the given projects by setting storniert; no row is deleted,
// which is why AssignProjectsToUser can revive them later. The first statement that fails rolls
// back the projects already handled in this call.
bool RemoveProjectsFromUser(const QString& User_nr, const QStringList& Project_nrs)
{
    TADOConnection* C = MainConnection;
    if (!C)
        return false;
    C->BeginTrans();
    // The condition on storniert leaves rows that were cancelled earlier alone, so their original
    // cancel time survives. Should a project have several live rows, they are all cancelled
    // together.
    for (const QString& P : Project_nrs)
        if (!ExecSQL(QStringLiteral("update userprojects set storniert = :now, lastchange = :utcnow where user_nr = ? and project_nr = ? and storniert is null"),
                     true, nullptr, nullptr, {User_nr, P})) {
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

TfrmProjectsAssign::TfrmProjectsAssign(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmProjectsAssign"));
    setWindowTitle(QStringLiteral("Projektzuordnung"));
    // BuildControls connects the filters and ReadParams then changes them. Without the flag each
    // restored value would start its own read of the project list, before the users are loaded.
    NoEvents = true;
    BuildControls();
    ReadParams();
    // Room for both lists until the user sizes it himself.
    resize(900, 560);
    FitFormToWorkArea(this);
    PlaceForm(this);
    RestoreFormPosition(this, QString(), false, false);
    NoEvents = false;
}

TfrmProjectsAssign::~TfrmProjectsAssign() = default;

// Creates the controls first, then the layouts, the menus and finally the signals. The handlers
// use controls and menu entries created elsewhere in this method, and ReadParams relies on all of
// them being there.
void TfrmProjectsAssign::BuildControls()
{
    auto Named = [](QWidget* W, const char* N) { W->setObjectName(QString::fromLatin1(N)); return W; };
    vtvUsers = new QTreeWidget(this);
    Named(vtvUsers, "vtvUsers");
    vtvUsers->setHeaderLabels({QStringLiteral("Pers.Nr."), QStringLiteral("Vorname"), QStringLiteral("Nachname")});
    vtvUsers->setRootIsDecorated(false);
    vtvUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtvUsers->setAlternatingRowColors(true);
    KeepTreeHeaderLayout(vtvUsers, QStringLiteral("{D598274B-DF89-4D8D-A95F-D9AEFC85395D}"));
    edUsername = new QLineEdit(this);
    Named(edUsername, "edUsername");
    edUsername->setToolTip(QStringLiteral("Suchen nach Mitarbeitername"));
    cbWorkgroup = new TdzKLSQLComboBox(this);
    Named(cbWorkgroup, "cbWorkgroup");
    cbWorkgroup->SetSQLText(QStringLiteral("select groupname, workgroup_nr,117 as icon from workgroups\r\nwhere storniert is null \r\norder by ")
                            + SQLNameOrder("groupname"));
    cbWorkgroup->DisplayFieldname = QStringLiteral("groupname");
    cbWorkgroup->Keyfieldname = QStringLiteral("workgroup_nr");
    // This text stands for no selection. ReadUsers takes an empty GUID_Nr as no restriction, and
    // ReadProjects does the same with the project type.
    cbWorkgroup->EmptyText = QStringLiteral("< Alle >");
    lbUserCount = new QLabel(this);
    Named(lbUserCount, "lbUserCount");

    vtvProjects = new QTreeWidget(this);
    Named(vtvProjects, "vtvProjects");
    vtvProjects->setHeaderLabels({QStringLiteral("Projekt"), QStringLiteral("Projektnummer"), QStringLiteral("Status")});
    vtvProjects->setColumnWidth(0, 320);
    KeepTreeHeaderLayout(vtvProjects, QStringLiteral("{0A4A496A-0599-4364-ACF7-E6B0962B573B}"));
    cbFilterProjektTyp = new TdzKLSQLComboBox(this);
    Named(cbFilterProjektTyp, "cbFilterProjektTyp");
    cbFilterProjektTyp->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename \r\nfrom projecttypes \r\nwhere storniert is null and active <> 0\r\norder by ")
                                   + SQLNameOrder("typename"));
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("typename");
    cbFilterProjektTyp->Keyfieldname = QStringLiteral("projecttype_nr");
    cbFilterProjektTyp->EmptyText = QStringLiteral("< Alle >");
    cbFilterStatus = new QComboBox(this);
    Named(cbFilterStatus, "cbFilterStatus");
    // The order is fixed by the data: entry 0 means no filter and entry n stands for state n - 1.
    // "Pausierende" is entry 2, so ReadProjects asks for state 1, which the tree shows as
    // "Pausiert". New entries must fit this list, the state names in ReadProjects and the limit in
    // ReadParams.
    cbFilterStatus->addItems({QStringLiteral("< Alle >"), QStringLiteral("Aktive"), QStringLiteral("Pausierende"), QStringLiteral("Abgebrochene"),
                              QStringLiteral("Abgeschlossene"), QStringLiteral("Inaktive"), QStringLiteral("Abgerechnete")});
    chkbxTeam = new QCheckBox(QStringLiteral("&Nur Team"), this);
    Named(chkbxTeam, "chkbxTeam");
    chkbxTeam->setToolTip(QStringLiteral("Nur Teamprojekte anzeigen"));
    cbFilterDisplayMode = new QComboBox(this);
    Named(cbFilterDisplayMode, "cbFilterDisplayMode");
    cbFilterDisplayMode->setToolTip(QStringLiteral("Nur Zugeordnete/Nicht Zugordnete"));
    // ReadProjects goes by the index: 1 keeps the projects assigned to the first selected user, 2
    // those that are not.
    cbFilterDisplayMode->addItems({QStringLiteral("< Alle >"), QStringLiteral("Zugeordnete"), QStringLiteral("Nicht Zugeordnete")});
    cbFilterClient = new TKLPickClient(this);
    Named(cbFilterClient, "cbFilterClient");
    cbFilterClient->SetTitle(QStringLiteral("Filter auf Kunde"));
    cbFilterClient->SetTitletext({QStringLiteral("Bitte wählen Sie einen Kunden aus nach dem Sie filtern möchten.")});
    edProjectname = new QLineEdit(this);
    Named(edProjectname, "edProjectname");
    edProjectname->setToolTip(QStringLiteral("Suchen nach Projektname"));
    // Typed text is turned to upper case on the spot. textEdited is emitted for user input only,
    // so setText does not call this handler again. setText moves the cursor to the end, hence it
    // is saved and put back.
    connect(edProjectname, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (T != T.toUpper()) {
            const int P = edProjectname->cursorPosition();
            edProjectname->setText(T.toUpper());
            edProjectname->setCursorPosition(P);
        }
    });
    lbProjectCount = new QLabel(this);
    Named(lbProjectCount, "lbProjectCount");
    pbProjects = new QProgressBar(this);
    Named(pbProjects, "pbProjects");
    pbProjects->hide();
    chkbxNotifyUsers = new QCheckBox(QStringLiteral("Mitarbeiter &benachrichtigen"), this);
    Named(chkbxNotifyUsers, "chkbxNotifyUsers");
    chkbxNotifyUsers->setToolTip(QStringLiteral("Mitarbeiter über neue Projektzuweisung informieren?"));
    chkbxNotifyUsers->setVisible(MessagingActive);
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    Named(btnClose, "btnClose");
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    Named(btnHelp, "btnHelp");
    // The hook is checked again on the click, since it is fetched anew there and may be null by
    // then.
    btnHelp->setVisible(HookHelpSystem() != nullptr);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("projects_assign.htm"));
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    ShowTimer = new QTimer(this);
    ShowTimer->setObjectName(QStringLiteral("ShowTimer"));
    // The delay lets the window appear before the reads start, which can take a while.
    ShowTimer->setInterval(100);
    ShowTimer->setSingleShot(true);
    connect(ShowTimer, &QTimer::timeout, this, [this] {
        ShowTimer->stop();
        // ReadUsers selects the current user with events switched off, so the selection handler
        // does not load the projects. The explicit refresh after it does.
        ReadUsers(CurrentUserNr);
        RefreshProjectList();
    });

    auto* UserFilters = new QHBoxLayout;
    UserFilters->addWidget(edUsername, 1);
    UserFilters->addWidget(cbWorkgroup);
    auto* Left = new QWidget(this);
    auto* LeftLayout = new QVBoxLayout(Left);
    LeftLayout->addLayout(UserFilters);
    LeftLayout->addWidget(vtvUsers, 1);
    LeftLayout->addWidget(lbUserCount);
    auto* ProjectFilters = new QHBoxLayout;
    // The list type is spelled out because the controls have different classes and the compiler
    // could not deduce a common one.
    for (QWidget* W : std::initializer_list<QWidget*>{cbFilterProjektTyp, cbFilterStatus, chkbxTeam, cbFilterDisplayMode, cbFilterClient})
        ProjectFilters->addWidget(W);
    ProjectFilters->addWidget(edProjectname, 1);
    auto* Right = new QWidget(this);
    auto* RightLayout = new QVBoxLayout(Right);
    RightLayout->addLayout(ProjectFilters);
    RightLayout->addWidget(vtvProjects, 1);
    RightLayout->addWidget(pbProjects);
    RightLayout->addWidget(lbProjectCount);
    auto* Split = new QSplitter(this);
    Split->addWidget(Left);
    Split->addWidget(Right);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(chkbxNotifyUsers);
    Buttons->addStretch();
    Buttons->addWidget(btnHelp);
    Buttons->addWidget(btnClose);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(Split, 1);
    Main->addLayout(Buttons);

    pmProjects = new QMenu(vtvProjects);
    pmProjects->setObjectName(QStringLiteral("pmProjects"));
    // Creates a menu entry with an object name and connects it to F. The caller keeps the returned
    // action only if UpdateMenus or the settings need it later.
    auto Add = [this](QMenu* M, const char* Name, const QString& Text, std::function<void()> F) {
        QAction* A = M->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [F] { F(); });
        return A;
    };
    // Client nodes have no project to open, and the hook may be unset. The list is read again only
    // when the hook returns true.
    miOpenProject = Add(pmProjects, "miOpenProject", QStringLiteral("Projekt öffnen"), [this] {
        QTreeWidgetItem* N = vtvProjects->currentItem();
        if (N && N->data(0, KindRole).toInt() != nkClient && ShowProjectInfoHook
            && ShowProjectInfoHook(this, N->data(0, KeyRole).toString(), true, 0))
            RefreshProjectList();
    });
    // Kept in a member so that UpdateMenus can hide it together with the entry above it.
    miOpenProjectSep = pmProjects->addSeparator();
    miAssignAll = Add(pmProjects, "miAssignAll", QStringLiteral("&Alle angezeigten Projekte zuordnen"), [this] { AssignAllShown(); });
    miRemoveAll = Add(pmProjects, "miRemoveAll", QStringLiteral("Alle angezeigten Zuordnungen &entfernen"), [this] { RemoveAllShown(); });
    pmProjects->addSeparator();
    Add(pmProjects, "miCollapseAll", QStringLiteral("Alles zuklappen"), [this] { vtvProjects->collapseAll(); });
    Add(pmProjects, "miExpandAll", QStringLiteral("Alles aufklappen"), [this] { vtvProjects->expandAll(); });
    pmProjects->addSeparator();
    // triggered comes after the check mark has changed, so RefreshProjectList already sees the new
    // setting. setChecked does not emit it, so restoring the setting in ReadParams starts no read.
    miRefreshFilteredOnly = Add(pmProjects, "miRefreshFilteredOnly", QStringLiteral("Liste nur aktualisieren wenn gefiltert"),
                                [this] { RefreshProjectList(); });
    miRefreshFilteredOnly->setCheckable(true);
    pmUsers = new QMenu(vtvUsers);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    // With several users selected the first one is opened, and that user is selected again after
    // the list has been re-read.
    miOpenUser = Add(pmUsers, "miOpenUser", QStringLiteral("Mitarbeiter öffnen"), [this] {
        const QStringList U = SelectedUsers();
        if (!U.isEmpty() && ShowUserEdit(this, U.front(), QString()))
            ReadUsers(U.front());
    });
    miOpenUserSep = pmUsers->addSeparator();
    Add(pmUsers, "miSelectAllUsers", QStringLiteral("&Alle Mitarbeiter auswählen"), [this] { vtvUsers->selectAll(); });
    Add(pmUsers, "miSelectNoUsers", QStringLiteral("Alle Mitarbeiter a&bwählen"), [this] { vtvUsers->clearSelection(); });
    pmUsers->addSeparator();
    miUsersAssignAll = Add(pmUsers, "miUsersAssignAll", QStringLiteral("&Alle angezeigten Projekte zuordnen"), [this] { AssignAllShown(); });
    miUsersRemoveAll = Add(pmUsers, "miUsersRemoveAll", QStringLiteral("Alle angezeigten Zuordnungen &entfernen"), [this] { RemoveAllShown(); });
    vtvProjects->setContextMenuPolicy(Qt::CustomContextMenu);
    vtvUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vtvProjects, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The state of the entries depends on the selection and the current node, so it is brought
        // up to date before the menu opens.
        UpdateMenus();
        pmProjects->popup(vtvProjects->viewport()->mapToGlobal(P));
    });
    connect(vtvUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateMenus();
        pmUsers->popup(vtvUsers->viewport()->mapToGlobal(P));
    });

    // Shared by the project filters. While NoEvents is set, a changed filter is only stored in its
    // control and nothing is read.
    auto Refresh = [this] {
        if (!NoEvents)
            RefreshProjectList();
    };
    cbFilterProjektTyp->OnChange = [Refresh](TdzKLSQLComboBox*) { Refresh(); };
    cbFilterClient->OnSelectionChanged = [Refresh](QObject*) { Refresh(); };
    connect(cbFilterStatus, &QComboBox::currentIndexChanged, this, Refresh);
    connect(cbFilterDisplayMode, &QComboBox::currentIndexChanged, this, Refresh);
    connect(chkbxTeam, &QCheckBox::toggled, this, Refresh);
    connect(edProjectname, &QLineEdit::returnPressed, this, [this, Refresh] {
        Refresh();
        edProjectname->selectAll();
    });
    cbWorkgroup->OnChange = [this](TdzKLSQLComboBox*) {
        // value(0) gives an empty string when nobody is selected. Otherwise the first selected
        // user is selected again, provided the new filter still lists that user.
        if (!NoEvents)
            ReadUsers(SelectedUsers().value(0));
    };
    connect(edUsername, &QLineEdit::returnPressed, this, [this] {
        ReadUsers(SelectedUsers().value(0));
        edUsername->selectAll();
    });
    connect(vtvUsers, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (NoEvents)
            return;
        // The marks in the project tree describe one user. While further users are added to the
        // selection, the tree stays as it is, which also avoids a read for each click.
        if (SelectedUsers().size() == 1)
            RefreshProjectList();
        UpdateMenus();
    });
    // itemChanged also fires when code sets a mark. Only a change in column 0 with NoEvents off
    // counts as a click by the user and leads to database writes.
    connect(vtvProjects, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* I, int Column) {
        if (Column == 0 && !NoEvents)
            ProjectChecked(I);
    });
}

// First use gives team projects only, status "Aktive" and no restriction by assignment. It runs
// with NoEvents set by the constructor, so nothing is read yet.
void TfrmProjectsAssign::ReadParams()
{
    chkbxTeam->setChecked(ReadUserParam(sSection, QStringLiteral("chkbxTeam"), true).toBool());
    cbWorkgroup->Open();
    cbWorkgroup->SetGUID_Nr(ReadUserParam(sSection, QStringLiteral("workgroup_nr"), QString()).toString());
    cbFilterProjektTyp->Open();
    cbFilterProjektTyp->SetGUID_Nr(ReadUserParam(sSection, QStringLiteral("projecttyp"), QString()).toString());
    // A stored index outside the list is brought back into it: 9 becomes 6, and -1 becomes 0.
    cbFilterStatus->setCurrentIndex(qBound(0, ReadUserParam(sSection, QStringLiteral("projectstatus"), 1).toInt(), 6));
    cbFilterDisplayMode->setCurrentIndex(qBound(0, ReadUserParam(sSection, QStringLiteral("displaymode"), 0).toInt(), 2));
    chkbxNotifyUsers->setChecked(ReadUserParam(sSection, QStringLiteral("chkbxNotifyUsers"), false).toBool());
    miRefreshFilteredOnly->setChecked(ReadUserParam(sSection, QStringLiteral("RefreshProjectsWithFilterOnly"), false).toBool());
}

// Must use the same keys as ReadParams. The two search texts and the client filter are not stored,
// so they start empty the next time.
void TfrmProjectsAssign::WriteParams()
{
    WriteUserParam(sSection, QStringLiteral("chkbxTeam"), chkbxTeam->isChecked());
    WriteUserParam(sSection, QStringLiteral("workgroup_nr"), cbWorkgroup->GUID_Nr());
    WriteUserParam(sSection, QStringLiteral("projecttyp"), cbFilterProjektTyp->GUID_Nr());
    WriteUserParam(sSection, QStringLiteral("projectstatus"), cbFilterStatus->currentIndex());
    WriteUserParam(sSection, QStringLiteral("displaymode"), cbFilterDisplayMode->currentIndex());
    WriteUserParam(sSection, QStringLiteral("chkbxNotifyUsers"), chkbxNotifyUsers->isChecked());
    WriteUserParam(sSection, QStringLiteral("RefreshProjectsWithFilterOnly"), miRefreshFilteredOnly->isChecked());
}

void TfrmProjectsAssign::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The lists are loaded by the timer, not here. Showing the form again loads them again.
    ShowTimer->start();
}

void TfrmProjectsAssign::closeEvent(QCloseEvent* Event)
{
    WriteParams();
    QDialog::closeEvent(Event);
}

// ---------------------------------------------------------------- users

void TfrmProjectsAssign::ReadUsers(const QString& Select_nr)
{
    // Rebuilding the list changes the selection several times; NoEvents keeps this from reading
    // projects. The previous value is restored at the end and not simply cleared, so the method
    // also works inside a caller that has events off.
    const bool Saved = NoEvents;
    NoEvents = true;
    vtvUsers->clear();
    QString SQL = QStringLiteral("select u.user_nr, u.persnr, u.firstname, u.lastname from users u where u.storniert is null and "
                                 "upper(u.shortcut) <> 'KLADMIN'");
    QVariantList Params;
    const QString T = edUsername->text().trimmed();
    if (!T.isEmpty()) {
        bool Number = false;
        const int Persnr = T.toInt(&Number);
        // A number other than 0 is looked up as an exact personnel number; anything else is
        // searched as part of the names or the shortcut. "4711" finds only that number, while "0"
        // or "47a" goes to the text search.
        if (Number && Persnr != 0) {
            SQL += QStringLiteral(" and u.persnr = ?");
            Params << Persnr;
        } else {
            QString Like = T.toUpper();
            // Makes the wildcards in the input literal: "A_5%" becomes "A\_5\%". The backslash has
            // to come first, otherwise the backslashes added for the other two would be doubled.
            Like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
            SQL += QStringLiteral(" and (upper(u.lastname) like ? escape '\\' or upper(u.firstname) like ? escape '\\' or upper(u.shortcut) like ? escape '\\')");
            Params << u'%' + Like + u'%' << u'%' + Like + u'%' << u'%' + Like + u'%';
        }
    }
    // Comes after the search condition in both the text and the parameters. The values are bound
    // by position, so the two must grow in the same order.
    if (!cbWorkgroup->GUID_Nr().isEmpty()) {
        SQL += QStringLiteral(" and u.user_nr in (select user_nr from workgroupusers where storniert is null and workgroup_nr = ?)");
        Params << cbWorkgroup->GUID_Nr();
    }
    SQL += QStringLiteral(" order by ") + SQLNameOrder("u.lastname") + QStringLiteral(", ") + SQLNameOrder("u.firstname");
    auto D = OpenSQL(SQL, true, nullptr, Params);
    for (; D && !D->Eof(); D->Next()) {
        auto* I = new QTreeWidgetItem(vtvUsers, {D->FieldByName(QStringLiteral("persnr"))->AsString(),
                                                 D->FieldByName(QStringLiteral("firstname"))->AsString(),
                                                 D->FieldByName(QStringLiteral("lastname"))->AsString()});
        const QString Key = D->FieldByName(QStringLiteral("user_nr"))->AsString();
        I->setData(0, KeyRole, Key);
        // An empty Select_nr, or a user the filter leaves out, ends with nobody selected.
        if (Key.compare(Select_nr, Qt::CaseInsensitive) == 0) {
            I->setSelected(true);
            vtvUsers->setCurrentItem(I, 0, QItemSelectionModel::Select);
        }
    }
    NoEvents = Saved;
    UpdateMenus();
}

// Returns the keys of the selected rows. The list is not sorted as on screen, yet its first entry
// matters: that user decides the check marks and the assignment filter in ReadProjects.
QStringList TfrmProjectsAssign::SelectedUsers() const
{
    QStringList L;
    for (const QModelIndex& I : vtvUsers->selectionModel()->selectedRows())
        L << I.data(KeyRole).toString();
    return L;
}

// Replaces the selection from code. The selection handler is held back meanwhile and its work done
// once at the end, so several users do not cause several reads. Numbers that are not in the list
// are ignored.
void TfrmProjectsAssign::SelectUsers(const QStringList& User_nrs)
{
    const bool Saved = NoEvents;
    NoEvents = true;
    vtvUsers->clearSelection();
    // Whole rows are selected, because SelectedUsers reads selectedRows, which returns only rows
    // with all columns selected.
    for (const QString& Nr : User_nrs)
        for (int I = 0; I < vtvUsers->topLevelItemCount(); ++I)
            if (QTreeWidgetItem* It = vtvUsers->topLevelItem(I); It->data(0, KeyRole).toString().compare(Nr, Qt::CaseInsensitive) == 0)
                vtvUsers->selectionModel()->select(vtvUsers->model()->index(I, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    NoEvents = Saved;
    if (!NoEvents) {
        if (SelectedUsers().size() == 1)
            RefreshProjectList();
        UpdateMenus();
    }
}

// ---------------------------------------------------------------- projects

void TfrmProjectsAssign::RefreshProjectList()
{
    // With the option on, the list is read only if a project type, a name or a client is set.
    // Status, team and assignment filter do not count here, so with those alone the tree keeps its
    // present content.
    if (miRefreshFilteredOnly->isChecked() && cbFilterProjektTyp->GUID_Nr().isEmpty() && edProjectname->text().trimmed().isEmpty()
        && cbFilterClient->client_nr().isEmpty())
        return;
    ReadProjects();
}

// Builds the tree in three passes: main projects go under their clients while the rows are read,
// sub-projects are attached afterwards, and the check marks are worked out last from the bottom
// up. Escape ends the reading or the marking early and leaves what has been built so far.
void TfrmProjectsAssign::ReadProjects()
{
    const bool Saved = NoEvents;
    NoEvents = true;
    // Progress lets events run in between, so both trees are locked until the nodes and their
    // marks are complete.
    vtvProjects->setEnabled(false);
    vtvUsers->setEnabled(false);
    vtvProjects->clear();
    TotalProjectCount = 0;
    QString SQL = QStringLiteral("select p.project_nr, p.parent_project_nr, p.projectname, p.projectnumber, p.state, p.client_nr, c.clientname "
                                 "from projects p left join clients c on c.client_nr = p.client_nr where p.storniert is null");
    QVariantList Params;
    if (!cbFilterProjektTyp->GUID_Nr().isEmpty()) {
        SQL += QStringLiteral(" and p.projecttype_nr = ?");
        Params << cbFilterProjektTyp->GUID_Nr();
    }
    // Entry 0 means all; the others are one above the state in the table, so index 4,
    // "Abgeschlossene", asks for state 3.
    if (const int S = cbFilterStatus->currentIndex(); S > 0) {
        SQL += QStringLiteral(" and p.state = ?");
        Params << S - 1;
    }
    if (chkbxTeam->isChecked())
        SQL += QStringLiteral(" and p.teamproject <> 0");
    if (!cbFilterClient->client_nr().isEmpty()) {
        SQL += QStringLiteral(" and p.client_nr = ?");
        Params << cbFilterClient->client_nr();
    }
    if (const QString T = edProjectname->text().trimmed(); !T.isEmpty()) {
        QString Like = T.toUpper();
        Like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        SQL += QStringLiteral(" and upper(p.projectname) like ? escape '\\'");
        Params << u'%' + Like + u'%';
    }
    const QStringList Users = SelectedUsers();
    // The assignment filter needs a user to compare with. With nobody selected it is left out and
    // all projects that pass the other filters are shown.
    if (!Users.isEmpty() && cbFilterDisplayMode->currentIndex() > 0) {
        SQL += cbFilterDisplayMode->currentIndex() == 1
            ? QStringLiteral(" and p.project_nr in (select project_nr from userprojects where storniert is null and user_nr = ?)")
            : QStringLiteral(" and p.project_nr not in (select project_nr from userprojects where storniert is null and user_nr = ?)");
        Params << Users.front();
    }
    // client_nr follows the name so that two clients of the same name do not mix their projects.
    SQL += QStringLiteral(" order by ") + SQLNameOrder("c.clientname") + QStringLiteral(", p.client_nr, p.subprojectorder, ")
           + SQLNameOrder("p.projectname");
    auto D = OpenSQL(SQL, true, nullptr, Params);
    std::map<QString, QTreeWidgetItem*> Clients, Mains;
    // Sub-projects wait here until all rows are read, because the sort order does not promise that
    // a main project comes before its sub-projects.
    struct TSub { QString Key, Parent, Client, Name, Number; int State; };
    std::vector<TSub> Subs;
    static const char* const States[] = {"Aktiv", "Pausiert", "Abgebrochen", "Abgeschlossen", "Inaktiv", "Abgerechnet"};
    // Returns the node of a client and creates it on first use. N refers to the entry in the map
    // itself, so the assignment also stores the new node. Projects without a client share one
    // node.
    auto ClientNode = [&](const QString& Client, const QString& Name) {
        QTreeWidgetItem*& N = Clients[Client.toUpper()];
        if (!N) {
            N = new QTreeWidgetItem(vtvProjects, {Name.isEmpty() ? QStringLiteral("< Ohne Kunde >") : Name});
            N->setData(0, KeyRole, QString());
            N->setData(0, KindRole, int(nkClient));
            N->setFlags(N->flags() | Qt::ItemIsUserCheckable);
            N->setCheckState(0, Qt::Unchecked);
        }
        return N;
    };
    // A state outside 0 to 5 leaves the status column empty instead of reading past the names.
    auto ProjectNode = [](QTreeWidgetItem* Parent, const QString& Key, const QString& ParentKey, TNodeKind Kind, const QString& Name,
                          const QString& Number, int State) {
        auto* N = new QTreeWidgetItem(Parent, {Name, Number, State >= 0 && State < 6 ? QString::fromLatin1(States[State]) : QString()});
        N->setData(0, KeyRole, Key);
        N->setData(0, KindRole, int(Kind));
        N->setData(0, ParentRole, ParentKey);
        N->setFlags(N->flags() | Qt::ItemIsUserCheckable);
        N->setCheckState(0, Qt::Unchecked);
        return N;
    };
    // An earlier run may have left the flag set, which would end this loop before its first row.
    Aborted = false;
    const int Rows = D ? D->RecordCount() : 0;
    for (int Row = 1; D && !D->Eof() && !Aborted; D->Next(), ++Row) {
        Progress(Row, Rows, QStringLiteral("Lese Projekte ..."), false);
        const QString Key = D->FieldByName(QStringLiteral("project_nr"))->AsString();
        const QString Parent = D->FieldByName(QStringLiteral("parent_project_nr"))->AsString();
        const QString Client = D->FieldByName(QStringLiteral("client_nr"))->AsString();
        const QString Name = D->FieldByName(QStringLiteral("projectname"))->AsString();
        const QString Number = D->FieldByName(QStringLiteral("projectnumber"))->AsString();
        const int State = D->FieldByName(QStringLiteral("state"))->AsInteger();
        ++TotalProjectCount;
        // A project without a parent, or one that names itself as parent, counts as a main
        // project.
        if (Parent.isEmpty() || Parent.compare(Key, Qt::CaseInsensitive) == 0)
            Mains[Key.toUpper()] = ProjectNode(ClientNode(Client, D->FieldByName(QStringLiteral("clientname"))->AsString()), Key, Key,
                                               nkMainProject, Name, Number, State);
        else {
            Subs.push_back({Key, Parent, Client, Name, Number, State});
            // Creates the client node already now, in the sorted order of the rows. The second
            // pass reads Clients directly and would otherwise get a null parent, so the project
            // would not appear in the tree.
            ClientNode(Client, D->FieldByName(QStringLiteral("clientname"))->AsString());
        }
    }
    for (const TSub& S : Subs) {
        auto It = Mains.find(S.Parent.toUpper());
        // If the main project was filtered out, the sub-project hangs directly under its client. A
        // name search that hits only the sub-project leads to this, as does a parent that is
        // itself a sub-project. The node stays an nkSubProject.
        QTreeWidgetItem* Parent = It != Mains.end() ? It->second : Clients[S.Client.toUpper()];
        ProjectNode(Parent, S.Key, S.Parent, nkSubProject, S.Name, S.Number, S.State);
    }
    vtvProjects->expandAll();
    // The check marks show the first selected user's assignments.
    if (!Users.isEmpty() && !Aborted) {
        const QString Checking = QStringLiteral("Prüfe Zuordnungen \"%1\" ...").arg(GetUserCaption(Users.front(), false));
        QStringList Assigned;
        auto A = OpenSQL(QStringLiteral("select project_nr from userprojects where storniert is null and user_nr = ?"), true, nullptr, {Users.front()});
        for (; A && !A->Eof(); A->Next())
            Assigned << A->Fields(0)->AsString().toUpper();
        std::vector<QTreeWidgetItem*> All;
        for (QTreeWidgetItemIterator It(vtvProjects); *It; ++It)
            All.push_back(*It);
        int Position = 0;
        // The iterator delivers parents before their children, so walking backwards handles the
        // children first. Client, main, sub 1, sub 2 is worked through as sub 2, sub 1, main,
        // client, and each parent finds its children's marks ready.
        for (auto It = All.rbegin(); It != All.rend() && !Aborted; ++It) {
            Progress(++Position, int(All.size()), Checking, false);
            QTreeWidgetItem* N = *It;
            // A node with children takes its mark from them; its own row in userprojects is looked
            // up only when it has none.
            if (N->childCount() > 0)
                N->setCheckState(0, ChildrenCheckState(N));
            else
                N->setCheckState(0, Assigned.contains(N->data(0, KeyRole).toString().toUpper()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    vtvProjects->setEnabled(true);
    vtvUsers->setEnabled(true);
    NoEvents = Saved;
    DisplayProjectCount();
    UpdateMenus();
}

// Checked if all children are checked, unchecked if none is checked or partial, otherwise partial.
// Two checked children out of three give partial, and so does a single partial child.
Qt::CheckState TfrmProjectsAssign::ChildrenCheckState(const QTreeWidgetItem* Node)
{
    int Checked = 0, Mixed = 0;
    for (int I = 0; I < Node->childCount(); ++I) {
        const Qt::CheckState S = Node->child(I)->checkState(0);
        Checked += S == Qt::Checked;
        Mixed += S == Qt::PartiallyChecked;
    }
    // This must come before the comparison below: without children both counts are 0, and 0 of 0
    // would otherwise pass as fully checked.
    if (Checked == 0 && Mixed == 0)
        return Qt::Unchecked;
    return Checked == Node->childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

// Returns null if the project is not in the tree, for instance because a filter hides it. Client
// nodes are skipped, as their key is empty.
QTreeWidgetItem* TfrmProjectsAssign::FindProject(const QString& Project_nr) const
{
    for (QTreeWidgetItemIterator It(vtvProjects); *It; ++It)
        if ((*It)->data(0, KindRole).toInt() != nkClient && (*It)->data(0, KeyRole).toString().compare(Project_nr, Qt::CaseInsensitive) == 0)
            return *It;
    return nullptr;
}

// Sets a mark without being taken for a click. With plain setCheckState the itemChanged handler
// would call ProjectChecked and write to the database.
void TfrmProjectsAssign::SetNodeCheck(QTreeWidgetItem* Node, Qt::CheckState State)
{
    const bool Saved = NoEvents;
    NoEvents = true;
    Node->setCheckState(0, State);
    NoEvents = Saved;
}

// Works upwards from the direct parent, so each level is computed from children that are already
// up to date.
void TfrmProjectsAssign::UpdateParentState(QTreeWidgetItem* Node)
{
    for (QTreeWidgetItem* P = Node->parent(); P; P = P->parent())
        SetNodeCheck(P, ChildrenCheckState(P));
}

// Assigns the node's project to one user, then its main project or, after asking, its
// sub-projects. The node itself is written first and in its own transaction, so it stays assigned
// when the question about the sub-projects is answered with No. The marks on screen are shared by
// all selected users.
void TfrmProjectsAssign::AssignNode(QTreeWidgetItem* Node, const QString& User_nr, bool Cascade, bool& AskedYes, bool& Asked)
{
    const bool Notify = chkbxNotifyUsers->isChecked();
    AssignProjectsToUser(User_nr, {Node->data(0, KeyRole).toString()}, Notify);
    const QString Key = Node->data(0, KeyRole).toString();
    const QString ParentKey = Node->data(0, ParentRole).toString();
    QTreeWidgetItem* Parent = Node->parent();
    // Concerns a sub-project below its main project while that one is still unmarked. A
    // sub-project placed directly under a client does not qualify.
    if (Node->data(0, KindRole).toInt() == nkSubProject && Parent && Parent->data(0, KindRole).toInt() == nkMainProject
        && Parent->checkState(0) == Qt::Unchecked && ParentKey.compare(Key, Qt::CaseInsensitive) != 0) {
        // Assigning a sub-project assigns its main project.
        SetNodeCheck(Parent, Qt::PartiallyChecked);
        AssignProjectsToUser(User_nr, {Parent->data(0, KeyRole).toString()}, Notify);
        return;
    }
    if (Node->childCount() == 0 || !Cascade)
        return;
    // No question within a client's cascade, or once Yes has been given for an earlier user.
    bool Yes = NoAsk || FCascadeDepth > 1 || AskedYes;
    if (!Yes) {
        Yes = AskYesNo(QStringLiteral("Wollen Sie die Unterprojekte ebenfalls zuordnen?"), QStringLiteral("Unterprojekte zuordnen"),
                       QStringLiteral("{02A2C9DC-4A6E-43BD-872B-EDA951C776FD}"));
        AskedYes = Yes;   // Yes holds for the next users; after No they are asked again
    }
    Asked = true;
    if (!Yes)
        return;
    // Only children shown in the tree are included; sub-projects hidden by a filter are not
    // assigned. They go into one call, and so into one transaction.
    QStringList Keys;
    for (int I = 0; I < Node->childCount(); ++I) {
        SetNodeCheck(Node->child(I), Qt::Checked);
        Keys << Node->child(I)->data(0, KeyRole).toString();
    }
    AssignProjectsToUser(User_nr, Keys, Notify);
}

// Removes the node's project and its displayed sub-projects from one user in a single call.
// Returns false if the user says No, which ends the loop over the users in ProjectChecked. Since a
// Yes is carried over through AskedYes, a No can only come for the first user, before anything was
// removed.
bool TfrmProjectsAssign::RemoveNode(QTreeWidgetItem* Node, const QString& User_nr, bool& AskedYes, bool& Asked)
{
    QStringList Keys{Node->data(0, KeyRole).toString()};
    if (Node->childCount() > 0) {
        bool Yes = NoAsk || FCascadeDepth > 1 || AskedYes;
        if (!Yes) {
            Yes = AskYesNo(QStringLiteral("Wollen Sie die Unterprojekte ebenfalls entfernen?"), QStringLiteral("Unterprojekte entfernen"),
                           QStringLiteral("{9A49E87F-49E2-4558-AEDD-A8D11CC13BC0}"));
            AskedYes = Yes;
            Asked = true;
        }
        if (!Yes) {
            // No cancels the whole uncheck.
            SetNodeCheck(Node, ChildrenCheckState(Node) == Qt::Unchecked ? Qt::Checked : ChildrenCheckState(Node));
            return false;
        }
        for (int I = 0; I < Node->childCount(); ++I) {
            SetNodeCheck(Node->child(I), Qt::Unchecked);
            Keys << Node->child(I)->data(0, KeyRole).toString();
        }
    }
    RemoveProjectsFromUser(User_nr, Keys);
    return true;
}

// Carries out a changed mark for all selected users; the node already shows its new state when
// this is called. A client node passes its state on to its projects by calling this method for
// each of them, and a project node goes through AssignNode or RemoveNode.
void TfrmProjectsAssign::ProjectChecked(QTreeWidgetItem* Node)
{
    const QStringList Users = SelectedUsers();
    if (!Node || Users.isEmpty())
        return;   // nothing is written; the mark stays as clicked
    // Only the outermost call starts and ends the wait state, however many projects a client has.
    if (++FCascadeDepth == 1)
        BeginWait();
    // Read once before the loop: each child's call recomputes the client's mark through
    // UpdateParentState, so the node's state may change while its children are being handled.
    const bool On = Node->checkState(0) != Qt::Unchecked;
    if (Node->data(0, KindRole).toInt() == nkClient) {
        const bool SavedNoAsk = NoAsk;
        // A click on a client would otherwise ask about sub-projects for each main project. The
        // old value is put back afterwards.
        NoAsk = true;
        for (int I = 0; I < Node->childCount(); ++I) {
            QTreeWidgetItem* C = Node->child(I);
            SetNodeCheck(C, On ? Qt::Checked : Qt::Unchecked);
            ProjectChecked(C);
        }
        NoAsk = SavedNoAsk;
        // The client's final mark follows from its projects and not from the click.
        SetNodeCheck(Node, ChildrenCheckState(Node));
    } else {
        if (On)
            SetNodeCheck(Node, Qt::Checked);
        // Shared by all users of this click, so one Yes is enough for the whole selection.
        bool AskedYes = false, Asked = false;
        for (const QString& U : Users) {
            if (On)
                AssignNode(Node, U, true, AskedYes, Asked);
            else if (!RemoveNode(Node, U, AskedYes, Asked))
                break;
        }
        UpdateParentState(Node);
    }
    // The count walks through the whole tree, so it is done once at the end of the cascade.
    if (--FCascadeDepth == 0) {
        EndWait();
        DisplayProjectCount();
    }
    UpdateMenus();
}

// Shows the position and checks for Escape, which sets Aborted for the calling loop to test.
// Position 120 of 200 reads "60%" or "120 / 200", depending on Percent.
void TfrmProjectsAssign::Progress(int Position, int Maximum, const QString& Text, bool Percent)
{
    // At least 1, because a Qt progress bar with 0 as both limits shows a busy indicator instead
    // of a value.
    pbProjects->setMaximum(qMax(1, Maximum));
    pbProjects->setValue(Position);
    pbProjects->setFormat(Text + u' '
                          + (Percent ? Format(QStringLiteral("%d%%"), Maximum > 0 ? int(Position * 100.0 / Maximum) : 0)
                                     : Format(QStringLiteral("%d / %d"), Position, Maximum)));
    // Short runs of up to 50 steps show no bar, and the last step hides it again.
    pbProjects->setVisible(Maximum > 50 && Position != Maximum);
    // Every 50th step lets the window repaint. User input is held back, so no click can start
    // another action in the middle of a loop.
    if (Position % 50 == 0)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Aborted = EscapePressed();
}

// Assigns all projects in the tree to each selected user, main and sub-projects alike, after one
// question. It calls AssignProjectsToUser directly with the full list instead of going through
// ProjectChecked, so no question about sub-projects comes up and the projects are not written one
// by one.
void TfrmProjectsAssign::AssignAllShown()
{
    const QStringList Users = SelectedUsers();
    if (Users.isEmpty() || vtvProjects->topLevelItemCount() == 0
        || !AskYesNo(QStringLiteral("Wollen Sie wirklich alle Projekte zuordnen?"), QStringLiteral("Alle Projekte zuordnen"),
                     QStringLiteral("{BA6DC7F7-0860-4C16-AA4C-5AEF2FF308DD}")))
        return;
    NoAsk = true;
    BeginWait();
    QStringList Keys;
    std::vector<QTreeWidgetItem*> Nodes;
    for (QTreeWidgetItemIterator It(vtvProjects); *It; ++It) {
        Nodes.push_back(*It);
        if ((*It)->data(0, KindRole).toInt() != nkClient)
            Keys << (*It)->data(0, KeyRole).toString();
    }
    // One transaction per user.
    Aborted = false;
    // Escape takes effect between two users; those already handled keep their new assignments.
    // Position counts users here, so the bar appears only with more than 50 of them selected.
    for (int I = 0; I < Users.size() && !Aborted; ++I) {
        AssignProjectsToUser(Users[I], Keys, chkbxNotifyUsers->isChecked());
        Progress(I + 1, int(Users.size()), QStringLiteral("Zuordnung läuft ..."), true);
    }
    for (QTreeWidgetItem* N : Nodes)
        SetNodeCheck(N, Qt::Checked);
    DisplayProjectCount();
    EndWait();
    NoAsk = false;
    UpdateMenus();
}

// The counterpart of AssignAllShown, with one call and one transaction per user. Projects hidden
// by a filter are not in the tree and so stay assigned.
void TfrmProjectsAssign::RemoveAllShown()
{
    const QStringList Users = SelectedUsers();
    if (Users.isEmpty() || vtvProjects->topLevelItemCount() == 0
        || !AskYesNo(QStringLiteral("Wollen Sie wirklich alle Projekte abwählen?"), QStringLiteral("Alle Projekte abwählen"),
                     QStringLiteral("{5ED0952B-87E2-4BDF-BF86-7DC0DEC7C129}")))
        return;
    BeginWait();
    NoAsk = true;
    QStringList Keys;
    std::vector<QTreeWidgetItem*> Nodes;
    for (QTreeWidgetItemIterator It(vtvProjects); *It; ++It) {
        Nodes.push_back(*It);
        if ((*It)->data(0, KindRole).toInt() != nkClient)
            Keys << (*It)->data(0, KeyRole).toString();
    }
    Aborted = false;
    for (int I = 0; I < Users.size() && !Aborted; ++I) {
        RemoveProjectsFromUser(Users[I], Keys);
        Progress(I + 1, int(Users.size()), QStringLiteral("Zuordnungen entfernen ..."), true);
    }
    // Client nodes are in the list too, so the marks of all levels are set directly and need no
    // UpdateParentState.
    for (QTreeWidgetItem* N : Nodes)
        SetNodeCheck(N, Qt::Unchecked);
    DisplayProjectCount();
    EndWait();
    NoAsk = false;
    UpdateMenus();
}

// Counts marks and not database rows, and a partial mark counts as well: a main project with two
// of its three sub-projects checked gives 3. Client nodes are left out.
int TfrmProjectsAssign::CountAssignedProjects() const
{
    int N = 0;
    for (QTreeWidgetItemIterator It(vtvProjects); *It; ++It)
        if ((*It)->data(0, KindRole).toInt() != nkClient && (*It)->checkState(0) != Qt::Unchecked)
            ++N;
    return N;
}

void TfrmProjectsAssign::DisplayProjectCount()
{
    lbProjectCount->setText(Format(QStringLiteral("Anzahl Projekte: %d / Zugeordnete Projekte: %d"), TotalProjectCount, CountAssignedProjects()));
}

// Brings entries and user count in line with the selection and the tree. It does not follow a new
// current project by itself, which is one reason why it runs again before a context menu opens.
void TfrmProjectsAssign::UpdateMenus()
{
    // Bulk actions need both projects in the tree and at least one selected user, the same
    // conditions the two methods check themselves.
    const bool Bulk = vtvProjects->topLevelItemCount() > 0 && !SelectedUsers().isEmpty();
    for (QAction* A : {miAssignAll, miRemoveAll, miUsersAssignAll, miUsersRemoveAll})
        A->setEnabled(Bulk);
    // The hook must be set as well, since it provides the dialog behind the entry.
    miOpenUser->setEnabled(!SelectedUsers().isEmpty() && bool(ShowUserEditHook));
    QTreeWidgetItem* Current = vtvProjects->currentItem();
    miOpenProject->setEnabled(Current && Current->data(0, KindRole).toInt() != nkClient && bool(ShowProjectInfoHook));
    // Through the web server neither dialog can be opened.
    for (QAction* A : {miOpenUser, miOpenUserSep, miOpenProject, miOpenProjectSep})
        A->setVisible(!RESTMode);
    lbUserCount->setText(Format(QStringLiteral("Anzahl Mitarbeiter: %d / Ausgewählt: %d"), vtvUsers->topLevelItemCount(), int(SelectedUsers().size())));
}

// Runs the dialog modally and returns false in every case. Assignments are written while the
// dialog is open, so the result tells the caller nothing about changes.
bool ShowProjectsAssign(QWidget* Owner)
{
    TfrmProjectsAssign Form(Owner);
    ShowModalForm(Form);
    ResetWait();
    return false;
}

} // namespace kl
