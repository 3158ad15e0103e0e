/*
 * Paints label backgrounds, bevels, glyphs and captions with QPainter, and builds a self-sizing
 * label from these parts. The free drawing routines keep no state; TdzPaintedControl holds the
 * colours, caption, background picture and the hover and glow state, and its setters store a value
 * and request a repaint. TdzLabel paints in layers: background, glyph, caption, then bevel.
 * DoDrawText both measures and draws, so that sizing and painting share the same shifts for bevel
 * and padding. Changes to the caption, font or bevel also pass through AdjustBounds, which resizes
 * an auto-sizing label.
 */
#include "controls/dzLabel.h"

#include "controls/DZGraphicFuncs.h"
#include "controls/dzResourcePictures.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <cmath>

namespace kl {

// ============================================================ drawing routines

std::vector<TColor> GradientLineColors(int Extent, TGradientType GradientType, const std::vector<TColor>& Colors)
{
    if (Colors.size() < 2)
        throw EMathError(QStringLiteral("Es müssen mindestens zwei Farben angegeben werden."));
    std::vector<TColor> Lines;
    if (Extent < 1)
        return Lines;
    Lines.resize(size_t(Extent));
    const bool Stripes = GradientType == gtHorizontalStripes || GradientType == gtVerticalStripes;
    const int Bands = int(Colors.size()) - 1;
    const int BandLength = int(std::nearbyint(double(Extent) / Bands));
    for (int i = 0; i < Bands; ++i) {
        const TColor C1 = ColorToRGB(Colors[size_t(i)]);
        const TColor C2 = ColorToRGB(Colors[size_t(i) + 1]);
        // The last band takes whatever rounding has left over, so the lines end exactly at Extent.
        // The extra - 1 makes its final line, at j = L, reach the last colour in full. A negative
        // L skips the band: earlier bands have already filled the extent.
        const int L = i == Bands - 1 ? Extent - i * BandLength - 1 : BandLength;
        for (int j = 0; j <= L; ++j) {
            const int P = i * BandLength + j;
            // More bands than pixels: the lines beyond the rectangle are not drawn.
            if (P >= Extent)
                break;
            // A band of length 0 is one line in its first colour.
            const double T = L > 0 ? double(j) / L : 0.0;
            const auto Mix = [T](int A, int B) { return quint8(std::trunc(A + (B - A) * T)); };
            TColor Line = MakeRGB(Mix(GetRValue(C1), GetRValue(C2)), Mix(GetGValue(C1), GetGValue(C2)),
                                  Mix(GetBValue(C1), GetBValue(C2)));
            if (Stripes && P % 3 == 0)
                Line = ScaleColorBrightness(Line, 0.8);
            Lines[size_t(P)] = Line;
        }
    }
    return Lines;
}

// A horizontal gradient changes from left to right and is therefore drawn as one upright line per
// column; other types, gtTheme included, are drawn as one level line per row. An empty rectangle
// yields no lines and leaves the canvas untouched, but fewer than two colours raise EMathError
// even then.
void DrawGradient(QPainter& Canvas, const QRect& Rect, TGradientType GradientType, const std::vector<TColor>& Colors)
{
    const bool Horizontal = GradientType == gtHorizontal || GradientType == gtHorizontalStripes;
    const std::vector<TColor> Lines = GradientLineColors(Horizontal ? Rect.width() : Rect.height(), GradientType, Colors);
    if (Lines.empty())
        return;
    Canvas.save();
    // Without antialiasing each one-pixel line covers exactly its own row or column; smoothed
    // lines would blend with their neighbours and with the old background.
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    for (size_t p = 0; p < Lines.size(); ++p) {
        Canvas.setPen(QPen(TColorToQColor(Lines[p]), 1, Qt::SolidLine));
        if (Horizontal) {
            const int X = Rect.left() + int(p);
            Canvas.drawLine(X, Rect.top(), X, Rect.bottom());
        } else {
            const int Y = Rect.top() + int(p);
            Canvas.drawLine(Rect.left(), Y, Rect.right(), Y);
        }
    }
    Canvas.restore();
}

// The left and right 10 pixels of the picture keep their width, so rounded ends are not distorted,
// while columns 10 to 19 are stretched over the space between. For a target 100 wide the middle
// part covers 80. Vertically, the top 26 rows of the picture are scaled to the height of the
// rectangle.
void DrawThreePartImage(QPainter& Canvas, const QRect& Rect, const QImage& Image)
{
    if (Image.isNull())
        return;
    constexpr int SourceHeight = 26;
    const int L = Rect.left();
    const int R = Rect.left() + Rect.width();
    const int T = Rect.top();
    const int H = Rect.height();
    Canvas.drawImage(QRect(L, T, 10, H), Image, QRect(0, 0, 10, SourceHeight));
    Canvas.drawImage(QRect(L + 10, T, R - 10 - (L + 10), H), Image, QRect(10, 0, 10, SourceHeight));
    Canvas.drawImage(QRect(R - 10, T, 10, H), Image, QRect(Image.width() - 10, 0, 10, SourceHeight));
}

// Image is assigned only on success. On an empty name or a failed lookup the caller's previous
// picture stays, so callers must use the result or, as HasBackgroundPicture does, check the name
// as well.
bool LoadPngResourceImage(const QString& ResName, QImage& Image)
{
    if (ResName.isEmpty())
        return false;
    QImage Png;
    if (!FindPngResource(ResName, Png) || Png.isNull())
        return false;
    Image = Png;
    return true;
}

bool LoadPngFileImage(const QString& FileName, QImage& Image)
{
    if (FileName.isEmpty())
        return false;
    QImage Png;
    if (!Png.load(FileName, "PNG"))
        return false;
    Image = Png;
    return true;
}

void DrawBackgroundResource(QPainter& Canvas, const QRect& Rect, const QString& ResName)
{
    QImage Image;
    if (LoadPngResourceImage(ResName, Image))
        DrawThreePartImage(Canvas, Rect, Image);
}

void DrawBackgroundFile(QPainter& Canvas, const QRect& Rect, const QString& FileName)
{
    QImage Image;
    if (LoadPngFileImage(FileName, Image))
        DrawThreePartImage(Canvas, Rect, Image);
}

namespace {

// A null widget is allowed and means the application's style; PaletteOf does the same for the
// palette.
QStyle* StyleOf(const QWidget* Widget)
{
    return Widget ? Widget->style() : QApplication::style();
}

QPalette PaletteOf(const QWidget* Widget)
{
    return Widget ? Widget->palette() : QApplication::palette();
}

} // namespace

void DrawThemedWindowPart(QPainter& Canvas, const QRect& Rect, TThemedWindow Part, const QWidget* Widget)
{
    // Each caption kind in three states: active, inactive, disabled. The
    // style's own title bar looks alike in every state, so the caption is
    // painted here from the style's palette: the active one in the highlight
    // colour, the inactive one in the button colour, the disabled one flat.
    const QPalette Palette = PaletteOf(Widget);
    QColor Top;
    QColor Bottom;
    // This relies on the enumeration listing its parts in groups of three, in the order active,
    // inactive, disabled. Value 4, for example, gives 4 % 3 = 1 and is painted as inactive. A
    // value inserted in the middle would shift the state of all that follow.
    switch (int(Part) % 3) {
    case 0:
        Bottom = Palette.color(QPalette::Highlight);
        Top = Bottom.lighter(145);
        break;
    case 1:
        Top = Palette.color(QPalette::Button).lighter(104);
        Bottom = Palette.color(QPalette::Button).darker(118);
        break;
    default:
        Top = Palette.color(QPalette::Window);
        Bottom = Top.darker(106);
        break;
    }
    QLinearGradient Fill(Rect.topLeft(), Rect.bottomLeft());
    Fill.setColorAt(0, Top);
    Fill.setColorAt(1, Bottom);
    Canvas.fillRect(Rect, Fill);
    // One darker line closes the caption at its lower edge. The row is computed from top and
    // height and lies inside the rectangle.
    Canvas.fillRect(QRect(Rect.left(), Rect.top() + Rect.height() - 1, Rect.width(), 1), Bottom.darker(125));
}

void DrawThemedTaskBar(QPainter& Canvas, const QRect& Rect, const QWidget* Widget)
{
    QStyleOptionToolBar Option;
    Option.palette = PaletteOf(Widget);
    Option.rect = Rect;
    Option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    Option.toolBarArea = Qt::BottomToolBarArea;
    Canvas.save();
    // The fill comes first because some styles paint little or nothing for a tool bar; the
    // darkened window colour then still sets the bar off from its surroundings.
    Canvas.fillRect(Rect, Option.palette.color(QPalette::Window).darker(115));
    StyleOf(Widget)->drawControl(QStyle::CE_ToolBar, &Option, &Canvas, Widget);
    Canvas.restore();
}

void DrawThemedTaskBarTime(QPainter& Canvas, const QRect& Rect, const QWidget* Widget)
{
    QStyleOption Option;
    Option.palette = PaletteOf(Widget);
    Option.rect = Rect;
    Option.state = QStyle::State_Enabled | QStyle::State_Sunken;
    Canvas.save();
    StyleOf(Widget)->drawPrimitive(QStyle::PE_PanelButtonTool, &Option, &Canvas, Widget);
    Canvas.restore();
}

void DrawThemedExplorerBar(QPainter& Canvas, const QRect& Rect, const QWidget* Widget)
{
    // The explorer bar is a pane from the window colour into a pale tint of the highlight.
    const QPalette Palette = PaletteOf(Widget);
    const QColor Base = Palette.color(QPalette::Base);
    const QColor Tint = Palette.color(QPalette::Highlight);
    QColor Pale;
    // Mixes 60 percent of the base colour with 40 percent of the highlight, channel by channel. A
    // base channel of 1.0 and a highlight channel of 0.0 give 0.6.
    Pale.setRgbF(Base.redF() * 0.6 + Tint.redF() * 0.4, Base.greenF() * 0.6 + Tint.greenF() * 0.4,
                 Base.blueF() * 0.6 + Tint.blueF() * 0.4);
    QLinearGradient Fill(Rect.topLeft(), Rect.bottomLeft());
    Fill.setColorAt(0, Base);
    Fill.setColorAt(1, Pale);
    Canvas.fillRect(Rect, Fill);
}

// The rings are listed from the outside inwards, and DrawCaptionBevel depends on that order. The
// single bevels have one ring, the frame and the double ones two; cbNone has none.
std::vector<TBevelRing> CaptionBevelRings(TCaptionBevel Bevel)
{
    // The edges of the system: the outer ring of a raised edge is light and
    // dark shadow, its inner ring highlight and shadow; a sunken edge the reverse.
    const TBevelRing RaisedOuter{cl3DLight, cl3DDkShadow};
    const TBevelRing RaisedInner{clBtnHighlight, clBtnShadow};
    const TBevelRing SunkenOuter{clBtnShadow, clBtnHighlight};
    const TBevelRing SunkenInner{cl3DDkShadow, cl3DLight};
    switch (Bevel) {
    case cbNone: return {};
    case cbLowered: return {SunkenOuter};
    case cbRaised: return {RaisedOuter};
    case cbFrame: return {RaisedOuter, SunkenInner};
    case cbRaisedDouble: return {RaisedOuter, RaisedInner};
    case cbLoweredDouble: return {SunkenOuter, SunkenInner};
    }
    return {};
}

void DrawCaptionBevel(QPainter& Canvas, const QRect& Rect, TCaptionBevel Bevel)
{
    QRect Ring = Rect;
    for (const TBevelRing& R : CaptionBevelRings(Bevel)) {
        DrawBevelLines(Canvas, Ring, R.TopLeft, R.BottomRight);
        // Each ring is one pixel wide, so the next one starts one pixel further in on all four
        // sides.
        Ring.adjust(1, 1, -1, -1);
    }
}

// Gives a picture without an alpha channel a transparent background: the colour of the bottom left
// pixel counts as transparent wherever it occurs, also inside the motif. Pictures that are null or
// already have an alpha channel are returned unchanged.
QImage TransparentCopy(const QImage& Picture)
{
    if (Picture.isNull() || Picture.hasAlphaChannel())
        return Picture;
    QImage Copy = Picture.convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, because the loop overwrites this very pixel. After the conversion to
    // ARGB32 both sides of the comparison carry full alpha, so only the colour decides.
    const QRgb Transparent = Copy.pixel(0, Copy.height() - 1);
    for (int y = 0; y < Copy.height(); ++y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Copy.scanLine(y));
        for (int x = 0; x < Copy.width(); ++x)
            if (Line[x] == Transparent)
                Line[x] = 0;
    }
    return Copy;
}

