#pragma once
// What windows and controls share: the busy cursor, redraw locks, placing a
// new window on the right monitor and keeping it inside the work area,
// enabling a whole form, focus and top-most handling, waiting with a live
// user interface, colour arithmetic on TColor, a classic 3-D frame, theme
// queries, RTF to plain text, and the zlib helpers for files and streams.
//
// Here, on Qt: a form is a top-level QWidget and its owner is its parent
// widget; a canvas is a QPainter; a memory stream is an open, seekable
// QIODevice (a QBuffer); the keyboard messages are Qt's posted key events.

#include "rtl/SysUtils.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

class QColor;
class QComboBox;
class QIODevice;
class QPainter;
class QWidget;

namespace kl {

class TKLCustomSearchPicker;

// ============================================================ busy cursor and redraw

// Nesting busy cursor: the first BeginWait remembers the cursor and shows
// the hour-glass, the matching last EndWait brings the cursor back.
void BeginWait();
void EndWait();  // nothing when no BeginWait is open
void ResetWait();  // counter 0 and the default cursor

// Stops and resumes painting of a window (the active window for nullptr:
// there is no main form here). UnlockRedraw repaints it with its children.
void LockRedraw(QWidget* Handle);
void UnlockRedraw(QWidget* Handle, bool Invalidate);

// ============================================================ form placement

// How a form is placed when it is shown; kept on the form as the property
// "Position". A form that never had one is poDefaultPosOnly.
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly,
    poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter
};
TPosition FormPosition(const QWidget* Form);
void SetFormPosition(QWidget* Form, TPosition Position);

// The placement every new window gets: tool windows (TfrmTimePanel,
// TFrmFavorites, TfrmToDoList and their "REST" twins) centred on their
// owner's monitor, other owned forms on their owner, ownerless forms on the
// screen of the active form; then fully visible on the monitor under the mouse.
void PlaceForm(QWidget* Form);
// Form centred in the work area of the monitor Other is on.
void CenterFormOnMonitorOf(QWidget* Form, QWidget* Other);
void CenterOnOwnerMonitor(QWidget* Form);
// Left and top clamped into the primary work area; with
// RelativeTo first centred by its width and height from the active form's
// position (RelativeTo's own position when no form is active).
void FitFormToWorkArea(QWidget* Form, QWidget* RelativeTo = nullptr);
// The top left corner that puts Frame inside Work, moved as little as may be
// (to Work's top left corner where Frame is larger).
QPoint FrameInside(const QRect& Frame, const QRect& Work);
// Form, frame and all, inside the work area of its monitor: moved as little
// as may be, and made smaller first where it is larger (not below its least
// size). Maximised and minimised forms stay as they are.
void KeepInsideWorkArea(QWidget* Form);
// KeepInsideWorkArea once the form's window is first exposed and the window
// manager's frame is known (waited for at most two seconds); at once when
// both are so already. With FramePosition, the frame's top left corner is
// put there first.
void KeepInsideWorkAreaWhenShown(QWidget* Form, std::optional<QPoint> FramePosition = std::nullopt);
// Where a window's frame is not known yet (before its first show), the
// offset of its client area from its frame as another shown window of the
// program has it; else none.
QPoint ExpectedFrameOffset(const QWidget* Form);
// (A - B) div 2.
constexpr int HalfDifference(int A, int B) { return (A - B) / 2; }
// True when the rectangles share a pixel; touching edges do not count.
bool RectsOverlap(const QRect& A, const QRect& B);
// RectsOverlap of the two forms' frames; false when either is missing.
bool WindowsOverlap(const QWidget* ToolWindow, const QWidget* TimePanel);

// ============================================================ controls and windows

// The form (window) the control belongs to; nullptr for nullptr.
QWidget* FindParentForm(QWidget* Control);
// Sets the control (a form as a window) and then SetControlsEnabled.
void SetFormEnabled(QWidget* Control, bool Enabled);
// For each child control: plain container widgets (QWidget, QFrame,
// QStackedWidget), group boxes, scroll areas and the pages of a tab widget
// are only descended into; every other control is set.
void SetControlsEnabled(QWidget* Parent, bool Enabled);
bool IsModalFormShowing();
// Raises and activates the application's window (the active one, else the
// first visible top-level window).
void ForceAppForeground();
// Into or out of the stay-on-top band without moving, sizing or activating.
void SetFormTopmost(QWidget* Form, bool OnTop);
// Focuses the control when it is enabled, visible and takes the focus; never raises.
void SafeSetFocus(QWidget* Control);
// Sets the picker's text with its OnChange detached, so no search starts.
void SetTextSilently(TKLCustomSearchPicker* Picker, const QString& Text);
// The drop-down list at least as wide as the widest item caption + 16 pixels.
void FitComboBoxExDropDown(QComboBox* ComboBoxEx);
// The common form-font step of every form; it leaves the form as it is.
void ApplyFormFont(QWidget* Form);

