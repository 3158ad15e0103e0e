/*
 * Moves database tables to and from an XML exchange format. On export, ExportWith collects the
 * text TableToXML builds per table in one TStringList, and SaveXMLExport encodes it, renews keys
 * if asked and writes or zips it. On import, ImportXMLFile parses the file into a DOM tree,
 * flattens each records element into parallel Values and Names lists and lets ImportRecord update
 * or insert the row, all inside one transaction. RefusalOf decides which tables may be written;
 * during a run it relies on KnownTables and AllowedTables, which TImportScope sets and clears.
 * Import also depends on the right and administrator hooks having been assigned beforehand.
 */
#include "base/dzXML.h"

#include "base/dzCrypt.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/CodePage1252.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <zip.h>

namespace kl {

// While this hook is unset or returns false, ImportXMLFile refuses to start. ImportXMLRecord does
// not ask it.
std::function<bool()> XMLImportRightHook;
// Asked through IsAdministrator for the protected tables below; while it is unset, nobody counts
// as administrator.
std::function<bool()> XMLImportAdminHook;
// Names must be lower case here, because RefusalOf compares them with the lowered table name and
// the comparison is case-sensitive.
const QStringList XMLImportProtectedTables = {
    QStringLiteral("users"),          QStringLiteral("rights"),         QStringLiteral("userrights"),
    QStringLiteral("usergroups"),     QStringLiteral("usergrouprights"), QStringLiteral("userusergroups"),
    QStringLiteral("workgroups"),     QStringLiteral("workgroupusers"), QStringLiteral("system"),
    QStringLiteral("patchlog"),
};
// Passed as the list of allowed tables, this lifts the restriction to named tables. The table must
// still exist, and the protected ones still need an administrator.
const QStringList XMLImportAllTables = {QStringLiteral("*")};
// When set, replaces the Qt file dialogs. The last argument carries the proposed name in and the
// chosen name out; returning false means the user cancelled.
std::function<bool(bool, const QString&, const QString&, const QString&, const QString&, QString&)>
    XMLFileDialogHook;

namespace {

// 128 * 1024 * 1024 bytes. The test is "greater or equal", so a blob of exactly this size is
// already left out of the export.
constexpr qint64 MaxBlobBytes = 134217728;

// Lets the progress window repaint and take a click on cancel during long loops. Event handlers
// can therefore run between two records or two tables.
void ProcessMessages()
{
    // Events of the main thread may be processed only there; without an application object or on a
    // worker thread this does nothing.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

void ShowInfo(const QString& Content, const QString& Instruction = {})
{
    TTaskDialogRequest R;
    R.Content = Content;
    R.Instruction = Instruction;
    R.Icon = tiInformation;
    ExecuteTaskDialog(R);
}

// Text content of an element: markup characters escaped, CR kept as a
// reference (a parser would turn CR LF into LF), and everything outside
// Latin-1 (and the C1 range, which Windows-1252 reads differently) as a
// numeric reference.
QString EscapeXMLText(const QString& S)
{
    // Works on UTF-16 units. "é" (U+00E9) is copied, "€" (U+20AC) becomes "&#8364;". The result
    // holds only characters that XMLFileBytes turns into one byte each.
    QString R;
    R.reserve(S.size() + 8);
    for (int i = 0; i < S.size(); ++i) {
        const QChar C = S.at(i);
        const char16_t U = C.unicode();
        switch (U) {
        case u'&': R += QLatin1String("&amp;"); continue;
        case u'<': R += QLatin1String("&lt;"); continue;
        case u'>': R += QLatin1String("&gt;"); continue;
        case u'\r': R += QLatin1String("&#13;"); continue;
        default: break;
        }
        // U+0080 to U+009F fall through to the numeric reference: written as single bytes,
        // LoadXMLDocument would read them back as Windows-1252 characters, 0x80 as "€" for
        // instance.
        if (U < 0x80 || (U >= 0xA0 && U <= 0xFF)) {
            R += C;
            continue;
        }
        // A surrogate pair must become one reference, since XML does not permit references to
        // single surrogates: D83D DE00 is written as "&#128512;". The extra ++i skips the low half
        // that has been used up.
        char32_t Code = U;
        if (C.isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate()) {
            Code = QChar::surrogateToUcs4(C, S.at(i + 1));
            ++i;
        }
        R += QStringLiteral("&#%1;").arg(quint32(Code));
    }
    return R;
}

// Text64 of a text: its bytes in the 8-bit code page of the files.
QString TextToText64(const QString& Text)
{
    return AnsiToText64(StringToCp1252(Text));
}

// Reverse of TextToText64; both must use the same code page or umlauts would change on the way
// through a file.
QString Text64ToText(const QString& Text)
{
    return Cp1252ToString(Text64ToAnsi(Text));
}

// Columns ending in "_nr" hold keys and references to keys. Their text is left unencoded even in
// Base64 files, which lets RenewXMLGUIDs find a key by plain text search.
bool EndsWithNr(const QString& Name)
{
    return Name.endsWith(QLatin1String("_nr"), Qt::CaseInsensitive);
}

// Whole hours of the local zone's offset at Value (the label of a local date-time).
int LocalOffsetHours(TDateTime Value)
{
    // The offset belongs to Value's own date, not to today: for a German summer date 7200 / 3600
    // gives 2, for a winter date 1. Part hours are dropped, so +5:30 gives 5. If the local time is
    // not valid, the current offset stands in.
    const QDateTime D = DateTimeToQDateTime(Value);
    const QDateTime L(D.date(), D.time(), Qt::LocalTime);
    return L.isValid() ? L.offsetFromUtc() / 3600 : QDateTime::currentDateTime().offsetFromUtc() / 3600;
}

// Keeps keys plain and encodes other text only if Base64 is set. SetFieldFromXML makes the same
// distinction when reading.
QString TextValue(const QString& Text, const QString& Name, bool Base64)
{
    if (EndsWithNr(Name))
        return Text;
    return Base64 ? TextToText64(Text) : Text;
}

// The element text of a column; Ok false for a type the format does not carry.
QString FieldXMLText(const QString& Table, TField* F, bool Base64, bool& Ok)
{
    // Two ways of saying "nothing" matter here. An empty result becomes an empty element, which
    // yields no value on import, so the column is not touched. The word "null" makes
    // SetFieldFromXML clear the column. For strings and memos a NULL gives the first and an empty
    // text the second; for numbers, booleans and dates NULL gives "null".
    Ok = true;
    const QString Name = F->FieldName();
    switch (F->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
        if (F->IsNull())
            return {};
        if (F->AsString().isEmpty())
            return QStringLiteral("null");
        return TextValue(F->AsString(), Name, Base64);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        // Goes through 64 bits for the smaller types too, so one branch serves them without loss.
        return F->IsNull() ? QStringLiteral("null") : QString::number(F->AsLargeInt());
    case ftBoolean:
        if (F->IsNull())
            return QStringLiteral("null");
        // SetFieldFromXML accepts these words regardless of case; they do not depend on the
        // language of the system.
        return F->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // The decimal separator has to be the point that CreateXMLHeader announces, whatever the
        // regional settings are.
        return F->IsNull() ? QStringLiteral("null") : FloatToTextPoint(F->AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        if (F->IsNull())
            return QStringLiteral("null");
        const TDateTime V = F->AsDateTime();
        // lastchange is stored in UTC; the others are local wall-clock times.
        const int Offset = Name.compare(QLatin1String("lastchange"), Qt::CaseInsensitive) == 0
                               ? 0 : LocalOffsetHours(V);
        return DateTimeToXMLText(Offset, V);
    }
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        if (F->IsNull())
            return {};
        // The content of this column is not exported: a filled one is written as "null" and is
        // therefore cleared in the target row on import.
        if (Name.compare(QLatin1String("datainfoext"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("null");
        // Holds bytes although the column type is a memo, so it is encoded whether or not Base64
        // is set; SetFieldFromXML decodes it by the same column name.
        if (Name.compare(QLatin1String("filecontent"), Qt::CaseInsensitive) == 0)
            return F->AsBytes().isEmpty() ? QStringLiteral("null") : BytesToText64(F->AsBytes());
        if (F->AsString().isEmpty())
            return QStringLiteral("null");
        return Base64 ? TextToText64(F->AsString()) : F->AsString();
    case ftGuid:
        if (!F->IsNull() && F->AsString().isEmpty())
            return QStringLiteral("null");
        return F->AsString();
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
    case ftOraBlob: {
        if (F->IsNull())
            return {};
        const QByteArray B = F->AsBytes();
        // Too large a blob does not stop the export: the user is told, the element stays empty and
        // Ok remains true. The message comes once per affected row.
        if (B.size() >= MaxBlobBytes) {
            ShowInfo(QString::fromUtf8("Fehler: BLOB-Felder werden im XML-Import/Export nur bis 128kb Größe "
                                       "unterstützt.\r\n\r\nFeld \"%1\" wird ignoriert.")
                         .arg(Table + QLatin1Char('.') + Name));
            return {};
        }
        return BytesToText64(B);
    }
    default:
        // TableToXML tells the user about such a column and still writes an empty element for it.
        Ok = false;
        return {};
    }
}

// Derives the stem of the key column from the table name: "users" gives "USER" and so the key
// USER_NR. Just one trailing S is cut, a name without it stays as it is, and the two exceptions
// keep theirs, giving TIMES_NR. Export, key renewal and import depend on this one rule.
QString KeyBase(const QString& Table)
{
    QString T = Table.toUpper();
    if (T == QLatin1String("TIMES") || T == QLatin1String("PROJECTPROGRESS"))
        return T;
    if (T.endsWith(QLatin1Char('S')))
        T.chop(1);
    return T;
}

// Returns the chosen name, or an empty string if the user cancelled. Filter has the form
// "XML-Datei (*.xml)|*.xml"; the part before the bar already is what Qt expects. DefaultExt
// reaches only the hook.
QString FileDialog(bool Save, const QString& Title, const QString& Filter, const QString& DefaultExt,
                   const QString& InitialDir, const QString& Initial)
{
    QString Name = Initial;
    if (XMLFileDialogHook)
        return XMLFileDialogHook(Save, Title, Filter, DefaultExt, InitialDir, Name) ? Name : QString();
    // Delphi filter "Text|*.ext" as Qt's "Text (*.ext)".
    QString QtFilter = Filter.section(QLatin1Char('|'), 0, 0);
    // Only the bare file name of Initial is used; a folder in it gives way to InitialDir.
    const QString Start = QDir(InitialDir).filePath(QFileInfo(Initial).fileName());
    return Save ? QFileDialog::getSaveFileName(nullptr, Title, Start, QtFilter)
                : QFileDialog::getOpenFileName(nullptr, Title, Start, QtFilter);
}

// Replaces the content of FileName. On failure Error holds the reason and the file may be left
// empty or incomplete.
bool WriteFileBytes(const QString& FileName, const QByteArray& Bytes, QString& Error)
{
    // Exchange files carry password hashes and stored settings: for their owner only.
    const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile F(FileName);
    // The rights given to open apply only to a file it creates. An existing file keeps its old
    // ones when truncated, hence setPermissions as well, and before the first byte is written. A
    // short write counts as failure.
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate, OwnerOnly) || !F.setPermissions(OwnerOnly)
        || F.write(Bytes) != Bytes.size()) {
        Error = F.errorString();
        return false;
    }
    F.close();
    return true;
}

// Creates an archive with a single entry. Each failure path must release the libzip handle with
// zip_discard, because the handle stays open after a failed add or close.
bool ZipSingleFile(const QString& ZipName, const QString& FileName, QString& Error)
{
    // Starts from nothing, so that no entry of an earlier archive of this name remains.
    QFile::remove(ZipName);
    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(ZipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    if (!Z) {
        // Without a handle there is only the error code. The zip_error_t turns it into text and
        // must live until that text has been copied into Error.
        zip_error_t E;
        zip_error_init_with_code(&E, Err);
        Error = QString::fromUtf8(zip_error_strerror(&E));
        zip_error_fini(&E);
        return false;
    }
    // Start 0 and length 0 mean the whole file. libzip reads it only in zip_close, so FileName
    // must stay in place until this function returns; SaveXMLExport deletes it afterwards.
    zip_source_t* S = zip_source_file(Z, QFile::encodeName(FileName).constData(), 0, 0);
    // The entry is stored under the bare file name, without folders. A successful add hands S over
    // to the archive; only after a failed one must it be freed here.
    if (!S || zip_file_add(Z, QFileInfo(FileName).fileName().toUtf8().constData(), S, ZIP_FL_OVERWRITE) < 0) {
        // Must be fetched before zip_discard, as the text belongs to the handle.
        Error = QString::fromUtf8(zip_strerror(Z));
        if (S)
            zip_source_free(S);
        zip_discard(Z);
        return false;
    }
    // The actual writing happens here, so a full disk or an unreadable source shows up at this
    // point.
    if (zip_close(Z) < 0) {
        Error = QString::fromUtf8(zip_strerror(Z));
        zip_discard(Z);
        return false;
    }
    // The archive file exists only after zip_close, so its rights cannot be narrowed sooner.
    QFile::setPermissions(ZipName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The document tree is built (and freed) by recursion: a file nested deeper
// than the format ever is, is refused before it is built.
bool LoadXMLDocument(const QByteArray& Bytes, QDomDocument& Doc, QString* Error = nullptr)
{
    // Read as Windows-1252 whatever the declaration says.
    const QString Text = Cp1252ToString(Bytes);
    // First of two passes: the stream reader keeps no tree, so deep nesting costs it no recursion.
    // Only text that passes is given to the DOM parser.
    QXmlStreamReader X(Text);
    int Depth = 0;
    // Malformed text also ends this loop, without a message; setContent below then fails on it and
    // supplies the text and line for Error.
    while (!X.atEnd()) {
        const QXmlStreamReader::TokenType T = X.readNext();
        // The document element is level 1. A file with exactly XMLMaxDepth levels passes, one more
        // is refused.
        if (T == QXmlStreamReader::StartElement && ++Depth > XMLMaxDepth) {
            if (Error)
                *Error = QStringLiteral("Die Datei ist tiefer als %1 Ebenen verschachtelt (Element \"%2\", Zeile %3).")
                             .arg(XMLMaxDepth).arg(X.name().toString()).arg(X.lineNumber());
            return false;
        }
        if (T == QXmlStreamReader::EndElement)
            --Depth;
    }
    QString Message;
    int Line = 0;
    if (Doc.setContent(Text, &Message, &Line))
        return true;
    if (Error)
        *Error = QStringLiteral("%1 (Zeile %2)").arg(Message).arg(Line);
    return false;
}

// Memo types count as text here, including a filecontent column, which SetFieldFromXML then
// singles out by its name.
bool IsTextType(TFieldType T)
{
    switch (T) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString:
    case ftGuid: case ftWideMemo: case ftFixedWideChar:
        return true;
    default:
        return false;
    }
}

// Matches the blob branch of FieldXMLText. These types are decoded from Text64 whether or not
// Base64 is set, just as they are written.
bool IsBlobType(TFieldType T)
{
    switch (T) {
    case ftBlob: case ftGraphic: case ftTypedBinary: case ftBytes: case ftVarBytes: case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// Converts one element text to the type of the column. It only fills the field; ImportRecord has
// to put the data set into edit or append state before and post it after.
void SetFieldFromXML(TField* F, const QString& Text, bool Base64)
{
    const QString Name = F->FieldName();
    const TFieldType T = F->DataType();
    // Tested before the type and before decoding, so the word clears a column of whatever type. In
    // a file without Base64 this also applies to a text column whose content is "null".
    if (Text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        F->Clear();
    } else if (IsBlobType(T)) {
        F->SetAsBytes(Text64ToBytes(Text));
    } else if (T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp) {
        // Tries the plain date-time notation first and falls back to the XML form. The offset is
        // not used after the call.
        TDateTime V = 0;
        if (IsDateTimeText(Text) && TryStrToDateTime(Text, V))
            F->SetAsDateTime(V);
        else {
            int Offset = 0;
            F->SetAsDateTime(XMLTextToDateTime(Text, Offset));
        }
    } else if (IsTextType(T)) {
        if (Name.compare(QLatin1String("filecontent"), Qt::CaseInsensitive) == 0)
            F->SetAsBytes(Text64ToBytes(Text));
        else if (EndsWithNr(Name))
            F->SetAsString(Text);
        else
            F->SetAsString(Base64 ? Text64ToText(Text) : Text);
    } else if (T == ftBoolean) {
        // Besides the exported "True", the numeric forms 1 and -1 count as true. Other text gives
        // false without an error.
        F->SetAsBoolean(Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || Text == QLatin1String("1")
                        || Text == QLatin1String("-1"));
    } else if (T == ftSmallint || T == ftInteger || T == ftWord || T == ftLargeint) {
        bool Ok = false;
        // The direct conversion keeps large 64-bit values exact, which a double cannot above 2^53.
        // Only if it fails is the text read as a decimal number and rounded: "2.5" becomes 3, and
        // text that is no number becomes 0.
        const qint64 V = Text.toLongLong(&Ok);
        if (Ok)
            F->SetAsLargeInt(V);
        else
            F->SetAsLargeInt(qRound64(StrToFloatAny(Text, 0)));
    } else if (T == ftFloat || T == ftCurrency || T == ftBCD || T == ftFMTBcd) {
        // "." as the files say, "," as older files of German systems wrote.
        const double V = StrToFloatAny(Text, qQNaN());
        // NaN is the fallback value so that unreadable text can be told from a real 0. It raises
        // an error instead of storing a made-up number.
        if (qIsNaN(V))
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(Text));
        if (T == ftCurrency)
            F->SetAsCurrency(Currency::FromDouble(V));
        else
            F->SetAsFloat(V);
    } else {
        F->SetValue(Text);
    }
}

// The tables of the connected database, lower case; system tables left out.
QSet<QString> DatabaseTables()
{
    // Without a connection the set is empty, and RefusalOf then refuses whatever table it is asked
    // about.
    QSet<QString> R;
    if (!MainConnection)
        return R;
    for (const QString& T : MainConnection->GetTableNames()) {
        const QString L = T.toLower();
        // SQLite reserves this prefix for its internal tables. They count as unknown and so cannot
        // be imported into.
        if (!L.startsWith(QLatin1String("sqlite_")))
            R.insert(L);
    }
    return R;
}

// Both pointers refer to local variables of ImportXMLFile and are null outside a run. They are
// plain globals without locking, so two imports must not run at the same time.
QSet<QString>* KnownTables = nullptr;   // set while ImportXMLFile runs
const QStringList* AllowedTables = nullptr;   // named by the caller of ImportXMLFile while it runs

bool IsAdministrator()
{
    return XMLImportAdminHook && XMLImportAdminHook();
}

// Why records of Table may not be written; empty when they may.
QString RefusalOf(const QString& Table)
{
    // Table must be given in lower case. During a run the list read once at its start is used;
    // otherwise the database is asked again on each call.
    const bool Known = KnownTables ? KnownTables->contains(Table) : DatabaseTables().contains(Table);
    if (!Known)
        return QStringLiteral("Tabelle \"%1\" gibt es in der Datenbank nicht.").arg(Table.toUpper());
    // Outside a run there is no such restriction. Within one, an empty list allows no table, and
    // the wildcard counts only if it is the sole entry.
    if (AllowedTables && *AllowedTables != XMLImportAllTables && !AllowedTables->contains(Table))
        return QStringLiteral("Tabelle \"%1\" gehört nicht zu diesem Import.").arg(Table.toUpper());
    if (XMLImportProtectedTables.contains(Table) && !IsAdministrator())
        return QStringLiteral("In die Tabelle \"%1\" darf nur ein Administrator importieren.").arg(Table.toUpper());
    return {};
}

// MySQL's "Cannot add or update a child row: a foreign key constraint fails".
bool IsForeignKeyFailure(const std::exception& E)
{
    // Only this server error leads to a second attempt. Other exceptions, and foreign key errors
    // reported with a different code, count as ordinary failures.
    const auto* A = dynamic_cast<const EADOError*>(&E);
    return A && A->NativeCode() == QLatin1String("1452");
}

int ImportRecord(const QString& Table, TStringList* Values, TStringList* Names, QString& ErrorText,
                 bool OnlyNewer, bool Base64, bool* ForeignKey);

} // namespace

// Turns finished XML text into the bytes of the file, following the same ranges as EscapeXMLText.
// Units are handled one by one, so surrogate pairs must already have been replaced by references.
// RenewXMLGUIDs uses it to bring a key into the form it has in the file.
QByteArray XMLFileBytes(const QString& Text)
{
    QByteArray B;
    B.reserve(Text.size());
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        if (U < 0x80 || (U >= 0xA0 && U <= 0xFF))
            B.append(char(U));
        else {
            const QByteArray Ref = QStringLiteral("&#%1;").arg(quint32(U)).toLatin1();
            B.append(Ref);
        }
    }
    return B;
}

// The caller owns the returned list. With an empty Root no element is opened, and the table
// element itself becomes the document element; otherwise AddXMLCloseTag has to follow with the
// same name.
TStringList* CreateXMLHeader(const QString& Root, bool Base64)
{
    auto* L = new TStringList;
    L->Add(QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>"));
    const QDateTime Now = QDateTime::currentDateTime();
    // Describes the number format and encoding of the file. ImportXMLFile does not evaluate it:
    // its caller must pass the matching Base64 value.
    L->Add(QStringLiteral("<?settings decimalpoint=\".\" date=\"%1\" time=\"%2\" base64encoded=\"%3\"?>")
               .arg(Now.toString(QStringLiteral("yyyyMMdd")), Now.toString(QStringLiteral("HHmmss")),
                    Base64 ? QStringLiteral("true") : QStringLiteral("false")));
    if (!Root.isEmpty())
        L->Add(QLatin1Char('<') + Root + QLatin1Char('>'));
    return L;
}

void AddXMLCloseTag(const QString& Name, TStringList* Lines)
{
    Lines->Add(QStringLiteral("</") + Name + QLatin1Char('>'));
}

bool TableToXML(const QString& Table, TStringList*& Lines, const QString& SQL, const TXMLExportFilter& Filter,
                bool IncludeCancelled, bool Base64)
{
    // A leading underscore is a switch and not part of the name: "_users" exports the table users
    // including its cancelled rows.
    QString T = Table;
    if (T.startsWith(QLatin1Char('_'))) {
        T.remove(0, 1);
        IncludeCancelled = true;
    }
    // A list created here belongs to the caller, also when the function returns false.
    if (!Lines)
        Lines = new TStringList;
    try {
        QString Q = SQL.isEmpty() ? QStringLiteral("select * from ") + T : SQL;
        // Without IncludeCancelled the table needs a storniert column, otherwise the query fails
        // and the table is reported as an error.
        if (!IncludeCancelled)
            Q = AddWhereCondition(Q, QStringLiteral("storniert is null"));
        auto DS = OpenSQL(Q, true);
        if (!DS || !DS->Active())
            return false;
        QStringList Unsupported;
        // The table is gathered in one string and added to Lines only when complete, so an
        // exception halfway leaves no unclosed element behind.
        QString X = QLatin1Char('<') + T + QLatin1Char('>');
        for (DS->First(); !DS->Eof(); DS->Next()) {
            // A row the filter turns down leaves an empty records element. The import reads no
            // values from it and passes over it. The filter is also given Lines and may add to it.
            if (Filter && !Filter(T, DS.get(), Lines)) {
                X += QLatin1String("<records/>");
                continue;
            }
            X += QLatin1String("<records>");
            for (int i = 0; i < DS->FieldCount(); ++i) {
                TField* F = DS->Fields(i);
                bool Ok = true;
                const QString V = FieldXMLText(T, F, Base64, Ok);
                // One message per column and table, not one per row.
                if (!Ok && !Unsupported.contains(F->FieldName())) {
                    Unsupported << F->FieldName();
                    ShowInfo(QStringLiteral("Fehler: Feldtyp wird nicht unterstützt #%1 / Feld: %2")
                                 .arg(int(F->DataType()))
                                 .arg(F->FieldName()));
                }
                // Upper case is what the import relies on: it looks for LASTCHANGE, and
                // RenewXMLGUIDs looks for the key element, in this spelling.
                const QString N = F->FieldName().toUpper();
                if (V.isEmpty())
                    X += QLatin1Char('<') + N + QLatin1String("/>");
                else
                    X += QLatin1Char('<') + N + QLatin1Char('>') + EscapeXMLText(V) + QLatin1String("</") + N
                         + QLatin1Char('>');
            }
            X += QLatin1String("</records>");
        }
        X += QLatin1String("</") + T + QLatin1Char('>');
        Lines->Add(X);
        return true;
    } catch (const std::exception& E) {
        ShowErrorDialog(ExceptionText(E), QString());
        return false;
    }
}

namespace {

// Common path of both exports. Wrapped puts the tables into a tables element; without it the file
// consists of one table element. FileName is changed in place, so the caller learns the extension
// and the name finally chosen.
bool ExportWith(const QStringList& Tables, const QString& SQL, bool Wrapped, QString& FileName, bool NewGUIDs,
                const TXMLExportFilter& Filter, const QString& InitialDir, bool IncludeCancelled,
                bool AskFileName, bool Zip, bool Base64, QWidget* Parent)
{
    const QString Ext = Zip ? QStringLiteral(".zip") : QStringLiteral(".xml");
    const QString DlgFilter = Zip ? QStringLiteral("Zipdatei (*.zip)|*.zip") : QStringLiteral("XML-Datei (*.xml)|*.xml");
    // For an archive the extension is replaced: "data.xml" has 8 characters and the suffix 3,
    // left(4) keeps "data" and the result is "data.zip". A plain XML export keeps an extension it
    // is given.
    if (Zip)
        FileName = QFileInfo(FileName).suffix().isEmpty() ? FileName + Ext
                   : FileName.left(FileName.size() - QFileInfo(FileName).suffix().size() - 1) + Ext;
    else if (QFileInfo(FileName).suffix().isEmpty())
        FileName += Ext;
    if (AskFileName) {
        const QString N = FileDialog(true, QString::fromUtf8("Bitte wählen Sie den Namen der Ausgabedatei für den Export"),
                                     DlgFilter, Ext, InitialDir, FileName);
        if (N.isEmpty())
            return false;
        FileName = N;
    }
    // From here on NewGUIDs means the answer of the user, no longer just the offer to ask.
    if (NewGUIDs) {
        TTaskDialogRequest R;
        R.Content = QString::fromUtf8("Wollen Sie eine neue eindeutige GUID-Struktur für die Datensätze erzeugen?");
        R.Instruction = QString::fromUtf8("Neue Primärschlüssel erzeugen");
        R.Icon = tiQuestion;
        R.CommonButtons = cbYes | cbNo;
        NewGUIDs = ExecuteTaskDialog(R) == mrYes;
    }
    std::unique_ptr<TStringList> Lines(CreateXMLHeader(Wrapped ? QStringLiteral("tables") : QString(), Base64));
    auto Progress = StartProgressExBase(QStringLiteral("XML-Datenbank-Export"), piExport,
                                        QStringLiteral("Lese Daten aus Tabellen"), QStringLiteral("Schreibe XML-Datei"),
                                        int(Tables.size()), 400, false, Parent);
    Progress->Show();
    // Stays false if there is no table name to export; then no file is written.
    bool Ok = false;
    int No = 0;
    for (const QString& T : Tables) {
        if (T.isEmpty())
            continue;
        ++No;
        Progress->SetText2(QStringLiteral("Datei: ") + FileName + QStringLiteral("\r\n\r\nTabelle: ") + T.toUpper());
        Progress->SetPosition(No);
        // TableToXML takes a reference to a pointer and would create a list for a null one. This
        // one is set, so ownership stays with Lines.
        TStringList* L = Lines.get();
        // Without Wrapped a query of the caller's own is run as given, with no condition on
        // cancelled rows added.
        Ok = TableToXML(T, L, SQL, Filter, Wrapped ? IncludeCancelled : true, Base64);
        // Gives a click on cancel the chance to arrive before the check that follows.
        ProcessMessages();
        if (Progress->Cancel())
            break;
    }
    if (Wrapped)
        AddXMLCloseTag(QStringLiteral("tables"), Lines.get());
    bool Result = false;
    // A cancelled export writes nothing, since up to here the data exists only in memory.
    if (!Progress->Cancel() && Ok)
        Result = SaveXMLExport(Lines.get(), FileName, Zip, NewGUIDs, Tables.join(QLatin1Char(';')), Progress.get());
    Progress->Close(0);
    return Result;
}

// Splits at semicolons, trims each name and removes one pair of enclosing quotes: users;
// "rights";; gives users and rights.
QStringList SplitTables(const QString& Tables)
{
    QStringList R;
    for (QString T : Tables.split(QLatin1Char(';'))) {
        T = T.trimmed();
        if (T.size() >= 2 && T.startsWith(QLatin1Char('"')) && T.endsWith(QLatin1Char('"')))
            T = T.mid(1, T.size() - 2);
        if (!T.isEmpty())
            R << T;
    }
    return R;
}

} // namespace

bool ExportTablesToXML(const QString& Tables, QString& FileName, bool NewGUIDs, const TXMLExportFilter& Filter,
                       const QString& InitialDir, bool IncludeCancelled, bool AskFileName, bool Zip, bool Base64)
{
    return ExportWith(SplitTables(Tables), QString(), true, FileName, NewGUIDs, Filter, InitialDir,
                      IncludeCancelled, AskFileName, Zip, Base64, nullptr);
}

bool ExportSQLToXML(QWidget* Parent, const QString& Table, const QString& SQL, QString& FileName, bool NewGUIDs,
                    const TXMLExportFilter& Filter, const QString& InitialDir, bool AskFileName, bool Zip,
                    bool Base64)
{
    // The table name serves as file name; ExportWith adds the extension.
    if (FileName.isEmpty())
        FileName = Table;
    return ExportWith({Table}, SQL, false, FileName, NewGUIDs, Filter, InitialDir, true, AskFileName, Zip, Base64,
                      Parent);
}

// Reports failure itself, so callers need only the result. Without an archive the XML is written
// straight to FileName.
bool SaveXMLExport(TStringList* Lines, QString& FileName, bool Zip, bool NewGUIDs, const QString& Tables,
                   IDZProgress* Progress)
{
    if (Progress)
        Progress->SetText2(QStringLiteral("Erzeuge XML-Datei auf Festplatte"));
    QString Error;
    const QByteArray Bytes = XMLFileBytes(Lines->Text());
    bool Ok = true;
    if (Zip) {
        const QFileInfo Info(FileName);
        // The XML is put next to the archive under the same name: "a.b.zip" leads to "a.b.xml",
        // since only the last extension is dropped.
        const QString XmlName = Info.dir().filePath(Info.completeBaseName() + QStringLiteral(".xml"));
        Ok = WriteFileBytes(XmlName, Bytes, Error);
        // The keys are renewed in the XML before it is packed: the archive cannot be read as XML.
        if (Ok && NewGUIDs) {
            if (Progress)
                Progress->SetText2(QStringLiteral("Generiere neue GUIDS für XML-Datei"));
            RenewXMLGUIDs(Tables, XmlName);
        }
        if (Ok)
            Ok = ZipSingleFile(FileName, XmlName, Error);
        // Just an intermediate step for the archive, removed whether or not packing succeeded.
        // ZipSingleFile has finished reading it by now.
        QFile::remove(XmlName);
    } else {
        Ok = WriteFileBytes(FileName, Bytes, Error);
        if (Ok && NewGUIDs) {
            if (Progress)
                Progress->SetText2(QStringLiteral("Generiere neue GUIDS für XML-Datei"));
            RenewXMLGUIDs(Tables, FileName);
        }
    }
    if (!Ok) {
        ShowErrorDialog(Error, QStringLiteral("Fehler beim Datenexport"));
        return false;
    }
    if (Progress)
        Progress->SetText2(QStringLiteral("Fertig"));
    return true;
}

// Gives the records of the named tables new keys by replacing text in the file, not by changing
// the tree. The DOM serves only to find the keys; the rest of the file stays byte for byte the
// same.
void RenewXMLGUIDs(const QString& Tables, const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        ShowErrorDialog(F.errorString(), QString::fromUtf8("Neue Primärschlüssel erzeugen"));
        return;
    }
    QByteArray Bytes = F.readAll();
    F.close();
    QDomDocument Doc;
    if (!LoadXMLDocument(Bytes, Doc))
        return;
    QStringList Keys;
    for (const QString& T : SplitTables(Tables)) {
        QString Name = T.startsWith(QLatin1Char('_')) ? T.mid(1) : T;
        QDomNodeList Els = Doc.elementsByTagName(Name);
        // The list may name a table in the singular: "user" then finds the element "users". The
        // search is case-sensitive, which fits because the export writes the name as it appears in
        // the list.
        if (Els.isEmpty())
            Els = Doc.elementsByTagName(Name + QLatin1Char('s'));
        if (Els.isEmpty())
            continue;
        // Formed from the element actually found, not from the name in the list: "users" leads to
        // USER_NR.
        const QString KeyName = KeyBase(Els.at(0).toElement().tagName()) + QStringLiteral("_NR");
        for (QDomElement R = Els.at(0).firstChildElement(QStringLiteral("records")); !R.isNull();
             R = R.nextSiblingElement(QStringLiteral("records"))) {
            const QString K = R.firstChildElement(KeyName).text().trimmed();
            // An empty key must stay out: an empty search text matches at each position without
            // moving on, and the replacement loop below would not end.
            if (!K.isEmpty())
                Keys << K;
        }
    }
    // Every occurrence anywhere in the file, so that references in other tables follow.
    for (const QString& K : Keys) {
        // One new GUID per old key, used for all its occurrences, keeps references between records
        // intact.
        const QByteArray New = NewGUIDString().toLatin1();
        // Both sides are compared in upper case so that references in other spelling are found.
        // QByteArray changes ASCII letters only and keeps the length, so positions in Upper are
        // valid in Bytes.
        const QByteArray Old = XMLFileBytes(K).toUpper();
        // Has to be made anew for each key, because the previous round has replaced Bytes.
        QByteArray Upper = Bytes.toUpper();
        qsizetype From = 0, Pos;
        QByteArray Out;
        while ((Pos = Upper.indexOf(Old, From)) >= 0) {
            Out += Bytes.mid(From, Pos - From);
            Out += New;
            From = Pos + Old.size();
        }
        Out += Bytes.mid(From);
        Bytes = Out;
    }
    QString Error;
    if (!WriteFileBytes(FileName, Bytes, Error))
        ShowErrorDialog(Error, QString::fromUtf8("Neue Primärschlüssel erzeugen"));
}

// Appends to two lists that run in parallel: Names holds at each index the element the value came
// from. Elements without content add no entry, which is why their columns stay untouched on
// import. The recursion is bounded by the depth check in LoadXMLDocument.
void ReadXMLRecordValues(const QDomNode& Nodes, TStringList* Values, TStringList* Names)
{
    for (QDomNode N = Nodes.firstChild(); !N.isNull(); N = N.nextSibling()) {
        // The text is a node of its own below the element, so the column name comes from the
        // parent: <USER_NR>x</USER_NR> adds "x" and "USER_NR".
        if (N.isText() || N.isCDATASection()) {
            Values->Add(N.nodeValue().trimmed());
            Names->Add(N.parentNode().nodeName());
        } else if (N.hasChildNodes())
            ReadXMLRecordValues(N, Values, Names);
    }
}

// Entry for a single record outside a file import: RefusalOf then checks existence and protection
// but no list of allowed tables. It opens no transaction.
int ImportXMLRecord(const QString& Table, TStringList* Values, TStringList* Names, QString& ErrorText,
                    bool OnlyNewer, bool Base64)
{
    return ImportRecord(Table, Values, Names, ErrorText, OnlyNewer, Base64, nullptr);
}

namespace {

// Writes one record and returns 1 if written, 0 if there was nothing to do and -1 on failure.
// ForeignKey may be null; it is set only when the database part throws, and tells the caller
// whether a later attempt may succeed.
int ImportRecord(const QString& Table, TStringList* Values, TStringList* Names, QString& ErrorText,
                 bool OnlyNewer, bool Base64, bool* ForeignKey)
{
    const QString T = Table.toLower();
    // Only tables of the connected database that this import may write.
    ErrorText = RefusalOf(T);
    if (!ErrorText.isEmpty())
        return -1;
    // Must precede the key search, which reads entry 0 if no name matches.
    if (Values->Count() == 0)
        return 0;
    const QString Base = KeyBase(T);
    const QString KeyName = Base + QStringLiteral("_NR");
    // If no element bears the key name, the first value is taken as key; the GUID check below
    // decides whether it can be one.
    int KeyIndex = 0;
    for (int i = 0; i < Names->Count(); ++i)
        if (Names->Strings(i).toUpper() == KeyName) {
            KeyIndex = i;
            break;
        }
    QString Key = Values->Strings(KeyIndex);
    // Keys are normally plain even in Base64 files. One that is not a GUID as it stands is given a
    // second chance by decoding it.
    if (Base64 && !IsGUID(Key))
        Key = Text64ToStr(Key);
    // This failure shows its own message and leaves ErrorText empty, so ImportXMLFile does not
    // bring up a second dialog for it.
    if (!IsGUID(Key)) {
        ShowErrorDialog(QStringLiteral("\"%1\" ist keine gültige GUID für Schlüsselfeld \"%2_NR\" in Tabelle \"%3\".")
                            .arg(Key, Base, T),
                        QString::fromUtf8("Ungültiges Schlüsselfeld"));
        return -1;
    }
    try {
        // A table name cannot be bound as a parameter. It goes into the SQL text only after
        // RefusalOf has found it among the tables of the database; the key is bound.
        auto DS = OpenSQL(QStringLiteral("select * from %1 where %2_Nr = ?").arg(T, Base), true, nullptr, {Key});
        if (!DS || !DS->Active())
            throw EDatabaseError(QStringLiteral("select * from %1").arg(T));
        // Only columns the table has count.
        std::vector<std::pair<TField*, QString>> Sets;
        bool OtherThanKey = false;
        for (int i = 0; i < Names->Count(); ++i) {
            TField* F = DS->FindField(Names->Strings(i));
            if (!F)
                continue;
            Sets.emplace_back(F, Values->Strings(i));
            if (F->FieldName().compare(KeyName, Qt::CaseInsensitive) != 0)
                OtherThanKey = true;
        }
        // A record that offers nothing but its key would change nothing, so it counts as skipped
        // and no row is created for it.
        if (!OtherThanKey)
            return 0;
        if (!DS->IsEmpty()) {
            TField* LC = DS->FindField(QStringLiteral("LastChange"));
            // Keeps the existing row if it is newer than the record or equally old. Without a
            // LASTCHANGE value the file counts as date 0, so a row with a normal date stays. A row
            // whose own LastChange is NULL is overwritten.
            if (OnlyNewer && LC) {
                const int Idx = Names->IndexOf(QStringLiteral("LASTCHANGE"));
                int Offset = 0;
                const TDateTime FileValue = Idx >= 0 ? XMLTextToDateTime(Values->Strings(Idx), Offset) : 0;
                if (!LC->IsNull() && LC->AsDateTime() >= FileValue)
                    return 0;
            }
            DS->Edit();
        } else {
            DS->Append();
            // A provisional key for the new row. If the record names its key column, the loop
            // below replaces it with the key from the file, which keeps references from other
            // records valid.
            if (TField* K = DS->FindField(Base + QStringLiteral("_nr")))
                K->SetAsString(NewGUIDString());
        }
        // The order of the file applies, so if a column occurs twice the later value stays.
        for (const auto& [F, V] : Sets)
            SetFieldFromXML(F, V, Base64);
        DS->Post();
        return 1;
    } catch (const std::exception& E) {
        if (ForeignKey)
            *ForeignKey = IsForeignKeyFailure(E);
        QStringList All;
        for (int i = 0; i < Values->Count(); ++i)
            All << Names->Strings(i) + QLatin1Char('=') + Values->Strings(i);
        ErrorText = QStringLiteral("Tabelle \"%1\".\r\rDatensatz konnte nicht geschrieben werden.\r\rFehler: %2\r\r%3")
                        .arg(T.toUpper(), ExceptionText(E), All.join(QLatin1String("\r\n")));
        return -1;
    }
}

} // namespace

namespace {

// A record held back by a foreign key, written again once the others are in.
struct TDeferredRecord {
    QString Table;
    TStringList Values, Names;
};

// Asks whether to stop after a record that failed; true to stop.
bool AskCancel(const QString& ErrorText, const QString& Table)
{
    TTaskDialogRequest Q;
    Q.Content = ErrorText + QStringLiteral("\r\rWollen Sie abbrechen?");
    Q.Instruction = QStringLiteral("Datenimport");
    Q.Icon = tiError;
    Q.CommonButtons = cbYes | cbNo;
    // The key for a remembered answer contains the table and the current date, so an answer given
    // for one table does not cover another table or another day.
    Q.DontShowKey = QStringLiteral("{D276C868-5A11-4E6B-AF4A-0CF7FC485ED1}") + Table
                    + FormatDateTime(FormatSettings.ShortDateFormat, Date());
    Q.RememberMode = 2;
    return ExecuteTaskDialog(Q) == mrYes;
}

void ReportNotImported(const TXMLImportResult& R)
{
    QStringList Lines;
    // With 3 refused and 2 failed records the first line says 5. Skipped records are not part of
    // the sum, as nothing went wrong with them.
    Lines << QString::fromUtf8("%1 Datensätze wurden nicht importiert.").arg(R.Refused + R.Failed);
    if (R.Refused > 0)
        Lines << QString::fromUtf8("Abgewiesen: %1 (Tabellen: %2)").arg(R.Refused).arg(R.RefusedTables.join(QStringLiteral(", ")));
    if (R.Failed > 0)
        Lines << QString::fromUtf8("Fehlerhaft: %1").arg(R.Failed);
    Lines << QString::fromUtf8("Importiert: %1").arg(R.Written);
    TTaskDialogRequest Q;
    Q.Content = Lines.join(QStringLiteral("\r\n"));
    Q.Instruction = QStringLiteral("Datenimport");
    Q.Icon = tiWarning;
    ExecuteTaskDialog(Q);
}

// Sets the scope of one import run and clears it when the run ends.
struct TImportScope {
    TImportScope(QSet<QString>* Known, const QStringList* Allowed)
    {
        KnownTables = Known;
        AllowedTables = Allowed;
    }
    // As a destructor this also runs when the import is left by an early return or an exception,
    // so the pointers cannot outlive what they point to.
    ~TImportScope()
    {
        KnownTables = nullptr;
        AllowedTables = nullptr;
    }
};

} // namespace

bool ImportXMLFile(QString FileName, const TXMLImportFilter& Filter, bool OnlyNewer, bool Base64,
                   const QStringList& AllowedTableNames, TXMLImportResult* Result)
{
    TXMLImportResult Counts;
    // Cleared at once, so that the early exits below hand back zeros and not the counts of an
    // earlier run.
    if (Result)
        *Result = Counts;
    if (!XMLImportRightHook || !XMLImportRightHook()) {
        ShowInfo(QString::fromUtf8("Sie haben nicht das Recht \"Daten importieren\"."), QStringLiteral("Datenimport"));
        return false;
    }
    // An empty or outdated name leads to the file dialog instead of an error; cancelling it ends
    // the import silently.
    if (!QFileInfo::exists(FileName)) {
        FileName = FileDialog(false, QString::fromUtf8("Bitte wählen Sie eine XML-Datei"),
                              QStringLiteral("XML-Datei (*.xml)|*.xml"), QStringLiteral(".dzxml"), QString(), FileName);
        if (FileName.isEmpty())
            return false;
    }
    QDomDocument Doc;
    QFile File(FileName);
    QString LoadError;
    // If the file cannot be opened, the parser is not called and LoadError stays empty; the
    // message then names only the file.
    const bool Loaded = File.open(QIODevice::ReadOnly) && LoadXMLDocument(File.readAll(), Doc, &LoadError);
    if (!Loaded || !MainConnection) {
        QString Text = QStringLiteral("XML-Datei\r\n\r\n\"%1\"\r\n\r\nkonnte nicht geladen werden.").arg(FileName);
        if (!LoadError.isEmpty())
            Text += QStringLiteral("\r\n\r\n") + LoadError;
        ShowInfo(Text, QStringLiteral("Datenimport"));
        return false;
    }
    // The document element holds the table elements, or (single-table file) is one.
    QList<QDomElement> TableEls;
    const QDomElement Root = Doc.documentElement();
    // A records child directly below the root means that the root is itself a table, as
    // ExportSQLToXML writes it. Otherwise each child of the root is taken as a table.
    if (!Root.firstChildElement(QStringLiteral("records")).isNull())
        TableEls << Root;
    else
        for (QDomElement E = Root.firstChildElement(); !E.isNull(); E = E.nextSiblingElement())
            TableEls << E;

    auto Progress = StartProgressExBase(QStringLiteral("XML-Import"), piImport, QStringLiteral("Lese XML-Datei"),
                                        QStringLiteral("Datei: ") + FileName, int(TableEls.size()));
    Progress->SetSubVisible(true);
    Progress->Show();

    QSet<QString> Tables = DatabaseTables();
    QStringList Allowed;
    // Lowered to match the comparison in RefusalOf, so callers may use either case.
    for (const QString& T : AllowedTableNames)
        Allowed << T.toLower();
    // Declared after Tables and Allowed and therefore destroyed before them; the order must stay
    // this way.
    const TImportScope Scope(&Tables, &Allowed);
    std::vector<std::unique_ptr<TDeferredRecord>> Deferred;
    // One record: written, skipped, held back by a foreign key or failed.
    auto Import = [&](const QString& Name, TStringList& Values, TStringList& Names, bool Last) {
        QString ErrorText;
        bool ForeignKey = false;
        const int R = ImportRecord(Name, &Values, &Names, ErrorText, OnlyNewer, Base64, &ForeignKey);
        if (R == 1) {
            ++Counts.Written;
            return true;
        }
        if (R == 0) {
            ++Counts.Skipped;
            return true;
        }
        // The only case that returns false, and it means "keep for later". Success, skipping and
        // final failure return true because the record is done with.
        if (ForeignKey && !Last)
            return false;
        ++Counts.Failed;
        // An empty text means the message has already been shown. Choosing to stop acts like a
        // click on cancel, and the loops end at their next check.
        if (!ErrorText.isEmpty() && AskCancel(ErrorText, Name))
            Progress->ClickCancel();
        return true;
    };
    MainConnection->BeginTrans();
    try {
        int TableNo = 0;
        for (const QDomElement& TE : TableEls) {
            Progress->SetPosition(++TableNo);
            const QString Name = TE.tagName();
            QList<QDomElement> Recs;
            for (QDomElement R = TE.firstChildElement(QStringLiteral("records")); !R.isNull();
                 R = R.nextSiblingElement(QStringLiteral("records")))
                Recs << R;
            // Nothing of a table this import may not write is read.
            if (!RefusalOf(Name.toLower()).isEmpty()) {
                // Only records with content are counted, so the empty elements left by an export
                // filter do not appear as refused.
                int WithValues = 0;
                for (const QDomElement& R : Recs) {
                    TStringList Values, Names;
                    ReadXMLRecordValues(R, &Values, &Names);
                    WithValues += Values.Count() > 0 ? 1 : 0;
                }
                if (WithValues > 0) {
                    Counts.Refused += WithValues;
                    // A table that occurs more than once in the file is still listed once.
                    if (!Counts.RefusedTables.contains(Name.toLower()))
                        Counts.RefusedTables << Name.toLower();
                }
                continue;
            }
            Progress->SetSubMax(Recs.size());
            int No = 0;
            for (const QDomElement& R : Recs) {
                ++No;
                Progress->SetSubPosition(No);
                Progress->SetSubText(QStringLiteral("Tabelle: %1 (%2/%3)").arg(Name.toUpper()).arg(No).arg(Recs.size()));
                auto Rec = std::make_unique<TDeferredRecord>();
                ReadXMLRecordValues(R, &Rec->Values, &Rec->Names);
                // The order matters: empty records do not reach the filter, and the filter may
                // alter both lists before the record is written. A record it turns down appears in
                // none of the counts.
                if (Rec->Values.Count() > 0 && (!Filter || Filter(Name, &Rec->Values, &Rec->Names))
                    && !Import(Name, Rec->Values, Rec->Names, false)) {
                    Rec->Table = Name;
                    Deferred.push_back(std::move(Rec));
                }
                ProcessMessages();
                if (Progress->Cancel())
                    break;
            }
            if (Progress->Cancel())
                break;
        }
        // Records whose parent came later: again, while that writes any; the
        // last round reports what is still held back.
        for (bool Last = false; !Deferred.empty() && !Progress->Cancel();) {
            // Repeats while a round makes progress. With 5 held back and 3 written, 2 remain and
            // another round follows; if that writes none, 2 equals Before and Last is set. The
            // next round then counts these two as failed instead of keeping them, and the loop
            // ends even if records refer to each other.
            const size_t Before = Deferred.size();
            std::vector<std::unique_ptr<TDeferredRecord>> Again;
            for (auto& Rec : Deferred) {
                // After a cancel the remaining records are carried over without another attempt,
                // so that they are counted below.
                if (Progress->Cancel() || !Import(Rec->Table, Rec->Values, Rec->Names, Last))
                    Again.push_back(std::move(Rec));
                ProcessMessages();
            }
            Deferred = std::move(Again);
            if (Last)
                break;
            Last = Deferred.size() == Before;
        }
        // The last round leaves nothing behind, so this adds only records still waiting when the
        // user stopped.
        Counts.Failed += int(Deferred.size());
        // Committed also when the user stopped: what was written stays.
        MainConnection->CommitTrans();
    } catch (const std::exception& E) {
        // Database errors of single records are dealt with in ImportRecord. What arrives here,
        // such as a failing commit or a filter that throws, undoes the whole file. The check
        // avoids a rollback when the transaction has already ended.
        if (MainConnection->InTransaction())
            MainConnection->RollbackTrans();
        ShowErrorDialog(ExceptionText(E), QStringLiteral("Datenimport"));
        Progress->Close(0);
        if (Result)
            *Result = Counts;
        return false;
    }
    const bool Cancelled = Progress->Cancel();
    Progress->Close(500);
    if (Result)
        *Result = Counts;
    // The result is false although the other records have been written and committed; a caller
    // that needs the difference must look at Result.
    if (Counts.Refused + Counts.Failed > 0) {
        ReportNotImported(Counts);
        return false;
    }
    // A cancelled run also gives false, while the records written before the stop remain in the
    // database.
    return !Cancelled;
}

} // namespace kl
