#include "win/IniFiles.h"

#include "rtl/Classes.h"
#include "rtl/CodePage1252.h"
#include "rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kl {

namespace {

// --- the file as lines ----------------------------------------------------------------
//
// Each line is decoded on its own: as UTF-8 when its bytes are valid UTF-8,
// else as Windows-1252, so that one line of the other encoding does not
// change how the rest of the file reads. A line that a write leaves alone is
// written back with the very bytes it was read from; a new or changed line
// is written in the encoding of the file (UTF-8 when the file has a BOM or
// any UTF-8 text, else Windows-1252 where the code page holds the line).

enum class TFileEncoding { Utf8, Utf8Bom, Cp1252, Utf16LE, Utf16BE };

struct TIniLine {
    QString Text;
    QByteArray Bytes;  // as read, without the line end; only when Kept
    QByteArray End;    // the line end as read
    bool Kept = false;
};

struct TIniText {
    std::vector<TIniLine> Lines;
    TFileEncoding Encoding = TFileEncoding::Utf8;
    QByteArray Eol = "\n";  // of new lines: the file's first line end

    int Count() const { return int(Lines.size()); }
    const QString& operator[](int i) const { return Lines[size_t(i)].Text; }
    bool IsEmpty() const { return Lines.empty(); }
    void Set(int i, const QString& Text) { Lines[size_t(i)] = TIniLine{Text, {}, {}, false}; }
    void Insert(int i, const QString& Text) { Lines.insert(Lines.begin() + i, TIniLine{Text, {}, {}, false}); }
    void Append(const QString& Text) { Lines.push_back(TIniLine{Text, {}, {}, false}); }
};

bool IsUtf8(const QByteArray& Bytes, QString& Text)
{
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    Text = Utf8.decode(Bytes);
    return !Utf8.hasError();
}

bool IsAscii(const QByteArray& Bytes)
{
    return std::all_of(Bytes.cbegin(), Bytes.cend(), [](char C) { return uchar(C) < 0x80; });
}

// The lines of 8-bit text, split at CR LF, LF or CR.
void SplitBytes(const QByteArray& Data, TIniText& Text)
{
    bool AnyUtf8 = false, Any1252 = false;
    qsizetype P = 0;
    const qsizetype N = Data.size();
    while (P < N) {
        const qsizetype Start = P;
        while (P < N && Data[P] != '\n' && Data[P] != '\r')
            ++P;
        TIniLine Line;
        Line.Bytes = Data.mid(Start, P - Start);
        const qsizetype EndStart = P;
        if (P < N && Data[P] == '\r')
            ++P;
        if (P < N && Data[P] == '\n')
            ++P;
        Line.End = Data.mid(EndStart, P - EndStart);
        if (IsUtf8(Line.Bytes, Line.Text)) {
            AnyUtf8 = AnyUtf8 || !IsAscii(Line.Bytes);
        } else {
            Line.Text = Cp1252ToString(Line.Bytes);
            Any1252 = true;
        }
        Line.Kept = true;
        if (Text.Lines.empty() && !Line.End.isEmpty())
            Text.Eol = Line.End;
        Text.Lines.push_back(std::move(Line));
    }
    if (Text.Encoding != TFileEncoding::Utf8Bom)
        Text.Encoding = Any1252 && !AnyUtf8 ? TFileEncoding::Cp1252 : TFileEncoding::Utf8;
}

// False when the file exists but cannot be read; a missing file gives no lines.
bool LoadLines(const QString& FileName, TIniText& Text)
{
    Text = TIniText();
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return true;
    if (!Info.isFile())
        return false;
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    QByteArray Data = F.readAll();
    if (F.error() != QFileDevice::NoError)
        return false;
    const bool LE = Data.startsWith("\xFF\xFE"), BE = Data.startsWith("\xFE\xFF");
    if (LE || BE) {
        // UTF-16 holds every character: the whole file is written anew.
        QStringDecoder D(LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        TStringList L;
        L.SetText(D.decode(Data.mid(2)));
        Text.Encoding = LE ? TFileEncoding::Utf16LE : TFileEncoding::Utf16BE;
        Text.Eol = "\r\n";
        for (const QString& S : L.ToQStringList())
            Text.Append(S);
        return true;
    }
    if (Data.startsWith("\xEF\xBB\xBF")) {
        Text.Encoding = TFileEncoding::Utf8Bom;
        Data.remove(0, 3);
    }
    SplitBytes(Data, Text);
    return true;
}

QByteArray EncodeLine(const QString& Line, TFileEncoding Encoding)
{
    if (Encoding == TFileEncoding::Cp1252) {
        const QByteArray Bytes = StringToCp1252(Line);
        if (Cp1252ToString(Bytes) == Line)
            return Bytes;
    }
    return Line.toUtf8();  // a character the code page lacks: this line as UTF-8
}

QByteArray FileBytes(const TIniText& Text)
{
    QByteArray Data;
    if (Text.Encoding == TFileEncoding::Utf16LE || Text.Encoding == TFileEncoding::Utf16BE) {
        QString All;
        for (const TIniLine& Line : Text.Lines)
            All += Line.Text + QString::fromLatin1(Text.Eol);
        QStringEncoder E(Text.Encoding == TFileEncoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        return (Text.Encoding == TFileEncoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(E.encode(All));
    }
    if (Text.Encoding == TFileEncoding::Utf8Bom)
        Data += "\xEF\xBB\xBF";
    for (size_t i = 0; i < Text.Lines.size(); ++i) {
        const TIniLine& Line = Text.Lines[i];
        Data += Line.Kept ? Line.Bytes : EncodeLine(Line.Text, Text.Encoding);
        const bool Last = i + 1 == Text.Lines.size();
        Data += !Line.End.isEmpty() ? Line.End : (Last && Line.Kept ? QByteArray() : Text.Eol);
    }
    return Data;
}

TIniFile::TSecretRule& SecretRule()
{
    static TIniFile::TSecretRule Rule;
    return Rule;
}

bool HoldsSecret(const TIniText& Text)
{
    const TIniFile::TSecretRule& Rule = SecretRule();
    if (!Rule)
        return false;
    QStringList Lines;
    for (const TIniLine& Line : Text.Lines)
        Lines << Line.Text;
    return Rule(Lines.join(u'\n'));
}

bool StoreLines(const QString& FileName, const TIniText& Text)
{
    const QByteArray Data = FileBytes(Text);
    QSaveFile F(FileName);
    F.setDirectWriteFallback(true);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    // On the file being written (the new one, or the file itself when its
    // folder takes no new file), before the secret is in it.
    if (HoldsSecret(Text) && !F.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        F.cancelWriting();
        return false;
    }
    if (F.write(Data) != Data.size()) {
        F.cancelWriting();
        return false;
    }
    return F.commit();
}

// Holds the folder of an ini file locked for one read-modify-write, so that
// two programs writing the same file at once both keep their changes. The
// lock is on the folder, because the file itself is replaced by each write;
// the system drops it when the process ends.
class TWriteLock {
public:
    explicit TWriteLock(const QString& FileName)
    {
        const QByteArray Dir = QFile::encodeName(QFileInfo(FileName).absolutePath());
        FFd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0)
            return;  // no folder: the write fails by itself
        while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TWriteLock()
    {
        if (FFd >= 0)
            ::close(FFd);  // releases the lock
    }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    int FFd = -1;
};

bool HasLineBreak(const QString& S)
{
    return S.contains(u'\n') || S.contains(u'\r') || S.contains(QChar(0));
}

bool IsQuoted(const QString& Value)
{
    return Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"');
}

// A value in double quotes reads without them, so that blanks and control
// characters at its ends survive.
QString Unquoted(const QString& Value)
{
    return IsQuoted(Value) ? Value.mid(1, Value.size() - 2) : Value;
}

// The value as it is written: in double quotes when the reader would
// otherwise drop something at its ends or take quotes of its own away.
QString QuotedIfNeeded(const QString& Value)
{
    return Trim(Value) != Value || IsQuoted(Value) ? u'"' + Value + u'"' : Value;
}

// The section name of a header line, or false for any other line.
bool IsSectionLine(const QString& Line, QString& Name)
{
    const QString T = Trim(Line);
    if (!T.startsWith(u'['))
        return false;
    const qsizetype Close = T.indexOf(u']');
    Name = Trim(Close < 0 ? T.mid(1) : T.mid(1, Close - 1));
    return true;
}

// The key and value of an entry line; false for comments, blank lines and
// lines without "=".
bool IsEntryLine(const QString& Line, QString& Key, QString& Value)
{
    const QString T = Trim(Line);
    if (T.isEmpty() || T.startsWith(u';'))
        return false;
    const qsizetype Eq = T.indexOf(u'=');
    if (Eq < 0)
        return false;
    Key = Trim(T.left(Eq));
    Value = Unquoted(Trim(T.mid(Eq + 1)));
    return true;
}

bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Index of the header line of Section, -1 when missing; End receives the
// index after the section's last line.
int FindSection(const TIniText& Lines, const QString& Section, int& End)
{
    QString Name;
    for (int i = 0; i < Lines.Count(); ++i) {
        if (!IsSectionLine(Lines[i], Name) || !SameName(Name, Section))
            continue;
        End = i + 1;
        while (End < Lines.Count() && !IsSectionLine(Lines[End], Name))
            ++End;
        return i;
    }
    End = -1;
    return -1;
}

int FindKey(const TIniText& Lines, int Begin, int End, const QString& Ident, QString* Value)
{
    QString Key, V;
    for (int i = Begin; i < End; ++i) {
        if (IsEntryLine(Lines[i], Key, V) && SameName(Key, Ident)) {
            if (Value)
                *Value = V;
            return i;
        }
    }
    return -1;
}

bool HexDigits(QStringView S, quint64& Value)
{
    if (S.isEmpty() || S.size() > 16)
        return false;
    Value = 0;
    for (QChar C : S) {
        const int D = C.isDigit() ? C.unicode() - '0'
                      : (C >= u'a' && C <= u'f') ? C.unicode() - 'a' + 10
                      : (C >= u'A' && C <= u'F') ? C.unicode() - 'A' + 10
                                                 : -1;
        if (D < 0)
            return false;
        Value = Value * 16 + quint64(D);
    }
    return true;
}

// IsHex tells whether the text was hexadecimal (a hex DWORD such as
// 0xFFFFFFFF reads as a negative 32-bit integer, as in Delphi).
bool ParseInteger(const QString& Text, qint64& Value, bool& IsHex)
{
    QStringView S = QStringView(Text).trimmed();
    bool Negative = false;
    if (!S.isEmpty() && (S[0] == u'-' || S[0] == u'+')) {
        Negative = S[0] == u'-';
        S = S.mid(1);
    }
    IsHex = false;
    if (S.startsWith(u'$'))
        IsHex = true, S = S.mid(1);
    else if (S.size() > 2 && S[0] == u'0' && (S[1] == u'x' || S[1] == u'X'))
        IsHex = true, S = S.mid(2);
    if (IsHex) {
        quint64 U = 0;
        if (!HexDigits(S, U))
            return false;
        Value = Negative ? qint64(0 - U) : qint64(U);
        return true;
    }
    if (S.isEmpty())
        return false;
    for (QChar C : S)
        if (C < u'0' || C > u'9')
            return false;
    bool Ok = false;
    const qint64 V = S.toLongLong(&Ok);
    if (!Ok)
        return false;
    Value = Negative ? -V : V;
    return true;
}

} // namespace

void TIniFile::SetSecretRule(TSecretRule Rule)
{
    SecretRule() = std::move(Rule);
}

bool TIniFile::TryParseInteger(const QString& Text, qint64& Value)
{
    bool IsHex = false;
    return ParseInteger(Text, Value, IsHex);
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const
{
    TIniText Lines;
    if (!LoadLines(FFileName, Lines))
        return Default;
    int End = 0;
    const int Begin = FindSection(Lines, Section, End);
    QString Value;
    if (Begin < 0 || FindKey(Lines, Begin + 1, End, Ident, &Value) < 0)
        return Default;
    return Value;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    qint64 V = 0;
    bool IsHex = false;
    if (!ParseInteger(ReadString(Section, Ident, QString()), V, IsHex))
        return Default;
    if (V >= std::numeric_limits<int>::min() && V <= std::numeric_limits<int>::max())
        return int(V);
    if (IsHex && V > 0 && V <= qint64(std::numeric_limits<quint32>::max()))
        return int(quint32(V));
    return Default;
}

qint64 TIniFile::ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const
{
    qint64 V = 0;
    return TryParseInteger(ReadString(Section, Ident, QString()), V) ? V : Default;
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

QString TIniFile::EntryProblem(const QString& Section, const QString& Ident, const QString& Value)
{
    if (HasLineBreak(Section) || Section.contains(u']'))
        return QStringLiteral("The section name \"%1\" cannot be written to an ini file").arg(Section);
    const QString Key = Trim(Ident);
    if (HasLineBreak(Ident) || Ident.contains(u'=') || Key.startsWith(u'[') || Key.startsWith(u';'))
        return QStringLiteral("The entry name \"%1\" cannot be written to an ini file").arg(Ident);
    if (HasLineBreak(Value))
        return QStringLiteral("The value of \"%1\" holds a line break and cannot be written to an ini file").arg(Ident);
    return {};
}

bool TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    if (!EntryProblem(Section, Ident, Value).isEmpty())
        return false;
    const TWriteLock Lock(FFileName);
    TIniText Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    const QString Line = Ident + u'=' + QuotedIfNeeded(Value);
    int End = 0;
    const int Begin = FindSection(Lines, Section, End);
    if (Begin < 0) {
        if (!Lines.IsEmpty() && !Trim(Lines[Lines.Count() - 1]).isEmpty())
            Lines.Append(QString());
        Lines.Append(u'[' + Section + u']');
        Lines.Append(Line);
    } else if (const int Key = FindKey(Lines, Begin + 1, End, Ident, nullptr); Key >= 0) {
        if (Lines[Key] != Line)
            Lines.Set(Key, Line);
    } else {
        // After the section's last line that is not blank.
        int At = End;
        while (At > Begin + 1 && Trim(Lines[At - 1]).isEmpty())
            --At;
        Lines.Insert(At, Line);
    }
    return StoreLines(FFileName, Lines);
}

bool TIniFile::WriteInteger(const QString& Section, const QString& Ident, qint64 Value)
{
    return WriteString(Section, Ident, QString::number(Value));
}

bool TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    return WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& Section) const
{
    TIniText Lines;
    int End = 0;
    return LoadLines(FFileName, Lines) && FindSection(Lines, Section, End) >= 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    TIniText Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    int End = 0;
    const int Begin = FindSection(Lines, Section, End);
    return Begin >= 0 && FindKey(Lines, Begin + 1, End, Ident, nullptr) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    TIniText Lines;
    QStringList Result;
    LoadLines(FFileName, Lines);
    QString Name;
    for (const TIniLine& Line : Lines.Lines)
        if (IsSectionLine(Line.Text, Name) && !Result.contains(Name, Qt::CaseInsensitive))
            Result.append(Name);
    return Result;
}

bool TIniFile::AddSection(const QString& Section)
{
    if (!EntryProblem(Section, QStringLiteral("x"), QString()).isEmpty())
        return false;
    const TWriteLock Lock(FFileName);
    TIniText Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    int End = 0;
    if (FindSection(Lines, Section, End) >= 0)
        return true;
    if (!Lines.IsEmpty() && !Trim(Lines[Lines.Count() - 1]).isEmpty())
        Lines.Append(QString());
    Lines.Append(u'[' + Section + u']');
    return StoreLines(FFileName, Lines);
}

} // namespace kl
