// Levels from 83 on: this project's own schema changes.
//
// 83: documents.filecontent holds the raw bytes of the compressed file, so
//     it becomes a binary column where the dialect keeps text and bytes
//     apart (MariaDB LONGBLOB; SQLite BLOB, so that the column reads and
//     writes as bytes). And invoice numbers of live invoices become unique
//     (EnsureInvoiceNumberIndex). Where live invoices already share a
//     number the index cannot be made: the duplicates are named once in a
//     dialog and in the logbook, and the level is reached all the same (the
//     index is no statement the level requires). Time stamps get indexes by
//     user and start and by user and end: the open stamp of a user and the
//     time sums of a period are looked up that way at every start and stop.
// 86: documents.filesize holds sizes above 2 GB (a 64-bit column on MariaDB;
//     SQLite's INTEGER is one already).
// 87: the synchronisation's run log: syncruns gets the heartbeat of a
//     running run (its lock stops blocking 30 minutes after the last one),
//     the earliest LastChange a run wrote to the server (other accounts
//     start their scan of the server no later), and the range of the run's
//     changes.
// 88: time stamps get indexes by start and by day: the statistics of a
//     period and the stamp list of a period read that period's stamps
//     alone, not the whole table.
// 89: the project and stamp columns that level 75 renamed get back on
//     MariaDB the defaults they had before: there the rename adds a new
//     column and copies the values, and the new column came without the
//     default, which SQLite and SQL Server keep as they rename in place.
//     A row written without them held NULL on one side and the default on
//     the other. Stored NULLs stay: every reader takes them as it did.
// 90: on MariaDB the stamps of a period get an index by start that holds
//     every column the statistics read of them: InnoDB's secondary index
//     keeps only the primary key, so the index by start of level 88 made
//     each stamp of a year a look-up of its row. The index by start goes
//     there, as the new one begins with it. SQLite keeps its rows by rowid
//     and reads a period fast enough through the index by start.

#include "core/KLFuncsPatchlevel.h"

#include "core/KLFuncsNotify.h"
#include "core/KLLogbook.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSystemInfo.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"

#include <QCoreApplication>
#include <QDateTime>

