// The patch steps up to level 46: the first five tables of a new database,
// the conversion of a database with integer keys to GUID keys, and the
// steps 3 to 46. Every statement runs through ExecSQL with the step log.
//
// A step counts its DDL (CREATE, ALTER, the column routines); data updates
// show their errors at once and do not count. Because a failed step keeps
// the database at its level and is repeated by the next run, a column, table
// or index that is already there (left by an interrupted earlier run) counts
// as made.

#include "core/KLFuncsPatchlevel.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <memory>

namespace kl {

namespace {

// The names of built-in rows follow the program's language.
QString TrPatch(const char* Text)
{
    // The context has to be the one the QT_TRANSLATE_NOOP marks below use, or the lookup finds
    // nothing. Without a matching translation Qt returns the source text, so the German name is
    // stored. The argument is read as UTF-8, which the umlauts in the tables need.
    return QCoreApplication::translate("KLFuncsPatchlevel", Text);
}

// Title of the dialog in which ShowLoopError reports a failed read loop.
const QString sUpdateStructure = QStringLiteral("Datenbankstruktur aktualisieren");
// The project type "< kein >".
const QString KeinProjecttypeNr = QStringLiteral("{2326E200-89A4-4046-BDBB-B2043CA04E45}");

// ------------------------------------------------------------- type names

QString Guid() { return SQLTypeGUID; }
// These helpers read the dzDb variables at each call instead of copying them into constants,
// because SetSQLTypeNames fills those variables for a given dialect while the program runs.
QString DateTime() { return SQLTypeDateTime; }
QString Int() { return SQLTypeInteger; }
QString Float() { return SQLTypeFloat; }
QString Flag() { return SQLTypeBoolean; }
QString Money() { return SQLTypeMoney; }
QString Memo() { return SQLTypeMemo; }
// Text(80) gives the dialect's varchar name followed by "(80)".
QString Text(int Length) { return SQLTypeVarchar + "(" + QString::number(Length) + ")"; }

// One column of a CREATE TABLE statement; Attributes begin with a blank.
QString Col(const QString& Name, const QString& Type, const QString& Attributes = {})
{
    // Col("passwort", Text(80), " NULL") gives the name, the type with its length and then NULL.
    // No blank is put before Attributes, so an attribute without its own leading blank would run
    // into the type name.
    return Name + " " + Type + Attributes;
}

// SQLite takes a foreign key only in the column definition; the other
// dialects get it by ALTER TABLE (TStep::ForeignKey).
QString Ref(const QString& Table, const QString& Column)
{
    // The result begins with a blank, so it can follow another attribute: on SQLite " NULL" +
    // Ref("users", "user_nr") becomes " NULL REFERENCES users(user_nr)". Elsewhere the empty
    // string leaves the column definition as it was.
    return CurrentDatabaseType == adtSQLite ? " REFERENCES " + Table + "(" + Column + ")" : QString();
}

// ------------------------------------------------------------ existence

bool TableOpens(const QString& Table)
{
    // The condition 1 = 0 makes the server resolve the table without returning rows, so the probe
    // costs the same for a large table. An exception of any standard kind counts as "does not
    // open", a lost connection as well as a missing table.
    try {
        OpenSQL("select * from " + Table + " where 1 = 0", false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// False where the dialect gives no way to ask.
bool IndexExists(const QString& Table, const QString& Name)
{
    // Each query returns its count as anzahl. The parameters must stand in the order of the
    // question marks, which differs between the dialects: MySQL asks for the table first, SQL
    // Server for the index first.
    QString SQL;
    QVariantList Params;
    switch (CurrentDatabaseType) {
    case adtSQLite:
        // Index names are unique within an SQLite database, so Table is not needed here.
        SQL = QStringLiteral("select count(*) as anzahl from sqlite_master where type = 'index' and lower(name) = lower(?)");
        Params = {Name};
        break;
    case adtMySQL:
        // In MySQL an index name is unique only within its table, so the table takes part in the
        // condition; database() keeps a table of the same name in another schema out of the count.
        SQL = QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                             "where table_schema = database() and lower(table_name) = lower(?) "
                             "and lower(index_name) = lower(?)");
        Params = {Table, Name};
        break;
    case adtMSSQL:
    case adtMSSQLCS:
        SQL = QStringLiteral("select count(*) as anzahl from sys.indexes where name = ? and object_id = object_id(?)");
        Params = {Name, Table};
        break;
    default:
        // In these dialects a CREATE INDEX that fails counts as a failure even if the index was
        // there before.
        return false;
    }
    return OpenSqlCheckCount(SQL, false, nullptr, Params);
}

// ------------------------------------------------------------------ step

// The statements of one step and the AND of the outcomes it counts.
class TStep {
public:
    // Keeps a reference to the log, so the log must outlive the step object. PatchLevels1To46
    // makes a new object for each step, so one step's failure does not reach the outcome of
    // another.
    explicit TStep(TStringList& Log) : FLog(Log) {}

    bool Ok() const { return FOk; }
    TStringList& Log() { return FLog; }
    // FOk goes from true to false once and stays there. The return value is this statement's own
    // outcome, not the sum so far, so a caller can react to a single failure.
    bool Count(bool Outcome)
    {
        FOk = FOk && Outcome;
        return Outcome;
    }

    // A statement whose outcome counts.
    bool Exec(const QString& SQL, bool ShowErrors = false) { return Count(ExecSQL(SQL, ShowErrors, &FLog)); }

    // A data statement: its failure is shown at once and does not count.
    bool Data(const QString& SQL, const QVariantList& Params = {})
    {
        // Reports the outcome without passing it through Count. KeyEachRow uses that result to
        // stop after the first error.
        return ExecSQL(SQL, true, &FLog, nullptr, Params);
    }

    // "alter table t ADD c type attributes"; Attributes begin with a blank.
    bool Add(const QString& Table, const QString& Column, const QString& Type, const QString& Attributes = {})
    {
        // The column name is quoted before it goes into the statement, so callers pass it bare.
        const QString Name = Quoted(Column);
        bool R = ExecSQL("alter table " + Table + " " + SQLAddKeyword + " " + Name + " " + Type + Attributes, false,
                         &FLog);
        // When the ALTER fails, for instance because the column exists, the outcome depends on
        // whether the column is there. Only its presence is checked, not its type: a column left
        // with another type passes too.
        if (!R)
            R = ColumnExists(Table, Name);
        return Count(R);
    }

    // "create table t (...)" with the first column as primary key.
    bool Create(const QString& Table, QStringList Columns, bool ShowErrors = false)
    {
        // Columns is taken by value because the first entry is changed here. The list must not be
        // empty, and its first column must be the key: for "rights" the statement begins with
        // right_nr, its type and PRIMARY KEY, then rightname follows.
        Columns[0] += QStringLiteral(" PRIMARY KEY");
        bool R = ExecSQL("create table " + Table + " (" + Columns.join(QStringLiteral(", ")) + ")", ShowErrors, &FLog);
        // Only the table's presence is checked, not its columns. A table that exists in another
        // form counts as made and is left as it is.
        if (!R)
            R = TableOpens(Table);
        return Count(R);
    }

    bool Index(const QString& Name, const QString& Table, const QString& Column, bool ShowErrors = false)
    {
        // Index names are chosen by the callers and differ for two indexes on one table, as in
        // userrightsIndex and userrights2Index.
        bool R = ExecSQL("CREATE INDEX " + Name + " ON " + Table + " (" + Column + ")", ShowErrors, &FLog);
        if (!R)
            R = IndexExists(Table, Name);
        return Count(R);
    }

    // On SQLite the column definition carries the key already (Ref).
    bool ForeignKey(const QString& Table, const QString& Column, const QString& RefTable,
                    const QString& RefColumn, bool ShowErrors = false)
    {
        // Returns without counting, so on SQLite a caller needs the matching Ref in the column
        // definition; otherwise the relation is missing there.
        if (CurrentDatabaseType == adtSQLite)
            return true;
        // The constraint gets no name of its own, so the server generates one. There is no
        // "already there" test as in Add, Create and Index: the outcome of the ALTER counts as it
        // is.
        return Exec("ALTER TABLE " + Table + " ADD FOREIGN KEY (" + Column + ") REFERENCES " + RefTable + "("
                        + RefColumn + ")",
                    ShowErrors);
    }

private:
    // Column names that are reserved words somewhere ("system" after ADD on MariaDB).
    static QString Quoted(const QString& Column)
    {
        // The comparison ignores case; all other names pass unchanged. Only Add comes through
        // here: CREATE TABLE lists and hand-written updates call QuoteIdentifier themselves.
        const QString L = Column.toLower();
        if (L == QLatin1String("text") || L == QLatin1String("comment") || L == QLatin1String("system"))
            return QuoteIdentifier(Column);
        return Column;
    }

    // The caller's log, shared by all statements of the step. FinishPatchStep clears it after the
    // step.
    TStringList& FLog;
    // Starts true, so a step that counts no statement succeeds: steps 20, 26 and 39 insert rights
    // only and end with true.
    bool FOk = true;
};

// ---------------------------------------------------------------- rights

struct TStepRight {
    // The step that inserts the row. A level for which no step calls InsertStepRights would leave
    // its rows unwritten.
    int Level;
    // The right's key as a GUID in braces, plain ASCII, stored in right_nr.
    const char* Nr;
    // Source text for TrPatch; the translated text is what lands in the database.
    const char* Name;
    // Stored in rightsgroup, a column that exists only from step 16 on.
    int Group;
};

// The rights as the steps up to level 46 insert them (the full list, with
// names and groups as they are today, is written again at level 81).
const TStepRight StepRights[] = {
    {16, "{8E71043A-90D4-441F-861F-88914BFCF9DC}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter anlegen"), 1},
    {16, "{8A8496EC-D645-4C02-961E-9C3615C4435E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter löschen"), 1},
    {16, "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter bearbeiten"), 1},
    {16, "{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter anzeigen"), 1},
    {16, "{558448F5-5B91-4D88-BE04-5BE96965A331}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage anlegen"), 2},
    {16, "{BA5B2E31-8820-4372-BB4C-7973C2C5EFDF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage löschen"), 2},
    {16, "{7D5D814C-8C5F-408B-91E9-EE0D50103058}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage bearbeiten"), 2},
    {16, "{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp anlegen"), 3},
    {16, "{A71F6F7C-3F12-4DCF-9F10-9786F312227B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp löschen"), 3},
    {16, "{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp bearbeiten"), 3},
    {16, "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Allgemein)"), 4},
    {16, "{33F1480F-C719-4B2E-B0BA-D236B5F18099}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt löschen"), 4},
    {16, "{529C4168-02E3-416A-A780-1DFD32E205EF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt bearbeiten"), 4},
    {16, "{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektliste drucken"), 4},
    {16, "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektstatus ändern"), 4},
    {16, "{A7668ECE-1613-4022-9A9C-0018AC108697}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekte aller Mitarbeiter sehen"), 4},
    {16, "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen"), 5},
    {16, "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anlegen"), 6},
    {16, "{01BCA05A-2B01-4998-BF96-44F617B6FE07}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie löschen"), 6},
    {16, "{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie bearbeiten"), 6},
    {16, "{97454784-78A0-45E1-9337-8AB95575CBEE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie ansehen"), 6},
    {16, "{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anderer Mitarbeiter sehen"), 6},
    {16, "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben anlegen"), 7},
    {16, "{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben löschen"), 7},
    {16, "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben bearbeiten"), 7},
    {16, "{E5573A42-083E-4E4E-9ACA-2C1F97982384}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben ansehen"), 7},
    {16, "{F7B986BC-D895-4AE2-8263-BE474081947A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten"), 8},
    {16, "{9F36C910-E898-48F1-8394-0FD0E30939DE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten \"SYSTEM\""), 8},
    {16, "{8B7AFA24-5663-45A9-ACDA-2B0898DBE6E3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten \"ERWEITERT\""), 8},
    {16, "{084168FD-9BE3-4138-B8CF-E8C984B9F658}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Preise sichtbar"), 8},
    {18, "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiterprojekte zuweisen"), 1},
    {20, "{49D76834-FEAC-4C90-96CB-2367EE07DAEA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Hauptprojekte)"), 4},
    {20, "{1C2713CF-49D7-47DD-9640-107BC475D322}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Unterprojekte)"), 4},
    {23, "{B3190A36-63C7-4138-82E4-71CA5A22DB75}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektfortschritt ändern"), 4},
    {26, "{BB731869-571D-4903-879C-A4F3EB2E60EE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Tag"), 5},
    {26, "{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Woche"), 5},
    {26, "{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Monat"), 5},
    {26, "{EF923F0B-7B81-4639-89AE-182FC2354071}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Jahr"), 5},
    {26, "{860D9E51-AB62-4645-9143-F85780FE2761}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik drucken"), 5},
    {39, "{D196094B-6174-4D60-A298-2E65EFECFC51}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik exportieren"), 5},
    {43, "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente anlegen"), 9},
    {43, "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente löschen"), 9},
    {43, "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente bearbeiten"), 9},
    {43, "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente lesen"), 9},
    {44, "{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentenverwaltung öffnen"), 9},
};

