/*
 * Draws the fifteen progress pictures from simple shapes and runs the progress window that offers
 * them. The constructor builds the controls, sizes the window and then positions it; each showing
 * by the program goes through FormShow, which clears the texts and resets the buttons, and closing
 * goes through FormClose. Button clicks leave their result in the Tag values for the running
 * operation to read. Layout starts from SetWindowSize, which calls PlacePanel, which calls
 * AlignStatusControls. After showing or hiding a status control, or after FitStatusHeights reports
 * a change, AlignStatusControls has to run again.
 */
#include "controls/FormDZProgress.h"

#include "base/dzWindowFuncs.h"
#include "controls/DZProgressbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShowEvent>
#include <QtMath>

#include <algorithm>

namespace kl {

namespace {

// Margin above and below the panel. The constructor adds it twice to 376 x 169, which gives a
// window of 392 x 185.
constexpr int BorderWidth = 8;

// A status line, cut with an ellipsis at the end, "&" shown as it is. The
// first line of each block stands on one line; the second (Lines) shows each
// line of its text and is as high as they are.
class TStatusLabel : public QLabel {
public:
    // Height is also the least height TextHeight() returns. Lines chooses between one joined line
    // and one line per line break.
    TStatusLabel(const char* Name, int Height, QWidget* Parent, bool Lines = false)
        : QLabel(Parent), FHeight(Height), FLines(Lines)
    {
        setObjectName(QLatin1String(Name));
        // Without this QLabel would guess the format, and a text with tags in it could be treated
        // as rich text.
        setTextFormat(Qt::PlainText);
        resize(width(), Height);
    }

    // The lines the label shows.
    QStringList Lines() const
    {
        QString T = text();
        // Each break character becomes one blank, so "a\r\nb" is shown with two blanks between a
        // and b.
        if (!FLines)
            return {T.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))};
        // The pair goes first: replacing a single \r earlier would turn each \r\n into two line
        // breaks.
        T.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList L = T.split(QLatin1Char('\n'));
        // A break at the very end adds no empty line: "a\nb\n" gives two lines. An empty text
        // still gives one empty line, so the list is never empty.
        if (L.size() > 1 && L.back().isEmpty())
            L.removeLast();
        return L;
    }
    // The height that shows every line.
    int TextHeight() const { return std::max(FHeight, int(Lines().size()) * fontMetrics().height()); }

protected:
    // Replaces QLabel's own painting, because each line is cut to the width separately. Without
    // the mnemonic flag, drawText leaves "&" as a plain character.
    void paintEvent(QPaintEvent*) override
    {
        const QRect R = contentsRect();
        QPainter Canvas(this);
        Canvas.setPen(palette().color(foregroundRole()));
        const QStringList L = Lines();
        // A single line is centred in the whole label; several are stacked at the font height, the
        // same measure TextHeight() uses.
        const int LineHeight = L.size() > 1 ? fontMetrics().height() : R.height();
        for (qsizetype i = 0; i < L.size(); ++i)
            Canvas.drawText(QRect(R.left(), R.top() + int(i) * LineHeight, R.width(), LineHeight),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            fontMetrics().elidedText(L[i], Qt::ElideRight, R.width()));
    }

private:
    int FHeight;
    bool FLines;
};

// The button gets its size but no position; the constructor places it once the panel has its size.
// FormShow sets the Tags of Pause and Cancel anew.
TProgressButton* MakeButton(const char* Name, const QString& Caption, QWidget* Parent)
{
    auto* B = new TProgressButton(Caption, Parent);
    B->setObjectName(QLatin1String(Name));
    B->resize(75, 25);
    B->Tag = 1;
    return B;
}

// ------------------------------------------------------------ pictures

const QColor Outline(55, 60, 70);
// The mirrored pairs differ in colour too: export and client to server use green, import and
// server to client blue.
const QColor ArrowGreen(40, 160, 50);
const QColor ArrowBlue(40, 100, 200);

