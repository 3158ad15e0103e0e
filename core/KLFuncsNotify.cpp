#include "core/KLFuncsNotify.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "core/KLDataset.h"
#include "core/KLLogbook.h"
#include "rtl/SysUtils.h"

#include <QStringList>
#include <QVariantList>

#include <atomic>

namespace kl {

TKLItemChangedEvent ItemChangedHandler;

namespace {

quint64 StampChanges = 0;

} // namespace

quint64 StampsChangeCount()
{
    return StampChanges;
}

void StampsChanged()
{
    ++StampChanges;
}

void NotifyItemChanged(TKLItemType ItemType, TKLItemChangedState ItemState, const QString& Guid_Nr,
                       const QString& Data)
{
    if (ItemType == klitTimestamp || ItemType == klitProject)
        StampsChanged();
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

namespace {

// The live numbers that more than one invoice has (at most ten), for the message.
QStringList DuplicateLiveNumbers(TADOConnection* C)
{
    QStringList Numbers;
    try {
        const auto DS = OpenSQL(QStringLiteral("select invoicenumber, count(*) as anzahl from invoices "
                                               "where storniert is null and invoicenumber <> '' "
                                               "group by invoicenumber having count(*) > 1 order by invoicenumber"),
                                false, C);
        for (DS->First(); !DS->Eof() && Numbers.size() < 10; DS->Next())
            Numbers << DS->FieldByName(QStringLiteral("invoicenumber"))->AsString();
    } catch (const Exception&) {
    }
    return Numbers;
}

void ReportMissingIndex(TADOConnection* C, const QString& Error)
{
    const QStringList Duplicates = DuplicateLiveNumbers(C);
    QString Msg = QStringLiteral("Der eindeutige Index der Rechnungsnummern konnte nicht angelegt werden; "
                                 "die Datenbank verhindert doppelte Rechnungsnummern daher nicht.");
    if (!Duplicates.isEmpty())
        Msg += QStringLiteral("\r\n\r\nMehrere gültige Rechnungen haben dieselbe Nummer: ") +
               Duplicates.join(QStringLiteral(", "));
    if (!Error.isEmpty())
        Msg += QStringLiteral("\r\n\r\n") + Error;
    if (Logbook)
        Logbook->AddEntry(Msg, etError);
    ShowErrorDialog(Msg, QStringLiteral("Rechnungsnummern"));
}

// Report: whether a failure to make the index is told (message and logbook);
// Reported is set when it was.
bool EnsureIndex(TADOConnection* Connection, bool Report, bool* Reported = nullptr)
{
    TADOConnection* C = Connection ? Connection : MainConnection;
    if (!C)
        return false;
    const TADODatabaseType T = DatabaseTypeOfConnection(C);
    if (T != adtSQLite && T != adtMySQL)
        return false;
    const QString ExistsSQL =
        T == adtSQLite ? QStringLiteral("select count(*) as anzahl from sqlite_master "
                                        "where type = 'index' and name = ?")
                       : QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                                        "where table_schema = database() and table_name = 'invoices' "
                                        "and index_name = ?");
    try {
        if (OpenSqlCheckCount(ExistsSQL, false, C, {IndexName}))
            return true;
        // DDL would commit an open transaction on MariaDB; the next call outside one makes it.
        if (C->InTransaction())
            return false;
    } catch (const Exception&) {
        return false;
    }
    try {
        if (T == adtSQLite) {
            C->Execute(QStringLiteral("create unique index %1 on invoices (invoicenumber) "
                                      "where storniert is null and invoicenumber <> ''").arg(IndexName));
        } else {
            // MariaDB has no partial index: the virtual column holds the number
            // of a live invoice only, and NULL is never a duplicate.
            C->Execute(QStringLiteral(
                "alter table invoices add column if not exists invoicenumber_live varchar(20) "
                "as (case when storniert is null and invoicenumber <> '' then invoicenumber end) virtual"));
            C->Execute(QStringLiteral("create unique index %1 on invoices (invoicenumber_live)").arg(IndexName));
        }
        return true;
    } catch (const Exception& E) {
        // Another user may have made it in the meantime.
        try {
            if (OpenSqlCheckCount(ExistsSQL, false, C, {IndexName}))
                return true;
        } catch (const Exception&) {
        }
        if (Report) {
            ReportMissingIndex(C, E.Message());
            if (Reported)
                *Reported = true;
        }
        return false;
    }
}

// A read of the latest committed rows that holds them until the transaction
// ends. MariaDB's plain reads inside a transaction see its first snapshot.
QString LockingRead(TADOConnection* C, const QString& SQL, bool Exclusive)
{
    if (DatabaseTypeOfConnection(C) != adtMySQL)
        return SQL;
    return SQL + (Exclusive ? QStringLiteral(" for update") : QStringLiteral(" lock in share mode"));
}

} // namespace

bool EnsureInvoiceNumberIndex(TADOConnection* Connection)
{
    return EnsureIndex(Connection, true);
}

QString TakeNextInvoiceNumber(const QString& Prefix, int LeadingZeros, TADOConnection* Connection)
{
    TADOConnection* C = Connection ? Connection : MainConnection;
    if (!C) {
        ShowErrorDialog(sInvoiceNumberError, QString());
        return QString();
    }
    // Told once per program run, not at every number.
    static std::atomic<bool> Reported{false};
    bool Now = false;
    EnsureIndex(C, !Reported, &Now);
    if (Now)
        Reported = true;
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
            const auto Counter =
                OpenSQL(LockingRead(C, QStringLiteral("select invoice_next_number from system"), true), false, C);
            const TField* F = Counter->FieldByName(QStringLiteral("invoice_next_number"));
            if (!Counter->Eof() && !F->IsNull())
                N = F->AsInteger();
        }
        // A failing query raises here rather than passing for "free".
        const QString CountSQL = LockingRead(C, CountLiveNumberSQL, false);
        const QString Result = FirstFreeNumber(Prefix, LeadingZeros, N, [C, &CountSQL](const QString& Text) {
            const auto Count = OpenSQL(CountSQL, false, C, {Text});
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
