/*
 * Switches the interface between the built-in German texts and a language file, along with locale,
 * layout direction and formats. A language number or code is resolved through one table to a file,
 * and the parsed file is kept in one shared state. Texts then take two paths: a Qt translator
 * answers translate() calls, and a walk over the object trees rewrites text properties, at the
 * switch and whenever a window is shown. A switch must fill the state before it applies the
 * locale, and translates the windows last. The version check is a separate step after loading.
 */
#include "base/dzLocalize.h"

#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QStringDecoder>
#include <QTranslator>
#include <QWidget>

#include <memory>

// Language files
// --------------
// A language file lies in the program folder and is named after the program
// with the language code as extension: kelvo.en, kelvo.fra. The code of the
// name is compared without regard to case. The file is UTF-8 text (a byte
// order mark is allowed), one entry per line:
//
//   # Kelvo, English                      comment (also empty lines)
//   !version=2.1                          program version the texts fit
//   Abbrechen=Cancel                      German text = translation, for
//                                         every unit and window
//   [dzDateTime]                          section: a unit's texts or a
//   Mo.=Mon.                              window's (by its class name)
//   [TfrmAbout]
//   btnClose.text=Close                   identifier: object name + "."
//                                         + property, in a window's section
//   [*]                                   back to the texts for everywhere
//
// The key ends at the first "=" that has no backslash in front. In keys and
// values "\n", "\r" and "\t" stand for line feed, carriage return and tab,
// a backslash in front of any other character stands for that character
// ("\=", "\\", "\[" or "\#" at the start of a key). Nothing is trimmed.
//
// A text of a unit (QCoreApplication::translate(unit, German text,
// identifier)) is looked up by the identifier in the unit's section, then by
// the German text in the unit's section, then among the texts for
// everywhere. A text property of a window's object is looked up by its
// identifier, then by its German text in the window's section, then among
// the texts for everywhere. Without an entry the German text stays.
//
// "!version" names the program version as one to four numbers; the file
// fits a program whose version begins with them. A file without it fits
// every version. Lines starting with "!" that name something else, and lines
// without "=", are ignored.

