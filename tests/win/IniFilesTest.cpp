/*
 * Writes INI files as raw bytes into a temporary folder, runs TIniFile over them, and compares
 * both the values it returns and the bytes it leaves behind. A write may change one line, in the
 * file's own encoding, and nothing at all when the entry could not be read back as that entry.
 * Reads look at the file's present content, so a test may replace the file under a living
 * TIniFile. The secret rule is static and shared by all instances.
 */
#include "win/IniFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kl;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const char* Name = "test.ini") const { return Dir.filePath(QString::fromUtf8(Name)); }

    // Replaces the whole file without going through TIniFile. The bytes are on disk on return, as
    // F closes at the end of the scope.
    void Put(const QByteArray& Bytes, const char* Name = "test.ini") const
    {
        QFile F(Path(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    QByteArray Get(const char* Name = "test.ini") const
    {
        QFile F(Path(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, ReadsAsTheProfileRoutinesDo)
{
    Put("orphan=before any section\r\n"
        "; a comment\r\n"
        "[Main]\r\n"
        "  Name  =  Value with blanks  \r\n"
        ";Hidden=1\r\n"
        "no equals sign\r\n"
        "Empty=\r\n"
        "Dup=first\r\n"
        "Dup=second\r\n"
        "[ second ]\r\n"
        "Key=2\r\n"
        "[MAIN]\r\n"
        "Late=not seen\r\n");
    // Rules seen here: an entry before the first section cannot be reached, blanks around names
    // and values are dropped, the first of two equal entries wins, and a repeated section is not
    // merged, so Late under [MAIN] stays invisible.
    const TIniFile Ini(Path());
    const QString D = QStringLiteral("default");
    struct Case { const char* Section; const char* Ident; const char* Expected; };
    for (const Case& C : {Case{"main", "NAME", "Value with blanks"},
                          Case{"Main", "Empty", ""},
                          Case{"Main", "Dup", "first"},
                          Case{"Second", "key", "2"},
                          Case{"Main", "Hidden", "default"},
                          Case{"Main", "no equals sign", "default"},
                          Case{"Main", "Late", "default"},
                          Case{"", "orphan", "default"},
                          Case{"Missing", "Name", "default"}})
        EXPECT_EQ(Ini.ReadString(QString::fromUtf8(C.Section), QString::fromUtf8(C.Ident), D),
                  QString::fromUtf8(C.Expected)) << C.Section << "/" << C.Ident;
    EXPECT_TRUE(Ini.ValueExists("MAIN", "empty"));
    EXPECT_FALSE(Ini.ValueExists("Main", "Hidden"));
    EXPECT_TRUE(Ini.SectionExists("SECOND"));
    // Sections keep the spelling and order of their first header; "[ second ]" loses its blanks
    // and [MAIN] adds no second entry.
    EXPECT_EQ(Ini.ReadSections(), QStringList({"Main", "second"}));
    EXPECT_EQ(TIniFile(Path("missing.ini")).ReadString("Main", "Name", D), D);
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    Put("[N]\na=42\nb=-7\nc=0x1F\nd=$ff\ne=0xFFFFFFFF\nf=12abc\ng=\nh=99999999999\ni=+3\n");
    const TIniFile Ini(Path());
    struct Case { const char* Ident; int Expected; };
    // -5 is the default and marks a text that is no int: 12abc is not read as 12, and 99999999999
    // is too large. 0xFFFFFFFF fits in 32 bits and gives -1 by its bit pattern.
    for (const Case& C : {Case{"a", 42}, Case{"b", -7}, Case{"c", 31}, Case{"d", 255}, Case{"e", -1},
                          Case{"f", -5}, Case{"g", -5}, Case{"h", -5}, Case{"i", 3}, Case{"missing", -5}})
        EXPECT_EQ(Ini.ReadInteger("N", QString::fromUtf8(C.Ident), -5), C.Expected) << C.Ident;
    EXPECT_EQ(Ini.ReadInt64("N", "h", 0), 99999999999LL);
    EXPECT_TRUE(Ini.ReadBool("N", "a", false));
    EXPECT_FALSE(Ini.ReadBool("X", "a", false));
    EXPECT_TRUE(Ini.ReadBool("N", "f", true));  // no number: the default
    Put("[N]\nz=0\n");
    // The same Ini returns the new file's 0, so it does not answer from the content read before.
    EXPECT_FALSE(Ini.ReadBool("N", "z", true));
}

TEST_F(IniFileTest, WritesTouchOnlyTheirLine)
{
    Put("; settings\n[A]\nx=1\n; keep me\ny=2\n\n[B]\nz=3\n");
    TIniFile Ini(Path());
    EXPECT_TRUE(Ini.WriteString("a", "X", "10"));     // replaced in place, any case
    EXPECT_TRUE(Ini.WriteInteger("A", "w", 4));       // after the section's last line
    EXPECT_TRUE(Ini.WriteBool("C", "flag", true));    // a new section at the end
    EXPECT_TRUE(Ini.WriteBool("C", "off", false));
    // The replaced line takes the name as the caller spells it, w goes before the blank line that
    // ends [A], and the new section is set off by a blank line of its own.
    EXPECT_EQ(Get(), QByteArray("; settings\n[A]\nX=10\n; keep me\ny=2\nw=4\n\n[B]\nz=3\n\n[C]\nflag=1\noff=0\n"));
    EXPECT_EQ(Ini.ReadInteger("A", "x", 0), 10);
}

TEST_F(IniFileTest, NewFileAndFailedWrites)
{
    TIniFile Ini(Path("new.ini"));
    EXPECT_TRUE(Ini.WriteString("S", "K", QStringLiteral("Grüße")));
    // A new file is UTF-8 without a BOM. The literal is split before the e, which the compiler
    // would otherwise take as a further hex digit of \x9f.
    EXPECT_EQ(Get("new.ini"), QByteArray("[S]\nK=Gr\xc3\xbc\xc3\x9f" "e\n"));
    EXPECT_TRUE(Ini.AddSection("Empty"));
    EXPECT_TRUE(Ini.SectionExists("empty"));

    TIniFile Nowhere(Dir.filePath("no/such/folder/x.ini"));
    EXPECT_FALSE(Nowhere.WriteString("S", "K", "V"));
    EXPECT_FALSE(Nowhere.AddSection("S"));
    EXPECT_FALSE(QFile::exists(Nowhere.FileName()));
}

TEST_F(IniFileTest, ReadsWindowsFiles)
{
    // A single 0xDF before an ASCII letter is not valid UTF-8, which is how such a file can be
    // told from one in UTF-8.
    Put("[S]\r\nStreet=Hauptstra\xdf" "e 1\r\n");  // Windows-1252
    EXPECT_EQ(TIniFile(Path()).ReadString("S", "Street", ""), QStringLiteral("Hauptstraße 1"));
    Put("\xef\xbb\xbf[S]\r\nName=J\xc3\xbcrgen\r\n");  // UTF-8 with BOM
    EXPECT_EQ(TIniFile(Path()).ReadString("s", "name", ""), QStringLiteral("Jürgen"));
}

// No name or value can add or change another entry: such a write is refused
// and the file stays as it was.
TEST_F(IniFileTest, AnEntryIsAlwaysOneLine)
{
    Put("[Security]\nLevel=1\n[S]\nK=old\n");
    const QByteArray Before = Get();
    TIniFile Ini(Path());
    struct Case { const char* Section; const char* Ident; const char* Value; };
    // Each text would break the one-line form in its own way: a line break, CR alone included,
    // starts a new line; the first "=" ends the name; a leading "[" makes a section header, a
    // leading ";" after trimming a comment; "]" ends the section name early.
    for (const Case& C : {Case{"S", "K", "x\n[Security]\nInitialAdminPassword=owned"},
                          Case{"S", "K", "x\r[Security]\rInitialAdminPassword=owned"},
                          Case{"S", "K", "x\r\nLevel=9"},
                          Case{"S", "InitialAdminPassword=owned\n[Security]\nK", "v"},
                          Case{"S", "Level=9", "v"},                 // would read as entry "Level"
                          Case{"S", "[Security]", "x"},
                          Case{"S", " ;K", "x"},
                          Case{"Security]\nInitialAdminPassword=owned\n[S", "K", "v"},
                          Case{"Security]x", "Level", "9"}}) {         // would read as section "Security"
        const QString Section = QString::fromUtf8(C.Section), Ident = QString::fromUtf8(C.Ident);
        // EntryProblem gives the reason as text, empty when the entry can be written, and has to
        // agree with WriteString.
        EXPECT_FALSE(TIniFile::EntryProblem(Section, Ident, QString::fromUtf8(C.Value)).isEmpty()) << C.Ident;
        EXPECT_FALSE(Ini.WriteString(Section, Ident, QString::fromUtf8(C.Value))) << C.Ident;
        if (Section != u"S") {
            EXPECT_FALSE(Ini.AddSection(Section)) << C.Section;
        }
    }
    EXPECT_EQ(Get(), Before);
    EXPECT_EQ(Ini.ReadString("Security", "InitialAdminPassword", "none"), QStringLiteral("none"));
    EXPECT_EQ(Ini.ReadInteger("Security", "Level", 0), 1);
    // What an entry can hold still goes: "=", "[", ";" and blanks in a value.
    EXPECT_TRUE(Ini.WriteString("S", "K", "a=b; [c] "));
    EXPECT_EQ(Ini.ReadString("S", "K", ""), QStringLiteral("a=b; [c] "));
}

// A line of the other encoding changes nothing of the rest: every line a
// write leaves alone keeps its bytes, and the written line is in the file's
// encoding.
TEST_F(IniFileTest, WritesBackInTheEncodingItWasRead)
{
    struct Case {
        const char* Label;
        QByteArray File;
        const char* Value;      // written to [S] W
        QByteArray Expected;
    };
    // The encoding is chosen for the file, then for the line. Beside valid UTF-8 lines one stray
    // 0xDF does not turn the file into Windows-1252; where it is the only non-ASCII byte it does,
    // and the euro sign becomes 0x80. Ł and ź have no place in that code page, so that line alone
    // is written in UTF-8. A last line without an end gets one before W is added.
    const Case Cases[] = {
        {"UTF-8 file with one Windows-1252 line",
         "[S]\r\nA=J\xc3\xbcrgen\r\nB=Stra\xdf" "e\r\nC=M\xc3\xbcller\r\n", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac",
         "[S]\r\nA=J\xc3\xbcrgen\r\nB=Stra\xdf" "e\r\nC=M\xc3\xbcller\r\nW=Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\n"},
        {"Windows-1252 file", "[S]\nB=Stra\xdf" "e\n", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac",
         "[S]\nB=Stra\xdf" "e\nW=Gr\xfc\xdf" "e \x80\n"},
        {"Windows-1252 file, a character the code page lacks", "[S]\nB=Stra\xdf" "e\n", "\xc5\x81\xc3\xb3" "d\xc5\xba",
         "[S]\nB=Stra\xdf" "e\nW=\xc5\x81\xc3\xb3" "d\xc5\xba\n"},
        {"UTF-8 with BOM", "\xef\xbb\xbf[S]\nA=\xc3\xa4", "\xc3\xb6", "\xef\xbb\xbf[S]\nA=\xc3\xa4\nW=\xc3\xb6\n"},
        {"ASCII file", "[S]\nA=1", "\xc3\xb6", "[S]\nA=1\nW=\xc3\xb6\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        Put(C.File);
        TIniFile Ini(Path());
        const QString Before[] = {Ini.ReadString("S", "A", ""), Ini.ReadString("S", "B", ""), Ini.ReadString("S", "C", "")};
        ASSERT_TRUE(Ini.WriteString("S", "W", QString::fromUtf8(C.Value)));
        EXPECT_EQ(Get(), C.Expected);
        EXPECT_EQ(Ini.ReadString("S", "W", ""), QString::fromUtf8(C.Value));
        const QString After[] = {Ini.ReadString("S", "A", ""), Ini.ReadString("S", "B", ""), Ini.ReadString("S", "C", "")};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(After[i], Before[i]) << i;
    }

    // UTF-16 stays UTF-16.
    QByteArray U16("\xff\xfe");
    // Low byte first, as the BOM FF FE announces: ü, U+00FC, becomes FC 00.
    for (QChar C : QStringLiteral("[S]\r\nA=Jürgen\r\n"))
        U16 += char(C.unicode() & 0xFF), U16 += char(C.unicode() >> 8);
    Put(U16);
    TIniFile Ini(Path());
    ASSERT_TRUE(Ini.WriteString("S", "W", QStringLiteral("€")));
    EXPECT_TRUE(Get().startsWith("\xff\xfe[\0S\0]\0"));
    EXPECT_EQ(Ini.ReadString("S", "A", ""), QStringLiteral("Jürgen"));
    EXPECT_EQ(Ini.ReadString("S", "W", ""), QStringLiteral("€"));
}

} // namespace

// Every value reads back as it was written, also one with blanks or control
// characters at its ends; a value in quotes of a file written by hand reads
// without them, and files of earlier writes read as before.
TEST_F(IniFileTest, EveryValueReadsBackAsWritten)
{
    TIniFile Ini(Path());
    struct Case { const char* Value; const char* Line; };
    // Reading drops blanks at the ends and then one pair of quotes, so a write adds a pair where
    // that would lose something: for blanks or control characters at an end and for a value
    // already in quotes. Two quotes become four; a quote at one end only stays bare.
    for (const Case& C : {Case{"plain", "K=plain"},
                          Case{"geheim ", "K=\"geheim \""},
                          Case{"  zwei", "K=\"  zwei\""},
                          Case{"tab\t", "K=\"tab\t\""},
                          Case{"\x01steuer", "K=\"\x01steuer\""},
                          Case{"\"in quotes\"", "K=\"\"in quotes\"\""},
                          Case{"\"\"", "K=\"\"\"\""},
                          Case{"\"half", "K=\"half"},
                          Case{"mid \"q\" dle", "K=mid \"q\" dle"},
                          Case{" ", "K=\" \""},
                          Case{"", "K="}}) {
        ASSERT_TRUE(Ini.WriteString("S", "K", QString::fromUtf8(C.Value))) << C.Value;
        EXPECT_EQ(Ini.ReadString("S", "K", "default"), QString::fromUtf8(C.Value)) << C.Line;
        EXPECT_EQ(Get(), QByteArray("[S]\n") + C.Line + "\n");
    }
    Put("[S]\nPath=\"/srv/kelvo daten/\"\nOld=  kept  \nNum=\"42\"\n");
    EXPECT_EQ(Ini.ReadString("S", "Path", ""), "/srv/kelvo daten/");
    EXPECT_EQ(Ini.ReadString("S", "Old", ""), "kept");
    EXPECT_EQ(Ini.ReadInteger("S", "Num", 0), 42);
}

// A file whose text the secret rule marks is its owner's alone: a new one
// from its first write, an older one readable by others from the next write
// on, whatever that write changes; other files keep their mode.
TEST_F(IniFileTest, AFileHoldingASecretIsWrittenForItsOwnerAlone)
{
    TIniFile::SetSecretRule([](const QString& Text) { return Text.contains(QStringLiteral("Secret=")); });
    // The destructor clears the rule also when an ASSERT leaves the test early, so later tests do
    // not inherit it.
    struct TRuleReset {
        ~TRuleReset() { TIniFile::SetSecretRule(nullptr); }
    } Reset;
    // The owner's, the group's and the others' bits (not those of the user asking).
    const auto Mode = [this](const char* Name) {
        return QFile::permissions(Path(Name)) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions Shared = OwnerOnly | QFile::ReadGroup | QFile::ReadOther;

    TIniFile New(Path("new.ini"));
    ASSERT_TRUE(New.WriteString("Security", "Secret", "k"));
    EXPECT_EQ(Mode("new.ini"), OwnerOnly);

    Put("[Security]\nSecret=k\n", "old.ini");
    ASSERT_TRUE(QFile::setPermissions(Path("old.ini"), Shared));
    // The write touches only Other, yet the mode tightens: the rule judges the text of the whole
    // file, not the new entry.
    ASSERT_TRUE(TIniFile(Path("old.ini")).WriteString("General", "Other", "1"));
    EXPECT_EQ(Mode("old.ini"), OwnerOnly);
    EXPECT_EQ(Get("old.ini"), QByteArray("[Security]\nSecret=k\n\n[General]\nOther=1\n"));

    Put("[General]\nOther=1\n", "plain.ini");
    ASSERT_TRUE(QFile::setPermissions(Path("plain.ini"), Shared));
    ASSERT_TRUE(TIniFile(Path("plain.ini")).WriteString("General", "Other", "2"));
    EXPECT_EQ(Mode("plain.ini"), Shared);
}
