/*
 * Paints the panel in layers, background, glyph, caption and bevel, each over the one before. The
 * caption routine runs twice, first without a painter to find the caption's height and then with
 * one at the centred position, so both passes need the same flags and the same starting rectangle.
 */
#include "controls/dzPanel.h"

#include <QPainter>

namespace kl {

TdzPanel::TdzPanel(QWidget* Parent) : TdzPaintedControl(Kind::Panel, Parent)
{
    resize(185, 41);
}

void TdzPanel::DoDrawText(QPainter* Canvas, QRect& Rect, int Flags)
{
    QString Text = Caption();
    // An empty caption, or a lone mnemonic mark, is measured with a space added so that there is a
    // character to measure.
    if (!Canvas && (Text.isEmpty() || Text == QLatin1String("&")))
        Text += QLatin1Char(' ');
    if (CaptionBevel() != cbNone)
        Text.prepend(QLatin1Char(' '));
    Flags |= Qt::TextShowMnemonic | Qt::AlignTop;
    if (!Canvas) {
        Rect.setSize(MeasureCaption(CaptionFont(), Rect, Flags, Text));
        return;
    }
    BeginCaption(*Canvas);
    if (isEnabled()) {
        if (Texteffekt() == teShadow || Texteffekt() == teLowered) {
            // The black copy lies one pixel down and right for a shadow, up and left for lowered
            // text. It is drawn first so that the text covers it.
            const int D = Texteffekt() == teShadow ? 1 : -1;
            Canvas->setPen(TColorToQColor(clBlack));
            Canvas->drawText(Rect.translated(D, D), Flags, Text);
        }
        Canvas->setPen(TColorToQColor(FontColor()));
        Canvas->drawText(Rect, Flags, Text);
    } else {
        DrawDisabledCaption(*Canvas, Rect, Flags, Text);
    }
    Canvas->restore();
}

void TdzPanel::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    try {
        PaintBackground(Canvas);

        QRect Rect = rect();
        if (CaptionBevel() != cbNone)
            Rect.adjust(1, 1, -1, -1);
        const int Horizontal = Padding().left() + Padding().right();
        const int Vertical = Padding().top() + Padding().bottom();
        Rect.adjust(Horizontal, Vertical, -Horizontal, -Vertical);

        if (HasGlyph()) {
            const QImage& G = Glyph();
            Canvas.drawImage(Rect.left() + 2, Rect.top() + (Rect.height() - G.height()) / 2, G);
            Rect.setLeft(Rect.left() + G.width() + 4);
        }

        const int Flags = Qt::TextExpandTabs | AlignmentFlag();
        QRect CalcRect = Rect;
        DoDrawText(nullptr, CalcRect, Flags);
        // A panel 41 high whose caption measures 13 from top 0 moves the text down by (41 - 13) /
        // 2 = 14.
        Rect.translate(0, (height() - (CalcRect.top() + CalcRect.height())) / 2);
        DoDrawText(&Canvas, Rect, Flags);

        if (CaptionBevel() != cbNone && !HasBackgroundPicture())
            DrawCaptionBevel(Canvas, rect(), CaptionBevel());
    } catch (const Exception& E) {
        qWarning("TdzPanel %s: %s", qPrintable(objectName()), E.what());
    }
}

} // namespace kl
