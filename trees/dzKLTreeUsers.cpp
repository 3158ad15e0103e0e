/*
 * Shows the users of the database as a tree, flat or grouped by workgroup, user group or first
 * letter, and carries out commands on them. Read lets BuildSQL turn the filter fields into one
 * statement and stores a TUserRec per row; the view's text, colour, font and sort questions are
 * then answered from that record by column number. An empty user_nr marks a group row throughout.
 * New, edit and delete check right and option before they call the owner's handler. Without a
 * handler, deletion runs here: it marks database rows as cancelled and can move the user's times
 * to another user.
 */
#include "trees/dzKLTreeUsers.h"
#include "controls/KLFuncsWindows.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "base/dzDateTime.h" // NowUTC
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h" // CountUsers
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"   // GetSecurityLevelText
#include "timing/KLEngineSQL.h"  // Transaction

#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QHash>

namespace kl {

// DeleteByNr calls this to let the operator choose who receives the times of a deleted user. If it
// is not set or returns false, the times stay with the deleted user.
TShowUserPickerFunc ShowUserPickerHook;

namespace {

const char* const RightNewUser = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
const char* const UsersRightEditUser = "{8E71043A-90D4-441F-861F-88914BFCF9DC};{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const UsersRightDeleteUser = "{8A8496EC-D645-4C02-961E-9C3615C4435E}";
// Key of the built-in administrator. DeleteRefusal protects it and also leaves it out when
// counting the remaining administrators.
const char* const BuiltInAdmin = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";

// Takes the red part from the lowest byte and blue from the third, the reverse of the usual RRGGBB
// reading. 0xFFE1E1 therefore gives red 225, green 225, blue 255, a light blue and not a pink.
QColor UsersBGR(quint32 V)
{
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

// Goes by the login name, ignoring case, and gives false for a null record. Read fills username
// from the database column shortcut, the same column BuildSQL and DeleteRefusal test for KLADMIN.
bool IsKLADMIN(const TUserRec* R)
{
    return R && R->username.compare(QLatin1String("KLADMIN"), Qt::CaseInsensitive) == 0;
}

// Local time, used here for the storniert and date_created columns. The lastchange columns take
// UtcLiteral instead, so the two must not be swapped.
QString NowLiteral()
{
    return DataSQLDateTimeLiteral(CurrentDatabaseType, Now());
}

QString UtcLiteral()
{
    return DataSQLDateTimeLiteral(CurrentDatabaseType, NowUTC());
}

// The ColumnsAvailable member that shows column i (-1: the check-box column).
int ColumnMember(int i)
{
    static const int Map[] = {-1, klusPersnr, klusLastname, klusFirstname, klusUsername, klusAdmin, klusActive,
                              klusKostenstelle, klusLastLogin, klusSecurityLevel, klusHoursPerDay,
                              klusPlannedHoursPerDay, klusDaysPerWeek, klusEmail};
    return Map[i];
}

} // namespace

// New, edit and delete start out disabled. The owner has to clear these option bits before
// CheckEnabled or the ExecuteAction methods let such a command through, even for a user who holds
// the right.
TdzKLTreeUsers::TdzKLTreeUsers(QWidget* Parent)
    : TdzKLCustomTree(Parent)
{
    fOptions = TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klOpActionDisabledNew)
        | TreeOptionBit(klOpActionDisabledEdit) | TreeOptionBit(klOpActionDisabledDelete);
    setIndentation(8);
    CreateHeader();
}

// Saves the header layout here because a virtual call made later, from the base destructor, would
// no longer reach this class's WriteUserparams.
TdzKLTreeUsers::~TdzKLTreeUsers()
{
    WriteUserparams();
}

// The options decide on the check-box column, the main column and the selection mode, all of which
// CreateHeader sets, so a change rebuilds the header. The rows are not read again; options that
// BuildSQL uses take effect with the next Read.
void TdzKLTreeUsers::SetDisplayOptions(TdzKLTreeUsersOptionsExt Value)
{
    if (Value == FDisplayOptions)
        return;
    FDisplayOptions = Value;
    CreateHeader();
}

void TdzKLTreeUsers::SetColumnsAvailable(TdzKLTreeUsersColumns Value)
{
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

// The record hangs on the item of column 0, so any cell of a row leads to it. The pointer form of
// any_cast yields null instead of throwing when the item holds another type. The result points
// into the model and must not be kept once the node is removed.
TUserRec* TdzKLTreeUsers::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TUserRec>(&I->Data) : nullptr;
}

QString TdzKLTreeUsers::NodeKey(const QModelIndex& Index) const
{
    const TUserRec* R = Rec(Index);
    return R ? R->user_nr : QString();
}

// Group rows have an empty key and so cannot take the focus as a user.
bool TdzKLTreeUsers::NodeFocusable(const QModelIndex& Index) const
{
    return !NodeKey(Index).isEmpty();
}

// ------------------------------------------------------------ selection and counts

QString TdzKLTreeUsers::SelectedUser_Nr() const
{
    const QModelIndex F = FocusedNode();
    const TUserRec* R = Rec(F);
    if (!R)
        return QString();
    if (!HasDisplayOption(kluoMultiSelect))
        return R->user_nr;
    QStringList Keys;
    if (!R->user_nr.isEmpty() && selectionModel()->isRowSelected(F.row(), F.parent()))
        Keys << R->user_nr;
    // A user who belongs to two groups has two rows with the same key, so keys already in the list
    // are skipped. Group rows drop out by their empty key.
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TUserRec* S = Rec(I); S && S->nodetype == ntuUser && !S->user_nr.isEmpty() && !Keys.contains(S->user_nr))
            Keys << S->user_nr;
    return Keys.join(QLatin1Char(';'));
}

