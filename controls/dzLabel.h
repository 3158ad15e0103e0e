#pragma once
// The painted label and the drawing vocabulary it shares with the painted
// panel: gradient fills, three-part background pictures, the visual style's
// window elements, caption bevels and hover/glow.
//
// A canvas is a QPainter; rectangles are QRects; the visual style is the
// application's Qt style (base/dzWindowFuncs ThemesActive). Window captions
// are painted from its palette; its tool bar and tool-button panel stand for
// the task bar and its clock.

#include "base/dzWindowFuncs.h"
#include "rtl/Classes.h"   // TAlignment
#include "rtl/Controls.h"  // TTextLayout
#include "rtl/SysUtils.h"  // EMathError
#include "rtl/Themes.h"    // TThemedWindow

#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QRect;
class QTimer;

namespace kl {

enum TGradientType { gtNone, gtHorizontal, gtVertical, gtHorizontalStripes, gtVerticalStripes, gtTheme };
enum TCaptionBevel { cbNone, cbLowered, cbRaised, cbFrame, cbRaisedDouble, cbLoweredDouble };
enum TLabelPreset { lpNone, lpHeader1, lpHeader2, lpHeader3 };
enum TTexteffekt { teNone, teShadow, teLowered };

// ------------------------------------------------------------ drawing routines

// The colour of each line of a gradient over Extent pixels, position 0
// first: left to right for gtHorizontal and gtHorizontalStripes, else top to
// bottom; stripes darken every third line to 0.8 brightness. EMathError for
// fewer than two colours.
std::vector<TColor> GradientLineColors(int Extent, TGradientType GradientType, const std::vector<TColor>& Colors);
void DrawGradient(QPainter& Canvas, const QRect& Rect, TGradientType GradientType, const std::vector<TColor>& Colors);

// The picture stretched over Rect in three pieces (source height 26): its
// left 10 columns, columns 10-20 over the middle, its right 10 columns.
void DrawThreePartImage(QPainter& Canvas, const QRect& Rect, const QImage& Image);

// Image := the PNG of the program's resources (dzResourcePictures) or of the
// file; false, Image untouched, for an empty name or a picture that cannot be loaded.
bool LoadPngResourceImage(const QString& ResName, QImage& Image);
bool LoadPngFileImage(const QString& FileName, QImage& Image);
// The PNG as a three-part background; nothing when it cannot be loaded.
void DrawBackgroundResource(QPainter& Canvas, const QRect& Rect, const QString& ResName);
void DrawBackgroundFile(QPainter& Canvas, const QRect& Rect, const QString& FileName);

// Elements of the visual style (Widget gives the style and palette; may be nullptr).
void DrawThemedWindowPart(QPainter& Canvas, const QRect& Rect, TThemedWindow Part, const QWidget* Widget);
void DrawThemedTaskBar(QPainter& Canvas, const QRect& Rect, const QWidget* Widget);
void DrawThemedTaskBarTime(QPainter& Canvas, const QRect& Rect, const QWidget* Widget);
void DrawThemedExplorerBar(QPainter& Canvas, const QRect& Rect, const QWidget* Widget);

// The rings of a caption bevel, outermost first.
struct TBevelRing {
    TColor TopLeft;
    TColor BottomRight;
};
std::vector<TBevelRing> CaptionBevelRings(TCaptionBevel Bevel);
void DrawCaptionBevel(QPainter& Canvas, const QRect& Rect, TCaptionBevel Bevel);

// The second colour of a painted gradient: Color at brightness Factor
// (ScaleColorBrightness), the factor capped where one above 1 (a glow at its
// peak) would push a component beyond 255.
TColor ScaledColor(TColor Color, double Factor);

// A copy of a glyph whose transparent pixels (see DZGraphicFuncs) have alpha 0.
QImage TransparentCopy(const QImage& Picture);

// ------------------------------------------------------------ painted controls

// What the painted label and the painted panel have in common: the
// background (plain, gradient, themed or picture), bevel, text effect,
// presets, hover highlight and glow. Setters repaint when the value changes.
class TdzPaintedControl : public QWidget {
public:
    ~TdzPaintedControl() override;

    TGradientType Gradient() const { return FGradient; }
    void SetGradient(TGradientType Value);
    double GradientFactor() const { return FGradientFactor; }
    void SetGradientFactor(double Value);
    TThemedWindow GradientTheme() const { return FGradientTheme; }
    void SetGradientTheme(TThemedWindow Value);
    // Also the control's own (palette window) colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Background at 0.9 brightness.
    bool Highlight() const { return FHighlight; }
    void SetHighlight(bool Value);
    // Highlight follows the mouse.
    bool UseHover() const { return FUseHover; }
    void SetUseHover(bool Value) { FUseHover = Value; }
    TCaptionBevel CaptionBevel() const { return FCaptionBevel; }
    void SetCaptionBevel(TCaptionBevel Value);
    // A bitmap glyph, kept as a transparent copy.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    TTexteffekt Texteffekt() const { return FTexteffekt; }
    void SetTexteffekt(TTexteffekt Value);
    TLabelPreset Preset() const { return FPreset; }
    void SetPreset(TLabelPreset Value);
    // The name of a PNG resource or file drawn as the background of gtTheme;
    // the file name wins, and while it is set the resource name is ignored.
    const QString& BackgroundResourcename() const { return FBackgroundResourcename; }
    void SetBackgroundResourcename(const QString& Value);
    const QString& BackgroundResourcefilename() const { return FBackgroundResourcefilename; }
    void SetBackgroundResourcefilename(const QString& Value);
    const QImage& BackgroundImage() const { return FBackgroundImage; }

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // The font's colour.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    const QMargins& Padding() const { return FPadding; }
    void SetPadding(const QMargins& Value);

