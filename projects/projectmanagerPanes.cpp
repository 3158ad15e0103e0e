// The side panes of the project manager: the conditions each pane's tree
// takes before it reads (the selected project or client, the filters, the
// user whose rows it shows) and the captions that say so. Every value
// reaches the trees as a bound filter.
#include "projects/projectmanager.h"

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"

#include "timing/KLClasses.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h" // TdzKLTreeHistoryExt
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzFuncs.h"
#include "base/dzString.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kl {

namespace {

// The least height of the task list and of its preview.
constexpr int TodoPreviewMinimum = 100;

// Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, so both
// have to be tested.
bool IsEnterKey(const QKeyEvent* E) { return E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter; }

// A date of 0 means that no date is set and gives an empty string, so an open end of a range is
// stored as empty text.
QString DateText(const TKLPickDate* D) { return D->Date() > 0 ? DateToStr(D->Date()) : QString(); }

const char* const AufgabenAndererSehen = "{FF458781-83B3-48EB-9E93-B6057BE6A808}";
const char* const HistorieAndererBearbeiten = "{BF5EF980-405D-4E80-82E0-ADA560CF4588}";

bool PanesRight(const char* Guid) { return HasRight(QString::fromLatin1(Guid)); }

} // namespace

// The first source that applies wins: the "Alle Projekte" text, then the selected project, then
// the selected client's name. The result is empty when nothing is selected or there is no project
// list yet, and PaneCaption then leaves out its dash.
QString TfrmProjectmanager::PaneContext(bool AllProjects) const
{
    if (AllProjects)
        return QStringLiteral("Alle Projekte");
    const TProjectList* PL = GlobalProjectList;
    if (!PL)
        return QString();
    if (const TProject* P = PL->SelectedProject) {
        QString Text;
        FormatProjectCaption(P->Clientname, P->MainProjectname(), P->Projectname(), Text, P->Clientnumber, P->Projectnumber);
        return Text;
    }
    return PL->SelectedClient() ? PL->SelectedClient()->clientname : QString();
}

// Joins the bold pane name, the context and the user in brackets. Tasks of all projects without a
// user filter read "Aufgaben - Alle Projekte [Alle Mitarbeiter]". An empty FilterUser stands for
// all employees, so callers must pass the user the tree really filters by.
QString TfrmProjectmanager::PaneCaption(const QString& Name, bool AllProjects, const QString& FilterUser) const
{
    QString Caption = QStringLiteral("<B>") + Name + QStringLiteral("</B>");
    if (const QString Context = PaneContext(AllProjects); !Context.isEmpty())
        Caption += QStringLiteral(" - ") + Context;
    Caption += QStringLiteral(" [") + (FilterUser.isEmpty() ? QStringLiteral("Alle Mitarbeiter") : GetUserCaption(FilterUser, false))
        + QStringLiteral("]");
    return Caption;
}

// The read handlers set here use search and date fields that only CreateSidePaneControls builds.
// No pane may read before that call has made them.
void TfrmProjectmanager::ConnectSidePanes()
{
    // The type filter lists the types in use; "<> 0" and "and" get their blank.
    cbFilterProjektTyp->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename \r\nfrom projecttypes \r\nwhere storniert is null and active <> 0 \r\n"
                                                  "and (projecttype_nr in (select projecttype_nr from projects where storniert is null))\r\norder by ")
                                   + SQLNameOrder("typename"));
    // Has to be a column of the select above, as its text is what the box shows.
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("typename");
    vtvTodos->OnBeforeRead = [this](QObject*) { vtvTodosBeforeRead(); };
    vtvHistory->OnBeforeRead = [this](QObject*) { vtvHistoryBeforeRead(); };
    vtvTimes->OnBeforeRead = [this](QObject*) { vtvTimesBeforeRead(); };
    CreateSidePaneControls();
}

// Runs before each read of the task tree and sets its whole filter anew from the controls. Client
// and project are emptied first and filled again only when the pane is not showing all projects,
// so no master from an earlier read can linger.
void TfrmProjectmanager::vtvTodosBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    vtvTodos->SetMasterClient_Nr(QString());
    vtvTodos->SetMasterProject_Nr(QString());
    vtvTodos->FilterText = edFilterTodoText->Searchtext();
    // Entry 8 of the status filter switches the archived bit on and any other entry switches it
    // off. The masks leave the tree's other option bits as they are.
    const unsigned Archived = 1u << kloeShowArchivedProjectsOnly;
    vtvTodos->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvTodos->OptionsExt | Archived : vtvTodos->OptionsExt & ~Archived;
    // The user's own tasks are the default. Only with the right to see others' tasks can this
    // change: the user selected in the project list comes first, then the user filter, and with
    // neither set a checked miPAB empties the filter, which the caption shows as "Alle
    // Mitarbeiter".
    QString User = CurrentUserNr;
    if (PanesRight(AufgabenAndererSehen)) {
        if (!SelectedUser_Nr.isEmpty())
            User = SelectedUser_Nr;
        else if (!cbFilterUser->user_nr().isEmpty())
            User = cbFilterUser->user_nr();
        else if (miPAB->isChecked())
            User.clear();
    }
    vtvTodos->FilterUser_Nr = User;
    const bool All = chkbxAlleProjekteTodos->isChecked();
    vtvTodos->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        // The client filter goes before the selected client. For the project below it is the other
        // way round: the selected project wins and the project filter only fills in when none is
        // selected.
        vtvTodos->SetMasterClient_Nr(!cbFilterClient->client_nr().isEmpty() ? cbFilterClient->client_nr()
                                     : PL->SelectedClient()                 ? PL->SelectedClient()->client_nr
                                                                            : QString());
        vtvTodos->SetMasterProject_Nr(PL->SelectedProject ? PL->SelectedProject->Project_Nr : cbFilterProject->project_nr());
    }
    // The caption gets the same All and User values as the tree, so it names exactly the filter
    // the read is about to use.
    paTodos->SetCaption(DoubleAmpersands(PaneCaption(QStringLiteral("Aufgaben"), All, User) + TodoCaptionExtras()));
}

