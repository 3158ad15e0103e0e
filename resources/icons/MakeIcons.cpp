// Draws the program's dialog icons into the folder given (resources/icons),
// one 48x48 PNG per name. The PNGs are committed; run this after changing a
// picture:
//
//   cmake --build build --target kl_make_icons && build/resources/kl_make_icons resources/icons

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Paints each entry of the Icons table on its own transparent square of this size and saves it as
// a PNG. main walks the table and gives each drawing function a fresh painter, so pen and brush
// settings can't leak from one icon to the next. The functions use fixed pixel coordinates and
// layer their shapes back to front. Several build on shared parts: Database, Person and Disc for
// the main figure, with Badge added last on top. Changing the size alone would therefore not scale
// the pictures.
constexpr int Size = 48;

// A factor of 160 divides the brightness by 1.6, which gives an outline in the body's own hue.
QColor Dark(const QColor& C) { return C.darker(160); }

// A database: a cylinder of three discs.
void Database(QPainter& P, const QRectF& R, const QColor& Body)
{
    // Height of the full ellipse seen as a disc's face. For the 38 pixel high cylinders drawn
    // below it is 8.36.
    const qreal Lid = R.height() * 0.22;
    // Runs from left to right, light to dark, which makes the flat side look round.
    QLinearGradient G(R.topLeft(), R.topRight());
    G.setColorAt(0, Body.lighter(130));
    G.setColorAt(0.45, Body);
    G.setColorAt(1, Body.darker(150));
    QPainterPath Side;
    // Starts half a lid below the top, where the lid's ellipse is widest, so side and lid meet
    // without a step.
    Side.moveTo(R.left(), R.top() + Lid / 2);
    Side.lineTo(R.left(), R.bottom() - Lid / 2);
    // Path angles are whole degrees counted counterclockwise, so 180 plus 180 runs from the left
    // edge through the bottom to the right edge.
    Side.arcTo(QRectF(R.left(), R.bottom() - Lid, R.width(), Lid), 180, 180);
    Side.lineTo(R.right(), R.top() + Lid / 2);
    Side.closeSubpath();
    P.setPen(QPen(Dark(Body), 1.5));
    P.setBrush(G);
    P.drawPath(Side);
    // The rings between the discs.
    P.setBrush(Qt::NoBrush);
    // For a rectangle with top 4 and height 38 the ring ellipses start at 13.88 and 23.76. Only
    // their lower, front halves are drawn; drawArc counts in sixteenths of a degree, hence the
    // factor 16.
    for (const qreal F : {1.0 / 3, 2.0 / 3}) {
        const qreal Y = R.top() + (R.height() - Lid) * F;
        P.drawArc(QRectF(R.left(), Y, R.width(), Lid), 180 * 16, 180 * 16);
    }
    // The lid is painted last so that it covers the straight upper edge left by closing the side's
    // path.
    P.setBrush(Body.lighter(150));
    P.drawEllipse(QRectF(R.left(), R.top(), R.width(), Lid));
}

// A round badge in the lower right corner.
void Badge(QPainter& P, const QColor& Colour, const std::function<void(QPainter&, const QRectF&)>& Sign)
{
    // The disc reaches to 47, and half of the 2 pixel ring brings it to 48, exactly the icon's
    // edge. A larger disc or thicker ring would be cut off.
    const QRectF R(25, 25, 22, 22);
    QRadialGradient G(R.center() - QPointF(4, 4), 16);
    G.setColorAt(0, Colour.lighter(140));
    G.setColorAt(1, Colour);
    // The white ring sets the badge apart from the picture beneath it.
    P.setPen(QPen(Qt::white, 2));
    P.setBrush(G);
    P.drawEllipse(R);
    // The sign is drawn over the disc while the ring's pen and the gradient brush are still set,
    // so each Sign function has to choose its own.
    Sign(P, R);
}

