/*
 * Turns numbers, currency amounts and dates into text and back by Delphi's rules, and adds its
 * string and file name helpers. Floating-point and currency values first become a TDecimal that is
 * already rounded; the text builders then only place its digits, separators and signs. Parsing
 * rests on helpers that return false on bad input: the Try calls pass that on, the StrTo calls
 * throw EConvertError, and the Def calls return the default. Calls that take no settings use the
 * global FormatSettings, which starts out German. Positions in strings count from 1.
 */
#include "rtl/SysUtils.h"

#include "rtl/Currency.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kl {

// ---------------------------------------------------------------- exceptions

Exception::Exception(const QString& Msg) : FMessage(Msg), FUtf8(Msg.toUtf8()) {}

// Both copies change together: FUtf8 is the same text in UTF-8, and setting only one would leave
// them telling different things.
void Exception::SetMessage(const QString& Msg)
{
    FMessage = Msg;
    FUtf8 = Msg.toUtf8();
}

// An Exception gives its QString as it is; the text of any other exception is read from what() as
// UTF-8.
QString ExceptionText(const std::exception& E)
{
    if (auto* K = dynamic_cast<const Exception*>(&E))
        return K->Message();
    return QString::fromUtf8(E.what());
}

void Abort()
{
    throw EAbort(QString());
}

// ------------------------------------------------------------ format settings

TFormatSettings GermanFormatSettings()
{
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.DateSeparator = u'.';
    s.TimeSeparator = u':';
    s.ListSeparator = u';';
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // German Windows has no AM/PM designators.
    s.TimeAMString = QString();
    s.TimePMString = QString();
    s.CurrencyString = QStringLiteral("€");
    // Code 3 puts the currency sign behind the number after a blank (1,00 €), code 8 does the same
    // with a leading minus (-1,00 €); see CurrencyText.
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    static const char* const ShortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                                "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static const char* const LongMonths[12] = {"Januar", "Februar", "März", "April",
                                               "Mai", "Juni", "Juli", "August",
                                               "September", "Oktober", "November", "Dezember"};
    // The day names start with Sunday, since DayOfWeek counts from 1 = Sunday and is used less 1
    // as the index.
    static const char* const ShortDays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    static const char* const LongDays[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch",
                                            "Donnerstag", "Freitag", "Samstag"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = QString::fromUtf8(ShortMonths[i]);
        s.LongMonthNames[i] = QString::fromUtf8(LongMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = QString::fromUtf8(ShortDays[i]);
        s.LongDayNames[i] = QString::fromUtf8(LongDays[i]);
    }
    return s;
}

// Used by the calls that take no settings, which read it anew each time and without a lock: change
// it before other threads format or parse. It is filled during static initialisation, so static
// objects of other source files can't rely on it.
TFormatSettings FormatSettings = GermanFormatSettings();

// ------------------------------------------------------------ decimal digits

namespace {

// A number as Delphi's float record: 0.D1D2... x 10^Exponent, digits without
// trailing zeros; no digits means zero.
struct TDecimal {
    bool Negative = false;
    bool Nan = false;
    bool Inf = false;
    // Place of the point counted from the first digit: 12.5 has the digits 125 and Exponent 2,
    // 0.05 has the digit 5 and Exponent -1.
    int Exponent = 0;
    int Len = 0;
    char Digits[24] = {};
};

// Digits of a double rounded to Precision significant digits and at most
// Decimals digits after the point. The value is first taken to 18
// significant digits and then rounded half away from zero, as Delphi does.
TDecimal FloatToDecimal(double Value, int Precision, int Decimals)
{
    TDecimal r;
    if (std::isnan(Value)) {
        r.Nan = true;
        return r;
    }
    if (std::isinf(Value)) {
        r.Inf = true;
        r.Negative = Value < 0;
        return r;
    }
    if (Value == 0)
        return r;
    r.Negative = Value < 0;
    char buf[64];
    // One digit before the point and 17 after it make 18 in all. Only the characters 0 to 9 are
    // collected below, so the decimal sign of the C locale doesn't matter.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(Value));
    char digits[20];
    int n = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[n++] = *p;
    // printf counts the exponent from behind the first digit, TDecimal from in front of it, hence
    // + 1: 12.5 is printed as 1.25e+01 and gets 2.
    const int exp10 = std::atoi(p + 1) + 1;
    int keep = qBound(1, Precision, 18);
    // 9999 means no limit on the decimals. Otherwise the kept digits end at the last wanted
    // decimal: 12.345 with 2 decimals keeps 2 + 2 = 4 digits. For small values the sum can be 0 or
    // negative.
    if (Decimals < 9999)
        keep = qMin(keep, exp10 + Decimals);
    // The value starts more than one place behind the last decimal, so rounding can't reach it:
    // 0.004 with 1 decimal has exp10 -2 and keep -1.
    if (keep < 0)
        return TDecimal{};
    int exponent = exp10;
    bool roundUp = keep < n && digits[keep] >= '5';
    // The first digit stands just behind the last decimal and alone decides: 0.005 with 2 decimals
    // becomes the digit 1 with Exponent -1, which is 0.01, while 0.004 becomes zero.
    if (keep == 0) {
        if (!roundUp)
            return TDecimal{};
        digits[0] = '1';
        keep = 1;
        ++exponent;
    } else if (roundUp) {
        // Carries through nines. When all kept digits are nines the number grows by a place: 9.99
        // with 1 decimal keeps 99, which becomes 10 with Exponent 2, so 10.
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            for (int j = 1; j < keep; ++j)
                digits[j] = '0';
            ++exponent;
        }
    }
    // GeneralText takes the number of decimals from Len, so zeros at the end must go: 2.50 is kept
    // as 25 and prints as 2,5.
    while (keep > 0 && digits[keep - 1] == '0')
        --keep;
    if (keep == 0)
        return TDecimal{};
    std::memcpy(r.Digits, digits, size_t(keep));
    r.Len = keep;
    r.Exponent = exponent;
    return r;
}

// The exact digits of a Currency, rounded to Decimals places (half away from zero).
TDecimal CurrencyToDecimal(qint64 Raw, int Decimals)
{
    TDecimal r;
    r.Negative = Raw < 0;
    // Negated in unsigned arithmetic, since the smallest qint64 has no positive counterpart.
    quint64 v = Raw < 0 ? quint64(0) - quint64(Raw) : quint64(Raw);
    int scale = 4;
    if (Decimals < 4) {
        quint64 div = 1;
        for (int i = Decimals; i < 4; ++i)
            div *= 10;
        const quint64 rem = v % div;
        v /= div;
        // Raw counts ten-thousandths. With 2 decimals 12345 (1.2345) is divided by 100 into 123
        // and a rest of 45, less than half, which is cut; 12350 leaves 50 and goes up to 124.
        if (rem * 2 >= div)
            ++v;
        scale = Decimals;
    }
    if (v == 0) {
        // A small negative amount that rounds to zero loses its sign, so no -0,00 is printed.
        r.Negative = false;
        return r;
    }
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    int len = n;
    while (len > 0 && buf[len - 1] == '0')
        --len;
    std::memcpy(r.Digits, buf, size_t(len));
    r.Len = len;
    // n still counts the zeros cut above: 120 has Raw 1200000, so n 7, scale 4 and Exponent 3 with
    // the digits 12.
    r.Exponent = n - scale;
    return r;
}

// Gives 0 outside the stored digits on both sides. AppendFixed leans on this for filling zeros and
// for the zero after the point of 0.05, where its index starts at -1.
char DigitAt(const TDecimal& d, int i)
{
    return i >= 0 && i < d.Len ? d.Digits[i] : '0';
}

void AppendExponent(QString& out, int Exponent, int MinDigits, bool PlusSign)
{
    out += u'E';
    if (Exponent < 0) {
        out += u'-';
        Exponent = -Exponent;
    } else if (PlusSign) {
        out += u'+';
    }
    QString e = QString::number(Exponent);
    if (e.size() < MinDigits)
        e = QString(MinDigits - e.size(), u'0') + e;
    out += e;
}