// ============================================================ TdzPaintedControl

TdzPaintedControl::TdzPaintedControl(Kind ControlKind, QWidget* Parent)
    : QWidget(Parent), FKind(ControlKind), FAlignment(ControlKind == Kind::Label ? taLeftJustify : taCenter)
{
    // Sets the palette directly: SetColor would return early, since FColor already holds this
    // value. From here on the palette's window colour follows FColor.
    QPalette P = palette();
    P.setColor(QPalette::Window, TColorToQColor(FColor));
    setPalette(P);
}

TdzPaintedControl::~TdzPaintedControl() = default;

void TdzPaintedControl::SetGradient(TGradientType Value)
{
    if (FGradient == Value)
        return;
    FGradient = Value;
    update();
}

void TdzPaintedControl::SetGradientFactor(double Value)
{
    if (FGradientFactor == Value)
        return;
    FGradientFactor = Value;
    update();
}

void TdzPaintedControl::SetGradientTheme(TThemedWindow Value)
{
    if (FGradientTheme == Value)
        return;
    FGradientTheme = Value;
    update();
}

void TdzPaintedControl::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    QPalette P = palette();
    P.setColor(QPalette::Window, TColorToQColor(Value));
    setPalette(P);
    update();
}

void TdzPaintedControl::SetHighlight(bool Value)
{
    if (FHighlight == Value)
        return;
    FHighlight = Value;
    update();
}

