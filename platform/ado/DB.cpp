/*
 * Implements an in-memory table with a cursor, an edit buffer and typed access to its columns.
 * TField holds no value of its own: it reads and writes through the dataset's Current... methods,
 * which answer from the row store while browsing and from FEditValues while editing or inserting.
 * Edit, Append and Insert fill that buffer, SetCurrentValue converts into it, and Post passes it
 * to InternalPost before the store changes. Moving the cursor first goes through CheckBrowseMode,
 * which ends a pending edit. FCursor, FBof and FEof must be kept in step with the store by every
 * method that moves or changes rows.
 */
#include "ado/DB.h"

#include "ado/DBValues.h"
#include "rtl/Variants.h"

#include <cmath>
#include <limits>

namespace kl {

using dbvalues::IsNullValue;
using dbvalues::KindOf;
using dbvalues::TValueKind;

// ---------------------------------------------------------------- TField

TField::TField(TDataSet* DataSet, int Index, const QString& Name, TFieldType Type, int Size)
    : FDataSet(DataSet), FIndex(Index), FName(Name), FDataType(Type), FSize(Size)
{
}

bool TField::IsNull() const
{
    return FDataSet->CurrentIsNull(FIndex);
}

QVariant TField::Value() const
{
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return VarNull();
    // Dates are stored as plain doubles, so they are wrapped here to let the caller's variant
    // carry a date and not a bare number.
    if (KindOf(FDataType) == TValueKind::Date)
        return VarFromDateTime(v.toDouble());
    return v;
}

void TField::SetValue(const QVariant& V)
{
    FDataSet->SetCurrentValue(FIndex, V);
}

void TField::Clear()
{
    FDataSet->SetCurrentValue(FIndex, QVariant());
}

QString TField::AsString() const
{
    const TValueKind kind = KindOf(FDataType);
    if (kind == TValueKind::Text) {
        QByteArrayView b;
        // The quick path for browsing. An empty text becomes an empty but non-null QString, while
        // NULL falls through to the null QString below, so isNull() can still tell the two apart.
        if (FDataSet->CurrentUtf8(FIndex, b))
            return b.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(b);
    }
    // Reached for the other kinds, for NULL, and for a text being edited, whose value lies in the
    // edit buffer.
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return QString();
    switch (kind) {
    case TValueKind::Text:
        return v.toString();
    case TValueKind::Int:
    case TValueKind::Int64:
        return QString::number(v.toLongLong());
    case TValueKind::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TValueKind::Float:
        return FloatToStr(v.toDouble());
    case TValueKind::Money:
        return CurrToStr(v.value<Currency>());
    case TValueKind::Date:
        if (FDataType == ftDate)
            return DateToStr(v.toDouble());
        if (FDataType == ftTime)
            return TimeToStr(v.toDouble());
        return DateTimeToStr(v.toDouble());
    case TValueKind::Blob:
        return QString::fromUtf8(v.toByteArray());
    }
    return QString();
}

void TField::SetAsString(const QString& S)
{
    switch (KindOf(FDataType)) {
    case TValueKind::Text:
    case TValueKind::Blob:
        SetValue(S);
        return;
    case TValueKind::Float:
        // Blank input writes NULL and not 0; money and dates below follow the same rule.
        SetValue(S.trimmed().isEmpty() ? QVariant() : QVariant(StrToFloat(S.trimmed())));
        return;
    case TValueKind::Money:
        SetValue(S.trimmed().isEmpty() ? QVariant() : QVariant::fromValue(StrToCurr(S.trimmed())));
        return;
    case TValueKind::Date: {
        const QString t = S.trimmed();
        if (t.isEmpty()) {
            Clear();
            return;
        }
        TDateTime d = 0;
        // The SQL notation is tried first; only when it does not parse is the text read by the
        // routine for the field's type, which may throw.
        if (!dbvalues::ParseSqlDateTime(t, d))
            d = FDataType == ftDate ? StrToDate(t) : FDataType == ftTime ? StrToTime(t) : StrToDateTime(t);
        SetValue(d);
        return;
    }
    default:
        SetValue(S);   // integers and Booleans: converted with a clear error
        return;
    }
}

int TField::AsInteger() const
{
    const qint64 v = AsLargeInt();
    // Checked before narrowing, so 3000000000 raises an error instead of wrapping to a negative
    // int. NULL arrives as 0 from AsLargeInt.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("Der Wert %1 des Feldes '%2' liegt außerhalb des Integer-Bereichs")
                                .arg(v).arg(FName));
    return int(v);
}

