/*
 * Builds small notice windows, sizes and places them, and takes them down again. ShowHintPopupAt
 * is the central path: it turns away duplicates, picks a form or the screen to centre on, then
 * either updates the window passed in or creates one and calls ActivateHint, which splits the
 * markup, computes the final size and shows it. Windows with a time-out are kept in OpenList,
 * while Current is set with or without one; Dismiss, CloseHintPopup and the destructor take a
 * window out of both. Closing only hides the object, and FreeHintPopup deletes it as well.
 */
#include "controls/dzHint.h"

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

namespace kl {

namespace {

// The list is built on the first call, so no other static initialiser can meet it unconstructed.
// It holds plain pointers and does not own the windows.
QList<TdzHintwindow*>& OpenList()
{
    static QList<TdzHintwindow*> List;
    return List;
}

// Set by the TdzHintwindow constructor. When that window closes this becomes null; an older pop-up
// that is still open does not take its place.
TdzHintwindow* Current = nullptr;

qint64 NowMs()
{
    // Counts from the first call, so a value has meaning only when compared with another one from
    // here.
    static QElapsedTimer Clock;
    if (!Clock.isValid())
        Clock.start();
    return Clock.elapsed();
}

QRect ScreenRect()
{
    const QScreen* S = QGuiApplication::primaryScreen();
    // The fixed size keeps the centring arithmetic usable when there is no screen.
    return S ? S->geometry() : QRect(0, 0, 1024, 768);
}

QRect DesktopRect()
{
    const QScreen* S = QGuiApplication::primaryScreen();
    // Spans all screens of the virtual desktop, so the clamping in ActivateHint does not force a
    // pop-up onto the primary one.
    return S ? S->virtualGeometry() : QRect(0, 0, 1024, 768);
}

QWidget* HintMainForm()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(W))
            return W;
    return nullptr;
}

QFont HintFont(bool Bold = false)
{
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(8);
    F.setBold(Bold);
    return F;
}

// Shared by measuring and drawing; with different flags the text could break at other places than
// the computed size allows for.
constexpr int TextFlags = Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs;

} // namespace

// ------------------------------------------------------------ THintWindow

THintWindow::THintWindow(QWidget* Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Focus is refused by the window flags, on showing, under X11 and by the focus policy, so that
    // typing goes on in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

void THintWindow::SetCaption(const QString& Value)
{
    FCaption = Value;
    update();
}

void THintWindow::SetColor(TColor Value)
{
    FColor = Value;
    update();
}

QRect THintWindow::CalcHintRect(int MaxWidth, const QString& AHint) const
{
    QRect R = fontMetrics().boundingRect(QRect(0, 0, MaxWidth, 0), TextFlags, AHint);
    // The margin covers the 2 pixel inset used in paintEvent: a text measuring 100 x 13 gives 106
    // x 15.
    return QRect(0, 0, R.width() + 6, R.height() + 2);
}

// Takes Rect exactly as given, whereas the override in TdzHintwindow uses only its left and top.
void THintWindow::ActivateHint(const QRect& Rect, const QString& AHint)
{
    SetCaption(AHint);
    setGeometry(Rect);
    show();
    raise();
}

void THintWindow::ReleaseHandle()
{
    hide();
}

void THintWindow::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), TColorToQColor(FColor));
    P.setPen(TColorToQColor(clWindowFrame));
    // A one pixel pen draws the right and bottom edge just outside the rectangle's size, hence the
    // -1 to keep the frame visible.
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    P.setPen(TColorToQColor(clInfoText));
    P.drawText(rect().adjusted(2, 2, -2, -2), TextFlags, FCaption);
}

// ------------------------------------------------------------ styles and markup

TColor HintStyleColor(THintStyle Style)
{
    switch (Style) {
    case hsWarning: return clYellow;
    case hsQuestion: return MakeRGB(255, 238, 204);
    default: return clWhite;
    }
}

