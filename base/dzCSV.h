#pragma once
// The one reader and writer of delimited text files (RFC 4180) that every
// import and export uses. Files are written as UTF-8 with a byte-order
// mark, lines ending in CR LF. Files are read as UTF-8 or UTF-16 when a
// byte-order mark says so, as UTF-8 when the bytes are valid UTF-8, and as
// Windows-1252 otherwise.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace kl {

// The text of a file's bytes by the rules above.
QString DecodeCSVText(const QByteArray& Bytes);
// Reads and decodes a whole file; false with Error when it cannot be read.
bool ReadCSVFile(const QString& FileName, QString& Text, QString& Error);

// The records of Text: fields split at Delimiter, a quoted field may hold
// delimiters and line breaks, "" in a quoted field is one quote, records end
// at CR, LF or CR LF outside quotes. An empty line is a record with one
// empty field; a line break at the very end makes no extra record.
QList<QStringList> ParseCSV(const QString& Text, QChar Delimiter);
// The first fault of the quoting in record Index of Text as ParseCSV reads
// it: a quote inside a field that does not begin with one, text after a
// closing quote, or a quote left open at the end. Empty when the record is
// well formed (or missing); else Column is the field (from 1), Count the
// record's number of fields and Line the text of the line it begins on.
QString CSVRecordFault(const QString& Text, QChar Delimiter, int Index, int& Column, int& Count, QString& Line);

// The fields of one line (a record without its line break).
QStringList SplitCSVLine(const QString& Line, QChar Delimiter);

// Value as an RFC 4180 field: enclosed in quotes, inner quotes doubled,
// when it holds the delimiter, a quote, CR or LF, or when Always.
QString CSVField(const QString& Value, QChar Delimiter, bool Always = false);
// A record of such fields, without line break.
QString CSVRecord(const QStringList& Values, QChar Delimiter);

// A text cell that a spreadsheet program would take as a formula (it begins
// with "=", "+", "-", "@", a tab or CR, or with "'" before such a text)
// gets a leading "'"; CSVUnguardedCell takes exactly that one off again and
// leaves every other text as it is. A signed number ("-50,00", "+1:30",
// "-12,5%") is a value, not a formula, and stays as it is.
QString CSVGuardedCell(const QString& Text);
QString CSVUnguardedCell(const QString& Text);
// CSVUnguardedCell of every field, as the imports read a file.
void CSVUnguardRecords(QList<QStringList>& Records);

// Writes a file line by line: the byte-order mark first, CR LF after each
// line. Every failure (create, write, a full disk on flush) is kept in
// Error and makes the later calls fail too.
class TCSVWriter {
public:
    TCSVWriter() = default;
    ~TCSVWriter();
    TCSVWriter(const TCSVWriter&) = delete;
    TCSVWriter& operator=(const TCSVWriter&) = delete;

    bool Open(const QString& FileName);       // created or truncated
    bool WriteLine(const QString& Line);
    bool Close();                             // flushes; false when anything failed
    const QString& Error() const { return FError; }

private:
    bool Flush();
    QFile FFile;
    QByteArray FBuffer;
    QString FError;
};

} // namespace kl