// Sets the history tree's filter before each read, in the same way as the tasks: masters emptied,
// then filled unless all projects are shown. The date fields are passed on every time, where 0
// stands for an open end.
void TfrmProjectmanager::vtvHistoryBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    vtvHistory->SetMasterClient_Nr(QString());
    vtvHistory->SetMasterProject_Nr(QString());
    vtvHistory->FilterDateFrom = edFilterHistoryDatumVon->Date();
    vtvHistory->FilterDateTill = edFilterHistoryDatumBis->Date();
    vtvHistory->FilterText = edFilterHistoryText->Searchtext();
    // The user filter counts only while miPAB is checked, and an empty one is then passed on as it
    // is. Otherwise the tree is tied to the logged-in user.
    vtvHistory->FilterUser_Nr = miPAB->isChecked() ? cbFilterUser->user_nr() : CurrentUserNr;
    const unsigned Archived = 1u << klhtShowArchivedProjectsOnly;
    vtvHistory->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvHistory->OptionsExt | Archived : vtvHistory->OptionsExt & ~Archived;
    const bool All = chkbxAlleProjekte->isChecked();
    vtvHistory->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        vtvHistory->SetMasterClient_Nr(!cbFilterClient->client_nr().isEmpty() ? cbFilterClient->client_nr()
                                       : PL->SelectedClient()                 ? PL->SelectedClient()->client_nr
                                                                              : QString());
        // Here the project filter goes before the selected project, unlike in the task pane. A
        // change to one of the two methods should not be copied to the other without thought.
        vtvHistory->SetMasterProject_Nr(!cbFilterProject->project_nr().isEmpty() ? cbFilterProject->project_nr()
                                        : PL->SelectedProject                    ? PL->SelectedProject->Project_Nr
                                                                                 : QString());
    }
    // Built by hand instead of with PaneCaption, because it shows the main project and no user.
    // Client Meyer with main project Umbau gives "Tätigkeitshistorie - Meyer » Umbau".
    QString Caption = QStringLiteral("<B>") + QStringLiteral("Tätigkeitshistorie") + QStringLiteral("</B>");
    if (PL && !All) {
        if (const TProject* P = PL->SelectedProject) {
            // A project without a main project's name is shown under its own name.
            const QString Main = P->MainProjectname().isEmpty() ? P->Projectname() : P->MainProjectname();
            Caption += QStringLiteral(" - ") + (P->Clientname.isEmpty() ? QString() : P->Clientname + QStringLiteral(" » ")) + Main;
        } else if (PL->SelectedClient()) {
            Caption += QStringLiteral(" - ") + PL->SelectedClient()->clientname;
        }
    }
    paHistory->SetCaption(DoubleAmpersands(Caption));
}

// Sets the time stamp tree's filter before each read, then the pane's caption and the visibility
// of its date row. vtvTimesAfterRead completes the work once the rows are there.
void TfrmProjectmanager::vtvTimesBeforeRead()
{
    const TProjectList* PL = GlobalProjectList;
    vtvTimes->FilterText = edFiltertimesText->Searchtext();
    // The date fields feed the tree only for the user-defined filter. With the other date filters
    // the tree's own range stands, and vtvTimesAfterRead copies it back into the fields.
    if (vtvTimes->FilterDate() == klfdDateUserdefined) {
        vtvTimes->FilterDateFrom = edFilterTimesDatumVon->Date();
        vtvTimes->FilterDateTill = edFilterTimesDatumBis->Date();
    }
    // Either of the two rights is enough to show other users' stamps: someone who may change them
    // has to see them.
    const bool Others = PanesRight(rights::ZeitenAndererSehen) || PanesRight(rights::ZeitstempelAndererAendern);
    QString User = CurrentUserNr;
    // The user selected in the project list wins. Without one, a checked miPAB takes the user
    // filter even when it is empty, which means all employees. In the remaining cases the
    // logged-in user stays.
    if (Others) {
        if (!SelectedUser_Nr.isEmpty())
            User = SelectedUser_Nr;
        else if (miPAB->isChecked())
            User = cbFilterUser->user_nr();
    }
    vtvTimes->FilterUser_Nr = User;
    const unsigned Archived = 1u << kltsShowArchivedProjectsOnly;
    vtvTimes->OptionsExt = cbFilterStatus->currentIndex() == 8 ? vtvTimes->OptionsExt | Archived : vtvTimes->OptionsExt & ~Archived;
    vtvTimes->FilterProjecttype_Nr = cbFilterProjektTyp->GUID_Nr();
    // All three are emptied because only some of them are set below. A main project left over from
    // the last read would otherwise go on narrowing the rows after the selection has changed.
    vtvTimes->SetMasterProject_Nr(QString());
    vtvTimes->SetMasterParent_Project_Nr(QString());
    vtvTimes->SetMasterClient_Nr(QString());
    const bool All = chkbxAlleProjekteTimes->isChecked();
    vtvTimes->SetDisplayDataWithoutMaster(All);
    if (!All && PL) {
        if (PL->SelectedClient())
            vtvTimes->SetMasterClient_Nr(PL->SelectedClient()->client_nr);
        if (const TProject* P = PL->SelectedProject) {
            // A main project is passed as the parent and any other project as the project itself.
            // Exactly one of the two filters is filled for a selected project.
            if (P->IsMainproject())
                vtvTimes->SetMasterParent_Project_Nr(P->Project_Nr);
            else
                vtvTimes->SetMasterProject_Nr(P->Project_Nr);
        }
    }
    QString Caption = PaneCaption(QStringLiteral("Zeitstempel"), All, User);
    // This local hides the file's own DateText function for the rest of the method.
    const QString DateText = vtvTimes->FilterDateText();
    const QString StatusText = vtvTimes->FilterStatusText();
    // One blank parts the caption from whatever follows, whether that is the date text, the status
    // text or both.
    if (!DateText.isEmpty() || !StatusText.isEmpty())
        Caption += QStringLiteral(" ");
    if (!DateText.isEmpty())
        Caption += Format(QStringLiteral("<FONT size=\"7\" color=\"#000090\">%s</FONT>"), QStringLiteral(" [") + DateText + QStringLiteral("]"));
    if (!StatusText.isEmpty())
        Caption += Format(QStringLiteral("<FONT size=\"7\" color=\"#FF5050\">%s</FONT>"), QStringLiteral(" [") + StatusText + QStringLiteral("]"));
    paTimes->SetCaption(DoubleAmpersands(Caption));
    // Only the user-defined filter has dates to type in, so the row goes away as soon as another
    // date filter is read.
    paTimesDateFilter->setVisible(vtvTimes->FilterDate() == klfdDateUserdefined);
}

// ----------------------------------------------------------------- the panes' own controls