namespace kl {

// A new value has no effect by itself: ApplyTimeFormatSetting must run afterwards, directly or
// through a language switch.
TTimeformatSetting TimeformatSetting = tfWindows;
// Empty stands for the program folder. It is read again at each search, so a change counts from
// the next lookup on.
QString LanguageFileFolder;

namespace {

// ------------------------------------------------------------ locale identifiers

struct TLanguageInfo {
    // The low ten bits hold the primary language, the bits above them the sublanguage: 0x0807 is
    // primary language 7 with sublanguage 2.
    int LCID;
    const char* Locale;   // QLocale name
    const char* Abbrev;   // Windows' abbreviated language name
    const char* Native;   // Windows' native language name
};

// The first entry of a primary language is its default sublanguage.
const TLanguageInfo Languages[] = {
    {0x0407, "de_DE", "DEU", "Deutsch"},
    {0x0807, "de_CH", "DES", "Deutsch"},
    {0x0C07, "de_AT", "DEA", "Deutsch"},
    {0x1007, "de_LU", "DEL", "Deutsch"},
    {0x1407, "de_LI", "DEC", "Deutsch"},
    {0x0409, "en_US", "ENU", "English"},
    {0x0809, "en_GB", "ENG", "English"},
    {0x0C09, "en_AU", "ENA", "English"},
    {0x1009, "en_CA", "ENC", "English"},
    {0x1809, "en_IE", "ENI", "English"},
    {0x040C, "fr_FR", "FRA", "français"},
    {0x080C, "fr_BE", "FRB", "français"},
    {0x0C0C, "fr_CA", "FRC", "français"},
    {0x100C, "fr_CH", "FRS", "français"},
    {0x0410, "it_IT", "ITA", "italiano"},
    {0x0810, "it_CH", "ITS", "italiano"},
    {0x0C0A, "es_ES", "ESN", "español"},
    {0x040A, "es_ES", "ESP", "español"},
    {0x0413, "nl_NL", "NLD", "Nederlands"},
    {0x0813, "nl_BE", "NLB", "Nederlands"},
    {0x0416, "pt_BR", "PTB", "português"},
    {0x0816, "pt_PT", "PTG", "português"},
    {0x0415, "pl_PL", "PLK", "polski"},
    {0x0405, "cs_CZ", "CSY", "čeština"},
    {0x041B, "sk_SK", "SKY", "slovenčina"},
    {0x0424, "sl_SI", "SLV", "slovenski"},
    {0x041A, "hr_HR", "HRV", "hrvatski"},
    {0x040E, "hu_HU", "HUN", "magyar"},
    {0x0418, "ro_RO", "ROM", "română"},
    {0x0406, "da_DK", "DAN", "dansk"},
    {0x0414, "nb_NO", "NOR", "norsk (bokmål)"},
    {0x041D, "sv_SE", "SVE", "svenska"},
    {0x040B, "fi_FI", "FIN", "suomi"},
    {0x0419, "ru_RU", "RUS", "русский"},
    {0x041F, "tr_TR", "TRK", "Türkçe"},
    {0x0408, "el_GR", "ELL", "Ελληνικά"},
    {0x0411, "ja_JP", "JPN", "日本語"},
    {0x0412, "ko_KR", "KOR", "한국어"},
    {0x0804, "zh_CN", "CHS", "中文(简体)"},
    {0x0404, "zh_TW", "CHT", "中文(繁體)"},
    {0x0401, "ar_SA", "ARA", "العربية"},
    {0x040D, "he_IL", "HEB", "עברית"},
    {0x0429, "fa_IR", "FAR", "فارسى"},
};

// Two numbers with the same result are variants of one language: 0x0409 and 0x0809 both give 9.
constexpr int PrimaryLanguage(int LCID) { return LCID & 0x3FF; }
constexpr int LangGerman = 7;
constexpr int LangEnglish = 9;

// Accepts full numbers and bare primary languages. A bare one gets the first table entry of that
// language, so 7 finds 0x0407 and 4 finds 0x0804. The order of the table therefore decides what a
// neutral number means.
const TLanguageInfo* FindLanguage(int LCID)
{
    if (LCID <= 0)
        return nullptr;
    // A number without sublanguage bits equals its own primary part: 7 does, 0x0407 does not.
    const bool Neutral = LCID == PrimaryLanguage(LCID);
    for (const TLanguageInfo& L : Languages)
        if (L.LCID == LCID || (Neutral && PrimaryLanguage(L.LCID) == LCID))
            return &L;
    return nullptr;
}

// The entry of a two- or three-letter code; Neutral tells a two-letter code.
const TLanguageInfo* FindCode(const QString& Code, bool& Neutral)
{
    const QString C = Code.toUpper();
    Neutral = C.size() == 2;
    if (C.size() != 2 && C.size() != 3)
        return nullptr;
    for (const TLanguageInfo& L : Languages) {
        const QString A = QString::fromLatin1(L.Abbrev);
        // Two letters are compared with the start of the Windows abbreviation, not with the ISO
        // code: "JP" finds Japanese, "JA" finds nothing. The first hit wins, so "EN" gives the ENU
        // entry.
        if (Neutral ? A.startsWith(C) : A == C)
            return &L;
    }
    return nullptr;
}

// The locale of a language code; German for the empty or an unknown code.
QLocale LocaleOfCode(const QString& Code)
{
    bool Neutral;
    const TLanguageInfo* L = FindCode(Code, Neutral);
    return QLocale(QString::fromLatin1(L ? L->Locale : "de_DE"));
}

// Decides by the primary language, so a two-letter and a three-letter code give the same answer.
// An unknown or empty code yields 0 and counts as left to right.
bool IsRightToLeftCode(const QString& Code)
{
    const int Primary = PrimaryLanguage(LanguageCodeToLCID(Code));
    return Primary == 0x01 || Primary == 0x0D || Primary == 0x29;  // ar, he, fa
}

// ------------------------------------------------------------ locale formats

// A Qt date or time format as a FormatDateTime format.
QString DelphiDateTimeFormat(const QString& Q)
{
    // Walks through Q run by run: quoted literals, single non-letters, then runs of one letter.
    // "h:mm AP" becomes "h:nn AMPM", and "d 'de' MMMM" becomes d "de" mmmm.
    QString R;
    for (qsizetype I = 0; I < Q.size();) {
        const QChar C = Q[I];
        if (C == u'\'') {
            QString Literal;
            qsizetype J = I + 1;
            for (; J < Q.size(); ++J) {
                if (Q[J] == u'\'') {
                    // A doubled quote inside a literal stands for one quote character and does not
                    // end the literal.
                    if (J + 1 < Q.size() && Q[J + 1] == u'\'') {
                        Literal += u'\'';
                        ++J;
                        continue;
                    }
                    break;
                }
                Literal += Q[J];
            }
            if (J == I + 1)  // '' is a quote
                Literal = QStringLiteral("'");
            // Literals change from single to double quotes; unquoted, their letters would be read
            // as format codes by FormatDateTime.
            R += u'"' + Literal + u'"';
            // J stands on the closing quote, or at the end of Q when the quote is never closed;
            // both cases end the literal here.
            I = J + 1;
            continue;
        }
        if (!C.isLetter()) {
            // U+200F and U+061C are invisible and would otherwise end up in every formatted date
            // of a right-to-left locale.
            if (C != QChar(0x200F) && C != QChar(0x061C))  // direction marks
                R += C;
            ++I;
            continue;
        }
        qsizetype N = 1;
        while (I + N < Q.size() && Q[I + N] == C)
            ++N;
        // A letter outside Latin-1 becomes 0 here, matches none of the codes below and is quoted
        // as a literal. That keeps the characters in "yyyy年M月d日" as text.
        const char L = char(C.toLatin1());
        // FormatDateTime knows hours, minutes and seconds with one or two digits, so longer runs
        // are cut to two.
        const qsizetype Two = qMin<qsizetype>(N, 2);
        if (L == 'd')
            R += QString(N, u'd');
        else if (L == 'M')
            R += QString(N, u'm');
        else if (L == 'y')
            R += N >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        else if (L == 'h' || L == 'H')
            R += QString(Two, u'h');
        else if (L == 'm')
            R += QString(Two, u'n');
        else if (L == 's')
            R += QString(Two, u's');
        else if (L == 'z')
            R += N >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        else if ((L == 'A' || L == 'a') && I + 1 < Q.size() && Q[I + 1].toUpper() == u'P') {
            R += QStringLiteral("AMPM");
            // The marker is two different letters, so the run length counted above covers just the
            // "A"; 2 skips the "P" as well.
            N = 2;
        } else if (L == 't') {
            // no time zones in FormatDateTime
        } else {
            R += u'"' + QString(N, C) + u'"';
        }
        I += N;
    }
    // A dropped time zone leaves its blank behind: "HH:mm:ss t" gives "hh:nn:ss " before trimming.
    return R.trimmed();
}

// The position in Format decides, not the order in Preferred: "dd.MM.yyyy" with "/.-" gives ".".
// If no preferred character occurs, the first other sign that is neither letter, blank, quote nor
// direction mark is taken, and Default when there is none of those either.
QChar FirstSeparator(const QString& Format, const QString& Preferred, QChar Default)
{
    for (const QChar C : Format)
        if (Preferred.contains(C))
            return C;
    for (const QChar C : Format)
        if (!C.isLetter() && !C.isSpace() && C != u'\'' && C != QChar(0x200F))
            return C;
    return Default;
}

// The Windows currency format number of a formatted amount, -1 when none fits.
int CurrencyPattern(const QLocale& L, double Amount, const char* const* Patterns, int Count)
{
    // Reduces the formatted amount to a bare pattern by putting "1" for the number and "$" for the
    // symbol: "1,50 €" becomes "1 $", which is entry 3 of the positive patterns. Special blanks,
    // direction marks and the locale's own minus sign are made uniform first, since the comparison
    // is exact.
    QString S = L.toCurrencyString(Amount);
    S.replace(L.toString(qAbs(Amount), 'f', 2), QStringLiteral("1"));
    S.replace(L.currencySymbol(), QStringLiteral("$"));
    S.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    S.remove(QChar(0x200F)).remove(QChar(0x061C));
    S.replace(L.negativeSign(), QStringLiteral("-"));
    for (int I = 0; I < Count; ++I)
        if (S == QLatin1String(Patterns[I]))
            return I;
    return -1;
}

TFormatSettings FormatSettingsOfLocale(const QLocale& L)
{
    // Starting from the German settings gives every field a value, and those not replaced below,
    // such as a currency format without a matching pattern, stay German.
    TFormatSettings F = GermanFormatSettings();
    if (L.language() == QLocale::German && L.territory() == QLocale::Germany)
        return F;
    const QString ShortDate = L.dateFormat(QLocale::ShortFormat);
    const QString ShortTime = L.timeFormat(QLocale::ShortFormat);
    F.DecimalSeparator = L.decimalPoint().isEmpty() ? u'.' : L.decimalPoint().at(0);
    F.ThousandSeparator = L.groupSeparator().isEmpty() ? u',' : L.groupSeparator().at(0);
    // The list separator must differ from the decimal separator, otherwise "1,5,2" could not be
    // split into its numbers.
    F.ListSeparator = F.DecimalSeparator == u',' ? u';' : u',';
    F.DateSeparator = FirstSeparator(ShortDate, QStringLiteral("/.-"), u'/');
    F.TimeSeparator = FirstSeparator(ShortTime, QStringLiteral(":."), u':');
    F.ShortDateFormat = DelphiDateTimeFormat(ShortDate);
    F.LongDateFormat = DelphiDateTimeFormat(L.dateFormat(QLocale::LongFormat));
    F.ShortTimeFormat = DelphiDateTimeFormat(ShortTime);
    F.LongTimeFormat = DelphiDateTimeFormat(L.timeFormat(QLocale::LongFormat));
    // The AM and PM texts stay empty in a 24-hour locale, judged by the converted short time
    // format; it must therefore be set before this line.
    const bool TwelveHours = F.ShortTimeFormat.contains(QStringLiteral("AMPM"));
    F.TimeAMString = TwelveHours ? L.amText() : QString();
    F.TimePMString = TwelveHours ? L.pmText() : QString();
    F.CurrencyString = L.currencySymbol();
    // The index in each array is the value of CurrencyFormat or NegCurrFormat itself, so the order
    // must not change: "1 $" at index 3 means number, blank, symbol.
    static const char* const Positive[] = {"$1", "1$", "$ 1", "1 $"};
    static const char* const Negative[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                           "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    const int Pos = CurrencyPattern(L, 1.5, Positive, 4);
    const int Neg = CurrencyPattern(L, -1.5, Negative, 16);
    if (Pos >= 0)
        F.CurrencyFormat = Pos;
    if (Neg >= 0)
        F.NegCurrFormat = Neg;
    for (int I = 0; I < 12; ++I) {
        F.ShortMonthNames[I] = L.standaloneMonthName(I + 1, QLocale::ShortFormat);
        F.LongMonthNames[I] = L.standaloneMonthName(I + 1, QLocale::LongFormat);
    }
    for (int I = 0; I < 7; ++I) {  // Sunday first
        // Qt counts Monday as 1 and Sunday as 7, while the arrays begin with Sunday: index 0 reads
        // day 7, index 1 reads day 1.
        const int Day = I == 0 ? 7 : I;
        F.ShortDayNames[I] = L.standaloneDayName(Day, QLocale::ShortFormat);
        F.LongDayNames[I] = L.standaloneDayName(Day, QLocale::LongFormat);
    }
    return F;
}

// ------------------------------------------------------------ language files

QString Unescape(QStringView S)
{
    QString R;
    R.reserve(S.size());
    for (qsizetype I = 0; I < S.size(); ++I) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (S[I] != u'\\' || I + 1 == S.size()) {
            R += S[I];
            continue;
        }
        const QChar N = S[++I];
        R += N == u'n' ? QChar(u'\n') : N == u'r' ? QChar(u'\r') : N == u't' ? QChar(u'\t') : N;
    }
    return R;
}

// The parsed content of one language file. Load fills it once; afterwards it is shared as const
// between the state and the translator. FTexts maps a section to its entries, with the texts for
// everywhere under the empty section name.
class TLanguageFile {
public:
    bool Load(const QString& FileName)
    {
        QFile F(FileName);
        if (!F.open(QIODevice::ReadOnly))
            return false;
        QStringDecoder Decoder(QStringDecoder::Utf8);
        const QString Text = Decoder.decode(F.readAll());
        // Bytes that are not valid UTF-8 reject the whole file, so a file in another encoding
        // never shows garbled texts.
        if (Decoder.hasError())
            return false;
        QString Section;
        for (QStringView Line : QStringView(Text).split(u'\n')) {
            // Must come before the section test: with the carriage return of a CRLF file still
            // attached, "[TfrmAbout]" would not end with "]".
            if (Line.endsWith(u'\r'))
                Line.chop(1);
            if (Line.startsWith(QChar(0xFEFF)))
                Line = Line.mid(1);
            if (Line.isEmpty() || Line.startsWith(u'#'))
                continue;
            // The tests here and below look at the raw line, so an escaped first character, as in
            // "\[", makes the line an ordinary entry. A line that opens with "[" but does not end
            // with "]" is an entry too.
            if (Line.startsWith(u'[') && Line.endsWith(u']')) {
                Section = Line.mid(1, Line.size() - 2).toString();
                if (Section == u'*')
                    Section.clear();
                continue;
            }
            qsizetype Eq = -1;
            for (qsizetype I = 0; I < Line.size(); ++I) {
                // Skips the escaped character, so that its "=" is not taken for the end of the
                // key: a\=b=c splits into the key "a=b" and the value "c".
                if (Line[I] == u'\\')
                    ++I;
                else if (Line[I] == u'=') {
                    Eq = I;
                    break;
                }
            }
            // Besides lines without a separator this drops those with an empty key, where Eq is 0.
            if (Eq <= 0)
                continue;
            if (Line.startsWith(u'!')) {
                if (Line.left(Eq).compare(u"!version", Qt::CaseInsensitive) == 0)
                    FVersion = Line.mid(Eq + 1).trimmed().toString();
                continue;
            }
            // Key and value are unescaped only after the split, since the split needs the
            // backslashes. For a key that occurs twice in a section the later line wins, and a
            // section that is opened again adds to its earlier entries.
            FTexts[Section].insert(Unescape(Line.left(Eq)), Unescape(Line.mid(Eq + 1)));
        }
        return true;
    }

