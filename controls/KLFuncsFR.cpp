/*
 * Builds reports in code and feeds them with data. CreateBaseReport comes first: it sets the
 * variables, the page, the title and footer bands and, on request, a header block. Callers then
 * fetch the page with GetReportPage, add bands to it and put memos, lines and rich texts on those
 * bands. Rows reach the report through two adapters, one around an existing dataset and one that
 * runs SQL when the report opens it. The page owns its bands, and the pointers handed out are only
 * references to them.
 */
#include "controls/KLFuncsFR.h"

#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"
#include "base/dzDialogHook.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "report/frxRes.h"
#include "rtl/SysUtils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kl {

TDesignReportTemplateFunc DesignReportTemplateHook;
// While this is empty, ShowPrintDialog returns false without showing anything.
TShowPrintDialogFunc ShowPrintDialogHook;

namespace {

// Splits a list such as "*.fr3; *.xml" at the semicolons. Each mask becomes an anchored pattern,
// so it must fit the whole file name, in upper or lower case. An empty list gives no patterns, and
// MatchesAny then finds nothing: empty exclude masks exclude no file, empty include masks admit
// none.
QList<QRegularExpression> MaskPatterns(const QString& Masks) {
    QList<QRegularExpression> result;
    for (const QString& mask : Masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString wildcard = QRegularExpression::wildcardToRegularExpression(mask.trimmed());
        result.append(QRegularExpression(wildcard, QRegularExpression::CaseInsensitiveOption));
    }
    return result;
}

bool MatchesAny(const QList<QRegularExpression>& patterns, const QString& name) {
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.match(name).hasMatch()) return true;
    }
    return false;
}

}  // namespace

bool FillReportComboBox(QComboBox* ComboBox, const QString& SelectName, const QString& Masks,
                        const QString& ExcludeMasks) {
    const QList<QRegularExpression> include = MaskPatterns(Masks);
    const QList<QRegularExpression> exclude = MaskPatterns(ExcludeMasks);
    QStringList names;
    const QFileInfoList files = QDir(GetReportPath()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (MatchesAny(include, file.fileName()) && !MatchesAny(exclude, file.fileName())) {
            // Only the last suffix is dropped: "list.v2.fr3" is shown as "list.v2".
            names.append(file.completeBaseName());
        }
    }
    ComboBox->clear();
    ComboBox->addItems(names);
    // Without a name to select, the choice that addItems left stands. A name that is not in the
    // list gives -1 and so clears the selection; MatchFixedString compares without regard to case.
    ComboBox->setCurrentIndex(SelectName.isEmpty() ? ComboBox->currentIndex()
                                                   : ComboBox->findText(SelectName, Qt::MatchFixedString));
    return true;
}

QString ReportLanguageFileName(int LCID)
{
    // The low ten bits of a Windows language ID hold the primary language, so regional variants
    // share a file: 0x0407 (Germany) and 0x0C07 (Austria) both give 7.
    switch (LCID & 0x3FF) {
    case 7: return QStringLiteral("frgerman.xml");
    case 10: return QStringLiteral("frspanish.xml");
    case 12: return QStringLiteral("frfrench.xml");
    default: return QStringLiteral("frenglish.xml");
    }
}

void LoadReportLanguage()
{
    // The folder of the program's language files: the program folder unless it was set apart.
    const QString folder = LanguageFileFolder.isEmpty() ? QCoreApplication::applicationDirPath() : LanguageFileFolder;
    const QString file = QDir(folder).filePath(ReportLanguageFileName(CurrentLanguageID(7)));
    // A missing file is no error: the resources are cleared and nothing is reported. A file that
    // exists but cannot be read only leaves a warning in the log.
    if (!QFileInfo(file).isFile()) {
        frxResources().Clear();
        return;
    }
    QString error;
    if (!frxResources().LoadFromFile(file, error)) qWarning().noquote() << "report language file not read:" << error;
}

// Rebuilds the alias list from the fields the dataset has now. Known fields keep their line, new
// ones get "Name=Name", and lines of fields that no longer exist drop out, because only the
// current field list is walked.
void RefreshFieldAliases(TfrxDataSet* DataSetObject)
{
    if (!DataSetObject) return;
    const QStringList old = DataSetObject->FieldAliases;
    // The list is emptied while the fields are read, so the old aliases can have no part in the
    // names that come back.
    DataSetObject->FieldAliases.clear();
    QStringList fields;
    try {
        fields = DataSetObject->GetFieldList();
    } catch (...) {
        // Reading the fields may fail, for instance in a query; the aliases are put back first so
        // that a failed refresh does not lose them.
        DataSetObject->FieldAliases = old;
        throw;
    }
    // Put back before the loop, which asks AliasLineOfField for the existing line of each field.
    DataSetObject->FieldAliases = old;
    QStringList aliases;
    for (const QString& field : fields) {
        const QString line = DataSetObject->AliasLineOfField(field);
        aliases << (line.isEmpty() ? field + u'=' + field : line);
    }
    DataSetObject->FieldAliases = aliases;
}

bool ShowPrintDialog(QWidget* Owner, TfrxReport* Report, const QString& Title, const QString& FileName,
                     const QString& EmailTo, bool Modal)
{
    // The caller cannot tell this false from one that the dialog itself returns.
    if (!ShowPrintDialogHook || !Report) return false;
    return ShowPrintDialogHook(Owner, Report, Title, FileName, EmailTo, Modal);
}

// ------------------------------------------------------------------ data sources