// Integer digits and the given number of decimals, without sign.
void AppendFixed(QString& out, const TDecimal& d, int Decimals, const TFormatSettings& fs, bool Thousands)
{
    const int intDigits = d.Exponent > 0 ? d.Exponent : 0;
    if (intDigits == 0) {
        out += u'0';
    } else {
        for (int i = 0; i < intDigits; ++i) {
            out += QChar::fromLatin1(DigitAt(d, i));
            // Digits still to come; a separator follows when they make whole groups of three, so
            // 1234567 breaks after 1 and after 4. A null ThousandSeparator turns grouping off.
            const int left = intDigits - 1 - i;
            if (Thousands && left > 0 && left % 3 == 0 && !fs.ThousandSeparator.isNull())
                out += fs.ThousandSeparator;
        }
    }
    if (Decimals > 0) {
        out += fs.DecimalSeparator;
        for (int i = 0; i < Decimals; ++i)
            out += QChar::fromLatin1(DigitAt(d, d.Exponent + i));
    }
}

QString SpecialText(const TDecimal& d)
{
    if (d.Nan)
        return QStringLiteral("NAN");
    return d.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Chooses between plain and exponent form by the size of the number: 0.0001 (Exponent -3) prints
// as 0,0001, but 0.00001 (Exponent -4) as 1E-5. Neither form has thousands separators or zeros
// after the last decimal.
QString GeneralText(const TDecimal& d, int Precision, int ExpDigits, const TFormatSettings& fs)
{
    if (d.Nan || d.Inf)
        return SpecialText(d);
    QString out;
    if (d.Len == 0)
        return QStringLiteral("0");
    if (d.Negative)
        out += u'-';
    if (d.Exponent > Precision || d.Exponent < -3) {
        out += QChar::fromLatin1(d.Digits[0]);
        if (d.Len > 1) {
            out += fs.DecimalSeparator;
            for (int i = 1; i < d.Len; ++i)
                out += QChar::fromLatin1(d.Digits[i]);
        }
        AppendExponent(out, d.Exponent - 1, ExpDigits, false);
        return out;
    }
    const int decimals = qMax(0, d.Len - d.Exponent);
    AppendFixed(out, d, decimals, fs, false);
    return out;
}

// Unlike GeneralText it writes Precision digits in any case, filled with zeros: 1234.5 with
// Precision 6 and ExpDigits 3 gives 1,23450E+003. Zero has no digits and takes exponent 0.
QString ExponentText(const TDecimal& d, int Precision, int ExpDigits, const TFormatSettings& fs)
{
    if (d.Nan || d.Inf)
        return SpecialText(d);
    QString out;
    if (d.Negative)
        out += u'-';
    out += QChar::fromLatin1(DigitAt(d, 0));
    if (Precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < Precision; ++i)
            out += QChar::fromLatin1(DigitAt(d, i));
    }
    AppendExponent(out, d.Len == 0 ? 0 : d.Exponent - 1, ExpDigits, true);
    return out;
}

// The number is built without its sign; the two format codes then place minus or parentheses and
// the currency sign around it. Codes without a case of their own take the default form.
QString CurrencyText(const TDecimal& d, int Decimals, const TFormatSettings& fs)
{
    QString n;
    AppendFixed(n, d, Decimals, fs, true);
    const QString& c = fs.CurrencyString;
    if (!d.Negative || d.Len == 0) {
        switch (fs.CurrencyFormat) {
        case 0: return c + n;
        case 1: return n + c;
        case 2: return c + u' ' + n;
        default: return n + u' ' + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return u'(' + c + n + u')';
    case 1: return u'-' + c + n;
    case 2: return c + u'-' + n;
    case 3: return c + n + u'-';
    case 4: return u'(' + n + c + u')';
    case 5: return u'-' + n + c;
    case 6: return n + u'-' + c;
    case 7: return n + c + u'-';
    case 8: return u'-' + n + u' ' + c;
    case 9: return u'-' + c + u' ' + n;
    case 10: return n + u' ' + c + u'-';
    case 11: return c + u' ' + n + u'-';
    case 12: return c + u' ' + u'-' + n;
    case 13: return n + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + n + u')';
    default: return u'(' + n + u' ' + c + u')';
    }
}

// ffFixed, ffNumber, ffCurrency on digits already rounded to Digits decimals.
QString FixedText(const TDecimal& d, TFloatFormat Format, int Digits, const TFormatSettings& fs)
{
    if (d.Nan || d.Inf)
        return SpecialText(d);
    if (Format == ffCurrency)
        return CurrencyText(d, Digits, fs);
    QString out;
    if (d.Negative && d.Len > 0)
        out += u'-';
    AppendFixed(out, d, Digits, fs, Format == ffNumber);
    return out;
}

QString FloatText(double Value, TFloatFormat Format, int Precision, int Digits,
                  const TFormatSettings& fs)
{
    Precision = qBound(1, Precision, 18);
    switch (Format) {
    case ffGeneral:
        return GeneralText(FloatToDecimal(Value, Precision, 9999), Precision, qBound(0, Digits, 4), fs);
    case ffExponent:
        return ExponentText(FloatToDecimal(Value, Precision, 9999), Precision, qBound(0, Digits, 4), fs);
    default: {
        Digits = qBound(0, Digits, 18);
        const TDecimal d = FloatToDecimal(Value, Precision, Digits);
        // With more integer digits than Precision the fixed form would have to fill up with zeros,
        // so the value goes over to general form: 1e20 with Precision 15 has Exponent 21 and
        // prints as 1E20.
        if (!d.Nan && !d.Inf && d.Exponent > Precision)
            return GeneralText(FloatToDecimal(Value, Precision, 9999), Precision, 0, fs);
        return FixedText(d, Format, Digits, fs);
    }
    }
}

QString CurrText(qint64 Raw, TFloatFormat Format, int Digits, const TFormatSettings& fs)
{
    switch (Format) {
    case ffGeneral: {
        const TDecimal d = CurrencyToDecimal(Raw, 4);
        // 19 digits cover all of Raw, and the Exponent stays between -3 (0.0001) and 15, so
        // GeneralText doesn't turn to exponent form here.
        return GeneralText(d, 19, 0, fs);
    }
    case ffExponent:
        return ExponentText(CurrencyToDecimal(Raw, 4), 19, qBound(0, Digits, 4), fs);
    default: {
        Digits = qBound(0, Digits, 4);
        return FixedText(CurrencyToDecimal(Raw, Digits), Format, Digits, fs);
    }
    }
}

// ------------------------------------------------------------------- Format

[[noreturn]] void FormatError(const QString& Fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(Fmt));
}

[[noreturn]] void ArgumentMissing(const QString& Fmt)
{
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(Fmt));
}

enum class ArgKind { Signed32, Signed64, Unsigned32, Unsigned64, Float, Curr, Text, Pointer, Other };

// Sorts a variant by its type into the kinds that Format tells apart. 32 and 64 bits are kept
// separate because U and X show a negative 32-bit value in 32 bits. Currency has no built-in type
// id, so it is compared in the default branch.
ArgKind KindOf(const QVariant& v)
{
    // Every type letter of Format refuses Other, so an invalid or null variant ends in
    // FormatError.
    if (!v.isValid() || v.isNull())
        return ArgKind::Other;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
        return ArgKind::Signed32;
    case QMetaType::Long:
    case QMetaType::LongLong:
        return ArgKind::Signed64;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return ArgKind::Unsigned32;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return ArgKind::Unsigned64;
    case QMetaType::Double:
    case QMetaType::Float:
        return ArgKind::Float;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::Char:
    case QMetaType::QByteArray:
        return ArgKind::Text;
    case QMetaType::VoidStar:
    case QMetaType::Nullptr:
        return ArgKind::Pointer;
    default:
        if (v.metaType() == QMetaType::fromType<Currency>())
            return ArgKind::Curr;
        return ArgKind::Other;
    }
}

QString TextOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QChar: return QString(v.value<QChar>());
    case QMetaType::Char: return QString(QChar::fromLatin1(v.value<char>()));
    default: return QString::fromUtf8(v.toByteArray());
    }
}

