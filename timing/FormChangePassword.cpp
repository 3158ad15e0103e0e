/*
 * Runs the modal dialog in which a user replaces his password. ShowChangePassword sets the user
 * key and opens the form; btnOkClick reads the stored value, checks the input step by step, writes
 * the new hash and only then accepts. A refused check shows a message, puts the focus on the field
 * concerned and leaves the dialog open for another try.
 */
#include "timing/FormChangePassword.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsSession.h"

#include "rtl/SysUtils.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kl {

int MaxPasswordLength = 40;
std::function<void(const QString& UserNr)> PasswordChangedHook;

int PasswordLength(const QString& Password)
{
    // Counts code points, not UTF-16 units: a letter followed by an emoji is 3 units in the
    // QString but 2 characters here.
    return int(Password.toUcs4().size());
}

int PasswordEditMaxLength()
{
    // A character takes at most two UTF-16 units, so 40 characters need up to 80.
    return 2 * MaxPasswordLength;
}

namespace {

const QString sHeading = QStringLiteral("Rechtesystem");
const QString sIcon = QStringLiteral("icoShield");

QLineEdit* PasswordEdit(QWidget* Owner, const char* Name)
{
    auto* E = new QLineEdit(Owner);
    E->setObjectName(QString::fromLatin1(Name));
    E->setEchoMode(QLineEdit::Password);
    return E;
}

} // namespace

TfrmChangePassword::TfrmChangePassword(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Passwort ändern"));
    dialogheader = new QLabel(QStringLiteral("<b>Bitte ändern Sie Ihr Passwort</b><br>Hierzu geben Sie bitte erst Ihr altes Kennwort und dann zweimal Ihr neues Kennwort ein."), this);
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->setWordWrap(true);
    edPWOld = PasswordEdit(this, "edPWOld");
    edPW1 = PasswordEdit(this, "edPW1");
    edPW2 = PasswordEdit(this, "edPW2");
    // As long as a new password may be, so that it can be changed again.
    edPWOld->setMaxLength(PasswordEditMaxLength());
    auto* Form = new QFormLayout;
    Form->addRow(QStringLiteral("&Altes Passwort"), edPWOld);
    Form->addRow(QStringLiteral("&Neues Passwort"), edPW1);
    Form->addRow(QStringLiteral("&Passwortbestätigung"), edPW2);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(dialogheader);
    Main->addLayout(Form);
    Main->addLayout(Buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmChangePassword::btnOkClick()
{
    auto Refuse = [this](const QString& Text, QLineEdit* Focus) {
        ShowInfoOwner(this, Text, sHeading, QString(), sIcon);
        Focus->setFocus();
    };
    std::unique_ptr<TADODataSet> D;
    try {
        // Read again on each click, so the old password is checked against what is stored now.
        // Without a row there is nothing to check, and the dialog stays open.
        D = OpenSQL(QStringLiteral("select password from users where user_nr = ?"), true, nullptr, {auser_nr});
    } catch (const Exception&) {
        return;
    }
    if (!D || D->Eof())
        return;
    // The two fields for the new password have no input limit of their own, so a text that is too
    // long is caught here.
    if (PasswordLength(edPW1->text()) > MaxPasswordLength)
        return Refuse(Format(QStringLiteral("Das Passwort darf maximal %d Zeichen lang sein."), MaxPasswordLength), edPW1);
    TField* Stored = D->FieldByName(QStringLiteral("password"));
    // A user whose stored password is NULL or empty can set a first one; the old password field is
    // then not checked.
    if (!Stored->IsNull() && !Stored->AsString().isEmpty() && !VerifyUserPassword(edPWOld->text(), Stored->AsString()))
        return Refuse(QStringLiteral("Das Passwort ist ungültig."), edPWOld);
    if (PasswordLength(edPW1->text()) < 4)
        return Refuse(QStringLiteral("Das Passwort muss mindestens 4 Zeichen lang sein"), edPW1);
    if (edPW1->text() != edPW2->text())
        return Refuse(QStringLiteral("Bitte geben Sie für Passwort und Passwort Wiederholung jeweils das gleiche Passwort ein."), edPW2);
    // The values follow the order of the question marks, hash first, then key. The plain password
    // does not go into the statement.
    if (!ExecSQL(QStringLiteral("update users set password = ?, lastchange = :utcnow where user_nr = ?"), true, nullptr,
                 nullptr, {HashUserPassword(edPW1->text()), auser_nr}))
        return;
    // Runs only after the update succeeded. The test is needed because calling an empty
    // std::function throws.
    if (PasswordChangedHook)
        PasswordChangedHook(auser_nr);
    ShowInfoIcon(QStringLiteral("Das Passwort wurde erfolgreich geändert"), sHeading, QString(), QStringLiteral("icoOK"), this);
    accept();
}

void TfrmChangePassword::btnCancelClick() { reject(); }

namespace FormChangePassword {

bool ShowChangePassword(QWidget* Owner, const QString& User_nr)
{
    TfrmChangePassword Form(Owner ? Owner : QApplication::activeWindow());
    // Must be set before the form is shown: btnOkClick uses this key for both the query and the
    // update.
    Form.auser_nr = User_nr;
    return ShowModalForm(Form) == QDialog::Accepted;
}

} // namespace FormChangePassword

} // namespace kl
