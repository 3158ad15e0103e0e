// The pages of the project properties that list what hangs on the project:
// its staff, documents, sub-projects, time stamps, history, project items,
// tasks and charts, and the recipients and texts of its notification mails.
// The dialog feeds each tree its master and filters right before it reads;
// the trees read, draw, edit and print.
#include "projects/FormProjectinfo.h"

#include "projects/KLProjectsHooks.h"
#include "projects/KLRadioGroup.h"
#include "projects/dzKLTreeProjectItems.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampOps.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace kl {

namespace {

// The first five keys name user rights and are tested through Right() below. RemoveQuestionKey and
// RemoveSelfKey are no rights: UsersRemove hands them to AskYesNoOwner together with its
// questions.
const char* const MitarbeiterBearbeiten = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const MitarbeiterprojekteZuweisen = "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}";
const char* const ListsVerantwortlichenZuweisen = "{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}";
const char* const AufgabeAnAndere = "{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}";
const char* const ZeitenAndererSehen = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
const char* const RemoveQuestionKey = "{9DE1FAFF-7BAD-4AFB-9FAD-4348944B9C5D}";
const char* const RemoveSelfKey = "{0EDF7DE5-F879-4649-8DC0-E0673350756B}";

bool Right(const char* R) { return HasRight(QString::fromLatin1(R)); }

// A page's note is prose: an "&" in it is no accelerator, and the label
// gets no control to move to.
QLabel* PageInfo(QWidget* Page, const QString& Text)
{
    // The text is escaped because the label reads it as rich text: "Drag&Drop" goes in as
    // "Drag&amp;Drop" and shows with its ampersand. Unescaped, a "<" such as the one in "< Alle >"
    // could be taken for markup.
    auto* L = new QLabel(Text.toHtmlEscaped(), Page);
    L->setTextFormat(Qt::RichText);
    L->setWordWrap(true);
    return L;
}

// The object name is how the button can be found by name later. Without a hint the tool tip is
// left alone, and Qt then shows the caption as the tip.
QAction* BarAction(QToolBar* Bar, const char* Name, const QString& Caption, const QString& Hint = {})
{
    QAction* A = Bar->addAction(Caption);
    A->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty())
        A->setToolTip(Hint);
    return A;
}

} // namespace

// Builds the search box of one list page and adds it to the page's layout, so the caller must have
// given Page a layout first. User stays null without WithUser and Choice stays null without
// Choices; code that reads these members must know which page it serves. The controls only start
// RefreshActiveTab; their values are fetched later by the page's BeforeRead method.
TfrmProjectInfo::TSearchGroup TfrmProjectInfo::MakeSearchGroup(QWidget* Page, bool WithUser, const QStringList& Choices)
{
    TSearchGroup G;
    auto* Box = new QGroupBox(QStringLiteral("Suche"), Page);
    // The first two characters of the page's object name are cut off and the rest is the suffix of
    // the control names: a page named "tsTimes" gives "gbSearchTimes", "edDateFromTimes" and
    // "edSearchTimes".
    Box->setObjectName(QStringLiteral("gbSearch") + Page->objectName().mid(2));
    Box->setFixedHeight(75);
    auto* L = new QHBoxLayout(Box);
    const QString Page2 = Page->objectName().mid(2);
    G.From = new TKLPickDate(Box);
    G.From->setObjectName(QStringLiteral("edDateFrom") + Page2);
    G.Till = new TKLPickDate(Box);
    G.Till->setObjectName(QStringLiteral("edDateTill") + Page2);
    G.Search = new TKLSearchEdit(Box);
    G.Search->setObjectName(QStringLiteral("edSearch") + Page2);
    G.Search->SetEmptyText(QStringLiteral("Suchen"));
    L->addWidget(new QLabel(QStringLiteral("Von"), Box));
    L->addWidget(G.From);
    L->addWidget(new QLabel(QStringLiteral("Bis"), Box));
    L->addWidget(G.Till);
    L->addWidget(G.Search, 1);
    if (WithUser) {
        G.User = new TKLPickUser(Box);
        G.User->setObjectName(QStringLiteral("cbUser") + Page2);
        G.User->SetEmptyText(QStringLiteral("Suchen"));
        L->addWidget(new QLabel(QStringLiteral("Mitarbeiter"), Box));
        L->addWidget(G.User, 1);
        G.User->OnSelectionChanged = [this](QObject*) { RefreshActiveTab(); };
    }
    if (!Choices.isEmpty()) {
        G.Choice = new QComboBox(Box);
        G.Choice->setObjectName(QStringLiteral("cbChoice") + Page2);
        G.Choice->addItems(Choices);
        L->addWidget(G.Choice);
        // activated fires only when the user picks an entry. A setCurrentIndex from code, such as
        // restoring the stored choice in CreateListPages, therefore starts no read while the
        // dialog is still being built.
        QObject::connect(G.Choice, &QComboBox::activated, this, [this] { RefreshActiveTab(); });
    }
    // Both dates start at 0. editingFinished comes with Return or when the field loses the focus,
    // so a date that is being typed does not re-read the list at each key.
    for (TKLPickDate* D : {G.From, G.Till}) {
        D->SetDate(0);
        QObject::connect(D, &QDateEdit::editingFinished, this, [this] { RefreshActiveTab(); });
    }
    G.Search->OnButtonClick = [this](QObject*) { RefreshActiveTab(); };
    Page->layout()->addWidget(Box);
    return G;
}

// A tool bar whose four buttons run the tree's New, Delete, Edit and Print
// (Kind 0 to 3), each enabled as Enabled(Kind) says.
QToolBar* TfrmProjectInfo::TreeBar(QWidget* Page, TdzKLCustomTree* Tree, const char* Prefix, const QStringList& Captions,
                                   std::function<bool(int Kind)> Enabled)
{
    auto* Bar = new QToolBar(Page);
    Bar->setObjectName(QStringLiteral("tb") + QString::fromLatin1(Prefix));
    const char* const Kinds[] = {"New", "Delete", "Edit", "Print"};
    // The position in Captions is the Kind, so captions must come in the order New, Delete, Edit,
    // Print. A shorter list gives fewer buttons: two captions make only New and Delete. The object
    // name joins the parts, for example "btn" + "History" + "Edit".
    for (int i = 0; i < 4 && i < Captions.size(); ++i) {
        const QByteArray Name = QByteArray("btn") + Prefix + Kinds[i];
        QAction* A = BarAction(Bar, Name.constData(), Captions[i]);
        // The tree is the context object of the connection. That ends the connection when the tree
        // is destroyed, and it lets a caller take this command off a button again with
        // disconnect(Tree), as the document and sub-project bars do for New.
        QObject::connect(A, &QAction::triggered, Tree, [Tree, i] {
            // The key is a local copy of the focused node's key, taken at the moment of the click.
            // What the Execute methods write back into it is dropped.
            QString Key = Tree->NodeKey(Tree->FocusedNode());
            switch (i) {
            case 0: Tree->ExecuteActionNew(Key); break;
            case 1: Tree->ExecuteActionDelete(Key); break;
            case 2: Tree->ExecuteActionEdit(Key); break;
            default: Tree->ExecuteActionPrint(Key); break;
            }
        });
        // Nothing is enabled here. The test is stored with its action, and UpdateListControls runs
        // it on each pass, so the button follows the tree's current state. Enabled is copied into
        // the stored function and must not refer to locals of the caller.
        FBarStates.emplace_back(A, [Enabled, i] { return Enabled(i); });
    }
    return Bar;
}