namespace {

// Turns a field into a report value by its data type. Null is tested first, so a null number stays
// null instead of turning into 0. Types not listed here arrive as text.
TfrxValue ValueOfField(const TField* F)
{
    if (F->IsNull()) return {};
    switch (F->DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return TfrxValue::Date(F->AsDateTime());
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
        return TfrxValue::Int(F->AsLargeInt());
    case ftBoolean:
        return TfrxValue::Bool(F->AsBoolean());
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return TfrxValue::Float(F->AsFloat());
    default:
        return TfrxValue::Str(F->AsString());
    }
}

// Lets the report walk an existing dataset. It does not own the dataset, which must outlive it.
// FAfterEnd stands for the position behind the last row, which the dataset itself does not take;
// Next, Prior and Eof have to agree on it.
class TDataSetSource : public TfrxDataSource {
public:
    explicit TDataSetSource(TDataSet* D) : FData(D) {}
    // An open dataset is not opened again, only rewound, so rows that the caller has already
    // loaded are used as they are.
    void Open() override { if (!FData->Active()) FData->Open(); FData->First(); FAfterEnd = false; }
    void First() override { FData->First(); FAfterEnd = FData->Eof(); }
    void Next() override
    {
        // The data layer stays on the last row at its end; the report needs to step back from there.
        if (FData->RecNo() >= FData->RecordCount()) FAfterEnd = true;
        else FData->Next();
    }
    // Leaving the end costs one step without moving the dataset. With three rows, Next on row 3
    // only sets the flag; the first Prior clears it and row 3 is current again, the second goes to
    // row 2.
    void Prior() override { if (FAfterEnd) FAfterEnd = false; else FData->Prior(); }
    bool Eof() const override { return FAfterEnd || FData->IsEmpty(); }
    int RecordCount() const override { return FData->RecordCount(); }
    bool HasField(const QString& Name) const override { return FData->FindField(Name) != nullptr; }
    TfrxValue FieldValue(const QString& Name) const override
    {
        const TField* f = FData->FindField(Name);
        // An unknown field name gives an empty value, not an error; HasField tells the two cases
        // apart.
        return f ? ValueOfField(f) : TfrxValue();
    }
    QStringList FieldNames() const override
    {
        QStringList r;
        for (int i = 0; i < FData->FieldCount(); ++i) r << FData->Fields(i)->FieldName();
        return r;
    }

protected:
    TDataSet* FData;
    bool FAfterEnd = false;
};

// SQL on the main connection (or the web server in REST mode); ":name"
// parameters outside quotes are bound in their order.
// A template's query reads in a transaction that cannot write: the text
// comes from a file anyone may put into the report folder.
std::unique_ptr<TDataSet> OpenReadOnly(const QString& SQL, const QVariantList& Binds)
{
    auto DataSet = std::make_unique<TKLDataSet>(false);
    DataSet->SetConnection(MainConnection);
    // Has to be set before DataOpenSQLInto, since that call runs the query.
    DataSet->ReadOnlyTransaction = true;
    try {
        DataOpenSQLInto(DataSet.get(), SQL, Binds);
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message(), QStringLiteral("Datenbankfehler"));
        // The message is shown here, but the exception goes on, so TSQLSource::Open stops before
        // it replaces its dataset.
        throw;
    }
    return DataSet;
}

// Runs its SQL at each Open and owns the resulting dataset. Parameters are looked up at that
// moment, so a detail query needs SetParam and then a new Open to follow its master. Until the
// first Open there is no dataset: the overrides below answer for that state, but First, Next and
// Prior are inherited as they are and need an Open before them.
class TSQLSource : public TDataSetSource {
public:
    explicit TSQLSource(QString SQL) : TDataSetSource(nullptr), FSQL(std::move(SQL)) {}
    // Names are stored in lower case and looked up in lower case, so ":ID" in the SQL finds a
    // parameter set as "Id".
    void SetParam(const QString& Name, const TfrxValue& Value) override { FParams[Name.toLower()] = Value; }
    void Open() override
    {
        QString sql;
        QVariantList binds;
        bool quoted = false;
        for (int i = 0; i < FSQL.size(); ++i) {
            const QChar c = FSQL[i];
            // A doubled quote inside a literal flips the state twice and so leaves it unchanged:
            // in 'it''s :x' the :x remains text.
            if (c == u'\'') quoted = !quoted;
            // The name must begin with a letter or underscore, so a colon before a digit, as in
            // 10:30, is copied unchanged.
            if (!quoted && c == u':' && i + 1 < FSQL.size() && (FSQL[i + 1].isLetter() || FSQL[i + 1] == u'_')) {
                int j = i + 1;
                while (j < FSQL.size() && (FSQL[j].isLetterOrNumber() || FSQL[j] == u'_')) ++j;
                const QString name = FSQL.mid(i + 1, j - i - 1).toLower();
                auto it = FParams.find(name);
                // A name with no value set stays in the SQL as written. Each place that has one
                // gets its own question mark and its own bind: "a = :id or b = :id" becomes "a = ?
                // or b = ?" with the value bound twice, which keeps the binds in the order of the
                // marks.
                if (it != FParams.end()) {
                    sql += u'?';
                    const TfrxValue& v = it->second;
                    // Booleans are bound as 1 or 0 and dates as QDateTime; kinds not listed go as
                    // their text.
                    switch (v.Kind) {
                    case TfrxValue::vkNull: binds << QVariant(); break;
                    case TfrxValue::vkInt: binds << QVariant(v.I); break;
                    case TfrxValue::vkBool: binds << QVariant(v.B ? 1 : 0); break;
                    case TfrxValue::vkFloat: binds << QVariant(v.F); break;
                    case TfrxValue::vkDate: binds << QVariant(DateTimeToQDateTime(v.F)); break;
                    default: binds << QVariant(v.ToString()); break;
                    }
                    // The loop's own ++i then lands on j, the first character after the name.
                    i = j - 1;
                    continue;
                }
            }
            sql += c;
        }
        FOwned = RESTMode ? DataOpenSQL(sql, binds) : OpenReadOnly(sql, binds);
        if (!FOwned) throw EfrxExpressionError(QStringLiteral("Abfrage fehlgeschlagen: %1").arg(FSQL));
        // The base class works through FData. Assigning FOwned has freed the dataset of an earlier
        // Open, so the pointer must be renewed before the base opens and rewinds.
        FData = FOwned.get();
        TDataSetSource::Open();
    }
    bool Eof() const override { return !FData || TDataSetSource::Eof(); }
    bool HasField(const QString& Name) const override { return FData && TDataSetSource::HasField(Name); }
    TfrxValue FieldValue(const QString& Name) const override { return FData ? TDataSetSource::FieldValue(Name) : TfrxValue(); }
    // Before the first Open the count is -1, which sets it apart from a query that found no rows.
    int RecordCount() const override { return FData ? TDataSetSource::RecordCount() : -1; }
    QStringList FieldNames() const override { return FData ? TDataSetSource::FieldNames() : QStringList(); }

private:
    QString FSQL;
    std::map<QString, TfrxValue> FParams;
    std::unique_ptr<TDataSet> FOwned;
};

