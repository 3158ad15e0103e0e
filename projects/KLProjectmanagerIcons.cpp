/*
 * Draws the tool button pictures with QPainter and hands them out as icons looked up by button
 * name. Small shape helpers paint on a shared grid, and Pictures() maps a button's name to a
 * function that combines them. ProjectmanagerToolIcon wraps a found entry in an icon engine that
 * holds just a pointer to it. The first paint or size request makes the engine run that function
 * through Render and keep the results in an ordinary QIcon, which answers from then on. Later
 * shapes cover earlier ones, so the drawing order inside a picture matters.
 */
#include "projects/KLProjectmanagerIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <functional>

namespace kl {

namespace {

// The pickers' colours: dark outlines, light fills, green for adding and
// a muted red for taking away.
const QColor Ink(0x3A, 0x5A, 0x80);
const QColor Sky(0x8F, 0xB0, 0xD8);
const QColor Slate(0x55, 0x55, 0x60);
const QColor Stone(0xC8, 0xCC, 0xD4);
const QColor Umber(0x8A, 0x6D, 0x2A);
const QColor Gold(0xE8, 0xC8, 0x6A);
const QColor Straw(0xF4, 0xDC, 0x8C);
const QColor Leaf(0x2E, 0x8B, 0x2E);
const QColor Mint(0x8C, 0xC8, 0x7A);
const QColor Brick(0xB0, 0x40, 0x40);

// Every picture is drawn on a 32 x 32 grid and scaled to its size.
using TDraw = std::function<void(QPainter&)>;

// Sets pen and brush but draws nothing itself. Both stay in force until changed, so a caller can
// swap just the brush for its next shape and keep the outline. Width is in grid units and shrinks
// with the picture: 1.6 becomes 0.8 pixels at size 16.
void Outline(QPainter& P, const QColor& Pen, const QColor& Fill, qreal Width = 1.6)
{
    P.setPen(QPen(Pen, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Fill);
}

void Building(QPainter& P)
{
    Outline(P, Slate, Stone);
    P.drawRect(QRectF(5, 9, 20, 19));
    // A polyline is not filled, so the roof stays an open outline above the wall.
    P.drawPolyline(QPolygonF({QPointF(8, 9), QPointF(15, 3), QPointF(22, 9)}));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x6A, 0x86, 0xA8));
    // The windows start at x 8, 13.5 and 19 and at y 12, 17 and 22; the last one ends at 22.5 and
    // 25, inside the wall's edges at 25 and 28.
    for (int Row = 0; Row < 3; ++Row)
        for (int Col = 0; Col < 3; ++Col)
            P.drawRect(QRectF(8 + Col * 5.5, 12 + Row * 5, 3.5, 3));
}

void Folder(QPainter& P)
{
    Outline(P, Umber, Gold);
    QPainterPath F;
    F.moveTo(3, 7);
    F.lineTo(12, 7);
    F.lineTo(15, 10);
    F.lineTo(29, 10);
    F.lineTo(29, 26);
    F.lineTo(3, 26);
    F.closeSubpath();
    P.drawPath(F);
    P.setBrush(Straw);
    // The lighter front covers the lower part of the shape behind it, so the darker gold shows
    // just as a strip with the tab above y 14.
    P.drawRect(QRectF(3, 14, 26, 12));
}

void Clock(QPainter& P, const QPointF& C, qreal R)
{
    Outline(P, Ink, Qt::white, 2);
    P.drawEllipse(C, R, R);
    P.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::RoundCap));
    // The hands are fractions of R, so they fit a dial of another size. Y grows downward, hence
    // the minus for up: with R 12 this hand ends 7.8 above the centre, the other 6 to the right
    // and 2.4 below.
    P.drawLine(C, C + QPointF(0, -R * 0.65));
    P.drawLine(C, C + QPointF(R * 0.5, R * 0.2));
}

