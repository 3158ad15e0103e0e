/*
 * Trims, splits, searches, wraps and encodes QString text with free functions that keep no state
 * between calls. The trimming functions share ChopTrailing and differ only in the characters they
 * strip, and the token functions share one rule for where a token ends. Positions are 1-based for
 * callers but 0-based inside, so PosFrom and LastPos add 1 to Qt's result, which also turns its -1
 * into 0. Hex text takes one of two forms, chosen when writing and recognised by a marker when
 * reading. WrapText calls TakeLine repeatedly and relies on it to shorten the text each time.
 */
#include "base/dzString.h"

#include <QStringList>

#include <algorithm>

namespace kl {

namespace {

// Text without its trailing characters for which Strip is true.
template <typename Pred>
QString ChopTrailing(const QString& Text, Pred Strip)
{
    qsizetype End = Text.size();
    // End > 0 is tested first, so an empty text or one made only of stripped characters never
    // reads index -1.
    while (End > 0 && Strip(Text[End - 1]))
        --End;
    return Text.left(End);
}

// Code 0 and line breaks end a token whatever Sep is. A carriage return and line feed are two
// ends, so "a\r\nb" has three tokens, the middle one empty.
bool IsTokenEnd(QChar C, QChar Sep)
{
    return C == Sep || C.unicode() == 0 || C == u'\n' || C == u'\r';
}

// Index of the first token end at or after From, or the text's length.
qsizetype TokenEndFrom(const QString& Text, qsizetype From, QChar Sep)
{
    while (From < Text.size() && !IsTokenEnd(Text[From], Sep))
        ++From;
    return From;
}

// Text without one enclosing pair of Quote.
bool RemoveQuotePair(QString& Text, QChar Quote)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (Text.size() >= 2 && Text.front() == Quote && Text.back() == Quote) {
        Text = Text.mid(1, Text.size() - 2);
        return true;
    }
    return false;
}

// Gives two digits up to code 255 and three or four above, so a caller that needs fixed pairs must
// check the range first, as TextToHex does.
QString HexCode(QChar C)
{
    return QString::number(C.unicode(), 16).toUpper().rightJustified(2, u'0');
}

int HexDigit(QChar C)
{
    const char16_t U = C.unicode();
    if (U >= u'0' && U <= u'9')
        return U - u'0';
    if (U >= u'A' && U <= u'F')
        return U - u'A' + 10;
    if (U >= u'a' && U <= u'f')
        return U - u'a' + 10;
    return -1;
}

// Compares plain ASCII ranges because QChar::isLetter would also accept letters such as umlauts,
// which have to be escaped.
bool IsUrlChar(QChar C)
{
    const char16_t U = C.unicode();
    return (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') || (U >= u'0' && U <= u'9')
        || U == u'-' || U == u'.' || U == u'_' || U == u'~';
}

} // namespace

// --- filling up and trimming -----------------------------------------------

QString PadText(const QString& Text, int Width, const QString& PadStr, bool AtRight)
{
    // A negative Width counts as 0 here and leaves Missing at 0 or below, so the result is empty.
    const QString Cut = Text.left(qMax(Width, 0));
    const qsizetype Missing = Width - Cut.size();
    if (Missing <= 0)
        return Cut;
    // PadStr is repeated per missing character, not per missing width. "ab" to Width 5 with "0" at
    // the left gives "000ab", but a two-character PadStr would add six characters.
    const QString Fill = PadStr.repeated(Missing);
    return AtRight ? Cut + Fill : Fill + Cut;
}

QString TrimBlanks(const QString& Text)
{
    qsizetype Begin = 0;
    // QString::trimmed would also remove tabs and line breaks, which must stay here.
    while (Begin < Text.size() && Text[Begin] == u' ')
        ++Begin;
    return ChopTrailing(Text.mid(Begin), [](QChar C) { return C == u' '; });
}

QString AddBackslash(const QString& Text)
{
    return CutTrailingSeparators(Text) + u'\\';
}

QString CutTrailingSeparators(const QString& Text)
{
    return ChopTrailing(Text, [](QChar C) { return C == u' ' || C == u'/' || C == u'\\'; });
}

QString TrimTrailingBreaks(const QString& Text)
{
    return ChopTrailing(Text, [](QChar C) { return C == u'\r' || C == u'\n' || C == u' '; });
}

QString CutTrailingChar(const QString& Text, QChar Ch)
{
    return ChopTrailing(Text, [Ch](QChar C) { return C == Ch; });
}

QString CutToSize(const QString& Text, int Size)
{
    if (Size <= 0 || Text.size() <= Size)
        return Text;
    QString Left = Text.left(Size);
    // Dropping a high surrogate left at the end can make the result one shorter than Size, and
    // empty for Size 1.
    if (Left.back().isHighSurrogate())
        Left.chop(1);
    return Left;
}

QString EnsureTrailingChar(const QString& Text, QChar Ch)
{
    return Text.endsWith(Ch) ? Text : Text + Ch;
}

QString FirstLine(const QString& Text)
{
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (Text[I] == u'\r' || Text[I] == u'\n')
            return Text.left(I);
    return Text;
}

QString RemoveChars(const QString& Chars, const QString& Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (QChar C : Text)
        if (!Chars.contains(C))
            Result += C;
    return Result;
}

QString CapitalizeWords(const QString& Text)
{
    QString Result = Text;
    // Looking back at the already converted character is fine, since changing case leaves a blank
    // a blank. Only a blank starts a word, so "ab-cd" becomes "Ab-cd".
    for (qsizetype I = 0; I < Result.size(); ++I)
        Result[I] = (I == 0 || Result[I - 1] == u' ') ? Result[I].toUpper() : Result[I].toLower();
    return Result;
}

// --- tokens -------------------------------------------------------------------

QString TokenAt(const QString& Text, int Index, QChar Sep)
{
    qsizetype Start = 0;
    for (int I = 1; I < Index; ++I) {
        const qsizetype End = TokenEndFrom(Text, Start, Sep);
        // No separator is left, so the wanted token does not exist. With "a;" and Index 2 the end
        // lies at 1, before the length 2, and the empty token behind the separator is read
        // instead.
        if (End >= Text.size())
            return {};
        Start = End + 1;
    }
    // Blanks go before the quotes, so blanks inside the quotes survive.
    QString Token = TrimBlanks(Text.mid(Start, TokenEndFrom(Text, Start, Sep) - Start));
    if (!RemoveQuotePair(Token, u'\''))
        RemoveQuotePair(Token, u'"');
    return Token;
}

int CountTokens(const QString& Text, QChar Sep)
{
    if (Text.isEmpty())
        return 0;
    int Count = 1;
    for (QChar C : Text)
        if (IsTokenEnd(C, Sep))
            ++Count;
    return Count;
}

void CutFirstToken(QString& Text, QChar Sep, QString& Token)
{
    // Unlike TokenAt, only Sep ends the token here and blanks are kept. Quotes do not protect a
    // Sep inside them.
    const qsizetype P = Text.indexOf(Sep);
    QString First = P < 0 ? Text : Text.left(P);
    Text = P < 0 ? QString() : Text.mid(P + 1);
    if (!RemoveQuotePair(First, u'"'))
        RemoveQuotePair(First, u'\'');
    Token = First;
}

// --- searching and replacing -------------------------------------------------

int PosFrom(const QString& SubStr, const QString& S, int Start)
{
    // Converts to a 0-based index: Start 3 in "abcb" searches from index 2, finds "b" at index 3
    // and returns 4.
    const qsizetype From = Start < 1 ? 0 : Start - 1;
    if (SubStr.isEmpty() || From >= S.size())
        return 0;
    return int(S.indexOf(SubStr, From) + 1);
}

int LastPos(const QString& SubStr, const QString& S)
{
    if (SubStr.isEmpty())
        return 0;
    return int(S.lastIndexOf(SubStr) + 1);
}

QString ReplaceAllNoCase(const QString& Text, const QString& Find, const QString& Replace)
{
    // An empty Find would match without moving From forward, and the loop would never end.
    if (Find.isEmpty())
        return Text;
    // Searching the original text behind each match is the same as going on
    // behind the inserted text, and keeps long texts linear.
    QString Result;
    qsizetype From = 0;
    for (qsizetype P; (P = Text.indexOf(Find, From, Qt::CaseInsensitive)) >= 0; From = P + Find.size())
        Result.append(QStringView(Text).mid(From, P - From)).append(Replace);
    return Result.append(QStringView(Text).mid(From));
}

QString StripTags(const QString& Text)
{
    QString Result;
    qsizetype From = 0;
    for (;;) {
        const qsizetype Open = Text.indexOf(u'<', From);
        const qsizetype Close = Open < 0 ? -1 : Text.indexOf(u'>', Open + 1);
        // Without a ">" behind this "<" no later tag can be closed either, so the rest, including
        // the "<", is kept as text.
        if (Close < 0)
            break;
        Result.append(QStringView(Text).mid(From, Open - From));
        From = Close + 1;
    }
    return Result.append(QStringView(Text).mid(From));
}

// --- wildcards ----------------------------------------------------------------

bool MatchWildcardText(const QString& Text, const QString& Mask)
{
    // Greedy scan that, on a mismatch, lets the last "*" swallow one more
    // character. Going back to an earlier "*" can never help, so this is
    // O(len(Text) * len(Mask)) at worst.
    qsizetype T = 0, M = 0;
    // StarM is the mask index of the last "*", StarT the text index where its run currently ends.
    // For "aab" against "*ab", "b" fails at index 1, StarT moves from 0 to 1, and the second try
    // matches.
    qsizetype StarM = -1, StarT = 0;
    while (T < Text.size()) {
        // Tested before the literal comparison, otherwise a "*" in Text would use up the mask's
        // "*" as an ordinary character.
        if (M < Mask.size() && Mask[M] == u'*') {
            StarM = M++;
            StarT = T;
        } else if (M < Mask.size() && (Mask[M] == u'?' || Mask[M].toUpper() == Text[T].toUpper())) {
            ++M;
            ++T;
        } else if (StarM >= 0) {
            M = StarM + 1;
            T = ++StarT;
        } else {
            return false;
        }
    }
    // Stars left over may match nothing, so an empty text matches "*".
    while (M < Mask.size() && Mask[M] == u'*')
        ++M;
    return M == Mask.size();
}

// --- hex text -----------------------------------------------------------------

namespace {

// Hex texts of characters above code 255 are the hex digits of their UTF-8
// bytes behind this marker; the older form (two digits per character) has
// hex digits only, so the two can never be mistaken for each other.
constexpr QLatin1String Utf8HexMarker("UTF8:");

QString PairsToHex(const QByteArray& Bytes)
{
    return QString::fromLatin1(Bytes.toHex().toUpper());
}

// Each pair of hex digits as one code; a pair that is not hex gives 0.
template <class Put>
void HexPairs(QStringView Text, Put Add)
{
    // An odd digit at the end is dropped: "414" yields only code 65.
    for (qsizetype I = 0; I + 1 < Text.size(); I += 2) {
        const int High = HexDigit(Text[I]);
        const int Low = HexDigit(Text[I + 1]);
        Add((High < 0 || Low < 0) ? 0 : High * 16 + Low);
    }
}

} // namespace

QString TextToHex(const QString& Text)
{
    // One character above 255 switches the whole text to the marked form: "Aä" gives "41E4", while
    // "A€" gives "UTF8:41E282AC".
    const bool Latin1 = std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= 0xFF; });
    if (!Latin1)
        return Utf8HexMarker + PairsToHex(Text.toUtf8());
    QString Result;
    Result.reserve(Text.size() * 2);
    for (QChar C : Text)
        Result += HexCode(C);
    return Result;
}

