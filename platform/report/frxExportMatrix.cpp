/*
 * Places the texts of prepared pages in a grid for the exports and holds the text and number
 * conversions they share. The constructor makes two passes: the first gathers the left edges of
 * the texts of all pages into ColumnLefts, the second cuts each page into rows and gives each text
 * its column and span. The edges must be complete before the second pass, since a column number is
 * an index into them. Lines, shapes, pictures and empty texts are left out of both passes.
 */
#include "report/frxExportMatrix.h"

#include "report/frxEngine.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace kl {

namespace {

constexpr double SameEdge = 0.5;   // report units

// Reads the number format back from the printed text: with "," for decimals and "." for thousands,
// "1.234,50" gives Decimals 2 and Thousands true. A text without a decimal separator keeps
// Decimals at 0.
void NumberShape(TfrxExportCell& Cell)
{
    const QChar dec = FormatSettings.DecimalSeparator;
    const int pos = Cell.Text.lastIndexOf(dec);
    if (pos >= 0) {
        int n = 0;
        while (pos + 1 + n < Cell.Text.size() && Cell.Text[pos + 1 + n].isDigit()) ++n;
        Cell.Decimals = n;
    }
    const QChar th = FormatSettings.ThousandSeparator;
    const int tpos = Cell.Text.indexOf(th);
    Cell.Thousands = !th.isNull() && tpos > 0 && (pos < 0 || tpos < pos) && Cell.Text[tpos - 1].isDigit();
}

}  // namespace

TfrxExportMatrix::TfrxExportMatrix(const TfrxPreparedPages& Source)
{
    std::vector<double> lefts;
    for (const TfrxPreparedPage& p : Source.Pages) {
        Width = std::max(Width, p.Width);
        for (const TfrxPreparedItem& it : p.Items)
            if (it.Kind == TfrxPreparedItem::ikText && !it.Text.isEmpty()) lefts.push_back(it.Rect.left());
    }
    std::sort(lefts.begin(), lefts.end());
    // Compares with the last edge kept, not the last one seen: 10, 10.4 and 10.8 give the edges 10
    // and 10.8.
    for (double l : lefts)
        if (ColumnLefts.empty() || l - ColumnLefts.back() > SameEdge) ColumnLefts.push_back(l);
    auto columnOf = [this](double Left) {
        // Finds the edge that took in this left: 10.4 searches from 9.9 and lands on 10. The
        // search needs ColumnLefts in ascending order.
        auto it = std::lower_bound(ColumnLefts.begin(), ColumnLefts.end(), Left - SameEdge);
        return int(it - ColumnLefts.begin());
    };

    for (const TfrxPreparedPage& p : Source.Pages) {
        TfrxExportPage page;
        page.Width = p.Width;
        page.Height = p.Height;
        std::vector<const TfrxPreparedItem*> items;
        for (const TfrxPreparedItem& it : p.Items)
            if (it.Kind == TfrxPreparedItem::ikText && !it.Text.isEmpty()) items.push_back(&it);
        std::stable_sort(items.begin(), items.end(), [](const TfrxPreparedItem* a, const TfrxPreparedItem* b) {
            if (std::fabs(a->Rect.top() - b->Rect.top()) > SameEdge) return a->Rect.top() < b->Rect.top();
            return a->Rect.left() < b->Rect.left();
        });
        // A row takes in the texts whose top lies within SameEdge of its first text.
        for (size_t i = 0; i < items.size();) {
            size_t j = i + 1;
            while (j < items.size() && std::fabs(items[j]->Rect.top() - items[i]->Rect.top()) <= SameEdge) ++j;
            TfrxExportRow row;
            row.Top = items[i]->Rect.top();
            for (size_t k = i; k < j; ++k) {
                const TfrxPreparedItem& it = *items[k];
                row.Height = std::max(row.Height, it.Rect.height());
                TfrxExportCell c;
                c.Col = columnOf(it.Rect.left());
                c.Left = it.Rect.left();
                c.Width = it.Rect.width();
                c.Text = it.Text;
                c.Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                c.Text.replace(u'\r', u'\n');
                c.IsNumber = it.IsNumber;
                c.Number = it.Number;
                if (c.IsNumber) NumberShape(c);
                c.Font = it.Font;
                c.HAlign = it.HAlign;
                c.Fill = it.Fill;
                // With edges at 0, 100 and 200, a text from 0 to 150 spans two columns.
                int last = c.Col;
                while (last + 1 < ColumnCount() && ColumnLefts[size_t(last + 1)] < it.Rect.right() - SameEdge) ++last;
                c.ColSpan = last - c.Col + 1;
                if (!row.Cells.empty() && row.Cells.back().Col == c.Col) {
                    // Two texts at one place: one cell holds both.
                    TfrxExportCell& prev = row.Cells.back();
                    prev.Text += u' ' + c.Text;
                    prev.IsNumber = false;
                    prev.ColSpan = std::max(prev.ColSpan, c.ColSpan);
                    continue;
                }
                // The earlier text gives way where the next one starts, so no two cells of a row
                // overlap.
                if (!row.Cells.empty()) {
                    TfrxExportCell& prev = row.Cells.back();
                    prev.ColSpan = std::min(prev.ColSpan, c.Col - prev.Col);
                }
                row.Cells.push_back(std::move(c));
            }
            page.Rows.push_back(std::move(row));
            i = j;
        }
        Pages.push_back(std::move(page));
    }
}

double TfrxExportMatrix::ColumnWidth(int Col) const
{
    if (Col < 0 || Col >= ColumnCount()) return 0;
    // The last column has no next edge and runs to the widest page; the minimum of 1 keeps a width
    // positive.
    const double next = Col + 1 < ColumnCount() ? ColumnLefts[size_t(Col + 1)] : Width;
    return std::max(1.0, next - ColumnLefts[size_t(Col)]);
}

QString frxXmlText(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        const char16_t u = c.unicode();
        if (u == u'\r') {
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') continue;
            out += u'\n';
        } else if (u == u'\n' || u == u'\t') {
            out += c;
        } else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (c.isHighSurrogate()) {
            // A surrogate is copied only as part of a full pair; a single one is dropped and the
            // character after it is still looked at.
            if (i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) { out += c; out += Text[++i]; }
        } else if (c.isLowSurrogate()) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

QString frxXmlNumber(double Value)
{
    // Not-a-number and infinity become "0"; QString::number writes a point whatever the locale.
    if (!std::isfinite(Value)) return QStringLiteral("0");
    return QString::number(Value, 'g', 15);
}

}  // namespace kl
