/*
 * Gathers the helpers that forms share: a counted busy cursor, window placement, enabling of
 * controls, the Escape key, colours, bevels, RTF to text and zlib compression. When the
 * application object is created, a startup function installs an application-wide key filter and
 * sets the hooks through which other units reach the waiting, Escape and fitting routines. That
 * filter holds the key state which EscapePressed, FlushKeyMessages and WaitMilliseconds work with.
 * A form whose window manager frame is not known yet is handed to a keeper object that finishes
 * the placement later. The compression routines run under the busy cursor, and those that write a
 * file by name remove it again when an exception ends the work.
 */
#include "base/dzWindowFuncs.h"

#include "base/dzFiles.h"
#include "base/dzKLPickerBase.h"
#include "base/dzSettings.h"
#include "rtl/Classes.h"
#include "rtl/CodePage1252.h"
#include "win/UserSession.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace kl {

namespace {

// The cast gives null both without any application object and with a plain QCoreApplication, so a
// console program can call the helpers that ask here first.
bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Stricter than HasGuiApplication: activeWindow, style and the top-level widgets belong to
// QApplication, and a bare QGuiApplication does not offer them.
bool HasWidgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Setting the mouse to where it is makes a changed cursor show at once.
void RefreshMouseCursor()
{
    if (HasGuiApplication())
        QCursor::setPos(QCursor::pos());
}

// ------------------------------------------------------------ keyboard watcher
// Sees every key event the application delivers: it keeps the state of the
// Escape key and, while a flush runs, swallows and counts the key events.

class KeyWatcher : public QObject {
public:
    using QObject::QObject;

    // Follows the events seen here; EscapePressed corrects it when the X server says the key is
    // up.
    bool EscapeDown = false;
    bool EscapeSeen = false;  // pressed since the last question
    QElapsedTimer SinceRelease;  // of Escape; invalid while it is down
    // Goes up once per physical press and is not reset here, so callers of EscapePressCount can
    // compare two readings.
    int Presses = 0;
    bool Flushing = false;
    const QWidget* FlushWindow = nullptr;  // nullptr: all windows
    // Starts again at 0 with each flush; FlushKeyMessages returns it.
    int Flushed = 0;

protected:
    // Installed on the application object, so it runs before the receiver gets the event;
    // returning true keeps the event from the receiver.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type Type = Event->type();
        // A key released while another program has the focus is never seen
        // here: without the focus the key counts as up.
        if (Type == QEvent::ApplicationDeactivate)
            EscapeDown = false;
        if (Type != QEvent::KeyPress && Type != QEvent::KeyRelease)
            return QObject::eventFilter(Watched, Event);
        // During a flush the Escape state is left alone. A release swallowed here therefore does
        // not clear EscapeDown; the question to the X server in EscapePressed does that later.
        if (Flushing) {
            if (!FlushWindow || WindowOf(Watched) == FlushWindow) {
                ++Flushed;
                return true;
            }
            // Key events of other windows pass on unchanged while one window is flushed.
            return false;
        }
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Escape) {
            if (Type == QEvent::KeyPress) {
                // A press passes here once for each widget it propagates to
                // (and repeats while held): it counts when the key was up.
                if (!EscapeDown)
                    ++Presses;
                EscapeDown = true;
                EscapeSeen = true;
                // A tap is timed from its release, so a new press makes the older release time
                // worthless.
                SinceRelease.invalidate();
            } else if (!Key->isAutoRepeat()) {
                // Key repeat can deliver release and press pairs while the key is held; such a
                // release is passed over, otherwise a held Escape would look released and be
                // counted again.
                EscapeDown = false;
                SinceRelease.start();
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    // Key events reach the native QWindow as well as the widgets, so both kinds of object are
    // traced back to the top-level widget. Null for other objects, which then match no
    // FlushWindow.
    static const QWidget* WindowOf(QObject* Object)
    {
        if (auto* W = qobject_cast<QWidget*>(Object))
            return W->window();
        if (auto* Win = qobject_cast<QWindow*>(Object)) {
            for (QWidget* Top : QApplication::topLevelWidgets())
                if (Top->windowHandle() == Win)
                    return Top;
        }
        return nullptr;
    }
};

// The watcher is a child of the application and dies with it; the QPointer then turns null, and
// the next application object gets a new watcher.
QPointer<KeyWatcher> Watcher;

// Creates the watcher on first use, and only in the application's thread, because an event filter
// must live in the same thread as the object it watches. Null when none exists and none can be
// made, so callers have to test the result.
KeyWatcher* InstallKeyWatcher()
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!Watcher && App && QThread::currentThread() == App->thread()) {
        Watcher = new KeyWatcher(App);
        App->installEventFilter(Watcher);
    }
    return Watcher;
}

// The window helpers serve the units that wait, look for Escape or keep
// forms on the screen without knowing this one.
void InstallWindowFuncs()
{
    InstallKeyWatcher();
    WaitMillisecondsHook = [](int Ms) { return WaitMilliseconds(Ms); };
    // The null window means that Escape counts without a look at which window is active.
    EscapePressedHook = [] { return EscapePressed(nullptr); };
    FitFormToWorkAreaHook = [](QWidget* Form, QWidget* RelativeTo) { FitFormToWorkArea(Form, RelativeTo); };
}

// ------------------------------------------------------------ monitors

qint64 Area(const QRect& R)
{
    // Multiplies in 64 bits, so that large rectangles do not overflow an int. The empty
    // intersection with a monitor the form does not touch gives 0.
    return R.isEmpty() ? 0 : qint64(R.width()) * R.height();
}

// The monitor a rectangle is on: the one it covers most, else the nearest.
QScreen* ScreenOfRect(const QRect& R)
{
    QScreen* Best = nullptr;
    qint64 BestArea = 0;
    const QList<QScreen*> Screens = QGuiApplication::screens();
    for (QScreen* S : Screens) {
        const qint64 A = Area(S->geometry().intersected(R));
        // Starting at 0 with ">" keeps monitors without any overlap from winning; on a tie the
        // first in the list stays.
        if (A > BestArea) {
            Best = S;
            BestArea = A;
        }
    }
    if (Best)
        return Best;
    // Nothing overlaps, so the distance from the rectangle's centre decides. A coordinate within
    // the monitor's span adds 0: for a monitor of 0..1919 by 0..1079 and the centre (2000, 500),
    // Dx is 81, Dy is 0 and the squared distance is 6561.
    const QPoint C = R.center();
    qint64 BestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* S : Screens) {
        const QRect G = S->geometry();
        const qint64 Dx = qMax(0, qMax(G.left() - C.x(), C.x() - G.right()));
        const qint64 Dy = qMax(0, qMax(G.top() - C.y(), C.y() - G.bottom()));
        if (Dx * Dx + Dy * Dy < BestDistance) {
            Best = S;
            BestDistance = Dx * Dx + Dy * Dy;
        }
    }
    // Best is still null when the list of screens is empty; the primary screen may then be null as
    // well, so callers test for it.
    return Best ? Best : QGuiApplication::primaryScreen();
}

// Starts from the parent widget because window() of a top-level form is the form itself. Null for
// a form without a parent.
QWidget* OwnerForm(const QWidget* Form)
{
    return Form->parentWidget() ? Form->parentWidget()->window() : nullptr;
}

// Form's frame centred in R.
void CenterIn(QWidget* Form, const QRect& R)
{
    // Uses the frame's size, since move() on a window sets the position of the frame and not of
    // the client area.
    const QRect F = Form->frameGeometry();
    Form->move(R.left() + HalfDifference(R.width(), F.width()), R.top() + HalfDifference(R.height(), F.height()));
}

