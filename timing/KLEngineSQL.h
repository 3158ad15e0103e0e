#pragma once
// The engine's way to the database: the SQL helpers of dzDb on the main
// connection, with every outside value bound, counted for the benchmark.
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <memory>
#include <utility>

namespace kl::engine {

// Every statement below binds the macros :now, :date and :utcnow (the same
// instants dzDb's ReplaceSQLMacros writes into the text) as values, so that
// the text stays the same from run to run and its prepared form is reused.

// A date-time as a bound value (wall-clock time, as SQLDateTime writes it).
QVariant DateParam(TDateTime Value);
// The same, NULL for 0 and below.
QVariant DateOrNullParam(TDateTime Value);
// Each token of SQL outside quoted texts becomes a "?", with its value put
// into Params at that placeholder's place among the positional values
// (SQL takes positional values only). Tokens are matched ignoring case.
void BindTokens(QString& SQL, QVariantList& Params,
                std::initializer_list<std::pair<QStringView, QVariant>> Tokens);

// ExecSQL with errors shown; false when it failed.
bool Exec(const QString& SQL, const QVariantList& Params = {}, bool ShowErrors = true);
// Runs SQL and gives the rows it changed; -1 when it failed (error shown).
int ExecRows(const QString& SQL, const QVariantList& Params = {});
// OpenSQL with errors shown (and raised again).
std::unique_ptr<TADODataSet> Open(const QString& SQL, const QVariantList& Params = {});
// True when the field "anzahl" of the first row is above 0.
bool CheckCount(const QString& SQL, const QVariantList& Params = {});
// The text of the first row's field, Default when there is no row or it is NULL.
QString FieldText(const QString& SQL, const QString& Field, const QVariantList& Params = {},
                  const QString& Default = {});
// The integer of the first row's field (a sum), Default when there is none.
int FieldInt(const QString& SQL, const QString& Field, const QVariantList& Params = {}, int Default = 0);
// The date-time of the first row's field, Default when there is none.
TDateTime FieldDateTime(const QString& SQL, const QString& Field, const QVariantList& Params,
                        TDateTime Default);

// Why a write of the recording failed: what the user reads of it and
// whether another program holds the database (then it may be tried again).
struct TWriteFailure {
    bool Failed = false;
    bool Locked = false;
    QString Text;
};

// A write whose failure the caller reports: the rows it changed, or -1 with
// Failure filled (nothing shown; the driver's words and the statement go to
// the log).
int Write(const QString& SQL, const QVariantList& Params, TWriteFailure& Failure);

// One transaction on the main connection; rolled back unless committed.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    // The commit of a write whose failure the caller reports (see Write).
    bool Commit(TWriteFailure& Failure);
private:
    TADOConnection* FConnection;
    bool FOpen = false;
};

// A LIKE pattern that finds Word anywhere, with % _ and the escape character
// escaped; use with " like ? escape '!'".
QString ContainsPattern(const QString& Word);

} // namespace kl::engine
