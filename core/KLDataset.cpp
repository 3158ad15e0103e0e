/*
 * Opens queries and runs statements, directly over ADO or, while RESTMode is set, through the
 * callbacks of RESTDataAccess. The general functions choose between the two ways; the functions
 * made for ADO datasets, and DataExecSQLRows, DataExecSQLPlain and DataExecSQLADO, go to the
 * database without asking RESTMode. On the ADO way the shared routines get KLConnectionLost as
 * their handler for a broken connection. It finds the reconnect data of a TKLADOConnection through
 * a set in which those objects register themselves. Failed ADO queries raise their error again
 * after showing it, while DataExecSQLADO turns it into false.
 */
#include "core/KLDataset.h"

#include "base/dzDateTime.h"
#include "base/dzDbErrors.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "core/DATAMOD.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QSet>

namespace kl {

bool RESTMode = false;
// The callbacks may be unset: queries then give null, false or the default, while DataExecSQLEx
// raises an error.
TRESTDataAccess RESTDataAccess;

namespace {

// Every TKLADOConnection alive (main thread only).
QSet<const TADOConnection*>& KLConnections()
{
    // Made at first use, so that a connection constructed during static initialization elsewhere
    // finds it ready.
    static QSet<const TADOConnection*> Set;
    return Set;
}

const QString sDatabaseError = QStringLiteral("Datenbankfehler");
const QString sConnectionBroken = QStringLiteral("Datenbankverbindung unterbrochen");
const QString sError = QStringLiteral("Fehler");
const QString sCommand = QStringLiteral("KOMMANDO");
const QString sErrorHeading = QStringLiteral("Fehler");
// What a request says when there is no way to the web server.
const QString sNoRESTClient = QStringLiteral("BaseIdHTTP is nil");

TADOConnection* ConnectionOrMain(TADOConnection* Connection)
{
    return Connection ? Connection : MainConnection;
}


// The connection-lost handler of this unit: marks Broken as lost and, with
// Reconnect, closes it and lets the user reconnect it (its own window owner
// and server address); true when that worked. Without a connection nothing
// can be rebuilt.
bool KLConnectionLost(const QString& Msg, TADOConnection* Broken, bool Reconnect)
{
    if (!Broken)
        return false;
    // Null for a plain TADOConnection; the dialog then gets neither a server address nor a parent
    // form.
    TKLADOConnection* KL = TKLADOConnection::FromConnection(Broken);
    if (KL)
        KL->ADOConnectionLost = true;
    // The program-wide flag stands for the main connection only.
    if (Broken == MainConnection)
        ConnectionLost = true;
    // The flags are set before this, so the loss is recorded even when no reconnect is wanted.
    if (!Reconnect)
        return false;
    Broken->Close();
    return ShowReconnectDB(Msg, sConnectionBroken, QString(), Broken, KL ? KL->ReconnectServerIP : QString(),
                           KL ? KL->ReconnectParentForm : nullptr, false);
}

// The configured database's connection string, not applied, silent and without dialog.
QString ConfiguredConnectionString(const QString& IniFileName, bool AllowCtrlDialog)
{
    QString S;
    ConnectDatabase(IniFileName, false, false, false, true, true, AllowCtrlDialog, S);
    return S;
}

// Opens a dataset made for the caller; on an error it is freed, the error
// shown when asked for and raised.
std::unique_ptr<TKLDataSet> OpenNewDataSet(std::unique_ptr<TKLDataSet> DataSet, const QString& SQL, bool ShowError,
                                           const QVariantList& Params)
{
    try {
        // Lives only inside the try block, so it has ended before an error dialog opens below.
        TAskOnLock Ask(ShowError);
        DataOpenDataSetSQL(DataSet.get(), SQL, Params);
    } catch (const Exception& E) {
        DataSet.reset();
        // An error already reported isn't shown twice, but it is raised again in either case, so
        // callers must not rely on ShowError to swallow it.
        if (ShowError && !AlreadyReported(E)) {
            LogDatabaseError(E, SQL);
            ShowErrorDialog(E.Message(), sDatabaseError);
        }
        throw;
    }
    return DataSet;
}

} // namespace

// ------------------------------------------------------------------ classes

TKLADOConnection::TKLADOConnection()
{
    KLConnections().insert(this);
}

TKLADOConnection::~TKLADOConnection()
{
    KLConnections().remove(this);
}

TKLADOConnection* TKLADOConnection::FromConnection(TADOConnection* Connection)
{
    // The set is asked before the cast: a pointer that isn't registered, null included, gives null
    // and is never treated as a TKLADOConnection.
    return KLConnections().contains(Connection) ? static_cast<TKLADOConnection*>(Connection) : nullptr;
}

bool TKLADOConnection::ReadSettings(const QString& IniFileName)
{
    LoginPrompt = false;
    const QString S = ConfiguredConnectionString(IniFileName, true);
    // Set even when S is empty, so a failed read replaces the former connection string as well.
    SetConnectionString(S);
    return !S.isEmpty();
}

TKLDataSet::TKLDataSet(bool CreateConnection)
{
    // Without a connection of its own the dataset needs SetConnection or SetConnectionString
    // before it is opened.
    if (!CreateConnection)
        return;
    FOwnedConnection = std::make_unique<TKLADOConnection>();
    SetConnection(FOwnedConnection.get());
    FOwnedConnection->ReadSettings(QString());
}

// C++ destroys FOwnedConnection after this body and before the base class, so a close left to the
// base would come too late.
TKLDataSet::~TKLDataSet()
{
    // The rows go before the connection they came from.
    Close();
}

bool TKLDataSet::ReadSettings(const QString& IniFileName)
{
    const QString S = ConfiguredConnectionString(IniFileName, true);
    SetConnectionString(S);
    return !S.isEmpty();
}

// ------------------------------------------------------ queries and statements

std::unique_ptr<TDataSet> DataOpenSQL(const QString& SQL, const QVariantList& Params)
{
    // Callers must expect null here: it comes back when no callback is set, whereas the ADO way
    // gives a dataset or raises.
    if (RESTMode)
        return RESTDataAccess.OpenSQL ? RESTDataAccess.OpenSQL(SQL, Params) : nullptr;
    return CreateOpenDataSet(SQL, true, nullptr, Params);
}

bool DataOpenSQLInto(TDataSet* DataSet, const QString& SQL, const QVariantList& Params)
{
    if (RESTMode)
        return RESTDataAccess.OpenSQLInto && RESTDataAccess.OpenSQLInto(DataSet, SQL, Params);
    // The cast also gives null for a null DataSet, so both cases raise; in RESTMode the type isn't
    // checked here.
    auto* ADO = dynamic_cast<TCustomADODataSet*>(DataSet);
    if (!ADO)
        throw EDatabaseError(QStringLiteral("DataOpenSQLInto: Die Datenmenge ist keine ADO-Datenmenge"));
    return DataOpenDataSetSQL(ADO, SQL, Params);
}

QVariant DataOpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                               const QVariantList& Params)
{
    if (RESTMode)
        return RESTDataAccess.OpenSQLFieldValue ? RESTDataAccess.OpenSQLFieldValue(SQL, FieldName, Default, Params)
                                                : Default;
    QVariant Result = Default;
    // On the database in use, not on whatever the configuration file names.
    const std::unique_ptr<TKLDataSet> DataSet = CreateOpenDataSet(SQL, true, nullptr, Params);

    // Callers may pass the whole column expression: in "sum(x) as total" the match is at 6, and
    // the text from 10 on is "total".
    QString Name = FieldName;
    const int AsPos = Name.indexOf(QLatin1String(" as "), 0, Qt::CaseInsensitive);
    if (AsPos >= 0)
        Name = Name.mid(AsPos + 4, 255);

    // No row or a null value gives Default unchanged, so the choice of a conversion below is
    // reached only with a real value.
    if (DataSet->IsEmpty())
        return Result;
    const TField* Field = DataSet->FieldByName(Name);
    if (Field->IsNull())
        return Result;

    // The type of Default, not that of the field, chooses the conversion. A Default of a type
    // without a branch shows the dialog and is itself returned.
    switch (VarType(Default) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varInt64:
        Result = QVariant(Field->AsInteger());
        break;
    case varDouble:
    case varDate:
        Result = VarFromDateTime(Field->AsDateTime());
        break;
    case varBoolean:
        // 0 gives false; 1 and -1 both give true.
        Result = QVariant(Field->AsInteger() != 0);
        break;
    case varString:
    case varUString:
        Result = QVariant(Field->AsString());
        break;
    default:
        ShowErrorDialog(QStringLiteral("Datentyp wird von Funktion OpenSQLFieldValue nicht unterstützt"),
                        sDatabaseError);
        break;
    }
    return Result;
}

