/*
 * Shows a frameless pop-up that paints its own caption, close box, picture and message, and
 * reports clicks through OnClick. MessageRect is the shared measure: painting, hit testing, button
 * placement and the width calculation all derive from it. A press only records where it began; the
 * moves decide whether it becomes a drag, and the release acts as a click if it did not. Execute
 * starts the display time, and closing stops it and, with AutoFree, deletes the alert.
 */
#include "controls/dzKLDesktopAlert.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace kl {

namespace {
constexpr int CaptionHeight = 20;
constexpr int ButtonRowHeight = 20;
constexpr int Margin = 6;

QStringList Lines(QString Text)
{
    // The pair is folded first so that it counts as one break: "a\r\nb" gives two lines, not three
    // with an empty one between.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return Text.split(QLatin1Char('\r'));
}
} // namespace

TdzKLDesktopalert::TdzKLDesktopalert(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dzKLDesktopalert"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer, &QTimer::timeout, this, [this] {
        // While the mouse button is down the alert stays, so that it does not vanish during a
        // drag; the timer looks again every 500 ms.
        if (!FPressed)
            close();
        else
            FTimer->start(500);
    });
}

TdzKLDesktopalert::~TdzKLDesktopalert() = default;

QToolButton* TdzKLDesktopalert::AddButton(const QImage& Picture, int ImageIndex, int Tag)
{
    // The alert is the parent and deletes the button; FButtons just points to it.
    auto* B = new QToolButton(this);
    B->setObjectName(QStringLiteral("btnAlert") + QString::number(Tag));
    B->setIcon(QIcon(QPixmap::fromImage(Picture)));
    B->setIconSize(QSize(16, 16));
    B->setAutoRaise(true);
    B->setProperty("Tag", Tag);
    B->setProperty("ImageIndex", ImageIndex);
    // The tag is captured here, so changing the "Tag" property later does not change what OnClick
    // gets. A tag of 0 could not be told from a click on the message.
    QObject::connect(B, &QToolButton::clicked, this, [this, Tag] {
        if (OnClick)
            OnClick(this, Tag);
    });
    FButtons.push_back(B);
    PlaceButtons();
    return B;
}

int TdzKLDesktopalert::MessageLineCount() const
{
    return qMax(1, int(Lines(MessageText).size()));
}

int TdzKLDesktopalert::WidthForMessage() const
{
    const QFontMetrics Metrics(font());
    int Longest = 0;
    for (const QString& Line : Lines(MessageText))
        Longest = qMax(Longest, Metrics.horizontalAdvance(Line));
    // The difference is the part not used by text, margins and picture. Without a picture at width
    // 200 the message has 188 pixels, so a longest line of 240 needs 240 + 12 = 252.
    return width() - MessageRect().width() + Longest;
}

void TdzKLDesktopalert::Execute()
{
    show();
    raise();
    // Calling this again restarts the display time from the beginning.
    if (DisplayDuration > 0)
        FTimer->start(DisplayDuration);
}

QRect TdzKLDesktopalert::MessageRect() const
{
    const int Left = Margin + (Image.isNull() ? 0 : Image.width() + Margin);
    const int Bottom = height() - Margin - (FButtons.empty() ? 0 : ButtonRowHeight);
    // A QRect built from two points includes both corners, hence the - 1 on the right and at the
    // bottom.
    return QRect(QPoint(Left, CaptionHeight + Margin), QPoint(width() - Margin - 1, Bottom - 1));
}

QRect TdzKLDesktopalert::CloseRect() const
{
    return QRect(width() - CaptionHeight + 3, 3, CaptionHeight - 6, CaptionHeight - 6);
}

void TdzKLDesktopalert::PlaceButtons()
{
    // The row starts under the message's left edge, which shifts with the picture. An Image set
    // later moves the buttons at the next resize or AddButton.
    int X = MessageRect().left();
    for (QToolButton* B : FButtons) {
        B->setGeometry(X, height() - Margin - ButtonRowHeight + 1, ButtonRowHeight, ButtonRowHeight - 2);
        X += ButtonRowHeight + 2;
    }
}

