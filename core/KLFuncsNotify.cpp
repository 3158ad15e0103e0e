#include "core/KLFuncsNotify.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLDataset.h"
#include "rtl/SysUtils.h"

#include <QVariantList>

namespace kl {

TKLItemChangedEvent ItemChangedHandler;

void NotifyItemChanged(TKLItemType ItemType, TKLItemChangedState ItemState, const QString& Guid_Nr,
                       const QString& Data)
{
    if (ItemChangedHandler)
        ItemChangedHandler(nullptr, ItemType, ItemState, Guid_Nr, Data);
}

// ------------------------------------------------------------- invoice numbers

namespace {

const QString sInvoiceNumberError = QStringLiteral("Die Rechnungsnummer konnte nicht vergeben werden.");
const QString CountLiveNumberSQL = QStringLiteral(
    "select count(*) as anzahl from invoices where storniert is null and invoicenumber = ?");
const QString IndexName = QStringLiteral("InvoicesNumberIndex");

QString FormatInvoiceNumber(const QString& Prefix, int LeadingZeros, qint64 N)
{
    return Prefix + IntToTextZero(N, LeadingZeros);
}

// The first candidate from N on that no live invoice uses; N receives the
// number after it. InUse raises when the query fails.
template <typename InUseFunc>
QString FirstFreeNumber(const QString& Prefix, int LeadingZeros, qint64& N, InUseFunc InUse)
{
    QString Text;
    do {
        Text = FormatInvoiceNumber(Prefix, LeadingZeros, N);
        ++N;
    } while (InUse(Text));
    return Text;
}

} // namespace

QString GetNextInvoiceNumber(const QString& Prefix, int LeadingZeros)
{
    qint64 N = ReadInvoiceNextNumber();
    return FirstFreeNumber(Prefix, LeadingZeros, N, [](const QString& Text) {
        return OpenSqlCheckCount(CountLiveNumberSQL, false, nullptr, {Text});
    });
}

int ReadInvoiceNextNumber()
{
    return DataOpenSQLFieldValue(QStringLiteral("select invoice_next_number from system"),
                                 QStringLiteral("invoice_next_number"), 0).toInt();
}

bool InvoiceNumberExists(const QString& InvoiceNumber, const QString& InvoiceNr)
{
    return DataOpenSqlCheckCount(
        QStringLiteral("select count(*) as anzahl from invoices where storniert is null "
                       "and invoicenumber = ? and invoice_nr <> ?"),
        {InvoiceNumber.trimmed(), InvoiceNr});
}

bool IncInvoiceNextNumber()
{
    return ExecSQL(QStringLiteral("update system set invoice_next_number = invoice_next_number +1"), true);
}

bool SetInvoiceNextNumber(int Value)
{
    return ExecSQL(QStringLiteral("update system set invoice_next_number = %1").arg(Value), true);
}

bool EnsureInvoiceNumberIndex(TADOConnection* Connection)
{
    TADOConnection* C = Connection ? Connection : MainConnection;
    if (!C)
        return false;
    const TADODatabaseType T = DatabaseTypeOfConnection(C);
    try {
        if (T == adtSQLite) {
            if (OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from sqlite_master "
                                                 "where type = 'index' and name = ?"),
                                  false, C, {IndexName}))
                return true;
            if (C->InTransaction())
                return false;
            C->Execute(QStringLiteral("create unique index %1 on invoices (invoicenumber) "
                                      "where storniert is null and invoicenumber <> ''").arg(IndexName));
            return true;
        }
        if (T == adtMySQL) {
            if (OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                                                 "where table_schema = database() and table_name = 'invoices' "
                                                 "and index_name = ?"),
                                  false, C, {IndexName}))
                return true;
            // DDL would commit an open transaction on MariaDB.
            if (C->InTransaction())
                return false;
            // MariaDB has no partial index: the virtual column holds the number
            // of a live invoice only, and NULL is never a duplicate.
            C->Execute(QStringLiteral(
                "alter table invoices add column if not exists invoicenumber_live varchar(20) "
                "as (case when storniert is null and invoicenumber <> '' then invoicenumber end) virtual"));
            C->Execute(QStringLiteral("create unique index %1 on invoices (invoicenumber_live)").arg(IndexName));
            return true;
        }
    } catch (const Exception&) {
        return false;
    }
    return false;
}

QString TakeNextInvoiceNumber(const QString& Prefix, int LeadingZeros, TADOConnection* Connection)
{
    TADOConnection* C = Connection ? Connection : MainConnection;
    if (!C) {
        ShowErrorDialog(sInvoiceNumberError, QString());
        return QString();
    }
    EnsureInvoiceNumberIndex(C);
    bool Began = false;
    try {
        C->BeginTrans();
        Began = true;
        // Writing the row first takes its lock, so a second user waits here
        // until this transaction ends and then reads the raised counter.
        if (C->Execute(QStringLiteral("update system set invoice_next_number = invoice_next_number")) == 0)
            throw EDatabaseError(QStringLiteral("Tabelle system hat keine Zeile."));
        qint64 N = 0;
        {
            const auto Counter = OpenSQL(QStringLiteral("select invoice_next_number from system"), false, C);
            const TField* F = Counter->FieldByName(QStringLiteral("invoice_next_number"));
            if (!Counter->Eof() && !F->IsNull())
                N = F->AsInteger();
        }
        // A failing query raises here rather than passing for "free".
        const QString Result = FirstFreeNumber(Prefix, LeadingZeros, N, [C](const QString& Text) {
            const auto Count = OpenSQL(CountLiveNumberSQL, false, C, {Text});
            return !Count->Eof() && Count->FieldByName(QStringLiteral("anzahl"))->AsInteger() > 0;
        });
        C->Execute(QStringLiteral("update system set invoice_next_number = ?"), {N});
        Began = false;
        C->CommitTrans();
        return Result;
    } catch (const Exception& E) {
        if (Began) {
            try {
                C->RollbackTrans();
            } catch (const Exception&) {
            }
        }
        ShowErrorDialog(E.Message(), sInvoiceNumberError);
        return QString();
    }
}

// ------------------------------------------------------------- stored passwords

QString EncodeStoredPassword(const QString& Text)
{
    return ScrambleString(Text, TextKey, true);
}

QString DecodeStoredPassword(const QString& Text)
{
    return UnscrambleString(Text, TextKey, true);
}

} // namespace kl