bool DataOpenSqlCheckCount(const QString& SQL, const QVariantList& Params)
{
    if (RESTMode)
        return RESTDataAccess.OpenSqlCheckCount && RESTDataAccess.OpenSqlCheckCount(SQL, Params);
    const std::unique_ptr<TKLDataSet> DataSet = CreateOpenDataSet(SQL, true, nullptr, Params);
    const QString Name = QStringLiteral("anzahl");
    // The query must name its count column anzahl, as in "select count(*) as anzahl". A dataset
    // that isn't open is treated like one without that field.
    const TField* Count = DataSet->Active() ? DataSet->FindField(Name) : nullptr;
    if (!Count) {
        ShowErrorDialog("OpenSqlCheckCount: Es wurde kein Feld \"" + Name + "\" gefunden.\r\n\r\n" + SQL,
                        sErrorHeading);
        return false;
    }
    return !DataSet->IsEmpty() && Count->AsInteger() > 0;
}

bool DataExecSQL(const QString& SQL, bool ShowError, TStringList* ErrorLog, TADOConnection* Connection,
                 const QVariantList& Params)
{
    return DataExecSQLEx(SQL, ShowError, ErrorLog, Connection, Params);
}

bool DataExecSQLEx(const QString& SQL, bool ShowError, TStringList* ErrorLog, TADOConnection* Connection,
                   const QVariantList& Params)
{
    if (RESTMode) {
        if (!RESTDataAccess.ExecSQL)
            throw Exception(sNoRESTClient);
        // The callback reports success with 0. ShowError, ErrorLog and Connection have no effect
        // on this way.
        return RESTDataAccess.ExecSQL(SQL, Params) == 0;
    }
    return DataExecSQLADO(SQL, ShowError, ErrorLog, Connection, Params);
}

