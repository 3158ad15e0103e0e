/*
 * Gives frameless tool windows their title strip, body panel, context menus, dragging, collapsing
 * and stored placement. Showing runs through setVisible, which sets the window flag, and
 * showEvent, which calls PlaceOnShow to restore position, look and collapsed state; hiding,
 * closing and losing activation write the state back. Mouse events of the inner widgets arrive
 * through eventFilter, which passes title events to TitleMouseEvent for dragging and then mouse
 * moves to FormMouseMove, which makes the window jump aside while Ctrl is held. Each move ends in
 * moveEvent, which keeps the window off the time bar. The object name is the settings section, so
 * it has to be set before any settings are read and differ between windows.
 */
#include "timing/FormKLBaseToolwindow.h"

#include "timing/FormTimepanel.h"

#include "base/hhfuncs.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "platform/win/dzAppBarFuncs.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QKeyEvent>
#include <QWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

namespace kl {

namespace {

// A 7x7 triangle pointing down (the collapsed window opens) or up.
QPixmap ArrowGlyph(bool Down)
{
    // The pixmap starts transparent so that only the triangle covers the button; the tip lies at y
    // = 6 for down and at y = 1 for up.
    QPixmap P(7, 7);
    P.fill(Qt::transparent);
    QPainter Canvas(&P);
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QColor(Qt::black));
    const QPolygon Tri = Down ? QPolygon({QPoint(0, 2), QPoint(7, 2), QPoint(3, 6)})
                              : QPolygon({QPoint(0, 5), QPoint(7, 5), QPoint(3, 1)});
    Canvas.drawPolygon(Tri);
    return P;
}

} // namespace

TfrmKLBaseToolwindow::TfrmKLBaseToolwindow(const QString& Name, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(Name);
    setMinimumSize(32, 32);
    paWindow = new TdzPanel(this);
    paWindow->setObjectName(QStringLiteral("paWindow"));
    paHeader = new TdzPanel(paWindow);
    paHeader->setObjectName(QStringLiteral("paHeader"));
    lbTitle = new TdzLabel(paHeader);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->SetCaption(QStringLiteral("Toolwindow"));
    lbTitle->SetGradient(gtVertical);
    lbTitle->SetGradientFactor(0.85);
    btnClose = new QToolButton(paHeader);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("X"));
    btnClose->setToolTip(QStringLiteral("Fenster schließen"));
    btnClose->setAutoRaise(true);
    connect(btnClose, &QToolButton::clicked, this, [this] { hide(); });
    btnMinimize = new QToolButton(paHeader);
    btnMinimize->setObjectName(QStringLiteral("btnMinimize"));
    btnMinimize->setToolTip(QStringLiteral("Fenster auf/zuklappen"));
    btnMinimize->setCheckable(true);
    btnMinimize->setAutoRaise(true);
    // Hidden means that the window cannot collapse: btnMinimizeClick returns at once and
    // WriteSettings stores the plain height. A derived window turns collapsing on by showing the
    // button.
    btnMinimize->hide();
    imgArrow1 = ArrowGlyph(true);
    imgArrow2 = ArrowGlyph(false);
    btnMinimize->setIconSize(QSize(7, 7));
    btnMinimize->setIcon(QIcon(imgArrow2));
    connect(btnMinimize, &QToolButton::clicked, this, [this] { btnMinimizeClick(); });
    Panel = new TdzPanel(paWindow);
    Panel->setObjectName(QStringLiteral("Panel"));

    pmToolwindow = new QMenu(this);
    pmToolwindow->setObjectName(QStringLiteral("pmToolwindow"));
    pmToolwindow->addSeparator();
    miImmerimVordergrund = pmToolwindow->addAction(QStringLiteral("Immer im Vordergrund"));
    miImmerimVordergrund->setObjectName(QStringLiteral("miImmerimVordergrund"));
    miImmerimVordergrund->setCheckable(true);
    // A trigger has switched the check already.
    connect(miImmerimVordergrund, &QAction::triggered, this, [this] { miImmerimVordergrundClick(); });
    miTransparent = pmToolwindow->addAction(QStringLiteral("Transparent"));
    miTransparent->setObjectName(QStringLiteral("miTransparent"));
    miTransparent->setCheckable(true);
    miTransparent->setVisible(false);
    connect(miTransparent, &QAction::triggered, this, [this] { miTransparentClick(); });
    pmTitle = new QMenu(this);
    pmTitle->setObjectName(QStringLiteral("pmTitle"));
    miClose = pmTitle->addAction(QStringLiteral("Schließen"));
    miClose->setObjectName(QStringLiteral("miClose"));
    connect(miClose, &QAction::triggered, this, [this] { hide(); });
    Panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmToolwindow->popup(Panel->mapToGlobal(P)); });
    lbTitle->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbTitle, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmTitle->popup(lbTitle->mapToGlobal(P)); });

    paHeader->setFixedHeight(19);
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->addWidget(paWindow);
    auto* Inner = new QVBoxLayout(paWindow);
    Inner->setContentsMargins(1, 1, 1, 1);
    Inner->setSpacing(0);
    Inner->addWidget(paHeader);
    Inner->addWidget(Panel, 1);
    auto* Strip = new QHBoxLayout(paHeader);
    Strip->setContentsMargins(0, 0, 0, 0);
    Strip->setSpacing(0);
    Strip->addWidget(lbTitle, 1);
    Strip->addWidget(btnMinimize);
    Strip->addWidget(btnClose);
    btnClose->setFixedSize(11, 11);
    btnMinimize->setFixedSize(12, 11);

    TimerJumpback = new QTimer(this);
    TimerJumpback->setObjectName(QStringLiteral("TimerJumpback"));
    TimerJumpback->setInterval(3000);
    TimerJumpback->setSingleShot(true);
    connect(TimerJumpback, &QTimer::timeout, this, [this] { TimerJumpbackTimer(); });
    setMouseTracking(true);
    // Moves without a pressed button arrive only with mouse tracking, and the children covering
    // the window receive them instead of it. Both settings are needed for the Ctrl jump and for
    // dragging by the title.
    for (QWidget* W : std::initializer_list<QWidget*>{paWindow, paHeader, lbTitle, Panel}) {
        W->setMouseTracking(true);
        W->installEventFilter(this);
    }

    // These three functions are members that can be replaced. WorkArea is called without a test,
    // so it must never be empty; the other two may be.
    WorkArea = [this] {
        QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
        return S ? S->availableGeometry() : QRect(0, 0, 1024, 768);
    };
    // An empty rectangle stands for "no time bar in the way", and the callers skip their overlap
    // handling then.
    TimepanelRect = [] { return frmTimePanel && frmTimePanel->isVisible() ? frmTimePanel->geometry() : QRect(); };
    // There is no window handle before the native window exists; the result is then false, and
    // TitleMouseEvent moves the window itself.
    StartSystemMove = [this] {
        QWindow* W = windowHandle();
        return W && W->startSystemMove();
    };
    // During construction this call reaches the version of this class even if a derived class
    // overrides it; the override first runs when the window is shown.
    ReadSettings();
}

