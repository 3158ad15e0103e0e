// The shared CSV reader and writer: RFC 4180 fields and records, the text
// encodings of a file, and write errors.
#include "base/dzCSV.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kl;

// The table fixes the edge cases: a lone CR ends a record just as LF and CRLF do, and a line end
// after the last record adds none. A blank line is a record with one empty field, while an empty
// text has no records at all.
TEST(ParseCSV, RecordsAndFields)
{
    struct Case { const char* Text; char Delimiter; QList<QStringList> Records; };
    const Case Cases[] = {
        {"a;b;c", ';', {{"a", "b", "c"}}},
        {"a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"a\nb\rc", ',', {{"a"}, {"b"}, {"c"}}},
        {"\"x;y\";z", ';', {{"x;y", "z"}}},
        {"\"O\"\"Brien\",1", ',', {{"O\"Brien", "1"}}},
        {"\"line 1\r\nline 2\",end\r\n", ',', {{"line 1\r\nline 2", "end"}}},
        {"a,,\r\n\r\nb", ',', {{"a", "", ""}, {""}, {"b"}}},
        {"\"\",x", ',', {{"", "x"}}},
        {"a\tb", '\t', {{"a", "b"}}},
        {"", ',', {}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ParseCSV(QString::fromUtf8(C.Text), QLatin1Char(C.Delimiter)), C.Records) << C.Text;
}

TEST(CSVField, QuotesOnlyWhereNeeded)
{
    EXPECT_EQ(CSVField(QStringLiteral("plain"), QLatin1Char(',')), QStringLiteral("plain"));
    EXPECT_EQ(CSVField(QStringLiteral("a,b"), QLatin1Char(',')), QStringLiteral("\"a,b\""));
    // The same text needs no quotes here, because its comma is not the delimiter of this file.
    EXPECT_EQ(CSVField(QStringLiteral("a,b"), QLatin1Char(';')), QStringLiteral("a,b"));
    EXPECT_EQ(CSVField(QStringLiteral("say \"hi\""), QLatin1Char(',')), QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(CSVField(QStringLiteral("two\nlines"), QLatin1Char(',')), QStringLiteral("\"two\nlines\""));
    // The third argument asks for quotes even where the content does not need them.
    EXPECT_EQ(CSVField(QString(), QLatin1Char(','), true), QStringLiteral("\"\""));
    // What the writer makes, the reader gives back.
    const QStringList Values{QStringLiteral("Łódź"), QStringLiteral("O\"Brien"), QStringLiteral("a,b\r\nc"), {}};
    // The last value is a null string. It comes back as an empty field, which QString treats as
    // equal, so the trailing delimiter must not be lost.
    EXPECT_EQ(ParseCSV(CSVRecord(Values, QLatin1Char(',')), QLatin1Char(',')), QList<QStringList>{Values});
}

// A leading sign is guarded unless the text reads as a value: "-50,00" stays, "-1+2" gets an
// apostrophe. A text that already has an apostrophe before something guardable gets a second one,
// so "'=1" is written "''=1" and reading takes off just one. "'-50,00" is doubled as well, because
// the reader strips an apostrophe in front of a negative amount. "'Ort" needs none.
TEST(CSVGuardedCell, GuardsFormulasAndLeavesNumbers)
{
    struct Case { const char* Text; const char* Written; };
    const Case Cases[] = {
        {"=HYPERLINK(\"http://example.org\";\"x\")", "'=HYPERLINK(\"http://example.org\";\"x\")"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"+48 42 1", "'+48 42 1"},
        {"-1+2", "'-1+2"},
        {"-Zeile", "'-Zeile"},
        {"\tx", "'\tx"},
        {"'=1", "''=1"},
        {"'-50,00", "''-50,00"},
        // Values stay values.
        {"-50,00", "-50,00"},
        {"-1.234,56", "-1.234,56"},
        {"+5", "+5"},
        {"-1:30", "-1:30"},
        {"-12,50%", "-12,50%"},
        {"-50,00 €", "-50,00 €"},
        {"50,00", "50,00"},
        {"'Ort", "'Ort"},
        {"", ""},
    };
    for (const Case& C : Cases) {
        const QString Text = QString::fromUtf8(C.Text);
        EXPECT_EQ(CSVGuardedCell(Text), QString::fromUtf8(C.Written)) << C.Text;
        // The import reads back what was exported.
        EXPECT_EQ(CSVUnguardedCell(CSVGuardedCell(Text)), Text) << C.Text;
    }
    // A file written while negative amounts were guarded reads as numbers.
    EXPECT_EQ(CSVUnguardedCell(QStringLiteral("'-50,00")), QStringLiteral("-50,00"));
}

TEST(DecodeCSVText, Encodings)
{
    const QString Text = QStringLiteral("Müller;Łódź");
    const QByteArray Utf8 = Text.toUtf8();
    QByteArray Utf16LE("\xFF\xFE", 2), Utf16BE("\xFE\xFF", 2);
    // Builds both byte orders by hand from the 16-bit units. U+0141, the first letter of the
    // second word, gives 41 01 in the little-endian array and 01 41 in the big-endian one.
    for (QChar C : Text) {
        const ushort U = C.unicode();
        Utf16LE += char(U & 0xFF);
        Utf16LE += char(U >> 8);
        Utf16BE += char(U >> 8);
        Utf16BE += char(U & 0xFF);
    }
    // The result must equal Text exactly, so the byte order mark may not remain as a first
    // character.
    EXPECT_EQ(DecodeCSVText(QByteArray("\xEF\xBB\xBF") + Utf8), Text);
    EXPECT_EQ(DecodeCSVText(Utf8), Text);
    EXPECT_EQ(DecodeCSVText(Utf16LE), Text);
    EXPECT_EQ(DecodeCSVText(Utf16BE), Text);
    // Not valid UTF-8: Windows-1252, where 0x80 is the euro sign.
    EXPECT_EQ(DecodeCSVText(QByteArray("M\xFCller \x80")), QStringLiteral("Müller €"));
}

TEST(TCSVWriter, WritesBomAndCrLf)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("out.csv"));
    TCSVWriter W;
    ASSERT_TRUE(W.Open(Name));
    EXPECT_TRUE(W.WriteLine(QStringLiteral("Łódź;1")));
    // An empty line still writes its CRLF, which is the second one in the expected bytes.
    EXPECT_TRUE(W.WriteLine(QString()));
    // The file is closed before it is read back, so that nothing is left in the writer's buffer.
    EXPECT_TRUE(W.Close());
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Łódź;1\r\n\r\n").toUtf8());
}

TEST(TCSVWriter, ReportsFailures)
{
    TCSVWriter NoFolder;
    EXPECT_FALSE(NoFolder.Open(QStringLiteral("/nonexistent-folder/x.csv")));
    EXPECT_FALSE(NoFolder.Error().isEmpty());
    // After a failed Open the writer can still be called and reports failure for each line.
    EXPECT_FALSE(NoFolder.WriteLine(QStringLiteral("x")));

    // Linux lets this device be opened and then fails every write as if the disk were full.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    TCSVWriter Full;
    ASSERT_TRUE(Full.Open(QStringLiteral("/dev/full")));
    // The result is not checked because the line may still sit in a buffer. The error has to come
    // out in Close at the latest, so a caller must check Close as well.
    Full.WriteLine(QStringLiteral("a line"));
    EXPECT_FALSE(Full.Close());
    EXPECT_FALSE(Full.Error().isEmpty());
}

namespace {

TEST(CSVRecordFault, NamesTheFieldOfTheFirstQuotingFault)
{
    struct Case {
        const char* Text;
        // Counts records from 0 with the heading included, so 1 is the line after the heading.
        // Column counts from 1. A quoted line break does not start a new record, but Line holds
        // the text only up to the first break, as in the case of the unclosed quote.
        int Index;
        const char* Fault;   // empty: well formed
        int Column, Count;
        const char* Line;
    };
    const Case Cases[] = {
        {"a;b;c\r\n1;\"2;x\";3\r\n", 1, "", 0, 0, ""},
        {"a;b\r\n\"zwei\r\nZeilen\";2\r\n", 1, "", 0, 0, ""},        // a line break inside quotes is no fault
        {"a;b;c\r\n1;2\"x;3\r\n", 1, "Anführungszeichen innerhalb eines Feldes", 2, 2, "1;2\"x;3"},
        {"1;\"2\"x;3", 0, "Zeichen nach dem schließenden Anführungszeichen", 2, 3, "1;\"2\"x;3"},
        {"a;b\r\n1;\"offen\r\nweiter", 1, "Anführungszeichen nicht geschlossen", 2, 2, "1;\"offen"},
        {"a;b\r\n", 3, "", 0, 0, ""},                                 // no such record
    };
    for (const Case& C : Cases) {
        // The start values differ from every expected one, so a fault that leaves an output unset
        // is noticed.
        int Column = -1, Count = -1;
        QString Line = QStringLiteral("x");
        const QString Fault = CSVRecordFault(QString::fromUtf8(C.Text), QLatin1Char(';'), C.Index, Column, Count, Line);
        EXPECT_EQ(Fault, QString::fromUtf8(C.Fault)) << C.Text;
        // For a well-formed or missing record the empty result is all that is checked; the other
        // outputs are left open.
        if (*C.Fault) {
            EXPECT_EQ(Column, C.Column) << C.Text;
            EXPECT_EQ(Count, C.Count) << C.Text;
            EXPECT_EQ(Line, QString::fromUtf8(C.Line)) << C.Text;
        }
    }
}

} // namespace
