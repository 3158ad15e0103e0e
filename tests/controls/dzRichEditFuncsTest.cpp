/*
 * Checks that a formatted QTextDocument survives being written as RTF and read back, and how
 * stored content gets into a QTextEdit. FillFormatted builds the sample through Insert; the tests
 * pass it through DocumentToRtf and RtfToDocument and probe single characters with FormatAt.
 * RtfToDocument refuses RTF of another generator as well as broken RTF. SetRichEditContent accepts
 * foreign RTF too, but takes over its text without the formats.
 */
#include "controls/dzRichEditFuncs.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

using namespace kl;

namespace {

// The formats of the character at Pos of Doc.
QTextCharFormat FormatAt(const QTextDocument& Doc, int Pos)
{
    // QTextCursor wants a non-const document; the cast is harmless here because the cursor just
    // reads.
    QTextCursor C(const_cast<QTextDocument*>(&Doc));
    // charFormat() describes the character before the cursor, hence the + 1: for the character at
    // 0 the cursor stands at 1. Pos must be a found index, since -1 from a failed search would
    // quietly probe position 0.
    C.setPosition(Pos + 1);
    return C.charFormat();
}

void Insert(QTextCursor& C, const QString& Text, const std::function<void(QTextCharFormat&)>& Set = {})
{
    // Built anew for each run, so that bold or a link of the run before does not carry over into
    // the next one.
    QTextCharFormat F;
    F.setFontFamilies({QStringLiteral("Arial")});
    F.setFontPointSize(8);
    // The default argument is an empty std::function, and calling that would throw.
    if (Set)
        Set(F);
    C.insertText(Text, F);
}

// "Fett kursiv unterstrichen rot Link" / bullets "Eins", "Zwei" / numbered "Drei" / centred "Mitte ÄÖÜß €".
void FillFormatted(QTextDocument& Doc)
{
    // Expects an empty document. The result has five blocks, which the tests address by number: 0
    // the formatted words, 1 and 2 the bullets, 3 the numbered line, 4 the centred line.
    QTextCursor C(&Doc);
    Insert(C, QStringLiteral("Fett"), [](QTextCharFormat& F) { F.setFontWeight(QFont::Bold); });
    Insert(C, QStringLiteral(" "));
    Insert(C, QStringLiteral("kursiv"), [](QTextCharFormat& F) { F.setFontItalic(true); });
    Insert(C, QStringLiteral(" "));
    Insert(C, QStringLiteral("unterstrichen"), [](QTextCharFormat& F) { F.setFontUnderline(true); });
    Insert(C, QStringLiteral(" "));
    Insert(C, QStringLiteral("rot"), [](QTextCharFormat& F) { F.setForeground(QColor(255, 0, 0)); });
    Insert(C, QStringLiteral(" "));
    Insert(C, QStringLiteral("Link"), [](QTextCharFormat& F) {
        F.setAnchor(true);
        F.setAnchorHref(QStringLiteral("file:///tmp/mein%20Plan.pdf"));
    });
    QTextListFormat Bullets;
    Bullets.setStyle(QTextListFormat::ListDisc);
    C.insertBlock();
    C.createList(Bullets);
    Insert(C, QStringLiteral("Eins"));
    // A block inserted inside a list inherits its membership, so "Zwei" joins the list of "Eins"
    // without another createList.
    C.insertBlock();
    // Braces and the backslash are control characters in RTF, so this run also proves that they
    // are escaped and read back.
    Insert(C, QStringLiteral("Zwei {x} \\y"), [](QTextCharFormat& F) {
        F.setFontFamilies({QStringLiteral("Courier New")});
        F.setFontPointSize(12);
    });
    C.insertBlock();
    QTextListFormat Numbers;
    Numbers.setStyle(QTextListFormat::ListDecimal);
    // Takes the block, which insertBlock had left among the bullets, into a list of its own.
    C.createList(Numbers);
    Insert(C, QStringLiteral("Drei"));
    C.insertBlock();
    // The new block inherited the numbered list and has to leave it before it becomes the plain
    // centred line.
    if (QTextList* L = C.currentList())
        L->remove(C.block());
    QTextBlockFormat Centre;
    Centre.setAlignment(Qt::AlignHCenter);
    C.setBlockFormat(Centre);
    // Covers different ways of writing a character: the umlauts and the euro sign exist in code
    // page 1252, the Omega does not, and the tab is a control character.
    Insert(C, QStringLiteral("Mitte ÄÖÜß € \u03A9\tTab"));
}

} // namespace

