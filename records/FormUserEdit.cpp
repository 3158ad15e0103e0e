/*
 * Creates or edits one row of users in a modal dialog, together with the user's group memberships
 * and recorded times. A new user is inserted before the dialog appears, so OK is an update in both
 * cases, and leaving by another way deletes that row again. The calls run from OpenUser through
 * FillForm to the modal loop, then CheckInput, PostEdits and, for the logged-in user's own row,
 * ApplyToSession. Ticked groups, the reporting flag and the timestamp deletion are written at once
 * and do not wait for OK. NoEvents mutes the handlers while code rather than the user changes the
 * controls.
 */
#include "records/FormUserEdit.h"

#include "records/KLUserTimes.h"

#include "timing/FormChangePassword.h" // MaxPasswordLength
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "trees/FormDZKLPickerUser.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLLogbook.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pwd.h>

namespace kl {

namespace {

// Opens the two group pages and, like RightEditUser, unlocks OK. It also decides whether an
// existing user's dialog shows the tool bar of the Rechtegruppen.
const char* const RightCreateUser = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
// Enough for OK on an existing user, but the group pages stay locked with this right alone.
const char* const RightEditUser = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
// Shows the billing box. The box also appears when the edited user is ticked as administrator.
const char* const RightPricesVisible = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
// Needed for the page of recorded times of somebody else; one's own times show without it.
const char* const RightOthersTimes = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
// Lets someone who is no administrator change the Rechtegruppen of others. MayChangeUsergroups
// does not accept it for one's own row.
const char* const RightEditUsergroup = "{E4E46CBF-D592-4A42-B63B-16E5C79C1722}";

// The dialog that is open now. The constructor sets it and the destructor clears it; ShowUserEdit
// opens no second dialog while it is set.
TFrmUserEdit* UserEditInstance = nullptr;

bool UserEditRight(const char* Guid) { return HasRight(QString::fromLatin1(Guid)); }

// A null value typed as a string, so that an empty entry is stored as SQL NULL and not as an empty
// text.
QVariant Null() { return QVariant(QMetaType(QMetaType::QString)); }

// The statement has to name its count "anzahl", because the result is read by that column name; 0
// is the fallback handed over.
int CountOf(const QString& SQL, const QVariantList& Params = {})
{
    return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, true, nullptr, Params).toInt();
}

// Params fill the question marks from left to right, so their order has to match the statement.
// The marks :utcnow and :now in the statements take no entry in Params.
bool Exec(const QString& SQL, const QVariantList& Params = {}) { return ExecSQL(SQL, true, nullptr, nullptr, Params); }

// Runs the statements in one transaction; false (rolled back) at the first failure.
bool ExecAll(const QList<std::pair<QString, QVariantList>>& Statements)
{
    TADOConnection* C = MainConnection;
    // Without a main connection there is nothing to begin a transaction on, and callers see the
    // same false as for a failed statement.
    if (!C)
        return false;
    C->BeginTrans();
    for (const auto& [SQL, Params] : Statements)
        if (!Exec(SQL, Params)) {
            // The remaining statements are not tried. CreateNewUser relies on this: a user row
            // whose default membership could not be inserted is withdrawn as well.
            C->RollbackTrans();
            return false;
        }
    // A failing commit reports itself by an exception; it becomes false here, so callers have a
    // single result to test.
    try {
        C->CommitTrans();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// A MaxLength of 0 or less leaves Qt's own limit of 32767 characters in place.
QLineEdit* Edit(QWidget* Owner, const char* Name, int MaxLength)
{
    auto* E = new QLineEdit(Owner);
    E->setObjectName(QString::fromLatin1(Name));
    if (MaxLength > 0)
        E->setMaxLength(MaxLength);
    return E;
}

// Hands back the pointer it was given, with its type, so a control can be created, named and
// assigned in one expression.
template <typename T>
T* UserEditNamed(T* W, const char* Name)
{
    W->setObjectName(QString::fromLatin1(Name));
    return W;
}

// The range also applies to values set by code: a stored 30 hours a day shows as 24 in a box with
// Max 24, and OK then writes the 24 back.
QDoubleSpinBox* DoubleSpin(QWidget* Owner, const char* Name, double Max, int Decimals)
{
    auto* S = UserEditNamed(new QDoubleSpinBox(Owner), Name);
    S->setRange(0, Max);
    S->setDecimals(Decimals);
    return S;
}

QSpinBox* IntSpin(QWidget* Owner, const char* Name, int Min, int Max)
{
    auto* S = UserEditNamed(new QSpinBox(Owner), Name);
    S->setRange(Min, Max);
    return S;
}

QPushButton* Button(QWidget* Owner, const char* Name, const QString& Text, const QString& Hint = {})
{
    auto* B = UserEditNamed(new QPushButton(Text, Owner), Name);
    if (!Hint.isEmpty())
        B->setToolTip(Hint);
    return B;
}

// The login name as an account of this computer (the system's user names
// are in lower case; the program keeps them in upper case).
bool IsSystemAccount(const QString& Login)
{
    // The name is tried as given and then in lower case, so "ANNA" finds an account "anna". An
    // account whose own name mixes upper and lower case is found only when Login is spelled the
    // same way.
    for (const QString& N : {Login, Login.toLower()}) {
        const QByteArray B = N.toLocal8Bit();
        if (::getpwnam(B.constData()))
            return true;
    }
    return false;
}

void Log(const QString& Text)
{
    // Without a logbook the entry is dropped silently; the change it reports has been stored by
    // then.
    if (Logbook)
        Logbook->AddEntry(Text, etEntryChanged);
}

// The position is the value kept in users.securitylevel, from 0 for "keine" to 5 for "Streng
// vertraulich". PostEdits finds the number again by comparing the text, so the texts must stay
// distinct and the order must not change.
const char* const SecurityLevels[] = {"keine", "Niedrig", "Mittel", "Hoch", "Sehr hoch", "Streng vertraulich"};

} // namespace

TFrmUserEdit::TFrmUserEdit(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmUserEdit"));
    setWindowTitle(QStringLiteral("Mitarbeiterdaten"));
    // Set before the pages are built and kept until FillForm has finished. Signals of half-built
    // or half-filled controls would otherwise reach UpdateControls, which uses the group lists,
    // their menus and User_nr.
    NoEvents = true;
    UserEditInstance = this;
    BuildPages();
    PlaceForm(this);
    RestoreFormPosition(this, QString(), false, false);
}

TFrmUserEdit::~TFrmUserEdit()
{
    // The child widgets still exist in this body, since Qt deletes them only in the base
    // destructor, so the times view can still be asked for its state.
    if (Times)
        Times->StoreView();
    SaveFormPosition(this, QString(), false);
    // Clears the pointer only when it refers to this dialog, so a different instance registered
    // there would stay registered.
    if (UserEditInstance == this)
        UserEditInstance = nullptr;
}

// Creates all controls and connects them but reads no user data; FillForm does that. The order of
// the addTab calls fixes the page order, and FillForm relies on "Mitarbeiter" being page 0.
void TFrmUserEdit::BuildPages()
{
    paShortcut = new QWidget(this);
    paShortcut->setObjectName(QStringLiteral("paShortcut"));
    dbedShortcut = Edit(paShortcut, "dbedShortcut", 50);
    // Turns typed letters into upper case as they come. textEdited is sent for typing but not for
    // setText, so the call inside does not start the handler again. setText moves the caret to the
    // end, hence the saved position: a letter inserted in the middle leaves the caret behind that
    // letter.
    connect(dbedShortcut, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (T != T.toUpper()) {
            const int Pos = dbedShortcut->cursorPosition();
            dbedShortcut->setText(T.toUpper());
            dbedShortcut->setCursorPosition(Pos);
        }
    });
    lbShortcut = new QLabel(QStringLiteral("&Benutzername/Kennung"), paShortcut);
    lbShortcut->setBuddy(dbedShortcut);
    // Two dots share the row and UpdateControls shows one of them, green for active or red for
    // inactive, or neither for KLADMIN.
    imgActive = UserEditNamed(new QLabel(QStringLiteral("●"), paShortcut), "imgActive");
    imgActive->setToolTip(QStringLiteral("Mitarbeiter ist aktiv"));
    imgActive->setStyleSheet(QStringLiteral("color: green"));
    imgInactive = UserEditNamed(new QLabel(QStringLiteral("●"), paShortcut), "imgInactive");
    imgInactive->setToolTip(QStringLiteral("Mitarbeiter ist inaktiv"));
    imgInactive->setStyleSheet(QStringLiteral("color: red"));
    auto* ShortcutRow = new QHBoxLayout(paShortcut);
    ShortcutRow->setContentsMargins(0, 0, 0, 0);
    ShortcutRow->addWidget(lbShortcut);
    ShortcutRow->addWidget(dbedShortcut, 1);
    ShortcutRow->addWidget(imgActive);
    ShortcutRow->addWidget(imgInactive);

    dbedFirstname = Edit(this, "dbedFirstname", 50);
    dbedLastname = Edit(this, "dbedLastname", 50);
    // textChanged also fires when code sets the text, unlike textEdited. While FillForm loads the
    // names, NoEvents makes these calls return at once.
    connect(dbedFirstname, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(dbedLastname, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    dbedPersnr = Edit(this, "dbedPersnr", 9);
    // Nine digits at most, so the largest entry 999999999 fits into the 32-bit int that CheckInput
    // and PostEdits convert it to.
    dbedPersnr->setValidator(new QIntValidator(0, 999999999, dbedPersnr));
    // This limit only bounds the typing. CheckInput measures the password itself, by
    // PasswordLength, against 4 and MaxPasswordLength.
    dbedPW1 = Edit(this, "dbedPW1", PasswordEditMaxLength());
    dbedPW2 = Edit(this, "dbedPW2", PasswordEditMaxLength());
    dbedPW1->setEchoMode(QLineEdit::Password);
    dbedPW2->setEchoMode(QLineEdit::Password);
    lbPW1 = new QLabel(QStringLiteral("&Passwort"), this);
    lbPW2 = new QLabel(QStringLiteral("Passwort &Wiederholung"), this);
    lbPW1->setBuddy(dbedPW1);
    lbPW2->setBuddy(dbedPW2);
    dbchkbxChangePW = UserEditNamed(new QCheckBox(QStringLiteral("Passwort bei nächster Anmeldung ändern"), this), "dbchkbxChangePW");
    dbchkbxAdmin = UserEditNamed(new QCheckBox(QStringLiteral("&Administrator"), this), "dbchkbxAdmin");
    dbchkbxAdmin->setToolTip(QStringLiteral("Als Administrator haben Sie sämtliche Rechte"));
    dbchkbxActive = UserEditNamed(new QCheckBox(QStringLiteral("Aktiv"), this), "dbchkbxActive");
    // The administrator box has an effect before OK: UpdateControls shows the billing box as soon
    // as it is ticked.
    connect(dbchkbxAdmin, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(dbchkbxActive, &QCheckBox::toggled, this, [this] { UpdateControls(); });

    auto* Head = new QFormLayout;
    Head->addRow(paShortcut);
    Head->addRow(QStringLiteral("&Vorname"), dbedFirstname);
    Head->addRow(QStringLiteral("&Nachname"), dbedLastname);
    Head->addRow(QStringLiteral("&Personalnummer"), dbedPersnr);
    Head->addRow(lbPW1, dbedPW1);
    Head->addRow(lbPW2, dbedPW2);
    auto* Flags = new QHBoxLayout;
    Flags->addWidget(dbchkbxAdmin);
    Flags->addWidget(dbchkbxActive);
    Flags->addWidget(dbchkbxChangePW);
    Head->addRow(Flags);

    pc = UserEditNamed(new QTabWidget(this), "pc");
    // Page "Mitarbeiter".
    tsMisc = UserEditNamed(new QWidget(pc), "tsMisc");
    auto* Weiteres = new QGroupBox(QStringLiteral("Weiteres"), tsMisc);
    dbedEmail = Edit(Weiteres, "dbedEmail", 100);
    lbSicherheitsstufe = new QLabel(QStringLiteral("Sicherheitsstufe"), Weiteres);
    cbSicherheitsstufe = UserEditNamed(new QComboBox(Weiteres), "cbSicherheitsstufe");
    dbedKostenstelle = Edit(Weiteres, "dbedKostenstelle", 20);
    cbEmailReports = UserEditNamed(new TdzMRUComboBox(Weiteres), "cbEmailReports");
    cbEmailReports->Section = QStringLiteral("MRUEmail");
    // Names the column that PostEdits later writes the recipients into, so the two have to be
    // changed together.
    LimitEditToColumn(cbEmailReports, QStringLiteral("users"), QStringLiteral("sendemailreportsto"));
    btnAddUser2 = Button(Weiteres, "btnAddUser2", QStringLiteral("..."), QStringLiteral("Benutzer für Benachrichtigung auswählen"));
    connect(btnAddUser2, &QPushButton::clicked, this, [this] { btnAddUser2Click(); });
    auto* Reports = new QHBoxLayout;
    Reports->addWidget(cbEmailReports, 1);
    Reports->addWidget(btnAddUser2);
    auto* WeiteresForm = new QFormLayout(Weiteres);
    WeiteresForm->addRow(QStringLiteral("E-Mail"), dbedEmail);
    WeiteresForm->addRow(lbSicherheitsstufe, cbSicherheitsstufe);
    WeiteresForm->addRow(QStringLiteral("Kostenstelle"), dbedKostenstelle);
    WeiteresForm->addRow(QStringLiteral("Standardempfänger für E-Mailreports"), Reports);
    gbAbrechnung = UserEditNamed(new QGroupBox(QStringLiteral("Abrechnung"), tsMisc), "gbAbrechnung");
    dbedStundensatzIntern = DoubleSpin(gbAbrechnung, "dbedStundensatzIntern", 9999, 2);
    dbedStundensatzExtern = DoubleSpin(gbAbrechnung, "dbedStundensatzExtern", 9999, 2);
    dbedStundensatzIntern->setSuffix(QStringLiteral(" €"));
    dbedStundensatzExtern->setSuffix(QStringLiteral(" €"));
    // The lowest unit is 1, so OK never writes a billing unit of 0 minutes: a row that holds 0 is
    // shown, and then saved, as 1.
    edAbrechnungseinheit = IntSpin(gbAbrechnung, "edAbrechnungseinheit", 1, 999);
    edAbrechnungseinheit->setSuffix(QStringLiteral(" Minuten"));
    auto* AbrForm = new QFormLayout(gbAbrechnung);
    AbrForm->addRow(QStringLiteral("Preis pro Einheit (intern)"), dbedStundensatzIntern);
    AbrForm->addRow(QStringLiteral("Preis pro Einheit (verrechenbar)"), dbedStundensatzExtern);
    AbrForm->addRow(QStringLiteral("Abrechnungseinheit"), edAbrechnungseinheit);
    auto* Hours = new QGroupBox(QStringLiteral("Arbeitsstunden"), tsMisc);
    dbedHoursday = DoubleSpin(Hours, "dbedHoursday", 24, 2);
    dbedHoursdayPlan = DoubleSpin(Hours, "dbedHoursdayPlan", 24, 2);
    dbedDaysweek = IntSpin(Hours, "dbedDaysweek", 0, 7);
    auto* HoursForm = new QFormLayout(Hours);
    HoursForm->addRow(QStringLiteral("Arbeitsstunden pro Tag"), dbedHoursday);
    HoursForm->addRow(QStringLiteral("Verplanbare Arbeitsstunden pro Tag"), dbedHoursdayPlan);
    HoursForm->addRow(QStringLiteral("Arbeitstage pro Woche"), dbedDaysweek);
    auto* MiscLayout = new QVBoxLayout(tsMisc);
    MiscLayout->addWidget(Weiteres);
    MiscLayout->addWidget(gbAbrechnung);
    MiscLayout->addWidget(Hours);
    pc->addTab(tsMisc, QStringLiteral("Mitarbeiter"));

    // Pages of the groups: one list with check boxes and a tool bar each.
    auto MakeGroupPage = [this](bool Workgroup) {
        // One builder serves both kinds of group. Workgroup picks the names, the texts and the
        // commands, and at the end the pointers go into the members of that kind, which the rest
        // of the class uses.
        QWidget* Page = new QWidget(pc);
        Page->setObjectName(Workgroup ? QStringLiteral("tsWorkgroups") : QStringLiteral("tsUsergroups"));
        QWidget* Bar = new QWidget(Page);
        Bar->setObjectName(Workgroup ? QStringLiteral("paToolbarWG") : QStringLiteral("paToolbarUG"));
        auto* Add = Workgroup ? Button(Bar, "btnAddWorkgroup", QStringLiteral("Neue Gruppe erstellen"))
                              : Button(Bar, "btnRechteGruppeAdd", QStringLiteral("Neue Gruppe hinzufügen"));
        auto* Del = Workgroup ? Button(Bar, "btnDeleteWorkgroup", QStringLiteral("Arbeitsgruppe entfernen"))
                              : Button(Bar, "btnDeleteUsergroup", QStringLiteral("Rechtegruppe entfernen"));
        auto* BarLayout = new QHBoxLayout(Bar);
        BarLayout->setContentsMargins(0, 0, 0, 0);
        BarLayout->addWidget(Add);
        BarLayout->addWidget(Del);
        BarLayout->addStretch();
        auto* List = new QTreeWidget(Page);
        List->setObjectName(Workgroup ? QStringLiteral("lvWorkgroups") : QStringLiteral("lvUsergroups"));
        List->setRootIsDecorated(false);
        List->setHeaderLabels({Workgroup ? QStringLiteral("Arbeitsgruppe") : QStringLiteral("Rechtegruppe"),
                               QStringLiteral("Beschreibung")});
        List->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* Menu = new QMenu(List);
        Menu->setObjectName(Workgroup ? QStringLiteral("pmWorkgroups") : QStringLiteral("pmUsergroups"));
        const QString Kind = Workgroup ? QStringLiteral("Arbeitsgruppe") : QStringLiteral("Rechtegruppe");
        // The command is copied into the connection, so it outlives this function. The menu is the
        // receiver, which ends the connection when the menu is deleted.
        auto Item = [Menu](const QString& Name, const QString& Text, std::function<void()> Run) {
            QAction* A = Menu->addAction(Text);
            A->setObjectName(Name);
            QObject::connect(A, &QAction::triggered, Menu, [Run] { Run(); });
        };
        // Gives action names such as miWGAdd and miUGAdd. UpdateControls compares with exactly
        // these two to leave the add command enabled when no group is selected, so the spelling
        // must agree.
        const QString Prefix = Workgroup ? QStringLiteral("miWG") : QStringLiteral("miUG");
        Item(Prefix + QStringLiteral("Add"), Kind + QStringLiteral(" hinzufügen"),
             [this, Workgroup] { Workgroup ? AddWorkgroup() : AddUsergroup(); });
        Item(Prefix + QStringLiteral("Delete"), Kind + QStringLiteral(" entfernen"),
             [this, Workgroup] { Workgroup ? DeleteWorkgroup() : DeleteUsergroup(); });
        Item(Prefix + QStringLiteral("Rename"), Kind + QStringLiteral(" umbenennen"),
             [this, Workgroup] { Workgroup ? RenameWorkgroup() : RenameUsergroup(); });
        // The text starts with the "n" that joins the two German words: "Arbeitsgruppe" and
        // "nbeschreibung ändern" give "Arbeitsgruppenbeschreibung ändern".
        Item(Prefix + QStringLiteral("Description"), Kind + QStringLiteral("nbeschreibung ändern"),
             [this, Workgroup] { Workgroup ? ChangeWorkgroupDescription() : ChangeUsergroupDescription(); });
        // The entries are adjusted to the selection before the menu opens. The position arrives in
        // coordinates of the viewport, not of the list with its header, so the viewport has to map
        // it to the screen.
        connect(List, &QWidget::customContextMenuRequested, this, [this, List, Menu](const QPoint& P) {
            UpdateControls();
            Menu->popup(List->viewport()->mapToGlobal(P));
        });
        // A ticked box arrives as a change of column 0; the description in column 1 is passed
        // over. Filling the lists sends the same signal, and SetMembership ignores it then because
        // NoEvents is set.
        connect(List, &QTreeWidget::itemChanged, this, [this, Workgroup](QTreeWidgetItem* I, int Column) {
            if (Column == 0)
                SetMembership(Workgroup, I);
        });
        connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
        connect(List, &QTreeWidget::itemDoubleClicked, this, [this, Workgroup] {
            if (!SelectedKey(Workgroup).isEmpty())
                Workgroup ? RenameWorkgroup() : RenameUsergroup();
        });
        connect(Add, &QPushButton::clicked, this, [this, Workgroup] { Workgroup ? AddWorkgroup() : AddUsergroup(); });
        connect(Del, &QPushButton::clicked, this, [this, Workgroup] { Workgroup ? DeleteWorkgroup() : DeleteUsergroup(); });
        auto* L = new QVBoxLayout(Page);
        L->addWidget(Bar);
        L->addWidget(List);
        // Up to here the page is known only through local pointers. SelectedKey, UpdateControls
        // and the two read methods use these members, so both pages have to be built before one of
        // them runs.
        if (Workgroup) {
            tsWorkgroups = Page; paToolbarWG = Bar; btnAddWorkgroup = Add; btnDeleteWorkgroup = Del;
            lvWorkgroups = List; pmWorkgroups = Menu;
        } else {
            tsUsergroups = Page; paToolbarUG = Bar; btnRechteGruppeAdd = Add; btnDeleteUsergroup = Del;
            lvUsergroups = List; pmUsergroups = Menu;
        }
        pc->addTab(Page, Workgroup ? QStringLiteral("Arbeitsgruppen") : QStringLiteral("Rechtegruppen"));
    };
    MakeGroupPage(true);
    MakeGroupPage(false);

    tsTimes = UserEditNamed(new QWidget(pc), "tsTimes");
    Times = new TUserTimesOverview(tsTimes, TUserTimesOverview::tvUserDialog);
    auto* TimesLayout = new QVBoxLayout(tsTimes);
    TimesLayout->addWidget(Times);
    pc->addTab(tsTimes, QStringLiteral("Erfasste Zeiten"));

    tsZusatz = UserEditNamed(new QWidget(pc), "tsZusatz");
    chkbxSyncAktiv = UserEditNamed(new QCheckBox(QStringLiteral("Datensynchronisation für Benutzer aktivieren"), tsZusatz), "chkbxSyncAktiv");
    gbSync = UserEditNamed(new QGroupBox(QStringLiteral("Synchronisationskonfiguration"), tsZusatz), "gbSync");
    memSyncInfo = UserEditNamed(new QPlainTextEdit(gbSync), "memSyncInfo");
    memSyncInfo->setReadOnly(true);
    (new QVBoxLayout(gbSync))->addWidget(memSyncInfo);
    chkbxReportingAktiv = UserEditNamed(new QCheckBox(QStringLiteral("Externes Reporting für Benutzer aktivieren"), tsZusatz), "chkbxReportingAktiv");
    auto* Info = new QLabel(QStringLiteral("Über die Zusatzmodule können Sie die Standardfunktionalität des Kelvo ganz nach Ihren Anforderungen individuell erweitern."), tsZusatz);
    Info->setWordWrap(true);
    auto* ZusatzLayout = new QVBoxLayout(tsZusatz);
    ZusatzLayout->addWidget(chkbxSyncAktiv);
    ZusatzLayout->addWidget(gbSync);
    ZusatzLayout->addWidget(chkbxReportingAktiv);
    ZusatzLayout->addWidget(Info);
    pc->addTab(tsZusatz, QStringLiteral("Zusatzmodule"));
    // clicked comes from the user only, whereas toggled would also answer the setChecked calls in
    // FillForm and write to the database while the dialog is loading.
    connect(chkbxSyncAktiv, &QCheckBox::clicked, this, [this] { chkbxSyncAktivClick(); });
    connect(chkbxReportingAktiv, &QCheckBox::clicked, this, [this] { chkbxReportingAktivClick(); });

    // Groups and times are read when their page is opened, and again at each later visit, so
    // opening the dialog does not wait for them. NoEvents keeps FillForm's return to the first
    // page from starting a read.
    connect(pc, &QTabWidget::currentChanged, this, [this](int) {
        if (NoEvents)
            return;
        QWidget* Page = pc->currentWidget();
        if (Page == tsWorkgroups)
            ReadWorkgroups();
        else if (Page == tsUsergroups)
            ReadUsergroups();
        else if (Page == tsTimes)
            Times->Refresh(true);
    });
    // A click on another tab without a user name is taken back. The signal arrives before the page
    // changes, so currentIndex still gives the old page here. The return to it is queued, because
    // the click goes on to switch the page after this handler has ended.
    connect(pc, &QTabWidget::tabBarClicked, this, [this](int Index) {
        if (Index != pc->currentIndex() && dbedShortcut->text().trimmed().isEmpty()) {
            ShowInfoIcon(QStringLiteral("Bitte geben Sie erst einen Benutzernamen ein."), QStringLiteral("Mitarbeiterverwaltung"),
                         QString(), QString(), this);
            const int Keep = pc->currentIndex();
            QMetaObject::invokeMethod(this, [this, Keep] { pc->setCurrentIndex(Keep); }, Qt::QueuedConnection);
        }
    });

    btnReset = Button(this, "btnReset", QStringLiteral("Einstellungen zurücksetzen"),
                      QStringLiteral("Benutzerspezifische Einstellungen zurücksetzen. z.B. Fenstergrößen, Fensterpositionen, usw."));
    btnDeleteCurrentTimestamp = Button(this, "btnDeleteCurrentTimestamp", QStringLiteral("Zeitstempel löschen"),
                                       QStringLiteral("Aktuellen Zeitstempel löschen (Falls sich durch einen Systemabsturz evtl. ein Zeitstempel verklemmt hat)"));
    btnHelp = Button(this, "btnHelp", QStringLiteral("Hilfe"));
    btnOk = Button(this, "btnOk", QStringLiteral("&Ok"));
    btnOk->setDefault(true);
    btnCancel = Button(this, "btnCancel", QStringLiteral("Abbruch"));
    // Without a help system the button is hidden, but F1 still clicks it through keyPressEvent.
    // The handler therefore asks for the hook again and tests it.
    btnHelp->setVisible(HookHelpSystem() != nullptr);
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnDeleteCurrentTimestamp, &QPushButton::clicked, this, [this] { btnDeleteCurrentTimestampClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        // Keyed by the object name of the open page. A page without an entry, such as tsMisc,
        // falls back to the plain "user_edit.htm".
        static const QMap<QString, QString> Topics{{QStringLiteral("tsTimes"), QStringLiteral("user_edit.htm#usertimes")},
                                                   {QStringLiteral("tsUsergroups"), QStringLiteral("user_edit.htm#rightgroup")},
                                                   {QStringLiteral("tsWorkgroups"), QStringLiteral("user_edit.htm#workgroup")},
                                                   {QStringLiteral("tsZusatz"), QStringLiteral("user_edit.htm#additionalmodules")}};
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(Topics.value(pc->currentWidget()->objectName(), QStringLiteral("user_edit.htm")));
    });
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(btnReset);
    Buttons->addWidget(btnDeleteCurrentTimestamp);
    Buttons->addStretch();
    Buttons->addWidget(btnHelp);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Head);
    Main->addWidget(pc, 1);
    Main->addLayout(Buttons);
}

// An empty key and the zero key both ask for a new user, which is inserted right here. For an
// existing user this only checks that the row can be read; FillForm has to follow in order to load
// it. False means that there is nothing to edit and no dialog should be shown.
bool TFrmUserEdit::OpenUser(const QString& AUser_nr, const QString& Shortcut)
{
    NoEvents = true;
    User_nr = AUser_nr.isEmpty() ? NumberedGUID(0) : AUser_nr;
    // Decided for an existing user; CreateNewUser hides this tool bar again regardless of the
    // right.
    paToolbarUG->setVisible(UserEditRight(RightCreateUser));
    if (User_nr == NumberedGUID(0))
        return CreateNewUser(Shortcut);
    std::unique_ptr<TADODataSet> D;
    try {
        D = OpenSQL(QStringLiteral("select * from users where user_nr = ?"), true, nullptr, {User_nr});
    } catch (const Exception&) {
        return false;
    }
    return D && D->Active() && !D->Eof();
}

bool TFrmUserEdit::CreateNewUser(const QString& Shortcut)
{
    // Administrator only at the true first start: nobody logged in and no
    // live user besides the built-in one. Later an administrator ticks the box.
    NewIsAdmin = CurrentUserNr.isEmpty()
        && CountOf(QStringLiteral("select count(*) as anzahl from users where storniert is null")) <= 1;
    // The whole session counts as administrator from here. FillForm reads this flag, so the first
    // user is offered all security levels and can set the box for changing the password at the
    // next login.
    if (NewIsAdmin)
        CurrentUserIsAdmin = true;
    // One more than the highest number among the users not cancelled: 41 gives 42. In an empty
    // table the maximum is NULL, for which 1 is the fallback, and a result below 1 is replaced by
    // 1 in the insert. Numbers of cancelled users can be given out again.
    const int Persnr = OpenSQLFieldValue(QStringLiteral("select max(persnr)+1 as Persnr from users where storniert is null"),
                                         QStringLiteral("Persnr"), 1).toInt();
    const QString Nr = NewGUIDString();
    // Columns and Values run in parallel, so an insertion has to be made at the same place in
    // both. The five question marks take key, name, personnel number, administrator flag and
    // creator. The literals set a price of 0, a unit of 60 minutes, 5 days a week and 8 hours a
    // day, both worked and plannable.
    QString Columns = QStringLiteral("user_nr, shortcut, persnr, date_created, PricePerBillingUnit, BillingUnit, Daysweek, Hoursday, HoursdayPlan, ChangePWOnLogin, admin, active, lastchange, creator_Nr");
    QString Values = QStringLiteral("?, ?, ?, ") + SQLDateTime(Date()) + QStringLiteral(", 0, 60, 5, 8, 8, 0, ?, 1, :utcnow, ?");
    // Not every database has this column, so it is added only where it exists. Standing at the end
    // with a literal value, it does not shift the parameters.
    if (ColumnExists(QStringLiteral("users"), QStringLiteral("accountingfactor"))) {
        Columns += QStringLiteral(", accountingfactor");
        Values += QStringLiteral(", 100");
    }
    // At the first start nobody is logged in, so the row has no creator and holds NULL instead of
    // an empty key.
    const QVariant Creator = CurrentUserNr.isEmpty() ? Null() : QVariant(CurrentUserNr);
    // The same form as typed names get: " anna " becomes "ANNA". A blank name is stored as NULL
    // until the dialog supplies one.
    const QVariant Name = Shortcut.trimmed().isEmpty() ? Null() : QVariant(Shortcut.trimmed().toUpper());
    QList<std::pair<QString, QVariantList>> Statements{
        {QStringLiteral("insert into users (") + Columns + QStringLiteral(") values (") + Values + QStringLiteral(")"),
         {Nr, Name, Persnr > 0 ? Persnr : 1, NewIsAdmin ? 1 : 0, Creator}}};
    // A new user starts in the default group of either kind. Where no default exists the key is
    // empty and no membership is added.
    const QString WG = OpenSQLFieldValue(QStringLiteral("select workgroup_nr from workgroups where storniert is null and IsDefault <> 0"),
                                         QStringLiteral("workgroup_nr"), QString()).toString();
    const QString UG = OpenSQLFieldValue(QStringLiteral("select usergroup_nr from usergroups where storniert is null and IsDefault <> 0"),
                                         QStringLiteral("usergroup_nr"), QString()).toString();
    if (!WG.isEmpty())
        Statements.append({QStringLiteral("insert into workgroupusers (workgroupuser_nr,user_nr,workgroup_nr,lastchange) values(?,?,?,:utcnow)"),
                           {NewGUIDString(), Nr, WG}});
    if (!UG.isEmpty())
        Statements.append({QStringLiteral("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, lastchange) values(?,?,?,:utcnow)"),
                           {NewGUIDString(), Nr, UG}});
    // User and memberships succeed or fail together. User_nr and IsNew are set only afterwards, so
    // after a failure RemoveNewUser has nothing to delete.
    if (!ExecAll(Statements))
        return false;
    User_nr = Nr;
    IsNew = true;
    // Hidden for a new user: the buttons that add or delete groups, with both tool bars. The lists
    // themselves are not touched here, and FillForm decides whether they can be used.
    for (QWidget* W : std::initializer_list<QWidget*>{btnAddWorkgroup, btnDeleteWorkgroup, btnRechteGruppeAdd, btnDeleteUsergroup,
                                                      paToolbarWG, paToolbarUG})
        W->setVisible(false);
    // Tested first, so a portable first user reads this greeting and not the one about
    // administrator rights, although the row carries them.
    if (IsPortableMode || IsU3Mode)
        ShowInfoIcon(QStringLiteral("Es wird nun ein Benutzerkonto für Sie eingerichtet.\r\rBitte klicken Sie auf den OK-Knopf um fortzufahren."),
                     QStringLiteral("Herzlich Willkommen"), QString(), QStringLiteral("icoWoman"));
    else if (NewIsAdmin)
        ShowInfoIcon(QStringLiteral("Sie sind der erste Benutzer im System. Sie bekommen deshalb\r\r  ADMINISTRATORRECHTE\r\rzugewiesen.\r\rDamit können Sie weitere Benutzer im System anlegen und an diese entprechende Rechte vergeben."),
                     QStringLiteral("Herzlich Willkommen"), QString(), QStringLiteral("icoWoman"));
    return true;
}

// Really deletes the rows instead of marking them cancelled, since the user was not confirmed.
// Memberships and sync clients go first and the user last, so no row refers to a missing user in
// between. The flag makes repeated calls harmless: cancelling, closing and ShowUserEdit can all
// arrive here for one dialog.
void TFrmUserEdit::RemoveNewUser()
{
    if (!IsNew || FDone)
        return;
    FDone = true;
    ExecAll({{QStringLiteral("delete from workgroupusers where user_nr = ?"), {User_nr}},
             {QStringLiteral("delete from userusergroups where user_nr = ?"), {User_nr}},
             {QStringLiteral("delete from syncclients where user_nr = ?"), {User_nr}},
             {QStringLiteral("delete from users where user_nr = ?"), {User_nr}}});
}

// Keys are compared regardless of case. With nobody logged in the result is false, so the first
// user's new row does not count as his own.
bool TFrmUserEdit::IsOwnRow() const
{
    return !CurrentUserNr.isEmpty() && CurrentUserNr.compare(User_nr, Qt::CaseInsensitive) == 0;
}

// The outer trim removes the joining blank when one part is missing: an empty first name and
// "Meier" give "Meier", not " Meier".
QString TFrmUserEdit::FullName() const
{
    return (dbedFirstname->text().trimmed() + u' ' + dbedLastname->text().trimmed()).trimmed();
}

// Loads the row and sets what the current user may change; PostEdits later reads several of these
// enabled states to decide which columns to write. If the row cannot be read, NoEvents stays set
// and FFilled stays false, and showEvent then tries once more.
void TFrmUserEdit::FillForm()
{
    NoEvents = true;
    auto D = OpenSQL(QStringLiteral("select * from users where user_nr = ?"), true, nullptr, {User_nr});
    if (!D || D->Eof())
        return;
    auto F = [&D](const char* Name) { return D->FieldByName(QString::fromLatin1(Name)); };
    // The name as stored is kept beside the edit, because KLADMIN has to be recognised by it even
    // when the edit shows something else.
    FStoredShortcut = F("shortcut")->AsString();
    dbedShortcut->setText(FStoredShortcut);
    dbedFirstname->setText(F("firstname")->AsString());
    dbedLastname->setText(F("lastname")->AsString());
    dbedPersnr->setText(F("persnr")->IsNull() ? QString() : QString::number(F("persnr")->AsInteger()));
    dbchkbxChangePW->setChecked(F("changepwonlogin")->AsInteger() != 0);
    dbchkbxAdmin->setChecked(F("admin")->AsInteger() != 0);
    dbchkbxActive->setChecked(F("active")->AsInteger() != 0);
    dbedEmail->setText(F("email")->AsString());
    dbedKostenstelle->setText(F("costcenter")->AsString());
    // The boxes clamp to their ranges here, so a stored value outside the range is shown, and
    // later saved, as the nearest limit.
    dbedStundensatzIntern->setValue(F("PricePerBillingUnitInternal")->AsCurrency().ToDouble());
    dbedStundensatzExtern->setValue(F("PricePerBillingUnit")->AsCurrency().ToDouble());
    edAbrechnungseinheit->setValue(F("BillingUnit")->AsInteger());
    dbedHoursday->setValue(F("hoursday")->AsFloat());
    dbedHoursdayPlan->setValue(F("hoursdayplan")->AsFloat());
    dbedDaysweek->setValue(F("daysweek")->AsInteger());

    // 1. Recently used recipients.
    if (UserParamStore)
        cbEmailReports->Open(UserParamStore);
    cbEmailReports->setEditText(F("SendEmailReportsTo")->AsString());
    // 2. A user gives at most his own security level.
    cbSicherheitsstufe->clear();
    // An administrator is offered levels 0 to 5, others up to their own. The clamp keeps the loop
    // inside the table even for a stored level beyond 5.
    const int Highest = CurrentUserIsAdmin ? 5 : qBound(0, CurrentUserSecuritylevel, 5);
    for (int I = 0; I <= Highest; ++I)
        cbSicherheitsstufe->addItem(QString::fromUtf8(SecurityLevels[I]));
    const int Level = F("securitylevel")->AsInteger();
    // A level above the editor's own is appended as a single entry. An editor with level 2 opening
    // a user with level 4 gets "keine", "Niedrig", "Mittel" and "Sehr hoch", the last one selected
    // at index 3. The box is disabled then, and PostEdits turns the text back into 4, so OK keeps
    // the level.
    if (Level > Highest)
        cbSicherheitsstufe->addItem(QString::fromUtf8(SecurityLevels[qBound(0, Level, 5)]));
    cbSicherheitsstufe->setCurrentIndex(Level > Highest ? cbSicherheitsstufe->count() - 1 : Level);
    // 3., 4. The password edits start empty: the stored hash is never shown.
    dbedPW1->clear();
    dbedPW2->clear();
    // A password can be set for a new user, for oneself, or while nobody is logged in. An
    // administrator cannot set one here for another existing user, and the portable modes offer
    // none.
    const bool PWEnabled = !IsPortableMode && !IsU3Mode && (IsNew || IsOwnRow() || CurrentUserNr.isEmpty());
    for (QWidget* W : std::initializer_list<QWidget*>{dbedPW1, dbedPW2, lbPW1, lbPW2})
        W->setEnabled(PWEnabled);
    // 5. Security level: not one's own, unless administrator; and not above one's own.
    const bool LevelEditable = (CurrentUserIsAdmin || !IsOwnRow()) && Level <= Highest;
    cbSicherheitsstufe->setEnabled(LevelEditable);
    // Hiding the box does not exclude it from saving: PostEdits reads its text in either case, so
    // the entry selected above has to match the row.
    const bool LevelVisible = SysConfiguration.ModuleActiveDMS || SysConfiguration.ModuleActiveReporting;
    cbSicherheitsstufe->setVisible(LevelVisible);
    lbSicherheitsstufe->setVisible(LevelVisible);
    // 6.
    dbchkbxChangePW->setEnabled(CurrentUserIsAdmin);
    // At the first start the dialog decides (and the box stays as it set it).
    dbchkbxAdmin->setEnabled(CurrentUserIsAdmin && !IsOwnRow() && !IsSyncClientDatabase && !(IsNew && NewIsAdmin)
                             && FStoredShortcut.compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) != 0);
    // 7. The login name.
    const QString SessionShortcut = GlobalProjectList ? GlobalProjectList->Username() : QString();
    // The built-in account keeps its name. PostEdits and UpdateControls treat it specially as
    // well.
    const bool IsKLADMIN = FStoredShortcut.compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) == 0;
    // The name is locked without a session name, for the session's own name and for KLADMIN.
    // Otherwise an administrator may change it, and others only while a new user has none yet. A
    // new user opened with a preset name therefore keeps it unless an administrator edits it.
    const bool ShortcutEditable = !SessionShortcut.isEmpty()
        && SessionShortcut.compare(FStoredShortcut, Qt::CaseInsensitive) != 0 && !IsKLADMIN
        && (CurrentUserIsAdmin || (IsNew && FStoredShortcut.isEmpty()));
    dbedShortcut->setEnabled(ShortcutEditable);
    lbShortcut->setEnabled(ShortcutEditable);
    (ShortcutEditable && !(IsPortableMode || IsU3Mode) ? dbedShortcut : dbedFirstname)->setFocus();
    // 8. Pages.
    pc->setTabVisible(pc->indexOf(tsUsergroups), !IsSyncClientDatabase);
    pc->setTabVisible(pc->indexOf(tsWorkgroups), !IsSyncClientDatabase);
    tsUsergroups->setEnabled(UserEditRight(RightCreateUser));
    tsWorkgroups->setEnabled(UserEditRight(RightCreateUser));
    // The list needs a second permission beyond its page: with RightCreateUser alone the groups
    // can be seen, but their boxes cannot be ticked.
    lvUsergroups->setEnabled(UserEditRight(RightCreateUser) && MayChangeUsergroups());
    pc->setTabVisible(pc->indexOf(tsZusatz), !IsSyncClientDatabase
                          && (SysConfiguration.ModuleActiveSync || SysConfiguration.ModuleActiveReporting));
    // The times of another user need their own right; without it the page disappears instead of
    // being disabled.
    pc->setTabVisible(pc->indexOf(tsTimes), UserEditRight(RightOthersTimes) || IsOwnRow());
    // 10.
    pc->setCurrentIndex(0);
    memSyncInfo->clear();
    chkbxReportingAktiv->setEnabled(SysConfiguration.ModuleActiveReporting);
    chkbxSyncAktiv->setEnabled(SysConfiguration.ModuleActiveSync);
    // With the module switched off the box shows unticked even if the row says otherwise. OK does
    // not write HasReporting, so the stored flag survives.
    chkbxReportingAktiv->setChecked(chkbxReportingAktiv->isEnabled() && F("HasReporting")->AsInteger() != 0);
    // Synchronisation has no column in the user row; it counts as on when an active sync client
    // exists that is not cancelled.
    const bool Synced = chkbxSyncAktiv->isEnabled()
        && CountOf(QStringLiteral("select count(*) as anzahl from syncclients where storniert is null and isactive = 1 and user_nr = ?"),
                   {User_nr}) > 0;
    chkbxSyncAktiv->setChecked(Synced);
    if (Synced)
        ShowSyncInfo(User_nr);
    // 11.
    Times->Prepare(User_nr, dbedFirstname->text(), dbedLastname->text(), dbedHoursday->value(), IsOwnRow());
    FFilled = true;
    // Released only when everything is loaded. The single UpdateControls call then makes up for
    // the ones that were ignored meanwhile.
    NoEvents = false;
    UpdateControls();
}

