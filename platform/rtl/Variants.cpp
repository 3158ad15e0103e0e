/*
 * Maps a QVariant onto Delphi's variant type codes and converts between those kinds with Delphi's
 * rounding and error behaviour. VarType is the base: the predicates, the text conversion and
 * VarAsType branch on the code it returns rather than on the Qt type. VarAsType sends integer
 * targets through AsInt and a range check, and other numeric targets mostly through AsDouble,
 * while texts are parsed by the SysUtils routines. A conversion that is refused here raises
 * EVariantError naming the source and, for a known target, the target too. Date texts depend on
 * the global FormatSettings.
 */
#include "rtl/Variants.h"

#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

#include <QDateTime>

#include <cmath>

namespace kl {

int VarType(const QVariant& V)
{
    // Validity is tested first because isNull is also true for an invalid QVariant, which would
    // turn Empty into Null. A null that still carries a type, such as
    // QVariant(QMetaType::fromType<int>()), reports varNull and not varInteger.
    if (!V.isValid())
        return varEmpty;
    if (V.isNull())
        return varNull;
    switch (V.metaType().id()) {
    case QMetaType::Short: return varSmallint;
    case QMetaType::Int: return varInteger;
    case QMetaType::Float: return varSingle;
    case QMetaType::Double: return varDouble;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return varDate;
    case QMetaType::Bool: return varBoolean;
    case QMetaType::SChar: return varShortInt;
    case QMetaType::UChar: return varByte;
    case QMetaType::UShort: return varWord;
    case QMetaType::UInt: return varLongWord;
    case QMetaType::Long:
    case QMetaType::LongLong: return varInt64;
    case QMetaType::ULong:
    case QMetaType::ULongLong: return varUInt64;
    case QMetaType::QByteArray: return varString;
    case QMetaType::QString:
    case QMetaType::QChar: return varUString;
    case QMetaType::QVariantList: return varArray | varVariant;
    // Currency is a custom type whose metatype id is assigned at run time, so it cannot be a case
    // label and is compared here.
    default:
        if (V.metaType() == QMetaType::fromType<Currency>())
            return varCurrency;
        return varUnknown;
    }
}

QString VarTypeAsText(int AVarType)
{
    QString name;
    // The mask removes the varArray bit, which is put back as a prefix below: a QVariantList has
    // the code 0x200C and becomes "Array Variant". A code without a name is shown in hex, so
    // 0x000E gives "$000E".
    switch (AVarType & varTypeMask) {
    case varEmpty: name = QStringLiteral("Empty"); break;
    case varNull: name = QStringLiteral("Null"); break;
    case varSmallint: name = QStringLiteral("Smallint"); break;
    case varInteger: name = QStringLiteral("Integer"); break;
    case varSingle: name = QStringLiteral("Single"); break;
    case varDouble: name = QStringLiteral("Double"); break;
    case varCurrency: name = QStringLiteral("Currency"); break;
    case varDate: name = QStringLiteral("Date"); break;
    case varOleStr: name = QStringLiteral("OleStr"); break;
    case varDispatch: name = QStringLiteral("Dispatch"); break;
    case varError: name = QStringLiteral("Error"); break;
    case varBoolean: name = QStringLiteral("Boolean"); break;
    case varVariant: name = QStringLiteral("Variant"); break;
    case varUnknown: name = QStringLiteral("Unknown"); break;
    case varShortInt: name = QStringLiteral("ShortInt"); break;
    case varByte: name = QStringLiteral("Byte"); break;
    case varWord: name = QStringLiteral("Word"); break;
    case varLongWord: name = QStringLiteral("LongWord"); break;
    case varInt64: name = QStringLiteral("Int64"); break;
    case varUInt64: name = QStringLiteral("UInt64"); break;
    case varString: name = QStringLiteral("String"); break;
    case varUString: name = QStringLiteral("UnicodeString"); break;
    default: name = QStringLiteral("$%1").arg(AVarType & varTypeMask, 4, 16, QLatin1Char('0')).toUpper(); break;
    }
    if (AVarType & varArray)
        name = QStringLiteral("Array ") + name;
    return name;
}

QVariant VarNull()
{
    // A QVariant holding nullptr is valid but null, which is what separates Null from Empty (an
    // invalid QVariant) in VarType, VarIsNull and VarIsEmpty.
    return QVariant::fromValue(nullptr);
}

QVariant VarFromDateTime(TDateTime Value)
{
    return QVariant(DateTimeToQDateTime(Value));
}

bool VarIsNull(const QVariant& V) { return V.isValid() && V.isNull(); }
bool VarIsEmpty(const QVariant& V) { return !V.isValid(); }
bool VarIsClear(const QVariant& V) { return !V.isValid(); }

bool VarIsOrdinal(const QVariant& V)
{
    switch (VarType(V)) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// Currency counts as a float here although it is a scaled integer, so VarIsOrdinal is false for it
// and VarIsNumeric is true.
bool VarIsFloat(const QVariant& V)
{
    const int t = VarType(V);
    return t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsNumeric(const QVariant& V) { return VarIsOrdinal(V) || VarIsFloat(V); }

bool VarIsStr(const QVariant& V)
{
    const int t = VarType(V);
    return t == varOleStr || t == varString || t == varUString;
}

namespace {

[[noreturn]] void CastError(const QVariant& V, int To)
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VarTypeAsText(VarType(V)), VarTypeAsText(To)));
}

[[noreturn]] void OverflowError(const QVariant& V, int To)
{
    throw EVariantError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                            .arg(VarTypeAsText(VarType(V)), VarTypeAsText(To)));
}