// Builds the list pages once and wires them. Trees get their filters through OnBeforeRead
// callbacks that look at the dialog's fields when the read happens, so project_nr may be set after
// this has run. The order matters: the shared loop near the end needs all seven trees, and
// LoadListLayout needs the splitter.
void TfrmProjectInfo::CreateListPages()
{
    // "Mitarbeiter": the assigned staff below the responsible person.
    auto* UL = qobject_cast<QVBoxLayout*>(tsUsers->layout());
    auto* Assigned = new QGroupBox(QStringLiteral("Zugeordnete Mitarbeiter"), tsUsers);
    Assigned->setObjectName(QStringLiteral("gbUsers"));
    auto* AL = new QVBoxLayout(Assigned);
    AL->addWidget(PageInfo(Assigned, QStringLiteral("Hier sehen Sie welche Mitarbeiter derzeit dem Projekt zugeordnet sind.")));
    auto* UsersBar = new QToolBar(Assigned);
    UsersBar->setObjectName(QStringLiteral("tbUsers"));
    acUsersEdit = BarAction(UsersBar, "btnUsersEdit", QStringLiteral("Öffnen"), QStringLiteral("Mitarbeiter bearbeiten"));
    acUsersAdd = BarAction(UsersBar, "btnUsersAdd", QStringLiteral("&Neuen Mitarbeiter zuordnen"), QStringLiteral("Mitarbeiter zu Projekt hinzufügen"));
    acUsersRemove = BarAction(UsersBar, "btnUsersRemove", QStringLiteral("Mitarbeiter &entfernen"), QStringLiteral("Mitarbeiter aus Projekt entfernen"));
    acUsersResponsible = BarAction(UsersBar, "btnUsersResponsible", QStringLiteral("Als Projekt&verantwortlichen setzen"));
    acUsersNewTodo = BarAction(UsersBar, "btnUsersNewTodo", QStringLiteral("Neue Aufgabe"), QStringLiteral("Neue Aufgabe für Mitarbeiter"));
    acUsersAdd->setShortcut(Qt::Key_Insert);
    acUsersRemove->setShortcut(Qt::Key_Delete);
    // Insert and Delete act only while the focus is in a widget that carries the action, or in one
    // of its children. With a window-wide shortcut, Delete would also reach for the staff list
    // while the user is working on another page or in a text field.
    for (QAction* A : {acUsersAdd, acUsersRemove})
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pmUsers = new QMenu(this);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    pmUsers->addActions({acUsersEdit, acUsersAdd, acUsersRemove, acUsersResponsible, acUsersNewTodo});
    // The menu shares its actions with the tool bar, so one update of the states right before it
    // opens serves both.
    QObject::connect(pmUsers, &QMenu::aboutToShow, this, [this] { UpdateControls(); });
    QObject::connect(acUsersEdit, &QAction::triggered, this, [this] { UsersEdit(); });
    QObject::connect(acUsersAdd, &QAction::triggered, this, [this] { UsersAdd(); });
    QObject::connect(acUsersRemove, &QAction::triggered, this, [this] { UsersRemove(); });
    QObject::connect(acUsersResponsible, &QAction::triggered, this, [this] { UsersResponsible(); });
    QObject::connect(acUsersNewTodo, &QAction::triggered, this, [this] { UsersNewTodo(); });
    vtvUsers = new TdzKLTreeUsersExt(Assigned);
    vtvUsers->setObjectName(QStringLiteral("vtvUsers"));
    vtvUsers->SetTreeGUID(QStringLiteral("{E456F1C3-9094-4C2A-A64A-86850A285C97}"));
    vtvUsers->SetOptions(TreeOptionBit(klOpActionDisabledNew) | TreeOptionBit(klOpActionDisabledEdit)
                         | TreeOptionBit(klOpActionDisabledDelete) | TreeOptionBit(klOpAlternatingColors));
    vtvUsers->SetDisplayOptions((1u << kluoNoKLADMIN) | (1u << kluoMultiSelect));
    vtvUsers->SetColumnsAvailable((1u << klusPersnr) | (1u << klusUsername) | (1u << klusFirstname) | (1u << klusLastname)
                                  | (1u << klusKostenstelle) | (1u << klusHoursPerDay) | (1u << klusPlannedHoursPerDay)
                                  | (1u << klusDaysPerWeek) | (1u << klusEmail));
    vtvUsers->SetPopupMenu(pmUsers);
    // The tree must carry the two actions itself; their shortcuts are bound to the widgets they
    // were added to, and the tool bar or the menu alone would not catch a key pressed in the list.
    vtvUsers->addActions({acUsersAdd, acUsersRemove});
    vtvUsers->OnBeforeRead = [this](QObject*) { vtvUsers->FilterProject_Nr = project_nr; };
    // The tree's own edit command is led to UsersEdit. Reread is set to false because UsersEdit
    // reads the list again itself, and only when the edit hook returned true.
    vtvUsers->OnActionEditClicked = [this](QObject*, QString&, bool& Reread) {
        Reread = false;
        UsersEdit();
    };
    QObject::connect(vtvUsers, &QTreeView::doubleClicked, this, [this] { UsersEdit(); });
    AL->addWidget(UsersBar);
    AL->addWidget(vtvUsers, 1);
    paUserChart = new QWidget(Assigned);
    paUserChart->setObjectName(QStringLiteral("paUserChart"));
    paUserChart->setMinimumHeight(180);
    // The hook that draws the chart gets this panel as its parent. The layout is made beforehand,
    // without margins, so that a chart can fill the panel.
    new QVBoxLayout(paUserChart);
    paUserChart->layout()->setContentsMargins(0, 0, 0, 0);
    AL->addWidget(paUserChart, 1);
    // The box goes in before the last item of the page's layout. With three items at 0 to 2 it
    // lands at index 2 and the former last one moves to 3. The layout must therefore hold at least
    // one item already.
    UL->insertWidget(UL->count() - 1, Assigned, 1);

    // "Dokumente".
    auto* DL = new QVBoxLayout(tsDocuments);
    DL->addWidget(PageInfo(tsDocuments, QStringLiteral("Hier können Sie dem Projekt Dokumente und Dateien zuweisen (auch über Drag&Drop) die für die Bearbeitung interessant bzw. notwendig sein sollten. ")));
    // The position of an entry is cast directly to the tree's file type filter in
    // vtvDocumentsBeforeRead. The entries must stay in the order of that enumeration; a new one in
    // the middle would shift the meaning of those behind it.
    sgDocuments = MakeSearchGroup(tsDocuments, false,
                                  {QStringLiteral("< Alle >"), QStringLiteral("Datensafe"), QStringLiteral("Datensafe (nicht editierbar)"),
                                   QStringLiteral("Verknüpfung"), QStringLiteral("Vorlage")});
    vtvDocuments = new TdzKLTreeDocuments(tsDocuments);
    vtvDocuments->setObjectName(QStringLiteral("vtvDocuments"));
    vtvDocuments->SetTreeGUID(QStringLiteral("{A8DC41DB-9894-43E5-A458-223695FD49C2}"));
    vtvDocuments->SetRereadOnMasterChanged(false);
    vtvDocuments->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu) | TreeOptionBit(klOpAlternatingColors));
    vtvDocuments->OnBeforeRead = [this](QObject*) { vtvDocumentsBeforeRead(); };
    // Adding a document is done by the hook instead of the tree. Reread is set to false and the
    // page is refreshed here, and only when a document was really added. Without the hook nothing
    // happens.
    vtvDocuments->OnActionNewClicked = [this](QObject*, QString&, bool& Reread) {
        Reread = false;
        TAddDocumentRequest R;
        R.Project_nr = project_nr;
        R.Owner = this;
        if (AddDocumentToProjectHook && AddDocumentToProject(R))
            RefreshActiveTab();
    };
    // Maps Kind 0 to 3 of TreeBar to the tree's own command numbers. The lambda below captures the
    // array by value, so the stored test still has its copy after this method has returned.
    const int DocumentCommands[] = {pmcdNew, pmcdDelete, pmcdEdit, pmcdPrint};
    auto* DocumentsBar = TreeBar(tsDocuments, vtvDocuments, "Documents",
                                 {QStringLiteral("Neues Dokument anlegen"), QStringLiteral("Aus Projekt entfernen"),
                                  QStringLiteral("Eigenschaften"), QStringLiteral("Drucken")},
                                 [this, DocumentCommands](int Kind) { return vtvDocuments->CheckEnabled(DocumentCommands[Kind], QString()); });
    // "Neues Dokument anlegen" offers the ways of adding a document the tree
    // has a command for: a file from the disk, or a scanned page.
    QAction* DocumentsNew = DocumentsBar->actions().front();
    DocumentsNew->setToolTip(QStringLiteral("Dokument zu Projekt hinzufügen"));
    // Takes off the direct New command that TreeBar connected. Left in place, a click would run it
    // and open the menu as well. The stored enabled test is not touched by this and still governs
    // the button.
    DocumentsNew->disconnect(vtvDocuments);
    pmDocumentsNew = new QMenu(this);
    pmDocumentsNew->setObjectName(QStringLiteral("pmDocumentsNew"));
    QAction* FromDisk = pmDocumentsNew->addAction(QStringLiteral("Datei von Festplatte hinzufügen"));
    FromDisk->setObjectName(QStringLiteral("miDocumentsNewFile"));
    QAction* FromScanner = pmDocumentsNew->addAction(QStringLiteral("Einlesen über Scanner"));
    FromScanner->setObjectName(QStringLiteral("miDocumentsNewScanner"));
    QObject::connect(FromDisk, &QAction::triggered, this, [this] {
        QString Key;
        vtvDocuments->ExecuteActionNew(Key);
    });
    // Scanning goes through the tree's pop-up command, not through ExecuteActionNew. An empty
    // result means there is nothing new to show, so the list is read again only for a non-empty
    // one.
    QObject::connect(FromScanner, &QAction::triggered, this, [this] {
        if (!vtvDocuments->ExecutePopupmenuCommand(pmcdNewFromScanner, QString()).isEmpty())
            RefreshActiveTab();
    });
    // The two entries are not in FBarStates, so their states are asked from the tree each time the
    // menu opens.
    QObject::connect(pmDocumentsNew, &QMenu::aboutToShow, this, [this, FromDisk, FromScanner] {
        FromDisk->setEnabled(vtvDocuments->CheckEnabled(pmcdNew, QString()));
        FromScanner->setEnabled(vtvDocuments->CheckEnabled(pmcdNewFromScanner, QString()));
    });
    // The menu opens under the button's lower left corner. Should the tool bar have no widget for
    // the action, the mouse position is used instead.
    QObject::connect(DocumentsNew, &QAction::triggered, this, [this, DocumentsBar, DocumentsNew] {
        QWidget* B = DocumentsBar->widgetForAction(DocumentsNew);
        pmDocumentsNew->popup(B ? B->mapToGlobal(QPoint(0, B->height())) : QCursor::pos());
    });
    DL->addWidget(DocumentsBar);
    DL->addWidget(vtvDocuments, 1);

    // "Unterprojekte".
    auto* SL = new QVBoxLayout(tsSubprojects);
    vtvProjects = new TdzKLTreeProjectsExt(tsSubprojects);
    vtvProjects->setObjectName(QStringLiteral("vtvProjects"));
    vtvProjects->SetTreeGUID(QStringLiteral("{332183C1-31D7-49F0-820D-B4E9BA840D0A}"));
    vtvProjects->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu) | TreeOptionBit(klOpActionDisabledEdit));
    vtvProjects->SetOptionsExt(ProjectsBit(klpoShowFooter) | ProjectsBit(klpoShowArchivedProjects));
    const int ProjectCommands[] = {pmcprNew, pmcprDelete, pmcprEdit, pmcprPrint};
    auto* SubBar = TreeBar(tsSubprojects, vtvProjects, "Subprojects",
                           {QStringLiteral("&Neues Projekt"), QStringLiteral("Löschen"), QStringLiteral("Bearbeiten"), QStringLiteral("Drucken")},
                           [this, ProjectCommands](int Kind) { return vtvProjects->CheckEnabled(ProjectCommands[Kind], QString()); });
    const QStringList SubHints = {QStringLiteral("Neues Projekt anlegen"), QStringLiteral("Projekt löschen"),
                                  QStringLiteral("Projekt bearbeiten"), QStringLiteral("Projektliste drucken")};
    for (int i = 0; i < 4; ++i)
        SubBar->actions().at(i)->setToolTip(SubHints[i]);
    // A new sub-project needs the main project as it is being edited.
    QAction* SubNew = SubBar->actions().front();
    // As with the documents, the command TreeBar connected is removed first; otherwise the tree's
    // New would run twice, once of them without the save.
    SubNew->disconnect(vtvProjects);
    QObject::connect(SubNew, &QAction::triggered, this, [this] {
        // click() calls the connected handlers before it returns, so the save has been attempted
        // by the time the tree starts the new project. A disabled button means the save is
        // skipped.
        if (btnSave->isEnabled())
            btnSave->click();
        QString Key;
        vtvProjects->ExecuteActionNew(Key);
    });
    SL->addWidget(SubBar);
    spProjectChart = new QSplitter(Qt::Vertical, tsSubprojects);
    spProjectChart->setObjectName(QStringLiteral("spProjectChart"));
    spProjectChart->addWidget(vtvProjects);
    paSubprojectChart = new QWidget(spProjectChart);
    paSubprojectChart->setObjectName(QStringLiteral("paSubprojectChart"));
    new QVBoxLayout(paSubprojectChart);
    paSubprojectChart->layout()->setContentsMargins(0, 0, 0, 0);
    spProjectChart->addWidget(paSubprojectChart);
    // Either part may be pushed to a height of 0. The stored Minimized and Maximized states and
    // SubprojectChartMinimized() are read from exactly these zero heights, so forbidding the
    // collapse would make them unreachable.
    spProjectChart->setCollapsible(0, true);
    spProjectChart->setCollapsible(1, true);
    SL->addWidget(spProjectChart, 1);
    // The restore position is noted only while both parts are visible. Dragging from 300/150 to
    // 450/0 keeps 300, the last useful height of the tree. The chart call follows because a chart
    // that was pushed out is not drawn until it has some height again.
    QObject::connect(spProjectChart, &QSplitter::splitterMoved, this, [this] {
        const QList<int> Sizes = spProjectChart->sizes();
        if (Sizes.value(0) > 0 && Sizes.value(1) > 0)
            FChartRestorePos = Sizes.value(0);
        ShowSubprojectChart();
    });
    // The shared loop below sets a selection handler only where none exists. This one therefore
    // stays in force and has to call UpdateControls itself.
    vtvProjects->OnSelectionChanged = [this](QObject*) {
        ShowSubprojectChart();
        UpdateControls();
    };

    // "Zeiten".
    auto* TL = new QVBoxLayout(tsTimes);
    TL->addWidget(PageInfo(tsTimes, QStringLiteral("Hier sehen Sie sämtliche von Ihnen erfassten Projektzeiten als Einzelstempelungen.")));
    sgTimes = MakeSearchGroup(tsTimes, true, {});
    vtvTimes = new TdzKLTreeTimestampsExt(tsTimes);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetTreeGUID(QStringLiteral("{42899E88-9863-432B-AB88-5343669BAE64}"));
    vtvTimes->SetDisplayDataWithoutMaster(true);
    vtvTimes->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                         | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpAlternatingColors));
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowDateFilterUserdefined);
    vtvTimes->OnBeforeRead = [this](QObject*) { vtvTimesBeforeRead(); };
    // The tree can change its date filter on its own. The new dates are copied back into the
    // search box, because vtvTimesBeforeRead takes them from there; without the copy the next read
    // would put the old range back.
    vtvTimes->OnFilterDateChanged = [this](QObject*) {
        sgTimes.From->SetDate(vtvTimes->FilterDateFrom);
        sgTimes.Till->SetDate(vtvTimes->FilterDateTill);
    };
    tbTimes = new QToolBar(tsTimes);
    tbTimes->setObjectName(QStringLiteral("tbTimes"));
    vtvTimes->SetToolbar(tbTimes);
    TL->addWidget(tbTimes);
    TL->addWidget(vtvTimes, 1);

    // "Historie".
    auto* HL = new QVBoxLayout(tsHistory);
    HL->addWidget(PageInfo(tsHistory, QStringLiteral("Hier sehen Sie alle Tätigkeiten die Sie bisher für dieses Projekt durchgeführt haben. ")));
    sgHistory = MakeSearchGroup(tsHistory, true, {});
    vtvHistory = new TdzKLTreeHistoryExt(tsHistory);
    vtvHistory->setObjectName(QStringLiteral("vtvHistory"));
    vtvHistory->SetTreeGUID(QStringLiteral("{8BF10CF6-8D28-4FA6-8669-8BE8F0B7598A}"));
    vtvHistory->SetDisplayDataWithoutMaster(true);
    vtvHistory->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                           | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpAlternatingColors)
                           | TreeOptionBit(klOpCheckboxSupport));
    vtvHistory->OnBeforeRead = [this](QObject*) { vtvHistoryBeforeRead(); };
    const int HistoryCommands[] = {pmchNew, pmchDelete, pmchEdit, pmchPrint};
    auto* HistoryBar = TreeBar(tsHistory, vtvHistory, "History",
                               {QStringLiteral("Neuen Eintrag anlegen"), QStringLiteral("Löschen"), QStringLiteral("Bearbeiten"), QStringLiteral("Drucken")},
                               [this, HistoryCommands](int Kind) { return vtvHistory->CheckEnabled(HistoryCommands[Kind], QString()); });
    HistoryBar->actions().at(1)->setToolTip(QStringLiteral("Eintrag löschen"));
    HistoryBar->actions().at(2)->setToolTip(QStringLiteral("Eintrag bearbeiten"));
    HL->addWidget(HistoryBar);
    HL->addWidget(vtvHistory, 1);

    // "Leistungen".
    auto* PL = new QVBoxLayout(tsProjectitems);
    sgProjectItems = MakeSearchGroup(tsProjectitems, true,
                                     {QStringLiteral("< Alle >"), QStringLiteral("Offene"), QStringLiteral("Abgerechnete"),
                                      QStringLiteral("Nicht verrechenbare")});
    // The state was stored by vtvProjectItemsBeforeRead. It is set here, after the entries were
    // added, since an empty combo box could not take it. An index outside the list leaves no entry
    // current, which that method then treats as 0, "< Alle >".
    sgProjectItems.Choice->setCurrentIndex(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("cbFilterProjectItemsState"), 0).toInt());
    vtvProjectItems = new TdzKLTreeProjectItems(tsProjectitems);
    vtvProjectItems->setObjectName(QStringLiteral("vtvProjectItems"));
    vtvProjectItems->SetTreeGUID(QStringLiteral("{F712C67E-9A92-4A46-B065-4AF55AB407DE}"));
    vtvProjectItems->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu) | TreeOptionBit(klOpAlternatingColors));
    vtvProjectItems->OnBeforeRead = [this](QObject*) { vtvProjectItemsBeforeRead(); };
    const int ItemCommands[] = {pmcpiNew, pmcpiDelete, pmcpiEdit, pmcpiPrint};
    auto* ItemsBar = TreeBar(tsProjectitems, vtvProjectItems, "ProjectItems",
                             {QStringLiteral("Neue Leistung erfassen"), QStringLiteral("Löschen"), QStringLiteral("Bearbeiten"), QStringLiteral("Drucken")},
                             [this, ItemCommands](int Kind) { return vtvProjectItems->CheckEnabled(ItemCommands[Kind], QString()); });
    ItemsBar->actions().at(3)->setToolTip(QStringLiteral("Leistungen drucken"));
    // This fifth button is added after TreeBar has run and has no entry in FBarStates.
    // UpdateListControls sets its visibility and its enabled state by name.
    acProjectItemsInvoice = BarAction(ItemsBar, "btnProjectItemsInvoice", QStringLiteral("Leistungen abrechnen"),
                                      QStringLiteral("Offene Leistungen abrechnen"));
    QObject::connect(acProjectItemsInvoice, &QAction::triggered, this, [this] { ProjectItemsInvoice(); });
    PL->addWidget(ItemsBar);
    PL->addWidget(vtvProjectItems, 1);

    // "Aufgaben".
    auto* OL = new QVBoxLayout(tsTodo);
    OL->addWidget(PageInfo(tsTodo, QStringLiteral("Hier können Sie sämtliche noch zu erledigende Tätigkeiten für das entsprechende Projekt eintragen und einzelnen Benutzern zuweisen.")));
    sgTodos = MakeSearchGroup(tsTodo, true, {});
    vtvTodos = new TdzKLTreeTodoExt(tsTodo);
    vtvTodos->setObjectName(QStringLiteral("vtvTodos"));
    vtvTodos->SetTreeGUID(QStringLiteral("{2E355929-1024-45C5-895B-448420CDFA6F}"));
    vtvTodos->SetDisplayDataWithoutMaster(true);
    vtvTodos->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                         | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpAlternatingColors)
                         | TreeOptionBit(klOpCheckboxSupport));
    vtvTodos->OnBeforeRead = [this](QObject*) { vtvTodosBeforeRead(); };
    tbTodo = new QToolBar(tsTodo);
    tbTodo->setObjectName(QStringLiteral("tbTodo"));
    vtvTodos->SetToolbar(tbTodo);
    OL->addWidget(tbTodo);
    OL->addWidget(vtvTodos, 1);

    // "Charts": the monthly time chart through its hook, the progress history as a list.
    auto* CL = new QVBoxLayout(tsCharts);
    auto* Choice = new QGroupBox(QStringLiteral("Auswahl"), tsCharts);
    auto* ChL = new QHBoxLayout(Choice);
    cbCharts = new QComboBox(Choice);
    cbCharts->setObjectName(QStringLiteral("cbCharts"));
    cbCharts->addItems({QStringLiteral("Zeitaufwand pro Monat"), QStringLiteral("Fortschrittsverlauf in %")});
    // A stored index outside the two entries is pulled to the nearest one: 5 becomes 1 and -1
    // becomes 0. The handler below is connected to activated, so restoring the choice neither
    // writes it back nor draws a chart.
    cbCharts->setCurrentIndex(std::clamp(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("cbCharts"), 0).toInt(), 0, 1));
    ChL->addWidget(cbCharts);
    CL->addWidget(Choice);
    paCharts = new QWidget(tsCharts);
    paCharts->setObjectName(QStringLiteral("paCharts"));
    new QVBoxLayout(paCharts);
    CL->addWidget(paCharts, 1);
    QObject::connect(cbCharts, &QComboBox::activated, this, [this] {
        WriteUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("cbCharts"), cbCharts->currentIndex());
        cbChartsClick();
    });

    // Every list's reading and selection decide the commands' states; each
    // list sets up its columns, stored layout, pop-up menu and tool bar.
    for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvUsers, vtvDocuments, vtvProjects, vtvTimes, vtvHistory,
                                                                       vtvProjectItems, vtvTodos}) {
        T->Initialize();
        // A finished read can change what is focused or selected, and with it the commands that
        // apply, so the states are worked out again after each read.
        T->OnAfterRead = [this](QObject*) { UpdateControls(); };
        // A handler set further up is kept. At present that is the one of vtvProjects, which also
        // redraws the chart of the selected sub-project.
        if (!T->OnSelectionChanged)
            T->OnSelectionChanged = [this](QObject*) { UpdateControls(); };
    }
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this] { FocusSearchField(); });
    // The recipients' recently used texts, one list for the three boxes.
    for (TdzMRUComboBox* Box : {cbNotifyEmail1, cbNotifyEmail2, cbNotifyEmail3}) {
        // The section is set before Open is called, and all three boxes use the same one, which is
        // what makes them share their texts. Without a parameter store Open is left out.
        Box->Section = QStringLiteral("MRUEmail");
        if (UserParamStore)
            Box->Open(UserParamStore);
    }
    LoadListLayout();
}