// Step 15 inserts this right by itself, before the rights have groups. The same key stands in the
// level 16 rows above; the two do not collide because step 16 empties the table first.
const char* const PreiseSichtbarNr = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";

// Goes through the whole table and inserts the rows of exactly this level: level 20 gives two
// rows, level 44 one. The statement names rightsgroup, so it must not be used before step 16 has
// added that column.
void InsertStepRights(TStep& S, int Level)
{
    // Failures are shown and do not count. If a step is repeated after its rights went in, the
    // primary key refuses the duplicates with a message, and the outcome of the step still depends
    // on its DDL alone.
    for (const TStepRight& R : StepRights)
        if (R.Level == Level)
            S.Data(QStringLiteral("INSERT INTO rights (right_nr,rightname,rightsgroup) values(?,?,?)"),
                   {QString::fromLatin1(R.Nr), TrPatch(R.Name), R.Group});
}

// One built-in project type as step 25 inserts it.
struct TStepProjecttype {
    // The row's key, a GUID in braces.
    const char* Nr;
    // Source text for TrPatch, stored as typename after translation.
    const char* Name;
    // Stored in the column Icon, which step 22 adds.
    int Icon;
};

// The "< kein >" row has to stay first and keep the key of KeinProjecttypeNr: step 25 shows errors
// for the first row only and then points projects at that key.
const TStepProjecttype StepProjecttypes[] = {
    {"{2326E200-89A4-4046-BDBB-B2043CA04E45}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "< kein >"), 8},
    {"{C38E5CA8-47F8-40A8-ABD4-5E33B28C151A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Administration"), 137},
    {"{01540C38-4EDE-4E2B-A5AA-FEE0B106B246}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Buchhaltung"), 49},
    {"{2B242451-160F-4B8A-820D-FFA0D418A570}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Entwicklung"), 26},
    {"{3DEA92B5-82E9-4486-AF8D-F63D194FC651}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Pause"), 192},
    {"{44A42843-73E5-40E7-B436-E0D20069B8B7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Telefon"), 23},
    {"{5B58D4FC-F0B6-400B-B4F6-199742786747}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundengespräche"), 116},
    {"{6DE3599F-6284-45FC-A9FA-A29F0EC35CE0}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "E-Mail"), 18},
    {"{6F97A3E0-7FB6-4386-BEA1-F1AACCD3C62F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Test"), 147},
    {"{7AC0554A-68B1-49E6-A457-92D44FB9D7B2}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Auslieferung"), 24},
    {"{7D748293-25ED-4056-9FB6-EA726B5DC5C2}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Besprechung"), 17},
    {"{8EEE05BB-23F6-43DB-A085-19D3F5BEF1F0}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Hilfestellung"), 150},
    {"{8F6B57CF-FDE8-4A21-83A5-7B2BDE020643}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Support"), 129},
    {"{93A3D54B-BE9A-44D9-A555-DB4897A271D9}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Marketing"), 76},
    {"{96AB26F6-45BE-4F1B-B64D-D29926CC5F46}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Recherche"), 86},
    {"{AA4AF054-CA7C-4D6C-883C-3F70E46B5066}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektierung"), 13},
    {"{ACB4B8E7-91FC-4041-818D-5F89757F5FAC}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Hauptprojekt"), 44},
    {"{ADE19986-03C6-418D-B7A8-A840966E53DE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Beratung"), 156},
    {"{DD38CAF2-9E01-4DA2-A4EB-457D53D2A2EF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Design"), 27},
    {"{EAEE2130-0365-4CB8-83FB-0C976DF50C7E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vertrieb"), 81},
};