void TfrmProjectmanager::CreateSidePaneControls()
{
    // The object name matters beyond the look of the code: TimesFilterRange, for one, recognises
    // its button by name. Keep each name equal to its member when adding controls.
    const auto Search = [](QWidget* Parent, const char* Name, const QString& Hint) {
        auto* E = new TKLSearchEdit(Parent);
        E->setObjectName(QString::fromLatin1(Name));
        E->SetEmptyText(QStringLiteral("Suchen"));
        E->setToolTip(Hint);
        return E;
    };
    const auto CloseButton = [](QWidget* Parent, const char* Name) {
        auto* B = new QToolButton(Parent);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(QStringLiteral("×"));
        B->setToolTip(QStringLiteral("Schließen"));
        B->setAutoRaise(true);
        return B;
    };
    // A row above a pane's list: its search, its "Alle Projekte" and its close button.
    const auto TopRow = [](TdzKLHeaderPanel* Pane, std::initializer_list<QWidget*> Items) {
        // The pane's client area must already have a vertical box layout. The cast gives null for
        // any other layout, and the result is used without a test.
        auto* L = qobject_cast<QVBoxLayout*>(Pane->Client()->layout());
        auto* Row = new QWidget(Pane->Client());
        auto* RL = new QHBoxLayout(Row);
        RL->setContentsMargins(2, 1, 2, 1);
        // The check boxes exist before this method runs, while the search and close buttons are
        // new. Each is taken out of the pane's layout before it joins the row. The search field
        // gets stretch 1 and with it all spare width; the others keep their natural size.
        for (QWidget* W : Items) {
            L->removeWidget(W);
            RL->addWidget(W, qobject_cast<TKLSearchEdit*>(W) ? 1 : 0);
        }
        // The row takes index 0, which is why the quick entry and the date rows can later be
        // inserted at index 1 to stand right under it.
        L->insertWidget(0, Row);
        // The pane is at least as wide as the row, so the search keeps its room.
        Pane->setMinimumWidth(std::max(Pane->minimumWidth(), Row->minimumSizeHint().width() + 8));
        // Returned so that the history and time stamp sections can go on filling the same layout.
        return L;
    };

    // Tasks.
    edFilterTodoText = Search(paTodos->Client(), "edFilterTodoText", QStringLiteral("Volltextsuche in Aufgabenliste"));
    btnCloseTodos = CloseButton(paTodos->Client(), "btnCloseTodos");
    chkbxAlleProjekteTodos->setToolTip(QStringLiteral("Aufgaben aller Projekte anzeigen"));
    TopRow(paTodos, {edFilterTodoText, chkbxAlleProjekteTodos, btnCloseTodos});
    // The quick entry stands above the list, the preview under it below a splitter.
    auto* TodoL = qobject_cast<QVBoxLayout*>(paTodos->Client()->layout());
    // List, preview and quick entry leave the layout first and come back in a new order. In the
    // end the pane has, from top to bottom, the search row, the quick entry, the tool bar added
    // further down, and the splitter with list and preview.
    TodoL->removeWidget(vtvTodos);
    TodoL->removeWidget(reTodoPreview);
    TodoL->removeWidget(edQuickTaskEntry);
    TodoL->insertWidget(1, edQuickTaskEntry);
    spTodoPreview = new QSplitter(Qt::Vertical, paTodos->Client());
    spTodoPreview->setObjectName(QStringLiteral("spTodoPreview"));
    // Together with the two minimum heights this keeps both parts in view: neither can be dragged
    // shut.
    spTodoPreview->setChildrenCollapsible(false);
    reTodoPreview->setMinimumHeight(TodoPreviewMinimum);
    // Lifts any upper limit on the preview, which would otherwise stop the splitter from giving it
    // more height.
    reTodoPreview->setMaximumHeight(QWIDGETSIZE_MAX);
    vtvTodos->setMinimumHeight(TodoPreviewMinimum);
    spTodoPreview->addWidget(vtvTodos);
    spTodoPreview->addWidget(reTodoPreview);
    // When the pane grows, the list takes the extra height and the preview keeps its own.
    spTodoPreview->setStretchFactor(0, 1);
    spTodoPreview->setStretchFactor(1, 0);
    TodoL->addWidget(spTodoPreview, 1);
    // PaneEventFilter waits for this splitter's resize to apply a preview height that came too
    // early.
    spTodoPreview->installEventFilter(this);
    vtvTodos->SetTreeGUID(QStringLiteral("{B269E68F-DE75-47C9-A8BD-67E882E82C64}"));
    vtvTodos->SetDisplayDataWithoutMaster(false);
    vtvTodos->SetPreviewControl(reTodoPreview);
    vtvTodos->SetShowPreviewHint(true);
    edQuickTaskEntry->OnBeforeAdd = [this](QObject*) { edQuickTaskEntryBeforeAdd(); };
    edQuickTaskEntry->OnAfterAdd = [this](QObject*, const QString& Nr, bool AutoStart) { TodoAdded(Nr, AutoStart); };
    // A text edit gets its mouse events on the viewport, not on itself, so the double click has to
    // be caught there. PaneEventFilter compares with the same viewport.
    reTodoPreview->viewport()->installEventFilter(this);

    // History.
    edFilterHistoryText = Search(paHistory->Client(), "edFilterHistoryText", QStringLiteral("Suchen in Tätigkeitsbeschreibung"));
    btnCloseHistory = CloseButton(paHistory->Client(), "btnCloseHistory");
    chkbxAlleProjekte->setToolTip(QStringLiteral("Historie für alle Projekte anzeigen"));
    auto* HL = TopRow(paHistory, {edFilterHistoryText, chkbxAlleProjekte, btnCloseHistory});
    vtvHistory->SetTreeGUID(QStringLiteral("{48429974-3587-4217-B955-178133BC0DFD}"));
    auto* Dates = new QGroupBox(QStringLiteral("Datumsfilter"), paHistory->Client());
    gbSuche = Dates;
    gbSuche->setObjectName(QStringLiteral("gbSuche"));
    auto* DL = new QHBoxLayout(gbSuche);
    DL->setContentsMargins(2, 1, 2, 1);
    edFilterHistoryDatumVon = new TKLPickDate(gbSuche);
    edFilterHistoryDatumVon->setObjectName(QStringLiteral("edFilterHistoryDatumVon"));
    edFilterHistoryDatumBis = new TKLPickDate(gbSuche);
    edFilterHistoryDatumBis->setObjectName(QStringLiteral("edFilterHistoryDatumBis"));
    btnFilterHistoryPopup = new QToolButton(gbSuche);
    btnFilterHistoryPopup->setObjectName(QStringLiteral("btnFilterHistoryPopup"));
    btnFilterHistoryPopup->setText(QStringLiteral("..."));
    btnFilterHistoryPopup->setToolTip(QStringLiteral("Datumsbereich auswählen"));
    DL->addWidget(new QLabel(QStringLiteral("Von"), gbSuche));
    DL->addWidget(edFilterHistoryDatumVon, 1);
    DL->addWidget(new QLabel(QStringLiteral("Bis"), gbSuche));
    DL->addWidget(edFilterHistoryDatumBis, 1);
    DL->addWidget(btnFilterHistoryPopup);
    // Index 1 puts the date group right under the search row. The tree's tool bar is inserted
    // later, directly above the tree.
    HL->insertWidget(1, gbSuche);
    gbSuche->hide();
    edQuickHistoryEntry = new TKLQuickHistoryEntry(paHistory->Client());
    edQuickHistoryEntry->setObjectName(QStringLiteral("edQuickHistoryEntry"));
    HL->addWidget(edQuickHistoryEntry);
    edQuickHistoryEntry->OnBeforeAdd = [this](QObject*) { edQuickHistoryEntryBeforeAdd(); };
    edQuickHistoryEntry->OnAfterAdd = [this](QObject*, const QString& Nr) {
        // The entry's record does not carry its node: the node is looked up by its key.
        if (vtvHistory->AddHistoryEntry(Nr, true, true))
            vtvHistory->SetFocusedNode(vtvHistory->FindNode(Nr));
    };

    // Time stamps.
    edFiltertimesText = Search(paTimes->Client(), "edFiltertimesText", QStringLiteral("Suche in Zeitstempelkommentaren"));
    btnTimesHelp = new QToolButton(paTimes->Client());
    btnTimesHelp->setObjectName(QStringLiteral("btnTimesHelp"));
    btnTimesHelp->setText(QStringLiteral("?"));
    btnTimesHelp->setToolTip(QStringLiteral("Hinweise zur Verwendung von Zeitstempeln anzeigen"));
    btnCloseTimes = CloseButton(paTimes->Client(), "btnCloseTimes");
    chkbxAlleProjekteTimes->setToolTip(QStringLiteral("Zeiten für alle Projekte anzeigen"));
    auto* TL = TopRow(paTimes, {edFiltertimesText, chkbxAlleProjekteTimes, btnTimesHelp, btnCloseTimes});
    vtvTimes->SetTreeGUID(QStringLiteral("{B53F30A8-957D-4AB5-B56C-4ADFF9A62A0C}"));
    // The bits are added to those the tree already has; a plain assignment would drop its other
    // options.
    vtvTimes->OptionsExt |= (1u << kltsShowFooter) | (1u << kltsShowInvoice) | (1u << kltsShowDateFilterUserdefined);
    paTimesDateFilter = new QWidget(paTimes->Client());
    paTimesDateFilter->setObjectName(QStringLiteral("paTimesDateFilter"));
    auto* PL = new QHBoxLayout(paTimesDateFilter);
    PL->setContentsMargins(2, 1, 2, 1);
    edFilterTimesDatumVon = new TKLPickDate(paTimesDateFilter);
    edFilterTimesDatumVon->setObjectName(QStringLiteral("edFilterTimesDatumVon"));
    edFilterTimesDatumVon->setToolTip(QStringLiteral("Filter auf Beginn"));
    edFilterTimesDatumBis = new TKLPickDate(paTimesDateFilter);
    edFilterTimesDatumBis->setObjectName(QStringLiteral("edFilterTimesDatumBis"));
    edFilterTimesDatumBis->setToolTip(QStringLiteral("Filter auf Ende"));
    PL->addWidget(edFilterTimesDatumVon, 1);
    PL->addWidget(edFilterTimesDatumBis, 1);
    TL->insertWidget(1, paTimesDateFilter);
    // Hidden until vtvTimesBeforeRead finds the user-defined date filter.
    paTimesDateFilter->hide();

    // Each pane's list brings its own commands: its tool bar right above
    // it and its pop-up menu.
    const auto TreeBar = [](TdzKLHeaderPanel* Pane, TdzKLCustomTree* Tree, QWidget* Above, const char* Name) {
        auto* L = qobject_cast<QVBoxLayout*>(Pane->Client()->layout());
        auto* Bar = new QToolBar(Pane->Client());
        Bar->setObjectName(QString::fromLatin1(Name));
        Bar->setIconSize(QSize(16, 16));
        // The bar takes the index of the widget it should stand above and pushes that widget down
        // by one. Above must therefore be a direct item of the pane's layout.
        L->insertWidget(L->indexOf(Above), Bar);
        Tree->SetToolbar(Bar);
        Tree->Initialize();
        return Bar;
    };
    // The splitter is named here because the task tree now sits inside it. indexOf would give -1
    // for the tree, and the bar would be appended at the bottom. The other two trees are still
    // direct items of their layouts.
    tbTodo = TreeBar(paTodos, vtvTodos, spTodoPreview, "tbTodo");
    tbHistorie = TreeBar(paHistory, vtvHistory, vtvHistory, "tbHistorie");
    tbTimes = TreeBar(paTimes, vtvTimes, vtvTimes, "tbTimes");

    // The date ranges of the history's date button.
    const char* const Ranges[] = {"Alles", "Heute", "Diese Woche", "Dieser Monat", "Gestern", "Letzte Woche", "Letzter Monat"};
    for (int I = 0; I < 7; ++I) {
        QAction* A = pmTimesFilter->addAction(QString::fromUtf8(Ranges[I]));
        A->setObjectName(QStringLiteral("miTimesFilter%1").arg(I));
        connect(A, &QAction::triggered, this, [this, I] { TimesFilterRange(I); });
    }
    pmRemoveFilter->addAction(QStringLiteral("Alle Filter entfernen"), this, [this] { btnResetFilterClick(); })
        ->setObjectName(QStringLiteral("miRemoveFilter"));
    pmRemoveFilter->addAction(QStringLiteral("Filter schließen"), this, [this] { Filterfensterschlieen1Click(); })
        ->setObjectName(QStringLiteral("Filterfensterschlieen1"));
    paFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(paFilter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmRemoveFilter->popup(paFilter->mapToGlobal(P)); });

    // Their events.
    edFilterTodoText->OnButtonClick = [this](QObject*) {
        RefreshTodos();
        edFilterTodoText->selectAll();
    };
    edFilterHistoryText->OnButtonClick = [this](QObject*) {
        RefreshHistory();
        edFilterHistoryText->selectAll();
    };
    edFiltertimesText->OnButtonClick = [this](QObject*) { RefreshTimestamps(); };
    connect(btnFilterHistoryPopup, &QToolButton::clicked, this, [this] {
        // Marks the menu as opened by this button. TimesFilterRange does nothing unless it finds
        // the mark.
        pmTimesFilter->setProperty("klOwner", btnFilterHistoryPopup->objectName());
        pmTimesFilter->popup(btnFilterHistoryPopup->mapToGlobal(QPoint(0, btnFilterHistoryPopup->height())));
    });
    connect(pmTimesFilter, &QMenu::aboutToHide, this, [this] {
        // The items run after the menu hides; the owner is forgotten after them.
        QTimer::singleShot(0, this, [this] { pmTimesFilter->setProperty("klOwner", QVariant()); });
    });
    // The filter lets PaneEventFilter take the Enter key in all four date fields.
    for (TKLPickDate* D : {edFilterHistoryDatumVon, edFilterHistoryDatumBis, edFilterTimesDatumVon, edFilterTimesDatumBis})
        D->installEventFilter(this);
    // Leaving a date field reads its pane again. NoEvents holds this back while code sets the
    // fields, as vtvTimesAfterRead does.
    for (TKLPickDate* D : {edFilterHistoryDatumVon, edFilterHistoryDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] {
            if (!NoEvents)
                RefreshHistory();
        });
    for (TKLPickDate* D : {edFilterTimesDatumVon, edFilterTimesDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] {
            if (!NoEvents)
                RefreshTimestamps();
        });
    vtvTimes->OnFilterDateChanged = [this](QObject*) {
        // "All dates" has no limits, so dates left in the fields would claim a range that is not
        // applied.
        if (vtvTimes->FilterDate() == klfdDateAll) {
            edFilterTimesDatumVon->SetDate(0);
            edFilterTimesDatumBis->SetDate(0);
        }
    };
    // The time stamps have a handler of their own because the read range and the sum still have to
    // be shown. It ends in DisplayStatus, as the simple handlers below do.
    vtvTimes->OnAfterRead = [this](QObject*) { vtvTimesAfterRead(); };
    // The list's type is spelled out so that pointers to two different tree classes are taken as
    // their common base.
    for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvTodos, vtvHistory}) {
        T->OnAfterRead = [this](QObject*) { DisplayStatus(); };
        T->OnSelectionChanged = [this](QObject*) { DisplayStatus(); };
    }
    vtvTimes->OnSelectionChanged = [this](QObject*) { DisplayStatus(); };
    vtvTodos->OnDisplaystatus = [this](QObject*) { DisplayStatus(); };
    connect(btnCloseTodos, &QToolButton::clicked, this, [this] {
        // setChecked does not emit triggered, so closing the tasks this way does not run the
        // RefreshTodos connected to that signal further down. The other two close buttons call
        // trigger, which does emit it.
        acShowTodos->setChecked(false);
        DisplayStatus();
    });
    connect(btnCloseHistory, &QToolButton::clicked, acProjektHistory, &QAction::trigger);
    connect(btnCloseTimes, &QToolButton::clicked, acShowTimestamps, &QAction::trigger);
    // A pane may have no such button, hence the test.
    if (QToolButton* B = paTimes->MinMaxButtonWidget())
        connect(B, &QToolButton::clicked, this, [this] { DisplayStatus(); });
    connect(btnTimesHelp, &QToolButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("timestamps.htm"));
    });
    // Both menu items share one slot; comparing the captured action with the horizontal one tells
    // which was chosen. The second argument marks a choice from the menu, for which
    // ArrangeTimestamps also brings up a hidden pane.
    for (QAction* A : {miZeitstempelHorizontal, miZeitstempelVertikal})
        connect(A, &QAction::triggered, this, [this, A] { ArrangeTimestamps(A == miZeitstempelHorizontal, true); });
    // PaneEventFilter needs the panes' events to notice a double click on a caption.
    for (QWidget* P : std::initializer_list<QWidget*>{paTodos, paHistory, paTimes})
        P->installEventFilter(this);
    // All employees' projects: a hint once, then the panes read for them too.
    connect(miPAB, &QAction::triggered, this, [this] {
        if (tbPab->isVisible())
            ShowInfoMessage(QStringLiteral("Über diese Einstellung können Sie auch die Projekte der anderen Mitarbeiter anzeigen, um z.B. eine Projektliste als Gesamtübersicht zu drucken. Im Normaldruck werden zu den Projekten immer nur die erfassten Zeiten des gerade angemeldeten Mitarbeiters angezeigt. In der Gesamtübersicht werden die Zeiten aller Mitarbeiter angezeigt.\r\n"),
                            QStringLiteral("Programmhinweis"), QStringLiteral("{E4340396-68B5-4303-92B7-C16D926FF804}"));
        // The two buttons mirror the menu item and are always opposite to each other.
        btnShowProjectsAll->setChecked(miPAB->isChecked());
        btnShowProjectsOwn->setChecked(!miPAB->isChecked());
        RefreshTimestamps();
        RefreshHistory();
        RefreshTodos();
    });
    // Shown again, a pane reads (after the state DisplayStatus gave it).
    connect(acShowTodos, &QAction::triggered, this, [this] { RefreshTodos(); });
    connect(acProjektHistory, &QAction::triggered, this, [this] { RefreshHistory(); });
    connect(acShowTimestamps, &QAction::triggered, this, [this] { RefreshTimestamps(); });

    // The project search and the document search.
    edFilterProjektname->OnButtonClick = [this](QObject*) {
        edFilterProjektname->selectAll();
        // Project search and document search exclude each other, so starting one empties the
        // other. NoEvents covers only the clearing. It has to be off again before FilterChanged,
        // which returns without reading while it is set.
        NoEvents = true;
        edFilterDokument->ClearText();
        NoEvents = false;
        FilterChanged(edFilterProjektname);
    };
    edFilterDokument->OnButtonClick = [this](QObject*) {
        edFilterDokument->selectAll();
        NoEvents = true;
        edFilterProjektname->ClearText();
        NoEvents = false;
        FilterChanged(edFilterDokument);
    };
    // textEdited comes only from typing, not from text set by code. The filter text is kept up to
    // date with each key, while the projects are read only when the search button is used.
    connect(edFilterDokument, &QLineEdit::textEdited, this, [this] {
        if (GlobalProjectList)
            GlobalProjectList->documentfilter = edFilterDokument->Searchtext();
        DisplayStatus();
    });
    connect(edFilterProjektname, &QLineEdit::textEdited, this, [this] { DisplayStatus(); });
}

