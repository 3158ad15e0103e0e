/*
 * Adds a new user by way of a row that exists before the window opens. ShowUserEdit lets
 * CreateNewUser insert the row with default values and then shows the dialog, in which OK updates
 * that row and Abbruch deletes it again. User_nr ties these steps together, while IsNew and FDone
 * tell btnCancelClick whether there is a row to take back. Rows with storniert set are left out of
 * the counts and duplicate checks.
 */
#include "timing/FormUserEdit.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"

#include "rtl/SysUtils.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The field becomes a child of Owner and is freed with it, so the dialog's pointers need no
// delete.
QLineEdit* Edit(QWidget* Owner, const char* Name, int MaxLength)
{
    auto* E = new QLineEdit(Owner);
    E->setObjectName(QString::fromLatin1(Name));
    E->setMaxLength(MaxLength);
    return E;
}

// The statement has to name its count column anzahl, because the value is read by that name.
int CountOf(const QString& SQL, const QVariantList& Params = {})
{
    return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, true, nullptr, Params).toInt();
}

} // namespace

TFrmUserEdit::TFrmUserEdit(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmUserEdit"));
    setWindowTitle(QStringLiteral("Mitarbeiterdaten"));
    dbedShortcut = Edit(this, "dbedShortcut", 50);
    // Turns typed letters into capitals at once. setText moves the cursor to the end, so its
    // position is put back: after typing the b in "AbC" it stays at 2 instead of 3. setText does
    // not emit textEdited, so the handler does not call itself.
    connect(dbedShortcut, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (T != T.toUpper()) {
            const int Pos = dbedShortcut->cursorPosition();
            dbedShortcut->setText(T.toUpper());
            dbedShortcut->setCursorPosition(Pos);
        }
    });
    dbedFirstname = Edit(this, "dbedFirstname", 50);
    dbedLastname = Edit(this, "dbedLastname", 50);
    dbedPersnr = Edit(this, "dbedPersnr", 9);
    // At most nine digits keep the number below the int limit of 2147483647, so toInt in
    // btnOkClick cannot overflow.
    dbedPersnr->setValidator(new QIntValidator(0, 999999999, dbedPersnr));
    lbAdmin = new QLabel(this);
    lbAdmin->setObjectName(QStringLiteral("lbAdmin"));
    auto* Form = new QFormLayout;
    Form->addRow(QStringLiteral("&Benutzername/Kennung"), dbedShortcut);
    Form->addRow(QStringLiteral("&Vorname"), dbedFirstname);
    Form->addRow(QStringLiteral("&Nachname"), dbedLastname);
    Form->addRow(QStringLiteral("&Personalnummer"), dbedPersnr);
    Form->addRow(QString(), lbAdmin);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Form);
    Main->addLayout(Buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Has to succeed before the dialog is shown, because OK only updates and needs the row and its
// User_nr. The welcome message appears here too, ahead of the dialog, and the focus goes to the
// first field still to be filled in.
bool TFrmUserEdit::CreateNewUser(const QString& Shortcut)
{
    // Both counts are taken before the insert, so the new user is not in them. The rights are
    // given when at most one user exists, or when no administrator exists besides KLADMIN: with
    // three users of whom only KLADMIN is administrator, the second count is 0.
    NewIsAdmin = CountOf(QStringLiteral("select count(*) as anzahl from users where storniert is null")) <= 1
        || CountOf(QStringLiteral("select count(*) as anzahl from users where storniert is null and admin <> 0 and shortcut <> 'KLADMIN'")) < 1;
    if (NewIsAdmin)
        CurrentUserIsAdmin = true;
    // One above the highest number in use, so 41 leads to 42; a table without users gives 1.
    const int Persnr = OpenSQLFieldValue(QStringLiteral("select max(persnr) as m from users where storniert is null"),
                                         QStringLiteral("m"), 0).toInt() + 1;
    User_nr = NewGUIDString();
    QString Columns = QStringLiteral("user_nr, shortcut, persnr, date_created, PricePerBillingUnit, BillingUnit, Daysweek, Hoursday, HoursdayPlan, ChangePWOnLogin, admin, active, lastchange, creator_Nr");
    // The question marks are filled by position from the list given to ExecSQL: User_nr, Name,
    // Persnr, the admin flag, Creator. A new column must be added to both strings at the same
    // place.
    QString Values = QStringLiteral("?, ?, ?, ") + SQLDateTime(Date()) + QStringLiteral(", 0, 60, 5, 8, 8, 0, ?, 1, :utcnow, ?");
    // The insert would fail on a database without this column. Its value is a literal at the end,
    // so the positions of the question marks do not shift.
    if (ColumnExists(QStringLiteral("users"), QStringLiteral("accountingfactor"))) {
        Columns += QStringLiteral(", accountingfactor");
        Values += QStringLiteral(", 100");
    }
    // Empty text becomes a null value of string type, so the column receives NULL and not an empty
    // string.
    const QVariant Creator = CurrentUserNr.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(CurrentUserNr);
    const QVariant Name = Shortcut.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Shortcut);
    if (!ExecSQL(QStringLiteral("insert into users (") + Columns + QStringLiteral(") values (") + Values + QStringLiteral(")"),
                 true, nullptr, nullptr, {User_nr, Name, Persnr, NewIsAdmin ? 1 : 0, Creator}))
        return false;
    // Set only after the insert has succeeded, since btnCancelClick takes it as proof that there
    // is a row to delete.
    IsNew = true;
    dbedShortcut->setText(Shortcut);
    dbedPersnr->setText(QString::number(Persnr));
    lbAdmin->setText(NewIsAdmin ? QStringLiteral("Administrator") : QString());
    if (IsPortableMode || IsU3Mode)
        ShowInfoIcon(QStringLiteral("Es wird nun ein Benutzerkonto für Sie eingerichtet.\r\rBitte klicken Sie auf den OK-Knopf um fortzufahren."),
                     QStringLiteral("Herzlich Willkommen"), QString(), QStringLiteral("icoWoman"));
    else if (NewIsAdmin)
        ShowInfoIcon(QStringLiteral("Sie sind der erste Benutzer im System. Sie bekommen deshalb\r\r  ADMINISTRATORRECHTE\r\rzugewiesen.\r\rDamit können Sie weitere Benutzer im System anlegen und an diese entprechende Rechte vergeben."),
                     QStringLiteral("Herzlich Willkommen"), QString(), QStringLiteral("icoWoman"));
    (Shortcut.isEmpty() ? dbedShortcut : dbedFirstname)->setFocus();
    return true;
}

