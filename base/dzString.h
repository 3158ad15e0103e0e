#pragma once
// Text routines of the maker's string unit. Positions are 1-based, 0 means
// "not found"; a character is one 16-bit code.
//
// Several of these have a twin of the same behaviour in base/dzFuncs.h
// (AddBackslash/AppendBackslash, CountTokens/TokenCount, ...); the twins
// there call the ones here.

#include <QChar>
#include <QString>

namespace kl {

// --- filling up and trimming -----------------------------------------------

// Text cut to its first Width characters, then PadStr added at the right
// (AtRight) or at the left once per missing character.
QString PadText(const QString& Text, int Width, const QString& PadStr, bool AtRight);
// Leading and trailing blanks (code 32 only) removed.
QString TrimBlanks(const QString& Text);
// Trailing blanks, "/" and "\" removed, then one "\" appended.
QString AddBackslash(const QString& Text);
// Trailing blanks, "/" and "\" removed.
QString CutTrailingSeparators(const QString& Text);
// Trailing carriage returns, line feeds and blanks removed.
QString TrimTrailingBreaks(const QString& Text);
// Trailing Ch removed (blanks stay).
QString CutTrailingChar(const QString& Text, QChar Ch);
// Text cut to at most Size characters, never between the two halves of a
// surrogate pair; Size 0 or less leaves it whole.
QString CutToSize(const QString& Text, int Size);
// Ch appended unless the text already ends with it.
QString EnsureTrailingChar(const QString& Text, QChar Ch);
// The text up to the first carriage return or line feed.
QString FirstLine(const QString& Text);
// Text without every character that occurs in Chars.
QString RemoveChars(const QString& Chars, const QString& Text);
// The first character and every one after a blank in upper case, the rest in lower case.
QString CapitalizeWords(const QString& Text);

// --- tokens -------------------------------------------------------------------
// A token ends at Sep, code 0, line feed or carriage return.

// The Index-th token (an Index of 1 or less gives the first), blanks trimmed,
// then one enclosing pair of "'" or double quotes removed; empty past the last.
QString TokenAt(const QString& Text, int Index, QChar Sep);
// 0 for an empty text, else 1 plus the number of token ends.
int CountTokens(const QString& Text, QChar Sep);
// Token becomes the part before the first Sep, Text the part after it; without
// Sep Token is the whole text and Text becomes empty. An enclosing pair of
// double quotes (else of "'") is removed from Token.
void CutFirstToken(QString& Text, QChar Sep, QString& Token);

// --- searching and replacing -------------------------------------------------

// First occurrence of SubStr in S at or after Start (0 counts as 1).
int PosFrom(const QString& SubStr, const QString& S, int Start);
// Last occurrence of SubStr in S.
int LastPos(const QString& SubStr, const QString& S);
// Every occurrence of Find, case ignored, replaced by Replace from left to
// right; the search goes on behind the inserted text. An empty Find changes nothing.
QString ReplaceAllNoCase(const QString& Text, const QString& Find, const QString& Replace);
// Every run from "<" to the first ">" after it removed.
QString StripTags(const QString& Text);

// --- wildcards ----------------------------------------------------------------

// "*" matches any run of characters, "?" exactly one; case is ignored.
// Time at worst proportional to the product of the lengths.
bool MatchWildcardText(const QString& Text, const QString& Mask);

// --- hex text -----------------------------------------------------------------

// Each character as two upper-case hex digits; a text with a character
// above code 255 as "UTF8:" and the hex digits of its UTF-8 bytes.
QString TextToHex(const QString& Text);
// The inverse. In the older form each pair of hex digits becomes one
// character; a pair that is not hex gives code 0 (a byte 0 in the UTF-8 form).
QString HexToText(const QString& Text);

// --- lines, wrapping and encoding --------------------------------------------

// 0 for an empty text, else 1 plus the number of Separator characters.
int CountLines(const QString& Text, QChar Separator);
// Takes the first line off Text into Line: the whole text when it is not
// longer than Count and has no carriage return; else the text before a
// carriage return that lies before position Count (a line feed after it goes
// too); else the text before the last blank at or before position Count; else
// the first Count - 1 characters, at least one. Line gets Indent blanks in front.
void TakeLine(QString& Text, int Count, int Indent, QString& Line);
// Text broken into lines of Width characters (Width - Indent with Indent blanks
// for the lines after the first, or for all with IndentAll), each preceded by
// LinePrefix, joined by carriage return and line feed.
QString WrapText(const QString& Text, int Width, int Indent, bool IndentAll, const QString& LinePrefix);
// Every character outside A-Z, a-z, 0-9, "-", ".", "_", "~" as "%" and its
// 16-bit code in upper-case hex, at least two digits.
QString URLEncode(const QString& Text);

} // namespace kl
