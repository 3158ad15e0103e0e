/*
 * Turns a text document into RTF and back, and puts RTF, HTML or plain text into an edit. The
 * writer walks the blocks first and then builds the header from the fonts and colours they used.
 * The reader parses with a stack of group states into paragraphs of runs, and these are built into
 * a document only if the whole parse succeeded; RTF it refuses is inserted as plain text. Both
 * sides share one small set of control words, so a format added to the writer needs its
 * counterpart in the reader.
 */
#include "controls/dzRichEditFuncs.h"

#include "base/dzWindowFuncs.h"
#include "rtl/CodePage1252.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>

#include <cmath>
#include <vector>

namespace kl {

namespace {

// Marks the RTF this program writes; only such text is read with formats.
const QString Generator = QStringLiteral("Kelvo");
constexpr double DefaultPointSize = 8;
const QString DefaultFamily = QStringLiteral("Arial");
const QString BulletFamily = QStringLiteral("Symbol");

enum TListKind { lkNone, lkBullet, lkNumbered };

// Any list style other than the three bullet shapes counts as numbered, so lettered and Roman
// lists are written as decimal ones.
TListKind ListKindOf(const QTextBlock& B)
{
    const QTextList* L = B.textList();
    if (!L)
        return lkNone;
    const QTextListFormat::Style S = L->format().style();
    return S == QTextListFormat::ListDisc || S == QTextListFormat::ListCircle || S == QTextListFormat::ListSquare
               ? lkBullet
               : lkNumbered;
}

// The first family of the format's list wins, then the one its font resolves to, then Default.
QString FamilyOf(const QTextCharFormat& F, const QString& Default)
{
    QString Name = F.fontFamilies().toStringList().value(0);
    if (Name.isEmpty())
        Name = F.font().family();
    return Name.isEmpty() ? Default : Name;
}

// Without this test a run with no colour of its own would be written with a fixed one instead of
// the automatic colour.
bool HasColor(const QTextCharFormat& F)
{
    return F.hasProperty(QTextFormat::ForegroundBrush) && F.foreground().style() != Qt::NoBrush;
}

// ------------------------------------------------------------ writer

class RtfWriter {
public:
    // The document's own font takes index 0, the one that \deff0 and the list numbers refer to.
    // The document is held by reference and must outlive the writer.
    explicit RtfWriter(const QTextDocument& D) : Doc(D)
    {
        DocFamily = Doc.defaultFont().family();
        if (DocFamily.isEmpty())
            DocFamily = DefaultFamily;
        DocSize = Doc.defaultFont().pointSizeF() > 0 ? Doc.defaultFont().pointSizeF() : DefaultPointSize;
        Fonts << DocFamily;
    }

    // The body comes first because writing the runs fills Fonts and Colors; a header built earlier
    // would lack their entries. \par separates paragraphs and does not end them, so three blocks
    // give two \par, matching a reader that starts with one paragraph already open.
    QString Write()
    {
        QString Body;
        bool First = true;
        for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) {
            if (!First)
                Body += QStringLiteral("\\par\r\n");
            First = false;
            Body += Paragraph(B);
        }
        QString Head = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
        for (int i = 0; i < Fonts.size(); ++i)
            Head += QStringLiteral("{\\f%1\\fnil%2 %3;}")
                        .arg(i)
                        .arg(Fonts[i] == BulletFamily ? QStringLiteral("\\fcharset2") : QString())
                        .arg(Escape(Fonts[i]));
        // The lone semicolon is entry 0, the automatic colour, which is why the colour numbers
        // start at 1.
        Head += QStringLiteral("}\r\n{\\colortbl ;");
        for (const QColor& C : Colors)
            Head += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(C.red()).arg(C.green()).arg(C.blue());
        Head += QStringLiteral("}\r\n{\\*\\generator ") + Generator + QStringLiteral(";}\\viewkind4\\uc1\r\n");
        return Head + Body + QStringLiteral("}\r\n");
    }

private:
    QString Paragraph(const QTextBlock& B)
    {
        // Paragraph formats carry over from one paragraph to the next in RTF, so each one starts
        // with a reset and states its own.
        QString S = QStringLiteral("\\pard");
        const Qt::Alignment A = B.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (A & Qt::AlignHCenter)
            S += QStringLiteral("\\qc");
        else if (A & Qt::AlignRight)
            S += QStringLiteral("\\qr");
        else if (A & Qt::AlignJustify)
            S += QStringLiteral("\\qj");
        else
            S += QStringLiteral("\\ql");
        switch (ListKindOf(B)) {
        case lkBullet: {
            const int F = FontIndex(BulletFamily);
            // \pntext holds the bullet as ordinary text for programs that don't know the \pn
            // group; the reader here skips it and takes the list kind from \pn. Byte B7 is the
            // bullet in the Symbol font. The indents are in twips, 1440 to the inch: text at half
            // an inch, bullet a quarter inch to its left.
            S += QStringLiteral("{\\pntext\\f%1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf%1\\pnindent0{\\pntxtb\\'B7}}"
                                "\\fi-360\\li720")
                     .arg(F);
            break;
        }
        case lkNumbered:
            S += QStringLiteral("{\\pntext\\f0 %1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec"
                                "{\\pntxta.}}\\fi-360\\li720")
                     .arg(B.textList()->itemNumber(B) + 1);
            break;
        case lkNone:
            break;
        }
        // This space ends the last control word and is swallowed with it; without it the text
        // could run into that word.
        S += u' ';
        for (auto It = B.begin(); !It.atEnd(); ++It)
            if (It.fragment().isValid())
                S += Run(It.fragment());
        return S;
    }

