/*
 * Provides the input fields of the program: search boxes, pickers for a user, client or project, a
 * date field, and one-line quick entries for tasks and history. A key picker holds a database key
 * and shows its display text. Enter or F3 runs QuickSearch, a single hit goes to the key's setter,
 * and other results open the selection dialog. All key setters end by updating the text first and
 * then reporting a changed key through OnSelectionChanged. The date field replaces Qt's
 * section-wise editing with free typing. The quick entries call OnBeforeAdd, insert a row and then
 * call OnAfterAdd.
 */
#include "trees/dzKLPicker.h"

#include "trees/FormDZKLPickerClient.h"
#include "trees/FormDZKLPickerProject.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLTreeClients.h" // LikeContains

#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormDZKLPickerIcons.h"
#include "controls/FormKLIcons.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QSignalBlocker>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPalette>
#include <QStyleOptionFrame>

#include <algorithm>
#include <iterator>

namespace kl {

// TKLPickUser::Setuser_nr treats this key as no user at all, so the picker never stores it.
const char* const BuiltInAdminUserNr = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";
// Stands for "none" in key columns: a task without project or valid category is stored with it,
// and a project's client with this key is read back as empty.
const char* const PseudoNoneNr = "{11111111-1111-1111-1111-111111111111}";

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);
// Serves as a marker as well as a prompt: NothingTyped compares the field with it, so text equal
// to it is never saved.
const char* const IdleText = "< Schnellerfassung >";
const char* const RightQuickTask = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const RightQuickHistory = "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}";
const char* const RightOtherUsersHistory = "{BF5EF980-405D-4E80-82E0-ADA560CF4588}";

// Switching grey off takes the colour from the application palette, not from the edit's own, which
// may still hold the grey set earlier.
void SetTextColour(QLineEdit* Edit, bool Grey)
{
    QPalette P = Edit->palette();
    P.setColor(QPalette::Text, Grey ? Silver : QApplication::palette(Edit).color(QPalette::Text));
    Edit->setPalette(P);
}

QAction* AddButton(QLineEdit* Edit, int ImageIndex, const QString& Hint)
{
    auto* A = Edit->addAction(DZKLPickerIcons()->ilIcons->Icon(ImageIndex), QLineEdit::TrailingPosition);
    A->setObjectName(QStringLiteral("Button"));
    A->setToolTip(Hint);
    return A;
}

// The keypad modifier is not tested, so Enter on the number pad counts as plain too.
bool PlainKey(const QKeyEvent* E)
{
    return !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

bool IsEnter(const QKeyEvent* E) { return E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter; }

// The text read as a whole number, -1 when it is not one.
int NumberOf(const QString& Text)
{
    bool Ok = false;
    const int N = Text.trimmed().toInt(&Ok);
    return Ok ? N : -1;
}

// Reads at most two keys, because RunQuickSearch only needs to know whether the hit is unique.
// With 50 matching rows it returns two entries, and the dialog is opened just as for two matches.
QStringList Keys(const QString& SQL, const QVariantList& Params, const QString& KeyField)
{
    QStringList R;
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params))
        for (; !Q->Eof() && R.size() < 2; Q->Next())
            R << Q->FieldByName(KeyField)->AsString();
    return R;
}

// Needs the alias p for projects in the surrounding query and binds one value, the user key, which
// must be appended to the parameters at the matching position.
const QString UserProjectsCondition =
    QStringLiteral("p.project_nr in (select project_nr from userprojects where user_nr = ? and storniert is null)");

} // namespace

// ---------------------------------------------------------------- search picker

namespace dzKLPicker {

TKLCustomSearchPicker::TKLCustomSearchPicker(QWidget* Parent) : kl::TKLCustomSearchPicker(Parent)
{
    // Created here so that derived constructors can already call SetButtonImage and SetButtonHint.
    FButton = AddButton(this, 3, QStringLiteral("Suchen") + QStringLiteral(" (F3)"));
    connect(FButton, &QAction::triggered, this, [this] { ButtonClick(); });
    // Real text coming in while the placeholder colour is active switches back to the normal
    // colour. The placeholder itself reads as empty in Searchtext and so leaves the colour alone.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!Searchtext().isEmpty())
            SetGrey(false);
    });
}

void TKLCustomSearchPicker::SetButtonImage(int ImageIndex)
{
    FButton->setIcon(DZKLPickerIcons()->ilIcons->Icon(ImageIndex));
}

void TKLCustomSearchPicker::SetButtonHint(const QString& Hint) { FButton->setToolTip(Hint); }

void TKLCustomSearchPicker::SetGrey(bool Grey) { SetTextColour(this, Grey); }

// The placeholder is recognised by comparing text, not by a flag. Typing exactly the placeholder's
// wording therefore counts as an empty field.
bool TKLCustomSearchPicker::ShowsEmptyText() const { return !FEmptyText.isEmpty() && text() == FEmptyText; }

QString TKLCustomSearchPicker::Searchtext() const { return ShowsEmptyText() ? QString() : text(); }

void TKLCustomSearchPicker::SetSearchtext(const QString& Value) { SetTextSilently(this, Value); }

// Replaces whatever the field shows, so a search text has to be set after this call, not before
// it.
void TKLCustomSearchPicker::SetEmptyText(const QString& Value)
{
    FEmptyText = Value;
    SetTextSilently(this, Value);
    SetGrey(!Value.isEmpty());
}

void TKLCustomSearchPicker::ClearText()
{
    if (!FEmptyText.isEmpty()) {
        SetTextSilently(this, FEmptyText);
        SetGrey(true);
    } else {
        SetTextSilently(this, QString());
        SetGrey(false);
    }
}

// With a placeholder set, any text already in the field is replaced by it; without one the text
// stays and only the colour is reset.
void TKLCustomSearchPicker::Loaded()
{
    if (!FEmptyText.isEmpty()) {
        SetTextSilently(this, FEmptyText);
        SetGrey(true);
    } else {
        SetGrey(false);
    }
}

void TKLCustomSearchPicker::ButtonClick()
{
    DoButtonClick();
}

// Key pickers override this to open their dialog first and then come back here for OnButtonClick.
void TKLCustomSearchPicker::DoButtonClick()
{
    if (OnButtonClick)
        OnButtonClick(this);
}

