/*
 * Runs a floating task window whose tree fetches its filters from the window at each read. Mode
 * items, search field and expanding go through DisplayList, which leads to a read only while the
 * window is expanded. TreeBeforeRead turns mode, active project and search text into filters and a
 * title; TreeAfterRead adds the count and fits the height. UpdateControls derives the visible
 * parts from the menu checks, and AdjustHeight sums up those parts, so it must run second. Mode
 * and sizing choices live in the shared Configuration, the window's own switches in user
 * parameters.
 */
#include "trees/FormToDoList.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTodo.h"
#include "timing/KLClasses.h"

#include "base/dzWindowFuncs.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace kl {

std::function<bool(QWidget* Owner, QString& todo_nr, const QString& project_nr, int Priority)>
    ShowTodoEditForProjectHook;

namespace {

const char* const RightCreateTodos = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const QString BaseTitle = QStringLiteral("Aufgaben");

// States without a caption here yield an empty string, and TreeBeforeRead then leaves the bracket
// off the title. With klfstdOpen the title becomes "Aufgaben < Alle Projekte > [Offene]".
QString FilterStateName(TdzKLTreeTodoFilterState S)
{
    switch (S) {
    case klfstdDone: return QStringLiteral("Erledigte");
    case klfstdOpen: return QStringLiteral("Offene");
    case klfstdDueToday: return QStringLiteral("Fällige");
    case klfstdDueThisWeek: return QStringLiteral("Fällig diese Woche");
    case klfstdDueTomorow: return QStringLiteral("Fällig Morgen");
    case klfstdDue7Days: return QStringLiteral("Fällig nächste 7 Tage");
    default: return {};
    }
}

} // namespace

