#include "controls/FormDZKLPickerIcons.h"

#include "controls/FormKLIcons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace kl {

TfrmDZKLPickerIcons* frmDZKLPickerIcons = nullptr;

namespace {

QImage CheckPicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0x2E, 0x8B, 0x2E), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath Path;
    Path.moveTo(3, 8.5);
    Path.lineTo(6.5, 12);
    Path.lineTo(13, 4);
    P.drawPath(Path);
    return I;
}

QImage SmallDeletePicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1.8, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    P.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return I;
}

} // namespace

TfrmDZKLPickerIcons::TfrmDZKLPickerIcons() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmDZKLPickerIcons"));
    ilIcons = new TPngImageList(16, 16, this);
    ilIcons->setObjectName(QStringLiteral("ilIcons"));
    for (int i = 0; i < 6; ++i)
        ilIcons->Add(DrawListPicture(QStringLiteral("ilIcons"), i, 16, 16));
    ilIcons->Add(CheckPicture());
    ilIcons->Add(SmallDeletePicture());
}

TfrmDZKLPickerIcons* DZKLPickerIcons()
{
    if (!frmDZKLPickerIcons && QCoreApplication::instance()) {
        frmDZKLPickerIcons = new TfrmDZKLPickerIcons;
        qAddPostRoutine([] {
            delete frmDZKLPickerIcons;
            frmDZKLPickerIcons = nullptr;
        });
    }
    return frmDZKLPickerIcons;
}

} // namespace kl
