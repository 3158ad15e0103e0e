/*
 * Turns a banded report and its data rows into pages of placed items, and draws such pages with a
 * QPainter. PrepareReport runs a TfrxEngine once, or twice when the page total must be known
 * beforehand. The engine walks the data, adds the row to the running sums, lays out a band, places
 * it at CurY and starts a new page when the band would run past FooterTop. It is also the context
 * in which expressions look up fields, variables and sums, so a text shows the data source's
 * current row. Drawing works from the finished pages alone and needs neither engine nor data.
 */
#include "report/frxEngine.h"

#include "rtl/SysUtils.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <optional>

#include <algorithm>
#include <cmath>
#include <set>

namespace kl {

// ------------------------------------------------------------------ fonts

QString frxPrintFontFamily(const QString& Name)
{
    // The name is compared trimmed and in lower case, so " Arial " and "ARIAL" both match. A name
    // not listed here comes back exactly as given.
    const QString n = Name.trimmed().toLower();
    if (n == u"arial" || n == u"helvetica" || n == u"tahoma" || n == u"verdana" || n == u"ms sans serif")
        return QStringLiteral("Liberation Sans");
    if (n == u"times new roman" || n == u"times") return QStringLiteral("Liberation Serif");
    if (n == u"courier new" || n == u"courier") return QStringLiteral("Liberation Mono");
    if (n == u"wingdings") return QStringLiteral("DejaVu Sans");
    return Name;
}

// Wingdings draws its tick boxes at ordinary character codes. As the family is replaced by one
// without that layout, the three box codes are changed to the Unicode boxes. Callers must pass the
// design font's name, because after frxPrintFontFamily the name is no longer Wingdings and nothing
// would be replaced.
QString frxPrintFontText(const QString& FontName, const QString& Text)
{
    if (FontName.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) != 0) return Text;
    QString r = Text;
    r.replace(QChar(0xA8), QChar(0x2610));   // empty box
    r.replace(QChar(0xFE), QChar(0x2611));   // ticked box
    r.replace(QChar(0xFD), QChar(0x2612));   // crossed box
    return r;
}

