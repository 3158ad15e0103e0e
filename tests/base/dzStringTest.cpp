// Text and token routines of dzString and dzFuncs.
#include "base/dzFuncs.h"
#include "base/dzString.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <ostream>

using namespace kl;

namespace {

// One row of a table: what a call gave and what it must give.
struct TextCase {
    const char* Label;
    QString Got;
    QString Want;
};

// Both overloads take a braced list of rows, and the type in the Got and Want columns selects
// QString or int. EXPECT_EQ is not fatal, so a failing row does not keep the later ones from being
// checked.
void ExpectAll(std::initializer_list<TextCase> Cases)
{
    for (const TextCase& C : Cases) {
        // All rows share the one EXPECT_EQ below, so its line number cannot tell them apart. The
        // trace adds the row's label to the failure message.
        SCOPED_TRACE(C.Label);
        EXPECT_EQ(C.Got, C.Want);
    }
}

struct IntCase {
    const char* Label;
    int Got;
    int Want;
};

void ExpectAll(std::initializer_list<IntCase> Cases)
{
    for (const IntCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        EXPECT_EQ(C.Got, C.Want);
    }
}

} // namespace

TEST(TextPadding, CutsAndFills)
{
    // The last argument of PadText is true for filling at the right. Text longer than the width is
    // cut from its end whichever side is chosen. PadStr is added whole for each missing character,
    // so the width is no upper limit with a longer PadStr: "a" at width 3 lacks two characters and
    // becomes "axyxy", five long. PadLeftText differs in leaving long text whole.
    ExpectAll({
        {"PadText cuts first", PadText("abcdef", 3, "0", true), "abc"},
        {"PadText cuts, never pads, at the left", PadText("abcdef", 3, "0", false), "abc"},
        {"PadText left", PadText("ab", 5, "0", false), "000ab"},
        {"PadText right", PadText("ab", 4, "x", true), "abxx"},
        {"PadText once per missing character", PadText("a", 3, "xy", true), "axyxy"},
        {"PadText width 0", PadText("abc", 0, "0", true), ""},
        {"PadText negative width", PadText("abc", -1, "0", true), ""},
        {"PadLeftText never cuts", PadLeftText("abcdef", 3, "0"), "abcdef"},
        {"PadLeftText fills", PadLeftText("7", 3, "0"), "007"},
        {"PadLeftText empty PadStr", PadLeftText("7", 3, ""), "7"},
    });
}

TEST(TextTrimming, TrailingAndEnclosingCharacters)
{
    // The pairs differ in what they strip. TrimTrailingChar removes blanks and Ch in any mixture,
    // so "a;; ; " becomes "a", while CutTrailingChar stops at the first other character and leaves
    // "a;; " untouched. A tab stops TrimBlanks in the same way. RemoveChars takes the set of
    // characters first and the text second. DoubleAmpersands turns a bar into "&&" as well.
    ExpectAll({
        {"TrimBlanks only code 32", TrimBlanks("  a b \t "), "a b \t"},
        {"TrimBlanks all blank", TrimBlanks("   "), ""},
        {"AppendBackslash", AppendBackslash("C:\\x / \\"), "C:\\x\\"},
        {"AddBackslash empty", AddBackslash(""), "\\"},
        {"AddBackslash slash folder", AddBackslash("/home/u/"), "/home/u\\"},
        {"RemoveTrailingSeparators", RemoveTrailingSeparators("/a/b// "), "/a/b"},
        {"CutTrailingSeparators keeps inner", CutTrailingSeparators("a\\b"), "a\\b"},
        {"TrimTrailingBreaks", TrimTrailingBreaks("a\r\n \r\n"), "a"},
        {"TrimTrailingBreaks keeps leading", TrimTrailingBreaks("\r\na"), "\r\na"},
        {"TrimTrailingChar blanks and Ch mixed", TrimTrailingChar("a;; ; ", u';'), "a"},
        {"CutTrailingChar only Ch", CutTrailingChar("a;;", u';'), "a"},
        {"CutTrailingChar stops at a blank", CutTrailingChar("a;; ", u';'), "a;; "},
        {"EnsureTrailingChar empty", EnsureTrailingChar("", u';'), ";"},
        {"EnsureTrailingChar present", EnsureTrailingChar("a;", u';'), "a;"},
        {"EnsureTrailingChar missing", EnsureTrailingChar("a", u';'), "a;"},
        {"FirstLine LF", FirstLine("ab\ncd\r"), "ab"},
        {"FirstLine CR", FirstLine("ab\rcd"), "ab"},
        {"FirstLine single line", FirstLine("ab"), "ab"},
        {"RemoveChars", RemoveChars("ab", "abcabd"), "cd"},
        {"CapitalizeWords", CapitalizeWords("hELLO wORLD  x-y äb"), "Hello World  X-y Äb"},
        {"DoubleAmpersands", DoubleAmpersands("a&b|c"), "a&&b&&c"},
    });
}