// An administrator may change all memberships. Others need the right and still may not touch their
// own row, so nobody without administrator status can add himself to a Rechtegruppe.
bool TFrmUserEdit::MayChangeUsergroups() const
{
    if (CurrentUserIsAdmin)
        return true;
    return !IsOwnRow() && HasRight(QString::fromLatin1(RightEditUsergroup));
}

// Brings visibility and enabled states in line with the entries, the selection and the database. A
// full pass runs two queries, one for the stored settings and one for open timestamps, and typing
// in the name edits starts it too. It does nothing while NoEvents is set.
void TFrmUserEdit::UpdateControls()
{
    if (NoEvents)
        return;
    paShortcut->setVisible(!(IsPortableMode || IsU3Mode));
    // Depends on the box as it is ticked now, not on the stored flag, so the prices appear or
    // vanish while editing.
    gbAbrechnung->setVisible(UserEditRight(RightPricesVisible) || dbchkbxAdmin->isChecked());
    const bool WG = !SelectedKey(true).isEmpty(), UG = !SelectedKey(false).isEmpty();
    btnDeleteWorkgroup->setEnabled(WG);
    // Adding needs no selected group, so that entry is left out; deleting, renaming and describing
    // do need one.
    for (QAction* A : pmWorkgroups->actions())
        if (A->objectName() != QLatin1String("miWGAdd"))
            A->setEnabled(WG);
    btnDeleteUsergroup->setEnabled(UG);
    for (QAction* A : pmUsergroups->actions())
        if (A->objectName() != QLatin1String("miUGAdd"))
            A->setEnabled(UG);
    // There is something to reset only when the user has stored settings.
    btnReset->setEnabled(!OpenSQLFieldValue(QStringLiteral("select settings from users where user_nr = ?"), QStringLiteral("settings"),
                                            QString(), false, nullptr, {User_nr})
                               .toString()
                               .isEmpty());
    // A times row without an end that is not cancelled is a running timestamp.
    // btnDeleteCurrentTimestampClick deletes by the same condition, so the two should stay alike.
    btnDeleteCurrentTimestamp->setEnabled(
        CountOf(QStringLiteral("select count(*) as anzahl from times where tilltime is null and storniert is null and user_nr = ?"),
                {User_nr}) > 0);
    // Mandatory fields: the colour of an empty one until they are filled.
    auto Colour = [](QLineEdit* E) {
        const QColor C = TColorToQColor(GetInputColor(E->text().trimmed().isEmpty() ? 0 : 1));
        QPalette P = E->palette();
        P.setColor(QPalette::Base, C);
        E->setPalette(P);
    };
    Colour(dbedFirstname);
    Colour(dbedLastname);
    // KLADMIN shows neither the active box nor a dot, in line with PostEdits, which leaves its
    // active flag alone.
    const bool IsKLADMIN = dbedShortcut->text().trimmed().toUpper() == QLatin1String("KLADMIN");
    dbchkbxActive->setVisible(!IsKLADMIN);
    imgActive->setVisible(!IsKLADMIN && dbchkbxActive->isChecked());
    imgInactive->setVisible(!IsKLADMIN && !dbchkbxActive->isChecked());
    // A new user without the right to create users is saved only at the
    // first start, when nobody is logged in yet.
    const bool MayEdit = UserEditRight(RightCreateUser) || UserEditRight(RightEditUser);
    // Nothing is saved in the database of a sync client, whatever the rights. btnOkClick and
    // Ctrl+Enter both go by this enabled state, so it is the one place that decides on saving.
    btnOk->setEnabled(!IsSyncClientDatabase && (MayEdit || (IsNew && CurrentUserNr.isEmpty())));
}