void TdzPaintedControl::SetCaptionBevel(TCaptionBevel Value)
{
    if (FCaptionBevel == Value)
        return;
    FCaptionBevel = Value;
    // The bevel enlarges the space that the caption needs, so an auto-sizing label has to be
    // fitted again and not just repainted.
    AdjustBounds();
    update();
}

void TdzPaintedControl::SetGlyph(const QImage& Value)
{
    FGlyph = TransparentCopy(Value);
    update();
}

void TdzPaintedControl::SetTexteffekt(TTexteffekt Value)
{
    if (FTexteffekt == Value)
        return;
    FTexteffekt = Value;
    update();
}

// Applies a bundle of properties through the ordinary setters. lpNone only records the value and
// leaves the look of an earlier preset in place. There is no test for an equal value, so setting
// the same preset again restores properties that were changed in the meantime.
void TdzPaintedControl::SetPreset(TLabelPreset Value)
{
    FPreset = Value;
    if (Value == lpNone)
        return;
    QFont F = font();
    F.setFamily(QStringLiteral("Arial"));
    F.setBold(true);
    F.setPointSize(11);
    setFont(F);
    SetGradientFactor(0.9);
    PresetApplied();  // the label leaves auto-sizing before the bevel measures
    SetCaptionBevel(cbRaised);
    switch (Value) {
    case lpHeader1:
        SetFontColor(MakeRGB(64, 64, 64));
        SetGradient(gtVertical);
        SetColor(MakeRGB(241, 241, 241));
        break;
    case lpHeader2:
        SetFontColor(MakeRGB(64, 64, 64));
        SetGradient(gtHorizontal);
        SetColor(MakeRGB(241, 241, 241));
        break;
    case lpHeader3:
        SetFontColor(clWhite);
        SetGradient(gtVertical);
        SetColor(MakeRGB(160, 160, 160));
        break;
    case lpNone: break;
    }
}

