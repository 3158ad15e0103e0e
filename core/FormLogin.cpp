/*
 * Asks for a name or personnel number and a password, checks them against the users table and
 * hands back the user's user_nr. ShowLogin fills the dialog from the configuration or the user's
 * settings and runs it; Ok leads through btnOkClick to CheckLogin, and only a valid answer closes
 * the dialog as accepted. CheckLogin reads candidate rows, picks the match itself and then
 * verifies the password. FailedLoginCount outlives the dialog, so the growing pause after failures
 * carries on when the dialog is opened again.
 */
#include "core/FormLogin.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"

#include "base/dzDebugLog.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "ado/DB.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

std::function<void(TfrmLogin& Form)> LoginShowModal;
int FailedLoginCount = 0;
std::function<void(int Ms)> LoginFailureWait;

namespace {

const QString SectionLogin = QStringLiteral("Login");
const QString KeyRemember = QStringLiteral("RememberUsername");
const QString KeyUsername = QStringLiteral("Username");

// Every typed letter in upper case.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Input is a reference, so the line edit takes over the changed text. Nothing is refused, as
    // the answer is Acceptable for any input.
    State validate(QString& Input, int&) const override
    {
        Input = Input.toUpper();
        return Acceptable;
    }
};

// A hash in the stored form that no password matches, with the iterations of
// a new hash: checked against when there is no real one to check.
const QString& DummyPasswordHash()
{
    // Built once, on first use. Everything up to the last "$" is kept, so checking against it
    // costs as much as checking against a new hash.
    static const QString Hash = [] {
        QString H = HashUserPassword(QString());
        // Another hash value: not even the empty password matches it.
        const int Last = H.lastIndexOf(QLatin1Char('$'));
        return H.left(Last + 1) + QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    }();
    return Hash;
}

// Blocks the calling thread. The failure must be counted before the call: with a count of 0 the
// pause would be 0 ms.
void WaitAfterFailure()
{
    const int Ms = LoginFailureDelayMs(FailedLoginCount);
    if (LoginFailureWait)
        LoginFailureWait(Ms);
    else
        QThread::msleep(quint32(Ms));
}

} // namespace

int LoginFailureDelayMs(int Count)
{
    // Limiting the count before multiplying also rules out an overflow: 3 gives 1500 ms, 12 gives
    // 5000 ms, a negative count 0.
    return std::clamp(Count, 0, 10) * 500;
}

bool CheckLogin(const QString& UserText, const QString& Password, QString& UserNr)
{
    // The candidates are compared here, not by the database: SQLite compares
    // text case-sensitively, and the MariaDB collation also ignores accents
    // and trailing blanks. A short name matches exactly except for letter case.
    bool Numeric = false;
    // Numeric comes from toLongLong, not from IsNumeric: a text that passes IsNumeric but is no
    // 64-bit whole number leaves it false, and then only the shortcut is compared.
    const qint64 PersNr = IsNumeric(UserText) ? UserText.trimmed().toLongLong(&Numeric) : 0;

    // The database narrows the candidates where its comparison ignores case
    // (and more); SQLite compares case-sensitively, there every active user is
    // a candidate.
    QString SQL = QStringLiteral("select shortcut, persnr, password, user_nr from users "
                                 "where storniert is null and active <> 0");
    QVariantList Params;
    // The type of the connection that will run the query counts; without a main connection, or in
    // REST mode, the global setting decides.
    const TADODatabaseType Dialect =
        MainConnection && !RESTMode ? DatabaseTypeOfConnection(MainConnection) : CurrentDatabaseType;
    // Parameters are added in the order of their placeholders: the name first, then the number.
    // For "4711" the condition has the form "and (<name test> or persnr = ?)"; the brackets keep
    // the "or" from bypassing the test for active users.
    if (Dialect != adtSQLite) {
        SQL += QStringLiteral(" and (") + SQLLoginNameIs();
        Params << UserText;
        if (Numeric) {
            SQL += QStringLiteral(" or persnr = ?");
            Params << PersNr;
        }
        SQL += QLatin1Char(')');
    }

    bool Found = false;
    QString Stored;
    QString Nr;
    {
        // The block releases the dataset before the hash work and the update below. Without a
        // dataset Found stays false, which counts as a failed login.
        const std::unique_ptr<TDataSet> DS = DataOpenSQL(SQL, Params);
        if (DS) {
            const TField* Shortcut = DS->FieldByName(QStringLiteral("shortcut"));
            const TField* Pers = DS->FieldByName(QStringLiteral("persnr"));
            // Next still runs once after a match, so the fields must be copied inside the body,
            // while the matching row is current.
            for (DS->First(); !DS->Eof() && !Found; DS->Next()) {
                // The null tests keep a missing shortcut or number from matching through its
                // converted value, such as an entered 0.
                Found = (!Shortcut->IsNull() && Shortcut->AsString().compare(UserText, Qt::CaseInsensitive) == 0) ||
                        (Numeric && !Pers->IsNull() && Pers->AsLargeInt() == PersNr);
                if (Found) {
                    Stored = DS->FieldByName(QStringLiteral("password"))->AsString();
                    Nr = DS->FieldByName(QStringLiteral("user_nr"))->AsString();
                }
            }
        }
    }

    // An unknown name and a password in the older form cost a hash as well,
    // so the answer's timing does not tell which names exist.
    bool Rehash = false;
    const bool Valid = Found && VerifyUserPassword(Password, Stored, &Rehash);
    // The result is dropped, only the time spent matters. A found user with a hashed password has
    // already paid for it in the check above.
    if (!Found || !IsHashedUserPassword(Stored))
        VerifyUserPassword(Password, DummyPasswordHash());

    if (!Valid) {
        ++FailedLoginCount;
        WaitAfterFailure();
        return false;
    }
    // Reached only with a valid password, so the next mistake starts again at 500 ms.
    FailedLoginCount = 0;
    // The plain password is at hand only now, so this is the moment to store its hash. When the
    // update reports failure, that is only logged and the login still stands.
    if (Rehash && !DataExecSQL(QStringLiteral("update users set password = ? where user_nr = ?"), false,
                               nullptr, nullptr, {HashUserPassword(Password), Nr}))
        WriteLogEntry(QStringLiteral("Login: the stored password of a user could not be replaced by its hash"));
    // Written on success only; after a failure the caller's value is unchanged.
    UserNr = Nr;
    return true;
}

