/*
 * Shows the user's favourite projects as a column of buttons in a tool window and as a numbered
 * menu. Both are built from the semicolon-separated keys in Configuration->QuickAccessProjects,
 * joined with a database query. Adding, removing, moving and dropping compute a new key string and
 * hand it to SetList, which stores it and has DisplayFavorites replace all buttons, so a button
 * lives only until the next change. Which button is pressed follows the active project of
 * GlobalProjectList, and a link in the ItemChangedHandler chain keeps it current while the window
 * is visible.
 */
#include "timing/FormFavorites.h"

#include "win/dzAppBarFuncs.h"

#include "timing/KLProjectManagerIntf.h"
#include "timing/FormTimepanel.h"
#include "timing/KLHotkeys.h"
#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "platform/ado/DB.h"

#include <QTimer>
#include <QAbstractItemView>
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace kl {

namespace {

const QString Section = QStringLiteral("frmFavorites");
const QString MessageText = QStringLiteral("Hinzufügen von Projekten durch Drag&Drop über den Projektmanager.");
// What a dragged favourite button carries: its key.
const QString FavoriteMime = QStringLiteral("application/x-kelvo-favorite");

// Without a configuration the list counts as empty, so callers need no check of their own.
QString CurrentList() { return Configuration ? Configuration->QuickAccessProjects : QString(); }

QIcon ProjectIcon(int Index)
{
    TPngImageList* L = KLIcons()->ilProjectTree;
    // An index outside the image list gives an empty icon instead of an access past its end.
    return Index >= 0 && Index < L->Count() ? L->Icon(Index) : QIcon();
}

// Passes every change notice on to the handler that stood before and keeps
// the pressed button of a shown window in step with the recording.
struct TRecordingWatch {
    // Becomes null when the window is destroyed. A link that is still in the chain then goes on
    // forwarding notices but touches no window.
    QPointer<TfrmFavorites> Window;
    TKLItemChangedEvent Previous;
    void operator()(QObject* Sender, TKLItemType Type, TKLItemChangedState State, const QString& Key,
                    const QString& Data) const
    {
        if (Previous)
            Previous(Sender, Type, State, Key, Data);
        // A hidden window is left out because showEvent rebuilds and marks the buttons anyway.
        if ((Type == klitProjectStarted || Type == klitProjectStopped) && Window && Window->isVisible())
            Window->MarkActiveProject();
    }
};

} // namespace

TfrmFavorites::~TfrmFavorites()
{
    // The link can be taken out only while it is the outermost one. If another handler has been
    // put in front, target() gives null and the link stays, made harmless to the window by its
    // QPointer.
    if (const auto* W = ItemChangedHandler.target<TRecordingWatch>(); W && W->Window.data() == this) {
        // Copied first: assigning to ItemChangedHandler destroys the object that W points into.
        TKLItemChangedEvent Previous = W->Previous;
        ItemChangedHandler = std::move(Previous);
    }
}

TfrmFavorites::TfrmFavorites(QWidget* Parent) : TfrmKLBaseToolwindow(Section, Parent)
{
    // The old handler is copied into the new link before the assignment replaces it, so the chain
    // is kept.
    ItemChangedHandler = TRecordingWatch{this, ItemChangedHandler};
    // A main project without time account offers the main window's
    // sub-project menu, once the program has made it.
    if (SubprojectsMenu())
        PopupSubprojectMenu = [](TProject* Main) { PopupSubprojectsMenu(Main); };
    lbTitle->SetCaption(QStringLiteral("Favoriten"));
    HelpKeyword = QStringLiteral("favorites");
    lbTitle->setToolTip(QStringLiteral("Kelvo Projektfavoriten"));
    btnMinimize->show();
    btnResize = new QToolButton(Panel);
    btnResize->setObjectName(QStringLiteral("btnResize"));
    btnResize->setCheckable(true);
    btnResize->setAutoRaise(true);
    btnResize->setFixedWidth(8);
    paProjects = new QWidget(Panel);
    paProjects->setObjectName(QStringLiteral("paProjects"));
    tbProjects = new QWidget(paProjects);
    tbProjects->setObjectName(QStringLiteral("tbProjects"));
    tbProjects->setContextMenuPolicy(Qt::DefaultContextMenu);
    FLayout = new QVBoxLayout(tbProjects);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // The stretch stays the last entry of the layout and pushes the buttons to the top;
    // DisplayFavorites inserts in front of it.
    FLayout->addStretch(1);
    lbMessage = new QLabel(MessageText, paProjects);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setWordWrap(true);
    auto* Pa = new QVBoxLayout(paProjects);
    Pa->setContentsMargins(0, 0, 0, 0);
    Pa->addWidget(tbProjects, 1);
    // The message and the buttons share this place; UpdateControls shows one of the two.
    Pa->addWidget(lbMessage, 1);
    auto* Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    Row->addWidget(paProjects, 1);
    Row->addWidget(btnResize);

    pmFavorites = new QMenu(this);
    pmFavorites->setObjectName(QStringLiteral("pmFavorites"));
    connect(pmFavorites, &QMenu::aboutToShow, this, [this] { pmFavoritesPopup(); });

    // The bar's items go in front of the base's own ("Immer im Vordergrund").
    QAction* const BaseItems = pmToolwindow->actions().value(0);
    // Entries of pmToolwindow go in front of BaseItems in the order of the calls. For another menu
    // the null position appends them.
    auto Item = [this, BaseItems](QMenu* M, const char* Name, const QString& Caption) {
        auto* A = new QAction(Caption, M);
        A->setObjectName(QString::fromLatin1(Name));
        M->insertAction(M == pmToolwindow ? BaseItems : nullptr, A);
        return A;
    };
    miStartProject = Item(pmToolwindow, "miStartProject", QStringLiteral("Start"));
    pmToolwindow->setDefaultAction(miStartProject);
    miStopProject = Item(pmToolwindow, "miStopProject", QStringLiteral("Stopp"));
    pmToolwindow->insertSeparator(BaseItems);
    miNachtrag = Item(pmToolwindow, "miNachtrag", QStringLiteral("Nachtrag"));
    miEditProject = Item(pmToolwindow, "miEditProject", QStringLiteral("Bearbeiten"));
    pmToolwindow->insertSeparator(BaseItems);
    miAddProject = Item(pmToolwindow, "miAddProject", QStringLiteral("Projekt einfügen"));
    miRemoveProject = Item(pmToolwindow, "miRemoveProject", QStringLiteral("Projekt entfernen"));
    sepMove = pmToolwindow->insertSeparator(BaseItems);
    sepMove->setObjectName(QStringLiteral("sepMove"));
    miMoveUp = Item(pmToolwindow, "miMoveUp", QStringLiteral("Nach Oben schieben"));
    miMoveDown = Item(pmToolwindow, "miMoveDown", QStringLiteral("Nach Unten schieben"));
    pmToolwindow->insertSeparator(BaseItems);
    auto* Anzeige = new QMenu(QStringLiteral("Anzeige"), pmToolwindow);
    pmToolwindow->insertMenu(BaseItems, Anzeige);
    miShowIconOnly = Item(Anzeige, "miShowIconOnly", QStringLiteral("Nur Symbol anzeigen"));
    miShowIconOnly->setCheckable(true);
    // Holds only until ReadSettings at the end of the constructor sets the stored value.
    miShowIconOnly->setChecked(true);
    Anzeige->addSeparator();
    miShowClientname = Item(Anzeige, "miShowClientname", QStringLiteral("Kundennamen anzeigen"));
    miShowClientname->setCheckable(true);
    miShowMainprojectname = Item(Anzeige, "miShowMainprojectname", QStringLiteral("Hauptprojektnamen anzeigen"));
    miShowMainprojectname->setCheckable(true);

    // The menu actions work on FMenuButton, which pmToolwindowPopup sets before the menu opens.
    connect(miStartProject, &QAction::triggered, this, [this] { StartProject(FMenuButton); });
    connect(miStopProject, &QAction::triggered, this, [] {
        if (GlobalProjectList)
            GlobalProjectList->Stop();
    });
    connect(miNachtrag, &QAction::triggered, this, [this] {
        if (TProject* P = ProjectOf(FMenuButton); P && Nachtrag)
            Nachtrag(P);
    });
    connect(miEditProject, &QAction::triggered, this, [this] {
        // The buttons are built anew only when ShowProjectInfo returns true; without a project or
        // a hook nothing happens.
        if (TProject* P = ProjectOf(FMenuButton); P && ShowProjectInfo && ShowProjectInfo(P->Project_Nr))
            DisplayFavorites(false);
    });
    connect(miAddProject, &QAction::triggered, this, [this] {
        // The picker's result needs no check here, since AddProject ignores an empty key.
        if (ShowProjectPicker)
            AddProject(ShowProjectPicker());
    });
    connect(miRemoveProject, &QAction::triggered, this, [this] { RemoveProject(FMenuButton); });
    connect(miMoveUp, &QAction::triggered, this, [this] { MoveProject(FMenuButton, true); });
    connect(miMoveDown, &QAction::triggered, this, [this] { MoveProject(FMenuButton, false); });
    // Switching to icons changes the sizes and needs the full rebuild; the two name options below
    // change only captions, so the sizes can stay.
    connect(miShowIconOnly, &QAction::triggered, this, [this] { DisplayFavorites(true); });
    connect(miShowClientname, &QAction::triggered, this, [this] { DisplayFavorites(false); });
    connect(miShowMainprojectname, &QAction::triggered, this, [this] { DisplayFavorites(false); });
    connect(btnResize, &QToolButton::clicked, this, [this] {
        // A checkable button has already toggled when clicked arrives, so its new state is the
        // wanted mode and is copied to the menu item that DisplayFavorites reads.
        miShowIconOnly->setChecked(btnResize->isChecked());
        DisplayFavorites(true);
    });
    // The collapse of the base, then the rebuild.
    disconnect(btnMinimize, &QToolButton::clicked, nullptr, nullptr);
    // The disconnect above removes every receiver of clicked, so the collapse has to be called
    // here explicitly. The rebuild comes second because it uses IsDroppedDown for the height.
    connect(btnMinimize, &QToolButton::clicked, this, [this] {
        btnMinimizeClick();
        DisplayFavorites(true);
    });
    // The message label takes drops too: with an empty list it is what the user sees, and the
    // first project can be dropped on it.
    for (QWidget* Target : {tbProjects, paProjects, static_cast<QWidget*>(lbMessage)})
        Target->setAcceptDrops(true);
    tbProjects->installEventFilter(this);
    paProjects->installEventFilter(this);
    lbMessage->installEventFilter(this);
    ReadSettings();
}

// Keeps the order of the list and drops empty parts and anything that is not a GUID. The methods
// that cut a key out of the string rely on this: with GUIDs A and C, "A;;C" gives A and C.
QStringList TfrmFavorites::Keys(const QString& List)
{
    QStringList Result;
    for (const QString& K : List.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (IsGUID(K))
            Result << K;
    return Result;
}

QString TfrmFavorites::CleanList(const QString& List) { return Keys(List).join(QLatin1Char(';')); }

QString TfrmFavorites::FavoritesSQL(const QString& List, QVariantList& Params)
{
    Params.clear();
    QStringList Conditions;
    const QStringList K = Keys(List);
    // No keys give an empty statement, which callers take as "do not query"; an empty pair of
    // brackets would not be valid SQL.
    if (K.isEmpty())
        return QString();
    // One placeholder per key; the keys are passed as parameters and do not become part of the SQL
    // text.
    for (int i = 0; i < K.size(); ++i)
        Conditions << QStringLiteral(" (p.project_nr = ?) ");
    const QString SQL = QStringLiteral(
        "SELECT p.project_nr,p.projectname,p.parent_project_nr, p.projecttype_nr, pt.icon, p.timeaccount, up.shortcut, "
        "p.projectnumber, c.clientid, c.clientname, pp.projectname as mainprojectname, p.comment  "
        "FROM projects p, projects pp, projecttypes pt, clients c, userprojects up  "
        "WHERE p.storniert is null AND p.client_nr = c.client_nr  AND p.parent_project_nr = pp.Project_Nr  "
        "AND p.projecttype_nr = pt.projecttype_nr  AND up.project_nr = p.project_nr "
        " AND up.user_nr = ? and (c.active <> 0 or c.client_nr = ?)  and p.archived is null  ORDER BY ") + SQLNameOrder("p.projectname");
    // The key conditions go in front of the WHERE clause, so their values
    // come first.
    for (const QString& Key : K)
        Params << Key;
    // For two keys K1 and K2 the values are K1, K2, the user and the numbered GUID, four values
    // for four question marks.
    Params << CurrentUserNr << NumberedGUID(1);
    // The brackets are needed because AND binds tighter than OR. Without them the other conditions
    // would apply to only one of the keys.
    return AddWhereCondition(SQL, QLatin1Char('(') + Conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
}

TProject* TfrmFavorites::ProjectOf(const TdzToolbutton* Button) const
{
    // Gives null without a button or a project list, so a non-null result also tells the caller
    // that GlobalProjectList exists.
    return Button && GlobalProjectList ? GlobalProjectList->FindByNr(Button->project_nr) : nullptr;
}

int TfrmFavorites::IndexOf(const TdzToolbutton* Button) const
{
    // Compares addresses only and does not read from Button, so null is allowed and gives -1.
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (Buttons[i] == Button)
            return int(i);
    return -1;
}

QPoint TfrmFavorites::FavoritesMenuPoint(QWidget* Sender) const
{
    // The places are tried in order: right below a visible tool button, then below the time panel,
    // then the top left corner of the primary screen.
    if (auto* B = dynamic_cast<QToolButton*>(Sender); B && B->isVisible())
        return B->mapToGlobal(QPoint(0, B->height()));
    if (frmTimePanel && ((Sender && frmTimePanel->isAncestorOf(Sender)) || frmTimePanel->isVisible()))
        return frmTimePanel->geometry().bottomLeft() + QPoint(0, 1);
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->geometry().topLeft() : QPoint(0, 0);
}

void TfrmFavorites::OpenPopupmenu(QWidget* Sender)
{
    ForceAppForeground();
    QCoreApplication::processEvents();
    // Showing the menu emits aboutToShow, and pmFavoritesPopup fills it at that moment.
    pmFavorites->popup(FavoritesMenuPoint(Sender));
}

QString TfrmFavorites::DraggedProjectKey(const QObject* Source)
{
    // The source is null when the drag comes from another program; the cast then gives null and
    // the result is an empty key.
    auto* View = qobject_cast<const QAbstractItemView*>(Source);
    if (!View || View->objectName() != QLatin1String("vtvProjects"))
        return QString();
    // The key is taken from the view's current row, not from the data of the drag.
    return View->currentIndex().data(Qt::UserRole).toString();
}

// Replaces all buttons in either case. With Rebuild the mode and the sizes are worked out first;
// without it FButtonWidth and FButtonHeight keep the values of the last rebuild.
void TfrmFavorites::DisplayFavorites(bool Rebuild)
{
    const bool IconOnly = miShowIconOnly->isChecked();
    // isHidden asks whether the handle itself was hidden, so its width also counts while the
    // window is not yet on screen.
    const int ResizeWidth = btnResize->isHidden() ? 0 : btnResize->width();
    if (Rebuild) {
        setMinimumWidth(42);
        // Lifts the limits left by an earlier run, the fixed width of the icon mode or the maximum
        // set further down. Otherwise the resize below could not widen the window.
        setMaximumWidth(QWIDGETSIZE_MAX);
        if (IconOnly) {
            // No sizing frame: the window is as wide as a square button and
            // the resize handle.
            FSizable = false;
            FButtonWidth = 42;
            FButtonHeight = FButtonWidth;
            // With the handle of 8 pixels this is 8 + 42 = 50.
            setFixedWidth(ResizeWidth + FButtonWidth);
        } else {
            // Only the change from icons to text restores the stored width, 200 by default and at
            // least 100. In later rebuilds the width the user has given the window stands.
            if (!FSizable) {
                FSizable = true;
                resize(std::max(ReadUserParam(Section, QStringLiteral("width"), 200).toInt(), 100), height());
            }
            // A window 200 wide with the handle of 8 gives buttons of 190; the lower limit keeps
            // the width positive in a very narrow window.
            FButtonWidth = std::max(width() - ResizeWidth - 2, 1);
            FButtonHeight = 36;
        }
        const QRect A = WorkArea();
        if (x() + width() > A.right() + 1 && x() >= A.left() && x() <= A.right())
            move(A.width() - width(), y());
    }
    // Painting is off until the new buttons are in place, so the emptied column is not drawn in
    // between.
    setUpdatesEnabled(false);
    // A button may be the one whose click or drop runs this: it goes later.
    for (TdzToolbutton* B : Buttons) {
        // Deletion is deferred, so the old button has to vanish from view and layout now. Its
        // events no longer reach this window's filter either.
        B->hide();
        FLayout->removeWidget(B);
        B->removeEventFilter(this);
        B->deleteLater();
    }
    Buttons.clear();

    const QString List = CurrentList();
    QVariantList Params;
    const QString SQL = FavoritesSQL(List, Params);
    std::unique_ptr<TKLDataSet> D;
    if (!SQL.isEmpty())
        D = CreateOpenDataSet(SQL, false, nullptr, Params);
    const QStringList K = Keys(List);
    // Goes through the list and not the data set, because the query sorts by name while the user's
    // order has to stand. A key the query does not return, for example that of an archived
    // project, gets no button but stays in the list.
    for (const QString& Key : K) {
        if (!D || !D->Locate(QStringLiteral("project_nr"), {Key}, loCaseInsensitive))
            continue;
        auto S = [&D](const char* F) { return D->FieldByName(QString::fromLatin1(F))->AsString(); };
        auto* B = new TdzToolbutton(tbProjects);
        B->project_nr = Key;
        B->parent_project_nr = S("parent_project_nr");
        QString Name;
        // The caption has the client and main project names only when their options are on; the
        // tooltip below always has them.
        FormatProjectCaption(miShowClientname->isChecked() ? S("clientname") : QString(),
                             miShowMainprojectname->isChecked() ? S("mainprojectname") : QString(), S("projectname"),
                             Name, 0, QString());
        B->FullProjectName = Name;
        if (!IconOnly) {
            QString Caption = Name;
            // A project that is its own parent is a main project. Without a time account it cannot
            // be started directly, and the mark tells so.
            if (S("project_nr").compare(B->parent_project_nr, Qt::CaseInsensitive) == 0
                && D->FieldByName(QStringLiteral("timeaccount"))->AsInteger() == 0)
                Caption += QStringLiteral(" ¬");
            B->setText(Caption);
            B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        } else
            B->setToolButtonStyle(Qt::ToolButtonIconOnly);
        B->setIcon(ProjectIcon(D->FieldByName(QStringLiteral("icon"))->AsInteger()));
        QString Hint;
        FormatProjectCaption(S("clientname"), S("mainprojectname"), S("projectname"), Hint,
                             D->FieldByName(QStringLiteral("clientid"))->AsInteger(), S("projectnumber"));
        if (!S("comment").isEmpty())
            Hint += QStringLiteral("\r\n\r\n") + S("comment");
        const int Hotkey = D->FieldByName(QStringLiteral("shortcut"))->AsInteger();
        if (Hotkey >= 1)
            Hint += QStringLiteral("\r\n\r\nTastaturkürzel: ") + GetFavoriteHotkeyText(Hotkey);
        B->setToolTip(Hint);
        B->setCheckable(true);
        B->setAutoRaise(true);
        // A main project without time account starts through its sub-project
        // menu; without that menu its button cannot do anything.
        const bool Picks = S("project_nr").compare(B->parent_project_nr, Qt::CaseInsensitive) == 0
                           && D->FieldByName(QStringLiteral("timeaccount"))->AsInteger() == 0;
        B->setEnabled(!Picks || bool(PopupSubprojectMenu));
        B->setFixedSize(FButtonWidth, FButtonHeight);
        B->setAcceptDrops(true);
        B->installEventFilter(this);
        // The connection ends with its sender B, so the captured pointer is not used after the
        // button is gone.
        connect(B, &QToolButton::clicked, this, [this, B] { StartProject(B); });
        // Buttons.size() is the number inserted so far, which is the index just before the
        // stretch: the third button goes to index 2.
        FLayout->insertWidget(int(Buttons.size()), B);
        Buttons.push_back(B);
    }
    setUpdatesEnabled(true);
    update();
    // For buttons of 190 and a handle of 8 the limit is 209. The next rebuild lifts it before it
    // measures again.
    if (!IconOnly)
        setMaximumWidth(std::max(ResizeWidth + FButtonWidth + 11, 32));
    // New buttons start unpressed, so the active project has to be marked again after each
    // rebuild.
    MarkActiveProject();
    lbTitle->SetCaption(width() < 81 ? QString() : QStringLiteral("Favoriten"));
    // At least one row is kept so that the message has room when the list is empty. Three entries
    // in text mode give 3 * 36 = 108 pixels plus the header and 6.
    if (IsDroppedDown)
        resize(width(), std::max<int>(int(List.split(QLatin1Char(';'), Qt::SkipEmptyParts).size()), 1) * FButtonHeight
                            + paHeader->height() + 6);
    UpdateControls();
}

// Sets the pressed state of every button from the active project. This also undoes the toggle a
// checkable button makes by itself on a click; without an active project no button stays pressed.
void TfrmFavorites::MarkActiveProject()
{
    TProject* Active = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
    for (TdzToolbutton* B : Buttons) {
        B->setFixedWidth(FButtonWidth);
        B->setChecked(Active && Active->Project_Nr.compare(B->project_nr, Qt::CaseInsensitive) == 0);
    }
}

void TfrmFavorites::UpdateControls()
{
    const bool IconOnly = miShowIconOnly->isChecked();
    btnMinimize->setVisible(!IconOnly);
    miShowClientname->setEnabled(!IconOnly);
    miShowMainprojectname->setEnabled(!IconOnly);
    btnResize->setChecked(IconOnly);
    // Exactly one of the two is visible: the buttons, or the message when there are none.
    tbProjects->setVisible(!Buttons.empty());
    lbMessage->setVisible(Buttons.empty());
}

void TfrmFavorites::ReadSettings()
{
    // Only sets the check marks. setChecked does not emit triggered, so nothing is rebuilt here;
    // the first buttons come with showEvent.
    TfrmKLBaseToolwindow::ReadSettings();
    miShowIconOnly->setChecked(ReadUserParam(Section, QStringLiteral("ShowIconOnly"), false).toBool());
    miShowClientname->setChecked(ReadUserParam(Section, QStringLiteral("ShowClientname"), false).toBool());
    miShowMainprojectname->setChecked(ReadUserParam(Section, QStringLiteral("ShowMainprojectname"), false).toBool());
}

void TfrmFavorites::WriteSettings()
{
    TfrmKLBaseToolwindow::WriteSettings();
    WriteUserParam(Section, QStringLiteral("ShowIconOnly"), miShowIconOnly->isChecked());
    WriteUserParam(Section, QStringLiteral("ShowClientname"), miShowClientname->isChecked());
    WriteUserParam(Section, QStringLiteral("ShowMainprojectname"), miShowMainprojectname->isChecked());
}

void TfrmFavorites::showEvent(QShowEvent* Event)
{
    TfrmKLBaseToolwindow::showEvent(Event);
    // Rebuilding at each show picks up changes made to the list or the projects while the window
    // was hidden.
    DisplayFavorites(true);
    // Put off until control is back in the event loop, after the show event has been handled. The
    // timer is bound to this window and does not fire once it is destroyed.
    QTimer::singleShot(0, this, [this] { ShowOnAllDesktops(this); });
}

void TfrmFavorites::hideEvent(QHideEvent* Event)
{
    TfrmKLBaseToolwindow::hideEvent(Event);
    if (OnHidden)
        OnHidden();
    // Hiding during program end must not count as the user switching the window off, so the
    // setting is left alone then. An empty ProgramClosing counts as not closing.
    if (Configuration && !(ProgramClosing && ProgramClosing()))
        Configuration->ShowQuickAccess = false;
}

void TfrmFavorites::StartProject(TdzToolbutton* Button)
{
    TProject* P = ProjectOf(Button);
    TProjectList* PL = GlobalProjectList;
    // PL may be null, but it is used only after P was found, and ProjectOf finds nothing without
    // the list. Returning early still needs the marking, because the click has toggled the button.
    if (!P || PL->ActiveProject() == P) {
        MarkActiveProject();
        return;
    }
    // A project with a time account starts at once; a main project without one only offers its
    // sub-projects. In any other case nothing is started.
    if (P->Timeaccount)
        PL->SetActiveProject(P);
    else if (P->IsMainproject() && PopupSubprojectMenu) {
        ForceAppForeground();
        PopupSubprojectMenu(P);
    }
    // The menu may be closed without a choice, so the pressed state is taken from the project that
    // is really active.
    MarkActiveProject();
}

void TfrmFavorites::SetList(const QString& List, bool Announce)
{
    if (!Configuration)
        return;
    // Must be stored before the display runs, because DisplayFavorites reads the list from the
    // configuration. Adding and removing announce the change; reordering does not.
    Configuration->QuickAccessProjects = List;
    DisplayFavorites(false);
    if (Announce)
        NotifyItemChanged(klitStatus, klicsNone);
}

void TfrmFavorites::AddProject(const QString& Project_nr)
{
    const QString List = CurrentList();
    // A key that is not a GUID would be dropped by Keys anyway. One already in the list, in
    // whatever case, is not added twice.
    if (Project_nr.isEmpty() || !IsGUID(Project_nr) || List.contains(Project_nr, Qt::CaseInsensitive))
        return;
    SetList(List.isEmpty() ? Project_nr : List + QLatin1Char(';') + Project_nr, true);
}

void TfrmFavorites::RemoveProject(TdzToolbutton* Button)
{
    if (!Button)
        return;
    if (!AskYesNoIcon(QStringLiteral("Wollen Sie wirklich das Projekt\r\r\"") + Button->FullProjectName
                          + QStringLiteral("\"\r\raus der Favoritenliste entfernen?"),
                      QStringLiteral("Projektfavorit entfernen"), QStringLiteral("{E5D4C9FB-BB74-4DE3-A744-733DFDDC855F}"),
                      1, QStringLiteral("icoDelete"), this))
        return;
    // Cutting the key out leaves its separator behind: "A;B;C" without B is "A;;C", and CleanList
    // makes "A;C" of it.
    SetList(CleanList(ReplaceTextAll(CurrentList(), Button->project_nr, QString())), true);
}

void TfrmFavorites::MoveProject(TdzToolbutton* Button, bool Up)
{
    const int I = IndexOf(Button);
    const int N = Up ? I - 1 : I + 1;
    // Also covers an unknown button, the first one moved up and the last one moved down; the list
    // stays as it is.
    if (I < 0 || N < 0 || N >= ButtonCount())
        return;
    const QString Own = Button->project_nr;
    // The neighbour comes from the buttons, not from the string, so a key without a button is
    // passed over and the move is visible.
    const QString Other = Buttons[size_t(N)]->project_nr;
    QString List = ReplaceTextAll(CurrentList(), Own, QString());
    // Moving C up in "A;B;C": cutting out C gives "A;B;", replacing B by "C;B" gives "A;C;B;", and
    // CleanList ends with "A;C;B".
    List = ReplaceTextAll(List, Other, Up ? Own + QLatin1Char(';') + Other : Other + QLatin1Char(';') + Own);
    SetList(CleanList(List), false);
}

void TfrmFavorites::DropButtonOnButton(TdzToolbutton* Dragged, TdzToolbutton* Target)
{
    if (!Dragged || !Target || Dragged == Target)
        return;
    const QString T = Target->project_nr;
    const QString Dr = Dragged->project_nr;
    QString List = ReplaceTextAll(CurrentList(), T, QString());
    // The target's key is cut out and put in front of the dragged one. Dragging A onto C in
    // "A;B;C" gives "A;B;", then "C;A;B;", and after cleaning "C;A;B".
    List = ReplaceTextAll(List, Dr, T + QLatin1Char(';') + Dr);
    SetList(CleanList(List), false);
}

void TfrmFavorites::pmToolwindowPopup(TdzToolbutton* Button)
{
    // Kept for the actions, which run later. It is null when the menu was opened beside the
    // buttons; the entries that need a project are then disabled.
    FMenuButton = Button;
    const int I = IndexOf(Button);
    TProject* P = I >= 0 ? ProjectOf(Button) : nullptr;
    TProjectList* PL = GlobalProjectList;
    for (QAction* A : {sepMove, miMoveUp, miMoveDown})
        A->setVisible(I >= 0);
    miMoveUp->setEnabled(I > 0);
    // The first button cannot move up and the last cannot move down; with a single button both
    // entries are disabled.
    miMoveDown->setEnabled(I >= 0 && I < ButtonCount() - 1);
    miRemoveProject->setEnabled(P);
    miEditProject->setEnabled(P && ShowProjectInfo);
    miNachtrag->setEnabled(P && Nachtrag);
    // PL is read only when P is set, which implies a project list. The rest matches StartProject,
    // so the entry is not offered where it would do nothing.
    miStartProject->setEnabled(P && PL->ActiveProject() != P && (P->Timeaccount || PopupSubprojectMenu));
    miStopProject->setEnabled(PL && PL->ActiveProject());
    miAddProject->setEnabled(bool(ShowProjectPicker));
    // Rights decide whether an entry is visible, the project and the hooks whether it is enabled;
    // the two are set independently.
    miNachtrag->setVisible(HasRight(QStringLiteral("{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}")));
    miEditProject->setVisible(HasRight(QStringLiteral("{529C4168-02E3-416A-A780-1DFD32E205EF}")));
}

void TfrmFavorites::BuildFavoritesItems(QMenu* ParentMenu)
{
    // actions() returns a list of its own, so entries can be removed while looping. Only tagged
    // ones go, -1 for the heading and 1 for projects; untagged entries of a shared menu stay.
    for (QAction* A : ParentMenu->actions())
        if (A->property("Tag").toInt() != 0) {
            ParentMenu->removeAction(A);
            delete A;
        }
    // Only the window's own menu gets a heading; a menu passed in from elsewhere receives just the
    // projects.
    if (ParentMenu == pmFavorites) {
        QAction* Title = ParentMenu->addAction(QStringLiteral("Favoriten"));
        Title->setEnabled(false);
        Title->setProperty("Tag", -1);
        ParentMenu->setDefaultAction(Title);
        ParentMenu->addSeparator()->setProperty("Tag", -1);
    }
    QVariantList Params;
    const QString SQL = FavoritesSQL(CurrentList(), Params);
    if (SQL.isEmpty() || !GlobalProjectList)
        return;
    auto D = CreateOpenDataSet(SQL, false, nullptr, Params);
    if (!D)
        return;
    int Number = 0;
    for (const QString& Key : Keys(CurrentList())) {
        if (!D->Locate(QStringLiteral("project_nr"), {Key}, loCaseInsensitive))
            continue;
        TProject* P = GlobalProjectList->FindByNr(Key);
        // Unlike a button, an entry also needs the project in GlobalProjectList, because mark,
        // icon and key are taken from there.
        if (!P)
            continue;
        auto S = [&D](const char* F) { return D->FieldByName(QString::fromLatin1(F))->AsString(); };
        QString Caption;
        FormatProjectCaption(S("clientname"), S("mainprojectname"), S("projectname"), Caption,
                             D->FieldByName(QStringLiteral("clientid"))->AsInteger(), S("projectnumber"));
        // Counted only after the skips, so the numbers have no gaps: if the second of three keys
        // is missing, the third gets number 2.
        Caption = QString::number(++Number) + QStringLiteral(". ") + Caption;
        if (P->IsMainproject() && !P->Timeaccount)
            Caption += QStringLiteral(" ¬");
        // The leading ampersand makes the first digit the access key, so entry 1 can be chosen
        // with the key 1. From 10 on the digit 1 is shared.
        QAction* A = ParentMenu->addAction(QLatin1Char('&') + DoubleAmpersands(Caption));
        if (P->Icon > 10)
            A->setIcon(ProjectIcon(P->Icon));
        A->setProperty("Tag", 1);
        A->setData(P->Project_Nr);
        A->setProperty(ProjectItemProperty, P->Project_Nr);
        A->setEnabled(bool(ProjektClick));
        connect(A, &QAction::triggered, this, [this, A] {
            // Tested again at the click, because the hook may have been cleared since the menu was
            // built.
            if (ProjektClick)
                ProjektClick(A);
        });
    }
}

bool TfrmFavorites::pmFavoritesPopup()
{
    // The entries of the last opening are left untouched while a modal form is showing or no user
    // is set.
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return false;
    BuildFavoritesItems(pmFavorites);
    return true;
}

bool TfrmFavorites::eventFilter(QObject* Watched, QEvent* Event)
{
    // Null for the two containers and the message label, which share this filter; the cases below
    // use that to tell buttons from empty space.
    auto* B = dynamic_cast<TdzToolbutton*>(Watched);
    switch (Event->type()) {
    case QEvent::ContextMenu:
        pmToolwindowPopup(B);
        pmToolwindow->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
        // The event ends here. Passed on, it could reach the parent, whose filter would open the
        // menu again without a button.
        return true;
    case QEvent::MouseButtonPress:
        // Only remembers the position; the press still goes on to the button, so an ordinary click
        // keeps working.
        if (B && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            FDragStart = static_cast<QMouseEvent*>(Event)->position().toPoint();
        break;
    case QEvent::MouseMove:
        // Small movements during a click must not start a drag. With a start distance of 10, a
        // move by 6 and 5 pixels has length 11 and starts one.
        if (B && (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent*>(Event)->position().toPoint() - FDragStart).manhattanLength()
                   >= QApplication::startDragDistance()) {
            auto* Data = new QMimeData;
            Data->setData(FavoriteMime, B->project_nr.toUtf8());
            auto* Drag = new QDrag(B);
            Drag->setMimeData(Data);
            // The mouse release ends the drag and does not reach the button, which would otherwise
            // stay down.
            B->setDown(false);
            Drag->exec(Qt::MoveAction);
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* E = static_cast<QDragMoveEvent*>(Event);
        // A dragged favourite is accepted only over another button, since it needs a target for
        // its new place. A project from the project manager is accepted anywhere in the window.
        // The cast also fits DragEnter, because QDragEnterEvent derives from QDragMoveEvent.
        if ((B && E->mimeData()->hasFormat(FavoriteMime)) || !DraggedProjectKey(E->source()).isEmpty()) {
            E->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop:
        // A project from the project manager is appended to the list, no matter which button it is
        // dropped on.
        if (const QString Key = DraggedProjectKey(static_cast<QDropEvent*>(Event)->source()); !Key.isEmpty()) {
            static_cast<QDropEvent*>(Event)->acceptProposedAction();
            AddProject(Key);
            return true;
        }
        if (B) {
            auto* E = static_cast<QDropEvent*>(Event);
            const QString Key = QString::fromUtf8(E->mimeData()->data(FavoriteMime));
            // The dragged button is looked up by its key among the present buttons; without a
            // match the event goes on to the base class.
            for (TdzToolbutton* Dragged : Buttons)
                if (!Key.isEmpty() && Dragged->project_nr == Key) {
                    E->acceptProposedAction();
                    DropButtonOnButton(Dragged, B);
                    // The loop has to be left at once: the drop ends in SetList, which clears and
                    // refills Buttons, the very container being walked.
                    return true;
                }
        }
        break;
    default:
        break;
    }
    return TfrmKLBaseToolwindow::eventFilter(Watched, Event);
}

} // namespace kl
