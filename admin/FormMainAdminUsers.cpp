// The page "Benutzer" of KLAdmin's main window: the users of the database
// with their login state, and the commands sent to their running programs
// (log out, end the program, block it for an update).

#include "admin/FormMainAdmin.h"

#include "admin/KLAdminMaintenance.h"
#include "admin/KLFuncsAdmin.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsMessaging.h"
#include "rtl/SysUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

namespace {

// The grid's columns: field and title.
struct TUserColumn {
    // Field serves two purposes: LoadUsers looks up the cell's value with it, and SortUsers writes
    // it into the ORDER BY text. It therefore has to be the name of a column of the users table.
    const char* Field;
    const char* Title;
};
// The order of the entries is the order of the grid's columns. Titles, R.Cells and the Column
// index of a header click all count through this array, so an entry can be moved or added here
// alone, apart from LastLoginColumn.
const TUserColumn UserColumns[] = {
    {"admin", "Admin"},          {"active", "Aktiv"},          {"IsLoggedIn", "Eingeloggt"},
    {"persnr", "Pers.Nr."},      {"Lastname", "Nachname"},     {"Firstname", "Vorname"},
    {"Shortcut", "Benutzername"}, {"LastLogin", "Letzter Login"}, {"LastLogout", "Letzter Logout"},
    {"LoginComputer", "Login Computer"}, {"Email", "E-Mail"},  {"date_created", "Angelegt"},
    {"Securitylevel", "Sicherheitsstufe"}, {"costcenter", "Kostenstelle"}};
// Index of "LastLogin" in UserColumns, counted from 0 (admin is 0, Shortcut is 6). It has to be
// adapted when an entry before it is added or removed, or ShowUserRows sets the wrong cell in
// bold.
constexpr int LastLoginColumn = 7;

// A column that the result lacks (F is null), a null value and 0 all give a blank; another number
// gives "J".
QString UserFlag(const TField* F)
{
    return F && !F->IsNull() && F->AsInteger() != 0 ? QStringLiteral("J") : QStringLiteral(" ");
}

// The time with its seconds (and milliseconds) dropped.
TDateTime SecondsZero(TDateTime T)
{
    // A day has 1440 minutes, so the product counts minutes and floor cuts off the rest: 12:00:30
    // is 720.5 minutes, becomes 720 and gives 12:00. The small addend keeps a full minute which a
    // double holds as 719.9999999999 from falling back to 719.
    return std::floor(T * 1440.0 + 1e-7) / 1440.0;
}

} // namespace