// ----------------------------------------------------- level 1 and level 2

// A new database: the first five tables in their GUID-key form.
bool CreateFirstTables(TStringList& Log)
{
    // Creates users and projects before the three tables that refer to them, then the indexes,
    // then the foreign keys. All five CREATE statements are tried even when one fails; the later
    // parts run only while the outcome is still true.
    TStep S(Log);
    S.Create("users", {Col("user_nr", Guid()), Col("lastname", Text(50)), Col("firstname", Text(50)),
                       Col("shortcut", Text(12)), Col("passwort", Text(80), " NULL"), Col("rechte", Int()),
                       Col("email", Text(128), " NULL"), Col("activeproject_nr", Guid(), " NULL")});
    // projects.user_nr gets no foreign key in this function, neither here nor in the loops at the
    // end. Two defaults are set on the server: a billing unit of 60 and a price of 0 per unit.
    S.Create("projects",
             {Col("project_nr", Guid()), Col("user_nr", Guid()), Col("teilprojekt", Int()),
              Col("projectname", Text(40)), Col("startdate", DateTime()), Col("enddate", DateTime()),
              Col("datestarted", DateTime()), Col("datefinished", DateTime()), Col("timeactivated", DateTime()),
              Col("plattform", Int()), Col("minutesneeded", Int()), Col("minutesestimated", Int()),
              Col("priority", Int()), Col("progress", Int()), Col("finished", Flag()), Col("visible", Flag()),
              Col("menuitem", Flag()), Col("progressquery", Flag()), Col("description", Text(255)),
              Col("color", Int()), Col("shortcut", Int()), Col("addhistorymode", Int()),
              Col("addhistorytext", Text(255), " NULL"), Col("abrechnungseinheit", Int(), " default 60"),
              Col("preisproeinheit", Money(), " default 0"), Col("state", Int())});
    // Here both references may be NULL, so a time stamp can exist without a project or user. On
    // SQLite the attribute becomes " NULL REFERENCES projects(project_nr)".
    S.Create("times", {Col("times_nr", Guid()), Col("project_nr", Guid(), " NULL" + Ref("projects", "project_nr")),
                       Col("user_nr", Guid(), " NULL" + Ref("users", "user_nr")), Col("teilprojekt", Int()),
                       Col("fromtime", DateTime()), Col("tilltime", DateTime()), Col("minutesneeded", Int())});
    S.Create("history", {Col("history_nr", Guid()), Col("project_nr", Guid(), Ref("projects", "project_nr")),
                         Col("user_nr", Guid(), Ref("users", "user_nr")), Col("datum", DateTime()),
                         Col(QuoteIdentifier("text"), Memo(), " NULL")});
    // user_nr is tied to users, while ersteller_nr is a plain column without a foreign key.
    S.Create("todo", {Col("todo_nr", Guid()), Col("project_nr", Guid(), Ref("projects", "project_nr")),
                      Col("user_nr", Guid(), Ref("users", "user_nr")), Col("ersteller_nr", Guid()),
                      Col("datum", DateTime()), Col("donedate", DateTime()), Col("readdate", DateTime()),
                      Col("priority", Int()), Col(QuoteIdentifier("text"), Text(128), " NULL"),
                      Col(QuoteIdentifier("comment"), Memo(), " NULL"), Col("enabled", Flag()),
                      Col("tobedonefrom", DateTime()), Col("tobedonetill", DateTime()), Col("alarm", Flag()),
                      Col("color", Int()), Col("permanent", Flag())});

    // Each index and foreign key only while everything before it succeeded.
    struct TIdx {
        // Made of table, column and "Index", for example timesuser_nrIndex. Step 5 uses shorter
        // names, so the two sets do not clash.
        const char* Name;
        const char* Table;
        const char* Column;
        bool ShowErrors;
    };
    static const TIdx Indexes[] = {
        {"projectsproject_nrIndex", "projects", "project_nr", true},
        {"projectsuser_nrIndex", "projects", "user_nr", true},
        {"timestimes_nrIndex", "times", "times_nr", true},
        {"timesproject_nrIndex", "times", "project_nr", true},
        {"timesuser_nrIndex", "times", "user_nr", true},
        {"historyhistory_nrIndex", "history", "history_nr", true},
        {"historyproject_nrIndex", "history", "project_nr", true},
        {"historyuser_nrIndex", "history", "user_nr", true},
        {"historydatumIndex", "history", "datum", true},
        {"todotodo_nrIndex", "todo", "todo_nr", false},
        {"todoproject_nrIndex", "todo", "project_nr", false},
        {"todouser_nrIndex", "todo", "user_nr", false},
        {"tododatumIndex", "todo", "datum", false},
    };
    // Ok is asked again before each entry, so after the first index that cannot be made the rest
    // of the list and both foreign key loops are passed over.
    for (const TIdx& I : Indexes)
        if (S.Ok())
            S.Index(I.Name, I.Table, I.Column, I.ShowErrors);
    // The keys to projects come for all three tables before those to users. On SQLite both loops
    // do nothing, since the CREATE statements carry the references.
    for (const char* T : {"todo", "history", "times"})
        if (S.Ok())
            S.ForeignKey(T, "project_nr", "projects", "project_nr");
    for (const char* T : {"todo", "history", "times"})
        if (S.Ok())
            S.ForeignKey(T, "user_nr", "users", "user_nr");
    return S.Ok();
}

