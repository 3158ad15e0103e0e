#pragma once
// The user dialog ("Mitarbeiterdaten") for a new user: login name, names and
// personnel number. The first user of a database becomes administrator.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kl {

class TFrmUserEdit : public QDialog {
public:
    explicit TFrmUserEdit(QWidget* Owner = nullptr);

    QLineEdit* dbedShortcut;
    QLineEdit* dbedFirstname;
    QLineEdit* dbedLastname;
    QLineEdit* dbedPersnr;
    QLabel* lbAdmin;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    QString User_nr;
    bool IsNew = false;
    bool NewIsAdmin = false;

    // Makes the row of a new user with Shortcut as login name.
    bool CreateNewUser(const QString& Shortcut);
    void btnOkClick();
    void btnCancelClick();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    bool FDone = false;
};

// With an empty User_nr (or the zero key) a new user with Shortcut as login
// name; existing users are edited by the user manager. True when saved.
bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut);

} // namespace kl
