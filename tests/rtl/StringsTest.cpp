/*
 * Checks the text, file name, exception and format functions of the kl namespace by calling them
 * with fixed input and comparing the results with literals. The expected values hold the Delphi
 * conventions that ported callers rely on: positions count from 1, 0 means not found, and indexes
 * outside a text are tolerated. The tests share no data of their own, so they can run alone or in
 * any order. Texts with umlauts mostly pass through U, and the disk is touched inside a temporary
 * folder.
 */
#include "rtl/SysUtils.h"

#include "RtlTestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::U;

TEST(Strings, TrimAndCase)
{
    EXPECT_EQ(Trim(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimLeft(QStringLiteral("  a ")), QStringLiteral("a "));
    // U+0001 is trimmed like a blank while the no-break space below stays. QString::trimmed does
    // the opposite in both cases, so it cannot stand in for these functions.
    EXPECT_EQ(TrimRight(QStringLiteral("  a \x01")), QStringLiteral("  a"));
    EXPECT_EQ(Trim(QString::fromUtf8("\xC2\xA0x")), QString::fromUtf8("\xC2\xA0x"));  // no-break space stays
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
    EXPECT_EQ(UpperCase(U("abc äöü")), U("ABC äöü"));  // ASCII only
    EXPECT_EQ(AnsiUpperCase(U("abc äöü")), U("ABC ÄÖÜ"));
    EXPECT_EQ(LowerCase(U("ABC Ä")), U("abc Ä"));
    EXPECT_EQ(AnsiLowerCase(U("ABC Ä")), U("abc ä"));
    EXPECT_TRUE(SameText(QStringLiteral("Hallo"), QStringLiteral("hALLO")));
    EXPECT_FALSE(SameText(QStringLiteral("Hallo"), QStringLiteral("Hall")));
    EXPECT_EQ(CompareText(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_LT(CompareText(QStringLiteral("abc"), QStringLiteral("ABD")), 0);
    // CompareStr minds case: "a" is code 97 and "A" is 65, so the lower-case text is the greater
    // one.
    EXPECT_GT(CompareStr(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_TRUE(AnsiSameText(U("Ärger"), U("ärger")));
    // By code point "Ä" (U+00C4) would follow "B" (U+0042); the negative result needs a comparison
    // that knows the alphabet.
    EXPECT_LT(AnsiCompareText(U("Äpfel"), U("Birne")), 0);
}

// Names in the order a German reader expects them: every text before the
// next one, and each pair answered the same both ways round.
TEST(Strings, CompareNamesInGermanOrder)
{
    // The index of an entry is its expected rank, so a new name must go in at its sorted place.
    // Letters decide first ("Äpfel" before "Apfelmus", "bach" before "Bahn"), then the umlaut,
    // then case with the small letter first. "ß" sorts as "ss", which puts "Straße" between
    // "Strasse" and "Strassen".
    const char* const Sorted[] = {"",         "apfel",     "Apfel",      "äpfel",
                                  "Äpfel",    "Apfelmus",  "bach",       "Bahn",
                                  "Strasse",  "Straße",    "Strassen",   "Tischlerei",
                                  "Übersetzungsbüro",      "Verlag",     "Zebra"};
    const int n = int(std::size(Sorted));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The result must be exactly -1, 0 or 1, not just have the right sign. With i = 1 and
            // j = 3, "apfel" against "äpfel" must give -1, and the swapped pair later gives 1.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(CompareNames(U(Sorted[i]), U(Sorted[j])), expected) << Sorted[i] << " / " << Sorted[j];
        }
    // Texts the letters alone cannot tell apart are told apart by their code
    // points, so that no two different names compare equal.
    EXPECT_LT(CompareNames(U("A\u0308pfel"), U("Äpfel")) * CompareNames(U("Äpfel"), U("A\u0308pfel")), 0);
}

TEST(Strings, OneBasedPositions)
{
    EXPECT_EQ(Pos(QStringLiteral("b"), QStringLiteral("abcb")), 2);
    EXPECT_EQ(Pos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    // An empty search text counts as not found, whereas QString::indexOf would report a match at
    // the start.
    EXPECT_EQ(Pos(QString(), QStringLiteral("abc")), 0);
    // The search begins at position 3 itself, but the result still counts from the start of the
    // text: 4, not 2.
    EXPECT_EQ(PosEx(QStringLiteral("b"), QStringLiteral("abcb"), 3), 4);
    EXPECT_EQ(PosEx(QStringLiteral("b"), QStringLiteral("abcb"), 5), 0);
    // Offset 0 lies before the first position and finds nothing, although the text does contain
    // "b".
    EXPECT_EQ(PosEx(QStringLiteral("b"), QStringLiteral("abcb"), 0), 0);

    struct CopyCase { int index, count; const char* expected; };
    // Index 0 is read as 1 and keeps the full count, giving "ab". A count that is too large stops
    // at the end of the text, and a start behind the end or a negative count gives an empty text.
    for (const CopyCase& c : {CopyCase{2, 2, "bc"}, CopyCase{1, 100, "abcd"}, CopyCase{0, 2, "ab"},
                              CopyCase{4, 5, "d"}, CopyCase{5, 1, ""}, CopyCase{2, -1, ""}})
        EXPECT_EQ(Copy(QStringLiteral("abcd"), c.index, c.count), U(c.expected)) << c.index << "," << c.count;
    EXPECT_EQ(Copy(QStringLiteral("abcd"), 3), QStringLiteral("cd"));

    QString s = QStringLiteral("abcdef");
    Delete(s, 2, 2);
    EXPECT_EQ(s, QStringLiteral("adef"));
    // Position 3 of "adef" is "e"; the count of 100 is cut off at the end, so "ad" remains.
    Delete(s, 3, 100);
    EXPECT_EQ(s, QStringLiteral("ad"));
    // Unlike Copy, Delete does not move an index of 0 up to 1: positions outside the text leave it
    // unchanged.
    Delete(s, 0, 1);
    Delete(s, 5, 1);
    EXPECT_EQ(s, QStringLiteral("ad"));
    Insert(QStringLiteral("bc"), s, 2);
    EXPECT_EQ(s, QStringLiteral("abcd"));
    // Insert moves a position outside the text to the nearer end, so -3 puts the text in front and
    // 99 behind.
    Insert(QStringLiteral("<"), s, -3);
    Insert(QStringLiteral(">"), s, 99);
    EXPECT_EQ(s, QStringLiteral("<abcd>"));
    EXPECT_EQ(StringOfChar(u'-', 3), QStringLiteral("---"));
    EXPECT_EQ(StringOfChar(u'-', -1), QString());
}

TEST(Strings, ReplaceAndQuote)
{
    EXPECT_EQ(StringReplace(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-"), 0),
              QStringLiteral("aXb-c"));
    EXPECT_EQ(StringReplace(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-"), rfIgnoreCase),
              QStringLiteral("a-bxc"));
    EXPECT_EQ(StringReplace(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-"),
                            rfReplaceAll | rfIgnoreCase),
              QStringLiteral("a-b-c"));
    // Text just inserted is not searched again: three letters become six. Otherwise this
    // replacement would never end.
    EXPECT_EQ(StringReplace(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa"), rfReplaceAll),
              QStringLiteral("aaaaaa"));
    EXPECT_EQ(StringReplace(QStringLiteral("abc"), QString(), QStringLiteral("x"), rfReplaceAll),
              QStringLiteral("abc"));

    EXPECT_EQ(QuotedStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(AnsiQuotedStr(QStringLiteral("a\"b"), u'"'), QStringLiteral("\"a\"\"b\""));
    struct Case { const char* in; const char* out; };
    // A doubled quote inside the quotes stands for one quote, and the first single one ends the
    // text. In 'a'b the quote after "a" is followed by "b", so the result is "a".
    const Case cases[] = {
        {"'O''Brien'", "O'Brien"},
        {"abc", "abc"},        // not quoted: unchanged
        {"'abc", "'abc"},      // no closing quote: unchanged
        {"'a'b", "a"},         // text after the closing quote is dropped
        {"''", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiDequotedStr(U(c.in), u'\''), U(c.out)) << c.in;
}

TEST(FileNames, SplitAndChange)
{
    EXPECT_EQ(ExtractFilePath(QStringLiteral("/home/u/a.txt")), QStringLiteral("/home/u/"));
    // The backslash separates folders on every platform, as file names from Windows may be passed
    // in.
    EXPECT_EQ(ExtractFilePath(QStringLiteral("C:\\Daten\\a.txt")), QStringLiteral("C:\\Daten\\"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("a.txt")), QString());
    EXPECT_EQ(ExtractFileDir(QStringLiteral("/home/u/a.txt")), QStringLiteral("/home/u"));
    // The root keeps its delimiter, since removing it would leave an empty name.
    EXPECT_EQ(ExtractFileDir(QStringLiteral("/a.txt")), QStringLiteral("/"));
    EXPECT_EQ(ExtractFileName(QStringLiteral("/home/u/a.txt")), QStringLiteral("a.txt"));
    EXPECT_EQ(ExtractFileName(QStringLiteral("x\\y\\b.pdf")), QStringLiteral("b.pdf"));
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/p/a.tar.gz")), QStringLiteral(".gz"));
    // A dot in a folder name starts no extension; the search for it must stop at the last
    // delimiter.
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/p.d/name")), QString());
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/tmp/report.html"), QStringLiteral(".pdf")),
              QStringLiteral("/tmp/report.pdf"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/tmp.d/report"), QStringLiteral(".pdf")),
              QStringLiteral("/tmp.d/report.pdf"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("a.b.c"), QString()), QStringLiteral("a.b"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp"));
}

TEST(FileNames, FileSystemChecks)
{
    // The folder and what is left in it are removed when this object goes, also after a failed
    // ASSERT.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sub = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_FALSE(DirectoryExists(sub));
    EXPECT_TRUE(ForceDirectories(sub));
    EXPECT_TRUE(DirectoryExists(sub));
    EXPECT_FALSE(FileExists(sub));  // a folder is no file
    const QString file = sub + QStringLiteral("/f.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    // Deleting a file that is gone returns false and does not throw.
    EXPECT_FALSE(DeleteFile(file));
}

TEST(Exceptions, MessageAndKinds)
{
    try {
        // Catching by the base class shows that EConvertError derives from Exception. The message
        // is kept as QString text, while what() gives its UTF-8 bytes, in which "ü" is C3 BC.
        throw EConvertError(U("Ungültig"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Ungültig"));
        EXPECT_STREQ(e.what(), "Ung\xC3\xBCltig");
    }
    Exception e(QStringLiteral("a"));
    // what() must follow a changed message, so bytes prepared for the old one may not be returned.
    e.SetMessage(QStringLiteral("b"));
    EXPECT_STREQ(e.what(), "b");
    EXPECT_THROW(Abort(), EAbort);
}

TEST(FormatSettings, GermanDefaults)
{
    const TFormatSettings& s = FormatSettings;
    EXPECT_EQ(s.DecimalSeparator, u',');
    EXPECT_EQ(s.ThousandSeparator, u'.');
    EXPECT_EQ(s.DateSeparator, u'.');
    EXPECT_EQ(s.TimeSeparator, u':');
    EXPECT_EQ(s.ListSeparator, u';');
    EXPECT_EQ(s.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(s.LongDateFormat, QStringLiteral("dddd, d. mmmm yyyy"));
    // Minutes are written "nn" because "mm" already stands for the month in the date formats.
    EXPECT_EQ(s.ShortTimeFormat, QStringLiteral("hh:nn"));
    EXPECT_EQ(s.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(s.CurrencyString, U("€"));
    EXPECT_EQ(s.CurrencyFormat, 3);
    EXPECT_EQ(s.NegCurrFormat, 8);
    EXPECT_EQ(s.CurrencyDecimals, 2);
    // The name arrays count from 0: index 2 is March, and the week runs from Sunday at 0 to
    // Saturday at 6.
    EXPECT_EQ(s.LongMonthNames[2], U("März"));
    EXPECT_EQ(s.ShortDayNames[0], U("So"));
    EXPECT_EQ(s.LongDayNames[6], U("Samstag"));
    EXPECT_TRUE(s.TimeAMString.isEmpty());
}