namespace {

// The program's string table entries of the background themes: 50000 + n
// the font colour, 50100 + n the alternate colour of picture "pngTheme<n>".
QString ThemeColorString(int Ident)
{
    // Entry n - 1 belongs to picture n: identifier 50001 reads index 0 and 50015 index 14. Both
    // tables need 15 entries to match the range checks below, which return an empty string for
    // other identifiers.
    static const char* const FontColors[15] = {
        "$ffffff", "$ffffff", "$ffffff", "$000000", "$ffffff", "$ffffff", "$ffffff", "$ffffff",
        "$ffffff", "$ffffff", "$ffffff", "$ffffff", "$ffffff", "$000000", "$000000"};
    static const char* const AlternateColors[15] = {
        "$40C9EF", "$cccccc", "$999999", "$999999", "$cccccc", "$999999", "$999999", "$999999",
        "$cccccc", "$999999", "$cccccc", "$cccccc", "$cccccc", "$999999", "$999999"};
    if (Ident > 50000 && Ident <= 50015)
        return QString::fromLatin1(FontColors[Ident - 50001]);
    if (Ident > 50100 && Ident <= 50115)
        return QString::fromLatin1(AlternateColors[Ident - 50101]);
    return {};
}

} // namespace

void TdzPaintedControl::SetBackgroundResourcename(const QString& Value)
{
    // A picture file has precedence: while a file name is set, the resource name is not even
    // stored.
    if (!FBackgroundResourcefilename.isEmpty())
        return;
    // Stands before the comparison with the old name on purpose of effect: clearing an already
    // empty name still resets the label's two colours.
    if (Value.isEmpty() && FKind == Kind::Label) {
        SetFontColor(clWindow);
        FAlternateColor = clWindow;
    }
    if (Value == FBackgroundResourcename)
        return;
    FBackgroundResourcename = Value;
    if (FKind == Kind::Label) {
        // The prefix "pngTheme" is 8 characters long, so the number starts at index 8: "pngTheme7"
        // gives 7 and "pngTheme12" gives 12. Text that is no number gives 0, and numbers above 15
        // find no table entry; in both cases the colours stay as they are.
        const int N = StrToIntDef(Value.mid(8, 2), 0);
        const QString FontText = N > 0 ? ThemeColorString(50000 + N) : QString();
        if (!FontText.isEmpty()) {
            SetFontColor(TColor(StrToInt(FontText)));
            FAlternateColor = TColor(StrToInt(ThemeColorString(50100 + N)));
        }
    }
    LoadPngResourceImage(Value, FBackgroundImage);
    update();
}

void TdzPaintedControl::SetBackgroundResourcefilename(const QString& Value)
{
    if (Value == FBackgroundResourcefilename)
        return;
    FBackgroundResourcefilename = Value;
    LoadPngFileImage(Value, FBackgroundImage);
    update();
}

void TdzPaintedControl::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    AdjustBounds();
    update();
}

void TdzPaintedControl::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    update();
}

void TdzPaintedControl::SetFontColor(TColor Value)
{
    if (FFontColor == Value)
        return;
    FFontColor = Value;
    update();
}

