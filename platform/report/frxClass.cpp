/*
 * Implements the lookups and small operations of the report model: data sets with their field
 * aliases, page measures, and the report's named pages, objects, variables, styles and handlers.
 * Names are matched without regard to case, by comparison or through lower-case keys. The report
 * owns the pages and data sets that its Add methods create and returns plain pointers to them for
 * further setup. A query has no source until it is first opened through the report, which supplies
 * the factory and evaluates the parameters.
 */
#include "report/frxClass.h"

#include "report/frxEngine.h"


namespace kl {

TfrxMemoryDataSource::TfrxMemoryDataSource(QStringList Fields) : FFields(std::move(Fields))
{
    // If two field names differ only in case, the later column replaces the earlier one in the
    // index.
    for (int i = 0; i < FFields.size(); ++i) FIndex.insert(FFields[i].toLower(), i);
}

bool TfrxMemoryDataSource::HasField(const QString& Name) const
{
    return FIndex.contains(Name.toLower());
}

TfrxValue TfrxMemoryDataSource::FieldValue(const QString& Name) const
{
    const int i = FIndex.value(Name.toLower(), -1);
    // An unknown field, a position after the last row and a row shorter than the field list all
    // give an empty value, so a row may leave out its last columns.
    if (i < 0 || FPos < 0 || FPos >= int(FRows.size()) || i >= int(FRows[FPos].size()))
        return {};
    return FRows[FPos][i];
}

void TfrxDataSet::OpenFor(TfrxReport& /*Report*/)
{
    if (TfrxDataSource* s = Source()) s->Open();
}

namespace {

// The two halves of an alias line "field=alias"; false for a line without "=".
bool SplitAliasLine(const QString& Line, QStringView& Field, QStringView& Alias)
{
    const qsizetype at = Line.indexOf(u'=');
    if (at < 0) return false;
    // Both views point into Line, which must outlive them. Only the first "=" splits: "a=b=c"
    // gives the field "a" and the alias "b=c".
    Field = QStringView(Line).left(at);
    Alias = QStringView(Line).mid(at + 1);
    return true;
}

}  // namespace

QStringList TfrxDataSet::GetFieldList()
{
    QStringList names;
    // With alias lines the source is not opened at all. A line without "=" or with an empty alias
    // adds no name.
    if (!FieldAliases.isEmpty()) {
        QStringView field, alias;
        for (const QString& line : FieldAliases)
            if (SplitAliasLine(line, field, alias) && !alias.isEmpty()) names << alias.toString();
        return names;
    }
    if (Report) OpenFor(*Report);
    else if (TfrxDataSource* s = Source()) s->Open();
    // Asked for only after opening, because a query creates its source there and would have given
    // null before.
    TfrxDataSource* s = Source();
    if (!s) throw EfrxExpressionError(QStringLiteral("Datenmenge \"%1\" ist nicht verfügbar").arg(Name));
    return s->FieldNames();
}

QString TfrxDataSet::FieldOfAlias(const QString& AliasName) const
{
    // Without alias lines a name stands for itself. With the line "CUST_NO=Number", "number" gives
    // "CUST_NO", while "CUST_NO" gives an empty string.
    if (FieldAliases.isEmpty()) return AliasName;
    QStringView field, alias;
    for (const QString& line : FieldAliases)
        if (SplitAliasLine(line, field, alias) && !alias.isEmpty() &&
            alias.compare(AliasName, Qt::CaseInsensitive) == 0)
            return field.toString();
    return {};
}

QString TfrxDataSet::AliasLineOfField(const QString& FieldName) const
{
    QStringView field, alias;
    // Unlike in FieldOfAlias, a line with an empty alias is found here too.
    for (const QString& line : FieldAliases)
        if (SplitAliasLine(line, field, alias) && field.compare(FieldName, Qt::CaseInsensitive) == 0) return line;
    return {};
}

void TfrxADOQuery::OpenFor(TfrxReport& Report)
{
    if (!Report.QueryFactory)
        throw EfrxExpressionError(QStringLiteral("Keine Datenbankverbindung für \"%1\"").arg(Name));
    // The source is made once and reused by later openings, which only set new parameter values.
    if (!FSource) FSource = Report.QueryFactory(*this);
    if (!FSource) throw EfrxExpressionError(QStringLiteral("Abfrage \"%1\" nicht verfügbar").arg(Name));
    // The expressions are evaluated at each opening and before Open, so a detail query reads its
    // rows with the values its master row has at that moment.
    for (const TParam& p : Params) FSource->SetParam(p.Name, Report.Calc(p.Expression));
    FSource->Open();
}

// ------------------------------------------------------------------ page

void TfrxReportPage::SetPaperSize(int Code)
{
    PaperSize = Code;
    // Any other code leaves the width and height as they were.
    if (Code == 1) { PaperWidth = 215.9; PaperHeight = 279.4; }
    else if (Code == 9) { PaperWidth = 210; PaperHeight = 297; }
}

double TfrxReportPage::PageWidthUnits() const
{
    // The paper size is kept in portrait form and swapped here: A4 is 210 * 3.77953 = about 793.7
    // units wide in portrait and 297 * 3.77953 = about 1122.5 in landscape.
    return (Orientation == poPortrait ? PaperWidth : PaperHeight) * frxUnitsPerMm;
}

double TfrxReportPage::PageHeightUnits() const
{
    return (Orientation == poPortrait ? PaperHeight : PaperWidth) * frxUnitsPerMm;
}

double TfrxReportPage::ContentWidth() const
{
    // The margins do not turn with the orientation. A4 portrait with the default margins leaves
    // (210 - 20) * 3.77953 = about 718.1 units.
    return PageWidthUnits() - (LeftMargin + RightMargin) * frxUnitsPerMm;
}

TfrxBand* FindBand(TfrxReportPage* Page, const QString& BandName)
{
    if (!Page) return nullptr;
    for (auto& b : Page->Bands)
        if (b->Name.compare(BandName, Qt::CaseInsensitive) == 0) return b.get();
    return nullptr;
}

// ------------------------------------------------------------------ report

TfrxReport::TfrxReport() = default;
// Defined here because deleting the prepared pages needs their complete type, which the header
// only declares.
TfrxReport::~TfrxReport() = default;

TfrxReportPage* TfrxReport::AddPage(const QString& PageName)
{
    auto p = std::make_unique<TfrxReportPage>();
    p->Name = PageName;
    Pages.push_back(std::move(p));
    return Pages.back().get();
}

TfrxDBDataset* TfrxReport::AddDataSet(const QString& DataSetName, TfrxDataSource* Source)
{
    auto d = std::make_unique<TfrxDBDataset>();
    d->Name = DataSetName;
    // The report does not take ownership: the source must live as long as this data set uses it.
    d->DataSource = Source;
    d->Report = this;
    TfrxDBDataset* r = d.get();
    DataSets.push_back(std::move(d));
    return r;
}

TfrxADOQuery* TfrxReport::AddQuery(const QString& DataSetName, const QString& SQL)
{
    auto q = std::make_unique<TfrxADOQuery>();
    q->Name = DataSetName;
    q->SQL = SQL;
    // The link to the report lets GetFieldList open the query with its factory and parameters.
    q->Report = this;
    TfrxADOQuery* r = q.get();
    DataSets.push_back(std::move(q));
    return r;
}

TfrxDataSet* TfrxReport::FindDataSet(const QString& AliasOrName) const
{
    // All aliases are tried before any name: "Orders" finds the set with that UserName even if an
    // earlier set is named "Orders" but goes by another UserName.
    for (const auto& d : DataSets)
        if (d->Alias().compare(AliasOrName, Qt::CaseInsensitive) == 0) return d.get();
    for (const auto& d : DataSets)
        if (d->Name.compare(AliasOrName, Qt::CaseInsensitive) == 0) return d.get();
    return nullptr;
}

TfrxComponent* TfrxReport::FindObject(const QString& ObjectName) const
{
    // Searches each page, then its bands, and the objects of a band before the next band; the
    // first match wins.
    for (const auto& p : Pages) {
        if (p->Name.compare(ObjectName, Qt::CaseInsensitive) == 0) return p.get();
        for (const auto& b : p->Bands) {
            if (b->Name.compare(ObjectName, Qt::CaseInsensitive) == 0) return b.get();
            for (const auto& o : b->Objects)
                if (o->Name.compare(ObjectName, Qt::CaseInsensitive) == 0) return o.get();
        }
    }
    return nullptr;
}

TfrxStyle* TfrxReport::FindStyle(const QString& StyleName)
{
    for (TfrxStyle& s : Styles)
        if (s.Name.compare(StyleName, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

QString TfrxReport::UniqueName(const QString& Base) const
{
    // Data sets share the number range with objects, their aliases included. With "Memo1" and
    // "Memo3" taken, the base "Memo" gives "Memo2".
    for (int i = 1;; ++i) {
        const QString n = Base + QString::number(i);
        if (!FindObject(n) && !FindDataSet(n)) return n;
    }
}

void TfrxReport::SetVariable(const QString& VarName, const QString& Expression)
{
    for (TfrxVariable& v : Variables)
        if (v.Name.compare(VarName, Qt::CaseInsensitive) == 0) { v.Value = Expression; return; }
    // Growing the vector may move its entries, so a pointer from FindVariable must not be kept
    // across this call.
    Variables.push_back({VarName, Expression});
}

const TfrxVariable* TfrxReport::FindVariable(const QString& VarName) const
{
    for (const TfrxVariable& v : Variables)
        if (v.Name.compare(VarName, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

void TfrxReport::RegisterHandler(const QString& HandlerName, TfrxBeforePrintHandler Handler)
{
    // The key must be in lower case, as the map itself compares exactly. Registering a name again
    // replaces its handler.
    Handlers[HandlerName.toLower()] = std::move(Handler);
}

void TfrxReport::RegisterFunction(const QString& FunctionName, TfrxFunction Function)
{
    Functions[FunctionName.toLower()] = std::move(Function);
}

}  // namespace kl
