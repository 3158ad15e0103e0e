#include "base/dzFuncs.h"

#include "base/dzString.h"

namespace kl {

namespace {

// Leading and trailing blanks and control characters removed.
QString TrimControls(const QString& Text)
{
    qsizetype Begin = 0, End = Text.size();
    while (Begin < End && Text[Begin].unicode() <= u' ')
        ++Begin;
    while (End > Begin && Text[End - 1].unicode() <= u' ')
        --End;
    return Text.mid(Begin, End - Begin);
}

bool IsInvalidFileNameChar(QChar C)
{
    return QStringView(u"\"*/:<>?\\|").contains(C);
}

} // namespace

// === Text: filling up and trimming ============================================

QString PadLeftText(const QString& Text, int Width, const QString& PadStr)
{
    return Text.size() >= Width ? Text : PadText(Text, Width, PadStr, false);
}

QString AppendBackslash(const QString& Text)
{
    return AddBackslash(Text);
}

QString RemoveTrailingSeparators(const QString& Text)
{
    return CutTrailingSeparators(Text);
}

QString TrimTrailingChar(const QString& Text, QChar Ch)
{
    qsizetype End = Text.size();
    while (End > 0 && (Text[End - 1] == u' ' || Text[End - 1] == Ch))
        --End;
    return Text.left(End);
}

QString DoubleAmpersands(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size() + 8);
    for (QChar C : Text)
        if (C == u'&' || C == u'|')
            Result += QStringLiteral("&&");
        else
            Result += C;
    return Result;
}

// === Text: tokens and fields ===================================================

QString ExtractToken(int Index, const QString& Text, QChar Sep)
{
    return TokenAt(Text, Index, Sep);
}

int TokenCount(const QString& Text, QChar Sep)
{
    return CountTokens(Text, Sep);
}

QString ExtractField(int Index, const QString& Text, QChar Sep, QChar Quote)
{
    const auto IsEnd = [Sep](QChar C) {
        return C == Sep || C.unicode() == 0 || C == u'\r' || C == u'\n';
    };
    // Index of the closing quote of the field at Start, -1 when the field is
    // not quoted or its quote is never closed.
    const auto ClosingQuote = [&](qsizetype Start) -> qsizetype {
        return Start < Text.size() && Text[Start] == Quote ? Text.indexOf(Quote, Start + 1) : -1;
    };
    // Index of the character that ends the field at Start, or the text's length.
    const auto FieldEnd = [&](qsizetype Start) -> qsizetype {
        qsizetype I = Start;
        if (I < Text.size() && Text[I] == Quote) {
            const qsizetype Close = ClosingQuote(Start);
            if (Close < 0)
                return Text.size();
            I = Close + 1;
        }
        while (I < Text.size() && !IsEnd(Text[I]))
            ++I;
        return I;
    };

    qsizetype Start = 0;
    for (int I = 1; I < Index; ++I) {
        const qsizetype End = FieldEnd(Start);
        if (End >= Text.size())
            return {};
        Start = End + 1;
    }
    // A separator or line end right before the closing quote ends the field
    // there, and the opening quote stays.
    const qsizetype Close = ClosingQuote(Start);
    if (Close > Start + 1 && IsEnd(Text[Close - 1]))
        return Text.mid(Start, Close - 1 - Start);

    QString Field = Text.mid(Start, FieldEnd(Start) - Start);
    if (Field.size() >= 2 && Field.front() == Quote && Field.back() == Quote)
        Field = Field.mid(1, Field.size() - 2);
    return Field;
}

QString GetCSVField(const QString& Text, int Index, const QString& Sep)
{
    // Without a separator only line ends split (code 0 is one already).
    return ExtractField(Index, Text, Sep.isEmpty() ? QChar(0) : Sep.front(), u'"');
}

// === Text: searching and replacing =============================================

QString ReplaceTextAll(const QString& Text, const QString& Find, const QString& Replace)
{
    return ReplaceAllNoCase(Text, Find, Replace);
}

// === Text: wildcards =============================================================

bool MatchWildcard(const QString& Text, const QString& Mask)
{
    // Only a tail of the mask can ever be its rest, so a rest of "*.*" can
    // only be the mask's last three characters; as "*" it matches everything.
    if (Mask.endsWith(QStringLiteral("*.*")))
        return MatchWildcardText(Text, Mask.chopped(2));
    return MatchWildcardText(Text, Mask);
}

bool MatchesMaskList(const QString& FileName, const QString& Masks)
{
    // The name is not upper-cased first: the match ignores case anyway, and a
    // full upper-casing can change the length ("ß" -> "SS"), which "?" would see.
    const QString Name = TrimControls(FileName);
    const int Count = TokenCount(Masks, u';');
    for (int I = 1; I <= Count; ++I) {
        const QString Mask = TrimControls(ExtractField(I, Masks, u';', u'"'));
        if (!Mask.isEmpty() && MatchWildcard(Name, Mask))
            return true;
    }
    return false;
}

// === Text: hex ===================================================================

QString StringToHex(const QString& Text)
{
    return TextToHex(Text);
}

QString HexToString(const QString& Text)
{
    return HexToText(Text);
}

// === File names and paths ======================================================

QString AbbreviatePath(const QString& Path, int MaxLen)
{
    QString Result = Path;
    Result.replace(u'/', u'\\');
    if (Result.size() <= MaxLen)
        return Result;
    const qsizetype NameStart = Result.lastIndexOf(u'\\') + 1;
    const QString Name = Result.mid(NameStart);
    const qsizetype Keep = qMax<qsizetype>(MaxLen - Name.size() - 4, 0);
    return Result.left(qMin(Keep, NameStart)) + QStringLiteral("...\\") + Name;
}

QString ReplacePathPrefix(const QString& Text, const QString& Prefix, const QString& NewPrefix)
{
    if (!Text.startsWith(Prefix, Qt::CaseInsensitive))
        return Text;
    const QString Rest = Text.mid(Prefix.size(), 255);
    return NewPrefix.isEmpty() ? Rest : EnsureTrailingChar(NewPrefix, u'\\') + Rest;
}

int InvalidFileNameCharPos(const QString& Name)
{
    for (QChar C : QStringView(u":/*\\?\"<>|")) {
        const qsizetype P = Name.indexOf(C);
        if (P >= 0)
            return int(P + 1);
    }
    return Name.startsWith(u'.') ? 1 : 0;
}

QString MakeValidFileName(const QString& Name, bool HasPath)
{
    qsizetype NameStart = 0;
    if (HasPath)
        NameStart = qMax(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\')) + 1;
    // The folder part ends with its separator already.
    QString FileName = Name.mid(NameStart);
    for (QChar& C : FileName)
        if (IsInvalidFileNameChar(C))
            C = u'_';
    const QString Twice = QStringLiteral("__"), Once = QStringLiteral("_");
    return Name.left(NameStart) + ReplaceTextAll(ReplaceTextAll(FileName, Twice, Once), Twice, Once);
}

} // namespace kl