// Returns true for events that are used up here and false for those the watched widget should
// still handle.
bool TfrmProjectmanager::PaneEventFilter(QObject* Watched, QEvent* Event)
{
    // The stored height is tried again at each resize until the splitter is tall enough;
    // SetTodoPreviewHeight then sets the stored value to 0 and this branch rests. False is
    // returned because the splitter still has to lay itself out.
    if (Watched == spTodoPreview && Event->type() == QEvent::Resize && FPendingPreviewHeight > 0) {
        SetTodoPreviewHeight(FPendingPreviewHeight);
        return false;
    }
    if (Event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(Event))) {
        // Enter in a date field takes the date and searches as the pane's search button does.
        TKLSearchEdit* Search = Watched == edFilterHistoryDatumVon || Watched == edFilterHistoryDatumBis ? edFilterHistoryText
                                : Watched == edFilterTimesDatumVon || Watched == edFilterTimesDatumBis   ? edFiltertimesText
                                                                                                           : nullptr;
        if (Search) {
            // Typed text becomes the field's date only when it is interpreted. Without this step
            // the search would still use the date from before the typing.
            static_cast<TKLPickDate*>(Watched)->interpretText();
            Search->ButtonClick();
            // The key stops here, so the field does not also finish its editing on Enter and cause
            // a second read.
            return true;
        }
    }
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == reTodoPreview->viewport()) {
            // The preview belongs to the focused task, so that is the one opened for editing.
            // Without a key nothing opens, but the double click is still used up and selects no
            // word in the text.
            const QString Nr = vtvTodos->NodeKey(vtvTodos->FocusedNode());
            if (!Nr.isEmpty())
                vtvTodos->ExecuteActionEdit(Nr);
            return true;
        }
        auto* Pane = dynamic_cast<TdzKLHeaderPanel*>(Watched);
        // Only the caption strip at the top counts. A double click further down, at or below
        // CaptionHeight, is passed on.
        if (Pane && static_cast<QMouseEvent*>(Event)->position().y() < Pane->CaptionHeight) {
            EnlargePane(Pane);
            return true;
        }
    }
    return false;
}