// Puts the cursor in the search field when the user changes to a page that has one. Pages missing
// from this table, such as the staff or the charts, keep the focus where Qt puts it. A new page
// with a search box must be added here too.
void TfrmProjectInfo::FocusSearchField()
{
    const std::pair<QWidget*, const TSearchGroup*> Pages[] = {
        {tsDocuments, &sgDocuments}, {tsTimes, &sgTimes}, {tsHistory, &sgHistory}, {tsProjectitems, &sgProjectItems}, {tsTodo, &sgTodos}};
    for (const auto& [Page, Group] : Pages)
        if (pc->currentWidget() == Page && Group->Search->isEnabled())
            Group->Search->setFocus();
}

// ------------------------------------------------------------------- layout

namespace {
const char* const LayoutSection = "ProjectInfo";
}

// Restores the splitter from the user's parameters. Tree and Height are only the wished-for
// heights; QSplitter spreads any difference to the real height over the parts. With nothing stored
// the result is 250 for the tree and 191 for the chart.
void TfrmProjectInfo::LoadListLayout()
{
    const QString S = QString::fromLatin1(LayoutSection);
    // At least 40, so that a tiny or damaged stored value cannot bring up a chart that is neither
    // usable nor counted as minimized.
    const int Height = std::max(40, ReadUserParam(S, QStringLiteral("ProjectChartHeight"), 191).toInt());
    FChartRestorePos = std::max(0, ReadUserParam(S, QStringLiteral("spProjectChartRestorePos"), 0).toInt());
    const bool Minimized = ReadUserParam(S, QStringLiteral("spProjectChartMinimized"), false).toBool();
    const bool Maximized = ReadUserParam(S, QStringLiteral("spProjectChartMaximized"), false).toBool();
    // A restore position of 0 means that none was ever noted, and 250 stands in for it.
    const int Tree = FChartRestorePos > 0 ? FChartRestorePos : 250;
    if (Minimized)
        spProjectChart->setSizes({Tree + Height, 0});
    else if (Maximized)
        spProjectChart->setSizes({0, Tree + Height});
    else
        spProjectChart->setSizes({Tree, Height});
}

