/*
 * Lets the user pick a project from a tree of clients, main projects and subprojects, and returns
 * its key. ShowProjectPicker fills the dialog's fields and shows it; showEvent moves them and the
 * saved settings into the controls and then calls ReadProjects once. ReadProjects turns the
 * controls into one sorted query and builds the tree in a single pass over the rows; each filter
 * change runs it again. SelectionChanged keeps Project_nr and the OK button in step with the tree,
 * and Enter or double click act through that button. InstallProjectPicker offers the same dialog
 * through a hook.
 */
#include "trees/FormDZKLPickerProject.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"
#include "rtl/Classes.h"

#include "ado/ADODB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

using PRec = FormDZKLPickerProject::TProjectRec;

namespace {

const QString PickerProjectParamSection = QStringLiteral("dialog_FrmDZKLPickerProject");
// Set while a picker is open; it becomes null by itself when the dialog on the stack is destroyed.
QPointer<TFrmDZKLPickerProject> FrmDZKLPickerProject;
// Item data under this role in column 0 holds a raw pointer to a heap record, which Qt does not
// free along with the item.
constexpr int RecRole = Qt::UserRole + 1;
const char* const RightsClientFilter = "{8E8B55ED-2E21-4C03-923D-ADF737765737};{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";

} // namespace

// The cast is valid only because NewItem stores exactly a PRec pointer as void*. Any other way of
// filling this role would break it.
const PRec* TFrmDZKLPickerProject::Rec(const QTreeWidgetItem* Item)
{
    if (!Item)
        return nullptr;
    const QVariant V = Item->data(0, RecRole);
    return V.isValid() ? static_cast<const PRec*>(V.value<void*>()) : nullptr;
}

