#pragma once
// Colour and picture helpers of the painted controls: grey and brightened
// copies of glyphs and PNG pictures, the two-glyph strip of disabled
// buttons, and text with a drop shadow.
//
// A bitmap is a QImage. One without an alpha channel has a transparent
// colour, its bottom-left pixel; in one with an alpha channel the fully
// transparent pixels are the transparent ones. The colour-space conversions
// RGBtoHSV and HSVtoRGB and their EColorError are those of
// base/dzWindowFuncs.

#include "base/dzWindowFuncs.h"

#include <QImage>

class QPainter;
class QRect;
class QString;

namespace kl {

// Draws Text in TextColor with Flags (Qt::AlignmentFlag and Qt::TextFlag
// values) over a copy in ShadowColor moved by OffsetX, OffsetY. Returns the
// height of the drawn text, 0 when nothing could be drawn.
int DrawTextShadowed(QPainter& Canvas, const QRect& Rect, const QString& Text, int Flags,
                     TColor TextColor, TColor ShadowColor, int OffsetX, int OffsetY);

// Grey in place, every pixel but the top-left one and the transparent ones:
// 0.213 R + 0.715 G + 0.072 B rounded with Luminance, else (R + G + B) div 3.
void GrayscaleBitmap(QImage& Bitmap, bool Luminance);
void GrayscalePng(QImage& Png, bool Luminance);

// Every pixel's HSV value multiplied by Factor, each channel truncated and
// capped at 255.
void BrightenPng(QImage& Png, float Factor);

// The glyph becomes a strip of two: itself and a grey copy to its right.
void AppendDisabledGlyph(QImage& Bitmap);

} // namespace kl