    // Each run gets a group of its own, so its formats end at the closing brace and need no
    // switching off. Sizes are in half points: 10.5 becomes \fs21. Any weight above normal is
    // written as bold and comes back as plain bold.
    QString Run(const QTextFragment& Fr)
    {
        const QTextCharFormat F = Fr.charFormat();
        const double Size = F.fontPointSize() > 0 ? F.fontPointSize() : DocSize;
        QString Fmt = QStringLiteral("\\f%1\\fs%2").arg(FontIndex(FamilyOf(F, DocFamily))).arg(qRound(Size * 2));
        if (F.fontWeight() > QFont::Normal)
            Fmt += QStringLiteral("\\b");
        if (F.fontItalic())
            Fmt += QStringLiteral("\\i");
        if (F.fontUnderline())
            Fmt += QStringLiteral("\\ul");
        if (HasColor(F))
            Fmt += QStringLiteral("\\cf%1").arg(ColorIndex(F.foreground().color()));
        const QString Text = QLatin1Char('{') + Fmt + QLatin1Char(' ') + Escape(Fr.text()) + QLatin1Char('}');
        const QString Href = F.isAnchor() ? F.anchorHref() : QString();
        if (Href.isEmpty())
            return Text;
        QString Target = Href;
        // The target stands between quotes in the field instruction, so a quote inside it would
        // end it early.
        Target.replace(u'"', QLatin1String("%22"));
        return QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"") + Escape(Target) + QStringLiteral("\"}}{\\fldrslt")
               + Text + QStringLiteral("}}");
    }

    // Entries are only appended, so an index already written into the body stays right.
    int FontIndex(const QString& Family)
    {
        int i = Fonts.indexOf(Family);
        if (i < 0) {
            Fonts << Family;
            i = Fonts.size() - 1;
        }
        return i;
    }

    // Returns the number for \cf, starting at 1. RTF colours have no transparency, so alpha is
    // dropped before comparing and two colours that differ only in alpha share an entry.
    int ColorIndex(const QColor& C)
    {
        const QColor Opaque(C.red(), C.green(), C.blue());
        for (int i = 0; i < int(Colors.size()); ++i)
            if (Colors[i] == Opaque)
                return i + 1;
        Colors.push_back(Opaque);
        return int(Colors.size());
    }

    // Keeps the output pure ASCII. The space after \tab and \line belongs to the control word and
    // is not text.
    static QString Escape(const QString& T)
    {
        QString S;
        S.reserve(T.size());
        for (const QChar Ch : T) {
            const char16_t U = Ch.unicode();
            if (U == u'\\' || U == u'{' || U == u'}') {
                S += u'\\';
                S += Ch;
            } else if (U == u'\t') {
                S += QLatin1String("\\tab ");
            } else if (U == QChar::LineSeparator || U == u'\n') {
                S += QLatin1String("\\line ");
            } else if (U >= 0x20 && U < 0x7F) {
                S += Ch;
            } else if (U < 0x20 || U == QChar::ObjectReplacementCharacter) {
                continue;  // control characters and embedded objects are not kept
            } else if (const int Byte = CharToCp1252(Ch); Byte >= 0x80) {
                // A character that code page 1252 has above 7F becomes two hex digits: the euro
                // sign is \'80.
                S += QStringLiteral("\\'%1").arg(Byte, 2, 16, QLatin1Char('0'));
            } else {
                S += QStringLiteral("\\u%1?").arg(int(qint16(U)));
            }
        }
        return S;
    }

