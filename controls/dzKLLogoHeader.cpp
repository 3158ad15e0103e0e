/*
 * Draws the header bar, fades it and reacts to the mouse. The pictures are painted once and
 * registered by name; each repaint looks them up again by the names built from the current
 * settings, and Prepared applies graying, highlight and fade to a copy. The setters just store a
 * value and ask for a repaint, so they belong in the user-interface thread. A fade runs in a
 * TBlendThread that hands its values to SetBlend, and the first show reads the web site that a
 * click opens.
 */
#include "controls/dzKLLogoHeader.h"

#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/DZGraphicFuncs.h"
#include "controls/dzLabel.h"
#include "controls/dzResourcePictures.h"
#include "core/KLFuncsConfig.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>

#include <cmath>

namespace kl {

namespace {

// The header's pictures, drawn here at first use.
void RegisterLogoPictures()
{
    // Later headers find the pictures registered already. The flag has no lock, so headers are to
    // be built in one thread.
    static bool Done = false;
    if (Done)
        return;
    Done = true;
    QImage Symbol(30, 30, QImage::Format_ARGB32_Premultiplied);
    Symbol.fill(Qt::transparent);
    {
        QPainter P(&Symbol);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(QPen(QColor(255, 255, 255), 2));
        P.setBrush(QColor(230, 120, 20));
        P.drawEllipse(QRectF(2, 2, 26, 26));
        P.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(15, 15), QPointF(15, 7));
        P.drawLine(QPointF(15, 15), QPointF(21, 18));
    }
    RegisterPngResource(QStringLiteral("pngKLLogoHeaderSymbol"), Symbol);
    // These suffixes and those in LogoResourceName must agree, or a logo type finds no picture of
    // its own and paintEvent falls back to Logo.
    for (const char* Suffix : {"", "Pro", "Basic", "Web", "V2"}) {
        const QString Text = QStringLiteral("Kelvo") + (*Suffix ? QStringLiteral(" ") + QLatin1String(Suffix) : QString());
        QFont F(QStringLiteral("DejaVu Sans"));
        F.setPixelSize(20);
        F.setBold(true);
        const QFontMetrics M(F);
        QImage Logo(M.horizontalAdvance(Text) + 4, M.height(), QImage::Format_ARGB32_Premultiplied);
        Logo.fill(Qt::transparent);
        QPainter P(&Logo);
        P.setRenderHint(QPainter::TextAntialiasing);
        P.setFont(F);
        P.setPen(Qt::white);
        P.drawText(Logo.rect(), Qt::AlignLeft | Qt::AlignVCenter, Text);
        RegisterPngResource(QStringLiteral("pngKLLogoHeaderText") + QLatin1String(Suffix), Logo);
    }
    QImage Back(40, 26, QImage::Format_RGB32);
    {
        QPainter P(&Back);
        QLinearGradient G(0, 0, 0, 26);
        G.setColorAt(0, QColor(70, 110, 170));
        G.setColorAt(1, QColor(25, 55, 110));
        P.fillRect(Back.rect(), G);
    }
    RegisterPngResource(QStringLiteral("pngKLLogoHeaderBackground"), Back);
}

} // namespace

QString LogoHeaderWebsite()
{
    return ReadGlobalParam(QStringLiteral("General"), QStringLiteral("WebsiteURL"), QString()).toString().trimmed();
}

// ------------------------------------------------------------ TBlendThread

TBlendThread::TBlendThread(TdzKLLogoHeader* Header, int PauseMs, double Step)
    : FHeader(Header), FPause(PauseMs), FStep(Step), FAngle(Step > 0 ? 0.0 : M_PI / 2)
{
    // The thread object frees itself once run has ended, so a pointer from BlendIn or BlendOut
    // must not be used past that.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

// Walks the angle along a quarter sine wave, so the fade moves fast near transparent and slowly
// near opaque. A step of 0.05 from 0 gives sin(0.05) * 255 = 12 first and leaves the range at the
// 32nd step. An interruption ends the loop, but the finish callback still runs.
void TBlendThread::run()
{
    while (!isInterruptionRequested()) {
        FAngle += FStep;
        if (!(FAngle > 0 && FAngle < M_PI / 2))
            break;
        const quint8 Value = quint8(std::sin(FAngle) * 255);
        // Blocking keeps the header's state in its own thread and at most one value in the queue.
        // The user-interface thread must therefore not wait for this thread, or both stand still,
        // and the header must outlive it.
        QMetaObject::invokeMethod(FHeader, [this, Value] { FHeader->SetBlend(Value); },
                                  Qt::BlockingQueuedConnection);
        msleep(FPause);
    }
    const bool In = FStep > 0;
    QMetaObject::invokeMethod(FHeader, [this, In] {
        if (In && FHeader->OnBlendInFinish)
            FHeader->OnBlendInFinish();
        if (!In && FHeader->OnBlendOutFinish)
            FHeader->OnBlendOutFinish();
    }, Qt::BlockingQueuedConnection);
}

// ------------------------------------------------------------ TdzKLLogoHeader

TdzKLLogoHeader::TdzKLLogoHeader(QWidget* Parent) : QWidget(Parent)
{
    RegisterLogoPictures();
    // Qt no longer clears the area first, so paintEvent must cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(400, 38);
    FindPngResource(QStringLiteral("pngKLLogoHeaderSymbol"), Symbol);
    FindPngResource(QStringLiteral("pngKLLogoHeaderText"), Logo);
}

void TdzKLLogoHeader::SetBlend(quint8 Value)
{
    FBlend = Value;
    update();
}

void TdzKLLogoHeader::SetBackgroundId(int Value)
{
    FBackgroundId = Value;
    update();
}

void TdzKLLogoHeader::SetHighlight(bool Value)
{
    FHighlight = Value;
    update();
}

void TdzKLLogoHeader::SetLogotype(TKLLogoType Value)
{
    FLogotype = Value;
    update();
}

QString TdzKLLogoHeader::BackgroundResourceName() const
{
    // A new theme is drawn by lot at each call, and paintEvent calls this at each repaint.
    if (FBackgroundId == -1)
        return QStringLiteral("pngTheme%1").arg(QRandomGenerator::global()->bounded(1, 15));
    if (FBackgroundId > 0)
        return QStringLiteral("pngTheme%1").arg(qMin(FBackgroundId, 15));
    if (IsVistaOrLater() && ThemesActive())
        return QString();
    return QStringLiteral("pngKLLogoHeaderBackground");
}

QString TdzKLLogoHeader::LogoResourceName() const
{
    // Indexed by the enum value, so the order must follow TKLLogoType: klltBasic is 2 and gives
    // pngKLLogoHeaderTextBasic.
    static const char* const Suffix[] = {"", "Pro", "Basic", "Web", "V2"};
    return QStringLiteral("pngKLLogoHeaderText") + QLatin1String(Suffix[FLogotype]);
}

// Takes effect once. The address is kept from then on, so UseClickToWebsite has to be set before
// the first show, and a later change of the setting is not seen.
void TdzKLLogoHeader::Loaded()
{
    if (FLoaded)
        return;
    FLoaded = true;
    FWebsite = LogoHeaderWebsite();
    if (UseClickToWebsite && !FWebsite.isEmpty()) {
        setCursor(Qt::PointingHandCursor);
        UseHover = true;
        setToolTip(FWebsite);
    }
}

void TdzKLLogoHeader::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    Loaded();
}

