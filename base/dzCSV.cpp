/*
 * Reads and writes delimited text. On the way in, ReadCSVFile turns bytes into text through
 * DecodeCSVText, ParseCSV splits that into records, and CSVUnguardRecords takes off the "'" that
 * keeps a spreadsheet from running a cell as a formula. On the way out, CSVGuardedCell adds that
 * mark, CSVRecord quotes and joins the fields, and TCSVWriter buffers the lines. Guarding is a
 * separate step that CSVRecord does not do. The writer goes from Open through WriteLine to Close,
 * and its first error sticks until the next Open.
 */
#include "base/dzCSV.h"

#include "rtl/CodePage1252.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kl {

namespace {

constexpr qsizetype BufferLimit = 1 << 16;

bool StartsWith(const QByteArray& Bytes, const char* Mark, int Length)
{
    return Bytes.size() >= Length && memcmp(Bytes.constData(), Mark, size_t(Length)) == 0;
}

QString Decode(QStringConverter::Encoding Encoding, QByteArrayView Bytes)
{
    QStringDecoder Decoder(Encoding, QStringConverter::Flag::Stateless);
    return Decoder.decode(Bytes);
}

} // namespace

// A byte order mark decides first. Without one the text counts as UTF-8 only if every byte fits; a
// lone 0xE4 before an ASCII letter does not, so such a file is read as code page 1252, where it is
// "ä".
QString DecodeCSVText(const QByteArray& Bytes)
{
    if (StartsWith(Bytes, "\xEF\xBB\xBF", 3))
        return Decode(QStringConverter::Utf8, QByteArrayView(Bytes).sliced(3));
    if (StartsWith(Bytes, "\xFF\xFE", 2))
        return Decode(QStringConverter::Utf16LE, QByteArrayView(Bytes).sliced(2));
    if (StartsWith(Bytes, "\xFE\xFF", 2))
        return Decode(QStringConverter::Utf16BE, QByteArrayView(Bytes).sliced(2));
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result in a QString performs the decoding, so hasError below speaks for the
    // whole input. The stateless flag makes a character cut off at the end an error too.
    const QString Text = Utf8.decode(Bytes);
    if (!Utf8.hasError())
        return Text;
    return Cp1252ToString(Bytes);
}

bool ReadCSVFile(const QString& FileName, QString& Text, QString& Error)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Error = F.errorString();
        return false;
    }
    Text = DecodeCSVText(F.readAll());
    return true;
}

// Inside quotes, delimiters and line breaks are plain text and a doubled quote stands for one.
// With ";" the text a;"b;""c" gives the two fields a and b;"c. An empty line yields a record with
// one empty field.
QList<QStringList> ParseCSV(const QString& Text, QChar Delimiter)
{
    QList<QStringList> Records;
    QStringList Record;
    QString Field;
    bool Quoted = false;
    bool Pending = false;                     // a record has begun
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text[I];
        if (Quoted) {
            if (C == QLatin1Char('"')) {
                if (I + 1 < N && Text[I + 1] == QLatin1Char('"')) {
                    Field += C;
                    ++I;
                } else {
                    Quoted = false;
                }
            } else {
                Field += C;
            }
            continue;
        }
        if (C == QLatin1Char('"')) {
            Quoted = true;
            Pending = true;
        } else if (C == Delimiter) {
            Record << Field;
            Field.clear();
            Pending = true;
        } else if (C == QLatin1Char('\r') || C == QLatin1Char('\n')) {
            if (C == QLatin1Char('\r') && I + 1 < N && Text[I + 1] == QLatin1Char('\n'))
                ++I;
            Record << Field;
            Records << Record;
            Record.clear();
            Field.clear();
            Pending = false;
        } else {
            Field += C;
            Pending = true;
        }
    }
    // Catches a last record without a line break. Pending is needed for a text of just two quotes,
    // where Field and Record are both empty; after a final line break nothing is added.
    if (Pending || !Field.isEmpty() || !Record.isEmpty()) {
        Record << Field;
        Records << Record;
    }
    return Records;
}