// The placeholder disappears so that typing starts in an empty field, while real text is selected
// so that the first key replaces it.
void TKLCustomSearchPicker::focusInEvent(QFocusEvent* Event)
{
    kl::TKLCustomSearchPicker::focusInEvent(Event);
    if (!FEmptyText.isEmpty() && (text().isEmpty() || text() == FEmptyText)) {
        SetTextSilently(this, QString());
        SetGrey(false);
    } else {
        selectAll();
    }
}

void TKLCustomSearchPicker::focusOutEvent(QFocusEvent* Event)
{
    kl::TKLCustomSearchPicker::focusOutEvent(Event);
    if (!FEmptyText.isEmpty() && text().isEmpty()) {
        SetTextSilently(this, FEmptyText);
        SetGrey(true);
    } else {
        SetGrey(false);
    }
}

void TKLCustomSearchPicker::keyPressEvent(QKeyEvent* Event)
{
    // Catches the Backspace that would remove the last character. With "A" in the field the
    // placeholder returns at once and is selected, so the next key overwrites it; with "AB" the
    // base class just deletes one character.
    if (!FEmptyText.isEmpty() && Event->key() == Qt::Key_Backspace && Searchtext().size() < 2) {
        SetTextSilently(this, FEmptyText);
        SetGrey(true);
        selectAll();
        Event->accept();
        return;
    }
    kl::TKLCustomSearchPicker::keyPressEvent(Event);
}

} // namespace dzKLPicker

// ---------------------------------------------------------------- search edit

TKLSearchEdit::TKLSearchEdit(QWidget* Parent) : dzKLPicker::TKLCustomSearchPicker(Parent) {}

// Widens the field until the whole placeholder fits beside the buttons. With 16 pixel icons, one
// button adds 24 pixels, and 4 more are added as reserve. The height stays that of the base class.
QSize TKLSearchEdit::minimumSizeHint() const
{
    const QSize Base = dzKLPicker::TKLCustomSearchPicker::minimumSizeHint();
    if (FEmptyText.isEmpty())
        return Base;
    QStyleOptionFrame O;
    initStyleOption(&O);
    // Each action button takes a small icon and its margins.
    const int Buttons = int(actions().size()) * (style()->pixelMetric(QStyle::PM_SmallIconSize, &O, this) + 8);
    const QMargins M = textMargins();
    const int Text = fontMetrics().horizontalAdvance(FEmptyText) + M.left() + M.right() + Buttons + 4;
    const QSize S = style()->sizeFromContents(QStyle::CT_LineEdit, &O, QSize(Text, Base.height()), this);
    return QSize(std::max(Base.width(), S.width()), Base.height());
}

// F3 works with any modifier, Enter only without Shift, Ctrl or Alt. Accepting the event keeps
// Enter from reaching the window's default button.
void TKLSearchEdit::keyPressEvent(QKeyEvent* Event)
{
    if ((IsEnter(Event) && PlainKey(Event)) || Event->key() == Qt::Key_F3) {
        ButtonClick();
        Event->accept();
        return;
    }
    dzKLPicker::TKLCustomSearchPicker::keyPressEvent(Event);
}

// ---------------------------------------------------------------- key pickers

TKLCustomPicker::TKLCustomPicker(QWidget* Parent) : dzKLPicker::TKLCustomSearchPicker(Parent) {}

void TKLCustomPicker::SetTitleUseAsFilter(bool Value) { FTitleUseAsFilter = Value; }

// The title and text for the dialog are replaced only in filter mode, but the button hint is
// renewed whenever a title exists. Derived SetTitleUseAsFilter methods must therefore set the flag
// before calling this.
void TKLCustomPicker::SetFilterTitle(const QString& FilterTitle, const QString& FilterText)
{
    if (FTitleUseAsFilter) {
        FTitle = FilterTitle;
        FTitletext = QStringList{FilterText};
    }
    if (!FTitle.isEmpty())
        SetButtonHint(FTitle + QStringLiteral(" (F3)"));
}

// Common end of the key setters; Stored is the key field of the derived picker. The text is
// refreshed even when the key stays the same, so setting a key again shows a renamed record, but
// OnSelectionChanged is called only for a different key.
void TKLCustomPicker::WriteKey(QString& Stored, const QString& Value, const QString& NoneHint)
{
    if (!Value.isEmpty()) {
        // The new key is passed explicitly because Stored still holds the old one, and
        // GetDisplayText falls back to the stored key only when it is given an empty one.
        const QString Text = GetDisplayText(Value);
        SetSearchtext(Text);
        setToolTip(Text);
        SetGrey(false);
    } else {
        ClearText();
        setToolTip(NoneHint);
    }
    selectAll();
    if (Value != Stored) {
        // The field must hold the new key before the event is raised, as handlers may read it from
        // the picker.
        Stored = Value;
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    }
}

void TKLCustomPicker::DoButtonClick()
{
    if (OnBeforeSelectionDialog)
        OnBeforeSelectionDialog(this);
    // The button opens the dialog without a search text, whatever is typed in the field.
    // OnAfterSelectionDialog follows only a confirmed dialog, while OnButtonClick follows in
    // either case.
    if (OpenDialog(QString()) && OnAfterSelectionDialog)
        OnAfterSelectionDialog(this);
    dzKLPicker::TKLCustomSearchPicker::DoButtonClick();
}

// One hit is taken directly, without a dialog and without OnAfterSelectionDialog. No hit or
// several hits open the dialog, which is given the typed text after Enter but an empty text after
// F3.
void TKLCustomPicker::RunQuickSearch(bool ByEnter)
{
    const QStringList Found = QuickSearch(CleanSearchText(Searchtext()));
    if (Found.size() == 1) {
        SetKey(Found.first());
        return;
    }
    if (OpenDialog(ByEnter ? DialogSearchText() : QString()) && OnAfterSelectionDialog)
        OnAfterSelectionDialog(this);
}

void TKLCustomPicker::keyPressEvent(QKeyEvent* Event)
{
    const bool Enter = IsEnter(Event) && PlainKey(Event);
    if (Event->key() == Qt::Key_F3 || (Enter && !Searchtext().trimmed().isEmpty())) {
        Event->accept();
        // Qt does not support exceptions leaving an event handler, so a failing query is reported
        // here instead of passing through the event loop.
        try {
            RunQuickSearch(Enter);
        } catch (const Exception& E) {
            ShowErrorOwner(this, E.Message(), QString());
        }
        return;
    }
    // Only Enter in an empty or blank field gets here. It clears the key and reports this like a
    // confirmed dialog, so that a filter can be removed by keyboard.
    if (Enter) {
        Event->accept();
        SetKey(QString());
        if (OnAfterSelectionDialog)
            OnAfterSelectionDialog(this);
        return;
    }
    dzKLPicker::TKLCustomSearchPicker::keyPressEvent(Event);
}

