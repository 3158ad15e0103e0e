/*
 * Tests pixel routines on tiny images whose results can be worked out by hand: turning a picture
 * grey, brightening it, adding a grey copy beside a glyph, and drawing text with a shadow. The
 * image routines change the picture they are given, so the tests keep or rebuild the input where
 * they need it again. Two pixels matter for the bitmap routine: the top-left one is left alone,
 * and the bottom-left one names the transparent colour.
 */
#include "controls/DZGraphicFuncs.h"

#include "PaintedTestUtil.h"

#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// One input colour with its expected grey by weighted brightness, which is rounded, and by plain
// average, which is truncated.
struct GreyCase {
    QRgb In;
    int Luminance;
    int Average;
};

// Row 0: the top-left pixel, then the cases; row 1: the transparent colour
// (bottom-left) and a pixel of that colour elsewhere.
const GreyCase GreyCases[] = {
    {qRgb(255, 0, 0), 54, 85},     // 54.315
    {qRgb(0, 255, 0), 182, 85},    // 182.325
    {qRgb(0, 0, 255), 18, 85},     // 18.36
    {qRgb(10, 20, 30), 19, 20},    // 18.59
    {qRgb(255, 255, 255), 255, 255},
};

} // namespace

TEST(Grayscale, BitmapPixelsBecomeGreyExceptTopLeftAndTransparent)
{
    for (const bool Luminance : {true, false}) {
        const int N = int(std::size(GreyCases));
        QImage Bitmap(N + 1, 2, QImage::Format_RGB32);
        Bitmap.fill(qRgb(90, 30, 0));
        const QRgb Transparent = qRgb(0, 128, 128);
        Bitmap.setPixel(0, 1, Transparent);
        // A second pixel in the transparent colour away from the corner: it must be spared for its
        // colour, not for its place.
        Bitmap.setPixel(3, 1, Transparent);
        Bitmap.setPixel(0, 0, qRgb(200, 10, 10));
        for (int i = 0; i < N; ++i)
            Bitmap.setPixel(i + 1, 0, GreyCases[i].In);

        GrayscaleBitmap(Bitmap, Luminance);

        EXPECT_EQ(Bitmap.pixel(0, 0), qRgb(200, 10, 10));
        EXPECT_EQ(Bitmap.pixel(0, 1), Transparent);
        EXPECT_EQ(Bitmap.pixel(3, 1), Transparent);
        // The background (90, 30, 0) gives about 19.17 + 21.45 + 0 = 40.62 by weights, and (90 +
        // 30 + 0) / 3 = 40 by average.
        const int Fill = Luminance ? 41 : 40;  // 40.62 rounded; 120 div 3
        EXPECT_EQ(Bitmap.pixel(1, 1), qRgb(Fill, Fill, Fill));
        for (int i = 0; i < N; ++i) {
            const int G = Luminance ? GreyCases[i].Luminance : GreyCases[i].Average;
            EXPECT_EQ(Bitmap.pixel(i + 1, 0), qRgb(G, G, G)) << "case " << i << " luminance " << Luminance;
        }
    }
}

TEST(Grayscale, PngKeepsAlphaAndLeavesTransparentPixels)
{
    QImage Png(3, 1, QImage::Format_ARGB32);
    Png.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // Half transparent red becomes the average 255 / 3 = 85 and keeps its alpha of 128; the next
    // pixel has alpha 0 and keeps its colour as well.
    Png.setPixel(1, 0, qRgba(255, 0, 0, 128));
    Png.setPixel(2, 0, qRgba(0, 255, 0, 0));
    GrayscalePng(Png, false);
    EXPECT_EQ(Png.pixel(0, 0), qRgba(255, 0, 0, 255));  // top-left
    EXPECT_EQ(Png.pixel(1, 0), qRgba(85, 85, 85, 128));
    EXPECT_EQ(Png.pixel(2, 0), qRgba(0, 255, 0, 0));
}