// The checks run in a fixed order and stop at the first refusal, which puts the focus on the field
// concerned. Nothing is written here, so the user can correct the entry and press OK again.
bool TFrmUserEdit::CheckInput()
{
    // Returns false so that a check can refuse in a single return statement. The focus is set
    // after the message, when the dialog can take it again.
    auto Refuse = [this](QWidget* Focus, const QString& Text, const QString& Heading, const QString& Icon) {
        ShowInfoOwner(this, Text, Heading, QString(), Icon);
        Focus->setFocus();
        return false;
    };
    const QString Name = dbedShortcut->text().trimmed().toUpper();
    if (Name.isEmpty())
        return Refuse(dbedShortcut, QStringLiteral("Bitte geben Sie einen Benutzernamen ein."), QStringLiteral("Pflichteingabe"),
                      QStringLiteral("icoInformation"));
    // Only a question: a login without a system account may still be saved after a yes. It is
    // asked for new users only, and not in the portable modes.
    if (IsNew && !IsPortableMode && !IsU3Mode && !IsSystemAccount(Name)
        && !AskYesNoIcon(Format(QStringLiteral("Dem Benutzernamen \"%s\" ist kein Windows-Benutzerkonto auf diesem System bzw. Netzwerk zugeordnet.\r\rWollen Sie den Benutzer trotzdem unter diesem Namen eintragen?"), Name),
                         QStringLiteral("Mitarbeiter hinzufügen"), QStringLiteral("{38AFF719-B1D4-4167-A06F-E56AD9D6EAA1}"), 1,
                         QStringLiteral("icoUserInfo"), this)) {
        dbedShortcut->setFocus();
        return false;
    }
    // Unique whatever the case: logins compare without regard to it.
    if (CountOf(QStringLiteral("select count(*) as anzahl from users where user_nr <> ? and storniert is null and ") + SQLLoginNameIs(),
                {User_nr, Name}) > 0)
        return Refuse(dbedShortcut, Format(QStringLiteral("Der Benutzername \"%s\" ist bereits vergeben."), Name),
                      QStringLiteral("Eingabeprüfung"), QStringLiteral("icoUserInfo"));
    if (!dbedPersnr->text().trimmed().isEmpty()) {
        // The validator let only digits through, so the conversion cannot meet other text. A
        // number counts by its value: "007" collides with 7.
        const int N = dbedPersnr->text().trimmed().toInt();
        const QString Other = OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr <> ? and storniert is null and persnr = ?"),
                                                QStringLiteral("shortcut"), QString(), true, nullptr, {User_nr, N})
                                  .toString();
        // The count decides, not the name read above: the other user may have no login name, and
        // an empty result would then look like a free number. The name only serves the message.
        if (OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where user_nr <> ? and storniert is null and persnr = ?"),
                              true, nullptr, {User_nr, N}))
            return Refuse(dbedPersnr,
                          Format(QStringLiteral("Personalnummer %s ist bereits an Benutzer \"%s\" vergeben.\r\rBitte wählen Sie eine andere."),
                                 QString::number(N), Other),
                          QStringLiteral("Eingabeprüfung"), QStringLiteral("icoUserInfo"));
    }
    // Without a stored setting passwords count as in use, because 1 is the fallback.
    const bool UsePassword = OpenSQLFieldValue(QStringLiteral("select UsePassword from system"), QStringLiteral("UsePassword"), 1).toInt() != 0;
    // Left empty, the edits keep the stored password.
    if (UsePassword && dbedPW1->isEnabled() && dbedPW2->isEnabled()
        && !(dbedPW1->text().isEmpty() && dbedPW2->text().isEmpty())) {
        // Filling in only the repetition ends here as well, since the first edit then has length
        // 0. Three characters are refused and four pass.
        if (PasswordLength(dbedPW1->text()) < 4)
            return Refuse(dbedPW1, QStringLiteral("Das Passwort muss mindestens 4 Zeichen lang sein"), QStringLiteral("Eingabeprüfung"), QString());
        if (PasswordLength(dbedPW1->text()) > MaxPasswordLength)
            return Refuse(dbedPW1, Format(QStringLiteral("Das Passwort darf maximal %d Zeichen lang sein."), MaxPasswordLength),
                          QStringLiteral("Eingabeprüfung"), QString());
        // Compared exactly, including upper and lower case.
        if (dbedPW1->text() != dbedPW2->text())
            return Refuse(dbedPW2, QStringLiteral("Bitte geben Sie für Passwort und Passwort Wiederholung jeweils das gleiche Passwort ein."),
                          QStringLiteral("Eingabeprüfung"), QString());
    }
    if (dbedFirstname->text().trimmed().isEmpty())
        return Refuse(dbedFirstname, QStringLiteral("Bitte geben Sie einen Vornamen ein."), QStringLiteral("Pflichteingabe"), QString());
    if (dbedLastname->text().trimmed().isEmpty())
        return Refuse(dbedLastname, QStringLiteral("Bitte geben Sie einen Nachnamen ein."), QStringLiteral("Pflichteingabe"), QString());
    return true;
}

