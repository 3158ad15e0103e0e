/*
 * Paints a horizontal progress bar with a percentage or a text centred on it. The setters store
 * their value and request a repaint; paintEvent then hands a painter to Paint, which uses the
 * widget style when themes are active and draws its own frame and gradient otherwise. BarText and
 * FillRect both measure the position from 0, not from FMin, so the number and the fill agree:
 * position 50 of 50 to 100 shows 50%.
 */
#include "controls/DZProgressbar.h"

#include "base/dzWindowFuncs.h"
#include "controls/dzLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace kl {

namespace {

constexpr TColor BarGreen = 0x2BA228;  // red 40, green 162, blue 43

// trunc(Position / Max * Value), computed exactly: in floating point 29 of
// 100 would come out as 28.999... and show 28%.
qint64 ScaledByFill(qint64 Position, qint64 Max, qint64 Value)
{
    // The product is formed in 128 bits, as a large position times Value could overflow 64.
    // Division drops the fraction: 1 of 3 gives 33 for a Value of 100. Max must not be 0, which
    // both callers check first.
    return qint64(static_cast<__int128>(Position) * Value / Max);
}

} // namespace

TdzProgressbar::TdzProgressbar(QWidget* Parent)
    : QWidget(Parent)
{
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    F.setBold(true);
    setFont(F);
    resize(150, 20);
}

void TdzProgressbar::SetMin(qint64 Value)
{
    if (Value == FMin)
        return;
    // A negative minimum becomes 0, and a position below the new minimum is raised to it.
    FMin = qMax<qint64>(Value, 0);
    FPosition = qMax(FPosition, FMin);
    update();
}

void TdzProgressbar::SetMax(qint64 Value)
{
    if (Value == FMax)
        return;
    FMax = qMax<qint64>(Value, 0);
    FPosition = qMin(FPosition, FMax);
    update();
}

void TdzProgressbar::SetPosition(qint64 Value)
{
    if (Value == FPosition)
        return;
    // The upper limit is applied last, so the maximum wins if it is below the minimum.
    if (Value < FMin)
        Value = FMin;
    if (Value > FMax)
        Value = FMax;
    FPosition = Value;
    update();
}

void TdzProgressbar::SetStep(int Value)
{
    FStep = Value;
    update();
}

void TdzProgressbar::StepIt()
{
    SetPosition(FPosition + FStep);
}

void TdzProgressbar::SetShowPercentage(bool Value)
{
    FShowPercentage = Value;
    update();
}

void TdzProgressbar::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    update();
}

void TdzProgressbar::SetFont(const QFont& Value)
{
    setFont(Value);
    update();
}

void TdzProgressbar::SetBevelWidth(int Value)
{
    FBevelWidth = Value;
    update();
}

QString TdzProgressbar::BarText() const
{
    // Without a range there is no caption at all, not even FText. Otherwise the percentage takes
    // precedence over FText.
    if (FMax <= 0)
        return {};
    if (FShowPercentage)
        return QStringLiteral("%1%").arg(ScaledByFill(FPosition, FMax, 100));
    return FText;
}

QRect TdzProgressbar::FillRect(const QRect& Area) const
{
    const int Left = Area.left();
    int Right = Left;
    // The right edge is scaled, not the width. For an area at 2 and 146 wide, half gives 148 / 2 =
    // 74, a fill 72 wide; 1% gives 1, which is raised to 2 and leaves the fill empty.
    if (FMax > 0)
        Right = qMax<qint64>(Left, ScaledByFill(FPosition, FMax, Area.left() + Area.width()));
    return QRect(Left, Area.top(), Right - Left, Area.height());
}

void TdzProgressbar::Paint(QPainter& Canvas)
{
    const QRect Client = rect();
    Canvas.setFont(font());
    SetCanvasFontSmoothing(Canvas, true);
    int Flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    if (layoutDirection() == Qt::RightToLeft)
        Flags |= Qt::TextForceRightToLeft;
    const QString Caption = BarText();

    if (ThemesActive()) {
        Canvas.fillRect(Client, palette().window());
        QStyleOptionProgressBar Option;
        Option.initFrom(this);
        Option.state |= QStyle::State_Horizontal;
        // Progress 0 of 1 describes an empty bar for the groove. The fill is then drawn as 1 of 1
        // inside Chunk, which already has the right width, so the style does not scale it again.
        Option.minimum = 0;
        Option.maximum = 1;
        Option.progress = 0;
        Option.textVisible = false;
        style()->drawControl(QStyle::CE_ProgressBarGroove, &Option, &Canvas, this);
        const QRect Inner = Client.adjusted(3, 3, -3, -3);
        const QRect Chunk = FillRect(Inner);
        if (!Chunk.isEmpty()) {
            Option.rect = Chunk;
            Option.progress = 1;
            style()->drawControl(QStyle::CE_ProgressBarContents, &Option, &Canvas, this);
        }
        if (!Caption.isEmpty()) {
            Canvas.setPen(Qt::black);
            Canvas.drawText(Inner, Flags, Caption);
        }
        return;
    }

    Canvas.fillRect(Client, TColorToQColor(clBtnFace));
    PaintFrame3D(Canvas, Client, MakeRGB(128, 128, 128), FBevelWidth, clWhite);
    // The inset of 2 pixels keeps the gradient off the frame at the default size; the caption is
    // centred on the whole widget.
    const QRect Fill = FillRect(Client.adjusted(2, 2, -2, -2));
    if (!Fill.isEmpty())
        DrawGradient(Canvas, Fill, gtVertical, {BarGreen, ScaleColorBrightness(BarGreen, 0.8)});
    if (!Caption.isEmpty()) {
        Canvas.setPen(Qt::black);
        Canvas.drawText(Client, Flags, Caption);
    }
}

void TdzProgressbar::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Paint(Canvas);
}

} // namespace kl