void TKLCustomPicker::focusOutEvent(QFocusEvent* Event)
{
    // A dialog or menu of this picker takes the focus only for a while.
    if (FInDialog || Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason) {
        // Calls the class above the placeholder logic on purpose: the typed text must survive
        // until the dialog or menu is closed, and no second search may start meanwhile.
        kl::TKLCustomSearchPicker::focusOutEvent(Event);
        return;
    }
    try {
        // Emptying the field means choosing nothing. Otherwise a search runs only with CheckOnExit
        // and only after the user changed the text, since isModified is reset when text is set
        // from code.
        if (Searchtext().isEmpty())
            SetKey(QString());
        else if (CheckOnExit && isModified())
            RunQuickSearch(true);
        // Typing that led to no selection is dropped and the text of the stored key comes back, so
        // the field does not show one thing and hold another.
        SetSearchtext(Key().isEmpty() ? QString() : GetDisplayText());
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QString());
    }
    // Has to come last, because it puts the placeholder in when the steps above left the field
    // empty.
    dzKLPicker::TKLCustomSearchPicker::focusOutEvent(Event);
}

// Marks the time a dialog is open, so that focusOutEvent does not treat the lost focus as the end
// of input. The local struct clears the mark even when the dialog throws.
bool TKLCustomPicker::RunDialog(const std::function<bool()>& Dialog)
{
    FInDialog = true;
    struct Reset {
        bool& F;
        ~Reset() { F = false; }
    } R{FInDialog};
    return Dialog();
}

// ---------------------------------------------------------------- user

TKLPickUser::TKLPickUser(QWidget* Parent) : TKLCustomPicker(Parent)
{
    SetButtonImage(0);
    SetButtonHint(QStringLiteral("Mitarbeiter auswählen") + QStringLiteral(" (F3)"));
}

// The base class has to store the flag first, since SetFilterTitle ignores the new title and text
// without it.
void TKLPickUser::SetTitleUseAsFilter(bool Value)
{
    TKLCustomPicker::SetTitleUseAsFilter(Value);
    SetFilterTitle(QStringLiteral("Filter auf Mitarbeiter"),
                   QStringLiteral("Bitte wählen Sie einen Mitarbeiter nach dem Sie filtern möchten."));
}

// An empty Key means the user already stored. An unknown user gives an empty text, which
// Setuser_nr relies on for its "SYSTEM" case.
QString TKLPickUser::GetDisplayText(const QString& Key)
{
    const QString Nr = Key.isEmpty() ? Fuser_nr : Key;
    const QString SQL = QStringLiteral("select ")
                        + SQLConcat({QStringLiteral("firstname"), QStringLiteral("' '"), QStringLiteral("lastname")})
                        + QStringLiteral(" as name from users where user_nr = ?");
    return DataOpenSQLFieldValue(SQL, QStringLiteral("name"), QString(), {Nr}).toString().trimmed();
}

// Does the work of WriteKey itself for a non-empty key, because the "SYSTEM" text replaces a
// missing name. WriteKey is reached only with an empty key, after the built-in administrator has
// been turned into no user.
void TKLPickUser::Setuser_nr(const QString& Value)
{
    QString V = Value;
    if (V.compare(QLatin1String(BuiltInAdminUserNr), Qt::CaseInsensitive) == 0)
        V.clear();
    if (!V.isEmpty()) {
        QString Text = GetDisplayText(V);
        // A users row for this key takes precedence; the fixed text is used only when no name was
        // found.
        if (Text.isEmpty() && V.compare(QLatin1String(PseudoNoneNr), Qt::CaseInsensitive) == 0)
            Text = QStringLiteral("SYSTEM");
        SetSearchtext(Text);
        setToolTip(Text);
        SetGrey(false);
        selectAll();
        if (V != Fuser_nr) {
            Fuser_nr = V;
            if (OnSelectionChanged)
                OnSelectionChanged(this);
        }
        return;
    }
    WriteKey(Fuser_nr, V, QStringLiteral("< kein Mitarbeiter gewählt >"));
}

// Finds users by part of the first or last name or by exact personnel number. Conditions and
// values are appended in step, because the placeholders are bound by position.
QStringList TKLPickUser::QuickSearch(const QString& Text)
{
    QString SQL = QStringLiteral("select u.user_nr from users u where u.storniert is null and "
                                 "(u.firstname like ? escape '!' or u.lastname like ? escape '!' or u.persnr = ?)");
    QVariantList P{LikeContains(Text), LikeContains(Text), NumberOf(Text)};
    // FilterSQL is inserted as plain SQL and may refer to the alias u. The brackets keep an "or"
    // inside it from undoing the conditions before it, and it must not contain placeholders, as no
    // values are added for them.
    if (!FilterSQL.isEmpty())
        SQL += QStringLiteral(" and (") + FilterSQL + QStringLiteral(")");
    if (!FilterWorkgroup_Nr.isEmpty()) {
        SQL += QStringLiteral(" and u.user_nr in (select user_nr from workgroupusers where storniert is null and "
                              "workgroup_nr = ?)");
        P << FilterWorkgroup_Nr;
    }
    return Keys(SQL, P, QStringLiteral("user_nr"));
}

bool TKLPickUser::OpenDialog(const QString& SearchText)
{
    // The dialog works on a copy, so cancelling leaves the key, the text and the events untouched.
    QString Nr = Fuser_nr;
    if (!RunDialog([&] {
            return ShowUserPicker(window(), Nr, FilterSQL, false, FilterWorkgroup_Nr, FTitletext, FTitle, project_nr,
                                  SearchText);
        }))
        return false;
    Setuser_nr(Nr);
    return true;
}

// ---------------------------------------------------------------- client

TKLPickClient::TKLPickClient(QWidget* Parent) : TKLCustomPicker(Parent)
{
    SetButtonImage(1);
    SetButtonHint(QStringLiteral("Kunden auswählen") + QStringLiteral(" (F3)"));
}

void TKLPickClient::SetTitleUseAsFilter(bool Value)
{
    TKLCustomPicker::SetTitleUseAsFilter(Value);
    SetFilterTitle(QStringLiteral("Filter auf Kunde"),
                   QStringLiteral("Bitte wählen Sie einen Kunden nach dem Sie filtern möchten."));
}

