/*
 * Tests the painted label together with the drawing helpers behind it: gradients, pictures in
 * three parts, bevel rings and colour scaling. The helpers are tested first on known colours, and
 * some label tests then use them to compute the picture they expect. Labels are rendered into an
 * image and judged by exact pixels, by the bounds of a colour or, where fonts and smoothed edges
 * make exact values impossible, by counting pixels. Auto size is switched off wherever a test
 * needs a fixed area, since the label would otherwise fit itself to its caption.
 */
#include "controls/dzLabel.h"

#include "controls/dzResourcePictures.h"
#include "PaintedTestUtil.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

// ============================================================ gradient

TEST(GradientLineColors, BandsAndStripes)
{
    const TColor A = MakeRGB(0, 0, 0);
    const TColor B = MakeRGB(100, 200, 40);
    const TColor C = MakeRGB(200, 0, 240);
    // The midpoints of the two bands: AB is half of B because A is black, and BC is (100+200)/2,
    // (200+0)/2, (40+240)/2.
    const TColor AB = MakeRGB(50, 100, 20);
    const TColor BC = MakeRGB(150, 100, 140);
    struct Case {
        const char* Name;
        int Extent;
        TGradientType Type;
        std::vector<TColor> Colors;
        std::vector<TColor> Lines;
    };
    // Each pair of neighbouring colours forms a band. A band that is not the last stops short of
    // its end colour, which the next band supplies; the last one reaches it. With 7 lines and
    // three colours the first band has 4 lines in steps of a quarter (0, 25, 50, 75 in red) and
    // the last has 3: B, BC, C. Halves are rounded to the even number, so 2.5 gives 2 and 0.5
    // gives 0.
    const Case Cases[] = {
        {"two colours", 5, gtVertical, {A, B},
         {A, MakeRGB(25, 50, 10), AB, MakeRGB(75, 150, 30), B}},
        // band length 5/2 = 2.5, rounded to 2; the last band takes the rest
        {"three colours", 5, gtHorizontal, {A, B, C}, {A, AB, B, BC, C}},
        // 7/2 = 3.5 rounded to 4
        {"three colours, long first band", 7, gtVertical, {A, B, C},
         {A, MakeRGB(25, 50, 10), AB, MakeRGB(75, 150, 30), B, BC, C}},
        {"stripes darken every third line", 5, gtHorizontalStripes, {B, B},
         {ScaleColorBrightness(B, 0.8), B, B, ScaleColorBrightness(B, 0.8), B}},
        {"nothing for an empty extent", 0, gtVertical, {A, B}, {}},
        // a band of length 0: one line, no division by zero
        {"one pixel, three colours", 1, gtVertical, {A, B, C}, {B}},
        {"one pixel, two colours", 1, gtVertical, {A, B}, {A}},
        // more bands than pixels: no line beyond the extent
        {"two pixels, four colours", 2, gtVertical, {A, B, C, A}, {A, B}},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(GradientLineColors(c.Extent, c.Type, c.Colors), c.Lines) << c.Name;
}

TEST(GradientLineColors, SystemColoursAreResolved)
{
    // The same system colour at both ends gives a constant gradient, so each line must equal its
    // resolved RGB value.
    const std::vector<TColor> Lines = GradientLineColors(2, gtVertical, {clBtnFace, clBtnFace});
    EXPECT_EQ(Lines, std::vector<TColor>(2, ColorToRGB(clBtnFace)));
}

TEST(GradientLineColors, FewerThanTwoColoursIsAMathError)
{
    // Caught by hand because the message text is checked too; reaching the line after the call
    // means that no error was raised.
    try {
        GradientLineColors(10, gtVertical, {clRed});
        FAIL() << "no error";
    } catch (const EMathError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Es müssen mindestens zwei Farben angegeben werden."));
    }
}

TEST(DrawGradient, LinesRunAcrossTheRectangleAndThePenIsRestored)
{
    const TColor A = MakeRGB(0, 0, 0);
    const TColor B = MakeRGB(30, 60, 90);
    for (const TGradientType Type : {gtHorizontal, gtVertical}) {
        // One pixel larger than the rectangle on each side, so a line drawn too far shows up on
        // the white border.
        QImage Image(6, 5, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter P(&Image);
        // A noticeable pen, so that one left behind by DrawGradient can't be mistaken for it.
        P.setPen(QPen(Qt::red, 3, Qt::DashLine));
        DrawGradient(P, QRect(1, 1, 4, 3), Type, {A, B});
        EXPECT_EQ(P.pen().width(), 3);
        EXPECT_EQ(P.pen().style(), Qt::DashLine);
        P.end();
        const bool Horizontal = Type == gtHorizontal;
        // A horizontal gradient changes from column to column and needs 4 colours for the width, a
        // vertical one 3 for the height.
        const std::vector<TColor> Lines = GradientLineColors(Horizontal ? 4 : 3, Type, {A, B});
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool Inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
                // The rectangle starts at 1, so the line index is the coordinate less 1.
                const QRgb Want = Inside ? Rgb(Lines[size_t(Horizontal ? x - 1 : y - 1)]) : qRgb(255, 255, 255);
                EXPECT_EQ(Image.pixel(x, y), Want) << "type " << Type << " at " << x << "," << y;
            }
    }
}

TEST(ScaledColor, FactorsAboveOneStopAtFullBrightness)
{
    EXPECT_EQ(ScaledColor(MakeRGB(100, 100, 100), 0.5), MakeRGB(50, 50, 50));
    EXPECT_EQ(ScaledColor(MakeRGB(100, 100, 100), 1.5), MakeRGB(150, 150, 150));
    // 200 * 1.5 would be 300; each channel stops at 255.
    EXPECT_EQ(ScaledColor(MakeRGB(200, 200, 200), 1.5), MakeRGB(255, 255, 255));
    EXPECT_EQ(ScaledColor(clWhite, 1.2), clWhite);
    EXPECT_EQ(ScaledColor(clBlack, 1.2), clBlack);
}

// ============================================================ pictures

TEST(DrawThreePartImage, EndsKeepTenPixelsAndTheMiddleStretches)
{
    // Three bands of 10 pixels, red, green and blue, mark the left end, the middle and the right
    // end.
    QImage Source(30, 26, QImage::Format_RGB32);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 26; ++y)
            Source.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : x < 20 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    QImage Image(110, 50, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    DrawThreePartImage(P, QRect(5, 5, 100, 40), Source);
    // Covers the whole image, so a null picture that painted anything would spoil the checks
    // below.
    DrawThreePartImage(P, QRect(0, 0, 110, 50), QImage());  // nothing
    P.end();
    // The target reaches from 5 to 104 across and 5 to 44 down. The ends take 5 to 14 and 95 to
    // 104, and the 10 green columns are stretched over the 80 between them. The rows checked are
    // the first, a middle one and the last.
    for (int y : {5, 25, 44})
        for (int x = 5; x < 105; ++x) {
            const QRgb Want = x < 15 ? qRgb(255, 0, 0) : x < 95 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
            EXPECT_EQ(Image.pixel(x, y), Want) << x << "," << y;
        }
    // The pixels just left of, right of and below the target must stay white.
    EXPECT_EQ(Image.pixel(4, 20), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(105, 20), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(50, 45), qRgb(255, 255, 255));
}

TEST(LoadPngImage, ResourcesByNameAnyCaseAndFiles)
{
    QImage Image(3, 3, QImage::Format_RGB32);
    // A failed load has to leave the caller's image unchanged, so it is kept for comparison.
    const QImage Before = Image;
    EXPECT_FALSE(LoadPngResourceImage(QString(), Image));
    EXPECT_FALSE(LoadPngResourceImage(QStringLiteral("pngNoSuchPicture"), Image));
    EXPECT_EQ(Image, Before);
    ASSERT_TRUE(LoadPngResourceImage(QStringLiteral("PNGTHEME3"), Image));
    QImage Theme;
    FindPngResource(QStringLiteral("pngTheme3"), Theme);
    EXPECT_EQ(Image, Theme);

    QTemporaryDir Dir;
    const QString Good = Dir.filePath(QStringLiteral("bg.png"));
    const QString Bad = Dir.filePath(QStringLiteral("bad.png"));
    QImage Saved(40, 26, QImage::Format_ARGB32);
    Saved.fill(qRgba(10, 20, 30, 200));
    ASSERT_TRUE(Saved.save(Good));
    // The file exists but can't be decoded, which is a different failure from a missing one.
    QFile F(Bad);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("not a picture");
    // Closed before loading, so that the content has really been written to disk.
    F.close();

    QImage FromFile;
    EXPECT_FALSE(LoadPngFileImage(QString(), FromFile));
    EXPECT_FALSE(LoadPngFileImage(Bad, Image));
    EXPECT_EQ(Image, Theme);
    ASSERT_TRUE(LoadPngFileImage(Good, FromFile));
    EXPECT_EQ(FromFile.size(), QSize(40, 26));
    // The alpha value 200 has to survive saving and loading.
    EXPECT_EQ(FromFile.pixel(5, 5), qRgba(10, 20, 30, 200));
}

TEST(TransparentCopy, BottomLeftColourOfABitmapBecomesTransparent)
{
    QImage Bitmap(2, 2, QImage::Format_RGB32);
    Bitmap.fill(qRgb(255, 0, 255));
    // The one pixel with another colour. The key colour is taken from (0, 1), bottom left, and
    // also clears (0, 0), which has the same colour.
    Bitmap.setPixel(1, 0, qRgb(1, 2, 3));
    const QImage Copy = TransparentCopy(Bitmap);
    EXPECT_EQ(qAlpha(Copy.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(Copy.pixel(0, 0)), 0);
    EXPECT_EQ(Copy.pixel(1, 0), qRgb(1, 2, 3));
    // What counts is the format with an alpha channel, not the pixels: this image is opaque
    // throughout and still comes back unchanged.
    QImage Png(2, 2, QImage::Format_ARGB32);
    Png.fill(qRgba(9, 9, 9, 255));
    EXPECT_EQ(TransparentCopy(Png), Png);  // an alpha channel is its own transparency
}

TEST(CaptionBevelRings, EdgesOfEachBevel)
{
    using R = TBevelRing;
    // Each pair holds the colour of the top and left edges, then that of the bottom and right
    // edges.
    struct Case {
        TCaptionBevel Bevel;
        std::vector<std::pair<TColor, TColor>> Rings;
    };
    const Case Cases[] = {
        {cbNone, {}},
        {cbLowered, {{clBtnShadow, clBtnHighlight}}},
        {cbRaised, {{cl3DLight, cl3DDkShadow}}},
        {cbFrame, {{cl3DLight, cl3DDkShadow}, {cl3DDkShadow, cl3DLight}}},
        {cbRaisedDouble, {{cl3DLight, cl3DDkShadow}, {clBtnHighlight, clBtnShadow}}},
        {cbLoweredDouble, {{clBtnShadow, clBtnHighlight}, {cl3DDkShadow, cl3DLight}}},
    };
    // Compared as lists, so the order of the rings counts. cbFrame, for example, has the same two
    // colours twice, swapped in the second ring.
    for (const Case& c : Cases) {
        std::vector<std::pair<TColor, TColor>> Got;
        for (const R& Ring : CaptionBevelRings(c.Bevel))
            Got.emplace_back(Ring.TopLeft, Ring.BottomRight);
        EXPECT_EQ(Got, c.Rings) << "bevel " << c.Bevel;
    }
}

// ============================================================ TdzLabel

namespace {

// Has an alpha channel, so as a glyph it is painted as it is, with no key colour.
QImage SolidImage(int W, int H, QRgb Colour)
{
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(Colour);
    return I;
}

// Uses limits instead of an exact value, because the edges of smoothed text are mixed with the
// background.
bool IsRed(QRgb C)
{
    return qRed(C) > 150 && qGreen(C) < 80 && qBlue(C) < 80;
}

} // namespace

TEST(TdzLabel, BackgroundThemeColoursComeFromTheStringTable)
{
    struct Case {
        const char* Name;
        TColor Font;
        TColor Alternate;
    };
    const Case Cases[] = {
        {"pngtheme5", clWhite, 0xcccccc},
        {"pngTheme14", clBlack, 0x999999},
        {"PNGTHEME1", clWhite, 0x40C9EF},
        {"pngTheme15", clBlack, 0x999999},
        {"pngThemeX", clRed, clGreen},   // no number: colours unchanged
        {"pngTheme16", clRed, clGreen},  // no such theme
        {"pngTheme0", clRed, clGreen},
    };
    for (const Case& c : Cases) {
        TdzLabel L;
        L.SetBackgroundResourcename(QStringLiteral("pngTheme10"));
        L.SetFontColor(clRed);
        // An empty name resets both colours to clWindow, whatever theme or font colour was set
        // before.
        L.SetBackgroundResourcename(QString());
        EXPECT_EQ(L.FontColor(), clWindow);
        EXPECT_EQ(L.AlternateColor(), clWindow);
        L.SetFontColor(clRed);
        L.SetUseAlternateColor(true);  // stored only
        if (c.Font == clRed) {
            // what the label had before must survive a name without a theme
            L.SetBackgroundResourcename(QStringLiteral("pngTheme4"));
            L.SetFontColor(clRed);
        }
        L.SetBackgroundResourcename(QString::fromLatin1(c.Name));
        // The name is stored even if no theme belongs to it.
        EXPECT_EQ(L.BackgroundResourcename(), QString::fromLatin1(c.Name));
        EXPECT_EQ(L.FontColor(), c.Font) << c.Name;
        // For the names without a theme the alternate colour of pngTheme4 is expected; the clGreen
        // in those rows of the table is not used.
        EXPECT_EQ(L.AlternateColor(), c.Font == clRed ? TColor(0x999999) : c.Alternate) << c.Name;
    }
}

TEST(TdzLabel, ResourceNameIsIgnoredWhileAFileNameIsSet)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("bg.png"));
    ASSERT_TRUE(SolidImage(30, 26, qRgb(1, 2, 3)).save(File));
    TdzLabel L;
    // The file name has to come first: once it is set, a resource name is neither stored nor
    // allowed to change the colours.
    L.SetBackgroundResourcefilename(File);
    L.SetFontColor(clRed);
    L.SetBackgroundResourcename(QStringLiteral("pngTheme5"));
    EXPECT_TRUE(L.BackgroundResourcename().isEmpty());
    EXPECT_EQ(L.FontColor(), clRed);
    EXPECT_EQ(L.BackgroundImage().pixel(0, 0), qRgb(1, 2, 3));
}

