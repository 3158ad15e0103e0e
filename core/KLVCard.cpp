/*
 * Turns the raw bytes of a vCard file into one TVCard. ParseVCard first joins folded lines, then
 * cuts each line at its first colon into a head (name and parameters) and a value. The order for a
 * value matters: quoted-printable is undone on bytes, the character set is applied next,
 * separators are split after that, and backslash escapes are removed last. Properties count only
 * between BEGIN:VCARD and END:VCARD, and reading stops at the first card that is closed.
 */
#include "core/KLVCard.h"

#include "rtl/CodePage1252.h"
#include "rtl/SysUtils.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kl {

namespace {

bool IsValidUtf8(const QByteArray& Bytes)
{
    // Stateless makes a sequence cut off at the end of Bytes an error; otherwise the decoder would
    // wait for the rest in a further call. Plain ASCII and empty input pass.
    QStringDecoder D(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString Decoded = D.decode(Bytes); // decoding happens on the conversion
    Q_UNUSED(Decoded);
    return !D.hasError();
}

// A named character set wins. Without one, the bytes are taken as UTF-8 if they are valid as such,
// else as Windows-1252.
QString DecodeBytes(const QByteArray& Bytes, const QString& Charset)
{
    const QString C = Charset.trimmed().toUpper();
    if (C == u"UTF-8" || (C.isEmpty() && IsValidUtf8(Bytes)))
        return QString::fromUtf8(Bytes);
    if (C == u"ISO-8859-1" || C == u"LATIN1")
        return QString::fromLatin1(Bytes);
    if (!C.isEmpty() && C != u"WINDOWS-1252" && C != u"CP1252") {
        // Other names are left to Qt; one it doesn't know leaves D invalid and falls through to
        // Windows-1252, so text is still returned.
        QStringDecoder D(C.toLatin1().constData());
        if (D.isValid())
            return D.decode(Bytes);
    }
    return Cp1252ToString(Bytes);
}

int HexValue(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

// Works on bytes, since one character may span several codes: "=C3=A4" gives 195 (12 * 16 + 3) and
// 164, which only together are "ä" in UTF-8. An "=" without two hex digits after it is copied as
// it stands, unless it is the last byte.
QByteArray DecodeQuotedPrintable(const QByteArray& In)
{
    QByteArray Out;
    Out.reserve(In.size());
    for (qsizetype I = 0; I < In.size(); ++I) {
        const char C = In[I];
        if (C == '=' && I + 2 < In.size() + 0 && HexValue(In[I + 1]) >= 0 && HexValue(In[I + 2]) >= 0) {
            Out += char(HexValue(In[I + 1]) * 16 + HexValue(In[I + 2]));
            I += 2;
        } else if (C == '=' && I + 1 >= In.size()) {
            // a soft line break left at the end
        } else {
            Out += C;
        }
    }
    return Out;
}

// Splits on Sep outside backslash escapes (3.0 and 4.0; 2.1 escapes ";" too).
QStringList SplitEscaped(const QString& S, QChar Sep)
{
    QStringList Parts;
    QString Cur;
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S[I];
        if (C == u'\\' && I + 1 < S.size()) {
            Cur += C;
            Cur += S[++I];
        } else if (C == Sep) {
            Parts << Cur;
            Cur.clear();
        } else {
            Cur += C;
        }
    }
    Parts << Cur;
    return Parts;
}

// Must run after splitting, as an unescaped ";" can't be told from a separator. A single backslash
// at the very end is kept.
QString Unescape(const QString& S)
{
    QString Out;
    Out.reserve(S.size());
    for (qsizetype I = 0; I < S.size(); ++I) {
        if (S[I] == u'\\' && I + 1 < S.size()) {
            const QChar N = S[++I];
            if (N == u'n' || N == u'N')
                Out += u'\n';
            else
                Out += N;
        } else {
            Out += S[I];
        }
    }
    return Out;
}

// Returns at least Count parts, padding with empty ones, so callers may index up to Count - 1
// unchecked. "Meier;Anna" with Count 5 gives two names and three empty strings; surplus parts are
// kept.
QStringList Components(const QString& Value, int Count)
{
    QStringList Parts = SplitEscaped(Value, u';');
    for (QString& P : Parts)
        P = Unescape(P).trimmed();
    while (Parts.size() < Count)
        Parts << QString();
    return Parts;
}

TDateTime ParseBirthday(const QString& V)
{
    // 19700131, 1970-01-31, 1970-01-31T00:00:00Z; --0131 has no year.
    static const QRegularExpression Re(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})"));
    // The pattern is anchored only at the start, so a time after the date is ignored. A date that
    // matches but that TryEncodeDate refuses ends as 0, like a missing one.
    const auto M = Re.match(V.trimmed());
    TDateTime D = 0;
    if (M.hasMatch() && TryEncodeDate(M.captured(1).toInt(), M.captured(2).toInt(), M.captured(3).toInt(), D))
        return D;
    return 0;
}

// Joins folded lines: a line that begins with a blank or tab continues the
// one before; in 2.1 a quoted-printable value ending in "=" goes on in the
// next line.
QList<QByteArray> UnfoldLines(const QByteArray& Data)
{
    QList<QByteArray> Raw = Data.split('\n');
    QList<QByteArray> Lines;
    bool QPContinues = false;
    for (QByteArray L : Raw) {
        if (L.endsWith('\r'))
            L.chop(1);
        // Tested before the folding rule: after a soft line break the next line belongs to the
        // value whole, including a blank at its start.
        if (QPContinues && !Lines.isEmpty()) {
            Lines.last().chop(1); // the soft line break
            Lines.last() += L;
        } else if (!Lines.isEmpty() && !L.isEmpty() && (L[0] == ' ' || L[0] == '\t')) {
            // Drops just the one character that marks the fold; further blanks are part of the
            // text.
            Lines.last() += L.mid(1);
        } else {
            Lines << L;
        }
        // Looks at the joined line, not at L, because a continuation has no head of its own. That
        // lets a quoted-printable value run over three or more lines.
        const QByteArray& Last = Lines.last();
        const qsizetype Colon = Last.indexOf(':');
        QPContinues = Colon > 0 && Last.left(Colon).toUpper().contains("QUOTED-PRINTABLE") && Last.endsWith('=');
    }
    return Lines;
}

} // namespace