QImage HintStyleSymbol(THintStyle Style)
{
    if (Style == hsNone)
        return QImage();
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(11);
    F.setBold(true);
    P.setFont(F);
    // Changes the pen to the letter's colour, so it has to be called after the outline has been
    // drawn.
    auto Letter = [&](const QString& S, const QColor& C) {
        P.setPen(C);
        P.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, S);
    };
    switch (Style) {
    case hsInformation:
        P.setPen(QColor(20, 70, 160));
        P.setBrush(QColor(60, 120, 220));
        // The half pixel offset puts the one pixel outline on pixel centres, which keeps it sharp
        // under antialiasing.
        P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        Letter(QStringLiteral("i"), Qt::white);
        break;
    case hsAbout:
        P.setPen(QColor(40, 110, 40));
        P.setBrush(QColor(80, 170, 80));
        P.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        Letter(QStringLiteral("K"), Qt::white);
        break;
    case hsWarning: {
        QPainterPath T;
        T.moveTo(8, 0.5);
        T.lineTo(15.5, 15.5);
        T.lineTo(0.5, 15.5);
        T.closeSubpath();
        P.setPen(QColor(120, 80, 0));
        P.setBrush(QColor(250, 170, 20));
        P.drawPath(T);
        P.setPen(Qt::black);
        P.drawText(QRect(0, 3, 16, 13), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case hsQuestion:
        P.setPen(QColor(20, 70, 160));
        P.setBrush(QColor(90, 150, 230));
        P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        Letter(QStringLiteral("?"), Qt::white);
        break;
    case hsLightBulb:
        P.setPen(QColor(150, 120, 0));
        P.setBrush(QColor(255, 230, 60));
        P.drawEllipse(QRectF(3, 0.5, 10, 10));
        P.setBrush(QColor(150, 150, 150));
        P.drawRect(QRectF(5.5, 10.5, 5, 4.5));
        break;
    case hsNone:
        break;
    }
    return I;
}

void ConvertHintMarkup(const QString& Text, QString& Header, QString& Body)
{
    QString S = Text;
    // Escapes are replaced before the split, so they work in the header as well as in the body.
    S.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    S.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    const qsizetype Hs = S.indexOf(QStringLiteral("\\hs"));
    if (Hs < 0) {
        Header.clear();
        Body = S;
        return;
    }
    const qsizetype He = S.indexOf(QStringLiteral("\\he"));
    if (He < 0) {
        Header = S.mid(Hs + 3);
        Body.clear();
        return;
    }
    // "\hs" is expected at the very start: the header is what lies between.
    Header = S.mid(Hs + 3, qMax<qsizetype>(0, He - 3));
    // For "\hsNote\heText", Hs is 0 and He is 7: the header is the 4 characters from 3, "Note",
    // and the body starts at 10, "Text".
    Body = S.mid(He + 3);
}

// ------------------------------------------------------------ TdzHintwindow

TdzHintwindow::TdzHintwindow(QWidget* AOwner) : THintWindow(AOwner)
{
    setFont(HintFont());
    // Replaces the base class default, so that BackgroundColor falls back to the style's colour
    // until SetColor gives a real one.
    FColor = clNone;
    Current = this;
}

// Only windows made here enter OpenList, and so only they count for the duplicate check, the
// stacking and CloseAllHintPopups. The timer is a child of the window and is deleted with it; as
// context object of the connection the window also ends the callback when it goes.
TdzHintwindow* TdzHintwindow::CreateAndTimer(QWidget* AOwner, int Timeout)
{
    auto* W = new TdzHintwindow(AOwner);
    W->FTimer = new QTimer(W);
    W->FTimer->setInterval(Timeout);
    QObject::connect(W->FTimer, &QTimer::timeout, W, [W] { W->Dismiss(true); });
    W->FTimer->start();
    OpenList().append(W);
    return W;
}

TdzHintwindow::~TdzHintwindow()
{
    // Also covers a window deleted without CloseHintPopup, for example by its owner; otherwise
    // OpenList and Current would keep a dangling pointer.
    OpenList().removeAll(this);
    if (Current == this)
        Current = nullptr;
}

TColor TdzHintwindow::BackgroundColor() const
{
    return FColor == clNone ? HintStyleColor(HintStyle) : FColor;
}

void TdzHintwindow::SetMarkedText(const QString& Text)
{
    QString Body;
    ConvertHintMarkup(Text, Fheader, Body);
    SetCaption(Body);
}

// Unregisters and hides the window but does not delete it, so a pointer held by a caller stays
// valid. The timer repeats by default, which is why a time-out has to stop it.
void TdzHintwindow::Dismiss(bool ByTimer)
{
    if (ByTimer && FTimer)
        FTimer->stop();
    OpenList().removeAll(this);
    if (Current == this)
        Current = nullptr;
    ReleaseHandle();
}

void TdzHintwindow::mousePressEvent(QMouseEvent*)
{
    Dismiss(false);
}

void TdzHintwindow::ActivateHint(const QRect& Rect, const QString& AHint)
{
    FmaxHErreicht = false;
    FActivating = true;
    const qint64 Now = NowMs();
    // A call within a millisecond of the last activation is dropped. FLastActive starts at -1000,
    // so the first call gets through even when the clock has just started at 0.
    if (Now - FLastActive <= 1) {
        FLastActive = Now;
        FActivating = false;
        return;
    }
    // Must come before the measuring, which relies on FCaption and Fheader being split already.
    SetMarkedText(AHint);

    const QFontMetrics Normal(font());
    const QFontMetrics Bold(HintFont(true));
    // Only the body is measured here; the header is a single bold line with its own metrics below.
    // A body giving R.width() 206 leads to W 231, and a header 300 wide raises that to 343.
    const QRect R = CalcHintRect(800, FCaption);
    int Left = Rect.left();
    int Top = Rect.top();
    int W = R.width() + 25;
    int H = R.height() + 6;
    int HeaderW = 0;
    int HeaderH = 0;
    if (!Fheader.isEmpty()) {
        HeaderW = Bold.horizontalAdvance(Fheader) + 8;
        HeaderH = Bold.height() + 12;
    }
    W = qMax(W, HeaderW + 35);
    H += HeaderH;

    // Height for the body wrapped at Width, plus one spare line and 10 pixels: 52 pixels of text
    // with a line height of 13 give 75. Above FmaxHoehe it is capped, and the flag makes
    // paintEvent add dots.
    auto Wrapped = [&](int Width) {
        const int Measured = Normal.boundingRect(QRect(0, 0, Width, 0), TextFlags, FCaption).height();
        const int Hh = Measured + Normal.height();
        if (Hh + 10 > FmaxHoehe)
            FmaxHErreicht = true;
        return qMin(Hh + 10, FmaxHoehe);
    };
    // A fixed width wins over the automatic one and is not limited by FmaxBreite; 200 gives a
    // window 206 wide. In this case and the next, Wrapped replaces the height summed up so far.
    if (festeBreite != -1) {
        W = festeBreite + 6;
        H = Wrapped(W);
    } else if (W > FmaxBreite) {
        W = FmaxBreite + 6;
        H = Wrapped(W);
    } else if (H > FmaxHoehe) {
        FmaxHErreicht = true;
        H = qMin(H, FmaxHoehe);
    }
    // Added after the cap, so a pop-up with a header can reach 612 instead of 600.
    if (!Fheader.isEmpty())
        H += 12;
    if (!Fheader.isEmpty() && FCaption.isEmpty())
        H = 22;

    const QRect Desk = DesktopRect();
    // MaxY limits the bottom edge, and a negative value switches it off. With MaxY 500, Top 450
    // and H 100 the window moves up to 400.
    if (MaxY >= 0 && Top + H > MaxY)
        Top = MaxY - H;
    if (Top + H > Desk.height())
        Top = Desk.height() - H;
    if (Left + W > Desk.width())
        Left = Desk.width() - W;
    // Done last, so that a window larger than the desktop keeps its top left corner in view and
    // loses its right or bottom part.
    Left = qMax(Left, Desk.left());
    Top = qMax(Top, Desk.top());

    setGeometry(Left, Top, W, H);
    show();
    raise();
    update();
    FLastActive = NowMs();
    FActivating = false;
}

// The mask depends on the size and is therefore rebuilt on each resize. Bits set to color1 stay
// visible; the rest is cut away and takes no mouse clicks either.
void TdzHintwindow::resizeEvent(QResizeEvent* Event)
{
    THintWindow::resizeEvent(Event);
    QBitmap Mask(size());
    Mask.fill(Qt::color0);
    QPainter P(&Mask);
    P.setBrush(Qt::color1);
    P.setPen(Qt::color1);
    P.drawRoundedRect(QRect(QPoint(2, 2), QPoint(width() - 1, height() - 1)), 4, 4);
    P.end();
    setMask(Mask);
}

void TdzHintwindow::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const QColor Back = TColorToQColor(BackgroundColor());
    if (ThemesActive()) {
        // The style's "hot" push button, in the pop-up's colour.
        QStyleOptionButton O;
        O.initFrom(this);
        O.rect = rect();
        // The hover state is set whether or not the mouse is over the window.
        O.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Raised;
        O.palette.setColor(QPalette::Button, Back);
        O.palette.setColor(QPalette::Window, Back);
        P.fillRect(rect(), Back);
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &O, &P, this);
    } else {
        P.setRenderHint(QPainter::Antialiasing, false);
        P.setPen(TColorToQColor(DarkenColor(BackgroundColor(), 120)));
        P.setBrush(Back);
        P.drawRoundedRect(QRect(QPoint(1, 1), QPoint(width() - 3, height() - 3)), 5, 5);
    }
    QRect Text = rect().adjusted(0, 8, 0, 0);
    const QImage Symbol = HintStyleSymbol(HintStyle);
    if (!Symbol.isNull())
        P.drawImage(8, Text.top(), Symbol);
    // Leaves room for the 16 pixel symbol drawn at 8, with a gap of 4; the indent stays the same
    // for hsNone.
    Text.setLeft(Text.left() + 28);
    Text.setRight(Text.right() - 4);
    Text.setBottom(Text.bottom() - 4);
    P.setPen(Qt::black);
    if (!Fheader.isEmpty()) {
        P.setFont(HintFont(true));
        P.drawText(Text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Fheader);
        // Moves the body below the header, using the same bold font that drew it.
        Text.setTop(Text.top() + QFontMetrics(HintFont(true)).height() + 4);
    }
    P.setFont(font());
    // Word-wrapped; a last line that does not fit ends in an ellipsis.
    const QFontMetrics M(font());
    // Both lower limits matter: the inner one prevents a division by zero, the outer one shows a
    // line even in a very low window.
    const int Lines = qMax(1, Text.height() / qMax(1, M.lineSpacing()));
    QStringList Shown;
    int Used = 0;
    for (const QString& Paragraph : FCaption.split(QLatin1Char('\n'))) {
        QString Para = Paragraph;
        do {
            // Leaves only the inner loop; the remaining paragraphs meet the same test and add
            // nothing.
            if (Used >= Lines)
                break;
            // Longest prefix that fits on one line, broken at a blank.
            int Fit = Para.size();
            // Steps back from blank to blank, and character by character once no blank is left.
            // With room for "one two", the text "one two three" goes from 13 to 7 and "three" is
            // left for the next line.
            while (Fit > 0 && M.horizontalAdvance(Para.left(Fit)) > Text.width()) {
                const int Blank = Para.lastIndexOf(QLatin1Char(' '), Fit - 1);
                Fit = Blank > 0 ? Blank : Fit - 1;
            }
            // Takes at least one character even if it is too wide, or the loop would never end. An
            // empty paragraph gives an empty line, which keeps blank lines in the text.
            if (Fit == 0)
                Fit = qMin<int>(1, Para.size());
            QString Line = Para.left(Fit);
            Para = Para.mid(Fit).trimmed();
            ++Used;
            if (Used == Lines && !Para.isEmpty())
                Line = M.elidedText(Line + QLatin1Char(' ') + Para, Qt::ElideRight, Text.width());
            Shown << Line;
        } while (!Para.isEmpty());
    }
    int Y = Text.top();
    for (const QString& Line : Shown) {
        P.drawText(QRect(Text.left(), Y, Text.width(), M.lineSpacing()), Qt::AlignLeft | Qt::TextExpandTabs, Line);
        Y += M.lineSpacing();
    }
    if (FmaxHErreicht)
        P.drawText(QPoint(Text.right() - 82, Text.bottom() - 14 + M.ascent()), QStringLiteral("..."));
}