TEST(TextTokens, ExtractAndCount)
{
    // ExtractToken takes the index first, TokenAt the text first; both count from 1. Besides the
    // separator, CR, LF and code 0 each end a token, so "a\r\nb" holds "a", an empty token and
    // "b". The text is split before quotes are looked at: "\"a;b\";c" has "\"a" as its first
    // token. Afterwards blanks are trimmed and one matching pair of quotes is removed.
    ExpectAll({
        {"trimmed and unquoted", ExtractToken(2, "a; 'b c' ;d", u';'), "b c"},
        {"TokenAt text first", TokenAt("a; 'b c' ;d", 2, u';'), "b c"},
        {"index 0 is the first", ExtractToken(0, " a ;b", u';'), "a"},
        {"past the last", ExtractToken(4, "a;b;c", u';'), ""},
        {"double quotes removed", TokenAt("a;\"x\";c", 2, u';'), "x"},
        {"mixed quotes stay", TokenAt("a;'x\";c", 2, u';'), "'x\""},
        {"a single quote stays", TokenAt("'", 1, u';'), "'"},
        {"quotes do not protect", TokenAt("\"a;b\";c", 1, u';'), "\"a"},
        {"CR and LF end tokens", TokenAt("a\r\nb", 3, u';'), "b"},
        {"code 0 ends a token", TokenAt(QString::fromUtf16(u"a\0b", 3), 2, u';'), "b"},
        {"tabs are no blanks", TokenAt("\ta ", 1, u';'), "\ta"},
    });
    // The count is the number of token ends plus one, with empty text as the exception that gives
    // 0. For x,"y,z",w three commas give 4, because a comma inside quotes counts like the others.
    ExpectAll({
        {"empty", CountTokens("", u','), 0},
        {"one", TokenCount("a", u','), 1},
        {"empty field", TokenCount("a,,c", u','), 3},
        {"line ends count", CountTokens("a\r\nb", u','), 3},
        {"quotes not looked at", TokenCount("x,\"y,z\",w", u','), 4},
    });
}

TEST(TextTokens, CutFirstToken)
{
    struct Case {
        const char* Text;
        const char* Token;
        const char* Rest;
    };
    // The token and the separator behind it are removed from Text itself, so repeated calls walk
    // through a list. Without a separator the whole text is the token and Text ends up empty.
    // Quotes of two different kinds are no pair and stay.
    for (const Case& C : {
             Case{"\"a b\";rest;x", "a b", "rest;x"},
             Case{"abc", "abc", ""},
             Case{"'q';", "q", ""},
             Case{";x", "", "x"},
             Case{"\"a'", "\"a'", ""},
         }) {
        SCOPED_TRACE(C.Text);
        QString Text = C.Text;
        // A leftover value makes the row ";x" meaningful: its token is empty, so CutFirstToken has
        // to overwrite "old" rather than leave the argument alone.
        QString Token = "old";
        CutFirstToken(Text, u';', Token);
        EXPECT_EQ(Token, C.Token);
        EXPECT_EQ(Text, C.Rest);
    }
}

