/*
 * Paints a stored picture inside a widget. PictureRect works out place and size at each paint, so
 * a resize or a changed option leaves no cached result to renew.
 */
#include "controls/dzImage.h"

#include <QPainter>

namespace kl {

TdzImage::TdzImage(QWidget* Parent) : QWidget(Parent)
{
    resize(105, 105);
}

void TdzImage::SetPicture(const QImage& Value)
{
    FPicture = Value;
    if (FAutoSize && !FPicture.isNull())
        resize(FPicture.size());
    update();
}

void TdzImage::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    if (FAutoSize && !FPicture.isNull())
        resize(FPicture.size());
}

void TdzImage::SetCenter(bool Value)
{
    FCenter = Value;
    update();
}

void TdzImage::SetProportional(bool Value)
{
    FProportional = Value;
    update();
}

QRect TdzImage::PictureRect() const
{
    if (FPicture.isNull())
        return {};
    QSize S = FPicture.size();
    // Only ever shrinks: a 200 x 100 picture in a 105 x 105 control becomes 105 x 52, while one
    // that fits keeps its size.
    if (FProportional && (S.width() > width() || S.height() > height()))
        S.scale(size(), Qt::KeepAspectRatio);
    const int X = FCenter ? (width() - S.width()) / 2 : 0;
    const int Y = FCenter ? (height() - S.height()) / 2 : 0;
    return QRect(QPoint(X, Y), S);
}

void TdzImage::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull())
        return;
    QPainter Canvas(this);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    Canvas.drawImage(PictureRect(), FPicture);
}

} // namespace kl
