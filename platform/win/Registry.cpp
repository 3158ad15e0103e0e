/*
 * Stores typed values under registry-style key paths in one ini file per program. Opening a key
 * turns its path into a file and a section, and the value methods then work on that pair until
 * CloseKey or the next open. A write turns the value into text of the form type:data and passes it
 * through WriteRaw; a read takes that text back through RawValue and ParseRaw and checks the type
 * before converting. Names and strings have separate escapes, so that both fit on one ini line.
 */
#include "win/Registry.h"

#include "win/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kl {

namespace {

// These characters would confuse an ini line: "=" ends the name, ";" and "[" can start a comment
// or a section. "%" is included because it introduces the escape itself. The backslash is left
// alone, as it separates the levels of a section name.
bool NeedsEscape(QChar C)
{
    return C.unicode() <= 0x20 || C.unicode() == 0x7F || C == u'%' || C == u'=' || C == u';'
           || C == u'[' || C == u']' || C == u'"';
}

QString HexByte(uint B)
{
    return QStringLiteral("%1").arg(B, 2, 16, QLatin1Char('0')).toUpper();
}

// A name as the ini file can hold it.
QString EscapeName(const QString& Name)
{
    QString Result;
    Result.reserve(Name.size());
    for (QChar C : Name) {
        if (!NeedsEscape(C)) {
            Result += C;
            continue;
        }
        const QByteArray Utf8 = QString(C).toUtf8();
        for (char B : Utf8)
            Result += u'%' + HexByte(uchar(B));
    }
    return Result;
}

// String data between quotes, with "\\" and "\xHH" for control characters.
QString EscapeString(const QString& S)
{
    QString Result = QStringLiteral("\"");
    for (QChar C : S) {
        if (C == u'\\')
            Result += QStringLiteral("\\\\");
        else if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            Result += QStringLiteral("\\x") + HexByte(C.unicode());
        else
            Result += C;
    }
    return Result + u'"';
}

// The strict inverse of EscapeString: false for missing quotes, a lone backslash or an unknown
// escape. S may hold part of the text after a failure, so use it only on true.
bool UnescapeString(QStringView Data, QString& S)
{
    // The size test matters for a single quote character, which both starts and ends with a quote.
    if (Data.size() < 2 || !Data.startsWith(u'"') || !Data.endsWith(u'"'))
        return false;
    Data = Data.mid(1, Data.size() - 2);
    S.clear();
    for (qsizetype i = 0; i < Data.size(); ++i) {
        if (Data[i] != u'\\') {
            S += Data[i];
        } else if (i + 1 < Data.size() && Data[i + 1] == u'\\') {
            S += u'\\';
            ++i;
        } else if (i + 3 < Data.size() && Data[i + 1] == u'x') {
            bool Ok = false;
            const int Code = Data.mid(i + 2, 2).toInt(&Ok, 16);
            if (!Ok)
                return false;
            S += QChar(Code);
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// These words are part of the file format. The writers and ParseRaw share them, so a changed word
// would make values already stored read as rdUnknown.
const QString TypeDword = QStringLiteral("dword");
const QString TypeSz = QStringLiteral("sz");
const QString TypeExpandSz = QStringLiteral("expand_sz");
const QString TypeBinary = QStringLiteral("binary");

// The type of a stored value and its data after the type prefix.
TRegDataType ParseRaw(const QString& Raw, QStringView& Data)
{
    // Only the first colon divides, so sz:"a:b" keeps the colon in its data.
    const qsizetype Colon = Raw.indexOf(u':');
    if (Colon < 0)
        return rdUnknown;
    const QStringView Type = QStringView(Raw).left(Colon);
    Data = QStringView(Raw).mid(Colon + 1);
    if (Type == TypeDword)
        return rdInteger;
    if (Type == TypeSz)
        return rdString;
    if (Type == TypeExpandSz)
        return rdExpandString;
    if (Type == TypeBinary)
        return rdBinary;
    return rdUnknown;
}

[[noreturn]] void InvalidType(const QString& Name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
}

[[noreturn]] void SetDataFailed(const QString& Name)
{
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
}

// Little-endian on any machine, so a store can move between them. The double 44288.0 ends up as
// the hex text 0000000000a0e540.
QByteArray Bytes8(quint64 Bits)
{
    QByteArray B(8, '\0');
    qToLittleEndian(Bits, B.data());
    return B;
}

// Reads eight bytes without checking, so callers get B from ReadSized with size 8.
quint64 Bits8(const QByteArray& B)
{
    return qFromLittleEndian<quint64>(B.constData());
}

double DoubleFromBytes(const QByteArray& B)
{
    const quint64 Bits = Bits8(B);
    double D = 0;
    std::memcpy(&D, &Bits, sizeof D);
    return D;
}

QByteArray DoubleToBytes(double D)
{
    quint64 Bits = 0;
    std::memcpy(&Bits, &D, sizeof D);
    return Bytes8(Bits);
}

// The store may hold passwords: it is its owner's alone. The program's
// folder is made 0700, the file 0600, and a file that is there already is
// made so too (it is ours: it lies in our own config folder).
bool MakePrivateStore(const QString& File)
{
    const QString Folder = QFileInfo(File).path();
    if (!QFileInfo(Folder).isDir()) {
        if (!QDir().mkpath(Folder))
            return false;
        ::chmod(QFile::encodeName(Folder).constData(), 0700);
    }
    const QByteArray Name = QFile::encodeName(File);
    // Without O_TRUNC an existing store keeps its contents; only its mode changes.
    const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    // The mode given to open counts only for a new file, so an older one is set here.
    const bool Ok = ::fchmod(Fd, 0600) == 0;
    ::close(Fd);
    return Ok;
}

} // namespace

// The program name becomes one folder below the config folder. Names such as ".." or those with a
// slash would lead elsewhere and give an empty result.
QString TRegistry::StoreFileName(const QString& Program)
{
    if (Program.isEmpty() || Program == u"." || Program == u".." || Program.contains(u'/')
        || Program.contains(QChar(0)))
        return {};
    const QString Config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (Config.isEmpty())
        return {};
    return Config + u'/' + Program + QStringLiteral("/registry.ini");
}

// Splits "Software\kelvo\Forms\Main" into the store of kelvo and the section "Forms\Main". Empty
// parts are skipped, so doubled backslashes do no harm, and "Software\kelvo" alone gives an empty
// section.
bool TRegistry::Resolve(const QString& Key, TStoreKey& Result) const
{
    if (FRootKey != HKEY_CURRENT_USER)
        return false;
    const QStringList Parts = Key.split(u'\\', Qt::SkipEmptyParts);
    if (Parts.size() < 2 || Parts[0].compare(u"Software", Qt::CaseInsensitive) != 0)
        return false;
    Result.File = StoreFileName(Parts[1]);
    Result.Section = EscapeName(Parts.mid(2).join(u'\\'));
    return !Result.File.isEmpty();
}

bool TRegistry::KeyExists(const QString& Key) const
{
    TStoreKey K;
    if (!Resolve(Key, K) || !QFileInfo(K.File).isFile())
        return false;
    if (K.Section.isEmpty())
        return true;
    // A key also exists when only a subkey has a section: "Forms\Main" proves "Forms". The added
    // backslash keeps "Forms2" from doing so.
    const QString Prefix = K.Section + u'\\';
    for (const QString& S : TIniFile(K.File).ReadSections())
        if (S.compare(K.Section, Qt::CaseInsensitive) == 0 || S.startsWith(Prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    // The old key is closed first, so after a failed open no key is open and writes raise an
    // error.
    CloseKey();
    TStoreKey K;
    if (!Resolve(Key, K))
        return false;
    if (!KeyExists(Key)) {
        // The store is made private before the section is added, so the ini code never creates the
        // file with a wider mode.
        if (!CanCreate || !MakePrivateStore(K.File))
            return false;
        if (!TIniFile(K.File).AddSection(K.Section))
            return false;
    }
    FCurrent = K;
    FOpen = true;
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key)
{
    CloseKey();
    if (!KeyExists(Key))
        return false;
    // The result needs no test, since KeyExists has just resolved the same key.
    Resolve(Key, FCurrent);
    FOpen = true;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FReadOnly = false;
    FCurrent = {};
}

bool TRegistry::ValueExists(const QString& Name) const
{
    return FOpen && TIniFile(FCurrent.File).ValueExists(FCurrent.Section, EscapeName(Name));
}

QString TRegistry::RawValue(const QString& Name, TRegDataType& Type) const
{
    Type = rdUnknown;
    if (!FOpen)
        return {};
    const QString Raw = TIniFile(FCurrent.File).ReadString(FCurrent.Section, EscapeName(Name), QString());
    QStringView Data;
    Type = ParseRaw(Raw, Data);
    // Copies the data, because the view points into the local Raw.
    return Data.toString();
}

// Gives rdUnknown for a missing value, an unknown type word or a closed key alike.
TRegDataType TRegistry::GetDataType(const QString& Name) const
{
    TRegDataType Type;
    RawValue(Name, Type);
    return Type;
}

int TRegistry::ReadInteger(const QString& Name) const
{
    TRegDataType Type;
    const QString Data = RawValue(Name, Type);
    bool Ok = false;
    // Parsed as unsigned, since negative numbers are stored as their 32-bit pattern: ffffffff
    // comes back as -1.
    const uint V = Data.toUInt(&Ok, 16);
    if (Type != rdInteger || !Ok)
        InvalidType(Name);
    return int(V);
}

bool TRegistry::ReadBool(const QString& Name) const
{
    return ReadInteger(Name) != 0;
}

QString TRegistry::ReadString(const QString& Name) const
{
    TRegDataType Type;
    const QString Data = RawValue(Name, Type);
    // An unknown type alone does not mean the value is missing. A value that exists with a bad
    // prefix goes on to raise the error.
    if (Type == rdUnknown && !ValueExists(Name))
        return {};
    QString S;
    if ((Type != rdString && Type != rdExpandString) || !UnescapeString(Data, S))
        InvalidType(Name);
    return S;
}

QByteArray TRegistry::ReadBinaryData(const QString& Name) const
{
    TRegDataType Type;
    const QString Data = RawValue(Name, Type);
    const QByteArray Latin = Data.toLatin1();
    const QByteArray Bytes = QByteArray::fromHex(Latin);
    // fromHex skips characters that are not hex digits, so the bytes are turned back to hex and
    // compared. Any stray character or odd digit count makes the two differ.
    if (Type != rdBinary || Bytes.toHex() != Latin.toLower())
        InvalidType(Name);
    return Bytes;
}

QByteArray TRegistry::ReadSized(const QString& Name, int Size) const
{
    const QByteArray B = ReadBinaryData(Name);
    if (B.size() != Size)
        InvalidType(Name);
    return B;
}

double TRegistry::ReadFloat(const QString& Name) const
{
    return DoubleFromBytes(ReadSized(Name, 8));
}

TDateTime TRegistry::ReadDateTime(const QString& Name) const
{
    return ReadFloat(Name);
}

Currency TRegistry::ReadCurrency(const QString& Name) const
{
    return Currency::FromRaw(qint64(Bits8(ReadSized(Name, 8))));
}

// Every writer ends here. A closed or read-only key fails before the file is touched.
void TRegistry::WriteRaw(const QString& Name, const QString& Raw)
{
    if (!FOpen || FReadOnly || !MakePrivateStore(FCurrent.File)
        || !TIniFile(FCurrent.File).WriteString(FCurrent.Section, EscapeName(Name), Raw))
        SetDataFailed(Name);
    // A rewrite replaces the file; the new one must be as private.
    ::chmod(QFile::encodeName(FCurrent.File).constData(), 0600);
}

void TRegistry::WriteInteger(const QString& Name, int Value)
{
    WriteRaw(Name, TypeDword + QStringLiteral(":%1").arg(quint32(Value), 8, 16, QLatin1Char('0')));
}

void TRegistry::WriteBool(const QString& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteString(const QString& Name, const QString& Value)
{
    WriteRaw(Name, TypeSz + u':' + EscapeString(Value));
}

void TRegistry::WriteExpandString(const QString& Name, const QString& Value)
{
    WriteRaw(Name, TypeExpandSz + u':' + EscapeString(Value));
}

void TRegistry::WriteBinaryData(const QString& Name, const QByteArray& Value)
{
    WriteRaw(Name, TypeBinary + u':' + QString::fromLatin1(Value.toHex()));
}

void TRegistry::WriteFloat(const QString& Name, double Value)
{
    WriteBinaryData(Name, DoubleToBytes(Value));
}

void TRegistry::WriteDateTime(const QString& Name, TDateTime Value)
{
    // A date is stored as its plain double, so ReadFloat can read it too.
    WriteFloat(Name, Value);
}

void TRegistry::WriteCurrency(const QString& Name, Currency Value)
{
    // Stores the raw integer and not a double, so the amount comes back exactly.
    WriteBinaryData(Name, Bytes8(quint64(Value.Raw())));
}

} // namespace kl