void TdzPaintedControl::SetPadding(const QMargins& Value)
{
    if (FPadding == Value)
        return;
    FPadding = Value;
    update();
}

// The name is tested as well as the picture, because the load functions leave the old picture in
// place when the name is empty.
bool TdzPaintedControl::HasBackgroundPicture() const
{
    return !FBackgroundImage.isNull()
        && (!FBackgroundResourcename.isEmpty() || !FBackgroundResourcefilename.isEmpty());
}

// Scales a colour without letting its brightest channel overflow. The factor is limited for all
// three channels together, which keeps their proportions and so the hue. With channels 200, 100,
// 50 and factor 2 the limit is 255.5 / 200 = 1.2775, giving about 255, 127, 63. The V > 0 test
// avoids a division by zero for black.
TColor ScaledColor(TColor Color, double Factor)
{
    const TColor C = ColorToRGB(Color);
    const int V = qMax(GetRValue(C), qMax(GetGValue(C), GetBValue(C)));
    // 255.5: the truncation after the conversion still gives 255.
    if (Factor > 1 && V > 0)
        Factor = qMin(Factor, 255.5 / V);
    return ScaleColorBrightness(C, Factor);
}

TColor TdzPaintedControl::BrushColor() const
{
    return FHighlight ? ScaledColor(FColor, 0.9) : ColorToRGB(FColor);
}

// Chooses the background in order: a flat fill, a picture, a themed part, a gradient. gtTheme with
// neither active themes nor a picture falls through to the last line and is drawn there as a
// top-to-bottom gradient.
void TdzPaintedControl::PaintBackground(QPainter& Canvas)
{
    const TColor Brush = BrushColor();
    QRect R = rect();
    if (FGradient == gtNone) {
        Canvas.fillRect(R, TColorToQColor(Brush));
        return;
    }
    if (FGradient == gtTheme && (ThemesActive() || HasBackgroundPicture())) {
        if (!FBackgroundResourcename.isEmpty() || !FBackgroundResourcefilename.isEmpty()) {
            DrawThreePartImage(Canvas, R, FBackgroundImage);
            return;
        }
        if (FGradientTheme == twSmallCaptionActive || FGradientTheme == twSmallMinCaptionActive) {
            DrawThemedTaskBar(Canvas, R, this);
            // Leaves one pixel of the task bar visible at the left, right and bottom, so the part
            // drawn next appears set into it.
            R.adjust(1, 0, -1, -1);
        }
        if (FGradientTheme == twSmallMinCaptionActive)
            DrawThemedTaskBarTime(Canvas, R, this);
        else if (FGradientTheme == twCaptionActive && FKind == Kind::Label)
            DrawThemedExplorerBar(Canvas, R, this);
        else
            DrawThemedWindowPart(Canvas, R, FGradientTheme, this);
        return;
    }
    // Runs from the brush colour to the same colour scaled by the gradient factor. A factor below
    // 1 darkens towards the end, 1 gives a flat area. Glow animates the background by changing
    // this factor.
    DrawGradient(Canvas, R, FGradient, {Brush, ScaledColor(Brush, FGradientFactor)});
}

int TdzPaintedControl::AlignmentFlag() const
{
    switch (FAlignment) {
    case taLeftJustify: return Qt::AlignLeft;
    case taRightJustify: return Qt::AlignRight;
    case taCenter: break;
    }
    return Qt::AlignHCenter;
}

QFont TdzPaintedControl::CaptionFont() const
{
    QFont F = font();
    F.setStyleStrategy(QFont::PreferAntialias);
    return F;
}