TEST(TextFields, DelimitedLines)
{
    // Unlike the token routines, these let quotes protect separators and line ends. Quotes are
    // dropped only if the closing one ends the field: "x"y keeps both. Doubled quotes inside are
    // not reduced to one. Only the first character of Sep counts, so "a;b" is split by ";,". With
    // "=" as separator, key=va=lue gives just "va" as field 2, and a value holding the separator
    // has to be quoted.
    ExpectAll({
        {"quoted separator", GetCSVField("x,\"y,z\",w", 2, ","), "y,z"},
        {"after a quoted field", GetCSVField("x,\"y,z\",w", 3, ","), "w"},
        {"past the last", GetCSVField("x,\"y,z\",w", 4, ","), ""},
        {"empty field", GetCSVField("a,,c", 2, ","), ""},
        {"after an empty field", GetCSVField("a,,c", 3, ","), "c"},
        {"separator before the closing quote", GetCSVField("\"a,\",b", 1, ","), "\"a"},
        {"the next field is still found", GetCSVField("\"a,\",b", 2, ","), "b"},
        {"doubled quotes stay", GetCSVField("\"a\"\"b\",c", 1, ","), "a\"\"b"},
        {"line end inside quotes", GetCSVField("\"multi\nline\",next", 1, ","), "multi\nline"},
        {"line end before closing quote", GetCSVField("\"multi\n\",next", 1, ","), "\"multi"},
        {"line ends split outside quotes", GetCSVField("a\r\nb", 3, ","), "b"},
        {"unclosed quote runs to the end", GetCSVField("\"open,no close", 1, ","), "\"open,no close"},
        {"nothing after an unclosed quote", GetCSVField("\"open,no close", 2, ","), ""},
        {"text after the closing quote", GetCSVField("\"x\"y,z", 1, ","), "\"x\"y"},
        {"empty quoted field", GetCSVField("\"\",z", 1, ","), ""},
        {"name=value", GetCSVField("key=va=lue", 2, "="), "va"},
        {"quoted value", GetCSVField("k=\"a=b\"", 2, "="), "a=b"},
        {"first character of Sep", GetCSVField("a;b", 2, ";,"), "b"},
        {"no separator", GetCSVField("a,b", 1, ""), "a,b"},
        {"trailing separator", GetCSVField("a,", 2, ","), ""},
        {"other quote character", ExtractField(2, "a;'b;c';d", u';', u'\''), "b;c"},
        {"index 0 is the first", ExtractField(0, "a;b", u';', u'"'), "a"},
    });
}

TEST(TextSearch, PositionsAndReplacing)
{
    // Positions are counted from 1, so the only "b" stands at 300 and the last "a" at 299. Both
    // exceed 255, which a result kept in eight bits could not hold.
    const QString Long = QString(299, u'a') + u'b';
    // Results are positions in the whole text, not relative to Start: searching "banana" for "a"
    // from 3 gives 4. 0 means not found, and an empty SubStr is never found. A Start of 0 is taken
    // as 1.
    ExpectAll({
        {"PosFrom", PosFrom("a", "banana", 3), 4},
        {"PosFrom at Start", PosFrom("a", "banana", 4), 4},
        {"PosFrom 0 is 1", PosFrom("b", "banana", 0), 1},
        {"PosFrom beyond", PosFrom("a", "banana", 7), 0},
        {"PosFrom no tail match", PosFrom("na", "banana", 6), 0},
        {"PosFrom none", PosFrom("x", "banana", 1), 0},
        {"PosFrom empty SubStr", PosFrom("", "banana", 1), 0},
        {"LastPos", LastPos("na", "banana"), 5},
        {"LastPos none", LastPos("x", "banana"), 0},
        {"LastPos beyond 255", LastPos("b", Long), 300},
        {"LastPos in a long text", LastPos("a", Long), 299},
    });
    // Both replacing routines ignore case, umlauts included. The search goes on behind the
    // inserted text, so "aaa" with "a" replaced by "aa" ends at six letters; searching the
    // insertion again would never finish. StripTags removes only what lies between a "<" and a
    // later ">", and a lone bracket of either kind stays.
    ExpectAll({
        {"apostrophes doubled", ReplaceTextAll("O'Brien's", "'", "''"), "O''Brien''s"},
        {"replacement holds Find", ReplaceAllNoCase("say \"hi\"", "\"", "/\""), "say /\"hi/\""},
        {"case ignored", ReplaceTextAll("abc Abc", "ABC", "x"), "x x"},
        {"inserted text not searched", ReplaceTextAll("aaa", "a", "aa"), "aaaaaa"},
        {"empty Find", ReplaceTextAll("abc", "", "x"), "abc"},
        {"umlaut case", ReplaceAllNoCase("Äpfel und äpfel", "ÄPFEL", "Birnen"), "Birnen und Birnen"},
        {"StripTags", StripTags("<b>bold</b> text"), "bold text"},
        {"StripTags lone <", StripTags("a < b"), "a < b"},
        {"StripTags unclosed rest stays", StripTags("x<y>z<w"), "xz<w"},
        {"StripTags lone >", StripTags("a > b <c>"), "a > b "},
    });
}