// Walks the text by the same quoting rules as ParseCSV, so Index, counted from 0, means the same
// record. Column counts from 1, and Count is set even when there is no fault. For a;b"c with ";"
// and Index 0 it reports a quote inside a field, Column 2 and Count 2.
QString CSVRecordFault(const QString& Text, QChar Delimiter, int Index, int& Column, int& Count, QString& Line)
{
    Column = 0;
    Count = 0;
    Line.clear();
    int Record = 0, Field = 1;
    qsizetype RecordStart = 0;
    bool Quoted = false, AfterQuote = false, Filled = false;   // Filled: the field has text outside quotes
    QString Fault;
    int FaultColumn = 0;
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text[I];
        if (Quoted) {
            if (C == QLatin1Char('"')) {
                if (I + 1 < N && Text[I + 1] == QLatin1Char('"'))
                    ++I;
                else {
                    Quoted = false;
                    AfterQuote = true;
                }
            }
            continue;
        }
        const bool LineEnd = C == QLatin1Char('\r') || C == QLatin1Char('\n');
        if (C == QLatin1Char('"')) {
            if (Record == Index && Fault.isEmpty() && (Filled || AfterQuote)) {
                Fault = AfterQuote ? QStringLiteral("Zeichen nach dem schließenden Anführungszeichen")
                                   : QStringLiteral("Anführungszeichen innerhalb eines Feldes");
                FaultColumn = Field;
            }
            Quoted = true;
            AfterQuote = false;
        } else if (C == Delimiter || LineEnd) {
            if (LineEnd) {
                if (Record == Index) {
                    Count = Field;
                    break;
                }
                if (C == QLatin1Char('\r') && I + 1 < N && Text[I + 1] == QLatin1Char('\n'))
                    ++I;
                ++Record;
                Field = 1;
                RecordStart = I + 1;
            } else {
                ++Field;
            }
            AfterQuote = Filled = false;
        } else {
            if (Record == Index && Fault.isEmpty() && AfterQuote) {
                Fault = QStringLiteral("Zeichen nach dem schließenden Anführungszeichen");
                FaultColumn = Field;
            }
            Filled = true;
        }
    }
    if (Record != Index)
        return QString();
    if (Count == 0)
        Count = Field;
    // An earlier fault takes precedence, because a stray quote opens the quoted state itself and
    // would otherwise be reported as merely unclosed.
    if (Quoted && Fault.isEmpty()) {
        Fault = QStringLiteral("Anführungszeichen nicht geschlossen");
        FaultColumn = Field;
    }
    if (Fault.isEmpty())
        return QString();
    Column = FaultColumn;
    // Line stops at the first line break, so of a record with breaks inside quotes only the first
    // line is returned.
    qsizetype End = RecordStart;
    while (End < N && Text[End] != QLatin1Char('\r') && Text[End] != QLatin1Char('\n'))
        ++End;
    Line = Text.mid(RecordStart, End - RecordStart);
    return Fault;
}

QStringList SplitCSVLine(const QString& Line, QChar Delimiter)
{
    const QList<QStringList> Records = ParseCSV(Line, Delimiter);
    // An empty line gives no records; the caller still gets one empty field and can read the first
    // entry.
    if (Records.isEmpty())
        return {QString()};
    return Records.first();
}

QString CSVField(const QString& Value, QChar Delimiter, bool Always)
{
    const bool Needs = Always || Value.contains(Delimiter) || Value.contains(QLatin1Char('"'))
                       || Value.contains(QLatin1Char('\r')) || Value.contains(QLatin1Char('\n'));
    if (!Needs)
        return Value;
    QString Q = Value;
    Q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + Q + QLatin1Char('"');
}