void Printer(QPainter& P)
{
    // A printer: a sheet in the feed, the grey body, a printed sheet in front.
    P.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    P.setBrush(Qt::white);
    // The sheet ends at 20 while the body begins at 16, so the body hides its lower 4 pixels and
    // the paper seems to stick in the feed.
    P.drawRect(QRectF(13, 4, 22, 16));
    QLinearGradient G(0, 16, 0, 36);
    G.setColorAt(0, QColor(0xD0, 0xD4, 0xD8));
    G.setColorAt(1, QColor(0x78, 0x80, 0x88));
    P.setPen(QPen(QColor(0x48, 0x50, 0x58), 1.5));
    P.setBrush(G);
    P.drawRoundedRect(QRectF(4, 16, 40, 20), 3, 3);
    P.setBrush(QColor(0x40, 0xC0, 0x40));
    P.setPen(Qt::NoPen);
    P.drawEllipse(QRectF(36, 20, 4, 4));
    P.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    P.setBrush(Qt::white);
    // Painted after the body and reaching 8 pixels below it, so the sheet appears to come out at
    // the front.
    P.drawRect(QRectF(12, 28, 24, 16));
    P.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    for (const qreal Y : {33.0, 37.0, 41.0}) P.drawLine(QPointF(15, Y), QPointF(33, Y));
}

void Save(QPainter& P)
{
    // A floppy disk: body, metal shutter above, white label below.
    const QColor Body(0x2F, 0x5F, 0xA8);
    QPainterPath Disk;
    Disk.moveTo(5, 7);
    Disk.lineTo(37, 7);
    // Cuts the upper right corner at an angle; the two lower corners are rounded by the quadTo
    // calls.
    Disk.lineTo(43, 13);
    Disk.lineTo(43, 41);
    Disk.quadTo(43, 43, 41, 43);
    Disk.lineTo(7, 43);
    Disk.quadTo(5, 43, 5, 41);
    Disk.closeSubpath();
    QLinearGradient G(0, 7, 0, 43);
    G.setColorAt(0, Body.lighter(125));
    G.setColorAt(1, Body.darker(115));
    P.setPen(QPen(Dark(Body), 1.5));
    P.setBrush(G);
    P.drawPath(Disk);
    P.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    P.setBrush(QColor(0xD8, 0xDC, 0xE0));
    P.drawRect(QRectF(13, 8, 20, 12));
    P.setBrush(Body.darker(120));
    // The dark opening in the shutter, so it must follow the shutter's rectangle.
    P.drawRect(QRectF(26, 10, 5, 8));
    P.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    P.setBrush(Qt::white);
    P.drawRoundedRect(QRectF(10, 25, 28, 16), 1.5, 1.5);
    P.setPen(QPen(QColor(0x9A, 0xB4, 0xD8), 1.5));
    for (const qreal Y : {30.0, 34.0, 38.0})
        P.drawLine(QPointF(13, Y), QPointF(35, Y));
}

void Question(QPainter& P)
{
    const QRectF R(3, 3, 42, 42);
    // The gradient's centre lies up and left of the disc's centre at 24, 24, which gives a
    // highlight on that side.
    QRadialGradient G(QPointF(18, 16), 32);
    G.setColorAt(0, QColor(0x6A, 0xA8, 0xF0));
    G.setColorAt(1, QColor(0x1C, 0x5C, 0xB8));
    P.setPen(QPen(QColor(0x12, 0x3F, 0x80), 1.5));
    P.setBrush(G);
    P.drawEllipse(R);
    // The question mark: a hook and a dot.
    QPainterPath Hook;
    // The first curve arches from left to right, the second leads back to the middle and ends at
    // 29. With half the pen's width the stroke reaches 31.5, and the dot begins at 32.8, which
    // leaves a narrow gap.
    Hook.moveTo(17.5, 18.5);
    Hook.cubicTo(17.5, 11.5, 30.5, 11.5, 30.5, 18.5);
    Hook.cubicTo(30.5, 23.5, 24, 23.5, 24, 29);
    P.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath would also fill an open path, so the brush is switched off to leave just the
    // stroke.
    P.setBrush(Qt::NoBrush);
    P.drawPath(Hook);
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(24, 36), 3.2, 3.2);
}