void TdzKLDesktopalert::paintEvent(QPaintEvent*)
{
    if (FInputPending) {
        FInputPending = false;
        // Put off until the event loop runs again, so that the window flags do not change in the
        // middle of painting. FBlocked is read at that moment, so the latest state counts.
        QTimer::singleShot(0, this, [this] { LetClicksThrough(FBlocked); });
    }
    QPainter P(this);
    QLinearGradient Window(0, CaptionHeight, 0, height());
    Window.setColorAt(0, WindowFrom);
    Window.setColorAt(1, WindowTo);
    P.fillRect(rect(), Window);
    QLinearGradient Caption(0, 0, 0, CaptionHeight);
    Caption.setColorAt(0, CaptionFrom);
    Caption.setColorAt(1, CaptionTo);
    P.fillRect(QRect(0, 0, width(), CaptionHeight), Caption);
    P.setPen(FrameColor);
    P.drawRect(rect().adjusted(0, 0, -1, -1));

    P.setFont(font());
    QFont Bold = font();
    Bold.setBold(true);
    P.setFont(Bold);
    P.setPen(palette().color(QPalette::WindowText));
    P.drawText(QRect(Margin, 0, width() - 2 * Margin - CaptionHeight, CaptionHeight),
               Qt::AlignVCenter | Qt::AlignLeft, HeaderText);
    if (Closeable) {
        const QRect C = CloseRect();
        P.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
        P.drawLine(C.topLeft() + QPoint(3, 3), C.bottomRight() - QPoint(3, 3));
        P.drawLine(C.topRight() + QPoint(-3, 3), C.bottomLeft() + QPoint(3, -3));
    }
    P.setFont(font());
    if (!Image.isNull())
        P.drawImage(Margin, CaptionHeight + Margin, Image);
    QString T = MessageText;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    P.setPen(Clickable ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText));
    P.drawText(MessageRect(), Qt::AlignLeft | Qt::AlignTop, T);
}

void TdzKLDesktopalert::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FPressed = true;
    FMoved = false;
    // Kept in screen coordinates, since local ones shift along with the window during the drag.
    FPressPos = Event->globalPosition().toPoint();
    FPressWindowPos = pos();
}

void TdzKLDesktopalert::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FPressed || !Moveable)
        return;
    if (!MoveAnywhere && Event->position().y() >= CaptionHeight)
        return;
    const QPoint Delta = Event->globalPosition().toPoint() - FPressPos;
    // A small tremble still counts as a click: an offset of (2, 1) has length 3 and is ignored,
    // (2, 2) starts the drag. FMoved then stays set, so dragging back to the start does not turn
    // into a click.
    if (Delta.manhattanLength() > 3)
        FMoved = true;
    if (FMoved)
        move(FPressWindowPos + Delta);
}

void TdzKLDesktopalert::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    if (FMoved)
        return;
    const QPoint At = Event->position().toPoint();
    if (Closeable && CloseRect().contains(At)) {
        close();
        return;
    }
    if (Clickable && MessageRect().contains(At) && OnClick)
        OnClick(this, 0);
}

bool TdzKLDesktopalert::event(QEvent* Event)
{
    // The alert stays on top, also above a modal window that blocks it and
    // so drops every click on it: while blocked, it lets the clicks through
    // to the window below, such as the "Ok" of the question it stands over.
    // Set at the next paint: only a window the window manager has mapped
    // takes it into its frame.
    if (Event->type() == QEvent::WindowBlocked || Event->type() == QEvent::WindowUnblocked) {
        FBlocked = Event->type() == QEvent::WindowBlocked;
        FInputPending = true;
        update();
    }
    return QWidget::event(Event);
}

void TdzKLDesktopalert::LetClicksThrough(bool Through)
{
    // The widget keeps the flag too, else its next change of the window's
    // flags would drop it; set anew, so that the window manager hears of it.
    for (const bool Flag : {!Through, Through}) {
        Qt::WindowFlags Flags = windowFlags();
        Flags.setFlag(Qt::WindowTransparentForInput, Flag);
        overrideWindowFlags(Flags);
        if (QWindow* Handle = windowHandle())
            Handle->setFlags(Flags);
    }
}

void TdzKLDesktopalert::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    PlaceButtons();
}

void TdzKLDesktopalert::closeEvent(QCloseEvent* Event)
{
    // An alert kept with AutoFree off could be shown again, and a timer left running would then
    // close it early.
    FTimer->stop();
    QWidget::closeEvent(Event);
    // Deletion waits for the event loop because close is called from this object's own timer and
    // mouse handlers, which are still running. Pointers to the alert held elsewhere are invalid
    // afterwards.
    if (AutoFree)
        deleteLater();
}

} // namespace kl