// Only the size and the two states are read here. The position is left to PlaceOnShow, since its
// limits depend on the restored width. A value not stored yet leaves the current size as it is.
void TfrmKLBaseToolwindow::ReadSettings()
{
    const QString S = objectName();
    IsStayOnTop = ReadUserParam(S, QStringLiteral("StayOnTop"), true).toBool();
    IsDroppedDown = ReadUserParam(S, QStringLiteral("DroppedDown"), true).toBool();
    resize(ReadUserParam(S, QStringLiteral("width"), width()).toInt(),
           ReadUserParam(S, QStringLiteral("height"), height()).toInt());
}

void TfrmKLBaseToolwindow::WriteSettings()
{
    const QString S = objectName();
    WriteUserParam(S, QStringLiteral("Left"), x());
    WriteUserParam(S, QStringLiteral("Top"), y());
    WriteUserParam(S, QStringLiteral("width"), width());
    // Collapsed to its title strip, the window keeps the height it had
    // expanded (none known: the stored one stays).
    if (btnMinimize->isHidden() || btnMinimize->isChecked())
        WriteUserParam(S, QStringLiteral("height"), height());
    else if (FExpandedHeight > 0)
        WriteUserParam(S, QStringLiteral("height"), FExpandedHeight);
    WriteUserParam(S, QStringLiteral("StayOnTop"), IsStayOnTop);
    WriteUserParam(S, QStringLiteral("DroppedDown"), IsDroppedDown);
}

