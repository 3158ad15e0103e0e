/*
 * Shows the clients as a flat list or under group nodes and runs the commands on them, from
 * creating and deleting to mailing list, map script and export. Read drives the display: BuildSQL
 * turns the filter fields into a statement with bound values, a row callback makes group and
 * client nodes, and a last step expands and sorts them. A node carries a TClientRec, which the
 * display, sorting and command methods fetch through Rec. FFilterGUIDS holds the keys of the
 * checked clients and is shared by the check boxes, stored selections, mailing list and map
 * script. New, edit, delete and print go to event handlers first; delete and print have a built-in
 * fallback.
 */
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeProjects.h"
#include "controls/KLEditLimits.h"
#include "controls/KLFuncsWindows.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"          // AddWhereCondition, CurrentDatabaseType
#include "base/dzDateTime.h"    // NowUTC
#include "base/dzNumbers.h"     // IsGUID, NewGUIDString, NumberedGUID, ContainsAtSign
#include "base/dzWindowFuncs.h" // BeginWait, EndWait
#include "base/dzXML.h"
#include "controls/FormKLIcons.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"        // CancelClient
#include "core/KLFuncsConfig.h"  // UserRights
#include "core/KLFuncsProduct.h" // FormatClientAddress
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"   // GetRelationStateText

#include "ado/DB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"   // CompareNames

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QToolBar>

namespace kl {

// The CSV and Excel writers start empty and have to be set from outside; until then ExportToFile
// returns false for these two formats.
TExportSQLToCSVFunc ExportSQLToCSVHook;
TExportSQLToExcelFunc ExportSQLToExcelHook;
// XML has a default writer, so this format works without anyone setting the hook. It also passes
// on whether the caller came without a file name.
TExportSQLToXMLFunc ExportSQLToXMLHook = [](QWidget* Parent, const QString& Table, const QString& SQL,
                                            QString& FileName) {
    return ExportSQLToXML(Parent, Table, SQL, FileName, false, TXMLExportFilter(), QString(), FileName.isEmpty(),
                          false, false);
};

namespace {

// This text repeats the keys of RightEditClient and RightNewClient, joined by a semicolon, so a
// change to one of those has to be made here as well.
const char* const RightEditClients = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7};{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const RightEditClient = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
const char* const RightNewClient = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const RightDeleteClient = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";
const char* const RightPrintClients = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";

// The lowest byte is red, not blue as in the usual RRGGBB notation: 0xA1A1FF gives red FF, green
// A1, blue A1, a light red.
QColor ClientsBGR(quint32 V)
{
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

// Puts "!" in front of the LIKE wildcards and of "!" itself, so that typed text matches literally:
// "50%_!" becomes "50!%!_!!". It works only in a condition that says escape '!'.
QString EscapeLike(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (const QChar C : Text) {
        if (C == QLatin1Char('!') || C == QLatin1Char('%') || C == QLatin1Char('_'))
            R += QLatin1Char('!');
        R += C;
    }
    return R;
}

// Reading and writing the user parameters must agree on this section name, or the stored grouping
// is not found again.
QString Sect(const QString& TreeGUID)
{
    return QStringLiteral("TreeOptions_") + TreeGUID;
}

} // namespace

// Turns Text into a script string literal with its quotes. QJsonDocument takes an array or an
// object at its top, so the text goes in as a one-element array and the two brackets are cut off
// again: ["a\"b"] leaves "a\"b".
QString ScriptStringLiteral(const QString& Text)
{
    const QByteArray Json = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    QString S = QString::fromUtf8(Json.mid(1, Json.size() - 2));
    // JSON allows U+2028 and U+2029 unescaped inside a string, but older script engines take them
    // for line ends, which would break the literal.
    S.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    S.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return S;
}

// The outer percent signs are added after escaping, so they alone act as wildcards: "50%" becomes
// "%50!%%". The condition needs escape '!'.
QString LikeContains(const QString& Text)
{
    return QLatin1Char('%') + EscapeLike(Text) + QLatin1Char('%');
}

// Matches from the start of the column only: "Ber" becomes "Ber%". Like LikeContains it needs
// escape '!' in the condition.
QString LikeBeginsWith(const QString& Text)
{
    return EscapeLike(Text) + QLatin1Char('%');
}

TdzKLTreeClients::TdzKLTreeClients(QWidget* Parent)
    : TdzKLCustomTree(Parent)
{
    fOptions = TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
        | TreeOptionBit(klOpCheckboxSupport);
    // In a scroll area the drag events arrive at the viewport, so accepting drops is switched on
    // there as well as on the tree.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    CreateHeader();
}

// Saves grouping and header layout while the header still exists. In a destructor virtual calls
// reach no further than the class being destroyed, so this has to happen here and not in the base
// class, where this WriteUserparams would no longer be called.
TdzKLTreeClients::~TdzKLTreeClients()
{
    WriteUserparams(QString());
}

// ------------------------------------------------------------ properties

void TdzKLTreeClients::SetColumnsAvailable(TdzKLTreeClientsColumns Value)
{
    // Rebuilding the header puts widths and sorting back to their defaults, so an unchanged value
    // must not get that far.
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    CreateHeader();
}

// Copies the keys without reading the tree again; the check boxes take them over at the next Read.
// BuildSQL narrows the list by them only while a selection key is set too.
void TdzKLTreeClients::SetFilterGUIDS(const TStringList& Value)
{
    FFilterGUIDS.Assign(Value);
}

// Makes a stored selection the current filter: its keys, one per line, replace the checked ones,
// and the tree is read again. An empty value clears the keys, so that the list is no longer
// narrowed by a selection.
void TdzKLTreeClients::SetClientSelection_Nr(const QString& Value)
{
    FClientSelection_Nr = Value;
    if (!Value.isEmpty()) {
        BeginWait();
        std::unique_ptr<TDataSet> Q = DataOpenSQL(
            QStringLiteral("select selectionname,selectionguids from clientselection where clientselection_nr = ?"),
            {Value});
        if (Q && !Q->Eof()) {
            FClientSelectionname = Q->FieldByName(QStringLiteral("selectionname"))->AsString();
            TStringList Keys;
            Keys.SetText(Q->FieldByName(QStringLiteral("selectionguids"))->AsString());
            FFilterGUIDS.Clear();
            // Blank lines in the stored text are skipped and the keys trimmed, since lookups in
            // FFilterGUIDS compare with the client_nr as read from the database.
            for (int i = 0; i < Keys.Count(); ++i)
                if (!Keys[i].trimmed().isEmpty())
                    FFilterGUIDS.Add(Keys[i].trimmed());
        }
        EndWait();
    } else {
        FFilterGUIDS.Clear();
    }
    Read(QString());
}

// The value may come from the stored user parameters, so a number outside the enumeration, such as
// -1, falls back to no grouping instead of being cast. The tree keeps its present grouping until
// the next Read.
void TdzKLTreeClients::SetGroupBy(int Value)
{
    FGroupBy = (Value < klgbNone || Value > klgbRelationState) ? klgbNone : TdzKLTreeClientsGroupBy(Value);
}

// Only the item of column 0 is asked, so an index of any column will do. The result is null when
// there is no item or it holds something else. It points into the model's own storage and must not
// be used after the node is removed or the tree is read again.
TClientRec* TdzKLTreeClients::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TClientRec>(&I->Data) : nullptr;
}

QString TdzKLTreeClients::SelectedClient_Nr() const
{
    const TClientRec* R = Rec(FocusedNode());
    return R ? R->client_nr : QString();
}

// Focuses the client's node if there is one and it lacks the focus, then raises OnSelectionChanged
// in either case, also for an unknown key. A handler should therefore ask for SelectedClient_Nr
// rather than take Value as focused. FocusChanged comes through here as well.
void TdzKLTreeClients::SetSelectedClient_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode()) {
        NoEvents = true;
        SetFocusedNode(N);
        NoEvents = false;
    }
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Joins the keys of the selected client rows with semicolons and leaves group rows out. Grouped by
// category, a client selected under two categories appears twice.
QString TdzKLTreeClients::SelectedListClient_Nr() const
{
    QStringList Keys;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TClientRec* R = Rec(I); R && R->Nodetype == ntClient && !R->client_nr.isEmpty())
            Keys << R->client_nr;
    return Keys.join(QLatin1Char(';'));
}

