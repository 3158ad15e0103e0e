/*
 * Builds the tables of a new SQLite database in one go from an SQL script stored as a resource.
 * ParseNewDatabaseSchema splits the script into level, steps, texts and statements, and
 * NewDatabaseSchema keeps the result for the whole run. IsEmptySQLiteDatabase and
 * SchemaTextsUntranslated supply the conditions a caller can test beforehand.
 * CreateNewDatabaseObjects then replaces the tables system and patchlog, runs the statements and
 * carries the old system row over into the new table.
 */
#include "core/KLNewDatabase.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QFile>

namespace kl {

namespace {

const QString sNewDatabaseFile = QStringLiteral(":/core/KLNewDatabase.sql");
const QString sKeptSystem = QStringLiteral("temp.kl_newdatabase_system");

// The values of the markers of one creation.
struct TMarkerValues {
    // Finished SQL literals of a single moment, so all rows of one creation carry the same time.
    QString Now, Utc;
};

// Statement with its markers replaced by literals: the keys are made here,
// the times come from the clock, so nothing from outside enters the text.
QString WithMarkerValues(const QString& Statement, const TMarkerValues& Values)
{
    QString Result;
    Result.reserve(Statement.size() + 64);
    // The quote character that is currently open, or null outside quotes. Markers are replaced
    // only outside, so a "?now" within a string literal or a quoted name stays as it is.
    QChar Quote;
    for (qsizetype I = 0; I < Statement.size(); ++I) {
        const QChar C = Statement[I];
        if (!Quote.isNull()) {
            if (C == Quote)
                Quote = QChar();  // a doubled quote ends and opens again
        } else if (C == u'\'' || C == u'"') {
            Quote = C;
        } else if (C == u'?') {
            const QStringView Rest = QStringView(Statement).mid(I + 1, 4);
            if (Rest == u"guid") {
                // Each occurrence gets a key of its own; two markers in one statement never share
                // one.
                Result += QuotedStr(NewGUIDString());
                I += 4;
                continue;
            }
            if (Rest.startsWith(u"now") || Rest.startsWith(u"utc")) {
                Result += Rest.startsWith(u"now") ? Values.Now : Values.Utc;
                // Skips the three letters after the question mark; the loop's own increment steps
                // past the last of them.
                I += 3;
                continue;
            }
        }
        Result += C;
    }
    return Result;
}

QString SchemaQuotedName(const QString& Name)
{
    return u'"' + QString(Name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QStringList SchemaColumnNames(const QString& Table)
{
    QStringList Names;
    const auto DS = OpenSQL(QStringLiteral("select name from pragma_table_info(?)"), false, nullptr, {Table});
    for (DS->First(); !DS->Eof(); DS->Next())
        Names << DS->Fields(0)->AsString();
    return Names;
}

// The system row kept aside is written into the new table, in the columns
// that both tables have.
void RestoreSystemRow(TADOConnection& C, const QStringList& OldColumns)
{
    // Read only now, because the script's statements must have created the new system table first.
    const QStringList NewColumns = SchemaColumnNames(QStringLiteral("system"));
    QStringList Common;
    for (const QString& Name : OldColumns)
        if (NewColumns.contains(Name, Qt::CaseInsensitive))
            Common << SchemaQuotedName(Name);
    const QString List = Common.join(u',');
    C.Execute("INSERT INTO system (" + List + ") SELECT " + List + " FROM " + sKeptSystem);
    C.Execute("DROP TABLE " + sKeptSystem);
}

} // namespace

TNewDatabaseSchema ParseNewDatabaseSchema(const QString& Text)
{
    TNewDatabaseSchema Schema;
    bool Ok = true;
    // Each statement has to stand on a single line of the script, since every line that does not
    // begin with "--" is taken as a complete one.
    for (const QString& Line : Text.split(u'\n', Qt::SkipEmptyParts)) {
        if (Line.startsWith(QLatin1String("-- level "))) {
            bool LevelOk = false;
            Schema.Level = Line.mid(9).toInt(&LevelOk);
            Ok = Ok && LevelOk;
        } else if (Line.startsWith(QLatin1String("-- steps "))) {
            for (const QString& Step : Line.mid(9).split(u' ', Qt::SkipEmptyParts)) {
                bool StepOk = false;
                Schema.Steps << Step.toInt(&StepOk);
                Ok = Ok && StepOk;
            }
        } else if (Line.startsWith(QLatin1String("-- text "))) {
            Schema.Texts << Line.mid(8);
            // The prefix "-- text " is 8 characters long, so a bar beyond position 8 means the
            // context has at least one character; a missing bar gives -1 and fails as well.
            Ok = Ok && Line.indexOf(u'|') > 8;
        } else if (!Line.startsWith(QLatin1String("--"))) {
            Schema.Statements << Line;
        }
    }
    // Level 0 marks the schema as unusable, although the lists may be filled. An unreadable
    // resource ends up here too, because its empty text yields no steps.
    if (!Ok || Schema.Steps.isEmpty() || Schema.Steps.last() != Schema.Level)
        Schema.Level = 0;
    return Schema;
}

QString NewDatabaseSchemaText()
{
    QFile File(sNewDatabaseFile);
    if (!File.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(File.readAll());
}

const TNewDatabaseSchema& NewDatabaseSchema()
{
    // Parsed on the first call only; a failed read is kept for the rest of the run as well.
    static const TNewDatabaseSchema Schema = ParseNewDatabaseSchema(NewDatabaseSchemaText());
    return Schema;
}

bool IsEmptySQLiteDatabase()
{
    if (CurrentDatabaseType != adtSQLite)
        return false;
    const auto CountOf = [](const QString& SQL) {
        // The default -1 matches none of the expected counts, so a missing value makes the
        // database count as not empty.
        return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), -1).toInt();
    };
    // tbl_name is the table an index or trigger belongs to, so those of system and patchlog are
    // left out along with the tables.
    return CountOf(QStringLiteral("select count(*) as anzahl from sqlite_master "
                                  "where lower(tbl_name) not in ('system', 'patchlog')")) == 0
           && CountOf(QStringLiteral("select count(*) as anzahl from patchlog")) == 0
           && CountOf(QStringLiteral("select count(*) as anzahl from system")) == 1
           && CountOf(QStringLiteral("select count(*) as anzahl from system where coalesce(patchlevel, 0) = 0")) == 1;
}

bool SchemaTextsUntranslated(const TNewDatabaseSchema& Schema)
{
    for (const QString& Entry : Schema.Texts) {
        // Only the first bar separates context and source; further bars belong to the source text.
        const qsizetype Bar = Entry.indexOf(u'|');
        const QByteArray Context = Entry.left(Bar).toUtf8();
        const QString Source = Entry.mid(Bar + 1);
        // translate returns the source when it finds no translation, so a difference proves that
        // one is active.
        if (QCoreApplication::translate(Context.constData(), Source.toUtf8().constData()) != Source)
            return false;
    }
    return true;
}

void CreateNewDatabaseObjects(const TNewDatabaseSchema& Schema)
{
    TADOConnection& C = *MainConnection;
    // Must be read before the DROP below, while the old table still exists.
    const QStringList SystemColumns = SchemaColumnNames(QStringLiteral("system"));
    // A temp table is visible only to the connection that made it, so the copy back has to run on
    // the same one.
    C.Execute("CREATE TABLE " + sKeptSystem + " AS SELECT * FROM system");
    C.Execute(QStringLiteral("DROP TABLE system"));
    C.Execute(QStringLiteral("DROP TABLE patchlog"));
    const TDateTime Local = Now();
    const TMarkerValues Values{SQLiteDateTimeLiteral(Local), SQLiteDateTimeLiteral(LocalToUTC(Local))};
    for (const QString& Statement : Schema.Statements)
        C.Execute(WithMarkerValues(Statement, Values));
    RestoreSystemRow(C, SystemColumns);
}

} // namespace kl