void TField::SetAsInteger(int V)
{
    SetValue(V);
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return 0;
    switch (KindOf(FDataType)) {
    case TValueKind::Int:
    case TValueKind::Int64:
    case TValueKind::Bool:
        return v.toLongLong();
    case TValueKind::Float:
    case TValueKind::Date:
        // nearbyint follows the current rounding mode, by default to the nearest with ties to
        // even: 2.5 gives 2 and 3.5 gives 4.
        return qint64(std::nearbyint(v.toDouble()));
    case TValueKind::Money:
        return qint64(std::nearbyint(v.value<Currency>().ToDouble()));
    default:
        return StrToInt64(AsString().trimmed());
    }
}

void TField::SetAsLargeInt(qint64 V)
{
    SetValue(qlonglong(V));
}

bool TField::AsUtf8(QByteArrayView& Bytes) const
{
    return KindOf(FDataType) == TValueKind::Text && FDataSet->CurrentUtf8(FIndex, Bytes);
}

namespace {

// Kinds whose number cells read as QVariant::toDouble gives them, by AsFloat
// and AsDateTime alike.
bool NumberKind(TValueKind Kind)
{
    // Money is left out because it has its own path through CurrentMoney; texts and blobs are left
    // out because they must be parsed.
    switch (Kind) {
    case TValueKind::Int:
    case TValueKind::Int64:
    case TValueKind::Bool:
    case TValueKind::Float:
    case TValueKind::Date: return true;
    default: return false;
    }
}

} // namespace

double TField::AsFloat() const
{
    // The two quick paths read the cell without building a QVariant. Both fail for NULL and while
    // editing, so those cases go on to CurrentValue below.
    if (double d = 0; NumberKind(KindOf(FDataType)) && FDataSet->CurrentNumber(FIndex, d))
        return d;
    if (Currency c; KindOf(FDataType) == TValueKind::Money && FDataSet->CurrentMoney(FIndex, c))
        return c.ToDouble();
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return 0;
    switch (KindOf(FDataType)) {
    case TValueKind::Money:
        return v.value<Currency>().ToDouble();
    case TValueKind::Text:
    case TValueKind::Blob:
        // Text and blobs are parsed by the same conversion that writes a float field; the field
        // name is passed along with the value.
        return dbvalues::ToStorage(ftFloat, AsString(), FName).toDouble();
    default:
        return v.toDouble();
    }
}

void TField::SetAsFloat(double V)
{
    SetValue(V);
}

TDateTime TField::AsDateTime() const
{
    if (double d = 0; NumberKind(KindOf(FDataType)) && FDataSet->CurrentNumber(FIndex, d))
        return d;
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return 0;
    switch (KindOf(FDataType)) {
    case TValueKind::Date:
    case TValueKind::Float:
        return v.toDouble();
    case TValueKind::Text: {
        const QString s = v.toString().trimmed();
        TDateTime d = 0;
        // A blank text counts as 0, like NULL, and is never given to the parsers.
        if (s.isEmpty())
            return 0;
        return dbvalues::ParseSqlDateTime(s, d) ? d : StrToDateTime(s);
    }
    default:
        // The remaining kinds, such as integers and money, take their number from AsFloat.
        return AsFloat();
    }
}

void TField::SetAsDateTime(TDateTime V)
{
    if (KindOf(FDataType) == TValueKind::Date || KindOf(FDataType) == TValueKind::Float)
        SetValue(V);
    else
        SetValue(VarFromDateTime(V));
}

bool TField::AsBoolean() const
{
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return false;
    switch (KindOf(FDataType)) {
    case TValueKind::Text: {
        // Delphi: a text is true when it starts with Y, T or 1.
        const QString s = v.toString();
        // Only the first character counts and the text is not trimmed: "True" and "1" are true,
        // "Ja" and " 1" are false.
        return !s.isEmpty() && QStringLiteral("YyTt1").contains(s[0]);
    }
    case TValueKind::Money:
        return v.value<Currency>().Raw() != 0;
    case TValueKind::Blob:
        return false;
    default:
        return v.toDouble() != 0;
    }
}

