/*
 * Turns a report template written as XML into a filled TfrxReport, and adds style sheets to one.
 * The text is first read into a tree of TXmlNode, so a file that fails to parse puts nothing into
 * the report. TTemplateReader then walks the tree in file order: variables, styles, data sets, and
 * pages with their bands and objects. TAttrReader gives typed access to one element and logs the
 * attributes nobody asked for. Names that point to other bands or to data sets wait in Pending
 * until Link resolves them, once the bands of the page exist.
 */
#include "report/frxXMLSerializer.h"

#include "report/frxClass.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace kl {

// Debug output is off by default; with it enabled for this category, the qCDebug lines below tell
// which parts of a template were skipped.
Q_LOGGING_CATEGORY(lcReportXml, "kl.report.xml", QtWarningMsg)

namespace {

// One element of the file: its attributes (names kept as written, looked up
// without regard to case) and its children.
struct TXmlNode {
    // Kept as written; element names are compared with regard to case, apart from the style items.
    QString Tag;
    QHash<QString, QString> Attrs;   // lower-case names
    QHash<QString, QString> Names;   // lower-case name -> name as written (for the log)
    std::vector<TXmlNode> Children;

    bool Has(const char* Name) const { return Attrs.contains(QLatin1String(Name).toString().toLower()); }
    // Default stands in only for a missing attribute; one that is present but empty returns the
    // empty text.
    QString Get(const char* Name, const QString& Default = QString()) const
    {
        return Attrs.value(QLatin1String(Name).toString().toLower(), Default);
    }
};

// Elements are read (and freed) by recursion: a file nested deeper than any
// template is refused. A template has about six levels.
constexpr int MaxDepth = 64;

// Fills Node from the element the reader stands on, then its children, depth first. False means
// either that the nesting is too deep, with ErrorText set, or an XML error, which stays in X for
// the caller to report.
bool ReadNode(QXmlStreamReader& X, TXmlNode& Node, int Depth, QString& ErrorText)
{
    Node.Tag = X.name().toString();
    for (const QXmlStreamAttribute& a : X.attributes()) {
        // Two attributes that differ only in case share a key, and the later one wins in both
        // tables.
        const QString key = a.name().toString().toLower();
        Node.Attrs.insert(key, a.value().toString());
        Node.Names.insert(key, a.name().toString());
    }
    // The root has Depth 1, so 64 levels pass and the 65th is refused. The attributes are read
    // before this test so that the message can give the element's name.
    if (Depth > MaxDepth) {
        const QString name = Node.Get("Name");
        ErrorText = QStringLiteral("Element \"%1\"%2 in Zeile %3 liegt tiefer als %4 Ebenen.")
                        .arg(Node.Tag, name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(name))
                        .arg(X.lineNumber())
                        .arg(MaxDepth);
        return false;
    }
    while (X.readNextStartElement()) {
        // The child is built in place. The reference to it stays valid during the call, because
        // the recursion adds only to the child's own Children.
        Node.Children.emplace_back();
        if (!ReadNode(X, Node.Children.back(), Depth + 1, ErrorText)) return false;
    }
    // The loop ends at the closing tag and on an error alike; hasError tells the two apart.
    return !X.hasError();
}

// ------------------------------------------------------------------ values

bool ToBool(const QString& S, bool Default)
{
    if (S.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (S.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return Default;
}

// Positions, sizes and counts of a template: finite and within what a page
// can hold (a million pixels are 26 m); anything else keeps the default.
constexpr double MaxNumber = 1e6;

// Finite numbers beyond the range are pulled to its edge, so 5000000 gives 1000000; text that is
// no number, infinity and NaN give Default. The bound also lets callers cast the result to int
// without overflow.
double ToNumber(const QString& S, double Default)
{
    bool ok = false;
    const double v = S.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::clamp(v, -MaxNumber, MaxNumber) : Default;
}

// Pairs a name with its value, for colours as well as for the members of a set.
struct TNamedValue { const char* Name; quint32 Value; };

// Red sits in the lowest byte and blue in the third: clRed is 0x0000FF and clBlue 0xFF0000. The
// system names have fixed values, so the result does not depend on the desktop's colours.
constexpr TNamedValue ColorNames[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x000080}, {"clGreen", 0x008000},   {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080}, {"clTeal", 0x808000},    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},    {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},   {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clNone", frxclNone},  {"clDefault", frxclNone}, {"clWindow", 0xFFFFFF}, {"clWindowText", 0x000000},
    {"clBtnFace", 0xF0F0F0}, {"clBtnText", 0x000000}, {"clBtnShadow", 0xA0A0A0}, {"clInfoBk", 0xE1FFFF},
};

// The colours of the Windows palette that a file may name by index (clBtnFace ...).
TColor SystemColor(quint32 Index)
{
    // An index without a case of its own gives mid grey, not the caller's default.
    switch (Index) {
    case 5: return 0xFFFFFF;                 // window
    case 8: case 18: case 7: return 0x000000; // window text, button text, menu text
    case 15: return 0xF0F0F0;                // button face
    case 16: return 0xA0A0A0;                // button shadow
    case 24: return 0xE1FFFF;                // info background
    default: return 0x808080;
    }
}

// Tries the names first, then a number: hexadecimal after a $ sign, decimal otherwise. Empty or
// unreadable text gives Default.
TColor ToColor(const QString& S, TColor Default)
{
    const QString t = S.trimmed();
    if (t.isEmpty()) return Default;
    for (const TNamedValue& n : ColorNames)
        if (t.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) return n.Value;
    bool ok = false;
    qint64 v = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    if (!ok) {
        qCDebug(lcReportXml) << "colour not read:" << t;
        return Default;
    }
    // The cast keeps the low 32 bits, so a negative decimal fits the tests below: -16777201
    // becomes 0xFF00000F, whose top byte marks a palette entry, and index 15 gives 0xF0F0F0. For
    // an ordinary colour the top byte is dropped, which leaves the 24 colour bits.
    const quint32 u = quint32(v);
    if (u == frxclNone || u == 0x20000000) return frxclNone;
    if ((u & 0xFF000000u) == 0xFF000000u) return SystemColor(u & 0xFFu);
    return u & 0xFFFFFFu;
}

// A Delphi set ("[ftLeft,ftTop]") or its number.
unsigned ToSet(const QString& S, std::initializer_list<TNamedValue> Names)
{
    // A plain number is taken as the finished bit mask, without a check against Names. Otherwise
    // the brackets come off and the bits of the listed names are joined: [fsBold,fsUnderline]
    // gives 1 | 4 = 5. An unknown member is logged and skipped; [] and empty text give 0.
    const QString t = S.trimmed();
    bool ok = false;
    const unsigned n = t.toUInt(&ok);
    if (ok) return n;
    unsigned r = 0;
    QString inner = t;
    if (inner.startsWith(u'[')) inner = inner.mid(1);
    if (inner.endsWith(u']')) inner.chop(1);
    for (const QString& part : inner.split(u',', Qt::SkipEmptyParts)) {
        bool found = false;
        for (const TNamedValue& nv : Names)
            if (part.trimmed().compare(QLatin1String(nv.Name), Qt::CaseInsensitive) == 0) { r |= nv.Value; found = true; }
        if (!found) qCDebug(lcReportXml) << "set member not known:" << part;
    }
    return r;
}

// Returns the value whose name matches S without regard to case or outer blanks. An empty S, which
// is also what a missing attribute yields, gives Default silently; an unknown name gives Default
// and a log line.
template <class E>
E ToEnum(const QString& S, std::initializer_list<std::pair<const char*, E>> Names, E Default)
{
    for (const auto& [name, value] : Names)
        if (S.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return value;
    if (!S.isEmpty()) qCDebug(lcReportXml) << "value not known:" << S;
    return Default;
}

// The order matters: with \r\n replaced first, a Windows line end becomes one \n; the other way
// round it would become two.
QString MemoLines(const QString& S)
{
    QString r = S;
    r.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    r.replace(u'\r', u'\n');
    return r;
}

// The field aliases of a data set, one "field=alias" a line.
QStringList AliasLines(const QString& S)
{
    return MemoLines(S).split(u'\n', Qt::SkipEmptyParts);
}

// ------------------------------------------------------------------ attributes

// Reads the attributes of one element; every attribute that no reader used is
// logged once the element is done.
class TAttrReader {
public:
    // Keeps a reference and not a copy, so the node must outlive the reader.
    TAttrReader(const TXmlNode& Node) : N(Node) {}
    // Runs when the reader goes out of scope, after the last read. Code that handles an attribute
    // therefore has to go through this class; a direct look into the node would leave the
    // attribute logged as skipped.
    ~TAttrReader()
    {
        for (auto it = N.Attrs.cbegin(); it != N.Attrs.cend(); ++it)
            if (!FUsed.contains(it.key()) && !Ignored(it.key()))
                qCDebug(lcReportXml) << N.Tag << N.Get("Name") << "attribute skipped:" << N.Names.value(it.key());
    }
    // Asking counts as use, even when the attribute is missing or the answer is not looked at.
    bool Has(const char* Name) { Use(Name); return N.Has(Name); }
    QString Str(const char* Name, const QString& Default = QString()) { Use(Name); return N.Get(Name, Default); }
    double Num(const char* Name, double Default) { Use(Name); return ToNumber(N.Get(Name), Default); }
    bool Bool(const char* Name, bool Default) { Use(Name); return ToBool(N.Get(Name), Default); }
    TColor Color(const char* Name, TColor Default) { Use(Name); return N.Has(Name) ? ToColor(N.Get(Name), Default) : Default; }
    const TXmlNode& Node() const { return N; }

    // Font.* (or Prefix.Font.*); true when any font attribute stands.
    bool ReadFont(const QString& Prefix, TfrxFont& F)
    {
        // Fields of F without an attribute stay as they are, so a caller that wants an inherited
        // font puts it into F first. With the prefix "Highlight." the first key is
        // Highlight.Font.Name.
        const QByteArray p = (Prefix + QStringLiteral("Font.")).toLatin1();
        bool any = false;
        // Each key is a temporary that lives to the end of the full expression it is used in; its
        // constData must not be kept in a variable.
        auto key = [&](const char* k) { return QByteArray(p + k); };
        if (Has(key("Name").constData())) { F.Name = Str(key("Name").constData()); any = true; }
        if (Has(key("Size").constData())) { F.Size = Num(key("Size").constData(), F.Size); any = true; }
        if (Has(key("Height").constData())) {
            // A negative height is the character height in pixels at 96 dpi.
            const double h = Num(key("Height").constData(), 0);
            // The sign is dropped and pixels become points: -13 gives 13 * 72 / 96 = 9.75. Height
            // is read after Size and so wins when both stand; a height of 0 leaves Size alone.
            if (h != 0) F.Size = std::abs(h) * 72.0 / 96.0;
            any = true;
        }
        if (Has(key("Style").constData())) {
            F.Style = ToSet(Str(key("Style").constData()),
                            {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}});
            any = true;
        }
        if (Has(key("Color").constData())) { F.Color = Color(key("Color").constData(), F.Color); any = true; }
        // These three are not carried over; the calls only keep them out of the log.
        Use(key("Charset").constData());
        Use(key("Pitch").constData());
        Use(key("Quality").constData());
        return any;
    }

    // Like ReadFont, it changes only what the element states and returns whether it stated
    // anything; ReadStyleItem stores that answer in HasFrame.
    bool ReadFrame(TfrxFrame& F)
    {
        bool any = false;
        if (Has("Frame.Typ")) {
            F.Typ = ToSet(Str("Frame.Typ"), {{"ftLeft", ftLeft}, {"ftRight", ftRight}, {"ftTop", ftTop}, {"ftBottom", ftBottom}});
            any = true;
        }
        if (Has("Frame.Color")) { F.Color = Color("Frame.Color", F.Color); any = true; }
        if (Has("Frame.Width")) { F.Width = Num("Frame.Width", F.Width); any = true; }
        if (Has("Frame.Style")) {
            F.Style = ToEnum<TfrxFrameStyle>(Str("Frame.Style"), {{"fsSolid", fsSolid}, {"fsDash", fsDash}, {"fsDot", fsDot},
                                                                  {"fsDashDot", fsDashDot}, {"fsDashDotDot", fsDashDotDot},
                                                                  {"fsDouble", fsDouble}}, F.Style);
            any = true;
        }
        return any;
    }

    // A missing Name makes the name empty; the other fields keep the value the component already
    // has. The limit in ToNumber keeps the cast of Tag within int.
    void ReadComponent(TfrxComponent& C)
    {
        C.Name = Str("Name");
        C.Left = Num("Left", C.Left);
        C.Top = Num("Top", C.Top);
        C.Width = Num("Width", C.Width);
        C.Height = Num("Height", C.Height);
        C.Visible = Bool("Visible", C.Visible);
        C.Tag = int(Num("Tag", C.Tag));
    }

private:
    // Folds the name to lower case just as TXmlNode does, so that FUsed can be compared with the
    // keys of Attrs.
    void Use(const char* Name) { FUsed.insert(QLatin1String(Name).toString().toLower()); }
    // Keys arrive in lower case, so a name added here must be written in lower case too.
    static bool Ignored(const QString& Key)
    {
        // Designer-only values that do not change the printout.
        return Key == u"showhint" || Key == u"hint" || Key == u"restrictions" || Key.startsWith(QLatin1String("hguides")) ||
               Key.startsWith(QLatin1String("vguides")) || Key == u"designer";
    }
    const TXmlNode& N;
    QSet<QString> FUsed;
};

// ------------------------------------------------------------------ reader

class TTemplateReader {
public:
    explicit TTemplateReader(TfrxReport& R) : Report(R) {}
    void Read(const TXmlNode& Root);

private:
    // A band whose references are still names. Band is a plain pointer; the page's Bands own the
    // object.
    struct TPendingBand {
        TfrxBand* Band;
        QString ChildName;
        QString DataSetName;
    };

    void ReadReportAttributes(const TXmlNode& Root);
    void ReadVariables(const TXmlNode& Node);
    void ReadDataPage(const TXmlNode& Node);
    void ReadPage(const TXmlNode& Node);
    TfrxBand* ReadBand(TfrxReportPage& Page, const TXmlNode& Node);
    void ReadObject(TfrxBand& Band, const TXmlNode& Node);
    void ReadView(TAttrReader& A, TfrxView& V, const TfrxBand& Band);
    void Link(TfrxReportPage& Page);

    TfrxReport& Report;
    // Holds the bands of one page at a time: ReadPage empties it, ReadBand fills it and Link works
    // through it.
    std::vector<TPendingBand> Pending;
};

// A style without a colour gets frxclNone, and Fill.BackColor wins over Color when both stand.
// HasFont and HasFrame record whether the element said anything about font or frame.
void ReadStyleItem(const TXmlNode& Node, TfrxStyle& S)
{
    TAttrReader a(Node);
    S.Name = a.Str("Name");
    S.Color = a.Color("Color", frxclNone);
    if (a.Has("Fill.BackColor")) S.Color = a.Color("Fill.BackColor", S.Color);
    S.HasFont = a.ReadFont(QString(), S.Font);
    S.HasFrame = a.ReadFrame(S.Frame);
    // The results are dropped; the calls mark the attributes as known so that they are not logged.
    a.Bool("ApplyFont", true);
    a.Bool("ApplyFill", true);
    a.Bool("ApplyFrame", true);
}

// Descends through elements that are not items, so items are found at whatever level the file puts
// them; the depth limit of ReadNode also bounds this recursion. The children of an item are not
// looked at.
void AddStyles(TfrxReport& Report, const TXmlNode& Node)
{
    for (const TXmlNode& c : Node.Children) {
        if (c.Tag.compare(QLatin1String("item"), Qt::CaseInsensitive) == 0) {
            TfrxStyle s;
            ReadStyleItem(c, s);
            // An item without a name is dropped. A name that is already known has its whole style
            // replaced, so the last one wins and nothing of the older one is merged in.
            if (s.Name.isEmpty()) continue;
            if (TfrxStyle* old = Report.FindStyle(s.Name)) *old = s;
            else Report.Styles.push_back(s);
        } else {
            AddStyles(Report, c);   // <style> sets of a style sheet
        }
    }
}

// Children are handled in file order, and ReadPage links its bands at once. A data page therefore
// has to stand before the report pages whose bands name its data sets, or Link will not find them.
void TTemplateReader::Read(const TXmlNode& Root)
{
    ReadReportAttributes(Root);
    for (const TXmlNode& c : Root.Children) {
        if (c.Tag == u"Variables") ReadVariables(c);
        else if (c.Tag == u"Styles" || c.Tag == u"Style") AddStyles(Report, c);
        else if (c.Tag == u"TfrxDataPage") ReadDataPage(c);
        else if (c.Tag == u"TfrxReportPage") ReadPage(c);
        else if (c.Tag == u"Datasets") {
            // The data sets the program hands over; bands find them by name once they are added.
            for (const TXmlNode& item : c.Children)
                qCDebug(lcReportXml) << "data set of the program:" << item.Get("DataSetName", item.Get("DataSet"));
        } else {
            qCDebug(lcReportXml) << "element skipped:" << c.Tag << c.Get("Name");
        }
    }
}

// Missing attributes keep the report's present values, which after ClearReport are empty names and
// DoublePass off.
void TTemplateReader::ReadReportAttributes(const TXmlNode& Root)
{
    TAttrReader a(Root);
    Report.Name = a.Str("Name", Report.Name);
    Report.ReportName = a.Str("ReportOptions.Name", Report.ReportName);
    Report.DoublePass = a.Bool("EngineOptions.DoublePass", Report.DoublePass);
    if (!a.Str("ScriptText.Text").trimmed().isEmpty())
        qCDebug(lcReportXml) << "the template's script is not run; its events call registered handlers by name";
}

// Variables are set in file order; an item without a Value passes an empty text.
void TTemplateReader::ReadVariables(const TXmlNode& Node)
{
    for (const TXmlNode& item : Node.Children) {
        const QString name = item.Get("Name");
        // Names that begin with a blank are the categories of the variable list.
        if (name.isEmpty() || name.startsWith(u' ')) continue;
        Report.SetVariable(name, item.Get("Value"));
    }
}

// Creates the data sets that the template itself defines and hands them to Report, which owns them
// from then on. Each one also gets a plain pointer back to Report, so the report has to stay at
// its address while they live.
void TTemplateReader::ReadDataPage(const TXmlNode& Node)
{
    for (const TXmlNode& c : Node.Children) {
        if (c.Tag == u"TfrxADOQuery") {
            TAttrReader a(c);
            auto q = std::make_unique<TfrxADOQuery>();
            q->Name = a.Str("Name");
            q->UserName = a.Str("UserName");
            q->SQL = MemoLines(a.Str("SQL.Text"));
            q->MasterName = a.Str("Master");
            q->FieldAliases = AliasLines(a.Str("FieldAliases.Text"));
            q->Report = &Report;
            // The parameters keep the order of the file; their expressions are passed on as text
            // and not evaluated here.
            for (const TXmlNode& p : c.Children) {
                if (p.Tag != u"Parameters") continue;
                for (const TXmlNode& item : p.Children) q->Params.push_back({item.Get("Name"), item.Get("Expression")});
            }
            Report.DataSets.push_back(std::move(q));
        } else if (c.Tag == u"TfrxDBDataset") {
            TAttrReader a(c);
            auto d = std::make_unique<TfrxDBDataset>();
            d->Name = a.Str("Name");
            d->UserName = a.Str("UserName");
            d->FieldAliases = AliasLines(a.Str("FieldAliases.Text"));
            d->Report = &Report;
            Report.DataSets.push_back(std::move(d));
        } else {
            qCDebug(lcReportXml) << "data object skipped:" << c.Tag << c.Get("Name");
        }
    }
}

// Works in two steps: the bands are created first and linked afterwards, since a Child may name a
// band further down. Pending has to be emptied before the first band, or Link would also treat the
// bands of the page before.
void TTemplateReader::ReadPage(const TXmlNode& Node)
{
    TAttrReader a(Node);
    TfrxReportPage* page = Report.AddPage(a.Str("Name"));
    page->PaperSize = int(a.Num("PaperSize", page->PaperSize));
    // Only the exact text poLandscape turns the page; other values, or none, mean portrait.
    page->Orientation = a.Str("Orientation") == u"poLandscape" ? poLandscape : poPortrait;
    double w = a.Num("PaperWidth", page->PaperWidth), h = a.Num("PaperHeight", page->PaperHeight);
    // The file gives the sheet as it lies; the model keeps it upright and turns it.
    if (page->Orientation == poLandscape && w > h) std::swap(w, h);
    // A landscape sheet given as 297 x 210 arrives here as 210 x 297; one given upright already
    // was not swapped.
    page->PaperWidth = w;
    page->PaperHeight = h;
    page->LeftMargin = a.Num("LeftMargin", page->LeftMargin);
    page->RightMargin = a.Num("RightMargin", page->RightMargin);
    page->TopMargin = a.Num("TopMargin", page->TopMargin);
    page->BottomMargin = a.Num("BottomMargin", page->BottomMargin);
    Pending.clear();
    for (const TXmlNode& c : Node.Children) ReadBand(*page, c);
    Link(*page);
}

// Adds the band to the page and returns it, or returns null for an element that is not a known
// band. The band's own attributes are read before its objects, because ReadView starts from the
// band's font.
TfrxBand* TTemplateReader::ReadBand(TfrxReportPage& Page, const TXmlNode& Node)
{
    static const std::pair<const char*, TfrxBandType> kinds[] = {
        {"TfrxReportTitle", btReportTitle}, {"TfrxPageHeader", btPageHeader},   {"TfrxColumnHeader", btColumnHeader},
        {"TfrxMasterData", btMasterData},   {"TfrxDetailData", btDetailData},   {"TfrxGroupHeader", btGroupHeader},
        {"TfrxGroupFooter", btGroupFooter}, {"TfrxChild", btChild},             {"TfrxReportSummary", btReportSummary},
        {"TfrxPageFooter", btPageFooter},
    };
    const TfrxBandType* type = nullptr;
    for (const auto& k : kinds)
        if (Node.Tag == QLatin1String(k.first)) type = &k.second;
    if (!type) {
        qCDebug(lcReportXml) << "page object skipped:" << Node.Tag << Node.Get("Name");
        return nullptr;
    }
    std::unique_ptr<TfrxBand> band;
    // The class must fit the type: Link casts bands of type btMasterData and btDetailData to
    // TfrxDataBand without a check.
    if (*type == btGroupHeader) band = std::make_unique<TfrxGroupHeader>();
    else if (*type == btMasterData || *type == btDetailData) band = std::make_unique<TfrxDataBand>(*type);
    else band = std::make_unique<TfrxBand>(*type);
    // Taken before the move empties the unique_ptr. The band stays at the same address on the
    // heap, also when Page.Bands grows.
    TfrxBand* b = band.get();
    b->Parent = &Page;
    Page.Bands.push_back(std::move(band));

    TAttrReader a(Node);
    a.ReadComponent(*b);
    a.ReadFont(QString(), b->Font);
    // The result is dropped; the call only marks the attribute as known.
    a.Bool("ParentFont", true);
    b->Stretched = a.Bool("Stretched", b->Stretched);
    b->KeepChild = a.Bool("KeepChild", b->KeepChild);
    b->AllowSplit = a.Bool("AllowSplit", b->AllowSplit);
    b->OutlineText = a.Str("OutlineText");
    b->OnBeforePrint = a.Str("OnBeforePrint");
    // Child and data set are noted by name only; Link turns them into pointers.
    TPendingBand pending{b, a.Str("Child"), QString()};
    if (auto* d = dynamic_cast<TfrxDataBand*>(b)) {
        d->RowCount = int(a.Num("RowCount", d->RowCount));
        pending.DataSetName = a.Str("DataSetName");
        // DataSetName has priority and DataSet fills in when it is empty. The else branch reads
        // DataSet only to keep it out of the log.
        if (pending.DataSetName.isEmpty()) pending.DataSetName = a.Str("DataSet");
        else a.Str("DataSet");
    }
    if (auto* g = dynamic_cast<TfrxGroupHeader*>(b)) {
        g->Condition = a.Str("Condition");
        g->DrillDown = a.Bool("DrillDown", g->DrillDown);
        g->ExpandDrillDown = a.Bool("ExpandDrillDown", g->ExpandDrillDown);
        g->ShowFooterIfDrillDown = a.Bool("ShowFooterIfDrillDown", g->ShowFooterIfDrillDown);
        g->ReprintOnNewPage = a.Bool("ReprintOnNewPage", g->ReprintOnNewPage);
    }
    Pending.push_back(pending);
    for (const TXmlNode& c : Node.Children) ReadObject(*b, c);
    return b;
}

// Reads what the kinds of view have in common. It uses the caller's reader and not one of its own,
// as a second reader would log the attributes that only the caller knows.
void TTemplateReader::ReadView(TAttrReader& A, TfrxView& V, const TfrxBand& Band)
{
    A.ReadComponent(V);
    V.Align = ToEnum<TfrxAlign>(A.Str("Align"), {{"baNone", baNone}, {"baLeft", baLeft}, {"baRight", baRight},
                                                  {"baCenter", baCenter}, {"baWidth", baWidth}, {"baBottom", baBottom},
                                                  {"baClient", baClient}}, V.Align);
    A.ReadFrame(V.Frame);
    V.Color = A.Color("Color", V.Color);
    if (A.Has("Fill.BackColor")) V.Color = A.Color("Fill.BackColor", V.Color);
    // The band's font is the starting point whatever ParentFont says; the view's own Font
    // attributes then replace single fields of it.
    V.Font = Band.Font;
    A.ReadFont(QString(), V.Font);
    V.ParentFont = A.Bool("ParentFont", true);
    V.Style = A.Str("Style");
    V.ShiftMode = ToEnum<TfrxShiftMode>(A.Str("ShiftMode"), {{"smDontShift", smDontShift}, {"smAlways", smAlways},
                                                              {"smWhenOverlapped", smWhenOverlapped}}, V.ShiftMode);
    V.StretchMode = ToEnum<TfrxStretchMode>(A.Str("StretchMode"), {{"smDontStretch", smDontStretch},
                                                                    {"smActualHeight", smActualHeight},
                                                                    {"smMaxHeight", smMaxHeight}}, V.StretchMode);
    V.OnBeforePrint = A.Str("OnBeforePrint");
}

// The bytes of a picture stored as hex text; the image starts at its signature.
QImage PictureOfPropData(const QString& Hex)
{
    // Bytes before the signature are cut off. Each signature is tried at its first place in the
    // data; when no image loads from there the next one gets its turn, since a short one such as
    // BM can also turn up by chance. Without a usable image the result is null.
    const QByteArray data = QByteArray::fromHex(Hex.toLatin1());
    for (const QByteArray& sig : {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3), QByteArray("BM", 2),
                                  QByteArray("GIF8", 4)}) {
        const qsizetype at = data.indexOf(sig);
        if (at < 0) continue;
        QImage img;
        if (img.loadFromData(data.mid(at))) return img;
    }
    return {};
}

// Adds one object to the band, which owns it, and fills it from the element. ReadView comes first
// in each branch because later steps build on it: the highlight starts from the memo's font, and
// the line's default frame depends on its height.
void TTemplateReader::ReadObject(TfrxBand& Band, const TXmlNode& Node)
{
    if (Node.Tag == u"TfrxMemoView" || Node.Tag == u"TfrxSysMemoView") {
        auto* m = Band.Add<TfrxMemoView>(QString());
        TAttrReader a(Node);
        ReadView(a, *m, Band);
        QString text = a.Str("Text");
        // The first source with text wins, in the order Text, Memo.UTF8W, Memo.UTF8, Memo.Text.
        // Has stands before the test for empty text so that the attributes passed over are marked
        // as used too.
        for (const char* alt : {"Memo.UTF8W", "Memo.UTF8", "Memo.Text"})
            if (a.Has(alt) && text.isEmpty()) text = a.Str(alt);
        m->Text = MemoLines(text);
        m->HAlign = ToEnum<TfrxHAlign>(a.Str("HAlign"), {{"haLeft", haLeft}, {"haRight", haRight}, {"haCenter", haCenter},
                                                          {"haBlock", haBlock}}, m->HAlign);
        m->VAlign = ToEnum<TfrxVAlign>(a.Str("VAlign"), {{"vaTop", vaTop}, {"vaBottom", vaBottom}, {"vaCenter", vaCenter}},
                                       m->VAlign);
        m->GapX = a.Num("GapX", m->GapX);
        m->GapY = a.Num("GapY", m->GapY);
        m->AllowExpressions = a.Bool("AllowExpressions", m->AllowExpressions);
        m->AllowHTMLTags = a.Bool("AllowHTMLTags", m->AllowHTMLTags);
        m->WordWrap = a.Bool("WordWrap", m->WordWrap);
        m->AutoWidth = a.Bool("AutoWidth", m->AutoWidth);
        m->Clipped = a.Bool("Clipped", m->Clipped);
        m->HideZeros = a.Bool("HideZeros", m->HideZeros);
        m->SuppressRepeated = a.Bool("SuppressRepeated", m->SuppressRepeated);
        m->DisplayFormat.FormatStr = a.Str("DisplayFormat.FormatStr");
        m->DisplayFormat.Kind = ToEnum<TfrxFormatKind>(a.Str("DisplayFormat.Kind"),
                                                       {{"fkText", fkText}, {"fkNumeric", fkNumeric},
                                                        {"fkDateTime", fkDateTime}, {"fkBoolean", fkBoolean}},
                                                       m->DisplayFormat.Kind);
        // Not carried over; the call keeps it out of the log.
        a.Str("DisplayFormat.DecimalSeparator");
        m->DataSetName = a.Str("DataSetName");
        if (m->DataSetName.isEmpty()) m->DataSetName = a.Str("DataSet");
        else a.Str("DataSet");
        m->DataField = a.Str("DataField");
        m->Highlight.Condition = a.Str("Highlight.Condition");
        // The highlight starts with the memo's own font, so its Font attributes need to name only
        // what differs.
        m->Highlight.Font = m->Font;
        a.ReadFont(QStringLiteral("Highlight."), m->Highlight.Font);
        m->Highlight.Color = a.Color("Highlight.Color", m->Highlight.Color);
        if (a.Has("Highlight.Fill.BackColor")) m->Highlight.Color = a.Color("Highlight.Fill.BackColor", m->Highlight.Color);
        m->Highlight.ApplyFont = a.Bool("Highlight.ApplyFont", m->Highlight.ApplyFont);
        // Later files keep their highlights as child items; the model has one.
        for (const TXmlNode& c : Node.Children) {
            for (const TXmlNode& h : c.Children) {
                // The first item with a condition ends the search. A condition already given by
                // the memo's own attribute keeps the child items from being read at all.
                if (!m->Highlight.Condition.isEmpty()) break;
                TAttrReader ha(h);
                m->Highlight.Condition = ha.Str("Condition");
                ha.ReadFont(QString(), m->Highlight.Font);
                m->Highlight.Color = ha.Color("Color", m->Highlight.Color);
                if (ha.Has("Fill.BackColor")) m->Highlight.Color = ha.Color("Fill.BackColor", m->Highlight.Color);
                m->Highlight.ApplyFont = ha.Bool("ApplyFont", m->Highlight.ApplyFont);
            }
        }
    } else if (Node.Tag == u"TfrxLineView") {
        auto* l = Band.Add<TfrxLineView>(QString());
        TAttrReader a(Node);
        ReadView(a, *l, Band);
        l->Diagonal = a.Bool("Diagonal", l->Diagonal);
        // Without a stated frame the line gets one edge according to its shape: the top edge when
        // its height is 0, as for a horizontal line, otherwise the left edge.
        if (!a.Has("Frame.Typ")) l->Frame.Typ = l->Height == 0 ? ftTop : ftLeft;
    } else if (Node.Tag == u"TfrxShapeView") {
        auto* s = Band.Add<TfrxShapeView>(QString());
        TAttrReader a(Node);
        ReadView(a, *s, Band);
        s->Shape = ToEnum<TfrxShapeKind>(a.Str("Shape"), {{"skRectangle", skRectangle}, {"skRoundRectangle", skRoundRectangle},
                                                           {"skEllipse", skEllipse}, {"skTriangle", skTriangle},
                                                           {"skDiamond", skDiamond}}, s->Shape);
        s->Curve = a.Num("Curve", s->Curve);
    } else if (Node.Tag == u"TfrxPictureView") {
        auto* p = Band.Add<TfrxPictureView>(QString());
        TAttrReader a(Node);
        ReadView(a, *p, Band);
        p->FileLink = a.Str("FileLink");
        p->KeepAspectRatio = a.Bool("KeepAspectRatio", p->KeepAspectRatio);
        p->Stretched = a.Bool("Stretched", p->Stretched);
        // A picture that cannot be decoded leaves Picture null and is only logged; loading goes
        // on.
        if (a.Has("Picture.PropData")) {
            p->Picture = PictureOfPropData(a.Str("Picture.PropData"));
            if (p->Picture.isNull()) qCDebug(lcReportXml) << p->Name << "picture not read";
        }
    } else if (Node.Tag == u"TfrxRichView") {
        auto* r = Band.Add<TfrxRichView>(QString());
        TAttrReader a(Node);
        ReadView(a, *r, Band);
        r->AllowExpressions = a.Bool("AllowExpressions", r->AllowExpressions);
        r->GapX = a.Num("GapX", r->GapX);
        r->GapY = a.Num("GapY", r->GapY);
        r->DataSetName = a.Str("DataSetName");
        if (r->DataSetName.isEmpty()) r->DataSetName = a.Str("DataSet");
        else a.Str("DataSet");
        r->DataField = a.Str("DataField");
        if (a.Has("RichEdit.PropData")) {
            const QByteArray data = QByteArray::fromHex(a.Str("RichEdit.PropData").toLatin1());
            // The text starts at the first {\rtf, and bytes before it are left out. Latin-1 turns
            // each byte into the character of the same number, so no byte is lost or merged.
            // Without that mark RichText is not set.
            const qsizetype at = data.indexOf("{\\rtf");
            if (at >= 0) r->RichText = QString::fromLatin1(data.mid(at));
        }
    } else {
        qCDebug(lcReportXml) << "object skipped:" << Node.Tag << Node.Get("Name") << "in" << Band.Name;
    }
}

// Turns the names in Pending into pointers. Band names match without regard to case, and a Child
// that is not found stays null with a log line. The main data set is chosen last because it needs
// the DataSet pointers set in the first loop. It comes from the first master band whose data set
// was found, so a later page supplies it only when the earlier ones had none.
void TTemplateReader::Link(TfrxReportPage& Page)
{
    // The first band of each name, as FindBand finds it (a page may have thousands).
    QHash<QString, TfrxBand*> byName;
    for (auto& b : Page.Bands)
        if (!byName.contains(b->Name.toLower())) byName.insert(b->Name.toLower(), b.get());
    for (const TPendingBand& p : Pending) {
        if (!p.ChildName.isEmpty()) {
            p.Band->Child = byName.value(p.ChildName.toLower());
            if (!p.Band->Child) qCDebug(lcReportXml) << p.Band->Name << "child band not found:" << p.ChildName;
        }
        auto* d = dynamic_cast<TfrxDataBand*>(p.Band);
        if (!d) continue;
        if (!p.DataSetName.isEmpty()) {
            d->DataSet = Report.FindDataSet(p.DataSetName);
            if (!d->DataSet) qCDebug(lcReportXml) << d->Name << "data set not in the template:" << p.DataSetName;
        }
    }
    // A detail band belongs to the nearest master band above it.
    for (auto& b : Page.Bands) {
        if (b->Type != btDetailData) continue;
        auto* d = static_cast<TfrxDataBand*>(b.get());
        // Picks the master with the greatest Top that is still less than the detail's: with
        // masters at 100 and 300, a detail at 400 gets the one at 300 and a detail at 200 the one
        // at 100. The order of the bands in the file plays no part unless two masters share a Top,
        // where the first one stays.
        for (auto& m : Page.Bands)
            if (m->Type == btMasterData && m->Top < d->Top && (!d->Master || m->Top > d->Master->Top))
                d->Master = static_cast<TfrxDataBand*>(m.get());
    }
    // The first page's first master band names the report's main data set.
    if (!Report.MainDataSet)
        for (auto& b : Page.Bands)
            if (b->Type == btMasterData)
                if (auto* ds = static_cast<TfrxDataBand*>(b.get())->DataSet) { Report.MainDataSet = ds; break; }
}

// Parses Xml into Root without looking at what the elements mean; checking the root's name is left
// to the caller.
bool ReadDocument(const QByteArray& Xml, TXmlNode& Root, QString& ErrorText)
{
    // Blank input is caught first so that it gets a message of its own instead of the parser's.
    if (Xml.trimmed().isEmpty()) {
        ErrorText = QStringLiteral("Die Datei ist leer.");
        return false;
    }
    QXmlStreamReader x(Xml);
    if (!x.readNextStartElement()) {
        ErrorText = x.errorString();
        return false;
    }
    QString tooDeep;
    if (!ReadNode(x, Root, 1, tooDeep)) {
        // ReadNode fails for two reasons. Only the depth limit fills tooDeep, so an empty one
        // means an XML error, whose text and line come from the reader.
        ErrorText = !tooDeep.isEmpty() ? tooDeep : QStringLiteral("%1 (Zeile %2)").arg(x.errorString()).arg(x.lineNumber());
        return false;
    }
    return true;
}

// Puts the file name into its message itself, so callers pass the message on as it is. Messages of
// ReadDocument come without the name and get it from the callers.
bool ReadFileBytes(const QString& FileName, QByteArray& Data, QString& ErrorText)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        return false;
    }
    Data = f.readAll();
    return true;
}