TClientRec* TdzKLTreeClients::SelectedData() const
{
    return Rec(FocusedNode());
}

// Counts client nodes, not distinct clients: grouped by category, a client in two categories has
// two nodes and counts as 2.
int TdzKLTreeClients::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        const TClientRec* R = Rec(I);
        N += (R && R->Nodetype == ntClient && !R->client_nr.isEmpty()) ? 1 : 0;
    });
    return N;
}

int TdzKLTreeClients::SelectedClientsCount() const
{
    int N = 0;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TClientRec* R = Rec(I); R && R->Nodetype == ntClient)
            ++N;
    return N;
}

// Returns the first client node with this key, ignoring case, or null. The walk does not stop at a
// hit, so the test of Found keeps later nodes of the same client from replacing it. The record
// stays the property of the model.
TClientRec* TdzKLTreeClients::FindByNr(const QString& Client_nr) const
{
    TClientRec* Found = nullptr;
    ForEachNode([&](const QModelIndex& I) {
        TClientRec* R = Rec(I);
        if (!Found && R && R->Nodetype == ntClient && R->client_nr.compare(Client_nr, Qt::CaseInsensitive) == 0)
            Found = R;
    });
    return Found;
}

// ------------------------------------------------------------ node display

QString TdzKLTreeClients::NodeKey(const QModelIndex& Index) const
{
    const TClientRec* R = Rec(Index);
    return (R && R->Nodetype == ntClient) ? R->client_nr : QString();
}

// Read leaves client_nr empty in group nodes, and that is what keeps the focus off them.
bool TdzKLTreeClients::NodeFocusable(const QModelIndex& Index) const
{
    const TClientRec* R = Rec(Index);
    return R && !R->client_nr.isEmpty();
}

QVariant TdzKLTreeClients::NodeText(const QModelIndex& Index, int Column) const
{
    const TClientRec* R = Rec(Index);
    if (!R)
        return {};
    // A group node shows its caption in the first column only; its other record fields are left at
    // their defaults and must not be shown as client data.
    if (R->Nodetype != ntClient)
        return Column == 0 ? R->groupby : QString();
    switch (Column) {
    case 0: return R->clientid;
    case 1: return R->clientname;
    case 2: {
        QString S = R->nodecomment;
        // Puts a note of several lines on one: carriage returns go first, so that "a\r\nb" becomes
        // "a b" with a single blank.
        S.remove(QLatin1Char('\r'));
        S.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return S;
    }
    default: return {};
    }
}

QVariant TdzKLTreeClients::NodeHint(const QModelIndex& Index, int Column) const
{
    const TClientRec* R = Rec(Index);
    if (!R || R->Nodetype != ntClient)
        return {};
    // The Info column shows the full note with its line breaks. In the other columns the note
    // appears only while the relation state is at most 3 and has no comment; state 4 without a
    // comment already shows the date and text of the relation instead.
    if (Column == 2 || (R->relationstate <= 3 && R->relationcomment.isEmpty()))
        return R->nodecomment;
    QString S = QStringLiteral("Kundenbeziehung\r\n") + DateToStr(R->relationstatedate) + QStringLiteral(" - ")
        + GetRelationStateText(R->relationstate);
    if (!R->relationcomment.isEmpty())
        S += QStringLiteral("\r\n\r\n") + R->relationcomment;
    return S;
}

QVariant TdzKLTreeClients::NodeForeground(const QModelIndex& Index, int) const
{
    const TClientRec* R = Rec(Index);
    if (!R)
        return {};
    if (R->Nodetype != ntClient)
        return QColor(Qt::gray);
    // Inactive clients are light grey; in a selected row the darker grey is used instead.
    if (!R->Active)
        return selectionModel()->isRowSelected(Index.row(), Index.parent()) ? QColor(Qt::gray) : QColor(0xC0, 0xC0, 0xC0);
    return {};
}

QVariant TdzKLTreeClients::NodeFont(const QModelIndex& Index, int) const
{
    const TClientRec* R = Rec(Index);
    if (!R || R->Nodetype == ntClient)
        return {};
    QFont F(QStringLiteral("Arial"), 10);
    F.setBold(true);
    return F;
}

// The order of the tests decides which colour wins: group, relation state 4 (pale yellow),
// relation state 5 (light red), then checked (pale blue). A checked client in state 4 therefore
// stays yellow and is recognised by its box alone.
QVariant TdzKLTreeClients::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TClientRec* R = Rec(Index);
    const TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    if (R && R->Nodetype != ntClient)
        return ClientsBGR(0xF1F1F1);
    if (R && R->relationstate == 4)
        return ClientsBGR(0xE1FFFF);
    if (R && R->relationstate == 5)
        return ClientsBGR(0xA1A1FF);
    if (I && I->Checked)
        return ClientsBGR(0xFFE1E1);
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

// Keeps FFilterGUIDS in step with the check boxes. The key is looked up first, so checking never
// enters it twice, and unchecking a key that is not listed never deletes at -1.
void TdzKLTreeClients::NodeChecked(const QModelIndex& Index, bool Checked)
{
    const TClientRec* R = Rec(Index);
    if (!R || R->client_nr.isEmpty())
        return;
    const int At = FFilterGUIDS.IndexOf(R->client_nr);
    if (Checked && At < 0)
        FFilterGUIDS.Add(R->client_nr);
    else if (!Checked && At >= 0)
        FFilterGUIDS.Delete(At);
}