// ----------------------------------------------------------------- filters and quick entries

void TfrmProjectmanager::FilterChanged(QObject* Sender)
{
    // The filter boxes depend on each other, so the one that changed first adjusts the others: a
    // client or user narrows the project box, and a chosen project sets its client. This happens
    // even under NoEvents; only the reading further down is skipped then.
    if (Sender == cbFilterClient)
        cbFilterProject->Setclient_nr(cbFilterClient->client_nr());
    else if (Sender == cbFilterProject && !cbFilterProject->project_nr().isEmpty()) {
        // Setting the client box would report a change of its own and come back here. The old
        // value is restored instead of false, because a caller may already have switched events
        // off.
        const bool Saved = NoEvents;
        NoEvents = true;
        // A project whose client is NumberedGUID(1) leaves the client filter empty. A project that
        // the list does not know leaves the client filter unchanged.
        if (TProject* P = GlobalProjectList ? GlobalProjectList->FindByNr(cbFilterProject->project_nr()) : nullptr)
            cbFilterClient->Setclient_nr(P->Client_Nr() == NumberedGUID(1) ? QString() : P->Client_Nr());
        NoEvents = Saved;
    } else if (Sender == cbFilterUser)
        cbFilterProject->Setuser_nr(cbFilterUser->user_nr());
    TProjectList* PL = GlobalProjectList;
    if (NoEvents || !PL || CurrentUserNr.isEmpty())
        return;
    // The projects come first and the selected client is set next, because the three panes take
    // client and project from the list in their read handlers. Refreshing them earlier would show
    // the old selection.
    RefreshProjects(QString(), true, false, QString());
    // Only a change of the client filter selects a client. A change of any other filter clears the
    // client selection.
    PL->SetSelectedClient(Sender == cbFilterClient && PL->cl ? PL->cl->FindByNr(cbFilterClient->client_nr()) : nullptr);
    RefreshHistory();
    RefreshTimestamps();
    RefreshTodos();
}

