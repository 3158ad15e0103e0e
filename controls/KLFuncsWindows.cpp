/*
 * Helpers for the windows' lists, tool bars, menus and pop-up alerts. Tool bar buttons are made by
 * AddToolbarButton and later addressed by their Tag; the functions that change or query them go
 * through FindToolbarButton and ForEachButton, which walk the bar's actions in order. A button's
 * visibility is held by the action the bar made for it, and the overflow menu relies on this to
 * tell hidden commands from those without room. The two Install functions set hooks through which
 * other code reaches the alert and the input dialog.
 */
#include "controls/KLFuncsWindows.h"

#include "controls/FormKLIcons.h"
#include "controls/dzKLDesktopAlert.h"
#include "controls/dzLabel.h"
#include "controls/dzListView.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzString.h"
#include "base/dzAppTitle.h"
#include "base/dzDb.h"
#include "base/dzWindowFuncs.h"
#include "core/KLDataset.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLSysConfiguration.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace kl {

// Read each time the alert hook runs, so it may be set after InstallDesktopAlert; while it is
// empty, alerts raised through the hook are not clickable.
TDesktopAlertClick DesktopAlertClickHandler;

// ============================================================ list cells and images

void DrawCornerMark(QPainter* Canvas, const QRect& Rect)
{
    if (!Canvas)
        return;
    const QColor C = TColorToQColor(0x00ACACDD);
    // The caller's pen, brush and render hints come back with restore(), so the cell can go on
    // painting with them.
    Canvas->save();
    Canvas->setPen(C);
    Canvas->setBrush(C);
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    // The filled triangle (Right - 5, Top), (Right - 1, Top), (Right - 1, Top + 4)
    // with Right one past the rectangle, edges included: row by row.
    const int Right = Rect.right() + 1;
    // Each row starts one pixel further right and ends at the same column. With Right = 100 the
    // first row covers x 95 to 99 and the fifth only x 99.
    for (int y = 0; y <= 4; ++y)
        Canvas->drawLine(Right - 5 + y, Rect.top() + y, Right - 1, Rect.top() + y);
    Canvas->restore();
}