TFrmDZKLPickerProject::TFrmDZKLPickerProject(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDZKLPickerProject"));
    setWindowTitle(QStringLiteral("Auswahl"));
    SetHelpTopic(QStringLiteral("selector_project.htm"));
    dialogheader->SetTitel(QStringLiteral("Projekt wählen"));
    TStringList Text;
    Text.Add(QStringLiteral("Bitte wählen Sie ein Projekt aus."));
    dialogheader->SetText(Text);
    resize(640, 500);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paFilter"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);
    auto* G = new QGridLayout();
    L->addLayout(G);
    // Puts label and control into one panel and returns it through the reference, so that
    // showEvent can hide a whole row, label included.
    auto Row = [&](int R, const QString& Caption, QWidget* Control, QWidget*& Panel) {
        Panel = new QWidget(Body);
        auto* PL = new QHBoxLayout(Panel);
        PL->setContentsMargins(0, 0, 0, 0);
        auto* Label = new QLabel(Caption, Panel);
        Label->setMinimumWidth(110);
        Label->setBuddy(Control);
        Control->setParent(Panel);
        PL->addWidget(Label);
        PL->addWidget(Control, 1);
        G->addWidget(Panel, R, 0, 1, 2);
    };
    edClient = new TKLPickClient(Body);
    edClient->setObjectName(QStringLiteral("edClient"));
    edClient->SetEmptyText(QStringLiteral("Suchen"));
    Row(0, QStringLiteral("&Kunde"), edClient, paClient);
    edUser = new TKLPickUser(Body);
    edUser->setObjectName(QStringLiteral("edUser"));
    edUser->SetEmptyText(QStringLiteral("Suchen"));
    Row(1, QStringLiteral("&Mitarbeiter"), edUser, paUser);
    edSearch = new TKLSearchEdit(Body);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->SetEmptyText(QStringLiteral("Suchen"));
    QWidget* paSearch = nullptr;
    Row(2, QStringLiteral("Projekt&name / Nr."), edSearch, paSearch);
    cbProjectType = new TdzKLSQLComboBox(Body);
    cbProjectType->setObjectName(QStringLiteral("cbProjectType"));
    cbProjectType->SetSQLText(
        QStringLiteral("select * from projecttypes where storniert is null and active <> 0 order by ") + SQLNameOrder("typename"));
    cbProjectType->DisplayFieldname = QStringLiteral("typename");
    cbProjectType->Keyfieldname = QStringLiteral("projecttype_nr");
    cbProjectType->EmptyText = QStringLiteral("< Alle >");
    QWidget* paType = nullptr;
    Row(3, QStringLiteral("&Projekttyp"), cbProjectType, paType);
    cbStatus = new QComboBox(Body);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    // The order of the entries is part of the query: entry i stands for project state i - 1, and
    // entry 0 switches the filter off. Reordering or inserting entries changes what is found and
    // what a saved index means.
    cbStatus->addItems({QStringLiteral("< Alle >"), QStringLiteral("Aktive"), QStringLiteral("Pausierende"),
                        QStringLiteral("Abgebrochene"), QStringLiteral("Abgeschlossene"), QStringLiteral("Inaktive"),
                        QStringLiteral("Abgerechnete")});
    cbStatus->setCurrentIndex(1);
    QWidget* paStatus = nullptr;
    Row(4, QStringLiteral("&Status"), cbStatus, paStatus);
    chkbxTeam = new QCheckBox(QStringLiteral("&Team"), Body);
    chkbxTeam->setObjectName(QStringLiteral("chkbxTeam"));
    chkbxTeam->setToolTip(QStringLiteral("Nur Teamprojekte anzeigen"));
    G->addWidget(chkbxTeam, 5, 0, 1, 2);

    tvProjects = new QTreeWidget(Body);
    tvProjects->setObjectName(QStringLiteral("tvProjects"));
    tvProjects->setHeaderLabels({QStringLiteral("Projektname"), QStringLiteral("Projektnr."), QStringLiteral("Status")});
    tvProjects->header()->setMinimumSectionSize(30);
    tvProjects->setColumnWidth(0, 394);
    tvProjects->setColumnWidth(1, 90);
    tvProjects->setColumnWidth(2, 90);
    tvProjects->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    tvProjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvProjects->setRootIsDecorated(true);
    tvProjects->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    tvProjects->setContextMenuPolicy(Qt::CustomContextMenu);
    L->addWidget(tvProjects, 1);
    lbCount = new QLabel(QStringLiteral("Anzahl: 0"), Body);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->hide();
    L->addWidget(lbCount);
    InsertIntoMain(Body, 1);

    pmHeader = new QMenu(this);
    pmHeader->setObjectName(QStringLiteral("pmHeader"));
    // The position of an action equals its column index; ApplyColumns, showEvent and the
    // destructor all rely on that.
    for (const QString& C : {QStringLiteral("Projektname"), QStringLiteral("Projektnr."), QStringLiteral("Status")}) {
        QAction* A = pmHeader->addAction(C);
        A->setCheckable(true);
        A->setChecked(true);
        // Unlike clicked, toggled also fires on setChecked, so columns restored in showEvent are
        // applied at once.
        connect(A, &QAction::toggled, this, [this] { ApplyColumns(); });
    }
    // The name column holds the tree itself and cannot be switched off.
    pmHeader->actions().at(0)->setEnabled(false);
    connect(tvProjects->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmHeader->popup(tvProjects->header()->mapToGlobal(P)); });
    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));
    QAction* Expand = pmList->addAction(QStringLiteral("Alles aufklappen"), tvProjects, &QTreeWidget::expandAll);
    QAction* Collapse = pmList->addAction(QStringLiteral("Alles zuklappen"), tvProjects, &QTreeWidget::collapseAll);
    connect(pmList, &QMenu::aboutToShow, this, [this, Expand, Collapse] {
        const bool Any = tvProjects->topLevelItemCount() > 0;
        Expand->setEnabled(Any);
        Collapse->setEnabled(Any);
    });
    connect(tvProjects, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // A right click first selects the node under the mouse. The position is relative to the
        // viewport, hence the mapping through it below.
        QTreeWidgetItem* I = tvProjects->itemAt(P);
        if (I)
            tvProjects->setCurrentItem(I);
        pmList->popup(tvProjects->viewport()->mapToGlobal(P));
    });
    connect(tvProjects, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    tvProjects->installEventFilter(this);
    tvProjects->viewport()->installEventFilter(this);

    // Opened before OnChange is assigned, so filling the box cannot start a read.
    cbProjectType->Open();
    edSearch->OnButtonClick = [this](QObject*) {
        ReadProjects();
        // Selects the search text so that the next typing replaces it.
        edSearch->selectAll();
    };
    edClient->OnSelectionChanged = [this](QObject*) { ReadProjects(); };
    edUser->OnSelectionChanged = [this](QObject*) { ReadProjects(); };
    auto Rebuild = [this] {
        ReadProjects();
        edSearch->selectAll();
    };
    cbProjectType->OnChange = [Rebuild](TdzKLSQLComboBox*) { Rebuild(); };
    // The signals activated and clicked report user actions only, so setting these controls from
    // code reads nothing. Changes made through the other controls' setters are held back by
    // FApplying.
    connect(cbStatus, qOverload<int>(&QComboBox::activated), this, Rebuild);
    connect(chkbxTeam, &QCheckBox::clicked, this, Rebuild);
    btnOk->setEnabled(false);
}

