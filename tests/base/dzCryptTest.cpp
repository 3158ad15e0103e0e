#include "base/dzCrypt.h"
#include "base/dzFuncs.h"

#include "rtl/SysUtils.h"

#include <QFile>
#include <QSet>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kl;

namespace {

// Every code from 0 to 255, then the same again backwards, so that each code
// meets several key positions.
QString AllCodes()
{
    QString S;
    for (int i = 0; i < 256; ++i)
        S += QChar(i);
    for (int i = 255; i >= 0; --i)
        S += QChar(i);
    return S;
}

QString Codes(std::initializer_list<int> L)
{
    QString S;
    for (int C : L)
        S += QChar(C);
    return S;
}

// Stored data depends on the keys, constants and alphabets: these values were
// worked out by hand from the rules and must never change.
TEST(Scramblers, StoredFormsStayTheSame)
{
    EXPECT_EQ(EncryptPassword("Kelvo", DefaultPasswordKey), Codes({0xe5, 0xd5, 0xb0, 0x4b, 0x0a}));
    EXPECT_EQ(ScrambleString("geheim", QString::fromLatin1(DefaultTextKey), false), QStringLiteral("IGHEKO"));
    EXPECT_EQ(ScrambleString("geheim", QString::fromLatin1(DefaultTextKey), true), QStringLiteral("Nz1dBzID"));
    EXPECT_EQ(AnsiToText64("Kelvo"), QStringLiteral("Nvs21QH"));
}

TEST(Scramblers, PasswordScramblerRoundTrips)
{
    const QString All = AllCodes();
    for (quint16 Key : {quint16(0), quint16(1), DefaultPasswordKey, quint16(0xFFFF)}) {
        const QString E = XorEncrypt(All, Key);
        EXPECT_NE(E, All);
        EXPECT_EQ(XorDecrypt(E, Key), All) << Key;
        for (QChar C : E)
            EXPECT_LE(C.unicode(), 255);
        const QString Short = All.left(255);
        EXPECT_EQ(DecryptPassword(EncryptPassword(Short, Key), Key), Short);
        EXPECT_EQ(EncryptPassword(Short, Key), XorEncrypt(Short, Key));
    }
    EXPECT_NE(XorEncrypt("abc", 1), XorEncrypt("abc", 2));
    // Every character above code 255 survives, in a form that never looks
    // like a text of the older form.
    for (const QString& Wide : {QString(QChar(0x141)), QStringLiteral("5 € für „Müller“"), QString(255, QChar(0x20AC))}) {
        const QString E = EncryptPassword(Wide, DefaultPasswordKey);
        EXPECT_EQ(DecryptPassword(E, DefaultPasswordKey), Wide);
        EXPECT_EQ(XorDecrypt(XorEncrypt(Wide, 7), 7), Wide);
        QString LowBytes = Wide;
        for (QChar& C : LowBytes)
            C = QChar(C.unicode() & 0xFF);
        EXPECT_NE(E, EncryptPassword(LowBytes, DefaultPasswordKey));
        EXPECT_EQ(HexToString(StringToHex(E)), E);
    }
    EXPECT_NE(XorEncrypt(QString(QChar(0x141)), 7), XorEncrypt("A", 7));

    EXPECT_THROW(EncryptPassword(QString(256, u'x'), 1), ERangeError);
    EXPECT_THROW(DecryptPassword(QString(256, u'x'), 1), ERangeError);
    EXPECT_NO_THROW(XorEncrypt(QString(5000, u'x'), 1));
}

TEST(Scramblers, StringScramblerRoundTrips)
{
    const QString All = AllCodes();
    for (const char* Key : {DefaultTextKey, "7", "\xff\xfe", " ~Zz!"}) {
        const QString K = QString::fromLatin1(Key);
        const QString Printable = ScrambleString(All, K, true);
        EXPECT_EQ(UnscrambleString(Printable, K, true), All) << Key;
        for (QChar C : Printable)
            EXPECT_TRUE(C.unicode() >= 33 && C.unicode() <= 126);
        const QString Raw = ScrambleString(All, K, false);
        EXPECT_EQ(UnscrambleString(Raw, K, false), All) << Key;
        for (QChar C : Raw)
            EXPECT_LE(C.unicode(), 255);
    }
}

TEST(Scramblers, PassesInDetail)
{
    // 239 and "1" (49) add up to 288: the add pass wraps from 255 to 32.
    EXPECT_EQ(ScrambleAddPass(QString(QChar(239)), "1"), QStringLiteral(" "));
    EXPECT_EQ(UnscrambleSubPass(" ", "1"), QString(QChar(239)));
    EXPECT_EQ(ScrambleAddPass(Codes({255, 32}), Codes({255, 32})), Codes({254, 32}));

    // Control characters stay where they are and still move the key on.
    const QString Mixed = QStringLiteral("a\r\nb\tc");
    const QString S = ScrambleString(Mixed, "12345", false);
    EXPECT_EQ(S.mid(1, 2), QStringLiteral("\r\n"));
    EXPECT_EQ(S[4], u'\t');
    EXPECT_EQ(S[3], ScrambleString("...b", "12345", false)[3]);
    EXPECT_EQ(ScrambleString("\r\n\t", "k", true), StrToText64("\r\n\t"));

    // The XOR pass is its own inverse and leaves results below 32 alone.
    EXPECT_EQ(ScrambleXorPass(ScrambleXorPass(AllCodes(), "xyz"), "xyz"), AllCodes());
    EXPECT_EQ(ScrambleXorPass("a", "b"), QStringLiteral("a"));  // 'a' xor 'b' = 3
    EXPECT_EQ(ScrambleXorPass("a", "A"), QStringLiteral(" "));  // 'a' xor 'A' = 32
    EXPECT_EQ(ScrambleXorPass("a", "B"), QString(QChar('a' ^ 'B')));

    // An empty key fails at the first character above 31 only.
    EXPECT_EQ(ScrambleString("\r\n", "", false), QStringLiteral("\r\n"));
    for (auto Pass : {ScrambleAddPass, ScrambleXorPass, UnscrambleSubPass})
        EXPECT_THROW(Pass("\na", ""), ERangeError);
    EXPECT_THROW(UnscrambleString("abc", "", false), ERangeError);
}

TEST(Text64, LengthsAlphabetAndRoundTrips)
{
    struct Case { int Bytes; int Chars; };
    for (const Case& C : {Case{0, 0}, Case{1, 2}, Case{2, 3}, Case{3, 4}, Case{4, 6}, Case{5, 7}, Case{6, 8}})
        EXPECT_EQ(BytesToText64(QByteArray(C.Bytes, '\x5a')).size(), C.Chars) << C.Bytes;

    // 48 bytes of 0..47 repeated hold every 6-bit value: the text uses 64
    // distinct printable characters.
    QByteArray Bits;
    for (int i = 0; i < 48 * 4; ++i)
        Bits += char((i * 37) & 0xFF);
    QByteArray All;
    for (int i = 0; i < 256; ++i)
        All += char(i);
    const QString T = BytesToText64(All + Bits);
    QSet<QChar> Used(T.begin(), T.end());
    EXPECT_EQ(Used.size(), 64);
    for (QChar C : Used)
        EXPECT_TRUE(C.unicode() >= 33 && C.unicode() <= 126) << int(C.unicode());

    EXPECT_EQ(Text64ToBytes(T), All + Bits);
    EXPECT_EQ(Text64ToAnsi(AnsiToText64(All)), All);
    EXPECT_EQ(Text64ToStr(StrToText64(AllCodes())), AllCodes());
    EXPECT_EQ(Text64ToBytes(QString()), QByteArray());
}

TEST(Text64, EveryTextComesBackAndLatin1TextsKeepTheirOneByteForm)
{
    // The one-byte form of a Latin-1 text is what stored values and servers hold.
    EXPECT_EQ(StrToText64(QStringLiteral("Müller")), BytesToText64(QByteArray("M\xfcller")));
    for (const QString& T : {QStringLiteral("Łódź € …"), QStringLiteral("Ärger mit 𝄞 und 😀"), QStringLiteral("€"),
                             QString::fromUcs4(U"\U0001F600")}) {
        const QString W = StrToText64(T);
        EXPECT_EQ(Text64ToStr(W), T);
        EXPECT_EQ(QUrl::toPercentEncoding(W), W.toLatin1()) << "travels in a URL path unchanged";
    }
}

TEST(Text64, DecodingStopsAtAForeignCharacter)
{
    const QByteArray Six("\x01\x02\x03\x04\x05\x06", 6);
    const QString T = BytesToText64(Six);  // 8 characters
    EXPECT_EQ(Text64ToBytes(T.left(4) + u' ' + T.mid(4)), Six.left(3));
    EXPECT_EQ(Text64ToBytes(QStringLiteral("=") + T), QByteArray());
    EXPECT_EQ(Text64ToBytes(T.left(4) + QChar(0x20AC) + T.mid(4)), Six.left(3));
    // Bits left at the end are dropped: 5 characters hold 3 whole bytes.
    EXPECT_EQ(Text64ToBytes(T.left(5)), Six.left(3));
}

TEST(Decode64, TablesAndErrors)
{
    struct Case { TDecode64Table Table; const char* Text; const char* Bytes; };
    for (const Case& C : {Case{d64Base64, "TWFueSBo", "Many h"},
                          Case{d64Base64, "+/+/", "\xfb\xff\xbf"},
                          Case{d64Base64URL, "-_-_", "\xfb\xff\xbf"},
                          Case{d64XXEncode, "HK3i", "Man"},
                          Case{d64Base64, "", ""}})
        EXPECT_EQ(Decode64(QString::fromLatin1(C.Text), C.Table), QByteArray(C.Bytes)) << C.Text;

    // "AAA=": the foreign last character would not even make a byte overflow.
    for (const Case& C : {Case{d64Base64, "TWFueSB", ""}, Case{d64Base64, "TWFueSBoA", ""},
                          Case{d64Base64, "AAA=", ""}, Case{d64Base64, "AA==", ""},
                          Case{d64Base64, "TW F", ""}, Case{d64Base64URL, "TWF/", ""},
                          Case{d64XXEncode, "TWF/", ""}})
        EXPECT_THROW(Decode64(QString::fromLatin1(C.Text), C.Table), ERangeError) << C.Text;
    EXPECT_THROW(Decode64(QStringLiteral("TWF\u20AC"), d64Base64), ERangeError);
}

TEST(ScramblerKeys, ComeFromTheConfigurationFile)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("Kelvo.ini");
    struct Restore {
        ~Restore() { PasswordKey = DefaultPasswordKey; TextKey = QString::fromLatin1(DefaultTextKey); }
    } R;

    LoadScramblerKeys(Ini);
    EXPECT_EQ(PasswordKey, DefaultPasswordKey);
    EXPECT_EQ(TextKey, QString::fromLatin1(DefaultTextKey));

    QFile F(Ini);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("[Scrambler]\nPasswordKey=0x1234\nTextKey=98765\n");
    F.close();
    LoadScramblerKeys(Ini);
    EXPECT_EQ(PasswordKey, 0x1234);
    EXPECT_EQ(TextKey, QStringLiteral("98765"));

    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("[Scrambler]\nPasswordKey=70000\nTextKey=\n");
    F.close();
    LoadScramblerKeys(Ini);
    EXPECT_EQ(PasswordKey, DefaultPasswordKey);
    EXPECT_EQ(TextKey, QString::fromLatin1(DefaultTextKey));
}

} // namespace
