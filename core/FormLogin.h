#pragma once
// The login dialog: a user of the main program logs in with a short name or
// a personnel number and a password.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kl {

class TfrmLogin : public QDialog {
public:
    explicit TfrmLogin(QWidget* Parent = nullptr);

    QWidget* dialogheader;
    QLabel* dialogheaderTitle;
    QLabel* dialogheaderText;
    QFrame* dzdp;
    QFrame* paPanel;
    QFrame* Bevel;
    QLabel* Label1;
    QLineEdit* edBenutzer;
    QLabel* Label2;
    QLineEdit* edPasswort;
    QCheckBox* chkbxRememberUsername;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // The user_nr of the user who passed the check; empty until then.
    QString UserNr() const { return myuser_nr; }

    void FormCreate();
    void FormShow();
    void edBenutzerChange();
    void btnOkClick();
    void btnCancelClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    QString myuser_nr;
};

// Shows the form modally; tests put a function here that drives the form
// instead (its result() is the modal result). Default: QDialog::exec.
extern std::function<void(TfrmLogin& Form)> LoginShowModal;

// Failed logins of this program run; a successful login sets it back to 0.
extern int FailedLoginCount;
// The pause after the Count-th failed login in a row, in milliseconds:
// 500 per failure, at most 5000.
int LoginFailureDelayMs(int Count);
// Waits Ms milliseconds after a failed login; tests replace it.
extern std::function<void(int Ms)> LoginFailureWait;

// The check of the login: the not cancelled, active user whose shortcut is
// UserText exactly except for letter case (on every database: no accents or
// blanks ignored) or, for a numeric text, whose persnr is that number (the
// first such row the database returns), and whose stored password matches. An
// unknown name costs the same hash work as a known one, so the time of the
// answer tells nothing. A password stored in the older scrambled form is
// replaced by its hash. True and UserNr set when the login is valid. A
// database error is shown and raised.
bool CheckLogin(const QString& UserText, const QString& Password, QString& UserNr);

// True when the user logged in with Ok: UserName holds the entered name,
// UserNr the user's user_nr. Cancelled is true when the dialog was left with
// Cancel or closed. On entry UserName is the proposed name.
bool ShowLogin(QString& UserName, QString& UserNr, bool& Cancelled, bool DemoDatabase);

} // namespace kl