void Shield(QPainter& P)
{
    QPainterPath S;
    S.moveTo(24, 3);
    // The right side runs down to the tip and the left side mirrors it around x = 24: 42 matches
    // 6, 36 matches 12 and 31 matches 17. Move points in pairs to keep the shield even.
    S.cubicTo(31, 7, 36, 8, 42, 8);
    S.cubicTo(42, 26, 36, 37, 24, 45);
    S.cubicTo(12, 37, 6, 26, 6, 8);
    S.cubicTo(12, 8, 17, 7, 24, 3);
    S.closeSubpath();
    P.setPen(Qt::NoPen);
    // Four fields: blue and yellow crosswise.
    P.save();
    // The clip lets the four fields be plain rectangles that take on the shield's shape.
    P.setClipPath(S);
    P.fillRect(QRectF(0, 0, 24, 24), QColor(0x25, 0x62, 0xC4));
    P.fillRect(QRectF(24, 0, 24, 24), QColor(0xF2, 0xC2, 0x1B));
    P.fillRect(QRectF(0, 24, 24, 24), QColor(0xF2, 0xC2, 0x1B));
    P.fillRect(QRectF(24, 24, 24, 24), QColor(0x25, 0x62, 0xC4));
    // A translucent white in the upper left fades into a translucent black in the lower right,
    // shading all four fields at once.
    QLinearGradient Shine(0, 0, 48, 48);
    Shine.setColorAt(0, QColor(255, 255, 255, 90));
    Shine.setColorAt(1, QColor(0, 0, 0, 40));
    P.fillRect(QRectF(0, 0, 48, 48), Shine);
    // Drops the clip before the outline is drawn; otherwise the outer half of its 2 pixel pen
    // would be cut away.
    P.restore();
    P.setPen(QPen(QColor(0x3A, 0x3A, 0x3A), 2));
    P.setBrush(Qt::NoBrush);
    P.drawPath(S);
}

void DBPatch(QPainter& P)
{
    // The cylinder keeps to the left and top, which leaves room for the badge in the lower right.
    Database(P, QRectF(5, 4, 30, 38), QColor(0x7A, 0x8C, 0xA0));
    // An arrow up: the database is brought to a newer level.
    Badge(P, QColor(0x2E, 0x9E, 0x3E), [](QPainter& P, const QRectF& R) {
        const QPointF C = R.center();
        QPainterPath A;
        // With the badge's centre at 36, 36 the tip is at y = 29 and the shaft ends at 43. The
        // head is 13 pixels wide, the shaft 5.
        A.moveTo(C.x(), C.y() - 7);
        A.lineTo(C.x() + 6.5, C.y());
        A.lineTo(C.x() + 2.5, C.y());
        A.lineTo(C.x() + 2.5, C.y() + 7);
        A.lineTo(C.x() - 2.5, C.y() + 7);
        A.lineTo(C.x() - 2.5, C.y());
        A.lineTo(C.x() - 6.5, C.y());
        A.closeSubpath();
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::white);
        P.drawPath(A);
    });
}

void DBConnect(QPainter& P)
{
    Database(P, QRectF(5, 4, 30, 38), QColor(0x7A, 0x8C, 0xA0));
    // Two links of a chain.
    Badge(P, QColor(0x1F, 0x6F, 0xC8), [](QPainter& P, const QRectF& R) {
        const QPointF C = R.center();
        P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        P.setBrush(Qt::NoBrush);
        P.save();
        P.translate(C);
        // Angles passed to rotate turn clockwise on screen, so -45 makes the chain rise to the
        // right. Rotating after translating turns it around the badge's centre.
        P.rotate(-45);
        // The links span -8.5 to 1.5 and -1.5 to 8.5, so they overlap by 3 pixels in the middle
        // and look joined.
        P.drawRoundedRect(QRectF(-8.5, -3, 10, 6), 3, 3);
        P.drawRoundedRect(QRectF(-1.5, -3, 10, 6), 3, 3);
        P.restore();
    });
}