// Expects a value for which VarType gives varDate, since anything but QDateTime and QDate is read
// as a time. A time becomes the fraction of a day: 12:00 gives 0.5.
double DateValue(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(V.toDateTime());
    case QMetaType::QDate: return QDateToDateTime(V.toDate());
    default: return double(V.toTime().msecsSinceStartOfDay()) / MSecsPerDay;
    }
}

// The value as a double, for the numeric kinds, Booleans and dates.
bool AsDouble(const QVariant& V, double& d)
{
    // Empty counts as 0 and True as -1, as in Delphi. Texts, Null and lists return false and leave
    // d unset, so callers parse texts themselves before coming here.
    const int t = VarType(V);
    switch (t) {
    case varEmpty: d = 0; return true;
    case varBoolean: d = V.toBool() ? -1 : 0; return true;
    case varCurrency: d = V.value<Currency>().ToDouble(); return true;
    case varDate: d = DateValue(V); return true;
    default:
        if (VarIsNumeric(V)) {
            d = V.toDouble();
            return true;
        }
        return false;
    }
}

// The value as an integer: exact for the integer kinds, rounded (half to
// even, as Delphi) for floats and texts that are floats.
bool AsInt(const QVariant& V, qint64& i, bool& unsignedBig, int To)
{
    // Set only for a UInt64 above the Int64 maximum. Then i holds the same 64 bits read as signed:
    // 18446744073709551615 arrives as -1 with the flag set, and i must not be used without looking
    // at the flag.
    unsignedBig = false;
    const int t = VarType(V);
    switch (t) {
    case varEmpty: i = 0; return true;
    case varBoolean: i = V.toBool() ? -1 : 0; return true;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        i = V.toLongLong();
        return true;
    case varUInt64: {
        const quint64 u = V.toULongLong();
        i = qint64(u);
        unsignedBig = u > quint64(std::numeric_limits<qint64>::max());
        return true;
    }
    case varCurrency: {
        // Rounds in integer arithmetic, so no digit is lost through a double. Division truncates
        // towards zero and r keeps the sign of raw, hence the two mirrored branches. At exactly
        // half, only an odd q moves: 2.5 stays 2, 3.5 becomes 4, -3.5 becomes -4.
        const qint64 raw = V.value<Currency>().Raw();
        qint64 q = raw / Currency::Scale, r = raw % Currency::Scale;
        if (r * 2 > Currency::Scale || (r * 2 == Currency::Scale && (q & 1)))
            ++q;
        else if (r * 2 < -Currency::Scale || (r * 2 == -Currency::Scale && (q & 1)))
            --q;
        i = q;
        return true;
    }
    case varUString: case varString: {
        const QString s = VarToStr(V);
        // The integer reading comes first because a double is exact only up to 2^53 and would
        // alter longer numbers. Only a text that is no Int64 is read as a float and rounded, so
        // one worth 2.5 gives 2.
        if (TryStrToInt64(s, i))
            return true;
        double d;
        if (!TryStrToFloat(s, d))
            CastError(V, To);
        if (std::fabs(d) >= 9.2e18)
            OverflowError(V, To);
        i = qint64(std::nearbyint(d));
        return true;
    }
    default: {
        double d;
        if (!AsDouble(V, d))
            return false;
        // The cast to qint64 is undefined from 2^63 (about 9.223e18) on, so the limit lies
        // slightly below it. NaN needs its own test because it compares false with any limit.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            OverflowError(V, To);
        i = qint64(std::nearbyint(d));
        return true;
    }
    }
}