    const QString& Version() const { return FVersion; }

    // The translation, null when the file has none.
    QString Lookup(const QString& Section, const QString& Identifier, const QString& Text) const
    {
        // Goes from the narrowest match to the widest. An identifier counts only inside its
        // section; the general texts are searched by the German text alone.
        if (!Section.isEmpty()) {
            const auto S = FTexts.constFind(Section);
            if (S != FTexts.cend()) {
                if (!Identifier.isEmpty() && S->contains(Identifier))
                    return S->value(Identifier);
                if (S->contains(Text))
                    return S->value(Text);
            }
        }
        const auto General = FTexts.constFind(QString());
        if (General != FTexts.cend() && General->contains(Text))
            return General->value(Text);
        return {};
    }

private:
    QString FVersion;
    QHash<QString, QHash<QString, QString>> FTexts;
};

// Connects the loaded file with QCoreApplication::translate: the context serves as section, the
// disambiguation as identifier. A null result makes Qt go on to the next translator and finally to
// the source text. The plural number is ignored.
class TLanguageTranslator : public QTranslator {
public:
    explicit TLanguageTranslator(std::shared_ptr<const TLanguageFile> File) : FFile(std::move(File)) {}
    // The base class reports empty because no .qm file was loaded into it, and Qt sends no
    // LanguageChange event when an empty translator is installed.
    bool isEmpty() const override { return false; }
    QString translate(const char* Context, const char* SourceText, const char* Disambiguation,
                      int) const override
    {
        if (!SourceText)
            return {};
        return FFile->Lookup(QString::fromUtf8(Context), QString::fromUtf8(Disambiguation),
                             QString::fromUtf8(SourceText));
    }

private:
    std::shared_ptr<const TLanguageFile> FFile;
};

QString LocalizeProgramBaseName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString LanguageFolder()
{
    return LanguageFileFolder.isEmpty() ? QCoreApplication::applicationDirPath() : LanguageFileFolder;
}

// The language file of a code, empty when there is none.
QString FindLanguageFile(const QString& Code)
{
    if (Code.isEmpty())
        return {};
    // The exact name is tried first. The scan behind it finds "kelvo.EN" for the code "en" on file
    // systems that distinguish case, and returns the name as it is spelled on disk.
    const QDir Dir(LanguageFolder());
    const QString Wanted = LocalizeProgramBaseName() + u'.' + Code;
    if (QFileInfo(Dir.filePath(Wanted)).isFile())
        return Dir.filePath(Wanted);
    const QStringList Names = Dir.entryList({LocalizeProgramBaseName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString& Name : Names)
        if (Name.compare(Wanted, Qt::CaseInsensitive) == 0)
            return Dir.filePath(Name);
    return {};
}

// ------------------------------------------------------------ the loaded language

struct TState {
    // Shared with Translator, which holds its own reference and so never points to a file already
    // released.
    std::shared_ptr<const TLanguageFile> File;     // null: the built-in language
    std::unique_ptr<TLanguageTranslator> Translator;
    QString FileName;
    QString Code;        // of the loaded file, as its extension
    // May be set while File is null: the built-in texts can be combined with another locale
    // through the OriginalCode of SetLanguageCode.
    QString LocaleCode;  // the language whose locale is in effect; empty: German
};

// Created at the first call, so it does not depend on the initialization order of other globals.
TState& State()
{
    static TState S;
    return S;
}

// ------------------------------------------------------------ window texts

const char* const OriginalPrefix = "_kl_lang_original_";
// Names the dynamic property that holds the text last written by the translation. Comparing it
// with the current text shows whether the program has changed the text since.
const char* const ShownPrefix = "_kl_lang_shown_";

bool IsTextProperty(const QMetaObject* Meta, const QMetaProperty& P)
{
    // Only strings that can be read and written and are meant for the designer qualify.
    if (P.metaType().id() != QMetaType::QString || !P.isReadable() || !P.isWritable() || !P.isDesignable()
        || P.isUser())
        return false;
    // What the user enters is data, not a text of the window: the user
    // property and every property that changes with it.
    const QMetaProperty User = Meta->userProperty();
    if (User.isValid() && User.hasNotifySignal() && P.hasNotifySignal()
        && User.notifySignalIndex() == P.notifySignalIndex())
        return false;
    // These are strings with a technical meaning. objectName is also the first half of the
    // identifiers, so a translated one would no longer find its entries.
    static const char* const NotTexts[] = {"objectName", "styleSheet", "windowFilePath", "inputMask"};
    for (const char* Name : NotTexts)
        if (qstrcmp(P.name(), Name) == 0)
            return false;
    return true;
}

// Translates (or, with File null, restores) the text properties of Object.
// The German text of a property is kept on the object beside the text shown,
// so that a text the program set meanwhile becomes the new German text.
void TranslateProperties(QObject* Object, const QString& Section, const TLanguageFile* File)
{
    const QMetaObject* Meta = Object->metaObject();
    for (int I = 0; I < Meta->propertyCount(); ++I) {
        const QMetaProperty P = Meta->property(I);
        if (!IsTextProperty(Meta, P))
            continue;
        const QString Name = QString::fromLatin1(P.name());
        if (TranslateExclusion && TranslateExclusion(Object, Name))
            continue;
        const QByteArray OriginalKey = OriginalPrefix + QByteArray(P.name());
        const QByteArray ShownKey = ShownPrefix + QByteArray(P.name());
        const QString Current = P.read(Object).toString();
        const QVariant Shown = Object->property(ShownKey.constData());
        // If the text shown is still the one written last, the stored German text is the source;
        // otherwise the current text is. "Abbrechen" shown as "Cancel" is thus translated from
        // "Abbrechen" again at the next switch, but once the program sets "Schließen", that
        // becomes the source.
        const QString German = Shown.isValid() && Shown.toString() == Current
                                   ? Object->property(OriginalKey.constData()).toString()
                                   : Current;
        if (German.isEmpty())
            continue;
        QString Target = German;
        if (File) {
            // An object without a name has no identifier and is found by its German text alone.
            const QString Identifier =
                Object->objectName().isEmpty() ? QString() : Object->objectName() + u'.' + Name;
            const QString Translation = File->Lookup(Section, Identifier, German);
            if (!Translation.isNull())
                Target = Translation;
        }
        // Writing only on a difference avoids needless setter calls and change signals.
        if (Target != Current)
            P.write(Object, Target);
        // Both keys exist only while a translation is shown. Setting an invalid QVariant removes a
        // dynamic property, so a restored object carries no leftovers.
        const bool Translated = Target != German;
        Object->setProperty(OriginalKey.constData(), Translated ? QVariant(German) : QVariant());
        Object->setProperty(ShownKey.constData(), Translated ? QVariant(Target) : QVariant());
    }
}

// Section names carry no namespace: "kl::TfrmAbout" is looked up as "TfrmAbout". Qt reports the
// nearest class declared with Q_OBJECT, so a window class without that macro is looked up under
// its base class.
QString UnqualifiedClassName(const QObject* Object)
{
    const QString Name = QString::fromLatin1(Object->metaObject()->className());
    const qsizetype Colons = Name.lastIndexOf(QStringLiteral("::"));
    return Colons < 0 ? Name : Name.mid(Colons + 2);
}

void TranslateTree(QObject* Object, const QString& Section, const TLanguageFile* File)
{
    // An empty property name asks about the object as a whole; a yes leaves out its children as
    // well.
    if (TranslateExclusion && TranslateExclusion(Object, QString()))
        return;
    TranslateProperties(Object, Section, File);
    // The children go by the window's section, not by one of their own class. Objects that are no
    // widgets, such as actions, are included. A menu is a window of its own in Qt, so a plain
    // QMenu and its own actions use the section "QMenu".
    for (QObject* Child : Object->children()) {
        const QWidget* W = qobject_cast<const QWidget*>(Child);
        if (!W || !W->isWindow())  // other windows are translated as themselves
            TranslateTree(Child, Section, File);
    }
}

void TranslateWindow(QWidget* Window)
{
    TranslateTree(Window, UnqualifiedClassName(Window), State().File.get());
}

void TranslateOpenWindows()
{
    // Without a QApplication there are no widgets to translate.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* W : QApplication::topLevelWidgets())
        TranslateWindow(W);
}

// Translates each window when it is shown while a language file is loaded.
class TWindowTranslator : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // With no file loaded there is nothing to do: new windows already carry the German texts.
        if (Event->type() == QEvent::Show && State().File) {
            QWidget* W = qobject_cast<QWidget*>(Watched);
            if (W && W->isWindow())
                TranslateWindow(W);
        }
        // The filter just observes; true would keep the show event from reaching the window.
        return false;
    }
};

// Installs one filter on the application object and keeps it for good; later calls do nothing.
// Without an application object it waits for a later call.
void WatchNewWindows()
{
    static TWindowTranslator* Watcher = nullptr;
    if (!Watcher && QCoreApplication::instance()) {
        Watcher = new TWindowTranslator(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(Watcher);
    }
}

// ------------------------------------------------------------ switching

void ApplyLocale()
{
    // Reads the language from the state, so LocaleCode must be set before the call.
    const QString& Code = State().LocaleCode;
    ApplyQtLocale();
    if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        App->setLayoutDirection(IsRightToLeftCode(Code) ? Qt::RightToLeft : Qt::LeftToRight);
    ApplyTimeFormatSetting();
}

} // namespace

bool ApplyQtLocale()
{
    // The default locale is set even when false is returned. The result tells only whether Qt's
    // own texts, such as those of standard buttons, were loaded and installed.
    const QLocale Locale = LocaleOfCode(State().LocaleCode);
    QLocale::setDefault(Locale);
    QCoreApplication* App = QCoreApplication::instance();
    if (!App)
        return false;
    static QTranslator* QtTexts = nullptr;
    // The one translator object is reused for every language. It is taken out before the new load,
    // so when that fails no texts of the previous language remain installed.
    if (QtTexts)
        QCoreApplication::removeTranslator(QtTexts);
    else
        QtTexts = new QTranslator(App);
    if (!QtTexts->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(QtTexts);
    return true;
}

namespace {

void RestoreBuiltInLanguage(const QString& OriginalCode)
{
    TState& S = State();
    // Has to be read before the file is released. Without a loaded file the windows already show
    // German, and walking through them again is unnecessary.
    const bool WasLoaded = S.File != nullptr;
    if (S.Translator)
        QCoreApplication::removeTranslator(S.Translator.get());
    S.Translator.reset();
    S.File.reset();
    S.FileName.clear();
    S.Code.clear();
    // Chooses the locale that goes with the built-in texts: "DES" keeps German texts with Swiss
    // conventions, an empty code means Germany.
    S.LocaleCode = OriginalCode;
    ApplyLocale();
    if (WasLoaded)
        TranslateOpenWindows();
}

bool LoadLanguageFile(const QString& FileName)
{
    // The file is read completely before the state is touched, so an unreadable one leaves the
    // current language in effect.
    auto File = std::make_shared<TLanguageFile>();
    if (!File->Load(FileName))
        return false;
    TState& S = State();
    auto Translator = std::make_unique<TLanguageTranslator>(File);
    if (S.Translator)
        QCoreApplication::removeTranslator(S.Translator.get());
    S.File = std::move(File);
    S.Translator = std::move(Translator);
    QCoreApplication::installTranslator(S.Translator.get());
    S.FileName = FileName;
    // Keeps the extension found on disk, not the code asked for: a request for "ENU" that was met
    // by kelvo.en is remembered as "en".
    S.Code = QFileInfo(FileName).suffix();
    S.LocaleCode = S.Code;
    ApplyLocale();
    WatchNewWindows();
    // Comes last, since it needs the new file in the state; the windows are then rewritten with
    // locale and layout direction already in place.
    TranslateOpenWindows();
    return true;
}

// ------------------------------------------------------------ the stored choice

bool IsDevStart(const QStringList& Arguments)
{
    // Element 0 is the program itself, so the switch must be the first real argument, in lower
    // case.
    return Arguments.size() > 1 && Arguments[1] == QStringLiteral("dev");
}

// LocalID of the ini file's "General", else of the command line; -1 when
// neither gives a number.
int IniOrCommandLineLCID(const QStringList& Arguments)
{
    bool Ok = false;
    // The number is read as decimal, so English (0x0409) is given as 1033 or, neutral, as 9. Text
    // that is no number counts as missing, while 0 is valid and stands for the built-in language.
    const int FromIni = ReadIniSetting(QStringLiteral("General"), QStringLiteral("LocalID"), QVariant(QString()))
                            .toString().trimmed().toInt(&Ok);
    if (Ok)
        return FromIni;
    const int FromCommandLine = GetParamValue(QStringLiteral("LocalID"), Arguments).toInt(&Ok);
    return Ok ? FromCommandLine : -1;
}

int RegistryLCID(int Default)
{
    try {
        return ReadRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), QVariant(Default)).toInt();
    } catch (const Exception&) {
        return Default;  // a value of another type
    }
}

bool VersionFits(const QString& Version)
{
    if (Version.isEmpty())
        return true;
    quint16 Numbers[4];
    ReadFileVersion(QCoreApplication::applicationFilePath(), Numbers[0], Numbers[1], Numbers[2], Numbers[3]);
    const QStringList Parts = Version.split(u'.');
    // Also keeps the index below within the four elements of Numbers.
    if (Parts.size() > 4)
        return false;
    for (qsizetype I = 0; I < Parts.size(); ++I) {
        bool Ok = false;
        const uint N = Parts[I].trimmed().toUInt(&Ok);
        if (!Ok || N != Numbers[I])
            return false;
    }
    return true;
}

bool DefaultExclusion(const QObject* Object, const QString& PropertyName)
{
    if (!Object)
        return true;
    const QString Class = UnqualifiedClassName(Object);
    return Class == QLatin1String("TADOConnection") || Class == QLatin1String("TFrmSplash")
        || PropertyName == QLatin1String("GradientTheme");
}

// Only tfLanguage follows the language in effect; any other value gives the German settings.
TFormatSettings FormatSettingsFor(TTimeformatSetting Setting)
{
    return Setting == tfLanguage ? FormatSettingsOfLocale(LocaleOfCode(State().LocaleCode))
                                 : GermanFormatSettings();
}

} // namespace