TEST(TdzLabel, PresetsSetFontGradientColourAndBevel)
{
    struct Case {
        TLabelPreset Preset;
        TColor Font;
        TGradientType Gradient;
        TColor Color;
    };
    const Case Cases[] = {
        {lpHeader1, MakeRGB(64, 64, 64), gtVertical, MakeRGB(241, 241, 241)},
        {lpHeader2, MakeRGB(64, 64, 64), gtHorizontal, MakeRGB(241, 241, 241)},
        {lpHeader3, clWhite, gtVertical, MakeRGB(160, 160, 160)},
    };
    for (const Case& c : Cases) {
        TdzLabel L;
        // Differs from the expected tlCenter, so the value can only come from the preset.
        L.SetLayout(tlBottom);
        L.SetPreset(c.Preset);
        EXPECT_EQ(L.FontColor(), c.Font);
        EXPECT_EQ(L.Gradient(), c.Gradient);
        EXPECT_EQ(L.Color(), c.Color);
        EXPECT_EQ(L.GradientFactor(), 0.9);
        EXPECT_EQ(L.CaptionBevel(), cbRaised);
        EXPECT_FALSE(L.AutoSize());
        EXPECT_EQ(L.Layout(), tlCenter);
        EXPECT_FALSE(L.Transparent());
        EXPECT_EQ(L.font().family(), QStringLiteral("Arial"));
        EXPECT_TRUE(L.font().bold());
        EXPECT_EQ(L.font().pointSize(), 11);
    }
    TdzLabel L;
    // lpNone must leave a new label as it is, with auto size on and no gradient.
    L.SetPreset(lpNone);
    EXPECT_EQ(L.Gradient(), gtNone);
    EXPECT_TRUE(L.AutoSize());
}