// Empties all filters with events off, so that the projects are read once at the end and not after
// each box.
void TfrmProjectmanager::btnResetFilterClick()
{
    NoEvents = true;
    // The user filter is left alone unless miPAB is checked.
    if (miPAB->isChecked())
        cbFilterUser->Setuser_nr(QString());
    cbFilterClient->Setclient_nr(QString());
    cbFilterProject->Setproject_nr(QString());
    cbFilterProjektTyp->SetGUID_Nr(QString());
    // Entries 0 and 1 of the status filter stay as they are; any later one, such as the archived
    // projects at 8, goes back to 0.
    if (cbFilterStatus->currentIndex() > 1)
        cbFilterStatus->setCurrentIndex(0);
    edFilterProjektname->ClearText();
    edFilterDokument->ClearText();
    // Cleared by hand, since emptying the field by code does not emit the textEdited signal that
    // normally updates it.
    if (GlobalProjectList)
        GlobalProjectList->documentfilter.clear();
    NoEvents = false;
    // Nothing can be read before a user is logged in.
    if (!CurrentUserNr.isEmpty())
        RefreshProjects(QString(), true, false, QString());
}

// The reset comes before hiding, so no filter stays in force where the user can no longer see it.
void TfrmProjectmanager::Filterfensterschlieen1Click()
{
    btnResetFilterClick();
    acProjektSuchen->setChecked(false);
    DisplayStatus();
}

// Fills the quick entry's record just before the task is added, so that the new task lands where
// the user is looking. The focused row, the tree's grouping and the selected project decide, in
// that order of reading. All fields are emptied first so that nothing carries over from the last
// task.
void TfrmProjectmanager::edQuickTaskEntryBeforeAdd()
{
    TKLQuickTaskEntry* E = edQuickTaskEntry;
    const TProject* Sel = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    E->Project_Nr.clear();
    E->User_Nr.clear();
    E->todocategory_nr.clear();
    E->Priority = klpriNormal;
    const QModelIndex N = vtvTodos->FocusedNode();
    const TTodoRec* R = vtvTodos->Rec(N);
    // In a grouped tree the new task joins the focused row's group: it takes that row's user when
    // grouped by user, and its category when categories are shown. Without a focused row there is
    // no record and both stay empty.
    if (R) {
        if (vtvTodos->GroupBy == klgbtdUser)
            E->User_Nr = R->user_nr;
        if (vtvTodos->GroupByCategory)
            E->todocategory_nr = R->todocategory_nr;
    }
    // The focus is on a group heading. The heading gives the value it stands for and the selected
    // project gives the rest. On a priority heading, for example, the task gets that priority, the
    // selected project and the selected user.
    if (R && R->Nodetype != nttdTodo) {
        E->Project_Nr = R->Nodetype == nttdProjekt ? R->project_nr : Sel ? Sel->Project_Nr : QString();
        // On a user heading that user wins. Otherwise the selected user applies if a project is
        // selected, and without one the user found through the grouping above stays.
        E->User_Nr = R->Nodetype == nttdUser ? R->user_nr : Sel ? SelectedUser_Nr : E->User_Nr;
        if (R->Nodetype == nttdPriority)
            E->Priority = R->priority;
        if (R->Nodetype == nttdCategory) {
            E->todocategory_nr = R->todocategory_nr;
            // A category heading can lie inside another group, whose value then counts too. For a
            // category below a user heading, that user replaces the one chosen above.
            if (const TTodoRec* G = vtvTodos->Rec(N.parent())) {
                if (G->Nodetype == nttdProjekt)
                    E->Project_Nr = G->project_nr;
                else if (G->Nodetype == nttdPriority)
                    E->Priority = G->priority;
                else if (G->Nodetype == nttdUser)
                    E->User_Nr = G->user_nr;
            }
        }
    } else if (Sel) {
        // The focus is on a task or nowhere. The selected project and user apply, also over a user
        // taken from the grouping; a category taken from it stays.
        E->Project_Nr = Sel->Project_Nr;
        E->User_Nr = SelectedUser_Nr;
    }
}