// Pushes the form back inside the whole monitor, not just its work area. The left and top edges
// are tested last, so a form larger than the monitor keeps its upper left corner visible. Example:
// at left 1800 with width 400 on a monitor 1920 wide, 2200 exceeds 1920 and Left becomes 1520.
void MakeFullyVisible(QWidget* Form, const QScreen* Monitor)
{
    if (!Monitor)
        return;
    const QRect M = Monitor->geometry();
    const QRect F = Form->frameGeometry();
    int Left = F.left();
    int Top = F.top();
    if (Left + F.width() > M.left() + M.width())
        Left = M.left() + M.width() - F.width();
    if (Left < M.left())
        Left = M.left();
    if (Top + F.height() > M.top() + M.height())
        Top = M.top() + M.height() - F.height();
    if (Top < M.top())
        Top = M.top();
    if (Left != F.left() || Top != F.top())
        Form->move(Left, Top);
}

// Goes by the form's class name, without regard to case. PlaceForm centres these forms on the
// owner's monitor instead of over the owner.
bool IsToolWindowClass(const QWidget* Form)
{
    static const char* const Names[] = {"TfrmTimePanel", "TFrmFavorites", "TfrmToDoList",
                                        "TfrmTimePanelREST", "TFrmFavoritesREST", "TfrmToDoListREST"};
    const QString Name = FormClassName(Form);
    for (const char* N : Names)
        if (Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ------------------------------------------------------------ busy cursor

int WaitCount = 0;
// Remembers that BeginWait really set an override cursor. Without it EndWait could take away one
// that another part had set, when the count began before there was a GUI application.
bool WaitCursorShown = false;

// The busy cursor for the time of one helper call.
struct WaitScope {
    // The constructor and destructor pair the two calls, so the count also comes down when an
    // exception leaves the helper.
    WaitScope() { BeginWait(); }
    ~WaitScope() { EndWait(); }
    // A copy would call EndWait a second time for a single BeginWait.
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

} // namespace

// Qt runs this when the application object is constructed, so the watcher has something to attach
// to.
Q_COREAPP_STARTUP_FUNCTION(InstallWindowFuncs)

// ============================================================ busy cursor and redraw

void BeginWait()
{
    // Only the outermost call sets the cursor; inner calls just count.
    if (WaitCount == 0 && HasGuiApplication()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        WaitCursorShown = true;
    }
    ++WaitCount;
    RefreshMouseCursor();
}

void EndWait()
{
    // Surplus calls are ignored, for example the EndWait of a WaitScope that was still open when
    // ResetWait set the count to 0.
    if (WaitCount < 1)
        return;
    // After two BeginWait calls the first EndWait goes from 2 to 1 and leaves the cursor; the
    // second reaches 0 and restores it.
    if (--WaitCount == 0) {
        if (WaitCursorShown && HasGuiApplication())
            QGuiApplication::restoreOverrideCursor();
        WaitCursorShown = false;
        RefreshMouseCursor();
    }
}

// Drops all nesting at once and takes off every override cursor, including those set outside
// BeginWait.
void ResetWait()
{
    WaitCount = 0;
    WaitCursorShown = false;
    if (HasGuiApplication()) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        RefreshMouseCursor();
    }
}

namespace {
// A null handle stands for the active window, which is looked up anew in each call; lock and
// unlock therefore reach the same window only while it stays active.
QWidget* RedrawTarget(QWidget* Handle)
{
    if (Handle)
        return Handle;
    return HasWidgetApplication() ? QApplication::activeWindow() : nullptr;
}
} // namespace

// Not counted: updates are simply on or off, so one UnlockRedraw ends any number of locks on the
// same widget.
void LockRedraw(QWidget* Handle)
{
    if (QWidget* W = RedrawTarget(Handle))
        W->setUpdatesEnabled(false);
}

void UnlockRedraw(QWidget* Handle, bool Invalidate)
{
    QWidget* W = RedrawTarget(Handle);
    if (!W)
        return;
    // Must come first, because Qt ignores update() and repaint() while updates are disabled.
    W->setUpdatesEnabled(true);
    if (Invalidate)
        W->update();
    // Paints at once instead of waiting for the event loop.
    if (W->isVisible())
        W->repaint();
}

// ============================================================ form placement

TPosition FormPosition(const QWidget* Form)
{
    // The position is kept as a dynamic property of the form. A null form, a missing property, a
    // value that is no number or one outside the enumeration gives poDefaultPosOnly.
    const QVariant V = Form ? Form->property("Position") : QVariant();
    bool Ok = false;
    const int P = V.toInt(&Ok);
    return Ok && P >= poDesigned && P <= poOwnerFormCenter ? TPosition(P) : poDefaultPosOnly;
}

void SetFormPosition(QWidget* Form, TPosition Position)
{
    if (Form)
        Form->setProperty("Position", int(Position));
}

// Chooses the place from the stored position and the owner, writes the position it decided on back
// to the form and last pulls the form onto the monitor with the mouse. Child widgets are left
// alone.
void PlaceForm(QWidget* Form)
{
    if (!Form || !Form->isWindow() || !HasWidgetApplication())
        return;
    QWidget* Active = QApplication::activeWindow();
    // The monitor of the active form, unless that is the form being placed, whose own position
    // says nothing yet.
    QScreen* DefaultMonitor = Active && Active != Form ? ScreenOfRect(Active->frameGeometry())
                                                       : QGuiApplication::primaryScreen();
    QWidget* Owner = OwnerForm(Form);
    const TPosition Position = FormPosition(Form);
    if (Owner && Owner->isVisible()) {
        // Beside a visible owner both poDesigned and poDefault keep their place; without one only
        // poDefault does, and a poDesigned form is centred on the screen.
        if (Position != poDesigned && Position != poDefault) {
            if (IsToolWindowClass(Form)) {
                // From now on the tool window counts as poDesigned, so a later call with a visible
                // owner does not centre it again.
                SetFormPosition(Form, poDesigned);
                CenterOnOwnerMonitor(Form);
            } else {
                SetFormPosition(Form, poOwnerFormCenter);
                CenterIn(Form, Owner->frameGeometry());
            }
        }
    } else if (Position != poDefault) {
        SetFormPosition(Form, poScreenCenter);
        if (DefaultMonitor)
            CenterIn(Form, DefaultMonitor->availableGeometry());
    }
    // The 1 by 1 rectangle at the mouse position finds the monitor the mouse is on. A form centred
    // on another monitor is moved over to this one.
    MakeFullyVisible(Form, ScreenOfRect(QRect(QCursor::pos(), QSize(1, 1))));
}

void CenterFormOnMonitorOf(QWidget* Form, QWidget* Other)
{
    if (!Form || !HasGuiApplication())
        return;
    // Other may be any control, since its window counts; without Other the form is centred on the
    // monitor it already lies on.
    const QWidget* Reference = Other ? Other->window() : Form;
    if (QScreen* Monitor = ScreenOfRect(Reference->frameGeometry()))
        CenterIn(Form, Monitor->availableGeometry());
}

void CenterOnOwnerMonitor(QWidget* Form)
{
    if (Form)
        CenterFormOnMonitorOf(Form, OwnerForm(Form));
}

void FitFormToWorkArea(QWidget* Form, QWidget* RelativeTo)
{
    if (!Form || !HasWidgetApplication())
        return;
    // The work area is that of the primary monitor, so a form on another monitor is brought over
    // to the primary one.
    const QScreen* Primary = QGuiApplication::primaryScreen();
    if (!Primary)
        return;
    const QRect WorkArea = Primary->availableGeometry();
    const QRect F = Form->frameGeometry();
    int Left = F.left();
    int Top = F.top();
    if (RelativeTo) {
        // Without an active form RelativeTo itself is the reference.
        const QWidget* Active = QApplication::activeWindow();
        const QRect A = (Active ? Active : RelativeTo)->frameGeometry();
        const QRect R = RelativeTo->frameGeometry();
        Left = A.left() + HalfDifference(R.width(), F.width());
        Top = A.top() + HalfDifference(R.height(), F.height());
    }
    // Into the work area where it lies: a bar docked at the top moves its top edge.
    Form->move(FrameInside(QRect(QPoint(Left, Top), F.size()), WorkArea));
}

// Gives the top left corner that brings Frame into Work, without moving anything. The "+ 1" is
// there because QRect::right() is the last column inside: with Work 0..1919 and a frame 400 wide
// at 1800, the limit is 1919 + 1 - 400 = 1520. The outer max wins for a frame larger than Work,
// which then begins at Work's own corner.
QPoint FrameInside(const QRect& Frame, const QRect& Work)
{
    const int Left = std::max(Work.left(), std::min(Frame.left(), Work.right() + 1 - Frame.width()));
    const int Top = std::max(Work.top(), std::min(Frame.top(), Work.bottom() + 1 - Frame.height()));
    return QPoint(Left, Top);
}

namespace {

// How long a shown form waits for the window manager's frame.
constexpr int FrameWaitMs = 2000;

// True when there is nothing to wait for: the frame already shifts the client area, the form has
// no frame, or no other visible window shows a frame offset that could be expected here.
bool FrameKnown(const QWidget* Form)
{
    return Form->geometry().topLeft() != Form->frameGeometry().topLeft()
        || Form->windowFlags().testFlag(Qt::FramelessWindowHint) || ExpectedFrameOffset(Form).isNull();
}

// Waits for the first exposure of a form's window and then for the window
// manager's frame: until the frame is known, pos() is the client area's, and
// a move would put the client area where the frame belongs. The frame's
// arrival moves the form, which is looked at again; a frame that does not
// come in time leaves the form only kept inside the work area.
class TWorkAreaKeeper : public QObject {
public:
    // Being a child of the native window, the keeper cannot outlive it. Both objects are watched,
    // since the exposure is reported to the window and the frame's arrival shows as a move of the
    // form.
    TWorkAreaKeeper(QWidget* Form, QWindow* Handle, std::optional<QPoint> FramePosition)
        : QObject(Handle), FForm(Form), FHandle(Handle), FFramePosition(FramePosition)
    {
        Handle->installEventFilter(this);
        Form->installEventFilter(this);
        // A window exposed before the keeper existed may send no further expose event, so the time
        // limit starts right away.
        if (Handle->isExposed())
            StartWaiting();
    }

    void SetFramePosition(std::optional<QPoint> FramePosition) { FFramePosition = FramePosition; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const bool Exposed = Watched == FHandle && Event->type() == QEvent::Expose && FHandle->isExposed();
        // The time limit starts once, at the first exposure; later ones only test for the frame
        // again.
        if (Exposed && !FWaiting)
            StartWaiting();
        if (FWaiting && (Exposed || (Watched == FForm && Event->type() == QEvent::Move)) && FForm && FrameKnown(FForm))
            Apply();
        // The keeper only looks on; every event goes on to its receiver.
        return false;
    }

private:
    void StartWaiting()
    {
        FWaiting = true;
        // The timer is bound to this keeper, so it does not fire after the keeper has been
        // destroyed.
        QTimer::singleShot(FrameWaitMs, this, [this] { Apply(); });
    }

    void Apply()
    {
        // Both the timer and an event can lead here, and deleteLater leaves the object alive until
        // the event loop runs; the flag makes the work happen once.
        if (FDone)
            return;
        FDone = true;
        // The filters go before the form is moved, so the move below is not reported back to this
        // object.
        FHandle->removeEventFilter(this);
        if (FForm) {
            FForm->removeEventFilter(this);
            // Without a known frame the wanted position is dropped and the form is only kept
            // inside the work area. Maximized, minimized and full-screen forms are not moved.
            if (FFramePosition && FrameKnown(FForm) && FForm->pos() != *FFramePosition
                && !(FForm->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                FForm->move(*FFramePosition);
            KeepInsideWorkArea(FForm);
        }
        // Deleting directly would destroy the object while its own event filter may still be
        // running.
        deleteLater();
    }

    QPointer<QWidget> FForm;
    // A plain pointer is enough, because this window is the keeper's parent. The form can go first
    // and is therefore held in a QPointer.
    QWindow* FHandle;
    std::optional<QPoint> FFramePosition;
    bool FWaiting = false;
    bool FDone = false;
};

} // namespace

// Estimates the frame from another visible window that has one: a client area at (104, 130) in a
// frame at (100, 100) gives (4, 30). A null point means that the form's own frame already shows or
// that no window offers a model.
QPoint ExpectedFrameOffset(const QWidget* Form)
{
    if (Form->geometry().topLeft() != Form->frameGeometry().topLeft() || !HasWidgetApplication())
        return QPoint();
    for (const QWidget* W : QApplication::topLevelWidgets())
        if (W != Form && W->isVisible() && !W->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            const QPoint Offset = W->geometry().topLeft() - W->frameGeometry().topLeft();
            if (!Offset.isNull())
                return Offset;
        }
    return QPoint();
}

void KeepInsideWorkArea(QWidget* Form)
{
    // In these states the window manager decides the geometry, so the form is left as it is.
    if (!Form || !HasWidgetApplication() || (Form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QScreen* Screen = ScreenOfRect(Form->frameGeometry());
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    const QRect Work = Screen->availableGeometry();
    QRect Frame = Form->frameGeometry();
    // Higher or wider than the work area: as small as it may be to fit.
    const QSize Over = (Frame.size() - Work.size()).expandedTo(QSize(0, 0));
    if (Over.width() > 0 || Over.height() > 0) {
        // The excess is taken from the client size, because resize() does not include the frame.
        // With a work area of 1920 by 1040 and a frame of 1000 by 1100 the excess is (0, 60), and
        // only the height shrinks. The form's minimum size sets the limit.
        Form->resize((Form->size() - Over).expandedTo(Form->minimumSize()));
        // Read again, since the position test below needs the new size.
        Frame = Form->frameGeometry();
    }
    // When the minimum size is still too large, FrameInside puts the form's upper left corner at
    // that of the work area.
    if (!Work.contains(Frame))
        Form->move(FrameInside(Frame, Work));
}

void KeepInsideWorkAreaWhenShown(QWidget* Form, std::optional<QPoint> FramePosition)
{
    if (!Form || !Form->isWindow() || !HasWidgetApplication())
        return;
    QWindow* Handle = Form->windowHandle();
    // Without a native window there is nothing to watch, and with a known frame nothing to wait
    // for; in both cases the work is done at once.
    if (!Handle || (Handle->isExposed() && FrameKnown(Form))) {
        if (FramePosition && Form->pos() != *FramePosition
            && !(Form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            Form->move(*FramePosition);
        KeepInsideWorkArea(Form);
        return;
    }
    // A later call without a position keeps the one a keeper waits with.
    if (auto* Keeper = Handle->findChild<TWorkAreaKeeper*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (FramePosition)
            Keeper->SetFramePosition(FramePosition);
        return;
    }
    // Not leaked: the native window owns the keeper, and the keeper deletes itself when its work
    // is done.
    new TWorkAreaKeeper(Form, Handle, FramePosition);
}

// Needs at least one common pixel: a rectangle ending at column 99 and one beginning at column 100
// do not overlap.
bool RectsOverlap(const QRect& A, const QRect& B)
{
    return A.intersects(B);
}

bool WindowsOverlap(const QWidget* ToolWindow, const QWidget* TimePanel)
{
    if (!ToolWindow || !TimePanel)
        return false;
    return RectsOverlap(ToolWindow->frameGeometry(), TimePanel->frameGeometry());
}

// ============================================================ controls and windows

QWidget* FindParentForm(QWidget* Control)
{
    // For a form this is the form itself; a control without a parent is its own window.
    return Control ? Control->window() : nullptr;
}

void SetFormEnabled(QWidget* Control, bool Enabled)
{
    if (!Control)
        return;
    Control->setEnabled(Enabled);
    // Children disabled explicitly stay disabled when only their parent is enabled again, so the
    // descent is needed in both directions.
    SetControlsEnabled(Control, Enabled);
}

namespace {
// Plain containers: only their children are set.
bool IsContainer(const QWidget* W)
{
    // QWidget and QFrame must match exactly, because controls such as QLabel derive from QFrame
    // and have to be set themselves. For the other three classes derived ones count too. A
    // subclass without Q_OBJECT carries its base's meta object and is taken for the base.
    const QMetaObject* M = W->metaObject();
    return M == &QWidget::staticMetaObject || M == &QFrame::staticMetaObject
           || qobject_cast<const QStackedWidget*>(W) || qobject_cast<const QGroupBox*>(W)
           || qobject_cast<const QScrollArea*>(W);
}
} // namespace

// Walks down through plain containers and sets the controls it finds there. A tab widget passed as
// Parent is entered page by page, while one met as a child is set as a whole, since IsContainer
// does not name it.
void SetControlsEnabled(QWidget* Parent, bool Enabled)
{
    if (!Parent)
        return;
    // The pages of a tab widget and the content of a scroll area are always
    // descended into, whatever their class.
    if (auto* Tabs = qobject_cast<QTabWidget*>(Parent)) {
        for (int i = 0; i < Tabs->count(); ++i)
            SetControlsEnabled(Tabs->widget(i), Enabled);
        return;
    }
    if (auto* Scroll = qobject_cast<QScrollArea*>(Parent)) {
        // The scroll area may have no content yet; the null test at the top covers that.
        SetControlsEnabled(Scroll->widget(), Enabled);
        return;
    }
    const QList<QWidget*> Children = Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* Child : Children) {
        // Dialogs and other windows can be children too; they keep their own state.
        if (Child->isWindow())
            continue;
        // The container itself is not set, only what lies in it.
        if (IsContainer(Child))
            SetControlsEnabled(Child, Enabled);
        else
            Child->setEnabled(Enabled);
    }
}

bool IsModalFormShowing()
{
    return HasWidgetApplication() && QApplication::activeModalWidget() != nullptr;
}

void ForceAppForeground()
{
    if (!HasWidgetApplication())
        return;
    QWidget* W = QApplication::activeWindow();
    if (!W) {
        const QWidgetList Tops = QApplication::topLevelWidgets();
        for (QWidget* T : Tops) {
            const Qt::WindowType Type = T->windowType();
            // Popups, tool tips and splash screens are passed over as short-lived windows; the
            // first other visible one is taken.
            if (T->isVisible() && Type != Qt::Popup && Type != Qt::ToolTip && Type != Qt::SplashScreen) {
                W = T;
                break;
            }
        }
    }
    if (!W)
        return;
    W->raise();
    W->activateWindow();
}

void SetFormTopmost(QWidget* Form, bool OnTop)
{
    if (!Form)
        return;
    // The flag belongs to the window, so any control of the form may be passed.
    Form = Form->window();
    Qt::WindowFlags Flags = Form->windowFlags();
    Flags.setFlag(Qt::WindowStaysOnTopHint, OnTop);
    // Leaves early when nothing changes, which spares the window a needless reset of its flags.
    if (Flags == Form->windowFlags())
        return;
    if (QWindow* Handle = Form->windowHandle()) {
        // QWidget::setWindowFlags would hide a shown window; the native
        // window takes the new flags in place.
        Form->overrideWindowFlags(Flags);
        Handle->setFlags(Flags);
    } else {
        Form->setWindowFlags(Flags);
    }
}

// Does nothing for a control that is null, disabled, hidden or without a focus policy, and lets no
// exception from the focus change reach the caller.
void SafeSetFocus(QWidget* Control)
{
    try {
        if (Control && Control->isEnabled() && Control->isVisible() && Control->focusPolicy() != Qt::NoFocus)
            Control->setFocus();
    } catch (...) {
    }
}

void SetTextSilently(TKLCustomSearchPicker* Picker, const QString& Text)
{
    if (!Picker)
        return;
    // Puts the handler back in its destructor, so the picker gets it back even when setText
    // throws.
    struct Detached {
        TKLCustomSearchPicker* P;
        TNotifyEvent Saved;
        ~Detached() { P->OnChange = std::move(Saved); }
    } Guard{Picker, std::move(Picker->OnChange)};
    // A handler that was moved from need not be empty, so it is cleared explicitly before the text
    // changes.
    Picker->OnChange = nullptr;
    Picker->setText(Text);
}

void FitComboBoxExDropDown(QComboBox* ComboBoxEx)
{
    if (!ComboBoxEx)
        return;
    // Measures in the font of the drop-down list, which may differ from that of the box.
    const QFontMetrics Metrics(ComboBoxEx->view()->font());
    int Widest = 0;
    for (int i = 0; i < ComboBoxEx->count(); ++i)
        Widest = qMax(Widest, Metrics.horizontalAdvance(ComboBoxEx->itemText(i)));
    // With a widest text of 230 pixels the list needs 246; a box 200 wide gets that as the list's
    // minimum width, while a box 300 wide leaves the list as it was.
    const int Width = Widest + 16;
    if (Width > ComboBoxEx->width())
        ComboBoxEx->view()->setMinimumWidth(Width);
}

void ApplyFormFont(QWidget* /*Form*/)
{
}

// ============================================================ keyboard and waiting

// A press and its release that fell between two questions of a loop count
// while they are this fresh; an older one (the Escape that closed a dialog
// before the loop began) counts no more.
constexpr qint64 EscapeTapMs = 250;
constexpr unsigned long EscapeKeysym = 0xff1b;  // XK_Escape

// Tells whether Escape is down or was just tapped, and when Wnd is given only while its window is
// the active one. A positive answer also throws away the waiting key events, so the same Escape
// does not go on to a control.
bool EscapePressed(QWidget* Wnd)
{
    KeyWatcher* W = InstallKeyWatcher();
    if (!W)
        return false;
    // A release that went to no window of this program (the one the press
    // closed, a blocked one) was never seen: the X server tells the truth,
    // and such a press is an old one.
    if (W->EscapeDown && win::X11KeyDown(EscapeKeysym) == false) {
        W->EscapeDown = false;
        // Also drops the release time, so this old press does not pass as a fresh tap below.
        W->SinceRelease.invalidate();
    }
    // A key pressed and released between two questions counts if the release was, say, 40 ms ago;
    // after 300 ms it no longer does.
    const bool Tapped = W->EscapeSeen && W->SinceRelease.isValid() && W->SinceRelease.elapsed() < EscapeTapMs;
    const bool Pressed = W->EscapeDown || Tapped;
    // Each tap is answered once. A key still held is reported again at the next question, because
    // EscapeDown stays set.
    W->EscapeSeen = false;
    if (!Pressed)
        return false;
    // Comes after the flag was cleared: a question asked for an inactive window uses up the tap as
    // well.
    if (Wnd && (!HasWidgetApplication() || Wnd->window() != QApplication::activeWindow()))
        return false;
    FlushKeyMessages(Wnd);
    return true;
}

// Comparing two readings tells whether Escape was pressed in between, without using up the tap
// that EscapePressed looks for.
int EscapePressCount()
{
    const KeyWatcher* W = InstallKeyWatcher();
    return W ? W->Presses : 0;
}

// Discards the posted key events of one window, or of all with null, by having them delivered
// while the watcher swallows them. Returns how many it swallowed.
int FlushKeyMessages(QWidget* Wnd)
{
    KeyWatcher* W = InstallKeyWatcher();
    // A call from within a running flush returns 0 and leaves the outer flush's window and count
    // untouched.
    if (!W || W->Flushing)
        return 0;
    W->Flushing = true;
    W->FlushWindow = Wnd ? Wnd->window() : nullptr;
    W->Flushed = 0;
    // Delivers just the two key event types; other posted events stay in the queue. A null
    // receiver means all objects.
    const auto Send = [](QObject* Receiver) {
        QCoreApplication::sendPostedEvents(Receiver, QEvent::KeyPress);
        QCoreApplication::sendPostedEvents(Receiver, QEvent::KeyRelease);
    };
    if (const QWidget* Window = W->FlushWindow) {
        // Only the events of this window's objects are touched.
        QList<QObject*> Receivers{const_cast<QWidget*>(Window)};
        // Key events can be posted to the native window before any widget gets them, so it belongs
        // to the receivers.
        if (QWindow* Handle = Window->windowHandle())
            Receivers << Handle;
        for (QWidget* Child : Window->findChildren<QWidget*>())
            Receivers << Child;
        for (QObject* R : Receivers)
            Send(R);
    } else {
        Send(nullptr);
    }
    W->Flushing = false;
    W->FlushWindow = nullptr;
    return W->Flushed;
}

// Returns true when the time is over and false when Escape ends the wait. Events are processed
// meanwhile, so handlers, timers and painting run and may call back into the caller's code.
bool WaitMilliseconds(int Ms)
{
    QElapsedTimer Clock;  // monotonic: no jump at midnight
    Clock.start();
    for (;;) {
        // Asked before the clock, so even a wait of 0 or less notices Escape.
        if (EscapePressed(nullptr))
            return false;
        const qint64 Left = Ms - Clock.elapsed();
        if (Left <= 0)
            return true;
        // Sleeps at most 100 ms at a time so that Escape and repaints are served: a wait of 250 ms
        // sleeps about 100, 100 and 50.
        QThread::msleep(ulong(qMin<qint64>(100, Left)));
        QCoreApplication::processEvents();
    }
}

// ============================================================ colours

namespace {
// Maps a system colour index to a role of the current palette, so the colours follow the desktop's
// scheme. Indexes without a case of their own give black.
QColor SystemColor(int Index)
{
    const QPalette Pal = HasGuiApplication() ? QGuiApplication::palette() : QPalette();
    const auto C = [&Pal](QPalette::ColorRole Role) { return Pal.color(QPalette::Active, Role); };
    switch (Index) {
    case 0: return C(QPalette::Button);               // scroll bar
    case 1: return C(QPalette::Dark);                 // desktop
    case 2: return C(QPalette::Highlight);            // active caption
    case 3: return C(QPalette::Mid);                  // inactive caption
    case 4: return C(QPalette::Window);               // menu
    case 5: return C(QPalette::Base);                 // window
    case 6: return C(QPalette::Shadow);               // window frame
    case 7: return C(QPalette::WindowText);           // menu text
    case 8: return C(QPalette::Text);                 // window text
    case 9: return C(QPalette::HighlightedText);      // caption text
    case 10: return C(QPalette::Window);              // active border
    case 11: return C(QPalette::Window);              // inactive border
    case 12: return C(QPalette::Dark);                // application workspace
    case 13: return C(QPalette::Highlight);
    case 14: return C(QPalette::HighlightedText);
    case 15: return C(QPalette::Button);              // button face
    case 16: return C(QPalette::Dark);                // button shadow
    case 17: return Pal.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 18: return C(QPalette::ButtonText);
    case 19: return C(QPalette::WindowText);          // inactive caption text
    case 20: return C(QPalette::Light);               // button highlight
    case 21: return C(QPalette::Shadow);              // 3-D dark shadow
    case 22: return C(QPalette::Midlight);            // 3-D light
    case 23: return C(QPalette::ToolTipText);         // info text
    case 24: return C(QPalette::ToolTipBase);         // info background
    case 26: return C(QPalette::Link);                // hot light
    case 27: return C(QPalette::Highlight);           // gradient of the active caption
    case 28: return C(QPalette::Mid);                 // gradient of the inactive caption
    case 29: return C(QPalette::Highlight);           // menu highlight
    case 30: return C(QPalette::Window);              // menu bar
    default: return QColor(0, 0, 0);
    }
}

int ClampByte(int Value)
{
    return qBound(0, Value, 255);
}
} // namespace

// The top bit marks a system colour whose index is in the low byte: 0x8000000F is index 15, the
// button colour. Other values come back unchanged.
TColor ColorToRGB(TColor Color)
{
    if ((Color & 0x80000000u) == 0)
        return Color;
    const QColor C = SystemColor(int(Color & 0xFF));
    return MakeRGB(quint8(C.red()), quint8(C.green()), quint8(C.blue()));
}

// clNone and clDefault are sorted out before ColorToRGB, which has no special case for either: one
// becomes transparent, the other an invalid QColor.
QColor TColorToQColor(TColor Color)
{
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color == clDefault)
        return QColor();
    const TColor C = ColorToRGB(Color);
    return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

// Invalid and fully transparent colours both become clNone, so clDefault does not survive the way
// there and back. Partial transparency is lost.
TColor QColorToTColor(const QColor& Color)
{
    if (!Color.isValid() || Color.alpha() == 0)
        return clNone;
    const QColor C = Color.toRgb();
    return MakeRGB(quint8(C.red()), quint8(C.green()), quint8(C.blue()));
}

// Adds Amount to each channel and stops at the ends: 250 + 20 gives 255. The bytes are taken as
// they stand, without a look-up of system colours, which need ColorToRGB first.
TColor LightenColor(TColor Color, int Amount)
{
    return MakeRGB(quint8(ClampByte(GetRValue(Color) + Amount)), quint8(ClampByte(GetGValue(Color) + Amount)),
                   quint8(ClampByte(GetBValue(Color) + Amount)));
}

TColor DarkenColor(TColor Color, int Amount)
{
    return LightenColor(Color, -Amount);
}

// S lies in 0..1 and H in 0..360 degrees, while V keeps the scale of the input, 0..255 when
// ScaleColorBrightness calls.
void RGBtoHSV(double R, double G, double B, double& H, double& S, double& V)
{
    const double Max = qMax(R, qMax(G, B));
    const double Min = qMin(R, qMin(G, B));
    V = Max;
    S = Max != 0 ? (Max - Min) / Max : 0;
    if (S == 0) {
        // Grey has no hue, which NaN expresses; returning here also avoids the division by a Delta
        // of 0.
        H = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double Delta = Max - Min;
    // For (200, 100, 50) Delta is 150 and S is 0.75; red is largest, so H is 50 / 150 and becomes
    // 20 degrees.
    if (R == Max)
        H = (G - B) / Delta;
    else if (G == Max)
        H = 2 + (B - R) / Delta;
    else
        H = 4 + (R - G) / Delta;
    H *= 60;
    // Reds that lean towards blue come out negative: (200, 50, 100) gives -20 and becomes 340.
    if (H < 0)
        H += 360;
}

// Reverses RGBtoHSV and holds to its convention: S is 0 exactly when H is NaN. Any other pairing
// raises EColorError.
void HSVtoRGB(double H, double S, double V, double& R, double& G, double& B)
{
    if (S == 0) {
        if (!std::isnan(H))
            throw EColorError(QStringLiteral("HSVtoRGB: S = 0 and H has a value"));
        R = G = B = V;
        return;
    }
    if (std::isnan(H))
        throw EColorError(QStringLiteral("HSVtoRGB: S > 0 and H has no value"));
    H = std::fmod(H, 360);  // 360 counts as 0
    if (H < 0)
        H += 360;
    H /= 60;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which would be sextant 6;
    // the bound keeps it at 5.
    const int Sextant = qBound(0, int(std::floor(H)), 5);
    const double F = H - Sextant;
    // With H 20, S 0.75 and V 200 the sextant is 0 and F is 1/3: P is 50 and T is 100, which leads
    // back to (200, 100, 50).
    const double P = V * (1 - S);
    const double Q = V * (1 - S * F);
    const double T = V * (1 - S * (1 - F));
    switch (Sextant) {
    case 0: R = V; G = T; B = P; break;
    case 1: R = Q; G = V; B = P; break;
    case 2: R = P; G = V; B = T; break;
    case 3: R = P; G = Q; B = V; break;
    case 4: R = T; G = P; B = V; break;
    default: R = V; G = P; B = Q; break;
    }
}

// Scales only V, so hue and saturation stay. The result is not clamped: a channel of 200 with
// Factor 1.5 becomes 300 and raises ERangeError.
TColor ScaleColorBrightness(TColor Color, double Factor)
{
    const TColor C = ColorToRGB(Color);
    double H = 0;
    double S = 0;
    double V = 0;
    RGBtoHSV(GetRValue(C), GetGValue(C), GetBValue(C), H, S, V);
    double R = 0;
    double G = 0;
    double B = 0;
    HSVtoRGB(H, S, V * Factor, R, G, B);
    const auto Component = [](double X) {
        const double T = std::trunc(X);
        // Written as a negated range so that NaN fails too, before the cast to a byte.
        if (!(T >= 0 && T <= 255))
            throw ERangeError(QStringLiteral("Fehler bei Bereichsprüfung"));
        return quint8(T);
    };
    return MakeRGB(Component(R), Component(G), Component(B));
}

// ============================================================ drawing

void DrawBevelLines(QPainter& Canvas, const QRect& Rect, TColor TopLeftColor, TColor BottomRightColor)
{
    if (Rect.isEmpty())
        return;
    const int L = Rect.left();
    const int T = Rect.top();
    // QRect's right and bottom are the last pixels inside, so both lines lie within Rect.
    const int R = Rect.right();
    const int B = Rect.bottom();
    const QColor TopLeft = TColorToQColor(TopLeftColor);
    const QColor BottomRight = TColorToQColor(BottomRightColor);
    // The top-right and bottom-left corners belong to the bottom-right colour.
    Canvas.fillRect(QRect(L, T, R - L, 1), TopLeft);
    // Stops one pixel above the bottom. In a 10 by 10 rectangle at 0 the two top-left lines cover
    // 0..8, and the bottom-right lines fill row and column 9 completely.
    Canvas.fillRect(QRect(L, T, 1, B - T), TopLeft);
    Canvas.fillRect(QRect(R, T, 1, B - T + 1), BottomRight);
    Canvas.fillRect(QRect(L, B, R - L + 1, 1), BottomRight);
}

void PaintFrame3D(QPainter& Canvas, const QRect& Rect, TColor TopLeftColor, int Width,
                  TColor BottomRightColor)
{
    QRect Ring = Rect;
    // Draws one-pixel rings from the outside inwards and stops when no room is left: a 5 by 5
    // rectangle takes three rings, even with Width 4.
    for (int i = 0; i < Width && !Ring.isEmpty(); ++i) {
        DrawBevelLines(Canvas, Ring, TopLeftColor, BottomRightColor);
        Ring.adjust(1, 1, -1, -1);
    }
}

// The average width over the 52 letters, rounded down, with the line height of the painter's
// current font.
QSize GetAverageCharSize(QPainter& Canvas)
{
    static const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics Metrics(Canvas.font());
    return QSize(Metrics.horizontalAdvance(Letters) / 52, Metrics.height());
}

void SetCanvasFontSmoothing(QPainter& Canvas, bool Smooth)
{
    QFont Font = Canvas.font();
    Font.setStyleStrategy(Smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    // Canvas.font() gave a reference to the painter's font and Font is a copy, so the change has
    // to be set back. It stays in force for later drawing.
    Canvas.setFont(Font);
    Canvas.setRenderHint(QPainter::TextAntialiasing, Smooth);
}

// ============================================================ themes

bool ThemesActive()
{
    // The plain "windows" style counts as unthemed, and so does a program without widgets.
    if (!HasWidgetApplication())
        return false;
    const QStyle* Style = QApplication::style();
    return Style && Style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

QString GetThemeFileName()
{
    return ThemesActive() ? QApplication::style()->name().trimmed() : QString();
}

QString GetThemeColorName()
{
    // The colour scheme of the style: a dark window colour stands for the
    // dark standard scheme (light text on its bars), a light one for the
    // silver scheme (dark text).
    if (!ThemesActive())
        return QString();
    // Lightness runs from 0 to 255, so 128 divides the dark schemes from the light ones.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? QStringLiteral("NormalColor")
                                                                            : QStringLiteral("Metallic");
}

// Also false without a theme, because the colour name is then empty.
bool IsNormalColorTheme()
{
    return GetThemeColorName() == QLatin1String("NormalColor");
}

bool IsClassicTheme()
{
    return GetThemeFileName().isEmpty();
}

// ============================================================ RTF

namespace {

// Nesting deeper than this is no RTF a program writes; it comes back as it is.
constexpr int MaxRtfDepth = 4096;

bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Control words consist of lower-case letters here; an upper-case letter ends the word.
bool IsLowerLetter(QChar C)
{
    return C >= u'a' && C <= u'z';
}

bool IsGroupOrControl(QChar C)
{
    return C == u'\\' || C == u'{' || C == u'}';
}

int WinHexDigit(QChar C)
{
    if (C >= u'0' && C <= u'9')
        return C.unicode() - u'0';
    if (C >= u'a' && C <= u'f')
        return C.unicode() - u'a' + 10;
    if (C >= u'A' && C <= u'F')
        return C.unicode() - u'A' + 10;
    return -1;
}

// Reads RTF by recursive descent: Group handles one pair of braces, Control one backslash,
// ControlWord and UnicodeChar its longer forms. All of them move the one position P forward, so
// each has to leave P behind what it consumed. One reader serves for one text.
class RtfReader {
public:
    explicit RtfReader(const QString& Text) : W(Text), N(int(Text.size())) {}

    // The text of the group that starts at P (a "{"), P then behind its "}".
    QString Group()
    {
        ++P;
        QString Out;
        while (P < N) {
            const QChar C = W[P];
            if (C == u'{') {
                Out += Group();
            } else if (C == u'}') {
                ++P;
                return Out;
            } else if (C == u'\\') {
                // False means that the group was skipped together with its "}", so P already
                // stands behind it and reading on would take text from the outer group.
                if (!Control(Out))
                    return Out;
            } else {
                Out += C;
                ++P;
            }
        }
        return Out;
    }

private:
    // A backslash at P; false when the rest of the group was skipped.
    bool Control(QString& Out)
    {
        // A lone backslash at the end of the text is dropped.
        if (P + 1 >= N) {
            ++P;
            return true;
        }
        const QChar Next = W[P + 1];
        if (Next == u'\'') {
            const int Hi = P + 2 < N ? WinHexDigit(W[P + 2]) : -1;
            const int Lo = P + 3 < N ? WinHexDigit(W[P + 3]) : -1;
            if (Hi >= 0 && Lo >= 0) {
                // For "\'e4" the digits are 14 and 4, and 14 * 16 + 4 = 228 is "ä" in code page
                // 1252.
                Out += Cp1252ToChar(uchar(Hi * 16 + Lo));
                P += 4;
            } else {
                // Without two hex digits only the apostrophe is kept, and reading goes on behind
                // it.
                Out += Next;
                P += 2;
            }
        } else if (Next == u'*') {
            // "\*" marks a destination that readers may ignore; what the group gave before it
            // stays in Out.
            SkipRestOfGroup();
            return false;
        } else if (Next == u'~') {
            // The non-breaking space becomes an ordinary blank.
            Out += u' ';
            P += 2;
        } else if (IsLowerLetter(Next)) {
            ControlWord(Out);
        } else {
            // An escaped backslash or brace stands for itself, and so does any other character
            // that starts no control word.
            Out += Next;
            P += 2;
        }
        return true;
    }

    void SkipRestOfGroup()
    {
        int Depth = 0;
        while (P < N) {
            const QChar C = W[P];
            if (C == u'\\') {
                // Steps over the escaped character too, so "\{" and "\}" do not change the depth.
                // P may end up one past N, which the loop conditions allow for.
                P += 2;
                continue;
            }
            ++P;
            if (C == u'{') {
                ++Depth;
            } else if (C == u'}') {
                // This "}" closes the group being skipped; P is already behind it.
                if (Depth == 0)
                    return;
                --Depth;
            }
        }
    }

    void ControlWord(QString& Out)
    {
        ++P;
        const int WordStart = P;
        while (P < N && IsLowerLetter(W[P]))
            ++P;
        const QString Word = W.mid(WordStart, P - WordStart);
        const int ParamStart = P;
        // The minus belongs to the number only when a digit follows; otherwise it is the
        // delimiter.
        if (P + 1 < N && W[P] == u'-' && W[P + 1].isDigit())
            ++P;
        while (P < N && W[P] >= u'0' && W[P] <= u'9')
            ++P;
        const QString Param = W.mid(ParamStart, P - ParamStart);

        if (Word == QLatin1String("u") && !Param.isEmpty()) {
            UnicodeChar(Param, Out);
            return;
        }
        // A group directly after a control word, such as the first entry in "{\fonttbl{\f0
        // Arial;}}", gives no text.
        if (P < N && W[P] == u'{')
            Group();  // read and dropped
        QString Collected;
        if (P < N && !IsAsciiLetter(W[P]) && !IsGroupOrControl(W[P])) {
            // The one character after the word is used up, as the blank in "\b Text". The plain
            // text behind it is collected here so that a line break or tab can be put in front of
            // it.
            ++P;  // the delimiter
            const int Start = P;
            while (P < N && !IsGroupOrControl(W[P]))
                ++P;
            Collected = W.mid(Start, P - Start);
        }
        if (Word == QLatin1String("line") || Word == QLatin1String("par"))
            Out += QLatin1String("\r\n");
        else if (Word == QLatin1String("tab"))
            Out += u'\t';
        else if (Word == QLatin1String("colortbl"))
            Collected.clear();
        // Entries of the font and colour tables end with ";" before their "}".
        if (!(Collected.endsWith(u';') && P < N && W[P] == u'}'))
            Out += Collected;
    }

    // "\uN": the character itself; the blank after N and the one fallback
    // character for readers without Unicode are skipped.
    void UnicodeChar(const QString& Param, QString& Out)
    {
        int Code = Param.toInt();
        if (Code < 0)
            Code += 65536;
        if (Code >= 0 && Code <= 0xFFFF)
            Out += QChar(char16_t(Code));
        if (P < N && W[P] == u' ')
            ++P;
        if (P + 1 < N && W[P] == u'\\' && W[P + 1] == u'\'')
            P = qMin(N, P + 4);
        else if (P < N && !IsGroupOrControl(W[P]))
            ++P;
    }

    // Only a reference: the text must outlive the reader.
    const QString& W;
    const int N;
    int P = 0;
};

} // namespace

// Returns the plain text of an RTF document. Text that does not begin as RTF, or whose braces do
// not match, comes back unchanged.
QString RtfToPlainText(const QString& Text)
{
    if (!Text.startsWith(QLatin1String("{\\rtf")))
        return Text;
    QString Work = Text;
    // Raw line breaks carry no meaning in RTF; those of the result come from "\par" and "\line".
    Work.remove(u'\r');
    Work.remove(u'\n');
    // The braces are checked beforehand because Group calls itself for each level: the depth limit
    // bounds the recursion.
    int Depth = 0;
    for (int i = 0; i < Work.size(); ++i) {
        const QChar C = Work[i];
        if (C == u'\\') {
            ++i;  // the escaped character does not count
        } else if (C == u'{') {
            if (++Depth > MaxRtfDepth)
                return Text;
        } else if (C == u'}') {
            // A "}" without its "{" means damaged text; the original is returned, with its line
            // breaks.
            if (--Depth < 0)
                return Text;
        }
    }
    if (Depth != 0)
        return Text;
    // The test for "{\rtf" ensures that the reader starts on a brace. Anything behind the closing
    // brace of the outermost group is left out.
    return RtfReader(Work).Group();
}

// ============================================================ compression

namespace {

constexpr int ZChunk = 65536;
constexpr int DecompressBlockSize = 655360;

int ZLibLevel(TCompressionLevel Level)
{
    switch (Level) {
    case TCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax: return Z_BEST_COMPRESSION;
    }
    // Reached only by a value outside the enumeration.
    return Z_DEFAULT_COMPRESSION;
}

QString ZLibMessage(int Code, const z_stream& Z)
{
    QString Msg = QString::fromLatin1(zError(Code));
    // Z.msg is null unless zlib has something to add to the general text of the code.
    if (Z.msg)
        Msg += QLatin1String(" (") + QString::fromLatin1(Z.msg) + QLatin1Char(')');
    return Msg;
}

void RequireOpen(const QIODevice& Device)
{
    if (!Device.isOpen())
        throw EStreamError(QStringLiteral("Stream is not open"));
}

// Fails on devices that cannot seek, such as sockets and pipes.
void Rewind(QIODevice& Device)
{
    if (!Device.seek(0))
        throw EStreamError(QStringLiteral("Stream cannot be rewound"));
}

// 0 means the end of the data, which Deflate and Inflate take as their signal; a read error raises
// instead.
qint64 ReadChunk(QIODevice& In, char* Buffer, qint64 Size)
{
    const qint64 Got = In.read(Buffer, Size);
    if (Got < 0)
        throw EStreamError(QStringLiteral("Stream read error: ") + In.errorString());
    return Got;
}

void WriteAll(QIODevice& Out, const char* Data, qint64 Size)
{
    // A short write counts as a failure, since the rest of the data would be missing.
    if (Size > 0 && Out.write(Data, Size) != Size)
        throw EStreamError(QStringLiteral("Stream write error: ") + Out.errorString());
}

// Ends a z_stream that was set up, whatever way the work ends.
struct ZStreamEnd {
    z_stream& Z;
    int (*End)(z_streamp);
    // Frees zlib's memory on a normal return and on an exception alike; create it only after the
    // matching init call has succeeded.
    ~ZStreamEnd() { End(&Z); }
};

// Reads In from its current position to the end and writes one complete zlib stream to Out.
// Neither device is opened, rewound or closed here.
void Deflate(QIODevice& In, QIODevice& Out, TCompressionLevel Level)
{
    z_stream Z{};
    int Rc = deflateInit(&Z, ZLibLevel(Level));
    if (Rc != Z_OK)
        throw EZCompressionError(ZLibMessage(Rc, Z));
    const ZStreamEnd Guard{Z, deflateEnd};
    QByteArray InBuf(ZChunk, Qt::Uninitialized);
    QByteArray OutBuf(ZChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 Got = ReadChunk(In, InBuf.data(), InBuf.size());
        // An empty read is the end of the source and asks zlib to finish. A file of 150000 bytes
        // is read as 65536, 65536, 18928 and 0.
        const int Flush = Got == 0 ? Z_FINISH : Z_NO_FLUSH;
        Z.next_in = reinterpret_cast<Bytef*>(InBuf.data());
        Z.avail_in = uInt(Got);
        // A full output buffer may mean that more is waiting, so the same input is worked on until
        // room is left over.
        do {
            Z.next_out = reinterpret_cast<Bytef*>(OutBuf.data());
            Z.avail_out = uInt(OutBuf.size());
            Rc = deflate(&Z, Flush);
            // Z_BUF_ERROR is harmless here: it only says that nothing was left to do after a
            // buffer was filled exactly.
            if (Rc == Z_STREAM_ERROR)
                throw EZCompressionError(ZLibMessage(Rc, Z));
            WriteAll(Out, OutBuf.constData(), OutBuf.size() - qint64(Z.avail_out));
        } while (Z.avail_out == 0);
        if (Flush == Z_FINISH)
            return;
    }
}

// Writes the data in blocks of DecompressBlockSize until a block comes out
// shorter; data that ends before the end of the zlib stream is damaged.
void Inflate(QIODevice& In, QIODevice& Out)
{
    z_stream Z{};
    int Rc = inflateInit(&Z);
    if (Rc != Z_OK)
        throw EZDecompressionError(ZLibMessage(Rc, Z));
    const ZStreamEnd Guard{Z, inflateEnd};
    QByteArray InBuf(ZChunk, Qt::Uninitialized);
    QByteArray Block(DecompressBlockSize, Qt::Uninitialized);
    bool Ended = false;
    for (;;) {
        Z.next_out = reinterpret_cast<Bytef*>(Block.data());
        Z.avail_out = uInt(Block.size());
        while (Z.avail_out > 0 && !Ended) {
            // New input is read only when the old is used up; one chunk may fill several blocks.
            if (Z.avail_in == 0) {
                const qint64 Got = ReadChunk(In, InBuf.data(), InBuf.size());
                if (Got == 0)
                    throw EZDecompressionError(QStringLiteral("The compressed data ends before the end of the stream"));
                Z.next_in = reinterpret_cast<Bytef*>(InBuf.data());
                Z.avail_in = uInt(Got);
            }
            // Z_BUF_ERROR with no input left only asks for more, so the loop reads on; any other
            // error code ends the work. Bytes behind the end of the zlib stream are not decoded.
            Rc = inflate(&Z, Z_NO_FLUSH);
            if (Rc == Z_STREAM_END)
                Ended = true;
            else if (Rc != Z_OK && !(Rc == Z_BUF_ERROR && Z.avail_in == 0))
                throw EZDecompressionError(ZLibMessage(Rc, Z));
        }
        const qint64 Size = Block.size() - qint64(Z.avail_out);
        WriteAll(Out, Block.constData(), Size);
        // 1500000 bytes come out as two full blocks of 655360 and one of 189280, which ends the
        // loop. If the size is an exact multiple, one more block of length 0 does.
        if (Size < Block.size())
            return;
    }
}

void OpenSource(QFile& File)
{
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(File.fileName(), File.errorString()));
}

// A file written onto itself would be truncated before it is read: the call
// fails and the source stays as it is.
bool WinSameFile(const QString& A, const QString& B)
{
    std::error_code Ec;
    // Compares the files themselves and not their names, so links and different spellings are
    // recognised. A destination that does not exist yet sets Ec instead of throwing and counts as
    // another file.
    return std::filesystem::equivalent(QFile::encodeName(A).toStdString(), QFile::encodeName(B).toStdString(), Ec)
           && !Ec;
}

void RequireOtherFile(const QString& Source, const QString& Dest)
{
    if (WinSameFile(Source, Dest))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". It is the source file itself.").arg(Dest));
}

void RequireOtherFile(const QString& FileName, const QIODevice& Stream)
{
    // Only a QFile has a name to compare; other devices pass.
    if (const QFile* F = qobject_cast<const QFile*>(&Stream))
        RequireOtherFile(FileName, F->fileName());
}

// A new destination file that is removed again unless Commit is called.
class DestFile {
public:
    // An existing file is emptied at this moment, so whatever can fail beforehand should be done
    // beforehand.
    explicit DestFile(const QString& Name) : F(Name)
    {
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Name, F.errorString()));
    }
    ~DestFile()
    {
        // Reached when an exception left the work unfinished: no half-written file remains, but an
        // older file of that name is gone as well.
        if (!Committed) {
            F.close();
            F.remove();
        }
    }
    DestFile(const DestFile&) = delete;
    DestFile& operator=(const DestFile&) = delete;
    QFile& File() { return F; }
    void Commit()
    {
        // Flushing first brings out late write errors, such as a full disk, while the file is
        // still uncommitted and will be removed.
        if (!F.flush())
            throw EStreamError(QStringLiteral("Stream write error: ") + F.errorString());
        F.close();
        Committed = true;
    }

private:
    QFile F;
    bool Committed = false;
};

} // namespace

void CompressFile(const QString& Source, const QString& Dest, TCompressionLevel Level)
{
    WaitScope Wait;
    // The order protects the destination: both this test and opening the source can fail before
    // DestFile empties an existing file.
    RequireOtherFile(Source, Dest);
    QFile In(Source);
    OpenSource(In);
    DestFile Out(Dest);
    Deflate(In, Out.File(), Level);
    // Last of all, since from here on the destination is kept.
    Out.Commit();
}

void DecompressFile(const QString& Source, const QString& Dest)
{
    WaitScope Wait;
    RequireOtherFile(Source, Dest);
    QFile In(Source);
    OpenSource(In);
    DestFile Out(Dest);
    Inflate(In, Out.File());
    Out.Commit();
}

// Writes from the stream's current position and then sets it to the beginning, ready for reading.
// The stream stays open and belongs to the caller.
void CompressFileToStream(const QString& FileName, QIODevice& Stream, TCompressionLevel Level)
{
    WaitScope Wait;
    RequireOpen(Stream);
    RequireOtherFile(FileName, Stream);
    QFile In(FileName);
    OpenSource(In);
    Deflate(In, Stream, Level);
    Rewind(Stream);
}

void DecompressStreamToFile(QIODevice& Stream, const QString& FileName)
{
    WaitScope Wait;
    RequireOpen(Stream);
    RequireOtherFile(FileName, Stream);
    // Before the destination is created, so a stream that cannot seek leaves an existing file
    // untouched.
    Rewind(Stream);
    DestFile Out(FileName);
    Inflate(Stream, Out.File());
    Out.Commit();
}

// Reads Source from its beginning wherever it stands, writes at the current position of Dest and
// leaves Dest rewound. Both must be open and able to seek.
void CompressStream(QIODevice& Source, QIODevice& Dest, TCompressionLevel Level)
{
    WaitScope Wait;
    RequireOpen(Source);
    RequireOpen(Dest);
    Rewind(Source);
    Deflate(Source, Dest, Level);
    Rewind(Dest);
}

} // namespace kl