// Positions and sizes inside the report are in report units; the literal measures in this code are
// centimetres and pass through here.
double Cm(double V) { return V * ReportUnitsPerCm; }

// Creates a band with the first free name, Base1, Base2 and so on, as wide as the page's content,
// and hands it to the page. The name is checked against the page and, when Report is given,
// against the whole report. The returned pointer stays valid while the page keeps the band, since
// the list holds pointers and may grow without moving the band itself.
template <class T>
T* AddBand(TfrxReportPage* Page, TfrxBandType Type, const QString& Base, TfrxReport* Report = nullptr)
{
    std::unique_ptr<T> b;
    // A group header is built without a type argument, so Type has no effect for it.
    if constexpr (std::is_same_v<T, TfrxGroupHeader>) b = std::make_unique<T>();
    else b = std::make_unique<T>(Type);
    QString name;
    for (int i = 1;; ++i) {
        name = Base + QString::number(i);
        if (!FindBand(Page, name) && (!Report || !Report->FindObject(name))) break;
    }
    b->Name = name;
    // UniqueObjectName reaches the page through Parent; without it, names would be checked within
    // the one band only.
    b->Parent = Page;
    b->Width = Page->ContentWidth();
    T* r = b.get();
    Page->Bands.push_back(std::move(b));
    return r;
}


// Counts up until no band and no object on the page has the name, ignoring case. With Memo1 on the
// title and Memo2 on the footer, a third band's first memo becomes Memo3. A band that has no page
// is checked against its own objects alone.
QString UniqueObjectName(TfrxBand* Band, const QString& Base)
{
    // Unique within the band's page.
    auto* page = dynamic_cast<TfrxReportPage*>(Band->Parent);
    for (int i = 1;; ++i) {
        const QString n = Base + QString::number(i);
        bool used = false;
        if (page) {
            for (auto& b : page->Bands) {
                if (b->Name.compare(n, Qt::CaseInsensitive) == 0) used = true;
                for (auto& o : b->Objects)
                    if (o->Name.compare(n, Qt::CaseInsensitive) == 0) used = true;
            }
        } else {
            for (auto& o : Band->Objects)
                if (o->Name.compare(n, Qt::CaseInsensitive) == 0) used = true;
        }
        if (!used) return n;
    }
}

void ApplyFont(TfrxView* V, TfrxBand* Band, unsigned FontStyle, double FontSize)
{
    // Starts from the band's font, so that font must be set before objects are added; later
    // changes to it are not carried over here. FontStyle replaces the band's style, while a
    // FontSize of 0 keeps the band's size.
    TfrxFont f = Band->Font;
    f.Style = FontStyle;
    if (FontSize > 0) f.Size = FontSize;
    V->SetFont(f);
}

void Highlight(TfrxView* V)
{
    V->Color = 0xF0F0F0;
    V->Frame.Color = 0xC0C0C0;
    V->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
}

// A given dataset takes precedence over SQL. The report's entry owns the adapter but not the
// dataset behind it. With neither, the result is null, and the data band functions then leave
// their band without a dataset.
TfrxDataSet* MakeDataSet(TfrxReport* Report, const QString& DatasetName, const QString& SQL, TDataSet* DataSet)
{
    if (DataSet) {
        auto* d = Report->AddDataSet(DatasetName, nullptr);
        d->OwnedSource = CreateReportDataSource(DataSet);
        return d;
    }
    if (!SQL.isEmpty()) return Report->AddQuery(DatasetName, SQL);
    return nullptr;
}

// Connects the report's queries to the database: CreateBaseReport installs it as QueryFactory, so
// a query added with AddQuery is run by a TSQLSource.
std::unique_ptr<TfrxDataSource> QueryOf(TfrxADOQuery& Query) { return CreateReportSQLSource(Query.SQL); }

}  // namespace

std::unique_ptr<TfrxDataSource> CreateReportDataSource(TDataSet* DataSet)
{
    return std::make_unique<TDataSetSource>(DataSet);
}

std::unique_ptr<TfrxDataSource> CreateReportSQLSource(const QString& SQL)
{
    return std::make_unique<TSQLSource>(SQL);
}

// Report variables hold expressions, so plain text must be passed as a quoted literal. Quotes
// inside are doubled: O'Neil becomes 'O''Neil', and an empty text becomes a pair of quotes.
QString ReportStringLiteral(const QString& Text)
{
    QString t = Text;
    t.replace(QLatin1String("'"), QLatin1String("''"));
    return u'\'' + t + u'\'';
}

QVariant SelectSingleValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                           const QVariantList& Params)
{
    return DataOpenSQLFieldValue(SQL, FieldName, Default, Params);
}

// ------------------------------------------------------------------ checks and texts

bool CheckReportDataset(TDataSet* DataSet)
{
    // Only the pointer is tested; a dataset without rows passes as well.
    if (DataSet) return true;
    ShowInfoMessage(QStringLiteral("Keine Datenmenge für Druck vorhanden."), QStringLiteral("Keine Datenmenge"));
    return false;
}