TFrmDZKLPickerProject::~TFrmDZKLPickerProject()
{
    // The settings are saved on OK and on cancel. Search text, client and user are not among them.
    WriteUserParam(PickerProjectParamSection, QStringLiteral("Filter_ProjectType"), cbProjectType->GUID_Nr());
    WriteUserParam(PickerProjectParamSection, QStringLiteral("Filter_ProjectStatus"), cbStatus->currentIndex());
    WriteUserParam(PickerProjectParamSection, QStringLiteral("Filter_Team"), chkbxTeam->isChecked());
    for (int i = 0; i < 3; ++i)
        WriteUserParam(PickerProjectParamSection, QStringLiteral("Column_%1").arg(i), pmHeader->actions().at(i)->isChecked());
    tvProjects->clear();
}

void TFrmDZKLPickerProject::ApplyColumns()
{
    for (int i = 1; i < 3; ++i)
        tvProjects->setColumnHidden(i, !pmHeader->actions().at(i)->isChecked());
}

// Walks all nodes, collapsed ones included, and leaves out the client nodes. One client with a
// main project and two subprojects gives 3.
int TFrmDZKLPickerProject::ProjectCount() const
{
    int N = 0;
    for (QTreeWidgetItemIterator It(tvProjects); *It; ++It)
        if (const PRec* R = Rec(*It); R && R->Nodetype == ntProjekt)
            ++N;
    return N;
}