// The counterpart of edQuickTaskEntryBeforeAdd for the history: it derives project, user and date
// from the focused heading and the selected project. The date starts as the current moment and is
// replaced only below a dated heading.
void TfrmProjectmanager::edQuickHistoryEntryBeforeAdd()
{
    TKLQuickHistoryEntry* E = edQuickHistoryEntry;
    const TProject* Sel = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    const bool Others = PanesRight(HistorieAndererBearbeiten);
    E->Project_Nr.clear();
    E->User_Nr.clear();
    E->Itemdate = Now();
    const QModelIndex N = vtvHistory->FocusedNode();
    const THistoryRec* R = vtvHistory->Rec(N);
    if (R && R->nodetype != nthHistory) {
        if (R->nodetype == nthProjekt) {
            E->Project_Nr = R->Project_Nr;
            // The heading above the project supplies the day. floor cuts off the time, so 45000.75
            // becomes 45000, the start of that day.
            if (const THistoryRec* G = vtvHistory->Rec(N.parent()))
                E->Itemdate = std::floor(double(G->itemdate));
        } else if (Sel) {
            E->Project_Nr = Sel->Project_Nr;
        }
        // Without the right to edit others' history the entry always goes to the logged-in user,
        // even on another user's heading. With it, the heading's user comes first, then the
        // selected user if a project is selected.
        E->User_Nr = !Others ? CurrentUserNr : R->nodetype == nthUser ? R->User_Nr : Sel ? SelectedUser_Nr : QString();
        if (R->nodetype == nthDate)
            E->Itemdate = std::floor(double(R->itemdate));
    } else if (Sel) {
        E->Project_Nr = Sel->Project_Nr;
        // With the right, the selected user is taken as it is, even when it is empty.
        E->User_Nr = Others ? SelectedUser_Nr : CurrentUserNr;
    }
}

// Turns a menu position into a date range for the history and reads it. Position 0 and unknown
// numbers keep 0 for both ends, which means no limit.
void TfrmProjectmanager::TimesFilterRange(int Range)
{
    // The menu must have been opened from the history's date button. The mark is removed only
    // after the chosen item has run.
    if (pmTimesFilter->property("klOwner").toString() != btnFilterHistoryPopup->objectName())
        return;
    const TDateTime Today = Date();
    TDateTime From = 0, Till = 0;
    int Y = 0, M = 0, D = 0;
    DecodeDate(Today, Y, M, D);
    switch (Range) {
    case 1: From = Till = Today; break;
    // From Monday to Sunday: on Wednesday the 12th this gives the 10th to the 16th. Case 5 starts
    // from the same weekday a week earlier, the 5th, and gives the 3rd to the 9th.
    case 2: From = MondayOfWeek(Today); Till = From + 6; break;
    case 3: From = EncodeDate(Y, M, 1); Till = EncodeDate(Y, M, DaysInAMonth(Y, M)); break;
    case 4: From = Till = Today - 1; break;
    case 5: From = MondayOfWeek(Today - 7); Till = From + 6; break;
    case 6: {
        // In January the previous month is December of the year before; in all other months only
        // the month goes down by one.
        const int PY = M == 1 ? Y - 1 : Y, PM = M == 1 ? 12 : M - 1;
        From = EncodeDate(PY, PM, 1);
        Till = EncodeDate(PY, PM, DaysInAMonth(PY, PM));
        break;
    }
    default: break;
    }
    // Dates set by code do not end an edit, so the fields cause no read of their own and the tree
    // is read explicitly below.
    edFilterHistoryDatumVon->SetDate(From);
    edFilterHistoryDatumBis->SetDate(Till);
    vtvHistory->Read(QString());
}

// Shows what the read has found: the range the tree really used, the sum of the times, and the new
// status.
void TfrmProjectmanager::vtvTimesAfterRead()
{
    const bool UserDefined = vtvTimes->FilterDate() == klfdDateUserdefined;
    const bool Saved = NoEvents;
    NoEvents = true;
    // For fixed date filters this makes the range visible in the fields. NoEvents keeps the
    // writing from starting another read, and its old value is put back afterwards.
    edFilterTimesDatumVon->SetDate(vtvTimes->FilterDateFrom);
    edFilterTimesDatumBis->SetDate(vtvTimes->FilterDateTill);
    NoEvents = Saved;
    paTimesDateFilter->setEnabled(UserDefined);
    // The sum is known only after reading, so it is appended here. vtvTimesBeforeRead builds the
    // caption from scratch for the next read, which keeps the sums from piling up. A sum of 0 is
    // not shown.
    if (vtvTimes->TotalMinutesNeeded() > 0)
        paTimes->SetCaption(paTimes->Caption()
                            + Format(QStringLiteral("<FONT size=\"7\" color=\"#404040\">  (=%sh)</FONT>"), FormatMinutes(vtvTimes->TotalMinutesNeeded())));
    DisplayStatus();
}

// ----------------------------------------------------------------- showing and arranging

int TfrmProjectmanager::TodoPreviewHeight() const
{
    // While a height is still waiting to be applied, that one is reported. Saving the settings
    // before the first layout then keeps the user's height instead of an interim one.
    return FPendingPreviewHeight > 0 ? FPendingPreviewHeight : reTodoPreview->height();
}

void TfrmProjectmanager::SetTodoPreviewHeight(int Height)
{
    Height = std::max(TodoPreviewMinimum, Height);
    const int Total = spTodoPreview->height() - spTodoPreview->handleWidth();
    // Before the splitter has its height the wish waits for its first resize.
    if (Total < 2 * TodoPreviewMinimum) {
        // With 150 to share, two parts of 100 do not fit, so the height is kept until
        // PaneEventFilter sees the splitter grow.
        FPendingPreviewHeight = Height;
        return;
    }
    FPendingPreviewHeight = 0;
    // With 500 to share and 450 wanted, the preview gets 400 and the list its 100.
    Height = std::min(Height, Total - TodoPreviewMinimum);
    spTodoPreview->setSizes({Total - Height, Height});
}