bool CheckReportDataset(const QString& SQL)
{
    // Blanks alone count as no SQL. The statement itself is not run here.
    if (!SQL.trimmed().isEmpty()) return true;
    ShowInfoMessage(QStringLiteral("Keine Datenmenge für Druck vorhanden."), QStringLiteral("Keine Datenmenge"));
    return false;
}

void GetDateRangeText(bool ForFileName, TKLFRDateRangeDisplayMode Mode, QString& Text, TDateTime DateFrom,
                      TDateTime DateTill)
{
    // An end date of 31 December a hundred years ahead counts as an open end: in 2024 that is 31
    // December 2124. The time of day is cut off before comparing. From here on, 0 means that a
    // side is not limited.
    if (std::trunc(DateTill) == EncodeDate(CurrentYear() + 100, 12, 31)) DateTill = 0;
    if (DateFrom == 0 && DateTill == 0) {
        // In a file name an unlimited range adds nothing, while on the report it is spelled out.
        Text = ForFileName ? QString() : QStringLiteral("keine Einschränkung");
    } else if (Mode == drdmCalenderWeek) {
        auto week = [](TDateTime D, bool StartOfWeek) {
            QDate d = DateTimeToQDate(D);
            if (StartOfWeek) d = d.addDays(1 - d.dayOfWeek());
            int year = 0;
            const int w = DateTimeToQDate(D).weekNumber(&year);
            return QStringLiteral("KW") + Format(QStringLiteral(" %d / %d"), w, d.year());
        };
        const QString start = week(DateFrom, true), end = week(DateTill, false);
        // Equal ends are written once: Monday 29 January to Sunday 4 February 2024 gives "KW 5 /
        // 2024" on both sides and so a single "KW 5 / 2024".
        Text = start != end ? start + QStringLiteral(" - ") + end : start;
    } else {
        QString fmt;
        switch (Mode) {
        case drdmMonthYear: fmt = QStringLiteral("MMMM YYYY"); break;
        case drdmYear: fmt = QStringLiteral("YYYY"); break;
        case drdmDayOfWeek: fmt = FormatSettings.LongDateFormat; break;
        default: fmt = FormatSettings.ShortDateFormat; break;
        }
        const QString start = DateFrom != 0 ? FormatDateTime(fmt, DateFrom) : QString();
        const QString end = DateTill != 0 ? FormatDateTime(fmt, DateTill) : QString();
        // At most one side is open here, since both being open was handled first. Two set sides
        // are compared as formatted text, not as dates: in month mode, 1 to 31 March 2024 reads
        // the same at both ends and the month appears once.
        if (DateTill == 0) Text = QStringLiteral("ab") + u' ' + start;
        else if (DateFrom == 0) Text = QStringLiteral("bis") + u' ' + end;
        else Text = start != end ? start + QStringLiteral(" - ") + end : start;
    }
    if (ForFileName) {
        // For a file name, dots and blanks go too: "01.03.2024 - 31.03.2024" becomes
        // "01032024-31032024".
        for (const char* c : {".", " ", "*", "?", "&"}) Text.remove(QLatin1String(c));
    }
}

// Derives the kind from typical parts of the format string. The date parts are tested first and
// win: "dd.mm.yyyy" and "hh:nn" are dates, "%2.2f" and "%d" are numbers. What fits neither, an
// empty format included, is text.
TfrxFormatKind DisplayFormatKind(const QString& DisplayFormat)
{
    const QString f = DisplayFormat.toLower();
    if (f.contains(QLatin1String("mm")) || f.contains(QLatin1String("nn")) || f.contains(QLatin1String("yy")))
        return fkDateTime;
    if (f.contains(QLatin1String(".2m")) || f.contains(QLatin1String(".2f")) || f.contains(QLatin1String("%d")))
        return fkNumeric;
    return fkText;
}

// ------------------------------------------------------------------ the base report

