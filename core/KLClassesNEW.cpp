/*
 * Moves record structs between memory, datasets, JSON text and HTTP parameters by walking a table
 * of field descriptions. The macros near the top build one TKLRecordInfo per struct, whose entries
 * join a name, a kind, a database column and an accessor that yields the member's address. The
 * record routines loop over that table and switch on the kind. TKLObject forwards to them with the
 * pointers stored by Bind, so Bind has to run first. Texts travel in text64 form through JSON and
 * HTTP but plain through datasets. The entity class table and two converters for JSON arrays come
 * last.
 */
#include "core/KLClassesNEW.h"

#include "core/KLDataset.h"   // DataSetFieldText

#include "ado/DB.h"
#include "base/dzCrypt.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kl {

// ------------------------------------------------------------ descriptions

namespace {

// Flag bits read by MakeField: 1 marks a list field and 2 a key. KL = 1 + 2 sets both, so a key
// declared with it is also read by ReadListFieldsFromJSON.
constexpr int L = 1;   // list field
constexpr int KL = 3;  // key and list field

// The text is the stringised kind argument of KL_FIELD_ENTRY. A word not listed here ends up as
// Extended, whose member is accessed as a double, so a new kind needs its own line or the member
// would be read through the wrong type. Int64, AnsiText and Unsupported never come out of this
// function.
TKLFieldKind KindOf(const char* K)
{
    // Wrapped so that == compares the characters; on two char pointers it would compare addresses.
    const QByteArray k(K);
    if (k == "Text")
        return TKLFieldKind::Text;
    if (k == "Int")
        return TKLFieldKind::Integer;
    if (k == "Bool")
        return TKLFieldKind::Boolean;
    if (k == "Date")
        return TKLFieldKind::DateTime;
    if (k == "Money")
        return TKLFieldKind::Currency;
    return TKLFieldKind::Extended;
}

// A member named after a keyword carries a trailing "_".
const char* FieldName(const char* Member)
{
    // TKLFieldInfo keeps a bare char pointer, so a shortened name needs storage that outlives the
    // call. The static map owns it: a member class_ gives "class", and the pointer stays valid
    // because entries are neither changed nor removed.
    static QMap<QByteArray, QByteArray> Names;
    QByteArray m(Member);
    if (!m.endsWith('_'))
        return Member;
    m.chop(1);
    auto It = Names.find(m);
    if (It == Names.end())
        It = Names.insert(m, m);
    return It->constData();
}

TKLFieldInfo MakeField(const char* Member, const char* Kind, const char* Column, int Flags, void* (*Access)(void*))
{
    // A field with no flags and no column name counts as having no attribute. It is then neither
    // key nor list field, and FieldColumnName falls back to its member name.
    const bool HasAttribute = Flags != 0 || *Column != 0;
    return TKLFieldInfo{FieldName(Member), KindOf(Kind), HasAttribute,
                        DBFieldValueAttribute(Column, (Flags & L) != 0, (Flags & 2) != 0, false), Access, 0};
}

} // namespace