// ============================================================ keyboard and waiting

// True when Escape is down (as the X server sees it, where there is one), or
// was pressed and released since the last question less than a quarter of
// a second ago, and Wnd is nullptr or the active window; then the pending
// key events are dropped. An older press counts no more.
bool EscapePressed(QWidget* Wnd = nullptr);
// How often Escape went down in this program (auto-repeats not counted). A
// long task compares it with its value at its start: a press from before,
// or a key still held, does not cancel it.
int EscapePressCount();
// Drops the posted key events (of Wnd's window, of all windows for nullptr)
// and returns how many there were.
int FlushKeyMessages(QWidget* Wnd = nullptr);
// Waits Ms milliseconds on a monotonic clock in steps of 100 ms, letting the
// event loop run after each; false as soon as Escape is pressed.
bool WaitMilliseconds(int Ms);

// ============================================================ colours

// A colour as red + green * 256 + blue * 65536; a value with the top bit set
// is a system colour whose low byte is the Windows colour index.
using TColor = quint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr quint8 GetRValue(TColor Color) { return quint8(Color & 0xFF); }
constexpr quint8 GetGValue(TColor Color) { return quint8((Color >> 8) & 0xFF); }
constexpr quint8 GetBValue(TColor Color) { return quint8((Color >> 16) & 0xFF); }
constexpr TColor MakeRGB(quint8 R, quint8 G, quint8 B) { return TColor(R) + TColor(G) * 256 + TColor(B) * 65536; }

// A system colour resolved to its current value (from the application's
// palette); any other value as it is.
TColor ColorToRGB(TColor Color);
// Resolved to a QColor; clNone is transparent, clDefault an invalid QColor.
QColor TColorToQColor(TColor Color);
// Red, green and blue of Color; an invalid or fully transparent one is clNone.
TColor QColorToTColor(const QColor& Color);

// Amount added to (subtracted from) each of red, green and blue, kept in 0..255.
TColor LightenColor(TColor Color, int Amount);
TColor DarkenColor(TColor Color, int Amount);

class EColorError : public Exception {
public:
    using Exception::Exception;
};

// Hexcone HSV: hue 0..360 (NaN for greys), saturation 0..1, value as the
// components (0..255). HSVtoRGB raises EColorError for S = 0 with a hue.
void RGBtoHSV(double R, double G, double B, double& H, double& S, double& V);
void HSVtoRGB(double H, double S, double V, double& R, double& G, double& B);
// The resolved colour with its HSV value multiplied by Factor; ERangeError
// when a component leaves 0..255.
TColor ScaleColorBrightness(TColor Color, double Factor);

// ============================================================ drawing

// Width rings inside Rect (right and bottom edges inclusive): top and left
// in TopLeftColor, right and bottom in BottomRightColor, one pixel further in
// per ring. DrawBevelLines draws one ring.
void PaintFrame3D(QPainter& Canvas, const QRect& Rect, TColor TopLeftColor, int Width,
                  TColor BottomRightColor);
void DrawBevelLines(QPainter& Canvas, const QRect& Rect, TColor TopLeftColor, TColor BottomRightColor);
// Width of "A".."Z" + "a".."z" in the canvas font divided by 52, and its height.
QSize GetAverageCharSize(QPainter& Canvas);
// The canvas font antialiased (Smooth) or not.
void SetCanvasFontSmoothing(QPainter& Canvas, bool Smooth);

// ============================================================ themes
// The visual style is the application's Qt style; its classic "Windows"
// style counts as no visual style.

bool ThemesActive();
QString GetThemeFileName();   // the style's name; empty without a visual style
QString GetThemeColorName();  // "NormalColor" while themes are active, else empty
bool IsNormalColorTheme();
bool IsClassicTheme();

// ============================================================ RTF

// The plain text of an RTF text; a text that is not RTF or whose braces do
// not balance comes back unchanged.
QString RtfToPlainText(const QString& Text);

// ============================================================ compression
// zlib streams (header, deflate data, Adler-32), under the busy cursor.
// Errors of files and streams raise EFOpenError, EFCreateError or
// EStreamError (rtl/Classes.h), damaged or cut data EZDecompressionError; a
// destination file is not left half-written.

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };  // zlib 0, 1, default, 9

class EZLibError : public Exception {
public:
    using Exception::Exception;
};
class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

void CompressFile(const QString& Source, const QString& Dest, TCompressionLevel Level);
void DecompressFile(const QString& Source, const QString& Dest);
// Written from the stream's position, then the stream is rewound.
void CompressFileToStream(const QString& FileName, QIODevice& Stream, TCompressionLevel Level);
// The stream from its start.
void DecompressStreamToFile(QIODevice& Stream, const QString& FileName);
// Source from its start into Dest from its position; Dest then rewound.
void CompressStream(QIODevice& Source, QIODevice& Dest, TCompressionLevel Level);

} // namespace kl