void Language(QPainter& P)
{
    // A globe: meridians and parallels on a blue sphere.
    const QRectF R(4, 4, 40, 40);
    QRadialGradient G(QPointF(17, 15), 34);
    G.setColorAt(0, QColor(0x8C, 0xC8, 0xF5));
    G.setColorAt(1, QColor(0x1E, 0x6A, 0xB8));
    P.setPen(QPen(QColor(0x15, 0x4A, 0x85), 1.5));
    P.setBrush(G);
    P.drawEllipse(R);
    P.setPen(QPen(QColor(255, 255, 255, 200), 1.4));
    P.setBrush(Qt::NoBrush);
    // One ellipse supplies two meridians, its left and right halves; the straight line below is
    // the middle one.
    P.drawEllipse(QRectF(16, 4, 16, 40));
    P.drawLine(QPointF(24, 4), QPointF(24, 44));
    P.drawLine(QPointF(4, 24), QPointF(44, 24));
    // The upper arc sags to y = 20 and the lower one rises to y = 28, each stopping 4 pixels short
    // of the equator at 24.
    P.drawArc(QRectF(7, 6, 34, 14), 200 * 16, 140 * 16);
    P.drawArc(QRectF(7, 28, 34, 14), 20 * 16, 140 * 16);
}

void Keys(QPainter& P)
{
    // Two keys crossing: a golden one over a silver one.
    const auto Key = [&P](const QColor& Metal, qreal Angle) {
        // The key is laid out along the x axis around the origin, then moved to the icon's centre
        // and turned. save and restore keep the second key from inheriting the first one's turn.
        P.save();
        P.translate(24, 24);
        P.rotate(Angle);
        P.setPen(QPen(Dark(Metal), 1.5));
        QLinearGradient G(0, -6, 0, 6);
        G.setColorAt(0, Metal.lighter(140));
        G.setColorAt(1, Metal);
        P.setBrush(G);
        QPainterPath K;
        K.addEllipse(QRectF(-20, -8, 16, 16));
        K.addRect(QRectF(-5, -2.5, 25, 5));
        K.addRect(QRectF(12, 2, 3, 5));
        K.addRect(QRectF(17, 2, 3, 7));
        // simplified merges the overlapping pieces into one outline. Without it the inner edges
        // would be stroked, and the default odd-even rule would leave the overlaps unfilled.
        P.drawPath(K.simplified());
        P.setBrush(Qt::white);
        P.drawEllipse(QRectF(-16, -3, 6, 6));
        P.restore();
    };
    // The order decides which key lies on top. At 135 degrees the bit points to the lower left, at
    // 45 degrees to the lower right.
    Key(QColor(0xA8, 0xB0, 0xB8), 135);
    Key(QColor(0xD8, 0xA8, 0x20), 45);
}

void UserInfo(QPainter& P)
{
    // A person, with an "i" badge.
    QRadialGradient G(QPointF(18, 10), 26);
    G.setColorAt(0, QColor(0x9C, 0xC4, 0xEC));
    G.setColorAt(1, QColor(0x2E, 0x64, 0xA8));
    P.setPen(QPen(QColor(0x1E, 0x46, 0x7A), 1.5));
    P.setBrush(G);
    P.drawEllipse(QRectF(12, 3, 18, 18));
    QPainterPath Body;
    Body.moveTo(4, 44);
    // The two curves meet at 21, 23 with level tangents, so the shoulders have no kink at the
    // neck. The head ends at 21, which leaves a 2 pixel gap.
    Body.cubicTo(4, 30, 12, 23, 21, 23);
    Body.cubicTo(30, 23, 38, 30, 38, 44);
    Body.closeSubpath();
    P.drawPath(Body);
    Badge(P, QColor(0x1F, 0x6F, 0xC8), [](QPainter& P, const QRectF& R) {
        const QPointF C = R.center();
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::white);
        // Around the centre at 36 the dot covers y from 28 to 31.6 and the stem from 33.5 to 43.5.
        P.drawEllipse(QRectF(C.x() - 1.8, C.y() - 8, 3.6, 3.6));
        P.drawRoundedRect(QRectF(C.x() - 1.8, C.y() - 2.5, 3.6, 10), 1, 1);
    });
}