// The display text shows the client number in brackets, so a typed "[42]" has to become "42"
// before it can be compared as a number.
QString TKLPickClient::CleanSearchText(const QString& Text) const
{
    QString T = Text;
    return T.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

// Builds for example "[42] Name", or just the name when the client number is zero or negative. An
// empty Key means the client already stored.
QString TKLPickClient::GetDisplayText(const QString& Key)
{
    const QString Nr = Key.isEmpty() ? Fclient_nr : Key;
    QString SQL = QStringLiteral("select clientname, clientid from clients where client_nr = ?");
    // In filter mode an inactive client gives no row and so an empty text, although its key can
    // still be set.
    if (FTitleUseAsFilter)
        SQL += QStringLiteral(" and active <> 0");
    std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, {Nr});
    if (!Q || Q->Eof())
        return QString();
    const QString Name = Q->FieldByName(QStringLiteral("clientname"))->AsString();
    const int Id = Q->FieldByName(QStringLiteral("clientid"))->AsInteger();
    return Id > 0 ? QStringLiteral("[%1] ").arg(Id) + Name : Name;
}

void TKLPickClient::Setclient_nr(const QString& Value)
{
    WriteKey(Fclient_nr, Value, QStringLiteral("< kein Kunde gewählt >"));
}

// "4711" finds the client with that number, a client with exactly that reference, and names
// containing it. Cancelled and inactive clients are left out. FilterSQL may use the alias c.
QStringList TKLPickClient::QuickSearch(const QString& Text)
{
    QString SQL = QStringLiteral("select c.client_nr from clients c where c.storniert is null and c.active <> 0 and "
                                 "(c.clientname like ? escape '!' or c.clientid = ? or c.clientreference = ?)");
    const QVariantList P{LikeContains(Text), NumberOf(Text), Text};
    if (!FilterSQL.isEmpty())
        SQL += QStringLiteral(" and (") + FilterSQL + QStringLiteral(")");
    return Keys(SQL, P, QStringLiteral("client_nr"));
}

QString TKLPickClient::DialogSearchText() { return CleanSearchText(Searchtext()); }

// Edits a copy of the key and hands it to the setter only after confirmation, which then updates
// text and events.
bool TKLPickClient::OpenDialog(const QString& SearchText)
{
    QString Nr = Fclient_nr;
    if (!RunDialog([&] {
            return ShowClientPicker(window(), Nr, FilterSQL, DisplayOptions, FTitletext, FTitle, SearchText);
        }))
        return false;
    Setclient_nr(Nr);
    return true;
}

// ---------------------------------------------------------------- project

TKLPickProject::TKLPickProject(QWidget* Parent) : TKLCustomPicker(Parent)
{
    SetButtonImage(2);
    SetButtonHint(QStringLiteral("Projekt auswählen") + QStringLiteral(" (F3)"));
}

void TKLPickProject::SetTitleUseAsFilter(bool Value)
{
    TKLCustomPicker::SetTitleUseAsFilter(Value);
    SetFilterTitle(QStringLiteral("Filter auf Projekt"),
                   QStringLiteral("Bitte wählen Sie ein Projekt nach dem Sie filtern möchten."));
}

void TKLPickProject::SetDisplayOptions(TKLPickerProjectDisplayOptions Value)
{
    FDisplayOptions = Value;
    update();
}

QString TKLPickProject::CleanSearchText(const QString& Text) const
{
    QString T = Text;
    return T.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

// Besides building the text it refills the client, parent and number fields from the row, so these
// describe the project looked up last. A text with all options on looks like "Client » Parent »
// [12] Project". The joins need an existing parent and client row, otherwise the result is empty.
QString TKLPickProject::GetDisplayText(const QString& Key)
{
    const QString Nr = Key.isEmpty() ? Fproject_nr : Key;
    QString SQL = QStringLiteral(
        "select p.projectname, pp.projectname as parent_projectname, c.clientname, p.projectnumber, p.client_nr, "
        "p.parent_project_nr, p.project_nr from projects p, projects pp, clients c where p.project_nr = ? and "
        "p.parent_project_nr = pp.project_nr and p.client_nr = c.client_nr");
    QVariantList P{Nr};
    // With a user set, a project this user is not assigned to is treated as if it did not exist.
    if (!Fuser_nr.isEmpty()) {
        SQL += QStringLiteral(" and ") + UserProjectsCondition;
        P << Fuser_nr;
    }
    QString Text;
    std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, P);
    if (Q && !Q->Eof()) {
        auto F = [&Q](const char* Name) { return Q->FieldByName(QLatin1String(Name))->AsString(); };
        Fclientname = F("clientname");
        Fprojectname = F("projectname");
        Fparent_projectname = F("parent_projectname");
        Fprojectnumber = F("projectnumber");
        Fparent_project_nr = F("parent_project_nr");
        const QString Client = F("client_nr");
        // The database key for "none" becomes an empty string, because QuickSearch and
        // Setclient_nr take an empty key as no client.
        Fclient_nr = Client.compare(QLatin1String(PseudoNoneNr), Qt::CaseInsensitive) == 0 ? QString() : Client;
        if (!Fclientname.isEmpty() && HasDisplayOption(dopShowClientname))
            Text += Fclientname + QStringLiteral(" » ");
        // A top-level project is its own parent, so its name would otherwise appear twice.
        if (Fparent_project_nr != F("project_nr") && HasDisplayOption(dopShowParentProjectname))
            Text += Fparent_projectname + QStringLiteral(" » ");
        if (!Fprojectnumber.isEmpty() && HasDisplayOption(dopShowProjectnumber))
            Text += QStringLiteral("[") + Fprojectnumber + QStringLiteral("] ");
        Text += Fprojectname;
    }
    // Drops a key that has no text to show, for instance when Setuser_nr switched to a user who is
    // not assigned to the project. This writes the field directly and raises no event.
    if (Text.isEmpty())
        Fproject_nr.clear();
    return Text;
}

// Uses the fields left by the last GetDisplayText and runs no query. Unlike there, the parent is
// compared by name and the number follows the project name.
QString TKLPickProject::projectnameonly() const
{
    QString Text;
    if (Fparent_projectname != Fprojectname && HasDisplayOption(dopShowParentProjectname))
        Text += Fparent_projectname + QStringLiteral(" » ");
    Text += Fprojectname;
    if (!Fprojectnumber.isEmpty() && HasDisplayOption(dopShowProjectnumber))
        Text += QStringLiteral("[") + Fprojectnumber + QStringLiteral("] ");
    return Text;
}

