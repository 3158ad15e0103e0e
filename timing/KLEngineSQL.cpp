/*
 * Runs the engine's SQL: macros such as :now become bound parameters, and the result goes to the
 * database layer. Exec, ExecRows and Write also report changes to stamps or projects through
 * NoteWrite, and differ in how they hand back errors. Open and CheckCount read, and the Field
 * functions take one value from the first row that Open delivers. Transaction groups statements on
 * MainConnection and rolls back unless committed.
 */
#include "timing/KLEngineSQL.h"

#include "timing/KLClasses.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzDbErrors.h"
#include "rtl/Variants.h"

#include <QRegularExpression>

namespace kl {

qint64 EngineStatementCount = 0;

namespace engine {

QVariant DateParam(TDateTime Value)
{
    return VarFromDateTime(Value);
}

// Zero and negative values count as "no date" and are bound as NULL.
QVariant DateOrNullParam(TDateTime Value)
{
    return Value > 0 ? DateParam(Value) : QVariant();
}

// Swaps tokens for "?" and rebuilds Params in the order of the placeholders. "a = ? and b > :now
// and c = ?" with {1, 2} becomes "a = ? and b > ? and c = ?" with {1, now, 2}.
void BindTokens(QString& SQL, QVariantList& Params, std::initializer_list<std::pair<QStringView, QVariant>> Tokens)
{
    bool Any = false;
    for (const auto& T : Tokens)
        Any = Any || SQL.contains(T.first, Qt::CaseInsensitive);
    if (!Any)
        return;
    QString Out;
    Out.reserve(SQL.size());
    QVariantList P;
    qsizetype Next = 0;       // the next of the caller's positional values
    QChar Quote;
    for (qsizetype i = 0; i < SQL.size();) {
        const QChar C = SQL[i];
        // Quoted text is copied unchanged, so a "?" or ":now" inside a literal is not a parameter.
        // A doubled quote closes and reopens at once, which leaves 'it''s' intact.
        if (!Quote.isNull()) {
            if (C == Quote)
                Quote = QChar();
            Out += C;
            ++i;
            continue;
        }
        if (C == u'\'' || C == u'"' || C == u'`') {
            Quote = C;
            Out += C;
            ++i;
            continue;
        }
        if (C == u'?') {
            if (Next < Params.size())
                P << Params[Next];
            ++Next;
            Out += C;
            ++i;
            continue;
        }
        bool Hit = false;
        for (const auto& T : Tokens) {
            // The first token in the list that fits wins, with no check for a word end. A token
            // that begins with another must therefore be listed before it.
            if (QStringView(SQL).mid(i).startsWith(T.first, Qt::CaseInsensitive)) {
                Out += u'?';
                P << T.second;
                i += T.first.size();
                Hit = true;
                break;
            }
        }
        if (!Hit) {
            Out += C;
            ++i;
        }
    }
    // Values without a "?" are kept at the end, so a surplus stays visible to the database layer.
    for (; Next < Params.size(); ++Next)
        P << Params[Next];
    SQL = Out;
    Params = P;
}

namespace {

// The statement with its macros bound (see the header).
struct TBound {
    QString SQL;
    QVariantList Params;
};

// A write to the stamps or the projects: the kept day sums no longer hold.
void NoteWrite(const QString& SQL)
{
    static const QRegularExpression Writes(QStringLiteral("^\\s*(update|insert\\s+into|delete\\s+from)\\s+(times|projects)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The open stamp of a start has 0 minutes: it changes no sum.
    static const QRegularExpression OpenStamp(QStringLiteral("^\\s*insert\\s+into\\s+times\\s*\\(\\s*fromtime\\s*,\\s*minutesneeded\\s*,.*\\)\\s*values\\s*\\(\\s*\\?\\s*,\\s*0\\s*,"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Called before the statement runs, so a failed write also drops the sums. The open stamp is
    // known by its text alone: fromtime and minutesneeded must come first, with values "?, 0". The
    // word end keeps out tables whose names merely begin with "times" or "projects".
    if (Writes.match(SQL).hasMatch() && !OpenStamp.match(SQL).hasMatch())
        StampsChanged();
}

TBound BindMacros(const QString& SQL, const QVariantList& Params)
{
    TBound B{SQL, Params};
    // Every macro starts with a colon, so a text without one needs no scan.
    if (!SQL.contains(u':'))
        return B;
    // Only the instants the text names are taken: a token it lacks binds nothing.
    auto Named = [&](QStringView Token) { return SQL.contains(Token, Qt::CaseInsensitive); };
    BindTokens(B.SQL, B.Params,
               {{u":utcnow", Named(u":utcnow") ? DateParam(NowUTC()) : QVariant()},
                {u":now", Named(u":now") ? DateParam(Now()) : QVariant()},
                {u":date", Named(u":date") ? DateParam(Date()) : QVariant()}});
    return B;
}

} // namespace

bool Exec(const QString& SQL, const QVariantList& Params, bool ShowErrors)
{
    ++EngineStatementCount;
    NoteWrite(SQL);
    const TBound B = BindMacros(SQL, Params);
    return ExecSQL(B.SQL, ShowErrors, nullptr, nullptr, B.Params);
}

// Returns the rows changed, where 0 is a success that matched nothing and -1 a failure already
// shown to the user.
int ExecRows(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    NoteWrite(SQL);
    int Rows = 0;
    const TBound B = BindMacros(SQL, Params);
    try {
        if (!ExecSQLRows(B.SQL, Rows, nullptr, B.Params))
            return -1;
    } catch (const std::exception& E) {
        // Shown as ExecSQL shows it, never raised.
        LogDatabaseError(E, SQL);
        ShowErrorDialog(DatabaseErrorContent(E, SQL), QStringLiteral("Datenbankfehler"));
        return -1;
    }
    return Rows;
}

namespace {

void Failed(const std::exception& E, const QString& SQL, TWriteFailure& Failure)
{
    LogDatabaseError(E, SQL);
    Failure.Failed = true;
    Failure.Locked = ErrorKindOf(E) == TDatabaseErrorKind::Locked;
    Failure.Text = ExceptionText(E);
}

} // namespace

// Like ExecRows, but shows no dialog: the error goes to the log and into Failure. Failure is not
// reset on success, so pass a fresh one or go by the -1.
int Write(const QString& SQL, const QVariantList& Params, TWriteFailure& Failure)
{
    ++EngineStatementCount;
    NoteWrite(SQL);
    int Rows = 0;
    const TBound B = BindMacros(SQL, Params);
    try {
        if (ExecSQLRows(B.SQL, Rows, nullptr, B.Params))
            return Rows;
        // A false without an exception is reported as a lost transaction, so that the caller finds
        // a text in Failure here too.
        Failed(EDatabaseError(sTransactionLost), SQL, Failure);
    } catch (const std::exception& E) {
        Failed(E, SQL, Failure);
    }
    return -1;
}

std::unique_ptr<TADODataSet> Open(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    const TBound B = BindMacros(SQL, Params);
    return OpenSQL(B.SQL, true, nullptr, B.Params);
}

bool CheckCount(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    const TBound B = BindMacros(SQL, Params);
    return OpenSqlCheckCount(B.SQL, true, nullptr, B.Params);
}

namespace {

// No dataset, no row, an unknown field and a NULL all give nullptr, which the callers turn into
// their Default. The field belongs to D, so D must live until the value is read.
TField* FirstRowField(TADODataSet* D, const QString& Field)
{
    if (!D || D->Eof())
        return nullptr;
    TField* F = D->FindField(Field);
    return F && !F->IsNull() ? F : nullptr;
}

} // namespace

QString FieldText(const QString& SQL, const QString& Field, const QVariantList& Params, const QString& Default)
{
    auto D = Open(SQL, Params);
    TField* F = FirstRowField(D.get(), Field);
    return F ? F->AsString() : Default;
}

int FieldInt(const QString& SQL, const QString& Field, const QVariantList& Params, int Default)
{
    auto D = Open(SQL, Params);
    TField* F = FirstRowField(D.get(), Field);
    // Read as a float and cut toward zero: 7.9 gives 7.
    return F ? int(F->AsFloat()) : Default;
}

TDateTime FieldDateTime(const QString& SQL, const QString& Field, const QVariantList& Params, TDateTime Default)
{
    auto D = Open(SQL, Params);
    TField* F = FirstRowField(D.get(), Field);
    return F ? F->AsDateTime() : Default;
}

// Without a main connection nothing is opened, and Commit then does nothing and succeeds.
Transaction::Transaction() : FConnection(MainConnection)
{
    if (FConnection) {
        FConnection->BeginTrans();
        FOpen = true;
    }
}

Transaction::~Transaction()
{
    if (FOpen) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            FConnection->RollbackTrans();
        } catch (...) {
        }
    }
}

void Transaction::Commit()
{
    if (FOpen) {
        // Cleared first: if CommitTrans throws, the destructor does not try a rollback as well,
        // and a second Commit does nothing.
        FOpen = false;
        FConnection->CommitTrans();
    }
}

bool Transaction::Commit(TWriteFailure& Failure)
{
    try {
        Commit();
        return true;
    } catch (const std::exception& E) {
        Failed(E, QStringLiteral("commit"), Failure);
        return false;
    }
}

// Builds a LIKE pattern that finds Word literally; the statement must name "!" as its escape
// character. "!" is doubled first, or the marks added for % and _ would be doubled too: "5%_a!"
// becomes "%5!%!_a!!%". An empty Word gives "%%", which matches any text.
QString ContainsPattern(const QString& Word)
{
    QString W = Word;
    W.replace(QLatin1Char('!'), QStringLiteral("!!"));
    W.replace(QLatin1Char('%'), QStringLiteral("!%"));
    W.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + W + QLatin1Char('%');
}

} // namespace engine
} // namespace kl