// A failed check or a failed update returns with the dialog open and FDone still false, so the
// user can correct the entry or still back out with Abbruch.
void TFrmUserEdit::btnOkClick()
{
    // Needed besides the capitals made while typing, because a name filled in by CreateNewUser
    // does not pass through that handler: " anna " becomes "ANNA".
    const QString Name = dbedShortcut->text().trimmed().toUpper();
    if (Name.isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie einen Benutzernamen ein."), QStringLiteral("Pflichteingabe"),
                      QString(), QStringLiteral("icoInformation"));
        dbedShortcut->setFocus();
        return;
    }
    if (CountOf(QStringLiteral("select count(*) as anzahl from users where user_nr <> ? and storniert is null and upper(shortcut) = ?"),
                {User_nr, Name}) > 0) {
        ShowInfoOwner(this, Format(QStringLiteral("Der Benutzername \"%s\" ist bereits vergeben."), Name),
                      QStringLiteral("Eingabeprüfung"), QString(), QStringLiteral("icoUserInfo"));
        dbedShortcut->setFocus();
        return;
    }
    // Starts as a null integer, so an empty field skips the duplicate check and is stored as NULL.
    QVariant Persnr(QMetaType(QMetaType::Int));
    if (!dbedPersnr->text().trimmed().isEmpty()) {
        const int N = dbedPersnr->text().trimmed().toInt();
        Persnr = N;
        // The user's own row is excluded because CreateNewUser has already stored the proposed
        // number in it. The query reads shortcut instead of a count so that the message can name
        // the holder.
        auto D = OpenSQL(QStringLiteral("select shortcut from users where user_nr <> ? and storniert is null and persnr = ?"),
                         true, nullptr, {User_nr, N});
        if (D && !D->Eof()) {
            ShowInfoOwner(this, Format(QStringLiteral("Personalnummer %s ist bereits an Benutzer \"%s\" vergeben.\r\rBitte wählen Sie eine andere."),
                                       QString::number(N), D->Fields(0)->AsString()),
                          QStringLiteral("Eingabeprüfung"), QString(), QStringLiteral("icoUserInfo"));
            dbedPersnr->setFocus();
            return;
        }
    }
    if (!ExecSQL(QStringLiteral("update users set shortcut = ?, firstname = ?, lastname = ?, persnr = ?, lastchange = :utcnow where user_nr = ?"),
                 true, nullptr, nullptr,
                 {Name, dbedFirstname->text().trimmed(), dbedLastname->text().trimmed(), Persnr, User_nr}))
        return;
    FDone = true;
    accept();
}

void TFrmUserEdit::btnCancelClick()
{
    if (IsNew && !FDone)
        ExecSQL(QStringLiteral("delete from users where user_nr = ?"), true, nullptr, nullptr, {User_nr});
    FDone = true;
    reject();
}

// The base handler rejects a visible dialog, so ShowUserEdit returns false although the row stays.
void TFrmUserEdit::closeEvent(QCloseEvent* Event)
{
    // The close box keeps a new user's row.
    FDone = true;
    QDialog::closeEvent(Event);
}

bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut)
{
    if (!User_nr.isEmpty() && User_nr != NumberedGUID(0))
        return false;  // existing users: the user manager
    TFrmUserEdit Form(Owner);
    if (!Form.CreateNewUser(Shortcut))
        return false;
    // Accepted comes only from btnOkClick after its update has succeeded.
    return ShowModalForm(Form) == QDialog::Accepted;
}

} // namespace kl