TEST(TextWildcards, BothMatchers)
{
    struct Case {
        const char* Text;
        const char* Mask;
        bool Wildcard;      // MatchWildcard
        bool WildcardText;  // MatchWildcardText
    };
    // The matchers part only where a mask ends in "*.*". MatchWildcard lets that ending match text
    // without a dot, so "readme" fits "*.*"; MatchWildcardText wants a real dot. With "*.*.*" the
    // text "x.y" supplies the one dot that MatchWildcard still needs, but not the two that
    // MatchWildcardText asks for.
    for (const Case& C : {
             Case{"readme.txt", "*.TXT", true, true},
             Case{"READme.TxT", "readme.txt", true, true},
             Case{"readme", "*.*", true, false},
             Case{"", "*.*", true, false},
             Case{"ab", "a*.*", true, false},
             Case{"x.y", "*.*.*", true, false},
             Case{"a.b", "a*.*", true, true},
             Case{"readme", "*", true, true},
             Case{"", "*", true, true},
             Case{"", "", true, true},
             Case{"a", "", false, false},
             Case{"abc", "a?c", true, true},
             Case{"ac", "a?c", false, false},
             Case{"file.tar.gz", "*.gz", true, true},
             Case{"abcbd", "*b?", true, true},
             Case{"abc", "*b", false, false},
             Case{"abcd", "a**d*", true, true},
             Case{"ÄPFEL.txt", "äpfel.*", true, true},
         }) {
        SCOPED_TRACE(std::string(C.Text) + " ~ " + C.Mask);
        EXPECT_EQ(MatchWildcard(C.Text, C.Mask), C.Wildcard);
        EXPECT_EQ(MatchWildcardText(C.Text, C.Mask), C.WildcardText);
    }
}

TEST(TextWildcards, LongTextsAndManyStars)
{
    // No limit of 255 characters.
    const QString Text(400, u'x');
    // Every "?" takes exactly one character: 400 of them fit the 400 letters, and 401 do not.
    EXPECT_TRUE(MatchWildcard(Text, QString(400, u'?')));
    EXPECT_FALSE(MatchWildcardText(Text, QString(401, u'?')));
    EXPECT_TRUE(MatchWildcardText(Text + "end", "*" + QString(300, u'x') + "*end"));

    // A backtracking matcher takes exponential time here.
    const QString Many(5000, u'a');
    QString Mask;
    // Forty stars, each followed by an "a", can be spread over 5000 letters in a vast number of
    // ways. Since the text holds no "b", the two masks that need one cannot match, and a matcher
    // that retries every spread would have to go through all of them before saying so.
    for (int I = 0; I < 40; ++I)
        Mask += "*a";
    QElapsedTimer Timer;
    Timer.start();
    EXPECT_FALSE(MatchWildcardText(Many, Mask + "b"));
    EXPECT_FALSE(MatchWildcard(Many, Mask + "?b*.*"));
    EXPECT_TRUE(MatchWildcard(Many, Mask + "*.*"));
    // The limit is in milliseconds and covers all three calls together. It is generous so that a
    // slow machine passes, while exponential growth still exceeds it.
    EXPECT_LT(Timer.elapsed(), 5000);
}

TEST(TextWildcards, MaskLists)
{
    // The name and every mask are trimmed before comparing, and quotes let a mask contain the list
    // separator. An empty entry matches nothing here, not even an empty name, although both
    // matchers accept an empty text for an empty mask.
    EXPECT_TRUE(MatchesMaskList("report.pdf", "*.doc;*.pdf"));
    EXPECT_TRUE(MatchesMaskList(" Report.PDF ", "*.doc; *.pdf "));
    EXPECT_TRUE(MatchesMaskList("a;b.txt", "*.doc;\"a;b.*\""));
    EXPECT_TRUE(MatchesMaskList("straße.txt", "stra?e.txt"));
    EXPECT_TRUE(MatchesMaskList("", "*"));
    EXPECT_FALSE(MatchesMaskList("report.pdf", "*.doc;*.txt"));
    EXPECT_FALSE(MatchesMaskList("", "*.doc;;"));
    EXPECT_FALSE(MatchesMaskList("report.pdf", ""));
}