void TfrmKLBaseToolwindow::SetFont(const QString& fname, int fsize, bool fbold, TColor Farbe, bool aTransparent,
                                   int TransparentFaktor)
{
    Q_UNUSED(fbold);
    QFont F = font();
    // An empty family or a size of 0 or less keeps the present font value.
    if (!fname.isEmpty())
        F.setFamily(fname);
    if (fsize > 0)
        F.setPointSize(fsize);
    setFont(F);
    const QColor C = TColorToQColor(Farbe);
    for (QWidget* W : std::initializer_list<QWidget*>{this, paWindow, lbTitle, paHeader}) {
        QPalette P = W->palette();
        P.setColor(QPalette::Window, C);
        W->setPalette(P);
        W->setAutoFillBackground(true);
    }
    lbTitle->SetColor(Farbe);
    lbTitle->update();
    // The factor is a percentage and becomes an alpha value from 0 to 255; 50 gives 127.
    SetAlphaBlend(aTransparent, int(TransparentFaktor * 2.55));
    update();
}

// The value is kept even while blending is off, so that miTransparentClick can switch it on again
// with the last strength. A value of 127 gives an opacity of about 0.5.
void TfrmKLBaseToolwindow::SetAlphaBlend(bool On, int Value)
{
    AlphaBlend = On;
    AlphaBlendValue = std::clamp(Value, 0, 255);
    setWindowOpacity(AlphaBlend ? AlphaBlendValue / 255.0 : 1.0);
}

void TfrmKLBaseToolwindow::miImmerimVordergrundClick()
{
    // The field has to be set before WriteSettings, which stores IsStayOnTop and not the check of
    // the menu item.
    SetFormTopmost(this, miImmerimVordergrund->isChecked());
    IsStayOnTop = miImmerimVordergrund->isChecked();
    WriteSettings();
}

void TfrmKLBaseToolwindow::miTransparentClick()
{
    if (Configuration)
        Configuration->ToDoTransparent = miTransparent->isChecked();
    SetAlphaBlend(miTransparent->isChecked(), AlphaBlendValue);
}

void TfrmKLBaseToolwindow::setVisible(bool Visible)
{
    // Changing a window flag hides a visible window, so the flag is set just before showing and
    // not touched when the window is already visible. The settings are read first because they
    // supply IsStayOnTop.
    if (Visible && !isVisible()) {
        ReadSettings();
        setWindowFlag(Qt::WindowStaysOnTopHint, IsStayOnTop);
    }
    QWidget::setVisible(Visible);
}

void TfrmKLBaseToolwindow::PlaceOnShow()
{
    ReadSettings();
    SetFormTopmost(this, IsStayOnTop);
    // Setting the check emits no click, so the state is only noted here and takes effect through
    // the btnMinimizeClick call at the end.
    btnMinimize->setChecked(IsDroppedDown);
    miImmerimVordergrund->setChecked(IsStayOnTop);
    const QRect A = WorkArea();
    const QString S = objectName();
    // The left edge is limited so that the window does not pass the right end: with an area 1920
    // wide and a window of 200, a stored 1900 becomes 1720. The top is kept from lying above the
    // area.
    const int Left = std::min(ReadUserParam(S, QStringLiteral("Left"), A.width() - width()).toInt(), A.width() - width());
    const int Top = std::max(ReadUserParam(S, QStringLiteral("Top"), A.top() + 20).toInt(), A.top());
    move(Left, Top);
    CheckOverlappingWithTimepanel();
    if (Configuration)
        SetFont(Configuration->ToDoFontname, Configuration->ToDoFontSize, Configuration->ToDoFontBold,
                Configuration->ToDoColor, Configuration->ToDoTransparent, Configuration->ToDoTransparentFaktor);
    CheckIsDockedToBottom();
    BringToFrontNoActivate();
    // This runs last so that font, position and size are settled; on the first show a collapsed
    // window still has its stored height here, which is then remembered as the expanded one.
    btnMinimizeClick();
}

void TfrmKLBaseToolwindow::CheckIsDockedToBottom()
{
    const QRect A = WorkArea();
    // With an area 1040 high, a window at y = 840 and 200 high counts as docked. One at y = 0 does
    // not, even if it fills the height, so collapsing leaves it at the top.
    IsDockedToBottom = y() > 0 && y() + height() >= A.height();
}

void TfrmKLBaseToolwindow::CheckOverlappingWithTimepanel()
{
    const QRect Bar = TimepanelRect ? TimepanelRect() : QRect();
    if (Bar.isEmpty() || !Bar.intersects(geometry()))
        return;
    const QRect A = WorkArea();
    // The window goes just below the bar: a bar at 0 with height 30 gives 31. If it does not fit
    // there, it goes above: for a bar at 1000 with height 40, a window of 200 and an area of 1040,
    // the result is 799.
    int Top = Bar.top() + Bar.height() + 1;
    if (Top + height() > A.height())
        Top = std::max(0, Bar.top() - height() - 1);
    if (Top != y())
        move(x(), std::max(0, Top));
}