void TKLPickProject::Setproject_nr(const QString& Value)
{
    WriteKey(Fproject_nr, Value, QStringLiteral("< kein Projekt gewählt >"));
}

// A different client makes the chosen project invalid, so it is cleared. As GetDisplayText fills
// in the client of the shown project, setting that same client again keeps the project.
void TKLPickProject::Setclient_nr(const QString& Value)
{
    if (Value == Fclient_nr)
        return;
    Fclient_nr = Value;
    Setproject_nr(QString());
}

// The user is part of the display query, so the text is read again and turns empty when the
// project is not open to the new user.
void TKLPickProject::Setuser_nr(const QString& Value)
{
    if (Value == Fuser_nr)
        return;
    Fuser_nr = Value;
    SetSearchtext(Fproject_nr.isEmpty() ? QString() : GetDisplayText());
}

// Offers only projects that are not cancelled, not archived and in state 0. Each optional
// condition adds its value right after its SQL, which keeps the positional binding correct.
QStringList TKLPickProject::QuickSearch(const QString& Text)
{
    QString SQL = QStringLiteral("select p.project_nr from projects p where p.storniert is null and p.archived is null "
                                 "and p.state = 0 and (p.projectname like ? escape '!' or p.projectnumber = ?)");
    QVariantList P{LikeContains(Text), QString::number(NumberOf(Text))};
    if (!FilterSQL.isEmpty())
        SQL += QStringLiteral(" and (") + FilterSQL + QStringLiteral(")");
    if (!Fuser_nr.isEmpty()) {
        SQL += QStringLiteral(" and ") + UserProjectsCondition;
        P << Fuser_nr;
    }
    // The client alone does not narrow the search, since GetDisplayText sets it as a by-product of
    // showing a project; the display option has to ask for it.
    if (!Fclient_nr.isEmpty() && HasDisplayOption(dopFilterByClient)) {
        SQL += QStringLiteral(" and p.client_nr = ?");
        P << Fclient_nr;
    }
    return Keys(SQL, P, QStringLiteral("project_nr"));
}

// Text that is merely the display of the chosen project is not a search. Passing it on would
// narrow the dialog to that project, so an empty text is returned instead.
QString TKLPickProject::DialogSearchText()
{
    const QString Typed = Searchtext();
    return Typed != GetDisplayText() ? Typed : QString();
}

bool TKLPickProject::OpenDialog(const QString& SearchText)
{
    QString Nr = Fproject_nr, User = Fuser_nr, Client = Fclient_nr;
    if (!RunDialog([&] {
            return ShowProjectPicker(window(), Nr, User, FTitletext, FTitle, FilterSQL, FDisplayOptions, SearchText,
                                     Client);
        }))
        return false;
    // The client goes first and the project last, because a changed client clears the project. In
    // the reverse order the project just picked would be lost.
    Setclient_nr(Client);
    Setuser_nr(User);
    Setproject_nr(Nr);
    return true;
}

// ---------------------------------------------------------------- date

namespace {

// Day, month and year digits with the date separators between them, as far
// as they are typed: up to two digits, two and four, each part may be empty.
// Checked by hand: every key typed into a date field asks for it.
bool PickDateShape(const QString& Text)
{
    static constexpr qsizetype Widths[] = {2, 2, 4};
    const QChar Sep = FormatSettings.DateSeparator;
    qsizetype Part = 0, Digits = 0;
    for (const QChar C : Text) {
        if (C == Sep) {
            if (++Part == qsizetype(std::size(Widths)))
                return false;
            Digits = 0;
        } else if (C < u'0' || C > u'9' || ++Digits > Widths[Part]) {
            return false;
        }
    }
    return true;
}

// The shape test lets through "0", "00" and bare separators; this keeps them away from the
// completion, as they name no day.
bool HasNonZeroDigit(const QString& Text)
{
    return std::any_of(Text.begin(), Text.end(), [](QChar C) { return C >= u'1' && C <= u'9'; });
}

// The date that typed Text stands for, completed like the program's other
// date fields ("14" is the 14th of this month); invalid when there is none.
QDate PickDateTyped(const QString& Text)
{
    const QString T = Text.trimmed();
    TDateTime D = 0;
    if (!PickDateShape(T) || !HasNonZeroDigit(T)
        || !TryStrToDate(CompleteDateInput(T, false), D))
        return {};
    // Day 0 of a TDateTime is 30.12.1899 and the whole part counts days, so 45292 gives
    // 01.01.2024.
    return QDate(1899, 12, 30).addDays(qint64(D));
}

QDate PickDateToday()
{
    return QDate(1899, 12, 30).addDays(qint64(kl::Date()));
}

} // namespace

// The minimum date 01.01.0100 stands for the empty field: it is shown as the special value text
// and kept as 0 in FDate. That text is a blank because Qt ignores an empty one.
TKLPickDate::TKLPickDate(QWidget* Parent) : QDateEdit(Parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setToolTip(QStringLiteral("Datum wählen"));
    setSpecialValueText(QStringLiteral(" "));
    setMinimumDate(QDate(100, 1, 1));
    QDateEdit::setDate(minimumDate());
    // The text is typed freely and read when the input ends; the edit's
    // own parts (day, month, year) would swallow the dots and drop what
    // does not fit them.
    setKeyboardTracking(false);
    // Removes the edit's own reaction to caret moves, so that the caret can stand anywhere in
    // freely typed text.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, nullptr);
    // Typing, calendar, steps and SetDate all change the date through this signal, so FDate is
    // kept up to date in one place.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& D) {
        FDate = D == minimumDate() ? 0 : double(QDate(1899, 12, 30).daysTo(D));
    });
    // textEdited is not raised by setText, so the mark survives when the edit puts the previous
    // date back and goes with the user's next change.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { MarkRefused(false, QString()); });
    connect(lineEdit(), &QLineEdit::textChanged, this, &TKLPickDate::TextChanged);
}

// A refused input stays unreadable even though the field shows a valid date again, because that
// date is not what was typed. An empty field is readable and means no date.
bool TKLPickDate::HasUnreadableText() const
{
    if (FRefused)
        return true;
    QString T = lineEdit()->text();
    if (T.trimmed().isEmpty() || T == specialValueText())
        return false;
    int Pos = 0;
    return validate(T, Pos) != QValidator::Acceptable;
}