int FillListFromSQL(const QString& FieldName, const QString& FieldName2, const QString& SQL,
                    TStringList* List, const QVariantList& Params)
{
    const std::unique_ptr<TDataSet> DataSet = DataOpenSQL(SQL, Params);
    // Cleared only after the query has come back, so an error raised by it leaves the old lines in
    // place.
    List->Clear();
    if (DataSet) {
        const TField* Key = DataSet->FieldByName(FieldName);
        const TField* Val = FieldName2.isEmpty() ? nullptr : DataSet->FieldByName(FieldName2);
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            QString Line = Key->AsString();
            if (Val) {
                QString V = Val->AsString();
                // The pair goes first: "a\r\nb" becomes "a/nb". Replacing the single \r first
                // would leave the \n behind and split the entry.
                V.replace(QLatin1String("\r\n"), QLatin1String("/n"));
                V.replace(QLatin1String("\r"), QLatin1String("/n"));
                Line += ";" + V;
            }
            List->Add(Line);
        }
        DataSet->Close();
    }
    return List->Count();
}

std::unique_ptr<TKLDataSet> CreateOpenDataSet(const QString& SQL, bool ShowError, TADOConnection* Connection,
                                              const QVariantList& Params)
{
    auto DataSet = std::make_unique<TKLDataSet>(false);
    DataSet->SetConnection(ConnectionOrMain(Connection));
    return OpenNewDataSet(std::move(DataSet), SQL, ShowError, Params);
}