// Reports the selection even if the key is not found or its row already has the focus.
// FocusChanged depends on this: it calls here with the key of the row that has just become
// current, so there may be nothing left to move.
void TdzKLTreeUsers::SetSelectedUser_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode()) {
        // Moving the focus can lead back through FocusChanged into this method; NoEvents brackets
        // the move so that one selection is not reported twice.
        NoEvents = true;
        SetFocusedNode(N);
        NoEvents = false;
    }
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TdzKLTreeUsers::FocusChanged(const QModelIndex& Current)
{
    if (NodeFocusable(Current))
        SetSelectedUser_Nr(NodeKey(Current));
}

// Counts rows, not distinct users: grouped by workgroup, a user in two workgroups adds 2. Group
// rows and KLADMIN do not count.
int TdzKLTreeUsers::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        const TUserRec* R = Rec(I);
        N += (R && !R->user_nr.isEmpty() && !IsKLADMIN(R)) ? 1 : 0;
    });
    return N;
}

int TdzKLTreeUsers::ActiveUserCount() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        const TUserRec* R = Rec(I);
        N += (R && !R->user_nr.isEmpty() && !IsKLADMIN(R) && R->Active) ? 1 : 0;
    });
    return N;
}

// Unlike Count, this includes KLADMIN if that row is selected, and unlike SelectedUser_Nr it does
// not merge several rows of the same user.
int TdzKLTreeUsers::SelectedUsersCount() const
{
    int N = 0;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TUserRec* R = Rec(I); R && R->nodetype == ntuUser && !R->user_nr.isEmpty())
            ++N;
    return N;
}

// Keys compare without regard to case. ForEachNode's callback has no way to stop the walk, so the
// test on Found makes the first match win where a user appears in several groups.
TUserRec* TdzKLTreeUsers::FindByNr(const QString& user_nr) const
{
    TUserRec* Found = nullptr;
    ForEachNode([&](const QModelIndex& I) {
        TUserRec* R = Rec(I);
        if (!Found && R && !R->user_nr.isEmpty() && R->user_nr.compare(user_nr, Qt::CaseInsensitive) == 0)
            Found = R;
    });
    return Found;
}

// ------------------------------------------------------------ display

