/*
 * Composes a button picture from a background, a centred symbol and an optional drop-down arrow,
 * and reports hovering and clicks through callbacks. Whatever affects the look is stored first,
 * then RebuildPicture renders everything into FPicture, and paintEvent merely draws that image. A
 * new property that changes the look therefore has to call RebuildPicture, as update alone would
 * show the old picture. Backgrounds are looked up by name among the PNG resources and drawn only
 * if none is found.
 */
#include "controls/dzImageButton.h"

#include "controls/DZGraphicFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/dzResourcePictures.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace kl {

namespace {

QImage DrawBackgroundDisc(int Size)
{
    QImage Img(Size, Size, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    const QRectF R(0.5, 0.5, Size - 1.0, Size - 1.0);
    // The gradient's centre lies up and to the left of the middle, so the disc looks lit from
    // there.
    QRadialGradient G(R.center() - QPointF(Size * 0.18, Size * 0.22), Size * 0.75);
    G.setColorAt(0, QColor(255, 255, 255));
    G.setColorAt(0.55, QColor(226, 230, 236));
    G.setColorAt(1, QColor(176, 184, 196));
    // The outline grows with the disc but stays at least one pixel: 1 for size 20, 2 for size 60.
    P.setPen(QPen(QColor(130, 138, 150), qMax(1.0, Size / 30.0)));
    P.setBrush(G);
    P.drawEllipse(R);
    return Img;
}

QImage BackgroundPicture(TdzButtonSize Size)
{
    const QString Name = ButtonBackgroundName(Size);
    QImage Img;
    if (!FindPngResource(Name, Img)) {
        Img = DrawBackgroundDisc(ButtonSizePixels(Size));
        RegisterPngResource(Name, Img);
    }
    return Img;
}

QImage ImageWithAlpha(const QImage& Image)
{
    // RebuildPicture sets single pixels in a copy of the background, which needs a direct colour
    // format instead of a palette.
    return Image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int ButtonSizePixels(TdzButtonSize Size)
{
    switch (Size) {
    case dzbsMiddle: return 40;
    case dzbsLarge: return 60;
    default: return 20;
    }
}

QString ButtonBackgroundName(TdzButtonSize Size)
{
    switch (Size) {
    case dzbsMiddle: return QStringLiteral("pngButtonBackgroundMid");
    case dzbsLarge: return QStringLiteral("pngButtonBackgroundLarge");
    default: return QStringLiteral("pngButtonBackgroundSmall");
    }
}

TdzImageButton::TdzImageButton(QWidget* Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(20, 20);
    FBackground = ImageWithAlpha(BackgroundPicture(dzbsSmall));
    RebuildPicture();
}

TdzImageButton::~TdzImageButton() = default;

QSize TdzImageButton::sizeHint() const
{
    const int S = ButtonSizePixels(FButtonSize);
    return {S, S};
}

void TdzImageButton::SetGlyph(const QImage& Value)
{
    FGlyph = ImageWithAlpha(Value);
    RebuildPicture();
}

void TdzImageButton::SetBackground(const QImage& Value)
{
    FBackground = ImageWithAlpha(Value);
    RebuildPicture();
}

void TdzImageButton::SetImages(TPngImageList* Value)
{
    // Without this the previous list would go on triggering rebuilds of this button.
    if (FImages)
        disconnect(FImages, nullptr, this, nullptr);
    FImages = Value;
    if (FImages)
        connect(FImages, &TPngImageList::Changed, this, [this] { RebuildPicture(); });
    RebuildPicture();
}

void TdzImageButton::SetImageindex(int Value)
{
    FImageindex = Value;
    RebuildPicture();
}

void TdzImageButton::SetDropdown(bool Value)
{
    FDropdown = Value;
    RebuildPicture();
}

void TdzImageButton::SetButtonSize(TdzButtonSize Value)
{
    if (Value == FButtonSize)
        return;
    FButtonSize = Value;
    FBackground = ImageWithAlpha(BackgroundPicture(Value));
    const int S = ButtonSizePixels(Value);
    setGeometry(x(), y(), S, S);
    RebuildPicture();
}

void TdzImageButton::SetEnabled(bool Value)
{
    setEnabled(Value);
}

void TdzImageButton::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // SetHover ignores the mouse while the button is disabled, so the hover flag is cleared here;
    // otherwise the button could come back highlighted with the mouse long gone.
    if (Event->type() == QEvent::EnabledChange && isEnabled() != FWasEnabled) {
        FWasEnabled = isEnabled();
        if (!FWasEnabled)
            FMouseInside = false;
        RebuildPicture();
    }
}

void TdzImageButton::RebuildPicture()
{
    if (FBackground.isNull())
        return;
    // Starts from a fresh background each time, so earlier symbols and arrows do not pile up.
    QImage Result = FBackground.copy();
    QImage Symbol;
    // A valid index into the image list wins over the glyph, which serves as fallback.
    if (FImages && FImageindex >= 0 && FImageindex < FImages->Count())
        Symbol = FImages->Image(FImageindex);
    else if (!FGlyph.isNull())
        Symbol = FGlyph;
    QPainter P(&Result);
    const int W = Result.width();
    const int H = Result.height();
    if (!Symbol.isNull()) {
        Symbol = ImageWithAlpha(Symbol);
        if (!isEnabled())
            GrayscalePng(Symbol, true);
        else if (FMouseInside)
            BrightenPng(Symbol, 1.2f);
        int DW = Symbol.width();
        int DH = Symbol.height();
        // The larger sizes show the symbol at double size: 16 x 16 becomes 32 x 32, placed at 4, 4
        // in a 40 pixel button.
        if (FButtonSize != dzbsSmall) {
            DW *= 2;
            DH *= 2;
        }
        P.drawImage(QRect((W - DW) / 2, (H - DH) / 2, DW, DH), Symbol);
    }
    if (FDropdown) {
        int w = 5, h = 3, m = 2;
        if (FButtonSize == dzbsMiddle) { w = 9; h = 5; m = 4; }
        if (FButtonSize == dzbsLarge) { w = 11; h = 6; m = 6; }
        const int Left = W - w - m;
        const int Top = H - h - m;
        QColor C = TColorToQColor(clNavy);
        if (!isEnabled())
            C = TColorToQColor(clGray);
        else if (FMouseInside)
            C = Qt::black;
        // The outline from the top-left point w - 1 pixels to the right, to
        // the tip and back, filled: row i spans from Left + i * (w div 2) / (h - 1).
        const int Tip = w / 2;
        // Adding (h - 1) / 2 rounds the division to the nearest pixel. For w 5 and h 3 the rows
        // cover 0 to 4, 1 to 3 and 2 alone.
        for (int i = 0; i < h; ++i) {
            const int a = h > 1 ? (i * Tip + (h - 1) / 2) / (h - 1) : 0;
            const int b = h > 1 ? ((w - 1) - (i * ((w - 1) - Tip) + (h - 1) / 2) / (h - 1)) : w - 1;
            for (int x = a; x <= b; ++x)
                Result.setPixelColor(Left + x, Top + i, C);
        }
    }
    P.end();
    FPicture = Result;
    update();
}

void TdzImageButton::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.drawImage(QPoint((width() - FPicture.width()) / 2, (height() - FPicture.height()) / 2), FPicture);
}

// The callbacks run for a disabled button too; only the highlight depends on the enabled state.
// CustomHint comes last and is told of both entering and leaving.
void TdzImageButton::SetHover(bool Inside)
{
    if (Inside && OnMouseEnter)
        OnMouseEnter(this);
    if (!Inside && OnMouseLeave)
        OnMouseLeave(this);
    if (isEnabled()) {
        FMouseInside = Inside;
        RebuildPicture();
    }
    if (ShowHint && CustomHint)
        CustomHint(this, Inside);
}

void TdzImageButton::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    SetHover(true);
}

void TdzImageButton::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    SetHover(false);
}

void TdzImageButton::mouseReleaseEvent(QMouseEvent* Event)
{
    // Releasing outside the button cancels the click, since Qt sends the release to the widget
    // that was pressed.
    if (Event->button() == Qt::LeftButton && isEnabled() && rect().contains(Event->position().toPoint()))
        Click();
    QWidget::mouseReleaseEvent(Event);
}

// The menu opens after both notifications, so a handler can still fill it. Handlers must not
// delete the button directly, because its members are used afterwards.
void TdzImageButton::Click()
{
    if (OnClick)
        OnClick(this);
    emit clicked();
    if (FDropdown && FDropDownMenu)
        FDropDownMenu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace kl