// The translation asks this one function, so a replacement takes over the default exclusions as
// well or loses them. An empty function excludes nothing.
TTranslateExclusion TranslateExclusion = DefaultExclusion;

// ------------------------------------------------------------ names and codes

QString LanguageCode(int LCID)
{
    const TLanguageInfo* L = FindLanguage(LCID);
    if (!L)
        return {};
    const QString Abbrev = QString::fromLatin1(L->Abbrev);
    // A neutral number gives a two-letter code and a full one three letters: 7 gives "DE", 0x0807
    // gives "DES". LanguageCodeToLCID turns both back into the same number.
    return LCID == PrimaryLanguage(LCID) ? Abbrev.left(2) : Abbrev;
}

QString LanguageNativeName(int LCID)
{
    const TLanguageInfo* L = FindLanguage(LCID);
    return L ? QString::fromUtf8(L->Native) : QString();
}

QString LanguageCaption(int LCID)
{
    return LanguageNativeName(LCID) + QStringLiteral(" (") + LanguageCode(LCID) + u')';
}

int LanguageCodeToLCID(const QString& Code)
{
    bool Neutral;
    const TLanguageInfo* L = FindCode(Code, Neutral);
    if (!L)
        return 0;
    return Neutral ? PrimaryLanguage(L->LCID) : L->LCID;
}