QString HexToText(const QString& Text)
{
    if (Text.startsWith(Utf8HexMarker)) {
        QByteArray Bytes;
        Bytes.reserve(Text.size() / 2);
        // Bytes are collected first and decoded together, because one character may span several
        // pairs.
        HexPairs(QStringView(Text).mid(Utf8HexMarker.size()), [&Bytes](int B) { Bytes += char(B); });
        return QString::fromUtf8(Bytes);
    }
    QString Result;
    Result.reserve(Text.size() / 2);
    HexPairs(Text, [&Result](int C) { Result += QChar(char16_t(C)); });
    return Result;
}

// --- lines, wrapping and encoding --------------------------------------------

int CountLines(const QString& Text, QChar Separator)
{
    return Text.isEmpty() ? 0 : int(Text.count(Separator) + 1);
}

void TakeLine(QString& Text, int Count, int Indent, QString& Line)
{
    QString Taken;
    const qsizetype Cr = Text.indexOf(u'\r');
    if (Text.size() <= Count && Cr < 0) {
        Taken = Text;
        Text.clear();
    } else if (Cr >= 0 && Cr + 1 < Count) {
        Taken = Text.left(Cr);
        qsizetype Next = Cr + 1;
        if (Next < Text.size() && Text[Next] == u'\n')
            ++Next;
        Text = Text.mid(Next);
    } else {
        // A blank at or before position Count, but not the first character.
        qsizetype Blank = qMin<qsizetype>(Count, Text.size()) - 1;
        // Stops at index 0 so that a leading blank never yields an empty line. For "hello world"
        // and Count 8 the search runs from index 7 to 5, leaving "world" in Text.
        while (Blank > 0 && Text[Blank] != u' ')
            --Blank;
        if (Blank > 0) {
            Taken = Text.left(Blank);
            Text = Text.mid(Blank + 1);
        } else {
            // At least one character, or a Count below 2 would never get
            // through the text.
            const qsizetype N = qMax(Count - 1, 1);
            Taken = Text.left(N);
            Text = Text.mid(N);
        }
    }
    Line = QString(qMax(Indent, 0), u' ') + Taken;
}

QString WrapText(const QString& Text, int Width, int Indent, bool IndentAll, const QString& LinePrefix)
{
    QStringList Lines;
    QString Rest = Text;
    QString Line;
    while (!Rest.isEmpty()) {
        const bool Indented = IndentAll || !Lines.isEmpty();
        // The indent is taken off the width, but LinePrefix is not, so a line can be longer than
        // Width by the prefix. "one two three" with Width 8 and Indent 2 becomes "one two" and "
        // three".
        TakeLine(Rest, Indented ? Width - Indent : Width, Indented ? Indent : 0, Line);
        Lines += LinePrefix + Line;
    }
    return Lines.join(QStringLiteral("\r\n"));
}

QString URLEncode(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size());
    // Works on 16-bit codes, not UTF-8 bytes: a blank becomes "%20" and "ä" becomes "%E4".
    for (QChar C : Text)
        if (IsUrlChar(C))
            Result += C;
        else
            Result += u'%' + HexCode(C);
    return Result;
}

} // namespace kl
