/*
 * Paints a panel of fine stripes in two alternating colors, with an optional bevel and icon on
 * top. The setters only store values and request a repaint; paintEvent later reads all the fields
 * together, so several changes in a row can end in one repaint. A preset overwrites both header
 * colors, while setting either color by hand marks the preset as custom.
 */
#include "controls/DZColorPanel.h"

#include <QPainter>

namespace kl {

TdzColorPanel::TdzColorPanel(QWidget* Parent) : QWidget(Parent)
{
    resize(185, 41);
}

void TdzColorPanel::SetHeaderColor1(TColor Value)
{
    FHeaderColor1 = Value;
    FColorPreset = csCustom;
    update();
}

void TdzColorPanel::SetHeaderColor2(TColor Value)
{
    FHeaderColor2 = Value;
    FColorPreset = csCustom;
    update();
}

void TdzColorPanel::SetColorPreset(TdzColorPanelPreset Value)
{
    struct Pair { TColor A, B; };
    // Indexed by the enum value, so the rows must follow the order of TdzColorPanelPreset and
    // cover each of its values. Row 0 repeats the current colors, so value 0 changes neither.
    const Pair Presets[] = {
        {FHeaderColor1, FHeaderColor2},
        {MakeRGB(255, 255, 255), MakeRGB(208, 208, 208)},
        {MakeRGB(208, 208, 208), MakeRGB(255, 255, 255)},
        {MakeRGB(95, 127, 192), MakeRGB(0, 48, 160)},
        {MakeRGB(0, 48, 160), MakeRGB(95, 127, 192)},
        {MakeRGB(95, 192, 127), MakeRGB(0, 64, 48)},
        {MakeRGB(192, 95, 127), MakeRGB(0, 64, 48)},
        {MakeRGB(223, 128, 0), MakeRGB(0, 64, 48)},
    };
    FHeaderColor1 = Presets[Value].A;
    FHeaderColor2 = Presets[Value].B;
    FColorPreset = Value;
    update();
}

void TdzColorPanel::SetSwitchColors(bool Value)
{
    FSwitchColors = Value;
    update();
}

void TdzColorPanel::SetOrientation(TdzColorPanelOrientation Value)
{
    FOrientation = Value;
    update();
}

void TdzColorPanel::SetUsedWidth(int Value)
{
    FUsedWidth = Value;
    update();
}

void TdzColorPanel::SetBevel(TBevelCut Value)
{
    FBevel = Value;
    update();
}

void TdzColorPanel::SetBevelWidth(int Value)
{
    FBevelWidth = Value;
    update();
}

void TdzColorPanel::SetIcon(const QIcon& Value, const QSize& Size)
{
    FIcon = Value;
    FIconSize = Size;
    update();
}

void TdzColorPanel::SetColor(TColor Value)
{
    FColor = Value;
    update();
}

void TdzColorPanel::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), TColorToQColor(FColor));
    // The swap happens only while painting; the stored header colors stay as they were set.
    const QColor A = TColorToQColor(FSwitchColors ? FHeaderColor2 : FHeaderColor1);
    const QColor B = TColorToQColor(FSwitchColors ? FHeaderColor1 : FHeaderColor2);
    // A negative used width stands for the full width of the panel.
    const int W = FUsedWidth < 0 ? width() : FUsedWidth;
    // Lines run from 0 to W with the end point excluded.
    if (FOrientation == cpoHorizontal) {
        if (W > 0)
            for (int y = 0; y <= height(); y += 3) {
                // Each band is three pixels high, two of A and one of B: rows 0 and 1 in A, row 2
                // in B, then again from row 3.
                P.fillRect(0, y, W, 2, A);
                P.fillRect(0, y + 2, W, 1, B);
            }
    } else {
        for (int x = 0; x <= W; x += 3) {
            P.fillRect(x, 0, 2, height(), A);
            P.fillRect(x + 2, 0, 1, height(), B);
        }
    }
    if (FBevel == bvLowered || FBevel == bvRaised) {
        const TColor Grey = MakeRGB(128, 128, 128);
        // A lowered frame is grey at the top left and white at the bottom right; a raised one is
        // the reverse.
        const TColor TopLeft = FBevel == bvLowered ? Grey : clWhite;
        const TColor BottomRight = FBevel == bvLowered ? clWhite : Grey;
        PaintFrame3D(P, rect(), TopLeft, FBevelWidth, BottomRight);
    }
    if (!FIcon.isNull()) {
        const int Over = FUsedWidth == -1 ? width() : FUsedWidth;
        // Centred across the used width, with the top fixed at 15: a width of 185 and a 32 pixel
        // icon give a left edge of 76.
        FIcon.paint(&P, QRect(QPoint((Over - FIconSize.width()) / 2, 15), FIconSize));
    }
}

} // namespace kl