// ------------------------------------------------------------ routines

const QList<TdzHintwindow*>& OpenHintPopups()
{
    return OpenList();
}

TdzHintwindow* CurrentHintPopup()
{
    return Current;
}

TdzHintwindow* ShowHintPopupAt(int X, int Y, const QString& Text, int Timeout, THintStyle HintStyle, int FixedWidth,
                               QWidget* Form, TColor Color, TdzHintwindow* HintWindow, int MaxY, bool ScreenCenter)
{
    // The markup is split first because an open window stores header and body apart. A reused
    // window skips the check, as it could match itself.
    if (!HintWindow) {
        QString Header, Body;
        ConvertHintMarkup(Text, Header, Body);
        for (const TdzHintwindow* W : OpenList())
            if (W->Caption() == Body && W->Header() == Header)
                return nullptr;
    }
    // A target form is looked for only if both coordinates are open. The active window is
    // preferred; the main form stands in when no window of the program is active.
    if (X == -1 && Y == -1) {
        if (ScreenCenter) {
            Form = nullptr;
        } else if (!Form) {
            QWidget* Active = QApplication::activeWindow();
            QWidget* Main = HintMainForm();
            if (!Active && Main && Main->isVisible())
                Form = Main;
            else if (Active && Active->isVisible())
                Form = Active;
        }
    }
    TdzHintwindow* W = HintWindow;
    if (!W) {
        if (Timeout == -1)
            W = TdzHintwindow::CreateAndTimer(nullptr, HintHidePause);
        else if (Timeout != 0)
            W = TdzHintwindow::CreateAndTimer(nullptr, Timeout);
        else
            W = new TdzHintwindow(nullptr);
    }
    W->MaxY = MaxY;
    W->festeBreite = FixedWidth;
    // Limit, width and colour must be set before ActivateHint, which reads the first two while
    // sizing.
    W->SetColor(Color);

    const bool OnForm = Form && Form->isVisible();
    const QRect Screen = ScreenRect();
    // The bold font makes this first estimate wide enough for a header too. It is measured on the
    // raw text, markup included, and serves for placing; a new window gets its final size in
    // ActivateHint.
    QFont Bold = W->font();
    Bold.setBold(true);
    W->setFont(Bold);
    const QRect R = W->CalcHintRect(OnForm ? Form->frameGeometry().width() : Screen.width(), Text);
    W->setFont(HintFont());
    if (OnForm) {
        const QRect F = Form->frameGeometry();
        if (X == -1)
            X = F.left() + (F.width() - R.width()) / 2;
        if (Y == -1) {
            Y = F.top() + (F.height() - R.height()) / 2;
        } else {
            // Moves down past visible pop-ups at the same height: with Y 100 and 40 pixel windows
            // at 100 and 142, the new one lands at 184. One pass relies on the list running from
            // oldest to newest. W is skipped because CreateAndTimer has already listed it.
            for (const TdzHintwindow* Open : OpenList())
                if (Open != W && Open->isVisible() && Open->y() == Y)
                    Y += Open->height() + 2;
        }
    } else {
        if (X == -1)
            X = (Screen.width() - R.width()) / 2;
        if (Y == -1)
            Y = (Screen.height() - R.height()) / 2;
    }
    W->HintStyle = HintStyle;
    // A reused window keeps its top and height; only its left, width and content change.
    if (HintWindow) {
        W->SetMarkedText(Text);
        W->setGeometry(X, W->y(), R.width(), W->height());
    } else {
        W->ActivateHint(QRect(X, Y, R.width(), R.height()), Text);
        // ActivateHint may have chosen another width than the estimate, so the window is centred
        // on the form again.
        if (OnForm) {
            const QRect F = Form->frameGeometry();
            W->move(F.left() + (F.width() - W->width()) / 2, W->y());
        }
    }
    // Paints at once instead of waiting for the event loop, so the text is there even if the
    // caller goes straight on with long work.
    W->repaint();
    return W;
}