// Gives each row of Table whose Key is empty a key of its own. Rows that
// are alike in every column (time stamps with the same start time, above
// all) get different keys as well, where the dialect can change one row.
void KeyEachRow(TStep& S, const QString& Table, const QString& Key)
{
    // MariaDB gives a key column that it could make the primary key '' in
    // the rows that were there.
    const QString Empty = CurrentDatabaseType == adtMySQL ? "(" + Key + " is null or " + Key + " = '')"
                                                          : "(" + Key + " is null)";
    // Three ways to reach a single row: by rowid on SQLite, by limiting the update to one row on
    // MySQL and SQL Server, and through the start time or an editable dataset for the rest.
    switch (CurrentDatabaseType) {
    case adtSQLite: {
        // The rowid tells rows apart even when all their columns are equal. The alias fixes the
        // name of the result column, which FieldByName asks for below.
        const std::unique_ptr<TADODataSet> Rows =
            OpenSQL("select rowid as kl_rowid from " + Table + " where " + Empty, false);
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            S.Data("update " + Table + " set " + Key + " = ? where rowid = ?",
                   {NewGUIDString(), Rows->FieldByName(QStringLiteral("kl_rowid"))->AsLargeInt()});
        return;
    }
    case adtMySQL:
    case adtMSSQL:
    case adtMSSQLCS: {
        // The number of rows without a key is read first, then one update runs for each. A row
        // that got its key no longer meets the condition, so the next update takes another one:
        // three empty rows need three updates, each with its own GUID.
        const int N = OpenSQLFieldValue("select count(*) as anzahl from " + Table + " where " + Empty,
                                        QStringLiteral("anzahl"), 0)
                          .toInt();
        // MySQL puts the limit at the end of the statement, SQL Server puts top (1) right after
        // update. Without it one update would give all empty rows the same key, which a primary
        // key does not allow.
        const QString SQL = CurrentDatabaseType == adtMySQL
            ? "update " + Table + " set " + Key + " = ? where " + Empty + " limit 1"
            : "update top (1) " + Table + " set " + Key + " = ? where " + Empty;
        // Stops at the first failure. The same statement would probably fail again, and Data shows
        // an error box each time, so going on could mean one box per row.
        for (int i = 0; i < N; ++i)
            if (!S.Data(SQL, {NewGUIDString()}))
                return;
        return;
    }
    default:
        break;
    }
    // With no way to change one row alone, the start time picks the rows. Two stamps that both
    // start at 08:00 are updated together twice and end with one shared key.
    if (Table == QLatin1String("times")) {
        // Keyed by the start time.
        const std::unique_ptr<TADODataSet> Rows = OpenSQL("select fromtime from times", false);
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            const TField* From = Rows->FieldByName(QStringLiteral("fromtime"));
            // A stamp without a start time cannot be addressed by this condition, so it stays
            // without a key.
            if (!From->IsNull())
                S.Data("update times set times_nr = ? where FromTime = " + SQLDateTime(From->AsDateTime()),
                       {NewGUIDString()});
        }
        return;
    }
    // The remaining tables are edited through the dataset, which writes each row back itself.
    const std::unique_ptr<TADODataSet> Rows = OpenSQL("select * from " + Table, false);
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        TField* K = Rows->FieldByName(Key);
        // A key that is already filled stays, so rows keyed by an interrupted run keep the key
        // that other tables may refer to.
        if (!K->AsString().isEmpty())
            continue;
        // Edit opens the current row for the change and Post writes it; both belong around the
        // assignment.
        Rows->Edit();
        K->SetAsString(NewGUIDString());
        Rows->Post();
    }
}