// Yields one initialiser followed by a comma, so a field list expands straight into the braces of
// the Fields member. The lambda captures nothing and therefore converts to the plain function
// pointer in TKLFieldInfo; it relies on the alias TRec being in scope where the list is expanded.
#define KL_FIELD_ENTRY(name, kind, column, flags) \
    MakeField(#name, #kind, column, flags, [](void* R) -> void* { return &static_cast<TRec*>(R)->name; }),

// The description is a function-local static: built on the first call of Info() and then kept, so
// references and pointers to its fields stay valid while the program runs. TRec gives the accessor
// lambdas the struct to cast to.
#define KL_DEFINE_RECORD_INFO(Record, List)                                   \
    const TKLRecordInfo& Record::Info()                                       \
    {                                                                         \
        using TRec = Record;                                                  \
        static const TKLRecordInfo I{#Record, {List(KL_FIELD_ENTRY)}};        \
        return I;                                                             \
    }

// Each line pairs a struct with its field list. A listed name that the struct lacks fails to
// compile, but a struct member left out of the list goes unnoticed: the loops below simply pass it
// by.
KL_DEFINE_RECORD_INFO(TKLClientData, KL_FIELDS_CLIENT)
KL_DEFINE_RECORD_INFO(TKLContactData, KL_FIELDS_CONTACT)
KL_DEFINE_RECORD_INFO(TKLProjectData, KL_FIELDS_PROJECT)
KL_DEFINE_RECORD_INFO(TKLTimestampData, KL_FIELDS_TIMESTAMP)
KL_DEFINE_RECORD_INFO(TKLUserData, KL_FIELDS_USER)
KL_DEFINE_RECORD_INFO(TKLTaskData, KL_FIELDS_TASK)
KL_DEFINE_RECORD_INFO(TKLNoteData, KL_FIELDS_NOTE)
KL_DEFINE_RECORD_INFO(TKLHistoryData, KL_FIELDS_HISTORY)
KL_DEFINE_RECORD_INFO(TKLUserprojectData, KL_FIELDS_USERPROJECT)
KL_DEFINE_RECORD_INFO(TKLInvoiceData, KL_FIELDS_INVOICE)
KL_DEFINE_RECORD_INFO(TKLInvoiceItemData, KL_FIELDS_INVOICEITEM)
KL_DEFINE_RECORD_INFO(TKLProjectItemData, KL_FIELDS_PROJECTITEM)
KL_DEFINE_RECORD_INFO(TKLCatalogitemData, KL_FIELDS_CATALOGITEM)
KL_DEFINE_RECORD_INFO(TKLItemUnitData, KL_FIELDS_ITEMUNIT)
KL_DEFINE_RECORD_INFO(TKLDocumentData, KL_FIELDS_DOCUMENT)
KL_DEFINE_RECORD_INFO(TKLDocumentFolderData, KL_FIELDS_DOCUMENTFOLDER)
KL_DEFINE_RECORD_INFO(TKLDocumentProjectData, KL_FIELDS_DOCUMENTPROJECT)
KL_DEFINE_RECORD_INFO(TKLUsergroupData, KL_FIELDS_USERGROUP)
KL_DEFINE_RECORD_INFO(TKLUserusergroupData, KL_FIELDS_USERUSERGROUP)
KL_DEFINE_RECORD_INFO(TKLUsergroupRightData, KL_FIELDS_USERGROUPRIGHT)
KL_DEFINE_RECORD_INFO(TKLRightData, KL_FIELDS_RIGHT)
KL_DEFINE_RECORD_INFO(TKLWorkgroupData, KL_FIELDS_WORKGROUP)
KL_DEFINE_RECORD_INFO(TKLWorkgroupUserData, KL_FIELDS_WORKGROUPUSER)
KL_DEFINE_RECORD_INFO(TKLTextphraseData, KL_FIELDS_TEXTPHRASE)
KL_DEFINE_RECORD_INFO(TKLTodoCategoryData, KL_FIELDS_TODOCATEGORY)
KL_DEFINE_RECORD_INFO(TKLProjecttypeData, KL_FIELDS_PROJECTTYPE)
KL_DEFINE_RECORD_INFO(TKLClientselectionData, KL_FIELDS_CLIENTSELECTION)
KL_DEFINE_RECORD_INFO(TKLClientCategoryData, KL_FIELDS_CLIENTCATEGORY)
KL_DEFINE_RECORD_INFO(TKLClientClientCategoryData, KL_FIELDS_CLIENTCLIENTCATEGORY)
KL_DEFINE_RECORD_INFO(TKLMessagingData, KL_FIELDS_MESSAGING)
KL_DEFINE_RECORD_INFO(TKLProjectProgressData, KL_FIELDS_PROJECTPROGRESS)
KL_DEFINE_RECORD_INFO(TKLSystemData, KL_FIELDS_SYSTEM)
KL_DEFINE_RECORD_INFO(TKLUserStatusData, KL_FIELDS_USERSTATUS)
KL_DEFINE_RECORD_INFO(TKLLoginTokenData, KL_FIELDS_LOGINTOKEN)

const DBFieldValueAttribute* FindDBFieldAttribute(const TKLFieldInfo& Field)
{
    // The pointer refers into Field and lives as long as the record description does. Null means
    // the field was declared with neither a flag nor a column name.
    return Field.HasAttribute ? &Field.Attribute : nullptr;
}

QString FieldColumnName(const TKLFieldInfo& Field)
{
    // An attribute may carry flags alone, with no column name, so its text is tested too. Such a
    // field uses its member name as the column.
    if (Field.HasAttribute && *Field.Attribute.FDatabaseFieldname)
        return QString::fromLatin1(Field.Attribute.FDatabaseFieldname);
    return QString::fromLatin1(Field.Name);
}

// ------------------------------------------------------------ field values

namespace {

// Fields picked out by name because their kind alone does not tell how to treat them. Bytes
// members hold binary column data as text64 in a QString. The LastRead and LastWrite fields are
// not exchanged with dataset columns.
enum class TSpecial { None, Bytes, LastRead, LastWrite };

TSpecial SpecialOf(const TKLFieldInfo& F)
{
    const char* N = F.Name;
    // These two names must match in case, while the two below match in any case. The name compared
    // is the one from FieldName, without a trailing underscore.
    if (qstrcmp(N, "filecontent") == 0 || qstrcmp(N, "datainfoext") == 0)
        return TSpecial::Bytes;
    if (qstricmp(N, "_lastread") == 0)
        return TSpecial::LastRead;
    if (qstricmp(N, "_lastwrite") == 0)
        return TSpecial::LastWrite;
    return TSpecial::None;
}

bool IsLocalOnly(TSpecial S)
{
    // Such fields may be absent from JSON input and are not written to a dataset.
    return S == TSpecial::LastRead || S == TSpecial::LastWrite;
}

// Marked noreturn so that functions with a result can end in this call without a return statement.
[[noreturn]] void Unsupported(const TKLFieldInfo& F)
{
    throw Exception(Format("RttiSetValue: Type not supported: %d", {F.UnsupportedTypeKind}));
}

// Nothing checks T against the field. It has to follow F.Kind: int, qint64, bool, double for
// DateTime and Extended, Currency, QString for Text, QByteArray for AnsiText. A wrong T is
// undefined behaviour.
template <class T>
T& Ref(const TKLFieldInfo& F, void* R)
{
    return *static_cast<T*>(F.Access(R));
}
// The accessor takes a non-const pointer, hence the const_cast; it computes an address without
// writing, and the result is const again.
template <class T>
const T& CRef(const TKLFieldInfo& F, const void* R)
{
    return *static_cast<const T*>(F.Access(const_cast<void*>(R)));
}

// Tells whether a column wants date access. Date values can also sit in float columns, which the
// dataset routines then handle as plain numbers.
bool IsDateField(const TField* F)
{
    switch (F->DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return true;
    default:
        return false;
    }
}

// General format, up to 15 significant digits, "." as separator.
QString FloatText(double V)
{
    // Also catches negative zero, which would otherwise print as "-0" and make two equal records
    // differ in their JSON text.
    if (V == 0)
        return QStringLiteral("0");
    // Fifteen digits drop the rounding noise of binary fractions: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004". Large values switch to exponent form, such as "1e+15".
    return QString::number(V, 'g', 15);
}

double FloatOf(const TKLFieldInfo& F, const void* R)
{
    switch (F.Kind) {
    case TKLFieldKind::DateTime: case TKLFieldKind::Extended:
        return CRef<double>(F, R);
    case TKLFieldKind::Currency:
        return CRef<Currency>(F, R).ToDouble();
    default:
        return 0;
    }
}

void SetFloat(const TKLFieldInfo& F, void* R, double V)
{
    if (F.Kind == TKLFieldKind::Currency)
        Ref<Currency>(F, R) = Currency::FromDouble(V);
    else
        Ref<double>(F, R) = V;
}

bool IsFloatKind(TKLFieldKind K)
{
    return K == TKLFieldKind::DateTime || K == TKLFieldKind::Currency || K == TKLFieldKind::Extended;
}

// Text to integer: a decimal integer, else 0.
qint64 IntOfText(const QString& S)
{
    bool Ok = false;
    // The whole trimmed text must be an integer: " 12 " gives 12, while "1.5", "true" and an empty
    // text give 0.
    const qint64 V = S.trimmed().toLongLong(&Ok);
    return Ok ? V : 0;
}

double FloatOfText(QString S)
{
    // Accepts either decimal separator, so "1,5" and "1.5" both give 1.5. Thousands separators do
    // not work: "1.234,5" becomes "1.234.5", fails to parse and gives 0.
    S.replace(u',', u'.');
    bool Ok = false;
    const double V = S.trimmed().toDouble(&Ok);
    return Ok ? V : 0;
}

// Milliseconds, so that a time that went through text compares equal.
qint64 TimeKey(TDateTime T)
{
    // A TDateTime counts days, and a day has 86400000 milliseconds, so noon (0.5) gives 43200000.
    // Rounding rather than truncating absorbs the small errors that a conversion to 15 digits
    // leaves behind.
    return qint64(std::llround(T * 86400000.0));
}

void AppendJSONString(QString& Out, const QString& S)
{
    Out += u'"';
    for (QChar C : S) {
        const char16_t U = C.unicode();
        if (U == u'"' || U == u'\\') {
            Out += u'\\';
            Out += C;
        } else if (U < 0x20) {
            Out += QStringLiteral("\\u%1").arg(int(U), 4, 16, QChar(u'0'));
        } else {
            Out += C;
        }
    }
    Out += u'"';
}

// The member's text: a string's value, a number's literal.
QString MemberText(const QJsonValue& V)
{
    if (V.isString())
        return V.toString();
    if (V.isDouble()) {
        const double D = V.toDouble();
        // Below 9e15 a double holds integers exactly, so 42.0 becomes "42", a form IntOfText
        // accepts. A fraction such as 2.5 stays "2.5", which an integer field then reads as 0.
        if (D == std::trunc(D) && std::fabs(D) < 9e15)
            return QString::number(qint64(D));
        return QString::number(D, 'g', 17);
    }
    if (V.isBool())
        return V.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null, arrays and objects have no text, so number fields fed from them become 0.
    return QString();
}

void SetFromMember(const TKLFieldInfo& F, void* R, const QJsonValue& V)
{
    // Tested before the kind, because this text stays in its text64 form in the member and must
    // not be decoded like an ordinary Text field.
    if (SpecialOf(F) == TSpecial::Bytes) {
        Ref<QString>(F, R) = MemberText(V);
        return;
    }
    switch (F.Kind) {
    case TKLFieldKind::Integer:
        Ref<int>(F, R) = int(IntOfText(MemberText(V)));
        break;
    case TKLFieldKind::Int64:
        Ref<qint64>(F, R) = IntOfText(MemberText(V));
        break;
    case TKLFieldKind::Boolean:
        Ref<bool>(F, R) = IntOfText(MemberText(V)) != 0;
        break;
    case TKLFieldKind::DateTime: case TKLFieldKind::Currency: case TKLFieldKind::Extended:
        // A JSON number is taken directly, without the detour through text; a string goes through
        // FloatOfText and may use a comma.
        SetFloat(F, R, V.isDouble() ? V.toDouble() : FloatOfText(MemberText(V)));
        break;
    case TKLFieldKind::Text:
        Ref<QString>(F, R) = Text64ToStr(MemberText(V));
        break;
    case TKLFieldKind::AnsiText:
        Ref<QByteArray>(F, R) = Text64ToAnsi(MemberText(V));
        break;
    case TKLFieldKind::Unsupported:
        Unsupported(F);
    }
}

[[noreturn]] void FieldNotFound(const TKLFieldInfo& F)
{
    throw Exception(QStringLiteral("RttiSetValue(JSON->RTTI): Field not found: \"%1\"").arg(QLatin1String(F.Name)));
}

// Input must be complete: a missing member throws, and by then the fields that come earlier in the
// description have already been overwritten. Names match exactly, and members that the description
// does not know are ignored.
void ReadFields(const QJsonObject& O, const TKLRecordInfo& Info, void* Record, bool ListOnly)
{
    for (const TKLFieldInfo& F : Info.Fields) {
        if (F.Kind == TKLFieldKind::Unsupported)
            Unsupported(F);
        // In list mode the other fields keep their present values, and their absence from the
        // object is no error.
        if (ListOnly && !(F.HasAttribute && F.Attribute.FIsInList))
            continue;
        const auto It = O.constFind(QLatin1String(F.Name));
        if (It == O.constEnd()) {
            if (IsLocalOnly(SpecialOf(F)))
                continue;
            FieldNotFound(F);
        }
        SetFromMember(F, Record, It.value());
    }
}

// The text as ASCII bytes, other characters as "?".
QByteArray AsciiBytes(const QString& Text)
{
    QByteArray B(Text.size(), Qt::Uninitialized);
    char* P = B.data();
    for (QChar C : Text)
        *P++ = C.unicode() < 128 ? char(C.unicode()) : '?';
    return B;
}

} // namespace

// The variant holds the member's own type, with Currency stored as itself and not as a double,
// which SetRecordFieldValue relies on to copy it back unchanged.
QVariant GetRecordFieldValue(const TKLFieldInfo& F, const void* R)
{
    switch (F.Kind) {
    case TKLFieldKind::Integer: return CRef<int>(F, R);
    case TKLFieldKind::Int64: return CRef<qint64>(F, R);
    case TKLFieldKind::Boolean: return CRef<bool>(F, R);
    case TKLFieldKind::DateTime: case TKLFieldKind::Extended: return CRef<double>(F, R);
    case TKLFieldKind::Currency: return QVariant::fromValue(CRef<Currency>(F, R));
    case TKLFieldKind::Text: return CRef<QString>(F, R);
    case TKLFieldKind::AnsiText: return CRef<QByteArray>(F, R);
    case TKLFieldKind::Unsupported: break;
    }
    Unsupported(F);
}

void SetRecordFieldValue(const TKLFieldInfo& F, void* R, const QVariant& V)
{
    switch (F.Kind) {
    case TKLFieldKind::Integer: Ref<int>(F, R) = V.toInt(); return;
    case TKLFieldKind::Int64: Ref<qint64>(F, R) = V.toLongLong(); return;
    case TKLFieldKind::Boolean: Ref<bool>(F, R) = V.toBool(); return;
    case TKLFieldKind::DateTime: case TKLFieldKind::Extended: Ref<double>(F, R) = V.toDouble(); return;
    case TKLFieldKind::Currency:
        // canConvert alone would also be true for types that merely convert to Currency, so the
        // exact type is compared as well. Only a real Currency is copied as it is; other values go
        // through double.
        Ref<Currency>(F, R) = V.canConvert<Currency>() && V.metaType() == QMetaType::fromType<Currency>()
                                  ? V.value<Currency>()
                                  : Currency::FromDouble(V.toDouble());
        return;
    case TKLFieldKind::Text: Ref<QString>(F, R) = V.toString(); return;
    case TKLFieldKind::AnsiText: Ref<QByteArray>(F, R) = V.toByteArray(); return;
    case TKLFieldKind::Unsupported: break;
    }
    Unsupported(F);
}

// Compares the description's name, not the database column, and is case-sensitive. The result
// points into Info; an unknown name gives null.
const TKLFieldInfo* FindRecordField(const TKLRecordInfo& Info, const QString& Name)
{
    for (const TKLFieldInfo& F : Info.Fields)
        if (Name == QLatin1String(F.Name))
            return &F;
    return nullptr;
}

// ------------------------------------------------------------ record routines

int ReadRecordFromDataset(TDataSet* ds, const TKLRecordInfo& Info, void* Record)
{
    // Reads the current row without moving the cursor. A missing dataset is klrFailed, a closed or
    // empty one klrNoRow, and in both cases the record is left untouched.
    if (!ds)
        return klrFailed;
    if (!ds->Active() || ds->IsEmpty())
        return klrNoRow;
    for (const TKLFieldInfo& F : Info.Fields) {
        if (F.Kind == TKLFieldKind::Unsupported)
            Unsupported(F);
        const TSpecial S = SpecialOf(F);
        // Stamped with the time of this read, before any column lookup, so a column of the same
        // name would not be used.
        if (S == TSpecial::LastRead) {
            SetFloat(F, Record, Now());
            continue;
        }
        if (S == TSpecial::LastWrite)
            continue;
        const TField* C = ds->FindField(FieldColumnName(F));
        // A query may select fewer columns than the record has. The field then keeps its old
        // value, so a record that is reused should be cleared first if stale values matter.
        if (!C)
            continue;
        if (S == TSpecial::Bytes) {
            // Binary data is kept as text64, which lets RecordToJSONText write it out without
            // another conversion.
            Ref<QString>(F, Record) = BytesToText64(C->AsBytes());
            continue;
        }
        switch (F.Kind) {
        case TKLFieldKind::Integer:
            Ref<int>(F, Record) = C->IsNull() ? 0 : C->AsInteger();
            break;
        case TKLFieldKind::Int64:
            Ref<qint64>(F, Record) = C->IsNull() ? 0 : C->AsLargeInt();
            break;
        case TKLFieldKind::Boolean:
            // Null reads as false. Tables may store the flag as a number instead of a boolean, in
            // which case a nonzero value is true.
            Ref<bool>(F, Record) = C->IsNull() ? false
                                   : C->DataType() == ftBoolean ? C->AsBoolean() : C->AsInteger() != 0;
            break;
        case TKLFieldKind::DateTime:
            // Null becomes 0, the value that WriteRecordToDataset turns back into null for date
            // columns.
            Ref<double>(F, Record) = C->IsNull() ? 0 : IsDateField(C) ? C->AsDateTime() : C->AsFloat();
            break;
        case TKLFieldKind::Currency:
            Ref<Currency>(F, Record) = C->IsNull() ? Currency() : C->AsCurrency();
            break;
        case TKLFieldKind::Extended:
            Ref<double>(F, Record) = C->IsNull() ? 0 : C->AsFloat();
            break;
        case TKLFieldKind::Text:
            Ref<QString>(F, Record) = C->AsString();
            break;
        case TKLFieldKind::AnsiText:
            Ref<QByteArray>(F, Record) = C->AsBytes();
            break;
        case TKLFieldKind::Unsupported:
            break;
        }
    }
    return klrOk;
}

int WriteRecordToDataset(TDataSet* ds, const TKLRecordInfo& Info, const void* Record)
{
    if (!ds)
        return klrFailed;
    // A dataset already in edit or insert state is used as it is, so a caller can force a new row
    // by calling Append beforehand. Otherwise the current row is edited, or a row is appended when
    // there is none.
    if (ds->State() != dsEdit && ds->State() != dsInsert) {
        if (!ds->Active() || ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
    }
    for (const TKLFieldInfo& F : Info.Fields) {
        if (F.Kind == TKLFieldKind::Unsupported)
            Unsupported(F);
        const TSpecial S = SpecialOf(F);
        // Checked before the column lookup, so these fields stay out of the row even if it has a
        // column for them.
        if (IsLocalOnly(S) || (F.HasAttribute && F.Attribute.FIsReadOnly))
            continue;
        TField* C = ds->FindField(FieldColumnName(F));
        if (!C)
            continue;
        if (S == TSpecial::Bytes) {
            const QByteArray B = Text64ToBytes(CRef<QString>(F, Record));
            if (B.isEmpty())
                C->Clear();
            else
                C->SetAsBytes(B);
            continue;
        }
        switch (F.Kind) {
        case TKLFieldKind::Integer:
            C->SetAsInteger(CRef<int>(F, Record));
            break;
        case TKLFieldKind::Int64:
            C->SetAsLargeInt(CRef<qint64>(F, Record));
            break;
        case TKLFieldKind::Boolean:
            if (C->DataType() == ftBoolean)
                C->SetAsBoolean(CRef<bool>(F, Record));
            else
                C->SetAsInteger(CRef<bool>(F, Record) ? 1 : 0);
            break;
        case TKLFieldKind::DateTime: case TKLFieldKind::Currency: case TKLFieldKind::Extended: {
            const double V = FloatOf(F, Record);
            if (IsDateField(C)) {
                // Zero stands for "no date" in the record. Writing it as a date would store the
                // calendar's day zero instead of null.
                if (V == 0)
                    C->Clear();
                else
                    C->SetAsDateTime(V);
            } else if (F.Kind == TKLFieldKind::Currency) {
                // Written from the Currency itself, not from V, which has passed through a double.
                C->SetAsCurrency(CRef<Currency>(F, Record));
            } else {
                C->SetAsFloat(V);
            }
            break;
        }
        case TKLFieldKind::Text:
            DataSetFieldText(C, CRef<QString>(F, Record));
            break;
        case TKLFieldKind::AnsiText:
            // The bytes are taken as Latin-1, one character per byte, because DataSetFieldText is
            // given a QString.
            DataSetFieldText(C, QString::fromLatin1(CRef<QByteArray>(F, Record)));
            break;
        case TKLFieldKind::Unsupported:
            break;
        }
    }
    // The row is posted once, after the loop. An exception on the way skips this call and leaves
    // the dataset in its edit or insert state.
    ds->Post();
    return klrOk;
}

// Members appear in the order of the description, with fixed number formats, so equal field values
// give identical text. TKLObject::HasChanged depends on that. Booleans are written as 1 and 0, and
// the _lastread and _lastwrite fields are included too.
QString RecordToJSONText(const TKLRecordInfo& Info, const void* Record)
{
    QString Out;
    // A rough guess of 24 characters per field to save reallocations; longer output still grows as
    // needed.
    Out.reserve(int(Info.Fields.size()) * 24);
    Out += u'{';
    bool First = true;
    for (const TKLFieldInfo& F : Info.Fields) {
        if (F.Kind == TKLFieldKind::Unsupported)
            Unsupported(F);
        if (!First)
            Out += u',';
        First = false;
        Out += u'"';
        Out += QLatin1String(F.Name);
        Out += QLatin1String("\":");
        if (SpecialOf(F) == TSpecial::Bytes) {
            // Already text64 in the member, so it is only quoted; StrToText64 would encode it
            // twice.
            AppendJSONString(Out, CRef<QString>(F, Record));
            continue;
        }
        switch (F.Kind) {
        case TKLFieldKind::Integer:
            Out += QString::number(CRef<int>(F, Record));
            break;
        case TKLFieldKind::Int64:
            Out += QString::number(CRef<qint64>(F, Record));
            break;
        case TKLFieldKind::Boolean:
            Out += CRef<bool>(F, Record) ? u'1' : u'0';
            break;
        case TKLFieldKind::DateTime: case TKLFieldKind::Currency: case TKLFieldKind::Extended:
            Out += FloatText(FloatOf(F, Record));
            break;
        case TKLFieldKind::Text:
            AppendJSONString(Out, StrToText64(CRef<QString>(F, Record)));
            break;
        case TKLFieldKind::AnsiText:
            AppendJSONString(Out, AnsiToText64(CRef<QByteArray>(F, Record)));
            break;
        case TKLFieldKind::Unsupported:
            break;
        }
    }
    Out += u'}';
    return Out;
}

int RecordFromJSONText(const QString& Text, const TKLRecordInfo& Info, void* Record)
{
    // Two kinds of failure reach the caller: text that is not a JSON object returns klrFailed with
    // the record untouched, while an object that lacks a field makes ReadFields throw.
    const QJsonDocument Doc = QJsonDocument::fromJson(AsciiBytes(Text));
    if (!Doc.isObject())
        return klrFailed;
    ReadFields(Doc.object(), Info, Record, false);
    return klrOk;
}

// For objects from list results, which need not carry the complete record. The list fields
// themselves are still required, and one that is absent throws.
void ReadListFieldsFromJSON(const QJsonObject& Object, const TKLRecordInfo& Info, void* Record)
{
    ReadFields(Object, Info, Record, true);
}

// Bytes fields get no special case here: their text64 content is encoded once more like any Text
// field, and RecordFromHTTPParameters removes exactly that one layer.
void RecordToHTTPParameters(const TKLRecordInfo& Info, const void* Record, TStringList& Params)
{
    for (const TKLFieldInfo& F : Info.Fields) {
        const QString Name = QLatin1String(F.Name);
        QString Value;
        switch (F.Kind) {
        case TKLFieldKind::Integer:
            Value = QString::number(CRef<int>(F, Record));
            break;
        case TKLFieldKind::Int64:
            Value = QString::number(CRef<qint64>(F, Record));
            break;
        case TKLFieldKind::Boolean:
            Value = CRef<bool>(F, Record) ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case TKLFieldKind::DateTime: case TKLFieldKind::Currency: case TKLFieldKind::Extended:
            // Uses the decimal separator of the current format settings, so 1.5 may go out as
            // "1,5". FloatOfText on the reading side takes a comma as well as a point.
            Value = FloatText(FloatOf(F, Record)).replace(u'.', FormatSettings.DecimalSeparator);
            break;
        case TKLFieldKind::Text:
            Value = StrToText64(CRef<QString>(F, Record));
            break;
        case TKLFieldKind::AnsiText:
            Value = AnsiToText64(CRef<QByteArray>(F, Record));
            break;
        case TKLFieldKind::Unsupported:
            Unsupported(F);
        }
        Params.SetValues(Name, Value);
    }
}

// The counterpart of RecordToHTTPParameters, but tolerant of partial input, unlike the JSON
// reader.
void RecordFromHTTPParameters(const TKLRecordInfo& Info, void* Record, const TStringList& Params)
{
    for (const TKLFieldInfo& F : Info.Fields) {
        const QString Name = QLatin1String(F.Name);
        // Without this test a parameter that was not sent would be treated like an empty one,
        // which resets a number to 0.
        if (Params.IndexOfName(Name) < 0)
            continue;
        const QString V = Params.Values(Name);
        switch (F.Kind) {
        case TKLFieldKind::Integer:
            Ref<int>(F, Record) = int(IntOfText(V));
            break;
        case TKLFieldKind::Int64:
            Ref<qint64>(F, Record) = IntOfText(V);
            break;
        case TKLFieldKind::Boolean:
            // Takes the words written by RecordToHTTPParameters in any case, and numbers too: "1"
            // is true, while "0" or an unknown word such as "yes" is false.
            if (V.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                Ref<bool>(F, Record) = true;
            else if (V.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                Ref<bool>(F, Record) = false;
            else
                Ref<bool>(F, Record) = IntOfText(V) != 0;
            break;
        case TKLFieldKind::DateTime: case TKLFieldKind::Currency: case TKLFieldKind::Extended:
            SetFloat(F, Record, FloatOfText(V));
            break;
        case TKLFieldKind::Text:
            Ref<QString>(F, Record) = Text64ToStr(V);
            break;
        case TKLFieldKind::AnsiText:
            Ref<QByteArray>(F, Record) = Text64ToAnsi(V);
            break;
        case TKLFieldKind::Unsupported:
            Unsupported(F);
        }
    }
}

// Zeroes the described fields, the primary key included. It does not restore the defaults set in
// entity constructors: a cleared TKLObjectTask has priority 0, not 3.
void ClearRecord(const TKLRecordInfo& Info, void* Record)
{
    for (const TKLFieldInfo& F : Info.Fields) {
        switch (F.Kind) {
        case TKLFieldKind::Integer: Ref<int>(F, Record) = 0; break;
        case TKLFieldKind::Int64: Ref<qint64>(F, Record) = 0; break;
        case TKLFieldKind::Boolean: Ref<bool>(F, Record) = false; break;
        case TKLFieldKind::DateTime: case TKLFieldKind::Extended: Ref<double>(F, Record) = 0; break;
        case TKLFieldKind::Currency: Ref<Currency>(F, Record) = Currency(); break;
        case TKLFieldKind::Text: Ref<QString>(F, Record).clear(); break;
        case TKLFieldKind::AnsiText: Ref<QByteArray>(F, Record).clear(); break;
        case TKLFieldKind::Unsupported: Unsupported(F);
        }
    }
}

namespace {
// Returns the first field marked as key, or null. If a description had several, the later ones
// would be ignored.
const TKLFieldInfo* KeyField(const TKLRecordInfo& Info)
{
    for (const TKLFieldInfo& F : Info.Fields)
        if (F.HasAttribute && F.Attribute.FIsPrimaryKey)
            return &F;
    return nullptr;
}
} // namespace

QString GetRecordPrimaryKeyName(const TKLRecordInfo& Info)
{
    const TKLFieldInfo* K = KeyField(Info);
    // This is the member name, as used in JSON and HTTP parameters; the database column may
    // differ, see FieldColumnName.
    return K ? QString::fromLatin1(K->Name) : QString();
}

QString GetRecordPrimaryKeyValue(const TKLRecordInfo& Info, const void* Record)
{
    const TKLFieldInfo* K = KeyField(Info);
    // The key travels as text whatever its kind. A record without a key field gives an empty
    // string.
    return K ? GetRecordFieldValue(*K, Record).toString() : QString();
}

void SetRecordPrimaryKeyValue(const TKLRecordInfo& Info, void* Record, const QString& Value)
{
    // The text is converted to the kind of the key field by SetRecordFieldValue. Without a key
    // field the call does nothing.
    if (const TKLFieldInfo* K = KeyField(Info))
        SetRecordFieldValue(*K, Record, Value);
}

// Finds the field by name in any case. A record with no such field, or one that is not of a float
// kind, gives 0, which reads as "time unknown".
TDateTime GetRecordLastChange(const TKLRecordInfo& Info, const void* Record)
{
    for (const TKLFieldInfo& F : Info.Fields)
        if (qstricmp(F.Name, "lastchange") == 0)
            return IsFloatKind(F.Kind) ? FloatOf(F, Record) : 0;
    return 0;
}

// ------------------------------------------------------------ TKLObject

TKLObject::~TKLObject()
{
    // A list must not keep a pointer to an object that is gone.
    if (FParentList) {
        const auto It = FParentList->find(GetUUID());
        if (It != FParentList->end() && It.value() == this)
            FParentList->erase(It);
    }
}

// Stores the pointers and copies nothing. The methods below dereference them without a check, so
// this must happen before any of them is called, and Fields must be the struct that Info
// describes.
void TKLObject::Bind(const TKLRecordInfo* Info, void* Fields, int Size)
{
    DataTypeInfo = Info;
    DataFields = Fields;
    DataFieldsSize = Size;
}

QString TKLObject::GetUUID() const
{
    return GetRecordPrimaryKeyValue(*DataTypeInfo, DataFields);
}

QString TKLObject::GetPrimaryKey() const
{
    return GetRecordPrimaryKeyName(*DataTypeInfo);
}

void TKLObject::SetUUID(const QString& Value)
{
    SetRecordPrimaryKeyValue(*DataTypeInfo, DataFields, Value);
}

TDateTime TKLObject::LastChange() const
{
    return GetRecordLastChange(*DataTypeInfo, DataFields);
}

QString TKLObject::UUIDCompressed() const
{
    return GUIDToPlainHex(GetUUID());
}

void TKLObject::AttachToParent(TKLObjectList* AParent)
{
    FParentList = AParent;
    if (!AParent)
        return;
    // The key is read once, at this moment. A later SetUUID does not move the entry in the list,
    // so the UUID should be set before attaching.
    const QString Key = GetUUID();
    if (AParent->contains(Key)) {
        // Undone before the throw, so the object does not regard itself as part of a list in which
        // its key belongs to another object. Two objects with empty keys collide in the same way.
        FParentList = nullptr;
        throw Exception(QStringLiteral("Duplicates not allowed"));
    }
    AParent->insert(Key, this);
}

void TKLObject::InitFromJSON(const QString& sJSON)
{
    FromJSONString(sJSON);
    // The baseline is generated from the fields rather than copied from sJSON, so differences in
    // spacing, member order or number format in the input do not count as changes.
    UnmodifiedData = ToJSONString();
}

void TKLObject::Remove()
{
    if (FParentList)
        FParentList->remove(GetUUID());
}

void TKLObject::Clear()
{
    ClearRecord(*DataTypeInfo, DataFields);
}

QString TKLObject::ToJSONString() const
{
    return RecordToJSONText(*DataTypeInfo, DataFields);
}

int TKLObject::FromJSONString(const QString& sJSON)
{
    return RecordFromJSONText(sJSON, *DataTypeInfo, DataFields);
}

// Compares the present JSON text with the one saved by InitFromJSON. Float differences beyond 15
// digits go unseen. WriteToDataset does not renew the baseline, so an object stays changed after
// it has been written.
bool TKLObject::HasChanged() const
{
    return ToJSONString() != UnmodifiedData;
}

int TKLObject::ReadFromDataset(TDataSet* ds, TDateTime lastchange, bool CheckLastChange)
{
    if (CheckLastChange && ds && ds->Active() && !ds->IsEmpty()) {
        const TField* F = ds->FindField(QStringLiteral("lastchange"));
        const TDateTime Row = F && !F->IsNull() ? F->AsDateTime() : 0;
        // Reads the row only if it is newer than lastchange or carries no time. An equal time is
        // refused: for a copy from 10:00:00.000, a row of the same millisecond returns klrFailed,
        // and one of 10:00:00.001 is read.
        if (!(TimeKey(Row) > TimeKey(lastchange) || TimeKey(Row) == 0))
            return klrFailed;
    }
    return ReadRecordFromDataset(ds, *DataTypeInfo, DataFields);
}

int TKLObject::WriteToDataset(TDataSet* ds, TDateTime lastchange, bool CheckLastChange)
{
    if (CheckLastChange && ds && ds->Active() && !ds->IsEmpty()) {
        const TField* F = ds->FindField(QStringLiteral("lastchange"));
        const TDateTime Row = F && !F->IsNull() ? F->AsDateTime() : 0;
        // The mirror of the test in ReadFromDataset: the row must be older than lastchange, unless
        // lastchange is 0, which forces the write. A row without a time counts as 0 and so yields
        // to any later one. With no row to compare, the check is skipped.
        if (!(TimeKey(Row) < TimeKey(lastchange) || TimeKey(lastchange) == 0))
            return klrFailed;
    }
    return WriteRecordToDataset(ds, *DataTypeInfo, DataFields);
}

void TKLObject::ToHTTPParameters(TStringList& slHTTPParams) const
{
    RecordToHTTPParameters(*DataTypeInfo, DataFields, slHTTPParams);
}

std::unique_ptr<TStringList> TKLObject::ToHTTPParameters() const
{
    // The list belongs to the caller.
    auto L = std::make_unique<TStringList>();
    ToHTTPParameters(*L);
    return L;
}

void TKLObject::FromHTTPParameters(const TStringList& slHTTPParams)
{
    RecordFromHTTPParameters(*DataTypeInfo, DataFields, slHTTPParams);
}

// The two static forms serve bare record structs that have no TKLObject around them; ATypeInfo
// must describe the struct behind fields.
void TKLObject::ToHTTPParameters(const TKLRecordInfo& ATypeInfo, const void* fields, TStringList& slHTTPParams)
{
    RecordToHTTPParameters(ATypeInfo, fields, slHTTPParams);
}

void TKLObject::FromHTTPParameters(const TKLRecordInfo& ATypeInfo, void* fields, const TStringList& slHTTPParams)
{
    RecordFromHTTPParameters(ATypeInfo, fields, slHTTPParams);
}

// ------------------------------------------------------------ entities

#define KL_PLAIN_ENTITY(Class) Class::Class() = default;

// These entities set no starting values of their own, unlike the ones defined below.
KL_PLAIN_ENTITY(TKLObjectClient)
KL_PLAIN_ENTITY(TKLObjectTimestamp)
KL_PLAIN_ENTITY(TKLObjectUser)
KL_PLAIN_ENTITY(TKLObjectNote)
KL_PLAIN_ENTITY(TKLObjectHistory)
KL_PLAIN_ENTITY(TKLObjectUserProject)
KL_PLAIN_ENTITY(TKLObjectInvoice)
KL_PLAIN_ENTITY(TKLObjectProjectItem)
KL_PLAIN_ENTITY(TKLObjectDocument)
KL_PLAIN_ENTITY(TKLObjectDocumentfolder)
KL_PLAIN_ENTITY(TKLObjectDocumentProject)
KL_PLAIN_ENTITY(TKLObjectUsergroup)
KL_PLAIN_ENTITY(TKLObjectUserUsergroup)
KL_PLAIN_ENTITY(TKLObjectUsergroupRight)
KL_PLAIN_ENTITY(TKLObjectRight)
KL_PLAIN_ENTITY(TKLObjectWorkgroup)
KL_PLAIN_ENTITY(TKLObjectWorkgroupUser)
KL_PLAIN_ENTITY(TKLObjectTextphrase)
KL_PLAIN_ENTITY(TKLObjectTodoCategory)
KL_PLAIN_ENTITY(TKLObjectProjecttype)
KL_PLAIN_ENTITY(TKLObjectClientSelection)
KL_PLAIN_ENTITY(TKLObjectClientCategory)
KL_PLAIN_ENTITY(TKLObjectClientClientCategory)
KL_PLAIN_ENTITY(TKLObjectMessaging)
KL_PLAIN_ENTITY(TKLObjectProjectProgress)
KL_PLAIN_ENTITY(TKLObjectSystem)
KL_PLAIN_ENTITY(TKLObjectUserStatus)
KL_PLAIN_ENTITY(TKLObjectLogin)

TKLObjectContact::TKLObjectContact()
{
    fields.active = true;
}

TKLObjectProject::TKLObjectProject()
{
    // Starting values for a new project. FromHTTPParameters leaves them in place for parameters
    // that were not sent, whereas Clear sets them to zero or false.
    fields.accountmode = 2;
    fields.teamproject = true;
    fields.billingunit = 60;
    fields.subprojectorder = 0;
    fields.submenu = true;
    fields.state = 0;  // psRunning
}

TKLObjectTask::TKLObjectTask()
{
    fields.priority = 3;  // klpriNormal
}

TKLObjectInvoiceitem::TKLObjectInvoiceitem()
{
    // Today's date without a time of day, evaluated for each new object.
    fields.itemdate = Date();
}

TKLObjectCatalogitem::TKLObjectCatalogitem()
{
    fields.active = true;
    fields.accountable = true;
}

TKLObjectItemunit::TKLObjectItemunit()
{
    fields.active = true;
}

// Links each entity's class name to its table and to a factory, so that objects can be created
// from a name at run time. The vector is built on the first call and the same one is returned from
// then on. A new entity class has to be added here to be found.
const std::vector<TKLEntityClassInfo>& KLEntityClasses()
{
// The name is the stringised class, so renaming a class also changes the text that callers search
// for.
#define KL_CLASS(Class, Table) {#Class, Table, []() -> std::unique_ptr<TKLObject> { return std::make_unique<Class>(); }}
    static const std::vector<TKLEntityClassInfo> Classes = {
        KL_CLASS(TKLObjectClient, "clients"),
        KL_CLASS(TKLObjectContact, "contacts"),
        KL_CLASS(TKLObjectProject, "projects"),
        KL_CLASS(TKLObjectTimestamp, "times"),
        KL_CLASS(TKLObjectUser, "users"),
        KL_CLASS(TKLObjectTask, "todo"),
        KL_CLASS(TKLObjectNote, "notes"),
        KL_CLASS(TKLObjectHistory, "history"),
        KL_CLASS(TKLObjectUserProject, "userprojects"),
        KL_CLASS(TKLObjectInvoice, "invoices"),
        KL_CLASS(TKLObjectInvoiceitem, "invoiceitems"),
        KL_CLASS(TKLObjectProjectItem, "projectitems"),
        KL_CLASS(TKLObjectCatalogitem, "catalogitems"),
        KL_CLASS(TKLObjectItemunit, "itemunits"),
        KL_CLASS(TKLObjectDocument, "documents"),
        KL_CLASS(TKLObjectDocumentfolder, "documentfolders"),
        KL_CLASS(TKLObjectDocumentProject, "documentprojects"),
        KL_CLASS(TKLObjectUsergroup, "usergroups"),
        KL_CLASS(TKLObjectUserUsergroup, "userusergroups"),
        KL_CLASS(TKLObjectUsergroupRight, "usergrouprights"),
        KL_CLASS(TKLObjectRight, "rights"),
        KL_CLASS(TKLObjectWorkgroup, "workgroups"),
        KL_CLASS(TKLObjectWorkgroupUser, "workgroupusers"),
        KL_CLASS(TKLObjectTextphrase, "textphrases"),
        KL_CLASS(TKLObjectTodoCategory, "todocategory"),
        KL_CLASS(TKLObjectProjecttype, "projecttypes"),
        KL_CLASS(TKLObjectClientSelection, "clientselection"),
        KL_CLASS(TKLObjectClientCategory, "clientcategory"),
        KL_CLASS(TKLObjectClientClientCategory, "clientclientcategory"),
        KL_CLASS(TKLObjectMessaging, "messaging"),
        KL_CLASS(TKLObjectProjectProgress, "projectprogress"),
        KL_CLASS(TKLObjectSystem, "system"),
        KL_CLASS(TKLObjectUserStatus, ""),
        KL_CLASS(TKLObjectLogin, ""),
    };
#undef KL_CLASS
    return Classes;
}

// ------------------------------------------------------------ JSON rows

std::vector<TKLRow> JSONArrayToRowList(const QJsonValue& Value)
{
    std::vector<TKLRow> Rows;
    // A value that is not an array gives an empty array here, and so an empty result. Otherwise
    // there is one row per element, and an element that is not an object gives an empty row.
    const QJsonArray A = Value.toArray();
    Rows.reserve(A.size());
    for (const QJsonValue& E : A) {
        TKLRow Row;
        const QJsonObject O = E.toObject();
        for (auto It = O.begin(); It != O.end(); ++It) {
            // Lower case lets callers look up columns without knowing how the sender wrote them.
            const QString Name = It.key().toLower();
            try {
                if (It.value().isDouble())
                    Row.insert(Name, It.value().toDouble());
                else if (It.value().isNull())
                    Row.insert(Name, QVariant());
                else
                    Row.insert(Name, Text64ToStr(MemberText(It.value())));
            } catch (const Exception& Ex) {
                // Caught per member: a text that fails to decode is reported and left out, while
                // the rest of the row is kept.
                ShowPlainMessage(Ex.Message() + QStringLiteral(": ") + Name);
            }
        }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// Fills the given dataset, or a new one when DataSet is null; the caller then has to delete it.
TDataSet* JSONArrayToDataSet(const QJsonValue& Value, TDataSet* DataSet)
{
    TDataSet* DS = DataSet ? DataSet : new TDataSet();
    const QJsonArray A = Value.toArray();
    // With no first element there is nothing to derive fields from, so the dataset is returned as
    // it stands: not opened, and not emptied if it held rows.
    if (A.isEmpty())
        return DS;
    if (DS->Active())
        DS->Close();
    // The fields of the first element; a member that is null there takes
    // its kind from the first row where it has a value. Texts stay whole:
    // memo fields, no length limit.
    const QJsonObject First = A.first().toObject();
    for (auto It = First.begin(); It != First.end(); ++It) {
        bool Number = It.value().isDouble();
        // Starts at 1 because row 0 is First itself. For the values null, null, 3.5 the search
        // stops at R = 2 and the field becomes ftFloat. Rows that lack the member are passed over,
        // and one that is null throughout becomes a text field.
        for (qsizetype R = 1; !Number && It.value().isNull() && R < A.size(); ++R) {
            const QJsonValue V = A.at(R).toObject().value(It.key());
            if (!V.isNull() && !V.isUndefined()) {
                Number = V.isDouble();
                break;
            }
        }
        DS->AddFieldDef(It.key().toLower(), Number ? ftFloat : ftWideMemo);
    }
    DS->Open();
    for (const QJsonValue& E : A) {
        const QJsonObject O = E.toObject();
        DS->Append();
        for (auto It = O.begin(); It != O.end(); ++It) {
            const QString Name = It.key().toLower();
            // A member that cannot be stored is reported and skipped; the row is still posted with
            // its other values.
            try {
                TField* F = DS->FieldByName(Name);
                if (It.value().isNull())
                    F->Clear();
                else if (It.value().isDouble())
                    F->SetAsFloat(It.value().toDouble());
                else
                    F->SetAsString(Text64ToStr(MemberText(It.value())));
            } catch (const Exception& Ex) {
                ShowErrorDialog(Ex.Message() + QStringLiteral(": ") + Name, QString());
            }
        }
        DS->Post();
    }
    // Appending leaves the cursor on the last row, so it is moved back for callers that read from
    // the start.
    DS->First();
    return DS;
}

} // namespace kl
