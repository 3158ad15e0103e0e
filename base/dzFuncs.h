#pragma once
// General routines, grouped by topic. Positions are 1-based, 0 means "not
// found"; a character is one 16-bit code. Text routines without a general
// twin live in base/dzString.h.

#include <QChar>
#include <QString>

namespace kl {

// === Text: filling up and trimming ============================================

// PadStr put in front once per missing character; the text is never cut.
QString PadLeftText(const QString& Text, int Width, const QString& PadStr);
// Trailing blanks, "/" and "\" removed, then one "\" appended.
QString AppendBackslash(const QString& Text);
// Trailing blanks, "/" and "\" removed.
QString RemoveTrailingSeparators(const QString& Text);
// Trailing blanks and Ch removed.
QString TrimTrailingChar(const QString& Text, QChar Ch);
// Every "&" doubled and every "|" turned into "&&" (menu captions).
QString DoubleAmpersands(const QString& Text);

// === Text: tokens and fields ===================================================
// A token or field ends at the separator, code 0, line feed or carriage return.

// The Index-th token (an Index of 1 or less gives the first), blanks trimmed,
// then one enclosing pair of "'" or double quotes removed; empty past the last.
QString ExtractToken(int Index, const QString& Text, QChar Sep);
// 0 for an empty text, else 1 plus the number of token ends.
int TokenCount(const QString& Text, QChar Sep);
// The Index-th field of a delimited line. A field that begins with Quote runs
// to the next Quote, over separators and line ends; one enclosing pair of
// Quote is removed, doubled quotes inside stay. When the character before the
// closing quote is a separator or line end, the field ends there, before it.
QString ExtractField(int Index, const QString& Text, QChar Sep, QChar Quote);
// ExtractField with the first character of Sep and the double quote: CSV
// lines and texts of the form name=value.
QString GetCSVField(const QString& Text, int Index, const QString& Sep);

// === Text: searching and replacing =============================================

// Every occurrence of Find, case ignored, replaced by Replace from left to
// right; the search goes on behind the inserted text. An empty Find changes nothing.
QString ReplaceTextAll(const QString& Text, const QString& Find, const QString& Replace);

// === Text: wildcards =============================================================

// "*" matches any run of characters, "?" exactly one; case is ignored. A mask,
// or the rest of one, that is "*" or "*.*" matches everything.
bool MatchWildcard(const QString& Text, const QString& Mask);
// FileName matches one of the ";"-separated masks (double quotes protect a
// ";", each mask trimmed) by MatchWildcard.
bool MatchesMaskList(const QString& FileName, const QString& Masks);

// === Text: hex ===================================================================

// Each character as two upper-case hex digits; a text with a character
// above code 255 as "UTF8:" and the hex digits of its UTF-8 bytes.
QString StringToHex(const QString& Text);
// The inverse. In the older form each pair of hex digits becomes one
// character; a pair that is not hex gives code 0 (a byte 0 in the UTF-8 form).
QString HexToString(const QString& Text);

// === File names and paths ======================================================

// Path with "\" for "/", shortened to MaxLen by "...\" in front of the file
// name when it is longer; the file name is kept whole.
QString AbbreviatePath(const QString& Path, int MaxLen);
// When Text begins with Prefix (case ignored): NewPrefix ending in "\" and at
// most 255 characters of the rest; an empty NewPrefix gives the rest alone.
// Otherwise Text.
QString ReplacePathPrefix(const QString& Text, const QString& Prefix, const QString& NewPrefix);
// Position of the first character not allowed in file names (the kinds looked
// for in the order : / * \ ? " < > |); 1 for a name that begins with "."; 0
// for a valid name.
int InvalidFileNameCharPos(const QString& Name);
// Every character not allowed in file names turned into "_", then "__" into
// "_" twice over. With HasPath only the part after the last "/" or "\" is
// cleaned.
QString MakeValidFileName(const QString& Name, bool HasPath);

} // namespace kl
