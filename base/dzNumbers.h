#pragma once
// Numbers as the user sees them and back, durations, currency rounding and
// the GUID texts that key every record. Texts follow FormatSettings unless a
// routine says otherwise.

#include "rtl/Currency.h"

#include <QString>
#include <QtGlobal>

namespace kl {

// --- numbers as text ---------------------------------------------------------------

// Decimal text with leading zeros up to Width characters; a negative number
// gives "-" and the zero-filled digits of its absolute value (-5, 4 -> "-005").
QString IntToStrZero(qint64 Number, int Width);
QString IntToTextZero(qint64 Number, int Width);
// 90 -> "1:30", or with Decimal "1,50"; a negative value gets a leading "-".
QString MinutesToHoursText(int Minutes, bool Decimal);
// FloatToStr with "." as decimal separator whatever the settings.
QString FloatToTextPoint(double Value);
// "12 Byte", "1,0 KB", "1,0 MB", "1,0 GB" (binary units); "?" on any error.
QString FormatFileSize(qint64 Bytes);
// The same for 32-bit counts; a unit is used only above its divisor, so
// 1024 stays "1024 Byte".
QString FormatByteCount(qint32 Bytes);

// --- texts as numbers ----------------------------------------------------------------

// "," and "." both read as the decimal separator; Default when the trimmed
// text is no number (a text with a thousands separator too).
double StrToFloatAny(const QString& Text, double Default);
// Only "-", the digits and the decimal separator kept.
QString FilterNumericChars(const QString& Text);
bool IsNumeric(const QString& Text);
bool IsDateTimeText(const QString& Text);
bool ContainsAtSign(const QString& Text);
// Hours and minutes of a typed duration: "1:30", "1,5", "2h 15m", "2 Std.",
// "45 min.", "90m". Always true; unreadable parts count 0.
bool ParseDurationText(const QString& Text, int& Hours, int& Minutes);
// Value rounded to Digits decimals (-3 .. 3), halves away from zero; Digits
// of 4 or more leave it; below -3 raise EArgumentException.
Currency RoundCurrency(Currency Value, int Digits);

// --- GUID texts ----------------------------------------------------------------------

// A new random key, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString NewGUIDString();
// True for a GUID in registry form; with Normalize the text is first put
// into normal form (NormalizeGUIDText).
bool IsGUID(const QString& Text, bool Normalize = false);
// 32 hex digits get the dashes, 36 characters the braces; other texts stay.
QString NormalizeGUIDText(const QString& Text);
// The text without "{", "}" and "-".
QString GuidToPlainText(const QString& Text);
QString GUIDToPlainHex(const QString& Text);
// The all-zero key, or for N above 0 every "0" replaced by the digits of N
// (1 gives the all-ones key).
QString NumberedGUID(int N);

} // namespace kl