TfrmToDoList::TfrmToDoList(QWidget* Parent) : TfrmKLBaseToolwindow(QStringLiteral("frmToDoList"), Parent)
{
    setWindowTitle(BaseTitle);
    lbTitle->SetCaption(BaseTitle);
    HelpKeyword = QStringLiteral("todo_edit.htm");
    resize(300, 228);

    btnAdd = new QToolButton(paHeader);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setText(QStringLiteral("+"));
    btnAdd->setToolTip(QStringLiteral("Neue Aufgabe hinzufügen"));
    btnAdd->setAutoRaise(true);
    btnAdd->setFixedSize(11, 11);
    // The button goes directly before btnMinimize, whose present position in the strip is looked
    // up first.
    if (auto* Strip = qobject_cast<QHBoxLayout*>(paHeader->layout()))
        Strip->insertWidget(Strip->indexOf(btnMinimize), btnAdd);
    connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
    btnMinimize->show();

    paFilter = new QWidget(Panel);
    paFilter->setObjectName(QStringLiteral("paFilter"));
    auto* FL = new QVBoxLayout(paFilter);
    FL->setContentsMargins(1, 1, 1, 1);
    edFilterText = new TKLSearchEdit(paFilter);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    edFilterText->setToolTip(QStringLiteral("Textsuche"));
    edFilterText->SetEmptyText(QStringLiteral("Suchen"));
    edFilterText->OnButtonClick = [this](QObject*) { DisplayList(); };
    FL->addWidget(edFilterText);

    tbTodo = new QToolBar(Panel);
    tbTodo->setObjectName(QStringLiteral("tbTodo"));

    edQuickTaskEntry = new TKLQuickTaskEntry(Panel);
    edQuickTaskEntry->setObjectName(QStringLiteral("edQuickTaskEntry"));
    edQuickTaskEntry->OnBeforeAdd = [this](QObject*) { QuickEntryBeforeAdd(); };
    edQuickTaskEntry->OnAfterAdd = [this](QObject*, const QString& Nr, bool AutoStart) {
        QuickEntryAfterAdd(Nr, AutoStart);
    };

    vtvTodo = new TdzKLTreeTodo(Panel);
    vtvTodo->setObjectName(QStringLiteral("vtvTodo"));
    vtvTodo->SetTreeGUID(QStringLiteral("{5E0BFDF9-8546-4157-BA4A-C4FD545AA88A}"));
    // The window's keyReleaseEvent does the F5 read itself, so the tree's own refresh key is
    // switched off. klOpHotSupport is only a starting value: UpdateControls sets or clears it with
    // the preview switch.
    vtvTodo->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                        | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpCheckboxSupport)
                        | TreeOptionBit(klOpDisableRefreshWithF5) | TreeOptionBit(klOpHotSupport));
    vtvTodo->SetRereadOnMasterChanged(false);
    vtvTodo->SetDisplayDataWithoutMaster(true);
    vtvTodo->SetColumnsAvailable((1u << kltcSubject) | (1u << kltcPriority) | (1u << kltcDueDate));
    vtvTodo->SetShowPreviewHint(true);
    vtvTodo->UseSelectedProjectFromProjectManager = true;
    vtvTodo->SetToolbar(tbTodo);
    vtvTodo->setFrameShape(QFrame::NoFrame);
    vtvTodo->OnBeforeRead = [this](QObject*) { TreeBeforeRead(); };
    vtvTodo->OnAfterRead = [this](QObject*) { TreeAfterRead(); };
    vtvTodo->OnSelectionChanged = [this](QObject*) { TreeSelectionChanged(); };
    vtvTodo->OnActionNewClicked = [this](QObject*, QString& Key, bool& Reread) { TreeActionNewOrEdit(Key, Reread); };
    // Both actions share one handler, and the task key tells them apart: empty means a new task.
    // This copies the handler assigned in the line above, so that line has to come first.
    vtvTodo->OnActionEditClicked = vtvTodo->OnActionNewClicked;
    // Puts the hint at the window's lower edge so that it does not cover the list: at y 40 and a
    // height of 228 it starts at 268. The horizontal position is left as the tree chose it.
    vtvTodo->OnBeforePreviewHintShow = [this](QObject*, QPoint& pt, QString&) { pt.setY(y() + height()); };
    // Opening or closing a branch changes the number of visible rows, which the self-sizing height
    // depends on.
    connect(vtvTodo, &QTreeView::expanded, this, [this] { AdjustHeight(); });
    connect(vtvTodo, &QTreeView::collapsed, this, [this] { AdjustHeight(); });
    // Moves over the list run the Ctrl jump; leaving it hides the preview.
    vtvTodo->viewport()->setMouseTracking(true);
    vtvTodo->viewport()->installEventFilter(this);

    chkbxPreview = new QCheckBox(QStringLiteral("Vorschau anzeigen"), Panel);
    chkbxPreview->setObjectName(QStringLiteral("chkbxPreview"));
    chkbxPreview->setToolTip(QStringLiteral("Vorschautext anzeigen"));
    chkbxPreview->setChecked(true);
    // A click on the switch leaves the keyboard focus where it was, for example in the search
    // field.
    chkbxPreview->setFocusPolicy(Qt::NoFocus);
    connect(chkbxPreview, &QCheckBox::clicked, this, [this] {
        vtvTodo->HidePreviewHintwindow();
        UpdateControls();
    });

    btnResize = new QToolButton(Panel);
    btnResize->setObjectName(QStringLiteral("btnResize"));
    btnResize->setToolTip(QStringLiteral("Fenster vergrößern/verkleinern"));
    btnResize->setCheckable(true);
    btnResize->setAutoRaise(true);
    btnResize->setCursor(Qt::PointingHandCursor);
    btnResize->setFixedWidth(7);
    btnResize->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(btnResize, &QToolButton::clicked, this, [this] { btnResizeClick(); });

    auto* Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    auto* L = new QVBoxLayout;
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    Row->addLayout(L, 1);
    Row->addWidget(btnResize);
    L->addWidget(paFilter);
    L->addWidget(tbTodo);
    L->addWidget(edQuickTaskEntry);
    L->addWidget(vtvTodo, 1);
    // The sizing frame of a window without a frame.
    auto* Bottom = new QHBoxLayout;
    Bottom->setContentsMargins(0, 0, 0, 0);
    Bottom->addWidget(chkbxPreview, 1);
    auto* Grip = new QSizeGrip(Panel);
    Grip->setObjectName(QStringLiteral("Grip"));
    Bottom->addWidget(Grip, 0, Qt::AlignBottom | Qt::AlignRight);
    L->addLayout(Bottom);

    // Our items stand before the base's "Schließen".
    auto Add = [this](const QString& Caption) {
        auto* A = new QAction(Caption, pmTitle);
        pmTitle->insertAction(miClose, A);
        return A;
    };
    auto Separator = [this] { pmTitle->insertSeparator(miClose); };
    // An action group is exclusive by default, so UpdateControls only has to check the current
    // mode's item and the others lose their mark.
    auto* Modes = new QActionGroup(pmTitle);
    auto Mode = [&](const char* Name, const QString& Caption, TToDoMode M) {
        QAction* A = Add(Caption);
        A->setObjectName(QLatin1String(Name));
        A->setCheckable(true);
        Modes->addAction(A);
        // triggered comes from a user's choice or trigger(), not from setChecked(), so
        // UpdateControls can set the marks without calling SetMode again.
        connect(A, &QAction::triggered, this, [this, M] { SetMode(M); });
        return A;
    };
    miAlles = Mode("miAlles", QStringLiteral("&Alle Projekte anzeigen"), tmAll);
    miAlles->setChecked(true);
    miGanzerKunde = Mode("miGanzerKunde", QStringLiteral("Nur &Kunde"), tmClient);
    miNurOberProjekt = Mode("miNurOberProjekt", QStringLiteral("Nur &Hauptprojekt"), tmMainProject);
    miNuraktuellesProjekt = Mode("miNuraktuellesProjekt", QStringLiteral("Nur aktuelles &Projekt"), tmProject);
    Separator();
    auto Option = [&](const char* Name, const QString& Caption) {
        QAction* A = Add(Caption);
        A->setObjectName(QLatin1String(Name));
        A->setCheckable(true);
        A->setChecked(true);
        connect(A, &QAction::triggered, this, [this] { OptionChanged(); });
        return A;
    };
    miOptionVolltextsucheanzeigen = Option("miOptionVolltextsucheanzeigen", QStringLiteral("Volltextsuche einblenden"));
    miOptionKnopfleisteanzeigen = Option("miOptionKnopfleisteanzeigen", QStringLiteral("Knopfleiste einblenden"));
    miOptionSchnellerfassunganzeigen =
        Option("miOptionSchnellerfassunganzeigen", QStringLiteral("Schnellerfassung einblenden"));
    miOptionSpaltenueberschriften =
        Option("miOptionSpaltenueberschriften", QStringLiteral("Spaltenüberschriften einblenden"));
    Separator();
    // The base's stay-on-top item, in this menu too.
    miImmerimVordergrund2 = Add(QStringLiteral("Immer im Vordergrund"));
    miImmerimVordergrund2->setObjectName(QStringLiteral("miImmerimVordergrund2"));
    miImmerimVordergrund2->setCheckable(true);
    // Triggering the base's item runs the base's own handling. This copy keeps no state of its
    // own; its mark is refreshed each time the menu opens.
    connect(miImmerimVordergrund2, &QAction::triggered, this, [this] { miImmerimVordergrund->trigger(); });
    connect(pmTitle, &QMenu::aboutToShow, this,
            [this] { miImmerimVordergrund2->setChecked(miImmerimVordergrund->isChecked()); });
    Separator();
    connect(pmToolwindow, &QMenu::aboutToShow, this, [this] { UpdateControls(); });
    // The client area opens the title's menu.
    disconnect(Panel, &QWidget::customContextMenuRequested, this, nullptr);
    connect(Panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmTitle->popup(Panel->mapToGlobal(P)); });
    // Our own expand step follows the base's.
    disconnect(btnMinimize, &QToolButton::clicked, this, nullptr);
    connect(btnMinimize, &QToolButton::clicked, this, [this] { btnMinimizeClick(); });
    // The tree reads its own stored layout first, so the window's values win.
    vtvTodo->Initialize();
    ReadSettings();
    UpdateControls();
}

