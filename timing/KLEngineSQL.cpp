#include "timing/KLEngineSQL.h"

#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"

namespace kl {

qint64 EngineStatementCount = 0;

namespace engine {

bool Exec(const QString& SQL, const QVariantList& Params, bool ShowErrors)
{
    ++EngineStatementCount;
    return ExecSQL(SQL, ShowErrors, nullptr, nullptr, Params);
}

int ExecRows(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    int Rows = 0;
    try {
        if (!ExecSQLRows(SQL, Rows, nullptr, Params))
            return -1;
    } catch (const std::exception& E) {
        // Shown as ExecSQL shows it, never raised.
        ShowErrorDialog(QString::fromUtf8(E.what()) + QStringLiteral("\r\n\r\n") + SQL,
                        QStringLiteral("Datenbankfehler"));
        return -1;
    }
    return Rows;
}

std::unique_ptr<TADODataSet> Open(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    return OpenSQL(SQL, true, nullptr, Params);
}

bool CheckCount(const QString& SQL, const QVariantList& Params)
{
    ++EngineStatementCount;
    return OpenSqlCheckCount(SQL, true, nullptr, Params);
}

namespace {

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
    return F ? int(F->AsFloat()) : Default;
}

TDateTime FieldDateTime(const QString& SQL, const QString& Field, const QVariantList& Params, TDateTime Default)
{
    auto D = Open(SQL, Params);
    TField* F = FirstRowField(D.get(), Field);
    return F ? F->AsDateTime() : Default;
}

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
        try {
            FConnection->RollbackTrans();
        } catch (...) {
        }
    }
}

void Transaction::Commit()
{
    if (FOpen) {
        FOpen = false;
        FConnection->CommitTrans();
    }
}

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
