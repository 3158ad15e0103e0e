/*
 * Converts field values of many variant types into one stored form per field type, and keeps the
 * rows of a dataset in compact memory. ToStorage asks KindOf for the form, then hands the value to
 * a converter for integers, floats, money, dates or text; one that does not fit ends in an
 * EConvertError naming the field. TRowStore packs stored values into fixed-size cells: numbers sit
 * in the cell itself, texts go as UTF-8 into a shared buffer, and other variants into a side list.
 * Its memory comes from TByteBuffer, which passes released blocks to a cache belonging to the
 * current thread and takes them from there again. AddRow must come before the Put calls, since
 * these write to the last row.
 */
#include "ado/DBValues.h"

#include "rtl/Variants.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>
#include <utility>
#include <vector>

namespace kl::dbvalues {

// A type without a case of its own is kept as text, so a new numeric or binary type needs a case
// here, or ToStorage will turn its values into strings.
TValueKind KindOf(TFieldType Type)
{
    switch (Type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        return TValueKind::Int;
    case ftLargeint:
        return TValueKind::Int64;
    case ftBoolean:
        return TValueKind::Bool;
    case ftFloat:
        return TValueKind::Float;
    case ftCurrency: case ftBCD: case ftFMTBcd:
        return TValueKind::Money;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return TValueKind::Date;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
    case ftOraBlob: case ftParadoxOle: case ftDBaseOle:
        return TValueKind::Blob;
    default:
        return TValueKind::Text;
    }
}

namespace {

// Days from 1899-12-30 to the given day of the proleptic Gregorian calendar.
qint64 DaysFromCivil(int y, int m, int d)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year and lets one month formula serve leap and common years.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Division truncates toward zero, so negative years are
    // shifted by 399 first to round down, which keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Days before the month, counted from March: March gives 2 / 5 = 0, April 155 / 5 = 31, May
    // 308 / 5 = 61.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
    // is 0, and adding 25569, the days from 1899-12-30 to 1970-01-01, gives the TDateTime day.
    return era * 146097 + doe - 719468 + 25569;   // 719468: 0000-03-01 .. 1970-01-01
}

// The month is checked before it indexes the table. Year 0 is refused, so the text 0000-00-00
// fails here and is not turned into some day before year 1.
bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    // 1900 is divisible by 100 but not by 400 and has no 29 February; 2000 has one.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Delphi's encoding: before 1899-12-30 the fraction counts forward from a negative day.
TDateTime Combine(qint64 Days, qint64 MSecOfDay)
{
    // 06:00 is a fraction of 0.25. On day 2 that gives 2.25, on day -1 it gives -1.25, which means
    // 06:00 on 1899-12-29 and not 18:00 of the day before.
    const double frac = double(MSecOfDay) / MSecsPerDay;
    return Days >= 0 ? double(Days) + frac : double(Days) - frac;
}

// The code of the character at I of a UTF-16 or a UTF-8 text.
inline char16_t CodeAt(QStringView S, qsizetype I) { return S[I].unicode(); }
// The cast through uchar keeps bytes from 0x80 up from turning negative where char is signed. The
// syntax read here is pure ASCII, so single bytes of a longer UTF-8 sequence simply match nothing.
inline char16_t CodeAt(QByteArrayView S, qsizetype I) { return char16_t(uchar(S[I])); }

// An ASCII digit's value, else -1.
inline int Digit(char16_t C)
{
    return C >= u'0' && C <= u'9' ? int(C - u'0') : -1;
}

// A forward-only cursor over either text encoding. A failed read may already have consumed
// characters and does not go back, so callers give up on the whole text after a failure.
template <class View>
class TReader {
public:
    explicit TReader(View S) : FS(S) {}
    bool AtEnd() const { return FPos >= FS.size(); }
    // The 0 returned at the end is neither a digit nor a separator, so Skip, Digits and Fraction
    // stop there without an end check of their own.
    char16_t Peek() const { return AtEnd() ? 0 : CodeAt(FS, FPos); }
    bool Skip(char16_t C)
    {
        if (Peek() != C)
            return false;
        ++FPos;
        return true;
    }
    // Exactly Count digits.
    bool Digits(int Count, int& Value)
    {
        Value = 0;
        for (int i = 0; i < Count; ++i) {
            const int d = Digit(Peek());
            if (d < 0)
                return false;
            Value = Value * 10 + d;
            ++FPos;
        }
        return true;
    }
    // One or more digits, the first three of which count as milliseconds.
    bool Fraction(int& MSec)
    {
        MSec = 0;
        int n = 0;
        // Digits after the third are consumed but cut off, not rounded: "1239" gives 123.
        for (int d = Digit(Peek()); d >= 0; d = Digit(Peek())) {
            if (n < 3)
                MSec = MSec * 10 + d;
            ++n;
            ++FPos;
        }
        // Missing places are filled up, so that ".5" means 500 ms and not 5.
        for (int i = n; i < 3; ++i)
            MSec *= 10;
        return n > 0;
    }

private:
    View FS;
    qsizetype FPos = 0;
};

// Reads hh:nn with optional seconds and, only after seconds, an optional fraction. It does not
// demand the end of the text; the caller checks for that.
template <class View>
bool ReadTime(TReader<View>& R, qint64& MSecOfDay)
{
    int h = 0, n = 0, s = 0, ms = 0;
    if (!R.Digits(2, h) || !R.Skip(u':') || !R.Digits(2, n))
        return false;
    if (R.Skip(u':')) {
        if (!R.Digits(2, s))
            return false;
        if (R.Skip(u'.') && !R.Fraction(ms))
            return false;
    }
    if (h > 23 || n > 59 || s > 59)
        return false;
    // 12:30:05.25 becomes 750 minutes, then 45005 seconds, then 45005250 ms.
    MSecOfDay = ((qint64(h) * 60 + n) * 60 + s) * 1000 + ms;
    return true;
}

// Value is written only on success, so a caller's variable keeps its content when the text is
// refused.
template <class View>
bool ParseDateTimeText(View S, TDateTime& Value)
{
    TReader<View> r(S);
    int y = 0, m = 0, d = 0;
    qint64 msec = 0;
    // A colon at index 2 settles the choice, since a date has a digit of its year there. A time
    // alone is placed on day 0, so "06:00" gives 0.25.
    if (S.size() >= 3 && CodeAt(S, 2) == u':') {   // a time alone
        if (!ReadTime(r, msec) || !r.AtEnd())
            return false;
        Value = Combine(0, msec);
        return true;
    }
    if (!r.Digits(4, y) || !r.Skip(u'-') || !r.Digits(2, m) || !r.Skip(u'-') || !r.Digits(2, d))
        return false;
    if (!ValidDate(y, m, d))
        return false;
    if (!r.AtEnd()) {
        if (!r.Skip(u' ') && !r.Skip(u'T'))
            return false;
        if (!ReadTime(r, msec))
            return false;
        // A trailing Z is accepted but shifts nothing: the clock time is taken as written. An
        // offset such as "+02:00" is left over and makes the text fail.
        r.Skip(u'Z');
        if (!r.AtEnd())
            return false;
    }
    Value = Combine(DaysFromCivil(y, m, d), msec);
    return true;
}

// Being noreturn, it may stand as the last statement of a converter that has to return a value.
[[noreturn]] void ConvertError(const QVariant& V, const QString& FieldName, const char* Kind)
{
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert (%2) für das Feld '%3'")
                            .arg(VarToStr(V), QString::fromLatin1(Kind), FieldName));
}