    const QTextDocument& Doc;
    QString DocFamily;
    double DocSize = DefaultPointSize;
    QStringList Fonts;
    std::vector<QColor> Colors;
};

// ------------------------------------------------------------ reader

struct TCharState {
    bool Bold = false, Italic = false, Underline = false;
    int Font = 0;
    int HalfPoints = 0;
    int Color = 0;
    QString Href;
    bool operator==(const TCharState&) const = default;
};

// Tells where the characters of a group go: into a paragraph, a table, a collected string, or
// nowhere.
enum TDestination { dText, dFontTable, dColorTable, dGenerator, dPn, dFieldInst, dSkip };

// Copied at each opening brace and dropped at the closing one, so a nested group inherits both
// formats and destination, and changes inside it end with it.
struct TGroupState {
    TCharState Char;
    TDestination Dest = dText;
};

struct TRun {
    QString Text;
    TCharState Char;
};

struct TParagraph {
    Qt::Alignment Align = Qt::AlignLeft;
    TListKind List = lkNone;
    std::vector<TRun> Runs;
};

class RtfReader {
public:
    // Text is kept by reference and must outlive the reader. A reader is good for one Read, as the
    // state it collects is not reset.
    explicit RtfReader(const QString& Text) : W(Text), N(int(Text.size())) {}

    // False when the text is not this program's RTF or is broken.
    bool Read()
    {
        if (!W.startsWith(QLatin1String("{\\rtf")))
            return false;
        // The paragraph code uses Paras.back() unchecked, so one paragraph must exist before
        // parsing starts; an empty document yields one empty paragraph.
        Paras.emplace_back();
        while (P < N) {
            const QChar C = W[P];
            if (C == u'{') {
                Stack.push_back(Stack.empty() ? TGroupState() : Stack.back());
                ++P;
            } else if (C == u'}') {
                if (Stack.empty())
                    return false;
                EndGroup();
                ++P;
                // The outermost group has closed; only white space may follow it.
                if (Stack.empty())
                    break;
            } else if (Stack.empty()) {
                return false;
            } else if (C == u'\\') {
                if (!Control())
                    return false;
            } else {
                // Raw line breaks in RTF are mere layout, and paragraphs come from \par alone.
                ++P;
                if (C != u'\r' && C != u'\n')
                    Char(C);
            }
        }
        return Stack.empty() && W.mid(P).trimmed().isEmpty() && GeneratorName.trimmed().startsWith(Generator);
    }