namespace kl {

namespace {

QString TrSteps(const char* Text)
{
    return QCoreApplication::translate("KLFuncsPatchlevel", Text);
}

bool MakeFileContentBinary(TStringList& Log)
{
    switch (CurrentDatabaseType) {
    case adtMySQL:
        return ExecSQL(QStringLiteral("ALTER TABLE documents MODIFY COLUMN filecontent LONGBLOB NULL"), true, &Log);
    case adtSQLite: {
        const auto DS = OpenSQL(QStringLiteral("select type from pragma_table_info('documents') "
                                               "where name = 'filecontent' collate nocase"),
                                false);
        if (!DS->IsEmpty() && DS->FieldByName(QStringLiteral("type"))->AsString().compare(
                                  QLatin1String("BLOB"), Qt::CaseInsensitive) == 0)
            return true;   // a repeated run
        return ChangeColumnType(QStringLiteral("documents"), QStringLiteral("filecontent"), QStringLiteral("BLOB"),
                                QString(), false, &Log);
    }
    default:
        return true;
    }
}

// The numbers that more than one live invoice carries.
QStringList DuplicateInvoiceNumbers()
{
    QStringList Numbers;
    const auto DS = OpenSQL(QStringLiteral("select invoicenumber, count(*) as anzahl from invoices "
                                           "where storniert is null and invoicenumber <> '' "
                                           "group by invoicenumber having count(*) > 1 order by invoicenumber"),
                            false);
    for (DS->First(); !DS->Eof(); DS->Next())
        Numbers << DS->FieldByName(QStringLiteral("invoicenumber"))->AsString();
    return Numbers;
}

void WriteLogbookEntry(const QString& Text)
{
    // The logbook is not started while the schema is patched: the row is written here.
    ExecSQL(QStringLiteral("insert into logbook (logbook_nr, creator_nr, date_created, logtext, entrytype, "
                           "patchlevel, computername, username) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            false, nullptr, nullptr,
            {NewGUIDString(), NumberedGUID(1), QDateTime::currentDateTime(), Text, 1, 83,
             GetComputer().left(20), GetWindowsUserName().left(40)});
}

// Whether index Name of Table exists; true where the dialect gives no way to ask.
bool HasIndex(const QString& Table, const QString& Name)
{
    QString SQL;
    QVariantList Params{Name};
    switch (CurrentDatabaseType) {
    case adtSQLite:
        SQL = QStringLiteral("select count(*) as anzahl from sqlite_master where type = 'index' and lower(name) = lower(?)");
        break;
    case adtMySQL:
        SQL = QStringLiteral("select count(*) as anzahl from information_schema.statistics where table_schema = database() "
                             "and lower(table_name) = lower(?) and lower(index_name) = lower(?)");
        Params.prepend(Table);
        break;
    default:
        return true;
    }
    return OpenSqlCheckCount(SQL, false, nullptr, Params);
}

bool TimesIndexExists(const QString& Name)
{
    return HasIndex(QStringLiteral("times"), Name);
}

// An index of times over Columns, unless the dialect tells that it exists
// (a repeated run of the step).
void MakeTimesIndex(const QString& Name, const QString& Columns, TStringList& Log)
{
    const bool CanAsk = CurrentDatabaseType == adtSQLite || CurrentDatabaseType == adtMySQL;
    if (CanAsk && TimesIndexExists(Name))
        return;
    ExecSQL(QStringLiteral("CREATE INDEX %1 ON times (%2)").arg(Name, Columns), false, &Log);
}

// Only an aid to speed: a database without them works as before.
void MakeTimesIndexes(TStringList& Log)
{
    MakeTimesIndex(QStringLiteral("timesuserfromtimeIndex"), QStringLiteral("user_nr, fromtime"), Log);
    MakeTimesIndex(QStringLiteral("timesusertilltimeIndex"), QStringLiteral("user_nr, tilltime"), Log);
}

void MakeInvoiceNumberIndex()
{
    // A failure is shown by EnsureInvoiceNumberIndex itself, and written to
    // the logbook there when the logbook runs; while the schema is patched it
    // usually does not, so the row is written here.
    if (EnsureInvoiceNumberIndex(MainConnection) || (Logbook && Logbook->Initialized() && Logbook->Enabled()))
        return;
    QStringList Numbers;
    try {
        Numbers = DuplicateInvoiceNumbers();
    } catch (const std::exception&) {
        return;
    }
    if (Numbers.isEmpty())
        return;
    const QString Text = TrSteps("Diese Rechnungsnummern sind mehreren gültigen Rechnungen zugeordnet: %1. "
                            "Rechnungsnummern bleiben deshalb ohne eindeutigen Index, bis die doppelten "
                            "Nummern geändert sind.")
                             .arg(Numbers.join(QStringLiteral(", ")));
    WriteLogbookEntry(Text);
}

} // namespace

void PatchLevel83(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 83))
        return;
    const bool Ok = MakeFileContentBinary(Log);
    MakeTimesIndexes(Log);
    // The index is made outside the step's transaction (DDL would end one on MariaDB).
    CommitStepTransaction();
    if (Ok)
        MakeInvoiceNumberIndex();
    FinishPatchStep(83, Ok, Log);
}

void PatchLevel84(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 84))
        return;
    // Outside the step's transaction (DDL would end one on MariaDB).
    CommitStepTransaction();
    // The time sums (a user's stamps of a day, week, month or year, per
    // project) read every column they need from this index alone.
    const QString Name = QStringLiteral("timesusersumsIndex");
    bool Ok = ExecSQL(QStringLiteral("CREATE INDEX timesusersumsIndex ON times "
                                     "(user_nr, fromtime, project_nr, minutesneeded, storniert)"),
                      false, &Log);
    if (!Ok && TimesIndexExists(Name)) {   // made by an earlier run that did not reach the level
        Ok = true;
        Log.Clear();
    }
    // Its first columns are those of timesuserfromtimeIndex (level 83), which
    // would only cost every write of a stamp; one that is gone already is fine.
    if (Ok && TimesIndexExists(QStringLiteral("timesuserfromtimeIndex")))
        ExecSQL(CurrentDatabaseType == adtMySQL ? QStringLiteral("DROP INDEX timesuserfromtimeIndex ON times")
                                                : QStringLiteral("DROP INDEX timesuserfromtimeIndex"),
                false, &Log);
    FinishPatchStep(84, Ok, Log);
}