int CurrentLanguageID(int Default)
{
    const TState& S = State();
    // Goes by the loaded file. For the built-in texts the caller's Default is returned, whatever
    // locale is in effect.
    return S.File ? LanguageCodeToLCID(S.Code) : Default;
}

bool IsGermanSystem()
{
    return QLocale::system().language() == QLocale::German;
}

bool IsEnglishUI()
{
    return PrimaryLanguage(CurrentLanguageID(LangGerman)) == LangEnglish;
}

QStringList LanguageFileCodes()
{
    const QString Prefix = LocalizeProgramBaseName() + u'.';
    QStringList Codes;
    const QStringList Names = QDir(LanguageFolder()).entryList({Prefix + u'*'}, QDir::Files, QDir::Name);
    for (const QString& Name : Names) {
        const QString Code = Name.mid(Prefix.size());
        // The pattern also catches files such as kelvo.exe or kelvo.ini; their extensions are no
        // language codes and drop out here.
        if (LanguageCodeToLCID(Code) != 0)
            Codes << Code;
    }
    return Codes;
}

QString LoadedLanguageFile()
{
    return State().FileName;
}

// ------------------------------------------------------------ switching

bool SetLanguageCode(const QString& Code, const QString& OriginalCode)
{
    if (Code.isEmpty()) {
        RestoreBuiltInLanguage(OriginalCode);
        return true;
    }
    QString FileName = FindLanguageFile(Code);
    // A variant without a file of its own falls back to the neutral language: "ENG" looks for
    // kelvo.eng, then for kelvo.en.
    if (FileName.isEmpty() && Code.size() == 3)
        FileName = FindLanguageFile(Code.left(2));
    return !FileName.isEmpty() && LoadLanguageFile(FileName);
}

