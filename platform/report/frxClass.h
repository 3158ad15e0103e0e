#pragma once
// The report model: a report with its pages, bands and objects, its variables,
// styles, data sets and the handlers that stand for the report script.
// Sizes are report units of 1/96 inch; colours are TColor values (BGR).
#include "report/frxExpression.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kl {

using TColor = quint32;

constexpr double frxUnitsPerCm = 37.7953;       // 96 / 2.54
constexpr double frxUnitsPerMm = 3.77953;
constexpr TColor frxclNone = 0x1FFFFFFF;         // transparent (clNone)
constexpr TColor frxclBlack = 0x000000;
constexpr TColor frxclWhite = 0xFFFFFF;
constexpr TColor frxclGray = 0x808080;

enum TfrxAlign { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient };
enum TfrxHAlign { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign { vaTop, vaBottom, vaCenter };
enum TfrxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxShiftMode { smDontShift, smAlways, smWhenOverlapped };
// Frame sides as a set: left 1, right 2, top 4, bottom 8.
enum TfrxFrameType : unsigned { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };
using TfrxFrameTypes = unsigned;
enum TfrxFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble };
enum TfrxFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };
enum TfrxShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond };
enum TfrxPrinterOrientation { poPortrait, poLandscape };

struct TfrxFont {
    QString Name = QStringLiteral("Arial");
    double Size = 10;          // points
    unsigned Style = 0;        // fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8
    TColor Color = frxclBlack;
};

struct TfrxFrame {
    TfrxFrameTypes Typ = 0;
    TColor Color = frxclBlack;
    TfrxFrameStyle Style = fsSolid;
    double Width = 1;
};

struct TfrxDisplayFormat {
    QString FormatStr;
    TfrxFormatKind Kind = fkText;
};

struct TfrxHighlight {
    QString Condition;         // an expression; empty = none
    TfrxFont Font;
    TColor Color = frxclNone;  // fill while the condition holds
    bool ApplyFont = true;
};

struct TfrxStyle {
    QString Name;
    TfrxFont Font;
    bool HasFont = false;
    TColor Color = frxclNone;
    TfrxFrame Frame;
    bool HasFrame = false;
};

// ------------------------------------------------------------------ data sets

// A source of rows for a data band: a report's data set or a query of the
// program. Values are read by field name (case-insensitive).
class TfrxDataSource {
public:
    virtual ~TfrxDataSource() = default;
    virtual void Open() = 0;                 // (re)reads the rows; throws on failure
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;                // back to the row before (the last row after Eof)
    virtual bool Eof() const = 0;
    virtual int RecordCount() const = 0;     // -1 when unknown
    virtual bool HasField(const QString& Name) const = 0;
    virtual TfrxValue FieldValue(const QString& Name) const = 0;
    virtual QStringList FieldNames() const = 0;
    // Parameters of a query (detail bands); data sets ignore them.
    virtual void SetParam(const QString& /*Name*/, const TfrxValue& /*Value*/) {}
};

// Rows held in memory (results handed over by the program, tests, benchmarks).
class TfrxMemoryDataSource : public TfrxDataSource {
public:
    explicit TfrxMemoryDataSource(QStringList Fields);
    void AddRow(std::vector<TfrxValue> Row) { FRows.push_back(std::move(Row)); }
    void Open() override { FPos = 0; }
    void First() override { FPos = 0; }
    void Next() override { ++FPos; }
    void Prior() override { if (FPos > 0) --FPos; }
    bool Eof() const override { return FPos >= int(FRows.size()); }
    int RecordCount() const override { return int(FRows.size()); }
    bool HasField(const QString& Name) const override;
    TfrxValue FieldValue(const QString& Name) const override;
    QStringList FieldNames() const override { return FFields; }

private:
    QStringList FFields;
    QHash<QString, int> FIndex;   // lower-case names
    std::vector<std::vector<TfrxValue>> FRows;
    int FPos = 0;
};

class TfrxReport;
class TfrxDataBand;

// A named data set of the report: TfrxDBDataset (bound to a given source) or
// TfrxADOQuery (an SQL text run through the report's query factory).
class TfrxDataSet {
public:
    virtual ~TfrxDataSet() = default;
    QString Name;
    QString UserName;                        // the name expressions use; Name when empty
    QString Alias() const { return UserName.isEmpty() ? Name : UserName; }
    TfrxReport* Report = nullptr;            // the report that holds it
    // Lines "field=alias". With any line, expressions reach a field by its
    // alias only, and a field without a line not at all.
    QStringList FieldAliases;
    virtual TfrxDataSource* Source() = 0;
    // Opens (a query: with its parameter values taken from the master row).
    virtual void OpenFor(TfrxReport& Report);
    // The names expressions use: the aliases, else the fields of the source,
    // which is opened for them. Throws EfrxExpressionError (or the data
    // layer's error) when the source cannot be opened.
    QStringList GetFieldList();
    // The source's field that a name of an expression stands for; empty when none.
    QString FieldOfAlias(const QString& AliasName) const;
    // The alias line of a field of the source; empty when it has none.
    QString AliasLineOfField(const QString& FieldName) const;
};