TfrmToDoList::~TfrmToDoList() = default;

void TfrmToDoList::ReadSettings()
{
    TfrmKLBaseToolwindow::ReadSettings();
    // The tree pointer is null until the constructor reaches it, so a call before then must stop
    // after the base's part.
    if (!vtvTodo)
        return;
    const QString S = objectName();
    // Clamping keeps a stored number outside the enum's range from reaching the tree: -1 becomes
    // 0, and text that is not a number also reads as 0.
    vtvTodo->FilterState = TdzKLTreeTodoFilterState(
        std::clamp(ReadUserParam(S, QStringLiteral("FilterState"), int(klfstdAll)).toInt(), 0, int(klfstdCreatedLast7Days)));
    chkbxPreview->setChecked(ReadUserParam(S, QStringLiteral("chkbxPreview"), true).toBool());
    // setChecked does not emit clicked, so restoring the state does not run btnResizeClick and
    // leaves the width alone.
    btnResize->setChecked(ReadUserParam(S, QStringLiteral("ResizeDown"), false).toBool());
    for (QAction* A : {miOptionVolltextsucheanzeigen, miOptionKnopfleisteanzeigen, miOptionSpaltenueberschriften,
                       miOptionSchnellerfassunganzeigen})
        A->setChecked(ReadUserParam(S, A->objectName(), true).toBool());
    // With self-sizing AdjustHeight decides the height, so a stored one would only be overwritten.
    // The lower bound of 10 catches a zero or negative value.
    if (Configuration && !Configuration->ToDoAutoResize)
        resize(width(), std::max(ReadUserParam(S, QStringLiteral("height"), height()).toInt(), 10));
}