// Counterpart of LoadListLayout. The test is isHidden, not isVisible: isVisible is also false when
// merely another page is in front, and the layout would then be lost on closing from there.
void TfrmProjectInfo::SaveListLayout()
{
    // Without the chart there is nothing to keep.
    if (!spProjectChart || paSubprojectChart->isHidden())
        return;
    const QString S = QString::fromLatin1(LayoutSection);
    const QList<int> Sizes = spProjectChart->sizes();
    // Never laid out (the page was not shown): the stored state stays.
    if (Sizes.value(0) + Sizes.value(1) <= 0)
        return;
    // Both heights cannot be 0 at this point, as the sum was checked above. Minimized is tested
    // first and excludes Maximized, so at most one of the two stored flags is true.
    const bool Minimized = Sizes.value(1) == 0;
    const bool Maximized = !Minimized && Sizes.value(0) == 0;
    if (!Minimized && !Maximized)
        FChartRestorePos = Sizes.value(0);
    // A minimized chart has height 0, which is no height to come back to, so the earlier stored
    // one stays. Sizes of 450/0 with a restore position of 300 write 300 and Minimized, and leave
    // ProjectChartHeight alone.
    if (!Minimized)
        WriteUserParam(S, QStringLiteral("ProjectChartHeight"), Sizes.value(1));
    WriteUserParam(S, QStringLiteral("spProjectChartRestorePos"), FChartRestorePos);
    WriteUserParam(S, QStringLiteral("spProjectChartMinimized"), Minimized);
    WriteUserParam(S, QStringLiteral("spProjectChartMaximized"), Maximized);
}