// Colours the field and names the refused text in the tooltip. TextChanged is emitted although the
// text may be the same, because the result of HasUnreadableText has changed; a repeated call with
// the same state does nothing.
void TKLPickDate::MarkRefused(bool On, const QString& Typed)
{
    if (FRefused == On)
        return;
    FRefused = On;
    QPalette P = lineEdit()->palette();
    P.setColor(QPalette::Base, On ? QColor(255, 200, 200) : palette().color(QPalette::Base));
    lineEdit()->setPalette(P);
    lineEdit()->setToolTip(On ? QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(Typed.trimmed()) : QString());
    emit TextChanged();
}

void TKLPickDate::RefuseTypedText()
{
    // The edit puts the previous date back; it is marked as not standing
    // for what was typed until the next key.
    MarkRefused(true, lineEdit()->text());
}

// The check has to run before the base class, which would replace the typed text with the previous
// date and leave nothing to judge.
void TKLPickDate::focusOutEvent(QFocusEvent* Event)
{
    if (!FRefused && HasUnreadableText())
        RefuseTypedText();
    QDateEdit::focusOutEvent(Event);
}

// The calendar is made when it is first needed: a window with several date
// fields would build a calendar for each of them otherwise.
QCalendarWidget* TKLPickDate::Calendar() const
{
    if (!FCalendar) {
        // calendarWidget returns a widget only while the calendar pop-up is switched on, which the
        // constructor does.
        FCalendar = calendarWidget();
        FCalendar->setFirstDayOfWeek(Qt::Monday);
        FCalendar->setGridVisible(false);
        FCalendar->installEventFilter(const_cast<TKLPickDate*>(this));
    }
    return FCalendar;
}

void TKLPickDate::mousePressEvent(QMouseEvent* Event)
{
    // The click may open the pop-up, so the calendar needs its settings and event filter before
    // the base class handles it.
    Calendar();
    QDateEdit::mousePressEvent(Event);
}

// Decides for each key whether the text may stand. "14" is acceptable, "0" is intermediate because
// "01" can still follow, and "123" is invalid, so its last digit is refused.
QValidator::State TKLPickDate::validate(QString& Input, int& Pos) const
{
    Q_UNUSED(Pos);
    const QString T = Input.trimmed();
    if (T.isEmpty())
        return QValidator::Acceptable;
    const QDate D = PickDateTyped(T);
    // The minimum date itself is excluded, as it would be taken for an empty field.
    if (D.isValid() && D > minimumDate() && D <= maximumDate())
        return QValidator::Acceptable;
    return PickDateShape(T) ? QValidator::Intermediate : QValidator::Invalid;
}

// Replaces Qt's parsing by display format. Text without a readable date gives the minimum date,
// which means empty.
QDateTime TKLPickDate::dateTimeFromText(const QString& Text) const
{
    const QDate D = PickDateTyped(Text);
    return QDateTime(D.isValid() ? D : minimumDate(), QTime(0, 0));
}

void TKLPickDate::keyPressEvent(QKeyEvent* Event)
{
    // These keys open the pop-up in the base class, so the calendar is prepared first, as for a
    // mouse click.
    if (Event->key() == Qt::Key_F4 || ((Event->modifiers() & Qt::AltModifier) && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down)))
        Calendar();
    if (IsEnter(Event) && HasUnreadableText()) {
        // Neither the previous date nor the window's default button takes it.
        if (!FRefused)
            RefuseTypedText();
        Event->accept();
        return;
    }
    // Printable characters go straight into the line edit, because the base class would apply its
    // day, month and year sections to them. Ctrl, Alt and Meta combinations still reach it, so
    // shortcuts keep working.
    const QString Typed = Event->text();
    const bool Plain = !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (Plain && !Typed.isEmpty() && Typed[0].isPrint() && !isReadOnly()) {
        QLineEdit* Edit = lineEdit();
        if (Edit->text() == specialValueText())
            Edit->clear();
        Edit->insert(Typed);  // refused by validate when it cannot become a date
        Event->accept();
        return;
    }
    QDateEdit::keyPressEvent(Event);
}

// Qt would disable stepping down at the minimum date, which here is the empty field. Both
// directions stay enabled and stepBy checks the range itself.
QAbstractSpinBox::StepEnabled TKLPickDate::stepEnabled() const
{
    return isReadOnly() ? StepNone : StepEnabled(StepUpEnabled | StepDownEnabled);
}

void TKLPickDate::stepBy(int Steps)
{
    // The part under the caret (day, month or year); the empty field steps to today.
    const int Pos = lineEdit()->cursorPosition();
    QDate To = PickDateToday();
    // In 31.01.2024 with the caret at position 4, one step up adds a month and gives 29.02.2024,
    // as Qt shortens the day to fit the month. An empty field goes to today whatever the number of
    // steps.
    if (FDate != 0)
        To = Pos <= 2 ? date().addDays(Steps) : Pos <= 5 ? date().addMonths(Steps) : date().addYears(Steps);
    if (To > minimumDate() && To <= maximumDate())
        setDate(To);
    // Setting the date rewrites the text and can move the caret; without this, repeated steps
    // could change another part.
    lineEdit()->setCursorPosition(Pos);
}

bool TKLPickDate::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FCalendar && Event->type() == QEvent::Show && FDate == 0) {
        // Today is marked, so that Enter takes it; the field learns of it
        // only then: the pop-up would give a selection to the field at once,
        // and Escape would leave today in it.
        const QSignalBlocker Silent(FCalendar);
        FCalendar->setSelectedDate(PickDateToday());
    }
    return QDateEdit::eventFilter(Watched, Event);
}

TDateTime TKLPickDate::Date() const { return FDate; }

// Creates the calendar if there is none yet, since the title is kept only there.
QString TKLPickDate::DialogTitle() const { return Calendar()->windowTitle(); }

void TKLPickDate::SetDialogTitle(const QString& Title)
{
    Calendar()->setWindowTitle(Title);
    Calendar()->setToolTip(Title);
}