bool SetLanguageLCID(int LCID, int OriginalLCID)
{
    const QString Code = LanguageCode(LCID);
    // 0 has no code either, but it passes on purpose: the empty code selects the built-in
    // language.
    if (Code.isEmpty() && LCID != 0)
        return false;  // no language known by that number
    return SetLanguageCode(Code, LanguageCode(OriginalLCID));
}

bool CheckLanguageResource()
{
    const TState& S = State();
    if (!S.File || VersionFits(S.File->Version()))
        return true;
    // The unfit file is dropped before the message opens, so the program goes on with the built-in
    // German texts; the message itself is in both languages.
    RestoreBuiltInLanguage(QString());
    const QString Program = QCoreApplication::applicationFilePath();
    const QString Version = GetProgramVersionText(true);
    const QString Content =
        Format(QStringLiteral("Die Version der Sprachressource passt nicht zur Programmversion.\r\n\r\n"
                              "Programm: %s\r\n%s"), Program, Version)
        + QStringLiteral("\r\n\r\n") + QString(40, u'=') + QStringLiteral("\r\n") + QStringLiteral("\r\n")
        + Format(QStringLiteral("The version of the language resource does not match the version of the "
                                "application.\r\n\r\nApplication: %s\r\n%s"), Program, Version);
    ShowErrorDialog(Content, QStringLiteral("Ungültige Sprachressource / Invalid Language Resource"));
    return false;
}

