#include "controls/dzDialogPanel.h"
#include "controls/dzPanel.h"

#include "controls/dzResourcePictures.h"
#include "PaintedTestUtil.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

bool PanelIsRed(QRgb C)
{
    return qRed(C) > 150 && qGreen(C) < 80 && qBlue(C) < 80;
}

bool IsDark(QRgb C)
{
    return qRed(C) < 60 && qGreen(C) < 60 && qBlue(C) < 60;
}

QImage PanelSolidImage(int W, int H, QRgb Colour)
{
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(Colour);
    return I;
}

// A white panel with a red caption.
void Prepare(TdzPanel& P, const QSize& Size)
{
    P.SetColor(clWhite);
    P.SetFontColor(clRed);
    P.SetCaption(QStringLiteral("WWW"));
    P.resize(Size);
}

} // namespace

TEST(TdzPanel, CaptionIsAlwaysVerticallyCentred)
{
    for (const int Height : {30, 41, 90}) {
        TdzPanel P;
        Prepare(P, QSize(120, Height));
        const QImage I = Render(P);
        EXPECT_EQ(I.pixel(1, 1), qRgb(255, 255, 255));  // a panel always paints its background
        const QRect Text = BoundsOf(I, PanelIsRed);
        ASSERT_FALSE(Text.isEmpty());
        EXPECT_NEAR((Text.top() + Text.bottom()) / 2.0, Height / 2.0, 3) << "height " << Height;
        EXPECT_NEAR((Text.left() + Text.right()) / 2.0, 60, 3);  // taCenter by default
    }
}

TEST(TdzPanel, GlyphAtTheLeftThenTheCaption)
{
    struct Case {
        TCaptionBevel Bevel;
        QMargins Padding;
        int GlyphLeft;
    };
    // padding shrinks each side by the sum of both sides' values
    const Case Cases[] = {
        {cbNone, {}, 2},
        {cbRaised, {}, 3},
        {cbNone, {3, 0, 2, 0}, 7},
        {cbNone, {0, 1, 0, 1}, 2},
    };
    for (const Case& c : Cases) {
        TdzPanel P;
        Prepare(P, QSize(150, 40));
        P.SetAlignment(taLeftJustify);
        P.SetCaptionBevel(c.Bevel);
        P.SetPadding(c.Padding);
        P.SetGlyph(PanelSolidImage(8, 8, qRgb(0, 255, 0)));
        const QImage I = Render(P);
        const QRect Glyph = BoundsOf(I, [](QRgb C) { return C == qRgb(0, 255, 0); });
        const int Inset = c.Bevel != cbNone ? 1 : 0;
        const int Vertical = c.Padding.top() + c.Padding.bottom();
        const int RectTop = Inset + Vertical;
        const int RectHeight = 40 - 2 * Inset - 2 * Vertical;
        EXPECT_EQ(Glyph, QRect(c.GlyphLeft, RectTop + (RectHeight - 8) / 2, 8, 8)) << "bevel " << c.Bevel;
        const QRect Text = BoundsOf(I, PanelIsRed);
        EXPECT_GE(Text.left(), c.GlyphLeft - 2 + 8 + 4) << "bevel " << c.Bevel;
        EXPECT_LE(Text.left(), c.GlyphLeft - 2 + 8 + 4 + (c.Bevel != cbNone ? 8 : 3));
    }
}

TEST(TdzPanel, TextEffectsDrawTheCaptionInItsColourOverABlackCopy)
{
    struct Case {
        TTexteffekt Effect;
        bool Enabled;
        bool Red;
        bool Black;
    };
    const Case Cases[] = {
        {teNone, true, true, false},
        {teShadow, true, true, true},
        {teLowered, true, true, true},
        {teShadow, false, false, false},
    };
    for (const Case& c : Cases) {
        TdzPanel P;
        Prepare(P, QSize(120, 40));
        QFont F = P.font();
        F.setPixelSize(20);
        P.setFont(F);
        P.SetTexteffekt(c.Effect);
        P.setEnabled(c.Enabled);
        const QImage I = Render(P);
        EXPECT_EQ(CountPixels(I, PanelIsRed) > 0, c.Red) << "effect " << c.Effect;
        EXPECT_EQ(CountPixels(I, IsDark) > 0, c.Black) << "effect " << c.Effect;
        if (!c.Enabled) {
            EXPECT_GT(CountPixels(I, [](QRgb C) { return C == Rgb(clBtnShadow); }), 0);
        }
    }
    // The black copy on its own (caption in white on white) against the
    // caption drawn in black: one pixel down and right for the shadow, up and
    // left for the lowered effect.
    auto BlackBounds = [](TTexteffekt Effect, TColor FontColor) {
        TdzPanel P;
        Prepare(P, QSize(120, 40));
        P.SetFontColor(FontColor);
        P.SetTexteffekt(Effect);
        return BoundsOf(Render(P), [](QRgb C) { return C != qRgb(255, 255, 255); });
    };
    const QRect Caption = BlackBounds(teNone, clBlack);
    ASSERT_FALSE(Caption.isEmpty());
    EXPECT_EQ(BlackBounds(teShadow, clWhite), Caption.translated(1, 1));
    EXPECT_EQ(BlackBounds(teLowered, clWhite), Caption.translated(-1, -1));
}

TEST(TdzPanel, GlowRunsWithoutAGradientToo)
{
    TdzPanel P;
    ASSERT_EQ(P.Gradient(), gtNone);
    P.Glow(25);
    ASSERT_TRUE(P.GlowRunning());
    double Peak = 0;
    QElapsedTimer Clock;
    Clock.start();
    while (P.GlowRunning() && Clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Peak = qMax(Peak, P.GradientFactor());
    }
    EXPECT_FALSE(P.GlowRunning());
    EXPECT_GE(Peak, 1.0);
}