// A database at level 1: integer keys become GUID keys.
bool ConvertIntegerKeys(TStringList& Log)
{
    // The order matters: first the new columns, then a GUID for each project and user, then the
    // copying of those GUIDs to the rows that hold the old integer ids. The integer columns stay
    // in the tables.
    TStep S(Log);
    // The five tables and the key column each one gets.
    const struct {
        const char* Table;
        const char* Key;
    } Keys[] = {{"projects", "project_nr"}, {"users", "user_nr"}, {"todo", "todo_nr"},
                {"history", "history_nr"}, {"times", "times_nr"}};
    // Tries to add the key column as primary key at once. Where that is refused, as SQLite does
    // for an added column, a plain column is added instead. The first try writes no log entry and
    // does not count; only the fallback through Add does.
    for (const auto& K : Keys)
        if (!ExecSQL(QStringLiteral("alter table %1 %2 %3 %4 PRIMARY KEY")
                         .arg(QLatin1String(K.Table), SQLAddKeyword, QLatin1String(K.Key), Guid()),
                     false))
            S.Add(K.Table, K.Key, Guid());

    S.Add("projects", "color", Int());
    S.Add("projects", "shortcut", Int());
    S.Add("projects", "addhistorymode", Int());
    S.Add("projects", "addhistorytext", Text(255), " NULL");
    S.Add("users", "rechte", Int());
    S.Add("users", "email", Text(128), " NULL");
    S.Add("todo", "color", Int());
    // The integer creator id is added in case the table lacks it, because the update of
    // ersteller_nr below names it. In a column made just now the values are NULL and match no
    // user.
    S.Add("todo", "erstellerid", Int());
    S.Add("todo", "permanent", Flag());
    // The GUID reference columns of the child tables must exist before the two loops below fill
    // them.
    S.Add("history", "project_nr", Guid());
    S.Add("history", "user_nr", Guid());
    S.Add("users", "activeproject_nr", Guid(), " NULL");
    S.Add("users", "passwort", Text(80), " NULL");
    S.Add("todo", "user_nr", Guid());
    S.Add("todo", "ersteller_nr", Guid());
    S.Add("todo", "project_nr", Guid());
    S.Add("todo", "readdate", DateTime());
    S.Add("times", "user_nr", Guid(), " NULL");
    S.Add("times", "project_nr", Guid(), " NULL");
    S.Add("projects", "user_nr", Guid());
    S.Add("projects", "abrechnungseinheit", Int(), " default 60");
    S.Add("projects", "preisproeinheit", Money(), " default 0");

    // Projects and users need their keys before the loops below read them; an empty key read there
    // would be copied into all child rows.
    KeyEachRow(S, "history", "history_nr");
    KeyEachRow(S, "todo", "todo_nr");
    KeyEachRow(S, "projects", "project_nr");
    KeyEachRow(S, "users", "user_nr");

    {
        const std::unique_ptr<TADODataSet> P = OpenSQL("select project_nr, projectid from projects", false);
        for (P->First(); !P->Eof(); P->Next()) {
            const TField* Id = P->FieldByName(QStringLiteral("projectid"));
            // Without an integer id no child row can refer to the project, so there is nothing to
            // carry over.
            if (Id->IsNull())
                continue;
            // Order as in the statement: the new GUID first, the old integer id second.
            const QVariantList Params = {P->FieldByName(QStringLiteral("project_nr"))->AsString(), Id->AsInteger()};
            for (const char* T : {"history", "times", "todo"})
                S.Data(QStringLiteral("update %1 set project_nr = ? where ProjectID = ?").arg(QLatin1String(T)),
                       Params);
        }
    }
    {
        // The same mapping for users, with userid as the old key.
        const std::unique_ptr<TADODataSet> U = OpenSQL("select user_nr, userid from users", false);
        for (U->First(); !U->Eof(); U->Next()) {
            const TField* Id = U->FieldByName(QStringLiteral("userid"));
            if (Id->IsNull())
                continue;
            const QVariantList Params = {U->FieldByName(QStringLiteral("user_nr"))->AsString(), Id->AsInteger()};
            for (const char* T : {"history", "times", "todo"})
                S.Data(QStringLiteral("update %1 set user_nr = ? where userid = ?").arg(QLatin1String(T)), Params);
            // A task refers to users twice, to its user and to its creator, so the creator's old
            // id is mapped by a statement of its own.
            S.Data(QStringLiteral("update todo set ersteller_nr = ? where erstellerid = ?"), Params);
            // The projects table has a user too, which is why it appears here and not in the loop
            // over the three child tables.
            S.Data(QStringLiteral("update projects set user_nr = ? where userid = ?"), Params);
        }
    }

    // The loops above find their rows by the integer ids and do not read times_nr, so they do not
    // depend on this call.
    KeyEachRow(S, "times", "times_nr");
    return S.Ok();
}

// ------------------------------------------------------------ levels 3 to 46

bool Level3(TStep& S)
{
    // Adds a nullable date to the five original tables; rows that are there keep NULL. Most tables
    // created by later steps bring the column with them.
    for (const char* T : {"history", "users", "todo", "times", "projects"})
        S.Add(T, "storniert", DateTime(), " NULL");
    return S.Ok();
}

bool Level4(TStep& S)
{
    S.Add("history", "minuten", Int(), " NULL");
    return S.Ok();
}

bool Level5(TStep& S)
{
    // The new tables of this step have no foreign keys; only the relation to projecttypes is made,
    // by step 6, which needs the table created here.
    S.Add("users", "hauptprojekt_nr", Guid(), " NULL");
    S.Add("history", "todo_nr", Guid(), " NULL");
    S.Add("projects", "angefangeneeinheit", Flag());
    S.Create("projecttypes", {Col("projecttype_nr", Guid()), Col("typename", Text(80)), Col("storniert", DateTime())});
    // The price column is named preisproenheit here. Step 14 adds preisproeinheit as a second
    // column, so the two names are not interchangeable.
    S.Create("templates", {Col("template_nr", Guid()), Col("templatename", Text(80)), Col("templategroup_nr", Guid()),
                           Col("templateorder", Int()), Col("description", Text(255)), Col("storniert", DateTime()),
                           Col("preisproenheit", Money(), " default 0"), Col("abrechnungseinheit", Int(), " default 60"),
                           Col("angefangeneEinheit", Flag())});
    S.Index("templates2Index", "templates", "templategroup_nr");
    S.Create("templategroups",
             {Col("templategroup_nr", Guid()), Col("templategroupname", Text(80)), Col("storniert", DateTime())});
    S.Create("todogroups", {Col("todogroup_nr", Guid()), Col("groupname", Text(80)), Col("storniert", DateTime()),
                            Col("color", Int())});
    S.Create("usergroups", {Col("usergroup_nr", Guid()), Col("groupname", Text(80)), Col("storniert", DateTime())});
    S.Create("userusergroups", {Col("userusergroup_nr", Guid()), Col("usergroup_nr", Guid()), Col("user_nr", Guid())});
    // The conversion of an integer-key database creates no indexes itself, so for such a database
    // these four cover the GUID key columns.
    S.Index("usersIndex", "users", "user_nr");
    S.Index("todoIndex", "todo", "todo_nr");
    S.Index("timesIndex", "times", "times_nr");
    S.Index("projectsIndex", "projects", "project_nr");
    return S.Ok();
}

bool Level6(TStep& S)
{
    // On SQLite the reference must come with the new column, since it cannot be added afterwards.
    // SQLite accepts such a column because its default is NULL. The other dialects get the key
    // from the next statement.
    S.Add("projects", "projecttype_nr", Guid(), " NULL" + Ref("projecttypes", "projecttype_nr"));
    S.ForeignKey("projects", "projecttype_nr", "projecttypes", "projecttype_nr");
    return S.Ok();
}