// Pages go before the data sets because their bands hold plain pointers to them. MainDataSet is
// such a pointer too and has to be set to null once the data sets are gone.
void ClearReport(TfrxReport& Report)
{
    Report.Pages.clear();
    Report.DataSets.clear();
    Report.Variables.clear();
    Report.Styles.clear();
    Report.MainDataSet = nullptr;
    Report.Name.clear();
    Report.ReportName.clear();
    Report.DoublePass = false;
    Report.DrillState.clear();
}

}  // namespace

// Clears Report before parsing, so a failure leaves it empty and not with the former template.
// Once the root is accepted the result is true: unknown elements and values are logged and do not
// stop the load.
bool frxLoadReportFromXML(TfrxReport& Report, const QByteArray& Xml, QString& ErrorText)
{
    ClearReport(Report);
    TXmlNode root;
    if (!ReadDocument(Xml, root, ErrorText)) return false;
    if (root.Tag != u"TfrxReport") {
        ErrorText = QStringLiteral("Keine Reportvorlage (Wurzelelement \"%1\").").arg(root.Tag);
        return false;
    }
    TTemplateReader(Report).Read(root);
    return true;
}

bool frxLoadReportFromFile(TfrxReport& Report, const QString& FileName, QString& ErrorText)
{
    QByteArray data;
    if (!ReadFileBytes(FileName, data, ErrorText)) {
        // The XML loader, which clears the report otherwise, is not reached here; with this call
        // both kinds of failure leave an empty report.
        ClearReport(Report);
        return false;
    }
    if (!frxLoadReportFromXML(Report, data, ErrorText)) {
        // Both texts go in through one arg call, so a percent sign followed by a digit in the file
        // name is not taken for a placeholder.
        ErrorText = QStringLiteral("%1: %2").arg(FileName, ErrorText);
        return false;
    }
    return true;
}

// Adds to the styles already in Report and clears nothing else, so it has to run after a template
// is loaded, as loading drops the styles. The root may have any name. Report is not touched until
// the whole sheet has been parsed, so a failure leaves it as it was.
bool frxLoadStyleSheet(TfrxReport& Report, const QString& FileName, QString& ErrorText)
{
    QByteArray data;
    if (!ReadFileBytes(FileName, data, ErrorText)) return false;
    TXmlNode root;
    if (!ReadDocument(data, root, ErrorText)) {
        ErrorText = QStringLiteral("%1: %2").arg(FileName, ErrorText);
        return false;
    }
    AddStyles(Report, root);
    return true;
}

}  // namespace kl