TEST(TdzLabel, ThemeWithoutVisualStylesOrPicturePaintsAVerticalGradient)
{
    ScopedStyle Classic(QStringLiteral("Windows"));
    // The gradient is just the fallback of gtTheme, so the test makes no sense while visual styles
    // are active.
    ASSERT_FALSE(ThemesActive());
    TdzLabel L;
    L.SetAutoSize(false);
    L.SetTransparent(false);
    L.SetShowText(false);
    L.SetGradient(gtTheme);
    L.SetColor(MakeRGB(200, 100, 50));
    L.resize(40, 20);
    const QImage I = Render(L);
    // The second colour is the first one at 0.8 brightness: 200, 100, 50 become 160, 80, 40.
    const std::vector<TColor> Lines = GradientLineColors(20, gtVertical, {MakeRGB(200, 100, 50), MakeRGB(160, 80, 40)});
    for (int y = 0; y < 20; ++y)
        for (int x : {0, 20, 39})
            EXPECT_EQ(I.pixel(x, y), Rgb(Lines[size_t(y)])) << x << "," << y;
}

TEST(TdzLabel, ThemeWithAPictureDrawsItInThreeParts)
{
    TdzLabel L;
    L.SetAutoSize(false);
    L.SetTransparent(false);
    L.SetShowText(false);
    L.SetGradient(gtTheme);
    L.SetCaptionBevel(cbRaised);
    L.resize(120, 30);
    QImage Bands(30, 26, QImage::Format_RGB32);
    // The colour changes with x and with y, so a shifted or wrongly scaled part can't look right
    // by chance. At most 29 * 8 = 232 and at least 255 - 25 * 9 = 30, so the values stay in range.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 26; ++y)
            Bands.setPixel(x, y, qRgb(x * 8, 255 - y * 9, 100));
    // Registered in mixed case and requested in capitals below: the lookup ignores case.
    RegisterPngResource(QStringLiteral("pngTestBands"), Bands);
    L.SetBackgroundResourcename(QStringLiteral("PNGTESTBANDS"));
    // Comparing two QImages includes their format, so this one has to match what Render() returns.
    QImage Want(120, 30, QImage::Format_RGB32);
    QPainter P(&Want);
    DrawThreePartImage(P, Want.rect(), Bands);
    P.end();
    // With a picture no bevel is drawn over it.
    EXPECT_EQ(Render(L), Want);
}