void TdzKLTreeUsers::CreateHeader()
{
    // Stays set while columns are added and shown or hidden, and is cleared only after the sort
    // settings, so that the whole rebuild counts as one.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    struct C { const char* Caption; int Width, Min, Max; bool Resizable; Qt::Alignment Align; };
    const Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter, R = Qt::AlignRight | Qt::AlignVCenter,
                        M = Qt::AlignCenter;
    // The position in this table is the column number used everywhere else. A new column also
    // needs an entry in ColumnMember and a case in NodeText and NodeLess, and the loop limit of 14
    // must follow.
    const C Cols[] = {
        {" ", 30, 30, 30, false, L},           {"Pers.Nr.", 70, 50, 100, true, L},
        {"Nachname", 120, 50, 0, true, L},      {"Vorname", 100, 50, 0, true, L},
        {"Benutzername", 120, 50, 0, true, L},  {"Admin", 50, 50, 50, false, M},
        {"Aktiv", 50, 50, 0, true, M},          {"Kostenstelle", 90, 50, 0, true, L},
        {"Letzter Login", 110, 50, 0, true, L}, {"Sicherh.", 70, 50, 0, true, L},
        {"Arbeitsstunden/Tag", 130, 50, 0, true, R}, {"Planstunden/Tag", 120, 50, 0, true, R},
        {"Arbeitstage/Woche", 120, 50, 0, true, R},  {"E-Mail", 200, 50, 0, true, L},
    };
    for (int i = 0; i < 14; ++i) {
        TdzKLTreeColumn Col{QString::fromUtf8(Cols[i].Caption), Cols[i].Width, Cols[i].Min, Cols[i].Max, Cols[i].Resizable};
        Col.Alignment = Cols[i].Align;
        Col.HeaderCheckBox = i == 0;
        Col.Draggable = i != 0;
        AddColumn(Col);
        const int Member = ColumnMember(i);
        // Column 0 has no member in the set and follows the check-box option. For the others the
        // member is a bit number: a member with value 3 is tested with 1 shifted left by 3, that
        // is 8.
        Header()->SetColumnVisible(i, Member < 0 ? HasDisplayOption(kluoCheckboxes) : (FColumnsAvailable & (1u << Member)) != 0);
    }
    setSelectionMode(HasDisplayOption(kluoMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    // Without check boxes column 0 is hidden, so the tree position has to move to column 1, which
    // is also where NodeText puts the group caption.
    FMainColumn = HasDisplayOption(kluoCheckboxes) ? 0 : 1;
    setTreePosition(FMainColumn);
    // Column 2 is the last name, the same order in which BuildSQL sorts the users within a group.
    Header()->SetSortColumn(2);
    Header()->SetSortDirection(1);
    CreatingHeader = false;
}

void TdzKLTreeUsers::DisplayStatus()
{
    // The main column and the sizes stay as CreateHeader set them.
    if (OnDisplaystatus)
        OnDisplaystatus(this);
}

QVariant TdzKLTreeUsers::NodeText(const QModelIndex& Index, int Column) const
{
    const TUserRec* R = Rec(Index);
    if (!R)
        return {};
    // A group row carries nothing but its caption; leaving here keeps zero hours and an "N" for
    // inactive from showing beside it.
    if (R->user_nr.isEmpty())
        return Column == 1 ? R->groupby : QString();
    const auto F2 = [](double V) { return Format(QStringLiteral("%.2f"), {V}); };
    switch (Column) {
    case 1: return R->persnr > 0 ? QString::number(R->persnr) : QStringLiteral(" ");
    case 2: return R->lastname;
    case 3: return R->firstname;
    case 4: return R->username;
    case 5: return R->admin ? QStringLiteral("J") : QStringLiteral(" ");
    // KLADMIN shows a dash in the active column, because ActiveUserCount leaves this account out
    // whatever its flag says.
    case 6: return IsKLADMIN(R) ? QStringLiteral("-") : (R->Active ? QStringLiteral("J") : QStringLiteral("N"));
    case 7: return R->kostenstelle;
    case 8: return R->LastLogin != 0 ? DateTimeToStr(R->LastLogin) : QStringLiteral(" ");
    case 9: return GetSecurityLevelText(R->SecurityLevel);
    case 10: return F2(R->HoursPerDay);
    case 11: return F2(R->PlannedHoursPerDay);
    case 12: return F2(R->DaysPerWeek);
    case 13: return R->email;
    default: return QString();
    }
}

QVariant TdzKLTreeUsers::NodeForeground(const QModelIndex& Index, int) const
{
    const TUserRec* R = Rec(Index);
    if (!R)
        return {};
    if (R->user_nr.isEmpty())
        return QColor(Qt::gray);
    // Inactive users and KLADMIN are drawn in light grey. On a selected row the darker Qt::gray is
    // used so that the text still stands out from the selection colour.
    if (!R->Active || IsKLADMIN(R))
        return selectionModel()->isRowSelected(Index.row(), Index.parent()) ? QColor(Qt::gray) : QColor(0xC0, 0xC0, 0xC0);
    return {};
}

QVariant TdzKLTreeUsers::NodeFont(const QModelIndex& Index, int Column) const
{
    const TUserRec* R = Rec(Index);
    if (!R)
        return {};
    if (R->user_nr.isEmpty()) {
        QFont F(QStringLiteral("Arial"), 10);
        F.setBold(true);
        return F;
    }
    // Only the last-login cell turns bold for a user who is logged in, not the whole row.
    if (Column == 8 && R->IsLoggedIn) {
        QFont F = font();
        F.setBold(true);
        return F;
    }
    return {};
}

QVariant TdzKLTreeUsers::NodeBackground(const QModelIndex& Index, int) const
{
    const TUserRec* R = Rec(Index);
    const TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    // The group test comes first, so a group row keeps its grey whatever its check state.
    if (R && R->user_nr.isEmpty())
        return UsersBGR(0xF1F1F1);
    if (I && I->Checked)
        return UsersBGR(0xFFE1E1);
    return {};
}

bool TdzKLTreeUsers::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TUserRec* RA = std::any_cast<TUserRec>(&A->Data);
    const TUserRec* RB = std::any_cast<TUserRec>(&B->Data);
    // False in both directions means equal to the sort, so group rows are never ordered by user
    // fields that they do not fill.
    if (!RA || !RB || RA->user_nr.isEmpty() || RB->user_nr.isEmpty())
        return false;  // group nodes keep their order
    const auto Text = [](const QString& X, const QString& Y) { return X.compare(Y, Qt::CaseInsensitive) < 0; };
    const auto Name = [](const QString& X, const QString& Y) { return CompareNames(X, Y) < 0; };
    switch (Column) {
    case 2: return Name(RA->lastname, RB->lastname);
    case 3: return Name(RA->firstname, RB->firstname);
    case 4: return Name(RA->username, RB->username);
    case 7: return Text(RA->kostenstelle, RB->kostenstelle);
    case 13: return Text(RA->email, RB->email);
    case 5: return RA->admin < RB->admin;
    case 6: return RA->Active < RB->Active;
    case 9: return RA->SecurityLevel < RB->SecurityLevel;
    case 8: return qRound(RA->LastLogin - RB->LastLogin) < 0;
    case 10: return qRound(RA->HoursPerDay - RB->HoursPerDay) < 0;
    case 11: return qRound(RA->PlannedHoursPerDay - RB->PlannedHoursPerDay) < 0;
    case 12: return qRound(RA->DaysPerWeek - RB->DaysPerWeek) < 0;
    // Covers the personnel number and also the check-box column, which has no value of its own to
    // sort by.
    default: return RA->persnr < RB->persnr;
    }
}

// ------------------------------------------------------------ reading

void TdzKLTreeUsers::BuildSQL(QString& SQL, QVariantList& Params) const
{
    Params.clear();
    switch (GroupBy) {
    case klgbuWorkgroup:
        // Read opens a new node whenever the group name changes from one row to the next, so the
        // group name has to lead the sort order. The names follow for the order inside a group.
        SQL = QStringLiteral("select u.*,wg.groupname,wg.workgroup_nr from users u, workgroups wg, workgroupusers wgu  "
                             "where u.storniert is null and wg.storniert is null and wgu.storniert is null and  "
                             "u.user_nr = wgu.user_nr and wgu.workgroup_nr = wg.workgroup_nr  order by ")
              + SQLNameOrder("wg.groupname") + QStringLiteral(", wg.workgroup_nr, ") + SQLNameOrder("lastname") + u','
              + SQLNameOrder("firstname");
        break;
    case klgbuUsergroup:
        SQL = QStringLiteral("select u.*,ug.groupname,ug.usergroup_nr from users u, usergroups ug, userusergroups uug  "
                             "where u.storniert is null and ug.storniert is null and uug.storniert is null and  "
                             "u.user_nr = uug.user_nr and uug.usergroup_nr = ug.usergroup_nr  order by ")
              + SQLNameOrder("ug.groupname") + QStringLiteral(", ug.usergroup_nr, ") + SQLNameOrder("lastname") + u','
              + SQLNameOrder("firstname");
        break;
    default:
        SQL = QStringLiteral("select u.* from users u where u.storniert is null order by ") + SQLNameOrder("lastname")
              + QStringLiteral(", ") + SQLNameOrder("firstname");
        break;
    }
    // AddWhereCondition puts each condition in front: so do its values.
    auto Add = [&SQL, &Params](const QString& Condition, const QVariantList& Values = {}) {
        // Each new pair goes to the front on both sides. With FilterPersnr 42 the text reads
        // persnr before user_nr, and Params holds 42 before the pseudo user's key. Appending the
        // values instead would bind them to the wrong marks.
        SQL = AddWhereCondition(SQL, Condition);
        Params = Values + Params;
    };
    // The pseudo user of the key {1111…} is never a user to list.
    Add(QStringLiteral("u.user_nr <> ? "), {NumberedGUID(1)});
    // A personnel number replaces the text, state, letter, group and project filters, and the
    // kluoNoKLADMIN option too. The key list and FilterSQL further down still apply.
    if (FilterPersnr >= 1) {
        Add(QStringLiteral("u.persnr = ? "), {FilterPersnr});
    } else {
        if (!FilterText.isEmpty()) {
            QString P = FilterText;
            // The exclamation mark must be doubled first, or the ones added for % and _ would be
            // doubled as well. The text 5%_a! becomes 5!%!_a!! and, with the outer signs,
            // %5!%!_a!!%, which finds the typed characters literally anywhere in the name.
            P.replace(QLatin1Char('!'), QStringLiteral("!!")).replace(QLatin1Char('%'), QStringLiteral("!%"))
                .replace(QLatin1Char('_'), QStringLiteral("!_"));
            P = QLatin1Char('%') + P + QLatin1Char('%');
            Add(QStringLiteral("(u.firstname like ? escape '!' or u.lastname like ? escape '!') "), {P, P});
        }
        if (HasDisplayOption(kluoNoKLADMIN))
            Add(QStringLiteral("u.shortcut <> 'KLADMIN' "));
        if (FilterState == klfsuActive)
            Add(QStringLiteral("u.active <> 0 "));
        else if (FilterState == klfsuInactive)
            Add(QStringLiteral("u.active = 0 "));
        // 1 to 26 stand for A to Z: 3 gives character 67, so the pattern is C%. Any other value
        // means no letter filter.
        if (FilterAlphabet >= 1 && FilterAlphabet <= 26)
            Add(QStringLiteral("u.lastname like ? "), {QString(QChar(64 + FilterAlphabet)) + QLatin1Char('%')});
        if (!FilterWorkgroup_Nr.isEmpty())
            Add(QStringLiteral("u.user_nr in (select user_nr from workgroupusers where storniert is null and workgroup_nr = ?) "),
                {FilterWorkgroup_Nr});
        if (!FilterUsergroup_Nr.isEmpty())
            Add(QStringLiteral("u.user_nr in (select user_nr from userusergroups where storniert is null and usergroup_nr = ?) "),
                {FilterUsergroup_Nr});
        // With klShowOnlyUserNotAssignedToProject the test is reversed and lists the users who
        // have no open assignment to the project.
        if (!FilterProject_Nr.isEmpty())
            Add(QStringLiteral("u.user_nr ") + (HasDisplayOption(klShowOnlyUserNotAssignedToProject) ? QStringLiteral("not ") : QString())
                    + QStringLiteral("in (select user_nr from userprojects where storniert is null and project_nr = ?) "),
                {FilterProject_Nr});
    }
    // Entries that are not GUIDs are skipped, and each remaining key gets its own mark. The keys
    // are bound in upper case.
    if (HasDisplayOption(klUseFilterGUIDS)) {
        QStringList Marks;
        QVariantList Keys;
        for (int i = 0; i < FFilterGUIDS.Count(); ++i)
            if (IsGUID(FFilterGUIDS[i])) {
                Marks << QStringLiteral("?");
                Keys << FFilterGUIDS[i].toUpper();
            }
        // An empty "in ()" is not valid SQL, and dropping the condition would list everybody. A
        // list without a usable key therefore becomes 1 = 0 and gives no rows.
        Add(Marks.isEmpty() ? QStringLiteral("1 = 0")
                            : QStringLiteral("u.user_nr in (") + Marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
            Keys);
    }
    // Goes in as plain text without values. It must not contain question marks of its own:
    // standing in front, they would take the values meant for the conditions behind it.
    if (!FilterSQL.isEmpty())
        Add(FilterSQL);
}

// Rebuilds the tree and puts the focus back on user_nr or, if that is empty, on the first user
// selected before. The lambdas hold references to local variables here, so RunRead has to be done
// with the plan before this method returns.
bool TdzKLTreeUsers::Read(const QString& user_nr)
{
    TReadPlan Plan;
    // Open groups are remembered by caption, since the nodes themselves are replaced. A group that
    // gets a new name comes back closed.
    QSet<QString> Expanded;
    for (int i = 0; i < FModel->rowCount(); ++i) {
        const QModelIndex G = FModel->index(i, 0);
        if (const TUserRec* R = Rec(G); R && R->user_nr.isEmpty() && isExpanded(G))
            Expanded << R->groupby;
    }
    QPersistentModelIndex Group;
    QString LastGroup;
    // Needed because a first group with an empty name would equal the initial LastGroup and
    // otherwise get no node.
    bool HaveGroup = false;
    // A letter's group node, also where the names of one letter do not all
    // come together (names with Ü among those with U).
    QHash<QString, QPersistentModelIndex> Letters;
    int Rows = 0;
    QModelIndex Only;
    Plan.BeforeSQL = [&] { BuildSQL(Plan.SQL, Plan.Params); };
    Plan.AddRow = [&](TDataSet* Q) {
        ++Rows;
        if (GroupBy != klgbuNone) {
            const QString G = GroupBy == klgbuAlphabet
                ? Q->FieldByName(QStringLiteral("lastname"))->AsString().left(1).toUpper()
                : Q->FieldByName(QStringLiteral("groupname"))->AsString();
            // For Uhl, Übel, Ulm the letters run U, Ü, U. The third row differs from the last
            // letter but finds U in Letters, so Ulm joins Uhl's node instead of opening a second
            // U.
            if (GroupBy == klgbuAlphabet && (!HaveGroup || G != LastGroup) && Letters.contains(G)) {
                Group = Letters.value(G);
                LastGroup = G;
            } else if (!HaveGroup || G != LastGroup) {
                HaveGroup = true;
                LastGroup = G;
                // user_nr stays empty, which is what makes this a group row. The nodetype cannot
                // serve for that test, as letter groups carry ntuUser just like real users.
                TUserRec R;
                R.groupby = G;
                R.nodetype = GroupBy == klgbuWorkgroup ? ntuWorkgroup : GroupBy == klgbuUsergroup ? ntuUsergroup : ntuUser;
                Group = FModel->AddNode(QModelIndex(), R, false);
                if (GroupBy == klgbuAlphabet)
                    Letters.insert(G, Group);
            }
        }
        TUserRec R;
        R.user_nr = Q->FieldByName(QStringLiteral("user_nr"))->AsString();
        // The login name is stored in the column shortcut, so every SQL condition on it has to use
        // that name.
        R.username = Q->FieldByName(QStringLiteral("shortcut"))->AsString();
        R.firstname = Q->FieldByName(QStringLiteral("firstname"))->AsString();
        R.lastname = Q->FieldByName(QStringLiteral("lastname"))->AsString();
        R.email = Q->FieldByName(QStringLiteral("email"))->AsString();
        R.kostenstelle = Q->FieldByName(QStringLiteral("costcenter"))->AsString();
        R.admin = Q->FieldByName(QStringLiteral("admin"))->AsInteger() != 0;
        R.persnr = Q->FieldByName(QStringLiteral("persnr"))->AsInteger();
        R.LastLogin = Q->FieldByName(QStringLiteral("lastlogin"))->AsDateTime();
        R.SecurityLevel = Q->FieldByName(QStringLiteral("securitylevel"))->AsInteger();
        R.HoursPerDay = Q->FieldByName(QStringLiteral("hoursday"))->AsFloat();
        R.PlannedHoursPerDay = Q->FieldByName(QStringLiteral("hoursdayplan"))->AsFloat();
        R.DaysPerWeek = Q->FieldByName(QStringLiteral("daysweek"))->AsFloat();
        R.Active = Q->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
        R.IsLoggedIn = Q->FieldByName(QStringLiteral("isloggedin"))->AsInteger() != 0;
        const QModelIndex N = FModel->AddNode(GroupBy == klgbuNone ? QModelIndex() : QModelIndex(Group), std::move(R),
                                              HasDisplayOption(kluoCheckboxes));
        // The index exists only after AddNode, and R has been moved from by then, so the node is
        // written into the record held by the model.
        if (TUserRec* Stored = Rec(N))
            Stored->node = N;
        // Remembers the latest user row; it is used after the read only if exactly one row came
        // back.
        Only = N;
    };
    Plan.Finish = [&] {
        setRootIsDecorated(GroupBy != klgbuNone);
        for (int i = 0; i < FModel->rowCount(); ++i) {
            const QModelIndex G = FModel->index(i, 0);
            if (const TUserRec* R = Rec(G); R && Expanded.contains(R->groupby))
                expand(G);
        }
        Sort();
    };
    FRead = true;
    // Must be worked out before RunRead, while the old rows and their selection still exist.
    const QString Keep = user_nr.isEmpty() ? SelectedUser_Nr().section(QLatin1Char(';'), 0, 0) : user_nr;
    RunRead(Keep, Plan);
    // A single hit gets the focus even if it is not the user to keep, for example after a search
    // for a personnel number. Rows counts database rows, so a group node above the hit does not
    // matter.
    if (Rows == 1 && Only.isValid())
        SetFocusedNode(Only);
    FTotalUserCount = CountUsers();
    return true;
}

// ------------------------------------------------------------ commands

bool TdzKLTreeUsers::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    const QString Key = guid_nr.isEmpty() ? SelectedUser_Nr().section(QLatin1Char(';'), 0, 0) : guid_nr;
    switch (pmcmd) {
    case pmcuNew:
        return HasRight(QString::fromLatin1(RightNewUser)) && !HasOption(klOpActionDisabledNew) && !FReadOnly && isEnabled();
    case pmcuEdit:
        return HasRight(QString::fromLatin1(UsersRightEditUser)) && !HasOption(klOpActionDisabledEdit) && !Key.isEmpty() && !FReadOnly;
    case pmcuDelete:
        return HasRight(QString::fromLatin1(UsersRightDeleteUser)) && !HasOption(klOpActionDisabledDelete) && !Key.isEmpty()
            && !FReadOnly;
    case pmcuPrint:
        return FRead && FModel->rowCount() > 0;
    default:
        return false;
    }
}