void Sheet(QPainter& P, const QRectF& R, bool Checks)
{
    Outline(P, Slate, Qt::white);
    P.drawRect(R);
    for (int i = 0; i < 4; ++i) {
        // Spreads the four rows over the sheet's height: for top 3 and height 26 the step is 4.5,
        // giving Y 8, 12.5, 17 and 21.5.
        const qreal Y = R.top() + 5 + i * (R.height() - 8) / 4;
        if (Checks) {
            // Set anew in each round, because the text line of the row before left its own pen
            // behind.
            P.setPen(QPen(Leaf, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            P.drawPolyline(QPolygonF({QPointF(R.left() + 3, Y), QPointF(R.left() + 4.5, Y + 1.5), QPointF(R.left() + 7, Y - 1.5)}));
        }
        P.setPen(QPen(Slate, 1.4));
        P.drawLine(QPointF(R.left() + (Checks ? 9 : 4), Y), QPointF(R.right() - 3, Y));
    }
}

void Book(QPainter& P)
{
    Outline(P, Ink, Sky);
    P.drawRect(QRectF(6, 4, 20, 24));
    P.setBrush(Ink);
    // The spine goes over the cover's left edge and has to follow it, or the cover's fill would
    // hide it.
    P.drawRect(QRectF(6, 4, 4, 24));
    P.setPen(QPen(Qt::white, 1.6));
    for (int i = 0; i < 3; ++i)
        P.drawLine(QPointF(13, 10 + i * 5), QPointF(23, 10 + i * 5));
}

void PriceTag(QPainter& P)
{
    Outline(P, Umber, Gold);
    QPainterPath T;
    T.moveTo(4, 14);
    T.lineTo(14, 4);
    T.lineTo(27, 4);
    T.lineTo(27, 17);
    T.lineTo(17, 27);
    T.closeSubpath();
    P.drawPath(T);
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(21.5, 9.5), 2.2, 2.2);
}

// A round mark in the lower right: a plus for new, a cross for delete.
void Badge(QPainter& P, bool Add)
{
    // The circle reaches from 17 to 31, and half the pen adds 0.7, so it just stays on the grid.
    // The white rim sets it off from the picture beneath; call this last, or the picture paints
    // over the mark.
    Outline(P, Qt::white, Add ? Leaf : Brick, 1.4);
    P.drawEllipse(QPointF(24, 24), 7, 7);
    P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    if (Add) {
        P.drawLine(QPointF(24, 20), QPointF(24, 28));
        P.drawLine(QPointF(20, 24), QPointF(28, 24));
    } else {
        P.drawLine(QPointF(21, 21), QPointF(27, 27));
        P.drawLine(QPointF(27, 21), QPointF(21, 27));
    }
}

// Draws an arc with a head at its end. Angles count in degrees counter-clockwise from three
// o'clock, and a negative span runs clockwise.
void Arrow(QPainter& P, const QColor& C, qreal StartDeg, qreal SpanDeg)
{
    P.setPen(QPen(C, 3.2, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    const QRectF R(6, 6, 20, 20);
    // Qt takes arc angles in sixteenths of a degree.
    P.drawArc(R, int(StartDeg * 16), int(SpanDeg * 16));
    const qreal End = (StartDeg + SpanDeg) * M_PI / 180;
    // The arc's end on the circle of radius 10 around (16, 16), matching R. The sine is subtracted
    // because y grows downward: -30 and 240 end at 210 degrees, about (7.3, 21).
    const QPointF Tip(16 + 10 * std::cos(End), 16 - 10 * std::sin(End));
    // The direction of travel is the tangent, a quarter turn on from the end angle or back from it
    // for a clockwise span. An end at 210 degrees gives 300, so the head points down and to the
    // right.
    const qreal Dir = SpanDeg > 0 ? End + M_PI / 2 : End - M_PI / 2;
    const QPointF Ahead(std::cos(Dir), -std::sin(Dir));
    const QPointF Side(-Ahead.y(), Ahead.x());
    P.setPen(Qt::NoPen);
    P.setBrush(C);
    // Tip is the middle of the head's base; the point lies 5 units further on, so the head extends
    // past the arc.
    P.drawPolygon(QPolygonF({Tip + Ahead * 5, Tip + Side * 4.5, Tip - Side * 4.5}));
}

void Gear(QPainter& P)
{
    QPainterPath G;
    const QPointF C(16, 16);
    for (int i = 0; i < 16; ++i) {
        const qreal A = i * M_PI / 8;
        // Sixteen points 22.5 degrees apart alternate between the two radii, which makes eight
        // teeth.
        const qreal R = i % 2 == 0 ? 13 : 9.5;
        const QPointF Pt = C + QPointF(R * std::cos(A), R * std::sin(A));
        if (i == 0)
            G.moveTo(Pt);
        else
            G.lineTo(Pt);
    }
    // Joins the last point to the first; without it the outline would have a gap there.
    G.closeSubpath();
    Outline(P, Slate, Stone);
    P.drawPath(G);
    P.setBrush(Qt::white);
    P.drawEllipse(C, 4.5, 4.5);
}

void Printer(QPainter& P)
{
    Outline(P, Slate, Qt::white);
    P.drawRect(QRectF(9, 3, 14, 9));
    // The body covers the lower edge of the sheet behind it, and the sheet drawn next lies over
    // the body, so paper seems to run through the printer.
    Outline(P, Slate, Stone);
    P.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
    Outline(P, Slate, Qt::white);
    P.drawRect(QRectF(9, 19, 14, 10));
    P.setPen(QPen(Slate, 1.2));
    P.drawLine(QPointF(12, 23), QPointF(20, 23));
    P.drawLine(QPointF(12, 26), QPointF(20, 26));
    P.setPen(Qt::NoPen);
    P.setBrush(Leaf);
    P.drawEllipse(QPointF(25, 15), 1.5, 1.5);
}

void Letter(QPainter& P, const QColor& Fill, const QString& Text)
{
    Outline(P, Ink, Fill, 1.6);
    P.drawEllipse(QRectF(3, 3, 26, 26));
    QFont F = P.font();
    F.setBold(true);
    // A pixel size counts in grid units here, so the painter's scale shrinks the letter together
    // with its circle.
    F.setPixelSize(19);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, Text);
}

// The table is built on the first call and never changed afterwards. Icon engines keep pointers to
// its values, so it must stay constant and live as long as the icons do.
const QHash<QString, TDraw>& Pictures()
{
    static const QHash<QString, TDraw> All = {
        {QStringLiteral("btnActivate"), [](QPainter& P) {
             Outline(P, Leaf, Mint, 2);
             P.drawPolygon(QPolygonF({QPointF(9, 5), QPointF(27, 16), QPointF(9, 27)}));
         }},
        {QStringLiteral("btnPause"), [](QPainter& P) {
             Outline(P, Ink, Sky, 2);
             P.drawRoundedRect(QRectF(7, 5, 6, 22), 1.5, 1.5);
             P.drawRoundedRect(QRectF(19, 5, 6, 22), 1.5, 1.5);
         }},
        {QStringLiteral("btnDeactivate"), [](QPainter& P) {
             Outline(P, Brick, QColor(0xE0, 0x9A, 0x90), 2);
             P.drawRoundedRect(QRectF(6, 6, 20, 20), 2.5, 2.5);
         }},
        {QStringLiteral("btnBack"), [](QPainter& P) { Arrow(P, Ink, -30, 240); }},
        {QStringLiteral("btnHotkeys"), [](QPainter& P) {
             Outline(P, Slate, Stone);
             P.drawRoundedRect(QRectF(3, 8, 26, 17), 3, 3);
             P.setPen(Qt::NoPen);
             P.setBrush(Qt::white);
             for (int Col = 0; Col < 4; ++Col)
                 P.drawRect(QRectF(6 + Col * 5.5, 11, 4, 4));
             P.drawRect(QRectF(9, 18, 14, 4));
         }},
        {QStringLiteral("btnFavorites"), [](QPainter& P) {
             QPolygonF Star;
             for (int i = 0; i < 10; ++i) {
                 // Starts at the top and steps 36 degrees, with outer and inner points in turn.
                 // The centre is at y 17 because the star reaches 13 up but only about 10.5 down.
                 const qreal A = -M_PI / 2 + i * M_PI / 5;
                 const qreal R = i % 2 == 0 ? 13 : 5.5;
                 Star << QPointF(16 + R * std::cos(A), 17 + R * std::sin(A));
             }
             Outline(P, Umber, Gold);
             P.drawPolygon(Star);
         }},
        {QStringLiteral("btnGeht"), [](QPainter& P) {
             Outline(P, Umber, Straw);
             P.drawRect(QRectF(5, 3, 14, 26));
             P.setBrush(Umber);
             P.drawEllipse(QPointF(16, 17), 1.2, 1.2);
             P.setPen(QPen(Leaf, 3, Qt::SolidLine, Qt::RoundCap));
             P.drawLine(QPointF(19, 16), QPointF(28, 16));
             P.setPen(Qt::NoPen);
             P.setBrush(Leaf);
             P.drawPolygon(QPolygonF({QPointF(30, 16), QPointF(25, 11), QPointF(25, 21)}));
         }},
        {QStringLiteral("btnClientManager"), [](QPainter& P) { Building(P); }},
        {QStringLiteral("btnStatistik"), [](QPainter& P) {
             const std::pair<qreal, QColor> Bars[] = {{12, Sky}, {20, Gold}, {8, Mint}};
             for (int i = 0; i < 3; ++i) {
                 Outline(P, Slate, Bars[i].second);
                 // Bars stand on y 28, so the top is 28 minus the height: a bar of 20 starts at 8.
                 P.drawRect(QRectF(5 + i * 8, 28 - Bars[i].first, 6, Bars[i].first));
             }
             P.setPen(QPen(Slate, 1.6));
             P.drawLine(QPointF(3, 28.5), QPointF(29, 28.5));
         }},
        {QStringLiteral("btnShowTimestamps"), [](QPainter& P) { Clock(P, QPointF(16, 16), 12); }},
        {QStringLiteral("btnShowTodo"), [](QPainter& P) { Sheet(P, QRectF(5, 3, 22, 26), true); }},
        {QStringLiteral("btnHistorie"), [](QPainter& P) { Book(P); }},
        {QStringLiteral("btnZeitanzeige"), [](QPainter& P) {
             Outline(P, Slate, Stone);
             P.drawRect(QRectF(2, 9, 28, 14));
             P.setBrush(Qt::white);
             P.drawRect(QRectF(12, 12, 15, 8));
             Clock(P, QPointF(7.5, 16), 3.8);
         }},
        {QStringLiteral("btnToDo"), [](QPainter& P) {
             Outline(P, Umber, Straw);
             P.drawRect(QRectF(5, 5, 22, 22));
             P.setPen(QPen(Umber, 1.4));
             for (int i = 0; i < 3; ++i)
                 P.drawLine(QPointF(9, 12 + i * 5), QPointF(23, 12 + i * 5));
             Outline(P, Brick, Brick);
             P.drawEllipse(QPointF(16, 5), 2.5, 2.5);
         }},
        {QStringLiteral("btnRefresh"), [](QPainter& P) {
             // The two arcs leave gaps of 50 minus 20 degrees, from 170 to 200 and from 350 to 20,
             // which the heads fill.
             Arrow(P, Leaf, 20, 150);
             Arrow(P, Leaf, 200, 150);
         }},
        {QStringLiteral("btnClientNew"), [](QPainter& P) { Building(P); Badge(P, true); }},
        {QStringLiteral("btnClientDelete"), [](QPainter& P) { Building(P); Badge(P, false); }},
        {QStringLiteral("btnProjektNeu"), [](QPainter& P) { Folder(P); Badge(P, true); }},
        {QStringLiteral("btnLoeschen"), [](QPainter& P) { Folder(P); Badge(P, false); }},
        {QStringLiteral("btnNachtrag"), [](QPainter& P) { Clock(P, QPointF(14, 14), 11); Badge(P, true); }},
        {QStringLiteral("btnAddTodoToolbar"), [](QPainter& P) { Sheet(P, QRectF(3, 2, 20, 24), true); Badge(P, true); }},
        {QStringLiteral("btnAddHistorie"), [](QPainter& P) { Book(P); Badge(P, true); }},
        {QStringLiteral("btnAddProjectitem"), [](QPainter& P) { PriceTag(P); Badge(P, true); }},
        {QStringLiteral("btnPrint"), [](QPainter& P) { Printer(P); }},
        {QStringLiteral("btnVoreinstellungen"), [](QPainter& P) { Gear(P); }},
        {QStringLiteral("btnHelp"), [](QPainter& P) { Letter(P, Ink, QStringLiteral("?")); }},
        {QStringLiteral("btnTimesHelp"), [](QPainter& P) { Letter(P, Sky, QStringLiteral("?")); }},
    };
    return All;
}

QPixmap Render(const TDraw& Draw, int Size)
{
    QImage I(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before drawing.
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::TextAntialiasing);
    P.scale(Size / 32.0, Size / 32.0);
    Draw(P);
    // The painter has to let go of the image before it is converted.
    P.end();
    return QPixmap::fromImage(I);
}

// The picture at 16, 24 and 32 pixels, drawn when it is first painted or
// asked for: the project manager's buttons get theirs while the window is
// made, and most are seen much later or never.
class TToolIconEngine : public QIconEngine {
public:
    // Draw is borrowed, not copied, and must outlive the engine and its clones.
    explicit TToolIconEngine(const TDraw* Draw) : FDraw(Draw) {}

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        Drawn().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Drawn().pixmap(Size, Mode, State);
    }
    QPixmap scaledPixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override
    {
        // Size is divided by Scale and the ratio passed on separately: 48 at Scale 2 asks for 24
        // at ratio 2.
        return Drawn().pixmap(Size / Scale, Scale, Mode, State);
    }
    QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Drawn().actualSize(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return Drawn().availableSizes(Mode, State);
    }
    void addPixmap(const QPixmap& Pixmap, QIcon::Mode Mode, QIcon::State State) override
    {
        // Going through Drawn() puts the three pictures in first. Filling FIcon directly would
        // make it non-null, and they would never be drawn.
        Drawn().addPixmap(Pixmap, Mode, State);
    }
    // Answered without Drawn(), so the question alone does not trigger the drawing.
    bool isNull() override { return false; }
    // The copy shares FDraw and takes over what is already drawn; a copy made earlier draws for
    // itself when needed.
    QIconEngine* clone() const override { return new TToolIconEngine(*this); }

private:
    // A null FIcon means not drawn yet. The first call renders all three sizes, later calls return
    // the kept icon.
    QIcon& Drawn()
    {
        if (FIcon.isNull())
            for (int Size : {16, 24, 32})
                FIcon.addPixmap(Render(*FDraw, Size));
        return FIcon;
    }

    const TDraw* FDraw;
    QIcon FIcon;
};

} // namespace

QIcon ProjectmanagerToolIcon(const QString& Button)
{
    const auto It = Pictures().constFind(Button);
    if (It == Pictures().constEnd())
        return QIcon();
    // QIcon takes ownership of the engine; the address is that of the table's own value, not of a
    // temporary.
    return QIcon(new TToolIconEngine(&*It));
}

} // namespace kl