bool Level7(TStep& S)
{
    S.Add("users", "admin", Flag(), " default 0");
    // Holds the key of the main project. Step 7 itself fills it for projects only; step 24 fills
    // it for times.
    for (const char* T : {"projects", "todo", "history", "times"})
        S.Add(T, "parent_project_nr", Guid(), " NULL");
    S.Index("projectsparentIndex", "projects", "parent_project_nr");
    // All users present when the step runs become administrators, so nobody loses access through
    // the new column. Users added later start with the default 0.
    S.Data(QStringLiteral("update users set admin = 1"));
    // Links users to projects, with per-user values such as the shortcut and the minutes.
    S.Create("userprojects",
             {Col("userproject_nr", Guid()), Col("project_nr", Guid(), Ref("projects", "project_nr")),
              Col("user_nr", Guid(), Ref("users", "user_nr")), Col("Menuitem", Flag(), " default 1"),
              Col("shortcut", Int()), Col("timeactivated", DateTime()), Col("minutesneeded", Int(), " default 0"),
              Col("progress", QStringLiteral("INTEGER"), " default 0"), Col("storniert", DateTime())});
    S.Index("userprojectsIndex", "userprojects", "project_nr");
    S.Index("userprojectsUserIndex", "userprojects", "user_nr");
    S.ForeignKey("userprojects", "user_nr", "users", "user_nr", true);
    S.ForeignKey("userprojects", "project_nr", "projects", "project_nr", true);

    // A main project and its subprojects share the order number; a database
    // that was created with GUID keys has none, and nothing to match.
    const std::unique_ptr<TADODataSet> Main = OpenSQL("select * from projects where teilprojekt = 0", false);
    // FindField yields a null pointer when the column auftragnr does not exist, and the loop is
    // then left out. The field belongs to the dataset, so Order gives the value of the current row
    // as the loop moves on.
    const TField* Order = Main->FindField(QStringLiteral("auftragnr"));
    // If a main project and two subprojects carry the order number 12, the update gives all three
    // the main project's key. The main project therefore has its own key as parent.
    if (Order)
        for (Main->First(); !Main->Eof(); Main->Next())
            S.Data(QStringLiteral("update projects set parent_project_nr = ? where auftragnr = ?"),
                   {Main->FieldByName(QStringLiteral("project_nr"))->AsString(), Order->Value()});
    return S.Ok();
}

bool Level9(TStep& S)
{
    S.Add("projects", "progressmode", Int());
    return S.Ok();
}

bool Level10(TStep& S)
{
    // SubMenu is added with the default 1 and also set by an update below, because SQL Server
    // leaves NULL in existing rows when a nullable column with a default is added.
    S.Add("projects", "submenu", Flag(), " default 1");
    S.Index("historyIndex", "history", "history_nr");
    S.Data(QStringLiteral("update projects set SubMenu = 1"));
    return S.Ok();
}

bool Level11(TStep& S)
{
    S.Add("times", "nachtrag", Flag(), " default 0");
    return S.Ok();
}

bool Level12(TStep& S)
{
    S.Add("users", "datum", DateTime());
    S.Add("users", "ersteller_nr", Guid(), " NULL");
    return S.Ok();
}

bool Level13(TStep& S)
{
    S.Add("users", "changepwonlogin", Flag(), " default 0");
    S.Add("users", "singleusermode", Flag());
    S.Add("users", "userightsmanager", Flag());
    // At this level rights has only a key and a name; step 15 inserts into this two-column form,
    // and step 16 adds the group.
    S.Create("rights", {Col("right_nr", Guid()), Col("rightname", Text(80))});
    S.Create("userrights",
             {Col("userright_nr", Guid()), Col("right_nr", Guid()), Col("user_nr", Guid()), Col("rightsgroup", Int())});
    S.Index("userrightsIndex", "userrights", "user_nr");
    S.Index("userrights2Index", "userrights", "right_nr");
    return S.Ok();
}

bool Level14(TStep& S)
{
    S.Add("projects", "PreisVonHauptprojekt", Flag(), " default 0");
    S.Add("templates", "preisvonhauptprojekt", Flag(), " default 0");
    S.Add("templates", "preisproeinheit", Money(), " default 0");
    S.Add("users", "stundensatz", Money(), " default 0");
    S.Add("users", "abrechnungsfaktor", Int(), " default 100");
    for (const char* T : {"templates", "users", "projects", "history", "todo", "templategroups", "projecttypes",
                          "userrights"})
        S.Add(T, "storniertvon_nr", Guid(), " NULL");
    // Step 13 created userrights without this column, while templates, templategroups and
    // projecttypes got theirs in step 5.
    S.Add("userrights", "storniert", DateTime(), " NULL");
    for (const char* T : {"history", "userrights", "projects", "templates", "templategroups", "projecttypes"})
        S.Add(T, "ersteller_nr", Guid(), " NULL");
    for (const char* T : {"history", "userrights", "users", "projects", "templates", "templategroups", "projecttypes"})
        S.Add(T, "erstelltdatum", DateTime(), " NULL");
    return S.Ok();
}

