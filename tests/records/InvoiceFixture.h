/*
 * Gives invoice tests a known starting point and short helpers for the rows they bill. SetUp
 * replaces the global invoice settings, empties the invoice tables, resets the next number to 1
 * and creates one client with a contact; TearDown puts the settings back. The helpers for clients,
 * projects and stamps write straight to the database and return the new key, to be passed on to
 * the next helper. SaveNew instead goes through TKLInvoice, so its invoices are numbered and
 * totalled by the real code.
 */
#pragma once
// The engine's fixture with the invoice settings, a client with an invoice
// address, projects and time stamps to bill.
#include "timing/EngineFixture.h"

#include "core/KLSysConfiguration.h"
#include "records/KLFuncsInvoice.h"

#include "rtl/Variants.h"

namespace kl::test {

class InvoiceTest : public EngineTest {
public:
    // These initialisers run when the fixture is constructed, before SetUp changes the settings.
    // TearDown can therefore restore them even if SetUp returned early.
    QString SavedPrefix = SysConfiguration.invoice_prefix, SavedTemplate = SysConfiguration.invoice_template;
    int SavedZeros = SysConfiguration.invoice_leading_zeros;
    Currency SavedVAT = SysConfiguration.invoice_default_vat;
    QString Client, Contact;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        CurrentUserIsAdmin = true;
        SysConfiguration.invoice_prefix = QStringLiteral("RE-");
        SysConfiguration.invoice_leading_zeros = 5;
        SysConfiguration.invoice_default_vat = 19;
        SysConfiguration.invoice_template = QStringLiteral("KL_INVOICE");
        // Both tables are emptied together with the counter reset below, so numbers given out from
        // 1 cannot meet older invoices.
        Exec(QStringLiteral("delete from invoices"));
        Exec(QStringLiteral("delete from invoiceitems"));
        Exec(QStringLiteral("update system set invoice_next_number = 1"));
        Client = AddClient(QStringLiteral("Muster GmbH"), 1);
        Contact = AddContact(Client, 1, QStringLiteral("Erika Muster"));
    }
    void TearDown() override
    {
        SysConfiguration.invoice_prefix = SavedPrefix;
        SysConfiguration.invoice_template = SavedTemplate;
        SysConfiguration.invoice_leading_zeros = SavedZeros;
        SysConfiguration.invoice_default_vat = SavedVAT;
        CurrentUserIsAdmin = false;
        EngineTest::TearDown();
    }

    QString AddClient(const QString& Name, int HasVAT)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, active, hasvat) values (?, ?, 1, ?)"),
             {Nr, Name, HasVAT});
        return Nr;
    }
    QString AddContact(const QString& ClientNr, int Type, const QString& Name)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into contacts (contact_nr, client_nr, contacttype, name, email1) values (?, ?, ?, ?, ?)"),
             {Nr, ClientNr, Type, Name, QStringLiteral("erika@example.org")});
        return Nr;
    }
    QString ClientProject(const QString& Name, const QString& Parent = {})
    {
        TProjectSpec S;
        S.Name = Name;
        S.Parent = Parent;
        const QString Nr = MakeProject(S);
        Exec(QStringLiteral("update projects set client_nr = ?, priceperbillingunit = 60 where project_nr = ?"),
             {Client, Nr});
        return Nr;
    }
    // A finished stamp of the user on the project from From, Minutes long.
    QString AddStamp(const QString& ProjectNr, TDateTime From, int Minutes, int State = 0,
                     const QString& InvoiceItem = {})
    {
        const QString Nr = NewGUIDString();
        // A TDateTime counts days, so minutes are divided by 1440: 90 minutes add 0.0625. The
        // divisor must be a floating-point number, as whole-number division would give 0 for
        // anything under a day. An empty InvoiceItem is stored as null, not as an empty key.
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded, "
                            "state, invoiceitem_nr, manualentry, lastchange) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
             {Nr, ProjectNr, User, VarFromDateTime(From), VarFromDateTime(From + Minutes / 1440.0),
              VarFromDateTime(From), Minutes, State, InvoiceItem.isEmpty() ? QVariant() : QVariant(InvoiceItem),
              VarFromDateTime(From)});
        return Nr;
    }
    QString StampItem(const QString& TimesNr)
    {
        return Value(QStringLiteral("select invoiceitem_nr from times where times_nr = ?"), {TimesNr}).toString();
    }
    int StampState(const QString& TimesNr)
    {
        return Int(QStringLiteral("select state from times where times_nr = ?"), {TimesNr});
    }
    Currency Money(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        // No row gives an amount of zero, so a missing record and a stored zero look the same to
        // the caller.
        return D->Eof() ? Currency() : D->Fields(0)->AsCurrency();
    }
    // A new invoice of the client with the items (price, quantity, rate), saved.
    struct TItem { Currency Price; double Quantity; double Rate; };
    QString SaveNew(const std::vector<TItem>& Items, bool HasVAT = true)
    {
        TKLInvoice Inv(Conn.get());
        Inv.New(Client, QString(), Contact);
        // The VAT flag is set after New has filled the header and before the items are added.
        Inv.Header.hasvat = HasVAT;
        for (const TItem& I : Items)
            Inv.AddItem(QString(), QStringLiteral("Posten"), 0, I.Price, I.Quantity, I.Rate);
        // An ASSERT cannot be used in a function that returns a value, so a failed save is
        // recorded and the key is returned all the same.
        EXPECT_EQ(Inv.Save(), TKLInvoice::srSaved);
        return Inv.Header.invoice_nr;
    }
};

} // namespace kl::test
