/*
 * Keeps typed settings in the Windows registry, in ini files and in "name=value" lines of a string
 * list, and window bounds in the registry. On reading, the type of Default decides how the stored
 * value is parsed and which type comes back; a missing or unreadable value gives Default itself.
 * On writing, the type of the value decides the stored form. A change to a parameter list parses
 * it into sections, edits these and writes the whole list back, while single reads share a parse
 * result kept per thread. Ini access first settles the letter case of the file name, so that reads
 * find what writes wrote.
 */
#include "base/dzSettings.h"

#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "rtl/CodePage1252.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "win/IniFiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QWidget>

#include <cmath>
#include <limits>
#include <vector>

namespace kl {

// May stay empty: RestoreFormBounds tests it before the call and passes nullptr as RelativeTo.
std::function<void(QWidget* Form, QWidget* RelativeTo)> FitFormToWorkAreaHook;

namespace {

// --- kinds of setting values -------------------------------------------------------

enum class TKind { Integer, Float, Currency, Date, OleStr, Boolean, String, Other };

// Folds the variant type codes into the kinds that the readers and writers switch on. OleStr stays
// apart from String because only the ini routines take it. A type code not listed here ends as
// Other, which none of the stores reads or writes.
TKind KindOf(const QVariant& V)
{
    switch (VarType(V)) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return TKind::Integer;
    case varSingle: case varDouble:
        return TKind::Float;
    case varCurrency:
        return TKind::Currency;
    case varDate:
        return TKind::Date;
    case varOleStr:
        return TKind::OleStr;
    case varBoolean:
        return TKind::Boolean;
    case varString: case varUString:
        return TKind::String;
    default:
        return TKind::Other;
    }
}

// The results, typed as Default.

QVariant IntegerAs(const QVariant& Default, qint64 V)
{
    // The width follows Default and not the size of V; a type without its own case gives an int.
    switch (Default.metaType().id()) {
    case QMetaType::Short: return QVariant::fromValue(short(V));
    case QMetaType::SChar: return QVariant::fromValue(static_cast<signed char>(V));
    case QMetaType::Char: return QVariant::fromValue(char(V));
    case QMetaType::UChar: return QVariant::fromValue(uchar(V));
    case QMetaType::UShort: return QVariant::fromValue(ushort(V));
    case QMetaType::UInt: return QVariant::fromValue(uint(V));
    case QMetaType::Long: return QVariant::fromValue(long(V));
    case QMetaType::LongLong: return QVariant::fromValue(qlonglong(V));
    default: return QVariant::fromValue(int(V));
    }
}

QVariant FloatAs(const QVariant& Default, double V)
{
    return Default.metaType().id() == QMetaType::Float ? QVariant::fromValue(float(V)) : QVariant(V);
}

// A QDate or QTime Default gets only its half of the value; other date types get the whole
// TDateTime.
QVariant DateAs(const QVariant& Default, TDateTime V)
{
    switch (Default.metaType().id()) {
    case QMetaType::QDate: return DateTimeToQDate(V);
    case QMetaType::QTime: return DateTimeToQDateTime(V).time();
    default: return VarFromDateTime(V);
    }
}

QVariant StringAs(const QVariant& Default, const QString& S)
{
    if (Default.metaType().id() == QMetaType::QByteArray)
        return StringToCp1252(S);
    return S;
}

// Counterpart of StringAs: byte arrays hold Windows-1252 text. QVariant::toString would decode
// them as UTF-8 and spoil characters above 127.
QString StringOf(const QVariant& V)
{
    if (V.metaType().id() == QMetaType::QByteArray)
        return Cp1252ToString(V.toByteArray());
    return V.toString();
}

bool Is64Bit(const QVariant& V)
{
    return VarType(V) == varInt64;
}

// An integer text as the kind of Default; Default when it is no number or,
// for the 32-bit kinds and smaller, outside 32 bits.
QVariant IntegerText(const QString& Text, const QVariant& Default)
{
    qint64 V = 0;
    if (!TIniFile::TryParseInteger(Text, V))
        return Default;
    // The range joins signed and unsigned 32 bits, since Default may be of either sort. With an
    // int Default, 4294967295 passes and becomes -1, while 4294967296 gives Default.
    if (!Is64Bit(Default) && (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<quint32>::max()))
        return Default;
    return IntegerAs(Default, V);
}

// Any integer but 0 counts as true, so 2 does as well; a text that does not parse as an integer
// gives Default.
QVariant BooleanText(const QString& Text, const QVariant& Default)
{
    qint64 V = 0;
    return TIniFile::TryParseInteger(Text, V) ? QVariant(V != 0) : Default;
}

QString FloatText(const QVariant& V)
{
    // A single has about 7 significant digits; more would show its binary noise.
    if (V.metaType().id() == QMetaType::Float)
        return FloatToStrF(V.toDouble(), ffGeneral, 7, 0);
    return FloatToStr(V.toDouble());
}

QString BoolText(const QVariant& V)
{
    return V.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

// The file name of the program without folder and last suffix: "tool.v2.exe" gives "tool.v2". It
// names the registry key and the ini file, so a renamed program starts with settings of its own.
QString ProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Ends with a backslash, so callers append the section name directly.
QString ProgramKey()
{
    return QStringLiteral("Software\\") + ProgramName() + u'\\';
}

// --- ini file names ----------------------------------------------------------------

// The file name with its last part in lower case, the folder as it is.
QString LowerFileName(const QString& FileName)
{
    // Without a slash lastIndexOf gives -1, so left(0) is empty and the whole name is lowered.
    // "Data/App.INI" becomes "Data/app.ini".
    const qsizetype Slash = FileName.lastIndexOf(u'/');
    return FileName.left(Slash + 1) + FileName.mid(Slash + 1).toLower();
}

// Writes go to the lower-cased name unless a file of the given name exists
// (or, with KeepName, unless no file of the lower-cased name exists either);
// reads look there when the given name does not exist, so that they find
// what the writes wrote.
QString IniFileOnDisk(const QString& FileName, bool ForWriting, bool KeepName = false)
{
    if (QFileInfo::exists(FileName))
        return FileName;
    const QString Lower = LowerFileName(FileName);
    if (QFileInfo::exists(Lower))
        return Lower;
    // Neither file exists here. A read gets the given name back and finds no values in it; a write
    // creates the lower-cased file, or the given one with KeepName.
    return ForWriting && !KeepName ? Lower : FileName;
}

// --- user-parameter text -----------------------------------------------------------

struct TParamSection {
    // One section with its entries in list order. Lines without "=" are kept as well, and a name
    // may occur more than once.
    QString Name;
    QStringList Lines;  // "name=value"
};
using TParams = std::vector<TParamSection>;

// Gives the first section of that name in any letter case, or nullptr. The pointer leads into the
// vector, so it must not be used after a push_back or an erase.
TParamSection* FindParamSection(TParams& Params, const QString& Name)
{
    for (TParamSection& S : Params)
        if (S.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &S;
    return nullptr;
}

// The cast is harmless because the other overload only searches, and the result is const again.
const TParamSection* FindParamSection(const TParams& Params, const QString& Name)
{
    return FindParamSection(const_cast<TParams&>(Params), Name);
}

// A line without "=" has an empty name. Callers therefore also test for "=", or a search for an
// empty name would match such lines.
QString EntryName(const QString& Line)
{
    const qsizetype Eq = Line.indexOf(u'=');
    return Eq < 0 ? QString() : Line.left(Eq);
}

// Turns the list into sections. Blank lines, lines starting with ";" and lines ahead of the first
// section are dropped, so a later StoreParams does not write them back. A section that appears
// twice is merged into its first place.
TParams ParseParams(const TStringList& List)
{
    TParams Params;
    TParamSection* Current = nullptr;
    for (const QString& Raw : List) {
        const QString Line = Trim(Raw);
        if (Line.isEmpty() || Line.startsWith(u';'))
            continue;
        if (Line.startsWith(u'[') && Line.endsWith(u']')) {
            const QString Name = Trim(Line.mid(1, Line.size() - 2));
            Current = FindParamSection(Params, Name);
            if (!Current) {
                Params.push_back({Name, {}});
                // Taken anew after the push_back, which may move the sections and leave older
                // pointers dangling.
                Current = &Params.back();
            }
            continue;
        }
        if (!Current)
            continue;
        const qsizetype Eq = Line.indexOf(u'=');
        // Only the first "=" divides, and the blanks around it go: "a = b=c" becomes "a=b=c".
        Current->Lines.append(Eq < 0 ? Line : Trim(Line.left(Eq)) + u'=' + Trim(Line.mid(Eq + 1)));
    }
    return Params;
}

// ParseParams of the list last read, kept while its text stays the same: a
// window reads its settings one by one from the same list.
const TParams& ParsedParams(const TStringList& List)
{
    // One result per thread, so no lock is needed. The returned reference shows other content once
    // the same thread asks for a different list, so callers must finish with it before the next
    // call.
    thread_local QStringList Text;
    thread_local TParams Params;
    thread_local bool Valid = false;
    bool Same = Valid && Text.size() == List.Count();
    // The counts were compared first, so both indexes stay in range; the loop stops at the first
    // line that differs.
    for (int I = 0; Same && I < List.Count(); ++I)
        Same = Text[I] == List[I];
    if (!Same) {
        Params = ParseParams(List);
        Text.clear();
        for (const QString& Line : List)
            Text.append(Line);
        Valid = true;
    }
    return Params;
}

// Replaces the whole list. The blank line after each section is skipped by ParseParams, so
// repeated reading and storing does not pile up blank lines.
void StoreParams(TStringList& List, const TParams& Params)
{
    List.Clear();
    for (const TParamSection& S : Params) {
        List.Add(u'[' + S.Name + u']');
        for (const QString& Line : S.Lines)
            List.Add(Line);
        List.Add(QString());
    }
}

// The first matching entry wins, in any letter case, and Value is all that follows its first "=":
// "a=b=c" gives "b=c". Value stays untouched when the result is false.
bool FindParam(const TParams& Params, const QString& Section, const QString& Name, QString& Value)
{
    const TParamSection* S = FindParamSection(Params, Section);
    if (!S)
        return false;
    for (const QString& Line : S->Lines) {
        if (EntryName(Line).compare(Name, Qt::CaseInsensitive) == 0 && Line.contains(u'=')) {
            Value = Line.mid(Line.indexOf(u'=') + 1);
            return true;
        }
    }
    return false;
}

// Tells the user by a dialog and returns; nothing is thrown, so the caller goes on and must pick
// its own result.
void UnsupportedKind(const char* Routine, const QString& Name, const QVariant& V)
{
    ShowErrorDialog(Format(QString::fromLatin1(Routine)
                               + QStringLiteral(": Feld \"%s\" - Datentyp %d wird nicht unterstützt!"),
                           Name, VarType(V)),
                    QString());
}

} // namespace

// --- registry ----------------------------------------------------------------------

void SplitRegistryPath(const QString& Path, QString& Key, QString& Name)
{
    // Splits at the last backslash: "Software\App\Left" gives the key "Software\App" and the name
    // "Left". Without a backslash the key is empty and the whole path is the name.
    const qsizetype P = Path.lastIndexOf(u'\\');
    Key = P < 0 ? QString() : Path.left(P);
    Name = Path.mid(P + 1);
}

QVariant ReadRegValue(HKEY Root, const QString& Path, const QVariant& Default)
{
    const TKind Kind = KindOf(Default);
    // Kinds without a registry form leave before any key is opened.
    if (Kind == TKind::OleStr || Kind == TKind::Other)
        return Default;
    QString Key, Name;
    SplitRegistryPath(Path, Key, Name);
    TRegistry Reg(Root);
    if (!Reg.OpenKeyReadOnly(Key) || !Reg.ValueExists(Name))
        return Default;
    // A value stored with another data type reads as Default.
    try {
        switch (Kind) {
        case TKind::Integer: return IntegerAs(Default, Reg.ReadInteger(Name));
        case TKind::Float: return FloatAs(Default, Reg.ReadFloat(Name));
        case TKind::Currency: return QVariant::fromValue(Reg.ReadCurrency(Name));
        case TKind::Date: return DateAs(Default, Reg.ReadDateTime(Name));
        case TKind::Boolean: return Reg.ReadBool(Name);
        case TKind::String: return StringAs(Default, Reg.ReadString(Name));
        default: return Default;
        }
    } catch (const ERegistryException&) {
        return Default;
    }
}

// The result tells whether the key could be opened; missing keys are created on the way.
bool WriteRegValue(HKEY Root, const QString& Path, const QVariant& Value)
{
    QString Key, Name;
    SplitRegistryPath(Path, Key, Name);
    TRegistry Reg(Root);
    if (!Reg.OpenKey(Key, true))
        return false;
    switch (KindOf(Value)) {
    case TKind::Integer: Reg.WriteInteger(Name, int(Value.toLongLong())); break;
    case TKind::Float: Reg.WriteFloat(Name, Value.toDouble()); break;
    case TKind::Currency: Reg.WriteCurrency(Name, Value.value<Currency>()); break;
    case TKind::Date: Reg.WriteDateTime(Name, VarToDateTime(Value)); break;
    case TKind::Boolean: Reg.WriteBool(Name, Value.toBool()); break;
    case TKind::String: Reg.WriteString(Name, StringOf(Value)); break;
    default: break;
    }
    return true;
}

// The value lands under the current user's key for this program: section "Forms" and name
// "TMain_left" make "Software\<program>\Forms\TMain_left".
QVariant ReadRegistryValue(const QString& Section, const QString& Name, const QVariant& Default)
{
    return ReadRegValue(HKEY_CURRENT_USER, ProgramKey() + Section + u'\\' + Name, Default);
}

void WriteRegistryValue(const QString& Section, const QString& Name, const QVariant& Value)
{
    WriteRegValue(HKEY_CURRENT_USER, ProgramKey() + Section + u'\\' + Name, Value);
}

// An empty text can also mean that the key could not be opened; callers cannot tell the cases
// apart.
QString ReadRegistryString(HKEY Root, const QString& Path)
{
    QString Key, Name;
    SplitRegistryPath(Path, Key, Name);
    TRegistry Reg(Root);
    try {
        return Reg.OpenKeyReadOnly(Key) ? Reg.ReadString(Name) : QString();
    } catch (const ERegistryException&) {
        return {};  // not a string
    }
}

QString ReadWindowsNTValue(const QString& Name)
{
    return ReadRegistryString(HKEY_LOCAL_MACHINE,
                              QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\") + Name);
}

QString GetRegisteredOwner()
{
    const QString Owner = ReadWindowsNTValue(QStringLiteral("RegisteredOwner"));
    if (!Owner.isEmpty())
        return Owner;
    // Used when the machine-wide value is missing or empty. "Username" is the value name here, as
    // the path is split at its last backslash.
    return ReadRegistryString(HKEY_CURRENT_USER,
                              QStringLiteral("Software\\Microsoft\\Office\\Common\\UserInfo\\Username"));
}

// --- ini files ---------------------------------------------------------------------

QString GetIniFileName(bool CreateFolder)
{
    const QString Beside = LowerFileName(ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".ini")));
    // The file beside the program counts only if it already exists and its folder can be written
    // to. Otherwise the settings live in the user's local application data.
    if (QFileInfo::exists(Beside) && !IsDirWriteProtected(ExtractFileDir(Beside)))
        return Beside;
    const QString Program = ProgramName();
    const QString Folder = GetLocalAppDataDir() + u'/' + Program;
    // Reads pass false, so that merely asking for a setting leaves no empty folder behind.
    if (CreateFolder)
        ForceDirectories(Folder);
    return Folder + u'/' + Program + QStringLiteral(".ini");
}

QVariant ReadIniSetting(const QString& Section, const QString& Name, const QVariant& Default)
{
    return ReadIniValue(GetIniFileName(false), Section, Name, Default);
}

QVariant ReadIniValue(const QString& FileName, const QString& Section, const QString& Name,
                      const QVariant& Default)
{
    const TKind Kind = KindOf(Default);
    // Currency has no ini form here, unlike in the registry and in the parameter lists.
    if (Kind == TKind::Currency || Kind == TKind::Other)
        return Default;
    const TIniFile Ini(IniFileOnDisk(FileName, false));
    // Tested first so that a missing entry is not confused with an empty text, which is a valid
    // value for the string kinds.
    if (!Ini.ValueExists(Section, Name))
        return Default;
    const QString Text = Ini.ReadString(Section, Name, QString());
    // A text that is no value of the kind reads as Default.
    switch (Kind) {
    case TKind::Integer: return IntegerText(Text, Default);
    case TKind::Float: {
        double F = 0;
        // TryStrToFloat is used here, whereas ReadUserParams goes through StrToFloatAny, which
        // takes "," and "." alike.
        return TryStrToFloat(Text, F) ? FloatAs(Default, F) : Default;
    }
    case TKind::Date: {
        TDateTime D = 0;
        return TryStrToDateTime(Text, D) ? DateAs(Default, D) : Default;
    }
    case TKind::Boolean: return BooleanText(Text, Default);
    case TKind::OleStr: case TKind::String: return StringAs(Default, Text);
    default: return Default;
    }
}

namespace {

// Turns the value into text, checks the entry and only then opens the file, so a refused entry
// changes nothing on disk. Each kind is written in the form that ReadIniValue parses.
void WriteIniValueAt(const QString& FileName, const QString& Section, const QString& Name,
                     const QVariant& Value, bool KeepName)
{
    QString Text;
    switch (KindOf(Value)) {
    case TKind::Integer: Text = QString::number(Value.toLongLong()); break;
    case TKind::Float: Text = FloatText(Value); break;
    case TKind::Date: Text = DateTimeToStr(VarToDateTime(Value)); break;
    case TKind::Boolean: Text = BoolText(Value); break;
    case TKind::OleStr: case TKind::String: Text = StringOf(Value); break;
    // Currency and Other return without a message and without touching the file.
    default: return;
    }
    if (const QString Problem = TIniFile::EntryProblem(Section, Name, Text); !Problem.isEmpty())
        throw EIniFileException(Problem);
    TIniFile(IniFileOnDisk(FileName, true, KeepName)).WriteString(Section, Name, Text);
}

} // namespace

void WriteIniValue(const QString& FileName, const QString& Section, const QString& Name,
                   const QVariant& Value)
{
    WriteIniValueAt(FileName, Section, Name, Value, false);
}

// Differs from WriteIniValue only while neither file exists: for "Data.INI" this creates
// "Data.INI", the other "data.ini". An existing lower-cased file is still used.
void WriteIniValueKeepingName(const QString& FileName, const QString& Section, const QString& Name,
                              const QVariant& Value)
{
    WriteIniValueAt(FileName, Section, Name, Value, true);
}

// --- user-parameter text -----------------------------------------------------------

QVariant ReadUserParams(const TStringList* Params, const QString& Section, const QString& Name,
                        const QVariant& Default)
{
    // A missing list is a normal case and gives Default silently, while an unsupported kind below
    // also shows a dialog.
    if (!Params)
        return Default;
    const TKind Kind = KindOf(Default);
    if (Kind == TKind::OleStr || Kind == TKind::Other) {
        UnsupportedKind("ReadUserParams", Name, Default);
        return Default;
    }
    QString Text;
    if (!FindParam(ParsedParams(*Params), Section, Name, Text))
        return Default;
    // A text that is no value of the kind reads as Default.
    const double Float = StrToFloatAny(Text, std::numeric_limits<double>::quiet_NaN());
    // Float is NaN when the text is no number. Any ordinary default would be mistaken for a stored
    // value, so the cases test for NaN instead.
    switch (Kind) {
    case TKind::Integer: return IntegerText(Text, Default);
    case TKind::Float: return std::isnan(Float) ? Default : FloatAs(Default, Float);
    case TKind::Currency:
        if (std::isnan(Float))
            return Default;
        try {
            // FromDouble raises ERangeError for a number that Currency cannot hold; this too reads
            // as Default.
            return QVariant::fromValue(Currency::FromDouble(Float));
        } catch (const ERangeError&) {
            return Default;
        }
    case TKind::Date: {
        TDateTime D = 0;
        return TryStrToDateTime(Text, D) ? DateAs(Default, D) : Default;
    }
    case TKind::Boolean: return BooleanText(Text, Default);
    case TKind::String: return StringAs(Default, Text);
    default: return Default;
    }
}

// Removes the old entries of the name, appends the new one at the end of the section and stores
// the list. With "a=1" and "b=2" in the section, writing 3 to "a" leaves "b=2" and "a=3".
void WriteUserParams(TStringList& Params, const QString& Section, const QString& Name,
                     const QVariant& Value)
{
    // A name or value that would not stay one entry line is refused before
    // anything changes.
    if (const QString Problem = TIniFile::EntryProblem(Section, Name, StringOf(Value)); !Problem.isEmpty())
        throw EIniFileException(Problem);
    TParams P = ParseParams(Params);
    if (TParamSection* S = FindParamSection(P, Section)) {
        // Every entry of the name goes, so that no older one hides the new value.
        S->Lines.removeIf([&](const QString& Line) {
            // Lines without "=" are no entries and stay, even when Name is empty.
            return Line.contains(u'=') && EntryName(Line).compare(Name, Qt::CaseInsensitive) == 0;
        });
    }
    QString Text;
    bool Supported = true;
    switch (KindOf(Value)) {
    case TKind::Integer: Text = QString::number(Value.toLongLong()); break;
    case TKind::Float: Text = FloatText(Value); break;
    case TKind::Currency: Text = FloatToStr(Value.value<Currency>().ToDouble()); break;
    case TKind::Date: Text = DateTimeToStr(VarToDateTime(Value)); break;
    case TKind::Boolean: Text = BoolText(Value); break;
    case TKind::String: Text = StringOf(Value); break;
    default: Supported = false; break;
    }
    if (Supported) {
        TParamSection* S = FindParamSection(P, Section);
        // A section is created only once there is an entry for it, so an unsupported kind adds no
        // empty section.
        if (!S) {
            P.push_back({Section, {}});
            S = &P.back();
        }
        S->Lines.append(Name + u'=' + Text);
    }
    // Runs for unsupported kinds as well: the list is then stored without the old entries of the
    // name, and the dialog follows.
    StoreParams(Params, P);
    if (!Supported)
        UnsupportedKind("WriteUserParams", Name, Value);
}

// Removes the section in any letter case. If there is none, the list is still rewritten in the
// form that ParseParams and StoreParams give it.
void EraseUserParamSection(TStringList& Params, const QString& Section)
{
    TParams P = ParseParams(Params);
    std::erase_if(P, [&](const TParamSection& S) { return S.Name.compare(Section, Qt::CaseInsensitive) == 0; });
    StoreParams(Params, P);
}

void ReadUserParamSection(const TStringList& Params, const QString& Section, TStringList& List)
{
    // Cleared before Params is parsed, so List must be a different object from Params. An unknown
    // section leaves it empty.
    List.Clear();
    const TParams P = ParseParams(Params);
    if (const TParamSection* S = FindParamSection(P, Section))
        List.AddStrings(S->Lines);
}

void ReadUserParamList(const TStringList& Params, const QString& Section, TStringList& List)
{
    // The lines are gathered in a list of their own, so List is cleared only after Params has been
    // read.
    TStringList Lines;
    ReadUserParamSection(Params, Section, Lines);
    List.Clear();
    // The order is that of the stored lines; the numbers in front of "=" are not used for sorting.
    for (const QString& Line : Lines)
        List.Add(TokenAt(Line, 2, u'='));
}

void WriteUserParamList(TStringList& Params, const QString& Section, const TStringList& List)
{
    // All items are checked before the first change, so one bad item leaves Params as it was.
    for (int i = 0; i < List.Count(); ++i)
        if (const QString Problem = TIniFile::EntryProblem(Section, QString::number(i + 1), List[i]); !Problem.isEmpty())
            throw EIniFileException(Problem);
    TParams P = ParseParams(Params);
    // The old section goes as a whole, or leftover numbers of a longer list would survive. An
    // empty List thus just deletes the section.
    std::erase_if(P, [&](const TParamSection& S) { return S.Name.compare(Section, Qt::CaseInsensitive) == 0; });
    if (List.Count() > 0) {
        TParamSection S{Section, {}};
        for (int i = 0; i < List.Count(); ++i)
            S.Lines.append(QString::number(i + 1) + u'=' + List[i]);
        P.push_back(S);
    }
    StoreParams(Params, P);
}

// --- window bounds -----------------------------------------------------------------

QString FormClassName(const QWidget* Form)
{
    // Drops the namespace: "kl::TMain" gives "TMain". Without a colon lastIndexOf gives -1 and the
    // whole name is kept. Windows of the same class share one set of bounds.
    const QString Name = QString::fromLatin1(Form->metaObject()->className());
    return Name.mid(Name.lastIndexOf(u':') + 1);
}

// A form counts as fixed when its minimum and maximum sizes are equal or it carries the fixed-size
// dialog hint. Saving and restoring both ask here, so the size is handled alike in both.
bool IsSizeableForm(const QWidget* Form)
{
    return Form->minimumSize() != Form->maximumSize()
           && !Form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// The present position and size serve as defaults, so a form without saved bounds stays as it is.
// A null Form is ignored.
void RestoreFormBounds(QWidget* Form, bool FitToScreen)
{
    if (!Form)
        return;
    const QString Section = QStringLiteral("Forms");
    const QString Prefix = FormClassName(Form);
    const int Left = ReadRegistryValue(Section, Prefix + QStringLiteral("_left"), Form->x()).toInt();
    const int Top = ReadRegistryValue(Section, Prefix + QStringLiteral("_top"), Form->y()).toInt();
    if (IsSizeableForm(Form)) {
        const int Width = ReadRegistryValue(Section, Prefix + QStringLiteral("_width"), Form->width()).toInt();
        const int Height = ReadRegistryValue(Section, Prefix + QStringLiteral("_height"), Form->height()).toInt();
        Form->resize(Width, Height);
    }
    Form->move(Left, Top);
    // Comes last because the hook has to work on the final size and position.
    if (FitToScreen && FitFormToWorkAreaHook)
        FitFormToWorkAreaHook(Form, nullptr);
}

void SaveFormBounds(const QWidget* Form)
{
    if (!Form)
        return;
    const QString Section = QStringLiteral("Forms");
    const QString Prefix = FormClassName(Form);
    // x and y include the window frame while width and height do not, which is just what move and
    // resize expect in RestoreFormBounds.
    WriteRegistryValue(Section, Prefix + QStringLiteral("_left"), Form->x());
    WriteRegistryValue(Section, Prefix + QStringLiteral("_top"), Form->y());
    if (IsSizeableForm(Form)) {
        WriteRegistryValue(Section, Prefix + QStringLiteral("_width"), Form->width());
        WriteRegistryValue(Section, Prefix + QStringLiteral("_height"), Form->height());
    }
}

} // namespace kl