// Precision counts digits only, so the sign is taken off first: -42 with Prec 5 becomes -00042. A
// Prec of -1, for none given, changes nothing.
QString DigitsWithPrecision(QString digits, int Prec)
{
    bool neg = digits.startsWith(u'-');
    if (neg)
        digits.remove(0, 1);
    if (Prec > digits.size())
        digits = QString(Prec - digits.size(), u'0') + digits;
    return neg ? u'-' + digits : digits;
}

} // namespace

QString Format(const QString& Fmt, const QVariantList& Args)
{
    return Format(Fmt, Args, FormatSettings);
}

// Walks the mask once and copies the text between specifiers as it is. A specifier is read in a
// fixed order: index with colon, minus, width, point with precision, type letter; a '*' takes its
// number from the arguments. A malformed specifier, a missing argument or one of the wrong kind
// throws EConvertError. Arguments left over are ignored.
QString Format(const QString& Fmt, const QVariantList& Args, const TFormatSettings& fs)
{
    QString out;
    out.reserve(Fmt.size() + 16 * Args.size());
    const QChar* p = Fmt.constData();
    const QChar* const end = p + Fmt.size();
    int argIndex = 0;

    auto nextArg = [&]() -> const QVariant& {
        if (argIndex < 0 || argIndex >= Args.size())
            ArgumentMissing(Fmt);
        // Counts on from the last argument used, so after an explicit index the next specifiers
        // continue there: %1:s %s takes Args[1] and Args[2].
        return Args[argIndex++];
    };
    auto number = [&](int& value) -> bool {  // digits or '*'; false when none
        if (p < end && *p == u'*') {
            ++p;
            const QVariant& a = nextArg();
            const ArgKind k = KindOf(a);
            if (k != ArgKind::Signed32 && k != ArgKind::Signed64 && k != ArgKind::Unsigned32
                && k != ArgKind::Unsigned64)
                FormatError(Fmt);
            value = a.toInt();
            return true;
        }
        if (p >= end || p->unicode() < '0' || p->unicode() > '9')
            return false;
        value = 0;
        while (p < end && p->unicode() >= '0' && p->unicode() <= '9') {
            // The cap of 1 << 20 keeps long digit strings from overflowing the int; ten times the
            // cap plus 9 still fits.
            value = qMin(value * 10 + (p->unicode() - '0'), 1 << 20);
            ++p;
        }
        return true;
    };

    while (p < end) {
        const QChar* lit = p;
        while (p < end && *p != u'%')
            ++p;
        out.append(lit, int(p - lit));
        if (p >= end)
            break;
        ++p;  // '%'
        if (p >= end)
            FormatError(Fmt);
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        bool left = false;
        int width = -1, prec = -1, n = 0;
        if (*p == u'-') {
            left = true;
            ++p;
        }
        // The first number may be an index or a width; only a colon behind it tells which. %2:8d
        // has index 2 and width 8.
        bool haveNumber = number(n);
        if (haveNumber && p < end && *p == u':') {
            if (left)
                FormatError(Fmt);
            ++p;
            argIndex = n;
            if (p < end && *p == u'-') {
                left = true;
                ++p;
            }
            haveNumber = number(n);
        }
        if (haveNumber)
            width = n;
        if (p < end && *p == u'.') {
            ++p;
            // A point without digits means precision 0, while -1 stays for no point at all.
            if (!number(prec))
                prec = 0;
        }
        if (p >= end)
            FormatError(Fmt);
        const char16_t type = p->toUpper().unicode();
        ++p;

        QString s;
        const QVariant& arg = nextArg();
        const ArgKind kind = KindOf(arg);
        const bool isInt = kind == ArgKind::Signed32 || kind == ArgKind::Signed64
                        || kind == ArgKind::Unsigned32 || kind == ArgKind::Unsigned64;
        switch (type) {
        case u'D':
            if (!isInt)
                FormatError(Fmt);
            if (kind == ArgKind::Unsigned32 || kind == ArgKind::Unsigned64)
                s = QString::number(arg.toULongLong());
            else
                s = QString::number(arg.toLongLong());
            s = DigitsWithPrecision(s, prec);
            break;
        case u'U': {
            if (!isInt)
                FormatError(Fmt);
            quint64 v;
            if (kind == ArgKind::Signed32)
                v = quint32(arg.toInt());
            else
                v = arg.toULongLong();
            s = DigitsWithPrecision(QString::number(v), prec);
            break;
        }
        case u'X': {
            if (!isInt)
                FormatError(Fmt);
            quint64 v;
            if (kind == ArgKind::Signed32)
                v = quint32(arg.toInt());
            else
                v = arg.toULongLong();
            s = DigitsWithPrecision(QString::number(v, 16).toUpper(), prec);
            break;
        }
        case u'P': {
            if (kind != ArgKind::Pointer && !isInt)
                FormatError(Fmt);
            quint64 v = kind == ArgKind::Pointer ? quint64(quintptr(arg.value<void*>()))
                                                 : arg.toULongLong();
            s = QString::number(v, 16).toUpper();
            s = QString(int(2 * sizeof(void*)) - s.size(), u'0') + s;
            break;
        }
        case u'S':
            if (kind != ArgKind::Text)
                FormatError(Fmt);
            s = TextOf(arg);
            // For S the precision is an upper limit on the characters taken: %.3s of abcdef gives
            // abc.
            if (prec >= 0 && prec < s.size())
                s.truncate(prec);
            break;
        case u'E': case u'F': case u'G': case u'N': case u'M': {
            if (kind != ArgKind::Float && kind != ArgKind::Curr)
                FormatError(Fmt);
            TFloatFormat ff;
            int precision, digits;
            // For E and G the precision counts significant digits, for F, N and M decimals.
            // Without one, 15 digits or 2 decimals apply, and for M the decimals of the settings.
            switch (type) {
            case u'E': ff = ffExponent; precision = prec < 0 ? 15 : prec; digits = 3; break;
            case u'G': ff = ffGeneral; precision = prec < 0 ? 15 : prec; digits = 3; break;
            case u'F': ff = ffFixed; precision = 18; digits = prec < 0 ? 2 : prec; break;
            case u'N': ff = ffNumber; precision = 18; digits = prec < 0 ? 2 : prec; break;
            default: ff = ffCurrency; precision = 18; digits = prec < 0 ? fs.CurrencyDecimals : prec; break;
            }
            // A currency keeps its exact digits in F, N and M. CurrText takes no precision, so E
            // and G go through a double instead, where it applies.
            if (kind == ArgKind::Curr && ff != ffExponent && ff != ffGeneral)
                s = CurrText(arg.value<Currency>().Raw(), ff, digits, fs);
            else {
                const double v = kind == ArgKind::Curr ? arg.value<Currency>().ToDouble() : arg.toDouble();
                s = FloatText(v, ff, precision, digits, fs);
            }
            break;
        }
        default:
            FormatError(Fmt);
        }
        // The width only pads, on the left unless a minus was given; a longer text isn't cut.
        if (width > s.size()) {
            const QString pad(width - s.size(), u' ');
            s = left ? s + pad : pad + s;
        }
        out += s;
    }
    return out;
}

// ------------------------------------------------------------------- numbers

QString FloatToStr(double Value) { return FloatToStr(Value, FormatSettings); }

QString FloatToStr(double Value, const TFormatSettings& Settings)
{
    // 15 digits hide the noise of binary fractions: 0.1 + 0.2 prints as 0,3, though the double
    // lies a little above.
    return FloatText(Value, ffGeneral, 15, 0, Settings);
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits)
{
    return FloatText(Value, Format, Precision, Digits, FormatSettings);
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings)
{
    return FloatText(Value, Format, Precision, Digits, Settings);
}