void TfrmToDoList::WriteSettings()
{
    TfrmKLBaseToolwindow::WriteSettings();
    const QString S = objectName();
    WriteUserParam(S, QStringLiteral("FilterState"), int(vtvTodo->FilterState));
    WriteUserParam(S, QStringLiteral("chkbxPreview"), chkbxPreview->isChecked());
    WriteUserParam(S, QStringLiteral("ResizeDown"), btnResize->isChecked());
    // Collapsed, the base has written the expanded height under the same key.
    if (Configuration && !Configuration->ToDoAutoResize && btnMinimize->isChecked())
        WriteUserParam(S, QStringLiteral("Height"), height());
    for (QAction* A : {miOptionVolltextsucheanzeigen, miOptionKnopfleisteanzeigen, miOptionSpaltenueberschriften,
                       miOptionSchnellerfassunganzeigen})
        WriteUserParam(S, A->objectName(), A->isChecked());
    vtvTodo->WriteUserparams(QString());
}

// The choice is kept in Configuration, from where TreeBeforeRead and UpdateControls pick it up. A
// collapsed window reads nothing now and applies the new mode when it is next expanded. Without a
// Configuration the choice is lost and the mode counts as tmAll.
void TfrmToDoList::SetMode(int Mode)
{
    if (Configuration)
        Configuration->ToDoMode = TToDoMode(Mode);
    DisplayList();
}

void TfrmToDoList::OptionChanged()
{
    // Showing or hiding a part changes the height needed. The read brings that about, because
    // TreeAfterRead updates the controls and then calls AdjustHeight.
    if (Configuration && Configuration->ToDoAutoResize)
        DisplayList();
    UpdateControls();
}