// Tells the sort whether A comes before B. Returning false for both orders of a pair means equal,
// which is the answer for pairs with a group node except when grouping by letter, and for nodes
// without a record.
bool TdzKLTreeClients::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TClientRec* RA = std::any_cast<TClientRec>(&A->Data);
    const TClientRec* RB = std::any_cast<TClientRec>(&B->Data);
    if (!RA || !RB)
        return false;
    // Letter groups are created in the order in which their first client arrives, which depends on
    // how the database orders names, so they need a comparison of their own.
    if (FGroupBy == klgbAlphabet && RA->Nodetype != ntClient && RB->Nodetype != ntClient)
        return CompareNames(RA->groupby, RB->groupby) < 0;
    if (Column == 1 || Column == 2) {
        const QString TA = Column == 1 ? RA->clientname : RA->nodecomment;
        const QString TB = Column == 1 ? RB->clientname : RB->nodecomment;
        // Group nodes keep their order by caption.
        if (RA->Nodetype != ntClient || RB->Nodetype != ntClient)
            return false;
        return CompareNames(TA, TB) < 0;
    }
    if (RA->Nodetype != ntClient || RB->Nodetype != ntClient)
        return false;
    // The client number is compared as a number, so 9 comes before 10.
    return RA->clientid < RB->clientid;
}

// ------------------------------------------------------------ header, menu, tool bar

void TdzKLTreeClients::CreateHeader()
{
    // Also runs again whenever the available columns change. CreatingHeader stays set until
    // columns, visibility and sorting are complete, so the flag marks a header that is only half
    // built.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    TdzKLTreeColumn C0{QStringLiteral("Kundennr."), 100, 50, 100, false};
    TdzKLTreeColumn C1{QStringLiteral("Kundenname"), 185, 100, 0, true};
    // The box in the header belongs to the name column.
    C1.HeaderCheckBox = true;
    TdzKLTreeColumn C2{QStringLiteral("Info"), 200, 50, 0, true};
    AddColumn(C0);
    AddColumn(C1);
    AddColumn(C2);
    // Columns that are not available are hidden, not left out, so the column numbers 0 to 2 used
    // by NodeText, NodeHint and NodeLess hold in any combination.
    Header()->SetColumnVisible(0, FColumnsAvailable & (1u << klclClientId));
    Header()->SetColumnVisible(1, FColumnsAvailable & (1u << klclClientname));
    Header()->SetColumnVisible(2, FColumnsAvailable & (1u << klclComment));
    Header()->SetSortDirection(0);
    Header()->SetSortColumn(1);
    CreatingHeader = false;
    // With the Info column hidden, the name column takes over the remaining width.
    if (!(FColumnsAvailable & (1u << klclComment))) {
        FAutoSizeColumn = 1;
        Header()->setSectionResizeMode(1, QHeaderView::Stretch);
    }
}

void TdzKLTreeClients::CreatePopupmenu()
{
    TdzKLCustomTree::CreatePopupmenu();
}

// An entry is enabled only while the tree itself is. The click ends in PopupmenuItemClick, which
// reads the command from the action's tag, so one handler serves all the entries.
void TdzKLTreeClients::AddMenuItem(const QString& Caption, int Command, int ImageIndex, bool Enabled, bool Visible,
                                   bool Default)
{
    AddTreeMenuItem(FPopupMenu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command,
                    ImageIndex, Enabled && isEnabled(), Visible, Default, 0, false);
}

// The entries are made when the menu opens, because they depend on the focused client, the rights
// and the checked clients at that moment. New, edit and delete are tested again by CheckEnabled
// when they run.
void TdzKLTreeClients::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    const bool Selected = !SelectedClient_Nr().isEmpty();
    const bool MayEdit = HasRight(QString::fromLatin1(RightEditClients)) && !FReadOnly;
    AddMenuItem(QStringLiteral("&Bearbeiten"), pmcclEdit, 2, !FReadOnly && Selected, MayEdit, true);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    AddMenuItem(QStringLiteral("&Neuer Kunde"), pmcclNew, 0, !FReadOnly, MayEdit);
    AddMenuItem(QStringLiteral("&Löschen"), pmcclDelete, 1, !FReadOnly && Selected,
                HasRight(QString::fromLatin1(RightDeleteClient)) && !FReadOnly);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    AddMenuItem(QStringLiteral("Liste &drucken"), pmcclPrint, 3, true, !HasOption(klOpActionDisabledPrint));
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    // Depends on the checked clients, not on the focused one, so it can be enabled with no client
    // selected.
    AddMenuItem(QStringLiteral("E-Mail-Verteiler erstellen"), pmcclEmailVerteiler, -1, FFilterGUIDS.Count() > 0,
                true);
}

void TdzKLTreeClients::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

void TdzKLTreeClients::ToolbuttonClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString());
}

void TdzKLTreeClients::AddToolButton(const QString& Caption, int Command, int ImageIndex, const QString& Hint,
                                     bool Visible)
{
    auto* A = new QAction(Caption, FToolbar);
    SetTreeTag(A, Command);
    A->setToolTip(Hint);
    A->setVisible(Visible);
    // A negative ImageIndex means no icon; the icon form may also be absent, in which case the
    // button keeps its caption only.
    if (ImageIndex >= 0 && frmKLIcons && frmKLIcons->ilButtons)
        A->setIcon(frmKLIcons->ilButtons->Icon(ImageIndex));
    connect(A, &QAction::triggered, this, [this, A] { ToolbuttonClick(A); });
    // Each new button goes in front of the ones already there.
    const QList<QAction*> Actions = FToolbar->actions();
    FToolbar->insertAction(Actions.isEmpty() ? nullptr : Actions.first(), A);
}

// Since AddToolButton inserts at the front, the calls run from right to left: print, edit, delete
// and new are added in this order and appear as new, delete, edit, print, ahead of the buttons
// already on the bar.
void TdzKLTreeClients::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    // An empty list of rights leaves the edit, delete and new buttons visible as far as options
    // and the read-only state allow. Visibility is no permission: these three commands still go
    // through CheckEnabled when clicked.
    const bool NoRights = UserRights.Count() == 0;
    AddToolButton(QStringLiteral("Liste &drucken"), pmcclPrint, 3, QStringLiteral("Kundenliste drucken"),
                  !HasOption(klOpActionDisabledPrint));
    AddToolButton(QStringLiteral("&Bearbeiten"), pmcclEdit, 2, QStringLiteral("Kunden bearbeiten"),
                  (NoRights || HasRight(QString::fromLatin1(RightEditClient))) && !HasOption(klOpActionDisabledEdit)
                      && !FReadOnly);
    AddToolButton(QStringLiteral("&Löschen"), pmcclDelete, 1, QStringLiteral("Kunden löschen"),
                  (NoRights || HasRight(QString::fromLatin1(RightDeleteClient)))
                      && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    AddToolButton(QStringLiteral("&Neu"), pmcclNew, 0, QStringLiteral("Neuen Kunden anlegen"),
                  (NoRights || HasRight(QString::fromLatin1(RightNewClient))) && !HasOption(klOpActionDisabledNew)
                      && !FReadOnly);
    DisplayStatus();
}

void TdzKLTreeClients::DisplayStatus()
{
    // This tree keeps its header as CreateHeader built it.
}

// ------------------------------------------------------------ commands