// Fills gbUsers, which must exist before the call. The signals are connected last, when the
// widgets and menu entries they use have been created. No rows are loaded here; that is left to
// RefreshUsers.
void TfrmMainAdmin::BuildUsersPage()
{
    auto* L = new QVBoxLayout(gbUsers);
    auto* Search = new QGroupBox(QStringLiteral("Suche"), gbUsers);
    Search->setObjectName(QStringLiteral("gbUserSearch"));
    auto* S = new QHBoxLayout(Search);
    S->addWidget(new QLabel(QStringLiteral("&Name"), Search));
    edUserSearch = NewEdit(Search, QStringLiteral("edUserSearch"), QString(), QStringLiteral("Textsuche"));
    btnUserSearch = NewButton(Search, QStringLiteral("btnUserSearch"), QStringLiteral("..."), QStringLiteral("Suchen"));
    S->addWidget(edUserSearch, 1);
    S->addWidget(btnUserSearch);
    S->addWidget(new QLabel(QStringLiteral("Arbeits&gruppe"), Search));
    cbWorkgroup = new TdzKLSQLComboBox(Search);
    cbWorkgroup->setObjectName(QStringLiteral("cbWorkgroup"));
    cbWorkgroup->DisplayFieldname = QStringLiteral("groupname");
    cbWorkgroup->Keyfieldname = QStringLiteral("workgroup_nr");
    cbWorkgroup->EmptyText = QStringLiteral("< Alle >");
    S->addWidget(cbWorkgroup, 1);
    btnUsersRefresh = NewButton(Search, QStringLiteral("btnUsersRefresh"), QStringLiteral("Aktualisieren"));
    S->addWidget(btnUsersRefresh);
    L->addWidget(Search);

    grdUsers = new QTreeWidget(gbUsers);
    grdUsers->setObjectName(QStringLiteral("grdUsers"));
    grdUsers->setRootIsDecorated(false);
    // With this policy Qt emits customContextMenuRequested, on which the popup below depends,
    // instead of handling the right click itself.
    grdUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList Titles;
    for (const TUserColumn& C : UserColumns)
        Titles << QString::fromUtf8(C.Title);
    grdUsers->setHeaderLabels(Titles);
    // QHeaderView emits sectionClicked only while its sections are clickable, and SortUsers hangs
    // on that signal. The widget's own sorting stays unused, because the database sorts.
    grdUsers->header()->setSectionsClickable(true);
    L->addWidget(grdUsers, 1);

    pmUsers = new QMenu(this);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    miSendEmail = pmUsers->addAction(QStringLiteral("E-Mail senden"));
    miSendEmail->setObjectName(QStringLiteral("miSendEmail"));
    // Kept in a field so that UpdateUsersPopup can hide it together with the submenu; otherwise a
    // lone line would remain at the end of the menu.
    miSendCommandSeparator = pmUsers->addSeparator();
    miSendCommand = pmUsers->addMenu(QStringLiteral("Befehl senden"));
    miSendCommand->setObjectName(QStringLiteral("miSendCommand"));
    QMenu* Logout = miSendCommand->addMenu(QStringLiteral("Ausloggen"));
    Logout->setObjectName(QStringLiteral("miLogout"));
    miLogoutAll = Logout->addAction(QStringLiteral("Alle Benutzer"));
    miLogoutAll->setObjectName(QStringLiteral("miLogoutAll"));
    // Created without text: UpdateUsersPopup writes the current user's name into it before each
    // popup.
    miLogoutUser = Logout->addAction(QString());
    miLogoutUser->setObjectName(QStringLiteral("miLogoutUser"));
    QMenu* Terminate = miSendCommand->addMenu(QStringLiteral("Programm beenden"));
    Terminate->setObjectName(QStringLiteral("miTerminate"));
    miTerminateAll = Terminate->addAction(QStringLiteral("Alle Benutzer"));
    miTerminateAll->setObjectName(QStringLiteral("miTerminateAll"));
    miTerminateUser = Terminate->addAction(QString());
    miTerminateUser->setObjectName(QStringLiteral("miTerminateUser"));
    miInstallUpdate = miSendCommand->addAction(QStringLiteral("Update einspielen"));
    miInstallUpdate->setObjectName(QStringLiteral("miInstallUpdate"));
    miLogoutMenu = Logout;

    connect(btnUsersRefresh, &QPushButton::clicked, this, [this] { RefreshUsers(); });
    connect(btnUserSearch, &QPushButton::clicked, this, [this] { ApplyUserSearch(); });
    connect(edUserSearch, &QLineEdit::returnPressed, this, [this] { ApplyUserSearch(); });
    cbWorkgroup->OnChange = [this](TdzKLSQLComboBox*) { RefreshUsers(); };
    auto* F5 = new QShortcut(QKeySequence(Qt::Key_F5), grdUsers);
    // Limits F5 to the time when the grid itself has the focus; the default context would react in
    // the whole window.
    F5->setContext(Qt::WidgetShortcut);
    connect(F5, &QShortcut::activated, this, [this] { RefreshUsers(); });
    connect(grdUsers->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortUsers(Column); });
    connect(grdUsers, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The entries depend on the current row and on a value in the database, so they are
        // brought up to date before the menu opens.
        UpdateUsersPopup();
        pmUsers->popup(grdUsers->viewport()->mapToGlobal(P));
    });
    connect(miSendEmail, &QAction::triggered, this, [this] {
        if (const TAdminUserRow* R = CurrentUserRow())
            ShellOpen(QStringLiteral("mailto:") + R->Email);
    });
    connect(miLogoutUser, &QAction::triggered, this, [this] { SendUserCommand(klmcLogout, false); });
    connect(miTerminateUser, &QAction::triggered, this, [this] { SendUserCommand(klmcTerminate, false); });
    connect(miLogoutAll, &QAction::triggered, this, [this] { SendUserCommand(klmcLogout, true); });
    connect(miTerminateAll, &QAction::triggered, this, [this] { SendUserCommand(klmcTerminate, true); });
    connect(miInstallUpdate, &QAction::triggered, this, [this] { InstallUpdateClick(); });
}

