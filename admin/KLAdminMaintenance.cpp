/*
 * Works on the main database through plain SQL, chiefly to remove for good the rows whose
 * storniert column is set. CleanupDeletedRecords asks CleanupSyncMark how far back deletions may
 * go, turns each step of CleanupSteps into a delete statement narrowed by that mark, and runs them
 * in list order inside one transaction. The order matters, because later steps delete the parents
 * that earlier conditions still look up. The status counts and the structure log only read, and
 * the small functions at the end check typed text or store the server address. Nothing is
 * remembered between calls; the global MainConnection is the only shared state.
 */
#include "admin/KLAdminMaintenance.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QDateTime>

#include <memory>
#include <stdexcept>

namespace kl {

const char* const BuiltInProjectTypeNr = "{2326E200-89A4-4046-BDBB-B2043CA04E45}";

namespace {

QString G1()
{
    return NumberedGUID(1);
}

// Key goes in unchanged, without doubling inner quotes, so it is meant for fixed keys such as the
// built-in GUIDs passed here.
QString Quoted(const QString& Key)
{
    return QStringLiteral("'") + Key + QStringLiteral("'");
}

// One clean-up statement: the table and the condition of its rows.
struct TCleanupStep {
    QString Table;
    QString Condition;
};

// A row that a remaining row still names stays: the earlier statements
// keep rows changed since the last synchronisation, and the server's
// foreign keys refuse to leave them without their parent.
QString StillNamed(const char* Table, const char* Key, std::initializer_list<const char*> Children)
{
    // The key column must have the same name in both tables. For clients, client_nr and the child
    // projects the result is " and not exists (select 1 from projects c where c.client_nr =
    // clients.client_nr)". Each child adds one more such term, so a single remaining child row is
    // enough to keep the parent.
    QString C;
    for (const char* Child : Children)
        C += QStringLiteral(" and not exists (select 1 from %1 c where c.%2 = %3.%2)")
                 .arg(QLatin1String(Child), QLatin1String(Key), QLatin1String(Table));
    return C;
}

std::vector<TCleanupStep> CleanupSteps()
{
    // Children come before parents. The subselects below read the deleted rows of projects,
    // clients and users, so these three tables may be emptied only after every step that looks
    // them up; moved earlier, a step would no longer find its deleted parents and would leave the
    // children behind.
    const QString G = Quoted(G1());
    const QString W1 = QStringLiteral("storniert is not null");
    const QString DeletedProject =
        QStringLiteral("project_nr in (select project_nr from projects where storniert is not null and project_nr <> %1)").arg(G);
    const QString DeletedClient =
        QStringLiteral("client_nr in (select client_nr from clients where storniert is not null and client_nr <> %1)").arg(G);
    const QString DeletedUser =
        QStringLiteral("user_nr in (select user_nr from users where storniert is not null and user_nr <> %1)").arg(G);
    // W2, W3 and W4 are chains of "or" without outer parentheses. As "and" binds tighter than "or"
    // in SQL, anything appended with "and" needs the chain wrapped first, as the projects step and
    // Statement do.
    const QString W2 = W1 + QStringLiteral(" or ") + DeletedProject;
    const QString W3 = W1 + QStringLiteral(" or ") + DeletedClient;
    const QString W4 = W2 + QStringLiteral(" or ") + DeletedUser;

    std::vector<TCleanupStep> S;
    // Gives several tables the same condition. The order inside the braces is also the order of
    // execution, so linking tables stand before the tables they link.
    auto Add = [&](std::initializer_list<const char*> Tables, const QString& Condition) {
        for (const char* T : Tables)
            S.push_back({QLatin1String(T), Condition});
    };
    Add({"times", "todo", "history"}, W4);
    Add({"reportreportgroups", "reportworkgroups", "reportgroups", "reports", "syncclients"}, W1);
    Add({"todocategory"}, W1 + QStringLiteral(" and todocategory_nr <> ") + G);
    Add({"userprojects"}, W4);
    Add({"textphrases", "invoiceitems"}, W1);
    Add({"invoices", "notes", "contacts"}, W3);
    Add({"reminders", "documentprojects", "documentfolders", "documents", "clientclientcategory", "clientcategory",
         "clientselection"},
        W1);
    Add({"catalogitems"}, W1 + QStringLiteral(" and catalogitem_nr <> ") + G);
    // These two tables are cleared by the project only, not by the user; that is why
    // projectprogress turns up again in the StillNamed lists of both projects and users.
    Add({"projectitems", "projectprogress"}, W2);
    // The built-in project stays even when it was deleted.
    Add({"projects"}, QStringLiteral("(") + W3 + QStringLiteral(") and project_nr <> ") + G
                          + StillNamed("projects", "project_nr", {"times", "todo", "history", "userprojects", "projectprogress"}));
    Add({"clients"}, W1 + QStringLiteral(" and client_nr <> ") + G + StillNamed("clients", "client_nr", {"projects", "notes", "contacts"}));
    Add({"workgroupusers", "userusergroups", "usergroups", "userrights", "workgroups"}, W1);
    // A type stays while any project uses it. The inner "is not null" is essential: with a single
    // null in the list, "not in" is never true in SQL, and no project type would ever be deleted.
    Add({"projecttypes"}, W1 + QStringLiteral(" and projecttype_nr <> ") + Quoted(QLatin1String(BuiltInProjectTypeNr))
                              + QStringLiteral(" and projecttype_nr not in (select projecttype_nr from projects "
                                               "where projecttype_nr is not null)"));
    // Users come last, since the tables naming them must be cleared first. Rows held back by the
    // change-time condition are then still seen by StillNamed and keep their user.
    Add({"users"}, W1 + QStringLiteral(" and user_nr <> ") + G
                       + StillNamed("users", "user_nr", {"times", "todo", "history", "userprojects", "projectprogress"}));
    return S;
}

QString Statement(const TCleanupStep& Step, const QString& MarkCondition)
{
    QString SQL = QStringLiteral("delete from ") + Step.Table + QStringLiteral(" where ");
    if (MarkCondition.isEmpty())
        return SQL + Step.Condition;
    // The parentheses make the mark apply to the whole condition. Without them "A or B and
    // lastchange < x" would delete every row matching A, whatever its change time.
    return SQL + QStringLiteral("(") + Step.Condition + QStringLiteral(") and ") + MarkCondition;
}

// "" when every deleted row may go, else the condition on lastchange;
// "1 = 0" when no row with a change time may go.
QString MarkConditionFor(const QString& Table, bool MarkKnown, TDateTime Mark)
{
    // No synchronisation account exists, so the table need not be probed for its columns.
    if (MarkKnown && Mark == 0)
        return QString();
    if (!TableHasField(Table, QStringLiteral("lastchange")))
        return QString();   // rows without a change time are never synchronised
    // The statement stays in the list but matches nothing. Tables without lastchange have already
    // returned above and are cleaned even now.
    if (!MarkKnown)
        return QStringLiteral("1 = 0");
    // Strictly earlier: a row changed exactly at the mark stays, and so does one whose lastchange
    // is null, because that comparison is not true in SQL.
    return QStringLiteral("lastchange < ") + SQLDateTime(Mark);
}

QString CountText(const QString& SQL, bool ShowErrors)
{
    // The SQL has to name its count column anzahl, as the value is fetched by that name.
    return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), QStringLiteral("0"), ShowErrors).toString();
}

} // namespace