namespace {

// A caption in the ReportOptions section takes the place of the built-in one. Passing an empty
// default lets the caller see whether a caption was configured at all.
QString HeaderCaption(const char* Key, const QString& Default)
{
    return ReadGlobalParam(QStringLiteral("ReportOptions"), QLatin1String(Key), Default).toString();
}

// Left, Top, Width and Height are expected in report units, already converted by Cm; Size is the
// font size. The font otherwise follows the band's.
TfrxMemoView* HeaderMemo(TfrxBand* Band, const QString& Name, const QString& Text, double Left, double Top,
                         double Width, double Height, double Size, unsigned Style)
{
    auto* m = Band->Add<TfrxMemoView>(Name);
    m->Text = Text;
    m->Left = Left;
    m->Top = Top;
    m->Width = Width;
    m->Height = Height;
    TfrxFont f = Band->Font;
    f.Size = Size;
    f.Style = Style;
    m->SetFont(f);
    return m;
}

// Builds the block that names client, project, user and so on, as two child bands: the header
// itself and a spacer half a centimetre high that hangs on it. Rows without a text are left out
// and the following ones move up. The result is not yet tied to the title; CreateBaseReport does
// that.
TfrxBand* CreateReportHeaderBand(TfrxReport* Report, TfrxReportPage* Page, const QString& ClientName,
                                 const QString& ProjectName, const QString& ProjectNumber, const QString& UserName,
                                 const QString& WorkgroupName, const QString& DateRange, const QString& FilterName,
                                 bool ShowSignatureField)
{
    TfrxBand* header = AddBand<TfrxBand>(Page, btChild, QStringLiteral("Child"), Report);
    header->Top = Cm(5);
    TfrxBand* spacer = AddBand<TfrxBand>(Page, btChild, QStringLiteral("Child"), Report);
    spacer->Height = Cm(0.5);
    spacer->Top = header->Top + Cm(1);
    header->Child = spacer;

    auto* shape = header->Add<TfrxShapeView>(UniqueObjectName(header, QStringLiteral("Shape")));
    shape->Shape = skRoundRectangle;
    shape->Curve = 2;
    shape->Align = baClient;
    shape->Width = Page->ContentWidth();
    shape->Color = 0xF4F4F4;
    shape->Frame.Color = 0x808080;
    shape->Frame.Typ = 0;
    // A report style of this name replaces the built-in grey. Its frame colour and line style are
    // taken only if it defines a frame; which sides are drawn stays at none.
    if (const TfrxStyle* st = Report->FindStyle(QStringLiteral("reportheader"))) {
        shape->Color = st->Color;
        if (st->HasFrame) {
            shape->Frame.Color = st->Frame.Color;
            shape->Frame.Style = st->Frame.Style;
        }
    }

    // The longer captions for project number and work group need 3.5 cm instead of 3. The width
    // holds for all rows, so the values stay in one column.
    const double captionW = Cm((!WorkgroupName.isEmpty() || !ProjectNumber.isEmpty()) ? 3.5 : 3);
    double top = Cm(0.18);
    // H is the row height in centimetres. Kind sets how a row behaves: 0 and 2 let caption and
    // value grow with their text, 1 keeps the value on one line and in place, 3 grows and also
    // moves down when something above overlaps it.
    struct TRow { QString Text; const char* Key; QString Default; double H; double CapSize; double ValSize; unsigned ValStyle; int Kind; };
    const QString colon = QStringLiteral(":");
    const std::vector<TRow> rows = {
        {ClientName, "ReportHeader_Client", QStringLiteral("Kunde") + colon, 0.6, 12, 12, 1, 0},
        {ProjectName, "ReportHeader_Project", QStringLiteral("Projekt") + colon, 0.6, 12, 11, 1, 1},
        {ProjectNumber, "ReportHeader_ProjectNumber", QStringLiteral("Projektnummer") + colon, 0.55, 11, 10, 0, 2},
        {UserName, "ReportHeader_User", QStringLiteral("Mitarbeiter") + colon, 0.55, 11, 10, 0, 2},
        {WorkgroupName, "ReportHeader_Workgroup", QStringLiteral("Arbeitsgruppe") + colon, 0.55, 11, 10, 0, 3},
        {DateRange, "ReportHeader_DateRange", QStringLiteral("Zeitraum") + colon, 0.55, 11, 10, 0, 3},
        {FilterName, "ReportHeader_Filter", QStringLiteral("Auswahl") + colon, 0.55, 11, 10, 0, 3},
    };
    for (const TRow& r : rows) {
        if (r.Text.isEmpty()) continue;
        const double h = Cm(r.H);
        auto* cap = HeaderMemo(header, UniqueObjectName(header, QStringLiteral("Memo")), HeaderCaption(r.Key, r.Default),
                               0, top, captionW, h, r.CapSize, 1);
        cap->GapX = 10;
        auto* val = HeaderMemo(header, UniqueObjectName(header, QStringLiteral("Memo")), r.Text, captionW, top,
                               Page->ContentWidth() - captionW - Cm(0.2), h, r.ValSize, r.ValStyle);
        // The value is data, so square brackets in it are printed as they stand and not evaluated
        // as an expression.
        val->AllowExpressions = false;
        if (r.Kind == 0) { cap->StretchMode = smActualHeight; val->StretchMode = smActualHeight; }
        if (r.Kind == 1) { val->WordWrap = false; val->ShiftMode = smDontShift; }
        if (r.Kind == 2) { cap->StretchMode = smActualHeight; val->StretchMode = smActualHeight; }
        if (r.Kind == 3) {
            cap->StretchMode = val->StretchMode = smActualHeight;
            cap->ShiftMode = val->ShiftMode = smWhenOverlapped;
        }
        // Only reached for rows that are printed, so skipped rows leave no gap.
        top += h;
    }
    // Only a caption of the configuration file's own asks for the row
    // besides the option; the built-in one merely names it.
    const QString configured = HeaderCaption("ReportHeader_Signature", QString());
    if (!configured.isEmpty() || ShowSignatureField) {
        const QString signature = configured.isEmpty() ? QStringLiteral("Unterschrift:") : configured;
        const double h = Cm(0.6);
        auto* cap = HeaderMemo(header, UniqueObjectName(header, QStringLiteral("Memo")), signature, 0, top, captionW,
                               h, 11, 1);
        cap->GapX = 10;
        // Without a configured text the value is a line of 32 underscores to sign on.
        auto* val = HeaderMemo(header, UniqueObjectName(header, QStringLiteral("Memo")),
                               HeaderCaption("ReportHeader_Signature_Text", QString(32, u'_')), captionW, top,
                               Page->ContentWidth() - captionW - Cm(0.2), h, 10, 0);
        val->AllowExpressions = false;
        top += h;
    }
    // The height follows from the rows placed: client and user alone give 0.18 + 0.6 + 0.55 + 0.18
    // = 1.51 cm. The background shape takes the same height.
    header->Height = top + Cm(0.18);
    shape->Height = header->Height;
    return header;
}

}  // namespace