// Reads the users anew in name order, limited to the chosen workgroup. The search text in
// FUserFilter stays in force, because LoadUsers ends in ShowUserRows, which applies it again.
void TfrmMainAdmin::RefreshUsers()
{
    QString SQL = QStringLiteral("select * from users where storniert is null order by ") + SQLNameOrder("lastname")
                  + QStringLiteral(", ") + SQLNameOrder("firstname");
    QVariantList Params;
    // With no workgroup chosen the key is empty and the condition is left out. Otherwise the key
    // is bound to the question mark as a parameter, so SQL and Params have to change together.
    if (!cbWorkgroup->GUID_Nr().isEmpty()) {
        SQL = AddWhereCondition(SQL, QStringLiteral("user_nr in (select user_nr from workgroupusers where storniert is null "
                                                    "and workgroup_nr = ?)"));
        Params << cbWorkgroup->GUID_Nr();
    }
    LoadUsers(SQL, Params);
}

void TfrmMainAdmin::SortUsers(int Column)
{
    if (Column < 0 || Column >= int(std::size(UserColumns)))
        return;
    // A second click on the same column turns the direction round, a click on another one starts
    // ascending: column 3, 3, 4 in turn gives persnr ASC, persnr DESC, Lastname ASC.
    FUsersAscending = FUsersSortColumn == Column ? !FUsersAscending : true;
    FUsersSortColumn = Column;
    // Only the grid's own column names reach the statement.
    const QString Field = QLatin1String(UserColumns[Column].Field);
    // The two name columns are ordered through SQLNameOrder, as in RefreshUsers. The comparison is
    // case-sensitive and must match the spelling in UserColumns.
    const bool Name = Field == QLatin1String("Lastname") || Field == QLatin1String("Firstname");
    LoadUsers(QStringLiteral("select * from users where storniert is null order by ") + (Name ? SQLNameOrder(Field) : Field)
                  + (FUsersAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")),
              {});
}

// Replaces FUserRows by the result of SQL and redraws the grid. Pointers obtained from
// CurrentUserRow or ListedUsers are invalid after this call. A query that cannot be opened leaves
// an empty, disabled grid.
void TfrmMainAdmin::LoadUsers(const QString& SQL, const QVariantList& Params)
{
    BeginWait();
    FUserRows.clear();
    std::unique_ptr<TADODataSet> DS;
    try {
        DS = OpenSQL(SQL, false, nullptr, Params);
    } catch (const std::exception&) {
    }
    // DS is still null when OpenSQL has thrown, so it is tested before Active is called.
    const bool Open = DS && DS->Active();
    grdUsers->setEnabled(Open);
    if (Open) {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            TAdminUserRow R;
            R.UserNr = DS->FieldByName(QStringLiteral("user_nr"))->AsString();
            R.Firstname = DS->FieldByName(QStringLiteral("firstname"))->AsString();
            R.Lastname = DS->FieldByName(QStringLiteral("lastname"))->AsString();
            R.Email = DS->FieldByName(QStringLiteral("email"))->AsString();
            const TField* In = DS->FindField(QStringLiteral("isloggedin"));
            // Only the value 1 counts as logged in; null or a result without this column gives
            // false. The commands and the bold type rely on this flag, not on the text of the
            // cell.
            R.LoggedIn = In && !In->IsNull() && In->AsInteger() == 1;
            for (const TUserColumn& C : UserColumns) {
                const TField* F = DS->FindField(QLatin1String(C.Field));
                const QString Name = QString::fromLatin1(C.Field).toLower();
                // Name is in lower case here, so "IsLoggedIn" from the table matches "isloggedin".
                // One cell is appended for each column, even an empty one, as a skipped cell would
                // shift the following ones to the left.
                R.Cells << ((Name == QLatin1String("admin") || Name == QLatin1String("active")
                             || Name == QLatin1String("isloggedin"))
                                ? UserFlag(F)
                                : (F ? F->AsString() : QString()));
            }
            FUserRows.push_back(R);
        }
    }
    EndWait();
    ShowUserRows();
}