void SelectStartLanguage()
{
    SelectStartLanguage(QCoreApplication::arguments());
}

void SelectStartLanguage(const QStringList& Arguments)
{
    // A development start ignores every stored choice and uses the built-in language.
    if (IsDevStart(Arguments)) {
        SetLanguageCode(QString(), QString());
        return;
    }
    int LCID = IniOrCommandLineLCID(Arguments);
    if (LCID == -1)
        LCID = RegistryLCID(0);
    if (LCID != -1)
        SetLanguageLCID(LCID, 0);
    else
        SetLanguageCode(IsGermanSystem() ? QStringLiteral("DE") : QStringLiteral("EN"), QString());
    CheckLanguageResource();
}

void FirstStartLanguage(const QList<int>& OfferedLCIDs)
{
    FirstStartLanguage(OfferedLCIDs, QCoreApplication::arguments());
}

void FirstStartLanguage(const QList<int>& OfferedLCIDs, const QStringList& Arguments)
{
    if (FindLanguageFile(QStringLiteral("en")).isEmpty())
        return;
    const int Given = IniOrCommandLineLCID(Arguments);
    // With the given number as default, -1 remains only when ini file, command line and registry
    // all name no language; that is what counts as the first start.
    const int Stored = RegistryLCID(Given);
    if (Stored != -1) {
        if (IsDevStart(Arguments))
            return;
        // A number from the ini file or command line goes before the stored one. If its language
        // cannot be loaded, as for German without a language file, the built-in texts are used.
        if (!SetLanguageLCID(Given != -1 ? Given : Stored, 0))
            SetLanguageCode(QString(), QString());
        CheckLanguageResource();
        return;
    }
    const int Chosen = AskUILanguage(-1, OfferedLCIDs);
    // Storing the answer keeps the question from coming up again at the next start.
    WriteRegistryValue(QStringLiteral("Configuration"), QStringLiteral("LocalID"), QVariant(Chosen));
}