void TField::SetAsBoolean(bool V)
{
    SetValue(V);
}

Currency TField::AsCurrency() const
{
    // A money cell is returned as stored, without a detour through double. Blobs skip this and are
    // decoded to text below before conversion.
    if (Currency c; KindOf(FDataType) != TValueKind::Blob && FDataSet->CurrentMoney(FIndex, c))
        return c;
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return Currency();
    return dbvalues::ToStorage(ftCurrency, KindOf(FDataType) == TValueKind::Blob ? QVariant(AsString()) : v, FName)
        .value<Currency>();
}

void TField::SetAsCurrency(Currency V)
{
    SetValue(QVariant::fromValue(V));
}

QByteArray TField::AsBytes() const
{
    const QVariant v = FDataSet->CurrentValue(FIndex);
    if (IsNullValue(v))
        return QByteArray();
    // Blob bytes are returned as they are; any other kind gives the UTF-8 form of its AsString
    // text.
    if (KindOf(FDataType) == TValueKind::Blob)
        return v.toByteArray();
    return AsString().toUtf8();
}

void TField::SetAsBytes(const QByteArray& V)
{
    SetValue(V);
}

// -------------------------------------------------------------- TDataSet

TDataSet::TDataSet() : FStore(std::make_unique<dbvalues::TRowStore>()) {}

TDataSet::~TDataSet() = default;

void TDataSet::Open()
{
    if (Active())
        return;
    // The store is emptied before InternalOpen fills it. FState stays dsInactive until
    // InternalOpen has returned, so if that throws, the dataset is still closed.
    FStore->Reset(FWidth);
    InternalOpen();
    FState = dsBrowse;
    FCursor = 0;
    FBof = true;
    // In an empty dataset Bof and Eof are both true, so a "while not Eof" loop does not run at
    // all.
    FEof = FStore->Empty();
    FModified = false;
    if (AfterOpen)
        AfterOpen(this);
}

void TDataSet::BrowseOnlyRow(const std::function<void()>& Run)
{
    // The destructor puts the state back even when Run throws. Cursor and flags are not restored;
    // Open sets them anew after InternalOpen.
    struct TRestore {
        TDataSet* D;
        TDataSetState State;
        ~TRestore() { D->FState = State; }
    } Restore{this, FState};
    FState = dsBrowse;
    FCursor = 0;
    FBof = true;
    FEof = FStore->Empty();
    Run();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // Called before anything is dropped, so the handler can still read the current row and a
    // pending edit.
    if (BeforeClose)
        BeforeClose(this);
    Cancel();
    FStore->Reset(FWidth);
    FState = dsInactive;
    FCursor = 0;
    FBof = FEof = true;
}

void TDataSet::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
}

void TDataSet::CheckEditing() const
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Datenmenge nicht im Bearbeitungs- oder Einfügemodus"));
}

// Ends an edit before the cursor moves. A changed row is posted; an untouched one is cancelled, so
// an Append without any values leaves no blank row behind. If Post throws, the caller stops before
// moving and the edit stays open.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::CheckNotEmpty() const
{
    if (FStore->Empty())
        throw EDatabaseError(QStringLiteral("Operation bei leerer Datenmenge nicht möglich"));
}

void TDataSet::First()
{
    CheckBrowseMode();
    FCursor = 0;
    FBof = true;
    FEof = FStore->Empty();
}

void TDataSet::Next()
{
    CheckBrowseMode();
    // Eof is set only by the attempt to go past the last row, and the cursor stays on that row.
    // With 3 rows, the step from index 1 to 2 leaves Eof false; the next call finds 3 < 3 false
    // and sets it.
    if (FCursor + 1 < int(FStore->Count())) {
        ++FCursor;
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
        FBof = FStore->Empty();
    }
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    // The mirror of Next: on the first row the cursor stays at 0 and Bof becomes true.
    if (FCursor > 0) {
        --FCursor;
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
        FEof = FStore->Empty();
    }
}

void TDataSet::Last()
{
    CheckBrowseMode();
    FCursor = FStore->Empty() ? 0 : int(FStore->Count()) - 1;
    FEof = true;
    FBof = FStore->Empty();
}

bool TDataSet::Eof() const
{
    return !Active() || FEof;
}

bool TDataSet::Bof() const
{
    return !Active() || FBof;
}

