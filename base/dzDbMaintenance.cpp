// Column changes in the dialect of the main connection, and the
// maintenance routines of the database engines.
#include "base/dzDb.h"

#include "base/dzDialogHook.h"
#include "base/dzProgressHook.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QtGlobal>

namespace kl {

QString JetDriverDownloadURL = QStringLiteral("https://www.microsoft.com/download");

namespace {

const QString sMaintenanceDatabaseError = QStringLiteral("Datenbankfehler");
const QString sPatchError = QStringLiteral("Fehler bei Datenbankpatch für Tabelle \"%s\" Feld \"%s\"");
const QString sJetVersionWarning = QStringLiteral(
    "WARNUNG\r\n\r\nUm dieses Programm ausführen zu können müssen Sie die Microsoft "
    "JET-Engine-Treiber mindestens in der Version 4.0.8618 installiert haben.\r\n\r\n"
    "Bitte gehen Sie auf %s und installieren das aktuelle JET-Engine-Treiber-Setup.\r\n");
const QString sBackupTitle = QStringLiteral("Datensicherung");
const QString sBackupText = QStringLiteral("Erstelle Datensicherung");
const QString sBackupDatabase = QStringLiteral("Datenbank");

// True when the query opens (no message).
bool Opens(const QString& SQL, TADOConnection* Connection = nullptr)
{
    try {
        OpenSQL(SQL, false, Connection);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString NullRule(bool NotNull, const QString& Default)
{
    QString S = NotNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
    if (!Default.isEmpty())
        S += " DEFAULT " + Default;
    return S;
}

// The declared type of a column of an SQLite table, empty when unknown.
QString SQLiteDeclaredType(const QString& Table, const QString& Column)
{
    try {
        const auto DS = OpenSQL(QStringLiteral("select type from pragma_table_info(?) where name = ? collate nocase"),
                                false, nullptr, {Table, Column});
        return DS->IsEmpty() ? QString() : DS->FieldByName(QStringLiteral("type"))->AsString();
    } catch (const std::exception&) {
        return QString();
    }
}

// SQLite takes a file without its header for an empty database; such a
// file must not be replaced by one.
// How long a compaction waits for the other connections' transactions.
constexpr int CompactBusyTimeoutMs = 10000;

bool IsSQLiteFile(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) && F.read(16) == QByteArray("SQLite format 3", 16);
}

QString SQLServerName(const QString& Name)
{
    QString S = Name;
    S.replace(u']', QLatin1String("]]"));
    return "[" + S + "]";
}

} // namespace

// ------------------------------------------------------------- column changes

bool ColumnExists(const QString& Table, const QString& Column, TADOConnection* Connection)
{
    return Opens("select " + Column.toLower() + " from " + Table.toLower() + " where 1 = 0", Connection);
}

bool AddColumnIfMissing(const QString& Table, const QString& Column, const QString& ColumnType,
                        const QString& Default, bool NotNull, bool CreateIndex, TStringList* Log)
{
    const QString T = Table.toLower();
    const QString C = Column.toLower();
    if (Opens("select " + QuoteIdentifier(C) + " from " + T + " where 1 = 0"))
        return true;

    bool Result = false;
    try {
        const QString SQL = "ALTER TABLE " + T + " ADD " + QuoteIdentifier(C) + " " + ColumnType.toLower()
                            + NullRule(NotNull, Default);
        if (ExecSQL(SQL, false, Log)) {
            Result = true;
            if (CreateIndex)
                Result = ExecSQL(QString("CREATE INDEX %1 ON %2 (%3)").arg(T + C + "Index", T, QuoteIdentifier(C)),
                                 true, Log);
            if (!Default.isEmpty())
                ExecSQL("UPDATE " + T + " SET " + QuoteIdentifier(C) + " = " + Default, true);
        }
    } catch (const std::exception&) {
        ShowErrorDialog(Format(sPatchError, T, C), sMaintenanceDatabaseError);
    }
    return Result;
}

bool ChangeColumnType(const QString& Table, const QString& Column, const QString& NewType,
                      const QString& Default, bool NotNull, TStringList* Log)
{
    const QString T = Table.toLower();
    const QString C = Column.toLower();
    const QString QC = QuoteIdentifier(C);
    const QString QTemp = QuoteIdentifier(C + "_");

    // A run that dropped the column and could not make it again left the
    // values in the temporary column: go on from there instead of dropping it.
    const bool Resume = !ColumnExists(T, QC) && ColumnExists(T, QTemp);

    bool Dropped = Resume;
    if (!Resume) {
        ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(T, QTemp), false);
        Dropped = ExecSQL(QString("ALTER TABLE %1 ADD %2 %3 NULL").arg(T, QTemp, NewType), false, Log)
                  && ExecSQL(QString("UPDATE %1 SET %2 = %3").arg(T, QTemp, QC), false, Log)
                  && DropColumn(T, C, Log);
    }
    bool Result = Dropped
                  && ExecSQL("ALTER TABLE " + T + " ADD " + QC + " " + NewType + NullRule(NotNull, Default), true, Log)
                  && ExecSQL(QString("UPDATE %1 SET %2 = %3").arg(T, QC, QTemp), false, Log);

