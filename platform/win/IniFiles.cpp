#include "win/IniFiles.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace kl {

namespace {

// False when the file exists but cannot be read; a missing file gives no lines.
bool LoadLines(const QString& FileName, QStringList& Lines)
{
    Lines.clear();
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return true;
    if (!Info.isFile())
        return false;
    try {
        TStringList L;
        L.LoadFromFile(FileName);
        Lines = L.ToQStringList();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool StoreLines(const QString& FileName, const QStringList& Lines)
{
    QByteArray Data;
    for (const QString& Line : Lines) {
        Data += Line.toUtf8();
        Data += '\n';
    }
    QSaveFile F(FileName);
    F.setDirectWriteFallback(true);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    if (F.write(Data) != Data.size()) {
        F.cancelWriting();
        return false;
    }
    return F.commit();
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
    Value = Trim(T.mid(Eq + 1));
    return true;
}

bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Index of the header line of Section, -1 when missing; End receives the
// index after the section's last line.
int FindSection(const QStringList& Lines, const QString& Section, int& End)
{
    QString Name;
    for (int i = 0; i < Lines.size(); ++i) {
        if (!IsSectionLine(Lines[i], Name) || !SameName(Name, Section))
            continue;
        End = i + 1;
        while (End < Lines.size() && !IsSectionLine(Lines[End], Name))
            ++End;
        return i;
    }
    End = -1;
    return -1;
}

int FindKey(const QStringList& Lines, int Begin, int End, const QString& Ident, QString* Value)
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

bool TIniFile::TryParseInteger(const QString& Text, qint64& Value)
{
    bool IsHex = false;
    return ParseInteger(Text, Value, IsHex);
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const
{
    QStringList Lines;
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

bool TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    QStringList Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    const QString Line = Ident + u'=' + Value;
    int End = 0;
    const int Begin = FindSection(Lines, Section, End);
    if (Begin < 0) {
        if (!Lines.isEmpty() && !Trim(Lines.last()).isEmpty())
            Lines.append(QString());
        Lines.append(u'[' + Section + u']');
        Lines.append(Line);
    } else if (const int Key = FindKey(Lines, Begin + 1, End, Ident, nullptr); Key >= 0) {
        Lines[Key] = Line;
    } else {
        // After the section's last line that is not blank.
        int At = End;
        while (At > Begin + 1 && Trim(Lines[At - 1]).isEmpty())
            --At;
        Lines.insert(At, Line);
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
    QStringList Lines;
    int End = 0;
    return LoadLines(FFileName, Lines) && FindSection(Lines, Section, End) >= 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    QStringList Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    int End = 0;
    const int Begin = FindSection(Lines, Section, End);
    return Begin >= 0 && FindKey(Lines, Begin + 1, End, Ident, nullptr) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList Lines, Result;
    LoadLines(FFileName, Lines);
    QString Name;
    for (const QString& Line : Lines)
        if (IsSectionLine(Line, Name) && !Result.contains(Name, Qt::CaseInsensitive))
            Result.append(Name);
    return Result;
}

bool TIniFile::AddSection(const QString& Section)
{
    QStringList Lines;
    if (!LoadLines(FFileName, Lines))
        return false;
    int End = 0;
    if (FindSection(Lines, Section, End) >= 0)
        return true;
    if (!Lines.isEmpty() && !Trim(Lines.last()).isEmpty())
        Lines.append(QString());
    Lines.append(u'[' + Section + u']');
    return StoreLines(FFileName, Lines);
}

} // namespace kl