int TDataSet::RecordCount() const
{
    return Active() ? int(FStore->Count()) : 0;
}

bool TDataSet::IsEmpty() const
{
    // A row being inserted counts as content, even though the store is still empty until Post.
    return !Active() || (FStore->Empty() && FState != dsInsert);
}

int TDataSet::RecNo() const
{
    if (!Active() || FStore->Empty())
        return 0;
    return FCursor + 1;
}

void TDataSet::SetRecNo(int Value)
{
    CheckBrowseMode();
    if (FStore->Empty())
        return;
    // Out-of-range numbers go to the nearest row: with 5 rows, 0 selects index 0 and 9 selects
    // index 4.
    FCursor = std::clamp(Value, 1, int(FStore->Count())) - 1;
    FBof = FEof = false;
}

namespace {

bool KeyMatches(const TField& Field, const QVariant& Stored, const QVariant& Key, TLocateOptions Options)
{
    // A NULL key finds only NULL cells, and a NULL cell matches no other key, not even an empty
    // text.
    if (IsNullValue(Key))
        return IsNullValue(Stored);
    if (IsNullValue(Stored))
        return false;
    const TValueKind kind = KindOf(Field.DataType());
    if (kind == TValueKind::Text) {
        const QString s = Stored.toString();
        const QString k = VarToStr(Key);
        const Qt::CaseSensitivity cs = (Options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (Options & loPartialKey)
            return s.startsWith(k, cs);
        return s.compare(k, cs) == 0;
    }
    QVariant k;
    // A key that cannot be converted to the field's type cannot equal any cell, so it means no
    // match and does not make Locate fail.
    try {
        k = dbvalues::ToStorage(Field.DataType(), Key, Field.FieldName());
    } catch (const EConvertError&) {
        return false;
    }
    // The conversion may turn the key into NULL, which matches no date here.
    if (kind == TValueKind::Date)
        return !IsNullValue(k) && SameDateTime(Stored.toDouble(), k.toDouble());
    return dbvalues::SameValue(Stored, k);
}

} // namespace

bool TDataSet::Locate(const QString& KeyFields, const QVariantList& KeyValues, TLocateOptions Options)
{
    CheckBrowseMode();
    std::vector<TField*> fields;
    // Names are separated by semicolons; empty parts are dropped, so "A;;B;" names two fields and
    // needs two values. An unknown name throws.
    for (const QString& name : KeyFields.split(u';', Qt::SkipEmptyParts))
        fields.push_back(FieldByName(name.trimmed()));
    if (fields.empty() || int(fields.size()) != KeyValues.size())
        throw EDatabaseError(QStringLiteral("Locate: %1 Schlüsselfelder, aber %2 Werte")
                                 .arg(fields.size()).arg(KeyValues.size()));
    // The search starts at the first row, not at the cursor, and stops at the first match. Without
    // a match the cursor and its flags stay as they were.
    for (size_t r = 0; r < FStore->Count(); ++r) {
        bool all = true;
        for (size_t f = 0; f < fields.size() && all; ++f)
            all = KeyMatches(*fields[f], FStore->Value(r, fields[f]->Index()), KeyValues[qsizetype(f)], Options);
        if (all) {
            FCursor = int(r);
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

int TDataSet::FieldCount() const
{
    return int(FFields.size());
}

TField* TDataSet::Fields(int Index) const
{
    if (Index < 0 || Index >= int(FFields.size()))
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(Index));
    return FFields[size_t(Index)].get();
}

TField* TDataSet::FindField(const QString& Name) const
{
    for (const auto& f : FFields)
        if (f->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& Name) const
{
    TField* f = FindField(Name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(Name));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList r;
    for (const auto& f : FFields)
        r << f->FieldName();
    return r;
}

void TDataSet::Edit()
{
    CheckActive();
    // A second Edit must not reload the buffer, or the changes made so far would be lost.
    if (FState == dsEdit || FState == dsInsert)
        return;
    CheckNotEmpty();
    // Both lists start as copies of the whole stored row, hidden columns included. FOldValues
    // stays untouched by field writes, so InternalPost can compare or find the row by its former
    // values.
    FEditValues = FStore->RowValues(size_t(FCursor));
    FOldValues = FEditValues;
    FState = dsEdit;
    FModified = false;
}

void TDataSet::Append()
{
    CheckBrowseMode();
    // FWidth and not FieldCount, so hidden columns get a place too. The new entries are invalid
    // QVariants, which means NULL.
    FEditValues = QVariantList(FWidth);
    FOldValues = FEditValues;
    // Only the position is noted; the store and the cursor stay unchanged until Post, so Cancel
    // returns to the former row.
    FInsertAt = int(FStore->Count());
    FState = dsInsert;
    FModified = false;
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    FEditValues = QVariantList(FWidth);
    FOldValues = FEditValues;
    // The new row takes the place of the current one and pushes it down by one.
    FInsertAt = FStore->Empty() ? 0 : FCursor;
    FState = dsInsert;
    FModified = false;
}

void TDataSet::Post()
{
    CheckEditing();
    // Runs before the buffer is copied, so fields set by the handler are posted as well.
    if (BeforePost)
        BeforePost(this);
    const bool inserting = FState == dsInsert;
    QVariantList values = FEditValues;
    // Works on a copy that the subclass may change, and the changed values are what gets stored.
    // If it throws, the state and the edit buffer are still intact, and the caller can correct the
    // row or cancel.
    InternalPost(inserting, FOldValues, values);
    if (inserting) {
        FStore->InsertRow(size_t(FInsertAt), values);
        FCursor = FInsertAt;
    } else {
        FStore->SetRow(size_t(FCursor), values);
    }
    // The edit is fully closed before AfterPost, so the handler sees the dataset browsing the
    // posted row.
    FState = dsBrowse;
    FEditValues.clear();
    FOldValues.clear();
    FInsertAt = -1;
    FModified = false;
    FBof = FEof = false;
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    FState = dsBrowse;
    FEditValues.clear();
    FOldValues.clear();
    FInsertAt = -1;
    FModified = false;
    // After a cancelled insert into an empty dataset there is no row to stand on, so both ends are
    // reported.
    if (FStore->Empty())
        FBof = FEof = true;
}

void TDataSet::Delete()
{
    CheckActive();
    // The new row was never stored, so dropping the buffer is all there is to delete.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    CheckNotEmpty();
    // Called before the row leaves the store, so an error keeps it in memory. Since a pending edit
    // was cancelled above, the subclass receives the stored values, not the edited ones.
    InternalDelete(FStore->RowValues(size_t(FCursor)));
    FStore->EraseRow(size_t(FCursor));
    FBof = FStore->Empty();
    FEof = FStore->Empty();
    // After the erase the cursor already stands on the following row, except at the end: deleting
    // index 2 of 3 rows leaves a count of 2, and the cursor goes back to 1.
    if (FCursor >= int(FStore->Count())) {
        FCursor = FStore->Empty() ? 0 : int(FStore->Count()) - 1;
        FEof = true;   // the last row went: a "while not Eof" loop ends
    }
}

void TDataSet::AddFieldDef(const QString& Name, TFieldType Type, int Size)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Felder können nur einer geschlossenen Datenmenge hinzugefügt werden"));
    if (Name.isEmpty() || FindField(Name))
        throw EDatabaseError(QStringLiteral("Ungültiger oder doppelter Feldname '%1'").arg(Name));
    // The current field count becomes the index of the new field, so it has to be taken before the
    // list grows.
    FFields.push_back(std::make_unique<TField>(this, FieldCount(), Name, Type, Size));
    FWidth = FieldCount();
}

void TDataSet::AppendRecord(const QVariantList& Values)
{
    if (!Active()) {
        if (FFields.empty())
            throw EDatabaseError(QStringLiteral("Die Datenmenge hat keine Felder"));
        Open();
    }
    // Fewer values than fields are allowed; the remaining columns stay NULL from Append.
    if (Values.size() > FieldCount())
        throw EDatabaseError(QStringLiteral("AppendRecord: %1 Werte für %2 Felder").arg(Values.size()).arg(FieldCount()));
    Append();
    try {
        for (int i = 0; i < Values.size(); ++i)
            SetCurrentValue(i, Values[i]);
        Post();
    } catch (...) {
        // Without this a failed value or post would leave the dataset in insert mode. If AfterPost
        // threw, the row is already stored and Cancel finds nothing to do.
        Cancel();
        throw;
    }
}

QVariant TDataSet::CurrentValue(int FieldIndex) const
{
    CheckActive();
    if (FieldIndex < 0 || FieldIndex >= FieldCount())
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(FieldIndex));
    // While editing, the buffer hides the stored row, so a field reads back what was just written
    // to it.
    if (FState == dsEdit || FState == dsInsert)
        return FEditValues[FieldIndex];
    return FStore->Empty() ? QVariant() : FStore->Value(size_t(FCursor), FieldIndex);
}

bool TDataSet::BrowsingCell(int FieldIndex) const
{
    // The cast turns a negative index into a huge number, so one comparison rejects both ends. The
    // slower checks below run only when this fails.
    if (FState == dsBrowse && size_t(FieldIndex) < FFields.size())
        return true;
    CheckActive();
    if (FieldIndex < 0 || FieldIndex >= FieldCount())
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(FieldIndex));
    return false;                             // editing
}

bool TDataSet::CurrentNumber(int FieldIndex, double& Value) const
{
    // The order matters: an empty store is ruled out before FCursor, which is 0 then, is used as a
    // row number.
    return BrowsingCell(FieldIndex) && !FStore->Empty() && FStore->Number(size_t(FCursor), FieldIndex, Value);
}

bool TDataSet::CurrentMoney(int FieldIndex, Currency& Value) const
{
    return BrowsingCell(FieldIndex) && !FStore->Empty() && FStore->Money(size_t(FCursor), FieldIndex, Value);
}

bool TDataSet::CurrentUtf8(int FieldIndex, QByteArrayView& Value) const
{
    return BrowsingCell(FieldIndex) && !FStore->Empty() && FStore->Utf8(size_t(FCursor), FieldIndex, Value);
}

bool TDataSet::CurrentIsNull(int FieldIndex) const
{
    if (FState == dsBrowse && size_t(FieldIndex) < FFields.size())
        return FStore->Empty() || FStore->IsNull(size_t(FCursor), FieldIndex);
    CheckActive();
    if (FieldIndex < 0 || FieldIndex >= FieldCount())
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(FieldIndex));
    if (FState == dsEdit || FState == dsInsert)
        return IsNullValue(FEditValues[FieldIndex]);
    return FStore->Empty() || FStore->IsNull(size_t(FCursor), FieldIndex);
}