QString CSVRecord(const QStringList& Values, QChar Delimiter)
{
    QStringList Fields;
    Fields.reserve(Values.size());
    for (const QString& V : Values)
        Fields << CSVField(V, Delimiter);
    return Fields.join(Delimiter);
}

namespace {

// A text that begins with one of the characters that start a formula, after
// any number of "'" (which a guard would have added).
bool BeginsAsFormula(QStringView Text)
{
    qsizetype I = 0;
    while (I < Text.size() && Text[I] == u'\'')
        ++I;
    if (I >= Text.size())
        return false;
    const QChar C = Text[I];
    return C == u'=' || C == u'+' || C == u'-' || C == u'@' || C == u'\t' || C == u'\r';
}

// A signed number as the exports write amounts, hours and shares: digits
// with "." "," or ":" between them, a "%" or "€" at the end. A spreadsheet
// reads it as a value; it calls nothing.
bool IsSignedNumber(QStringView Text)
{
    // Lets "-50,00" and "+5 %" pass as numbers, but not "-1+2" or "+49 30", which therefore get
    // the guard.
    static const QRegularExpression Number(QStringLiteral("^[+-]\\d[\\d.,:]*(\\s?[%€])?$"));
    return Number.match(Text).hasMatch();
}

} // namespace

// "=1+1" becomes "'=1+1", and a text that already reads "'=1" becomes "''=1". CSVUnguardedCell
// removes exactly one mark, so both come back unchanged.
QString CSVGuardedCell(const QString& Text)
{
    // A leading "'" is always guarded, so that the import gets the text back.
    const bool Guard = Text.startsWith(u'\'') ? BeginsAsFormula(Text) : BeginsAsFormula(Text) && !IsSignedNumber(Text);
    return Guard ? u'\'' + Text : Text;
}

QString CSVUnguardedCell(const QString& Text)
{
    // Files written before numbers were left alone carry "'-50,00": those too.
    return Text.startsWith(u'\'') && BeginsAsFormula(QStringView(Text).mid(1)) ? Text.mid(1) : Text;
}

void CSVUnguardRecords(QList<QStringList>& Records)
{
    for (QStringList& R : Records)
        for (QString& F : R)
            F = CSVUnguardedCell(F);
}

// An error while closing here reaches nobody; call Close yourself to learn whether the last lines
// were written.
TCSVWriter::~TCSVWriter()
{
    if (FFile.isOpen())
        Close();
}

bool TCSVWriter::Open(const QString& FileName)
{
    FError.clear();
    FBuffer.clear();
    FFile.setFileName(FileName);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = FFile.errorString();
        return false;
    }
    // The mark goes through the buffer, so a file without lines still gets it at Close.
    // DecodeCSVText recognises it and strips it.
    FBuffer = QByteArray("\xEF\xBB\xBF", 3);
    return true;
}

bool TCSVWriter::WriteLine(const QString& Line)
{
    if (!FError.isEmpty() || !FFile.isOpen()) {
        if (FError.isEmpty())
            FError = QStringLiteral("Die Datei ist nicht geöffnet.");
        return false;
    }
    FBuffer += Line.toUtf8();
    FBuffer += "\r\n";
    return FBuffer.size() < BufferLimit || Flush();
}

bool TCSVWriter::Flush()
{
    if (!FBuffer.isEmpty() && FError.isEmpty()) {
        if (FFile.write(FBuffer) != FBuffer.size() || !FFile.flush())
            FError = FFile.errorString();
    }
    // Emptied after a failure too, so the buffer cannot grow further; FError stops later writes.
    FBuffer.clear();
    return FError.isEmpty();
}

bool TCSVWriter::Close()
{
    if (!FFile.isOpen())
        return FError.isEmpty();
    // The result can be ignored, because a failure stays in FError and decides the return value
    // below.
    Flush();
    FFile.close();
    if (FError.isEmpty() && FFile.error() != QFileDevice::NoError)
        FError = FFile.errorString();
    return FError.isEmpty();
}

} // namespace kl