// FormatFloat: masks with "0", "#", ".", ",", "E+"/"E-"/"e+"/"e-", quoted
// literals and up to three sections (positive; negative; zero).
namespace {

// Semicolons inside quotes don't split. The list has at least one entry, so FormatFloat may read
// sections[0]; an empty second or third part makes it keep the section it had. The views point
// into the mask and are valid no longer than it is.
QList<QStringView> SplitSections(QStringView fmt)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(fmt.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(fmt.mid(start));
    return sections;
}

// What ApplyMask must know before it writes the first character: how many digits the mask has room
// for and how many it demands. #,##0.0# has IntPlaceholders 4, IntMin 1, FracPlaceholders 2 and
// FracMin 1.
struct MaskInfo {
    int IntPlaceholders = 0;
    int IntMin = 0;       // placeholders from the first '0' before the point
    int FracPlaceholders = 0;
    int FracMin = 0;      // up to the last '0' after the point
    bool Thousands = false;
    bool Scientific = false;
};

MaskInfo AnalyseMask(QStringView m)
{
    MaskInfo info;
    bool afterPoint = false;
    int firstZero = -1;
    QChar quote;
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++info.FracPlaceholders;
                if (c == u'0')
                    info.FracMin = info.FracPlaceholders;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = info.IntPlaceholders;
                ++info.IntPlaceholders;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            info.Thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < m.size() && (m[i + 1] == u'+' || m[i + 1] == u'-')) {
            info.Scientific = true;
            // The zeros after E belong to the exponent and must not count as placeholders.
            break;
        }
    }
    if (firstZero >= 0)
        info.IntMin = info.IntPlaceholders - firstZero;
    return info;
}

// Writes the mask with the digits filled in. The value is rounded for the whole mask at once, then
// split into integer and fraction digits, which the walk through the mask spends at its
// placeholders while it copies literals. FormatFloat passes an absolute value or 0 and adds the
// minus itself, as no sign of the value is written here.
QString ApplyMask(QStringView m, const MaskInfo& info, double Value, const TFormatSettings& fs)
{
    TDecimal d;
    int exponent = 0;
    if (info.Scientific) {
        d = FloatToDecimal(Value, qMax(1, info.IntPlaceholders + info.FracPlaceholders), 9999);
        // The mantissa takes as many integer digits as the mask has places, and the exponent makes
        // up for the rest: 1234.5 under 0.00E+00 is rounded to 123 with Exponent 4, so 4 - 1 = 3
        // and the text is 1,23E+03.
        if (d.Len > 0)
            exponent = d.Exponent - info.IntPlaceholders;
        d.Exponent = info.IntPlaceholders;  // digits now read relative to the mask's point
    } else {
        d = FloatToDecimal(Value, 15, info.FracPlaceholders);
    }
    // Integer digits, padded to the minimum.
    QString intDigits;
    for (int i = 0; i < d.Exponent; ++i)
        intDigits += QChar::fromLatin1(DigitAt(d, i));
    if (d.Len == 0 && !info.Scientific)
        intDigits.clear();
    if (intDigits.size() < info.IntMin)
        intDigits = QString(info.IntMin - intDigits.size(), u'0') + intDigits;
    // Fraction digits, trailing zeros cut down to the minimum.
    QString fracDigits;
    for (int i = 0; i < info.FracPlaceholders; ++i)
        fracDigits += QChar::fromLatin1(DigitAt(d, d.Exponent + i));
    // Under 0.0# the value 2.5 starts with 50 and loses one zero; 2 starts with 00 and keeps one.
    while (fracDigits.size() > info.FracMin && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    QString out;
    int intSeen = 0;      // integer placeholders passed
    int intPos = 0;       // next integer digit to write
    int fracPos = 0;
    bool afterPoint = false;
    // Digits beyond the mask's room aren't dropped: 1234567 under #,##0 has 7 digits for 4 places,
    // so excess is 3, and the first placeholder writes these along with its own.
    const int excess = qMax(0, int(intDigits.size()) - info.IntPlaceholders);
    auto putIntDigit = [&](int count) {
        for (int k = 0; k < count && intPos < intDigits.size(); ++k) {
            out += intDigits[intPos++];
            const int left = int(intDigits.size()) - intPos;
            if (info.Thousands && left > 0 && left % 3 == 0 && !fs.ThousandSeparator.isNull())
                out += fs.ThousandSeparator;
        }
    };
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < m.size() && m[j] != c)
                out += m[j++];
            i = j;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (fracPos < fracDigits.size())
                    out += fracDigits[fracPos];
                ++fracPos;
            } else {
                // Placeholders are matched to digits from the right; the first
                // one takes all digits the mask has no room for.
                const int slot = intSeen++;
                // With fewer digits than places the first places stay empty: 5 under ### gives 3 -
                // 1 = 2, so only the third one writes.
                const int firstUsed = info.IntPlaceholders - qMin<int>(intDigits.size(), info.IntPlaceholders);
                if (slot == firstUsed)
                    putIntDigit(1 + excess);
                else if (slot > firstUsed)
                    putIntDigit(1);
            }
        } else if (c == u'.') {
            if (!afterPoint) {
                afterPoint = true;
                // Masks without an integer placeholder, such as .00, get their integer digits
                // here, before the point.
                putIntDigit(int(intDigits.size()));
                // No fraction digits left means no point either: 3 under 0.## gives 3.
                if (!fracDigits.isEmpty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == u',') {
            // a flag only
        } else if ((c == u'E' || c == u'e') && i + 1 < m.size() && (m[i + 1] == u'+' || m[i + 1] == u'-')) {
            putIntDigit(int(intDigits.size()));
            const bool plus = m[i + 1] == u'+';
            i += 2;
            int minDigits = 0;
            while (i < m.size() && m[i] == u'0' && minDigits < 4) {
                ++minDigits;
                ++i;
            }
            --i;
            out += c;
            if (exponent < 0)
                out += u'-';
            else if (plus)
                out += u'+';
            QString e = QString::number(std::abs(exponent));
            if (e.size() < minDigits)
                e = QString(minDigits - e.size(), u'0') + e;
            out += e;
        } else {
            out += c;
        }
    }
    putIntDigit(int(intDigits.size()));
    return out;
}

} // namespace

QString FormatFloat(const QString& Fmt, double Value) { return FormatFloat(Fmt, Value, FormatSettings); }

// Picks the section by sign, then lets ApplyMask write it. Without a second section a negative
// value takes the first and gets a minus in front; a second section has to bring its own sign, as
// in 0.00;(0.00). NaN, infinities and an empty mask go to FloatToStr.
QString FormatFloat(const QString& Fmt, double Value, const TFormatSettings& Settings)
{
    if (std::isnan(Value) || std::isinf(Value))
        return FloatToStr(Value, Settings);
    if (Fmt.isEmpty())
        return FloatToStr(Value, Settings);
    const QList<QStringView> sections = SplitSections(Fmt);
    QStringView section = sections[0];
    bool negativeSection = false;
    if (Value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negativeSection = true;
    }
    MaskInfo info = AnalyseMask(section);
    // A value that rounds to zero under its mask takes the zero section.
    const TDecimal rounded = info.Scientific ? FloatToDecimal(Value, 15, 9999)
                                             : FloatToDecimal(Value, 15, info.FracPlaceholders);
    // Judged after rounding to the decimals of the chosen section: 0.004 under 0.00;;'none' has no
    // digits left and shows none.
    if (rounded.Len == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
        info = AnalyseMask(section);
        return ApplyMask(section, info, 0.0, Settings);
    }
    QString text = ApplyMask(section, info, std::fabs(Value), Settings);
    // -0.004 under 0.00 has rounded to zero and gets no minus.
    if (Value < 0 && !negativeSection && rounded.Len > 0)
        text.prepend(u'-');
    return text;
}