void TfrmProjectmanager::SavePaneSettings(const QString& Section)
{
    WriteUserParam(Section, QStringLiteral("TodoPreviewHeight"), TodoPreviewHeight());
    WriteUserParam(Section, QStringLiteral("HistoryDatumVon"), DateText(edFilterHistoryDatumVon));
    WriteUserParam(Section, QStringLiteral("HistoryDatumBis"), DateText(edFilterHistoryDatumBis));
}

// Opens a pane's list in a window of its own. A second tree of the same kind is made for it, so
// the pane keeps its own tree, and the focused row's key is passed along. Each kind has a fixed
// key of its own, and only the tasks bring a preview.
void TfrmProjectmanager::EnlargePane(TdzKLHeaderPanel* Pane)
{
    TdzKLCustomTree* Tree = nullptr;
    TdzKLCustomTree* Copy = nullptr;
    QString Key;
    QTextEdit* Preview = nullptr;
    if (Pane == paHistory) {
        Tree = vtvHistory;
        Copy = new TdzKLTreeHistoryExt;
        Key = QStringLiteral("{792F6A41-599C-48EE-ABD4-9F79019C2404}");
    } else if (Pane == paTimes) {
        Tree = vtvTimes;
        Copy = new TdzKLTreeTimestampsExt;
        Key = QStringLiteral("{DEA965A4-FB07-4EDC-BB12-2C656751D6C1}");
    } else if (Pane == paTodos) {
        auto* T = new TdzKLTreeTodoExt;
        Preview = new QTextEdit;
        Preview->setReadOnly(true);
        T->SetPreviewControl(Preview);
        T->SetShowPreviewHint(true);
        Tree = vtvTodos;
        Copy = T;
        Key = QStringLiteral("{81F61B88-624F-4554-A033-4AF42E1BA04D}");
    }
    // A pane that is none of the three has created nothing by now, so leaving here loses no
    // objects.
    if (!Tree)
        return;
    Copy->setObjectName(Tree->objectName() + QStringLiteral("Window"));
    // The pane's caption holds markup for its bold and coloured parts, which is stripped before
    // the text is passed on.
    Tree->OpenInWindow(this, StripTags(Pane->Caption()), Copy, Tree->NodeKey(Tree->FocusedNode()), Key, Preview);
}

// Places the time stamps below or beside the rest and gives them the size saved for that
// arrangement.
void TfrmProjectmanager::ArrangeTimestamps(bool Horizontal, bool FromMenu)
{
    const QString PS = QStringLiteral("ProjectManager");
    miZeitstempelHorizontal->setChecked(Horizontal);
    miZeitstempelVertikal->setChecked(!Horizontal);
    // The names cross over: stamps arranged horizontally lie below the other part, and a splitter
    // that stacks its parts is Qt::Vertical.
    spTimes->setOrientation(Horizontal ? Qt::Vertical : Qt::Horizontal);
    const QList<int> Sizes = spTimes->sizes();
    // value() gives 0 for a missing entry, so a splitter with fewer than two parts does no harm
    // here.
    const int Total = Sizes.value(0) + Sizes.value(1);
    // Height and width are saved apart, as one says nothing about the other. Without a saved value
    // the pane's present size is used.
    const int Size = Horizontal ? ReadUserParam(PS, QStringLiteral("TimestampsHeight"), paTimes->height()).toInt()
                                : ReadUserParam(PS, QStringLiteral("TimestampsWidth"), paTimes->width()).toInt();
    // With 800 in total and 300 saved, the parts get 500 and 300. If the saved size leaves less
    // than 60, the first part still asks for 60. Before the first layout the total is 0 and the
    // sizes are left alone.
    if (Total > 0)
        spTimes->setSizes({std::max(60, Total - Size), Size});
    if (!paTimes->isVisibleTo(this) && FromMenu) {
        acShowTimestamps->setChecked(true);
        acShowTimestamps->trigger();
    }
    DisplayStatus();
}

// Builds the small coloured additions to the task caption: the grouping and the state filter. The
// result is empty when neither is in use.
QString TfrmProjectmanager::TodoCaptionExtras() const
{
    // Indexed by the numeric value of the tree's GroupBy, so the order must follow that
    // enumeration. Entry 0 means no grouping. The limit of 10 below is the length of this list.
    static const char* const Groups[] = {"", "Bearbeiter", "Projekt", "Erstellt am", "Erledigen ab", "Fällig am",
                                         "Erledigt am", "Priorität", "Ersteller", "Status"};
    // Indexed by FilterState in the same way, with 0 for no filter and 15 entries in total. A new
    // state needs its text here and a higher limit below.
    static const char* const States[] = {"", "Erledigte", "Offene", "Fällige", "Ungelesene", "Fällig diese Woche",
                                         "Fällig Morgen", "Fällig nächste 7 Tage", "Zu erledigen Heute",
                                         "Zu erledigen diese Woche", "Zu erledigen Morgen", "Zu erledigen nächste 7 Tage",
                                         "Erstellt Heute", "Erstellt diese Woche", "Erstellt letzte 7 Tage"};
    QString Result;
    const int G = int(vtvTodos->GroupBy);
    // A value outside the list gives no text instead of reading past its end.
    QString Group = G > 0 && G < 10 ? QString::fromUtf8(Groups[G]) : QString();
    // Categories can come on top of another grouping: by project this gives "Projekt,Kategorie",
    // alone just "Kategorie".
    if (vtvTodos->GroupByCategory)
        Group += (Group.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("Kategorie");
    if (!Group.isEmpty())
        Result += Format(QStringLiteral("<FONT size=\"7\" color=\"#707070\">%s</FONT>"), QStringLiteral(" [G: ") + Group + QStringLiteral("]"));
    const int S = int(vtvTodos->FilterState);
    if (S > 0 && S < 15) {
        // States 1, 2 and 4 are blue and those from 8 on are green. The rest, 3 and 5 to 7, are
        // the due ones and are red.
        const QString Color = S == 1 || S == 2 || S == 4 ? QStringLiteral("000090") : S >= 8 ? QStringLiteral("00A000") : QStringLiteral("FF5050");
        Result += Format(QStringLiteral("<FONT size=\"7\" color=\"#%s\">%s</FONT>"), Color,
                         QStringLiteral(" [") + QString::fromUtf8(States[S]) + QStringLiteral("]"));
    }
    return Result;
}

} // namespace kl