class TfrxDBDataset : public TfrxDataSet {
public:
    TfrxDataSource* DataSource = nullptr;                   // not owned
    std::unique_ptr<TfrxDataSource> OwnedSource;            // or owned
    TfrxDataSource* Source() override { return OwnedSource ? OwnedSource.get() : DataSource; }
};

class TfrxADOQuery : public TfrxDataSet {
public:
    QString SQL;
    QString MasterName;                      // detail queries: the master data set
    struct TParam { QString Name; QString Expression; };
    std::vector<TParam> Params;
    TfrxDataSource* Source() override { return FSource.get(); }
    void OpenFor(TfrxReport& Report) override;

private:
    std::unique_ptr<TfrxDataSource> FSource;
};

// ------------------------------------------------------------------ objects

class TfrxBand;

class TfrxComponent {
public:
    virtual ~TfrxComponent() = default;
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    int Tag = 0;
    TfrxComponent* Parent = nullptr;
};

class TfrxView : public TfrxComponent {
public:
    TfrxAlign Align = baNone;
    TfrxFrame Frame;
    TColor Color = frxclNone;            // fill
    TfrxFont Font;
    bool ParentFont = true;              // takes the band's font until Font is set
    QString Style;
    TfrxShiftMode ShiftMode = smAlways;
    TfrxStretchMode StretchMode = smDontStretch;
    QString OnBeforePrint;               // name of a registered handler
    void SetFont(const TfrxFont& F) { Font = F; ParentFont = false; }
};

class TfrxMemoView : public TfrxView {
public:
    QString Text;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    double GapX = 2, GapY = 1;
    bool AllowExpressions = true;
    bool AllowHTMLTags = false;
    bool WordWrap = true;
    bool AutoWidth = false;
    bool Clipped = true;
    bool HideZeros = false;
    bool SuppressRepeated = false;
    TfrxDisplayFormat DisplayFormat;
    TfrxHighlight Highlight;
    QString DataSetName, DataField;      // when set, the memo prints that field
};

class TfrxLineView : public TfrxView {
public:
    bool Diagonal = false;               // else horizontal (Height 0) or vertical (Width 0)
};

class TfrxShapeView : public TfrxView {
public:
    TfrxShapeKind Shape = skRectangle;
    double Curve = 0;                    // rounding of skRoundRectangle
};

class TfrxPictureView : public TfrxView {
public:
    QString FileLink;                    // a file name; read when the report prints
    QImage Picture;
    bool KeepAspectRatio = true;
    bool Stretched = true;
};

class TfrxRichView : public TfrxView {
public:
    QString RichText;                    // RTF
    QString DataSetName, DataField;      // when set, the field's RTF
    bool AllowExpressions = false;
    double GapX = 2, GapY = 1;
};

// ------------------------------------------------------------------ bands

enum TfrxBandType {
    btReportTitle, btPageHeader, btColumnHeader, btMasterData, btDetailData,
    btGroupHeader, btGroupFooter, btChild, btReportSummary, btPageFooter
};

class TfrxBand : public TfrxComponent {
public:
    explicit TfrxBand(TfrxBandType T) : Type(T) {}
    const TfrxBandType Type;
    std::vector<std::unique_ptr<TfrxComponent>> Objects;
    TfrxFont Font;
    TfrxBand* Child = nullptr;           // printed right after this band
    bool Stretched = false;
    bool KeepChild = false;
    bool AllowSplit = false;
    QString OutlineText;                 // an expression
    QString OnBeforePrint;
    template <class T> T* Add(const QString& ObjectName)
    {
        auto o = std::make_unique<T>();
        o->Name = ObjectName;
        o->Parent = this;
        T* r = o.get();
        Objects.push_back(std::move(o));
        return r;
    }
};

class TfrxDataBand : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    TfrxDataSet* DataSet = nullptr;
    int RowCount = 0;                    // without data set: rows to print (0 = one? none)
    TfrxDataBand* Master = nullptr;      // detail bands
};