TEST(TdzLabel, HighlightDarkensTheBackground)
{
    TdzLabel L;
    L.SetAutoSize(false);
    L.SetTransparent(false);
    L.SetShowText(false);
    L.SetColor(MakeRGB(200, 200, 200));
    L.resize(10, 10);
    EXPECT_EQ(Render(L).pixel(5, 5), qRgb(200, 200, 200));
    L.SetHighlight(true);
    // The highlight takes the brightness to 0.9, from 200 to 180.
    EXPECT_EQ(Render(L).pixel(5, 5), qRgb(180, 180, 180));
}

TEST(TdzLabel, TransparentLabelPaintsGlyphTextAndBorderButNoBackground)
{
    // The blue parent is what must show through. It is rendered in place of the label, and it
    // deletes the label as its child.
    QWidget Parent;
    Parent.resize(120, 30);
    Parent.setAutoFillBackground(true);
    QPalette Pal = Parent.palette();
    Pal.setColor(QPalette::Window, QColor(0, 0, 255));
    Parent.setPalette(Pal);
    auto* L = new TdzLabel(&Parent);
    L->SetAutoSize(false);
    L->setGeometry(0, 0, 120, 30);
    // Yellow appears nowhere else in the picture, so a single yellow pixel would mean that the
    // background was painted.
    L->SetColor(clYellow);
    L->SetGradient(gtVertical);
    L->SetCaptionBevel(cbLowered);
    L->SetFontColor(clWhite);
    L->SetCaption(QStringLiteral("Hallo"));
    L->SetGlyph(SolidImage(8, 8, qRgb(0, 255, 0)));
    const QImage I = Render(Parent);

    EXPECT_EQ(CountPixels(I, [](QRgb C) { return C == qRgb(255, 255, 0); }), 0);
    // A point above the caption and beside the glyph, where just the parent is visible.
    EXPECT_EQ(I.pixel(60, 2), qRgb(0, 0, 255));
    // bitmap glyph, left aligned: x = bevel 1 + GlyphOffset 4, vertically centred
    EXPECT_EQ(BoundsOf(I, [](QRgb C) { return C == qRgb(0, 255, 0); }), QRect(5, 11, 8, 8));
    EXPECT_GT(CountPixels(I, [](QRgb C) { return qRed(C) > 200 && qBlue(C) > 200 && qGreen(C) > 200; }), 10);
    // The bevel is drawn even on a transparent label: shadow at the top left, highlight at the
    // bottom right.
    EXPECT_EQ(I.pixel(0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(I.pixel(119, 29), Rgb(clBtnHighlight));
}

TEST(TdzLabel, CentredCaptionPlacesThePngGlyphBeforeIt)
{
    struct Case {
        int Width;
        int Offset;
        int GlyphOffset;
    };
    // e = max(GlyphOffset, (width - caption width) div 2 - glyph width - spacing);
    // x = left - Offset + e, at least GlyphOffset for a PNG glyph
    const Case Cases[] = {{240, 0, 4}, {240, 10, 4}, {60, 0, 4}, {60, 3, 6}, {240, 200, 4}};
    for (const Case& c : Cases) {
        TdzLabel L;
        L.SetAutoSize(false);
        L.SetAlignment(taCenter);
        L.SetCaption(QStringLiteral("WWW"));
        L.SetOffset(c.Offset);
        L.SetGlyphOffset(c.GlyphOffset);
        L.SetGlyphPNG(SolidImage(10, 10, qRgb(0, 255, 0)));
        L.resize(c.Width, 30);
        // Measured with the label's own font, so the expected position holds for whatever font is
        // installed.
        const int CaptionWidth = QFontMetrics(L.font()).horizontalAdvance(QStringLiteral("WWW"));
        // 10 is the glyph width and 4 the spacing. At width 240, E is below 240 / 2 - 14 = 106, so
        // an Offset of 200 makes the sum negative and X falls back to GlyphOffset 4.
        const int E = qMax(c.GlyphOffset, (c.Width - CaptionWidth) / 2 - 10 - 4);
        const int X = qMax(-c.Offset + E, c.GlyphOffset);
        // Vertically the glyph is centred: (30 - 10) / 2 = 10.
        EXPECT_EQ(BoundsOf(Render(L), [](QRgb C) { return C == qRgb(0, 255, 0); }), QRect(X, 10, 10, 10))
            << "width " << c.Width << " offset " << c.Offset;
    }
}

TEST(TdzLabel, TextEffects)
{
    struct Case {
        TTexteffekt Effect;
        bool Enabled;
        bool RedText;    // the caption in its font colour
        bool BlackText;  // a black copy (shadow or lowered)
    };
    const Case Cases[] = {
        {teNone, true, true, false},
        {teShadow, true, true, true},
        {teLowered, true, false, true},  // black, whatever the font colour
        {teNone, false, false, false},   // disabled: highlight and shadow colours
    };
    for (const Case& c : Cases) {
        TdzLabel L;
        L.SetAutoSize(false);
        L.SetTransparent(false);
        L.SetColor(clWhite);
        L.resize(120, 40);
        QFont F = L.font();
        // Large letters have strokes with fully coloured pixels inside; small ones might consist
        // of mixed edge pixels alone.
        F.setPixelSize(20);
        L.setFont(F);
        L.SetFontColor(clRed);
        L.SetTexteffekt(c.Effect);
        L.SetCaption(QStringLiteral("WWW"));
        L.setEnabled(c.Enabled);
        const QImage I = Render(L);
        EXPECT_EQ(CountPixels(I, IsRed) > 0, c.RedText) << "effect " << c.Effect;
        EXPECT_EQ(CountPixels(I, [](QRgb C) { return qRed(C) < 60 && qGreen(C) < 60 && qBlue(C) < 60; }) > 0,
                  c.BlackText)
            << "effect " << c.Effect;
        if (!c.Enabled) {
            // Disabled text is drawn partly in the shadow colour, which occurs nowhere else on
            // this white label.
            EXPECT_GT(CountPixels(I, [](QRgb C) { return C == Rgb(clBtnShadow); }), 0);
        }
    }
}

TEST(TdzLabel, ShowTextFalseDrawsNoCaption)
{
    TdzLabel L;
    L.SetAutoSize(false);
    L.SetTransparent(false);
    L.SetColor(clWhite);
    L.SetFontColor(clRed);
    L.SetCaption(QStringLiteral("WWW"));
    L.resize(80, 20);
    // Makes sure the caption is visible to begin with, so that the zero below is the effect of
    // SetShowText().
    ASSERT_GT(CountPixels(Render(L), IsRed), 0);
    L.SetShowText(false);
    EXPECT_EQ(CountPixels(Render(L), IsRed), 0);
}

TEST(TdzLabel, LayoutPlacesTheCaptionVertically)
{
    // Returns the bounds of the red caption for one layout; the label is 60 pixels high.
    auto Rows = [](TTextLayout Layout) {
        TdzLabel L;
        L.SetAutoSize(false);
        L.SetTransparent(false);
        L.SetColor(clWhite);
        L.SetFontColor(clRed);
        L.SetLayout(Layout);
        L.SetCaption(QStringLiteral("WWW"));
        L.resize(80, 60);
        return BoundsOf(Render(L), IsRed);
    };
    const QRect Top = Rows(tlTop);
    const QRect Center = Rows(tlCenter);
    const QRect Bottom = Rows(tlBottom);
    // If no text had been found, the comparisons of its position would mean nothing.
    ASSERT_FALSE(Top.isEmpty());
    EXPECT_LT(Top.top(), 15);
    // The middle of the label is at 30; 4 pixels of tolerance allow for the space a font keeps
    // above and below its capitals.
    EXPECT_NEAR((Center.top() + Center.bottom()) / 2.0, 30, 4);
    EXPECT_GT(Bottom.bottom(), 45);
    EXPECT_LT(Bottom.bottom(), 60);
}

TEST(TdzLabel, AutoFontFittingEndsAtSevenPoints)
{
    for (const bool Fits : {false, true}) {
        TdzLabel L;
        L.SetAutoSize(false);
        L.SetAutoFontFitting(true);
        QFont F = L.font();
        F.setPointSize(20);
        L.setFont(F);
        L.SetCaption(Fits ? QStringLiteral("i") : QStringLiteral("Ein viel zu langer Text für dieses Feld"));
        L.resize(40, 20);
        // Fitting takes place while painting, so the font size is read after rendering. The short
        // text keeps its 20 points, the long one stops at 7 even if it still doesn't fit.
        Render(L);
        EXPECT_EQ(L.font().pointSize(), Fits ? 20 : 7);
    }
}

TEST(TdzLabel, CalcWidthAddsBevelAndPngGlyph)
{
    TdzLabel Plain;
    Plain.SetCaption(QStringLiteral("Beschriftung"));
    const int Base = Plain.CalcWidth();
    // Even a plain label adds 4 to the width of its text.
    EXPECT_EQ(Base, QFontMetrics(Plain.font())
                        .boundingRect(QRect(0, 0, 1000, 1000), Qt::TextExpandTabs, QStringLiteral("Beschriftung"))
                        .width() + 4);

    struct Case {
        TCaptionBevel Bevel;
        bool Png;
        bool ShowGlyph;
        int Offset;
        int Extra;
    };
    // Extra comes on top of that plain width. A bevel adds 4; a PNG glyph adds 4 + 4 plus its
    // width of 16, so 24, and an Offset of 3 takes that down to 21. Bevel and glyph simply add up
    // to 28, and a hidden glyph adds nothing.
    const Case Cases[] = {
        {cbRaised, false, true, 0, 4},
        {cbNone, true, true, 0, 4 + 4 + 16},
        {cbNone, true, true, 3, 4 + 4 - 3 + 16},
        {cbLowered, true, true, 0, 4 + 4 + 4 + 16},
        {cbNone, true, false, 0, 0},
    };
    for (const Case& c : Cases) {
        TdzLabel L;
        L.SetCaption(QStringLiteral("Beschriftung"));
        L.SetCaptionBevel(c.Bevel);
        if (c.Png)
            L.SetGlyphPNG(SolidImage(16, 16, qRgb(0, 0, 0)));
        L.SetShowGlyph(c.ShowGlyph);
        L.SetOffset(c.Offset);
        EXPECT_EQ(L.CalcWidth(), Base + c.Extra) << "bevel " << c.Bevel << " png " << c.Png;
    }
}

TEST(TdzLabel, AutoSizeFitsTheCaption)
{
    const QString Caption = QStringLiteral("Beschriftung");
    TdzLabel Plain;
    Plain.move(100, 10);
    Plain.SetCaption(Caption);
    const QRect Text = QFontMetrics(Plain.font()).boundingRect(QRect(0, 0, 1000, 1000), Qt::TextExpandTabs, Caption);
    // Auto size changes just width and height; the top left corner stays at (100, 10).
    EXPECT_EQ(Plain.geometry(), QRect(100, 10, Text.width(), Text.height()));

    // bevel: measured 4 further right, then 4 more in width and height
    TdzLabel Bevel;
    Bevel.SetCaption(Caption);
    Bevel.SetCaptionBevel(cbRaised);
    EXPECT_EQ(Bevel.size(), QSize(Text.width() + 8, Text.height() + 4));

    TdzLabel Glyph;
    Glyph.SetGlyph(SolidImage(10, 10, qRgb(0, 0, 0)));
    Glyph.SetCaption(Caption);
    // The glyph's width of 10 and three gaps of 4 make the label 22 wider than its text.
    EXPECT_EQ(Glyph.width(), Text.width() + 10 + 4 + 4 + 4);

    // right aligned: the right edge stays
    TdzLabel Right;
    // Off while the geometry is set, so that the starting width of 300 holds until auto size is
    // switched on again below.
    Right.SetAutoSize(false);
    Right.setGeometry(100, 10, 300, 20);
    Right.SetAlignment(taRightJustify);
    Right.SetCaption(Caption);
    Right.SetAutoSize(true);
    // The right edge was at 100 + 300 - 1 = 399. The label has to move its left side to keep it
    // there.
    EXPECT_EQ(Right.geometry().right(), 399);
    EXPECT_EQ(Right.width(), Text.width());

    // an empty caption is measured as a blank
    TdzLabel Empty;
    // A caption is set first, so that clearing it is a real change and the label is measured
    // again.
    Empty.SetCaption(QStringLiteral("x"));
    Empty.SetCaption(QString());
    EXPECT_EQ(Empty.height(), Text.height());
}

TEST(TdzLabel, HoverHighlightsAndFiresEvents)
{
    TdzLabel L;
    L.SetUseHover(true);
    int Enter = 0;
    int Leave = 0;
    L.OnMouseEnter = [&] { ++Enter; };
    L.OnMouseLeave = [&] { ++Leave; };
    QEnterEvent In(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent Out(QEvent::Leave);

    // sendEvent() delivers at once, so the state can be checked directly afterwards without a
    // window or a real mouse.
    QApplication::sendEvent(&L, &In);
    // A second enter without a leave in between must not fire the event again.
    QApplication::sendEvent(&L, &In);
    EXPECT_TRUE(L.MouseInside());
    EXPECT_TRUE(L.Highlight());
    EXPECT_EQ(Enter, 1);
    QApplication::sendEvent(&L, &Out);
    EXPECT_FALSE(L.Highlight());
    EXPECT_EQ(Leave, 1);

    // UseHover governs just the highlight; the events still arrive, which is why the counter goes
    // up to 2.
    L.SetUseHover(false);
    QApplication::sendEvent(&L, &In);
    EXPECT_FALSE(L.Highlight());
    EXPECT_EQ(Enter, 2);
    // Brings the label back to the outside state. Otherwise the next enter would be ignored as a
    // repeat, and the test of the disabled label would prove nothing.
    QApplication::sendEvent(&L, &Out);

    L.setEnabled(false);
    QApplication::sendEvent(&L, &In);
    EXPECT_FALSE(L.MouseInside());
    EXPECT_EQ(Enter, 2);
}

namespace {

// Lets the glow timer run until the pulse ends; the highest factor seen.
double RunGlow(TdzPaintedControl& Control)
{
    double Peak = Control.GradientFactor();
    QElapsedTimer Clock;
    Clock.start();
    // The limit of 5 seconds ends the loop if the pulse doesn't stop; the caller then still sees
    // GlowRunning() as true.
    while (Control.GlowRunning() && Clock.elapsed() < 5000) {
        // The timer fires only while events are processed. The short time slice lets the factor be
        // sampled between its steps.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Peak = qMax(Peak, Control.GradientFactor());
    }
    return Peak;
}

} // namespace

TEST(TdzLabel, GlowPulsesOnlyOnGradients)
{
    // These two types have no gradient colours that a factor could pulse, so Glow() must not
    // start.
    for (const TGradientType Type : {gtNone, gtTheme}) {
        TdzLabel L;
        L.SetGradient(Type);
        L.Glow(10);
        EXPECT_FALSE(L.GlowRunning()) << "type " << Type;
    }
    TdzLabel L;
    L.SetGradient(gtVerticalStripes);
    L.Glow(10);
    ASSERT_TRUE(L.GlowRunning());
    const double Peak = RunGlow(L);
    EXPECT_FALSE(L.GlowRunning());
    // The factor climbs to full brightness and then falls back to about 0.8. The margin of 1e-9
    // absorbs rounding errors, and the lower limit of 0.6 makes sure the pulse doesn't run on far
    // below the starting value.
    EXPECT_GE(Peak, 1.0 - 1e-9);
    EXPECT_LE(L.GradientFactor(), 0.8 + 1e-9);
    EXPECT_GT(L.GradientFactor(), 0.6);
}

TEST(TdzLabelCurrency, ShowsTheCurrencySymbol)
{
    TdzLabelCurrency L;
    // The symbol is there right after construction, without a caption being set.
    EXPECT_EQ(L.text(), FormatSettings.CurrencyString);
    EXPECT_FALSE(L.text().isEmpty());
}

TEST(TdzLabel, Screenshots)
{
    QWidget Sheet;
    Sheet.resize(420, 330);
    Sheet.setAutoFillBackground(true);
    int Y = 6;
    // Stacks the labels: each is 28 high and starts 34 below the one before, so the nine of them
    // end at 306 on a sheet of 330.
    auto Add = [&](const QString& Caption) {
        auto* L = new TdzLabel(&Sheet);
        L->SetAutoSize(false);
        L->setGeometry(6, Y, 408, 28);
        L->SetCaption(Caption);
        Y += 34;
        return L;
    };
    Add(QStringLiteral("lpHeader1"))->SetPreset(lpHeader1);
    Add(QStringLiteral("lpHeader2"))->SetPreset(lpHeader2);
    Add(QStringLiteral("lpHeader3, Schatten"))->SetPreset(lpHeader3);
    // Add() was used up by SetPreset(), so the label is fetched as the youngest child. This works
    // because children are listed in the order they were created.
    Sheet.findChildren<TdzLabel*>().last()->SetTexteffekt(teShadow);
    for (const int N : {1, 4, 11}) {
        TdzLabel* L = Add(QStringLiteral("pngTheme%1, zentriert mit Symbol").arg(N));
        L->SetTransparent(false);
        L->SetGradient(gtTheme);
        L->SetBackgroundResourcename(QStringLiteral("pngTheme%1").arg(N));
        L->SetAlignment(taCenter);
        QImage Symbol;
        FindPngResource(QStringLiteral("PNGINFO_S"), Symbol);
        L->SetGlyphPNG(Symbol);
    }
    TdzLabel* Caption = Add(QStringLiteral("twSmallCaptionActive"));
    Caption->SetTransparent(false);
    Caption->SetGradient(gtTheme);
    Caption->SetGradientTheme(twSmallCaptionActive);
    TdzLabel* Stripes = Add(QStringLiteral("gtHorizontalStripes, cbRaisedDouble"));
    Stripes->SetTransparent(false);
    Stripes->SetGradient(gtHorizontalStripes);
    Stripes->SetColor(MakeRGB(90, 140, 200));
    Stripes->SetCaptionBevel(cbRaisedDouble);
    TdzLabel* Lowered = Add(QStringLiteral("teLowered, cbFrame, deaktiviert"));
    Lowered->SetTransparent(false);
    Lowered->SetCaptionBevel(cbFrame);
    Lowered->setEnabled(false);
    // Checks just that the picture could be saved; how it looks has to be judged by eye.
    EXPECT_TRUE(SaveScreenshot(Sheet, QStringLiteral("dzLabel")));
}
