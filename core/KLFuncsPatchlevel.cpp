#include "core/KLFuncsPatchlevel.h"

#include "base/FormSplash.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "core/KLDatabaseFile.h"
#include "core/KLFuncsConfig.h"
#include "core/KLNewDatabase.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace kl {

int PatchEnginePauseMs = 1000;
bool NewDatabaseFromSchema = true;

namespace {

const QString sUpdateInstruction = QStringLiteral("Datenbankstruktur aktualisieren");
const QString sMustUpdate = QStringLiteral(
    "Um diese Programmversion des Kelvo verwenden zu können, muss die Datenbank von\r\r"
    "Patchlevel %d auf Patchlevel %d\r\raktualisiert werden.");
const QString sNoDDLRights = QStringLiteral(
    "Sie haben jedoch nicht die notwendigen Datenbankzugangsrechte um die Aktualisierung "
    "durchzuführen.\r\rBitte wenden Sie sich an Ihren Administrator.");
const QString sAskUpdate = QStringLiteral("Wollen Sie die Datenbankaktualisierung nun durchführen?");
const QString sAskFooter = QStringLiteral(
    "WARNUNG\rDiese Funktion sollte nur von Administratoren oder dem Kelvo-Systembetreuer "
    "durchgeführt werden, da hierbei die Datenbanktabellen unwiderruflich auf die neue "
    "Programmversion geändert werden.");
const QString sUpdating = QStringLiteral("Datenbankstruktur wird aktualisiert.\r\n\r\nBitte warten ...");
const QString sCreating = QStringLiteral("Datenbankstruktur wird angelegt.\r\n\r\nBitte warten ...");
const QString sStepProgress = QStringLiteral("Patchlevel %d / %d.\r\rBitte warten ...\r");
const QString sUpdated = QStringLiteral(
    "\r\nDie Datenbankstruktur wurde erfolgreich von Patchlevel\r\r< %d >\r\rauf Patchlevel\r\r"
    "< %d >\r\raktualisiert.\r");
const QString sStepFailed = QStringLiteral(
    "Patchlevel %d konnte nicht vollständig durchgeführt werden. Die Datenbank bleibt auf "
    "Patchlevel %d; die Aktualisierung wird beim nächsten Start wiederholt.");
const QString sRunFailed = QStringLiteral("Die Datenbankaktualisierung wurde abgebrochen:");

// While UpdateDatabaseStructure runs: the first step that failed. The gates
// after it stay closed, so that the level never passes a failed step.
bool RunActive = false;
int FailedLevel = 0;
// On SQLite each step of a run is one transaction: a step that raises
// leaves nothing half done, and the file is not synced per statement.
bool StepTransaction = false;

void BeginStepTransaction()
{
    if (!RunActive || CurrentDatabaseType != adtSQLite || !MainConnection || MainConnection->InTransaction())
        return;
    MainConnection->BeginTrans();
    StepTransaction = true;
}

void EndStepTransaction(bool Commit)
{
    if (!StepTransaction)
        return;
    StepTransaction = false;
    if (!MainConnection || !MainConnection->InTransaction())
        return;
    if (Commit)
        MainConnection->CommitTrans();
    else
        MainConnection->RollbackTrans();
}

class TRunScope {
public:
    TRunScope()
    {
        RunActive = true;
        FailedLevel = 0;
    }
    ~TRunScope()
    {
        try {
            EndStepTransaction(false);
        } catch (const std::exception&) {
        }
        RunActive = false;
        FailedLevel = 0;
    }
};

// While the steps make a new SQLite database, its commits are not synced
// to the disk: each step is still one transaction with its journal, so a
// program killed in a step leaves the file at the level before it, and the
// next run goes on from there. The setting is given back before the last
// writes of the run, whose commit syncs the whole file.
class TNewDatabaseSync {
public:
    TNewDatabaseSync() = default;
    TNewDatabaseSync(const TNewDatabaseSync&) = delete;
    TNewDatabaseSync& operator=(const TNewDatabaseSync&) = delete;
    void Begin(bool NewDatabase)
    {
        if (!NewDatabase || CurrentDatabaseType != adtSQLite || !MainConnection || MainConnection->InTransaction())
            return;
        FSaved = OpenSQLFieldValue(QStringLiteral("PRAGMA synchronous"), QStringLiteral("synchronous"), -1).toInt();
        if (FSaved > 0 && !ExecSQL(QStringLiteral("PRAGMA synchronous = OFF"), false))
            FSaved = -1;
    }
    // After the run's transaction has ended, also when a step raised.
    ~TNewDatabaseSync()
    {
        try {
            Restore();
        } catch (const std::exception&) {
        }
    }
    void Restore()
    {
        if (FSaved <= 0 || !MainConnection || MainConnection->InTransaction())
            return;
        ExecSQL(QStringLiteral("PRAGMA synchronous = %1").arg(FSaved), false);
        FSaved = -1;
    }
private:
    int FSaved = -1;
};

// The busy cursor of one run; off once, whichever way the run ends.
class TWaitScope {
public:
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { End(); }
    void End()
    {
        if (FOn)
            EndWait();
        FOn = false;
    }
private:
    bool FOn = true;
};

bool Opens(const QString& SQL)
{
    try {
        OpenSQL(SQL, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString CreatePatchlogSQL()
{
    return "create table patchlog (patchlog_nr " + SQLTypeGUID + " PRIMARY KEY, date_created "
           + SQLTypeDateTime + ", username " + SQLTypeVarchar + "(20) NULL, oldpatchlevel " + SQLTypeInteger
           + ", newpatchlevel " + SQLTypeInteger + ", appname " + SQLTypeVarchar + "(80) NULL, appversion "
           + SQLTypeVarchar + "(20) NULL, successfull " + SQLTypeBoolean + ", errors " + SQLTypeMemo + " NULL)";
}

bool RunsAsAdminProgram()
{
    const QString Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper();
    return Name == QLatin1String("KLADMIN.EXE") || Name == QLatin1String("KLADMIN");
}

int AskChoice(const QString& Content, const QStringList& Buttons, int DefaultButton, const QString& Footer,
              TTaskDialogFooterIcon FooterIcon)
{
    TTaskDialogRequest R;
    R.IsChoice = true;
    R.Content = Content;
    R.Instruction = sUpdateInstruction;
    R.Icon = tiQuestion;
    R.IconName = QStringLiteral("icoDBPatch");
    R.Buttons = Buttons;
    R.DefaultButton = DefaultButton;
    R.CommandLinks = true;
    R.Footer = Footer;
    R.FooterIcon = FooterIcon;
    return ExecuteTaskDialog(R);
}

void Wait(int Milliseconds)
{
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// Makes table system readable with its key column and one row.
void EnsureSystemTable(TStringList& Log)
{
    int L0 = 0;
    bool HasLevel = true;
    try {
        L0 = GetDBPatchLevel(0);
    } catch (const std::exception&) {
        HasLevel = false;
    }
    if (!HasLevel) {
        // Only a table that is there is dropped, so that a new database
        // shows no error for the missing table.
        if (Opens(QStringLiteral("select * from system where 1 = 0")))
            ExecSQL(QStringLiteral("drop table system"), true);
        ExecSQL(GetCreateSystemTableSQL(QString(), -1), false, &Log);
    } else if (!Opens(QStringLiteral("select system_nr from system where 1 = 0"))) {
        // A system table of an old database keeps its row and columns; the
        // later levels migrate them.
        AddColumnIfMissing(QStringLiteral("system"), QStringLiteral("system_nr"), SQLTypeGUID, QString(), false,
                           true, &Log);
        ExecSQL(Format("update system set system_nr = '%s' where system_nr is null", NewGUIDString()), true);
    }

    if (GetDBPatchLevel(-1) == -1 && !OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from system"), false))
        ExecSQL(Format("insert into system (system_nr,patchlevel,DBLanguageID,database_nr,lastchange) "
                       "values('%s',%d,%d,'%s',%s)",
                       NewGUIDString(), L0, CurrentLanguageID(7), NewGUIDString(), SQLDateTime(NowUTC())),
                true);
}

// Stands for the run's progress while the steps repeat a creation from the
// schema that the user cancelled: they stop at the gate where the user
// pressed Cancel, and the database ends at the level before it, as it would
// have without the schema.
class TStopAtGate : public TDZValueProgress {
public:
    explicit TStopAtGate(const QString& GateText) : FGateText(GateText) {}
    void SetText2(const QString& Value) override
    {
        TDZValueProgress::SetText2(Value);
        if (Value == FGateText)
            ClickCancel();
    }
private:
    QString FGateText;
};

// Makes a new, empty SQLite database from the schema of the program's level
// in one transaction, with the patch-log row of each level as its step
// writes it, and shows each level's gate as the steps do. False when the
// schema does not apply or it failed: nothing of it stays, and the steps
// make the database. CancelledAt: the text of the gate where the user
// pressed Cancel, else empty.
bool CreateFromSchema(IDZProgress* Progress, QString& CancelledAt)
{
    const TNewDatabaseSchema& Schema = NewDatabaseSchema();
    if (!NewDatabaseFromSchema || Schema.Level != ProgramPatchLevel || !IsEmptySQLiteDatabase()
        || MainConnection->InTransaction() || !SchemaTextsUntranslated(Schema))
        return false;
    TStringList Log;
    MainConnection->BeginTrans();
    try {
        CreateNewDatabaseObjects(Schema);
        int Previous = 0;
        for (int Level : Schema.Steps) {
            const QString Gate = Format(sStepProgress, Previous + 1, ProgramPatchLevel);
            Progress->SetText2(Gate);
            Progress->NextStep();
            if (Progress->Cancel()) {
                CancelledAt = Gate;
                MainConnection->RollbackTrans();
                return false;
            }
            FinishPatchStep(Level, true, Log);
            Previous = Level;
        }
        if (GetDBPatchLevel(0) != ProgramPatchLevel) {
            MainConnection->RollbackTrans();
            return false;
        }
        MainConnection->CommitTrans();
        return true;
    } catch (const std::exception&) {
        if (MainConnection->InTransaction())
            MainConnection->RollbackTrans();
        return false;
    }
}

void EnsurePatchlogTable(TStringList& Log)
{
    if (Opens(QStringLiteral("select * from patchlog where 1 = 0")))
        return;
    if (ExecSQL(CreatePatchlogSQL(), false, &Log))
        ExecSQL(QStringLiteral("CREATE INDEX PatchlogIndex ON patchlog (date_created)"), false, &Log);
}

} // namespace

// --------------------------------------------------------------- type names

void SetSQLTypeNames(int DBType)
{
    const TADODatabaseType T = DBType < 0 ? CurrentDatabaseType : TADODatabaseType(DBType);
    // The names of the other dialects, also SQLite's but for money.
    SQLTypeGUID = QStringLiteral("varchar(38)");
    SQLTypeDateTime = QStringLiteral("DATETIME");
    SQLTypeInteger = QStringLiteral("INTEGER");
    SQLTypeFloat = QStringLiteral("DECIMAL(19,4)");
    SQLTypeBoolean = QStringLiteral("INTEGER");
    SQLTypeVarchar = QStringLiteral("VARCHAR");
    SQLTypeMoney = QStringLiteral("DECIMAL(19,4)");
    SQLTypeMemo = QStringLiteral("LONGTEXT");
    SQLTypeBlob = QStringLiteral("IMAGE");
    SQLAddKeyword = QStringLiteral("ADD");
    SQLAlterColumnKeyword = QStringLiteral("ALTER COLUMN");

    switch (T) {
    case adtAccess:
    case adtMSSQL:
    case adtMSSQLCS:
        SQLTypeGUID = QStringLiteral("uniqueidentifier");
        SQLTypeFloat = QStringLiteral("FLOAT");
        SQLTypeMoney = QStringLiteral("MONEY");
        SQLTypeMemo = QStringLiteral("TEXT");
        break;
    case adtMySQL:
        SQLTypeInteger = QStringLiteral("INT(10)");
        SQLTypeFloat = QStringLiteral("DOUBLE");
        SQLTypeBoolean = QStringLiteral("TINYINT(1)");
        SQLTypeMoney = QStringLiteral("DOUBLE");
        SQLTypeBlob = QStringLiteral("BLOB");
        SQLAlterColumnKeyword = QStringLiteral("MODIFY COLUMN");
        break;
    case adtOracle:
        SQLTypeDateTime = QStringLiteral("DATE");
        SQLTypeInteger = QStringLiteral("NUMBER(19)");
        SQLTypeFloat = QStringLiteral("NUMBER");
        SQLTypeBoolean = QStringLiteral("NUMBER(1)");
        SQLTypeVarchar = QStringLiteral("VARCHAR2");
        SQLTypeMoney = QStringLiteral("NUMBER(19,4)");
        SQLTypeMemo = QStringLiteral("CLOB");
        SQLTypeBlob = QStringLiteral("BLOB");
        break;
    case adtSQLite:
        // Money columns are read back as currency fields by their declared type.
        SQLTypeMoney = QStringLiteral("MONEY");
        break;
    default:
        break;
    }
}

QString GetCreateSystemTableSQL(const QString& TablePrefix, int DBType)
{
    SetSQLTypeNames(DBType);
    const QStringList Columns = {
        "system_nr " + SQLTypeGUID + " PRIMARY KEY",
        "database_nr " + SQLTypeGUID,
        "patchlevel " + SQLTypeInteger + " default 0",
        "usepassword " + SQLTypeInteger + " default 0",
        "isdemodb " + SQLTypeInteger + " default 0",
        "settings " + SQLTypeMemo,
        "serverip " + SQLTypeVarchar + "(40)",
        "lastchange " + SQLTypeDateTime,
        "lastbackup " + SQLTypeDateTime,
        "datainfoext " + SQLTypeBlob,
        "userfields " + SQLTypeMemo,
        "invoice_next_number " + SQLTypeInteger + " default 1",
        "DBLanguageID " + SQLTypeInteger,
        "logbookmode " + SQLTypeInteger + " default 1",
        "messagingactive " + SQLTypeInteger + " default 0",
        "messaginginterval " + SQLTypeInteger + " default 5",
    };
    return "create table " + TablePrefix + "system (" + Columns.join(QStringLiteral(", ")) + ")";
}

// --------------------------------------------------------- level and rights

int GetDBPatchLevel(int Default)
{
    return OpenSQLFieldValue(QStringLiteral("select patchlevel from system order by patchlevel desc"),
                             QStringLiteral("patchlevel"), QVariant(Default), false)
        .toInt();
}

bool HasDDLRights(bool TablesOnly)
{
    const QString Prefix = CurrentDatabaseType == adtMSSQL ? QStringLiteral("[dbo].") : QString();
    ExecSQL("drop table " + Prefix + "_temptable", false);
    if (!ExecSQL("create table " + Prefix + "_temptable (feld1 varchar(1))", false))
        return false;
    ExecSQL("drop table " + Prefix + "_temptable", false);
    if (TablesOnly)
        return true;
    ExecSQL(QStringLiteral("alter table system drop column _tempcol"), false);
    const bool Result = ExecSQL(QStringLiteral("alter table system add _tempcol varchar(1)"), false);
    ExecSQL(QStringLiteral("alter table system drop column _tempcol"), false);
    return Result;
}

// ------------------------------------------------------------ gate, bracket

void CommitStepTransaction()
{
    EndStepTransaction(true);
}

bool PatchStepNeeded(IDZProgress*& Progress, int Level)
{
    if (!Progress)
        return false;
    const int C = GetDBPatchLevel(0);
    if (C >= ProgramPatchLevel)
        return false;
    Progress->SetText2(Format(sStepProgress, C + 1, ProgramPatchLevel));
    Progress->NextStep();
    if (RunActive && FailedLevel != 0)
        return false;
    const bool Needed = !Progress->Cancel() && C < Level;
    if (Needed)
        BeginStepTransaction();
    return Needed;
}

bool PatchLevelReachedBefore(int Level)
{
    return OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from patchlog "
                                            "where successfull = 1 and newpatchlevel >= ?"),
                             false, nullptr, {Level});
}

void FinishPatchStep(int Level, bool Success, TStringList& Log)
{
    const int Cprev = GetDBPatchLevel(0);
    if (Success) {
        if (!ExecSQL(Format("update system set patchlevel = %d", Level), true)) {
            EndStepTransaction(true);
            return;
        }
    } else {
        // The level stays, so that the next run repeats the step.
        QString Msg = Format(sStepFailed, Level, Cprev);
        if (Log.Count() > 0)
            Msg += "\r\n\r\n" + Log.Text();
        ShowErrorDialog(Msg, sUpdateInstruction);
        if (RunActive && FailedLevel == 0)
            FailedLevel = Level;
    }

    const std::unique_ptr<TADODataSet> DS = OpenSQL(QStringLiteral("select * from patchlog where 1 = 2"), false);
    DS->Append();
    if (TField* F = DS->FindField(QStringLiteral("patchlog_nr")))
        F->SetAsString(NewGUIDString());
    if (TField* F = DS->FindField(QStringLiteral("date_created")))
        F->SetAsDateTime(Now());
    else if (TField* D = DS->FindField(QStringLiteral("datum")))
        D->SetAsDateTime(Now());
    QString User;
    try {
        User = GetWindowsUserName();
    } catch (const std::exception&) {
    }
    const QString Program = QCoreApplication::applicationFilePath();
    DS->FieldByName(QStringLiteral("username"))->SetAsString(User.left(20));
    DS->FieldByName(QStringLiteral("OldPatchlevel"))->SetAsInteger(Cprev);
    DS->FieldByName(QStringLiteral("NewPatchlevel"))->SetAsInteger(Level);
    DS->FieldByName(QStringLiteral("Appname"))->SetAsString(QFileInfo(Program).fileName().left(20));
    DS->FieldByName(QStringLiteral("AppVersion"))->SetAsString(GetFileVersionText(Program, true));
    TField* Ok = DS->FieldByName(QStringLiteral("successfull"));
    if (Ok->DataType() == ftBoolean)
        Ok->SetAsBoolean(Success);
    else
        Ok->SetAsInteger(Success ? 1 : 0);
    if (TField* F = DS->FindField(QStringLiteral("errors")))
        F->SetAsString(Log.Text());
    DS->Post();
    Log.Clear();
    EndStepTransaction(true);
    QCoreApplication::processEvents();
}

bool SetPatchlevel(int Level)
{
    if (Level < 0 || Level > ProgramPatchLevel)
        return false;
    TStringList Log;
    FinishPatchStep(Level, true, Log);
    return GetDBPatchLevel(-1) == Level;
}

// -------------------------------------------------------------------- entry

bool ShowDatabaseNewerThanProgram()
{
    int Level = 0;
    try {
        Level = GetDBPatchLevel(0);
    } catch (const std::exception&) {
        return false;
    }
    if (Level <= ProgramPatchLevel)
        return false;
    TTaskDialogRequest R;
    R.Instruction = QStringLiteral("Ältere Programmversion");
    R.Content = Format(QStringLiteral("Die Datenbank steht auf Patchlevel %d, diese Programmversion des Kelvo kennt nur "
                                      "Patchlevel %d: das Programm ist älter als die Datenbank.\r\r"
                                      "Bitte installieren Sie die aktuelle Programmversion des Kelvo."),
                       Level, ProgramPatchLevel);
    R.Icon = tiWarning;
    R.IconName = QStringLiteral("icoDBPatch");
    R.CommonButtons = cbOK;
    ExecuteTaskDialog(R);
    return true;
}

bool UpdateDatabaseStructure(IDZProgress* Progress, bool AskFirst)
{
    TWaitScope WaitCursor;
    TRunScope Run;
    SetSQLTypeNames(-1);
    TStringList Log;
    std::unique_ptr<IDZProgress> OwnProgress;
    struct TCloseOwn {
        std::unique_ptr<IDZProgress>& P;
        ~TCloseOwn()
        {
            if (P)
                P->Close(0);
        }
    } CloseOwn{OwnProgress};

    // Nothing is written into a file of another program or a damaged one.
    if (!AcceptMainDatabaseFile())
        return false;
    EnsureSystemTable(Log);
    EnsurePatchlogTable(Log);
    TNewDatabaseSync Sync;

    try {
        const int Lstart = GetDBPatchLevel(0);
        if (Lstart > ProgramPatchLevel - 1)
            return true;

        SplashMessage(QStringLiteral("Datenbankstruktur aktualisieren ..."));

        bool IsDemo = false;
        try {
            IsDemo = OpenSQLFieldValue(QStringLiteral("select IsDemoDB from system"), QStringLiteral("IsDemoDB"),
                                       QVariant(0))
                         .toInt()
                     != 0;
        } catch (const std::exception&) {
        }

        const QString MustUpdate = Format(sMustUpdate, Lstart, ProgramPatchLevel);
        if (!HasDDLRights(false)) {
            WaitCursor.End();
            const QStringList Buttons = {QStringLiteral("Weiterführende Informationen anzeigen"),
                                         QStringLiteral("Beenden")};
            if (AskChoice(MustUpdate + "\r\r" + sNoDDLRights, Buttons, 0, QString(), tfiBlank) == 0) {
                if (!ManualURL.isEmpty())  // the manual's address is a setting with no built-in value
                    ShellOpen(ManualURL + "/" + "kladmin_giveDBRights.htm");
            }
            return false;
        }

        if (AskFirst && Lstart > 0 && !IsDemo) {
            const QStringList Buttons = {QStringLiteral("&Ja"), QStringLiteral("&Nein")};
            if (AskChoice(MustUpdate + "\r\r" + sAskUpdate, Buttons, 1, sAskFooter, tfiWarning) != 0) {
                WaitCursor.End();
                return false;
            }
        }

        if (!Progress) {
            OwnProgress = StartProgressExBase(QStringLiteral("Kelvo"), piDB, Lstart != 0 ? sUpdating : sCreating,
                                              QString(), ProgramPatchLevel, 400, !RunsAsAdminProgram(), nullptr);
            // The run's own window closes at once: the run has paused already.
            OwnProgress->SetDelayBeforeClose(0);
            Progress = OwnProgress.get();
            QCoreApplication::processEvents();
        }

        Sync.Begin(Lstart <= 0);
        // A new database gets the administrator account at the end; its
        // password is hashed while the steps run.
        const std::shared_future<QString> AdminHash =
            Lstart <= 0 ? HashInitialAdminPassword() : std::shared_future<QString>();
        QString CancelledAt;
        if (Lstart > 0 || !CreateFromSchema(Progress, CancelledAt)) {
            TStopAtGate StopAtGate(CancelledAt);
            IDZProgress* StepProgress = CancelledAt.isEmpty() ? Progress : &StopAtGate;
            PatchLevels1To46(StepProgress, Log, Lstart);
            PatchLevels50To82(StepProgress, Log);
            PatchLevel83(StepProgress, Log);
            PatchLevel84(StepProgress, Log);
            PatchLevel85(StepProgress, Log);
            PatchLevel86(StepProgress, Log);
            PatchLevel87(StepProgress, Log);
            PatchLevel88(StepProgress, Log);
            PatchLevel89(StepProgress, Log);
            PatchLevel90(StepProgress, Log);
        }
        Sync.Restore();

        const int Lend = GetDBPatchLevel(0);
        if (!Progress->Cancel()) {
            EnsureBuiltInUsers(AdminHash);
        } else {
            // A cancelled run stops at a level boundary, perhaps before the
            // users' columns exist: then the run that completes the levels adds them.
            try {
                EnsureBuiltInUsers(AdminHash);
            } catch (const std::exception&) {
            }
        }

        if (Lstart < Lend && Progress) {
            Progress->SetPosition(Progress->Max());
            Progress->SetText2(QString());
            Progress->SetText2(Format(sUpdated, Lstart, Lend));
            Wait(PatchEnginePauseMs);
        }
        return Lend == ProgramPatchLevel;
    } catch (const std::exception& E) {
        WaitCursor.End();
        try {
            EndStepTransaction(false);
        } catch (const std::exception&) {
        }
        ShowErrorDialog(sRunFailed + "\r\n\r\n" + ExceptionText(E), sUpdateInstruction);
        return false;
    }
}

} // namespace kl