bool TdzKLTreeClients::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    // An empty guid_nr stands for the focused client, as in the ExecuteAction methods. New needs
    // no key, edit and delete do, and print needs a tree that was read and has at least one
    // top-level node. A command not named here depends only on the tree being enabled.
    const QString Key = guid_nr.isEmpty() ? SelectedClient_Nr() : guid_nr;
    bool R = true;
    switch (pmcmd) {
    case pmcclNew:
        R = HasRight(QString::fromLatin1(RightEditClients)) && !HasOption(klOpActionDisabledNew) && !FReadOnly;
        break;
    case pmcclEdit:
        R = !HasOption(klOpActionDisabledEdit) && !Key.isEmpty() && !FReadOnly
            && HasRight(QString::fromLatin1(RightEditClients));
        break;
    case pmcclDelete:
        R = !HasOption(klOpActionDisabledDelete) && !Key.isEmpty() && !FReadOnly
            && HasRight(QString::fromLatin1(RightDeleteClient));
        break;
    case pmcclPrint:
        R = HasRight(QString::fromLatin1(RightPrintClients)) && FRead && FModel->rowCount() > 0;
        break;
    default:
        break;
    }
    return R && isEnabled();
}

QString TdzKLTreeClients::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // Key is a copy that ExecuteActionNew may change: it clears it and lets its handler enter the
    // new client's key, which OnAfterExecuteCommand then receives. That event also follows a
    // command that was refused or did nothing.
    QString Key = guid_nr.isEmpty() ? SelectedClient_Nr() : guid_nr;
    switch (pmcmd) {
    case pmcclNew:
        ExecuteActionNew(Key);
        break;
    case pmcclEdit:
        ExecuteActionEdit(Key);
        break;
    case pmcclDelete:
        ExecuteActionDelete(Key);
        break;
    case pmcclPrint:
        ExecuteActionPrint(Key);
        break;
    case pmcclEmailVerteiler: {
        if (FFilterGUIDS.Count() == 0)
            break;
        // The checked clients, whether or not they were saved as a selection.
        QVariantList Params;
        // KeyCondition fills Params while the statement is put together; the rest of the text has
        // no marks, so the values need no rearranging. Two checked clients give "c.client_nr in
        // (?, ?)" and two values.
        const QString SQL = AddWhereCondition(
            QStringLiteral("select email1 from clients c, contacts ct where c.storniert is null and ct.storniert is null "
                           "and ct.email1 is not null and c.client_nr = ct.client_nr order by ")
                + SQLNameOrder("c.clientname"),
            KeyCondition(FFilterGUIDS, Params));
        QStringList Addresses;
        if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params)) {
            for (; !Q->Eof(); Q->Next()) {
                const QString A = Q->FieldByName(QStringLiteral("email1"))->AsString();
                // Entries without an at sign are dropped, as they would spoil the list for the
                // mail program. An address stored with two contacts stays in twice.
                if (ContainsAtSign(A))
                    Addresses << A;
            }
        }
        QApplication::clipboard()->setText(Addresses.join(QStringLiteral(" , ")));
        ShowInfoOwner(window(),
                      QStringLiteral("Die Liste der E-Mailadressen wurde in die Zwischenablage kopiert.\r\n\r\n"
                                     "Bitte kopieren Sie diese in das Feld BCC Ihres E-Mailclients um eine "
                                     "Serienemail zu verschicken."),
                      QStringLiteral("E-Mail-Verteiler erzeugt"), QStringLiteral("{89868D0D-E97E-442B-8A52-AA6A42AD6032}"),
                      QString());
        break;
    }
    default:
        break;
    }
    if (OnAfterExecuteCommand)
        OnAfterExecuteCommand(this, pmcmd, Key);
    return QString();
}

// guid_nr is an output: it is cleared for the handler, which enters the new key and asks for a
// reread through Reread. If the command is not enabled, guid_nr keeps its value and the result is
// false.
bool TdzKLTreeClients::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmcclNew, QString()))
        return false;
    guid_nr.clear();
    bool Reread = false;
    if (OnActionNewClicked)
        OnActionNewClicked(this, guid_nr, Reread);
    if (Reread)
        Read(guid_nr);
    return Reread;
}

bool TdzKLTreeClients::ExecuteActionEdit(const QString& guid_nr)
{
    if (!CheckEnabled(pmcclEdit, guid_nr))
        return false;
    QString Key = guid_nr.isEmpty() ? SelectedClient_Nr() : guid_nr;
    // Editing has no built-in fallback, so without a result from the handler the answer is false.
    return RunActionHandler(OnActionEditClicked, Key).value_or(false);
}

// A handler that gives a result replaces the built-in deletion altogether. Otherwise DeleteByNr
// asks and deletes; the result is false even then, since that method takes the node out itself and
// no reread took place.
bool TdzKLTreeClients::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmcclDelete, guid_nr))
        return false;
    QString Key = guid_nr.isEmpty() ? SelectedClient_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionDeleteClicked, Key))
        return *Reread;
    DeleteByNr(Key, true);
    return false;
}

bool TdzKLTreeClients::ExecuteActionPrint(const QString& guid_nr)
{
    // A result from the handler settles the command; the built-in Print runs only without one.
    QString Key = guid_nr.isEmpty() ? SelectedClient_Nr() : guid_nr;
    if (const std::optional<bool> Reread = RunActionHandler(OnActionPrintClicked, Key))
        return *Reread;
    return Print(Key, true);
}

bool TdzKLTreeClients::DeleteByNrInDB(const QString& guid_nr)
{
    return CancelClient(guid_nr);
}

// Works on a client that has a node in the tree; for an unknown key nothing happens. The node goes
// only after the database has accepted the deletion, so a failure leaves the tree as it was.
void TdzKLTreeClients::DeleteByNr(const QString& Client_nr, bool ask)
{
    const QModelIndex N = FindNode(Client_nr);
    const TClientRec* R = Rec(N);
    if (!R)
        return;
    if (ask && !AskYesNoOwner(window(),
                              QStringLiteral("Wollen Sie den Kunden\r\n\r\n\"") + R->clientname
                                  + QStringLiteral("\"\r\n\r\nwirklich löschen?"),
                              QStringLiteral("Kunde löschen"), QString(), 0, QString()))  // no "icoDelete" among the icons yet
        return;
    // Clients with projects need a second confirmation, which comes even when ask is false. In
    // REST mode the projects are not counted and the question is left out.
    if (!RESTMode) {
        const int Projects = DataOpenSQLFieldValue(
            QStringLiteral("select count(*) as anzahl from projects where storniert is null and client_nr = ?"),
            QStringLiteral("anzahl"), 0, {R->client_nr}).toInt();
        if (Projects > 0
            && !AskYesNoOwner(window(),
                              QStringLiteral("Es sind derzeit %1 Projekt mit dem Kunden verknüpft. Diese Projekte werden "
                                             "ebenfalls gelöscht.\r\n\r\nSind Sie wirklich sicher das Sie den Kunden "
                                             "und seine Projekte endgültig löschen wollen?").arg(Projects),
                              QStringLiteral("Kunde löschen"), QString(), 0, QString()))
            return;
    }
    const QString Key = R->client_nr;
    if (!DeleteByNrInDB(Key))
        return;
    // The next sibling is taken before the removal and held as a persistent index, which moves
    // along: when row 4 goes, the node from row 5 is still meant although it is now row 4. After
    // the last row of a group there is no sibling and no focus is set here.
    const QPersistentModelIndex Next = N.sibling(N.row() + 1, 0);
    FModel->RemoveNode(N);
    if (Next.isValid())
        SetFocusedNode(Next);
}

