/*
 * Paints a panel in layers: a flat, themed or gradient background, then the glyph, then an edge.
 * The setters only store a value and call update() when it really changed; the drawing is left to
 * paintEvent.
 */
#include "controls/dzDialogPanel.h"

#include "base/dzSystemInfo.h"

#include <QPainter>
#include <qdrawutil.h>

namespace kl {

TdzDialogPanel::TdzDialogPanel(QWidget* Parent) : QWidget(Parent)
{
    resize(65, 200);
}

void TdzDialogPanel::SetGradient(TGradientType Value)
{
    if (FGradient == Value)
        return;
    FGradient = Value;
    update();
}

void TdzDialogPanel::SetGradientFactor(double Value)
{
    if (FGradientFactor == Value)
        return;
    FGradientFactor = Value;
    update();
}

void TdzDialogPanel::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    update();
}

void TdzDialogPanel::SetGlyph(const QImage& Value)
{
    const QImage Copy = TransparentCopy(Value);
    // Compared after conversion, because FGlyph holds a converted picture.
    if (Copy == FGlyph)
        return;
    FGlyph = Copy;
    update();
}

void TdzDialogPanel::Loaded()
{
    SetColor(DefaultColor);
}

void TdzDialogPanel::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    // An Exception ends here as a warning instead of leaving a Qt event handler.
    try {
        const QRect R = rect();
        bool Themed = false;
        if (FGradient == gtNone) {
            Canvas.fillRect(R, TColorToQColor(FColor));
        } else if (FGradient == gtTheme && ThemesActive()) {
            if (IsVistaOrLater())
                DrawThemedWindowPart(Canvas, R, twSmallCaptionInactive, this);
            else
                DrawThemedExplorerBar(Canvas, R, this);
            Themed = true;
        } else {
            // Also reached with gtTheme when no theme is active. The second colour is FColor
            // scaled by FGradientFactor.
            DrawGradient(Canvas, R, FGradient, {FColor, ScaledColor(FColor, FGradientFactor)});
        }

        // Centred across the width: at the default 65 pixels, a glyph 48 wide starts at x = 8.
        if (!FGlyph.isNull())
            Canvas.drawImage((width() - FGlyph.width()) / 2, 16, FGlyph);

        if (Themed)
            qDrawShadePanel(&Canvas, R, palette(), false, 1);
        else
            DrawCaptionBevel(Canvas, R, cbRaised);
    } catch (const Exception& E) {
        qWarning("TdzDialogPanel %s: %s", qPrintable(objectName()), E.what());
    }
}

} // namespace kl
