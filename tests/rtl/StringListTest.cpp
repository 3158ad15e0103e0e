/*
 * Tests TStringList as a list of lines that can also be read as name and value pairs, as delimited
 * text, as a text with line ends and as a file. Public fields such as Delimiter, Duplicates and
 * NameValueSeparator steer the later calls, so the tests set them before the operation they
 * affect. Whole contents are compared through Lines(), which makes a failure show the complete
 * list.
 */
#include "rtl/Classes.h"

#include "RtlTestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::U;

namespace {

QStringList Lines(const TStringList& l) { return l.ToQStringList(); }

} // namespace

TEST(TStringList, NamesAndValues)
{
    // "plain line" has no separator, so it has neither name nor value, while "leer=" has a name
    // with an empty value and is still found by IndexOfName.
    TStringList l(QStringList{"Server=db1", "port=3306", "plain line", "Pfad=a=b", "leer="});
    EXPECT_EQ(l.Values(QStringLiteral("server")), QStringLiteral("db1"));  // names ignore case
    EXPECT_EQ(l.Values(QStringLiteral("Pfad")), QStringLiteral("a=b"));    // split at the first "="
    EXPECT_EQ(l.Values(QStringLiteral("plain line")), QString());
    EXPECT_EQ(l.Values(QStringLiteral("missing")), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("PORT")), 1);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("leer")), 4);
    EXPECT_EQ(l.Names(0), QStringLiteral("Server"));
    EXPECT_EQ(l.Names(2), QString());
    EXPECT_EQ(l.ValueFromIndex(2), QString());
    EXPECT_EQ(l.ValueFromIndex(3), QStringLiteral("a=b"));

    // An existing name is replaced in its place, an unknown one is appended.
    l.SetValues(QStringLiteral("port"), QStringLiteral("3307"));
    EXPECT_EQ(l[1], QStringLiteral("port=3307"));
    l.SetValues(QStringLiteral("neu"), QStringLiteral("x"));
    EXPECT_EQ(l[l.Count() - 1], QStringLiteral("neu=x"));
    l.SetValues(QStringLiteral("SERVER"), QString());  // "" deletes the line
    EXPECT_EQ(l.IndexOfName(QStringLiteral("Server")), -1);
    // Five lines at the start, one appended and one deleted.
    EXPECT_EQ(l.Count(), 5);

    // The separator may change on a filled list; the lookup below then splits at the colon.
    l.NameValueSeparator = u':';
    l.Add(QStringLiteral("k:v"));
    EXPECT_EQ(l.Values(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(TStringList, CommaTextQuotesWhenNeeded)
{
    TStringList l(QStringList{"a", "b c", "d,e", "f\"g", "", "h"});
    // Blanks, commas and quotes make an item quoted, and a quote inside is doubled. An empty item
    // between others needs no quotes.
    EXPECT_EQ(l.CommaText(), U("a,\"b c\",\"d,e\",\"f\"\"g\",,h"));
    // A single empty item is written as a pair of quotes, because an empty text stands for a list
    // without items.
    TStringList one(QStringList{""});
    EXPECT_EQ(one.CommaText(), QStringLiteral("\"\""));
    EXPECT_EQ(TStringList().CommaText(), QString());
    TStringList tab(QStringList{"x\ty"});
    EXPECT_EQ(tab.CommaText(), U("\"x\ty\""));
}

TEST(TStringList, SetCommaTextParsesDelphiStyle)
{
    struct Case { const char* text; QStringList expected; };
    // Blanks around an item are dropped. A comma at the end adds an empty last item, a quote that
    // is never closed takes the rest of the text, and a pair of quotes gives one empty item where
    // an empty text gives none.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a, \"b c\" ,\"d,e\",\"f\"\"g\"", {"a", "b c", "d,e", "f\"g"}},
        {"a b", {"a", "b"}},          // a blank separates as well
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a  ", {"a"}},
        {"\"open", {"open"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TStringList l;
        l.SetCommaText(U(c.text));
        EXPECT_EQ(Lines(l), c.expected) << c.text;
    }
    // Round trip of awkward values.
    TStringList src(QStringList{"x y", "", "\"q\"", U("ä,ö"), "last"});
    TStringList dst;
    dst.SetCommaText(src.CommaText());
    // Items with blanks, quotes, commas or nothing in them must survive writing and parsing
    // unchanged.
    EXPECT_EQ(Lines(dst), Lines(src));
}

TEST(TStringList, DelimitedTextWithStrictDelimiter)
{
    TStringList l;
    l.Delimiter = u';';
    // Only the delimiter separates now: "a b" stays one item and " f" keeps its leading blank.
    // Quotes still protect a delimiter inside an item.
    l.StrictDelimiter = true;
    l.SetDelimitedText(QStringLiteral("a b;c;;\"d;e\"; f"));
    EXPECT_EQ(Lines(l), (QStringList{"a b", "c", "", "d;e", " f"}));
    EXPECT_EQ(l.DelimitedText(), QStringLiteral("a b;c;;\"d;e\"; f"));
    // CommaText keeps its own rules and leaves the settings alone.
    EXPECT_EQ(l.CommaText(), QStringLiteral("\"a b\",c,,d;e,\" f\""));
    EXPECT_EQ(l.Delimiter, u';');
    EXPECT_TRUE(l.StrictDelimiter);

    // Without StrictDelimiter a blank separates too, so "c d" becomes two items, while the chosen
    // quote character keeps a|b together.
    TStringList loose;
    loose.Delimiter = u'|';
    loose.QuoteChar = u'\'';
    loose.SetDelimitedText(QStringLiteral("'a|b'|c d"));
    EXPECT_EQ(Lines(loose), (QStringList{"a|b", "c", "d"}));
}

TEST(TStringList, TextUsesCrLf)
{
    TStringList l(QStringList{"a", "b"});
    // The last line gets a line end as well.
    EXPECT_EQ(l.Text(), QStringLiteral("a\r\nb\r\n"));
    struct Case { const char* text; QStringList expected; };
    // CR LF, a lone LF and a lone CR each end a line. A line end at the very end adds no further
    // line, so "a\r\n" is one line, but a second one after it makes an empty line.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"", {}},
        {"x", {"x"}},
    };
    for (const Case& c : cases) {
        TStringList t;
        t.SetText(U(c.text));
        EXPECT_EQ(Lines(t), c.expected) << c.text;
    }
    EXPECT_EQ(TStringList().Text(), QString());
}

TEST(TStringList, SortedWithDuplicates)
{
    // Duplicates is left at its default here, which drops a repeated item without an error and
    // returns the index of the one already there.
    TStringList ignore;
    ignore.SetSorted(true);
    EXPECT_EQ(ignore.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(ignore.Add(QStringLiteral("a")), 0);
    EXPECT_EQ(ignore.Add(QStringLiteral("B")), 1);  // same as "b": not added
    EXPECT_EQ(Lines(ignore), (QStringList{"a", "b"}));
    // Order decides the positions in a sorted list, so writing to a chosen index is refused.
    EXPECT_THROW(ignore.Insert(0, QStringLiteral("z")), EStringListError);
    EXPECT_THROW(ignore.SetStrings(0, QStringLiteral("z")), EStringListError);

    TStringList error;
    error.Duplicates = dupError;
    error.SetSorted(true);
    error.Add(QStringLiteral("x"));
    // "X" counts as a duplicate of "x" because comparison ignores case by default.
    EXPECT_THROW(error.Add(QStringLiteral("X")), EStringListError);
    EXPECT_EQ(error.Count(), 1);

    TStringList accept;
    accept.Duplicates = dupAccept;
    accept.SetSorted(true);
    accept.AddStrings(QStringList{"c", "a", "c", "b"});
    EXPECT_EQ(Lines(accept), (QStringList{"a", "b", "c", "c"}));

    // With case sensitivity "b" and "B" are two different items, the lower case one first.
    TStringList cs;
    cs.SetCaseSensitive(true);
    cs.SetSorted(true);
    cs.Add(QStringLiteral("b"));
    cs.Add(QStringLiteral("B"));
    EXPECT_EQ(Lines(cs), (QStringList{"b", "B"}));
    EXPECT_EQ(cs.IndexOf(QStringLiteral("B")), 1);
}

TEST(TStringList, SortIsLinguisticAndFindGivesInsertPosition)
{
    TStringList l(QStringList{"Zebra", U("Äpfel"), "apfel", "Birne", U("Ähre")});
    l.Sort();
    // Umlauts sort with their base letter, lower case first, as on Windows.
    EXPECT_EQ(Lines(l), (QStringList{U("Ähre"), "apfel", U("Äpfel"), "Birne", "Zebra"}));
    // Find is used on the sorted list. "Mango" is absent, and index 4 is the place between "Birne"
    // at 3 and "Zebra" where it would go.
    l.SetSorted(true);
    int index = -1;
    EXPECT_TRUE(l.Find(QStringLiteral("BIRNE"), index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(l.Find(QStringLiteral("Mango"), index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(l.IndexOf(QStringLiteral("zebra")), 4);
    EXPECT_EQ(l.IndexOf(QStringLiteral("Kiwi")), -1);
}

TEST(TStringList, EditingKeepsObjects)
{
    TStringList l;
    l.AddObject(QStringLiteral("one"), 1);
    l.AddObject(QStringLiteral("two"), 2);
    l.AddObject(QStringLiteral("three"), 3);
    // Each object travels with its string: after the swap the 3 that came with "three" is at index
    // 0.
    l.Exchange(0, 2);
    EXPECT_EQ(Lines(l), (QStringList{"three", "two", "one"}));
    EXPECT_EQ(l.Objects(0).toInt(), 3);
    // The target index counts after the line has been taken out, so moving 0 to 2 puts "three"
    // last.
    l.Move(0, 2);
    EXPECT_EQ(Lines(l), (QStringList{"two", "one", "three"}));
    EXPECT_EQ(l.Objects(2).toInt(), 3);
    EXPECT_EQ(l.IndexOfObject(1), 1);
    l.Insert(1, QStringLiteral("x"));
    l.Delete(0);
    EXPECT_EQ(Lines(l), (QStringList{"x", "one", "three"}));
    // A line inserted without an object has an invalid variant, and must not take over the one of
    // its neighbour.
    EXPECT_FALSE(l.Objects(0).isValid());
    EXPECT_EQ(l.IndexOf(QStringLiteral("ONE")), 1);

    // The comparison gets the list and two indexes and returns a negative, zero or positive
    // number. The lengths 1, 3 and 5 are already ascending, so the order stays.
    l.CustomSort([](TStringList& list, int a, int b) { return int(list[a].size() - list[b].size()); });
    EXPECT_EQ(Lines(l), (QStringList{"x", "one", "three"}));

    TStringList copy;
    copy.Assign(l);
    copy.Add(QStringLiteral("more"));
    // Assign makes an independent copy, objects included, so the line added to the copy does not
    // appear in l.
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(copy.Objects(2).toInt(), 3);

    QStringList seen;
    for (const QString& s : l)
        seen << s;
    EXPECT_EQ(seen, Lines(l));

    // With three lines the valid indexes are 0 to 2.
    EXPECT_THROW(l[3], EListError);
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_THROW(l.Insert(5, QString()), EListError);
}

TEST(TStringList, FilesInUtf8AndCp1252)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are on disk before the list opens
    // the returned path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    struct Case { const char* name; QByteArray bytes; };
    // The same two lines in four encodings, which LoadFromFile must tell apart from the bytes
    // alone. The literals are split before "e" because it would otherwise be read as another hex
    // digit of the escape. The UTF-16 row passes its length of 18 since the text contains zero
    // bytes.
    const Case cases[] = {
        {"bom.txt", QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\r\n\xE2\x82\xAC")},
        {"utf8.txt", QByteArray("Gr\xC3\xBC\xC3\x9F" "e\n\xE2\x82\xAC\n")},
        {"ansi.txt", QByteArray("Gr\xFC\xDF" "e\r\n\x80")},
        {"utf16.txt", QByteArray("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\r\0\n\0\xAC\x20", 18)},
    };
    for (const Case& c : cases) {
        TStringList l;
        l.LoadFromFile(write(c.name, c.bytes));
        EXPECT_EQ(Lines(l), (QStringList{U("Grüße"), U("€")})) << c.name;
    }

    TStringList out(QStringList{U("Grüße"), QStringLiteral("x=1")});
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    out.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Files are written as UTF-8 without a byte order mark, with CR LF after every line.
    EXPECT_EQ(f.readAll(), QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\nx=1\r\n"));
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_EQ(Lines(back), Lines(out));

    // A missing file on loading and a missing directory on saving raise different exception types.
    EXPECT_THROW(back.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), EFOpenError);
    EXPECT_THROW(out.SaveToFile(dir.filePath(QStringLiteral("no/such/dir.txt"))), EFCreateError);
}
