/*
 * Paints small button pictures in code and gathers them in one image list on a form. Each picture
 * routine returns a finished 16 x 16 image, and the constructor adds them in a fixed order, so the
 * order of the Add calls decides a picture's index. DZKLPickerIcons() makes the form on demand and
 * registers its deletion with the application. The global pointer is the shared state: null before
 * the first successful call and again after the clean-up.
 */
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

// Common start of the pictures below: clears the image, whose pixels are undefined until filled,
// and opens the caller's painter on it. P must not be active on entry, and the caller has to end
// it.
QImage NewPicture(QPainter& P, QImage& I)
{
    I.fill(Qt::transparent);
    P.begin(&I);
    P.setRenderHint(QPainter::Antialiasing);
    return I;
}

// The pickers' own pictures, in quiet colours: a picker's button shows what
// it chooses, and a red or signal-coloured mark there would read as an error.
QImage UserPicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter P;
    NewPicture(P, I);
    P.setPen(QPen(QColor(0x3A, 0x5A, 0x80), 1));
    P.setBrush(QColor(0x8F, 0xB0, 0xD8));
    P.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath Body;
    // The shoulders: with both control points at y = 9 the curve peaks at (15 + 27 + 27 + 15) / 8
    // = 10.5, which leaves a gap below the head, whose edge is at 7.5.
    Body.moveTo(2.5, 15);
    Body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15);
    Body.closeSubpath();
    P.drawPath(Body);
    // The painter has to let go of the image before the image is returned.
    P.end();
    return I;
}

QImage ClientPicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter P;
    NewPicture(P, I);
    P.setPen(QPen(QColor(0x55, 0x55, 0x60), 1));
    P.setBrush(QColor(0xC8, 0xCC, 0xD4));
    // A pen of width 1 centred on half coordinates covers whole pixels, so straight edges stay
    // sharp under antialiasing.
    P.drawRect(QRectF(2.5, 4.5, 11, 10));
    P.setBrush(QColor(0x6A, 0x86, 0xA8));
    P.setPen(Qt::NoPen);
    // Nine windows: x starts at 4, 7 and 10, y at 6, 9 and 12. With a size of 2 the last one ends
    // at (12, 14), inside the walls.
    for (int Row = 0; Row < 3; ++Row)
        for (int Col = 0; Col < 3; ++Col)
            P.drawRect(QRectF(4 + Col * 3, 6 + Row * 3, 2, 2));
    P.setPen(QPen(QColor(0x55, 0x55, 0x60), 1));
    P.drawLine(QPointF(5, 4.5), QPointF(8, 1.5));
    P.drawLine(QPointF(8, 1.5), QPointF(11, 4.5));
    P.end();
    return I;
}

QImage ProjectPicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter P;
    NewPicture(P, I);
    P.setPen(QPen(QColor(0x8A, 0x6D, 0x2A), 1));
    P.setBrush(QColor(0xE8, 0xC8, 0x6A));
    QPainterPath Folder;
    Folder.moveTo(1.5, 3.5);
    Folder.lineTo(6, 3.5);
    Folder.lineTo(7.5, 5);
    Folder.lineTo(14.5, 5);
    Folder.lineTo(14.5, 13.5);
    Folder.lineTo(1.5, 13.5);
    Folder.closeSubpath();
    P.drawPath(Folder);
    P.setBrush(QColor(0xF4, 0xDC, 0x8C));
    P.drawRect(QRectF(1.5, 7, 13, 6.5));
    P.end();
    return I;
}

QImage SearchPicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter P;
    NewPicture(P, I);
    P.setPen(QPen(QColor(0x40, 0x48, 0x58), 1.6));
    P.setBrush(QColor(0xE0, 0xEC, 0xF8));
    P.drawEllipse(QRectF(2, 2, 8, 8));
    P.setPen(QPen(QColor(0x40, 0x48, 0x58), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts just outside the lens: the rim lies at about 8.8 on the diagonal (centre
    // 6, radius 4).
    P.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    P.end();
    return I;
}

QImage DatePicture()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter P;
    NewPicture(P, I);
    P.setPen(QPen(QColor(0x50, 0x58, 0x68), 1));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(1.5, 2.5, 13, 12));
    P.setBrush(QColor(0x5A, 0x78, 0xA8));
    P.drawRect(QRectF(1.5, 2.5, 13, 3));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x70, 0x78, 0x88));
    // Two rows of four day marks, x from 3 to 14 and y from 7.5 to 12.5, clear of the header band
    // that ends at 5.5.
    for (int Row = 0; Row < 2; ++Row)
        for (int Col = 0; Col < 4; ++Col)
            P.drawRect(QRectF(3 + Col * 3, 7.5 + Row * 3, 2, 2));
    P.end();
    return I;
}

} // namespace

TfrmDZKLPickerIcons::TfrmDZKLPickerIcons() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmDZKLPickerIcons"));
    ilIcons = new TPngImageList(16, 16, this);
    ilIcons->setObjectName(QStringLiteral("ilIcons"));
    // User 0, client 1, project 2, search 3, date 5, quick entries 6.
    ilIcons->Add(UserPicture());
    ilIcons->Add(ClientPicture());
    ilIcons->Add(ProjectPicture());
    ilIcons->Add(SearchPicture());
    // Index 4 is drawn elsewhere. It has to stay between search and date, or the later indices
    // shift.
    ilIcons->Add(DrawListPicture(QStringLiteral("ilIcons"), 4, 16, 16));
    ilIcons->Add(DatePicture());
    ilIcons->Add(CheckPicture());
    ilIcons->Add(SmallDeletePicture());
}

TfrmDZKLPickerIcons* DZKLPickerIcons()
{
    // A QWidget needs an application object. Without one nothing is made and the result is null,
    // so callers must be ready for that.
    if (!frmDZKLPickerIcons && QCoreApplication::instance()) {
        frmDZKLPickerIcons = new TfrmDZKLPickerIcons;
        // Runs while the application object is being destroyed, since a widget must not outlive
        // it. Resetting the pointer leaves no dangling address behind.
        qAddPostRoutine([] {
            delete frmDZKLPickerIcons;
            frmDZKLPickerIcons = nullptr;
        });
    }
    return frmDZKLPickerIcons;
}

} // namespace kl
