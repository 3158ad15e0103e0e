/*
 * Paints the splash picture in code, writes the version line and a status text into it and shows
 * the result in a translucent window. The constructor builds the version line once through
 * FormCreate, so the mode functions and the patch level have to be set before the window is
 * created. A status text travels from SplashMessage through DisplayMessage to Execute, which
 * paints the whole picture anew. The timer and a click both end in CloseTimerTimer, which hides
 * the window but leaves the object alive for later messages.
 */
#include "base/FormSplash.h"

#include "base/dzSystemInfo.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace kl {

namespace {

// A QPointer turns null by itself when the window is destroyed, so the destructor has nothing to
// unregister.
QPointer<TFrmSplash> TheSplash;

QImage U3Picture()
{
    QImage Img(24, 14, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(230, 120, 20));
    P.drawRoundedRect(QRectF(0, 0, 24, 14), 4, 4);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(10);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRect(0, 0, 24, 14), Qt::AlignCenter, QStringLiteral("U3"));
    return Img;
}

} // namespace

std::function<bool()> SplashIsU3Mode;
int SplashPatchLevel = 0;
std::function<bool()> SplashIsPortableMode;

std::function<void()> SplashFadeWait = [] {
    QThread::msleep(10);
    QCoreApplication::processEvents();
};