namespace {

// The category with this key is drawn as an empty silver frame, whatever its colour.
const QString DefaultCategory = QStringLiteral("{11111111-1111-1111-1111-111111111111}");

QImage CategoryImage(TColor Color, bool IsDefault)
{
    // 16-bit colour depth, white as the transparent colour.
    QImage Bitmap(16, 16, QImage::Format_RGB16);
    QPainter P(&Bitmap);
    P.fillRect(Bitmap.rect(), Qt::white);
    P.setPen(Qt::white);
    P.drawRect(0, 0, 15, 15);
    const bool None = Color == clNone;
    // "none" stands for white here, so its frame is a light grey.
    const QColor Frame =
        IsDefault ? TColorToQColor(clSilver) : TColorToQColor(DarkenColor(None ? clWhite : ColorToRGB(Color), 50));
    P.setPen(Frame);
    // The outline runs from pixel 1 to pixel 14, and the gradient below fills the 12 pixels from 2
    // to 13 within it, so the two do not overlap.
    P.drawRect(1, 1, 13, 13);
    // No colour and the default category leave the inside white, which turns transparent at the
    // end.
    if (!None && !IsDefault) {
        const TColor C = ColorToRGB(Color);
        // Preset to the plain colour: if scaling throws, the gradient runs between two equal
        // colours and the picture is still made.
        TColor Dark = C;
        try {
            Dark = ScaleColorBrightness(C, 0.9);
        } catch (const Exception&) {
        }
        DrawGradient(P, QRect(2, 2, 12, 12), gtVertical, {C, Dark});
    }
    // Painting has to be finished before the bitmap is converted and read.
    P.end();
    // White counts as transparent.
    QImage Out = Bitmap.convertToFormat(QImage::Format_ARGB32);
    // The comparison masks out the alpha byte, so just the colour counts. White pixels of a
    // category's own gradient become transparent too.
    for (int y = 0; y < Out.height(); ++y)
        for (int x = 0; x < Out.width(); ++x)
            if ((Out.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                Out.setPixel(x, y, 0);
    return Out;
}

} // namespace

// An image's index is the row number of its category in this query: the third active category by
// name gets index 2. Code that picks images by index must use the same filter and order. The list
// is cleared first, so it stays empty when the query yields no dataset.
void FillTodoCategoryImages(TPngImageList* ImageList)
{
    if (!ImageList)
        return;
    ImageList->Clear();
    std::unique_ptr<TDataSet> Q = DataOpenSQL(QStringLiteral(
        "select color,todocategory_nr from todocategory where storniert is null and active = 1 order by ")
        + SQLNameOrder("categoryname"));
    if (!Q)
        return;
    for (; !Q->Eof(); Q->Next()) {
        const TField* F = Q->FieldByName(QStringLiteral("color"));
        // A category without a colour gets clNone, which CategoryImage draws as a frame only.
        const TColor Color = F->IsNull() ? clNone : TColor(F->AsInteger());
        const bool IsDefault =
            Q->FieldByName(QStringLiteral("todocategory_nr"))->AsString().compare(DefaultCategory, Qt::CaseInsensitive) == 0;
        ImageList->Add(CategoryImage(Color, IsDefault));
    }
}

// ============================================================ module list

void FillModuleList(TdzListView* ListView)
{
    if (!ListView)
        return;
    struct Module {
        const char* Caption;
        // Pointer to the configuration's flag for this module, read through SysConfiguration when
        // the row is filled.
        bool TSysConfiguration::*Switch;
        QString Description;
    };
    // The position in this table is the row's key and picture number. The loop below runs to a
    // fixed 8, so a module added here needs both numbers raised.
    const Module Modules[8] = {
        {"Aufgabenverwaltung", &TSysConfiguration::ModuleActiveTodo,
         QStringLiteral("Mit der Aufgabenverwaltung behalten Sie den Überblick im hektischen Arbeitsleben. Ideen oder "
                        "wichtige Dinge können mit einem Tastendruck festgehalten und zu bestimmten Projekten "
                        "zugeordnet werden.")},
        {"Kundenverwaltung", &TSysConfiguration::ModuleActiveClients,
         QStringLiteral("Die Kundenverwaltung unterstützt Sie in der Organisation Ihrer Projekte und bietet schnellen "
                        "Zugriff auf wichtige Adressen oder kundenbezogene Notizen.")},
        {"Tätigkeitshistorie", &TSysConfiguration::ModuleActiveHistory,
         QStringLiteral("Über die Tätigkeitshistorie können Sie ein Logbuch über alle vorgenommenen Arbeiten zum "
                        "jeweiligen Projekt führen. z.B. für die Erstellung eines Wochenreports.")},
        {"Dokumentenverwaltung", &TSysConfiguration::ModuleActiveDMS,
         QStringLiteral("Mit der Dokumentenverwaltung können Sie wichtige oder oft genutzte Dokumente, Dateien oder "
                        "Programmverknüpfungen kunden- oder projektbezogen in der Datenbank hinterlegen.")},
        {"Synchronisation", &TSysConfiguration::ModuleActiveSync,
         QStringLiteral("Über die Datensynchronisation können Sie Änderungen die auf verschiedenen Systemen "
                        "vorgenommen wurden (z.B. Notebook und Desktop-PC) in einer gemeinsamen Datenbank abgleichen.")},
        {"Externes Reporting", &TSysConfiguration::ModuleActiveReporting,
         QStringLiteral("Das externe Reporting über das Zusatzprogramm \"KLReport\" unterstützt Sie im Erstellen "
                        "eigener Auswertungen und Listen, um die erfassten Daten auf Papier zu bringen.")},
        {"Rechnungen", &TSysConfiguration::ModuleActiveInvoice,
         QStringLiteral("Das Rechnungsmodul ermöglicht es Ihnen erbrachte Zeiten oder Leistungen dem Kunden komfortabel "
                        "und übersichtlich in Rechnung zu stellen.")},
        {"Leistungserfassung", &TSysConfiguration::ModuleActiveProjectItems,
         QStringLiteral("Über die Leistungserfassung können Sie z.B. Fahrt- oder Zusatzkosten zu einem Projekt "
                        "erfassen und ggf. abrechnen.")},
    };
    // The list keeps a pointer to its pictures: one list for the program.
    static QList<QIcon> Icons;
    // Filled on the first call only; later calls reuse the same icons.
    if (Icons.isEmpty())
        for (int i = 0; i < KLIcons()->ilZusatz->Count(); ++i)
            Icons.append(KLIcons()->ilZusatz->Icon(i));
    ListView->SetSmallImages(&Icons);
    ListView->setIconSize(QSize(KLIcons()->ilZusatz->Width(), KLIcons()->ilZusatz->Height()));

    // The selection is remembered by key, since Clear drops the rows. With nothing selected, "0"
    // picks the first module.
    QString Selected = ListView->SelectedGuid();
    if (Selected.isEmpty())
        Selected = QStringLiteral("0");
    ListView->Clear();
    ListView->SetCheckboxes(true);
    for (int i = 0; i < 8; ++i) {
        TListviewDataItem* D = ListView->AddDataitem(QString::fromUtf8(Modules[i].Caption), QString::number(i), 0, i);
        TListItem* Item = ListView->Item(ListView->IndexOfDataitem(D));
        Item->AddSubItem(Modules[i].Description);
        // The check mark is only set from the configuration here; ticking a row does not write
        // back through this function.
        Item->SetChecked(SysConfiguration.*(Modules[i].Switch));
    }
    ListView->SetSelectedGuid(Selected);
}

// ============================================================ tool bars

TToolButtonMenu::TToolButtonMenu(QWidget* Owner) : QMenu(Owner)
{
    // OnPopup is looked up when the menu opens, so it can be assigned after construction, and it
    // gets the menu in time to fill it.
    QObject::connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup)
            OnPopup(this);
    });
}