TEST(TextHex, BothWays)
{
    // Text with codes up to 255 becomes two digits per character. A single higher code switches
    // the whole text to the marker "UTF8:" followed by its UTF-8 bytes. Text that itself starts
    // with the marker still survives, because its hex form starts with "55", the code of "U".
    // Reading never fails: a pair with a bad digit gives code 0, and a single digit left at the
    // end is dropped.
    ExpectAll({
        {"two digits each", StringToHex("A\n"), "410A"},
        {"codes above 255 as UTF-8", TextToHex("ä€"), "UTF8:C3A4E282AC"},
        {"older form of codes above 255 reads as before", HexToText("E420AC"), QString::fromUtf16(u"\u00E4\u0020\u00AC")},
        {"round trip above 255", HexToString(StringToHex("Preis: 5 € – „gut“ 😀")), "Preis: 5 € – „gut“ 😀"},
        {"round trip of the marker itself", HexToText(TextToHex("UTF8:41")), "UTF8:41"},
        {"latin-1 text keeps the older form", TextToHex("ÿ\x01"), "FF01"},
        {"lower-case digits read", HexToString("410a"), "A\n"},
        {"bad pair gives code 0", HexToText("41ZZ42"), QString::fromUtf16(u"A\0B", 3)},
        {"half-bad pair gives code 0", HexToText("4G"), QString(1, QChar(0))},
        {"odd digit ignored", HexToText("414"), "A"},
        {"round trip", HexToString(StringToHex("Grüße, 100%")), "Grüße, 100%"},
    });
}

TEST(TextPaths, AbbreviateAndReplacePrefix)
{
    const QString Folder = "C:/" + QString(41, u'd') + "/";
    const QString Name = "summary2012.pdf";
    // Three characters of drive, 41 letters, one slash and a 15-character name make 60, which the
    // next expectation relies on.
    ASSERT_EQ((Folder + Name).size(), 60);
    const QString Short = AbbreviatePath(Folder + Name, 30);
    // The drive and the name are kept, and the folder is cut to what remains: 30 - 3 for the drive
    // - 4 for "...\\" - 15 for the name leaves 8 letters. A name that does not fit alone is still
    // given whole, so the result can exceed MaxLen.
    EXPECT_EQ(Short, "C:\\" + QString(8, u'd') + "...\\" + Name);
    EXPECT_EQ(Short.size(), 30);

    const QString Rest300 = QString(300, u'x');
    // Prefixes are compared without regard to case. In the last row the limit of 255 applies to
    // the part behind the prefix, so the result with "N\\" in front has 257 characters.
    ExpectAll({
        {"short path converted", AbbreviatePath("a/b.txt", 30), "a\\b.txt"},
        {"name longer than MaxLen", AbbreviatePath("C:\\dir\\averylongname.txt", 10), "...\\averylongname.txt"},
        {"prefix replaced", ReplacePathPrefix("C:\\Data\\sub\\f.txt", "c:\\data\\", "D:\\New"), "D:\\New\\sub\\f.txt"},
        {"backslash not doubled", ReplacePathPrefix("C:\\Data\\f", "C:\\Data\\", "D:\\"), "D:\\f"},
        {"other prefix", ReplacePathPrefix("E:\\x", "C:\\", "D:\\"), "E:\\x"},
        {"empty NewPrefix", ReplacePathPrefix("C:\\Data\\sub", "C:\\Data\\", ""), "sub"},
        {"rest cut to 255", ReplacePathPrefix("P\\" + Rest300, "P\\", "N"), "N\\" + Rest300.left(255)},
    });
}

