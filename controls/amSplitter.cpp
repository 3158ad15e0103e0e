/*
 * Paints the five-dot grip on splitter handles: TSplitter hands out TSplitterHandle objects
 * through createHandle, and their paintEvent stamps one small dot image at the places
 * SplitterDotPositions computes.
 */
#include "controls/amSplitter.h"

#include "base/dzWindowFuncs.h"

#include <QImage>
#include <QPainter>

namespace kl {

// The middle dot sits on the centre and the others follow in steps of 3 pixels. A vertical 6 x 100
// handle has CX 3 and CY 50, so the dots start at x 2 and y 44, 47, 50, 53 and 56.
std::array<QPoint, 5> SplitterDotPositions(const QSize& Size, bool Vertical)
{
    const int CX = Size.width() / 2;
    const int CY = Size.height() / 2;
    std::array<QPoint, 5> Dots;
    for (int i = 0; i < 5; ++i)
        Dots[size_t(i)] = Vertical ? QPoint(CX - 1, CY - 6 + 3 * i) : QPoint(CX - 6 + 3 * i, CY - 1);
    return Dots;
}

TSplitterHandle::TSplitterHandle(Qt::Orientation Orientation, QSplitter* Parent)
    : QSplitterHandle(Orientation, Parent)
{
}

void TSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), palette().color(QPalette::Window));
    // The dot: shadow at its top left, highlight in its other three pixels.
    QImage Dot(2, 2, QImage::Format_RGB32);
    Dot.fill(TColorToQColor(clBtnHighlight));
    Dot.setPixelColor(0, 0, TColorToQColor(clBtnShadow));
    for (const QPoint& P : SplitterDotPositions(size(), orientation() == Qt::Horizontal))
        Canvas.drawImage(P, Dot);
}

TSplitter::TSplitter(QWidget* Parent) : QSplitter(Parent) {}

TSplitter::TSplitter(Qt::Orientation Orientation, QWidget* Parent) : QSplitter(Orientation, Parent) {}

QSplitterHandle* TSplitter::createHandle()
{
    return new TSplitterHandle(orientation(), this);
}

} // namespace kl