TEST(BrightenPng, ScalesTheValueTruncatesAndCaps)
{
    struct Case {
        QRgb In;
        float Factor;
        QRgb Out;
    };
    // The cap works on each channel by itself: (200, 100, 0) times 2 is 400, 200, 0 and ends as
    // 255, 200, 0, so green is not held back when red reaches its limit.
    const Case Cases[] = {
        {qRgba(200, 100, 50, 255), 0.5f, qRgba(100, 50, 25, 255)},
        {qRgba(100, 100, 100, 40), 1.5f, qRgba(150, 150, 150, 40)},  // grey: no hue; alpha kept
        {qRgba(201, 201, 201, 255), 0.5f, qRgba(100, 100, 100, 255)},  // 100.5 truncated
        {qRgba(200, 100, 0, 255), 2.0f, qRgba(255, 200, 0, 255)},    // 400 capped
        {qRgba(0, 0, 0, 255), 3.0f, qRgba(0, 0, 0, 255)},
    };
    QImage Png(int(std::size(Cases)), 1, QImage::Format_ARGB32);
    for (const Case& C : Cases) {
        // Set anew for each case, since the call overwrites it. Unlike the grey routines, this one
        // does change the top-left pixel.
        Png.setPixel(0, 0, C.In);
        BrightenPng(Png, C.Factor);
        EXPECT_EQ(Png.pixel(0, 0), C.Out) << std::hex << C.In << " x " << C.Factor;
    }
}

TEST(AppendDisabledGlyph, StripOfGlyphAndItsGreyCopy)
{
    QImage Glyph(2, 2, QImage::Format_RGB888);
    Glyph.setPixel(0, 0, qRgb(255, 0, 0));
    Glyph.setPixel(1, 0, qRgb(0, 0, 255));
    Glyph.setPixel(0, 1, qRgb(255, 0, 255));  // the transparent colour
    Glyph.setPixel(1, 1, qRgb(30, 60, 90));
    // Copied before the call, which replaces Glyph with a strip of twice the width.
    const QImage Original = Glyph.convertToFormat(QImage::Format_RGB32);

    AppendDisabledGlyph(Glyph);

    ASSERT_EQ(Glyph.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Glyph.pixel(x, y), Original.pixel(x, y));
    // The grey copy starts at column 2, so glyph pixel (1, 0) is found at (3, 0).
    EXPECT_EQ(Glyph.pixel(3, 0), qRgb(85, 85, 85));   // average, not luminance
    EXPECT_EQ(Glyph.pixel(3, 1), qRgb(60, 60, 60));
    EXPECT_EQ(Glyph.pixel(2, 1), qRgb(255, 0, 255));  // transparent colour kept
}

TEST(DrawTextShadowed, ShadowBehindTextAtTheOffset)
{
    QImage Image(80, 60, QImage::Format_RGB32);
    Image.fill(Qt::black);
    QPainter P(&Image);
    QFont F;
    F.setPixelSize(40);
    // Smoothed edges would give mixed colours, and the search for pure white and red below would
    // miss them.
    F.setStyleStrategy(QFont::NoAntialias);
    P.setFont(F);
    const QPen Before(Qt::green);
    // A colour used by neither text nor shadow, so the check after the call can tell that the pen
    // was put back.
    P.setPen(Before);
    const int Height = DrawTextShadowed(P, QRect(0, 0, 80, 60), QStringLiteral("I"), Qt::AlignLeft | Qt::AlignTop,
                                        clWhite, clRed, 3, 3);
    EXPECT_EQ(P.pen().color(), Before.color());
    P.end();
    EXPECT_GT(Height, 0);

    const QRect White = BoundsOf(Image, [](QRgb C) { return C == qRgb(255, 255, 255); });
    const QRect Red = BoundsOf(Image, [](QRgb C) { return C == qRgb(255, 0, 0); });
    ASSERT_FALSE(White.isEmpty());
    ASSERT_FALSE(Red.isEmpty());
    // The shadow's visible part lies below and to the right of the text.
    EXPECT_EQ(Red.right(), White.right() + 3);
    EXPECT_EQ(Red.bottom(), White.bottom() + 3);
}

TEST(DrawTextShadowed, InactiveCanvasDrawsNothing)
{
    QPainter P;
    EXPECT_EQ(DrawTextShadowed(P, QRect(0, 0, 10, 10), QStringLiteral("x"), 0, clWhite, clBlack, 1, 1), 0);
}
