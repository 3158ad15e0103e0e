/*
 * Renders a striped colour panel and a folding header panel and compares single pixels, sizes and
 * caption parts with expected values. The colour panel is probed through Render() after each
 * property change, so later checks build on the properties set before them. The header panel is
 * checked in two ways: CaptionRuns() shows how the caption's markup is split into pieces with font
 * and colour, and grabbed images show that the drawn caption agrees with that.
 */
#include "controls/DZColorPanel.h"
#include "controls/dzKLHeaderPanel.h"

#include "PaintedTestUtil.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

TEST(TdzColorPanel, StripesBevelAndIcon)
{
    TdzColorPanel P;
    P.resize(120, 60);
    // Without a frame the stripes reach the panel's edges, so row 0 and column 0 can be probed.
    P.SetBevel(bvNone);
    // Columns 0 to 79 are striped; column 80 is the first one in the background colour.
    P.SetUsedWidth(80);
    const QRgb A = Rgb(P.HeaderColor1()), B = Rgb(P.HeaderColor2()), Back = Rgb(clBtnFace);
    QImage I = Render(P);
    for (int y = 0; y < 60; ++y) {
        // The pattern repeats every three rows: 0 and 1 in the first colour, 2 in the second, 3
        // and 4 in the first again.
        EXPECT_EQ(I.pixel(10, y), y % 3 == 2 ? B : A) << y;
        EXPECT_EQ(I.pixel(79, y), y % 3 == 2 ? B : A) << y;
        EXPECT_EQ(I.pixel(80, y), Back) << y;
    }
    P.SetSwitchColors(true);
    EXPECT_EQ(Render(P).pixel(10, 0), B);
    P.SetSwitchColors(false);

    // Vertical: columns x, x + 1 in the first colour, x + 2 in the second.
    P.SetOrientation(cpoVertikal);
    I = Render(P);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(I.pixel(x, 30), x % 3 == 2 ? B : A) << x;

    // UsedWidth 0: nothing striped horizontally, the first three columns vertically.
    P.SetUsedWidth(0);
    I = Render(P);
    EXPECT_EQ(I.pixel(0, 30), A);
    EXPECT_EQ(I.pixel(2, 30), B);
    EXPECT_EQ(I.pixel(3, 30), Back);
    P.SetOrientation(cpoHorizontal);
    I = Render(P);
    EXPECT_EQ(CountPixels(I, [&](QRgb C) { return C == A || C == B; }), 0);

    // The lowered frame: grey above and left, white below and right.
    P.SetBevel(bvLowered);
    // UsedWidth is still 0 and the stripes horizontal, so the edge pixels can only come from the
    // frame.
    I = Render(P);
    EXPECT_EQ(I.pixel(0, 30), qRgb(128, 128, 128));
    EXPECT_EQ(I.pixel(119, 30), qRgb(255, 255, 255));
    P.SetBevel(bvRaised);
    EXPECT_EQ(Render(P).pixel(0, 30), qRgb(255, 255, 255));

    // The icon 15 pixels from the top, centred over the whole width.
    QPixmap Red(16, 16);
    Red.fill(Qt::red);
    P.SetUsedWidth(-1);
    P.SetIcon(QIcon(Red), QSize(16, 16));
    I = Render(P);
    // The bounds must be exactly 16 by 16 at x = 52, which also shows that the icon is drawn
    // unscaled.
    EXPECT_EQ(BoundsOf(I, [](QRgb C) { return C == qRgb(255, 0, 0); }), QRect((120 - 16) / 2, 15, 16, 16));
}

TEST(TdzColorPanel, Presets)
{
    TdzColorPanel P;
    EXPECT_EQ(P.ColorPreset(), csCustom);
    EXPECT_EQ(P.HeaderColor1(), MakeRGB(95, 127, 192));
    P.SetColorPreset(csGreen);
    EXPECT_EQ(P.HeaderColor1(), MakeRGB(95, 192, 127));
    EXPECT_EQ(P.HeaderColor2(), MakeRGB(0, 64, 48));
    EXPECT_EQ(P.ColorPreset(), csGreen);
    // A preset sets both colours, but changing one colour by hand drops the panel back to
    // csCustom, even after csGreen.
    P.SetHeaderColor1(clRed);
    EXPECT_EQ(P.ColorPreset(), csCustom);
    P.SetColorPreset(csOrange);
    EXPECT_EQ(P.HeaderColor1(), MakeRGB(223, 128, 0));
    P.resize(300, 60);
    P.SetColorPreset(csBlue1);
    P.SetUsedWidth(200);
    EXPECT_TRUE(SaveScreenshot(P, QStringLiteral("DZColorPanel")));
}