// An empty guid_nr stands for the first selected user. The commands work on this local key, so
// what ExecuteActionNew writes into it does not reach the caller, and the result is always empty.
QString TdzKLTreeUsers::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    QString Key = guid_nr.isEmpty() ? SelectedUser_Nr().section(QLatin1Char(';'), 0, 0) : guid_nr;
    switch (pmcmd) {
    case pmcuNew: ExecuteActionNew(Key); break;
    case pmcuEdit: ExecuteActionEdit(Key); break;
    case pmcuDelete: ExecuteActionDelete(Key); break;
    case pmcuPrint: ExecuteActionPrint(Key); break;
    default: break;
    }
    return QString();
}

bool TdzKLTreeUsers::ExecuteActionNew(QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(RightNewUser)) || HasOption(klOpActionDisabledNew))
        return false;
    // The handler starts with an empty key and fills in that of the user it created, so that the
    // following Read can focus the new row. Any key passed in is lost.
    guid_nr.clear();
    bool Reread = false;
    if (OnActionNewClicked)
        OnActionNewClicked(this, guid_nr, Reread);
    if (Reread)
        Read(guid_nr);
    return Reread;
}

bool TdzKLTreeUsers::ExecuteActionEdit(const QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(UsersRightEditUser)) || HasOption(klOpActionDisabledEdit))
        return false;
    QString Key = guid_nr.isEmpty() ? SelectedUser_Nr().section(QLatin1Char(';'), 0, 0) : guid_nr;
    // RunActionHandler gives an optional; without a value, editing counts as not done, for there
    // is no built-in edit form to fall back on here.
    return RunActionHandler(OnActionEditClicked, Key).value_or(false);
}