void TfrmToDoList::DisplayList()
{
    // Checked means expanded for this button, here and throughout the window.
    if (btnMinimize->isChecked())
        vtvTodo->Read(QString());
}

void TfrmToDoList::UpdateControls()
{
    TfrmKLBaseToolwindow::UpdateControls();
    switch (Configuration ? Configuration->ToDoMode : tmAll) {
    case tmAll: miAlles->setChecked(true); break;
    case tmMainProject: miNurOberProjekt->setChecked(true); break;
    case tmProject: miNuraktuellesProjekt->setChecked(true); break;
    case tmClient: miGanzerKunde->setChecked(true); break;
    }
    vtvTodo->SetShowPreviewHint(chkbxPreview->isChecked());
    edFilterText->setVisible(miOptionVolltextsucheanzeigen->isChecked());
    paFilter->setVisible(miOptionVolltextsucheanzeigen->isChecked());
    tbTodo->setVisible(miOptionKnopfleisteanzeigen->isChecked());
    // The quick entry needs both the right to create tasks and the user's option; the menu item
    // alone does not bring it up.
    edQuickTaskEntry->setVisible(HasRight(QLatin1String(RightCreateTodos))
                                 && miOptionSchnellerfassunganzeigen->isChecked());
    vtvTodo->header()->setVisible(miOptionSpaltenueberschriften->isChecked());
    // The bit is cleared first and set again only for a ticked box, so the other options pass
    // through unchanged and the result does not depend on the earlier state.
    TdzKLTreeOptions O = vtvTodo->Options() & ~TreeOptionBit(klOpHotSupport);
    if (chkbxPreview->isChecked())
        O |= TreeOptionBit(klOpHotSupport);
    vtvTodo->SetOptions(O);
}

// Every filter the window supplies is reset first, so nothing from the previous mode or project
// survives into this read. FilterState is not reset, because it is the user's stored choice.
void TfrmToDoList::TreeBeforeRead()
{
    vtvTodo->SetMasterClient_Nr(QString());
    vtvTodo->SetMasterProject_Nr(QString());
    vtvTodo->FilterUser_Nr = CurrentUserNr;
    vtvTodo->FilterText.clear();
    vtvTodo->FilterDateDueFrom = 0;
    vtvTodo->FilterDateDueTill = 0;
    // Text in a hidden search field is ignored; otherwise the list would be shortened with no
    // visible reason.
    if (paFilter->isVisible() && edFilterText->isVisible())
        vtvTodo->FilterText = edFilterText->Searchtext();
    FTitle = BaseTitle + QStringLiteral(" ") + QStringLiteral("< Alle Projekte >");
    // Without an active project the client and project modes have nothing to refer to, so the list
    // covers all projects and the title says so.
    const TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
    if (P) {
        switch (Configuration ? Configuration->ToDoMode : tmAll) {
        case tmClient:
            // If no client is selected, neither filter nor title is changed, and the two still
            // agree.
            if (const TClient* C = GlobalProjectList->SelectedClient()) {
                vtvTodo->SetMasterClient_Nr(C->client_nr);
                FTitle = BaseTitle + QStringLiteral(" ") + QStringLiteral("Kunde");
            }
            break;
        case tmMainProject:
            // The main project is taken as the direct parent of the active project.
            vtvTodo->SetMasterProject_Nr(P->Parent_Project_Nr);
            FTitle = QStringLiteral("Laufendes ") + QStringLiteral("Hauptprojekt");
            break;
        case tmProject:
            vtvTodo->SetMasterProject_Nr(P->Project_Nr);
            FTitle = QStringLiteral("Laufendes ") + QStringLiteral("Unterprojekt");
            break;
        case tmAll: break;
        }
    }
    if (vtvTodo->FilterState != klfstdAll) {
        const QString Name = FilterStateName(vtvTodo->FilterState);
        if (!Name.isEmpty())
            FTitle += QStringLiteral(" [") + Name + QStringLiteral("]");
    }
}

