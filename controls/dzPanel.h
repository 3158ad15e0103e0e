#pragma once
// A panel that paints itself like the painted label (gradient, themed or
// picture background, bevel, text effect, hover highlight, glow, presets)
// and holds child controls; its caption is always vertically centred.

#include "controls/dzLabel.h"

namespace kl {

class TdzPanel : public TdzPaintedControl {
public:
    explicit TdzPanel(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Draws (Canvas) or measures (nullptr: Rect becomes the caption's extent).
    void DoDrawText(QPainter* Canvas, QRect& Rect, int Flags);
};

} // namespace kl
