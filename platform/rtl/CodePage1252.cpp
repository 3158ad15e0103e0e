/*
 * Converts between Windows-1252 bytes and UTF-16 characters, one byte for one character. Outside
 * 0x80..0x9F a byte equals its Unicode value; within it the High table is indexed for decoding and
 * searched for encoding.
 */
#include "rtl/CodePage1252.h"

namespace kl {

namespace {

// 0x80..0x9F; the five bytes Windows leaves unassigned map to the C1 controls.
const char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QChar Cp1252ToChar(uchar Byte)
{
    if (Byte >= 0x80 && Byte <= 0x9F)
        return QChar(High[Byte - 0x80]);
    return QChar(char16_t(Byte));
}

int CharToCp1252(QChar Ch)
{
    const char16_t u = Ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // U+0080..U+009F come here too and are found only if the table lists them; U+0080 gives -1. A
    // match at position 5 gives 0x85.
    for (int i = 0; i < 32; ++i)
        if (High[i] == u)
            return 0x80 + i;
    return -1;
}

QString Cp1252ToString(const QByteArray& Bytes)
{
    QString s(Bytes.size(), Qt::Uninitialized);
    QChar* out = s.data();
    for (char c : Bytes)
        *out++ = Cp1252ToChar(uchar(c));
    return s;
}

QByteArray StringToCp1252(const QString& S, char Replacement)
{
    QByteArray b;
    b.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        // A character outside the BMP is one character, not two.
        if (c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            b += Replacement;
            ++i;
            continue;
        }
        // A surrogate without its partner gets here, is not in the code page, and becomes one
        // Replacement.
        const int v = CharToCp1252(c);
        b += v < 0 ? Replacement : char(v);
    }
    return b;
}

} // namespace kl