TVCard ParseVCard(const QByteArray& Data)
{
    // Judged once over the whole file. Quoted-printable is ASCII here, so its decoded bytes are
    // judged again in DecodeBytes, each value by itself.
    const bool Utf8 = IsValidUtf8(Data);
    TVCard Card;
    bool InCard = false;
    bool Done = false;
    for (const QByteArray& Line : UnfoldLines(Data)) {
        if (Line.trimmed().isEmpty())
            continue;
        const qsizetype Colon = Line.indexOf(':');
        if (Colon <= 0)
            continue;
        // Latin-1 maps each byte to one character, so this can't fail on odd bytes in a head.
        const QString Head = QString::fromLatin1(Line.left(Colon)).trimmed();
        QByteArray RawValue = Line.mid(Colon + 1);
        QStringList Params = Head.split(u';');
        QString Name = Params.takeFirst().toUpper();
        // "item1.EMAIL" becomes "EMAIL".
        if (const qsizetype Dot = Name.lastIndexOf(u'.'); Dot >= 0)
            Name = Name.mid(Dot + 1); // group prefix
        if (Name == u"BEGIN") {
            if (RawValue.trimmed().toUpper() == "VCARD") {
                InCard = true;
                // A new BEGIN drops what an unclosed card before it had collected.
                Card = TVCard();
            }
            continue;
        }
        if (!InCard)
            continue;
        if (Name == u"END") {
            if (RawValue.trimmed().toUpper() == "VCARD") {
                Done = true;
                break;
            }
            continue;
        }
        bool QP = false;
        QString Charset;
        for (const QString& P : Params) {
            const QString U = P.trimmed().toUpper();
            // Version 2.1 also allows the bare word without "ENCODING=".
            if (U == u"QUOTED-PRINTABLE" || U == u"ENCODING=QUOTED-PRINTABLE")
                QP = true;
            else if (U.startsWith(u"CHARSET="))
                Charset = U.mid(8).remove(u'"');
        }
        QString Value;
        if (QP)
            Value = DecodeBytes(DecodeQuotedPrintable(RawValue), Charset);
        else
            Value = Utf8 ? QString::fromUtf8(RawValue) : DecodeBytes(RawValue, Charset);

        if (Name == u"VERSION") {
            Card.Version = Value.trimmed();
        } else if (Name == u"FN") {
            // Of a repeated single property such as FN the last one wins, while ADR, EMAIL and TEL
            // collect theirs in file order.
            Card.FormattedName = Unescape(Value).trimmed();
        } else if (Name == u"N") {
            const QStringList C = Components(Value, 5);
            Card.FamilyName = C[0];
            Card.GivenName = C[1];
            Card.AdditionalNames = C[2];
            Card.Prefixes = C[3];
            Card.Suffixes = C[4];
        } else if (Name == u"ORG") {
            Card.Organization = Components(Value, 1)[0];
        } else if (Name == u"UID") {
            Card.UniqueId = Unescape(Value).trimmed();
        } else if (Name == u"BDAY") {
            Card.Birthday = ParseBirthday(Value);
        } else if (Name == u"ADR") {
            const QStringList C = Components(Value, 7);
            Card.Addresses << TVCardAddress{C[0], C[1], C[2], C[3], C[4], C[5], C[6]};
        } else if (Name == u"EMAIL") {
            const QString V = Unescape(Value).trimmed();
            if (!V.isEmpty())
                Card.EMails << V;
        } else if (Name == u"TEL") {
            QString V = Unescape(Value).trimmed();
            // 4.0 may write a number as a URI: "tel:+4930123" is stored as "+4930123".
            if (V.startsWith(u"tel:", Qt::CaseInsensitive))
                V = V.mid(4);
            if (!V.isEmpty())
                Card.Phones << V;
        }
    }
    // Properties already read don't help: without END:VCARD the card counts as cut off and nothing
    // is returned.
    if (!Done)
        throw Exception(QStringLiteral("Die Datei enthält keine vollständige vCard."));
    return Card;
}

} // namespace kl