// Assembles the report that callers then extend, and hands over its ownership. Owner serves only
// as parent of the paper size question. DataSet stays with the caller and must live as long as the
// report uses it, since only an adapter is stored. Texts left empty get no row in the header
// block, but their variables are set all the same, so expressions can refer to them.
std::unique_ptr<TfrxReport> CreateBaseReport(QWidget* Owner, const QString& Title, const QString& TemplateName,
                                             const QString& ClientName, const QString& ProjectName,
                                             const QString& UserName, const QString& WorkgroupName,
                                             const QString& DateRange, const QString& FilterName, bool ShowHeader,
                                             TKLReportOrientation Orientation, bool ShowSignatureField,
                                             const QString& ProjectNumber, TDataSet* DataSet)
{
    auto report = std::make_unique<TfrxReport>();
    static int counter = 0;
    report->Name = QStringLiteral("frxReport%1").arg(++counter);
    report->ReportName = Title;
    (void)TemplateName;   // templates are read by their own unit; until then the default layout
    if (DataSet) {
        auto* d = report->AddDataSet(QStringLiteral("frxDBDataset1"), nullptr);
        d->OwnedSource = CreateReportDataSource(DataSet);
        // Only a dataset passed in here becomes the main one; sets added later with a data band
        // are not entered as such.
        report->MainDataSet = d;
    }
    report->QueryFactory = QueryOf;

    report->Variables.clear();
    report->SetVariable(QStringLiteral("reporttitle"), ReportStringLiteral(Title));
    QString addressLine = SysConfiguration.template_Addressline;
    // As long as the address line is the default one, a note on where to change it is printed
    // behind it. An address of the user's own is printed as entered.
    if (addressLine == QString::fromUtf8(DefaultTemplateAddressline))
        addressLine += QStringLiteral(" ") +
                       QStringLiteral("   <- Diese Adresszeile können Sie in der Konfiguration in den Systemeinstellungen ändern ->");
    report->SetVariable(QStringLiteral("addressline"), ReportStringLiteral(addressLine));
    report->SetVariable(QStringLiteral("addressblock"), ReportStringLiteral(SysConfiguration.template_AddressBlock));
    if (auto* logo = dynamic_cast<TfrxPictureView*>(report->FindObject(QStringLiteral("imgLogo"))))
        if (QFileInfo::exists(SysConfiguration.template_Logofilename)) logo->FileLink = SysConfiguration.template_Logofilename;
    report->SetVariable(QStringLiteral("username"), ReportStringLiteral(UserName));
    report->SetVariable(QStringLiteral("clientname"), ReportStringLiteral(ClientName));
    report->SetVariable(QStringLiteral("projectname"), ReportStringLiteral(ProjectName));
    report->SetVariable(QStringLiteral("workgroupname"), ReportStringLiteral(WorkgroupName));
    report->SetVariable(QStringLiteral("daterange"), ReportStringLiteral(DateRange));
    report->SetVariable(QStringLiteral("filtername"), ReportStringLiteral(FilterName));
    report->SetVariable(QStringLiteral("projectnumber"), ReportStringLiteral(ProjectNumber));

    TfrxReportPage* page = GetReportPage(report.get());
    if (!page) {
        // The name matters: GetReportPage looks for exactly this page, so callers could not find
        // it under another one.
        page = report->AddPage(QStringLiteral("Page1"));
        page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
    }
    page->SetOrientation(Orientation == TKLReportOrientation::poLandscape ? poLandscape : poPortrait);
    // The question stands last in the condition, so it comes up only for paper size 9 with
    // language 9. Yes switches to size 1, the US Letter format that the question names; any other
    // outcome leaves the page as it is.
    if (page->PaperSize == 9 && CurrentLanguageID() == 9 &&
        AskYesNoIcon(QStringLiteral("Ihre aktuelle Spracheinstellung ist \"Englisch\", wollen Sie zukünftig das "
                                    "US-LETTER-Format für den Druck verwenden?"),
                     QStringLiteral("Papierformat wählen"), QStringLiteral("{AA3DC45E-2A7D-4EE7-9ED0-B983631416BA}"), 0,
                     QStringLiteral("icoPrinter"), Owner))
        page->SetPaperSize(1);

    // The default layout: title band and page footer.
    auto* title = AddBand<TfrxBand>(page, btReportTitle, QStringLiteral("klreport"), report.get());
    // AddBand would leave a number at the end of the name. The fixed name is needed below, where
    // the header block looks for the title band.
    title->Name = QStringLiteral("klreport");
    title->Height = Cm(2);
    {
        auto* m = title->Add<TfrxMemoView>(QStringLiteral("memReportTitle"));
        // Reads the variable set above, so the title shown follows reporttitle and not the Title
        // argument directly.
        m->Text = QStringLiteral("[reporttitle]");
        m->AutoWidth = true;
        m->Align = baWidth;
        m->Height = Cm(0.7);
        m->Top = Cm(0.8);
        TfrxFont f;
        f.Size = 16;
        f.Style = 1;
        m->SetFont(f);
        m->AllowHTMLTags = true;
        m->StretchMode = smActualHeight;
    }
    auto* footer = AddBand<TfrxBand>(page, btPageFooter, QStringLiteral("footer"), report.get());
    footer->Name = QStringLiteral("footer");
    footer->Height = Cm(0.4);
    footer->Font.Size = 8;
    auto footerMemo = [&](const QString& Name, const QString& Text, TfrxAlign Align, TfrxHAlign HAlign) {
        auto* m = footer->Add<TfrxMemoView>(Name);
        m->Text = Text;
        m->Align = Align;
        m->HAlign = HAlign;
        m->AutoWidth = true;
        m->Height = Cm(0.4);
        return m;
    };
    // Starts out empty; the configured footer text is filled in at the end, where the memo is
    // found by this name.
    footerMemo(QStringLiteral("lbFooterRight"), QString(), baRight, haRight);
    footerMemo(QStringLiteral("lbFooterLeft"), QStringLiteral("Druckdatum:") + QStringLiteral(" [Date]"), baLeft, haLeft);
    footerMemo(QStringLiteral("lbFooterCenter"), QStringLiteral("[Page#] / [TotalPages#]"), baCenter, haCenter);

    const bool anyText = !ClientName.isEmpty() || !ProjectName.isEmpty() || !UserName.isEmpty() ||
                         !WorkgroupName.isEmpty() || !DateRange.isEmpty() || !FilterName.isEmpty();
    if (ShowHeader && (anyText || ShowSignatureField)) {
        TfrxBand* header = CreateReportHeaderBand(report.get(), page, ClientName, ProjectName, ProjectNumber, UserName,
                                                  WorkgroupName, DateRange, FilterName, ShowSignatureField);
        if (TfrxBand* t = FindBand(page, QStringLiteral("klreport"))) {
            // The header block follows the title, before the title's own child.
            header->Child->Child = t->Child;
            // The title's old child was hung behind the spacer first. The chain is now title,
            // header, spacer, old child; in the reverse order the old child would be lost and the
            // spacer would point back to the header.
            t->Child = header;
        }
        // Passed as a quoted literal, as with the variables, so that the title is not read as an
        // expression.
        header->OutlineText = ReportStringLiteral(Title);
    }

    const QString footerText =
        ReadUserParams(SysConfiguration.sysparams, QStringLiteral("Config"), QStringLiteral("Template_Footertext"),
                       QString()).toString();
    if (!footerText.isEmpty()) {
        // A name that is not found, or that belongs to something other than a memo, is passed
        // over.
        for (const char* name : {"FooterLeft", "lbFooterRight"})
            if (auto* m = dynamic_cast<TfrxMemoView*>(report->FindObject(QLatin1String(name)))) m->Text = footerText;
    }
    return report;
}

