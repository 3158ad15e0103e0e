#pragma once
// The parts of Delphi's SysUtils the product relies on: exceptions, the
// format settings, Format, number and date-time text, small string and file
// name routines. Their behaviour is Delphi's, including its edge cases.

#include "rtl/DateUtils.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>

namespace kl {

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception {
public:
    explicit Exception(const QString& Msg);
    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& Msg);
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define KL_RTL_EXCEPTION(Name, Base)       \
    class Name : public Base {             \
    public:                                \
        using Base::Base;                  \
    };

KL_RTL_EXCEPTION(EAbort, Exception)
KL_RTL_EXCEPTION(EConvertError, Exception)
KL_RTL_EXCEPTION(ERangeError, Exception)
KL_RTL_EXCEPTION(EInOutError, Exception)
KL_RTL_EXCEPTION(EOSError, Exception)
KL_RTL_EXCEPTION(EVariantError, Exception)
KL_RTL_EXCEPTION(EOleException, Exception)
KL_RTL_EXCEPTION(EArgumentException, Exception)
KL_RTL_EXCEPTION(EMathError, Exception)
KL_RTL_EXCEPTION(EInvalidOperation, Exception)
KL_RTL_EXCEPTION(ENotSupportedException, Exception)
KL_RTL_EXCEPTION(EZeroDivide, Exception)
KL_RTL_EXCEPTION(EIntOverflow, Exception)

// The message of any exception: Message() of ours, else what() as UTF-8.
QString ExceptionText(const std::exception& E);

#undef KL_RTL_EXCEPTION

// Raises EAbort with an empty message, like Delphi's Abort.
[[noreturn]] void Abort();

// ------------------------------------------------------------ format settings

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString;
    int CurrencyFormat = 0;
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;
    QString ShortMonthNames[12];
    QString LongMonthNames[12];
    QString ShortDayNames[7];  // Sunday first
    QString LongDayNames[7];
};

// The German Windows defaults; FormatSettings starts with them.
TFormatSettings GermanFormatSettings();
extern TFormatSettings FormatSettings;

// -------------------------------------------------------------------- Format

// Delphi's Format: %[index:][-][width][.prec]type with the types
// d u x e f g n m p s; '*' takes width or precision from the arguments.
// A missing argument or one of the wrong kind raises EConvertError.
QString Format(const QString& Fmt, const QVariantList& Args);
QString Format(const QString& Fmt, const QVariantList& Args, const TFormatSettings& Settings);

namespace detail {
template <class T>
QVariant FormatArg(const T& Value) { return QVariant::fromValue(Value); }
inline QVariant FormatArg(const QVariant& Value) { return Value; }
inline QVariant FormatArg(const QString& Value) { return Value; }
inline QVariant FormatArg(const char* Value) { return QString::fromUtf8(Value); }
inline QVariant FormatArg(QChar Value) { return QVariant::fromValue(Value); }
inline QVariant FormatArg(long Value) { return QVariant::fromValue(qint64(Value)); }
inline QVariant FormatArg(unsigned long Value) { return QVariant::fromValue(quint64(Value)); }
} // namespace detail

template <class... A>
QString Format(const QString& Fmt, const A&... Args)
{
    return Format(Fmt, QVariantList{detail::FormatArg(Args)...});
}

// ------------------------------------------------------------------- numbers

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

QString FloatToStr(double Value);
QString FloatToStr(double Value, const TFormatSettings& Settings);
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings);
QString FormatFloat(const QString& Fmt, double Value);
QString FormatFloat(const QString& Fmt, double Value, const TFormatSettings& Settings);

double StrToFloat(const QString& S);
double StrToFloat(const QString& S, const TFormatSettings& Settings);
double StrToFloatDef(const QString& S, double Default);
double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings);
bool TryStrToFloat(const QString& S, double& Value);
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings);

QString IntToStr(int Value);
QString IntToStr(qint64 Value);
QString IntToHex(qint64 Value, int Digits);
int StrToInt(const QString& S);                 // EConvertError
int StrToIntDef(const QString& S, int Default);
bool TryStrToInt(const QString& S, int& Value);
qint64 StrToInt64(const QString& S);
qint64 StrToInt64Def(const QString& S, qint64 Default);
bool TryStrToInt64(const QString& S, qint64& Value);