    // Replaces the content of D. Call it only after Read returned true, as a failed parse leaves
    // some paragraphs collected.
    void Build(QTextDocument& D) const
    {
        D.clear();
        QTextCursor C(&D);
        QTextList* List = nullptr;
        TListKind Kind = lkNone;
        bool First = true;
        for (const TParagraph& Pa : Paras) {
            if (!First)
                C.insertBlock(QTextBlockFormat(), QTextCharFormat());
            First = false;
            QTextBlockFormat BF;
            BF.setAlignment(Pa.Align);
            C.setBlockFormat(BF);
            QTextList* Old = C.currentList();
            if (Old && Pa.List != lkNone && Old == List && Kind == Pa.List)
                Old = nullptr;  // already a member
            else if (Old)
                Old->remove(C.block());
            // Neighbouring paragraphs of one kind share a list so that their numbers run on.
            // Bullet, bullet, plain, bullet gives two lists, because the plain paragraph forgets
            // the first.
            if (Pa.List == lkNone) {
                List = nullptr;
                Kind = lkNone;
            } else if (List && Kind == Pa.List) {
                if (C.currentList() != List)
                    List->add(C.block());
            } else {
                QTextListFormat LF;
                LF.setStyle(Pa.List == lkBullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                LF.setIndent(1);
                // createList also makes the current block the first item, so it needs no separate
                // add.
                List = C.createList(LF);
                Kind = Pa.List;
            }
            for (const TRun& R : Pa.Runs)
                C.insertText(R.Text, Format(R.Char));
        }
    }

private:
    QTextCharFormat Format(const TCharState& S) const
    {
        // A font number missing from the table falls back to the default family, and a missing
        // size to the default size. 21 half points give 10.5.
        QTextCharFormat F;
        F.setFontFamilies(QStringList{Fonts.value(S.Font, DefaultFamily)});
        F.setFontPointSize(S.HalfPoints > 0 ? S.HalfPoints / 2.0 : DefaultPointSize);
        F.setFontWeight(S.Bold ? QFont::Bold : QFont::Normal);
        F.setFontItalic(S.Italic);
        F.setFontUnderline(S.Underline);
        // Entry 0 of the colour table is the automatic colour.
        if (S.Color > 0 && S.Color < int(Colors.size()) && Colors[S.Color].isValid())
            F.setForeground(Colors[S.Color]);
        if (!S.Href.isEmpty()) {
            F.setAnchor(true);
            F.setAnchorHref(S.Href);
        }
        return F;
    }

    // The instruction may sit in nested groups that inherit its destination, as the writer's own
    // does, so it is evaluated only when the outermost of them closes. The result waits in
    // FieldHref for \fldrslt.
    void EndGroup()
    {
        const TDestination D = Stack.back().Dest;
        Stack.pop_back();
        if (D == dFieldInst && (Stack.empty() || Stack.back().Dest != dFieldInst))
            FieldHref = HrefOf(FieldInst);
    }

    static QString HrefOf(const QString& Inst)
    {
        const QString T = Inst.trimmed();
        if (!T.startsWith(QLatin1String("HYPERLINK")))
            return {};
        // 9 is the length of HYPERLINK. A quoted target runs to the next quote, or to the end if
        // there is none; an unquoted one stops at the first space.
        QString Rest = T.mid(9).trimmed();
        if (Rest.startsWith(u'"')) {
            const int End = Rest.indexOf(u'"', 1);
            return End > 0 ? Rest.mid(1, End - 1) : Rest.mid(1);
        }
        return Rest.section(u' ', 0, 0);
    }

    TGroupState& Top() { return Stack.back(); }

    void Char(QChar C)
    {
        TGroupState& G = Top();
        switch (G.Dest) {
        case dText: {
            // A new run starts only when the format differs from the last run's, so groups with
            // equal formats merge.
            std::vector<TRun>& Runs = Paras.back().Runs;
            if (Runs.empty() || !(Runs.back().Char == G.Char))
                Runs.push_back(TRun{QString(), G.Char});
            Runs.back().Text += C;
            break;
        }
        case dFontTable:
            // The semicolon ends the entry and files the name under the number of the last \f.
            if (C == u';')
                Fonts[FontNr] = FontName.trimmed();
            else
                FontName += C;
            break;
        case dColorTable:
            // A semicolon with no component before it stores an invalid colour. So
            // ";\red255\green0\blue0;" gives the automatic colour at 0 and red at 1. A component
            // outside 0 to 255 also makes the colour invalid, and Format then leaves the run
            // uncoloured.
            if (C == u';') {
                Colors.push_back(ColorSet ? QColor(Red, Green, Blue) : QColor());
                Red = Green = Blue = 0;
                ColorSet = false;
            }
            break;
        case dGenerator:
            if (C != u';')
                GeneratorName += C;
            break;
        case dFieldInst:
            FieldInst += C;
            break;
        case dPn:
        case dSkip:
            break;
        }
    }

    // One control word or symbol at P; false when the text is broken.
    bool Control()
    {
        // A backslash as the last character has nothing to introduce.
        if (P + 1 >= N)
            return false;
        const QChar Next = W[P + 1];
        if (Next == u'\'') {
            bool Ok = false;
            const int Byte = W.mid(P + 2, 2).toInt(&Ok, 16);
            if (!Ok)
                return false;
            // Backslash, quote and two digits make four characters.
            P += 4;
            Char(Cp1252ToChar(uchar(Byte)));
            return true;
        }
        if (Next == u'*') {
            // The mark applies to the next control word. Spaces in between are skipped so that
            // they don't end up as text.
            P += 2;
            while (P < N && (W[P] == u' ' || W[P] == u'\r' || W[P] == u'\n'))
                ++P;
            Starred = true;
            return true;
        }
        // Control symbols take no number and no delimiting space. The hard space and the escaped
        // brackets and backslash yield a character; others are dropped.
        if (!(Next.isLetter() && Next.unicode() < 0x80)) {
            P += 2;
            if (Next == u'~')
                Char(QChar(0x00A0));
            else if (Next == u'\\' || Next == u'{' || Next == u'}')
                Char(Next);
            return true;
        }
        // A word is letters, then an optional signed number, then at most one space that belongs
        // to it. "\fs21 x" gives the word fs, the number 21 and the text "x"; a second space would
        // be text. A number too large for int reads as 0.
        ++P;
        const int Start = P;
        while (P < N && W[P].unicode() < 0x80 && W[P].isLetter())
            ++P;
        const QString Word = W.mid(Start, P - Start);
        const int ParamStart = P;
        if (P < N && W[P] == u'-')
            ++P;
        while (P < N && W[P].isDigit())
            ++P;
        const QString ParamText = W.mid(ParamStart, P - ParamStart);
        const bool HasParam = !ParamText.isEmpty() && ParamText != QLatin1String("-");
        const int Param = HasParam ? ParamText.toInt() : 0;
        if (P < N && W[P] == u' ')
            ++P;
        // Cleared before the word is handled, so the mark holds for one word only.
        const bool WasStarred = Starred;
        Starred = false;
        ControlWord(Word, HasParam, Param, WasStarred);
        return true;
    }

    void ControlWord(const QString& Word, bool HasParam, int Param, bool Starred_)
    {
        // This reference stays good throughout, as handling a word does not push or pop groups.
        TGroupState& G = Top();
        if (G.Dest == dSkip)
            return;
        // A starred word names a destination that a reader may ignore. An unknown one silences its
        // whole group, nested groups included, as they inherit dSkip.
        if (Starred_) {
            if (Word == QLatin1String("generator"))
                G.Dest = dGenerator;
            else if (Word == QLatin1String("pn"))
                G.Dest = dPn;
            else if (Word == QLatin1String("fldinst")) {
                G.Dest = dFieldInst;
                FieldInst.clear();
            } else
                G.Dest = dSkip;
            return;
        }
        // \b and \b1 switch on, \b0 switches off.
        const bool On = !HasParam || Param != 0;
        // Only the list kind is taken from here. The texts before and after the number are
        // skipped, since Qt draws its own markers.
        if (G.Dest == dPn) {
            if (Word == QLatin1String("pnlvlblt"))
                Paras.back().List = lkBullet;
            else if (Word == QLatin1String("pnlvlbody") || Word == QLatin1String("pndec"))
                Paras.back().List = lkNumbered;
            else if (Word == QLatin1String("pntxtb") || Word == QLatin1String("pntxta"))
                G.Dest = dSkip;
            return;
        }
        if (G.Dest == dFontTable) {
            // Inside the table \f opens an entry; in text it selects one.
            if (Word == QLatin1String("f")) {
                FontNr = Param;
                FontName.clear();
            }
            return;
        }
        if (G.Dest == dColorTable) {
            if (Word == QLatin1String("red"))
                Red = Param;
            else if (Word == QLatin1String("green"))
                Green = Param;
            else if (Word == QLatin1String("blue"))
                Blue = Param;
            ColorSet = true;
            return;
        }
        // In the remaining destinations only characters count, not formats.
        if (G.Dest != dText)
            return;
        TCharState& S = G.Char;
        if (Word == QLatin1String("fonttbl"))
            G.Dest = dFontTable;
        else if (Word == QLatin1String("colortbl"))
            G.Dest = dColorTable;
        else if (Word == QLatin1String("pntext"))
            G.Dest = dSkip;
        else if (Word == QLatin1String("field"))
            FieldHref.clear();
        else if (Word == QLatin1String("fldrslt"))
            S.Href = FieldHref;
        else if (Word == QLatin1String("par"))
            NewParagraph();
        else if (Word == QLatin1String("line"))
            Char(QChar::LineSeparator);
        else if (Word == QLatin1String("tab"))
            Char(u'\t');
        else if (Word == QLatin1String("pard")) {
            // Undoes what NewParagraph carried over. It must come before the paragraph's \pn
            // group, or it would wipe the list kind set there.
            Paras.back().Align = Qt::AlignLeft;
            Paras.back().List = lkNone;
        } else if (Word == QLatin1String("ql"))
            Paras.back().Align = Qt::AlignLeft;
        else if (Word == QLatin1String("qc"))
            Paras.back().Align = Qt::AlignHCenter;
        else if (Word == QLatin1String("qr"))
            Paras.back().Align = Qt::AlignRight;
        else if (Word == QLatin1String("qj"))
            Paras.back().Align = Qt::AlignJustify;
        else if (Word == QLatin1String("plain")) {
            // The link comes from the enclosing field and is no character format, so \plain must
            // not end it.
            const QString Href = S.Href;
            S = TCharState();
            S.Href = Href;
        } else if (Word == QLatin1String("b"))
            S.Bold = On;
        else if (Word == QLatin1String("i"))
            S.Italic = On;
        else if (Word == QLatin1String("ul"))
            S.Underline = On;
        else if (Word == QLatin1String("ulnone"))
            S.Underline = false;
        else if (Word == QLatin1String("f"))
            S.Font = Param;
        else if (Word == QLatin1String("fs"))
            S.HalfPoints = Param;
        else if (Word == QLatin1String("cf"))
            S.Color = Param;
        else if (Word == QLatin1String("u") && HasParam) {
            // Negative numbers stand for the upper half of the 16-bit range: -255 + 65536 = 65281,
            // U+FF01.
            Char(QChar(char16_t(Param < 0 ? Param + 65536 : Param)));
            SkipFallback();
        }
    }

    // The one replacement character after "\uN" for readers without Unicode.
    void SkipFallback()
    {
        // The replacement is either an escaped byte of four characters or one plain character. A
        // brace or another control word is left alone, as swallowing it would upset the group
        // structure.
        if (P + 3 < N && W[P] == u'\\' && W[P + 1] == u'\'')
            P += 4;
        else if (P < N && W[P] != u'\\' && W[P] != u'{' && W[P] != u'}')
            ++P;
    }

    // A new paragraph keeps the paragraph formats until "\pard".
    void NewParagraph()
    {
        TParagraph Next;
        Next.Align = Paras.back().Align;
        Next.List = Paras.back().List;
        Paras.push_back(std::move(Next));
    }

    const QString& W;
    const int N;
    int P = 0;
    bool Starred = false;
    // Empty only before the first brace and after the last; Top relies on there being an entry.
    std::vector<TGroupState> Stack;
    std::vector<TParagraph> Paras;
    QMap<int, QString> Fonts;
    int FontNr = 0;
    QString FontName;
    std::vector<QColor> Colors;
    int Red = 0, Green = 0, Blue = 0;
    bool ColorSet = false;
    QString GeneratorName;
    QString FieldInst;
    QString FieldHref;
};

// Tries RTF with formats, then RTF as plain text, then HTML if Qt takes the text for it, and last
// plain text.
QTextDocumentFragment FragmentOf(const QString& Text)
{
    if (IsRtfText(Text)) {
        const QString Rtf = Text.trimmed();
        RtfReader R(Rtf);
        if (!R.Read())
            return QTextDocumentFragment::fromPlainText(RtfToPlainText(Rtf));
        QTextDocument D;
        R.Build(D);
        // The fragment holds its own copy of the content, so the local document may go.
        return QTextDocumentFragment(&D);
    }
    if (Qt::mightBeRichText(Text))
        return QTextDocumentFragment::fromHtml(Text);
    return QTextDocumentFragment::fromPlainText(Text);
}

} // namespace