TfrxReportPage* GetReportPage(TfrxReport* Report)
{
    // Null is passed along: the band functions return null for a null page and the object
    // functions return null for a null band, so a chain of calls may be checked at its end.
    if (!Report) return nullptr;
    for (auto& p : Report->Pages)
        if (p->Name.compare(QLatin1String("Page1"), Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

// ------------------------------------------------------------------ bands

TfrxBand* AddColumnHeaderBand(TfrxReportPage* Page, double Height)
{
    if (!Page) return nullptr;
    // Without the report as argument, the name is made unique on this page only; the data bands
    // pass the report and are checked against all of it.
    TfrxBand* b = AddBand<TfrxBand>(Page, btColumnHeader, QStringLiteral("ColumnHeader"));
    b->Top = Cm(5);
    b->Height = Cm(Height);
    return b;
}

namespace {
void AddMiddleLine(TfrxBand* b)
{
    auto* line = b->Add<TfrxLineView>(UniqueObjectName(b, QStringLiteral("Line")));
    line->Align = baWidth;
    // Taken from the band's height at this moment, so the height must be set before the line is
    // added, as both callers do.
    line->Top = b->Height / 2;
    line->Frame.Style = fsDot;
    line->Frame.Color = 0x808080;
    line->Frame.Typ = ftTop;
}
}  // namespace

TfrxBand* AddChildBand(TfrxReportPage* Page, bool WithLine, double Height, double Top)
{
    if (!Page) return nullptr;
    TfrxBand* b = AddBand<TfrxBand>(Page, btChild, QStringLiteral("Child"));
    b->Height = Cm(Height);
    b->Top = Cm(Top);
    if (WithLine) AddMiddleLine(b);
    // The new band is tied to nothing yet. It has to be assigned as Child of another band, as
    // CreateBaseReport does with the header block.
    return b;
}

TfrxGroupHeader* AddGroupHeaderBand(TfrxReportPage* Page, const QString& Condition, bool Visible, double Height,
                                    double Top)
{
    if (!Page) return nullptr;
    auto* b = AddBand<TfrxGroupHeader>(Page, btGroupHeader, QStringLiteral("GroupHeader"));
    b->Condition = Condition;
    b->Visible = Visible;
    b->Height = Cm(Height);
    b->Top = Cm(Top);
    return b;
}

TfrxBand* AddGroupFooterBand(TfrxReportPage* Page, bool WithLine, double Height, double Top)
{
    if (!Page) return nullptr;
    TfrxBand* b = AddBand<TfrxBand>(Page, btGroupFooter, QStringLiteral("GroupFooter"));
    b->Height = Cm(Height);
    b->Top = Cm(Top);
    if (WithLine) AddMiddleLine(b);
    return b;
}

TfrxBand* AddReportSummaryBand(TfrxReportPage* Page, double Height)
{
    if (!Page) return nullptr;
    TfrxBand* b = AddBand<TfrxBand>(Page, btReportSummary, QStringLiteral("ReportSummary"));
    b->Top = Cm(9);
    b->Height = Cm(Height);
    return b;
}

TfrxDataBand* AddMasterDataBand(TfrxReport* Report, TfrxReportPage* Page, const QString& DatasetName,
                                const QString& SQL, double Top, double Height, TDataSet* DataSet,
                                const QString& BandName)
{
    if (!Report || !Page) return nullptr;
    TfrxDataSet* d = MakeDataSet(Report, DatasetName, SQL, DataSet);
    // A master band that already has this name is reused and keeps its own position and height;
    // Top and Height count only for a new one.
    auto* band = dynamic_cast<TfrxDataBand*>(FindBand(Page, BandName));
    if (!band || band->Type != btMasterData) {
        band = AddBand<TfrxDataBand>(Page, btMasterData, QStringLiteral("MasterData"), Report);
        if (!BandName.isEmpty()) band->Name = BandName;
        band->Top = Cm(Top);
        band->Height = Cm(Height);
    }
    // Holds for a reused band too: its former dataset is replaced, even by null when neither
    // DataSet nor SQL was given.
    band->DataSet = d;
    return band;
}

// Adds a band whose rows belong to the current row of a master band. The master band must have
// been added before, because it is searched for among the page's bands. Linking by parameter works
// for SQL only; rows of a passed DataSet are not filtered here.
TfrxDataBand* AddDetailDataBand(TfrxReport* Report, TfrxReportPage* Page, const QString& MasterDataset,
                                const QString& ParamName, const QString& DatasetName, const QString& SQL,
                                double Top, double Height, TDataSet* DataSet, const QString& BandName)
{
    if (!Report || !Page) return nullptr;
    TfrxDataSet* d = MakeDataSet(Report, DatasetName, SQL, DataSet);
    if (auto* q = dynamic_cast<TfrxADOQuery*>(d)) {
        q->MasterName = MasterDataset;
        // The parameter takes its value from the master's field of the same name: for master
        // "Projects" and parameter "ID" the expression is <Projects."ID">. The SQL must contain
        // :ID for the value to have an effect, as TSQLSource replaces only the names it finds
        // there.
        q->Params.push_back({ParamName, u'<' + MasterDataset + QStringLiteral(".\"") + ParamName + QStringLiteral("\">")});
    }
    auto* band = dynamic_cast<TfrxDataBand*>(FindBand(Page, BandName));
    if (!band || band->Type != btDetailData) {
        band = AddBand<TfrxDataBand>(Page, btDetailData, QStringLiteral("DetailData"), Report);
        if (!BandName.isEmpty()) band->Name = BandName;
        band->Top = Cm(Top);
        band->Height = Cm(Height);
    }
    band->DataSet = d;
    for (auto& b : Page->Bands) {
        auto* m = dynamic_cast<TfrxDataBand*>(b.get());
        // The master is recognised by the alias of its dataset, ignoring case. If several bands
        // share that dataset, the last one wins; if none does, Master is left as it was.
        if (m && m->Type == btMasterData && m->DataSet && m->DataSet->Alias().compare(MasterDataset, Qt::CaseInsensitive) == 0)
            band->Master = m;
    }
    return band;
}

// ------------------------------------------------------------------ objects

TfrxLineView* AddLineView(TfrxBand* Band, TfrxFrameStyle FrameStyle, double Top)
{
    if (!Band) return nullptr;
    auto* line = Band->Add<TfrxLineView>(UniqueObjectName(Band, QStringLiteral("Line")));
    line->Align = baWidth;
    line->Top = Cm(Top);
    line->Frame.Style = FrameStyle;
    // The visible line is the top edge of the frame, so its colour and style are set on the frame
    // and not on the view.
    line->Frame.Color = 0x808080;
    line->Frame.Typ = ftTop;
    return line;
}

TfrxMemoView* AddColumnHeaderMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width,
                                  double Left, TfrxAlign Align, int GapX, TfrxFrameTypes FrameTyp)
{
    if (!Band) return nullptr;
    auto* m = Band->Add<TfrxMemoView>(UniqueObjectName(Band, QStringLiteral("Memo")));
    m->Text = Text;
    m->Height = Cm(0.6);
    m->Width = Cm(Width);
    m->Left = Left;
    m->VAlign = vaCenter;
    m->HAlign = HAlign;
    m->Align = Align;
    m->GapX = GapX;
    m->Frame.Typ = FrameTyp;
    // Refers to a style by name, so the look of all column headers can be changed in one place of
    // the report.
    m->Style = QStringLiteral("colheader");
    return m;
}

namespace {
void SetDisplayFormat(TfrxMemoView* m, const QString& DisplayFormat)
{
    m->DisplayFormat.FormatStr = DisplayFormat;
    // The kind tells how the format string is to be read, so the two are always set together.
    m->DisplayFormat.Kind = DisplayFormatKind(DisplayFormat);
}
}  // namespace

TfrxMemoView* AddDataMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width, double Left,
                          TfrxAlign Align, int GapX, const QString& DisplayFormat, unsigned FontStyle,
                          bool SuppressRepeated, double FontSize)
{
    if (!Band) return nullptr;
    auto* m = Band->Add<TfrxMemoView>(UniqueObjectName(Band, QStringLiteral("Memo")));
    m->Text = Text;
    m->Height = Cm(0.55);
    // A Width of 0 or less lets the memo take its width from its text instead of a fixed measure.
    if (Width > 0) m->Width = Cm(Width);
    else m->AutoWidth = true;
    m->Left = Cm(Left);
    m->HAlign = HAlign;
    m->Align = Align;
    m->GapX = GapX;
    SetDisplayFormat(m, DisplayFormat);
    ApplyFont(m, Band, FontStyle, FontSize);
    m->SuppressRepeated = SuppressRepeated;
    // Lets the memo grow when its text needs more than the 0.55 cm set above.
    m->StretchMode = smActualHeight;
    return m;
}

TfrxMemoView* AddBandMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width, double Top,
                          double Left, TfrxAlign Align, int GapX, const QString& DisplayFormat, unsigned FontStyle,
                          double FontSize, bool Highlighted)
{
    // The memo comes from AddDataMemo with repeated values kept, since this function offers no
    // choice on that; position and highlighting are added afterwards.
    TfrxMemoView* m = AddDataMemo(Band, Text, HAlign, Width, Left, Align, GapX, DisplayFormat, FontStyle, false, FontSize);
    if (!m) return nullptr;
    m->Top = Cm(Top);
    if (Highlighted) Highlight(m);
    return m;
}