// Serves both the click, which has switched the check already, and PlaceOnShow; checked means
// expanded. It can run repeatedly in the same state without losing the expanded height.
void TfrmKLBaseToolwindow::btnMinimizeClick()
{
    if (btnMinimize->isHidden())
        return;
    // Docking has to be tested before the height changes, because afterwards the bottom edge is no
    // longer where it was.
    CheckIsDockedToBottom();
    if (btnMinimize->isChecked()) {
        btnMinimize->setIcon(QIcon(imgArrow2));
        setMinimumHeight(32);
        // Lifts the fixed height left by a collapse; without this the resize below would have no
        // effect.
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (FExpandedHeight > 0)
            resize(width(), FExpandedHeight);
    } else {
        btnMinimize->setIcon(QIcon(imgArrow1));
        // Only a height above the strip, 19 + 3 = 22, is remembered. Otherwise a second call on a
        // collapsed window would overwrite the expanded height with 22.
        if (height() > paHeader->height() + 3)
            FExpandedHeight = height();
        // The minimum of 32 would stop the window from shrinking to 22, so it is lifted first; the
        // height is then fixed so that the layout cannot stretch it.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), paHeader->height() + 3);
        setFixedHeight(height());
    }
    if (IsDockedToBottom) {
        const QRect A = WorkArea();
        // Keeps a docked window's bottom edge in place: with an area of 1040 from 0 and a height
        // of 22 it moves to 1018.
        move(x(), A.height() + A.top() - height());
    }
    IsDroppedDown = btnMinimize->isChecked();
}

void TfrmKLBaseToolwindow::FormMouseMove(const QPoint& Pos, Qt::KeyboardModifiers Modifiers)
{
    // No jump starts while the timer runs, or JumpbackTop would be overwritten with the temporary
    // place. The position test ignores events repeated at the same point, and Ctrl has to be the
    // only modifier.
    if (Modifiers == Qt::ControlModifier && Configuration && Configuration->AutoHide && !TimerJumpback->isActive()
        && Pos != MouseMovePoint) {
        JumpbackTop = y();
        const QRect A = WorkArea();
        // The window goes to the other end of the area: at y = 100, 200 high and in an area of
        // 1040, it moves to 842; from the lower half it moves to the top.
        if (y() < A.height() / 2)
            move(x(), A.height() - height() + 2);
        else
            move(x(), A.top() < 1 ? 0 : A.top());
        CheckOverlappingWithTimepanel();
        SetAlphaBlend(true, 127);
        TimerJumpback->start();
    }
    MouseMovePoint = Pos;
}

void TfrmKLBaseToolwindow::TimerJumpbackTimer()
{
    TimerJumpback->stop();
    // Only the height on the screen is restored; x stays as it is now, so a sideways move made in
    // the meantime is kept. The opacity goes back to the configured state, or to opaque without a
    // configuration.
    move(x(), JumpbackTop);
    const bool Transparent = Configuration && Configuration->ToDoTransparent;
    const int Factor = Configuration ? Configuration->ToDoTransparentFaktor : 100;
    SetAlphaBlend(Transparent, int(Factor * 2.55));
}