// Throws before anything is changed when the date lies outside MinDate and MaxDate, so the old
// date remains. The value 0 empties the field and is always accepted, and a limit of 0 means no
// limit. DateAutoBetween turns the check off.
void TKLPickDate::SetDate(TDateTime Value)
{
    if (!DateAutoBetween && Value != 0) {
        // Only whole days are compared: with both at day 45292, a value of 45292.5 is not above
        // the maximum.
        const bool BelowMin = MinDate != 0 && int(Value) < int(MinDate);
        const bool AboveMax = MaxDate != 0 && int(Value) > int(MaxDate);
        const QString V = DateToStr(Value);
        if (BelowMin && AboveMax)
            throw EConvertError(QStringLiteral("Datum %1 liegt außerhalb des Bereichs %2 bis %3.")
                                    .arg(V, DateToStr(MinDate), DateToStr(MaxDate)));
        if (AboveMax)
            throw EConvertError(QStringLiteral("Datum %1 liegt nach dem spätesten Datum %2.").arg(V, DateToStr(MaxDate)));
        if (BelowMin)
            throw EConvertError(QStringLiteral("Datum %1 liegt vor dem frühesten Datum %2.").arg(V, DateToStr(MinDate)));
    }
    QDateEdit::setDate(Value == 0 ? minimumDate() : QDate(1899, 12, 30).addDays(qint64(Value)));
    // A date set by the program replaces the refused input, so the mark and its tooltip must go.
    MarkRefused(false, QString());
}

// Takes over the typed text when Enter is released, as dates are not reported while typing.
// Unreadable text is left out, because reading it would put another date in its place.
void TKLPickDate::keyReleaseEvent(QKeyEvent* Event)
{
    if (IsEnter(Event) && !HasUnreadableText())
        interpretText();
    QDateEdit::keyReleaseEvent(Event);
}

// ---------------------------------------------------------------- quick entries

TKLQuickEntryBase::TKLQuickEntryBase(QWidget* Parent) : kl::TKLCustomSearchPicker(Parent)
{
    FButton = AddButton(this, 6, QString());
    connect(FButton, &QAction::triggered, this, [this] { ButtonClick(); });
    ShowIdleText();
}

// Also runs in the constructor, so a new field shows the prompt before it has ever had the focus.
void TKLQuickEntryBase::ShowIdleText()
{
    SetTextSilently(this, QLatin1String(IdleText));
    SetTextColour(this, true);
}

bool TKLQuickEntryBase::NothingTyped() const
{
    return text().trimmed().isEmpty() || text() == QLatin1String(IdleText);
}

// Each visit starts with an empty field. Together with focusOutEvent this means that text not yet
// saved is discarded when the focus leaves.
void TKLQuickEntryBase::focusInEvent(QFocusEvent* Event)
{
    kl::TKLCustomSearchPicker::focusInEvent(Event);
    SetTextSilently(this, QString());
    SetTextColour(this, false);
}

void TKLQuickEntryBase::focusOutEvent(QFocusEvent* Event)
{
    kl::TKLCustomSearchPicker::focusOutEvent(Event);
    ShowIdleText();
}

// The hint depends on project, user and date, which can change at any time, so it is rebuilt
// whenever the mouse enters the field.
void TKLQuickEntryBase::enterEvent(QEnterEvent* Event)
{
    kl::TKLCustomSearchPicker::enterEvent(Event);
    UpdateHint();
}

TKLQuickTaskEntry::TKLQuickTaskEntry(QWidget* Parent) : TKLQuickEntryBase(Parent)
{
    FButton->setToolTip(QStringLiteral("Aufgabe eintragen"));
}

void TKLQuickTaskEntry::focusInEvent(QFocusEvent* Event)
{
    LimitEditToColumn(this, QStringLiteral("todo"), QStringLiteral("text"));
    TKLQuickEntryBase::focusInEvent(Event);
}

// OnBeforeAdd is called here just to learn the current project and user. Its handler must
// therefore expect calls that no new entry follows.
void TKLQuickTaskEntry::UpdateHint()
{
    if (OnBeforeAdd)
        OnBeforeAdd(this);
    QString Text;
    GetNewTodoInfoText(Project_Nr, User_Nr, todocategory_nr, Text, Priority);
    setToolTip(Text);
    FButton->setToolTip(Text);
}

void TKLQuickTaskEntry::keyPressEvent(QKeyEvent* Event)
{
    if (IsEnter(Event)) {
        // Ctrl+Enter starts the new task as well.
        AutoStart = (Event->modifiers() & Qt::ControlModifier) != 0;
        Event->accept();
        ButtonClick();
        return;
    }
    // Any other key withdraws the wish to start the task, so a later click on the button adds it
    // without starting it.
    AutoStart = false;
    TKLQuickEntryBase::keyPressEvent(Event);
}