// Returns the size of the text when wrapped, if the flags ask for it, at the width of the
// rectangle. The height given to Qt is practically unlimited so that it doesn't constrain the
// result, and the width is at least 1 because padding can reduce it to zero or below.
QSize TdzPaintedControl::MeasureCaption(const QFont& Font, const QRect& Rect, int Flags, const QString& Text)
{
    return QFontMetrics(Font)
        .boundingRect(QRect(Rect.left(), Rect.top(), qMax(Rect.width(), 1), 1 << 20),
                      (Flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft, Text)
        .size();
}

// Saves the painter's state and leaves it saved: the caller must call restore once the caption is
// drawn, as DoDrawText does.
void TdzPaintedControl::BeginCaption(QPainter& Canvas) const
{
    Canvas.save();
    Canvas.setFont(CaptionFont());
    SetCanvasFontSmoothing(Canvas, true);
    Canvas.setBackgroundMode(Qt::TransparentMode);
}

// Draws the text twice for an engraved look: first a light copy one pixel to the right and down,
// then the shadow colour over it. In the reverse order the light copy would cover the dark one.
void TdzPaintedControl::DrawDisabledCaption(QPainter& Canvas, const QRect& Rect, int Flags, const QString& Text)
{
    Canvas.setPen(TColorToQColor(clBtnHighlight));
    Canvas.drawText(Rect.translated(1, 1), Flags, Text);
    Canvas.setPen(TColorToQColor(clBtnShadow));
    Canvas.drawText(Rect, Flags, Text);
}

// Starts a single pulse of the gradient factor up to 1 or above and back. A call during a running
// pulse is ignored. Labels without a colour gradient are skipped, since the factor is meant for
// gradients. Intensitiy is in hundredths per 20 ms tick: 25 adds 0.25 each time.
void TdzPaintedControl::Glow(int Intensitiy)
{
    if (FGlowTimer)
        return;
    if (FKind == Kind::Label && (FGradient == gtNone || FGradient == gtTheme))
        return;
    FGlowStartFactor = FGradientFactor;
    FGlowStep = Intensitiy / 100.0;
    FGlowTimer = new QTimer(this);
    FGlowTimer->setInterval(20);
    QObject::connect(FGlowTimer, &QTimer::timeout, this, [this] { GlowTick(); });
    FGlowTimer->start();
}

// From a start factor of 0.5 with a step of 0.25 the factor goes 0.75, 1.0, then the step turns
// negative, 0.75, 0.5, and the timer stops. A step of zero or less ends at the first tick, because
// the factor is then not above its start.
void TdzPaintedControl::GlowTick()
{
    SetGradientFactor(FGradientFactor + FGlowStep);
    if (FGradientFactor >= 1)
        FGlowStep = -FGlowStep;
    if (!(FGradientFactor > FGlowStartFactor)) {
        FGlowTimer->stop();
        // The timer is deleted later because this code runs inside its own timeout signal.
        // Clearing the pointer allows the next Glow.
        FGlowTimer->deleteLater();
        FGlowTimer = nullptr;
    }
}

void TdzPaintedControl::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    // FMouseInside lets a repeated enter without a leave in between pass without a second
    // highlight or OnMouseEnter call.
    if (!isEnabled() || FMouseInside)
        return;
    FMouseInside = true;
    if (FUseHover)
        SetHighlight(true);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TdzPaintedControl::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    if (!isEnabled() || !FMouseInside)
        return;
    FMouseInside = false;
    if (FUseHover)
        SetHighlight(false);
    if (OnMouseLeave)
        OnMouseLeave();
}

// A click counts on release, and only if the pointer is still over the control, so dragging off it
// cancels the click. Without a handler the base class ignores the event, and Qt offers it to the
// parent.
void TdzPaintedControl::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) {
        Event->accept();
        OnClick();
        return;
    }
    QWidget::mouseReleaseEvent(Event);
}

// Qt sends a release after the double click too. With both handlers set, a double click therefore
// runs OnClick, OnDblClick and OnClick again.
void TdzPaintedControl::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && OnDblClick) {
        Event->accept();
        OnDblClick();
        return;
    }
    QWidget::mouseDoubleClickEvent(Event);
}

// Catches every font change, including the one DoDrawText makes itself when it fits the font to
// the width.
void TdzPaintedControl::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        AdjustBounds();
}

// ============================================================ TdzLabel

// A rectangle with exclusive right and bottom edges, so that the arithmetic
// of the layout reads as it is meant.
struct TdzLabel::TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    // Adds width and height instead of using QRect::right() and bottom(), which name the last
    // pixel inside. A 65 by 17 rectangle at the origin gives Right 65 and Bottom 17, where QRect
    // would report 64 and 16.
    static TRect From(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    void Offset(int Dx, int Dy) { Left += Dx; Right += Dx; Top += Dy; Bottom += Dy; }
    // A negative value shrinks the rectangle: Inflate(-1) turns 65 by 17 into 63 by 15.
    void Inflate(int D) { Left -= D; Top -= D; Right += D; Bottom += D; }
};

TdzLabel::TdzLabel(QWidget* Parent) : TdzPaintedControl(Kind::Label, Parent)
{
    resize(65, 17);
}

void TdzLabel::SetGlyphPNG(const QImage& Value)
{
    FGlyphPNG = TransparentCopy(Value);
    update();
}

void TdzLabel::SetShowGlyph(bool Value)
{
    if (FShowGlyph == Value)
        return;
    FShowGlyph = Value;
    update();
}

void TdzLabel::SetGlyphOffset(int Value)
{
    if (FGlyphOffset == Value)
        return;
    FGlyphOffset = Value;
    update();
}

void TdzLabel::SetGlyphSpacing(int Value)
{
    if (FGlyphSpacing == Value)
        return;
    FGlyphSpacing = Value;
    update();
}

void TdzLabel::SetOffset(int Value)
{
    if (FOffset == Value)
        return;
    FOffset = Value;
    update();
}

void TdzLabel::SetAutoFontFitting(bool Value)
{
    if (FAutoFontFitting == Value)
        return;
    FAutoFontFitting = Value;
    update();
}

void TdzLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    // Switching auto-sizing off leaves the present size, since AdjustBounds then returns at once.
    AdjustBounds();
}

void TdzLabel::SetLayout(TTextLayout Value)
{
    if (FLayout == Value)
        return;
    FLayout = Value;
    update();
}

void TdzLabel::SetWordWrap(bool Value)
{
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    AdjustBounds();
    update();
}

void TdzLabel::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    AdjustBounds();
    update();
}

void TdzLabel::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    update();
}

void TdzLabel::SetShowText(bool Value)
{
    if (FShowText == Value)
        return;
    FShowText = Value;
    update();
}

// Prepares the label for a preset: a fixed size that later bevel and caption changes don't alter,
// a vertically centred caption, and an opaque background, without which paintEvent would not draw
// the gradient.
void TdzLabel::PresetApplied()
{
    SetAutoSize(false);
    SetLayout(tlCenter);
    SetTransparent(false);
}

int TdzLabel::TextFlags() const
{
    return Qt::TextExpandTabs | AlignmentFlag() | (FWordWrap ? Qt::TextWordWrap : 0);
}

// With a null Canvas the text is only measured: Right and Bottom of Rect are set to where the text
// ends. Otherwise it is drawn. Both modes move Rect by the bevel and padding shifts, so a caller
// that measures first must pass a copy, or the shifts would be applied twice.
void TdzLabel::DoDrawText(QPainter* Canvas, TRect& Rect, int Flags)
{
    if (!FShowText)
        return;
    const bool Measuring = Canvas == nullptr;
    QString Text = Caption();
    // An empty caption, or a lone "&" that would be taken as a shortcut mark, is measured as if it
    // held a space, so that the label keeps the height of one line.
    if (Measuring && (Text.isEmpty() || (FShowAccelChar && Text == QLatin1String("&"))))
        Text += QLatin1Char(' ');
    if (FShowAccelChar)
        Flags |= Qt::TextShowMnemonic;
    Flags |= Qt::AlignTop;

    if (CaptionBevel() != cbNone)
        Rect.Offset(4, 0);
    Rect.Left += Padding().left();
    Rect.Top += Padding().top();
    Rect.Right -= Padding().right();
    Rect.Bottom -= Padding().bottom();

    // Reduces the font point by point until the caption fits the control's width or 7 points are
    // reached. A font set in pixels reports a point size of -1 and is left alone.
    if (FAutoFontFitting && font().pointSize() > 7) {
        QFont F = font();
        while (F.pointSize() > 7 && QFontMetrics(F).horizontalAdvance(Text) > width())
            F.setPointSize(F.pointSize() - 1);
        // setFont leads through changeEvent to AdjustBounds and back into this method. That inner
        // call finds a font that already fits or is at 7 points, so it sets none and the recursion
        // ends. The comparison is what stops it.
        if (F != font())
            setFont(F);
    }

    if (Measuring) {
        const QSize Extent = MeasureCaption(CaptionFont(), Rect.ToQRect(), Flags, Text);
        Rect.Right = Rect.Left + Extent.width();
        Rect.Bottom = Rect.Top + Extent.height();
        return;
    }

    BeginCaption(*Canvas);
    if (isEnabled()) {
        switch (Texteffekt()) {
        case teShadow:
            // The vertical centring of the system's shadow text applies to
            // single lines only; a caption is drawn from the rectangle's top.
            Rect.Offset(0, 4);
            DrawTextShadowed(*Canvas, Rect.ToQRect(), Text, Flags, FontColor(), clBlack, 2, 2);
            break;
        case teLowered:
            Canvas->setPen(TColorToQColor(clBlack));
            Canvas->drawText(Rect.ToQRect().translated(-1, -1), Flags, Text);
            break;
        case teNone:
            Rect.Left = qMax(0, Rect.Left);
            Canvas->setPen(TColorToQColor(FontColor()));
            Canvas->drawText(Rect.ToQRect(), Flags, Text);
            break;
        }
    } else {
        DrawDisabledCaption(*Canvas, Rect.ToQRect(), Flags, Text);
    }
    Canvas->restore();
}