// Tells from the height alone, whether the chart was pushed out by the user or restored that way.
// ShowSubprojectChart uses it to save the work of drawing a chart nobody sees.
bool TfrmProjectInfo::SubprojectChartMinimized() const
{
    return spProjectChart->sizes().value(1) == 0;
}

// ------------------------------------------------------------------- reading

void TfrmProjectInfo::RefreshActiveTab()
{
    // Nothing is read until the dialog has a project and its row was found. The return stands
    // before BeginWait, so that BeginWait and EndWait stay paired; a return added between them
    // would leave the wait state on.
    if (project_nr.isEmpty() || !RowFound)
        return;
    QWidget* Page = pc->currentWidget();
    BeginWait();
    if (Page == tsUsers) {
        // Read with an empty key names no particular person. The chart is not part of the tree and
        // has to be brought up to date separately.
        vtvUsers->Read(QString());
        ShowUserTimesChart();
    }
    else if (Page == tsDocuments)
        vtvDocuments->Read(QString());
    else if (Page == tsSubprojects) {
        // This tree has no BeforeRead callback here, unlike the others, so its master is set
        // directly before the read.
        vtvProjects->SetMasterParentProject_Nr(project_nr);
        vtvProjects->Read(QString());
    } else if (Page == tsTimes)
        vtvTimes->Read(QString());
    else if (Page == tsHistory)
        vtvHistory->Read(QString());
    else if (Page == tsProjectitems)
        vtvProjectItems->Read(QString());
    else if (Page == tsTodo)
        vtvTodos->Read(QString());
    else if (Page == tsCharts)
        cbChartsClick();
    EndWait();
    UpdateControls();
}

