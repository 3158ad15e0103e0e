#pragma once
// The contacts of one client (or of all clients) as a two-level list: a head
// row per contact naming its type, and below it a row per kind of detail
// (name, letter address, telephone, fax, e-mail, web, birthday, comment).
// From it the user creates, edits, duplicates and deletes contacts, dials,
// writes e-mails, opens web sites (http and https only), shows an address
// on the web map and copies it to the clipboard. The name filter is bound.

#include "trees/KLFuncsTree.h"

namespace kl {

enum TdzKLTreeContactsPopupmenuCommand {
    pmccNew, pmccEdit, pmccDelete, pmccPrint, pmccCallPhone, pmccSendEmail, pmccSendLetter, pmccAddressToClipboard,
    pmccOpenWebsite, pmccCopyContact, pmccShowInMap
};

// phone1, else phone2, else mobile; email1, else email2; the website. Empty for nullptr.
QString GetPhone(const TContactRec* data);
QString GetEmail(const TContactRec* data);
QString GetWebsite(const TContactRec* data);
// address1, address2, zip, state and country joined by Seperator, each only
// when not empty; the city follows the postcode after a blank, or after
// Seperator when there is text before it and no postcode. replacequotes puts
// a backslash before every double quote.
QString BuildAddressText(const TContactRec* data, const QString& Seperator, bool replacequotes);
QString BuildPhoneText(const TContactRec* data);
QString BuildEmailText(const TContactRec* data);

class TdzKLTreeContactDetails : public TdzKLCustomTree {
public:
    explicit TdzKLTreeContactDetails(QWidget* Parent = nullptr);
    ~TdzKLTreeContactDetails() override;

    QString FilterText;  // names containing it
    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString SelectedContact_Nr() const;
    void SetSelectedContact_Nr(const QString& Value);
    QString SelectedListContact_Nr() const;
    // The focused head row's record (the head row above a focused detail row).
    TContactRec* SelectedData() const;
    // Nodes that carry a contact key, head and detail rows alike.
    int Count() const;

    QString BuildSQL(QVariantList& Params) const;
    bool Read(const QString& contact_nr) override;
    QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data);
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    TContactRec* FindByNr(const QString& contact_nr, TKLContactNodeType nt) const;
    bool DeleteByNr(const QString& contact_nr, bool ask);
    bool DeleteSelected(bool ask);
    bool DeleteByNrInDB(const QString& guid_nr) override;
    // The copy's key; empty when it could not be written.
    QString CopyContact(const TContactRec* R);

    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    bool Print(const QString& guid_nr, bool Preview) override;

    void CreateHeader() override;
    void CreateToolbar() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void DisplayStatus() override;

    TContactRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;

protected:
    void FocusChanged(const QModelIndex& Current) override;

private:
    QModelIndex HeadOf(const QModelIndex& Index) const;
    QString FMasterClient_Nr;
    QVariantList FParams;
};

} // namespace kl