// The text takes effect only here, on the button or Enter, not while typing. It filters the rows
// already loaded, without a new query; an empty text shows them all again.
void TfrmMainAdmin::ApplyUserSearch()
{
    FUserFilter = edUserSearch->text();
    ShowUserRows();
}

// The rows whose last name contains the filter, in any case: "mei" keeps Meier and Obermeier. The
// grid and the commands to several users both use this list, so a filtered-out user gets no such
// command. The pointers lead into FUserRows and hold until the next LoadUsers.
std::vector<const TAdminUserRow*> TfrmMainAdmin::ListedUsers() const
{
    std::vector<const TAdminUserRow*> L;
    for (const TAdminUserRow& R : FUserRows)
        if (FUserFilter.isEmpty() || R.Lastname.contains(FUserFilter, Qt::CaseInsensitive))
            L.push_back(&R);
    return L;
}

void TfrmMainAdmin::ShowUserRows()
{
    grdUsers->clear();
    for (const TAdminUserRow* R : ListedUsers()) {
        auto* Item = new QTreeWidgetItem(grdUsers, R->Cells);
        // The key travels with the item, because with a filter the item's position differs from
        // the row's index in FUserRows.
        Item->setData(0, Qt::UserRole, R->UserNr);
        if (R->LoggedIn) {
            QFont F = Item->font(LastLoginColumn);
            F.setBold(true);
            Item->setFont(LastLoginColumn, F);
        }
    }
    // Makes the first row current, so that the commands for a single user have a target without a
    // click.
    if (grdUsers->topLevelItemCount() > 0)
        grdUsers->setCurrentItem(grdUsers->topLevelItem(0));
}

// Finds the row by the key stored in the current item. Returns null when the grid is empty or has
// no current item, so callers must test the result.
const TAdminUserRow* TfrmMainAdmin::CurrentUserRow() const
{
    const QTreeWidgetItem* Item = grdUsers->currentItem();
    if (!Item)
        return nullptr;
    const QString Nr = Item->data(0, Qt::UserRole).toString();
    for (const TAdminUserRow& R : FUserRows)
        if (R.UserNr == Nr)
            return &R;
    return nullptr;
}

void TfrmMainAdmin::UpdateUsersPopup()
{
    const TAdminUserRow* R = CurrentUserRow();
    miSendEmail->setEnabled(grdUsers->isEnabled() && R && !R->Email.trimmed().isEmpty());
    // A submenu's entry in its parent menu is its menuAction; that is what has to be hidden, not
    // the QMenu itself.
    miSendCommand->menuAction()->setVisible(MessagingActive);
    miSendCommandSeparator->setVisible(MessagingActive);
    // Logging out is offered only while usepassword in the table system is 1. The value is read at
    // each popup, so a change shows without a restart.
    miLogoutMenu->setEnabled(
        OpenSQLFieldValue(QStringLiteral("select usepassword from system"), QStringLiteral("usepassword"), 0).toInt() == 1);
    const bool Single = R && R->LoggedIn;
    const QString Name = R ? R->Firstname + QStringLiteral(" ") + R->Lastname : QString();
    for (QAction* A : {miLogoutUser, miTerminateUser}) {
        A->setEnabled(Single);
        A->setText(Name);
    }
}