void TfrmKLBaseToolwindow::BringToFrontNoActivate()
{
    // A raise restacks without activating; a window kept on top stays so.
    if (isVisible() && !miImmerimVordergrund->isChecked() && !IsStayOnTop
        && !windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        raise();
}

void BringToolwindowsToFrontNoActivate()
{
    // Hidden windows need no test here, since BringToFrontNoActivate skips them.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* T = dynamic_cast<TfrmKLBaseToolwindow*>(W))
            T->BringToFrontNoActivate();
}

void TfrmKLBaseToolwindow::lbTitleDblClick()
{
    const QRect A = WorkArea();
    const QRect Bar = TimepanelRect ? TimepanelRect() : QRect();
    const bool BarAtTop = Configuration && Configuration->UseAppbar && Configuration->UseAppbarPos == ABE_TOP;
    // Moves to the top right corner, below the time bar only when that is docked at the top as an
    // app bar and visible.
    move(A.width() - width(), BarAtTop && !Bar.isEmpty() ? Bar.height() : 0);
}

// FTitlePressed means pressed but not yet moved, FDragging that this window carries out the drag
// itself. True consumes the event; moves return false so that FormMouseMove still sees them.
bool TfrmKLBaseToolwindow::TitleMouseEvent(QEvent* Event)
{
    // Lets only mouse events through, as the cast below is valid for no others.
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: break;
    default: return false;
    }
    auto* M = static_cast<QMouseEvent*>(Event);
    const QPoint At = M->globalPosition().toPoint();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        if (M->button() != Qt::LeftButton)
            return false;
        FTitlePressed = true;
        FDragging = false;
        FPressAt = At;
        // The offset keeps the grabbed point under the pointer: a press at (510, 305) on a window
        // at (500, 300) gives (10, 5), so a move to (530, 325) puts the window at (520, 320).
        FDragOffset = At - pos();
        return true;
    case QEvent::MouseMove: {
        if (!(M->buttons() & Qt::LeftButton))
            return false;
        // The move begins with the first step of the pointer, not with the
        // press: a window manager that moves the window keeps the pointer
        // until the release, and the second click of a double click would
        // never reach the window.
        const bool Begins = FTitlePressed && At != FPressAt;
        if (!Begins && !FDragging)
            return false;
        // Over the time bar the window only slides sideways.
        QPoint To = At - FDragOffset;
        const QRect Bar = TimepanelRect ? TimepanelRect() : QRect();
        if (!Bar.isEmpty() && Bar.intersects(QRect(To, size())))
            To.setY(y());
        move(To);
        if (Begins) {
            // The window has caught up with the pointer; the window manager
            // takes over from here, where there is one.
            FTitlePressed = false;
            FDragging = !(StartSystemMove && StartSystemMove());
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // After a move by the window manager FDragging is false, so the release passes through;
        // the overlap check here closes only a drag made by this window.
        FTitlePressed = false;
        if (!FDragging)
            return false;
        FDragging = false;
        CheckOverlappingWithTimepanel();
        return true;
    case QEvent::MouseButtonDblClick:
        if (M->button() != Qt::LeftButton)
            return false;
        FTitlePressed = FDragging = false;
        lbTitleDblClick();
        return true;
    default: return false;
    }
}

void TfrmKLBaseToolwindow::enterEvent(QEnterEvent* Event)
{
    BringToFrontNoActivate();
    QWidget::enterEvent(Event);
}

void TfrmKLBaseToolwindow::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TfrmKLBaseToolwindow::keyReleaseEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1 && !HelpKeyword.isEmpty()) {
        // The key counts as handled even when there is no help system; it is passed on only when
        // HelpKeyword is empty.
        if (THookHelpSystem* Help = HookHelpSystem())
            Help->HelpTopic(HelpKeyword);
        return;
    }
    QWidget::keyReleaseEvent(Event);
}

void TfrmKLBaseToolwindow::closeEvent(QCloseEvent* Event)
{
    WriteSettings();
    QWidget::closeEvent(Event);
}

void TfrmKLBaseToolwindow::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Stores the state when another window becomes active. A hidden window is left out because
    // hideEvent has stored it already.
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        WriteSettings();
}

bool TfrmKLBaseToolwindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == lbTitle || Watched == paHeader) {
        if (Event->type() == QEvent::Enter)
            BringToFrontNoActivate();
        // Title handling comes first; an event it consumes reaches neither the jump check nor the
        // label.
        if (TitleMouseEvent(Event))
            return true;
    }
    if (Event->type() == QEvent::MouseMove) {
        auto* M = static_cast<QMouseEvent*>(Event);
        // Global coordinates are used here and in mouseMoveEvent, so that positions reported by
        // different widgets can be compared with MouseMovePoint.
        FormMouseMove(M->globalPosition().toPoint(), M->modifiers());
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmKLBaseToolwindow::mouseMoveEvent(QMouseEvent* Event)
{
    FormMouseMove(Event->globalPosition().toPoint(), Event->modifiers());
    QWidget::mouseMoveEvent(Event);
}

void TfrmKLBaseToolwindow::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    PlaceOnShow();
}

void TfrmKLBaseToolwindow::hideEvent(QHideEvent* Event)
{
    WriteSettings();
    QWidget::hideEvent(Event);
}

void TfrmKLBaseToolwindow::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // The check may itself move the window and so lead back here; the flag ends that nested call
    // at once.
    if (FInOverlapCheck)
        return;
    FInOverlapCheck = true;
    CheckOverlappingWithTimepanel();
    FInOverlapCheck = false;
}

} // namespace kl