TEST(RichEditRtf, RoundTripKeepsTheToolbarFormats)
{
    QTextDocument Doc;
    FillFormatted(Doc);
    const QString Rtf = DocumentToRtf(Doc);
    EXPECT_TRUE(Rtf.startsWith(QLatin1String("{\\rtf1\\ansi")));
    EXPECT_TRUE(Rtf.contains(QLatin1String("{\\*\\generator Kelvo;}")));
    EXPECT_TRUE(Rtf.contains(QLatin1String("HYPERLINK \"file:///tmp/mein%20Plan.pdf\"")));

    QTextDocument Back;
    // Fatal on failure, because the checks below would otherwise probe a document without the
    // expected content.
    ASSERT_TRUE(RtfToDocument(Rtf, Back));
    EXPECT_EQ(Back.toPlainText(), Doc.toPlainText());
    ASSERT_EQ(Back.blockCount(), 5);

    const QString Text = Back.toPlainText();
    EXPECT_EQ(FormatAt(Back, int(Text.indexOf(QLatin1String("Fett")))).fontWeight(), QFont::Bold);
    // The leading blank in the search text makes this the position of the blank after "Fett",
    // where bold must have ended.
    EXPECT_EQ(FormatAt(Back, int(Text.indexOf(QLatin1String(" kursiv")))).fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatAt(Back, int(Text.indexOf(QLatin1String("kursiv")))).fontItalic());
    EXPECT_TRUE(FormatAt(Back, int(Text.indexOf(QLatin1String("unterstrichen")))).fontUnderline());
    EXPECT_FALSE(FormatAt(Back, int(Text.indexOf(QLatin1String("kursiv")))).fontUnderline());
    EXPECT_EQ(FormatAt(Back, int(Text.indexOf(QLatin1String("rot")))).foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat Link = FormatAt(Back, int(Text.indexOf(QLatin1String("Link"))));
    EXPECT_TRUE(Link.isAnchor());
    EXPECT_EQ(Link.anchorHref(), QStringLiteral("file:///tmp/mein%20Plan.pdf"));
    const QTextCharFormat Courier = FormatAt(Back, int(Text.indexOf(QLatin1String("Zwei"))));
    EXPECT_EQ(Courier.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(Courier.fontPointSize(), 12);
    EXPECT_EQ(FormatAt(Back, int(Text.indexOf(QLatin1String("Eins")))).fontPointSize(), 8);

    const QTextBlock B1 = Back.findBlockByNumber(1), B2 = Back.findBlockByNumber(2), B3 = Back.findBlockByNumber(3);
    ASSERT_TRUE(B1.textList() && B2.textList() && B3.textList());
    // The same QTextList object for both blocks shows that the bullets came back as one list, not
    // as two lists of one item.
    EXPECT_EQ(B1.textList(), B2.textList());
    EXPECT_EQ(B1.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(B3.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_FALSE(Back.findBlockByNumber(0).textList());
    EXPECT_FALSE(Back.findBlockByNumber(4).textList());
    EXPECT_EQ(Back.findBlockByNumber(4).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Written again, the text is the same: nothing is lost on a second save.
    EXPECT_EQ(DocumentToRtf(Back), Rtf);
}

TEST(RichEditRtf, OtherWritersAndBrokenTextReadAsPlainText)
{
    // Formats of another writer are not taken over: its RTF is read as text.
    const QString Foreign = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
        "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs16 Erste \\b fette\\b0  Zeile\\par\r\n"
        "Zweite Zeile\\par\r\n}");
    QTextDocument Doc;
    // Text put in beforehand shows that a refused RTF leaves the target document untouched.
    Doc.setPlainText(QStringLiteral("vorher"));
    EXPECT_FALSE(RtfToDocument(Foreign, Doc));
    EXPECT_EQ(Doc.toPlainText(), QStringLiteral("vorher"));

    QTextEdit E;
    SetRichEditContent(Foreign, &E, false);
    // The first blank after \b0 ends the control word and the second is text, so one blank remains
    // before "Zeile". The closing \par can leave an empty last line, which trimmed() removes.
    EXPECT_EQ(E.toPlainText().trimmed(), QStringLiteral("Erste fette Zeile\nZweite Zeile"));
    QTextCursor C(E.document());
    // Position 8 reads the character at index 7, the first "e" of "fette", which is bold in the
    // foreign RTF.
    C.setPosition(8);
    EXPECT_EQ(C.charFormat().fontWeight(), QFont::Normal);

    // The first text leaves the outer group open, the second closes one group too many, and the
    // third has no hex digits after \'.
    for (const char* Broken : {"{\\rtf1{\\*\\generator Kelvo;} offen", "{\\rtf1{\\*\\generator Kelvo;}}}", "{\\rtf1 \\'zz}"}) {
        QTextDocument D;
        EXPECT_FALSE(RtfToDocument(QString::fromLatin1(Broken), D)) << Broken;
    }
}

TEST(RichEditRtf, EditorContentIsRtfAndOtherTextStillReads)
{
    QTextEdit E;
    FillFormatted(*E.document());
    const QString Stored = GetRichEditContent(&E);
    EXPECT_TRUE(IsRtfText(Stored));

    QTextEdit Copy;
    SetRichEditContent(Stored, &Copy, false);
    EXPECT_EQ(Copy.toPlainText(), E.toPlainText());
    EXPECT_EQ(GetRichEditContent(&Copy), Stored);

    // Into the selection: only the selected word is replaced, with its formats.
    QTextEdit Small;
    Small.setPlainText(QStringLiteral("alt neu"));
    QTextCursor C(Small.document());
    C.setPosition(0);
    // The anchor stays at 0 while the position moves to 3, which selects "alt".
    C.setPosition(3, QTextCursor::KeepAnchor);
    Small.setTextCursor(C);
    QTextDocument Word;
    QTextCursor W(&Word);
    Insert(W, QStringLiteral("fett"), [](QTextCharFormat& F) { F.setFontWeight(QFont::Bold); });
    SetRichEditContent(DocumentToRtf(Word), &Small, true);
    EXPECT_EQ(Small.toPlainText(), QStringLiteral("fett neu"));
    QTextCursor Probe(Small.document());
    // Reads the character at index 1, inside the inserted "fett".
    Probe.setPosition(2);
    EXPECT_EQ(Probe.charFormat().fontWeight(), QFont::Bold);

    // Plain text keeps its lines; HTML is still read as HTML.
    QTextEdit Plain;
    SetRichEditContent(QStringLiteral("Zeile 1\nZeile 2"), &Plain, false);
    EXPECT_EQ(Plain.document()->blockCount(), 2);
    SetRichEditContent(QStringLiteral("<b>fett</b>"), &Plain, false);
    EXPECT_EQ(Plain.toPlainText(), QStringLiteral("fett"));
}