QImage TdzKLLogoHeader::Prepared(const QImage& Picture) const
{
    // In this format colour and alpha are independent, so the fade can scale alpha alone: 200 at a
    // blend of 128 becomes 200 * 128 / 255 = 100.
    QImage I = Picture.convertToFormat(QImage::Format_ARGB32);
    if (!isEnabled())
        GrayscalePng(I, false);
    else if (FHighlight)
        BrightenPng(I, 1.2f);
    if (FBlend != 255)
        for (int y = 0; y < I.height(); ++y) {
            auto* Line = reinterpret_cast<QRgb*>(I.scanLine(y));
            for (int x = 0; x < I.width(); ++x)
                Line[x] = qRgba(qRed(Line[x]), qGreen(Line[x]), qBlue(Line[x]), qAlpha(Line[x]) * FBlend / 255);
        }
    return I;
}

void TdzKLLogoHeader::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const QString Back = BackgroundResourceName();
    if (Back.isEmpty())
        DrawThemedTaskBar(P, rect(), this);
    else
        DrawBackgroundResource(P, rect(), Back);
    const QMargins Pad = contentsMargins();
    const int H = Pad.left() + Pad.right();
    const int V = Pad.top() + Pad.bottom();
    const QRect Content = rect().adjusted(H, V, -H, -V);
    int m = 0;
    if (!Symbol.isNull()) {
        QImage S;
        FindPngResource(QStringLiteral("pngKLLogoHeaderSymbol"), S);
        S = Prepared(S);
        // The margin above the symbol is also its distance from the left: a 30 pixel symbol in 38
        // pixels gives 4.
        m = (Content.height() - S.height()) / 2;
        P.drawImage(Content.left() + m, Content.top() + m, S);
    }
    if (!Logo.isNull()) {
        QImage L;
        if (!FindPngResource(LogoResourceName(), L))
            L = Logo;
        L = Prepared(L);
        // With a symbol the logo keeps the symbol's margin; alone it takes one from its own
        // height.
        if (Symbol.isNull())
            m = (Content.height() - L.height()) / 2;
        P.drawImage(Content.right() + 1 - m - L.width(), Content.top() + m + 2, L);
    }
}

void TdzKLLogoHeader::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    if (!isEnabled() || FMouseInside)
        return;
    FMouseInside = true;
    if (UseHover)
        SetHighlight(true);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TdzKLLogoHeader::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    // Tests only the flag, so a header disabled while the mouse was inside still loses its
    // highlight and reports the leave.
    if (!FMouseInside)
        return;
    FMouseInside = false;
    if (UseHover)
        SetHighlight(false);
    if (OnMouseLeave)
        OnMouseLeave();
}

void TdzKLLogoHeader::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint()))
        return;
    if (OnClick)
        OnClick();
    if (UseClickToWebsite && !FWebsite.isEmpty()) {
        const bool HasScheme = FWebsite.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                               FWebsite.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
        ShellOpen(HasScheme ? FWebsite : QStringLiteral("http://") + FWebsite);
    }
}

TBlendThread* TdzKLLogoHeader::BlendIn()
{
    auto* T = new TBlendThread(this, 30, 0.05);
    T->start(QThread::HighPriority);
    return T;
}

TBlendThread* TdzKLLogoHeader::BlendOut()
{
    // The negative step makes the thread start at a right angle, fully opaque, and walk down.
    auto* T = new TBlendThread(this, 30, -0.05);
    T->start(QThread::HighPriority);
    return T;
}

} // namespace kl