int AskUILanguage(int CurrentLCID, const QList<int>& OfferedLCIDs)
{
    // A CurrentLCID of 0 or more, or an empty offer, skips the question, and the language in
    // effect is returned.
    if (CurrentLCID < 0 && !OfferedLCIDs.isEmpty()) {
        TTaskDialogRequest R;
        R.IsChoice = true;
        R.Instruction = QCoreApplication::translate("dzLocalize", "Welche Sprache wollen Sie verwenden?");
        R.Content = QCoreApplication::translate(
            "dzLocalize", "Hiermit können Sie die Sprache der Bedienoberfläche einstellen. Sie können die "
                          "Sprache nachträglich wieder jederzeit über das Menü \"Sprache\" im Hauptmenü ändern.");
        R.IconName = QStringLiteral("icoLanguage");
        R.CommandLinks = true;
        for (const int LCID : OfferedLCIDs)
            R.Buttons << LanguageCaption(LCID);
        // Expects German first and English second in the offer. The qMin keeps the index valid
        // when just one language is offered.
        R.DefaultButton = IsGermanSystem() ? 0 : qMin(1, int(OfferedLCIDs.size()) - 1);
        const int Index = ExecuteTaskDialog(R);
        // An index outside the list means no language was picked, and the current one stays.
        // Choosing German normally finds no file and so ends in the built-in language.
        if (Index >= 0 && Index < OfferedLCIDs.size()
            && !SetLanguageCode(LanguageCode(OfferedLCIDs[Index]), QString()))
            SetLanguageCode(QString(), QString());
        CheckLanguageResource();
    }
    // Reports what was really loaded, not the button pressed: for 0x0409 served by kelvo.en the
    // result is 9, for the built-in texts 7.
    return CurrentLanguageID(LangGerman);
}

// ------------------------------------------------------------ menu

QAction* AddLanguageMenuItem(int LCID, QMenu* Menu, const TMenuClickEvent& OnClick)
{
    auto* Item = new QAction(LanguageNativeName(LCID), Menu);
    Item->setData(LCID);
    Item->setCheckable(true);
    // The numbers must be equal, so with kelvo.en loaded the entry for 9 is checked, not one for
    // 0x0409.
    Item->setChecked(LCID == CurrentLanguageID(LangGerman));
    // With Item as context the connection ends together with the action, so the captured pointer
    // is not used after its deletion.
    if (OnClick)
        QObject::connect(Item, &QAction::triggered, Item, [Item, OnClick] { OnClick(Item); });
    Menu->addAction(Item);
    return Item;
}

void BuildLanguageMenu(QMenu* MenuItem, const TMenuClickEvent& OnClick)
{
    const QStringList Codes = LanguageFileCodes();
    MenuItem->menuAction()->setVisible(!Codes.isEmpty());
    if (Codes.isEmpty())
        return;
    // Also deletes the actions of an earlier call, as they belong to this menu; pointers to them
    // must not be kept.
    MenuItem->clear();
    // German has no file that could list it, so its entry is added by hand.
    AddLanguageMenuItem(LangGerman, MenuItem, OnClick);
    for (const QString& Code : Codes)
        AddLanguageMenuItem(LanguageCodeToLCID(Code), MenuItem, OnClick);
}

// ------------------------------------------------------------ formats

void ApplyTimeFormatSetting()
{
    // Replaces the global settings as a whole, so changes made to single fields are lost at the
    // next language switch.
    FormatSettings = FormatSettingsFor(TimeformatSetting);
}

QString DateTimeFormatPreview(TTimeformatSetting Setting)
{
    // Works on a copy, so a setting can be previewed without being applied.
    const TFormatSettings F = FormatSettingsFor(Setting);
    return F.ShortDateFormat + u' ' + F.ShortTimeFormat;
}

} // namespace kl
