#include "base/dzCrypt.h"

#include "rtl/SysUtils.h"
#include "win/IniFiles.h"

#include <algorithm>
#include <array>

namespace kl {

quint16 PasswordKey = DefaultPasswordKey;
QString TextKey = QString::fromLatin1(DefaultTextKey);

void LoadScramblerKeys(const QString& IniFileName)
{
    const TIniFile Ini(IniFileName);
    const QString Section = QStringLiteral("Scrambler");
    const int P = Ini.ReadInteger(Section, QStringLiteral("PasswordKey"), -1);
    PasswordKey = P >= 0 && P <= 0xFFFF ? quint16(P) : DefaultPasswordKey;
    const QString T = Ini.ReadString(Section, QStringLiteral("TextKey"), QString());
    bool Printable = !T.isEmpty();
    for (QChar C : T)
        Printable = Printable && C.unicode() >= 32 && C.unicode() <= 255;
    TextKey = Printable ? T : QString::fromLatin1(DefaultTextKey);
}

namespace {

[[noreturn]] void RangeError()
{
    throw ERangeError(QStringLiteral("Range check error"));
}

// --- password scrambler ------------------------------------------------------------

// The advance step K := (K + byte) * Multiplier + Addend on 16 bits.
constexpr quint16 PasswordMultiplier = 31847;
constexpr quint16 PasswordAddend = 13859;

QString PasswordXor(const QString& Text, quint16 Key, bool Encrypting)
{
    QString Result(Text.size(), QChar(0));
    quint16 K = Key;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const quint8 C = quint8(Text[i].unicode() & 0xFF);
        const quint8 Out = quint8(C ^ (K >> 8));
        Result[i] = QChar(Out);
        K = quint16((K + (Encrypting ? Out : C)) * PasswordMultiplier + PasswordAddend);
    }
    return Result;
}

// A text with a character above code 255 is scrambled as its UTF-8 bytes
// behind this character. The scrambler's results have codes up to 255 only,
// so the two forms can never be mistaken for each other.
constexpr QChar WideMarker(0x0100);

// --- string scrambler --------------------------------------------------------------

// Calls Step(code, key code) for every character above 31, with the key
// position moving on at every character.
template <class F>
QString KeyedPass(const QString& Text, const QString& Key, F Step)
{
    QString Result = Text;
    qsizetype K = 0;
    for (QChar& Ch : Result) {
        const int C = Ch.unicode();
        if (C > 31) {
            if (Key.isEmpty())
                RangeError();
            Ch = QChar(Step(C, int(Key[K].unicode())));
        }
        if (!Key.isEmpty())
            K = (K + 1) % Key.size();
    }
    return Result;
}

// --- Text64 ------------------------------------------------------------------------

// The program's own order of the Text64 characters.
constexpr char Text64Alphabet[] = "OTcK-g0ldyAhJ3PDiBNRzsCpkrfxM1qo_uS9aUQbw6nF2It5GZ4Em8vYLeXWHV7j";
static_assert(sizeof(Text64Alphabet) == 65);
// A text with a character above code 255 travels as its UTF-8 bytes behind
// this character, which is outside the alphabet (and safe in a URL path):
// the one-byte form of every other text stays as it was.
constexpr QChar Text64WideMarker(u'~');

using TDecodeTable = std::array<quint8, 256>;

constexpr TDecodeTable MakeTable(const char* Alphabet)
{
    TDecodeTable T{};
    for (quint8& E : T)
        E = 255;
    for (int i = 0; i < 64; ++i)
        T[quint8(Alphabet[i])] = quint8(i);
    return T;
}

constexpr TDecodeTable Text64Positions = MakeTable(Text64Alphabet);

// The three alphabets of Decode64: standard base-64, its URL form (RFC 4648)
// and the alphabet of xxencode.
constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char Base64URLAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char XXEncodeAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr std::array<TDecodeTable, 3> DecodeTables = {
    MakeTable(Base64Alphabet), MakeTable(Base64URLAlphabet), MakeTable(XXEncodeAlphabet)};

QByteArray LowBytes(const QString& Text)
{
    QByteArray B(Text.size(), '\0');
    for (qsizetype i = 0; i < Text.size(); ++i)
        B[i] = char(Text[i].unicode() & 0xFF);
    return B;
}

} // namespace

QString EncryptPassword(const QString& Text, quint16 Key)
{
    if (Text.size() > 255)
        RangeError();
    return XorEncrypt(Text, Key);
}

QString DecryptPassword(const QString& Text, quint16 Key)
{
    if (Text.startsWith(WideMarker)) {
        const QString Result = XorDecrypt(Text, Key);
        if (Result.size() > 255)
            RangeError();
        return Result;
    }
    if (Text.size() > 255)
        RangeError();
    return XorDecrypt(Text, Key);
}