void TFrmUserEdit::btnOkClick()
{
    // Taking the focus away from the edits first lets a spin box with half-typed text settle on a
    // valid value before it is read.
    btnOk->setFocus();
    // The order matters: a disabled button stops everything, then the entries are checked, and
    // only valid ones are posted. If one step fails the dialog stays open with all entries kept.
    if (!btnOk->isEnabled() || !CheckInput() || !PostEdits())
        return;
    if (!cbEmailReports->currentText().trimmed().isEmpty())
        cbEmailReports->setEditText(cbEmailReports->currentText().trimmed());
    // Comes after posting, because ApplyToSession reads the row again and has to find the new
    // values.
    if (IsOwnRow())
        ApplyToSession();
    // Marks a new user as kept. Without it RemoveNewUser would delete the saved row when the
    // dialog closes.
    FDone = true;
    accept();
}

// Builds one update whose question marks and Params grow side by side; optional columns are
// appended to both before the where clause takes the key as the last parameter. A column whose
// control is locked is mostly left out, so the row keeps its value.
bool TFrmUserEdit::PostEdits()
{
    const bool IsKLADMIN = FStoredShortcut.compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) == 0;
    // KLADMIN keeps its name exactly as stored; other names are trimmed and put into upper case.
    const QString Name = IsKLADMIN ? FStoredShortcut : dbedShortcut->text().trimmed().toUpper();
    const QString Recipients = cbEmailReports->currentText().trimmed();
    QString SQL = QStringLiteral("update users set shortcut = ?, firstname = ?, lastname = ?, persnr = ?, email = ?, costcenter = ?, "
                                 "securitylevel = ?, SendEmailReportsTo = ?, PricePerBillingUnitInternal = ?, PricePerBillingUnit = ?, "
                                 "BillingUnit = ?, hoursday = ?, hoursdayplan = ?, daysweek = ?, lastchange = :utcnow");
    const QString Persnr = dbedPersnr->text().trimmed();
    const QString SecurityText = cbSicherheitsstufe->currentText();
    int Level = 0;
    // Searches by text because an index in the box need not be the level: FillForm may have
    // appended a higher level behind a shorter list. A text that matches nothing gives 0.
    for (int I = 0; I < 6; ++I)
        if (SecurityText == QString::fromUtf8(SecurityLevels[I]))
            Level = I;
    QVariantList Params{Name.isEmpty() ? Null() : QVariant(Name),
                        dbedFirstname->text().trimmed(),
                        dbedLastname->text().trimmed(),
                        Persnr.isEmpty() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(Persnr.toInt()),
                        dbedEmail->text().trimmed(),
                        dbedKostenstelle->text().trimmed(),
                        Level,
                        Recipients.isEmpty() ? Null() : QVariant(Recipients),
                        dbedStundensatzIntern->value(),
                        dbedStundensatzExtern->value(),
                        edAbrechnungseinheit->value(),
                        dbedHoursday->value(),
                        dbedHoursdayPlan->value(),
                        dbedDaysweek->value()};
    // The flags that only an administrator may change, unless the dialog set
    // them itself for a new user.
    if (dbchkbxAdmin->isEnabled() || IsNew) {
        SQL += QStringLiteral(", admin = ?");
        // An unlocked box decides by its tick. For a new user with a locked box NewIsAdmin
        // decides, so the very first user is stored with 1 and a later one with 0.
        Params << (dbchkbxAdmin->isEnabled() ? int(dbchkbxAdmin->isChecked()) : int(NewIsAdmin));
    }
    if (dbchkbxChangePW->isEnabled()) {
        SQL += QStringLiteral(", changepwonlogin = ?");
        Params << int(dbchkbxChangePW->isChecked());
    }
    // The statement never mentions the active flag of the built-in account, so this dialog cannot
    // deactivate it.
    if (!IsKLADMIN) {
        SQL += QStringLiteral(", active = ?");
        Params << int(dbchkbxActive->isChecked());
    }
    // Empty password edits keep the column out of the statement, so the stored hash remains.
    const bool NewPassword = dbedPW1->isEnabled() && !dbedPW1->text().trimmed().isEmpty() && dbedPW1->text() == dbedPW2->text();
    if (NewPassword) {
        SQL += QStringLiteral(", password = ?");
        Params << HashUserPassword(dbedPW1->text());
    }
    SQL += QStringLiteral(" where user_nr = ?");
    Params << User_nr;
    if (!Exec(SQL, Params))
        return false;
    // Called only after the update has succeeded, and not for a new user, who had no earlier
    // password to change.
    if (NewPassword && !IsNew && PasswordChangedHook)
        PasswordChangedHook(User_nr);
    return true;
}