std::unique_ptr<TKLDataSet> CreateOpenDataSetByConnectionString(const QString& SQL, bool ShowError,
                                                                const QVariantList& Params)
{
    auto DataSet = std::make_unique<TKLDataSet>(false);
    // The dataset gets the configured connection string instead of the main connection. Unlike the
    // ReadSettings methods, this passes false for AllowCtrlDialog.
    DataSet->SetConnectionString(ConfiguredConnectionString(QString(), false));
    return OpenNewDataSet(std::move(DataSet), SQL, ShowError, Params);
}

bool DataOpenDataSetSQL(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params)
{
    // Cursor and '#' by the dataset's own dialect; the query text as it stands.
    TOpenSQLOptions Options;
    Options.Dialect = DatabaseTypeOfDataSet(DataSet);
    Options.ReplaceMacros = false;
    Options.WarnUnfilteredTimes = false;
    return OpenDataSetSQLWith(DataSet, SQL, Params, Options, KLConnectionLost);
}

bool DataExecSQLRows(const QString& SQL, int& RowsAffected, TADOConnection* Connection, const QVariantList& Params)
{
    return ExecSQLRowsWith(SQL, RowsAffected, Connection, Params, KLConnectionLost);
}

bool DataExecSQLPlain(const QString& SQL, TADOConnection* Connection, const QVariantList& Params)
{
    int Rows = 0;
    return DataExecSQLRows(SQL, Rows, Connection, Params);
}

bool DataExecSQLADO(const QString& SQL, bool ShowError, TStringList* ErrorLog, TADOConnection* Connection,
                    const QVariantList& Params)
{
    try {
        TAskOnLock Ask(ShowError);
        // False when the statement was dropped at a reconnect: it did not run.
        return DataExecSQLPlain(SQL, Connection, Params);
    } catch (const std::exception& E) {
        const QString Msg = ExceptionText(E);
        const QString Command = sCommand + ": " + FormatSQL(SQL, true);
        // The log gets its five lines even when ShowError is false or the error was already
        // reported; the dialog doesn't appear then.
        if (ErrorLog) {
            ErrorLog->Add(sError + ": " + Msg);
            ErrorLog->Add(Command);
            ErrorLog->Add(QStringLiteral(" "));
            ErrorLog->Add(QString(40, u'='));
            ErrorLog->Add(QStringLiteral(" "));
        }
        if (ShowError && !AlreadyReported(E)) {
            LogDatabaseError(E, SQL);
            // A known kind is told by its sentence alone, the statement goes to the log.
            ShowErrorDialog(ErrorKindOf(E) != TDatabaseErrorKind::Other ? Msg : sError + ": " + Msg + "\r\n\r\n" + Command,
                            sDatabaseError);
        }
        // The exception ends here, so callers must look at the result, which is false both for an
        // error and for a dropped statement.
        return false;
    }
}

// ---------------------------------------------------------- SQL text helpers

QString SQLDateLiteral(TDateTime Value)
{
    return SQLDateTime(Value);
}

// The caller names the database type, so the literal can be built for a database other than the
// main one.
QString DataSQLDateTimeLiteral(TADODatabaseType DatabaseType, TDateTime Value)
{
    return SQLDateTimeLiteral(DatabaseType, Value);
}

void DataSetFieldText(TField* Field, const QString& Value)
{
    SetFieldText(Field, Value);
}

QString AddSQLCondition(const QString& SQL, const QString& Condition)
{
    return AddWhereCondition(SQL, Condition);
}

QString SetSQLOrderBy(const QString& SQL, const QString& OrderBy)
{
    return ReplaceOrderBy(SQL, OrderBy);
}

} // namespace kl