void TfrmToDoList::TreeAfterRead()
{
    // Must precede AdjustHeight, which counts only the parts that are switched on.
    UpdateControls();
    AdjustHeight();
    // The count is known only after the read. FTitle itself stays without it, so Title() returns
    // "Aufgaben < Alle Projekte >" while the caption reads "Aufgaben < Alle Projekte >: 12".
    const QString T = FTitle + QStringLiteral(": ") + QString::number(vtvTodo->Count());
    lbTitle->SetCaption(T);
    setWindowTitle(T);
    UpdateControls();
}

void TfrmToDoList::AdjustHeight()
{
    // Undoes the fixed height an earlier run may have set. When self-sizing has been turned off
    // since, the method returns a few lines on and the user can size the window freely.
    setMinimumHeight(100);
    setMaximumHeight(QWIDGETSIZE_MAX);
    CheckIsDockedToBottom();
    if (!Configuration || !Configuration->ToDoAutoResize)
        return;
    const QRect A = WorkArea();
    // This is the whole height of a collapsed window: the title strip plus 3 pixels.
    int H = paHeader->height() + 3;
    if (btnMinimize->isChecked()) {
        const int Rows = std::max(1, vtvTodo->TotalExpandedCount());
        const QModelIndex First = vtvTodo->model() ? vtvTodo->model()->index(0, 0) : QModelIndex();
        // An empty tree has no row to measure, so the height is 0 and the minimum of one row adds
        // nothing.
        const int RowHeight = First.isValid() ? std::max(vtvTodo->sizeHintForRow(0), 1) : 0;
        // With 5 rows of 18 pixels, a strip of 20 and a check box of 17 this gives 90 + 20 + 6 +
        // 17 = 133, before the optional parts are added.
        H = Rows * RowHeight + paHeader->height() + 6 + chkbxPreview->sizeHint().height();
        // isVisibleTo asks whether the part would show if the window did, so the sum is also right
        // while the window is still hidden. isVisible would be false for every part then.
        if (paFilter->isVisibleTo(this))
            H += paFilter->sizeHint().height();
        if (tbTodo->isVisibleTo(this))
            H += tbTodo->sizeHint().height();
        if (edQuickTaskEntry->isVisibleTo(this))
            H += edQuickTaskEntry->sizeHint().height() + 4;
        if (vtvTodo->header()->isVisibleTo(this))
            H += vtvTodo->header()->sizeHint().height();
        // Columns wider than the view bring up a horizontal scroll bar, which would otherwise
        // cover the last row.
        if (vtvTodo->VisibleColumnsWidth() > vtvTodo->viewport()->width())
            H += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // A free window grows downwards and is cut at the end of the work area: with a work area
        // 1040 high and y at 900, at most 140 remain. A docked window is not cut, since it moves
        // up instead.
        if (!IsDockedToBottom)
            H = std::min(H, A.height() - y());
    }
    setMinimumHeight(0);
    setFixedHeight(H);
    // Uses the height just set, so it has to follow setFixedHeight. In a work area from 0 to 1040,
    // a window 300 high moves to y 740.
    if (IsDockedToBottom)
        move(x(), A.top() + A.height() - height());
    // A docked window taller than the space above the edge would push its title strip off the
    // screen; it is held at 0 instead.
    if (y() < 0)
        move(x(), 0);
}

// The quick entry takes over project and user of the selected task, or empty values without a
// selection. The project is only provisional, because QuickEntryBeforeAdd sets it again.
void TfrmToDoList::TreeSelectionChanged()
{
    const TTodoRec* R = vtvTodo->SelectedData();
    edQuickTaskEntry->Project_Nr = R ? R->project_nr : QString();
    edQuickTaskEntry->User_Nr = R ? R->user_nr : QString();
}