QImage SplashPicture()
{
    QImage Img(320, 140, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    // A soft shadow: rings of low opacity around the card.
    for (int I = 6; I >= 1; --I) {
        // The rings are filled shapes drawn from the largest to the smallest, so their opacity
        // adds up towards the card. Ring 6 starts at (0, 2) and measures 320 by 138, which ends
        // exactly at the right and bottom edges of the picture.
        P.setBrush(QColor(0, 0, 0, 10));
        P.drawRoundedRect(QRectF(6 - I, 8 - I, 308 + 2 * I, 126 + 2 * I), 14 + I, 14 + I);
    }
    QLinearGradient Body(0, 4, 0, 130);
    Body.setColorAt(0, QColor(0x2a, 0x5f, 0x92));
    Body.setColorAt(1, QColor(0x12, 0x33, 0x52));
    P.setBrush(Body);
    P.drawRoundedRect(QRectF(4, 4, 308, 126), 14, 14);
    // The clock.
    const QPointF C(262, 54);
    P.setBrush(QColor(255, 255, 255, 40));
    P.setPen(QPen(QColor(255, 255, 255, 220), 3));
    P.drawEllipse(C, 30, 30);
    P.setPen(QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(C, C + QPointF(0, -20));
    P.drawLine(C, C + QPointF(14, 8));
    // The product name.
    QFont Title(QStringLiteral("Tahoma"));
    Title.setPixelSize(30);
    Title.setBold(true);
    P.setFont(Title);
    P.setPen(Qt::white);
    P.drawText(QRect(38, 18, 180, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelvo"));
    return Img;
}

TFrmSplash::TFrmSplash(QWidget* Owner)
    : QWidget(Owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , imgLogo(new QLabel(this))
    , lbVersion(new QLabel(this))
    , imgU3(new QLabel(this))
    , CloseTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowTitle(QStringLiteral("Loading ..."));
    setAttribute(Qt::WA_TranslucentBackground);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The version line is drawn on the picture; the label only keeps it.
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbVersion->hide();
    imgU3->setObjectName(QStringLiteral("imgU3"));
    imgU3->setPixmap(QPixmap::fromImage(U3Picture()));
    imgU3->setGeometry(280, 108, 24, 14);
    imgU3->setAttribute(Qt::WA_TransparentForMouseEvents);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    // The timer is not single-shot: it keeps ticking after the window is hidden, so a window
    // brought back by a later message is hidden again too.
    CloseTimer->setInterval(3000);
    connect(CloseTimer, &QTimer::timeout, this, &TFrmSplash::CloseTimerTimer);
    if (!TheSplash)
        TheSplash = this;
    FormCreate();
    CloseTimer->start();
}

TFrmSplash::~TFrmSplash() = default;

void TFrmSplash::FormCreate()
{
    // Calling an empty std::function throws, so each mode function is tested before the call.
    const bool U3 = SplashIsU3Mode && SplashIsU3Mode();
    const bool Portable = SplashIsPortableMode && SplashIsPortableMode();
    imgU3->setVisible(U3);
    quint16 Major, Minor, Release, Build;
    ReadFileVersion(QCoreApplication::applicationFilePath(), Major, Minor, Release, Build);
    sVersion = Format(QStringLiteral("Version %d.%d.%d Build %d"), int(Major), int(Minor), int(Release), int(Build))
             + QStringLiteral(" (PL") + QString::number(SplashPatchLevel) + QStringLiteral(") ");
    if (U3)
        sVersion += QStringLiteral(" (U3)");
    if (Portable)
        sVersion += QStringLiteral(" (PA)");
}

void TFrmSplash::FormShow()
{
    lbVersion->setText(sVersion);
}

void TFrmSplash::showEvent(QShowEvent* Event)
{
    FormShow();
    QWidget::showEvent(Event);
}

void TFrmSplash::Execute(bool Fade, const QString& Text)
{
    // Events handled during the fade can bring another message in here. The window drops it, as
    // two running calls would both drive the opacity.
    if (noevents)
        return;
    noevents = true;

    QImage Img = SplashPicture();
    // QImage shares its data until one copy is written to, so painting on Img leaves this copy
    // with the untouched alpha values.
    const QImage Original = Img;
    {
        QPainter P(&Img);
        QFont F(QStringLiteral("Tahoma"));
        F.setPointSize(7);
        P.setFont(F);
        P.setPen(Qt::white);
        const QFontMetrics M(F);
        P.drawText(QPoint(40, 66 + M.ascent()), sVersion);
        if (!Text.isEmpty())
            P.drawText(QRect(QPoint(40, 90), QPoint(279, 114)), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Text);
    }
    // The texts take the picture's transparency: nothing shows outside its shape.
    for (int Y = 0; Y < Img.height(); ++Y) {
        // Text painted over a shadow pixel raises its alpha. Taking the colour from Line and the
        // alpha from From undoes that: 0xffffffff over a pixel of alpha 0x28 becomes 0x28ffffff.
        // This needs straight alpha, so the conversion to premultiplied comes afterwards.
        QRgb* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
        const QRgb* From = reinterpret_cast<const QRgb*>(Original.constScanLine(Y));
        for (int X = 0; X < Img.width(); ++X)
            Line[X] = (Line[X] & 0x00ffffffu) | (From[X] & 0xff000000u);
    }
    FPicture = Img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    imgLogo->setPixmap(QPixmap::fromImage(FPicture));
    imgLogo->setGeometry(0, 0, FPicture.width(), FPicture.height());
    setFixedSize(FPicture.size());

    int Alpha = Fade ? 0 : 255;
    setWindowOpacity(Alpha / 255.0);
    if (isVisible()) {
        update();
    } else {
        // Centred only when it was hidden, so a window the user has dragged stays in place when
        // the next message arrives.
        if (const QScreen* Screen = QGuiApplication::primaryScreen())
            move(Screen->availableGeometry().center() - rect().center());
        show();
    }
    while (Alpha < 255) {
        if (SplashFadeWait)
            SplashFadeWait();
        // The cap makes the last step land on 255: 25 steps reach 250 and the 26th would give 260.
        Alpha = std::min(255, Alpha + 10);
        setWindowOpacity(Alpha / 255.0);
    }

    noevents = false;
    if (!CloseTimer->isActive())
        CloseTimer->start();
}

void TFrmSplash::DisplayMessage(const QString& Text)
{
    Execute(false, Text);
}

void TFrmSplash::CloseTimerTimer()
{
    // Handling the events between hide and close lets the window vanish from the screen at once,
    // even if the start-up goes on working.
    hide();
    QCoreApplication::processEvents();
    close();
}

void TFrmSplash::imgLogoClick()
{
    CloseTimerTimer();
}

// The window moves with the mouse from any point; a click without moving hides it.
void TFrmSplash::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton) {
        FPressed = true;
        FPressPos = Event->position().toPoint();
    }
}

void TFrmSplash::mouseMoveEvent(QMouseEvent* Event)
{
    // A shake of up to 3 pixels still counts as a click: (2, 1) sums to 3, (2, 2) to 4 and starts
    // a move. Clearing FPressed keeps the release after a move from hiding the window.
    if (FPressed && (Event->position().toPoint() - FPressPos).manhattanLength() > 3) {
        FPressed = false;
        if (QWindow* W = windowHandle())
            W->startSystemMove();
    }
}

void TFrmSplash::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FPressed && Event->button() == Qt::LeftButton) {
        FPressed = false;
        imgLogoClick();
    }
}

TFrmSplash* FrmSplash()
{
    return TheSplash.data();
}

void SplashMessage(const QString& Text)
{
    if (TFrmSplash* Splash = TheSplash.data())
        Splash->DisplayMessage(Text);
    DebugOutput(Text);
}

} // namespace kl