TEST(TdzKLHeaderPanel, PresetsAndFolding)
{
    TdzKLHeaderPanel P;
    P.SetCaption(QStringLiteral("Projekte"));
    EXPECT_TRUE(P.AutoPresets());
    P.resize(220, 160);
    P.show();
    EXPECT_EQ(P.CaptionHeight, 21);
    EXPECT_EQ(P.CaptionFont.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(P.CaptionFontColor, QColor(64, 64, 64));
    EXPECT_EQ(P.CaptionColorTo, QColor(192, 192, 192));  // not Windows 7
    EXPECT_TRUE(P.TextEllipsis);
    // Content belongs into Client(), not into the panel itself; the label is owned by that widget
    // and goes with it.
    auto* Inside = new QLabel(QStringLiteral("Inhalt"), P.Client());
    Inside->move(4, 4);
    EXPECT_TRUE(SaveScreenshot(P, QStringLiteral("dzKLHeaderPanel")));
    QTest::mouseClick(P.MinMaxButtonWidget(), Qt::LeftButton);
    EXPECT_TRUE(P.Collapsed());
    // Folded, the panel is 23 high, two more than CaptionHeight. The second click has to bring
    // back the 160 from before, so the old height must be remembered.
    EXPECT_EQ(P.height(), 23);
    QTest::mouseClick(P.MinMaxButtonWidget(), Qt::LeftButton);
    EXPECT_FALSE(P.Collapsed());
    EXPECT_EQ(P.height(), 160);
    EXPECT_TRUE(P.Client()->isVisible());
}

// The project manager's panels write their captions with <B> markup.
TEST(TdzKLHeaderPanel, CaptionMarkupSwitchesTheFontAndIsNotShown)
{
    struct Case {
        const char* Caption;
        std::vector<std::pair<QString, bool>> Runs;   // text, bold
    };
    // Only known tags are taken out, so "a < b > c" stays as it is, and a pair of tags around
    // nothing gives no run at all. A single "&" vanishes and a doubled one becomes one: "&Projekte
    // &&&&" turns into "Projekte &&".
    const Case Cases[] = {
        {"Projekte", {{"Projekte", false}}},
        {"<B>Projekte</B> - Hans", {{"Projekte", true}, {" - Hans", false}}},
        {"<b>Zeitstempel</b>", {{"Zeitstempel", true}}},
        {"a < b > c", {{"a < b > c", false}}},
        {"<B></B>", {}},
        // Captions come with their "&" doubled; the bar shows one.
        {"<B>Zeitstempel</B> - Weiß && Söhne", {{"Zeitstempel", true}, {" - Weiß & Söhne", false}}},
        {"&Projekte &&&&", {{"Projekte &&", false}}},
    };
    for (const Case& C : Cases) {
        TdzKLHeaderPanel P;
        P.SetCaption(QString::fromUtf8(C.Caption));
        P.show();
        const auto Runs = P.CaptionRuns();
        // The loop below indexes the expected runs by the actual count, so a difference has to
        // stop the test here.
        ASSERT_EQ(Runs.size(), C.Runs.size()) << C.Caption;
        for (size_t I = 0; I < Runs.size(); ++I) {
            EXPECT_EQ(Runs[I].Text, C.Runs[I].first) << C.Caption;
            EXPECT_EQ(Runs[I].Font.bold(), C.Runs[I].second) << C.Caption;
        }
    }
    // Drawn, the marked-up caption is the bold caption without its tags.
    TdzKLHeaderPanel Marked, Bold;
    Marked.SetCaption(QStringLiteral("<B>Projekte</B>"));
    Bold.SetCaption(QStringLiteral("Projekte"));
    for (TdzKLHeaderPanel* P : {&Marked, &Bold}) {
        P->resize(220, 60);
        P->show();
    }
    // CaptionFont is a plain field; grab() paints the widget anew and so picks up the change
    // without another call.
    Bold.CaptionFont.setBold(true);
    const QImage A = Marked.grab().toImage(), B = Bold.grab().toImage();
    EXPECT_EQ(A, B);
    Bold.CaptionFont.setBold(false);
    // Shows that bold and normal type really differ in the picture; otherwise the equality above
    // would prove nothing.
    EXPECT_NE(A, Bold.grab().toImage());
}

// The panes' filters and totals stand behind the caption in small coloured
// type; the tags are never shown.
TEST(TdzKLHeaderPanel, FontMarkupSetsSizeAndColourUpToItsClosingTag)
{
    struct Run {
        const char* Text;
        int PointSize;      // 0: the caption font's
        const char* Color;  // empty: the caption colour
        bool Bold;
    };
    struct Case {
        const char* Caption;
        std::vector<Run> Runs;
    };
    // In the nested row the inner tag changes only the colour and keeps size 7, and its closing
    // tag returns to the outer settings. Size and colour values that cannot be read leave the
    // caption's own in force. A closing tag without an opening one is not shown but still splits
    // the text into two runs.
    const Case Cases[] = {
        {"<B>Zeitstempel</B> - Web <FONT size=\"7\" color=\"#000090\"> [Juni]</FONT>",
         {{"Zeitstempel", 0, "", true}, {" - Web ", 0, "", false}, {" [Juni]", 7, "#000090", false}}},
        {"<font color=\"#FF5050\">rot</font> danach", {{"rot", 0, "#ff5050", false}, {" danach", 0, "", false}}},
        {"<FONT size=\"7\">klein <FONT color=\"#404040\">grau</FONT> klein</FONT>",
         {{"klein ", 7, "", false}, {"grau", 7, "#404040", false}, {" klein", 7, "", false}}},
        {"<FONT size=\"x\" color=\"kein\">gleich</FONT>", {{"gleich", 0, "", false}}},
        {"ohne </FONT>Anfang", {{"ohne ", 0, "", false}, {"Anfang", 0, "", false}}},
    };
    for (const Case& C : Cases) {
        TdzKLHeaderPanel P;
        // Fixed values for font size and colour, so that 0 and the empty string in the table stand
        // for 10 points and black.
        P.CaptionFont.setPointSize(10);
        P.CaptionFontColor = Qt::black;
        P.SetCaption(QString::fromUtf8(C.Caption));
        const auto Runs = P.CaptionRuns();
        ASSERT_EQ(Runs.size(), C.Runs.size()) << C.Caption;
        for (size_t I = 0; I < Runs.size(); ++I) {
            const Run& W = C.Runs[I];
            EXPECT_EQ(Runs[I].Text, QString::fromUtf8(W.Text)) << C.Caption;
            EXPECT_EQ(Runs[I].Font.pointSize(), W.PointSize ? W.PointSize : 10) << C.Caption << " / " << W.Text;
            EXPECT_EQ(Runs[I].Color, *W.Color ? QColor::fromString(QLatin1String(W.Color)) : QColor(Qt::black)) << C.Caption << " / " << W.Text;
            EXPECT_EQ(Runs[I].Font.bold(), W.Bold) << C.Caption << " / " << W.Text;
        }
    }
    // Drawn, the coloured part is in its colour; without the tag nothing is.
    TdzKLHeaderPanel Marked, Plain;
    Marked.SetCaption(QStringLiteral("Web<FONT color=\"#0000FF\"> [Juni]</FONT>"));
    Plain.SetCaption(QStringLiteral("Web [Juni]"));
    for (TdzKLHeaderPanel* P : {&Marked, &Plain}) {
        P->resize(400, 60);
        P->show();
    }
    const QImage M = Marked.grab().toImage();
    int Blue = 0;
    // Rows 0 to 21 cover the caption bar. The colour limits are loose because smoothed letter
    // edges are mixed with the background and seldom pure blue.
    for (int Y = 0; Y < 22; ++Y)
        for (int X = 0; X < M.width(); ++X)
            if (const QColor Px = M.pixelColor(X, Y); Px.blue() > 150 && Px.red() < 90 && Px.green() < 90)
                ++Blue;
    EXPECT_GT(Blue, 10);
    const QImage N = Plain.grab().toImage();
    int PlainBlue = 0;
    for (int Y = 0; Y < 22; ++Y)
        for (int X = 0; X < N.width(); ++X)
            if (const QColor Px = N.pixelColor(X, Y); Px.blue() > 150 && Px.red() < 90 && Px.green() < 90)
                ++PlainBlue;
    EXPECT_EQ(PlainBlue, 0);
}