// Hands the search box and the project to the tree. It runs inside each read, so whatever is set
// on the tree elsewhere for these filters is overwritten.
void TfrmProjectInfo::vtvTimesBeforeRead()
{
    // Both masters are cleared first because only one of them is set below. A project that has
    // just gained its first sub-project would otherwise keep the single-project master beside the
    // family one.
    vtvTimes->SetMasterProject_Nr(QString());
    vtvTimes->SetMasterParent_Project_Nr(QString());
    vtvTimes->FilterText = sgTimes.Search->Searchtext();
    vtvTimes->FilterDateFrom = sgTimes.From->Date();
    vtvTimes->FilterDateTill = sgTimes.Till->Date();
    // The kind of date filter is worked out from the two dates, so this must follow their
    // assignment.
    vtvTimes->SetFilterDate(TdzKLTreeTimestamps::CalcFilterDate(vtvTimes->FilterDateFrom, vtvTimes->FilterDateTill));
    // A main project with sub-projects shows the stamps of its whole family.
    if (IsMainProjectWithSubprojects)
        vtvTimes->SetMasterParent_Project_Nr(Parent_Project_Nr);
    else
        vtvTimes->SetMasterProject_Nr(project_nr);
    // Without the right to see others' times the person box is ignored and the list is held to the
    // current user, whatever was chosen there. This is the place that enforces the rule for the
    // time list.
    vtvTimes->FilterUser_Nr = Right(ZeitenAndererSehen) ? sgTimes.User->user_nr() : CurrentUserNr;
}

// Unlike the time stamps, the history is read for this one project even when it is a main project
// with sub-projects. The person filter follows the same right as in vtvTimesBeforeRead.
void TfrmProjectInfo::vtvHistoryBeforeRead()
{
    vtvHistory->SetMasterClient_Nr(QString());
    vtvHistory->SetMasterProject_Nr(QString());
    vtvHistory->FilterDateFrom = sgHistory.From->Date();
    vtvHistory->FilterDateTill = sgHistory.Till->Date();
    vtvHistory->FilterText = sgHistory.Search->Searchtext();
    vtvHistory->FilterUser_Nr = Right(ZeitenAndererSehen) ? sgHistory.User->user_nr() : CurrentUserNr;
    vtvHistory->SetMasterProject_Nr(project_nr);
}

void TfrmProjectInfo::vtvDocumentsBeforeRead()
{
    vtvDocuments->FilterText = sgDocuments.Search->Searchtext();
    vtvDocuments->FilterDateFrom = sgDocuments.From->Date();
    vtvDocuments->FilterDateTill = sgDocuments.Till->Date();
    vtvDocuments->SetMasterProject_Nr(project_nr);
    vtvDocuments->SetMasterClient_Nr(QString());
    // The combo box gives -1 when no entry is current; that is raised to 0, the first entry, "<
    // Alle >", before the cast.
    vtvDocuments->FilterFiletype = TdzKLTreeDocumentsFilterFileType(std::max(0, sgDocuments.Choice->currentIndex()));
}

void TfrmProjectInfo::vtvProjectItemsBeforeRead()
{
    vtvProjectItems->FilterText = sgProjectItems.Search->Searchtext();
    vtvProjectItems->FilterDateFrom = sgProjectItems.From->Date();
    vtvProjectItems->FilterDateTill = sgProjectItems.Till->Date();
    vtvProjectItems->FilterUser_Nr = sgProjectItems.User->user_nr();
    // Index 0 to 3 stands for the entries in the order CreateListPages adds them, and -1 becomes
    // 0. The cast to the filter type relies on that order.
    const int State = std::max(0, sgProjectItems.Choice->currentIndex());
    vtvProjectItems->FilterStatus = TdzKLTreeProjectItemsFilterStatus(State);
    // Written with each read of the list, so the choice is kept even if the dialog is then
    // cancelled. CreateListPages reads it back for the next dialog.
    WriteUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("cbFilterProjectItemsState"), State);
    vtvProjectItems->SetMasterProject_Nr(project_nr);
}

// The two dates limit the due date of a task here, not the day it was entered. The person comes
// straight from the box; no right is asked in this method.
void TfrmProjectInfo::vtvTodosBeforeRead()
{
    vtvTodos->SetMasterProject_Nr(project_nr);
    vtvTodos->FilterText = sgTodos.Search->Searchtext();
    vtvTodos->FilterDateDueFrom = sgTodos.From->Date();
    vtvTodos->FilterDateDueTill = sgTodos.Till->Date();
    vtvTodos->FilterUser_Nr = sgTodos.User->user_nr();
}

// Sets the states of everything CreateListPages has built, from the selection, the user's rights
// and the installed hooks. It is run after reads, selection changes and before the staff menu
// opens, so it should stay cheap and must not itself start a read.
void TfrmProjectInfo::UpdateListControls()
{
    // acUsersEdit is null until CreateListPages has run. Updates that come earlier, while the
    // other pages are being built, would otherwise meet null trees and actions.
    if (!acUsersEdit)
        return;
    const int Selected = vtvUsers->SelectedUsersCount();
    // Index 1 is the team mode. Removing needs it, while adding does not: UsersAdd offers to
    // switch the team mode on, and a disabled button would hide that offer.
    const bool Team = rgTeam->ItemIndex() == 1;
    const bool Editable = tsUsers->isEnabled();
    acUsersEdit->setEnabled(Selected == 1 && Right(MitarbeiterBearbeiten) && bool(ShowUserEditHook));
    acUsersAdd->setEnabled(Editable && Right(MitarbeiterprojekteZuweisen));
    acUsersRemove->setEnabled(Editable && Selected > 0 && Right(MitarbeiterprojekteZuweisen) && Team);
    acUsersResponsible->setEnabled(Editable && Selected == 1 && Right(ListsVerantwortlichenZuweisen));
    acUsersNewTodo->setEnabled(Selected == 1 && Right(AufgabeAnAndere) && bool(ShowTodoEditHook));
    // Invoices are written for a real client only.
    acProjectItemsInvoice->setVisible(SysConfiguration.ModuleActiveInvoice && !client_nr.isEmpty()
                                      && client_nr.compare(NumberedGUID(1), Qt::CaseInsensitive) != 0);
    acProjectItemsInvoice->setEnabled(bool(ShowInvoiceEditHook) && vtvProjectItems->CheckEnabled(pmcpiInvoice, QString()));
    for (const auto& [A, Enabled] : FBarStates)
        A->setEnabled(Enabled());
    // The time charts come with the statistics; without them the pages go.
    pc->setTabVisible(pc->indexOf(tsCharts), pc->isTabVisible(pc->indexOf(tsCharts)) && bool(ShowProjectTimeChartHook));
    // Hiding the panel here is what SaveListLayout later recognises as "no chart", so a session
    // without the chart hook leaves the stored splitter layout untouched.
    paSubprojectChart->setVisible(bool(ShowProjectTimeChartHook));
    paUserChart->setVisible(bool(ShowSeriesChartHook) && Right(ZeitenAndererSehen));
    // The lists follow the first page: once tsAllgemein is disabled, all seven trees become
    // read-only. The pointers in this list must be TdzKLCustomTree objects, as the cast is not
    // checked.
    for (QTreeView* T : std::initializer_list<QTreeView*>{vtvUsers, vtvDocuments, vtvProjects, vtvTimes, vtvHistory, vtvProjectItems, vtvTodos})
        static_cast<TdzKLCustomTree*>(T)->SetReadOnly(!tsAllgemein->isEnabled());
    const std::tuple<QCheckBox*, QWidget*, QPushButton*, QPushButton*> Notify[] = {
        {chkbxNotifyProgress, cbNotifyEmail1, btnAddUser2, btnEmailtext2},
        {chkbxNotifyState, cbNotifyEmail2, btnAddUser3, btnEmailtext3},
        {chkbxNotifyQuickReport, cbNotifyEmail3, btnAddUser4, btnEmailtext4}};
    // A row of the table ties a check box to its recipient box and its two buttons. Clearing the
    // check only disables them; the text that was entered stays. The mail text button needs its
    // hook as well.
    for (const auto& [Check, Combo, AddUser, Text] : Notify) {
        Combo->setEnabled(Check->isChecked());
        AddUser->setEnabled(Check->isChecked());
        Text->setEnabled(Check->isChecked() && bool(ShowEmailtextEditHook));
    }
}