QColor frxQColor(TColor c)
{
    if (c & 0xFF000000) {
        // System colours: window white, the text colours black.
        const int index = int(c & 0xFF);
        return index == 5 ? QColor(Qt::white) : QColor(Qt::black);
    }
    // Red sits in the lowest byte and blue in the third, so 0x0000FF is pure red and 0xFF0000 pure
    // blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

namespace {

QFont QFontOf(const TfrxFont& f)
{
    QFont q(f.Name);
    // A size of zero or less falls back to 10 points, since Qt rejects non-positive point sizes.
    q.setPointSizeF(f.Size > 0 ? f.Size : 10);
    // Style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. A value of 5, for example,
    // gives bold underlined text.
    q.setBold(f.Style & 1);
    q.setItalic(f.Style & 2);
    q.setUnderline(f.Style & 4);
    q.setStrikeOut(f.Style & 8);
    // Without hinting, glyph widths scale evenly with the resolution, so widths measured on the
    // fine device also hold for screen, image and PDF output. Hinted widths would break lines
    // differently on each of them.
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

// Text sizes are measured on a 960-dpi device and given in report units.
class TMeasure {
public:
    // The one-pixel image is not painted on; it only lends its resolution to the metrics. A report
    // unit is 1/96 inch, so 960 dpi gives ten device pixels per unit. This is why results here are
    // divided by 10 and widths passed to Qt are multiplied by 10.
    TMeasure() : FDevice(1, 1, QImage::Format_RGB32)
    {
        FDevice.setDotsPerMeterX(int(std::lround(960 / 0.0254)));
        FDevice.setDotsPerMeterY(int(std::lround(960 / 0.0254)));
    }
    const QFontMetricsF& Metrics(const TfrxFont& f)
    {
        // Colour is left out of the key because it has no influence on metrics.
        const QString key = f.Name + u'|' + QString::number(f.Size) + u'|' + QString::number(f.Style);
        auto it = FCache.find(key);
        if (it == FCache.end()) it = FCache.emplace(key, std::make_unique<QFontMetricsF>(QFontOf(f), &FDevice)).first;
        return *it->second;
    }
    double TextWidth(const TfrxFont& f, const QString& text)
    {
        // Line breaks have no width of their own in a single measurement, so a text with several
        // lines is split and the widest line counts.
        if (!text.contains(u'\n')) return Metrics(f).horizontalAdvance(text) / 10;
        double w = 0;
        for (const QString& line : text.split(u'\n')) w = std::max(w, Metrics(f).horizontalAdvance(line) / 10);
        return w;
    }
    // Height in report units. An empty text counts as one line, which LayoutBand uses to ask for
    // the plain line height. A text without breaks that fits the width, or may not wrap, is
    // answered from the line spacing without a full layout.
    double TextHeight(const TfrxFont& f, const QString& text, double width, bool wrap)
    {
        const QFontMetricsF& m = Metrics(f);
        const double lineH = m.lineSpacing() / 10;
        if (text.isEmpty()) return lineH;
        if (!text.contains(u'\n') && (!wrap || m.horizontalAdvance(text) / 10 <= width))
            return lineH;
        // The width is kept at one unit or more, because gaps wider than the object would
        // otherwise give a negative layout rectangle. The height of 1e9 leaves the text free to
        // grow.
        const QRectF r = m.boundingRect(QRectF(0, 0, std::max(1.0, width) * 10, 1e9),
                                        (wrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignTop, text);
        return r.height() / 10;
    }
    // The text cut after the lines that fit into Height: Head holds them, Tail
    // the rest (from the first line that does not fit).
    void SplitLines(const TfrxFont& f, const QString& text, double width, bool wrap, double height,
                    QString& Head, QString& Tail)
    {
        const double lineH = Metrics(f).lineSpacing() / 10;
        QString shown = text;
        // QTextLayout breaks lines at the line separator, not at a newline. Each replacement swaps
        // one character for one, so a position in the layout text is also valid in the original
        // text, from which Head and Tail are cut.
        shown.replace(u'\n', QChar::LineSeparator);
        shown.replace(u'\r', u' ');
        QTextLayout layout(shown, QFontOf(f), &FDevice);
        layout.beginLayout();
        int lines = 0, cut = int(text.size());
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrap ? std::max(1.0, width) * 10 : 1e9);
            // The line just created must fit as a whole. With a line height of 15 and a height of
            // 40, lines one and two end at 15 and 30, the third would end at 45, and the cut falls
            // at its first character. If no line is refused, cut stays at the end and Tail is
            // empty.
            if ((lines + 1) * lineH > height + 0.01) { cut = line.textStart(); break; }
            ++lines;
        }
        layout.endLayout();
        Head = text.left(cut);
        while (!Head.isEmpty() && (Head.back() == u'\n' || Head.back() == u'\r' || Head.back() == u' ')) Head.chop(1);
        Tail = text.mid(cut);
        // When not even the first line fits, Head is empty and Tail holds the whole text; CutText
        // tells its callers so by returning false.
        if (lines == 0) Head.clear();
    }

private:
    QImage FDevice;
    std::map<QString, std::unique_ptr<QFontMetricsF>> FCache;
};

// The text of an RTF document without its control words and groups of
// destinations (font and colour tables, pictures ...).
QString PlainTextOfRtf(const QString& rtf)
{
    if (!rtf.trimmed().startsWith(QLatin1String("{\\rtf"))) return rtf;
    QString out;
    std::vector<bool> skip{false};
    for (int i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        // A new group inherits the flag of the group around it, so everything nested in a skipped
        // table stays skipped until that table's own brace closes.
        if (c == u'{') { skip.push_back(skip.back()); continue; }
        // The bottom entry is kept, so surplus closing braces cannot empty the stack that
        // skip.back() reads.
        if (c == u'}') { if (skip.size() > 1) skip.pop_back(); continue; }
        if (c == u'\\') {
            if (i + 1 >= rtf.size()) break;
            const QChar n = rtf[i + 1];
            if (n == u'\\' || n == u'{' || n == u'}') { if (!skip.back()) out += n; ++i; continue; }
            if (n == u'\'') {
                // The two hex digits are taken directly as a character code: \'e4 becomes U+00E4.
                // The step of 3 here plus the loop's own step passes the four characters of the
                // sequence.
                if (!skip.back()) out += QChar(rtf.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
                continue;
            }
            if (n == u'*') { skip.back() = true; ++i; continue; }
            int j = i + 1;
            while (j < rtf.size() && rtf[j].isLetter()) ++j;
            const QString word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            // A control word may carry a number, with or without a minus sign, and one space after
            // it belongs to the word and is not text. In "\par Next" the space is swallowed and
            // "Next" starts the new line.
            if (k < rtf.size() && (rtf[k] == u'-' || rtf[k].isDigit())) {
                ++k;
                while (k < rtf.size() && rtf[k].isDigit()) ++k;
            }
            const QString num = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf[k] == u' ') ++k;
            i = k - 1;
            if (word == u"fonttbl" || word == u"colortbl" || word == u"stylesheet" || word == u"info" ||
                word == u"pict" || word == u"header" || word == u"footer")
                skip.back() = true;
            else if (!skip.back()) {
                if (word == u"par" || word == u"line") out += u'\n';
                else if (word == u"tab") out += u'\t';
                else if (word == u"u") { out += QChar(num.toInt() & 0xFFFF); if (i + 1 < rtf.size() && rtf[i + 1] != u'\\') ++i; }
            }
            continue;
        }
        // Line ends in the RTF source are only layout of the source; real breaks come from \par
        // and \line.
        if (c == u'\r' || c == u'\n') continue;
        if (!skip.back()) out += c;
    }
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

}  // namespace

// ------------------------------------------------------------------ engine

class TfrxEngine : public TfrxExpressionContext {
public:
    TfrxEngine(TfrxReport& Report, int TotalPages) : R(Report), FTotalPages(TotalPages) {}

    void Run(TfrxPreparedPages& Out);

    TfrxValue FieldValue(const QString& DataSet, const QString& Field) override;
    bool VariableValue(const QString& Name, TfrxValue& Value) override;
    TfrxValue AggregateValue(const TfrxExprNode* Node) override;
    bool CallFunction(const QString& Name, const std::vector<TfrxValue>& Args, TfrxValue& Result) override;
    TfrxValue Calc(const QString& Expression);

private:
    // The running state of one sum, keyed by its node in the parsed text. DataBand is the band
    // whose rows feed it, not the band that shows it. AllInt stays true while each value added was
    // an integer, and then the result is shown as an integer too.
    struct TAgg {
        const TfrxExprNode* Node = nullptr;
        TfrxBand* DataBand = nullptr;
        double Sum = 0, Min = 0, Max = 0;
        qint64 Count = 0;
        bool AllInt = true;
    };
    // One group level of a master band. Value is the text of the header's condition for the group
    // now running; a different text on the next row ends the group.
    struct TGroup {
        TfrxGroupHeader* Header = nullptr;
        TfrxBand* Footer = nullptr;
        QString Value;
        bool Folded = false;     // a collapsible group shown folded
    };
    // One object as it will print: a copy of its look with handler, style and highlight already
    // applied, so the design object can be put back at once. Grow is how far its text stretched it
    // beyond the design height, and Fits says that the text needs no clipping.
    struct TPlaced {
        TfrxView* View;
        // (report units from the band's top while laid out)
        QRectF Rect;
        QString Text;
        TfrxFont Font;
        TColor Fill;
        TfrxFrame Frame;
        double Grow = 0;
        bool Fits = false;
        std::optional<double> Number = std::nullopt;
    };

    // A band laid out and waiting to be placed on the page.
    struct TLaidOut {
        TfrxBand* Band = nullptr;
        std::vector<TPlaced> Placed;
        double Height = 0;
    };

    TfrxReport& R;
    TfrxReportPage* Page = nullptr;
    // Headers of the groups now running, outer to inner (reprinted on new pages).
    // (null for a header hidden in a folded group)
    std::vector<TfrxGroupHeader*> OpenGroups;
    bool Reprinting = false;
    // Collapsible groups: the header being printed and its key, and the number
    // of groups each header has started so far.
    const TfrxBand* DrillBand = nullptr;
    TfrxDrillArea DrillArea;
    std::map<const TfrxGroupHeader*, int> DrillCount;
    TfrxPreparedPages* Out = nullptr;
    int FTotalPages = 0;
    // Both are measured in report units from the top edge of the page. CurY is where the next band
    // goes, FooterTop is where the page footers begin, and bands must end there.
    double CurY = 0, FooterTop = 0;
    // True once a row or another band of the running report stands on the page; the bands printed
    // at page start do not count. Breaking to a new page is tied to it, because moving on from a
    // page without data gains no room and would repeat forever.
    bool PageHasData = false;
    // While the bands that stand on every page print: they never start another
    // page, and together they must leave room on it.
    bool PageStart = false;
    double RepeatedHeight = 0;
    TfrxBand* Overflowing = nullptr;
    int LineNo = 0;
    TMeasure M;
    // The parts of an object's design text (its sums are registered on them)
    // and of the last text a handler gave it.
    struct TCachedText { QString Source; std::vector<TfrxTextPart> Parts; QString ChangedSource; std::vector<TfrxTextPart> ChangedParts; };
    std::map<const TfrxComponent*, TCachedText> TextCache;
    // Keeps the mapped font and its QFont for each design font, so Emit does not build them anew
    // for each object.
    struct TCachedFont { TfrxFont Design; TfrxFont Printed; QFont Font; };
    std::vector<TCachedFont> Fonts;
    // The reference points into a vector that may move when a font is added, so use it before the
    // next call.
    const TCachedFont& PrintFontOf(const TfrxFont& f)
    {
        for (const TCachedFont& c : Fonts)
            if (c.Design.Size == f.Size && c.Design.Style == f.Style && c.Design.Color == f.Color && c.Design.Name == f.Name)
                return c;
        TfrxFont printed = f;
        printed.Name = frxPrintFontFamily(f.Name);
        Fonts.push_back({f, printed, QFontOf(printed)});
        return Fonts.back();
    }
public:
    bool Counting = false;           // the first of two passes: pages only
    bool DeferFooters = false;       // page footers drawn once the page count is known
    void PrintDeferredFooters();
private:
    std::map<QString, TfrxExpr> ExprCache;
    std::map<const TfrxExprNode*, TAgg> Aggs;
    std::map<const TfrxBand*, std::vector<const TfrxExprNode*>> AggsOfBand;   // band showing them
    std::map<const TfrxMemoView*, QString> LastValues;                        // suppressed repeats
    std::set<QString> VarStack;
    TfrxComponent* Current = nullptr;

    // Parts holds the parse of the first text seen, which is the design text because
    // RegisterAggregates runs before any handler. It must not be replaced: Aggs is keyed by
    // pointers to its nodes. Other texts go to a second slot that remembers just the latest one,
    // so a handler that sets a new text for each row costs one parse per row.
    const std::vector<TfrxTextPart>& PartsOf(const TfrxComponent* o, const QString& text)
    {
        auto it = TextCache.find(o);
        if (it == TextCache.end()) it = TextCache.emplace(o, TCachedText{text, SplitMemoText(text), {}, {}}).first;
        TCachedText& c = it->second;
        if (c.Source == text) return c.Parts;
        if (c.ChangedSource != text) {
            c.ChangedParts = SplitMemoText(text);
            c.ChangedSource = text;
        }
        return c.ChangedParts;
    }
    // Parsed expressions are shared by their text, so a group condition is parsed once and not
    // again on each row.
    TfrxExpr ExprOf(const QString& text)
    {
        auto it = ExprCache.find(text);
        if (it == ExprCache.end()) it = ExprCache.emplace(text, ParseExpression(text)).first;
        return it->second;
    }
    // Puts the object's name before the message. LayoutBand looks for exactly this form, "Name:",
    // to avoid adding the name twice.
    [[noreturn]] void Fail(const TfrxComponent* o, const QString& msg)
    {
        throw EfrxExpressionError((o ? o->Name : QStringLiteral("?")) + QStringLiteral(": ") + msg);
    }

    std::vector<TfrxBand*> BandsOf(TfrxBandType t) const
    {
        std::vector<TfrxBand*> r;
        for (auto& b : Page->Bands)
            if (b->Type == t) r.push_back(b.get());
        // Bands are taken from top to bottom by their design position. The stable sort keeps bands
        // with the same Top in their order on the page.
        std::stable_sort(r.begin(), r.end(), [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
        return r;
    }

    void RegisterAggregates();
    void CollectAggregates(TfrxBand* shown, TfrxBand* defaultData);
    void ResetAggregates(TfrxBand* shown);
    void Accumulate(TfrxBand* data);
    void RunHandler(TfrxComponent* o, const QString& handler);

    void CheckChildChains();
    void NewPage();
    void EndPage();
    void PrintBand(TfrxBand* b, bool isFooterArea = false);
    bool LayOut(TfrxBand* b, TLaidOut& l);
    void Place(TLaidOut& l);
    void SplitAtPageEnd(TLaidOut& l);
    void EmitCut(TfrxBand* b, std::vector<TPlaced> placed, double room);
    // Cuts a text object at Room (band units) after its last whole line; Rest
    // gets the lines below. False when not even one line fits.
    bool CutText(TPlaced& p, double room, QString& Rest);
    double LayoutBand(TfrxBand* b, std::vector<TPlaced>& placed);
    // Number: the value when the memo shows one numeric value alone.
    QString MemoText(TfrxMemoView* m, std::optional<double>* Number = nullptr);
    QString FormatShown(TfrxMemoView* m, const TfrxValue& v);
    void Emit(TfrxBand* b, const std::vector<TPlaced>& placed, double top);
    void PrintData(TfrxDataBand* master);
    // Print false: the rows of a folded group only count in the sums.
    void PrintDetails(TfrxDataBand* master, bool Print = true);
};

void TfrxEngine::RunHandler(TfrxComponent* o, const QString& handler)
{
    if (handler.isEmpty()) return;
    auto it = R.Handlers.find(handler.toLower());
    // A handler name that is not registered stops the report with an error instead of being passed
    // over. Names are matched in lower case.
    if (it == R.Handlers.end()) Fail(o, QStringLiteral("unbekannte Ereignisprozedur \"%1\"").arg(handler));
    TfrxComponent* saved = Current;
    Current = o;
    it->second(R, *o);
    Current = saved;
}

void TfrxEngine::RegisterAggregates()
{
    // A sum that names no band counts the rows of the topmost master band.
    const std::vector<TfrxBand*> masters = BandsOf(btMasterData);
    TfrxBand* first = masters.empty() ? nullptr : masters.front();
    for (auto& b : Page->Bands) CollectAggregates(b.get(), first);
}

void TfrxEngine::CollectAggregates(TfrxBand* shown, TfrxBand* defaultData)
{
    for (auto& o : shown->Objects) {
        auto* m = dynamic_cast<TfrxMemoView*>(o.get());
        // Memos bound to a data field, or with expressions turned off, never evaluate their text,
        // so a sum written there needs no entry.
        if (!m || !m->AllowExpressions || !m->DataField.isEmpty()) continue;
        std::vector<TfrxTextPart> parts;
        try {
            parts = PartsOf(m, m->Text);
        } catch (const EfrxExpressionError& e) {
            Fail(m, e.Message);
        }
        for (const TfrxTextPart& p : parts) {
            ForEachAggregate(p.Expr, [&](const TfrxExprNode* n) {
                TAgg a;
                a.Node = n;
                // SUM over a named band follows that band's rows; without a name the default band
                // is taken. If neither exists, the report fails here, before anything is printed.
                a.DataBand = n->Field.isEmpty() ? defaultData : FindBand(Page, n->Field);
                if (!a.DataBand) Fail(m, QStringLiteral("unbekanntes Band \"%1\"").arg(n->Field));
                Aggs[n] = a;
                AggsOfBand[shown].push_back(n);
            });
        }
    }
    // A footer's children share its sums.
}

// Clears the sums of a band and of its chain of children. NewPage calls it for page footers and
// PrintData for group footers when their group starts, so sums in other bands, such as the report
// summary, run over the whole report page. The chain must have passed CheckChildChains, as a ring
// would never end.
void TfrxEngine::ResetAggregates(TfrxBand* shown)
{
    for (TfrxBand* b = shown; b; b = b->Child) {
        auto it = AggsOfBand.find(b);
        if (it == AggsOfBand.end()) continue;
        for (const TfrxExprNode* n : it->second) {
            TAgg& a = Aggs[n];
            a.Sum = a.Min = a.Max = 0;
            a.Count = 0;
            a.AllInt = true;
        }
    }
}

// Must be called once per row, while the data source stands on that row and before the band
// prints, so that a sum shown in the row already includes it.
void TfrxEngine::Accumulate(TfrxBand* data)
{
    for (auto& [node, a] : Aggs) {
        if (a.DataBand != data) continue;
        // COUNT counts rows, whatever they hold, and may come without an argument, so it is
        // handled before Args[0] is read.
        if (node->Name == u"COUNT") { ++a.Count; continue; }
        const TfrxValue v = EvaluateExpression(*node->Args[0], *this);
        // Null values are left out completely. For 10, null, 20 the Count is 2 and AVG gives 15,
        // not 10.
        if (v.IsNull()) continue;
        const double d = v.ToFloat();
        if (v.Kind != TfrxValue::vkInt) a.AllInt = false;
        a.Sum += d;
        // Count is still zero at the first value, which then becomes both Min and Max. Without
        // this the starting 0 would win as the minimum of 5 and 7.
        a.Min = a.Count ? std::min(a.Min, d) : d;
        a.Max = a.Count ? std::max(a.Max, d) : d;
        ++a.Count;
    }
}

TfrxValue TfrxEngine::AggregateValue(const TfrxExprNode* n)
{
    auto it = Aggs.find(n);
    // Only sums of the design texts are registered. One in a text that a handler set, or in a
    // variable, has nodes that are not in Aggs and ends in this error.
    if (it == Aggs.end()) throw EfrxExpressionError(QStringLiteral("%1 ist hier nicht erlaubt").arg(n->Name));
    const TAgg& a = it->second;
    if (n->Name == u"COUNT") return TfrxValue::Int(a.Count);
    // An average is a float even when all values were integers, and 0 when there were none. The
    // other functions also give 0 without values.
    if (n->Name == u"AVG") return TfrxValue::Float(a.Count ? a.Sum / double(a.Count) : 0);
    const double v = n->Name == u"SUM" ? a.Sum : n->Name == u"MIN" ? a.Min : a.Max;
    return a.AllInt ? TfrxValue::Int(qint64(std::llround(v))) : TfrxValue::Float(v);
}

TfrxValue TfrxEngine::FieldValue(const QString& DataSet, const QString& Field)
{
    TfrxDataSet* d = R.FindDataSet(DataSet);
    if (!d) throw EfrxExpressionError(QStringLiteral("unbekannte Datenmenge \"%1\"").arg(DataSet));
    TfrxDataSource* s = d->Source();
    if (!s) return {};
    const QString field = d->FieldOfAlias(Field);
    // The field name is checked before the position, so a misspelt field is reported even when the
    // data set has no rows.
    if (field.isEmpty() || !s->HasField(field))
        throw EfrxExpressionError(QStringLiteral("unbekanntes Feld \"%1\" in \"%2\"").arg(Field, DataSet));
    // Past the last row there is no value to read. PrintData steps back one row before it prints
    // footers, so that their fields do not end up here.
    if (s->Eof()) return {};
    return s->FieldValue(field);
}

bool TfrxEngine::VariableValue(const QString& Name, TfrxValue& Value)
{
    const QString n = Name.toLower();
    // The built-in names come first and hide report variables of the same name. The page number is
    // the count of pages begun so far, so the page being filled is the last one.
    if (n == u"page#" || n == u"page") { Value = TfrxValue::Int(Out->Count()); return true; }
    if (n == u"totalpages#" || n == u"totalpages") { Value = TfrxValue::Int(FTotalPages); return true; }
    if (n == u"line#" || n == u"line") { Value = TfrxValue::Int(LineNo); return true; }
    const TfrxVariable* v = R.FindVariable(Name);
    if (!v) return false;
    if (v->Value.trimmed().isEmpty()) { Value = TfrxValue::Str(QString()); return true; }
    // VarStack holds the variables being evaluated further up. If A refers to B and B to A, the
    // second request for A finds it there and fails, where it would otherwise recurse until the
    // stack runs out. The lower-case name is used, so the spelling does not matter.
    if (VarStack.count(n)) throw EfrxExpressionError(QStringLiteral("Variable \"%1\" verweist auf sich selbst").arg(Name));
    if (int(VarStack.size()) >= frxMaxExpressionDepth)
        throw EfrxExpressionError(QStringLiteral("Variable \"%1\": zu tief verschachtelte Variablen").arg(Name));
    VarStack.insert(n);
    try {
        Value = EvaluateExpression(*ExprOf(v->Value), *this);
    } catch (const EfrxExpressionError& e) {
        VarStack.erase(n);
        // Each level adds its own name, so an error deep in nested variables shows the path that
        // led to it.
        throw EfrxExpressionError(QStringLiteral("Variable \"%1\": %2").arg(Name, e.Message));
    }
    VarStack.erase(n);
    return true;
}

bool TfrxEngine::CallFunction(const QString& Name, const std::vector<TfrxValue>& Args, TfrxValue& Result)
{
    auto it = R.Functions.find(Name.toLower());
    // False tells the evaluator that no such function is registered here.
    if (it == R.Functions.end()) return false;
    Result = it->second(Args);
    return true;
}

TfrxValue TfrxEngine::Calc(const QString& Expression)
{
    return EvaluateExpression(*ExprOf(Expression), *this);
}

// ------------------------------------------------------------------ memos

QString TfrxEngine::FormatShown(TfrxMemoView* m, const TfrxValue& v)
{
    // Turns a value into the text a memo shows. Hidden zeros give an empty text, and MemoText then
    // also reports no number.
    if (m->HideZeros && v.IsZero()) return QString();
    const TfrxDisplayFormat& f = m->DisplayFormat;
    if (f.FormatStr.isEmpty() || f.Kind == fkText || v.IsNull()) return v.ToString();
    try {
        if (f.Kind == fkNumeric) {
            if (v.Kind == TfrxValue::vkString) {
                double d = 0;
                // A text that is no number is shown as it stands, so a numeric format does not
                // spoil entries such as "n/a".
                if (!TryStrToFloat(v.S.trimmed(), d)) return v.S;
            }
            // A percent sign marks a Format pattern such as "%2.2f"; anything else is a picture
            // for FormatFloat such as "0.00".
            if (f.FormatStr.contains(u'%')) return FormatValues(f.FormatStr, {v});
            return FormatFloat(f.FormatStr, v.ToFloat());
        }
        if (f.Kind == fkDateTime) {
            if (v.Kind == TfrxValue::vkString) {
                TDateTime d = 0;
                if (!TryStrToDateTime(v.S, d)) return v.S;
                return FormatDateTime(f.FormatStr, d);
            }
            return FormatDateTime(f.FormatStr, v.ToFloat());
        }
        if (f.Kind == fkBoolean) {
            const QStringList parts = f.FormatStr.split(u',');
            // The format lists the text for false first: "No,Yes" shows Yes for true. With a
            // single entry, true shows an empty text, because QStringList::value returns one when
            // the index is out of range.
            return v.ToBool() ? parts.value(1) : parts.value(0);
        }
    } catch (const EfrxExpressionError&) {
        // Expression errors must reach the caller so the report stops. Other failures in
        // formatting fall through to the unformatted value below.
        throw;
    } catch (const std::exception&) {
    }
    return v.ToString();
}

QString TfrxEngine::MemoText(TfrxMemoView* m, std::optional<double>* Number)
{
    // Used when the memo shows one value alone. Only then is the number passed on beside the text;
    // in a mix such as "Total: [x]" it would not stand for the whole text.
    auto single = [&](const TfrxValue& v) {
        QString s = FormatShown(m, v);
        if (Number && !s.isEmpty() && (v.Kind == TfrxValue::vkInt || v.Kind == TfrxValue::vkFloat)) *Number = v.ToFloat();
        return s;
    };
    if (!m->DataField.isEmpty()) return single(FieldValue(m->DataSetName, m->DataField));
    if (!m->AllowExpressions) return m->Text;
    // A handler may have changed the text: the parts are those of what stands now.
    const std::vector<TfrxTextPart>& parts = PartsOf(m, m->Text);
    if (parts.size() == 1 && parts[0].IsExpression) return single(EvaluateExpression(*parts[0].Expr, *this));
    QString s;
    for (const TfrxTextPart& p : parts) s += p.IsExpression ? FormatShown(m, EvaluateExpression(*p.Expr, *this)) : p.Text;
    return s;
}

// Evaluates, sizes and docks the objects of a band; returns the band's height.
double TfrxEngine::LayoutBand(TfrxBand* b, std::vector<TPlaced>& placed)
{
    const double bandW = Page->ContentWidth();
    placed.clear();
    for (auto& o : b->Objects) {
        auto* v = dynamic_cast<TfrxView*>(o.get());
        if (!v) continue;
        auto* memo = dynamic_cast<TfrxMemoView*>(v);
        // A handler's changes last for this print only.
        const QString savedText = memo ? memo->Text : QString();
        const TColor savedColor = v->Color;
        const TfrxFont savedFont = v->Font;
        const bool savedVisible = v->Visible;
        const TfrxFrame savedFrame = v->Frame;
        try {
            RunHandler(v, v->OnBeforePrint);
            if (v->Visible) {
                TPlaced p{v, QRectF(v->Left, v->Top, v->Width, v->Height), QString(),
                          v->ParentFont ? b->Font : v->Font, v->Color, v->Frame};
                // A style fills in what the object leaves open: its font applies if the object
                // takes the band's font, its colour if the object has none, and its frame if the
                // object has no frame sides.
                if (const TfrxStyle* st = v->Style.isEmpty() ? nullptr : R.FindStyle(v->Style)) {
                    if (st->HasFont && v->ParentFont) p.Font = st->Font;
                    if (st->Color != frxclNone && v->Color == frxclNone) p.Fill = st->Color;
                    if (st->HasFrame && v->Frame.Typ == 0) p.Frame = st->Frame;
                }
                if (memo) {
                    p.Text = MemoText(memo, &p.Number);
                    if (memo->SuppressRepeated) {
                        auto last = LastValues.find(memo);
                        // The full text is stored before it is blanked. For A, A, B the second A
                        // prints empty, yet the third row is still compared with A. NewPage and
                        // each new group clear LastValues, so the value shows again there.
                        const bool same = last != LastValues.end() && last->second == p.Text;
                        LastValues[memo] = p.Text;
                        if (same) { p.Text.clear(); p.Number.reset(); }
                    }
                    if (!memo->Highlight.Condition.trimmed().isEmpty() && Calc(memo->Highlight.Condition).ToBool()) {
                        // A highlight takes over the font's colour and style only; name and size
                        // stay. It comes after the style and therefore wins over it.
                        if (memo->Highlight.ApplyFont) {
                            p.Font.Color = memo->Highlight.Font.Color;
                            p.Font.Style = memo->Highlight.Font.Style;
                        }
                        if (memo->Highlight.Color != frxclNone) p.Fill = memo->Highlight.Color;
                    }
                    // The extra unit keeps rounding from forcing the last word onto a second line.
                    if (memo->AutoWidth) p.Rect.setWidth(M.TextWidth(p.Font, p.Text) + 2 * memo->GapX + 1);
                } else if (auto* rich = dynamic_cast<TfrxRichView*>(v)) {
                    QString rtf = rich->RichText;
                    if (!rich->DataField.isEmpty()) rtf = FieldValue(rich->DataSetName, rich->DataField).ToString();
                    p.Text = R.RtfToText ? R.RtfToText(rtf) : PlainTextOfRtf(rtf);
                } else if (auto* pic = dynamic_cast<TfrxPictureView*>(v)) {
                    // The linked file is read when the object has no picture yet. If the file does
                    // not exist, the picture stays null and nothing is drawn for it.
                    if (pic->Picture.isNull() && !pic->FileLink.isEmpty() && QFile::exists(pic->FileLink))
                        pic->Picture.load(pic->FileLink);
                }
                placed.push_back(p);
            }
        } catch (const EfrxExpressionError& e) {
            if (memo) memo->Text = savedText;
            v->Color = savedColor; v->Font = savedFont; v->Visible = savedVisible; v->Frame = savedFrame;
            // Fail has already put the name in front when the error came from the handler lookup,
            // so such a message is passed on unchanged.
            if (e.Message.startsWith(v->Name + u':')) throw;
            Fail(v, e.Message);
        }
        if (memo) memo->Text = savedText;
        v->Color = savedColor; v->Font = savedFont; v->Visible = savedVisible; v->Frame = savedFrame;
    }
    // Docking, in the order of the objects.
    double leftEdge = 0, rightEdge = bandW;
    // Objects docked left or right are set side by side and narrow the space between the edges. In
    // a band 700 wide, left objects of 100 and 50 stand at 0 and 100, and a right object of 80
    // stands at 620.
    for (TPlaced& p : placed) {
        switch (p.View->Align) {
        case baLeft: p.Rect.moveLeft(leftEdge); leftEdge += p.Rect.width(); break;
        case baRight: p.Rect.moveLeft(rightEdge - p.Rect.width()); rightEdge -= p.Rect.width(); break;
        case baCenter: p.Rect.moveLeft((bandW - p.Rect.width()) / 2); break;
        default: break;
        }
    }
    // These need the final edges, so they take a second pass. In the example above an object
    // docked to the width spans 150 to 620, which is 470 wide.
    for (TPlaced& p : placed) {
        if (p.View->Align == baWidth) { p.Rect.setLeft(leftEdge); p.Rect.setWidth(std::max(0.0, rightEdge - leftEdge)); }
        if (p.View->Align == baClient) p.Rect = QRectF(0, 0, bandW, b->Height);
    }
    // Stretching and shifting.
    double height = b->Height;
    if (b->Stretched) {
        for (TPlaced& p : placed) {
            if (p.View->StretchMode == smDontStretch || p.Text.isEmpty()) continue;
            double gapX = 2, gapY = 1;
            bool wrap = true;
            if (auto* m = dynamic_cast<TfrxMemoView*>(p.View)) { gapX = m->GapX; gapY = m->GapY; wrap = m->WordWrap; }
            // The text has the width between the side gaps, and the gaps above and below are added
            // to its height. If it needs 40 in an object 18 high, Grow is 22; an object is never
            // made smaller.
            const double need = M.TextHeight(p.Font, p.Text, p.Rect.width() - 2 * gapX, wrap) + 2 * gapY;
            if (need > p.Rect.height()) { p.Grow = need - p.Rect.height(); p.Rect.setHeight(need); }
        }
        std::vector<size_t> order(placed.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Working from top to bottom ensures that the shift of each object further up is final
        // before it is passed on.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) { return placed[a].View->Top < placed[c].View->Top; });
        std::vector<double> shift(placed.size(), 0);
        for (size_t oi = 0; oi < order.size(); ++oi) {
            TPlaced& p = placed[order[oi]];
            if (p.View->ShiftMode == smDontShift) continue;
            for (size_t pi = 0; pi < oi; ++pi) {
                const TPlaced& q = placed[order[pi]];
                // Only objects that end above this one in the design can push it. The design
                // positions are used, as the stretched ones would already overlap.
                if (q.View->Top + q.View->Height > p.View->Top + 0.01) continue;
                const bool overlaps = p.Rect.left() < q.Rect.right() && q.Rect.left() < p.Rect.right();
                if (p.View->ShiftMode == smWhenOverlapped && !overlaps) continue;
                // Shifts add up down a column: if A grows by 22 and B below it by 10, B moves by
                // 22 and C below B by 32. Of several objects above, the one that pushes furthest
                // counts, so neighbours side by side are not added together.
                shift[order[oi]] = std::max(shift[order[oi]], shift[order[pi]] + q.Grow);
            }
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            placed[i].Rect.translate(0, shift[i]);
            height = std::max(height, placed[i].Rect.bottom());
        }
        // These objects reach down to the band's bottom, so the final height must be known first.
        for (TPlaced& p : placed)
            if (p.View->StretchMode == smMaxHeight) p.Rect.setHeight(height - p.Rect.top());
    }
    // Bottom docking also waits for the final height; before the stretching it would leave the
    // object at the design height's edge.
    for (TPlaced& p : placed)
        if (p.View->Align == baBottom) p.Rect.moveTop(height - p.Rect.height());
    if (!Counting) {
        // Texts that fit their frame are drawn without clipping.
        for (TPlaced& p : placed) {
            auto* m = dynamic_cast<TfrxMemoView*>(p.View);
            if (!m || !m->Clipped) continue;
            // An empty text has nothing to clip. Texts with line breaks are left clipped without
            // measuring, since the test below is for a single line.
            if (p.Text.isEmpty()) { p.Fits = true; continue; }
            if (p.Text.contains(u'\n')) continue;
            p.Fits = M.TextWidth(p.Font, p.Text) <= p.Rect.width() - 2 * m->GapX &&
                     M.TextHeight(p.Font, QString(), 0, false) <= p.Rect.height() - 2 * m->GapY + 0.01;
        }
    }
    return height;
}

// Copies a laid-out band into the current page. Rectangles come in relative to the band and are
// moved by the left margin and by top into page units. In the counting pass it returns at once,
// while CurY and the page breaks still run as usual.
void TfrxEngine::Emit(TfrxBand* /*b*/, const std::vector<TPlaced>& placed, double top)
{
    if (Counting) return;
    TfrxPreparedPage& pg = Out->Pages.back();
    const double left = Page->LeftMargin * frxUnitsPerMm;
    for (const TPlaced& p : placed) {
        TfrxPreparedItem it;
        it.Rect = p.Rect.translated(left, top);
        it.ObjectName = p.View->Name;
        it.Fill = p.Fill;
        it.Frame = p.Frame;
        const TCachedFont& font = PrintFontOf(p.Font);
        it.Font = font.Printed;
        it.PrintFont = font.Font;
        if (auto* m = dynamic_cast<TfrxMemoView*>(p.View)) {
            it.Kind = TfrxPreparedItem::ikText;
            // The box characters are chosen by the design font's name, because the mapped name in
            // it.Font no longer shows that the text was Wingdings.
            it.Text = frxPrintFontText(p.Font.Name, p.Text);
            it.HAlign = m->HAlign; it.VAlign = m->VAlign; it.WordWrap = m->WordWrap; it.Clipped = m->Clipped && !p.Fits;
            it.GapX = m->GapX; it.GapY = m->GapY;
            if (p.Number) { it.IsNumber = true; it.Number = *p.Number; }
        } else if (auto* rv = dynamic_cast<TfrxRichView*>(p.View)) {
            it.Kind = TfrxPreparedItem::ikText;
            it.Text = p.Text;
            it.GapX = rv->GapX; it.GapY = rv->GapY;
            it.Clipped = false;
        } else if (auto* lv = dynamic_cast<TfrxLineView*>(p.View)) {
            it.Kind = TfrxPreparedItem::ikLine;
            // Lines have no shape of their own, so Shape is borrowed as a flag: skTriangle means
            // diagonal, and frxDrawPage reads it that way.
            it.Shape = lv->Diagonal ? skTriangle : skRectangle;
        } else if (auto* sv = dynamic_cast<TfrxShapeView*>(p.View)) {
            it.Kind = TfrxPreparedItem::ikShape;
            it.Shape = sv->Shape; it.Curve = sv->Curve;
        } else if (auto* pv = dynamic_cast<TfrxPictureView*>(p.View)) {
            it.Kind = TfrxPreparedItem::ikPicture;
            it.Picture = pv->Picture;
        }
        pg.Items.push_back(std::move(it));
    }
}

// ------------------------------------------------------------------ pages

void TfrxEngine::NewPage()
{
    if (!Out->Pages.empty()) EndPage();
    TfrxPreparedPage pg;
    pg.Width = Page->PageWidthUnits();
    pg.Height = Page->PageHeightUnits();
    Out->Pages.push_back(std::move(pg));
    CurY = Page->TopMargin * frxUnitsPerMm;
    double footer = 0;
    for (TfrxBand* f : BandsOf(btPageFooter))
        if (f->Visible) footer += f->Height;
    // Room for the visible footers is kept free from the start. On a page 1000 units high with a
    // bottom margin of 40 and footers of 60 in all, the bands must end at 900.
    FooterTop = Page->PageHeightUnits() - Page->BottomMargin * frxUnitsPerMm - footer;
    PageHasData = false;
    // The first row of a page shows its value again even if it equals the last one on the page
    // before.
    LastValues.clear();
    for (TfrxBand* f : BandsOf(btPageFooter)) ResetAggregates(f);
    // While this is set, PrintBand and Place do not call NewPage; a header that is too tall would
    // otherwise make this method call itself without end.
    PageStart = true;
    RepeatedHeight = 0;
    Overflowing = nullptr;
    if (Out->Count() == 1)
        for (TfrxBand* t : BandsOf(btReportTitle)) PrintBand(t);
    for (TfrxBand* h : BandsOf(btPageHeader)) PrintBand(h);
    for (TfrxBand* h : BandsOf(btColumnHeader)) PrintBand(h);
    const std::vector<TfrxGroupHeader*> open = OpenGroups;
    // Marks the group headers as repeats, so Place adds no second outline entry and no second
    // drill area for them.
    Reprinting = true;
    for (TfrxGroupHeader* g : open)
        if (g && g->ReprintOnNewPage) PrintBand(g);
    Reprinting = false;
    PageStart = false;
    // Placing the headers has set this flag, so it is cleared again: a page with only its headers
    // must count as empty.
    PageHasData = false;
    // Every page would be full before its first row.
    if (!Overflowing && FooterTop < Page->TopMargin * frxUnitsPerMm - 0.01) {
        const std::vector<TfrxBand*> footers = BandsOf(btPageFooter);
        if (!footers.empty()) Fail(footers.front(), QStringLiteral("Die Seitenfüße sind höher als die Seite."));
    }
    // Place noted the band at which the repeated ones outgrew the page. Each further page would be
    // just as full, so the report fails with that band's name and does not go on producing pages.
    if (Overflowing)
        Fail(Overflowing, QStringLiteral("Die Bänder, die auf jeder Seite stehen, sind zusammen höher als die Seite."));
}

// Must run before anything follows the Child pointers, since PrintBand and ResetAggregates walk
// them to the end. For A, B and back to A, the walk marks A and B with 1, meets A again and fails,
// naming B as the band that closes the ring.
void TfrxEngine::CheckChildChains()
{
    // Each band is walked once: 1 while on the chain being walked, 2 when done.
    std::map<const TfrxBand*, int> state;
    for (auto& b : Page->Bands) {
        std::vector<const TfrxBand*> walked;
        const TfrxBand* c = b.get();
        for (; c && state[c] == 0; c = c->Child) {
            state[c] = 1;
            walked.push_back(c);
        }
        if (c && state[c] == 1) {
            const TfrxBand* parent = walked.back();
            Fail(c, QStringLiteral("Die Kette der Kind-Bänder führt über \"%1\" im Kreis zu diesem "
                                                         "Band zurück.").arg(parent->Name));
        }
        // Later walks stop at a band marked 2, so two bands may lead into the same chain without
        // being taken for a ring.
        for (const TfrxBand* w : walked) state[w] = 2;
    }
}

// Prints the visible page footers one below another from FooterTop. It does nothing in the
// counting pass, nor while footers are deferred to PrintDeferredFooters.
void TfrxEngine::EndPage()
{
    if (DeferFooters || Counting) return;
    double y = FooterTop;
    for (TfrxBand* f : BandsOf(btPageFooter)) {
        if (!f->Visible) continue;
        RunHandler(f, f->OnBeforePrint);
        std::vector<TPlaced> placed;
        const double h = LayoutBand(f, placed);
        Emit(f, placed, y);
        y += h;
    }
}

void TfrxEngine::PrintDeferredFooters()
{
    // Page footers that only show page numbers: laid out once the count is known.
    FTotalPages = Out->Count();
    DeferFooters = false;
    // The pages are taken out and put back one at a time. At each step the page count then equals
    // the number of the page being finished, which the page variable shows, and Emit finds that
    // page at the back.
    std::vector<TfrxPreparedPage> pages = std::move(Out->Pages);
    Out->Pages.clear();
    for (TfrxPreparedPage& pg : pages) {
        Out->Pages.push_back(std::move(pg));
        FooterTop = Page->PageHeightUnits() - Page->BottomMargin * frxUnitsPerMm;
        for (TfrxBand* f : BandsOf(btPageFooter))
            if (f->Visible) FooterTop -= f->Height;
        EndPage();
    }
}

// Runs the band's handler, then lays out its objects without using up any room. False means that
// the band is hidden, perhaps by that handler, and its objects are not evaluated.
bool TfrxEngine::LayOut(TfrxBand* b, TLaidOut& l)
{
    Current = b;
    RunHandler(b, b->OnBeforePrint);
    if (!b->Visible) return false;
    l.Band = b;
    l.Height = LayoutBand(b, l.Placed);
    return true;
}

void TfrxEngine::PrintBand(TfrxBand* b, bool)
{
    // The band, then its children one after another (a loop: chains may be long).
    while (b) {
        std::vector<TLaidOut> chain(1);
        // A hidden band takes its children with it.
        if (!LayOut(b, chain[0])) return;
        // A band that keeps its child moves to the next page together with it.
        double need = chain[0].Height;
        TfrxBand* last = b;
        bool hiddenChild = false;
        // The whole group of kept bands is laid out before the first is placed, as the sum of
        // their heights decides about the page. With 50 units left, a band of 30 with a kept child
        // of 40 needs 70, so both go to the next page.
        while (last->KeepChild && last->Child) {
            TLaidOut c;
            if (!LayOut(last->Child, c)) { hiddenChild = true; break; }
            need += c.Height;
            chain.push_back(std::move(c));
            last = last->Child;
        }
        if (chain.size() > 1 && CurY + need > FooterTop + 0.01 && PageHasData && !PageStart) NewPage();
        for (TLaidOut& l : chain) Place(l);
        // Goes on with the next child when the last band does not keep it. A hidden child ends the
        // chain here, just as a hidden band does above.
        b = !hiddenChild && !last->KeepChild ? last->Child : nullptr;
    }
}

void TfrxEngine::Place(TLaidOut& l)
{
    TfrxBand* b = l.Band;
    if (PageStart && b->Type != btReportTitle) {
        // Adds up the bands that come back on each page. The report title is left out, as it
        // stands on the first page only.
        RepeatedHeight += l.Height;
        if (!Overflowing && RepeatedHeight > FooterTop - Page->TopMargin * frxUnitsPerMm + 0.01) Overflowing = b;
    }
    // A band that may be split starts on this page and uses the room left; others move on whole,
    // unless the page is still empty.
    if (CurY + l.Height > FooterTop + 0.01 && PageHasData && !b->AllowSplit && !PageStart) NewPage();
    if (!Reprinting && !b->OutlineText.trimmed().isEmpty()) {
        const int level = b->Type == btGroupHeader ? 0 : 1;
        Current = b;
        // The entry is made after a possible page break, so page index and position are those
        // where the band really stands. Group headers form the upper level, other bands the lower
        // one.
        Out->Outline.push_back({Calc(b->OutlineText).ToString(), Out->Count() - 1, CurY, level});
    }
    // Records where the header of a collapsible group landed. Clearing DrillBand ensures that one
    // header yields one area.
    if (b == DrillBand && !Reprinting && !Counting) {
        DrillArea.Rect = QRectF(Page->LeftMargin * frxUnitsPerMm, CurY, Page->ContentWidth(), l.Height);
        Out->Pages.back().DrillAreas.push_back(DrillArea);
        DrillBand = nullptr;
    }
    if (CurY + l.Height <= FooterTop + 0.01) {
        Emit(b, l.Placed, CurY);
        CurY += l.Height;
        PageHasData = true;
    } else if (b->AllowSplit && !PageStart) {
        SplitAtPageEnd(l);
    } else {
        // Taller than a whole page: printed as far as the page goes.
        EmitCut(b, l.Placed, FooterTop - CurY);
        CurY = FooterTop;
        PageHasData = true;
    }
}

void TfrxEngine::EmitCut(TfrxBand* b, std::vector<TPlaced> placed, double room)
{
    std::vector<TPlaced> shown;
    for (TPlaced& p : placed) {
        // Objects that begin below the cut are dropped, and those that cross it end there. Text is
        // reduced to its whole lines, so no line is sliced through; if not one fits, the text is
        // kept and left to clipping.
        if (p.Rect.top() >= room - 0.01) continue;
        if (p.Rect.bottom() > room) {
            QString rest;
            CutText(p, room, rest);
            p.Rect.setBottom(room);
            p.Fits = false;
        }
        shown.push_back(std::move(p));
    }
    Emit(b, shown, CurY);
}

// Works for memos and rich texts; other objects return false and are cut by their rectangle alone.
// On success p.Text holds the lines above the cut.
bool TfrxEngine::CutText(TPlaced& p, double room, QString& Rest)
{
    auto* memo = dynamic_cast<TfrxMemoView*>(p.View);
    auto* rich = dynamic_cast<TfrxRichView*>(p.View);
    if ((!memo && !rich) || p.Text.isEmpty()) return false;
    const double gapX = memo ? memo->GapX : rich->GapX, gapY = memo ? memo->GapY : rich->GapY;
    QString head;
    M.SplitLines(p.Font, p.Text, p.Rect.width() - 2 * gapX, memo ? memo->WordWrap : true,
                 room - p.Rect.top() - 2 * gapY, head, Rest);
    if (head.isEmpty()) return false;
    p.Text = head;
    // Part of a text no longer stands for the whole value, so the number is dropped.
    p.Number.reset();
    return true;
}

// Prints as much as fits, keeps the remainder with positions counted from the next page's top, and
// repeats until the last piece fits. Each round draws from rest, so the objects are evaluated
// once, in LayoutBand, however many pages they fill.
void TfrxEngine::SplitAtPageEnd(TLaidOut& l)
{
    std::vector<TPlaced> rest = std::move(l.Placed);
    double height = l.Height;
    for (;;) {
        const double room = FooterTop - CurY;
        if (height <= room + 0.01) {
            Emit(l.Band, rest, CurY);
            CurY += height;
            PageHasData = true;
            return;
        }
        // On a page without data nothing can be gained by moving on: what
        // does not fit is cut (so a band never pushes itself along forever).
        const bool fresh = !PageHasData;
        if (room <= 0.01 && fresh) {
            EmitCut(l.Band, rest, room);
            CurY = FooterTop;
            PageHasData = true;
            return;
        }
        std::vector<TPlaced> now, next;
        for (TPlaced& p : rest) {
            if (p.Rect.bottom() <= room + 0.01) { now.push_back(p); continue; }
            if (p.Rect.top() >= room - 0.01) {
                next.push_back(p);
                // An object at 250 with room for 200 starts at 50 on the next page, keeping its
                // distance to the cut.
                next.back().Rect.translate(0, -room);
                continue;
            }
            TPlaced head = p, tail = p;
            // The part below the cut. An object from 0 to 500 cut at 200 leaves a tail of 300 at
            // the top of the next page.
            tail.Rect = QRectF(p.Rect.left(), 0, p.Rect.width(), p.Rect.bottom() - room);
            bool moveWhole = false;
            auto* memo = dynamic_cast<TfrxMemoView*>(p.View);
            auto* rich = dynamic_cast<TfrxRichView*>(p.View);
            if ((memo || rich) && !p.Text.isEmpty()) {
                QString tailText;
                if (!CutText(head, room, tailText)) {
                    moveWhole = true;
                } else {
                    tail.Text = tailText;
                    tail.Number.reset();
                    const double gapX = memo ? memo->GapX : rich->GapX, gapY = memo ? memo->GapY : rich->GapY;
                    if (!tailText.isEmpty())
                        tail.Rect.setHeight(std::max(tail.Rect.height(),
                                                     M.TextHeight(p.Font, tailText, p.Rect.width() - 2 * gapX,
                                                                  memo ? memo->WordWrap : true) + 2 * gapY));
                }
            } else if (dynamic_cast<TfrxPictureView*>(p.View)) {
                moveWhole = true;
            }
            // An object that cannot be divided moves on whole, but only from a page that holds
            // data. The next page is then fresh and cuts it, so it is moved once at most before it
            // prints.
            if (moveWhole && !fresh) {
                tail = p;
                tail.Rect.moveTop(0);
                next.push_back(tail);
                continue;
            }
            if (moveWhole) {
                // Taller than a whole page: cut.
                head.Rect.setBottom(room);
                head.Fits = false;
                now.push_back(head);
                continue;
            }
            head.Rect.setBottom(room);
            head.Fits = false;
            // The frame stays open at the cut: the upper part has no bottom line and the lower
            // part no top line, so the two read as one box.
            head.Frame.Typ &= ~ftBottom;
            tail.Frame.Typ &= ~ftTop;
            tail.Fits = false;
            now.push_back(head);
            next.push_back(tail);
        }
        Emit(l.Band, now, CurY);
        PageHasData = true;
        rest = std::move(next);
        height = 0;
        for (const TPlaced& p : rest) height = std::max(height, p.Rect.bottom());
        NewPage();
        if (rest.empty()) return;
    }
}

// Prints the detail bands that belong to this master, for the master's current row. The data set
// is opened anew on each call, so the details follow the row. Within a folded group Print is
// false, and the loop still runs so that sums stay complete.
void TfrxEngine::PrintDetails(TfrxDataBand* master, bool Print)
{
    for (TfrxBand* b : BandsOf(btDetailData)) {
        auto* d = static_cast<TfrxDataBand*>(b);
        if (d->Master != master || !d->DataSet) continue;
        d->DataSet->OpenFor(R);
        TfrxDataSource* s = d->DataSet->Source();
        if (!s) continue;
        for (s->First(); !s->Eof(); s->Next()) {
            Accumulate(d);
            if (Print) PrintBand(d);
        }
    }
}

// Prints all rows of one master band with its group headers, footers and details. Without a data
// set the band prints RowCount times. For each row it compares the group conditions, closes and
// opens groups as needed, then counts and prints the row.
void TfrxEngine::PrintData(TfrxDataBand* master)
{
    TfrxDataSource* s = master->DataSet ? master->DataSet->Source() : nullptr;
    if (master->DataSet) {
        master->DataSet->OpenFor(R);
        // The source is fetched again, because opening the data set may have changed it.
        s = master->DataSet->Source();
    }
    // Groups of this band: headers above it, footers below it, paired inner to outer.
    std::vector<TGroup> groups;
    const std::vector<TfrxBand*> masters = BandsOf(btMasterData);
    // A header belongs to the first master band at or below it, and a footer to the last one at or
    // above it. Those beyond the outermost bands go to the last or the first master.
    auto ownerOfHeader = [&](TfrxBand* h) {
        for (TfrxBand* m : masters) if (m->Top >= h->Top) return m;
        return masters.back();
    };
    auto ownerOfFooter = [&](TfrxBand* f) {
        TfrxBand* owner = masters.front();
        for (TfrxBand* m : masters) if (m->Top <= f->Top) owner = m;
        return owner;
    };
    for (TfrxBand* h : BandsOf(btGroupHeader))
        if (ownerOfHeader(h) == master) groups.push_back({static_cast<TfrxGroupHeader*>(h), nullptr, QString()});
    std::vector<TfrxBand*> footers;
    for (TfrxBand* f : BandsOf(btGroupFooter))
        if (ownerOfFooter(f) == master) footers.push_back(f);
    // Headers run from outer to inner down the page, footers the other way round. With headers H1,
    // H2 and footers F1, F2, F1 closes H2 and F2 closes H1. A single footer therefore belongs to
    // the innermost group.
    for (size_t i = 0; i < footers.size() && i < groups.size(); ++i) groups[groups.size() - 1 - i].Footer = footers[i];

    const size_t openBase = OpenGroups.size();
    const int rows = s ? -1 : master->RowCount;
    auto eof = [&](int n) { return s ? s->Eof() : n >= rows; };
    int n = 0;
    bool first = true;
    // The outermost folded group; the bands inside it do not print.
    size_t folded = groups.size();
    // Footers outside the folded group print, those inside it do not. The folded group's own
    // footer prints if its header asks for that.
    auto printFooter = [&](size_t i) {
        if (!groups[i].Footer) return;
        if (i < folded || (i == folded && groups[i].Header->ShowFooterIfDrillDown)) PrintBand(groups[i].Footer);
    };
    if (s) s->First();
    while (!eof(n)) {
        size_t changed = groups.size();
        std::vector<QString> now(groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            try {
                now[i] = Calc(groups[i].Header->Condition).ToString();
            } catch (const EfrxExpressionError& e) {
                Fail(groups[i].Header, e.Message);
            }
            // Finds the outermost group whose value differs; all groups inside it restart as well,
            // even with equal values. If country and city change from "A, X" to "B, X", the city
            // group starts anew. On the first row every group starts, as there is no earlier value
            // to compare.
            if (changed == groups.size() && (first || now[i] != groups[i].Value)) changed = i;
        }
        if (!first && changed < groups.size()) {
            // The change is noticed on the first row of the next group, while the footers must
            // show fields of the group that ended. So the source goes back one row for them and
            // then forward again.
            if (s) s->Prior();
            // Groups close from inner to outer. Each stays in OpenGroups until its footer is
            // printed, so a page break at the footer still repeats its header.
            for (size_t i = groups.size(); i-- > changed;) {
                printFooter(i);
                OpenGroups.resize(openBase + i);
            }
            if (s) s->Next();
        }
        // The folded group, or one around it, has ended, so bands may print again.
        if (folded >= changed) folded = groups.size();
        for (size_t i = changed; i < groups.size(); ++i) {
            TGroup& g = groups[i];
            if (g.Footer) ResetAggregates(g.Footer);
            g.Value = now[i];
            LastValues.clear();
            OpenGroups.resize(openBase + i);
            // Groups are numbered whether they print or not, so a key names the
            // same group however the others are folded.
            const bool hidden = folded < i;
            g.Folded = false;
            if (g.Header->DrillDown) {
                // The key is the header's name and a running number, such as "Header1#0" for its
                // first group. The counter belongs to the engine, so the counting pass and the
                // real pass arrive at the same keys.
                const QString key = g.Header->Name + u'#' + QString::number(DrillCount[g.Header]++);
                auto state = R.DrillState.find(key);
                // A state stored for this key wins over the header's default; both say "expanded",
                // hence the negation.
                g.Folded = !(state != R.DrillState.end() ? state->second : g.Header->ExpandDrillDown);
                if (!hidden) {
                    DrillBand = g.Header;
                    DrillArea = TfrxDrillArea{QRectF(), key, !g.Folded};
                }
            }
            // The header is printed before it joins OpenGroups. In the other order, a page break
            // caused by it would print it once as a repeat and then a second time.
            if (!hidden) PrintBand(g.Header);
            DrillBand = nullptr;
            // A hidden header leaves a null in its place, so that group i stays at position
            // openBase + i, on which the resize calls depend.
            OpenGroups.push_back(hidden ? nullptr : g.Header);
            if (g.Folded && folded == groups.size()) folded = i;
        }
        // Rows of folded groups count too, so line numbers do not change with the folding.
        ++LineNo;
        Accumulate(master);
        if (folded == groups.size()) PrintBand(master);
        PrintDetails(master, folded == groups.size());
        first = false;
        if (s) s->Next();
        ++n;
    }
    // Closes the groups still open after the last row, from the row itself and not from the end
    // position. Without any row no group was opened, and no footer prints.
    if (!first) {
        if (s) s->Prior();
        for (size_t i = groups.size(); i-- > 0;) {
            printFooter(i);
            OpenGroups.resize(openBase + i);
        }
    }
    OpenGroups.resize(openBase);
}

void TfrxEngine::Run(TfrxPreparedPages& Output)
{
    Out = &Output;
    for (auto& p : R.Pages) {
        Page = p.get();
        CheckChildChains();
        RegisterAggregates();
        for (TfrxBand* d : BandsOf(btDetailData)) {
            auto* db = static_cast<TfrxDataBand*>(d);
            // A detail band without a master is tied to the topmost master band, as PrintDetails
            // prints only those whose Master matches.
            if (!db->Master) {
                const std::vector<TfrxBand*> masters = BandsOf(btMasterData);
                if (!masters.empty()) db->Master = static_cast<TfrxDataBand*>(masters.front());
            }
        }
        const size_t before = Out->Pages.size();
        NewPage();
        (void)before;
        // Line numbers start again at 1 for each master band.
        for (TfrxBand* m : BandsOf(btMasterData)) { LineNo = 0; PrintData(static_cast<TfrxDataBand*>(m)); }
        for (TfrxBand* s : BandsOf(btReportSummary)) PrintBand(s);
        EndPage();
        if (DeferFooters) PrintDeferredFooters();
        // Sums belong to the bands of one report page and are registered again for the next.
        // AggsOfBand refers to nodes in Aggs, so both are emptied together.
        AggsOfBand.clear();
        Aggs.clear();
    }
}

// ------------------------------------------------------------------ report

bool TfrxReport::PrepareReport()
{
    Errors.clear();
    // The page count: page footers that show it (and no page sums) are drawn
    // at the end; elsewhere it takes a first pass that only counts pages.
    bool inFooter = false, elsewhere = false, footerSums = false;
    for (auto& p : Pages)
        for (auto& b : p->Bands)
            for (auto& o : b->Objects)
                if (auto* m = dynamic_cast<TfrxMemoView*>(o.get())) {
                    const bool footer = b->Type == btPageFooter;
                    if (m->Text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive)) (footer ? inFooter : elsewhere) = true;
                    if (footer && QRegularExpression(QStringLiteral("\\b(SUM|COUNT|MIN|MAX|AVG)\\s*\\("),
                                                     QRegularExpression::CaseInsensitiveOption).match(m->Text).hasMatch())
                        footerSums = true;
                }
    // Deferring saves the extra pass, but footers then run after all data. Sums in them would show
    // their final state on every page, so such footers take two passes instead.
    const bool defer = inFooter && !elsewhere && !footerSums && !DoublePass && Pages.size() == 1;
    const bool twoPass = !defer && (DoublePass || inFooter || elsewhere);
    try {
        int total = 0;
        if (twoPass) {
            TfrxPreparedPages first;
            // The counting engine is separate, so its sums, line numbers and group counters do not
            // reach the real pass; just the page count is handed on.
            TfrxEngine e(*this, 0);
            e.Counting = true;
            // While FEngine is set, a handler that calls the report's Calc sees the current row
            // and sums. The engines are local objects, so the pointer must be cleared on each way
            // out.
            FEngine = &e;
            e.Run(first);
            total = first.Count();
        }
        auto pages = std::make_unique<TfrxPreparedPages>();
        TfrxEngine e(*this, total);
        e.DeferFooters = defer;
        FEngine = &e;
        e.Run(*pages);
        FEngine = nullptr;
        FPrepared = std::move(pages);
        return true;
    } catch (const EfrxExpressionError& e) {
        Errors << e.Message;
    } catch (const std::exception& e) {
        Errors << QString::fromUtf8(e.what());
    }
    FEngine = nullptr;
    FPrepared.reset();
    return false;
}

TfrxValue TfrxReport::Calc(const QString& Expression)
{
    // During a run the engine answers with its data. Outside a run, report variables and
    // registered functions still work, while fields and sums raise an error.
    if (FEngine) return FEngine->Calc(Expression);
    struct TNoData : TfrxExpressionContext {
        TfrxReport& R;
        explicit TNoData(TfrxReport& Rep) : R(Rep) {}
        TfrxValue FieldValue(const QString& D, const QString&) override
        {
            throw EfrxExpressionError(QStringLiteral("Datenmenge \"%1\" ist nicht geöffnet").arg(D));
        }
        bool VariableValue(const QString& Name, TfrxValue& Value) override
        {
            const TfrxVariable* v = R.FindVariable(Name);
            if (!v) return false;
            Value = v->Value.trimmed().isEmpty() ? TfrxValue::Str(QString()) : EvaluateExpression(*ParseExpression(v->Value), *this);
            return true;
        }
        TfrxValue AggregateValue(const TfrxExprNode* n) override
        {
            throw EfrxExpressionError(QStringLiteral("%1 ist hier nicht erlaubt").arg(n->Name));
        }
        bool CallFunction(const QString& Name, const std::vector<TfrxValue>& Args, TfrxValue& Result) override
        {
            auto it = R.Functions.find(Name.toLower());
            if (it == R.Functions.end()) return false;
            Result = it->second(Args);
            return true;
        }
    } ctx(*this);
    return EvaluateExpression(*ParseExpression(Expression), ctx);
}

// ------------------------------------------------------------------ drawing

QStringList TfrxPreparedPages::PageTexts(int Index) const
{
    QStringList r;
    if (Index < 0 || Index >= Count()) return r;
    std::vector<const TfrxPreparedItem*> items;
    for (const TfrxPreparedItem& it : Pages[Index].Items)
        if (it.Kind == TfrxPreparedItem::ikText && !it.Text.isEmpty()) items.push_back(&it);
    // Orders the texts as they are read. Tops that differ by up to half a unit count as one row,
    // so texts at 100.0 and 100.3 are ordered from left to right.
    std::stable_sort(items.begin(), items.end(), [](const TfrxPreparedItem* a, const TfrxPreparedItem* b) {
        if (std::fabs(a->Rect.top() - b->Rect.top()) > 0.5) return a->Rect.top() < b->Rect.top();
        return a->Rect.left() < b->Rect.left();
    });
    for (const TfrxPreparedItem* it : items) r << it->Text;
    return r;
}

namespace {

Qt::PenStyle PenStyleOf(TfrxFrameStyle s)
{
    switch (s) {
    case fsDash: return Qt::DashLine;
    case fsDot: return Qt::DotLine;
    case fsDashDot: return Qt::DashDotLine;
    case fsDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

QPen PenOf(const TfrxFrame& f, double scale)
{
    QPen pen(frxQColor(f.Color));
    // Frames are at least half a unit wide before scaling, so a width of 0 still gives a visible
    // line.
    pen.setWidthF(std::max(0.5, f.Width) * scale);
    pen.setStyle(PenStyleOf(f.Style));
    // With flat caps a line ends exactly at its corner and does not stick out by half its width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

}  // namespace

namespace {

// A PDF (also the one a printer gets) holds outlines only: the desktop's
// colour emoji font has none, so its glyphs would vanish. There the
// characters a text font lacks come first from an outline font of symbols
// and emoji, where the desktop has one (fonts-symbola).
QFont ForOutlineDevice(QFont F, const QPainter& P)
{
    const QPaintEngine* Engine = P.paintEngine();
    // Qt takes glyphs from the second family just for characters the first one lacks, so ordinary
    // text keeps its font.
    if (Engine && (Engine->type() == QPaintEngine::Pdf || (P.device() && P.device()->devType() == QInternal::Printer)))
        F.setFamilies({F.family(), QStringLiteral("Symbola")});
    return F;
}

} // namespace

// Draws the items in their stored order, so later ones cover earlier ones. The factor s turns
// report units into device units and should match the painter's resolution, dpi / 96, because font
// sizes are in points and follow the device and not s.
void frxDrawPage(const TfrxPreparedPage& Page, QPainter& P, double s)
{
    for (const TfrxPreparedItem& it : Page.Items) {
        const QRectF r(it.Rect.left() * s, it.Rect.top() * s, it.Rect.width() * s, it.Rect.height() * s);
        switch (it.Kind) {
        case TfrxPreparedItem::ikLine: {
            P.setPen(PenOf(it.Frame, s));
            // A line without height is horizontal; any other line that is not diagonal runs down
            // the left side of its rectangle.
            if (it.Shape == skTriangle) P.drawLine(r.topLeft(), r.bottomRight());
            else P.drawLine(r.topLeft(), it.Rect.height() < 0.01 ? r.topRight() : r.bottomLeft());
            // For lines and shapes the frame serves as the pen, so they skip the drawing of frame
            // sides below.
            continue;
        }
        case TfrxPreparedItem::ikShape: {
            P.setPen(it.Frame.Color == frxclNone ? QPen(Qt::NoPen) : PenOf(it.Frame, s));
            P.setBrush(it.Fill == frxclNone ? QBrush(Qt::NoBrush) : QBrush(frxQColor(it.Fill)));
            if (it.Shape == skRoundRectangle) {
                // The corner radius grows with Curve and the scale: Curve 2 at s = 1 gives 8. A
                // Curve below 1 counts as 1, so the corners stay round.
                const double c = std::max(1.0, it.Curve) * 4 * s;
                P.drawRoundedRect(r, c, c);
            } else if (it.Shape == skEllipse) {
                P.drawEllipse(r);
            } else {
                P.drawRect(r);
            }
            P.setBrush(Qt::NoBrush);
            continue;
        }
        case TfrxPreparedItem::ikPicture:
            if (!it.Picture.isNull()) {
                // The picture keeps its proportions and sits at the top left: 400 by 200 in a box
                // of 100 by 100 is drawn 100 by 50.
                QSizeF size = QSizeF(it.Picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                P.drawImage(QRectF(r.topLeft(), size), it.Picture);
            }
            break;
        case TfrxPreparedItem::ikText:
            if (it.Fill != frxclNone) P.fillRect(r, frxQColor(it.Fill));
            if (!it.Text.isEmpty()) {
                // Items whose ready-made font has no family get one built from the plain font
                // data.
                P.setFont(ForOutlineDevice(it.PrintFont.family().isEmpty() ? QFontOf(it.Font) : it.PrintFont, P));
                P.setPen(frxQColor(it.Font.Color));
                const QRectF tr = r.adjusted(it.GapX * s, it.GapY * s, -it.GapX * s, -it.GapY * s);
                int flags = it.WordWrap ? Qt::TextWordWrap : 0;
                flags |= it.HAlign == haRight ? Qt::AlignRight : it.HAlign == haCenter ? Qt::AlignHCenter
                         : it.HAlign == haBlock ? Qt::AlignJustify : Qt::AlignLeft;
                flags |= it.VAlign == vaBottom ? Qt::AlignBottom : it.VAlign == vaCenter ? Qt::AlignVCenter : Qt::AlignTop;
                // Clipping costs a save and restore of the painter, so it is limited to items for
                // which Emit left it on.
                if (it.Clipped) {
                    P.save();
                    P.setClipRect(r);
                    P.drawText(tr, flags, it.Text);
                    P.restore();
                } else {
                    P.drawText(tr, flags, it.Text);
                }
            }
            break;
        }
        // Reached by texts and pictures only. The sides come last, so that fill and picture do not
        // cover them.
        if (it.Frame.Typ) {
            P.setPen(PenOf(it.Frame, s));
            if (it.Frame.Typ & ftLeft) P.drawLine(r.topLeft(), r.bottomLeft());
            if (it.Frame.Typ & ftRight) P.drawLine(r.topRight(), r.bottomRight());
            if (it.Frame.Typ & ftTop) P.drawLine(r.topLeft(), r.topRight());
            if (it.Frame.Typ & ftBottom) P.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
}

QImage frxRenderPage(const TfrxPreparedPage& Page, double Dpi)
{
    // At 96 dpi one unit is one pixel. A page of 816 by 1056 units at 192 dpi becomes 1632 by 2112
    // pixels; fractions are rounded up so the edge is not lost.
    const double s = Dpi / 96;
    QImage img(int(std::ceil(Page.Width * s)), int(std::ceil(Page.Height * s)), QImage::Format_RGB32);
    // The image must carry the same resolution as s, since Qt converts point sizes with it.
    // Otherwise text would keep its size while the boxes around it scale.
    img.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    // A new QImage holds undefined pixels, so the paper has to be filled first.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    frxDrawPage(Page, p, s);
    p.end();
    return img;
}

}  // namespace kl