// Strings are left out on purpose of the numeric test, although QVariant could convert them:
// NumberOf then refuses them, and each converter parses text by its own rules.
bool IsNumericType(int Id)
{
    switch (Id) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int Id) { return Id == QMetaType::Double || Id == QMetaType::Float; }

// A custom type gets its id at run time, so it cannot be a case label; the converters compare
// against this constant before they look at the built-in types.
const int CurrencyTypeId = qMetaTypeId<Currency>();

// Numbers of every kind as double (Booleans 1/0, Currency exactly as far as a double goes).
bool NumberOf(const QVariant& V, double& D)
{
    const int id = V.metaType().id();
    if (id == CurrencyTypeId) {
        D = V.value<Currency>().ToDouble();
        return true;
    }
    if (!IsNumericType(id))
        return false;
    D = V.toDouble();
    return true;
}

// Min and Max are inclusive. Fractional sources are rounded, while text must be a whole number:
// 2.5 as a double gives 2 and 3.5 gives 4, but the text "2.5" is refused.
qint64 IntegerOf(const QVariant& V, const QString& FieldName, qint64 Min, qint64 Max)
{
    const int id = V.metaType().id();
    qint64 r = 0;
    if (id == CurrencyTypeId || IsFloatType(id)) {
        double d = 0;
        NumberOf(V, d);
        d = std::nearbyint(d);   // Delphi's Round: halves to even
        // Written as a negated condition so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(d >= double(Min) && d <= double(Max)))
            ConvertError(V, FieldName, "Integer");
        return qint64(d);
    }
    if (IsNumericType(id)) {
        // Must come before toLongLong, where an unsigned value above the signed range would turn
        // negative and could pass the range check below.
        if (id == QMetaType::ULongLong && V.toULongLong() > quint64(Max))
            ConvertError(V, FieldName, "Integer");
        r = V.toLongLong();
    } else if (id == QMetaType::QString) {
        bool ok = false;
        r = V.toString().trimmed().toLongLong(&ok);
        if (!ok)
            ConvertError(V, FieldName, "Integer");
    } else {
        ConvertError(V, FieldName, "Integer");
    }
    if (r < Min || r > Max)
        ConvertError(V, FieldName, "Integer");
    return r;
}