// ------------------------------------------------------------------ TfrmLogin

TfrmLogin::TfrmLogin(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));

    // Returns the widget as QWidget*, so callers cast it back to the type they have just created
    // in the same expression.
    auto Named = [](QWidget* W, const char* Name) {
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };

    dzdp = static_cast<QFrame*>(Named(new QFrame(this), "dzdp"));
    dzdp->setFixedWidth(16);
    dzdp->setAutoFillBackground(true);
    dzdp->setBackgroundRole(QPalette::Highlight);

    dialogheader = Named(new QWidget(this), "dialogheader");
    dialogheaderTitle = static_cast<QLabel*>(Named(new QLabel(QStringLiteral("Herzlich Willkommen beim Kelvo"),
                                                              dialogheader), "dialogheaderTitle"));
    QFont TitleFont = dialogheaderTitle->font();
    TitleFont.setBold(true);
    dialogheaderTitle->setFont(TitleFont);
    dialogheaderText = static_cast<QLabel*>(Named(
        new QLabel(QStringLiteral("Bitte geben Sie Benutzername bzw. Personalnummer und Passwort ein um sich "
                                  "im System anzumelden."),
                   dialogheader),
        "dialogheaderText"));
    dialogheaderText->setWordWrap(true);
    auto* HeaderLayout = new QVBoxLayout(dialogheader);
    HeaderLayout->addWidget(dialogheaderTitle);
    HeaderLayout->addWidget(dialogheaderText);

    paPanel = static_cast<QFrame*>(Named(new QFrame(this), "paPanel"));
    Label1 = static_cast<QLabel*>(Named(new QLabel(QStringLiteral("&Benutzername / Personalnummer"), paPanel), "Label1"));
    edBenutzer = static_cast<QLineEdit*>(Named(new QLineEdit(paPanel), "edBenutzer"));
    edBenutzer->setValidator(new TUpperCaseValidator(edBenutzer));
    Label1->setBuddy(edBenutzer);
    Label2 = static_cast<QLabel*>(Named(new QLabel(QStringLiteral("&Kennwort"), paPanel), "Label2"));
    edPasswort = static_cast<QLineEdit*>(Named(new QLineEdit(paPanel), "edPasswort"));
    edPasswort->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(edPasswort);
    chkbxRememberUsername = static_cast<QCheckBox*>(
        Named(new QCheckBox(QStringLiteral("Benutzername für nächste Anmeldung &merken"), paPanel),
              "chkbxRememberUsername"));
    auto* PanelLayout = new QVBoxLayout(paPanel);
    PanelLayout->addWidget(Label1);
    PanelLayout->addWidget(edBenutzer);
    PanelLayout->addWidget(Label2);
    PanelLayout->addWidget(edPasswort);
    PanelLayout->addWidget(chkbxRememberUsername);

    Bevel = static_cast<QFrame*>(Named(new QFrame(this), "Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);

    btnOk = static_cast<QPushButton*>(Named(new QPushButton(QStringLiteral("Ok"), this), "btnOk"));
    btnOk->setDefault(true);
    // Matches the empty name field, as no textChanged signal has come yet; edBenutzerChange takes
    // over from here.
    btnOk->setEnabled(false);
    btnCancel = static_cast<QPushButton*>(Named(new QPushButton(QStringLiteral("Abbruch"), this), "btnCancel"));
    btnHelp = static_cast<QPushButton*>(Named(new QPushButton(QStringLiteral("Hilfe"), this), "btnHelp"));
    // Without auto default, a focused Cancel or Help button does not take over the default role,
    // and Enter still means Ok.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnHelp->setAutoDefault(false);

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(btnHelp);
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto* Right = new QVBoxLayout;
    Right->addWidget(dialogheader);
    Right->addWidget(paPanel);
    Right->addStretch();
    Right->addWidget(Bevel);
    Right->addLayout(Buttons);
    auto* Main = new QHBoxLayout(this);
    Main->setContentsMargins(0, 0, 8, 8);
    Main->addWidget(dzdp);
    Main->addLayout(Right);

    // Connected before ShowLogin fills in the texts, so a proposed name enables Ok by itself.
    connect(edBenutzer, &QLineEdit::textChanged, this, [this] { edBenutzerChange(); });
    connect(edPasswort, &QLineEdit::textChanged, this, [this] { edBenutzerChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    // Needs btnHelp to exist, and has to come before the size is measured because it applies the
    // form's font.
    FormCreate();
    adjustSize();
    // At least 420 pixels wide, with the height from the layout: a hint of 380 x 250 becomes 420 x
    // 250.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

void TfrmLogin::FormCreate()
{
    ApplyFormFont(this);
    // Decided once per dialog; a help system registered later does not enable the button of an
    // open dialog.
    btnHelp->setEnabled(HookHelpSystem() != nullptr);
}

void TfrmLogin::FormShow()
{
    // With a remembered name only the password is left to type. Otherwise the focus stays where Qt
    // puts it.
    if (chkbxRememberUsername->isChecked() && !edBenutzer->text().isEmpty())
        edPasswort->setFocus();
}

void TfrmLogin::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TfrmLogin::keyReleaseEvent(QKeyEvent* Event)
{
    // click() does nothing on a disabled button, so F1 has no effect without a help system.
    if (Event->key() == Qt::Key_F1)
        btnHelp->click();
    QDialog::keyReleaseEvent(Event);
}

void TfrmLogin::edBenutzerChange()
{
    // Only the name decides; an empty password may be submitted and is left to CheckLogin.
    btnOk->setEnabled(!edBenutzer->text().isEmpty());
}

void TfrmLogin::btnOkClick()
{
    QString Nr;
    bool Valid = false;
    try {
        // An error raised while reading the users comes before any counting, so it neither adds to
        // FailedLoginCount nor causes a pause.
        Valid = CheckLogin(edBenutzer->text(), edPasswort->text(), Nr);
    } catch (const Exception&) {
        // Shown by the query; the dialog stays open.
        return;
    }
    if (Valid) {
        // Must be set before accept() ends the modal loop, because ShowLogin then reads it through
        // UserNr(). The settings are written here too, so a rejected name is not remembered.
        myuser_nr = Nr;
        WriteRegistryValue(SectionLogin, KeyRemember, chkbxRememberUsername->isChecked());
        WriteRegistryValue(SectionLogin, KeyUsername, edBenutzer->text());
        accept();
        return;
    }
    // The same message for an unknown name and a wrong password, so it does not reveal which was
    // wrong. CheckLogin has already waited by now.
    TTaskDialogRequest R;
    R.Content = QStringLiteral("Dies ist kein gültiger Benutzer/Kennwort");
    R.Instruction = QStringLiteral("Rechtesystem");
    R.Icon = tiShield;
    R.IconName = QStringLiteral("icoShield");
    ExecuteTaskDialog(R);
    edBenutzer->setFocus();
}

void TfrmLogin::btnCancelClick()
{
    reject();
}

void TfrmLogin::btnHelpClick()
{
    if (THookHelpSystem* Help = HookHelpSystem())
        Help->HelpTopic(QStringLiteral("login.htm"));
}

// ------------------------------------------------------------------ ShowLogin

bool ShowLogin(QString& UserName, QString& UserNr, bool& Cancelled, bool DemoDatabase)
{
    ForceAppForeground();
    TfrmLogin Form;
    if (DemoDatabase) {
        Form.edBenutzer->setText(ReadGlobalParam(QStringLiteral("Demo"), QStringLiteral("Username"),
                                                 QStringLiteral("QUILLFEN")).toString());
        Form.edPasswort->setText(ReadGlobalParam(QStringLiteral("Demo"), QStringLiteral("Password"),
                                                 QStringLiteral("quillfen")).toString());
    } else {
        // Without a stored choice the box starts ticked, and without a stored name the caller's
        // proposal is used in upper case, "abc" as "ABC".
        Form.chkbxRememberUsername->setChecked(ReadRegistryValue(SectionLogin, KeyRemember, true).toBool());
        if (Form.chkbxRememberUsername->isChecked())
            Form.edBenutzer->setText(ReadRegistryValue(SectionLogin, KeyUsername, UserName.toUpper()).toString());
    }

    if (LoginShowModal)
        LoginShowModal(Form);
    else
        Form.exec();
    // Read from the form, since LoginShowModal returns nothing. A form that was never accepted has
    // the result Rejected and so counts as cancelled.
    Cancelled = Form.result() != QDialog::Accepted;
    // Overwritten after a cancel as well, with whatever the field holds; UserNr is then empty.
    UserName = Form.edBenutzer->text();
    UserNr = Form.UserNr();
    return Form.result() == QDialog::Accepted;
}

} // namespace kl