class Currency;
QString CurrToStr(const Currency& Value);
QString CurrToStr(const Currency& Value, const TFormatSettings& Settings);
QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits);
QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits,
                   const TFormatSettings& Settings);
Currency StrToCurr(const QString& S);
Currency StrToCurrDef(const QString& S, const Currency& Default);
bool TryStrToCurr(const QString& S, Currency& Value);

QString BoolToStr(bool Value, bool UseBoolStrs = false);  // "-1"/"0" or "True"/"False"
bool StrToBool(const QString& S);
bool StrToBoolDef(const QString& S, bool Default);
bool TryStrToBool(const QString& S, bool& Value);

// ------------------------------------------------------------ date-time text

QString FormatDateTime(const QString& Fmt, TDateTime Value,
                       const TFormatSettings& Settings = FormatSettings);
QString DateToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);
QString TimeToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);
QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);

bool TryStrToDate(const QString& S, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings);
bool TryStrToTime(const QString& S, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings);
bool TryStrToDateTime(const QString& S, TDateTime& Value,
                      const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDate(const QString& S, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToTime(const QString& S, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDateDef(const QString& S, TDateTime Default,
                       const TFormatSettings& Settings = FormatSettings);
TDateTime StrToTimeDef(const QString& S, TDateTime Default,
                       const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDateTimeDef(const QString& S, TDateTime Default,
                           const TFormatSettings& Settings = FormatSettings);

// ------------------------------------------------------------------- strings

QString Trim(const QString& S);       // removes characters <= ' ' at both ends
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);
QString UpperCase(const QString& S);  // ASCII letters only
QString LowerCase(const QString& S);
QString AnsiUpperCase(const QString& S);
QString AnsiLowerCase(const QString& S);
int CompareStr(const QString& A, const QString& B);   // ordinal
int CompareText(const QString& A, const QString& B);  // ordinal, ASCII case folded
bool SameStr(const QString& A, const QString& B);
bool SameText(const QString& A, const QString& B);
int AnsiCompareStr(const QString& A, const QString& B);   // linguistic (German)
int AnsiCompareText(const QString& A, const QString& B);  // linguistic, case-insensitive
bool AnsiSameText(const QString& A, const QString& B);
// The order of names in lists and pickers, as German users expect it: letters
// compared without case, ä, ö, ü with a, o, u and ß as ss; equal texts of that
// order then by case and accents, and last by code points, so that only equal
// texts compare equal. Used by the SQLite connections' collation as well.
int CompareNames(QStringView A, QStringView B);
bool AnsiSameStr(const QString& A, const QString& B);

QString QuotedStr(const QString& S);  // 'it''s'
QString AnsiQuotedStr(const QString& S, QChar Quote);
// Removes the quotes and undoubles inner ones; S unchanged when it does not
// start with Quote.
QString AnsiDequotedStr(const QString& S, QChar Quote);

// 1-based positions and counts, clamped as in Delphi.
int Pos(const QString& Sub, const QString& S);                  // 0 when missing
int PosEx(const QString& Sub, const QString& S, int Offset = 1);
QString Copy(const QString& S, int Index, int Count);
QString Copy(const QString& S, int Index);                      // to the end
void Delete(QString& S, int Index, int Count);
void Insert(const QString& Sub, QString& S, int Index);
QString StringOfChar(QChar Ch, int Count);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = int;
QString StringReplace(const QString& S, const QString& OldPattern, const QString& NewPattern,
                      TReplaceFlags Flags);

// ---------------------------------------------------------------- file names
// The delimiter is "/"; "\" is accepted as well when a name is split.

constexpr QChar PathDelim = u'/';
QString IncludeTrailingPathDelimiter(const QString& S);
QString ExcludeTrailingPathDelimiter(const QString& S);
QString ExtractFilePath(const QString& FileName);  // with the trailing delimiter
QString ExtractFileDir(const QString& FileName);   // without
QString ExtractFileName(const QString& FileName);
QString ExtractFileExt(const QString& FileName);   // with the dot
QString ChangeFileExt(const QString& FileName, const QString& Extension);
bool FileExists(const QString& FileName);
bool DirectoryExists(const QString& Directory);
bool ForceDirectories(const QString& Directory);
bool DeleteFile(const QString& FileName);

} // namespace kl