// Collects the keys of the selected rows in their order, without duplicates; rows whose key is no
// GUID are passed over. If that yields nothing, the tree's own current person is taken, so the
// result may hold one key without a selected row. An empty list means there is nobody to act on.
QStringList TfrmProjectInfo::SelectedUsers() const
{
    QStringList Keys;
    for (const QModelIndex& I : vtvUsers->selectionModel()->selectedRows())
        if (const QString K = vtvUsers->NodeKey(I); IsGUID(K) && !Keys.contains(K))
            Keys << K;
    if (Keys.isEmpty() && IsGUID(vtvUsers->SelectedUser_Nr()))
        Keys << vtvUsers->SelectedUser_Nr();
    return Keys;
}

// ------------------------------------------------------------------- staff

void TfrmProjectInfo::UsersEdit()
{
    const QStringList Keys = SelectedUsers();
    // The conditions of the button are tested again, since a double click and the tree's edit
    // command come here without passing through the action's enabled state.
    if (Keys.size() != 1 || !Right(MitarbeiterBearbeiten) || !ShowUserEditHook)
        return;
    // The list is read again only when the hook returned true, with the same person's key handed
    // to Read.
    if (ShowUserEditHook(this, Keys.front(), QString()))
        vtvUsers->Read(Keys.front());
}