    // Once the column is gone, the temporary column is the only copy of the
    // values until they are back.
    if (Result || !Dropped)
        ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(T, QTemp), false);

    if (Result && NewType.compare(SQLTypeInteger, Qt::CaseInsensitive) == 0)
        Result = ExecSQL(QString("UPDATE %1 SET %2 = 1 where %2 = -1").arg(T, QC), false, Log);
    return Result;
}

bool RenameColumn(const QString& Table, const QString& OldName, const QString& NewName,
                  const QString& ColumnType, const QString& Default, bool NotNull, TStringList* Log)
{
    const QString T = Table.toLower();
    const QString O = OldName.toLower();
    const QString N = NewName.toLower();
    switch (CurrentDatabaseType) {
    case adtMySQL:
        // CHANGE renames in place, so the column keeps its indexes (a copy to a
        // new column would lose them with the old one).
        return ExecSQL("ALTER TABLE " + T + " CHANGE COLUMN " + QuoteIdentifier(O) + " " + QuoteIdentifier(N) + " "
                           + ColumnType + NullRule(NotNull, Default),
                       false, Log);
    case adtAccess:
        return ExecSQL("ALTER TABLE " + T + " ADD " + QuoteIdentifier(N) + " " + ColumnType + NullRule(NotNull, Default),
                       false, Log)
               && ExecSQL(QString("UPDATE %1 SET %2 = %3").arg(T, QuoteIdentifier(N), QuoteIdentifier(O)), false, Log)
               && DropColumn(T, O, Log);
    case adtMSSQL:
        return ExecSQL(QString("sp_rename '%1.%2','%3' ").arg(T, O, N), false);
    case adtSQLite: {
        // RENAME COLUMN keeps the declared type; the new column's type
        // follows when it differs, as it does where the column is made anew.
        QString Declared = SQLiteDeclaredType(T, O);
        if (!ExecSQL(QString("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(T, QuoteIdentifier(O), QuoteIdentifier(N)),
                     false, Log))
            return false;
        if (Declared.remove(u' ').compare(QString(ColumnType).remove(u' '), Qt::CaseInsensitive) == 0)
            return true;
        return ChangeColumnType(T, N, ColumnType, Default, NotNull, Log);
    }
    default:
        return false;
    }
}

bool DropColumn(const QString& Table, const QString& Column, TStringList* Log)
{
    const QString T = Table.toLower();
    const QString C = Column.toLower();
    try {
        if (CurrentDatabaseType == adtMSSQL) {
            const auto DS = OpenSQL(QStringLiteral(
                "SELECT name FROM sysobjects so JOIN sysconstraints sc ON so.id = sc.constid "
                "WHERE object_name(so.parent_obj) = ? AND so.xtype = 'D' AND sc.colid = "
                "(SELECT colid FROM syscolumns WHERE id = object_id('dbo.' + ?) AND name = ?)"),
                true, nullptr, {T, T, C});
            for (DS->First(); !DS->Eof(); DS->Next())
                ExecSQL(QString("alter table %1 drop constraint \"%2\"")
                            .arg(T, DS->FieldByName(QStringLiteral("name"))->AsString()),
                        false, Log);
        } else if (CurrentDatabaseType == adtSQLite) {
            // SQLite refuses to drop a column that an index covers.
            const auto DS = OpenSQL(QStringLiteral(
                "select distinct il.name as name from pragma_index_list(?) il, pragma_index_info(il.name) ii "
                "where il.origin = 'c' and ii.name = ? collate nocase"),
                false, nullptr, {T, C});
            for (DS->First(); !DS->Eof(); DS->Next()) {
                QString Index = DS->FieldByName(QStringLiteral("name"))->AsString();
                Index.replace(u'"', QLatin1String("\"\""));
                ExecSQL("DROP INDEX \"" + Index + "\"", false, Log);
            }
        }
    } catch (const std::exception& E) {
        if (Log)
            Log->Add(QStringLiteral("FEHLER: ") + ExceptionText(E));
    }
    return ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(T, QuoteIdentifier(C)), false, Log);
}