// A person in Colour (head and shoulders), the figure of the user icons.
void Person(QPainter& P, const QColor& Colour)
{
    // The gradient is fixed in icon coordinates and shared by head and body, so the light falls
    // across both as one figure.
    QRadialGradient G(QPointF(18, 10), 26);
    G.setColorAt(0, Colour.lighter(160));
    G.setColorAt(1, Colour);
    P.setPen(QPen(Colour.darker(140), 1.5));
    P.setBrush(G);
    P.drawEllipse(QRectF(12, 3, 18, 18));
    QPainterPath Body;
    Body.moveTo(4, 44);
    Body.cubicTo(4, 30, 12, 23, 21, 23);
    Body.cubicTo(30, 23, 38, 30, 38, 44);
    Body.closeSubpath();
    P.drawPath(Body);
}

// Has the signature Badge expects for its Sign, so it is passed by name. With no pen the two
// crossing bars merge into a single shape.
void PlusSign(QPainter& P, const QRectF& R)
{
    const QPointF C = R.center();
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawRect(QRectF(C.x() - 6, C.y() - 1.8, 12, 3.6));
    P.drawRect(QRectF(C.x() - 1.8, C.y() - 6, 3.6, 12));
}

void UserAdd(QPainter& P)
{
    Person(P, QColor(0x2E, 0x64, 0xA8));
    Badge(P, QColor(0x2E, 0x9A, 0x3C), PlusSign);
}

void User(QPainter& P) { Person(P, QColor(0x2E, 0x64, 0xA8)); }

void Woman(QPainter& P)
{
    // Long hair behind the head, then the person.
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x7A, 0x4A, 0x22));
    // The hair spans x from 9 to 33 and the head only 12 to 30, so 3 pixels stay visible on each
    // side once Person is painted over it.
    P.drawRoundedRect(QRectF(9, 2, 24, 26), 10, 10);
    Person(P, QColor(0xC8, 0x4E, 0x8C));
}

// A disc of Colour filling the icon.
void Disc(QPainter& P, const QColor& Colour)
{
    QRadialGradient G(QPointF(18, 16), 32);
    G.setColorAt(0, Colour.lighter(150));
    G.setColorAt(1, Colour);
    P.setPen(QPen(Colour.darker(150), 1.5));
    P.setBrush(G);
    P.drawEllipse(QRectF(3, 3, 42, 42));
}

void OK(QPainter& P)
{
    Disc(P, QColor(0x2E, 0x9A, 0x3C));
    QPainterPath Tick;
    Tick.moveTo(13, 25);
    Tick.lineTo(21, 33);
    Tick.lineTo(35, 15);
    P.setPen(QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the open tick would be filled as a triangle with the disc's gradient.
    P.setBrush(Qt::NoBrush);
    P.drawPath(Tick);
}

void Information(QPainter& P)
{
    Disc(P, QColor(0x1C, 0x5C, 0xB8));
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(24, 13.5), 3.6, 3.6);
    P.drawRoundedRect(QRectF(20.5, 20, 7, 17), 2, 2);
}