// Text goes to TryStrToFloat first and to Qt's conversion with a decimal point second, so where
// both would accept a text the first reading counts.
double FloatOf(const QVariant& V, const QString& FieldName)
{
    double d = 0;
    if (NumberOf(V, d))
        return d;
    if (V.metaType().id() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        if (TryStrToFloat(s, d))
            return d;
        bool ok = false;
        d = s.toDouble(&ok);   // "1.5" as a database writes it
        if (ok)
            return d;
    }
    ConvertError(V, FieldName, "Float");
}

Currency MoneyOf(const QVariant& V, const QString& FieldName)
{
    const int id = V.metaType().id();
    if (id == CurrencyTypeId)
        return V.value<Currency>();
    // An ERangeError raised in the conversion is turned into the EConvertError that ToStorage
    // promises, with the field's name in it.
    try {
        if (IsFloatType(id))
            return Currency::FromDouble(V.toDouble());
        // Whole numbers are scaled as integers, without a detour through double, which holds only
        // about 15 to 17 significant digits.
        if (IsNumericType(id))
            return Currency::FromRaw(V.toLongLong() * Currency::Scale);
    } catch (const ERangeError&) {
        ConvertError(V, FieldName, "Currency");
    }
    if (id == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        Currency c;
        // The form with a decimal point is tried first; TryStrToCurr sees only texts that
        // ParseDecimal refuses, such as those with a comma.
        if (ParseDecimal(s, c) || TryStrToCurr(s, c))
            return c;
    }
    ConvertError(V, FieldName, "Currency");
}

TDateTime DateOf(const QVariant& V, const QString& FieldName)
{
    switch (V.metaType().id()) {
    case QMetaType::QDateTime: {
        // A local time is taken by its wall-clock parts (no detour through
        // the time zone); another spec is converted to local time first.
        QDateTime dt = V.toDateTime();
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        return Combine(DaysFromCivil(d.year(), d.month(), d.day()), t.msecsSinceStartOfDay());
    }
    case QMetaType::QDate: {
        const QDate d = V.toDate();
        return Combine(DaysFromCivil(d.year(), d.month(), d.day()), 0);
    }
    case QMetaType::QTime:
        return Combine(0, V.toTime().msecsSinceStartOfDay());
    case QMetaType::QString: {
        const QString s = V.toString().trimmed();
        TDateTime r = 0;
        // The database form comes first, and TryStrToDateTime gets only what that strict reader
        // refuses.
        if (ParseSqlDateTime(s, r) || TryStrToDateTime(s, r))
            return r;
        ConvertError(V, FieldName, "DateTime");
    }
    default: {
        // A number is taken as a day count already in TDateTime form: 25569.5 is noon on
        // 1970-01-01.
        double d = 0;
        if (NumberOf(V, d))
            return d;
        ConvertError(V, FieldName, "DateTime");
    }
    }
}