// Screen 74 %, neck 13 % and foot 13 % of the height add up to R exactly, so the neck ends where
// the foot begins.
void Monitor(QPainter& P, const QRectF& R)
{
    const QRectF Frame(R.left(), R.top(), R.width(), R.height() * 0.74);
    P.setPen(QPen(Outline, 1));
    P.setBrush(QColor(205, 208, 214));
    P.drawRoundedRect(Frame, 1.5, 1.5);
    P.setBrush(QColor(70, 135, 215));
    P.drawRect(Frame.adjusted(2, 2, -2, -2));
    const double X = R.center().x();
    P.setBrush(QColor(150, 152, 160));
    P.drawRect(QRectF(X - R.width() * 0.1, Frame.bottom(), R.width() * 0.2, R.height() * 0.13));
    P.drawRect(QRectF(X - R.width() * 0.32, R.bottom() - R.height() * 0.13, R.width() * 0.64, R.height() * 0.13));
}

// The slots and the lamp have fixed pixel distances. The slots end 12.6 below the top and the lamp
// begins 5 above the bottom, so R should be at least 18 high; the callers use 24.
void Server(QPainter& P, const QRectF& R)
{
    P.setPen(QPen(Outline, 1));
    P.setBrush(QColor(172, 178, 190));
    P.drawRoundedRect(R, 1.5, 1.5);
    P.setBrush(QColor(100, 106, 118));
    for (int i = 0; i < 3; ++i)
        P.drawRect(QRectF(R.left() + 2, R.top() + 3 + i * 4, R.width() - 4, 1.6));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(60, 210, 70));
    P.drawEllipse(QPointF(R.center().x(), R.bottom() - 3.5), 1.5, 1.5);
}

// The arrow's tip lies exactly on To. The head is 2 * Width long and 3 * Width across: with Width
// 3.5, from (12, 18) to (31, 18), the shaft ends at x = 24 and the head spans y 12.75 to 23.25. An
// arrow shorter than its head would get a shaft running backwards.
void ProgressArrow(QPainter& P, QPointF From, QPointF To, const QColor& Color, double Width = 3)
{
    const QLineF Line(From, To);
    const double Length = Line.length();
    // Equal points have no direction, and the division below would be by zero.
    if (Length <= 0)
        return;
    // U is the unit vector along the arrow, N the one at right angles to it; they make the head
    // fit any direction.
    const QPointF U = (To - From) / Length;
    const QPointF N(-U.y(), U.x());
    const double Head = Width * 2;
    const QPointF Base = To - U * Head;
    P.setPen(QPen(Color, Width, Qt::SolidLine, Qt::FlatCap));
    P.drawLine(From, Base);
    P.setPen(QPen(Color.darker(130), 0.8));
    P.setBrush(Color);
    P.drawPolygon(QPolygonF{To, Base + N * Head * 0.75, Base - N * Head * 0.75});
}

void Globe(QPainter& P, QPointF C, double R)
{
    P.setPen(QPen(QColor(25, 75, 145), 1));
    P.setBrush(QColor(85, 160, 230));
    P.drawEllipse(C, R, R);
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(QColor(235, 245, 255), 1));
    P.drawEllipse(C, R * 0.45, R);
    P.drawLine(QPointF(C.x(), C.y() - R), QPointF(C.x(), C.y() + R));
    P.drawLine(QPointF(C.x() - R, C.y()), QPointF(C.x() + R, C.y()));
    // At 0.55 R from the centre the circle is sqrt(1 - 0.55 * 0.55) = 0.835 R wide to each side,
    // so lines of 0.83 R just reach the rim.
    for (double F : {-0.55, 0.55}) {
        const double W = R * 0.83;
        P.drawLine(QPointF(C.x() - W, C.y() + F * R), QPointF(C.x() + W, C.y() + F * R));
    }
}