void TdzKLTreeClients::DeleteSelected(bool ask)
{
    DeleteByNr(SelectedClient_Nr(), ask);
}

// ------------------------------------------------------------ reading

QString TdzKLTreeClients::KeyCondition(const TStringList& Keys, QVariantList& Params)
{
    // Builds the condition for a list of keys and appends one value to Params for each mark, so
    // both stay in step. Entries that are no GUID are left out. The statement must name the
    // clients table c.
    QStringList Marks;
    for (int i = 0; i < Keys.Count(); ++i)
        if (IsGUID(Keys[i])) {
            Marks << QStringLiteral("?");
            Params << Keys[i].toUpper();
        }
    // With no usable key the condition has to match nothing: "in ()" is an error in common
    // databases, and leaving the condition out would return all the clients.
    if (Marks.isEmpty())
        return QStringLiteral("1 = 0");
    return QStringLiteral("c.client_nr in (") + Marks.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Chooses a base statement for the grouping and then adds a condition for each filter in use, all
// joined by "and". The base statements must sort by their group column first, because Read starts
// a new group when that value changes. Params is emptied first and ends up in the order of the
// marks.
void TdzKLTreeClients::BuildSQL(QString& SQL, QVariantList& Params) const
{
    Params.clear();
    switch (FGroupBy) {
    case klgbCategory:
        // Returns one row for each link between client and category, so a client with two
        // categories comes twice and one without a category does not appear in this grouping.
        SQL = QStringLiteral("select c.*, cc.clientcategory_nr,cc.categoryname from clients c, clientcategory cc, "
                             "clientclientcategory ccc  where c.storniert is null and cc.storniert is null and "
                             "ccc.storniert is null  and c.client_nr = ccc.client_nr and ccc.clientcategory_nr = "
                             "cc.clientcategory_nr  order by ")
              + SQLNameOrder("cc.categoryname") + QStringLiteral(", cc.clientcategory_nr,") + SQLNameOrder("c.clientname");
        break;
    case klgbRelationState:
        SQL = QStringLiteral("select * from clients c where storniert is null order by relationstate desc,")
              + SQLNameOrder("clientname") + QStringLiteral(" asc");
        break;
    default:
        SQL = QStringLiteral("select * from clients c where storniert is null order by ") + SQLNameOrder("clientname");
        break;
    }
    // AddWhereCondition puts each new condition in front of the others, so
    // its values go in front of theirs.
    auto Add = [&SQL, &Params](const QString& Condition, const QVariantList& Values = {}) {
        // Example: adding A with value 1 and then B with values 2 and 3 puts B in front of A in
        // the text and gives the values 2, 3, 1. Within one condition the values keep their order.
        SQL = AddWhereCondition(SQL, Condition);
        Params = Values + Params;
    };
    // One client with a fixed key is kept out of the list under all groupings and filters.
    Add(QStringLiteral("c.client_nr <> ? "), {NumberedGUID(1)});
    // The filter by client number takes precedence: the return below skips text, state, selection
    // and letter.
    if (!FilterClientId.isEmpty()) {
        bool Ok = false;
        const int Id = FilterClientId.trimmed().toInt(&Ok);
        // The input is tried as a number and as a reference: "1024" binds 1024 and "1024", while
        // "A-12" is no number and binds 0 and "A-12". The reference has to match exactly as typed.
        Add(QStringLiteral("(c.clientid = ? or c.clientreference = ?) "), {Ok ? Id : 0, FilterClientId});
        return;
    }
    if (!FilterText.isEmpty()) {
        const QString Has = LikeContains(FilterText);
        const QString Begins = LikeBeginsWith(FilterText);
        // Each pattern below was escaped with "!", so this clause has to go with it; a plain "like
        // ?" would take the escape signs for part of the text.
        const QString L = QStringLiteral(" like ? escape '!'");
        // Opens two brackets, the subselect and the group of alternatives, which is why its users
        // end with "))". Without the inner one, an "or" would let cancelled contacts through.
        const QString Contact = QStringLiteral("c.client_nr in (select ct.client_nr from contacts ct where ct.storniert is null and (");
        switch (FilterSearchField) {
        case klsfClientname:
            Add(QStringLiteral("(c.clientname") + L + QStringLiteral(" or c.clientreference = ?) "), {Has, FilterText});
            break;
        case klsfContactname:
            Add(Contact + QStringLiteral("ct.name") + L + QStringLiteral(")) "), {Has});
            break;
        case klsfStreet:
            Add(Contact + QStringLiteral("ct.address1") + L + QStringLiteral(" or ct.address2") + L + QStringLiteral(")) "),
                {Begins, Begins});
            break;
        case klsfCity:
            Add(Contact + QStringLiteral("ct.city") + L + QStringLiteral(")) "), {Begins});
            break;
        case klsfZip:
            Add(Contact + QStringLiteral("ct.zip") + L + QStringLiteral(")) "), {Begins});
            break;
        case klsfCountry:
            Add(Contact + QStringLiteral("ct.country") + L + QStringLiteral(")) "), {Begins});
            break;
        case klsfState:
            Add(Contact + QStringLiteral("ct.state") + L + QStringLiteral(")) "), {Begins});
            break;
        case klsfPhone:
            // Four columns are compared, so the same pattern is bound four times; a further column
            // needs a further value.
            Add(Contact + QStringLiteral("ct.phone1") + L + QStringLiteral(" or ct.phone2") + L + QStringLiteral(" or ct.mobile") + L
                    + QStringLiteral(" or ct.fax") + L + QStringLiteral(")) "),
                {Has, Has, Has, Has});
            break;
        case klsfEmail:
            Add(Contact + QStringLiteral("ct.email1") + L + QStringLiteral(" or ct.email2") + L + QStringLiteral(")) "), {Has, Has});
            break;
        case klsfKeyword:
            Add(QStringLiteral("c.keywords") + L + QStringLiteral(" "), {Has});
            break;
        case klsfCategory:
            Add(QStringLiteral("c.client_nr in (select x.client_nr from clientclientcategory x, clientcategory y where "
                               "x.storniert is null and y.storniert is null and x.clientcategory_nr = y.clientcategory_nr "
                               "and y.categoryname") + L + QStringLiteral(") "),
                {Begins});
            break;
        case klsfUserdef: {
            QStringList Parts;
            QVariantList Values;
            // Produces userdefined1 to userdefined10 joined by "or", with one value for each of
            // the ten marks.
            for (int i = 1; i <= 10; ++i) {
                Parts << QStringLiteral("c.userdefined%1").arg(i) + L;
                Values << Has;
            }
            Add(QStringLiteral("(") + Parts.join(QStringLiteral(" or ")) + QStringLiteral(") "), Values);
            break;
        }
        case klsfNote:
            Add(QStringLiteral("c.client_nr in (select n.client_nr from notes n where n.storniert is null and (n.subject") + L
                    + QStringLiteral(" or n.text") + L + QStringLiteral(")) "),
                {Has, Has});
            break;
        case klsfInvoicenumber:
            Add(QStringLiteral("c.client_nr in (select i.client_nr from invoices i where i.storniert is null and i.invoicenumber") + L
                    + QStringLiteral(") "),
                {Has});
            break;
        case klsfDocumentname:
            Add(QStringLiteral("c.client_nr in (select dp.client_nr from documentprojects dp, documents d where "
                               "dp.storniert is null and d.storniert is null and dp.document_nr = d.document_nr and d.title")
                    + L + QStringLiteral(") "),
                {Has});
            break;
        }
    }
    switch (FilterState) {
    case klfsActive: Add(QStringLiteral("c.active <> 0 ")); break;
    case klfsInactive: Add(QStringLiteral("c.active = 0 ")); break;
    case klfsOpenInvoices:
        Add(QStringLiteral("c.client_nr in (select client_nr from invoices where date_payed is null and storniert is null) "));
        break;
    case klfsOpenProjectItems:
        // The test for "is not null" in the inner subselect matters: a single null in the list
        // would make "not in" true for no row at all, and the filter would find nothing.
        Add(QStringLiteral("c.client_nr in (select p.client_nr from projects p, projectitems pi where p.storniert is null "
                           "and pi.storniert is null and pi.project_nr = p.project_nr and pi.accountable <> 0 and "
                           "pi.projectitem_nr not in (select ii.projectitem_nr from invoiceitems ii where ii.storniert is "
                           "null and ii.projectitem_nr is not null)) "));
        break;
    case klfsOpenProjects:
        Add(QStringLiteral("c.client_nr in (select p.client_nr from projects p where state <= 2 and p.storniert is null )"));
        break;
    case klfsOpenTodos:
        Add(QStringLiteral("c.client_nr in (select p.client_nr from projects p where p.storniert is null and p.project_nr "
                           "in (select todo.project_nr from todo where todo.storniert is null and todo.donedate is null))"));
        break;
    default:
        break;
    }
    // Checking boxes alone does not narrow the list; that takes a chosen selection as well. A
    // selection without keys does not narrow it either.
    if (!FClientSelection_Nr.isEmpty() && FFilterGUIDS.Count() > 0) {
        QVariantList Values;
        const QString C = KeyCondition(FFilterGUIDS, Values);
        Add(C, Values);
    }
    // Letters count from 1: 3 gives character 67, so the pattern is "C%". Values outside 1 to 26
    // mean no letter filter. A single capital letter needs no escaping.
    if (FilterAlphabet >= 1 && FilterAlphabet <= 26)
        Add(QStringLiteral("c.clientname like ? "), {QString(QChar(64 + FilterAlphabet)) + QLatin1Char('%')});
}

// Describes the reading in a plan of callbacks and hands it to RunRead. The callbacks refer to the
// local variables here, among them the current group and the letters seen, so they must not be
// called after Read has returned.
bool TdzKLTreeClients::Read(const QString& Client_nr)
{
    TReadPlan Plan;
    // Adding nodes can invalidate plain model indexes; a persistent one keeps pointing at the
    // group while further rows arrive.
    QPersistentModelIndex Group;
    QString LastGroup;
    bool HaveGroup = false;
    bool SkipCategory = false;
    QHash<QString, QPersistentModelIndex> Letters;
    Plan.BeforeSQL = [&] { BuildSQL(Plan.SQL, Plan.Params); };
    Plan.AddRow = [&](TDataSet* Q) {
        QString GroupText;
        bool NewGroup = false;
        switch (FGroupBy) {
        case klgbAlphabet: {
            // One group per letter, also where the database orders small
            // letters after capitals (SQLite).
            GroupText = Q->FieldByName(QStringLiteral("clientname"))->AsString().trimmed().left(1).toUpper();
            NewGroup = !HaveGroup || GroupText != LastGroup;
            // Returns to a letter that already has a node. If the names come as "Adler", "Berg",
            // "adam", the third row differs from the last group "B", but "A" is known, so "adam"
            // joins "Adler" instead of opening a second "A".
            if (NewGroup && Letters.contains(GroupText)) {
                NewGroup = false;
                Group = Letters.value(GroupText);
                LastGroup = GroupText;
            }
            break;
        }
        case klgbCategory: {
            GroupText = Q->FieldByName(QStringLiteral("categoryname"))->AsString();
            NewGroup = !HaveGroup || GroupText != LastGroup;
            // The category filter selects clients, but the grouped query returns such a client
            // under its other categories too. With the filter "Pre", a client in "Presse" and
            // "Partner" yields two rows, and the "Partner" group is skipped. The decision is made
            // once per group and holds for its rows.
            if (NewGroup)
                SkipCategory = FilterSearchField == klsfCategory && !FilterText.isEmpty()
                    && !GroupText.contains(FilterText, Qt::CaseSensitive);
            break;
        }
        case klgbRelationState: {
            GroupText = Q->FieldByName(QStringLiteral("relationstate"))->AsString();
            NewGroup = !HaveGroup || GroupText != LastGroup;
            break;
        }
        default:
            break;
        }
        // HaveGroup is needed besides LastGroup because the first group may have an empty caption,
        // for a client without a name, which would equal the initial LastGroup and open no group.
        // LastGroup is also set for a skipped category, so that its later rows do not start it
        // anew.
        if (NewGroup) {
            HaveGroup = true;
            LastGroup = GroupText;
            if (!(FGroupBy == klgbCategory && SkipCategory)) {
                TClientRec G;
                // Any type other than ntClient marks a group for the methods of this tree. The
                // empty client_nr keeps the node from being focused and from entering the checked
                // keys.
                G.Nodetype = ntProjekt;
                G.groupby = FGroupBy == klgbRelationState ? GetRelationStateText(GroupText.toInt()) : GroupText;
                Group = FModel->AddNode(QModelIndex(), G, false);
                if (FGroupBy == klgbAlphabet)
                    Letters.insert(GroupText, Group);
            }
        }
        if (FGroupBy == klgbCategory && SkipCategory)
            return;
        TClientRec R;
        R.Nodetype = ntClient;
        R.client_nr = Q->FieldByName(QStringLiteral("client_nr"))->AsString();
        R.clientname = Q->FieldByName(QStringLiteral("clientname"))->AsString();
        R.clientid = Q->FieldByName(QStringLiteral("clientid"))->AsInteger();
        R.nodecomment = Q->FieldByName(QStringLiteral("info"))->AsString();
        R.relationstate = Q->FieldByName(QStringLiteral("relationstate"))->AsInteger();
        R.relationcomment = Q->FieldByName(QStringLiteral("relationcomment"))->AsString();
        R.relationstatedate = Q->FieldByName(QStringLiteral("relationstatedate"))->AsDateTime();
        R.Active = Q->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
        // Has to be found out before R is moved into the model, after which its strings can no
        // longer be relied on.
        const bool Checked = FFilterGUIDS.IndexOf(R.client_nr) >= 0;
        const QModelIndex N = FModel->AddNode(FGroupBy == klgbNone ? QModelIndex() : QModelIndex(Group), std::move(R), true);
        if (Checked)
            FModel->SetChecked(N, true);
        // The index goes into the record held by the model, since the local one has been moved
        // from.
        if (TClientRec* Stored = Rec(N))
            Stored->node = N;
    };
    Plan.Finish = [&] {
        // Expand arrows at the top level make sense only with groups. Sorting comes last, when all
        // the nodes exist, and applies the name comparison of NodeLess in place of the database
        // order.
        setRootIsDecorated(FGroupBy != klgbNone);
        expandAll();
        Sort();
    };
    // CheckEnabled and ExportToFile ask this flag before they print or export.
    FRead = true;
    RunRead(Client_nr, Plan);
    return true;
}

void TdzKLTreeClients::FocusChanged(const QModelIndex& Current)
{
    // Moving onto a node that cannot take the focus, such as a group, does not report a selection.
    if (NodeFocusable(Current))
        SetSelectedClient_Nr(NodeKey(Current));
}

void TdzKLTreeClients::mouseDoubleClickEvent(QMouseEvent* Event)
{
    const TClientRec* R = Rec(indexAt(Event->pos()));
    QTreeView::mouseDoubleClickEvent(Event);
    // The command edits the focused client, not the one under the mouse. Testing the node that was
    // hit keeps a double click on a group or on empty space from opening a client that merely
    // still has the focus.
    if (R && R->Nodetype == ntClient && FocusedNode().isValid())
        ExecuteActionEdit(QString());
}

// ------------------------------------------------------------ drops of projects

bool TdzKLTreeClients::CanDropProject(QObject* Source, const QModelIndex& Target, bool OnItem) const
{
    // Accepts a drop only from a project tree, directly on a node, outside REST mode, and if at
    // least one of the two hooks is set. The target may also be a group node.
    const auto* Projects = qobject_cast<const TdzKLTreeProjects*>(Source);
    if (RESTMode || !Projects || !OnItem || !Rec(Target) || (!ProjectMoveHook && !ProjectCopyHook))
        return false;
    const TProjectRec* P = Projects->SelectedData();
    // A main project is its own parent, so only projects whose two keys agree may be dropped; a
    // subproject cannot be moved or copied on its own.
    return P && (P->Nodetype == ntProjekt || P->Nodetype == ntTeilprojekt)
        && P->project_nr.compare(P->parent_project_nr, Qt::CaseInsensitive) == 0;
}

void TdzKLTreeClients::DoDropProject(QObject* Source, const QModelIndex& Target, Qt::KeyboardModifiers Modifiers)
{
    if (!CanDropProject(Source, Target, true))
        return;
    auto* Projects = qobject_cast<TdzKLTreeProjects*>(Source);
    // Key and names are copied out of the records now, because the hooks and the rereading below
    // can replace the nodes that hold them.
    const QString Project = Projects->SelectedData()->project_nr;
    const QString ProjectName = Projects->SelectedData()->projectname;
    const TClientRec* T = Rec(Target);
    // Dropping on a group node passes an empty client key to the hook.
    const QString Client = T->Nodetype == ntClient ? T->client_nr : QString();
    int Choice;
    // Shift moves and Ctrl copies without a question; with both held, Shift wins. Otherwise the
    // user chooses by button: 0 moves, 1 copies, and the third answer matches neither branch
    // below, so nothing happens. The same goes for an action whose hook is not set.
    if (Modifiers & Qt::ShiftModifier)
        Choice = 0;
    else if (Modifiers & Qt::ControlModifier)
        Choice = 1;
    else
        Choice = ShowTaskChoiceIcon(QStringLiteral("Wollen Sie das gewählte Projekt verschieben oder kopieren?"),
                                    QStringLiteral("Projekt verschieben/kopieren"), QStringLiteral("icoCopy"),
                                    {QStringLiteral("Verschieben"), QStringLiteral("Kopieren"), QStringLiteral("Abbrechen")},
                                    0);
    if (Choice == 0 && ProjectMoveHook) {
        if (ProjectMoveHook(Project, Project, Client))
            Projects->Read(Project);
    } else if (Choice == 1 && ProjectCopyHook) {
        // The tree's caption may carry " (Team)"; the copy takes the stored name.
        const QString Name = DataOpenSQLFieldValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                                   QStringLiteral("projectname"), ProjectName, {Project}).toString();
        const QString New = ProjectCopyHook(Project, QString(), Client, Name);
        if (!New.isEmpty())
            Projects->Read(New);
    }
}