void Stop(QPainter& P)
{
    QPolygonF Octagon;
    for (int I = 0; I < 8; ++I) {
        // The offset of 22.5 degrees puts flat edges at top, bottom and sides; starting at 0 would
        // stand the octagon on a corner. The first corner lands at about 43.4, 32.0.
        const double A = (22.5 + 45 * I) * 3.14159265358979 / 180;
        Octagon << QPointF(24 + 21 * std::cos(A), 24 + 21 * std::sin(A));
    }
    P.setPen(QPen(QColor(0x80, 0x10, 0x10), 1.5));
    P.setBrush(QColor(0xD0, 0x22, 0x22));
    P.drawPolygon(Octagon);
    P.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(14, 24), QPointF(34, 24));
}

void ProjectNew(QPainter& P)
{
    // A folder, with a "+" badge.
    P.setPen(QPen(QColor(0x9A, 0x6A, 0x10), 1.5));
    P.setBrush(QColor(0xE8, 0xB0, 0x3A));
    // The folder's tab starts at y = 8 and the front at 13, so just the tab's upper strip remains
    // visible.
    P.drawRoundedRect(QRectF(3, 8, 18, 8), 2, 2);
    QLinearGradient G(0, 12, 0, 42);
    G.setColorAt(0, QColor(0xF8, 0xD0, 0x68));
    G.setColorAt(1, QColor(0xE0, 0xA0, 0x28));
    P.setBrush(G);
    P.drawRoundedRect(QRectF(3, 13, 40, 28), 3, 3);
    Badge(P, QColor(0x2E, 0x9A, 0x3C), PlusSign);
}

void Warning(QPainter& P)
{
    // A yellow warning triangle with an exclamation mark.
    QPainterPath T;
    T.moveTo(24, 5);
    T.lineTo(44, 41);
    T.lineTo(4, 41);
    T.closeSubpath();
    QLinearGradient G(0, 5, 0, 41);
    G.setColorAt(0, QColor(0xFF, 0xE0, 0x5A));
    G.setColorAt(1, QColor(0xF2, 0xB1, 0x1B));
    // The round join softens the triangle's three corners, which a mitred pen would draw out to
    // sharp points.
    P.setPen(QPen(QColor(0xA8, 0x72, 0x00), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(G);
    P.drawPath(T);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x33, 0x2A, 0x10));
    // The bar ends at 30 and the dot starts at 32.5, which keeps the two apart.
    P.drawRoundedRect(QRectF(22, 16, 4, 14), 1.5, 1.5);
    P.drawEllipse(QRectF(21.8, 32.5, 4.4, 4.4));
}

void Delete(QPainter& P)
{
    // A red disc with a white cross.
    QRadialGradient G(QPointF(19, 17), 26);
    G.setColorAt(0, QColor(0xF0, 0x60, 0x55));
    G.setColorAt(1, QColor(0xB8, 0x1E, 0x1E));
    P.setPen(QPen(QColor(0x80, 0x10, 0x10), 1.5));
    P.setBrush(G);
    P.drawEllipse(QRectF(5, 5, 38, 38));
    P.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(17, 17), QPointF(31, 31));
    P.drawLine(QPointF(31, 17), QPointF(17, 31));
}