void Envelope(QPainter& P, const QRectF& R)
{
    P.setPen(QPen(Outline, 1));
    P.setBrush(QColor(250, 248, 235));
    P.drawRect(R);
    P.setBrush(QColor(235, 228, 200));
    P.drawPolygon(QPolygonF{R.topLeft(), R.topRight(), QPointF(R.center().x(), R.top() + R.height() * 0.6)});
    // The seams end on the flap's edge: the flap drops to 60 % at the middle, so at 40 % of the
    // width it is at 0.6 * 0.8 = 48 % of the height.
    P.drawLine(R.bottomLeft(), QPointF(R.left() + R.width() * 0.4, R.top() + R.height() * 0.48));
    P.drawLine(R.bottomRight(), QPointF(R.right() - R.width() * 0.4, R.top() + R.height() * 0.48));
}

void Document(QPainter& P, const QRectF& R, const QColor& Paper = QColor(252, 252, 252))
{
    // The width sets the fold in both directions, which keeps the corner at 45 degrees whatever
    // the height.
    const double Fold = R.width() * 0.3;
    P.setPen(QPen(Outline, 1));
    P.setBrush(Paper);
    P.drawPolygon(QPolygonF{R.topLeft(), QPointF(R.right() - Fold, R.top()), QPointF(R.right(), R.top() + Fold),
                            R.bottomRight(), R.bottomLeft()});
    P.setBrush(QColor(215, 215, 215));
    P.drawPolygon(QPolygonF{QPointF(R.right() - Fold, R.top()), QPointF(R.right() - Fold, R.top() + Fold),
                            QPointF(R.right(), R.top() + Fold)});
    P.setPen(QPen(QColor(150, 160, 175), 1));
    // Text lines start below the fold. For a page 18 x 25 at y = 2.5 the fold is 5.4, so they run
    // from 9.9 in steps of 3 up to 24.9, six lines.
    for (double Y = R.top() + Fold + 2; Y < R.bottom() - 2; Y += 3)
        P.drawLine(QPointF(R.left() + 2.5, Y), QPointF(R.right() - 2.5, Y));
}

void Gear(QPainter& P, QPointF C, double R, int Teeth, const QColor& Color)
{
    QPolygonF Shape;
    const double Inner = R * 0.74;
    for (int i = 0; i < Teeth; ++i) {
        const double A = 2 * M_PI * i / Teeth;
        // S is half the angle from tooth to tooth. With 10 teeth it is 18 degrees, and the tip of
        // a tooth spans 18 degrees, 9 to each side of A.
        const double S = M_PI / Teeth;
        for (auto [Angle, Radius] : {std::pair{A - S * 0.5, R}, std::pair{A + S * 0.5, R},
                                     std::pair{A + S * 0.8, Inner}, std::pair{A + S * 1.7, Inner}})
            Shape << C + QPointF(std::cos(Angle) * Radius, std::sin(Angle) * Radius);
    }
    QPainterPath Path;
    Path.addPolygon(Shape);
    Path.closeSubpath();
    // QPainterPath fills by the odd-even rule by default, so this inner circle becomes a hole that
    // shows what lies behind.
    Path.addEllipse(C, R * 0.3, R * 0.3);
    P.setPen(QPen(Color.darker(160), 1));
    P.setBrush(Color);
    P.drawPath(Path);
}

void Cylinder(QPainter& P, const QRectF& R, const QColor& Color)
{
    // E is the full height of the ellipses that form the lid, the bottom and the rings; the
    // straight sides run between their middles.
    const double E = R.height() * 0.22;
    P.setPen(QPen(Color.darker(170), 1));
    P.setBrush(Color);
    QPainterPath Body;
    Body.moveTo(R.left(), R.top() + E / 2);
    Body.lineTo(R.left(), R.bottom() - E / 2);
    // Starts at the left end of the bottom ellipse, where the side line stopped, and sweeps
    // through the lowest point to the right. arcTo takes whole degrees, while drawArc below takes
    // sixteenths, hence the factor 16.
    Body.arcTo(QRectF(R.left(), R.bottom() - E, R.width(), E), 180, 180);
    Body.lineTo(R.right(), R.top() + E / 2);
    Body.closeSubpath();
    P.drawPath(Body);
    P.setBrush(Qt::NoBrush);
    for (double F : {0.36, 0.62})
        P.drawArc(QRectF(R.left(), R.top() + R.height() * F - E / 2, R.width(), E), 180 * 16, 180 * 16);
    P.setBrush(Color.lighter(135));
    P.drawEllipse(QRectF(R.left(), R.top(), R.width(), E));
}