TfrxRichView* AddDataRichView(TfrxDataBand* MasterData, const QString& DataField, TfrxAlign Align, double Width,
                              double Left, int GapX, unsigned FontStyle, double FontSize)
{
    if (!MasterData) return nullptr;
    // The alias is read now, so the band needs its dataset before this call. Without one the name
    // stays empty, and a dataset assigned later is not picked up.
    return AddBandRichView(MasterData, MasterData->DataSet ? MasterData->DataSet->Alias() : QString(), DataField,
                           Width, Left, Align, GapX, FontStyle, FontSize, false);
}

TfrxRichView* AddBandRichView(TfrxBand* Band, const QString& DatasetName, const QString& DataField, double Width,
                              double Left, TfrxAlign Align, int GapX, unsigned FontStyle, double FontSize,
                              bool Highlighted)
{
    if (!Band) return nullptr;
    auto* r = Band->Add<TfrxRichView>(UniqueObjectName(Band, QStringLiteral("Rich")));
    r->Height = Cm(0.55);
    // Unlike AddDataMemo, there is no automatic width here: the caller has to give a real one.
    r->Width = Cm(Width);
    r->Left = Cm(Left);
    r->Align = Align;
    r->GapX = GapX;
    // The content is bound by dataset and field name, not copied, so each printed row shows its
    // own text.
    r->DataSetName = DatasetName;
    r->DataField = DataField;
    // Brackets in the stored text are printed as they are and not evaluated.
    r->AllowExpressions = false;
    r->StretchMode = smActualHeight;
    ApplyFont(r, Band, FontStyle, FontSize);
    if (Highlighted) Highlight(r);
    return r;
}

}  // namespace kl