// Sends Command to the current user or, with AllUsers, to the listed users who are logged in. It
// is written for klmcLogout and klmcTerminate: another value would get the name and question of
// klmcTerminate.
void TfrmMainAdmin::SendUserCommand(quint8 Command, bool AllUsers)
{
    if (!RequireAdminLogin(this))
        return;
    const QString Name = Command == klmcLogout ? QStringLiteral("klmcLogout") : QStringLiteral("klmcTerminate");
    QString Nr;
    if (!AllUsers) {
        const TAdminUserRow* R = CurrentUserRow();
        // The same condition as in UpdateUsersPopup, tested again so that sending does not depend
        // on the state of the menu.
        if (!R || !R->LoggedIn)
            return;
        PostMessagingCommand(Command, R->UserNr, QString(), QString(), 0, Nr);
        // An empty Nr counts as not sent: then there is neither a log entry nor a message.
        if (!Nr.isEmpty()) {
            LogAdminAction(QStringLiteral("Befehl \"%1\" an %2 gesendet").arg(Name, R->UserNr));
            ShowInfoMessage(QStringLiteral("Befehl \"%1\" wurde gesendet.").arg(Name));
        }
        return;
    }
    const QString Question =
        Command == klmcLogout
            ? QStringLiteral("Wollen Sie wirklich alle Benutzer automatisch ausloggen?")
            : QStringLiteral("Wollen Sie wirklich auf allen angeschlossenen Clients den Kelvo automatisch beenden lassen?");
    if (!AskYesNo(Question, QStringLiteral("Befehl senden")))
        return;
    int Sent = 0;
    for (const TAdminUserRow* R : ListedUsers()) {
        if (!R->LoggedIn)
            continue;
        PostMessagingCommand(Command, R->UserNr, QString(), QString(), 0, Nr);
        // Counts the commands which got a number: with five listed users, three of them logged in
        // and one empty Nr, Sent is 2. Nr is shared by all rounds, so the count needs
        // PostMessagingCommand to set it each time.
        Sent += Nr.isEmpty() ? 0 : 1;
    }
    if (Sent > 0)
        LogAdminAction(QStringLiteral("Befehl \"%1\" an %2 Benutzer gesendet").arg(Name).arg(Sent));
}

void TfrmMainAdmin::InstallUpdateClick()
{
    if (!RequireAdminLogin(this))
        return;
    const TDateTime Now0 = SecondsZero(Now());
    QString From = FormatDateTime(FormatSettings.LongTimeFormat, Now0);
    if (!InputQueryEdit(this, QStringLiteral("Update einspielen"), QStringLiteral("Von"), From, 160) || !IsDateTimeText(From))
        return;
    // From has passed IsDateTimeText above; Start is needed only to propose the end.
    TDateTime Start = 0;
    TryStrToDateTime(From.trimmed(), Start);
    // One hour is 1/24 of a day, so a start of 14:30 proposes 15:30.
    QString Till = FormatDateTime(FormatSettings.LongTimeFormat, SecondsZero(Start) + 1.0 / 24.0);
    if (!InputQueryEdit(this, QStringLiteral("Update einspielen"), QStringLiteral("Bis"), Till, 160) || !IsDateTimeText(Till))
        return;
    TUpdateBlock Block;
    // Turns both texts and today's date into the command's parameter and end of validity; on false
    // nothing is sent.
    if (!UpdateBlockFor(From, Till, Date(), Block))
        return;
    if (!AskYesNo(QStringLiteral("Wollen Sie wirklich für alle Benutzer eine Programmsperre von \r\r%1 bis %2\r\rverhängen?")
                      .arg(From, Till),
                  QStringLiteral("Befehl senden")))
        return;
    int Sent = 0;
    QString Nr;
    // LoggedIn is not tested here, unlike in SendUserCommand: the block also goes to listed users
    // who are logged out at the moment.
    for (const TAdminUserRow* R : ListedUsers()) {
        PostMessagingCommand(klmcInstallUpdate, R->UserNr, QString(), Block.Parameter, Block.ValidTill, Nr);
        Sent += Nr.isEmpty() ? 0 : 1;
    }
    if (Sent > 0)
        LogAdminAction(QStringLiteral("Programmsperre %1 an %2 Benutzer gesendet").arg(Block.Parameter).arg(Sent));
}

} // namespace kl
