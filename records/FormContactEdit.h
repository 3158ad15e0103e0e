#pragma once
// "Kontakt": one address or contact person of a client. ShowContactEdit
// loads the contact or prepares a new one, shows the dialog modally and
// saves the row at Ok. The dialog dials the numbers, writes e-mails, opens
// the web site (http and https only), shows the address on the web map and
// composes a free letter address from the fields.

#include "controls/FormKLBaseDialog.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace kl {

class TADODataSet;
class TdzMRUComboBox;
class TKLPickDate;

// The search address of the web map service (https only; the query goes into
// its parameter "q"). Filled at start-up from the setting; while it is empty,
// or gives no https address, showing an address on the map is disabled.
extern std::function<QString()> MapSearchAddressHook;
// The map page for the address text: the search address with "q" set, or
// empty when there is no usable search address.
QString MapSearchURL(const QString& AddressText);
// Only an http or https address is opened; "http://" is put in front of a
// text without "http://" (nor "https://"). False, nothing opened, for
// anything else.
bool OpenWebsite(const QString& Website);

class TfrmContactEdit : public TfrmKLBaseDialog {
public:
    explicit TfrmContactEdit(QWidget* Owner = nullptr);
    ~TfrmContactEdit() override;

    QComboBox* cbAdressart = nullptr;
    QComboBox* cbAnrede = nullptr;
    QLineEdit* dbedName = nullptr;
    QLineEdit* dbedBezeichnung = nullptr;
    QLineEdit* dbedAdresse1 = nullptr;
    QLineEdit* dbedAdresse2 = nullptr;
    QLineEdit* dbedPLZ = nullptr;
    TdzMRUComboBox* cbOrt = nullptr;
    QWidget* paState = nullptr;
    TdzMRUComboBox* cbState = nullptr;
    TdzMRUComboBox* cbCountry = nullptr;
    QLineEdit* dbedPhone1 = nullptr;
    QLineEdit* dbedPhone2 = nullptr;
    QLineEdit* dbedMobile = nullptr;
    QLineEdit* dbedFax = nullptr;
    QLineEdit* dbedEmail1 = nullptr;
    QLineEdit* dbedEmail2 = nullptr;
    QLineEdit* dbedWeb = nullptr;
    TKLPickDate* DBDateEditBirthDate = nullptr;
    QCheckBox* dbchkbxActive = nullptr;
    QPlainTextEdit* memTextualAddress = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QToolButton* btnPhone1 = nullptr;
    QToolButton* btnPhone2 = nullptr;
    QToolButton* btnPhone3 = nullptr;
    QToolButton* btnEmail1 = nullptr;
    QToolButton* btnEmail2 = nullptr;
    QToolButton* btnWebsite = nullptr;
    QToolButton* btnShowInMap = nullptr;

    std::unique_ptr<TADODataSet> adsContacts;
    QString Client_nr;
    QString Contact_nr;

    // Opens the contact, or appends a new row for Client_nr when there is none.
    bool OpenContact(const QString& aContact_nr, const QString& aClient_nr);
    void UpdateButtons();
    // Writes and posts the row; false (the dialog stays open) when refused.
    bool btnOkClick();
    void btnCancelClick();
    // The free letter address built from the controls.
    QString AddressFromFields() const;
    // Address lines, postcode and city, state and country for the map.
    QString MapAddressText() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void LoadControls();
    bool FShown = false;
};

// Edits the contact Contact_nr, or creates one of Client_nr when Contact_nr
// is empty or names no contact (Contact_nr then holds the new key). Owner
// nullptr: the active window. True when saved with Ok.
bool ShowContactEdit(QWidget* Owner, QString& Contact_nr, const QString& Client_nr);

} // namespace kl