// A clock face at ten past ten.
void Clock(QPainter& P)
{
    QRadialGradient G(QPointF(20, 18), 26);
    G.setColorAt(0, Qt::white);
    G.setColorAt(1, QColor(0xD8, 0xE2, 0xEE));
    P.setPen(QPen(QColor(0x2A, 0x4D, 0x7A), 3));
    P.setBrush(G);
    P.drawEllipse(QRectF(5, 5, 38, 38));
    P.setPen(QPen(QColor(0x2A, 0x4D, 0x7A), 2, Qt::SolidLine, Qt::RoundCap));
    for (int I = 0; I < 12; ++I) {
        // Counts clockwise from twelve, hence sine for x and minus cosine for y, as y grows
        // downwards. I = 3 gives the mark from 39, 24 to 41, 24.
        const double A = I * M_PI / 6;
        P.drawLine(QPointF(24 + 15 * std::sin(A), 24 - 15 * std::cos(A)),
                   QPointF(24 + 17 * std::sin(A), 24 - 17 * std::cos(A)));
    }
    P.setPen(QPen(QColor(0x20, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
    // The hour hand comes first and is about 9.4 pixels long; the minute hand is about 14.2.
    P.drawLine(QPointF(24, 24), QPointF(16, 19));
    P.drawLine(QPointF(24, 24), QPointF(33, 13));
}

// Two sheets of paper, the front one offset down and right.
void Copy(QPainter& P)
{
    P.setPen(QPen(QColor(0x4A, 0x5A, 0x70), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(QColor(0xE6, 0xEC, 0xF4));
    P.drawRoundedRect(QRectF(7, 5, 24, 30), 2, 2);
    P.setBrush(Qt::white);
    // The front sheet is filled and drawn second, so it hides the part of the back one it
    // overlaps.
    P.drawRoundedRect(QRectF(17, 13, 24, 30), 2, 2);
    P.setPen(QPen(QColor(0x8A, 0x9A, 0xB0), 2, Qt::SolidLine, Qt::RoundCap));
    for (int Y = 21; Y <= 35; Y += 7)
        P.drawLine(QPointF(22, Y), QPointF(36, Y));
}

// Two arrows chasing each other round a circle: data going both ways.
// A closed envelope.
void Email(QPainter& P)
{
    QLinearGradient G(0, 10, 0, 40);
    G.setColorAt(0, Qt::white);
    G.setColorAt(1, QColor(0xDC, 0xE4, 0xEE));
    P.setPen(QPen(QColor(0x2A, 0x4D, 0x7A), 2));
    P.setBrush(G);
    P.drawRoundedRect(QRectF(5, 11, 38, 26), 3, 3);
    P.setBrush(Qt::NoBrush);
    // The flap is an open line from one upper corner to the middle and back up; a polygon would
    // add a stroke along the top.
    P.drawPolyline(QPolygonF{QPointF(6, 13), QPointF(24, 27), QPointF(42, 13)});
}

// A grey disc with a white bar: switched off.
void Deactivate(QPainter& P)
{
    P.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    P.setBrush(QColor(0x90, 0x90, 0x90));
    P.drawEllipse(QRectF(5, 5, 38, 38));
    P.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(15, 24), QPointF(33, 24));
}

// A green disc with a white arrow pointing down: a new version to install.
void Update(QPainter& P)
{
    P.setPen(QPen(QColor(0x2A, 0x7A, 0x3A), 1.5));
    P.setBrush(QColor(0x3A, 0x9A, 0x4A));
    P.drawEllipse(QRectF(5, 5, 38, 38));
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    // Clockwise from the shaft's upper left corner: the shaft is 8 pixels wide, the head 20, and
    // drawPolygon closes the shape.
    const QPointF Arrow[7] = {{20, 12}, {28, 12}, {28, 24}, {34, 24}, {24, 35}, {14, 24}, {20, 24}};
    P.drawPolygon(Arrow, 7);
}

void Sync(QPainter& P)
{
    const QColor Blue(0x2A, 0x6D, 0xB8), Green(0x3A, 0x9A, 0x4A);
    for (int Half = 0; Half < 2; ++Half) {
        const QColor C = Half == 0 ? Blue : Green;
        // A flat cap ends the arc exactly at its angle; a square or round one would run on under
        // the arrow head.
        P.setPen(QPen(C, 5, Qt::SolidLine, Qt::FlatCap));
        P.setBrush(Qt::NoBrush);
        // The arcs cover 30 to 160 and 210 to 340 degrees, leaving two gaps of 50 degrees for the
        // heads.
        const int Start = Half == 0 ? 30 : 210;
        P.drawArc(QRectF(9, 9, 30, 30), Start * 16, 130 * 16);
        // The arrow head at the arc's end.
        const double A = (Start + 130) * M_PI / 180;
        // Angles count counterclockwise while y grows downwards, so the sine is subtracted. 15 is
        // the arc's radius; for the first half, at 160 degrees, this gives about 9.9, 18.9.
        const QPointF Tip(24 + 15 * std::cos(A), 24 - 15 * std::sin(A));
        const QPointF Dir(-std::sin(A), -std::cos(A));   // along the arc
        const QPointF Out(std::cos(A), -std::sin(A));
        P.setPen(Qt::NoPen);
        P.setBrush(C);
        // The point lies 8 pixels beyond the arc's end and the 14 pixel wide base 2 pixels behind
        // it, so the head overlaps the arc and no seam shows.
        const QPointF Poly[3] = {Tip + Dir * 8, Tip + Out * 7 - Dir * 2, Tip - Out * 7 - Dir * 2};
        P.drawPolygon(Poly, 3);
    }
}

void Backup(QPainter& P)
{
    Database(P, QRectF(5, 4, 30, 38), QColor(0x7A, 0x8C, 0xA0));
    // An arrow down: a copy of the database is put away.
    Badge(P, QColor(0x2E, 0x7D, 0x9E), [](QPainter& P, const QRectF& R) {
        const QPointF C = R.center();
        QPainterPath A;
        // Mirrors the arrow of DBPatch: the tip is now at y = 43 and the shaft ends at 29.
        A.moveTo(C.x(), C.y() + 7);
        A.lineTo(C.x() + 6.5, C.y());
        A.lineTo(C.x() + 2.5, C.y());
        A.lineTo(C.x() + 2.5, C.y() - 7);
        A.lineTo(C.x() - 2.5, C.y() - 7);
        A.lineTo(C.x() - 2.5, C.y());
        A.lineTo(C.x() - 6.5, C.y());
        A.closeSubpath();
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::white);
        P.drawPath(A);
    });
}

// Name becomes the file name without its suffix. Draw is a plain function pointer, so a lambda
// that captures something can't be used.
struct Icon {
    const char* Name;
    void (*Draw)(QPainter&);
};

// Only what is listed here gets written, so a new drawing function needs an entry. Names have to
// be unique, as a repeated one would overwrite the earlier file.
const Icon Icons[] = {
    {"icoPrinter", Printer},
    {"icoSave", Save},         {"icoQuestion", Question}, {"icoShield", Shield},
    {"icoDBPatch", DBPatch},   {"icoDBConnect", DBConnect}, {"icoLanguage", Language},
    {"icoKeys", Keys},         {"icoUserInfo", UserInfo},
    {"icoUserAdd", UserAdd},   {"icoWoman", Woman},       {"icoOK", OK},
    {"icoInformation", Information}, {"icoStop", Stop},   {"icoProjectNew", ProjectNew},
    {"icoWarning", Warning},   {"icoDelete", Delete},
    {"icoClock", Clock},
    {"icoUser", User},
    {"icoCopy", Copy},
    {"icoSync", Sync},
    {"icoBackup", Backup},
    {"icoEmail", Email},
    {"icoDeactivate", Deactivate},
    {"icoUpdate", Update},
};

} // namespace

// Returns 2 for wrong arguments and 1 at the first file that can't be written, in which case the
// icons saved before it stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kl_make_icons FOLDER\n");
        return 2;
    }
    // Has to come before the application object, which picks its platform when constructed. The
    // offscreen platform lets the tool run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    for (const Icon& I : Icons) {
        QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before anything is painted.
        Image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is converted and saved.
            QPainter P(&Image);
            P.setRenderHint(QPainter::Antialiasing);
            I.Draw(P);
        }
        const QString File = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QLatin1String(I.Name) + ".png";
        // PNG stores colours that aren't multiplied by alpha, hence the conversion. save doesn't
        // create folders, so a missing target folder ends up here as a failure.
        if (!Image.convertToFormat(QImage::Format_ARGB32).save(File)) {
            std::fprintf(stderr, "kl_make_icons: cannot write %s\n", qPrintable(File));
            return 1;
        }
    }
    return 0;
}