TEST(TdzPanel, BackgroundNameLoadsOnlyThePicture)
{
    TdzPanel P;
    P.SetFontColor(clRed);
    P.SetBackgroundResourcename(QStringLiteral("pngTheme5"));
    EXPECT_EQ(P.FontColor(), clRed);
    QImage Theme;
    FindPngResource(QStringLiteral("pngTheme5"), Theme);
    EXPECT_EQ(P.BackgroundImage(), Theme);
    P.SetBackgroundResourcename(QString());
    EXPECT_EQ(P.FontColor(), clRed);
}

TEST(TdzPanel, Screenshot)
{
    QWidget Sheet;
    Sheet.resize(420, 190);
    auto* Header = new TdzPanel(&Sheet);
    Header->setGeometry(6, 6, 408, 40);
    Header->SetPreset(lpHeader3);
    Header->SetCaption(QStringLiteral("lpHeader3 mit Symbol"));
    QImage Symbol;
    FindPngResource(QStringLiteral("PNGHINT_S"), Symbol);
    Header->SetGlyph(Symbol);
    auto* Themed = new TdzPanel(&Sheet);
    Themed->setGeometry(6, 52, 408, 40);
    Themed->SetGradient(gtTheme);
    Themed->SetGradientTheme(twCaptionActive);
    Themed->SetFontColor(clWhite);
    Themed->SetTexteffekt(teShadow);
    Themed->SetCaption(QStringLiteral("twCaptionActive, teShadow"));
    auto* Group = new TdzPanel(&Sheet);
    Group->setGeometry(6, 98, 408, 40);
    Group->SetGradient(gtTheme);
    Group->SetBackgroundResourcename(QStringLiteral("pngTheme8"));
    Group->SetFontColor(clWhite);
    Group->SetAlignment(taLeftJustify);
    Group->SetPadding(QMargins(4, 0, 4, 0));
    Group->SetCaption(QStringLiteral("pngTheme8 mit Knopf"));
    auto* Button = new QPushButton(QStringLiteral("Start"), Group);
    Button->setGeometry(320, 8, 80, 24);
    auto* Stripes = new TdzPanel(&Sheet);
    Stripes->setGeometry(6, 144, 408, 40);
    Stripes->SetGradient(gtVerticalStripes);
    Stripes->SetColor(MakeRGB(230, 200, 120));
    Stripes->SetCaptionBevel(cbLoweredDouble);
    Stripes->SetTexteffekt(teLowered);
    Stripes->SetCaption(QStringLiteral("gtVerticalStripes, cbLoweredDouble, teLowered"));
    EXPECT_TRUE(SaveScreenshot(Sheet, QStringLiteral("dzPanel")));
}

// ============================================================ TdzDialogPanel

TEST(TdzDialogPanel, LoadingForcesTheLightBlueBack)
{
    ScopedStyle Classic(QStringLiteral("Windows"));
    TdzDialogPanel P;
    EXPECT_EQ(P.size(), QSize(65, 200));
    EXPECT_EQ(P.Gradient(), gtTheme);
    EXPECT_EQ(P.GradientFactor(), 0.5);
    P.SetColor(clRed);
    P.Loaded();
    EXPECT_EQ(P.Color(), TColor(15114623));
    P.resize(55, 100);
    // without visual styles the theme falls back to a vertical gradient
    const QImage I = Render(P);
    const std::vector<TColor> Lines =
        GradientLineColors(100, gtVertical, {15114623, ScaleColorBrightness(15114623, 0.5)});
    EXPECT_EQ(I.pixel(20, 1), Rgb(Lines[1]));
    EXPECT_NEAR(qRed(I.pixel(20, 1)), 127, 2);
    EXPECT_NEAR(qGreen(I.pixel(20, 1)), 161, 2);
    EXPECT_NEAR(qBlue(I.pixel(20, 1)), 230, 2);
    EXPECT_EQ(I.pixel(20, 98), Rgb(Lines[98]));
    // the plain raised outer edge
    EXPECT_EQ(I.pixel(0, 0), Rgb(cl3DLight));
    EXPECT_EQ(I.pixel(54, 99), Rgb(cl3DDkShadow));
}

TEST(TdzDialogPanel, GlyphCentredSixteenPixelsBelowTheTop)
{
    TdzDialogPanel P;
    P.SetGradient(gtNone);
    P.resize(55, 120);
    P.SetGlyph(PanelSolidImage(20, 10, qRgb(0, 255, 0)));
    EXPECT_EQ(BoundsOf(Render(P), [](QRgb C) { return C == qRgb(0, 255, 0); }), QRect(17, 16, 20, 10));
}

TEST(TdzDialogPanel, Screenshot)
{
    QWidget Sheet;
    Sheet.resize(130, 200);
    auto* Themed = new TdzDialogPanel(&Sheet);
    Themed->setGeometry(0, 0, 55, 200);
    QImage Symbol;
    FindPngResource(QStringLiteral("PNGINFO"), Symbol);
    Themed->SetGlyph(Symbol);
    auto* Gradient = new TdzDialogPanel(&Sheet);
    Gradient->setGeometry(65, 0, 55, 200);
    Gradient->SetGradient(gtVertical);
    Gradient->SetGradientFactor(0.8);
    Gradient->SetGlyph(Symbol);
    EXPECT_TRUE(SaveScreenshot(Sheet, QStringLiteral("dzDialogPanel")));
}