void TKLQuickTaskEntry::ButtonClick()
{
    if (NothingTyped() || !HasRight(QLatin1String(RightQuickTask))) {
        AutoStart = false;
        return;
    }
    // The local struct ends the wait state on every way out, including the early returns and
    // exceptions.
    BeginWait();
    struct Wait {
        ~Wait() { EndWait(); }
    } W;
    // The handler may still set project, user, category or priority, so it has to run before these
    // are read below.
    if (OnBeforeAdd)
        OnBeforeAdd(this);
    TADOConnection* C = MainConnection;
    if (!C)
        return;
    const QString Nr = NewGUIDString();
    const QString Me = CurrentUserNr;
    // Without a chosen user the task goes to the current user, who is entered as its creator in
    // either case.
    const QString Assignee = User_Nr.isEmpty() ? Me : User_Nr;
    // The category is chosen in three steps: the one set on the field, else the configured
    // default, else "none" when the chosen key is not found among the categories that are not
    // cancelled.
    QString Category = todocategory_nr.isEmpty() && Configuration ? Configuration->TodoDefaultCategory_Nr : todocategory_nr;
    if (!DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from todocategory where storniert is null and "
                                              "todocategory_nr = ?"),
                               {Category}))
        Category = QLatin1String(PseudoNoneNr);
    const TDateTime Today = DateOf(Now());
    bool Began = false;
    try {
        // The number is taken while this transaction holds the system row,
        // so a second user adding a task at the same time waits for it.
        C->BeginTrans();
        Began = true;
        // Writes the value back unchanged; its only purpose is the lock on the row, which lasts
        // until the transaction ends. It must come before the maximum is read, or two users could
        // get the same number.
        C->Execute(QStringLiteral("update system set database_nr = database_nr"), QVariantList{});
        // An empty table has no maximum and yields null, so the first task gets number 1. With 41
        // as the highest number the next is 42.
        int Number = 1;
        {
            const auto Q = OpenSQL(QStringLiteral("select (max(todonumber)+1) as todonumber from todo"), false, C);
            if (Q && !Q->Eof() && !Q->FieldByName(QStringLiteral("todonumber"))->IsNull())
                Number = Q->FieldByName(QStringLiteral("todonumber"))->AsInteger();
        }
        // The eight values are bound in the order of the question marks, while the dates are
        // written into the SQL as text for this connection. A task for oneself counts as read
        // today; one for somebody else gets a null read date.
        C->Execute(QStringLiteral("insert into todo (todo_nr, itemdate, lastchange, user_nr, creator_nr, date_created, "
                                  "todonumber, text, color, priority, project_nr, todocategory_nr, taskstate, readdate) values "
                                  "(?, ")
                       + SQLDateTimeFor(C, Today) + QStringLiteral(", ") + SQLDateTimeFor(C, NowUTC())
                       + QStringLiteral(", ?, ?, ") + SQLDateTimeFor(C, Today)
                       // A new task is "Nicht begonnen" (0), as the task dialog makes it.
                       + QStringLiteral(", ?, ?, null, ?, ?, ?, 0, ")
                       + (Assignee == Me ? SQLDateTimeFor(C, Today) : QStringLiteral("null")) + QStringLiteral(")"),
                   QVariantList{Nr, Assignee, Me, Number, text(), int(Priority),
                                Project_Nr.isEmpty() ? QString::fromLatin1(PseudoNoneNr) : Project_Nr, Category});
        // Cleared before the commit, so that a failing commit is reported without a rollback being
        // tried after it.
        Began = false;
        C->CommitTrans();
    } catch (const Exception& E) {
        if (Began) {
            // A failure of the rollback is swallowed, so that the message shown is the error that
            // caused it.
            try {
                C->RollbackTrans();
            } catch (const Exception&) {
            }
        }
        ShowErrorOwner(this, E.Message(), QStringLiteral("Aufgabe eintragen"));
        AutoStart = false;
        return;
    }
    QString MessagingNr;
    // Sent only after the commit, so that the task is already visible to the assignee when the
    // message arrives.
    PostMessagingCommand(7, Assignee, Nr, QString(), 0, MessagingNr);
    selectAll();
    // A task without a project is never started automatically, even after Ctrl+Enter. This must be
    // settled before OnAfterAdd receives the flag.
    if (Project_Nr.isEmpty())
        AutoStart = false;
    if (OnAfterAdd)
        OnAfterAdd(this, Nr, AutoStart);
    AutoStart = false;
}

TKLQuickHistoryEntry::TKLQuickHistoryEntry(QWidget* Parent) : TKLQuickEntryBase(Parent)
{
    FButton->setToolTip(QStringLiteral("Historieneintrag erfassen"));
}

// Shows where an entry would go. Another user's name appears only with the right to write for
// others, the same condition by which ButtonClick chooses the owner.
QString TKLQuickHistoryEntry::HintText() const
{
    QString Text = QStringLiteral("Historieneintrag hinzufügen:");
    const QString Line = QStringLiteral("\n  ");
    if (!Project_Nr.isEmpty() && Project_Nr.compare(QLatin1String(PseudoNoneNr), Qt::CaseInsensitive) != 0) {
        Text += Line + QStringLiteral("Projekt:") + QStringLiteral(" ") + GetProjectCaption(Project_Nr, true, true);
        if (!User_Nr.isEmpty() && User_Nr != CurrentUserNr && HasRight(QLatin1String(RightOtherUsersHistory)))
            Text += Line + QStringLiteral("Name:") + QStringLiteral(" ") + GetUserCaption(User_Nr, false);
        if (Itemdate > 0)
            Text += Line + QStringLiteral("Datum:") + QStringLiteral(" ") + DateToStr(Itemdate);
    } else {
        Text += Line + QStringLiteral("Bitte wählen Sie erst ein Projekt");
    }
    return Text;
}

void TKLQuickHistoryEntry::UpdateHint()
{
    if (OnBeforeAdd)
        OnBeforeAdd(this);
    const QString Text = HintText();
    setToolTip(Text);
    FButton->setToolTip(Text);
}

void TKLQuickHistoryEntry::keyPressEvent(QKeyEvent* Event)
{
    if (IsEnter(Event)) {
        Event->accept();
        ButtonClick();
        return;
    }
    TKLQuickEntryBase::keyPressEvent(Event);
}

void TKLQuickHistoryEntry::ButtonClick()
{
    // Without text or without the right nothing happens, and no message is shown.
    if (NothingTyped() || !HasRight(QLatin1String(RightQuickHistory)))
        return;
    BeginWait();
    struct Wait {
        ~Wait() { EndWait(); }
    } W;
    if (OnBeforeAdd)
        OnBeforeAdd(this);
    // Checked only after OnBeforeAdd, because the handler may be the one that supplies the
    // project.
    if (Project_Nr.isEmpty()) {
        ShowInfoMessage(QStringLiteral("Bitte wählen Sie erst ein Projekt"), QStringLiteral("Schnellerfassung"));
        return;
    }
    TADOConnection* C = MainConnection;
    if (!C)
        return;
    const QString Nr = NewGUIDString();
    const QString Me = CurrentUserNr;
    // Without the right to write for others, a set user is ignored and the entry belongs to the
    // current user. The creator is the current user in both cases.
    const QString Owner = !User_Nr.isEmpty() && HasRight(QLatin1String(RightOtherUsersHistory)) ? User_Nr : Me;
    try {
        // A single statement, so no transaction is opened here. Itemdate 0 means now, including
        // the time, while the creation date is stored as a whole day and the last change in UTC.
        C->Execute(QStringLiteral("insert into history (history_nr, itemdate, lastchange, user_nr, creator_nr, "
                                  "date_created, system, project_nr, text) values (?, ")
                       + SQLDateTimeFor(C, Itemdate != 0 ? Itemdate : Now()) + QStringLiteral(", ")
                       + SQLDateTimeFor(C, NowUTC()) + QStringLiteral(", ?, ?, ") + SQLDateTimeFor(C, DateOf(Now()))
                       + QStringLiteral(", 0, ?, ?)"),
                   QVariantList{Nr, Owner, Me, Project_Nr, text()});
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QStringLiteral("Historieneintrag erfassen"));
        return;
    }
    // Selecting the saved text lets the next entry overwrite it while the focus stays in the
    // field.
    selectAll();
    if (OnAfterAdd)
        OnAfterAdd(this, Nr);
}

} // namespace kl