// Rebuilds the whole tree: remember the open clients, free the old nodes, query, group the rows by
// client and main project, then restore expansion and selection. The grouping compares a row only
// with the latest client and main node, so it depends on the sort order of the query.
void TFrmDZKLPickerProject::ReadProjects(const QString& ProjectKey)
{
    if (FApplying)
        return;
    BeginWait();
    // The destructor ends the wait state on every way out, an exception included.
    struct Wait {
        ~Wait() { EndWait(); }
    } W;
    const QString Wanted = ProjectKey.isEmpty() ? Project_nr : ProjectKey;
    // Also the value that ShowProjectPicker hands back to its caller on OK.
    User_nr = edUser->user_nr();
    // Keys of the client nodes that are open now; the nodes themselves do not survive the rebuild.
    QSet<QString> Expanded;
    for (int i = 0; i < tvProjects->topLevelItemCount(); ++i)
        if (const PRec* R = Rec(tvProjects->topLevelItem(i));
            R && R->Nodetype == ntClient && tvProjects->topLevelItem(i)->isExpanded())
            Expanded.insert(R->guid_nr);
    {
        // Signals stay blocked while records are deleted, because SelectionChanged would otherwise
        // read the record of a selected item that is already freed. The records go first, as the
        // items hold the only pointers to them.
        const QSignalBlocker B(tvProjects);
        for (QTreeWidgetItemIterator It(tvProjects); *It; ++It)
            delete Rec(*It);
        tvProjects->clear();
    }

    const int Status = cbStatus->currentIndex();
    // A main project is its own parent, so joining pp gives it a partner as well. The joins are
    // inner ones: a project appears only if its client, parent and type rows exist, which also
    // holds for projects carrying the key for no client.
    QString SQL = QStringLiteral(
        "SELECT p.*,pp.projectname as mainprojectname, pt.icon, c.clientname, c.clientid, c.active, c.info as "
        "clientcomment FROM clients c,projects p, projects pp, projecttypes pt WHERE p.storniert is null and "
        "pp.storniert is null and p.archived is null and pp.archived is null and p.parent_project_nr = "
        "pp.project_nr and c.client_nr = p.client_nr and p.projecttype_nr = pt.projecttype_nr and (? = 0 or "
        "p.state = ?)");
    // With index 1 the condition reads (1 = 0 or p.state = 0) and finds state 0 only; with index 0
    // it reads (0 = 0 or ...) and lets every state pass. Values must be appended in the order of
    // their question marks.
    QVariantList P{Status, Status - 1};
    const QString Search = edSearch->Searchtext().trimmed();
    if (!Search.isEmpty()) {
        // Names match on a part, numbers only as a whole. As the parent is compared too, a hit on
        // a main project also brings its subprojects.
        SQL += QStringLiteral(" and (p.projectname like ? escape '!' or pp.projectname like ? escape '!' or "
                              "p.projectnumber = ? or pp.projectnumber = ?)");
        QString Pattern = Search;
        // The escape sign must be doubled first, or the signs added for % and _ would be doubled
        // as well. Search text "50%_a!" becomes "%50!%!_a!!%".
        Pattern.replace(QLatin1Char('!'), QLatin1String("!!"))
            .replace(QLatin1Char('%'), QLatin1String("!%"))
            .replace(QLatin1Char('_'), QLatin1String("!_"));
        Pattern = QLatin1Char('%') + Pattern + QLatin1Char('%');
        P << Pattern << Pattern << Search << Search;
    }
    if (DisplayOptions & (1u << dopMainprojectsOnly))
        SQL += QStringLiteral(" and p.project_nr = p.parent_project_nr");
    // isHidden is true only if the row itself was hidden, whereas isVisible would also be false
    // while the dialog is not on screen yet. With the row hidden, a preset client does not filter.
    const bool ClientFilter = !paClient->isHidden() && !edClient->client_nr().isEmpty();
    if (ClientFilter) {
        SQL += QStringLiteral(" and (p.client_nr = ? or pp.client_nr = ?)");
        P << edClient->client_nr() << edClient->client_nr();
    }
    // Unlike the client, the user filters even when its row is hidden; InstallProjectPicker relies
    // on that.
    if (!User_nr.isEmpty()) {
        SQL += QStringLiteral(" and p.project_nr in (select project_nr from userprojects where user_nr = ? and "
                              "storniert is null)");
        P << User_nr;
    }
    // The brackets keep an "or" in the caller's condition from bypassing the filters before it. It
    // can use the aliases p, pp, c and pt, but no question marks, since no values are added for
    // it.
    if (!FilterSQL.isEmpty())
        SQL += QStringLiteral(" and (") + FilterSQL + QStringLiteral(")");
    // The keys behind the names keep groups whole: two clients with the same name, or two main
    // projects with the same name, would otherwise mix their rows and split into several nodes.
    SQL += QStringLiteral(" ORDER BY ") + SQLNameOrder("c.clientname") + QStringLiteral(", p.client_nr, ")
           + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr,p.subprojectorder");

    const QString Type = cbProjectType->GUID_Nr();
    QTreeWidgetItem* ClientNode = nullptr;
    QString ClientKey;
    QTreeWidgetItem* MainNode = nullptr;
    QString MainKey;
    QTreeWidgetItem* Focus = nullptr;
    QTreeWidgetItem* Last = nullptr;
    auto NewItem = [this](QTreeWidgetItem* Parent, PRec* R) {
        auto* I = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvProjects);
        I->setData(0, RecRole, QVariant::fromValue(static_cast<void*>(R)));
        return I;
    };
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, P)) {
        for (; !Q->Eof(); Q->Next()) {
            auto S = [&Q](const char* N) { return Q->FieldByName(QLatin1String(N))->AsString(); };
            // Type and team are checked on the fetched rows, before any node is made, so a client
            // without a matching project gets no empty node.
            if (!Type.isEmpty() && S("projecttype_nr") != Type)
                continue;
            if (chkbxTeam->isChecked() && Q->FieldByName(QStringLiteral("teamproject"))->AsInteger() == 0)
                continue;
            const QString Client = S("client_nr");
            const bool NoClient = Client.compare(QLatin1String(PseudoNoneNr), Qt::CaseInsensitive) == 0;
            QTreeWidgetItem* Under = nullptr;
            if (!ClientFilter && !NoClient) {
                // A change of key starts a new client node; rows of the same client follow each
                // other because of the sorting.
                if (!ClientNode || Client != ClientKey) {
                    auto* R = new PRec;
                    R->Nodetype = ntClient;
                    R->guid_nr = Client;
                    const int Id = Q->FieldByName(QStringLiteral("clientid"))->AsInteger();
                    R->nodetext = S("clientname") + (Id != 0 ? QStringLiteral(" [%1]").arg(Id) : QString());
                    R->nodecomment = S("clientcomment");
                    R->nodeimageindex = 105;
                    ClientNode = NewItem(nullptr, R);
                    ClientNode->setText(0, R->nodetext);
                    QFont F = ClientNode->font(0);
                    F.setBold(true);
                    ClientNode->setFont(0, F);
                    ClientNode->setForeground(0, QColor(0x00, 0x00, 0x80));
                    ClientNode->setToolTip(0, R->nodecomment);
                    ClientKey = Client;
                    // A subproject of this client must not end up below the last main project of
                    // the client before.
                    MainNode = nullptr;
                }
                Under = ClientNode;
            } else {
                // Projects without client stand at the root; so do all while a client is chosen.
                ClientNode = nullptr;
                ClientKey.clear();
            }
            auto* R = new PRec;
            R->Project_Nr = S("project_nr");
            R->ImageIndex = Q->FieldByName(QStringLiteral("icon"))->AsInteger();
            R->Integer1 = Q->FieldByName(QStringLiteral("state"))->AsInteger();
            R->projectnumber = S("projectnumber");
            R->accountmode = Q->FieldByName(QStringLiteral("accountmode"))->AsInteger();
            R->nodecomment = S("comment");
            QString Name = S("projectname");
            const QString Parent = S("parent_project_nr");
            QTreeWidgetItem* Item;
            // Three cases: a main project becomes the new MainNode, a subproject goes below it if
            // it is its parent and stands in the same place, and any other subproject stands
            // alone. For root nodes parent() is null, which equals the null in Under.
            if (R->Project_Nr == Parent) {
                Item = NewItem(Under, R);
                MainNode = Item;
                MainKey = R->Project_Nr;
            } else if (MainNode && MainKey == Parent && MainNode->parent() == Under) {
                Item = NewItem(MainNode, R);
            } else {
                // The main project is not available as a node here, for instance because a filter
                // dropped it, so its name is put in front: subproject "Keller" of "Haus" shows as
                // "Haus » Keller".
                R->NoParent = true;
                Name = S("mainprojectname") + QStringLiteral(" » ") + Name;
                Item = NewItem(Under, R);
            }
            if (Q->FieldByName(QStringLiteral("teamproject"))->AsInteger() != 0)
                Name += QStringLiteral(" (") + QStringLiteral("TEAM") + QStringLiteral(")");
            R->projectname = Name;
            Item->setText(0, Name);
            Item->setText(1, R->projectnumber);
            const QString State = GetProjectStateText(TProjectState(R->Integer1), true);
            Item->setText(2, State.isEmpty() ? QStringLiteral(" ") : State);
            Item->setTextAlignment(2, Qt::AlignCenter);
            Item->setToolTip(0, R->nodecomment);
            // The inactive state takes precedence over accountmode 0, so an inactive project gets
            // the lighter grey in either case.
            if (R->Integer1 == psInactive)
                for (int c = 0; c < 3; ++c) Item->setForeground(c, QColor(0xC0, 0xC0, 0xC0));
            else if (R->accountmode == 0)
                for (int c = 0; c < 3; ++c) Item->setForeground(c, QColor(0x80, 0x80, 0x80));
            if (R->Project_Nr == Wanted)
                Focus = Item;
            Last = Item;
        }
    }
    // Only client nodes can match, as project records leave guid_nr empty.
    for (int i = 0; i < tvProjects->topLevelItemCount(); ++i)
        if (const PRec* R = Rec(tvProjects->topLevelItem(i)); R && Expanded.contains(R->guid_nr))
            tvProjects->topLevelItem(i)->setExpanded(true);
    const int Count = ProjectCount();
    // A single hit is selected even if it is not the wanted project; Last is then that one
    // project.
    if (Count == 1)
        Focus = Last;
    // Short lists and search results open completely, so that hits are not hidden below closed
    // clients.
    if (tvProjects->topLevelItemCount() < 3 || !Search.isEmpty())
        tvProjects->expandAll();
    if (Focus) {
        tvProjects->setCurrentItem(Focus);
        tvProjects->scrollToItem(Focus, QAbstractItemView::PositionAtCenter);
    }
    lbCount->setText(QStringLiteral("Gefundene Projekte: %1").arg(Count));
    lbCount->setVisible(Count > 0);
    // Needed when no item takes the focus: the tree was cleared with signals blocked, so the OK
    // button would still reflect the old selection.
    SelectionChanged();
}

