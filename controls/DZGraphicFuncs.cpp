/*
 * Turns pictures grey or brighter in place and draws text over a shifted shadow. The pixel loops
 * first bring the image to a 32-bit format, because they read each scan line as an array of QRgb.
 * AppendDisabledGlyph reuses the grey conversion for the right half of its strip. Null images are
 * left as they are.
 */
#include "controls/DZGraphicFuncs.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cmath>

namespace kl {

namespace {

// The 32-bit form the pixel loops work on, alpha kept where there is one.
void NormalizeFormat(QImage& Image)
{
    const QImage::Format Wanted = Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (Image.format() != Wanted)
        Image = Image.convertToFormat(Wanted);
}

void Grayscale(QImage& Image, bool Luminance)
{
    if (Image.isNull())
        return;
    NormalizeFormat(Image);
    const bool Alpha = Image.hasAlphaChannel();
    // Used only without an alpha channel, where pixels of exactly this colour are skipped. With
    // one, only alpha 0 is skipped; partly transparent pixels turn grey and keep their alpha.
    const QRgb Transparent = Image.pixel(0, Image.height() - 1);
    for (int y = 0; y < Image.height(); ++y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < Image.width(); ++x) {
            if (x == 0 && y == 0)
                continue;
            const QRgb P = Line[x];
            if (Alpha ? qAlpha(P) == 0 : P == Transparent)
                continue;
            const int R = qRed(P);
            const int G = qGreen(P);
            const int B = qBlue(P);
            // Pure red (255, 0, 0) gives 54 with Luminance (54.315 rounded) and 85 without.
            int Grey = Luminance ? int(std::nearbyint(0.213 * R + 0.715 * G + 0.072 * B)) : (R + G + B) / 3;
            Grey = qMin(Grey, 255);
            Line[x] = qRgba(Grey, Grey, Grey, qAlpha(P));
        }
    }
}

int Channel(double Value)
{
    // The fraction is dropped before the limits apply: 200.9 gives 200, 300.5 gives 255.
    return qBound(0, int(std::trunc(Value)), 255);
}

} // namespace

int DrawTextShadowed(QPainter& Canvas, const QRect& Rect, const QString& Text, int Flags,
                     TColor TextColor, TColor ShadowColor, int OffsetX, int OffsetY)
{
    if (!Canvas.isActive())
        return 0;
    const QPen OldPen = Canvas.pen();
    const Qt::BGMode OldMode = Canvas.backgroundMode();
    Canvas.setBackgroundMode(Qt::TransparentMode);
    Canvas.setPen(TColorToQColor(ShadowColor));
    // The shadow goes first so that the text covers it where they overlap.
    Canvas.drawText(Rect.translated(OffsetX, OffsetY), Flags, Text);
    Canvas.setPen(TColorToQColor(TextColor));
    QRect Drawn;
    Canvas.drawText(Rect, Flags, Text, &Drawn);
    Canvas.setPen(OldPen);
    Canvas.setBackgroundMode(OldMode);
    // The font's height is the lower limit, so an empty text still counts as one line.
    return qMax(Drawn.height(), QFontMetrics(Canvas.font()).height());
}

void GrayscaleBitmap(QImage& Bitmap, bool Luminance)
{
    Grayscale(Bitmap, Luminance);
}

void GrayscalePng(QImage& Png, bool Luminance)
{
    Grayscale(Png, Luminance);
}

void BrightenPng(QImage& Png, float Factor)
{
    if (Png.isNull())
        return;
    NormalizeFormat(Png);
    for (int y = 0; y < Png.height(); ++y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Png.scanLine(y));
        for (int x = 0; x < Png.width(); ++x) {
            const QRgb P = Line[x];
            double H = 0, S = 0, V = 0, R = 0, G = 0, B = 0;
            RGBtoHSV(qRed(P), qGreen(P), qBlue(P), H, S, V);
            HSVtoRGB(H, S, V * Factor, R, G, B);
            Line[x] = qRgba(Channel(R), Channel(G), Channel(B), qAlpha(P));
        }
    }
}

void AppendDisabledGlyph(QImage& Bitmap)
{
    if (Bitmap.isNull())
        return;
    NormalizeFormat(Bitmap);
    // Both images share their pixels until Grey is written to; scanLine then detaches it, so
    // Bitmap keeps its colours.
    QImage Grey = Bitmap;
    GrayscaleBitmap(Grey, false);
    QImage Strip(Bitmap.width() * 2, Bitmap.height(), Bitmap.format());
    Strip.fill(Qt::transparent);
    QPainter P(&Strip);
    // Source mode copies each pixel with its alpha instead of blending it with the strip.
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(0, 0, Bitmap);
    P.drawImage(Bitmap.width(), 0, Grey);
    P.end();
    Bitmap = Strip;
}

} // namespace kl