bool TdzKLTreeUsers::ExecuteActionDelete(const QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(UsersRightDeleteUser)) || HasOption(klOpActionDisabledDelete))
        return false;
    QString Key = guid_nr.isEmpty() ? SelectedUser_Nr().section(QLatin1Char(';'), 0, 0) : guid_nr;
    // A handler that answers replaces the built-in deletion completely, including its questions.
    // Only an optional without a value leads on to DeleteByNr.
    if (const std::optional<bool> Reread = RunActionHandler(OnActionDeleteClicked, Key))
        return *Reread;
    DeleteByNr(Key, true);
    // False even after a successful deletion: as with the other actions the result speaks of
    // rereading, and DeleteByNr takes the row out of the tree itself.
    return false;
}

bool TdzKLTreeUsers::ExecuteActionPrint(const QString& guid_nr)
{
    // Called without a key, print gets the whole semicolon list of selected users and not just the
    // first as edit and delete do.
    QString Key = guid_nr.isEmpty() ? SelectedUser_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionPrintClicked, Key))
        return *Reread;
    return Print(Key, true);
}

void TdzKLTreeUsers::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    const bool Selected = !SelectedUser_Nr().isEmpty();
    // The command number travels as the item's tag. PopupmenuItemClick reads it back and passes it
    // on with an empty key, so the menu acts on the selection at the time of the click.
    auto Add = [this](const QString& Caption, int Command, int Image, bool Enabled, bool Visible) {
        AddTreeMenuItem(FPopupMenu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command, Image,
                        Enabled, Visible, false, 0, false);
    };
    // A missing right or a read-only tree hides the entry altogether; a missing selection only
    // greys it.
    Add(QStringLiteral("&Bearbeiten"), pmcuEdit, 2, !FReadOnly && Selected,
        HasRight(QString::fromLatin1(UsersRightEditUser)) && !FReadOnly);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("&Neuer Mitarbeiter"), pmcuNew, 0, !FReadOnly, HasRight(QString::fromLatin1(RightNewUser)) && !FReadOnly);
    Add(QStringLiteral("&Löschen"), pmcuDelete, 1, !FReadOnly && Selected,
        HasRight(QString::fromLatin1(UsersRightDeleteUser)) && !FReadOnly);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("&Drucken"), pmcuPrint, 3, true, !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeUsers::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