void TFrmDZKLPickerProject::SelectionChanged()
{
    const QList<QTreeWidgetItem*> Sel = tvProjects->selectedItems();
    const PRec* R = Sel.isEmpty() ? nullptr : Rec(Sel.first());
    // With no selection Project_nr keeps its value, so a project filtered away is selected again
    // once a later read finds it. A client node has an empty project key and therefore clears it.
    if (R)
        Project_nr = R->Project_Nr;
    ApplyColumns();
    btnOk->setEnabled(R && !R->Project_Nr.isEmpty());
}

void TFrmDZKLPickerProject::PressOk()
{
    if (btnOk->isEnabled())
        btnOk->click();
}

void TFrmDZKLPickerProject::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (Event->spontaneous())
        return;
    // The setters below can call ReadProjects through their handlers. The flag makes those calls
    // return at once, so the list is read a single time, with all filters in place.
    FApplying = true;
    edUser->Setuser_nr(User_nr);
    paUser->setVisible(DisplayOptions & (1u << dopFilterByUser));
    paClient->setVisible((DisplayOptions & (1u << dopFilterByClient)) && SysConfiguration.ModuleActiveClients);
    // Without the right the client is still shown and still filters, but the user cannot change
    // it.
    edClient->setEnabled(HasRight(QLatin1String(RightsClientFilter)));
    edClient->Setclient_nr(Client_nr);
    const QString Type = ReadUserParam(PickerProjectParamSection, QStringLiteral("Filter_ProjectType"), QString()).toString();
    // A saved value that is not a GUID means all types.
    cbProjectType->SetGUID_Nr(IsGUID(Type) ? Type : QString());
    const int Status = ReadUserParam(PickerProjectParamSection, QStringLiteral("Filter_ProjectStatus"), 1).toInt();
    // A saved index outside the seven entries, 0 to 6, falls back to 1.
    cbStatus->setCurrentIndex(Status >= 0 && Status < cbStatus->count() ? Status : 1);
    chkbxTeam->setChecked(ReadUserParam(PickerProjectParamSection, QStringLiteral("Filter_Team"), false).toBool());
    for (int i = 0; i < 3; ++i) {
        const QVariant V = ReadUserParam(PickerProjectParamSection, QStringLiteral("Column_%1").arg(i), true);
        // Column 0 stays checked whatever was saved, and a missing value counts as visible.
        pmHeader->actions().at(i)->setChecked(i == 0 || !V.isValid() || V.toBool());
    }
    FApplying = false;
    edSearch->setFocus();
    // Must come after FApplying is reset, or it would return without reading.
    ReadProjects();
}