// Looks at the source only. Qt sends no move events to a widget that refused the entry, so the
// exact test of the position has to wait for dragMoveEvent.
void TdzKLTreeClients::dragEnterEvent(QDragEnterEvent* Event)
{
    if (qobject_cast<TdzKLTreeProjects*>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeClients::dragMoveEvent(QDragMoveEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    // The records hang on column 0, so the index under the mouse is brought there before it is
    // tested.
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    if (CanDropProject(Event->source(), At, DropsOnNode(this, At, Pos)))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeClients::dropEvent(QDropEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex At = indexAt(Pos).siblingAtColumn(0);
    // Tested again at the drop, with the same condition as during the move, because the position
    // of the release decides.
    if (!CanDropProject(Event->source(), At, DropsOnNode(this, At, Pos))) {
        Event->ignore();
        return;
    }
    // Accepted before the question is asked, so the drag counts as taken even if the user then
    // cancels.
    Event->acceptProposedAction();
    DoDropProject(Event->source(), At, Event->modifiers());
}

// ------------------------------------------------------------ user parameters

bool TdzKLTreeClients::ReadUserparams(const QString&)
{
    // Without a tree key or a parameter store nothing can be loaded, and the present settings
    // stay. The current grouping serves as the default, and SetGroupBy catches stored values out
    // of range. A Read has to follow for the grouping to show.
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    SetGroupBy(ReadUserParam(Sect(fTreeguid), QStringLiteral("GroupBy"), int(FGroupBy)).toInt());
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeClients::WriteUserparams(const QString&)
{
    // Uses the same section and name as ReadUserparams; the two have to be changed together.
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    WriteUserParam(Sect(fTreeguid), QStringLiteral("GroupBy"), int(FGroupBy));
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------ selections, map, export

QString TdzKLTreeClients::ClientSelectionSave()
{
    // Stores the checked keys under a name the user enters and returns the key of the selection,
    // or an empty text on cancelling or failure. The input is limited to the size of the column.
    QString Name = FClientSelectionname;
    if (!InputQueryEdit(window(), QStringLiteral("Auswahl speichern"), QStringLiteral("Bezeichnung"), Name, 250,
                       ColumnSize(QStringLiteral("clientselection"), QStringLiteral("selectionname"))))
        return QString();
    BeginWait();
    QString Nr = DataOpenSQLFieldValue(
                     QStringLiteral("select clientselection_nr from clientselection where selectionname = ? and storniert is null"),
                     QStringLiteral("clientselection_nr"), QString(), {Name}).toString();
    // A selection of the same name that is not cancelled is overwritten under its old key, without
    // a further question; otherwise a new key is made.
    const bool Exists = IsGUID(Nr);
    if (!Exists)
        Nr = NewGUIDString();
    // Keys.Text() writes one key per line, the form in which SetClientSelection_Nr takes them
    // apart again.
    TStringList Keys;
    for (int i = 0; i < FFilterGUIDS.Count(); ++i)
        Keys.Add(FFilterGUIDS[i]);
    const QString Created = DataSQLDateTimeLiteral(CurrentDatabaseType, Date());
    const QString Changed = DataSQLDateTimeLiteral(CurrentDatabaseType, NowUTC());
    bool Ok;
    // The two dates enter the statement as literals in the syntax of the database, the rest as
    // bound values. Those must follow the marks: the update has the key last, the insert has it
    // first, followed by the name.
    if (Exists)
        Ok = DataExecSQL(QStringLiteral("update clientselection set date_created = ") + Created
                             + QStringLiteral(", lastchange = ") + Changed
                             + QStringLiteral(", creator_nr = ?, selectionguids = ?, selectioncount = ? where clientselection_nr = ?"),
                         true, nullptr, nullptr, {CurrentUserNr, Keys.Text(), Keys.Count(), Nr});
    else
        Ok = DataExecSQL(QStringLiteral("insert into clientselection (clientselection_nr, selectionname, date_created, lastchange, "
                                        "creator_nr, selectionguids, selectioncount) values (?, ?, ")
                             + Created + QStringLiteral(", ") + Changed + QStringLiteral(", ?, ?, ?)"),
                         true, nullptr, nullptr, {Nr, Name, CurrentUserNr, Keys.Text(), Keys.Count()});
    QThread::msleep(500);
    EndWait();
    if (!Ok)
        return QString();
    // The name is remembered only after a successful save, as the suggestion for the next one.
    FClientSelectionname = Name;
    return Nr;
}

// Writes script text with one showAddress call for each contact that has an address; the page that
// runs it has to provide that function. Without checked clients, the contacts of all the clients
// that are not cancelled are included.
QString TdzKLTreeClients::GenerateGoogleMapsMarkerFromSelection()
{
    QString Script = QStringLiteral(" latlngbounds = new google.maps.LatLngBounds();\r\n");
    QVariantList Params;
    QString SQL = QStringLiteral("select c.clientname,ct.* from clients c, contacts ct where c.storniert is null and "
                                 "ct.storniert is null and c.client_nr = ct.client_nr order by c.clientname");
    if (FFilterGUIDS.Count() > 0)
        SQL = AddWhereCondition(SQL, KeyCondition(FFilterGUIDS, Params));
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params)) {
        for (; !Q->Eof(); Q->Next()) {
            const QString Address = FormatClientAddress(Q.get(), QStringLiteral(","), false);
            if (Address.isEmpty())
                continue;
            // ScriptStringLiteral supplies the quotes itself; adding some here would break the
            // call as soon as an address is written.
            Script += QStringLiteral("\r\nshowAddress(") + ScriptStringLiteral(Address) + QStringLiteral(", false);");
        }
    }
    return Script;
}

// Runs the query of the list again to collect the keys, asks for confirmation and passes a
// statement for exactly these clients to the writer of the chosen format. Returns false if the
// tree was not read, nothing was found, the user declined or the writer is not set.
bool TdzKLTreeClients::ExportToFile(TKLExportmode exportmode, QString& filename)
{
    if (!FRead || SQL_data.isEmpty())
        return false;
    QString SQL;
    QVariantList Params;
    BuildSQL(SQL, Params);
    TStringList Keys;
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params))
        for (; !Q->Eof(); Q->Next()) {
            const QString K = Q->FieldByName(QStringLiteral("client_nr"))->AsString().toUpper();
            // Grouped by category, a client can come in several rows; its key is taken once, so
            // the number in the question counts clients. The GUID test is also what allows the
            // keys to be written into the SQL text below.
            if (IsGUID(K) && Keys.IndexOf(K) < 0)
                Keys.Add(K);
        }
    if (Keys.Count() == 0)
        return false;
    const QString Kind = exportmode == exCSV ? QStringLiteral("CSV")
        : exportmode == exXML                ? QStringLiteral("XML")
                                             : QStringLiteral("Excel");
    if (!AskYesNoOwner(window(),
                       QStringLiteral("Wollen Sie wirklich die %1 angezeigten Kunden nach %2 exportieren?")
                           .arg(Keys.Count())
                           .arg(Kind),
                       QStringLiteral("Kundenexport"), QStringLiteral("{8C66C32A-7D3E-40D4-A592-D42A76685164}"), 0,
                       QString()))
        return false;
    // The writers take SQL text: the keys enter as literals, each a GUID read above.
    QStringList Ors;
    for (int i = 0; i < Keys.Count(); ++i)
        Ors << QStringLiteral(" (c.client_nr = '%1') ").arg(Keys[i]);
    // The condition on cancelled contacts belongs to the join: in the where part, a client whose
    // contacts are all cancelled would drop out, while here it stays with empty contact fields. A
    // client with two contacts gives two rows. The brackets around the "or" list keep it together
    // beside the other condition.
    const QString ExportSQL = AddWhereCondition(
        QStringLiteral("select c.CLIENTID, c.CLIENTNAME,c.CLIENT_NR, c.INFO, ct.CONTACT_NR,ct.CONTACTTYPE,ct.ACTIVE,"
                       "ct.DATE_CREATED , ct.TITLE, ct.SALUTATION, ct.DESCRIPTION , ct.NAME , ct.PHONE1 , ct.PHONE2 , "
                       "ct.FAX , ct.MOBILE , ct.EMAIL1 , ct.EMAIL2 , ct.WEBSITE , ct.ADDRESS1 , ct.ADDRESS2 , ct.ZIP , "
                       "ct.CITY , ct.COUNTRY , ct.BIRTHDAY , ct.COMMENT  from clients c  LEFT JOIN contacts ct ON "
                       "ct.client_nr = c.client_nr and ct.storniert is null where c.storniert is null"),
        QStringLiteral("(") + Ors.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    switch (exportmode) {
    case exCSV:
        return ExportSQLToCSVHook && ExportSQLToCSVHook(window(), QStringLiteral("clients"), ExportSQL, false, false,
                                                        true, QStringLiteral(","), filename);
    case exXML:
        return ExportSQLToXMLHook && ExportSQLToXMLHook(window(), QStringLiteral("clients"), ExportSQL, filename);
    case exExcel:
        // The Excel writer also gets the path of a template expected in the program's own
        // directory.
        return ExportSQLToExcelHook
            && ExportSQLToExcelHook(window(), QStringLiteral("clients"), ExportSQL, false, false,
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/kltemplate.xlt"), filename);
    default:
        return false;
    }
}

} // namespace kl