QStringList CleanupStatements()
{
    // Builds text without touching the database. With the empty mark condition this is what runs
    // when there are no synchronisation accounts.
    QStringList L;
    for (const TCleanupStep& S : CleanupSteps())
        L << Statement(S, QString());
    return L;
}

bool CleanupSyncMark(TDateTime& Mark)
{
    Mark = 0;
    const std::unique_ptr<TADODataSet> DS =
        OpenSQL(QStringLiteral("select LastSyncDate from syncclients where storniert is null and IsActive <> 0"), false);
    if (!DS || !DS->Active())
        return true;   // no accounts table: nothing is synchronised
    for (DS->First(); !DS->Eof(); DS->Next()) {
        TField* F = DS->FieldByName(QStringLiteral("LastSyncDate"));
        // One account without a date decides the result. Mark may already hold the date of an
        // earlier row by then, so a caller must not use it after false.
        if (F->IsNull())
            return false;
        const TDateTime D = F->AsDateTime();
        // Keeps the oldest date, with 0 standing for "none yet". Dates 45000.5 and 44990.25 give
        // 44990.25, so the account that is furthest behind sets the limit.
        if (Mark == 0 || D < Mark)
            Mark = D;
    }
    return true;
}

bool CleanupDeletedRecords(int& Rows, QString& Error)
{
    Rows = 0;
    Error.clear();
    TADOConnection* const Main = MainConnection;
    // Without a connection the result is false and Error stays empty; a caller cannot count on a
    // text.
    if (!Main)
        return false;
    TDateTime Mark = 0;
    const bool MarkKnown = CleanupSyncMark(Mark);
    const std::vector<TCleanupStep> Steps = CleanupSteps();
    // The conditions are read before the transaction: the probes are queries
    // of their own.
    QStringList SQL;
    for (const TCleanupStep& S : Steps)
        SQL << Statement(S, MarkConditionFor(S.Table, MarkKnown, Mark));
    bool Began = false;
    try {
        Main->BeginTrans();
        // Set only once BeginTrans has succeeded, so that a failed start is not followed by a
        // rollback.
        Began = true;
        for (const QString& S : SQL) {
            int N = 0;
            bool Done = false;
            try {
                Done = ExecSQLRows(S, N, Main);
            } catch (const std::exception& E) {
                // Filled here because only this place knows the statement. The outer handler sees
                // a non-empty Error and leaves it alone.
                Error = S + QStringLiteral("\r\n\r\n") + ExceptionText(E);
                throw;
            }
            if (!Done) {
                Error = S;
                // Turns a plain false into an exception, so both kinds of failure take the same
                // way through the rollback.
                throw std::runtime_error("connection lost");
            }
            // A negative count adds nothing to the total.
            Rows += std::max(N, 0);
        }
        // Cleared before the commit, so an exception from CommitTrans is reported without a
        // rollback attempt.
        Began = false;
        Main->CommitTrans();
        return true;
    } catch (const std::exception& E) {
        if (Began) {
            // An error during the rollback is swallowed; the caller gets the one that caused it.
            try {
                Main->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
        if (Error.isEmpty())
            Error = ExceptionText(E);
        // Statements that had succeeded were counted already, but nothing of them is to be
        // reported as removed.
        Rows = 0;
        return false;
    }
}

std::vector<TDatabaseStatusRow> DatabaseStatus()
{
    struct TTable {
        const char* Caption;
        const char* Table;
        int Kind;   // 0 live and deleted, 1 with the G1 key left out of the deleted, 2 all rows
        const char* KeyField;
    };
    static const TTable Tables[] = {
        {"Projekttypen", "projecttypes", 0, nullptr}, {"Mitarbeiter", "users", 0, nullptr},
        {"Mitarbeitergruppen", "usergroups", 0, nullptr}, {"Projekte", "projects", 1, "project_nr"},
        {"Aufgaben", "todo", 0, nullptr}, {"Historie", "history", 0, nullptr}, {"Zeiten", "times", 0, nullptr},
        {"Dokumente", "documents", 0, nullptr}, {"Kunden", "clients", 1, "client_nr"}, {"Notizen", "notes", 0, nullptr},
        {"Rechte", "rights", 2, nullptr}, {"Projektleistungen", "projectitems", 2, nullptr},
        {"Rechnungen", "invoices", 2, nullptr}, {"Textbausteine", "textphrases", 2, nullptr},
        {"Reports", "reports", 0, nullptr}};
    // The tables every database has show why they cannot be counted; the
    // later ones came with later versions and are left out silently.
    constexpr int ShownErrorRows = 7;
    std::vector<TDatabaseStatusRow> Result;
    for (const TTable& T : Tables) {
        // Each earlier table has added exactly one row, so the size is the index of the current
        // table: 0 to 6 show errors, and "documents" at index 7 is the first silent one.
        const bool ShowErrors = int(Result.size()) < ShownErrorRows;
        TDatabaseStatusRow Row;
        Row.Caption = QString::fromUtf8(T.Caption);
        const QString Count = QStringLiteral("select count(*) as anzahl from ") + QLatin1String(T.Table);
        try {
            if (T.Kind == 2) {
                // This kind counts without looking at storniert, so soft-deleted rows are part of
                // the number and the deleted column is a fixed 0.
                Row.Live = CountText(Count, false);
                Row.Deleted = QStringLiteral("0");
            } else {
                Row.Live = CountText(Count + QStringLiteral(" where storniert is null"), ShowErrors);
                QString Deleted = Count + QStringLiteral(" where storniert is not null");
                // The clean-up never removes the built-in row, so counting it would leave a
                // remainder of 1 that cannot go away.
                if (T.Kind == 1)
                    Deleted += QStringLiteral(" and ") + QLatin1String(T.KeyField) + QStringLiteral(" <> ") + Quoted(G1());
                Row.Deleted = CountText(Deleted, ShowErrors);
            }
        } catch (const std::exception&) {
            // A table that cannot be counted ends the list with its row.
            Result.push_back(TDatabaseStatusRow{Row.Caption, QString(), QString(), false});
            break;
        }
        Row.Counted = true;
        Result.push_back(Row);
    }
    return Result;
}

QString StructureLogText()
{
    const QString Rule(80, u'=');
    QStringList L{Rule, QStringLiteral("DB-Strukturupdate-Protokoll vom ") + QDateTime::currentDateTime().toString(
                                                                                  QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                  Rule, QStringLiteral(" ")};
    // The condition is never true: the query fetches no rows and serves only to learn which name
    // the date column has in this database.
    const std::unique_ptr<TADODataSet> Probe = OpenSQL(QStringLiteral("select * from patchlog where 1 = 2"), false);
    QString DateColumn;
    if (Probe && Probe->Active()) {
        if (Probe->FindField(QStringLiteral("date_created")))
            DateColumn = QStringLiteral("date_created");
        else if (Probe->FindField(QStringLiteral("datum")))
            DateColumn = QStringLiteral("datum");
    }
    // With neither column present the log is sorted by patch level alone, and each line shows the
    // placeholder instead of a date.
    const QString SQL = DateColumn.isEmpty()
                            ? QStringLiteral("select * from patchlog order by newpatchlevel")
                            : QStringLiteral("select * from patchlog order by %1, newpatchlevel").arg(DateColumn);
    const std::unique_ptr<TADODataSet> DS = OpenSQL(SQL, true);
    if (DS && DS->Active()) {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            int Result = -1;   // undetermined
            if (TField* F = DS->FindField(QStringLiteral("successfull")); F && !F->IsNull()) {
                bool Ok = false;
                const int I = F->Value().toInt(&Ok);
                Result = Ok ? I : (F->AsBoolean() ? 1 : 0);
            }
            QString Date = QStringLiteral("<kein Datum>");
            if (!DateColumn.isEmpty() && !DS->FieldByName(DateColumn)->IsNull())
                Date = DS->FieldByName(DateColumn)->AsString();
            const QString Text = Result == 0 ? QStringLiteral("ERROR")
                                             : (Result < 0 ? QStringLiteral("UNKNOWN RESULT") : QStringLiteral("OK"));
            L << QStringLiteral("  %1: Patchlevel %2 -> %3 = %4 ")
                     .arg(Date, IntToStrZero(DS->FieldByName(QStringLiteral("OldPatchlevel"))->AsInteger(), 2),
                          IntToStrZero(DS->FieldByName(QStringLiteral("NewPatchlevel"))->AsInteger(), 2), Text);
            TField* Errors = DS->FindField(QStringLiteral("errors"));
            if (Result != 0 && Errors) {
                QString Rest = Errors->AsString();
                while (!Rest.isEmpty()) {
                    QString Line;
                    // The loop ends only because TakeLine removes what it returns from Rest.
                    TakeLine(Rest, 80, 0, Line);
                    L << QStringLiteral("\t") + Line;
                }
            }
        }
    }
    L << QString() << Rule;
    return L.join(QStringLiteral("\n")) + QStringLiteral("\n");
}

int PatchlevelFromText(const QString& Text)
{
    // Empty text and text such as "3.5" fail the conversion and give -1, as do numbers outside the
    // range; blanks around a number do no harm.
    bool Ok = false;
    const int Level = Text.trimmed().toInt(&Ok);
    return Ok && Level >= 0 && Level <= ProgramPatchLevel ? Level : -1;
}

bool UpdateBlockFor(const QString& StartText, const QString& EndText, TDateTime Today, TUpdateBlock& Block)
{
    TDateTime Start = 0;
    TDateTime End = 0;
    if (!TryStrToDateTime(StartText.trimmed(), Start) || !TryStrToDateTime(EndText.trimmed(), End))
        return false;
    // Only the time of day counts; a date typed along with it is dropped.
    Start = TimeOf(Start);
    End = TimeOf(End);
    // The numbers are not padded: 22:30 to 1:05 gives "22-30;1-5". As 1:05 lies before 22:30,
    // ValidTill is 1:05 on the day after Today. Equal times stay on the same day. When a text
    // cannot be read, Block is left untouched.
    Block.Parameter = QStringLiteral("%1-%2;%3-%4").arg(HourOf(Start)).arg(MinuteOf(Start)).arg(HourOf(End)).arg(MinuteOf(End));
    Block.ValidTill = DateOf(Today) + End + (End < Start ? 1 : 0);
    return true;
}

bool StoreServerIP(const QString& Address)
{
    // The update has no where clause and so sets every row of system. The address is passed as a
    // parameter and needs no quoting.
    const QString A = Address.trimmed();
    if (A.isEmpty())
        return ExecSQL(QStringLiteral("update system set serverip = null"), true);
    return ExecSQL(QStringLiteral("update system set serverip = ?"), true, nullptr, nullptr, {A});
}

} // namespace kl