namespace {

// Delphi's TextToFloat: blanks around, sign, digits, the decimal separator,
// an exponent; nothing else (no thousands separators).
bool TextToFloat(const QString& S, double& Value, QChar DecimalSeparator)
{
    // Rewrites the text into the form that std::from_chars reads in any locale, with a point for
    // the separator. from_chars accepts no leading plus, so that sign is dropped.
    QByteArray buf;
    buf.reserve(S.size());
    qsizetype i = 0, n = S.size();
    while (i < n && S[i].unicode() <= ' ')
        ++i;
    while (n > i && S[n - 1].unicode() <= ' ')
        --n;
    if (i >= n)
        return false;
    bool digits = false, point = false, exp = false;
    if (S[i] == u'+' || S[i] == u'-') {
        if (S[i] == u'-')
            buf += '-';
        ++i;
    }
    for (; i < n; ++i) {
        const QChar c = S[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            buf += char(c.unicode());
            digits = true;
        } else if (c == DecimalSeparator && !point && !exp) {
            buf += '.';
            point = true;
        } else if ((c == u'e' || c == u'E') && digits && !exp) {
            exp = true;
            buf += 'e';
            if (i + 1 < n && (S[i + 1] == u'+' || S[i + 1] == u'-')) {
                buf += char(S[i + 1].unicode());
                ++i;
            }
            // An exponent mark with nothing behind it, as in 1e or 1e+, is refused. i stands on
            // the sign if there was one, so the same test serves both.
            if (i + 1 >= n)
                return false;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    // Puts a digit on both sides of the point: ,5 becomes 0.5 and 5, becomes 5.0.
    if (buf.startsWith('.') || buf.startsWith("-."))
        buf.insert(buf.indexOf('.'), '0');
    if (buf.endsWith('.'))
        buf += '0';
    double v = 0;
    const auto res = std::from_chars(buf.constData(), buf.constData() + buf.size(), v);
    // The number must use up the whole buffer. A value too large for a double ends here as well,
    // and Value stays as it was.
    if (res.ec != std::errc() || res.ptr != buf.constData() + buf.size())
        return false;
    if (!std::isfinite(v))
        return false;
    Value = v;
    return true;
}

} // namespace

bool TryStrToFloat(const QString& S, double& Value) { return TryStrToFloat(S, Value, FormatSettings); }

bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings)
{
    return TextToFloat(S, Value, Settings.DecimalSeparator);
}

double StrToFloat(const QString& S) { return StrToFloat(S, FormatSettings); }

double StrToFloat(const QString& S, const TFormatSettings& Settings)
{
    double v;
    if (!TextToFloat(S, v, Settings.DecimalSeparator))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return v;
}

double StrToFloatDef(const QString& S, double Default) { return StrToFloatDef(S, Default, FormatSettings); }

double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings)
{
    double v;
    return TextToFloat(S, v, Settings.DecimalSeparator) ? v : Default;
}

QString IntToStr(int Value) { return QString::number(Value); }
QString IntToStr(qint64 Value) { return QString::number(Value); }

// The value is taken as 64 unsigned bits: -1 gives sixteen F even with Digits 4, while 255 with
// Digits 4 gives 00FF.
QString IntToHex(qint64 Value, int Digits)
{
    QString s = QString::number(quint64(Value), 16).toUpper();
    if (s.size() < Digits)
        s = QString(Digits - s.size(), u'0') + s;
    return s;
}