TToolButton::TToolButton(QWidget* Owner) : QToolButton(Owner) {}

bool TToolButton::IsVisible() const
{
    // The action tells what the program wants: a button pushed off a narrow bar still counts as
    // visible. Without an action, isHidden is asked because, unlike isVisible, it does not depend
    // on the parent being shown.
    return FAction ? FAction->isVisible() : !isHidden();
}

void TToolButton::SetVisible(bool Value)
{
    // For a widget placed with addWidget, Qt has the visibility set on its action; the widget
    // itself is switched only when no bar holds it.
    if (FAction)
        FAction->setVisible(Value);
    else
        setVisible(Value);
}

void TToolButton::SetImageIndex(int Value, TPngImageList* Images)
{
    ImageIndex = Value;
    // A negative index or a missing list clears the icon, while ImageIndex keeps the value passed.
    setIcon(Images && Value >= 0 ? Images->Icon(Value) : QIcon());
}

namespace {

// The tool bar's images ("Images" property), else the shared button images.
TPngImageList* BarImages(QToolBar* ToolBar)
{
    // Without the property the variant yields a null pointer, the cast passes it on, and the
    // shared images are used.
    if (auto* L = qobject_cast<TPngImageList*>(ToolBar->property("Images").value<QObject*>()))
        return L;
    return KLIcons()->ilButtons;
}

// A single "&" is dropped and a doubled one becomes one: "&Suchen && Ersetzen" gives "Suchen &
// Ersetzen". An "&" at the very end disappears.
QString StripAccelerators(const QString& Caption)
{
    QString R;
    for (int i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == QLatin1Char('&')) {
            if (i + 1 < Caption.size() && Caption[i + 1] == QLatin1Char('&')) {
                R += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        R += Caption[i];
    }
    return R;
}

bool IsSeparator(const TToolButton* B)
{
    return B->Style == tbsSeparator || B->Style == tbsDivider;
}

// Calls Fn for the TToolButton widgets in bar order until it returns false. Hidden buttons are
// visited as well; plain actions and other controls are passed over.
template <typename F>
void ForEachButton(QToolBar* ToolBar, F&& Fn)
{
    if (!ToolBar)
        return;
    // actions() returns a list of its own, so Fn may change visibility during the walk.
    for (QAction* A : ToolBar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(ToolBar->widgetForAction(A)))
            if (!Fn(B))
                return;
}

} // namespace

namespace {

// The commands that found no room on the bar, in bar order.
void FillOverflowMenu(QToolBar* ToolBar, QMenu* Menu)
{
    // The menu is rebuilt at each opening. clear() deletes the actions it owns, such as the click
    // entries below; default actions and submenus belong to the buttons and are only taken out.
    Menu->clear();
    for (QAction* A : ToolBar->actions()) {
        QWidget* W = ToolBar->widgetForAction(A);
        // What remains is a command whose action is visible but whose widget is not, which is how
        // the bar's layout leaves it when room runs out. Commands hidden by the program have an
        // invisible action and stay out.
        if (!A->isVisible() || A->isSeparator() || !W || W->isVisible())
            continue;
        auto* B = qobject_cast<QToolButton*>(W);
        if (!B || !B->isEnabled())  // a separator is a disabled button
            continue;
        if (B->defaultAction()) {
            Menu->addAction(B->defaultAction());
            continue;
        }
        // A drop-down button stands for its menu (its own click opens it).
        if (QMenu* Sub = B->menu()) {
            // Title and icon are taken over each time, so they follow later changes to the button.
            Sub->setTitle(B->text());
            Sub->setIcon(B->icon());
            Menu->addMenu(Sub);
            continue;
        }
        QAction* Click = Menu->addAction(B->icon(), B->text());
        Click->setToolTip(B->toolTip());
        // The entry goes through click(), so checking and OnClick work as on the bar. With the
        // button as context, the connection ends when the button is destroyed.
        QObject::connect(Click, &QAction::triggered, B, [B] { B->click(); });
    }
}

} // namespace

void InstallToolbarOverflowMenu(QToolBar* ToolBar)
{
    // The property marks a bar already converted, so AddToolbarButton can call this for each
    // button without adding a second menu.
    if (!ToolBar || ToolBar->property("klOverflowMenu").toBool())
        return;
    // This is the object name Qt gives its own extension button. If none is found, the bar stays
    // unchanged and unmarked, and a later call tries again.
    auto* Extension = ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (!Extension)
        return;
    ToolBar->setProperty("klOverflowMenu", true);
    // Unfolding needs a main window around the bar; a menu works anywhere.
    QObject::disconnect(Extension, &QAbstractButton::clicked, nullptr, nullptr);
    // The extension button owns the menu, so it goes away together with the bar.
    auto* Menu = new QMenu(Extension);
    Menu->setObjectName(QStringLiteral("pmToolbarOverflow"));
    QObject::connect(Menu, &QMenu::aboutToShow, Menu, [ToolBar, Menu] { FillOverflowMenu(ToolBar, Menu); });
    Extension->setMenu(Menu);
    Extension->setPopupMode(QToolButton::InstantPopup);
}

TToolButton* AddToolbarButton(QToolBar* ToolBar, const QString& Caption, int Tag, int ImageIndex, const QString& Hint,
                              bool Visible, TNotifyEvent OnClick, TToolButtonStyle Style, TNotifyEvent OnPopup,
                              TPngImageList* Images, bool ShowCheckMarks)
{
    if (!ToolBar)
        return nullptr;
    InstallToolbarOverflowMenu(ToolBar);
    auto* B = new TToolButton(ToolBar);
    // A separator is a disabled button 4 pixels wide. It gets no Tag, handler or tool tip, and
    // Visible is not applied to it.
    if (Caption == QLatin1String("-")) {
        B->Style = tbsSeparator;
        B->setObjectName(QStringLiteral("ToolButtonSeparator"));
        B->setFixedWidth(4);
        B->setEnabled(false);
        B->setAutoRaise(true);
        B->FAction = ToolBar->addWidget(B);
        return B;
    }
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setAutoRaise(true);
    B->setText(StripAccelerators(Caption));
    B->Tag = Tag;
    B->OnClick = std::move(OnClick);
    // The button's picture comes from the bar's list; the Images parameter is meant for the
    // drop-down menu alone.
    B->SetImageIndex(ImageIndex, BarImages(ToolBar));
    B->setToolTip(Hint);
    B->Style = Style;
    B->setCheckable(Style == tbsCheck);
    // OnClick is looked up at the click, so a handler assigned later takes effect. On a check
    // button Qt has already switched the state by then.
    QObject::connect(B, &QToolButton::clicked, B, [B] {
        if (B->OnClick)
            B->OnClick(B);
    });
    if (Style == tbsDropDown) {
        auto* M = new TToolButtonMenu(B);
        M->setObjectName(QStringLiteral("ToolButtonMenu"));
        M->OnPopup = std::move(OnPopup);
        M->Tag = Tag;
        M->ShowCheckMarks = ShowCheckMarks;
        // Without a list of its own the menu takes the shared button images, not those set on the
        // bar.
        M->Images = Images ? Images : KLIcons()->ilButtons;
        B->setMenu(M);
        // The button then has two parts: the face runs OnClick, the arrow opens the menu.
        B->setPopupMode(QToolButton::MenuButtonPopup);
    }
    B->FAction = ToolBar->addWidget(B);
    // Possible only after addWidget, which creates the action that carries the visibility.
    B->FAction->setVisible(Visible);
    return B;
}

// Returns the first button in bar order with this Tag, hidden or not, and null without a match or
// a bar. Tags should therefore be unique on a bar.
TToolButton* FindToolbarButton(QToolBar* ToolBar, int Tag)
{
    TToolButton* Found = nullptr;
    ForEachButton(ToolBar, [&](TToolButton* B) {
        if (B->Tag == Tag) {
            Found = B;
            return false;
        }
        return true;
    });
    return Found;
}

void SetToolbarButtonHint(QToolBar* ToolBar, int Tag, const QString& Hint)
{
    if (TToolButton* B = FindToolbarButton(ToolBar, Tag))
        B->setToolTip(Hint);
}

void SetToolbarButtonVisible(QToolBar* ToolBar, int Tag, bool Visible)
{
    if (TToolButton* B = FindToolbarButton(ToolBar, Tag))
        B->SetVisible(Visible);
}

void SetToolbarButtonImage(QToolBar* ToolBar, int Tag, int ImageIndex)
{
    // Uses the same image list as AddToolbarButton, so an index means the same picture in both
    // places.
    if (TToolButton* B = FindToolbarButton(ToolBar, Tag))
        B->SetImageIndex(ImageIndex, BarImages(ToolBar));
}

void SetToolbarControlVisible(QToolBar* ToolBar, const QString& Name, bool Visible)
{
    if (!ToolBar || Name.isEmpty())
        return;
    // Finds controls other than TToolButton too, by object name and only among the bar's direct
    // children.
    QWidget* W = ToolBar->findChild<QWidget*>(Name, Qt::FindDirectChildrenOnly);
    if (!W)
        return;
    for (QAction* A : ToolBar->actions())
        if (ToolBar->widgetForAction(A) == W) {
            A->setVisible(Visible);
            return;
        }
    // Reached only when no action of the bar carries the control; then the widget is switched
    // itself.
    W->setVisible(Visible);
}

bool IsToolbarButtonVisible(QToolBar* ToolBar, int Tag)
{
    const TToolButton* B = FindToolbarButton(ToolBar, Tag);
    // An unknown Tag counts as not visible.
    return B && B->IsVisible();
}

void HideLeadingSeparator(QToolBar* ToolBar)
{
    // Hidden buttons are skipped; the first visible one decides and ends the walk, being hidden if
    // it is a separator. A separator hidden this way stays so until ShowAllSeparators, which
    // therefore belongs before this call when the visible buttons have changed.
    ForEachButton(ToolBar, [](TToolButton* B) {
        if (!B->IsVisible())
            return true;
        if (IsSeparator(B))
            B->SetVisible(false);
        return false;
    });
}

void ShowAllSeparators(QToolBar* ToolBar)
{
    ForEachButton(ToolBar, [](TToolButton* B) {
        if (IsSeparator(B))
            B->SetVisible(true);
        return true;
    });
}

// ============================================================ tree menus

TMenuItemExtended* AddTreeMenuSeparator(QMenu* Menu, QMenu* ParentItem)
{
    // The separator goes into the submenu when one is given, but Menu, if present, is passed as
    // its parent object.
    QMenu* Target = ParentItem ? ParentItem : Menu;
    if (!Target)
        return nullptr;
    // A separator without text: some styles draw a separator's text beside its line.
    auto* Item = new TMenuItemExtended(Menu ? static_cast<QObject*>(Menu) : Target);
    Item->setSeparator(true);
    Target->addAction(Item);
    return Item;
}

void InsertTreeMenuItem(TMenuItemExtended* Item, QMenu* Menu, QMenu* Parent, int SeparatorMode)
{
    QMenu* Target = Parent ? Parent : Menu;
    if (!Item || !Target)
        return;
    // Mode 2 puts a separator before the item, mode 1 after it; other values add none. Adding the
    // action does not make the menu its owner.
    if (SeparatorMode == 2)
        AddTreeMenuSeparator(Menu, Parent);
    Target->addAction(Item);
    if (SeparatorMode == 1)
        AddTreeMenuSeparator(Menu, Parent);
}

// ============================================================ desktop alert

TdzKLDesktopalert* ShowDesktopAlert(const QString& Text, bool AutoClose, int ImageIndex, const QString& Guid_Nr,
                                    const QString& ObjectType, TDesktopAlertClick OnClick, bool ShowButtons)
{
    auto* Alert = new TdzKLDesktopalert(nullptr);
    Alert->setParent(nullptr);
    // The loop works through pointers, so the alert's own default colours are lightened in place.
    for (QColor* C : {&Alert->CaptionFrom, &Alert->CaptionTo, &Alert->FrameColor, &Alert->WindowFrom,
                      &Alert->WindowTo})
        *C = TColorToQColor(LightenColor(QColorToTColor(*C), 50));
    Alert->Moveable = true;
    Alert->MoveAnywhere = true;
    Alert->Closeable = true;
    Alert->AutoFree = true;

    Alert->HeaderText = ApplicationTitle();
    Alert->MessageText = WrapText(Text, 67, 0, false, QString()).remove(QLatin1Char('\n'));
    Alert->DisplayDuration = AutoClose ? 5000 : 0;

    TPngImageList* Buttons = KLIcons()->ilButtons;
    if (ImageIndex >= 0)
        Alert->Image = Buttons->Image(ImageIndex);

    // Needs both a handler and an object type; otherwise Guid_Nr is not stored and the buttons are
    // left out.
    if (OnClick && !ObjectType.isEmpty()) {
        Alert->Clickable = true;
        Alert->guid_nr = Guid_Nr;
        Alert->objecttype = ObjectType;
        Alert->OnClick = OnClick;
        if (ObjectType == QLatin1String("todo") && ShowButtons) {
            // The first number selects the picture and is passed on with it, the second is
            // AddButton's last argument: {14, 3} adds image 14 with 3.
            const int Pairs[4][2] = {{2, 1}, {1, 2}, {14, 3}, {4, 4}};
            for (const auto& P : Pairs)
                Alert->AddButton(Buttons->Image(P[0]), P[0], P[1]);
        }
    }

    // The work area leaves out task bars. At a width of 1920 the alert is 400 wide, or 520 if the
    // message needs that; at 900 it starts from 300. It never exceeds the work area.
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // A third of the screen at most, unless a line of the message needs more.
    const int Width = qMin(qMax(qMin(400, Work.width() / 3), Alert->WidthForMessage()), Work.width());
    // Text and buttons must be set by now. Three lines of 16 pixels give 48 + 66 = 114, or 94
    // without buttons.
    const int Height = Alert->MessageLineCount() * QFontMetrics(Alert->font()).height() + 66
                       - (Alert->Buttons().empty() ? 20 : 0);
    Alert->resize(Width, Height);
    // Alerts that are still shown stay in view: the new one stands above
    // them, and starts at the bottom again where the column is full.
    int Bottom = Work.bottom() + 1;
    // The topmost visible alert sets the lower edge: with a work area ending at 1040 and an alert
    // at y 946, a new one 94 high is placed at y 852.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* Shown = dynamic_cast<TdzKLDesktopalert*>(W); Shown && Shown != Alert && Shown->isVisible())
            Bottom = std::min(Bottom, Shown->y());
    if (Bottom - Height < Work.top())
        Bottom = Work.bottom() + 1;
    Alert->move(Work.right() + 1 - Width, Bottom - Height);
    Alert->Execute();
    // Runs pending events so the alert can appear while the caller goes on working. Other queued
    // handlers may run too before this function returns.
    QCoreApplication::processEvents();
    return Alert;
}

void InstallDesktopAlert()
{
    ShowDesktopAlertHook = [](const TDesktopAlertRequest& R) {
        ShowDesktopAlert(R.Text, R.AutoClose, R.ImageIndex, R.Data, R.Kind, DesktopAlertClickHandler, R.ShowButtons);
    };
}

void InstallInputQuery()
{
    // The dialog has no owner window, and its answer is passed back unchanged.
    KLInputQueryHook = [](const QString& Caption, const QString& Prompt, QString& Value, int MaxLength) {
        return InputQueryEdit(nullptr, Caption, Prompt, Value, 180, MaxLength);
    };
}

} // namespace kl