QString XorEncrypt(const QString& Text, quint16 Key)
{
    const bool Latin1 = std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= 0xFF; });
    if (Latin1)
        return PasswordXor(Text, Key, true);
    return WideMarker + PasswordXor(QString::fromLatin1(Text.toUtf8()), Key, true);
}

QString XorDecrypt(const QString& Text, quint16 Key)
{
    if (Text.startsWith(WideMarker))
        return QString::fromUtf8(LowBytes(PasswordXor(Text.mid(1), Key, false)));
    return PasswordXor(Text, Key, false);
}

QString ScrambleAddPass(const QString& Text, const QString& Key)
{
    return KeyedPass(Text, Key, [](int C, int K) { return ((C - 32) + (K - 32)) % 224 + 32; });
}

QString ScrambleXorPass(const QString& Text, const QString& Key)
{
    return KeyedPass(Text, Key, [](int C, int K) { return (C ^ K) > 31 ? C ^ K : C; });
}

QString UnscrambleSubPass(const QString& Text, const QString& Key)
{
    return KeyedPass(Text, Key, [](int C, int K) {
        const int D = (C - 32) - (K - 32);
        return D >= 0 ? D + 32 : D + 256;
    });
}

QString ScrambleString(const QString& Text, const QString& Key, bool ToText)
{
    const QString S = ScrambleXorPass(ScrambleAddPass(Text, Key), Key);
    return ToText ? StrToText64(S) : S;
}

QString UnscrambleString(const QString& Text, const QString& Key, bool ToText)
{
    return UnscrambleSubPass(ScrambleXorPass(ToText ? Text64ToStr(Text) : Text, Key), Key);
}

QString BytesToText64(const QByteArray& Bytes)
{
    QString Result;
    Result.reserve((Bytes.size() * 8 + 5) / 6);
    quint32 Buffer = 0;
    int Bits = 0;
    for (char B : Bytes) {
        Buffer = (Buffer << 8) | quint8(B);
        Bits += 8;
        while (Bits >= 6) {
            Bits -= 6;
            Result += QLatin1Char(Text64Alphabet[(Buffer >> Bits) & 63]);
        }
    }
    if (Bits > 0)
        Result += QLatin1Char(Text64Alphabet[(Buffer << (6 - Bits)) & 63]);
    return Result;
}

QByteArray Text64ToBytes(const QString& Text)
{
    QByteArray Result;
    Result.reserve(Text.size() * 6 / 8);
    quint32 Buffer = 0;
    int Bits = 0;
    for (QChar Ch : Text) {
        const quint8 P = Ch.unicode() < 256 ? Text64Positions[Ch.unicode()] : 255;
        if (P == 255)
            break;
        Buffer = (Buffer << 6) | P;
        Bits += 6;
        if (Bits >= 8) {
            Bits -= 8;
            Result += char((Buffer >> Bits) & 0xFF);
        }
    }
    return Result;
}

QString StrToText64(const QString& Text)
{
    const bool Latin1 = std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= 0xFF; });
    if (Latin1)
        return BytesToText64(LowBytes(Text));
    return Text64WideMarker + BytesToText64(Text.toUtf8());
}

QString Text64ToStr(const QString& Text)
{
    if (Text.startsWith(Text64WideMarker))
        return QString::fromUtf8(Text64ToBytes(Text.mid(1)));
    const QByteArray B = Text64ToBytes(Text);
    QString Result(B.size(), QChar(0));
    for (qsizetype i = 0; i < B.size(); ++i)
        Result[i] = QChar(quint8(B[i]));
    return Result;
}

QString AnsiToText64(const QByteArray& Text)
{
    return BytesToText64(Text);
}

QByteArray Text64ToAnsi(const QString& Text)
{
    return Text64ToBytes(Text);
}

QByteArray Decode64(const QString& Text, TDecode64Table Table)
{
    // Every character outside the alphabet is an error, also where the byte
    // arithmetic alone would not overflow (a foreign last character after a
    // third one divisible by 4, say).
    if (Text.size() % 4 != 0)
        RangeError();
    const TDecodeTable& T = DecodeTables.at(size_t(Table));
    QByteArray Result;
    Result.reserve(Text.size() / 4 * 3);
    for (qsizetype i = 0; i < Text.size(); i += 4) {
        int V[4];
        for (int j = 0; j < 4; ++j) {
            const char16_t C = Text[i + j].unicode();
            V[j] = C < 256 ? T[C] : 255;
            if (V[j] == 255)
                RangeError();
        }
        Result += char(V[0] * 4 + V[1] / 16);
        Result += char((V[1] % 16) * 16 + V[2] / 4);
        Result += char((V[2] % 4) * 64 + V[3]);
    }
    return Result;
}

} // namespace kl