namespace {

// Delphi's Val for integers: leading blanks, a sign, decimal digits or hex
// after "$", "0x" or "x"; nothing after the number. Hex may use the whole
// unsigned range of the type ("$FFFFFFFF" is -1 for 32 bits), as in Delphi.
bool TextToInt(const QString& S, qint64& Value, int Bits)
{
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n && S[i] == u' ')
        ++i;
    bool neg = false;
    if (i < n && (S[i] == u'-' || S[i] == u'+')) {
        neg = S[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && S[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (S[i] == u'x' || S[i] == u'X')) {
        base = 16;
        ++i;
    }
    if (i >= n)
        return false;
    const quint64 umax = Bits == 64 ? ~0ULL : (1ULL << Bits) - 1;
    const quint64 smax = umax >> 1;
    // Decimal text is held to the signed range, where a minus allows one more (-2147483648); hex
    // may fill all bits.
    const quint64 limit = base == 16 ? umax : (neg ? smax + 1 : smax);
    quint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = S[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Tests v * base + digit <= limit without computing it, as the product itself might
        // overflow.
        if (v > (limit - quint64(digit)) / quint64(base))
            return false;
        v = v * quint64(base) + quint64(digit);
    }
    if (base == 10) {
        Value = neg ? qint64(0ULL - v) : qint64(v);
        return true;
    }
    // The hex bits are read as a signed number of the type's width: for 32 bits $FFFFFFFF is
    // 4294967295, above smax, and becomes 4294967295 - 4294967295 - 1 = -1.
    qint64 r;
    if (Bits == 64)
        r = qint64(v);
    else
        r = v > smax ? qint64(v) - qint64(umax) - 1 : qint64(v);
    if (neg)
        r = qint64(0ULL - quint64(r));
    // A minus can lead out of the range: -$80000000 is first -2147483648 and then 2147483648,
    // which a 32-bit int can't hold.
    if (Bits < 64 && (r > qint64(smax) || r < -qint64(smax) - 1))
        return false;
    Value = r;
    return true;
}

} // namespace

bool TryStrToInt(const QString& S, int& Value)
{
    qint64 v;
    if (!TextToInt(S, v, 32))
        return false;
    Value = int(v);
    return true;
}

int StrToInt(const QString& S)
{
    int v;
    if (!TryStrToInt(S, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

int StrToIntDef(const QString& S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

bool TryStrToInt64(const QString& S, qint64& Value)
{
    return TextToInt(S, Value, 64);
}

qint64 StrToInt64(const QString& S)
{
    qint64 v;
    if (!TryStrToInt64(S, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

qint64 StrToInt64Def(const QString& S, qint64 Default)
{
    qint64 v;
    return TryStrToInt64(S, v) ? v : Default;
}

QString CurrToStr(const Currency& Value) { return CurrToStr(Value, FormatSettings); }

QString CurrToStr(const Currency& Value, const TFormatSettings& Settings)
{
    return CurrText(Value.Raw(), ffGeneral, 0, Settings);
}

QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits)
{
    return CurrText(Value.Raw(), Format, Digits, FormatSettings);
}

QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings)
{
    return CurrText(Value.Raw(), Format, Digits, Settings);
}

bool TryStrToCurr(const QString& S, Currency& Value)
{
    double v;
    if (!TextToFloat(S, v, FormatSettings.DecimalSeparator))
        return false;
    // A Currency counts ten-thousandths in 64 bits and ends near 922337203685477.58; larger values
    // are refused before the conversion could overflow.
    if (std::fabs(v) >= 922337203685477.0)
        return false;
    Value = Currency::FromDouble(v);
    return true;
}

Currency StrToCurr(const QString& S)
{
    Currency c;
    if (!TryStrToCurr(S, c))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return c;
}

Currency StrToCurrDef(const QString& S, const Currency& Default)
{
    Currency c;
    return TryStrToCurr(S, c) ? c : Default;
}

QString BoolToStr(bool Value, bool UseBoolStrs)
{
    if (UseBoolStrs)
        return Value ? QStringLiteral("True") : QStringLiteral("False");
    // TryStrToBool reads both back, since it takes 0 for false and any other number for true.
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

bool TryStrToBool(const QString& S, bool& Value)
{
    const QString t = Trim(S);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        Value = true;
        return true;
    }
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        Value = false;
        return true;
    }
    double d;
    if (TextToFloat(t, d, FormatSettings.DecimalSeparator)) {
        Value = d != 0;
        return true;
    }
    return false;
}

bool StrToBool(const QString& S)
{
    bool b;
    if (!TryStrToBool(S, b))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(S));
    return b;
}

bool StrToBoolDef(const QString& S, bool Default)
{
    bool b;
    return TryStrToBool(S, b) ? b : Default;
}

// ------------------------------------------------------------ date-time text

namespace {

// Pads to at least Digits but doesn't cut: 2040 with 2 digits stays 2040, so the two-digit year is
// passed as Year % 100.
void AppendNumber(QString& out, int Value, int Digits)
{
    QString s = QString::number(Value);
    if (s.size() < Digits)
        out += QString(Digits - s.size(), u'0');
    out += s;
}

struct TDateParts {
    int Year, Month, Day, Hour, Min, Sec, MSec, DayOfWeek;  // DayOfWeek 1 = Sunday
    bool HasTime;
};

// s must be in upper case, as only the text is folded. The end is tested before each character, so
// a mask that stops early simply doesn't match.
bool StartsWithNoCase(const QChar* p, const QChar* end, const char* s)
{
    for (; *s; ++s, ++p) {
        if (p >= end || p->toUpper().unicode() != char16_t(*s))
            return false;
    }
    return true;
}

// Works through the mask field by field; a run of one letter is one field, and its length picks
// the form. Fields that stand for a whole format (c, t, ddddd, dddddd) call the method again with
// that format from the settings. Level stops this two levels down, so a ShortDateFormat that
// contains ddddd itself comes to an end.
void FormatDateTimeTo(QString& out, QStringView Fmt, const TDateParts& t, const TFormatSettings& fs, int Level)
{
    const QChar* p = Fmt.data();
    const QChar* const end = p + Fmt.size();
    char16_t lastToken = u' ';
    while (p < end) {
        const QChar* start = p;
        QChar ch = *p++;
        char16_t token = ch.unicode();
        if (token >= 'a' && token <= 'z')
            token = char16_t(token - 32);
        if (token >= 'A' && token <= 'Z') {
            // After an hour field m means minutes: hh:mm gives 14:05. Only letters change
            // lastToken, so the colon between doesn't matter, and as the minutes are noted as N, a
            // later m is a month again.
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        auto count = [&]() {
            int c = 1;
            while (p < end && p->toUpper() == ch.toUpper()) {
                ++p;
                ++c;
            }
            return c;
        };
        switch (token) {
        case 'Y': {
            const int c = count();
            if (c <= 2)
                AppendNumber(out, t.Year % 100, 2);
            else
                AppendNumber(out, t.Year, 4);
            break;
        }
        case 'M': {
            const int c = count();
            if (c <= 2)
                AppendNumber(out, t.Month, c);
            else if (c == 3)
                out += fs.ShortMonthNames[t.Month - 1];
            else
                out += fs.LongMonthNames[t.Month - 1];
            break;
        }
        case 'D': {
            const int c = count();
            switch (c) {
            case 1: case 2: AppendNumber(out, t.Day, c); break;
            case 3: out += fs.ShortDayNames[t.DayOfWeek - 1]; break;
            case 4: out += fs.LongDayNames[t.DayOfWeek - 1]; break;
            case 5: if (Level < 2) FormatDateTimeTo(out, fs.ShortDateFormat, t, fs, Level + 1); break;
            default: if (Level < 2) FormatDateTimeTo(out, fs.LongDateFormat, t, fs, Level + 1); break;
            }
            break;
        }
        case 'H': {
            const int c = count();
            int h = t.Hour;
            // A 12-hour clock when an am/pm marker follows before the next hour.
            bool twelve = false;
            QChar quote;
            // The marker stands behind the hour, so the mask is searched ahead, past quoted text,
            // up to the next h. In h:nn am/pm the hour 14 is written as 2 and 0 as 12.
            for (const QChar* q = p; q < end; ++q) {
                if (!quote.isNull()) {
                    if (*q == quote)
                        quote = QChar();
                    continue;
                }
                if (*q == u'\'' || *q == u'"') {
                    quote = *q;
                } else if (*q == u'h' || *q == u'H') {
                    break;
                } else if (*q == u'a' || *q == u'A') {
                    if (StartsWithNoCase(q, end, "AM/PM") || StartsWithNoCase(q, end, "A/P")
                        || StartsWithNoCase(q, end, "AMPM")) {
                        twelve = true;
                        break;
                    }
                }
            }
            if (twelve) {
                if (h == 0)
                    h = 12;
                else if (h > 12)
                    h -= 12;
            }
            AppendNumber(out, h, c > 2 ? 2 : c);
            break;
        }
        case 'N': {
            const int c = count();
            AppendNumber(out, t.Min, c > 2 ? 2 : c);
            break;
        }
        case 'S': {
            const int c = count();
            AppendNumber(out, t.Sec, c > 2 ? 2 : c);
            break;
        }
        case 'T': {
            const int c = count();
            if (Level < 2)
                FormatDateTimeTo(out, c == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs, Level + 1);
            break;
        }
        case 'Z': {
            const int c = count();
            AppendNumber(out, t.MSec, c > 1 ? 3 : 1);
            break;
        }
        case 'A': {
            const bool pm = t.Hour >= 12;
            if (StartsWithNoCase(start, end, "AM/PM")) {
                // Taken from the mask itself, so its case is kept: am/pm gives am or pm, AM/PM
                // gives AM or PM. AMPM below takes the texts of the settings instead, which are
                // empty in the German ones.
                QStringView v(start + (pm ? 3 : 0), 2);
                out += v;
                p = start + 5;
            } else if (StartsWithNoCase(start, end, "A/P")) {
                out += pm ? start[2] : start[0];
                p = start + 3;
            } else if (StartsWithNoCase(start, end, "AMPM")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                p = start + 4;
            } else if (StartsWithNoCase(start, end, "AAAA")) {
                // long day name, as Delphi
                out += fs.LongDayNames[t.DayOfWeek - 1];
                p = start + 4;
            } else if (StartsWithNoCase(start, end, "AAA")) {
                out += fs.ShortDayNames[t.DayOfWeek - 1];
                p = start + 3;
            } else {
                out += ch;
            }
            break;
        }
        case 'C': {
            count();
            if (Level < 2) {
                FormatDateTimeTo(out, fs.ShortDateFormat, t, fs, Level + 1);
                // A value at midnight sharp has no time part and is written as a date alone.
                if (t.HasTime) {
                    out += u' ';
                    FormatDateTimeTo(out, fs.LongTimeFormat, t, fs, Level + 1);
                }
            }
            break;
        }
        case '/':
            // The slash stands for the separator of the settings: dd/mm gives 01.02 with the
            // German ones. A null separator writes nothing.
            if (!fs.DateSeparator.isNull())
                out += fs.DateSeparator;
            break;
        case ':':
            if (!fs.TimeSeparator.isNull())
                out += fs.TimeSeparator;
            break;
        case '\'':
        case '"': {
            const QChar* q = p;
            // Text up to the same quote is copied untouched; without a closing one it runs to the
            // end of the mask.
            while (q < end && *q != ch)
                ++q;
            out.append(p, int(q - p));
            p = q < end ? q + 1 : q;
            break;
        }
        default:
            out += ch;
            break;
        }
    }
}

TDateParts PartsOf(TDateTime Value)
{
    TDateParts t;
    DecodeDateTime(Value, t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec, t.MSec);
    t.DayOfWeek = kl::DayOfWeek(Value);
    t.HasTime = t.Hour != 0 || t.Min != 0 || t.Sec != 0 || t.MSec != 0;
    return t;
}

} // namespace

QString FormatDateTime(const QString& Fmt, TDateTime Value, const TFormatSettings& Settings)
{
    QString out;
    out.reserve(Fmt.size() + 16);
    FormatDateTimeTo(out, Fmt.isEmpty() ? QStringView(u"c") : QStringView(Fmt), PartsOf(Value), Settings, 0);
    return out;
}

QString DateToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(Settings.ShortDateFormat, Value, Settings);
}

QString TimeToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(Settings.LongTimeFormat, Value, Settings);
}

QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(QStringLiteral("c"), Value, Settings);
}

namespace {

// Delphi's date and time scanners.
struct Scanner {
    const QString& S;
    qsizetype Pos = 0;

    explicit Scanner(const QString& s) : S(s) {}
    bool AtEnd() const { return Pos >= S.size(); }
    void Blanks()
    {
        while (Pos < S.size() && S[Pos] == u' ')
            ++Pos;
    }
    // Like Char and String it skips blanks first and then moves Pos over what it took. On false at
    // most blanks are used up, so the callers can try one symbol after another.
    bool Number(int& Value, int& Len)
    {
        Blanks();
        qsizetype i = Pos;
        int v = 0;
        // Stops once v has reached 100000, so v stays below 1000000 and can't overflow; further
        // digits are left for the next read.
        while (i < S.size() && S[i].unicode() >= '0' && S[i].unicode() <= '9' && v < 100000) {
            v = v * 10 + (S[i].unicode() - '0');
            ++i;
        }
        // Counts the digits as written, leading zeros included. ScanDate tells a short year by it:
        // 30 gets a century, 0030 is the year 30.
        Len = int(i - Pos);
        if (Len == 0)
            return false;
        Pos = i;
        Value = v;
        return true;
    }
    bool Char(QChar c)
    {
        Blanks();
        if (Pos < S.size() && S[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool String(const QString& Symbol)
    {
        // An empty symbol would match everywhere, and the German AM and PM texts are empty.
        if (Symbol.isEmpty())
            return false;
        Blanks();
        if (QStringView(S).mid(Pos).startsWith(Symbol, Qt::CaseInsensitive)) {
            Pos += Symbol.size();
            return true;
        }
        return false;
    }
};

enum TDateOrder { doMDY, doDMY, doYMD };

// The first year, month or day letter decides: dd.mm.yyyy gives doDMY. A format with none of them
// counts as month first.
TDateOrder GetDateOrder(const QString& Fmt)
{
    for (QChar c : Fmt) {
        switch (c.toUpper().unicode()) {
        case 'E': case 'Y': return doYMD;
        case 'M': return doMDY;
        case 'D': return doDMY;
        default: break;
        }
    }
    return doMDY;
}

// Reads two or three numbers with separators between them. Without a third the year is the current
// one, and the two are day and month in the order of the settings. Whether such a day exists is
// left to TryEncodeDate.
bool ScanDate(Scanner& sc, TDateTime& Date, const TFormatSettings& fs)
{
    const TDateOrder order = GetDateOrder(fs.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    int y, m, d, yearLen = 0;
    if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2)))
        return false;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3))
            return false;
        switch (order) {
        case doMDY: y = n3; yearLen = l3; m = n1; d = n2; break;
        case doDMY: y = n3; yearLen = l3; m = n2; d = n1; break;
        default: y = n1; yearLen = l1; m = n2; d = n3; break;
        }
    } else {
        y = CurrentYear();
        yearLen = 4;
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    sc.Char(fs.DateSeparator);
    sc.Blanks();
    if (yearLen <= 2) {
        // A short year falls into the 100 years that start at centuryBase. With the current year
        // 2040 and a window of 50 that is 1990: 95 becomes 1995 and stays, 30 becomes 1930, lies
        // before it and goes on to 2030. A window of 0 keeps the current century.
        const int centuryBase = CurrentYear() - fs.TwoDigitYearCenturyWindow;
        y += centuryBase / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
            y += 100;
    }
    return TryEncodeDate(y, m, d, Date);
}

// AM or PM may stand before or after the time. Minutes and seconds may be missing, and
// milliseconds are looked for only after seconds.
bool ScanTime(Scanner& sc, TDateTime& Time, const TFormatSettings& fs)
{
    int baseHour = -1;
    if (sc.String(fs.TimeAMString) || sc.String(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.String(fs.TimePMString) || sc.String(QStringLiteral("PM")))
        baseHour = 12;
    if (baseHour >= 0)
        sc.Blanks();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!sc.Number(hour, len))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(min, len))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(sec, len))
                return false;
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, len))
                return false;
        }
    }
    if (baseHour < 0) {
        if (sc.String(fs.TimeAMString) || sc.String(QStringLiteral("AM")))
            baseHour = 0;
        else if (sc.String(fs.TimePMString) || sc.String(QStringLiteral("PM")))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // On the 12-hour clock 12 is the hour before 1: 12 AM becomes 0 and 12 PM stays 12, while
        // 0 and 13 are refused.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    sc.Blanks();
    return TryEncodeTime(hour, min, sec, msec, Time);
}

} // namespace

bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& Settings)
{
    Scanner sc(S);
    TDateTime d;
    // Text left over after the date makes the whole invalid; Value is set only on success.
    if (!ScanDate(sc, d, Settings) || !sc.AtEnd())
        return false;
    Value = d;
    return true;
}

bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings)
{
    Scanner sc(S);
    TDateTime t;
    if (!ScanTime(sc, t, Settings) || !sc.AtEnd())
        return false;
    Value = t;
    return true;
}

// A text that doesn't start with a date is read again from its start as a time. Once a date was
// found, what follows it must be a valid time up to the end, or the whole text fails.
bool TryStrToDateTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings)
{
    Scanner sc(S);
    TDateTime d, t = 0;
    if (ScanDate(sc, d, Settings)) {
        if (!sc.AtEnd()) {
            if (!ScanTime(sc, t, Settings) || !sc.AtEnd())
                return false;
        }
        // Before day zero the time part of a TDateTime counts away from zero: day -1 at 06:00 is
        // -1.25, so t is subtracted.
        Value = d >= 0 ? d + t : d - t;
        return true;
    }
    return TryStrToTime(S, Value, Settings);
}

TDateTime StrToDate(const QString& S, const TFormatSettings& Settings)
{
    TDateTime v;
    if (!TryStrToDate(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(S));
    return v;
}

TDateTime StrToTime(const QString& S, const TFormatSettings& Settings)
{
    TDateTime v;
    if (!TryStrToTime(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(S));
    return v;
}

TDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings)
{
    TDateTime v;
    if (!TryStrToDateTime(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
    return v;
}

TDateTime StrToDateDef(const QString& S, TDateTime Default, const TFormatSettings& Settings)
{
    TDateTime v;
    return TryStrToDate(S, v, Settings) ? v : Default;
}

TDateTime StrToTimeDef(const QString& S, TDateTime Default, const TFormatSettings& Settings)
{
    TDateTime v;
    return TryStrToTime(S, v, Settings) ? v : Default;
}

TDateTime StrToDateTimeDef(const QString& S, TDateTime Default, const TFormatSettings& Settings)
{
    TDateTime v;
    return TryStrToDateTime(S, v, Settings) ? v : Default;
}

// ------------------------------------------------------------------- strings

QString Trim(const QString& S)
{
    // Cuts blanks and the control characters below them, tabs and line ends among them; a no-break
    // space stays. With nothing to cut S itself is returned and no new text is made.
    qsizetype i = 0, n = S.size();
    while (i < n && S[i].unicode() <= ' ')
        ++i;
    while (n > i && S[n - 1].unicode() <= ' ')
        --n;
    return (i == 0 && n == S.size()) ? S : S.mid(i, n - i);
}

QString TrimLeft(const QString& S)
{
    qsizetype i = 0;
    while (i < S.size() && S[i].unicode() <= ' ')
        ++i;
    return i == 0 ? S : S.mid(i);
}

QString TrimRight(const QString& S)
{
    qsizetype n = S.size();
    while (n > 0 && S[n - 1].unicode() <= ' ')
        --n;
    return n == S.size() ? S : S.left(n);
}

// Changes only a to z; umlauts stay as they are. AnsiUpperCase follows Unicode and can even change
// the length, as ß becomes SS.
QString UpperCase(const QString& S)
{
    QString r = S;
    for (QChar& c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString& S)
{
    QString r = S;
    for (QChar& c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString AnsiUpperCase(const QString& S) { return S.toUpper(); }
QString AnsiLowerCase(const QString& S) { return S.toLower(); }

int CompareStr(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseSensitive);
}

// Folds a to z only, so ä and Ä differ. The result is the difference of the first unequal
// characters or else of the lengths; callers should use its sign and not its size.
int CompareText(const QString& A, const QString& B)
{
    const qsizetype n = qMin(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'a' && a <= 'z')
            a = char16_t(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char16_t(b - 32);
        if (a != b)
            return int(a) - int(b);
    }
    return int(A.size() - B.size());
}

bool SameStr(const QString& A, const QString& B) { return A == B; }
// The lengths can be compared first because folding a to z doesn't change them.
bool SameText(const QString& A, const QString& B) { return A.size() == B.size() && CompareText(A, B) == 0; }

namespace {

// Each thread has its own pair of collators, made at its first call, so no lock is needed. The
// reference belongs to the calling thread and must not be handed to another. The locale is fixed
// to German and doesn't follow the system's.
QCollator& Collator(bool CaseSensitive)
{
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return CaseSensitive ? sensitive : insensitive;
}

} // namespace

int AnsiCompareStr(const QString& A, const QString& B)
{
    const int r = Collator(true).compare(A, B);
    // The collator may call different texts equal; the code units then decide, so 0 means the same
    // text.
    return r != 0 ? r : QString::compare(A, B, Qt::CaseSensitive);
}

int AnsiCompareText(const QString& A, const QString& B)
{
    const int r = Collator(false).compare(A, B);
    // Here the tie-break ignores case as well, so texts that differ only in case give 0.
    return r != 0 ? r : QString::compare(A, B, Qt::CaseInsensitive);
}

// Compares without case first, then with case, then by code units, each step only when the one
// before finds no difference. 0 therefore means equal texts, and a sort puts names that differ
// only in case in one fixed order.
int CompareNames(QStringView A, QStringView B)
{
    // Lists sorted by name compare many equal names (a client's projects).
    if (A == B)
        return 0;
    int r = Collator(false).compare(A, B);
    if (r == 0)
        r = Collator(true).compare(A, B);
    if (r == 0)
        r = A.compare(B, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool AnsiSameText(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }
bool AnsiSameStr(const QString& A, const QString& B) { return A == B; }

QString QuotedStr(const QString& S) { return AnsiQuotedStr(S, u'\''); }

// A quote inside the text is doubled, so that AnsiDequotedStr can tell it from the closing one:
// it's becomes 'it''s'.
QString AnsiQuotedStr(const QString& S, QChar Quote)
{
    QString r;
    r.reserve(S.size() + 2);
    r += Quote;
    for (QChar c : S) {
        r += c;
        if (c == Quote)
            r += c;
    }
    r += Quote;
    return r;
}

QString AnsiDequotedStr(const QString& S, QChar Quote)
{
    if (S.isEmpty())
        return S;
    // Extract the quoted part from the start.
    QString result;
    qsizetype i = 0;
    if (S[0] == Quote) {
        i = 1;
        while (i < S.size()) {
            // Two quotes in a row stand for one; a single one ends the part, and what follows it
            // is dropped: 'abc'x gives abc.
            if (S[i] == Quote) {
                if (i + 1 < S.size() && S[i + 1] == Quote) {
                    result += Quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            result += S[i++];
        }
    }
    const bool atEnd = i >= S.size();
    // Text that isn't quoted comes back unchanged, and so does text without its closing quote,
    // such as 'abc. The test on the outer quotes lets '' through as an empty text.
    if ((result.isEmpty() || atEnd) && (S[0] != Quote || S[S.size() - 1] != Quote))
        return S;
    return result;
}

int Pos(const QString& Sub, const QString& S)
{
    if (Sub.isEmpty())
        return 0;
    // indexOf gives -1 for not found; + 1 turns that into 0 and an index into a position from 1.
    return int(S.indexOf(Sub)) + 1;
}

// The result counts from the start of S, not from Offset: b in abcb from Offset 3 is found at 4.
int PosEx(const QString& Sub, const QString& S, int Offset)
{
    if (Sub.isEmpty() || Offset < 1 || Offset > S.size())
        return 0;
    return int(S.indexOf(Sub, Offset - 1)) + 1;
}

// An Index below 1 counts as 1 and leaves Count as it is. Count may reach past the end: abcdef
// from 5 with Count 10 gives ef.
QString Copy(const QString& S, int Index, int Count)
{
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || Index > S.size())
        return QString();
    return S.mid(Index - 1, Count);
}

QString Copy(const QString& S, int Index)
{
    return Copy(S, Index, std::numeric_limits<int>::max());
}

void Delete(QString& S, int Index, int Count)
{
    // Unlike in Copy, an Index below 1 isn't moved to 1: nothing is deleted.
    if (Index < 1 || Index > S.size() || Count <= 0)
        return;
    S.remove(Index - 1, qMin<qsizetype>(Count, S.size() - (Index - 1)));
}

void Insert(const QString& Sub, QString& S, int Index)
{
    if (Index < 1)
        Index = 1;
    // Past the end Sub is appended, where QString::insert would first fill the gap with blanks.
    if (Index > S.size())
        S += Sub;
    else
        S.insert(Index - 1, Sub);
}

QString StringOfChar(QChar Ch, int Count)
{
    return Count > 0 ? QString(Count, Ch) : QString();
}


QString StringReplace(const QString& S, const QString& OldPattern, const QString& NewPattern,
                      TReplaceFlags Flags)
{
    // An empty pattern would match without moving from on, and with rfReplaceAll the loop would
    // not end.
    if (OldPattern.isEmpty())
        return S;
    const Qt::CaseSensitivity cs = (Flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString r;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = S.indexOf(OldPattern, from, cs);
        if (at < 0)
            break;
        r += QStringView(S).mid(from, at - from);
        r += NewPattern;
        // The search goes on behind the match in S, so the new text isn't searched itself: a
        // replaced by aa in aba gives aabaa.
        from = at + OldPattern.size();
        if (!(Flags & rfReplaceAll))
            break;
    }
    // from is still 0 only when nothing was found, as a match moves it by at least one.
    if (from == 0)
        return S;
    r += QStringView(S).mid(from);
    return r;
}

// ---------------------------------------------------------------- file names

namespace {

bool IsDelim(QChar c) { return c == u'/' || c == u'\\'; }

// Both kinds of slash count, whatever the platform. The -1 for none suits the callers, whose + 1
// turns it into 0.
qsizetype LastDelim(const QString& S)
{
    for (qsizetype i = S.size() - 1; i >= 0; --i)
        if (IsDelim(S[i]))
            return i;
    return -1;
}

} // namespace

QString IncludeTrailingPathDelimiter(const QString& S)
{
    if (!S.isEmpty() && IsDelim(S.back()))
        return S;
    return S + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString& S)
{
    if (!S.isEmpty() && IsDelim(S.back()))
        return S.left(S.size() - 1);
    return S;
}

QString ExtractFilePath(const QString& FileName)
{
    return FileName.left(LastDelim(FileName) + 1);
}

QString ExtractFileDir(const QString& FileName)
{
    qsizetype i = LastDelim(FileName);
    // Drops the delimiter, but not at a root: /a/b gives /a, while /b has i = 0 and gives /.
    // Without a delimiter i is -1 and the result is empty.
    if (i > 0 && !IsDelim(FileName[i - 1]))
        return FileName.left(i);
    return FileName.left(i + 1);
}

QString ExtractFileName(const QString& FileName)
{
    return FileName.mid(LastDelim(FileName) + 1);
}

QString ExtractFileExt(const QString& FileName)
{
    // The last dot counts and is part of the result: a.tar.gz gives .gz. A delimiter ends the
    // search, so the dot of a directory isn't taken: a.b/c has no extension.
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        if (IsDelim(FileName[i]))
            break;
        if (FileName[i] == u'.')
            return FileName.mid(i);
    }
    return QString();
}

QString ChangeFileExt(const QString& FileName, const QString& Extension)
{
    // Extension has to bring its own dot; an empty one takes the old extension away. A name
    // without one gets the new one appended: a.b/c with .txt gives a.b/c.txt.
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        if (IsDelim(FileName[i]))
            break;
        if (FileName[i] == u'.')
            return FileName.left(i) + Extension;
    }
    return FileName + Extension;
}

bool FileExists(const QString& FileName)
{
    const QFileInfo fi(FileName);
    // A directory doesn't count as a file, so DeleteFile, which asks here first, returns false for
    // one.
    return !FileName.isEmpty() && fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString& Directory)
{
    return !Directory.isEmpty() && QFileInfo(Directory).isDir();
}

bool ForceDirectories(const QString& Directory)
{
    if (Directory.isEmpty())
        return false;
    // Creates missing parents too, and gives true when the directory is there already.
    return QDir().mkpath(Directory);
}

bool DeleteFile(const QString& FileName)
{
    return FileExists(FileName) && QFile::remove(FileName);
}

} // namespace kl
