#pragma once
// The coloured strip at the left edge of a dialog, with a PNG symbol near
// its top.

#include "controls/dzLabel.h"

namespace kl {

class TdzDialogPanel : public QWidget {
public:
    // The strip's colour, light blue (red 127, green 161, blue 230).
    static constexpr TColor DefaultColor = 15114623;

    explicit TdzDialogPanel(QWidget* Parent = nullptr);

    TGradientType Gradient() const { return FGradient; }
    void SetGradient(TGradientType Value);
    double GradientFactor() const { return FGradientFactor; }
    void SetGradientFactor(double Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Kept as a transparent copy.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);

    // The end of building the form the panel is on: the colour goes back to
    // DefaultColor, whatever the form set.
    void Loaded();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TGradientType FGradient = gtTheme;
    double FGradientFactor = 0.5;
    TColor FColor = DefaultColor;
    QImage FGlyph;
};

} // namespace kl