bool Level15(TStep& S)
{
    // Widens the column from the 12 characters of a new database to 20. The result is returned
    // directly instead of being counted: the insert below does not count, so this is the whole
    // outcome of the step.
    const bool R = ChangeColumnType("users", "shortcut", Text(20), QString(), false, &S.Log());
    S.Data(QStringLiteral("INSERT INTO rights (right_nr,rightname) values(?,?)"),
           {QString::fromLatin1(PreiseSichtbarNr), TrPatch(QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Preise sichtbar"))});
    return R;
}

bool Level16(TStep& S)
{
    // Emptying the table first removes the row from step 15, whose key is inserted again below,
    // and lets a repeated step insert its list without duplicate keys.
    S.Data(QStringLiteral("delete from rights"));
    // Must come before the insert, which fills this column.
    S.Add("rights", "rightsgroup", QStringLiteral("INTEGER"));
    InsertStepRights(S, 16);
    return S.Ok();
}

bool Level17(TStep& S)
{
    S.Add("history", "system", Flag());
    return S.Ok();
}

bool Level18(TStep& S)
{
    S.Add("userprojects", "submenu", Flag());
    S.Add("userprojects", "ersteller_nr", Guid(), " NULL");
    S.Add("userprojects", "erstelltdatum", DateTime(), " NULL");
    // Runs after the DDL but does not depend on it; the three new columns belong to userprojects,
    // the inserted right to rights.
    InsertStepRights(S, 18);
    return S.Ok();
}

bool Level19(TStep& S)
{
    S.Add("projects", "notifyonprogress", Flag());
    S.Add("projects", "notifyonprogressvalue", Int());
    S.Add("projects", "notifyonstatechange", Flag());
    S.Add("projects", "notifyonprogressrecepients", Text(255));
    S.Add("projects", "notifyonstatechangerecepients", Text(255));
    return S.Ok();
}

bool Level20(TStep& S)
{
    InsertStepRights(S, 20);
    return S.Ok();
}

bool Level21(TStep& S)
{
    // SQLite cannot change a column's type in place.
    if (CurrentDatabaseType == adtSQLite)
        return S.Count(ChangeColumnType("projects", "projectname", Text(80), QString(), false, &S.Log()));
    // Widening from 40 to 80 characters cuts no name, and repeating the statement sets the same
    // type again.
    return S.Exec("ALTER TABLE projects " + SQLAlterColumnKeyword + " projectname " + Text(80));
}

bool Level22(TStep& S)
{
    // Has to exist before step 25, whose inserts fill it.
    S.Add("projecttypes", "Icon", Int());
    return S.Ok();
}

bool Level23(TStep& S)
{
    InsertStepRights(S, 23);
    S.Add("userprojects", "favouritecounter", Int(), " default 0");
    // References projects and users. As in the other tables, the references stand in the columns
    // on SQLite and follow as ALTER statements elsewhere.
    S.Create("projectprogress",
             {Col("projectprogress_nr", Guid()), Col("project_nr", Guid(), Ref("projects", "project_nr")),
              Col("user_nr", Guid(), Ref("users", "user_nr")), Col("datum", DateTime()), Col("state", Int()),
              Col("progress", Int())});
    S.Index("projectprogressIndex", "projectprogress", "project_nr");
    S.ForeignKey("projectprogress", "project_nr", "projects", "project_nr");
    S.ForeignKey("projectprogress", "user_nr", "users", "user_nr");
    return S.Ok();
}

void ShowLoopError(const std::exception& E)
{
    // The exception ends here: the user sees the message, and the step goes on with what follows
    // its read loop. The outcome of the step is not touched.
    ShowErrorDialog(ExceptionText(E), sUpdateStructure);
}

bool Level24(TStep& S)
{
    // The only statement of this step that counts. The two loops after it fill data, each in a try
    // block of its own, so an error in the first does not keep the second from running.
    S.Add("times", "datum", DateTime(), " NULL");
    try {
        const std::unique_ptr<TADODataSet> T =
            OpenSQL("select * from times where project_nr is not null and times_nr is not null", false);
        for (T->First(); !T->Eof(); T->Next()) {
            // One lookup per time stamp. The default is an empty string, which stands for a
            // project that is not found.
            const QString Parent =
                OpenSQLFieldValue(QStringLiteral("select parent_project_nr from projects where project_nr = ?"),
                                  QStringLiteral("parent_project_nr"), QString(), false, nullptr,
                                  {T->FieldByName(QStringLiteral("project_nr"))->AsString()})
                    .toString();
            // Stamps whose project has no parent keep the value they have.
            if (!Parent.isEmpty())
                S.Data(QStringLiteral("update times set parent_project_nr = ? where times_nr = ?"),
                       {Parent, T->FieldByName(QStringLiteral("times_nr"))->AsString()});
        }
    } catch (const std::exception& E) {
        ShowLoopError(E);
    }
    try {
        // Takes only rows that have no day yet, so a repeated step goes on where the last one
        // stopped and leaves filled days alone.
        const std::unique_ptr<TADODataSet> T =
            OpenSQL("select * from times where datum is null and times_nr is not null", false);
        for (T->First(); !T->Eof(); T->Next()) {
            const TField* From = T->FieldByName(QStringLiteral("fromtime"));
            // A stamp without start has no day.
            if (From->IsNull())
                continue;
            // DateOf drops the time of day: a stamp that starts at 14:30 gets the same day at
            // 0:00.
            S.Data("update times set datum = " + SQLDateTime(DateOf(From->AsDateTime())) + " where times_nr = ?",
                   {T->FieldByName(QStringLiteral("times_nr"))->AsString()});
        }
    } catch (const std::exception& E) {
        ShowLoopError(E);
    }
    return S.Ok();
}

bool Level25(TStep& S)
{
    // Only the first insert shows its error; the others just go to the log. If the types are
    // already there, the user gets one message instead of twenty.
    bool First = true;
    for (const TStepProjecttype& P : StepProjecttypes) {
        const QVariantList Params = {QString::fromLatin1(P.Nr), TrPatch(P.Name), P.Icon};
        const QString SQL = QStringLiteral("INSERT INTO projecttypes (projecttype_nr,typename,icon) values(?,?,?)");
        if (First)
            S.Data(SQL, Params);
        else
            ExecSQL(SQL, false, &S.Log(), nullptr, Params);
        First = false;
    }
    // Must follow the inserts, because projects.projecttype_nr refers to projecttypes since step 6
    // and the "< kein >" row has to exist. Projects that already have a type keep it.
    S.Data(QStringLiteral("update projects set projecttype_nr = ? where projecttype_nr is null"), {KeinProjecttypeNr});
    return S.Ok();
}

bool Level26(TStep& S)
{
    InsertStepRights(S, 26);
    return S.Ok();
}

bool Level27(TStep& S)
{
    S.Add("templates", "projecttype_Nr", Guid(), " NULL");
    return S.Ok();
}

bool Level28(TStep& S)
{
    S.Add("times", "comment", Text(80));
    // A working day of 8 hours, of which 7 are planned, and a week of 5 days are the defaults for
    // users.
    S.Add("users", "hoursday", Float(), " default 8");
    S.Add("users", "hoursdayplan", Float(), " default 7");
    S.Add("users", "persnr", Int());
    S.Add("users", "daysweek", Int(), " default 5");
    S.Add("projects", "zeitkonto", Flag(), " default 1");
    // Sets the value in the rows that were there before, for the same reason as SubMenu in step
    // 10.
    S.Data(QStringLiteral("update projects set zeitkonto = 1"));
    return S.Ok();
}

bool Level29(TStep& S)
{
    S.Data(QStringLiteral("update userprojects set minutesneeded = 0 where minutesneeded is null"));
    // The step has no DDL, so there is nothing to count and it succeeds even when the update shows
    // an error.
    return true;
}

bool Level30(TStep& S)
{
    S.Add("projects", "teamprojekt", Flag(), " default 0");
    S.Data(QStringLiteral("update projects set teamprojekt = 0"));
    return S.Ok();
}

bool Level31(TStep& S)
{
    S.Add("todo", "minutesestimated", Int(), " default 0");
    S.Add("history", "issystem", Flag(), " default 0");
    S.Add("todo", "minutesneeded", Int(), " default 0");
    S.Add("times", "todo_nr", Guid(), " NULL");
    // Both updates touch NULL values only, so minutes that have been entered survive a repeated
    // step.
    S.Data(QStringLiteral("update todo set MinutesEstimated = 0 where MinutesEstimated is null"));
    S.Data(QStringLiteral("update todo set MinutesNeeded = 0 where MinutesNeeded is null"));
    return S.Ok();
}

bool Level32(TStep& S)
{
    S.Add("users", "einstellungen", Memo());
    return S.Ok();
}

bool Level33(TStep& S)
{
    S.Add("templategroups", "projecttype_nr", Guid(), " NULL");
    // Groups without a type get the "< kein >" type, as the projects did in step 25; no foreign
    // key ties this column to projecttypes.
    S.Data(QStringLiteral("update templategroups set projecttype_nr = ? where projecttype_nr is null"),
           {KeinProjecttypeNr});
    return S.Ok();
}

bool Level34(TStep& S)
{
    S.Add("users", "lastactiveproject_nr", Guid(), " NULL");
    return S.Ok();
}

bool Level35(TStep& S)
{
    S.Add("templates", "addhistorymode", Int());
    S.Add("templates", "addhistorytext", Text(255), " NULL");
    return S.Ok();
}

bool Level36(TStep& S)
{
    S.Add("userprojects", "zuletztaktiviert", DateTime(), " NULL");
    S.Add("projects", "pauschalpreis", Money(), " default 0");
    return S.Ok();
}

bool Level39(TStep& S)
{
    InsertStepRights(S, 39);
    return S.Ok();
}

bool Level40(TStep& S)
{
    S.Add("projects", "NichtVerrechenbar", Flag(), " default 0");
    S.Add("templates", "NichtVerrechenbar", Flag(), " default 0");
    return S.Ok();
}

bool Level41(TStep& S)
{
    // A text of up to 20 characters, separate from the column auftragnr that step 7 reads in
    // converted databases.
    S.Add("projects", "auftragnummer", Text(20), " NULL");
    S.Add("users", "isloggedin", Flag(), " default 0");
    S.Add("users", "lastlogin", DateTime(), " NULL");
    S.Add("users", "lastlogout", DateTime(), " NULL");
    S.Add("users", "logincomputer", Text(80), " NULL");
    return S.Ok();
}

bool Level42(TStep& S)
{
    // originaldocument_nr and ersteller_nr are plain GUID columns; none of the references in this
    // step is enforced by a foreign key.
    S.Create("documents",
             {Col("document_nr", Guid()), Col("originaldocument_nr", Guid()), Col("ersteller_nr", Guid(), " NULL"),
              Col("title", Text(80), " NULL"), Col("filename", Text(255)), Col("filecontent", Memo(), " NULL"),
              Col("filedate", DateTime(), " NULL"), Col("filesize", Int(), " NULL"), Col("version", Text(10), " NULL"),
              Col("keywords", Text(255), " NULL"), Col("passwort", Text(80), " NULL"),
              Col("datum", DateTime(), " NULL"), Col("storniert", DateTime(), " NULL"),
              Col("state", Int(), " default 0"), Col("type", Int(), " NULL")});
    // Link table between documents and projects, so one document can belong to several projects.
    // The two indexes below serve the lookup from either side.
    S.Create("documentprojects",
             {Col("documentproject_nr", Guid()), Col("project_nr", Guid()), Col("document_nr", Guid()),
              Col("ersteller_nr", Guid()), Col("datum", DateTime(), " NULL"), Col("storniert", DateTime(), " NULL")});
    S.Index("documentprojectsIndex", "documentprojects", "document_nr");
    S.Index("documentprojects2Index", "documentprojects", "project_nr");
    return S.Ok();
}

bool Level43(TStep& S)
{
    InsertStepRights(S, 43);
    S.Add("documents", "checkedoutdate", DateTime(), " NULL");
    S.Add("documents", "checkedoutvon_nr", Guid(), " NULL");
    S.Add("documents", "description", Memo(), " NULL");
    S.Add("documents", "securitylevel", Int(), " default 2");
    S.Add("users", "securitylevel", Int(), " default 2");
    // The column default covers new rows; these two updates bring existing users and documents to
    // the same value, 2.
    S.Data(QStringLiteral("update users set Securitylevel = 2"));
    S.Data(QStringLiteral("update documents set Securitylevel = 2"));
    return S.Ok();
}

bool Level44(TStep& S)
{
    InsertStepRights(S, 44);
    S.Add("documents", "projectglobal", Flag(), " default 0");
    S.Add("documents", "showintimepanel", Flag(), " default 1");
    return S.Ok();
}

bool Level45(TStep& S)
{
    // The new column must be there before the copy below, and the copy must run before the
    // descriptions are cleared, or their texts would be lost.
    S.Add("projects", "comment", Memo(), " NULL");
    // Only filled descriptions: a repeated step must not empty the comments.
    S.Data("update projects set " + QuoteIdentifier("comment") + " = description where description is not null");
    // After this the texts are in the comment column only. On a repeated run the descriptions are
    // NULL, so the copy above finds no row to overwrite.
    S.Data(QStringLiteral("update projects set description = NULL"));
    return S.Ok();
}

bool Level46(TStep& S)
{
    S.Add("documents", "parameter", Text(255), " NULL");
    // Unlike the tables of step 7, documentprojects came later, in step 42, and gets its parent
    // project column here.
    S.Add("documentprojects", "parent_project_nr", Guid(), " NULL");
    return S.Ok();
}

struct TPatchStep {
    // The level asked for at the gate and recorded after the step.
    int Level;
    // Runs the statements and returns the outcome for FinishPatchStep. For most steps this is
    // S.Ok(); steps 15, 21 and 29 return a value of their own.
    bool (*Run)(TStep&);
};

// Must stay in ascending order, since steps build on the columns and tables of earlier ones: 25
// fills the column from 22, and 6 refers to a table from 5. Levels 8, 37 and 38 have no entry, so
// the recorded level goes from 7 to 9 and from 36 to 39.
const TPatchStep Steps3To46[] = {
    {3, Level3},   {4, Level4},   {5, Level5},   {6, Level6},   {7, Level7},   {9, Level9},   {10, Level10},
    {11, Level11}, {12, Level12}, {13, Level13}, {14, Level14}, {15, Level15}, {16, Level16}, {17, Level17},
    {18, Level18}, {19, Level19}, {20, Level20}, {21, Level21}, {22, Level22}, {23, Level23}, {24, Level24},
    {25, Level25}, {26, Level26}, {27, Level27}, {28, Level28}, {29, Level29}, {30, Level30}, {31, Level31},
    {32, Level32}, {33, Level33}, {34, Level34}, {35, Level35}, {36, Level36}, {39, Level39}, {40, Level40},
    {41, Level41}, {42, Level42}, {43, Level43}, {44, Level44}, {45, Level45}, {46, Level46},
};

} // namespace

void PatchLevels1To46(IDZProgress*& Progress, TStringList& Log, int Lstart)
{
    // Lstart chooses between two ways to level 2. A database that has a level is converted from
    // integer keys if it is still below 2; one at 0 or less gets new tables.
    if (Lstart > 0) {
        if (PatchStepNeeded(Progress, 2))
            FinishPatchStep(2, ConvertIntegerKeys(Log), Log);
    } else if (PatchStepNeeded(Progress, 1)) {
        // Records level 2 and not 1, because the tables already have GUID keys. With level 1 on
        // record the next run would start the conversion, which reads projectid and userid,
        // columns these tables do not have.
        FinishPatchStep(2, CreateFirstTables(Log), Log);
    }
    for (const TPatchStep& Step : Steps3To46) {
        // A failed step needs no break here: the gate stays closed for the rest of the run, so the
        // remaining entries are skipped one by one.
        if (!PatchStepNeeded(Progress, Step.Level))
            continue;
        TStep S(Log);
        // An exception that a step does not catch leaves this function before the bracket below,
        // so FinishPatchStep is not called for that step.
        const bool Ok = Step.Run(S);
        // Also empties Log, so the next step starts with its own entries only.
        FinishPatchStep(Step.Level, Ok, Log);
    }
}

} // namespace kl