template <class T>
QVariant IntResult(const QVariant& V, int To)
{
    qint64 i;
    bool big;
    if (!AsInt(V, i, big, To))
        CastError(V, To);
    // With the flag set, a negative i is a large unsigned value and the cast restores it: -1
    // becomes 18446744073709551615 again. Without the flag it is a real negative number and does
    // not fit.
    if constexpr (std::is_same_v<T, quint64>) {
        if (!big && i < 0)
            OverflowError(V, To);
        return QVariant::fromValue(quint64(i));
    } else {
        // The upper limit is compared unsigned so that one expression serves signed and unsigned
        // T. The test i > 0 keeps negative numbers out of it, as they would look huge. For uchar,
        // 255 passes, while 256 and -1 overflow.
        if (big || i < qint64(std::numeric_limits<T>::min())
            || (i > 0 && quint64(i) > quint64(std::numeric_limits<T>::max())))
            OverflowError(V, To);
        return QVariant::fromValue(T(i));
    }
}

} // namespace

TDateTime VarToDateTime(const QVariant& V)
{
    const int t = VarType(V);
    switch (t) {
    case varEmpty: return 0;
    case varDate: return DateValue(V);
    case varUString:
    case varString: {
        TDateTime d;
        if (!TryStrToDateTime(VarToStr(V), d))
            CastError(V, varDate);
        return d;
    }
    // Refused explicitly, because AsDouble below would accept a Boolean and make it day 0 or -1.
    // CastError does not return, so control never falls into the default branch.
    case varBoolean:
        CastError(V, varDate);
    default: {
        double d;
        // Numbers are taken as a day count with the time as fraction, so 1.5 is noon of day 1.
        // Null ends in CastError here.
        if (!AsDouble(V, d))
            CastError(V, varDate);
        return d;
    }
    }
}

QString VarToStr(const QVariant& V)
{
    return VarToStrDef(V, QString());
}

QString VarToStrDef(const QVariant& V, const QString& Default)
{
    // Default replaces Null only; Empty gives an empty text whatever Default is.
    switch (VarType(V)) {
    case varEmpty: return QString();
    case varNull: return Default;
    case varBoolean: return BoolToStr(V.toBool(), true);
    // A float carries about seven significant digits. Writing it with double precision would show
    // the noise of the conversion, 0.10000000149 instead of 0.1.
    case varSingle: return FloatToStrF(V.toFloat(), ffGeneral, 7, 0);
    case varDouble: return FloatToStr(V.toDouble());
    case varCurrency: return CurrToStr(V.value<Currency>());
    case varDate: return DateTimeToStr(DateValue(V));
    case varString: return QString::fromUtf8(V.toByteArray());
    case varUString: return V.toString();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return QString::number(V.toLongLong());
    case varUInt64: return QString::number(V.toULongLong());
    default: return V.toString();
    }
}