// Settles the project just before the task is stored: the active project wins over the selected
// task's, and without either the new task gets no project.
void TfrmToDoList::QuickEntryBeforeAdd()
{
    const TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
    if (P)
        edQuickTaskEntry->Project_Nr = P->Project_Nr;
    else if (const TTodoRec* R = vtvTodo->SelectedData())
        edQuickTaskEntry->Project_Nr = R->project_nr;
    else
        edQuickTaskEntry->Project_Nr.clear();
}

void TfrmToDoList::QuickEntryAfterAdd(const QString& todo_nr, bool AutoStart)
{
    // The entry has to be in the tree before it can be selected. Adding it singly also spares a
    // full read.
    vtvTodo->AddTodoEntry(todo_nr, true, true);
    vtvTodo->SetSelectedTodo_Nr(todo_nr);
    if (AutoStart && GlobalProjectList)
        GlobalProjectList->SetActiveTodo_Nr(todo_nr);
}

void TfrmToDoList::btnAddClick()
{
    if (!ShowTodoEditForProjectHook)
        return;
    QString Key;
    // Going through the tree's new action instead of calling the dialog here lets the button share
    // TreeActionNewOrEdit with the tree. The empty key asks for a new task.
    vtvTodo->ExecuteActionNew(Key);
}

void TfrmToDoList::TreeActionNewOrEdit(QString& guid_nr, bool& reread)
{
    // Set first so that the early return leaves no request for a read. After the dialog its result
    // decides, so a cancelled dialog causes no read.
    reread = false;
    if (!ShowTodoEditForProjectHook)
        return;
    const TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
    reread = ShowTodoEditForProjectHook(this, guid_nr, P ? P->Project_Nr : QString(), int(klpriNormal));
}

void TfrmToDoList::btnMinimizeClick()
{
    TfrmKLBaseToolwindow::btnMinimizeClick();
    // Remembered for showEvent, which restores the expanded or collapsed state from it.
    if (Configuration)
        Configuration->ToDoDroppedDown = btnMinimize->isChecked();
    if (!btnMinimize->isChecked())
        return;
    DisplayList();
    if (!Configuration || !Configuration->ToDoAutoResize) {
        // The height the user gave the window, at least the constraint.
        const int H = std::max(ReadUserParam(objectName(), QStringLiteral("height"), height()).toInt(), 100);
        // resize is held within the minimum and maximum, so limits left from a collapsed or
        // self-sized state must be lifted first.
        setMinimumHeight(100);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), H);
    }
    // The height may have changed above, so the lower edge is put back on the end of the work
    // area.
    if (IsDockedToBottom) {
        const QRect A = WorkArea();
        move(x(), A.top() + A.height() - height());
    }
}

void TfrmToDoList::DropDown()
{
    // setChecked emits no clicked signal, so the handler is called by hand. It acts on the checked
    // state, so calling this on an expanded window leaves it expanded.
    btnMinimize->setChecked(true);
    btnMinimizeClick();
}

void TfrmToDoList::HidePreviewHint() { vtvTodo->HidePreviewHintwindow(); }

void TfrmToDoList::btnResizeClick()
{
    resize(width() + (btnResize->isChecked() ? 200 : -200), height());
    // Keeps the right edge at the end of the work area while the width changes: 500 wide in 1920
    // gives x 1420.
    if (Configuration && Configuration->AutoCenter)
        move(WorkArea().width() - width(), y());
    // With self-sizing the read also refits the height, since another width can add or remove the
    // horizontal scroll bar.
    DisplayList();
}

void TfrmToDoList::SetFont(const QString& fname, int fsize, bool fbold, TColor Farbe, bool aTransparent,
                           int TransparentFaktor)
{
    TfrmKLBaseToolwindow::SetFont(fname, fsize, fbold, Farbe, aTransparent, TransparentFaktor);
    // The base can set the font while the tree does not exist yet.
    if (!vtvTodo)
        return;
    // The list's header in the window's font, the list in its colour.
    vtvTodo->header()->setFont(font());
    QPalette P = vtvTodo->palette();
    P.setColor(QPalette::Base, TColorToQColor(Farbe));
    vtvTodo->setPalette(P);
}