void TfrmProjectInfo::UsersAdd()
{
    if (!acUsersAdd->isEnabled() || !IsGUID(project_nr))
        return;
    if (rgTeam->ItemIndex() != 1) {
        if (!AskYesNoOwner(this, QStringLiteral("Sie müssen erst den Teammodus des Projekts aktivieren, bevor Sie weitere Mitarbeiter zuordnen können.\r\n\r\nWollen Sie den Teammodus jetzt aktivieren?"),
                           QStringLiteral("Teammodus aktivieren"), QString(), 0, QString()))
            return;
        // The control is switched at once, and UpdateControls follows because the Remove command
        // depends on it. If the user says no to the question, nothing has been changed and nobody
        // is assigned.
        rgTeam->SetItemIndex(1);
        UpdateControls();
    }
    // The key was checked above; the picker's filter takes it as text.
    const QString Filter = Format(QStringLiteral(" user_nr not in (select user_nr from userprojects where storniert is null and project_nr = '%s' )"),
                                  project_nr);
    // The picker returns the keys in one string separated by semicolons. The filter leaves out
    // persons who already have an assignment that is not cancelled, so someone removed earlier can
    // be chosen again.
    QString Chosen;
    if (!ShowUserPickerMulti(this, Chosen, Filter, QString(),
                             {QStringLiteral("Bitte wählen Sie einen Mitarbeiter den Sie dem Projekt zuordnen möchten.")},
                             QStringLiteral("Mitarbeiter zuordnen"), QString(), QString()))
        return;
    QString Last;
    // Each part is trimmed and must be a GUID. Last holds the latest person for whom the
    // assignment succeeded: with three chosen and the third failing, it is the second. It stays
    // empty if none succeeded, and Read then gets an empty key.
    for (const QString& U : Chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (IsGUID(U.trimmed()) && AssignUserToProject(U.trimmed(), project_nr, Parent_Project_Nr, true, chkbxNotifyUsers->isChecked()))
            Last = U.trimmed();
    RecalcProjectMinutes(project_nr);
    vtvUsers->Read(Last);
}

void TfrmProjectInfo::UsersRemove()
{
    // The selection is taken once, before any question. The loop below works on this copy, so it
    // does not depend on what happens to the tree in the meantime.
    const QStringList Keys = SelectedUsers();
    if (Keys.isEmpty() || !acUsersRemove->isEnabled())
        return;
    const QString Heading = QStringLiteral("Mitarbeiterzuordnung löschen");
    // One person is asked about by name, several only by their number. A No here ends the method
    // before anything was touched.
    const QString Question = Keys.size() == 1
        ? Format(QStringLiteral("Wollen Sie wirklich die Projektzuordnung des Mitarbeiters\r\n\r\n\"%s\"\r\n\r\nentfernen?"),
                 GetUserCaption(Keys.front(), false))
        : Format(QStringLiteral("Wollen Sie die %d Mitarbeiter wirklich aus dem Projekt entfernen?"), Keys.size());
    if (!AskYesNoOwner(this, Question, Heading, QString::fromLatin1(RemoveQuestionKey), 1, QStringLiteral("icoDelete")))
        return;
    for (const QString& U : Keys) {
        if (U == cbUser->user_nr()) {
            if (!AskYesNoOwner(this, Format(QStringLiteral("Der Mitarbeiter \"%s\" ist der derzeitige Projektverantwortliche.\r\n\r\nWollen Sie mit dem Löschen wirklich fortfahren?"),
                                            GetUserCaption(U, false)),
                               Heading, QString(), 0, QStringLiteral("icoDelete")))
                continue;
            NoEvents = true;
            cbUser->Setuser_nr(QString());
            NoEvents = false;
        }
        if (U == CurrentUserNr
            && !AskYesNoOwner(this, QStringLiteral("Wenn Sie sich selbst aus der Projektzuordnung löschen, können Sie das Projekt in Zukunft weder sehen noch bearbeiten.\r\rWollen Sie trotzdem fortfahren?"),
                              Heading, QString::fromLatin1(RemoveSelfKey), 1, QStringLiteral("icoDelete")))
            continue;
        AssignUserToProject(U, project_nr, QString(), false, chkbxNotifyUsers->isChecked());
    }
    vtvUsers->Read(QString());
    UpdateControls();
}

void TfrmProjectInfo::UsersResponsible()
{
    const QStringList Keys = SelectedUsers();
    if (Keys.size() != 1 || !Right(ListsVerantwortlichenZuweisen))
        return;
    // Choosing the responsible person assigns the person to the project.
    cbUser->Setuser_nr(Keys.front());
    RecalcProjectMinutes(project_nr);
    vtvUsers->Read(Keys.front());
}

void TfrmProjectInfo::UsersNewTodo()
{
    const QStringList Keys = SelectedUsers();
    if (Keys.size() != 1 || !Right(AufgabeAnAndere) || !ShowTodoEditHook)
        return;
    QString Todo;
    if (!ShowTodoEditHook(this, Todo, project_nr, Keys.front(), QString(), QString(), klpriNormal))
        return;
    // Other parts of the program are told about the new task before this dialog refreshes its own
    // page.
    NotifyItemChanged(klitTodo, klicsNew, Todo, QString());
    RefreshActiveTab();
}

// ------------------------------------------------------------------- items and charts

void TfrmProjectInfo::ProjectItemsInvoice()
{
    // The visibility stands for the conditions UpdateListControls has checked, the active invoice
    // module and a real client. Testing it here repeats them without a second copy of the rule.
    if (!ShowInvoiceEditHook || !acProjectItemsInvoice->isVisible())
        return;
    QString Invoice;
    if (ShowInvoiceEditHook(this, Invoice, client_nr, project_nr, true, false))
        RefreshActiveTab();
}

TChartSeriesData ProjectUserTimes(const QString& Project_nr, bool Family)
{
    // Rows count only if their project has an accountmode above 0 and neither the stamp nor the
    // person is cancelled. The join to pp also drops projects whose parent_project_nr matches no
    // project. With Family the key is compared to parent_project_nr, so the main project itself is
    // included only if that column holds its own key.
    TChartSeriesData Data;
    Data.Title = QStringLiteral("Zeitaufwand nach Mitarbeiter");
    Data.ValueFormat = QStringLiteral("#,##0.## h");
    // The minutes are summed here and divided below, so that the hours keep
    // their fraction on every database.
    const QString SQL =
        QStringLiteral("SELECT sum(t.MinutesNeeded) as MinutesNeeded, t.User_nr, ")
        + SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
        + QStringLiteral(" as username FROM times t, users u, projects p, projects pp "
                         " WHERE t.user_nr = u.user_nr AND p.accountmode > 0 "
                         " AND t.project_nr = p.project_nr and p.parent_project_nr = pp.project_nr and t.storniert is null and u.storniert is null "
                         " AND ")
        + (Family ? QStringLiteral("p.parent_project_nr = ? ") : QStringLiteral("p.project_nr = ? "))
        + QStringLiteral(" Group By t.User_Nr, u.Firstname, u.Lastname Order By t.User_Nr");
    std::unique_ptr<TDataSet> D = DataOpenSQL(SQL, {Project_nr});
    // A failed query gives a series with a title but no values; the caller cannot tell it from a
    // project without times. Otherwise a sum of 90 minutes becomes 1.5 hours. Label and value are
    // added together, so the two lists keep the same length.
    for (; D && D->Active() && !D->Eof(); D->Next()) {
        Data.Labels << D->FieldByName(QStringLiteral("username"))->AsString().trimmed();
        Data.Values << D->FieldByName(QStringLiteral("MinutesNeeded"))->AsFloat() / 60.0;
    }
    return Data;
}

TChartSeriesData ProjectProgressHistory(const QString& Project_nr, bool& Ok)
{
    TChartSeriesData Data;
    Data.Pie = false;
    Data.Title = QStringLiteral("Fortschrittsverlauf in %");
    Data.ValueFormat = QStringLiteral("#,##0 %");
    std::unique_ptr<TDataSet> D =
        DataOpenSQL(QStringLiteral("select progress,itemdate,state from projectprogress where project_nr = ? order by itemdate"), {Project_nr});
    // Ok tells a failed read from an empty history: with no rows it is still true and the series
    // is just empty. The loop tests Ok first and so never touches a missing dataset.
    Ok = D && D->Active();
    for (; Ok && !D->Eof(); D->Next()) {
        // The points are placed by date instead of by label. Dates and values grow in step, and
        // the query's order by itemdate keeps them in time order.
        Data.Dates << double(D->FieldByName(QStringLiteral("itemdate"))->AsDateTime());
        Data.Values << D->FieldByName(QStringLiteral("progress"))->AsFloat();
    }
    return Data;
}

void TfrmProjectInfo::ShowUserTimesChart()
{
    // The chart shows other people's hours, so it needs the same right as the unrestricted time
    // list. Without it the query is not even run.
    const bool Visible = bool(ShowSeriesChartHook) && Right(ZeitenAndererSehen) && RowFound;
    paUserChart->setVisible(Visible);
    if (Visible)
        ShowSeriesChartHook(paUserChart, QStringLiteral("DBChartUserTimes"),
                            ProjectUserTimes(IsMainProjectWithSubprojects ? Parent_Project_Nr : project_nr, IsMainProjectWithSubprojects));
}

void TfrmProjectInfo::ShowSubprojectChart()
{
    // isVisible is false while another page is in front, so a selection change caused by a read in
    // the background costs no chart. The chart is drawn once the page is showing and the splitter
    // gives it room.
    if (!ShowProjectTimeChartHook || !paSubprojectChart->isVisible() || SubprojectChartMinimized())
        return;
    QString Key = vtvProjects->NodeKey(vtvProjects->FocusedNode());
    // With no focused sub-project the chart falls back to the project whose properties are open.
    if (Key.isEmpty())
        Key = project_nr;
    ShowProjectTimeChartHook(paSubprojectChart, QString(), Key);
}

void TfrmProjectInfo::cbChartsClick()
{
    if (project_nr.isEmpty() || !RowFound)
        return;
    // The chosen chart fills the page; the other one is hidden.
    for (QWidget* C : paCharts->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        C->hide();
    // Stays null when the needed hook is not installed or the progress could not be read. The page
    // is then left empty, because the charts drawn before were hidden above.
    QWidget* Shown = nullptr;
    if (cbCharts->currentIndex() == 1) {
        bool Ok = false;
        const TChartSeriesData Data = ProjectProgressHistory(project_nr, Ok);
        if (Ok && ShowSeriesChartHook)
            Shown = ShowSeriesChartHook(paCharts, QStringLiteral("DBChartProjectProgress"), Data);
    } else if (ShowProjectTimeChartHook) {
        Shown = ShowProjectTimeChartHook(paCharts, QString(), project_nr);
    }
    if (Shown)
        Shown->show();
}

// ------------------------------------------------------------------- notifications

void TfrmProjectInfo::AddNotifyRecipients(TdzMRUComboBox* Combo)
{
    QString Chosen;
    if (!ShowUserPickerMulti(this, Chosen, QString(), QString(),
                             {QStringLiteral("Bitte wählen Sie einen Mitarbeiter der die E-Mail empfangen soll.")},
                             QStringLiteral("Empfänger wählen"), QString(), QString()))
        return;
    // The new addresses are added to what already stands in the box, typed text included. The
    // result is collected in Text and written back once at the end; a cancelled picker leaves the
    // box as it was.
    QString Text = Combo->currentText();
    for (const QString& Key : Chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString U = Key.trimmed();
        if (!IsGUID(U))
            continue;
        const QString Address = OpenSQLFieldValue(QStringLiteral("select email from users where user_nr = ? "), QStringLiteral("email"),
                                                  QString(), true, nullptr, {U}).toString().trimmed();
        // A person without an address is reported by shortcut, and the loop goes on, so the others
        // who were chosen are still added.
        if (Address.isEmpty()) {
            const QString Shortcut = OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr = ? "),
                                                       QStringLiteral("shortcut"), QString(), true, nullptr, {U}).toString();
            ShowInfoOwner(this, Format(QStringLiteral("Mitarbeiter \"%s\" hat keine E-Mailadresse"), Shortcut), QString(), QString(), QString());
            continue;
        }
        if (Text.contains(Address, Qt::CaseInsensitive))
            continue;
        // The separator is put in only when something stands before it, so an empty box gets the
        // bare address with no leading " ; ".
        Text += (Text.isEmpty() ? QString() : QStringLiteral(" ; ")) + Address;
    }
    Combo->setEditText(Text);
}

void TfrmProjectInfo::EditEmailtext(const QString& Column)
{
    // Column names the text to edit and is passed on as it is. Without a project key there is no
    // row the text could belong to, and the call does nothing.
    if (ShowEmailtextEditHook && !project_nr.isEmpty())
        ShowEmailtextEditHook(project_nr, Column);
}

} // namespace kl