QString DocumentToRtf(const QTextDocument& Document) { return RtfWriter(Document).Write(); }

// On false the document is untouched, because building starts only after a complete parse.
bool RtfToDocument(const QString& Rtf, QTextDocument& Document)
{
    // The trimmed copy needs a name since the reader refers to it, and the trimming matters
    // because Read expects the opening brace at position 0.
    const QString Text = Rtf.trimmed();
    RtfReader R(Text);
    if (!R.Read())
        return false;
    R.Build(Document);
    return true;
}

// Looks at the beginning only; whether the rest can be read is for the reader to decide.
bool IsRtfText(const QString& Text) { return Text.trimmed().startsWith(QLatin1String("{\\rtf")); }

QString GetRichEditContent(QTextEdit* RichEdit)
{
    return RichEdit ? DocumentToRtf(*RichEdit->document()) : QString();
}

void SetRichEditContent(const QString& Text, QTextEdit* RichEdit, bool IntoSelection)
{
    // An empty text leaves the edit as it is and does not clear it.
    if (Text.isEmpty() || !RichEdit)
        return;
    // Replacing everything builds straight into the edit's document. If that fails the document is
    // unchanged, and the fragment below takes over.
    if (!IntoSelection && RtfToDocument(Text, *RichEdit->document()))
        return;
    const QTextDocumentFragment Fragment = FragmentOf(Text);
    if (IntoSelection) {
        // textCursor returns a copy. Inserting replaces its selection, and setting it back moves
        // the visible cursor behind the new text.
        QTextCursor C = RichEdit->textCursor();
        C.insertFragment(Fragment);
        RichEdit->setTextCursor(C);
    } else {
        RichEdit->clear();
        RichEdit->textCursor().insertFragment(Fragment);
    }
}

} // namespace kl
