/*
 * Converts between numbers and the texts users see or type: padded integers, durations, sizes,
 * decimals, rounded currency and GUIDs. Parsing and filtering follow the decimal separator in
 * FormatSettings, and the unit words of durations go through the translator, so results change
 * with the regional formats and the interface language. Unreadable input mostly yields a default
 * or false; RoundCurrency is the one that throws on purpose. The GUID functions build on one
 * 38-character form with braces, which the normalizing step produces from shorter spellings.
 */
#include "base/dzNumbers.h"

#include "base/dzString.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QUuid>

#include <climits>
#include <cstdlib>
#include <cmath>

namespace kl {

namespace {

QString Tr(const char* Text)
{
    return QCoreApplication::translate("dzNumbers", Text);
}

// The integer of a part of a typed duration, 0 when it is none.
int DurationPart(const QString& Part)
{
    return StrToIntDef(Trim(Part), 0);
}

} // namespace

// --- numbers as text ---------------------------------------------------------------

QString IntToStrZero(qint64 Number, int Width)
{
    // The sign counts towards Width: -5 with width 3 gives "-05". Negating in unsigned arithmetic
    // keeps the smallest qint64 correct, whose magnitude does not fit the signed type. Numbers
    // longer than Width are not cut.
    if (Number < 0) {
        const quint64 magnitude = 0 - quint64(Number);
        return QStringLiteral("-") + QString::number(magnitude).rightJustified(Width - 1, u'0');
    }
    return QString::number(Number).rightJustified(Width, u'0');
}

QString IntToTextZero(qint64 Number, int Width)
{
    return IntToStrZero(Number, Width);
}

QString MinutesToHoursText(int Minutes, bool Decimal)
{
    // Widened before abs, because the smallest int has no positive counterpart in int. The sign is
    // kept apart so that it survives when the hours are 0: -30 gives "-0:30".
    const qint64 minutes = std::abs(qint64(Minutes));
    const QString sign = Minutes < 0 ? QStringLiteral("-") : QString();
    if (Decimal)
        return sign + Format("%.2f", minutes / 60.0);
    return sign + Format("%d:%s", minutes / 60, IntToStrZero(minutes % 60, 2));
}

QString FloatToTextPoint(double Value)
{
    return FloatToStr(Value).replace(u',', u'.');
}

QString FormatFileSize(qint64 Bytes)
{
    try {
        // Each unit starts exactly at its limit, so 1024 is already shown in KB; 1536 / 1024 gives
        // 1.5 KB. Negative counts fall into the first branch and appear as bytes.
        if (Bytes < 1024)
            return IntToStr(Bytes) + QStringLiteral(" Byte");
        if (Bytes >= (qint64(1) << 30))
            return Format("%.1f GB", double(Bytes) / double(1 << 30));
        if (Bytes >= (qint64(1) << 20))
            return Format("%.1f MB", double(Bytes) / double(1 << 20));
        return Format("%.1f KB", double(Bytes) / 1024.0);
    } catch (...) {
        return QStringLiteral("?");
    }
}

// Differs from FormatFileSize at the limits: the comparisons are strict, so exactly 1024 stays
// "1024 Byte" and exactly 1 << 20 is still shown in KB.
QString FormatByteCount(qint32 Bytes)
{
    if (Bytes > (1 << 30))
        return Format("%.1f GB", double(Bytes) / double(1 << 30));
    if (Bytes > (1 << 20))
        return Format("%.1f MB", double(Bytes) / double(1 << 20));
    if (Bytes > 1024)
        return Format("%.1f KB", double(Bytes) / 1024.0);
    return IntToStr(Bytes) + QStringLiteral(" Byte");
}

// --- texts as numbers ----------------------------------------------------------------

double StrToFloatAny(const QString& Text, double Default)
{
    const QChar decimal = FormatSettings.DecimalSeparator;
    QString text = Text;
    // Comma and point both become the decimal separator, so neither works as a thousands
    // separator: "1.234" is read as a little more than one.
    text.replace(u',', decimal).replace(u'.', decimal);
    return StrToFloatDef(Trim(text), Default);
}

QString FilterNumericChars(const QString& Text)
{
    const QChar decimal = FormatSettings.DecimalSeparator;
    QString result;
    // Characters are kept wherever they stand, a minus in the middle included. With a decimal
    // comma "1.234,50 EUR" becomes "1234,50", the points being dropped.
    for (QChar c : Text)
        if (c == u'-' || (c >= u'0' && c <= u'9') || c == decimal)
            result += c;
    return result;
}

bool IsNumeric(const QString& Text)
{
    int i;
    double d;
    return TryStrToInt(Text, i) || TryStrToFloat(Text, d);
}

bool IsDateTimeText(const QString& Text)
{
    TDateTime value;
    return TryStrToDateTime(Text, value);
}

bool ContainsAtSign(const QString& Text)
{
    return Text.contains(u'@');
}

// Reads "1:30", "1h30m", "90 min." or a decimal number of hours such as "1,5". The result is true
// for every text; unreadable parts count as 0, so callers cannot detect bad input from it.
bool ParseDurationText(const QString& Text, int& Hours, int& Minutes)
{
    Hours = 0;
    Minutes = 0;
    QString text = Trim(Text).toLower();
    const QString blank = QStringLiteral(" ");
    const QString m = QStringLiteral("m");
    const QString h = QStringLiteral("h");
    // Unit words shrink to "m" and "h" together with the blank before them. This must come before
    // the separator test below, since the point of "min." would otherwise be taken for a decimal
    // separator. The patterns are translated, so the accepted words follow the interface language.
    text = ReplaceAllNoCase(text, blank + Tr(QT_TRANSLATE_NOOP("dzNumbers", "min.")), m);
    text = ReplaceAllNoCase(text, blank + Tr(QT_TRANSLATE_NOOP("dzNumbers", "Minuten")), m);
    text = ReplaceAllNoCase(text, QStringLiteral(" h"), h);
    text = ReplaceAllNoCase(text, blank + Tr(QT_TRANSLATE_NOOP("dzNumbers", "Stunden")), h);
    text = ReplaceAllNoCase(text, blank + Tr(QT_TRANSLATE_NOOP("dzNumbers", "Std.")), h);

    const QChar decimal = FormatSettings.DecimalSeparator;
    if (decimal == u'.')
        text.replace(u',', u'.');
    else if (decimal == u',')
        text.replace(u'.', u',');

    const int colon = text.indexOf(u':');
    if (colon >= 0) {
        Hours = DurationPart(text.left(colon));
        Minutes = DurationPart(text.mid(colon + 1));
    } else if ((!text.contains(u'm') && !text.contains(u'h')) || text.contains(decimal)) {
        const double hours = StrToFloatDef(Trim(text.section(u'h', 0, 0)), 0);
        const double minutes = std::nearbyint(hours * 60);  // halves to even, as Round
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined; such values become 0.
        const int total = std::fabs(minutes) < double(INT_MAX) ? int(minutes) : 0;
        Minutes = total;
        if (total > 0) {
            Hours = total / 60;
            Minutes = total % 60;
        }
    } else {
        int hPos = text.indexOf(u'h');
        if (hPos >= 0) {
            Hours = DurationPart(text.left(hPos));
            // The hours are cut off so that the search for "m" sees only the rest: "1h30m" leaves
            // "30m".
            text = text.mid(hPos + 1);
        }
        const int mPos = text.indexOf(u'm');
        if (mPos >= 0)
            Minutes = DurationPart(text.left(mPos));
    }
    // Carries surplus minutes over for every notation: "1:75" becomes 2 and 15, "90m" becomes 1
    // and 30.
    Hours += Minutes / 60;
    Minutes %= 60;
    return true;
}

// Rounds halves away from zero on the integer behind Currency, which counts ten-thousandths. With
// two digits the factor is 100: 1.2350 is 12350, plus 50 is 12400, giving 1.24; -1.2350 gives
// -1.24. Negative Digits round before the decimal point, down to -3 for thousands. Zero returns
// before Digits is checked, so it does not throw.
Currency RoundCurrency(Currency Value, int Digits)
{
    if (Digits >= 4 || Value == Currency())
        return Value;
    if (Digits < -3)
        throw EArgumentException(Format("RoundCurrency(,%d): invalid arg", Digits));
    // The step of the scaled integer that one unit of the last kept digit means.
    static const qint64 Factors[7] = {10000000, 1000000, 100000, 10000, 1000, 100, 10};
    const qint64 factor = Factors[Digits + 3];
    const qint64 half = factor / 2;
    qint64 shifted;
    // Adding the half step can leave the qint64 range near the limits of Currency; the checked
    // addition turns that into an exception instead of undefined behaviour.
    if (__builtin_add_overflow(Value.Raw(), Value.Raw() < 0 ? -half : half, &shifted))
        throw EIntOverflow(QStringLiteral("Integerüberlauf"));
    return Currency::FromRaw(shifted / factor * factor);
}

// --- GUID texts ----------------------------------------------------------------------

QString NewGUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Only the form is checked: 38 characters, braces outside, hyphens at 9, 14, 19 and 24, hex digits
// of either case elsewhere. Without Normalize the shorter spellings are refused.
bool IsGUID(const QString& Text, bool Normalize)
{
    if (Text.isEmpty())
        return false;
    const QString text = Normalize ? NormalizeGUIDText(Text) : Text;
    if (text.length() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    for (int i = 1; i < 37; ++i) {
        const QChar c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')
                     || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

QString NormalizeGUIDText(const QString& Text)
{
    QString text = Text;
    // The two tests build on each other: 32 characters gain four hyphens and become 36, which the
    // next test then puts in braces. Only lengths are examined, so texts of other lengths pass
    // unchanged and the content is not validated.
    if (text.length() == 32)
        text = text.left(8) + u'-' + text.mid(8, 4) + u'-' + text.mid(12, 4) + u'-'
            + text.mid(16, 4) + u'-' + text.mid(20);
    if (text.length() == 36)
        text = u'{' + text + u'}';
    return text;
}

QString GuidToPlainText(const QString& Text)
{
    QString text = Text;
    text.remove(u'{').remove(u'}').remove(u'-');
    return text;
}

QString GUIDToPlainHex(const QString& Text)
{
    return GuidToPlainText(Text);
}

QString NumberedGUID(int N)
{
    QString key = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    // Every zero is replaced, not just the last: 3 gives a GUID made of threes. Zero and negative
    // numbers leave the GUID of zeros.
    if (N > 0)
        key.replace(u'0', QString::number(N));
    return key;
}

} // namespace kl