// Carries changes to one's own row into the running session, so name, administrator status,
// security level and prices take effect without a new login. btnOkClick calls it for one's own row
// only.
void TFrmUserEdit::ApplyToSession()
{
    auto D = OpenSQL(QStringLiteral("select * from users where user_nr = ?"), true, nullptr, {User_nr});
    if (!D || D->Eof())
        return;
    // The name comes from the edits, which PostEdits has just stored; the other values are read
    // from the row and so show what was really saved.
    CurrentUserName = FullName();
    CurrentUserIsAdmin = D->FieldByName(QStringLiteral("admin"))->AsInteger() != 0;
    CurrentUserSecuritylevel = D->FieldByName(QStringLiteral("securitylevel"))->AsInteger();
    // The session values above are updated even without a project list; only the copies inside it
    // are skipped.
    if (TProjectList* PL = GlobalProjectList) {
        PL->SetUsernameFull(CurrentUserName);
        PL->SetUserIsAdmin(CurrentUserIsAdmin);
        PL->UserSecuritylevel = CurrentUserSecuritylevel;
        PL->UserPriceperBillingUnitInternal = D->FieldByName(QStringLiteral("PricePerBillingUnitInternal"))->AsCurrency();
        PL->UserPricePerBillingUnit = D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency();
        PL->UserBillingUnit = D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger();
        PL->UserAbrechnungsfaktor = 100;
    }
}

