#pragma once
// The password change of a user ("Passwort ändern"). The new password is
// stored as its salted hash; the old one is checked against the stored value
// in either stored form.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kl {

// The longest password the dialog accepts (half the width of users.password).
extern int MaxPasswordLength;
// The length of a password in characters (a character outside the basic
// plane counts once), and the limit of an edit in UTF-16 units that holds
// any password of MaxPasswordLength characters.
int PasswordLength(const QString& Password);
int PasswordEditMaxLength();

class TfrmChangePassword : public QDialog {
public:
    explicit TfrmChangePassword(QWidget* Owner = nullptr);

    QLabel* dialogheader;
    QLineEdit* edPWOld;
    QLineEdit* edPW1;
    QLineEdit* edPW2;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QString auser_nr;

    void btnOkClick();
    void btnCancelClick();
};

// Called with the user's key once a password of his own is stored (the
// synchronisation notes it for the next run); empty: nothing to do.
extern std::function<void(const QString& UserNr)> PasswordChangedHook;

namespace FormChangePassword {
// Modal password change for User_nr; true when the new password was stored.
bool ShowChangePassword(QWidget* Owner, const QString& User_nr);
} // namespace FormChangePassword

} // namespace kl