QString TextOf(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::QString:
        return V.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(V.toByteArray());
    case QMetaType::QUuid:
        return V.toUuid().toString(QUuid::WithBraces).toUpper();
    // The small character types hold numbers here, so 65 becomes "65" and not "A".
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return QString::number(V.toInt());
    default:
        return VarToStr(V);
    }
}

} // namespace

// The order of the tests matters. NULLs and invalid dates are sorted out before the kind is looked
// at, so they become NULL in text fields too. Text and blob fields return before the blank test,
// because an empty string is a value for them, while in the other kinds a blank string means NULL.
QVariant ToStorage(TFieldType Type, const QVariant& V, const QString& FieldName)
{
    if (IsNullValue(V))
        return {};
    // An invalid date (MySQL's 0000-00-00) is no value. A local time that a
    // change to summer time skips is invalid to Qt but keeps its parts.
    switch (V.metaType().id()) {
    case QMetaType::QDateTime:
        if (!V.toDateTime().date().isValid())
            return {};
        break;
    case QMetaType::QDate:
        if (!V.toDate().isValid())
            return {};
        break;
    case QMetaType::QTime:
        if (!V.toTime().isValid())
            return {};
        break;
    default:
        break;
    }
    const TValueKind kind = KindOf(Type);
    if (kind == TValueKind::Text)
        return V.metaType().id() == QMetaType::QString ? V : QVariant(TextOf(V));
    if (kind == TValueKind::Blob)
        return V.metaType().id() == QMetaType::QByteArray ? V
             : V.metaType().id() == QMetaType::QString    ? QVariant(V.toString().toUtf8())
                                                           : QVariant(TextOf(V).toUtf8());
    if (V.metaType().id() == QMetaType::QString && V.toString().trimmed().isEmpty())
        return {};
    switch (kind) {
    case TValueKind::Int:
        // A value already in the stored type is passed on as it is; the same shortcut opens the
        // Int64, Bool and Float cases.
        if (V.metaType().id() == QMetaType::Int)
            return V;
        return int(IntegerOf(V, FieldName, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case TValueKind::Int64:
        if (V.metaType().id() == QMetaType::LongLong)
            return V;
        return qlonglong(IntegerOf(V, FieldName, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max()));
    case TValueKind::Bool: {
        const int id = V.metaType().id();
        if (id == QMetaType::Bool)
            return V;
        // Any number other than 0 counts as True; only text goes through TryStrToBool.
        double d = 0;
        if (NumberOf(V, d))
            return d != 0;
        if (id == QMetaType::QString) {
            bool b = false;
            if (TryStrToBool(V.toString().trimmed(), b))
                return b;
        }
        ConvertError(V, FieldName, "Boolean");
    }
    case TValueKind::Float:
        if (V.metaType().id() == QMetaType::Double)
            return V;
        return FloatOf(V, FieldName);
    case TValueKind::Money:
        return QVariant::fromValue(MoneyOf(V, FieldName));
    case TValueKind::Date:
        return DateOf(V, FieldName);
    default:
        return V;
    }
}

// Two NULLs are the same here, unlike in SQL, and a NULL never equals a value. Values of different
// types are compared as doubles if both are numbers, so int 1 equals double 1.0; otherwise their
// texts decide, so a QUuid equals its upper-case text in braces.
bool SameValue(const QVariant& A, const QVariant& B)
{
    const bool na = IsNullValue(A), nb = IsNullValue(B);
    if (na || nb)
        return na && nb;
    if (A.metaType() == B.metaType())
        return A == B;
    double da = 0, db = 0;
    if (NumberOf(A, da) && NumberOf(B, db))
        return da == db;
    return TextOf(A) == TextOf(B);
}

bool ParseSqlDateTime(QStringView S, TDateTime& Value)
{
    return ParseDateTimeText(S, Value);
}

bool ParseSqlDateTime(QByteArrayView Utf8, TDateTime& Value)
{
    // The form the databases write most, "yyyy-mm-dd hh:nn:ss", at once;
    // the same checks and the same value as the reader below.
    if (Utf8.size() == 19) {
        const char* p = Utf8.data();
        // Reads two digits, or gives -1. The subtraction is unsigned, so a character below '0'
        // wraps to a huge number and one comparison covers both ends.
        auto Two = [p](int i) {
            const unsigned a = unsigned(uchar(p[i])) - '0', b = unsigned(uchar(p[i + 1])) - '0';
            return a <= 9 && b <= 9 ? int(a * 10 + b) : -1;
        };
        const int c = Two(0), y = Two(2), m = Two(5), d = Two(8), h = Two(11), n = Two(14), s = Two(17);
        // Only a text with this exact layout is decided here. Others of 19 bytes, such as
        // "12:30:05.1234567890", fall through to the general reader.
        if (p[4] == '-' && p[7] == '-' && (p[10] == ' ' || p[10] == 'T') && p[13] == ':' && p[16] == ':'
            && c >= 0 && y >= 0 && m >= 0 && d >= 0 && h >= 0 && n >= 0 && s >= 0) {
            // Layout and digits are right at this point, so a value out of range is final: the
            // general reader would refuse it as well. The year is put together from two halves, 20
            // * 100 + 24 for 2024.
            if (!ValidDate(c * 100 + y, m, d) || h > 23 || n > 59 || s > 59)
                return false;
            Value = Combine(DaysFromCivil(c * 100 + y, m, d), ((qint64(h) * 60 + n) * 60 + s) * 1000);
            return true;
        }
    }
    return ParseDateTimeText(Utf8, Value);
}

QString FormatSqlDateTime(TDateTime Value)
{
    int y, m, d, h, n, s, ms;
    DecodeDateTime(Value, y, m, d, h, n, s, ms);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
}

// Works on integers throughout, so no binary fraction gets in: "-12.3456" gives whole 12 and frac
// 3456, which become raw -123456. Value is untouched on failure.
bool ParseDecimal(QStringView S, Currency& Value)
{
    qsizetype i = 0;
    bool neg = false;
    if (i < S.size() && (S[i] == u'-' || S[i] == u'+'))
        neg = S[i++] == u'-';
    qint64 whole = 0;
    int digits = 0;
    const qint64 limit = std::numeric_limits<qint64>::max() / Currency::Scale;
    for (; i < S.size() && S[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + S[i].digitValue();
        // Tested after each digit, so whole is at most limit before the next multiplication by
        // ten, which therefore cannot overflow.
        if (whole > limit)
            return false;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    if (i < S.size() && S[i] == u'.') {
        ++i;
        // Only the fifth decimal rounds; later ones are checked to be digits and otherwise
        // ignored. "1.99995" gives frac 9999 + 1 = 10000, which added to the scaled 1 makes
        // 2.0000.
        for (; i < S.size() && S[i].isDigit(); ++i, ++fracDigits) {
            if (fracDigits < 4)
                frac = frac * 10 + S[i].digitValue();
            else if (fracDigits == 4 && S[i].digitValue() >= 5)
                ++frac;   // half away from zero; the scale may carry into the whole part
        }
        // Brings short fractions to four places: "1.5" has frac 5 and needs 5000.
        for (int k = std::min(fracDigits, 4); k < 4; ++k)
            frac *= 10;
    }
    // The whole text must be used up and hold at least one digit: "5." and ".5" pass, while "",
    // "-", "." and "1e3" fail. Blanks are not skipped, so callers trim first.
    if (i != S.size() || digits + fracDigits == 0)
        return false;
    const qint64 raw = whole * Currency::Scale + frac;
    Value = Currency::FromRaw(neg ? -raw : raw);
    return true;
}

QString FormatDecimal(Currency Value)
{
    const qint64 raw = Value.Raw();
    // Negating as unsigned gives the right magnitude even for the smallest qint64, whose positive
    // counterpart does not fit a qint64. The sign is printed apart, since a raw value of -5 has a
    // whole part of 0 and must still read "-0.0005".
    const quint64 a = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    return QString::asprintf("%s%llu.%04llu", raw < 0 ? "-" : "", a / Currency::Scale, a % Currency::Scale);
}

// ----------------------------------------------------------- TByteBuffer

namespace {

// Blocks from this size on are mapped on their own and grow by mremap (no
// copy); the kernel may back them with huge pages, which saves most of the
// page faults of filling them (each one is costly in a virtual machine).
constexpr size_t MappedBlock = size_t(2) << 20;

// The capacity alone tells how a block was obtained, so the figure passed must be the one it was
// allocated with. Grow keeps to the same limit when it chooses between realloc and mmap.
void FreeBlock(char* Data, size_t Capacity)
{
    if (Capacity >= MappedBlock)
        munmap(Data, Capacity);
    else
        std::free(Data);
}

// The blocks of the last datasets this thread closed, for the next ones to
// fill: a list read again and again then takes memory that is already
// there, instead of new pages the kernel must fault in and zero, and grows
// no buffer from small. Bounded, so that a large read gives its memory back.
class TBlockCache {
public:
    ~TBlockCache()
    {
        for (const auto& [Data, Capacity] : FBlocks)
            FreeBlock(Data, Capacity);
    }
    // True means the cache now owns the block; on false it stays with the caller, who has to free
    // it. The limits are 8 MiB a block, 16 MiB together and 8 blocks, so two of the largest fill
    // the cache.
    bool Keep(char* Data, size_t Capacity)
    {
        if (Capacity > MaxBlock || FBytes + Capacity > MaxBytes || FBlocks.size() >= MaxBlocks)
            return false;
        FBlocks.push_back({Data, Capacity});
        FBytes += Capacity;
        return true;
    }
    // The largest kept block, when there is one.
    bool Take(char*& Data, size_t& Capacity)
    {
        // The block goes over to the caller with its old bytes still in it, and it may be smaller
        // than the caller needs; Grow enlarges it then.
        if (FBlocks.empty())
            return false;
        const auto It = std::max_element(FBlocks.begin(), FBlocks.end(),
                                         [](const auto& A, const auto& B) { return A.second < B.second; });
        Data = It->first;
        Capacity = It->second;
        FBytes -= Capacity;
        FBlocks.erase(It);
        return true;
    }

private:
    static constexpr size_t MaxBlock = size_t(8) << 20;
    static constexpr size_t MaxBytes = size_t(16) << 20;
    static constexpr size_t MaxBlocks = 8;
    std::vector<std::pair<char*, size_t>> FBlocks;
    size_t FBytes = 0;
};

// Usable at any time: buffers freed while the thread ends (after its cache
// was) free their blocks themselves.
thread_local bool BlockCacheGone = false;

// The destructor body runs before the member Cache is destroyed, so the flag is already set when
// the blocks are freed.
struct TBlockCacheOwner {
    TBlockCache Cache;
    ~TBlockCacheOwner() { BlockCacheGone = true; }
};

// Gives null once this thread's cache is gone. The flag is a plain bool without a destructor, so
// it can still be read while other thread-local objects are being destroyed.
TBlockCache* BlockCache()
{
    if (BlockCacheGone)
        return nullptr;
    thread_local TBlockCacheOwner Owner;
    return &Owner.Cache;
}

} // namespace

TByteBuffer::~TByteBuffer()
{
    Clear();
}

// Leaves the buffer as if newly constructed, ready for Grow. The block goes to the cache of the
// thread that calls this, which need not be the one that filled it.
void TByteBuffer::Clear()
{
    TBlockCache* Cache = FData ? BlockCache() : nullptr;
    if (FData && !(Cache && Cache->Keep(FData, FCapacity)))
        FreeBlock(FData, FCapacity);
    FData = nullptr;
    FSize = FCapacity = 0;
}

// The bytes returned are not initialised and may hold data of an earlier owner. Growing can move
// the block, so pointers from Data or an earlier Grow do not outlive the next call. If an
// allocation fails, the fields still describe the old block and its content.
char* TByteBuffer::Grow(size_t Bytes)
{
    if (!FData) {
        TBlockCache* Cache = BlockCache();
        if (!Cache || !Cache->Take(FData, FCapacity))
            FCapacity = 0;
    }
    if (FSize + Bytes > FCapacity) {
        // Doubling keeps the number of moves small when many short pieces are appended. A first
        // request for 10000 bytes goes from 4096 over 8192 to 16384.
        size_t capacity = std::max<size_t>(FCapacity * 2, 4096);
        while (capacity < FSize + Bytes)
            capacity *= 2;
        void* p;
        if (capacity < MappedBlock) {
            p = std::realloc(FData, capacity);
            if (!p)
                throw std::bad_alloc();
        } else if (FCapacity >= MappedBlock) {
            // The kernel moves the pages rather than the bytes, possibly to another address.
            p = mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
        } else {
            // The step from a heap block, or from none, to a mapped one: the only path that copies
            // the content by hand, after which the old block goes back to free.
            p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            madvise(p, capacity, MADV_HUGEPAGE);   // before its pages are touched; a hint only
            if (FSize > 0)
                std::memcpy(p, FData, FSize);
            std::free(FData);
        }
        FData = static_cast<char*>(p);
        FCapacity = capacity;
    }
    char* r = FData + FSize;
    FSize += Bytes;
    return r;
}

// ------------------------------------------------------------- TRowStore

void TRowStore::Reset(int Width)
{
    // Clearing the buffers hands their blocks to the cache, so the next fill on this thread can
    // start with memory of that size. Cells of the old rows must not be used afterwards.
    FWidth = Width;
    FCount = 0;
    FCells.Clear();
    FText.Clear();
    FOther.clear();
}

// Stores the bytes and returns a cell pointing at them, without placing it in a row. Data must not
// point into FText itself, since Grow may move that buffer before the copy.
TRowStore::TCell TRowStore::Text(const char* Data, size_t Size)
{
    TCell c{};
    c.Tag = TTag::Text;
    c.Length = quint32(Size);
    // Taken before Grow, which advances the size. An offset, unlike a pointer, stays right when
    // the buffer moves.
    c.Ref = FText.Size();
    if (Size > 0)
        std::memcpy(FText.Grow(Size), Data, Size);
    return c;
}

// Builds a new QVariant on each call, and for a text decodes its UTF-8 again. Number, Money and
// Utf8 avoid that cost in loops over many rows.
QVariant TRowStore::Value(size_t Row, int Col) const
{
    const TCell& c = RowCells(Row)[Col];
    switch (c.Tag) {
    case TTag::Null: return QVariant();
    case TTag::Int: return int(c.I);
    case TTag::Int64: return qlonglong(c.I);
    case TTag::Double: return c.D;
    case TTag::Bool: return c.I != 0;
    case TTag::Money: return QVariant::fromValue(Currency::FromRaw(c.I));
    case TTag::Text:
        if (c.Length == 0)
            return QString(QLatin1String(""));
        return QString::fromUtf8(FText.Data() + c.Ref, qsizetype(c.Length));
    case TTag::Other: return FOther[size_t(c.Ref)];
    }
    return QVariant();
}

// The zeroed cell is already a NULL, so a null value returns it unchanged. Types without a tag of
// their own, byte arrays among them, go whole into FOther, and the cell keeps their index.
TRowStore::TCell TRowStore::Encode(const QVariant& V)
{
    TCell c{};
    if (IsNullValue(V))
        return c;
    switch (V.metaType().id()) {
    case QMetaType::Int:
        c.Tag = TTag::Int;
        c.I = V.toInt();
        return c;
    case QMetaType::LongLong:
        c.Tag = TTag::Int64;
        c.I = V.toLongLong();
        return c;
    case QMetaType::Double:
        c.Tag = TTag::Double;
        c.D = V.toDouble();
        return c;
    case QMetaType::Bool:
        c.Tag = TTag::Bool;
        c.I = V.toBool() ? 1 : 0;
        return c;
    case QMetaType::QString: {
        const QByteArray u = V.toString().toUtf8();
        return Text(u.constData(), size_t(u.size()));
    }
    default:
        if (V.metaType().id() == qMetaTypeId<Currency>()) {
            c.Tag = TTag::Money;
            c.I = V.value<Currency>().Raw();
            return c;
        }
        c.Tag = TTag::Other;
        c.Ref = FOther.size();
        FOther.push_back(V);
        return c;
    }
}

// Overwriting replaces only the cell. The former text or variant stays in FText or FOther until
// Reset, so repeated edits make these grow.
void TRowStore::SetValue(size_t Row, int Col, const QVariant& V)
{
    const TCell c = Encode(V);
    RowCells(Row)[Col] = c;
}

QVariantList TRowStore::RowValues(size_t Row) const
{
    QVariantList r;
    r.reserve(FWidth);
    for (int i = 0; i < FWidth; ++i)
        r.append(Value(Row, i));
    return r;
}

// Values beyond the end of a short list are read as invalid variants, so the remaining cells
// become NULL; surplus values are ignored.
void TRowStore::SetRow(size_t Row, const QVariantList& Values)
{
    for (int i = 0; i < FWidth; ++i)
        SetValue(Row, i, Values.value(i));
}

// At may run from 0 to the current row count, where the latter appends. AddRow comes first because
// it makes the room and may move the block, so cell addresses are taken only after it.
void TRowStore::InsertRow(size_t At, const QVariantList& Values)
{
    AddRow();
    const size_t rowBytes = size_t(FWidth) * sizeof(TCell);
    if (rowBytes == 0)
        return;
    // FCount already includes the new row. Inserting at 2 among 5 rows makes it 6 and moves 6 - 1
    // - 2 = 3 rows, 2 to 4, one place on. Cells can be moved as plain bytes because they hold
    // offsets, not pointers.
    std::memmove(RowCells(At + 1), RowCells(At), (FCount - 1 - At) * rowBytes);
    std::memset(static_cast<void*>(RowCells(At)), 0, rowBytes);
    SetRow(At, Values);
}

// Row must exist. Erasing row 1 of 5 moves 5 - 1 - 1 = 3 rows down and cuts off the last; the
// buffer keeps its capacity, and the texts of the erased row remain in FText.
void TRowStore::EraseRow(size_t Row)
{
    const size_t rowBytes = size_t(FWidth) * sizeof(TCell);
    if (rowBytes > 0) {
        std::memmove(RowCells(Row), RowCells(Row + 1), (FCount - 1 - Row) * rowBytes);
        FCells.Shrink(rowBytes);
    }
    --FCount;
}

void TRowStore::AddRow()
{
    // The zeroing makes the new cells NULL and is needed even for fresh rows, as a block from the
    // cache still holds old data. With a width of 0 only the count goes up.
    const size_t rowBytes = size_t(FWidth) * sizeof(TCell);
    if (rowBytes > 0)
        std::memset(FCells.Grow(rowBytes), 0, rowBytes);
    ++FCount;
}

void TRowStore::PutInt(int Col, qint64 V)
{
    TCell& c = LastRow(Col);
    // The tag follows the value, not the column: 3000000000 exceeds the int range and reads back
    // as a qlonglong, while 5 in the same column reads back as an int.
    c.Tag = V >= std::numeric_limits<int>::min() && V <= std::numeric_limits<int>::max() ? TTag::Int : TTag::Int64;
    c.I = V;
}

void TRowStore::PutInt64(int Col, qint64 V)
{
    TCell& c = LastRow(Col);
    c.Tag = TTag::Int64;
    c.I = V;
}

void TRowStore::PutDouble(int Col, double V)
{
    TCell& c = LastRow(Col);
    c.Tag = TTag::Double;
    c.D = V;
}

void TRowStore::PutBool(int Col, bool V)
{
    TCell& c = LastRow(Col);
    c.Tag = TTag::Bool;
    c.I = V ? 1 : 0;
}

// A size of 0 stores an empty text, not a NULL. For a NULL, leave the cell as AddRow made it.
void TRowStore::PutUtf8(int Col, const char* Data, qsizetype Size)
{
    const TCell c = Text(Data, size_t(Size));
    LastRow(Col) = c;
}

void TRowStore::Put(int Col, const QVariant& V)
{
    const TCell c = Encode(V);
    LastRow(Col) = c;
}

} // namespace kl::dbvalues