// ---------------------------------------------------------------- maintenance

QString GetJetVersion()
{
    // msjet40.dll lives in the Windows folders, which this system has not.
    return QString();
}

bool CheckJetVersion()
{
    if (!GetJetVersion().isEmpty())
        return true;
    TTaskDialogRequest R;
    R.Content = Format(sJetVersionWarning, JetDriverDownloadURL);
    R.Icon = tiInformation;
    R.CommonButtons = cbOK;
    ExecuteTaskDialog(R);
    return false;
}

bool GetJetUserList(TADOConnection* Connection, TStringList& Lines)
{
    // The Jet user roster is a schema rowset of the Jet provider, which this
    // system has not (and Access connections cannot be opened here).
    Q_UNUSED(Connection);
    Q_UNUSED(Lines);
    return false;
}

QString GetADOVersion()
{
    return QString::fromLatin1(qVersion());
}

bool CompactJetDatabase(const QString& FileName)
{
    if (MainConnection)
        MainConnection->Close();

    // VACUUM in place: SQLite holds the database exclusively while it
    // rebuilds the file and commits the result like any transaction, so
    // other connections neither lose a committed row nor find their file
    // replaced. While another connection keeps writing past the wait, the
    // compaction fails and the file stays as it is.
    bool Result = false;
    if (IsSQLiteFile(FileName)) {
        const QString Name = "kl_compact_" + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
            Db.setDatabaseName(FileName);
            Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(CompactBusyTimeoutMs));
            if (Db.open()) {
                QSqlQuery Q(Db);
                Result = Q.exec(QStringLiteral("VACUUM"));
                Q.finish();
                Db.close();
            }
        }
        QSqlDatabase::removeDatabase(Name);
    }

    if (MainConnection)
        MainConnection->Open();
    return Result;
}

bool BackupMSSQLDatabase(const QString& Database, const QString& BackupFile, const QString& ConnectionString)
{
    std::unique_ptr<IDZProgress> Progress = StartProgressExBase(
        sBackupTitle, piBackup, sBackupText, sBackupDatabase + ": " + Database, 0);
    bool Result = false;
    {
        TADOConnection Conn;
        try {
            Conn.LoginPrompt = false;
            Conn.SetConnectionString(ConnectionString);
            Conn.Open();
            Conn.Execute("BACKUP DATABASE " + SQLServerName(Database) + " TO DISK = ? ", {BackupFile});
            Result = true;
        } catch (const std::exception& E) {
            ShowErrorDialog(ExceptionText(E), QString());
        }
        Conn.Close();
    }
    Progress->Close(0);
    return Result;
}

bool PromptConnectionString(quintptr ParentHandle, const QString& Initial, QString& ConnectionString)
{
    Q_UNUSED(ParentHandle);
    Q_UNUSED(Initial);
    ConnectionString.clear();
    return false;
}

} // namespace kl