class TfrxGroupHeader : public TfrxBand {
public:
    TfrxGroupHeader() : TfrxBand(btGroupHeader) {}
    QString Condition;
    // A collapsible group: the preview folds and unfolds it by a click on its
    // header. Folded, only the header (and with ShowFooterIfDrillDown the
    // footer) prints; ExpandDrillDown is the state it starts in.
    bool DrillDown = false, ExpandDrillDown = false, ShowFooterIfDrillDown = false;
    bool ReprintOnNewPage = false;
};

class TfrxReportPage : public TfrxComponent {
public:
    double PaperWidth = 210, PaperHeight = 297;   // millimetres, portrait
    int PaperSize = 9;                            // Windows code: 9 A4, 1 Letter
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;   // millimetres
    TfrxPrinterOrientation Orientation = poPortrait;
    std::vector<std::unique_ptr<TfrxBand>> Bands;
    void SetPaperSize(int Code);
    void SetOrientation(TfrxPrinterOrientation Value) { Orientation = Value; }
    // Printable width and height in report units (orientation applied).
    double PageWidthUnits() const;
    double PageHeightUnits() const;
    double ContentWidth() const;
};

// ------------------------------------------------------------------ report

struct TfrxVariable {
    QString Name;
    QString Value;   // an expression
};

// Handlers stand for the procedures of a report script: they run by name
// before a band or object prints and may change its properties.
using TfrxBeforePrintHandler = std::function<void(TfrxReport& Report, TfrxComponent& Sender)>;
using TfrxFunction = std::function<TfrxValue(const std::vector<TfrxValue>& Args)>;
// Makes the data source of a query object (the program's database connection).
using TfrxQueryFactory = std::function<std::unique_ptr<TfrxDataSource>(TfrxADOQuery& Query)>;

class TfrxPreparedPages;
class TfrxEngine;

class TfrxReport {
public:
    TfrxReport();
    ~TfrxReport();
    TfrxReport(const TfrxReport&) = delete;
    TfrxReport& operator=(const TfrxReport&) = delete;

    QString Name;
    QString ReportName;                              // the report's own name (title of outputs)
    std::vector<std::unique_ptr<TfrxReportPage>> Pages;
    std::vector<std::unique_ptr<TfrxDataSet>> DataSets;
    std::vector<TfrxVariable> Variables;
    std::vector<TfrxStyle> Styles;
    std::map<QString, TfrxBeforePrintHandler> Handlers;   // keys in lower case
    std::map<QString, TfrxFunction> Functions;            // keys in lower case
    TfrxQueryFactory QueryFactory;
    TfrxDataSet* MainDataSet = nullptr;
    bool DoublePass = false;                              // also set when a text uses TotalPages#
    // Converts the RTF of rich-text objects to their printed text; without it the RTF
    // control words are dropped by a small reader of the engine.
    std::function<QString(const QString& Rtf)> RtfToText;

    TfrxReportPage* AddPage(const QString& PageName);
    TfrxDBDataset* AddDataSet(const QString& DataSetName, TfrxDataSource* Source);
    TfrxADOQuery* AddQuery(const QString& DataSetName, const QString& SQL);
    TfrxDataSet* FindDataSet(const QString& AliasOrName) const;
    TfrxComponent* FindObject(const QString& ObjectName) const;
    TfrxStyle* FindStyle(const QString& StyleName);
    // Unique object name: Base + the first free number.
    QString UniqueName(const QString& Base) const;

    void SetVariable(const QString& VarName, const QString& Expression);
    const TfrxVariable* FindVariable(const QString& VarName) const;
    void RegisterHandler(const QString& HandlerName, TfrxBeforePrintHandler Handler);
    void RegisterFunction(const QString& FunctionName, TfrxFunction Function);

    // Lays the report out into pages; false after an error (see Errors).
    bool PrepareReport();
    const TfrxPreparedPages* PreparedPages() const { return FPrepared.get(); }
    // The messages of the last PrepareReport; an unreadable expression names its object.
    QStringList Errors;
    // Evaluates an expression in the current print state (handlers use it).
    TfrxValue Calc(const QString& Expression);
    TfrxEngine* Engine() const { return FEngine; }
    // Collapsible groups the user folded or unfolded (key of the prepared group,
    // see TfrxDrillArea -> expanded); the others start as their header says.
    std::map<QString, bool> DrillState;

private:
    friend class TfrxEngine;
    std::unique_ptr<TfrxPreparedPages> FPrepared;
    TfrxEngine* FEngine = nullptr;    // while preparing
};

// Name lookup helpers for builders.
TfrxBand* FindBand(TfrxReportPage* Page, const QString& BandName);

}  // namespace kl