bool TFrmDZKLPickerProject::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!tvProjects)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress && Watched == tvProjects) {
        const auto* K = static_cast<QKeyEvent*>(Event);
        if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && K->modifiers() == Qt::NoModifier) {
            PressOk();
            return true;
        }
    }
    if (Watched == tvProjects->viewport()) {
        if (Event->type() == QEvent::MouseButtonDblClick) {
            if (tvProjects->itemAt(static_cast<QMouseEvent*>(Event)->pos()))
                PressOk();
            // Consumed on empty space too, and on a row even while OK is disabled; a double click
            // therefore does not expand or collapse a client node.
            return true;
        }
        if (Event->type() == QEvent::MouseButtonPress) {
            QTreeWidgetItem* I = tvProjects->itemAt(static_cast<QMouseEvent*>(Event)->pos());
            // A press on empty space clears the selection and so disables OK; other buttons than
            // the left select the row they hit. The event then goes on to the normal handling.
            if (!I)
                tvProjects->clearSelection();
            else if (static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton)
                tvProjects->setCurrentItem(I);
        }
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

bool ShowProjectPicker(QWidget* Owner, QString& Project_nr, QString& User_nr, const QStringList& HeaderText,
                       const QString& Title, const QString& FilterSQL, TKLPickerProjectDisplayOptions DisplayOptions,
                       const QString& SearchText, QString& Client_nr)
{
    // Only one picker can be open; a further call reports false like a cancel.
    if (FrmDZKLPickerProject)
        return false;
    TFrmDZKLPickerProject F(Owner);
    FrmDZKLPickerProject = &F;
    if (!Title.isEmpty())
        F.dialogheader->SetTitel(Title);
    if (!HeaderText.isEmpty()) {
        TStringList Text;
        for (const QString& S : HeaderText)
            Text.Add(S);
        F.dialogheader->SetText(Text);
    }
    if (!SearchText.isEmpty())
        F.edSearch->SetSearchtext(SearchText);
    // To be set before showing, since showEvent copies user and client into the controls and the
    // first read looks for Project_nr.
    F.Project_nr = Project_nr;
    F.User_nr = User_nr;
    F.Client_nr = Client_nr;
    F.FilterSQL = FilterSQL;
    F.DisplayOptions = DisplayOptions;
    if (ShowModalForm(F) != mrOk)
        return false;
    // The caller's variables are written on OK only.
    Project_nr = F.Project_nr;
    User_nr = F.User_nr;
    return true;
}

void InstallProjectPicker()
{
    PickProjectHook = [](QWidget* Owner) {
        // The current user is preset while the options omit dopFilterByUser, so the list is
        // limited to that user's projects without showing the user row. A cancel gives an empty
        // string.
        QString Project, User = CurrentUserNr, Client;
        const TKLPickerProjectDisplayOptions Options =
            (1u << dopShowClientname) | (1u << dopShowParentProjectname) | (1u << dopShowProjectnumber);
        if (!ShowProjectPicker(Owner, Project, User, {}, QString(), QString(), Options, QString(), Client))
            return QString();
        return Project;
    };
}

} // namespace kl