TdzHintwindow* ShowHintPopup(const QString& Text, int Timeout, THintStyle HintStyle, int FixedWidth, QWidget* Form,
                             TdzHintwindow* HintWindow, int MaxY, bool ScreenCenter)
{
    return ShowHintPopupAt(-1, -1, Text, Timeout, HintStyle, FixedWidth, Form, clNone, HintWindow, MaxY,
                           ScreenCenter);
}

// W is null if the same pop-up is already open; the wait still takes place and FreeHintPopup
// accepts null. A HintWindow passed in is deleted at the end too, so the caller must not use its
// pointer afterwards.
void ShowHintPopupWait(const QString& Text, int Timeout, THintStyle HintStyle, int FixedWidth, QWidget* Form,
                       TdzHintwindow* HintWindow, int MaxY, int, int DelayMs)
{
    TdzHintwindow* W = ShowHintPopupAt(-1, -1, Text, Timeout, HintStyle, FixedWidth, Form, clNone, HintWindow,
                                       MaxY, true);
    BeginWait();
    WaitMilliseconds(DelayMs);
    EndWait();
    FreeHintPopup(W, false);
}

void UpdateHintPopupText(TdzHintwindow*& HintWindow, const QString& Text)
{
    if (!HintWindow)
        return;
    // Position, style and width have to be read before FreeHintPopup deletes the window. Freeing
    // it first also takes it off OpenList, so it cannot count as a duplicate of its successor.
    const QPoint At = HintWindow->pos();
    const THintStyle Style = HintWindow->HintStyle;
    const int Fixed = HintWindow->festeBreite;
    FreeHintPopup(HintWindow, false);
    // The result can be null when another listed pop-up already shows this text. Without a
    // time-out the new window is not in OpenList, so the caller has to close it.
    HintWindow = ShowHintPopupAt(At.x(), At.y(), Text.isEmpty() ? QStringLiteral(" ") : Text, 0, Style, Fixed,
                                 nullptr, clNone, nullptr, -1, false);
}

void CloseHintPopup(TdzHintwindow* HintWindow, bool RefreshActiveForm)
{
    if (!HintWindow)
        return;
    OpenList().removeAll(HintWindow);
    HintWindow->ReleaseHandle();
    if (Current == HintWindow)
        Current = nullptr;
    if (RefreshActiveForm)
        if (QWidget* Active = QApplication::activeWindow())
            Active->update();
}

// Sets the caller's pointer to null, so a second call does nothing. Other copies of the pointer
// become invalid.
void FreeHintPopup(TdzHintwindow*& HintWindow, bool RefreshActiveForm)
{
    CloseHintPopup(HintWindow, RefreshActiveForm);
    delete HintWindow;
    HintWindow = nullptr;
}

void CloseAllHintPopups()
{
    // Works on a copy because CloseHintPopup removes entries from OpenList while the loop runs,
    // newest first.
    const QList<TdzHintwindow*> All = OpenList();
    for (qsizetype i = All.size() - 1; i >= 0; --i)
        CloseHintPopup(All[i], true);
}

// Hides the window only; it stays in OpenList and remains Current.
void HideHintPopup()
{
    if (Current)
        Current->ReleaseHandle();
}

} // namespace kl
