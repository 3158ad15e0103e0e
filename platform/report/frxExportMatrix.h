#pragma once
// The table that the text, HTML, XML and office exports write: the texts of
// the prepared pages laid out into rows and columns by their positions. Texts
// that start at the same height form a row; the distinct left edges of all
// texts of the report are the column edges, so every page has the same columns.
#include "report/frxClass.h"

#include <QString>
#include <vector>

namespace kl {

class TfrxPreparedPages;

struct TfrxExportCell {
    int Col = 0;
    int ColSpan = 1;             // columns whose left edge lies within the text's frame
    double Left = 0;             // report units on the page
    double Width = 0;
    QString Text;                // as printed; line breaks as "\n"
    bool IsNumber = false;       // the memo showed one numeric value: Number
    double Number = 0;
    int Decimals = 0;            // digits after the decimal separator in Text
    bool Thousands = false;      // Text groups thousands
    TfrxFont Font;
    TfrxHAlign HAlign = haLeft;
    TColor Fill = frxclNone;
};

struct TfrxExportRow {
    double Top = 0;              // on its page
    double Height = 0;
    std::vector<TfrxExportCell> Cells;   // by column, none overlapping the next
};

struct TfrxExportPage {
    double Width = 0, Height = 0;
    std::vector<TfrxExportRow> Rows;
};

class TfrxExportMatrix {
public:
    explicit TfrxExportMatrix(const TfrxPreparedPages& Pages);
    std::vector<double> ColumnLefts;     // ascending, report units
    double Width = 0;                    // the widest page
    std::vector<TfrxExportPage> Pages;
    int ColumnCount() const { return int(ColumnLefts.size()); }
    // The width of a column up to the next edge (the last one up to Width).
    double ColumnWidth(int Col) const;
};

// Text for an XML document: characters that XML cannot hold are left out and
// line ends become "\n".
QString frxXmlText(const QString& Text);
// A number as XML and the spreadsheet formats write it ("12.5", "-3").
QString frxXmlNumber(double Value);

}  // namespace kl