// The layout is stored under fTreeguid, so a tree without that key, or a program without a
// parameter store, loads nothing and returns false. WriteUserparams follows the same rule.
bool TdzKLTreeUsers::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeUsers::WriteUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------ deleting

QString TdzKLTreeUsers::DeleteRefusal(const QString& user_nr) const
{
    if (user_nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Der angemeldete Mitarbeiter kann nicht gelöscht werden.");
    if (user_nr.compare(QLatin1String(BuiltInAdmin), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Der eingebaute Administrator kann nicht gelöscht werden.");
    std::unique_ptr<TDataSet> Q = DataOpenSQL(
        QStringLiteral("select admin, active, shortcut from users where user_nr = ? and storniert is null"), {user_nr});
    if (Q && !Q->Eof()) {
        if (Q->FieldByName(QStringLiteral("shortcut"))->AsString().compare(QLatin1String("KLADMIN"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Der eingebaute Administrator kann nicht gelöscht werden.");
        // Only an active administrator can be the last one, so the count is skipped for all
        // others. The built-in account is not counted: with A, B and the built-in one, A can be
        // deleted as B remains, but after that B is refused.
        if (Q->FieldByName(QStringLiteral("admin"))->AsInteger() != 0 && Q->FieldByName(QStringLiteral("active"))->AsInteger() != 0) {
            const int Others = DataOpenSQLFieldValue(
                QStringLiteral("select count(*) as anzahl from users where storniert is null and admin <> 0 and active <> 0 "
                               "and user_nr <> ? and user_nr <> ?"),
                QStringLiteral("anzahl"), 0, {user_nr, QString::fromLatin1(BuiltInAdmin)}).toInt();
            if (Others == 0)
                return QStringLiteral("Der letzte aktive Administrator kann nicht gelöscht werden.");
        }
    }
    return QString();
}

// Cancels the user by setting storniert; the rows stay in the tables and vanish from the lists
// through their "storniert is null" conditions. The refusal test is repeated here so that it also
// holds for callers that do not come through DeleteByNr.
bool TdzKLTreeUsers::DeleteByNrInDB(const QString& guid_nr)
{
    if (!IsGUID(guid_nr) || !DeleteRefusal(guid_nr).isEmpty())
        return false;
    try {
        engine::Transaction T;
        // The user's own row goes first. If this update reports failure, the method leaves before
        // the other tables are touched and without a commit.
        if (!engine::Exec(QStringLiteral("update users set lastchange = ") + UtcLiteral() + QStringLiteral(", storniert = ")
                              + NowLiteral() + QStringLiteral(", storniertVon_Nr = ? where user_nr = ? and storniert is null"),
                          {CurrentUserNr, guid_nr}))
            return false;
        engine::Exec(QStringLiteral("update syncclients set lastchange = ") + UtcLiteral() + QStringLiteral(", storniert = ")
                         + NowLiteral() + QStringLiteral(" where user_nr = ? and storniert is null"),
                     {guid_nr});
        // The open stamp is cancelled, as every delete of the lists.
        engine::Exec(QStringLiteral("update times set lastchange = ") + UtcLiteral() + QStringLiteral(", storniert = ")
                         + NowLiteral() + QStringLiteral(" where user_nr = ? and tilltime is null and storniert is null"),
                     {guid_nr});
        // The assignments themselves stay; only a set timeactivated is cleared.
        engine::Exec(QStringLiteral("update userprojects set timeactivated = null, lastchange = ") + UtcLiteral()
                         + QStringLiteral(" where user_nr = ? and timeactivated is not null"),
                     {guid_nr});
        T.Commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Moves all records of one user to another in a single transaction and returns true only after the
// commit. Equal keys are refused, also when they differ only in case.
bool TdzKLTreeUsers::TransferTimes(const QString& From, const QString& To)
{
    if (!IsGUID(From) || !IsGUID(To) || From.compare(To, Qt::CaseInsensitive) == 0)
        return false;
    try {
        engine::Transaction T;
        // The projects must be collected before the times are moved, because afterwards no row
        // carries the old user any more and the list would be empty.
        QStringList Projects;
        if (auto Q = engine::Open(QStringLiteral("select distinct project_nr from times where user_nr = ? and storniert is null"), {From}))
            for (; !Q->Eof(); Q->Next())
                Projects << Q->Fields(0)->AsString();
        // Taken once, so that all rows changed by this transfer carry the same time.
        const QString U = UtcLiteral();
        const QVariantList Args{To, From};
        // There is no test on storniert, so cancelled times move along too, although they do not
        // count in the totals below. The marks take the new user, the user making the change and
        // the old user, in that order.
        bool Ok = engine::Exec(QStringLiteral("update times set lastchange = ") + U
                                   + QStringLiteral(", user_nr = ?, LastChangeBy_Nr = ? where user_nr = ?"),
                               {To, CurrentUserNr, From});
        // %1 receives the time literal, and both marks are filled from Args as new user, then old
        // user. A further statement must keep that order. Once one has failed, Ok stops the rest.
        for (const char* Stmt : {"update history set lastchange = %1, user_nr = ? where user_nr = ?",
                                 "update projectprogress set lastchange = %1, user_nr = ? where user_nr = ?",
                                 "update projects set lastchange = %1, creator_nr = ? where creator_nr = ?",
                                 "update todo set lastchange = %1, creator_nr = ? where creator_nr = ?",
                                 "update todo set lastchange = %1, user_nr = ? where user_nr = ?"})
            Ok = Ok && engine::Exec(QString::fromLatin1(Stmt).arg(U), Args);
        // The receiving user is assigned to every project concerned, and the
        // totals of those projects are rebuilt from their stamps.
        for (const QString& P : Projects) {
            if (!Ok)
                break;
            // Looks for cancelled assignments as well, so that an old one is opened again below
            // instead of a second row being added for the same user and project.
            const QString Up = engine::FieldText(
                QStringLiteral("select userproject_nr from userprojects where user_nr = ? and project_nr = ?"),
                QStringLiteral("userproject_nr"), {To, P});
            if (Up.isEmpty())
                Ok = engine::Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, "
                                                 "shortcut, menuitem, creator_nr, date_created, lastchange) values (?, ?, ?, 0, 0, 1, ?, ")
                                      + NowLiteral() + QStringLiteral(", ") + U + QStringLiteral(")"),
                                  {NewGUIDString(), P, To, CurrentUserNr});
            else
                Ok = engine::Exec(QStringLiteral("update userprojects set storniert = null, lastchange = ") + U
                                      + QStringLiteral(" where userproject_nr = ?"),
                                  {Up});
            // Covers every user of the project, not just the receiver. If the old user had 90
            // minutes and the new one 30, the new one now gets 120; the old one has no times left,
            // and coalesce turns the missing sum into 0.
            Ok = Ok && engine::Exec(QStringLiteral("update userprojects set lastchange = ") + U
                                        + QStringLiteral(", minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t "
                                                         "where t.project_nr = userprojects.project_nr and t.user_nr = userprojects.user_nr "
                                                         "and t.storniert is null) where project_nr = ?"),
                                    {P});
            Ok = Ok && engine::Exec(QStringLiteral("update projects set lastchange = ") + U
                                        + QStringLiteral(", minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t "
                                                         "where t.project_nr = projects.project_nr and t.storniert is null) "
                                                         "where project_nr = ?"),
                                    {P});
        }
        if (!Ok)
            return false;
        T.Commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Deletes in the database first and only then offers to transfer the times, so refusing the
// transfer does not bring the user back. Returns false if the key has no user row in the tree, the
// deletion is refused or declined, or the database update fails.
bool TdzKLTreeUsers::DeleteByNr(const QString& user_nr, bool ask)
{
    const QModelIndex N = FindNode(user_nr);
    const TUserRec* R = Rec(N);
    if (!R || R->user_nr.isEmpty())
        return false;
    // A copy, because R points into the model and the key is still needed after the dialogs and
    // the database work.
    const QString Key = R->user_nr;
    if (const QString Refusal = DeleteRefusal(Key); !Refusal.isEmpty()) {
        ShowWarningOwner(window(), Refusal, QStringLiteral("Mitarbeiter löschen"));
        return false;
    }
    if (ask && !AskYesNoOwner(window(),
                              QStringLiteral("Wollen Sie den Mitarbeiter\r\n\r\n\"") + R->username
                                  + QStringLiteral("\"\r\n\r\nwirklich löschen?"),
                              QStringLiteral("Mitarbeiter löschen"), QString(), 0, QString()))
        return false;
    if (!DeleteByNrInDB(Key))
        return false;
    // Open stamps were cancelled by DeleteByNrInDB just before, so a user whose only time was
    // still running is not asked about.
    if (DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from times where user_nr = ? and storniert is null"), {Key})
        && AskYesNoOwner(window(),
                         QStringLiteral("Wollen Sie die bisher erfassten Zeiten dieses Mitarbeiters auf einen anderen "
                                        "Mitarbeiter übertragen?"),
                         QStringLiteral("Zeiten übertragen"), QString(), 0, QStringLiteral("icoQuestion"))) {
        QString To;
        if (ShowUserPickerHook
            && ShowUserPickerHook(window(), QStringLiteral("Zeiten übertragen"),
                                  QStringLiteral("Bitte wählen Sie einen Mitarbeiter auf den Sie die Zeiten übertragen möchten."),
                                  To))
            TransferTimes(Key, To);
    }
    // Both are taken before the removal, which shifts the rows: if row 4 goes, the index saved for
    // row 5 follows to row 4. A plain model index would not follow.
    const QPersistentModelIndex Next = N.sibling(N.row() + 1, 0);
    const QPersistentModelIndex Parent = N.parent();
    // When the user was the only one in the group, the whole group node goes, so that no empty
    // group remains.
    if (Parent.isValid() && FModel->rowCount(Parent) < 2)
        FModel->RemoveNode(Parent);
    else
        FModel->RemoveNode(N);
    // After the last row of a group, or of a flat list, there is no next sibling, and the focus is
    // not set here.
    if (Next.isValid())
        SetFocusedNode(Next);
    return true;
}

// Takes the first key of the selection only, which is the focused user if that row is selected.
void TdzKLTreeUsers::DeleteSelected(bool ask)
{
    DeleteByNr(SelectedUser_Nr().section(QLatin1Char(';'), 0, 0), ask);
}

} // namespace kl