void TDataSet::SetCurrentValue(int FieldIndex, const QVariant& Value)
{
    CheckEditing();
    if (FieldIndex < 0 || FieldIndex >= FieldCount())
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(FieldIndex));
    const TField* f = FFields[size_t(FieldIndex)].get();
    // The conversion comes first and may throw; the buffer and FModified are then unchanged.
    FEditValues[FieldIndex] = dbvalues::ToStorage(f->DataType(), Value, f->FieldName());
    // Set even when the new value equals the old one; CheckBrowseMode then posts the row instead
    // of cancelling.
    FModified = true;
}

void TDataSet::InternalOpen()
{
}

void TDataSet::InternalPost(bool, const QVariantList&, QVariantList&)
{
}

void TDataSet::InternalDelete(const QVariantList&)
{
}

void TDataSet::ClearFields()
{
    // Destroys the TField objects, so pointers to them taken earlier become invalid.
    FFields.clear();
    FWidth = 0;
}

void TDataSet::SetFieldDefs(const std::vector<FieldDef>& Defs)
{
    std::vector<std::unique_ptr<TField>> fields;
    fields.reserve(Defs.size());
    for (size_t i = 0; i < Defs.size(); ++i) {
        const FieldDef& d = Defs[i];
        // Stops at the first hidden column, so a visible one placed after it would get no TField.
        if (d.Hidden)
            break;
        // A field is reused only at the same position, because its index is fixed when it is made.
        // If "id, name" becomes "id, age, name", id keeps its object while age and name get new
        // ones.
        if (i < FFields.size() && FFields[i] && FFields[i]->FieldName() == d.Name
            && FFields[i]->DataType() == d.Type && FFields[i]->Size() == d.Size)
            fields.push_back(std::move(FFields[i]));
        else
            fields.push_back(std::make_unique<TField>(this, int(i), d.Name, d.Type, d.Size));
    }
    // The fields not taken over are destroyed here, and pointers to them end with them.
    FFields = std::move(fields);
    // Counts all definitions: with 4 columns, the last one hidden, there are 3 fields but 4 values
    // a row.
    FWidth = int(Defs.size());
}

} // namespace kl