QVariant VarAsType(const QVariant& V, int AVarType)
{
    const int from = VarType(V);
    if (AVarType == varEmpty)
        return QVariant();
    if (AVarType == varNull)
        return VarNull();
    // The value is handed back untouched when the code already matches, so a QDate or QTime asked
    // for as varDate keeps its Qt type, whereas a converted number or text becomes a QDateTime.
    if (AVarType == varVariant || from == AVarType)
        return V;
    // Null reaches only the targets Empty, Null and Variant, all handled above. Empty is let
    // through and turns into 0, False or an empty text, depending on the target.
    if (from == varNull || from == varUnknown || (from & varArray))
        CastError(V, AVarType);
    switch (AVarType) {
    case varSmallint: return IntResult<short>(V, AVarType);
    case varInteger: return IntResult<int>(V, AVarType);
    case varShortInt: return IntResult<signed char>(V, AVarType);
    case varByte: return IntResult<uchar>(V, AVarType);
    case varWord: return IntResult<ushort>(V, AVarType);
    case varLongWord: return IntResult<uint>(V, AVarType);
    case varInt64: return IntResult<qlonglong>(V, AVarType);
    case varUInt64: return IntResult<quint64>(V, AVarType);
    case varSingle:
    case varDouble: {
        double d;
        if (from == varUString || from == varString) {
            if (!TryStrToFloat(VarToStr(V), d))
                CastError(V, AVarType);
        } else if (!AsDouble(V, d)) {
            CastError(V, AVarType);
        }
        return AVarType == varSingle ? QVariant(float(d)) : QVariant(d);
    }
    case varCurrency: {
        if (from == varUString || from == varString) {
            Currency c;
            if (!TryStrToCurr(VarToStr(V), c))
                CastError(V, AVarType);
            return QVariant::fromValue(c);
        }
        // UInt64 is left to the double path below, since AsInt may deliver it wrapped to a
        // negative i. For the other ordinals AsInt cannot fail, so its result is not tested.
        if (VarIsOrdinal(V) && from != varUInt64) {
            qint64 i;
            bool big;
            AsInt(V, i, big, AVarType);
            // Currency keeps ten-thousandths in 64 bits, so its largest value is
            // 922337203685477.5807 and this is the largest whole part. The integer limit itself is
            // accepted; the double path below already rejects it.
            if (i > 922337203685477LL || i < -922337203685477LL)
                OverflowError(V, AVarType);
            return QVariant::fromValue(Currency(i));
        }
        double d;
        if (!AsDouble(V, d))
            CastError(V, AVarType);
        if (!std::isfinite(d) || std::fabs(d) >= 922337203685477.0)
            OverflowError(V, AVarType);
        return QVariant::fromValue(Currency::FromDouble(d));
    }
    case varDate:
        return VarFromDateTime(VarToDateTime(V));
    case varBoolean: {
        if (from == varUString || from == varString) {
            bool b;
            if (!TryStrToBool(VarToStr(V), b))
                CastError(V, AVarType);
            return QVariant(b);
        }
        double d;
        if (!AsDouble(V, d))
            CastError(V, AVarType);
        // Any nonzero number is True, dates included, and Empty gives False.
        return QVariant(d != 0);
    }
    // Both targets hold a QString, so a value converted to varOleStr reports varUString from
    // VarType afterwards.
    case varOleStr:
    case varUString:
        return QVariant(VarToStr(V));
    case varString:
        // Stored as UTF-8, the encoding in which VarToStrDef reads a QByteArray back.
        return QVariant(VarToStr(V).toUtf8());
    // Reached by targets with no conversion here, such as varDispatch, varError or an array code,
    // unless the value already had that type.
    default:
        throw EVariantError(QStringLiteral("Invalid variant type conversion"));
    }
}

} // namespace kl