void Magnifier(QPainter& P, QPointF C, double R)
{
    // 0.72 R on both axes is about 1.02 R from the centre, so the handle begins at the rim. The
    // handle is drawn first so that the lens and its frame lie on top.
    const QPointF Grip = C + QPointF(R * 0.72, R * 0.72);
    P.setPen(QPen(QColor(120, 70, 30), 4, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(Grip, Grip + QPointF(R * 0.85, R * 0.85));
    P.setPen(QPen(QColor(80, 85, 95), 2.2));
    P.setBrush(QColor(200, 230, 250, 200));
    P.drawEllipse(C, R, R);
}

void Handset(QPainter& P, const QRectF& R)
{
    QPainterPath Path;
    Path.moveTo(R.left() + R.width() * 0.15, R.bottom() - R.height() * 0.2);
    // The control points at 30 % of the height lift the curve only to 42.5 %, since the ends at 80
    // % pull it down. Both ends lie inside the ear and mouth pieces drawn below.
    Path.cubicTo(R.left() - R.width() * 0.05, R.top() + R.height() * 0.3,
                 R.right() + R.width() * 0.05, R.top() + R.height() * 0.3,
                 R.right() - R.width() * 0.15, R.bottom() - R.height() * 0.2);
    P.setPen(QPen(QColor(40, 40, 45), 4, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    P.drawPath(Path);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(40, 40, 45));
    P.drawRoundedRect(QRectF(R.left(), R.bottom() - R.height() * 0.3, R.width() * 0.3, R.height() * 0.25), 2, 2);
    P.drawRoundedRect(QRectF(R.right() - R.width() * 0.3, R.bottom() - R.height() * 0.3, R.width() * 0.3,
                             R.height() * 0.25), 2, 2);
}

void ArchiveBox(QPainter& P, const QRectF& R)
{
    P.setPen(QPen(QColor(110, 70, 30), 1));
    P.setBrush(QColor(205, 150, 85));
    // The body is one pixel narrower on each side, so the lid stands out over it.
    P.drawRect(R.adjusted(1, R.height() * 0.25, -1, 0));
    P.setBrush(QColor(225, 175, 110));
    P.drawRect(QRectF(R.left(), R.top(), R.width(), R.height() * 0.25));
    P.setBrush(QColor(240, 235, 220));
    P.drawRect(QRectF(R.center().x() - R.width() * 0.15, R.top() + R.height() * 0.4, R.width() * 0.3, R.height() * 0.15));
}

using TPaint = void (*)(QPainter&);

// One routine per progress kind, in the order of TProgressIcon after piNone.
const TPaint PicturePainters[15] = {
    [](QPainter& P) {  // transfer in the network
        // The painters work on a 32 x 32 canvas. Here the devices take opposite corners and the
        // arrows the two free ones, pointing opposite ways.
        Monitor(P, QRectF(1, 2, 14, 13));
        Monitor(P, QRectF(17, 17, 14, 13));
        ProgressArrow(P, QPointF(17, 7), QPointF(29, 14), ArrowGreen);
        ProgressArrow(P, QPointF(15, 25), QPointF(3, 18), ArrowGreen);
    },
    [](QPainter& P) {  // transfer over the Internet
        Globe(P, QPointF(15, 17), 11);
        ProgressArrow(P, QPointF(22, 4), QPointF(31, 4), ArrowGreen, 2.6);
        ProgressArrow(P, QPointF(10, 29), QPointF(1, 29), ArrowGreen, 2.6);
    },
    [](QPainter& P) {  // e-mail
        Envelope(P, QRectF(2.5, 7.5, 27, 18));
    },
    [](QPainter& P) {  // dial-up
        Handset(P, QRectF(3, 12, 26, 18));
        P.setPen(QPen(ArrowBlue, 1.6));
        P.setBrush(Qt::NoBrush);
        // Two arcs around (16, 10), each from 30 to 150 degrees, open upwards like waves above the
        // handset.
        for (double R : {4.0, 8.0})
            P.drawArc(QRectF(16 - R, 10 - R, 2 * R, 2 * R), 30 * 16, 120 * 16);
    },
    [](QPainter& P) {  // transformation
        Document(P, QRectF(1.5, 2.5, 13, 17));
        Document(P, QRectF(17.5, 12.5, 13, 17), QColor(255, 245, 200));
        ProgressArrow(P, QPointF(8, 23), QPointF(15, 28), ArrowBlue, 2.4);
        ProgressArrow(P, QPointF(17, 5), QPointF(24, 10), ArrowBlue, 2.4);
    },
    [](QPainter& P) {  // export
        Document(P, QRectF(2.5, 2.5, 18, 25));
        ProgressArrow(P, QPointF(12, 18), QPointF(31, 18), ArrowGreen, 3.5);
    },
    [](QPainter& P) {  // import
        Document(P, QRectF(11.5, 2.5, 18, 25));
        ProgressArrow(P, QPointF(0, 18), QPointF(20, 18), ArrowBlue, 3.5);
    },
    [](QPainter& P) {  // backup
        ArchiveBox(P, QRectF(3.5, 13.5, 25, 17));
        ProgressArrow(P, QPointF(16, 0), QPointF(16, 15), ArrowGreen, 3.5);
    },
    [](QPainter& P) {  // look-up
        Document(P, QRectF(2.5, 1.5, 19, 25));
        // Drawn after the page so that the half-transparent lens lets the text lines show through.
        Magnifier(P, QPointF(17, 16), 6.5);
    },
    [](QPainter& P) {  // gears
        Gear(P, QPointF(12, 12), 10.5, 10, QColor(150, 160, 175));
        Gear(P, QPointF(23.5, 23.5), 7.5, 8, QColor(215, 170, 60));
    },
    [](QPainter& P) {  // database
        Cylinder(P, QRectF(5.5, 2.5, 21, 27), QColor(235, 190, 70));
    },
    [](QPainter& P) {  // server and client
        Server(P, QRectF(2.5, 4.5, 11, 24));
        Monitor(P, QRectF(16, 10, 15, 15));
        P.setPen(QPen(Outline, 1.4));
        P.drawLine(QPointF(13.5, 17), QPointF(16, 17));
    },
    [](QPainter& P) {  // transfer between server and client
        Server(P, QRectF(1.5, 4.5, 10, 24));
        Monitor(P, QRectF(20, 10, 12, 13));
        ProgressArrow(P, QPointF(12, 11), QPointF(21, 11), ArrowGreen, 2.4);
        ProgressArrow(P, QPointF(21, 27), QPointF(12, 27), ArrowGreen, 2.4);
    },
    [](QPainter& P) {  // client to server
        Monitor(P, QRectF(1, 10, 12, 13));
        Server(P, QRectF(20.5, 4.5, 10, 24));
        ProgressArrow(P, QPointF(10, 27), QPointF(20, 27), ArrowGreen, 3);
    },
    [](QPainter& P) {  // server to client
        Server(P, QRectF(1.5, 4.5, 10, 24));
        Monitor(P, QRectF(19, 10, 12, 13));
        ProgressArrow(P, QPointF(12, 27), QPointF(22, 27), ArrowBlue, 3);
    },
};

// Runs the painters in table order, so a picture's index equals its painter's. A new progress kind
// needs its painter at the matching place in the table. Each picture gets a new painter, so no pen
// or brush carries over from the one before.
std::vector<QImage> DrawProgressPictures()
{
    std::vector<QImage> Pictures;
    for (TPaint Paint : PicturePainters) {
        QImage Picture(32, 32, QImage::Format_ARGB32_Premultiplied);
        Picture.fill(Qt::transparent);
        QPainter P(&Picture);
        P.setRenderHint(QPainter::Antialiasing);
        Paint(P);
        // The painter has to be finished before the picture is copied into the list.
        P.end();
        Pictures.push_back(Picture);
    }
    return Pictures;
}

} // namespace

const std::vector<QImage>& ProgressPictures()
{
    // Drawn at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<QImage> Pictures = DrawProgressPictures();
    return Pictures;
}

// ============================================================ TFrmDZProgress

TFrmDZProgress::TFrmDZProgress(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmDZProgress"));
    setWindowTitle(QStringLiteral("Bitte warten ..."));
    SetFormPosition(this, poOwnerFormCenter);
    QFont FormFont(QStringLiteral("MS Sans Serif"));
    FormFont.setPixelSize(11);
    setFont(FormFont);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(BorderWidth + 5, BorderWidth + 8, 32, 32);

    paProgress = new QWidget(this);
    paProgress->setObjectName(QStringLiteral("paProgress"));

    lbStatus = new TStatusLabel("lbStatus", 13, paProgress);
    lbStatus2 = new TStatusLabel("lbStatus2", 13, paProgress, true);
    // Both second lines start hidden, and AlignStatusControls gives hidden controls no room.
    lbStatus2->hide();
    pb = new TdzProgressbar(paProgress);
    pb->setObjectName(QStringLiteral("pb"));
    lbStatusSub = new TStatusLabel("lbStatusSub", 14, paProgress);
    lbStatusSub2 = new TStatusLabel("lbStatusSub2", 13, paProgress, true);
    lbStatusSub2->hide();
    pbSub = new TdzProgressbar(paProgress);
    pbSub->setObjectName(QStringLiteral("pbSub"));
    for (TdzProgressbar* Bar : {pb, pbSub}) {
        Bar->resize(Bar->width(), 18);
        Bar->SetMax(100);
        Bar->SetStep(10);
    }

    btnMinimize = MakeButton("btnMinimize", QStringLiteral("&Minimieren"), paProgress);
    btnPause = MakeButton("btnPause", QStringLiteral("&Pause"), paProgress);
    btnCancel = MakeButton("btnCancel", QStringLiteral("Abbruch"), paProgress);
    connect(btnMinimize, &QPushButton::clicked, this, [this] { btnMinimizeClick(); });
    connect(btnPause, &QPushButton::clicked, this, [this] { btnPauseClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    for (const QImage& Picture : ProgressPictures())
        il.push_back(QPixmap::fromImage(Picture));

    // The panel's left edge must be set first, because SetWindowSize takes it over from
    // paProgress->x(). The panel then measures 392 - 15 - 15 = 362 by 185 - 16 = 169.
    paProgress->move(15, BorderWidth);
    SetWindowSize(376 + 2 * BorderWidth, 169 + 2 * BorderWidth);
    // Places the buttons from the right, 4 pixels apart: Cancel at x = 283, Pause at 204, Minimise
    // at 125, all at y = 144. This has to follow SetWindowSize, which changes the panel's size and
    // shifts the buttons with it.
    int Left = paProgress->width() - 4;
    for (TProgressButton* B : {btnCancel, btnPause, btnMinimize}) {
        Left -= B->width();
        B->move(Left, paProgress->height() - B->height());
        Left -= 4;
    }
    // Comes last because centring needs the final window size.
    FormCreate();
}

void TFrmDZProgress::SetWindowSize(int Width, int Height)
{
    // Takes effect at once, so PlacePanel already reads the new width() and height(). Sizes below
    // 1 are raised to 1.
    setFixedSize(qMax(Width, 1), qMax(Height, 1));
    PlacePanel(paProgress->x());
}

void TFrmDZProgress::AlignStatusControls()
{
    int Top = 0;
    const int Width = paProgress->width();
    for (QWidget* W : std::initializer_list<QWidget*>{lbStatus, lbStatus2, pb, lbStatusSub, lbStatusSub2, pbSub}) {
        // isHidden() rather than !isVisible(): while the window itself is not shown no child is
        // visible, yet the layout must still count those that will appear.
        if (W->isHidden())
            continue;
        if (W == lbStatus)
            Top += 6;
        // With both second lines hidden and the initial heights, the tops are 6 for the status, 19
        // for the bar, 37 for the sub status and 51 for the sub bar. The controls take the panel's
        // full width.
        W->setGeometry(0, Top, Width, W->height());
        Top += W->height();
    }
}

void TFrmDZProgress::PlacePanel(int Left)
{
    const QSize Old = paProgress->size();
    paProgress->setGeometry(Left, BorderWidth, width() - 15 - Left, height() - 2 * BorderWidth);
    // Buttons have panel coordinates, so the change in size is what they must move by. If Left
    // goes from 15 to 50 the panel is 35 narrower and the buttons move 35 to the left in it, which
    // leaves them at the same place in the window. Hidden buttons move too.
    const QSize Delta = paProgress->size() - Old;
    for (TProgressButton* B : {btnMinimize, btnPause, btnCancel})
        B->move(B->x() + Delta.width(), B->y() + Delta.height());
    AlignStatusControls();
}

// Heights shrink again when the text gets shorter. Nothing is moved here, so the caller has to
// arrange the controls after a true result.
bool TFrmDZProgress::FitStatusHeights()
{
    bool Changed = false;
    for (QLabel* L : {lbStatus2, lbStatusSub2}) {
        // The cast relies on the constructor making these labels as TStatusLabel; the members are
        // plain QLabel pointers.
        const int Height = static_cast<TStatusLabel*>(L)->TextHeight();
        if (L->height() != Height) {
            L->resize(L->width(), Height);
            Changed = true;
        }
    }
    return Changed;
}

// Measures against the labels' present widths. A line that has just been shown needs
// AlignStatusControls first, as hidden labels keep their old width.
void TFrmDZProgress::FitStatusWidths()
{
    // The largest shortfall of any line, rounded up with one pixel to spare so that rounding does
    // not cause an ellipsis. A text 400.3 wide in a label of 362 gives 402 - 362 = 40.
    int Missing = 0;
    for (QLabel* L : {lbStatus, lbStatus2, lbStatusSub, lbStatusSub2})
        if (!L->isHidden())
            for (const QString& Line : static_cast<TStatusLabel*>(L)->Lines())
                Missing = std::max(Missing, qCeil(QFontMetricsF(L->font()).horizontalAdvance(Line)) + 1
                                                - L->contentsRect().width());
    // All lines fit. The window is never made narrower here.
    if (Missing <= 0)
        return;
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect Area = Screen ? Screen->availableGeometry() : QRect();
    const int Frame = frameGeometry().width() - width();
    // FormShow keeps 10 pixels to the screen's edges.
    const int Width = Area.isValid() ? std::min(width() + Missing, Area.width() - Frame - 20) : width() + Missing;
    // Already as wide as the work area allows; longer lines stay cut with an ellipsis.
    if (Width <= width())
        return;
    // Half of the growth goes to the left: 40 pixels more move the left edge by 20, which keeps
    // the centre.
    const int Left = x() - (Width - width()) / 2;
    SetWindowSize(Width, height());
    // QRect::right() is the last pixel inside, hence the + 1. The limit at the left edge is
    // applied last and so wins over the right one.
    if (Area.isValid())
        move(std::max(Area.left() + 10, std::min(Left, Area.right() + 1 - 10 - Width - Frame)), y());
}

void TFrmDZProgress::FormCreate()
{
    ApplyFormFont(this);
    const QSize Size = frameGeometry().size();
    // Null when no window of this program is active; the primary screen is used then.
    QWidget* Active = QApplication::activeWindow();
    if (Active && Active != this && !CenterScreen) {
        const QRect F = Active->frameGeometry();
        move(F.left() + HalfDifference(F.width(), Size.width()), F.top() + HalfDifference(F.height(), Size.height()));
    } else if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        // There is no main form to centre on: the screen it is.
        const QRect S = Screen->geometry();
        move(S.left() + HalfDifference(S.width(), Size.width()), S.top() + HalfDifference(S.height(), Size.height()));
    }
}

void TFrmDZProgress::FormShow()
{
    if (const QScreen* Screen = screen()) {
        const QRect S = Screen->geometry();
        const QRect F = frameGeometry();
        // Keeps the frame 10 pixels inside the screen: on a screen 1080 high, a frame of 200 gets
        // a top from 10 to 870. For a window too large for the screen the bottom and right limits
        // win.
        const int Top = std::min(std::max(F.top(), S.top() + 10), S.top() + S.height() - F.height() - 10);
        const int Left = std::min(std::max(F.left(), S.left() + 10), S.left() + S.width() - F.width() - 10);
        move(Left, Top);
    }
    // Texts set before the window is shown are lost here, so they have to be set after show().
    for (QLabel* L : {lbStatus, lbStatusSub, lbStatus2, lbStatusSub2})
        L->clear();
    // The two Tags read in opposite senses: Cancel has 1 while nothing is requested and 0 once
    // pressed, Pause has 0 while running and 1 while a pause is wanted.
    btnCancel->Tag = 1;
    btnPause->Tag = 0;
    raise();
    activateWindow();
    Closing = false;
    AlignStatusControls();
    // Undoes the disabling done by btnCancelClick during an earlier run.
    for (TProgressButton* B : {btnMinimize, btnPause, btnCancel})
        B->setEnabled(true);
}

// Restores the Pause caption, which FormShow does not touch. The Tag of Cancel is left alone, so a
// cancel request can still be read after closing.
void TFrmDZProgress::FormClose()
{
    Closing = true;
    btnPause->Tag = 0;
    btnPause->setText(QStringLiteral("&Pause"));
}

void TFrmDZProgress::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A window the window system shows again (after minimising) is not shown anew.
    if (!Event->spontaneous())
        FormShow();
}

void TFrmDZProgress::closeEvent(QCloseEvent* Event)
{
    // No close box: only the program closes the window.
    if (Event->spontaneous()) {
        // Requests from the window system, such as Alt+F4, arrive as spontaneous events; ignoring
        // them keeps the window open.
        Event->ignore();
        return;
    }
    // QDialog::closeEvent is not called, because it goes through reject(), which in this class
    // would press Cancel.
    FormClose();
    Event->accept();
}

void TFrmDZProgress::reject()
{
    // Once Cancel has been pressed the button is disabled, so further Escape keys do nothing.
    // QDialog::reject is not called, as it would hide the window.
    if (btnCancel->isVisible() && btnCancel->isEnabled())
        btnCancel->click();
}

QLabel* TFrmDZProgress::MessageLine() const
{
    // Asks isHidden() so that the choice is also right while the whole window is hidden. The line
    // returned may itself be hidden; it then takes the text without showing it.
    return pbSub->isHidden() ? lbStatus2 : lbStatusSub2;
}

void TFrmDZProgress::btnCancelClick()
{
    // The request is recorded before events are processed below, so code that runs from there
    // already sees it.
    btnCancel->Tag = 0;
    for (TProgressButton* B : {btnCancel, btnPause, btnMinimize})
        B->setEnabled(false);
    MessageLine()->setText(QStringLiteral("Abbruch läuft ..."));
    // Lets the message and the greyed buttons appear even if the operation does not return to the
    // event loop soon. Other pending events are handled here as well.
    QCoreApplication::processEvents();
}

void TFrmDZProgress::btnPauseClick()
{
    // Switches between the two states; the caption names what the next click will do. The click
    // itself does not wait for anything.
    btnPause->Tag = btnPause->Tag == 0 ? 1 : 0;
    btnPause->setText(btnPause->Tag == 1 ? QStringLiteral("&Fortsetzen") : QStringLiteral("&Pause"));
    MessageLine()->setText(QStringLiteral("Pause wird eingeleitet. Bitte warten ..."));
}

void TFrmDZProgress::btnMinimizeClick()
{
    const QWidgetList Windows = QApplication::topLevelWidgets();
    // Only ordinary windows and dialogs are minimised; tool windows, pop-ups and the like are left
    // as they are.
    for (QWidget* W : Windows)
        if (W != this && W->isVisible() && (W->windowType() == Qt::Window || W->windowType() == Qt::Dialog))
            W->showMinimized();
    // The window is hidden, not closed, so FormClose does not run and IsClosing() stays false.
    // Showing it again with show() goes through FormShow and starts with empty texts and fresh
    // Tags.
    hide();
}

} // namespace kl