void TfrmToDoList::showEvent(QShowEvent* Event)
{
    TfrmKLBaseToolwindow::showEvent(Event);
    vtvTodo->CreateToolbar();
    // The two checks differ: without the right the button is hidden, and without a task dialog it
    // is disabled.
    btnAdd->setVisible(HasRight(QLatin1String(RightCreateTodos)));
    btnAdd->setEnabled(bool(ShowTodoEditForProjectHook));
    // The stored state is applied silently, then the handler does the actual collapse or expand.
    btnMinimize->setChecked(Configuration ? Configuration->ToDoDroppedDown : true);
    btnMinimizeClick();
    SafeSetFocus(edFilterText);
    DisplayList();
}

void TfrmToDoList::hideEvent(QHideEvent* Event)
{
    TfrmKLBaseToolwindow::hideEvent(Event);
    vtvTodo->HidePreviewHintwindow();
    // Closed by the user, it stays closed at the next start.
    if (Configuration && !(ProgramClosing && ProgramClosing()))
        Configuration->ToDoWindowVisible = false;
}

void TfrmToDoList::leaveEvent(QEvent* Event)
{
    vtvTodo->HidePreviewHintwindow();
    TfrmKLBaseToolwindow::leaveEvent(Event);
}

// Mouse events of the list go to its viewport and not to this window, so they have to be caught
// here.
bool TfrmToDoList::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!vtvTodo)
        return TfrmKLBaseToolwindow::eventFilter(Watched, Event);
    const bool OnList = Watched == vtvTodo->viewport();
    if (OnList && Event->type() == QEvent::Leave)
        vtvTodo->HidePreviewHintwindow();
    // A press on the title can begin a drag, and the hint was placed by the window's old position.
    if (Event->type() == QEvent::MouseButtonPress && (Watched == lbTitle || Watched == paHeader)
        && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
        vtvTodo->HidePreviewHintwindow();
    if (OnList && Event->type() == QEvent::MouseMove) {
        // The base's Ctrl jump; when it moves the window the preview goes.
        const QPoint Before = pos();
        auto* M = static_cast<QMouseEvent*>(Event);
        FormMouseMove(M->globalPosition().toPoint(), M->modifiers());
        if (pos() != Before)
            vtvTodo->HidePreviewHintwindow();
        // Not consumed, so the tree still gets the move for its own handling.
        return false;
    }
    return TfrmKLBaseToolwindow::eventFilter(Watched, Event);
}

void TfrmToDoList::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Hiding goes through hideEvent, so Escape also marks the window as closed for the next
        // start.
        hide();
        return;
    }
    TfrmKLBaseToolwindow::keyPressEvent(Event);
}

void TfrmToDoList::keyReleaseEvent(QKeyEvent* Event)
{
    // With the focus in the tree, Insert is left to the base's handling. click() does nothing on a
    // disabled button, so the key has no effect while there is no task dialog.
    if (Event->key() == Qt::Key_Insert && QApplication::focusWidget() != vtvTodo) {
        btnAdd->click();
        return;
    }
    if (Event->key() == Qt::Key_F5) {
        vtvTodo->Read(QString());
        return;
    }
    TfrmKLBaseToolwindow::keyReleaseEvent(Event);
}

void InstallTodoWindow()
{
    // Each call makes a new window. The main window receives it only as a TTodoWindowIntf and gets
    // at the widget through Form().
    MainWindowHooks.CreateTodoWindow = [](QWidget* Owner) -> TTodoWindowIntf* {
        return new TfrmToDoList(Owner);
    };
}

} // namespace kl