    bool MouseInside() const { return FMouseInside; }
    bool GlowRunning() const { return FGlowTimer != nullptr; }
    // One glow pulse: the gradient factor rises by Intensitiy / 100 every
    // 20 ms until it reaches 1, then falls until it is back at its start.
    void Glow(int Intensitiy);

    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    enum class Kind { Label, Panel };
    TdzPaintedControl(Kind ControlKind, QWidget* Parent);

    // The background of the client rectangle (the label only when it is not transparent).
    void PaintBackground(QPainter& Canvas);
    // A picture is drawn as the background.
    bool HasBackgroundPicture() const;
    // The glyph is not empty.
    bool HasGlyph() const { return !FGlyph.isNull(); }
    // The brush colour: Color, at 0.9 brightness while highlighted.
    TColor BrushColor() const;

    // Qt's horizontal alignment flag of Alignment.
    int AlignmentFlag() const;
    // The caption's font, smoothed.
    QFont CaptionFont() const;
    // The extent of Text laid out from Rect's top left within Rect's width.
    static QSize MeasureCaption(const QFont& Font, const QRect& Rect, int Flags, const QString& Text);
    // Saves Canvas and sets it up for the caption: font, smoothing, no text background.
    void BeginCaption(QPainter& Canvas) const;
    // A disabled caption: in highlight colour one pixel down and right, then in shadow colour.
    static void DrawDisabledCaption(QPainter& Canvas, const QRect& Rect, int Flags, const QString& Text);

    virtual void AdjustBounds() {}
    virtual void PresetApplied() {}

    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void GlowTick();

    Kind FKind;
    TGradientType FGradient = gtNone;
    double FGradientFactor = 0.8;
    TThemedWindow FGradientTheme = twSmallCaptionInactive;
    TColor FColor = clBtnFace;
    bool FHighlight = false;
    bool FUseHover = false;
    TCaptionBevel FCaptionBevel = cbNone;
    QImage FGlyph;
    TTexteffekt FTexteffekt = teNone;
    TLabelPreset FPreset = lpNone;
    QString FBackgroundResourcename;
    QString FBackgroundResourcefilename;
    QImage FBackgroundImage;
    QString FCaption;
    TAlignment FAlignment;
    TColor FFontColor = clWindowText;
    QMargins FPadding;
    bool FMouseInside = false;
    QTimer* FGlowTimer = nullptr;
    double FGlowStartFactor = 0;
    double FGlowStep = 0;

protected:
    TColor FAlternateColor = clNone;
};

// A label that paints its own background, bevel, glyph and text effect.
class TdzLabel : public TdzPaintedControl {
public:
    explicit TdzLabel(QWidget* Parent = nullptr);

    // A PNG glyph; drawn in place of the bitmap glyph.
    const QImage& GlyphPNG() const { return FGlyphPNG; }
    void SetGlyphPNG(const QImage& Value);
    bool ShowGlyph() const { return FShowGlyph; }
    void SetShowGlyph(bool Value);
    int GlyphOffset() const { return FGlyphOffset; }
    void SetGlyphOffset(int Value);
    int GlyphSpacing() const { return FGlyphSpacing; }
    void SetGlyphSpacing(int Value);
    // Shifts a centred caption and its glyph to the left.
    int Offset() const { return FOffset; }
    void SetOffset(int Value);
    // Shrinks the font, down to 7 points, until the caption fits the width.
    bool AutoFontFitting() const { return FAutoFontFitting; }
    void SetAutoFontFitting(bool Value);
    // Stored only, as the colour a background theme gives.
    bool UseAlternateColor() const { return FUseAlternateColor; }
    void SetUseAlternateColor(bool Value) { FUseAlternateColor = Value; }
    TColor AlternateColor() const { return FAlternateColor; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // "&" marks the next character as the accelerator.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    // Draws no background.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // False: no caption is drawn.
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);

    // The width the caption and glyph need.
    int CalcWidth() const;
    // With AutoSize: the size that fits the caption (right-aligned captions keep their right edge).
    void AdjustBounds() override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void PresetApplied() override;

private:
    struct TRect;
    // Draws (Canvas) or measures (nullptr: Rect's right and bottom become the extent of the caption).
    void DoDrawText(QPainter* Canvas, TRect& Rect, int Flags);
    int TextFlags() const;

    QImage FGlyphPNG;
    bool FShowGlyph = true;
    int FGlyphOffset = 4;
    int FGlyphSpacing = 4;
    int FOffset = 0;
    bool FAutoFontFitting = false;
    bool FUseAlternateColor = false;
    bool FAutoSize = true;
    TTextLayout FLayout = tlCenter;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    bool FTransparent = true;
    bool FShowText = true;
};

// A label showing the currency symbol of the format settings.
class TdzLabelCurrency : public QLabel {
public:
    explicit TdzLabelCurrency(QWidget* Parent = nullptr);
};

} // namespace kl
