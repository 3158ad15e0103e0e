/*
 * Turns the text items of prepared pages into one RTF byte string and saves it. The page function
 * first collects a font table, then sorts the items of a page into lines, and writes a line as one
 * paragraph whose tab stops carry the horizontal places and whose space before carries the
 * vertical one. Export builds the whole string in memory before it writes, and the save file
 * replaces the target only on commit.
 */
#include "report/frxExportRTF.h"

#include "report/frxEngine.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kl {

namespace {

constexpr int TwipsPerUnit = 15;   // 1440 twips per inch, 96 units per inch

int Twips(double Units) { return int(std::lround(Units * TwipsPerUnit)); }

QByteArray Escaped(const QString& Text)
{
    QByteArray out;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\r') {
            continue;
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

}  // namespace

QByteArray frxPagesToRtf(const TfrxPreparedPages& Pages)
{
    QStringList fonts;
    for (const TfrxPreparedPage& p : Pages.Pages)
        for (const TfrxPreparedItem& it : p.Items)
            if (it.Kind == TfrxPreparedItem::ikText && !fonts.contains(it.Font.Name)) fonts << it.Font.Name;
    // \deff0 in the header refers to font 0, so the table needs an entry even without texts.
    if (fonts.isEmpty()) fonts << QStringLiteral("Liberation Sans");

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        rtf += "{\\f" + QByteArray::number(i) + "\\fnil " + Escaped(fonts[i]) + ";}";
    rtf += "}\r\n{\\*\\generator Kelvo;}\r\n";
    if (!Pages.Pages.empty()) {
        const TfrxPreparedPage& first = Pages.Pages.front();
        rtf += "\\paperw" + QByteArray::number(Twips(first.Width)) + "\\paperh" + QByteArray::number(Twips(first.Height)) +
               "\\margl0\\margr0\\margt0\\margb0";
        if (first.Width > first.Height) rtf += "\\landscape";
        rtf += "\r\n";
    }
    for (size_t pi = 0; pi < Pages.Pages.size(); ++pi) {
        const TfrxPreparedPage& page = Pages.Pages[pi];
        std::vector<const TfrxPreparedItem*> items;
        for (const TfrxPreparedItem& it : page.Items)
            if (it.Kind == TfrxPreparedItem::ikText && !it.Text.isEmpty()) items.push_back(&it);
        // Tops within half a unit count as the same height; such items go from left to right, as
        // their tab stops must.
        std::stable_sort(items.begin(), items.end(), [](const TfrxPreparedItem* a, const TfrxPreparedItem* b) {
            if (std::fabs(a->Rect.top() - b->Rect.top()) > 0.5) return a->Rect.top() < b->Rect.top();
            return a->Rect.left() < b->Rect.left();
        });
        double lastBottom = 0;
        for (size_t i = 0; i < items.size();) {
            // One line: the items that start at the same height.
            size_t j = i + 1;
            while (j < items.size() && std::fabs(items[j]->Rect.top() - items[i]->Rect.top()) <= 0.5) ++j;
            double lineHeight = 0;
            QByteArray stops, text;
            // Starting at -1 keeps the first stop at 0 or more.
            double lastStop = -1;
            for (size_t k = i; k < j; ++k) {
                const TfrxPreparedItem& it = *items[k];
                double stop = it.Rect.left() + it.GapX;
                QByteArray kind;
                if (it.HAlign == haRight) { stop = it.Rect.right() - it.GapX; kind = "\\tqr"; }
                else if (it.HAlign == haCenter) { stop = it.Rect.center().x(); kind = "\\tqc"; }
                // Each text uses up one tab, so the stops must rise strictly. Two texts at 40 get
                // stops at 40 and 41, that is 600 and 615 twips.
                stop = std::max(stop, lastStop + 1);
                lastStop = stop;
                stops += kind + "\\tx" + QByteArray::number(Twips(stop));
                text += "\\tab\\f" + QByteArray::number(fonts.indexOf(it.Font.Name)) + "\\fs" +
                        QByteArray::number(int(std::lround(it.Font.Size * 2))) + ((it.Font.Style & 1) ? "\\b" : "\\b0") +
                        ((it.Font.Style & 2) ? "\\i" : "\\i0") + ' ' + Escaped(it.Text);
                // Points to units with 15 percent of line spacing: 10 pt gives 10 * 96 / 72 * 1.15
                // = 15.33.
                lineHeight = std::max(lineHeight, it.Font.Size * 96 / 72 * 1.15);
            }
            // The gap below the previous line. If that one began at 20 with 10 pt, it ends at
            // 35.33, and a line at 50 gets 14.67 units, or 220 twips. Overlapping lines get 0.
            const double before = std::max(0.0, items[i]->Rect.top() - lastBottom);
            rtf += "\\pard\\plain\\sb" + QByteArray::number(Twips(before)) + "\\sa0" + stops + text + "\\par\r\n";
            // The paragraph holds one line of its largest font.
            lastBottom = std::max(lastBottom, items[i]->Rect.top() + lineHeight);
            i = j;
        }
        if (pi + 1 < Pages.Pages.size()) rtf += "\\page\r\n";
    }
    rtf += "}\r\n";
    return rtf;
}

bool TfrxRTFExport::Export(const TfrxReport& Report)
{
    if (!Report.PreparedPages()) {
        ErrorText = QStringLiteral("Der Bericht ist nicht vorbereitet.");
        return false;
    }
    return Export(*Report.PreparedPages());
}

bool TfrxRTFExport::Export(const TfrxPreparedPages& Pages)
{
    ErrorText.clear();
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ErrorText = file.errorString();
        return false;
    }
    const QByteArray rtf = frxPagesToRtf(Pages);
    if (file.write(rtf) != rtf.size() || !file.commit()) {
        ErrorText = file.errorString();
        return false;
    }
    return true;
}

}  // namespace kl