// RemoveNewUser has to run before the flag is set, as it returns at once when it finds FDone.
// ShowUserEdit also calls this after a dialog that ended without OK.
void TFrmUserEdit::btnCancelClick()
{
    RemoveNewUser();
    FDone = true;
    reject();
}

// Closing the window counts as cancelling for a new user. After OK the flag FDone is already set,
// and the saved row stays.
void TFrmUserEdit::closeEvent(QCloseEvent* Event)
{
    NoEvents = true;
    RemoveNewUser();
    QDialog::closeEvent(Event);
}

void TFrmUserEdit::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // ShowUserEdit fills the form before showing it; this covers a dialog that is shown without
    // that step.
    if (!FFilled)
        FillForm();
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns. The position is corrected only when the program itself shows the dialog.
    if (!Event->spontaneous())
        KeepInsideWorkAreaWhenShown(this);
}

// Ctrl+Enter confirms from whichever control passes the key on, and is swallowed when OK is
// disabled. Plain Enter goes on to QDialog, which presses the default button. Escape is led to the
// cancel button, since the plain reject of QDialog would not remove the new user by itself.
void TFrmUserEdit::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        btnHelp->click();
        return;
    }
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && (Event->modifiers() & Qt::ControlModifier)) {
        if (btnOk->isEnabled())
            btnOk->click();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// ---------------------------------------------------------------- groups

QString TFrmUserEdit::SelectedKey(bool Workgroup) const
{
    // Each list item carries its position in the key list, which this turns back into the key. The
    // current item can exist without being selected, hence both tests. A key that is not empty
    // therefore guarantees a current item, and the commands below rely on that.
    QTreeWidget* L = Workgroup ? lvWorkgroups : lvUsergroups;
    const QStringList& Keys = Workgroup ? slWorkgroups : slUsergroups;
    QTreeWidgetItem* I = L->currentItem();
    if (!I || !I->isSelected())
        return {};
    const int Index = I->data(0, Qt::UserRole).toInt();
    return Index >= 0 && Index < Keys.size() ? Keys[Index] : QString();
}

void TFrmUserEdit::ReadWorkgroups(const QString& Select_nr)
{
    // The old state is restored instead of being cleared, so a call made while events are muted
    // does not switch them on too early.
    const bool Saved = NoEvents;
    NoEvents = true;
    // List and keys are emptied together. The items store positions in the key list, and leftover
    // entries would lead them to the wrong group.
    lvWorkgroups->clear();
    slWorkgroups.clear();
    auto D = OpenSQL(QStringLiteral("select * from workgroups where storniert is null order by ") + SQLNameOrder("groupname"), true);
    for (; D && !D->Eof(); D->Next()) {
        const QString Key = D->FieldByName(QStringLiteral("workgroup_nr"))->AsString();
        auto* I = new QTreeWidgetItem(lvWorkgroups, {D->FieldByName(QStringLiteral("groupname"))->AsString(),
                                                     D->FieldByName(QStringLiteral("description"))->AsString()});
        // Taken before the key is appended, so the first group gets 0, which is where its key then
        // stands.
        I->setData(0, Qt::UserRole, int(slWorkgroups.size()));
        slWorkgroups << Key;
        I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
        // All groups are listed and the box shows whether this user belongs to one. This takes a
        // query for each group, and cancelled memberships do not count.
        I->setCheckState(0, CountOf(QStringLiteral("select count(*) as anzahl from workgroupusers where storniert is null and user_nr = ? and workgroup_nr = ? "),
                                    {User_nr, Key}) > 0
                                ? Qt::Checked
                                : Qt::Unchecked);
        // Select_nr marks the group to select after the reload, such as one just created. When it
        // matches no key, nothing is selected.
        if (Key == Select_nr) {
            lvWorkgroups->setCurrentItem(I);
            I->setSelected(true);
        }
    }
    // Restored before UpdateControls, which would otherwise return without adjusting the buttons
    // to the new selection.
    NoEvents = Saved;
    UpdateControls();
}

// Works like ReadWorkgroups on the tables of the Rechtegruppen. The two lists keep separate keys,
// so an item's position is valid only within its own kind.
void TFrmUserEdit::ReadUsergroups(const QString& Select_nr)
{
    const bool Saved = NoEvents;
    NoEvents = true;
    lvUsergroups->clear();
    slUsergroups.clear();
    auto D = OpenSQL(QStringLiteral("select * from usergroups where storniert is null order by ") + SQLNameOrder("groupname"), true);
    for (; D && !D->Eof(); D->Next()) {
        const QString Key = D->FieldByName(QStringLiteral("usergroup_nr"))->AsString();
        auto* I = new QTreeWidgetItem(lvUsergroups, {D->FieldByName(QStringLiteral("groupname"))->AsString(),
                                                     D->FieldByName(QStringLiteral("description"))->AsString()});
        I->setData(0, Qt::UserRole, int(slUsergroups.size()));
        slUsergroups << Key;
        I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
        I->setCheckState(0, CountOf(QStringLiteral("select count(*) as anzahl from userusergroups where storniert is null and user_nr = ? and usergroup_nr = ? "),
                                    {User_nr, Key}) > 0
                                ? Qt::Checked
                                : Qt::Unchecked);
        if (Key == Select_nr) {
            lvUsergroups->setCurrentItem(I);
            I->setSelected(true);
        }
    }
    NoEvents = Saved;
    UpdateControls();
}

// Stores a ticked or cleared box at once. The box has already changed when this runs, so a refusal
// or a failed statement has to turn it back to keep the list equal to the database.
void TFrmUserEdit::SetMembership(bool Workgroup, QTreeWidgetItem* Item)
{
    if (NoEvents)
        return;
    const QStringList& Keys = Workgroup ? slWorkgroups : slUsergroups;
    const int Index = Item->data(0, Qt::UserRole).toInt();
    if (Index < 0 || Index >= Keys.size())
        return;
    const QString Group = Keys[Index];
    const bool On = Item->checkState(0) == Qt::Checked;
    // Sets the opposite of the new state. This sends the change signal again, and NoEvents stops
    // that second call from writing the reverse change.
    auto Restore = [this, Item, On] {
        NoEvents = true;
        Item->setCheckState(0, On ? Qt::Unchecked : Qt::Checked);
        NoEvents = false;
    };
    // The disabled list normally keeps the user from getting here; the permission is tested again
    // before something is written.
    if (!Workgroup && !MayChangeUsergroups()) {
        ShowInfoOwner(this, IsOwnRow() ? QStringLiteral("Nur ein Administrator kann die eigenen Rechtegruppen ändern.")
                                       : QStringLiteral("Sie haben keine Rechte um Rechtegruppen zu bearbeiten."),
                      QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return Restore();
    }
    bool Ok;
    // Joining inserts a new row with its own key. Leaving only marks the current row as cancelled,
    // so joining, leaving and joining again leaves two rows, of which one counts.
    if (Workgroup)
        Ok = On ? Exec(QStringLiteral("insert into workgroupusers (workgroupuser_nr,user_nr,workgroup_nr,lastchange) values(?,?,?,:utcnow)"),
                       {NewGUIDString(), User_nr, Group})
                : Exec(QStringLiteral("update workgroupusers  set Storniert = :now, lastchange = :utcnow where user_nr = ? and workgroup_nr = ? and storniert is null"),
                       {User_nr, Group});
    else
        Ok = On ? Exec(QStringLiteral("insert into userusergroups (userusergroup_nr,user_nr,usergroup_nr,lastchange) values(?,?,?,:utcnow)"),
                       {NewGUIDString(), User_nr, Group})
                : Exec(QStringLiteral("update userusergroups set storniert = :now, lastchange = :utcnow where user_nr = ? and usergroup_nr = ? and storniert is null"),
                       {User_nr, Group});
    if (!Ok)
        return Restore();
    // Only changes to the Rechtegruppen are logged, and only after they have been stored.
    if (!Workgroup)
        Log(Format(On ? QStringLiteral("Mitarbeiter \"%s\" wurde der Rechtegruppe \"%s\" hinzugefügt")
                      : QStringLiteral("Mitarbeiter \"%s\" wurde aus der Rechtegruppe \"%s\" entfernt"),
                   dbedShortcut->text(), Item->text(0)));
}

namespace {

// A new group named by the user; its key, empty when none was made.
QString NewGroup(QWidget* Owner, bool Workgroup)
{
    QString Name;
    // Cancelling the input and entering a blank name both give an empty key, which the callers
    // take as a silent end.
    if (!InputQueryEdit(Owner, Workgroup ? QStringLiteral("Neue Arbeitsgruppe") : QStringLiteral("Neue Rechtegruppe"),
                        QStringLiteral("Gruppenname"), Name, 250,
                        ColumnSize(Workgroup ? QStringLiteral("workgroups") : QStringLiteral("usergroups"), QStringLiteral("groupname")))
        || Name.trimmed().isEmpty())
        return {};
    // The key is made here and not by the database, so it is known without reading the new row
    // back.
    const QString Key = NewGUIDString();
    const bool Ok = Workgroup
        ? Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname, lastchange) values (?, ?, :utcnow)"), {Key, Name})
        : Exec(QStringLiteral("insert into usergroups (usergroup_nr, groupname, lastchange) values (?, ?, :utcnow)"), {Key, Name});
    return Ok ? Key : QString();
}

} // namespace

void TFrmUserEdit::AddWorkgroup()
{
    const QString Key = NewGroup(this, true);
    if (Key.isEmpty())
        return;
    // The user joins the group created for him at once. The reload then reads the membership from
    // the database, so the box shows what was really stored.
    Exec(QStringLiteral("insert into workgroupusers (workgroupuser_nr,user_nr,workgroup_nr,lastchange) values(?,?,?,:utcnow)"),
         {NewGUIDString(), User_nr, Key});
    ReadWorkgroups(Key);
    lvWorkgroups->setFocus();
}

void TFrmUserEdit::AddUsergroup()
{
    ShowInfoIcon(QStringLiteral("In diesem Dialog können Sie nur die Namen der Rechtegruppen anlegen. Die eigentlichen Rechte müssen Sie im Dialog \"Mitarbeiterverwaltung\" einer Rechtegruppe zuweisen."),
                 QStringLiteral("Hinweis"), QStringLiteral("{DF1CA34F-68AB-4EFF-BE9B-AA4EE6C023D2}"), QString(), this);
    const QString Key = NewGroup(this, false);
    if (Key.isEmpty())
        return;
    // Someone who may create groups but not change this user's memberships still gets the group,
    // only without the tick. The log entry depends on both the permission and a stored membership.
    if (MayChangeUsergroups()
        && Exec(QStringLiteral("insert into userusergroups (userusergroup_nr,user_nr,usergroup_nr,lastchange) values(?,?,?,:utcnow)"),
                {NewGUIDString(), User_nr, Key}))
        Log(Format(QStringLiteral("Mitarbeiter \"%s\" wurde der Rechtegruppe \"%s\" hinzugefügt"), dbedShortcut->text(),
                   OpenSQLFieldValue(QStringLiteral("select groupname from usergroups where usergroup_nr = ?"), QStringLiteral("groupname"),
                                     QString(), true, nullptr, {Key}).toString()));
    ReadUsergroups(Key);
    lvUsergroups->setFocus();
}

void TFrmUserEdit::DeleteWorkgroup()
{
    const QString Key = SelectedKey(true);
    // The key is tested first because the question reads the current item, which is certain to
    // exist only when there is a key.
    if (Key.isEmpty()
        || !AskYesNo(Format(QStringLiteral("Arbeitsgruppe \"%s\" wirklich löschen?"), lvWorkgroups->currentItem()->text(0)),
                     QStringLiteral("Arbeitsgruppe löschen")))
        return;
    // The group is only marked as cancelled and its membership rows stay as they are. It leaves
    // the list because the read method skips cancelled groups.
    if (Exec(QStringLiteral("update workgroups set lastchange = :utcnow, storniert = :now where workgroup_nr = ?"), {Key}))
        ReadWorkgroups();
}

void TFrmUserEdit::DeleteUsergroup()
{
    const QString Key = SelectedKey(false);
    // The same order as for workgroups: no key, no question, and nothing is changed unless the
    // answer is yes.
    if (Key.isEmpty()
        || !AskYesNo(Format(QStringLiteral("Wollen Sie wirklich die Rechtegruppe \"%s\" löschen?"), lvUsergroups->currentItem()->text(0)),
                     QStringLiteral("Rechtegruppe löschen")))
        return;
    // Cancels the Rechtegruppe for everyone, not just for the user being edited; the list is read
    // again only when that worked.
    if (Exec(QStringLiteral("update usergroups set lastchange = :utcnow, storniert = :now where usergroup_nr = ?"), {Key}))
        ReadUsergroups();
}

namespace {

// Serves renaming and describing for both kinds of group. Table and column names cannot be bound
// as parameters, so they are picked from fixed texts, while the typed text and the key are bound.
// False means cancelled or not stored.
bool EditGroupText(QWidget* Owner, bool Workgroup, bool Description, const QString& Key, QTreeWidgetItem* Item)
{
    QString Text = Item->text(Description ? 1 : 0);
    const QString Caption = Description ? QStringLiteral("Beschreibung ändern")
                                        : (Workgroup ? QStringLiteral("Arbeitsgruppe umbenennen") : QStringLiteral("Rechtegruppe umbenennen"));
    const QString Table = Workgroup ? QStringLiteral("workgroups") : QStringLiteral("usergroups");
    const QString Column = Description ? QStringLiteral("description") : QStringLiteral("groupname");
    if (!InputQueryEdit(Owner, Caption, QStringLiteral("Name"), Text, 250, ColumnSize(Table, Column)))
        return false;
    if (!Exec(QStringLiteral("update ") + Table + QStringLiteral(" set ") + Column + QStringLiteral(" = ?, lastchange = :utcnow where ")
                  + (Workgroup ? QStringLiteral("workgroup_nr") : QStringLiteral("usergroup_nr")) + QStringLiteral(" = ?"),
              {Text, Key}))
        return false;
    Item->setText(Description ? 1 : 0, Text);
    return true;
}

} // namespace

void TFrmUserEdit::RenameWorkgroup()
{
    // A key that is not empty also proves that there is a current item to hand over.
    if (const QString K = SelectedKey(true); !K.isEmpty())
        EditGroupText(this, true, false, K, lvWorkgroups->currentItem());
}

void TFrmUserEdit::RenameUsergroup()
{
    if (const QString K = SelectedKey(false); !K.isEmpty())
        EditGroupText(this, false, false, K, lvUsergroups->currentItem());
}

void TFrmUserEdit::ChangeWorkgroupDescription()
{
    if (const QString K = SelectedKey(true); !K.isEmpty())
        EditGroupText(this, true, true, K, lvWorkgroups->currentItem());
}

void TFrmUserEdit::ChangeUsergroupDescription()
{
    if (const QString K = SelectedKey(false); !K.isEmpty())
        EditGroupText(this, false, true, K, lvUsergroups->currentItem());
}

// ---------------------------------------------------------------- other commands

void TFrmUserEdit::btnAddUser2Click()
{
    QString Keys;
    if (!ShowUserPicker(this, Keys, QString(), false, QString(),
                        {QStringLiteral("Bitte wählen Sie den Mitarbeiter der die E-Mail erhalten soll.")},
                        QStringLiteral("Mitarbeiter auswählen"), QString(), QString()))
        return;
    // Starts from the text in the box, so recipients already entered stay and the chosen ones are
    // added behind them.
    QString Text = cbEmailReports->currentText();
    for (const QString& Key : Keys.split(u';', Qt::SkipEmptyParts)) {
        const QString Mail = OpenSQLFieldValue(QStringLiteral("select email from users where user_nr = ? "), QStringLiteral("email"),
                                               QString(), true, nullptr, {Key})
                                 .toString()
                                 .trimmed();
        if (Mail.isEmpty()) {
            ShowInfoIcon(Format(QStringLiteral("Mitarbeiter \"%s\" hat keine E-Mailadresse"),
                                OpenSQLFieldValue(QStringLiteral("select shortcut from users where user_nr = ?"), QStringLiteral("shortcut"),
                                                  QString(), true, nullptr, {Key}).toString()),
                         QString(), QString(), QString(), this);
            // A user without an address is reported and skipped; the others chosen with him are
            // still added.
            continue;
        }
        // Compared in upper case, so the spelling of an address already in the text does not
        // matter.
        if (Text.toUpper().contains(Mail.toUpper()))
            continue;
        // The separator is placed only between entries: an empty box gets the first address alone,
        // a filled one gets " ; " and then the address.
        Text += (Text.isEmpty() ? QString() : QStringLiteral(" ; ")) + Mail;
    }
    // Changes only the box. The recipients are stored when OK posts the form.
    cbEmailReports->setEditText(Text);
}

void TFrmUserEdit::btnResetClick()
{
    ResetUserSettings(this, User_nr);
    // Looks at the stored settings again, so the reset button is disabled once none are left.
    UpdateControls();
}

void TFrmUserEdit::btnDeleteCurrentTimestampClick()
{
    if (!AskYesNoOwner(this, Format(QStringLiteral("Wollen Sie wirklich den aktuellen Zeitstempel des Mitarbeiters \"%s\" löschen?"),
                                    dbedFirstname->text() + u' ' + dbedLastname->text()),
                       QStringLiteral("Zeitstempel löschen"), QString(), 3, QStringLiteral("icoDelete")))
        return;
    // The running entry is really deleted, not marked as cancelled. Only when that worked is the
    // user's active project cleared, since without a running timestamp no project is being worked
    // on.
    if (Exec(QStringLiteral("delete from times where user_nr = ? and tilltime is null and storniert is null"), {User_nr}))
        Exec(QStringLiteral("update users set ActiveProject_Nr = null, lastchange = :utcnow where user_nr = ? "), {User_nr});
    UpdateControls();
}

void TFrmUserEdit::chkbxReportingAktivClick()
{
    // Code that changes the box while loading must not write the flag back.
    if (NoEvents)
        return;
    const bool On = chkbxReportingAktiv->isChecked();
    // Only the flag: the dialog's other edits wait for OK.
    if (!Exec(QStringLiteral("update users set HasReporting = ?, lastchange = :utcnow where user_nr = ?"), {On ? 1 : 0, User_nr}))
        return;
    // Shown only after the flag was stored. It uses the names in the edits, which may not have
    // been saved yet.
    ShowInfoIcon(Format(On ? QStringLiteral("Externes Reporting für Mitarbeiter \"%s\" wurde aktiviert.")
                           : QStringLiteral("Externes Reporting für Mitarbeiter \"%s\" wurde deaktiviert."),
                        dbedFirstname->text() + u' ' + dbedLastname->text()),
                 QStringLiteral("Reporting"), QString(), On ? QStringLiteral("icoOK") : QStringLiteral("icoDeactivate"), this);
}

// ---------------------------------------------------------------- show routine

namespace FormUserEdit {

bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut)
{
    // In a sync client database OK is disabled anyway, so the dialog can only be viewed there, and
    // that needs one of the two rights.
    if (IsSyncClientDatabase && !UserEditRight(RightCreateUser) && !UserEditRight(RightEditUser))
        return false;
    if (UserEditInstance)
        return false;  // one at a time
    TFrmUserEdit Form(Owner);
    // For a new user the row exists once this has succeeded, so each way out from here has to end
    // in OK or in btnCancelClick.
    if (!Form.OpenUser(User_nr, Shortcut))
        return false;
    // Filled before it is shown, so the window appears complete and showEvent has nothing left to
    // load.
    Form.FillForm();
    const bool Ok = ShowModalForm(Form) == QDialog::Accepted && Form.result() == QDialog::Accepted;
    // Ends the dialog as cancelled however it was left. If the cancel button or closing the window
    // has removed the new user already, FDone makes the second removal do nothing.
    if (!Ok)
        Form.btnCancelClick();
    return Ok;
}

} // namespace FormUserEdit

void InstallUserEdit()
{
    // Lets other code open this dialog through the hook without including its header. The lambda
    // captures nothing, so the hook holds no reference to a dialog or window.
    ShowUserEditHook = [](QWidget* Owner, const QString& User_nr, const QString& Shortcut) {
        return FormUserEdit::ShowUserEdit(Owner, User_nr, Shortcut);
    };
}

} // namespace kl
