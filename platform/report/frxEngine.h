#pragma once
// The layout of a report into prepared pages, and the drawing of prepared
// pages on any QPainter (PDF, printer, image, preview).
#include "report/frxClass.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace kl {

struct TfrxPreparedItem {
    enum TKind { ikText, ikLine, ikShape, ikPicture };
    TKind Kind = ikText;
    QRectF Rect;                 // report units on the page
    QString Text;
    TfrxFont Font;               // already mapped to an installed family
    QFont PrintFont;             // the same as a Qt font
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    bool WordWrap = true;
    bool Clipped = true;         // and the text may not fit: drawn within its frame
    double GapX = 0, GapY = 0;
    TColor Fill = frxclNone;
    TfrxFrame Frame;
    TfrxShapeKind Shape = skRectangle;
    double Curve = 0;
    QImage Picture;
    QString ObjectName;
    // A memo that shows one numeric value: spreadsheet exports keep it a number.
    bool IsNumber = false;
    double Number = 0;
};

// The header of a collapsible group on a prepared page. Key names the group
// the same way in every preparation of the report (header name and number).
struct TfrxDrillArea {
    QRectF Rect;                 // report units on the page
    QString Key;
    bool Expanded = false;
};

struct TfrxPreparedPage {
    double Width = 0, Height = 0;    // report units
    std::vector<TfrxPreparedItem> Items;
    std::vector<TfrxDrillArea> DrillAreas;
};

struct TfrxOutlineItem {
    QString Text;
    int Page = 0;
    double Top = 0;
    int Level = 0;
};

class TfrxPreparedPages {
public:
    std::vector<TfrxPreparedPage> Pages;
    std::vector<TfrxOutlineItem> Outline;
    int Count() const { return int(Pages.size()); }
    // All texts of a page in print order (top to bottom, left to right).
    QStringList PageTexts(int Index) const;
};

// The family that prints for a font name: Arial, Times New Roman and Courier
// New as the metric-compatible Liberation fonts, Wingdings by a font with boxes.
QString frxPrintFontFamily(const QString& Name);
// The text as printed in that font (the Wingdings boxes as ☐ and ☑).
QString frxPrintFontText(const QString& FontName, const QString& Text);
QColor frxQColor(TColor Color);

// Draws a prepared page; Scale = device pixels per report unit. Fonts are
// set in points, so the device's logical DPI must be 96 * Scale.
void frxDrawPage(const TfrxPreparedPage& Page, QPainter& Painter, double Scale);
// The page as an image at Dpi dots per inch (white background).
QImage frxRenderPage(const TfrxPreparedPage& Page, double Dpi);

}  // namespace kl