void PatchLevel85(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 85))
        return;
    CommitStepTransaction();
    // The recording reads and writes its user's row of a project (start,
    // stop, the running project's refresh) by user and project together;
    // with only the two single-column indexes a database without statistics
    // walks all projects of the user for each of them.
    const QString Name = QStringLiteral("userprojectsuserprojectIndex");
    bool Ok = ExecSQL(QStringLiteral("CREATE INDEX userprojectsuserprojectIndex ON userprojects (user_nr, project_nr)"),
                      false, &Log);
    if (!Ok && HasIndex(QStringLiteral("userprojects"), Name)) {   // made by an earlier run
        Ok = true;
        Log.Clear();
    }
    FinishPatchStep(85, Ok, Log);
}

void PatchLevel86(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 86))
        return;
    CommitStepTransaction();
    bool Ok = true;
    if (CurrentDatabaseType == adtMySQL)
        Ok = ExecSQL(QStringLiteral("ALTER TABLE documents MODIFY COLUMN filesize BIGINT NULL"), true, &Log);
    FinishPatchStep(86, Ok, Log);
}

void PatchLevel87(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 87))
        return;
    CommitStepTransaction();
    bool Ok = true;
    for (const char* Column : {"heartbeat", "earliestwritten", "syncrangestart", "syncrangeend"})
        Ok = AddColumnIfMissing(QStringLiteral("syncruns"), QString::fromLatin1(Column), SQLTypeDateTime, QString(), false,
                                false, &Log)
             && Ok;
    FinishPatchStep(87, Ok, Log);
}

void PatchLevel88(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 88))
        return;
    // Outside the step's transaction (DDL would end one on MariaDB).
    CommitStepTransaction();
    MakeTimesIndex(QStringLiteral("timesfromtimeIndex"), QStringLiteral("fromtime"), Log);
    MakeTimesIndex(QStringLiteral("timesitemdateIndex"), QStringLiteral("itemdate"), Log);
    const bool Ok = TimesIndexExists(QStringLiteral("timesfromtimeIndex"))
                    && TimesIndexExists(QStringLiteral("timesitemdateIndex"));
    FinishPatchStep(88, Ok, Log);
}

void PatchLevel89(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 89))
        return;
    CommitStepTransaction();
    bool Ok = true;
    if (CurrentDatabaseType == adtMySQL) {
        Ok = ExecSQL(QStringLiteral("ALTER TABLE projects ALTER COLUMN billingunit SET DEFAULT 60, "
                                    "ALTER COLUMN priceperbillingunit SET DEFAULT 0, ALTER COLUMN flatrateprice SET DEFAULT 0, "
                                    "ALTER COLUMN accountpartialbillingunit SET DEFAULT 0, ALTER COLUMN timeaccount SET DEFAULT 0, "
                                    "ALTER COLUMN teamproject SET DEFAULT 0, ALTER COLUMN blinking SET DEFAULT 0"),
                     true, &Log);
        Ok = ExecSQL(QStringLiteral("ALTER TABLE times ALTER COLUMN manualentry SET DEFAULT 0"), true, &Log) && Ok;
    }
    FinishPatchStep(89, Ok, Log);
}

void PatchLevel90(IDZProgress*& Progress, TStringList& Log)
{
    if (!PatchStepNeeded(Progress, 90))
        return;
    CommitStepTransaction();
    bool Ok = true;
    if (CurrentDatabaseType == adtMySQL) {
        const QString Name = QStringLiteral("timesperiodsumsIndex");
        MakeTimesIndex(Name, QStringLiteral("fromtime, project_nr, user_nr, minutesneeded, storniert"), Log);
        Ok = TimesIndexExists(Name);
        if (Ok && TimesIndexExists(QStringLiteral("timesfromtimeIndex")))
            ExecSQL(QStringLiteral("DROP INDEX timesfromtimeIndex ON times"), false, &Log);
    }
    FinishPatchStep(90, Ok, Log);
}

} // namespace kl