TEST(TextPaths, FileNames)
{
    // The result is a position counted from 1, with 0 for a valid name. Invalid characters are
    // looked for one kind after another, so the result need not be the leftmost: in "a|b:c" the
    // colon at 4 is reported before the bar at 2. A leading dot is reported only if no invalid
    // character is found.
    ExpectAll({
        {"valid", InvalidFileNameCharPos("ok.txt"), 0},
        {"leading dot", InvalidFileNameCharPos(".hidden"), 1},
        {"< found", InvalidFileNameCharPos("a<b"), 2},
        {": looked for before |", InvalidFileNameCharPos("a|b:c"), 4},
        {"/ looked for before *", InvalidFileNameCharPos("ab*c/d"), 5},
        {"invalid wins over dot", InvalidFileNameCharPos(".a?"), 3},
    });
    // Each invalid character becomes "_", then "__" is replaced by "_" in two passes. Nine
    // underscores shrink to five and then to three, hence "___x". With HasPath only the part
    // behind the last separator is changed.
    ExpectAll({
        {"each becomes _", MakeValidFileName("a:b*c", false), "a_b_c"},
        {"__ becomes _", MakeValidFileName("a::b", false), "a_b"},
        {"twice over", MakeValidFileName("a::::b", false), "a_b"},
        {"all kinds, two passes only", MakeValidFileName("\"*/:<>?\\|x", false), "___x"},
        {"separators without HasPath", MakeValidFileName("/tmp/a", false), "_tmp_a"},
        {"HasPath keeps the folder", MakeValidFileName("dir/sub\\x:y?.txt", true), "dir/sub\\x_y_.txt"},
        {"HasPath without folder", MakeValidFileName("name:x", true), "name_x"},
    });
}

TEST(TextWrapping, WrapAndTakeLine)
{
    // Arguments after the text are width, indent, whether the first line is indented too, and a
    // prefix for each line. The indent counts towards the width: "three four" fills 10 alone, so
    // with 2 blanks in front it is split. A word too long for the line is broken into pieces one
    // shorter than the width, but never below one character, which is why widths 1 and 0 still
    // come to an end.
    ExpectAll({
        {"long word, no letter lost", WrapText("abcdefghijkl", 5, 0, false, ""), "abcd\r\nefgh\r\nijkl"},
        {"indent after the first line", WrapText("one two three four", 10, 2, false, "> "),
         "> one two\r\n>   three\r\n>   four"},
        {"IndentAll", WrapText("one two", 6, 2, true, ""), "  one\r\n  two"},
        {"CR LF breaks", WrapText("ab\r\ncd", 10, 0, false, ""), "ab\r\ncd"},
        {"empty text", WrapText("", 10, 0, false, "> "), ""},
        {"width 1 ends", WrapText("abc", 1, 0, false, ""), "a\r\nb\r\nc"},
        {"width 0 ends", WrapText("abc", 0, 0, false, ""), "a\r\nb\r\nc"},
        {"indent eats the width", WrapText("ab", 3, 3, true, ""), "   a\r\n   b"},
    });

    QString Text = "ab\r\ncd";
    QString Line;
    // TakeLine moves one line out of Text: the line break behind it goes too, so the next call
    // starts at "cd". The indent of 1 is put before the line.
    TakeLine(Text, 10, 1, Line);
    EXPECT_EQ(Line, " ab");
    EXPECT_EQ(Text, "cd");
    Text = "ab cd";
    TakeLine(Text, 10, 0, Line);
    EXPECT_EQ(Line, "ab cd");
    EXPECT_EQ(Text, "");

    ExpectAll({
        {"CountLines empty", CountLines("", u'\n'), 0},
        {"CountLines one", CountLines("a", u'\n'), 1},
        {"CountLines trailing separator", CountLines("a\nb\n", u'\n'), 3},
    });
}

TEST(TextEncoding, URLEncode)
{
    // Each 16-bit code is written by itself rather than as UTF-8: two hex digits up to 255, and
    // four behind a single "%" above that, so the euro sign gives "%20AC". Letters, digits and
    // "-", ".", "_", "~" stay as they are.
    ExpectAll({
        {"blank", URLEncode("a b"), "a%20b"},
        {"umlaut, no UTF-8", URLEncode("ä"), "%E4"},
        {"16-bit code", URLEncode("€"), "%20AC"},
        {"unreserved kept", URLEncode("A-z.0_9~"), "A-z.0_9~"},
        {"reserved encoded", URLEncode("a/b?c=d&e"), "a%2Fb%3Fc%3Dd%26e"},
        {"control character", URLEncode("\n"), "%0A"},
    });
}