void TdzLabel::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    // Errors are caught and logged here because an exception must not travel through Qt's event
    // loop.
    try {
        if (!FTransparent)
            PaintBackground(Canvas);

        TRect Rect = TRect::From(rect());
        if (CaptionBevel() != cbNone)
            Rect.Inflate(-1);

        if (FShowGlyph) {
            const bool Png = !FGlyphPNG.isNull();
            const QImage& Picture = Png ? FGlyphPNG : Glyph();
            if (!Picture.isNull()) {
                const int Y = Rect.Top + (Rect.Height() - Picture.height()) / 2;
                int X = 0;
                if (Alignment() == taCenter) {
                    const int CaptionWidth = QFontMetrics(font()).horizontalAdvance(Caption());
                    // Places the picture left of the centred caption, but not closer to the edge
                    // than FGlyphOffset. In a control 100 wide with a caption of 40, a picture of
                    // 16 and a spacing of 4, the result is 30 - 16 - 4 = 10.
                    const int E = qMax(FGlyphOffset, (width() - CaptionWidth) / 2 - Picture.width() - FGlyphSpacing);
                    X = Rect.Left - FOffset + E;
                    if (Png)
                        X = qMax(X, FGlyphOffset);
                    Rect.Left = FGlyphOffset + FGlyphSpacing - FOffset;
                } else {
                    X = Rect.Left + FGlyphOffset;
                    if (Png)
                        X = qMax(X, FGlyphOffset);
                    // For left and right alignment the picture stands at the left edge and the
                    // caption's area starts after it: a picture of 16 with offset 2 and spacing 4
                    // gives 22.
                    Rect.Left = Picture.width() + FGlyphOffset + FGlyphSpacing;
                }
                if (Png)
                    Canvas.drawImage(QRect(X, Y, Picture.width(), Picture.height()), Picture);
                else
                    Canvas.drawImage(X, Y, Picture);
            }
        }

        const int Flags = TextFlags();
        if (FLayout == tlCenter || FLayout == tlBottom) {
            // Measured on a copy, as Rect goes through the same shifts again when drawn. With
            // height 40 and a text ending at 16, centring moves the caption down by 12; the bottom
            // layout moves it by 22 and leaves 2 pixels below. Measuring first also means that a
            // font fitted to the width is already in use for drawing.
            TRect CalcRect = Rect;
            DoDrawText(nullptr, CalcRect, Flags);
            if (FLayout == tlCenter)
                Rect.Offset(0, (height() - CalcRect.Bottom) / 2);
            else
                Rect.Offset(0, height() - CalcRect.Bottom - 2);
        } else {
            Rect.Inflate(-2);
        }
        if (Alignment() == taCenter)
            Rect.Left = qMax(0, Rect.Left - FOffset);

        DoDrawText(&Canvas, Rect, Flags);

        // Drawn last and over the full control, so neither background nor glyph can cover the
        // edge. A background picture replaces the bevel.
        if (CaptionBevel() != cbNone && !HasBackgroundPicture())
            DrawCaptionBevel(Canvas, rect(), CaptionBevel());
    } catch (const Exception& E) {
        qWarning("TdzLabel %s: %s", qPrintable(objectName()), E.what());
    }
}

// Returns the width the label would need, without resizing it; the const_cast is there because
// measuring may fit the font. A text of 50 with a bevel and a PNG glyph of 16, offset 2, spacing 4
// and FOffset 0 gives 50 + 4 + 4 + 22 = 80. With word wrap the text is measured at the present
// width.
int TdzLabel::CalcWidth() const
{
    TRect R = TRect::From(rect());
    const_cast<TdzLabel*>(this)->DoDrawText(nullptr, R, TextFlags());
    int W = R.Width() + 4;
    if (CaptionBevel() != cbNone)
        W += 4;
    if (FShowGlyph && !FGlyphPNG.isNull())
        W += FGlyphOffset + FGlyphSpacing - FOffset + FGlyphPNG.width();
    return W;
}

void TdzLabel::AdjustBounds()
{
    // Without a caption to draw there is nothing to fit (and a bevel would
    // otherwise widen the label at every call).
    if (!FAutoSize || !FShowText)
        return;
    TRect R = TRect::From(rect());
    DoDrawText(nullptr, R, TextFlags() & ~Qt::AlignHorizontal_Mask);
    // Right and Bottom are used rather than width and height, so the left and top padding and the
    // bevel's shift of 4 are included. A text of 50 by 16 with a bevel and no padding ends at 54
    // by 16 and gives a label of 58 by 20.
    int W = R.Right;
    int H = R.Bottom;
    if (CaptionBevel() != cbNone) {
        W += 4;
        H += 4;
    }
    if (FShowGlyph && !Glyph().isNull())
        W = W + Glyph().width() + FGlyphOffset + FGlyphSpacing + 4;
    int X = x();
    // Right alignment, or left alignment in a right-to-left layout, keeps the right edge in place.
    // A label at x 100 with width 60 that grows to 84 moves to x 76, and its right edge stays at
    // 160.
    const bool RightAligned = (Alignment() == taRightJustify) != (layoutDirection() == Qt::RightToLeft)
                           && Alignment() != taCenter;
    if (RightAligned)
        X += width() - W;
    setGeometry(X, y(), W, H);
}

// ============================================================ TdzLabelCurrency

TdzLabelCurrency::TdzLabelCurrency(QWidget* Parent) : QLabel(Parent)
{
    // The currency text is read once, at construction; a later change of the format settings does
    // not reach existing labels.
    setText(FormatSettings.CurrencyString);
}

} // namespace kl
