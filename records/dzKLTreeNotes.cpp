/*
 * Lists the uncancelled notes of one client in a flat tree, filtered by subject, text and creation
 * date, and lets the user create, edit, delete and print them. Setting the client triggers a read:
 * BuildSQL turns client, filters and column mask into a statement plus bound values, and each
 * returned row becomes a TNoteRec held in a tree node. Menu and tool bar clicks meet in
 * ExecutePopupmenuCommand, which hands over to the ExecuteAction methods; CheckEnabled decides
 * what is enabled. Printing runs the statement of the last read again, so SQL_data and FParams
 * must stay a matching pair.
 */
#include "records/dzKLTreeNotes.h"

#include "records/FormNoteEdit.h"
#include "trees/dzKLTreeClients.h" // LikeContains

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace kl {

namespace {

const char* const NotesRightEdit = "{AFA8E00F-D449-4F42-A8B0-4B9592173460}";    // "Kundennotizen bearbeiten"
const char* const NotesRightCreate = "{87007CB1-302F-4505-9241-C16A685F6058}";  // "Kundennotiz erstellen"
const char* const NotesRightDelete = "{071339B4-EE19-4C70-9A8B-DF280B0F4571}";  // "Kundennotiz löschen"
const char* const NotesRightShow = "{16B24BD3-6ED8-4CD0-9506-3814899C834E}";    // "Kundenotizen anzeigen"

bool NotesRight(const char* R) { return HasRight(QString::fromLatin1(R)); }

// A tool button is created hidden only when the session has rights and lacks this one.
bool ButtonRight(const char* R) { return UserRights.Count() == 0 || NotesRight(R); }

// Maps the tree column index to its bit in the column mask. The order must match the caption table
// in CreateHeader and the column numbers used in NodeText and NodeLess.
const TdzKLTreeNotesColumn NotesColumnKinds[] = {klncDate, klncCreator, klncSubject, klncText};

} // namespace

TdzKLTreeNotes::TdzKLTreeNotes(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    // A new client number is read at once, and without a client the list stays empty. Both flags
    // are set before any client can be assigned.
    FRereadOnMasterChanged = true;
    FDisplayDataWithoutMaster = false;
    // Called from the constructor, this runs the CreateHeader of this class even for a derived
    // object, because virtual calls do not reach further down during construction.
    CreateHeader();
}

TdzKLTreeNotes::~TdzKLTreeNotes() = default;

void TdzKLTreeNotes::SetColumnsAvailable(TdzKLTreeNotesColumns Value)
{
    if (Value == FColumnsAvailable)
        return;
    FColumnsAvailable = Value;
    // Only the header is rebuilt here. The select list follows the new mask at the next Read, so a
    // column switched on now has no values in rows loaded before.
    CreateHeader();
}

void TdzKLTreeNotes::SetMasterClient_Nr(const QString& Value)
{
    // An unchanged client returns early, which saves a query and leaves the current focus alone.
    // To reload the same client, call Read directly.
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(QString());
}

// Accepts an index of any column, as the record is looked up through column 0. The pointer form of
// any_cast yields null instead of throwing when the node holds another type. The result points
// into the node itself, so it must not be used after that node is removed or the list is read
// again.
TNoteRec* TdzKLTreeNotes::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TNoteRec>(&I->Data) : nullptr;
}

QString TdzKLTreeNotes::NodeKey(const QModelIndex& Index) const
{
    const TNoteRec* R = Rec(Index);
    return R ? R->note_nr : QString();
}

// ------------------------------------------------------------------ header

void TdzKLTreeNotes::CreateHeader()
{
    // The flag brackets the whole rebuild and must be reset at the end, so do not add an early
    // return in between.
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    setRootIsDecorated(false);
    struct C { const char* Caption; int Width, Min, Max; };
    const C Cols[] = {{"Datum", 80, 80, 80}, {"Ersteller", 100, 80, 200}, {"Betreff", 200, 100, 400}, {"Text", 400, 100, 0}};
    // All four columns are added whatever the mask says, and unavailable ones are merely hidden.
    // That keeps the column numbers fixed: the text stays column 3 even when the subject is not
    // shown.
    for (int i = 0; i < 4; ++i) {
        TdzKLTreeColumn Col{QString::fromUtf8(Cols[i].Caption), Cols[i].Width, Cols[i].Min, Cols[i].Max};
        Col.HeaderCheckBox = i == 0;
        AddColumn(Col);
        Header()->SetColumnVisible(i, (FColumnsAvailable & (1u << NotesColumnKinds[i])) != 0);
    }
    Header()->SetSortColumn(0);
    CreatingHeader = false;
}

// ------------------------------------------------------------------ reading

QString TdzKLTreeNotes::BuildSQL(QVariantList& Params) const
{
    // The key and the creator are selected whatever the mask says, because the nodes need them.
    // The other fields follow the mask, so readers of the result must cope with a missing field.
    QString SQL = QStringLiteral("select n.note_nr,n.creator_nr,u.firstname,u.lastname ");
    if (FColumnsAvailable & (1u << klncDate))
        SQL += QStringLiteral(",n.date_created");
    if (FColumnsAvailable & (1u << klncSubject))
        SQL += QStringLiteral(",n.subject");
    if (FColumnsAvailable & (1u << klncText))
        SQL += QStringLiteral(",n.text");
    // Cancelled notes are left out here, which is what makes a deleted note disappear from the
    // list. The join with users also drops a note whose creator has no row there.
    SQL += QStringLiteral(" from notes n, users u  where n.storniert is null and u.user_nr = n.creator_nr");
    // Appends a condition together with its values, so that question marks and Params stay in
    // step. With a client and the text filter "abc" the statement gains two conditions and Params
    // holds the client number first, the pattern for "abc" second.
    auto Cond = [&](const QString& C, const QVariantList& P = {}) {
        SQL += QStringLiteral(" and ") + C;
        Params << P;
    };
    // Without a valid client number no client condition is added at all, so the statement then
    // covers the notes of all clients.
    if (IsGUID(FMasterClient_Nr))
        Cond(QStringLiteral("n.client_nr = ?"), {FMasterClient_Nr});
    const QString SubjectLike = QStringLiteral("n.subject like ? escape '!'");
    const QString TextLike = QStringLiteral("n.text like ? escape '!'");
    // With both filters set, a hit in either field is enough. The brackets are needed because
    // "and" binds tighter than "or": without them a text hit would also bring in cancelled notes
    // and those of other clients.
    if (!FilterSubject.isEmpty() && !FilterText.isEmpty())
        Cond(u'(' + SubjectLike + QStringLiteral(" or ") + TextLike + u')',
             {LikeContains(FilterSubject), LikeContains(FilterText)});
    else if (!FilterSubject.isEmpty())
        Cond(SubjectLike, {LikeContains(FilterSubject)});
    else if (!FilterText.isEmpty())
        Cond(TextLike, {LikeContains(FilterText)});
    // A date of 0 means no limit. The time part is cut off, so the range begins at midnight of the
    // first day.
    if (FilterDateFrom > 0)
        Cond(QStringLiteral("n.date_created >= ") + SQLDateTime(DateOf(FilterDateFrom)));
    // The last day counts in full: its time is cut off, one day is added and the comparison is
    // strict. A value of 45000.75 becomes "before 45001", which still includes a note written late
    // on day 45000.
    if (FilterDateTill > 0)
        Cond(QStringLiteral("n.date_created < ") + SQLDateTime(DateOf(FilterDateTill) + 1));
    return SQL + QStringLiteral(" order by n.date_created desc");
}

bool TdzKLTreeNotes::Read(const QString& note_nr)
{
    TReadPlan Plan;
    Plan.HasMaster = [this] { return IsGUID(FMasterClient_Nr); };
    // Builds the statement and values at read time from the current filters. FParams keeps a copy
    // because Print needs the same values later. The lambda holds Plan by reference, so Plan has
    // to live until RunRead returns.
    Plan.BeforeSQL = [this, &Plan] {
        FParams.clear();
        Plan.SQL = BuildSQL(FParams);
        Plan.Params = FParams;
    };
    Plan.AddRow = [this](TDataSet* Q) {
        // A column left out by the mask has no field in the result, and this yields an empty
        // string for it instead of dereferencing null.
        auto Str = [Q](const char* F) {
            const TField* X = Q->FindField(QLatin1String(F));
            return X ? X->AsString() : QString();
        };
        TNoteRec R;
        R.Nodetype = ntClientNote;
        R.note_nr = Str("note_nr");
        // The date stays at its default when the column was not selected or the value is NULL.
        if (const TField* D = Q->FindField(QStringLiteral("date_created")); D && !D->IsNull())
            R.itemdate = D->AsDateTime();
        R.subject = Str("subject");
        R.text = Str("text");
        R.creator_nr = Str("creator_nr");
        R.creatorname = Str("firstname") + u' ' + Str("lastname");
        FModel->AddNode(QModelIndex(), std::move(R), HasOption(klOpCheckboxSupport));
    };
    const bool Ok = RunRead(note_nr, Plan);
    // Without a client the old statement is dropped together with its values. An empty SQL_data
    // makes CheckEnabled refuse printing, so the notes of the previous client cannot be printed,
    // and DisplayStatus brings the buttons in line.
    if (!Ok && !IsGUID(FMasterClient_Nr) && !FDisplayDataWithoutMaster) {
        SQL_data.clear();
        FParams.clear();
        DisplayStatus();
        return false;
    }
    // Adds the focused row to the selection, since SelectedListNote_Nr looks at selected rows
    // while SelectedNote_Nr looks at the focus.
    if (const QModelIndex F = FocusedNode(); F.isValid())
        selectionModel()->select(F, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return Ok;
}

// ------------------------------------------------------------------ nodes

QVariant TdzKLTreeNotes::NodeText(const QModelIndex& Index, int Column) const
{
    const TNoteRec* R = Rec(Index);
    if (!R)
        return {};
    switch (Column) {
    case 0: return R->itemdate == 0 ? QString() : DateToStr(R->itemdate);
    case 1: return R->creatorname;
    case 2: return R->subject;
    // Works on a copy and shows the text on one line, with a full stop for each line break. The
    // pair "\r\n" is replaced first; in the other order "a\r\nb" would keep its "\r" and not
    // become "a.b".
    case 3: return QString(R->text).replace(QStringLiteral("\r\n"), QStringLiteral(".")).replace(u'\n', u'.');
    }
    return {};
}

// The hint shows the untouched note text with its line breaks, whichever column the mouse is over.
QVariant TdzKLTreeNotes::NodeHint(const QModelIndex& Index, int) const
{
    const TNoteRec* R = Rec(Index);
    return R ? QVariant(R->text) : QVariant();
}

bool TdzKLTreeNotes::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const TNoteRec* RA = std::any_cast<TNoteRec>(&A->Data);
    const TNoteRec* RB = std::any_cast<TNoteRec>(&B->Data);
    // A node without a note record compares as not less in either direction, so it counts as equal
    // to its neighbours.
    if (!RA || !RB)
        return false;
    switch (Column) {
    case 1: return CompareNames(RA->creatorname, RB->creatorname) < 0;
    case 2: return CompareNames(RA->subject, RB->subject) < 0;
    case 3: return CompareNames(RA->text, RB->text) < 0;
    // By calendar day: two notes of one day compare equal, whatever their times.
    default: return std::floor(RA->itemdate) < std::floor(RB->itemdate);
    }
}

void TdzKLTreeNotes::FocusChanged(const QModelIndex&)
{
    // The buttons depend on the focused note, so they are updated before the listener is told and
    // it finds the tool bar in its new state.
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

QString TdzKLTreeNotes::SelectedNote_Nr() const
{
    const TNoteRec* R = SelectedData();
    return R ? R->note_nr : QString();
}

// An unknown key leaves the focus where it is, and a note that already has the focus is not
// scrolled to again.
void TdzKLTreeNotes::SetSelectedNote_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode()) {
        SetFocusedNode(N);
        scrollTo(N);
    }
}

// Joins the keys of the selected notes with semicolons, as "key1;key2". With nothing selected the
// result is empty.
QString TdzKLTreeNotes::SelectedListNote_Nr() const
{
    QStringList Keys;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TNoteRec* R = Rec(I); R && R->Nodetype == ntClientNote)
            Keys << R->note_nr;
    return Keys.join(u';');
}

int TdzKLTreeNotes::Count() const { return FModel->rowCount(); }

TNoteRec* TdzKLTreeNotes::FindByNr(const QString& note_nr) const
{
    // An empty key is turned away before the search, so it can never match a node.
    return note_nr.isEmpty() ? nullptr : Rec(FindNode(note_nr));
}

// ------------------------------------------------------------------ commands

bool TdzKLTreeNotes::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    // Without a client no command is available, not even printing, because a new note has to
    // belong to one.
    if (!isEnabled() || FMasterClient_Nr.isEmpty())
        return false;
    // An empty key stands for the focused note. The menu and tool bar rely on this and pass no
    // key.
    const QString Key = guid_nr.isEmpty() ? SelectedNote_Nr() : guid_nr;
    switch (pmcmd) {
    case pmcnNew:
        return (NotesRight(NotesRightEdit) || NotesRight(NotesRightCreate)) && !HasOption(klOpActionDisabledNew) && !FReadOnly;
    case pmcnEdit: return !Key.isEmpty() && !HasOption(klOpActionDisabledEdit) && !FReadOnly && NotesRight(NotesRightEdit);
    case pmcnDelete: return !Key.isEmpty() && !HasOption(klOpActionDisabledDelete) && !FReadOnly && NotesRight(NotesRightDelete);
    // Printing needs the statement of a finished read and at least one listed note, but no focused
    // one.
    case pmcnPrint: return NotesRight(NotesRightShow) && !SQL_data.isEmpty() && Count() > 0;
    }
    return false;
}

void TdzKLTreeNotes::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // A local copy, because ExecuteActionNew takes the key by reference and overwrites it.
    QString Key = guid_nr.isEmpty() ? SelectedNote_Nr() : guid_nr;
    switch (pmcmd) {
    case pmcnNew: ExecuteActionNew(Key); break;
    case pmcnEdit: ExecuteActionEdit(Key); break;
    case pmcnDelete: ExecuteActionDelete(Key); break;
    case pmcnPrint: ExecuteActionPrint(Key); break;
    default: break;
    }
    // The column layout is saved after the command, whatever its outcome.
    WriteUserparams(QString());
}

bool TdzKLTreeNotes::ExecuteActionNew(QString& guid_nr)
{
    if (!NotesRight(NotesRightCreate) || HasOption(klOpActionDisabledNew) || FReadOnly)
        return false;
    // The key is cleared first, as the caller may have passed that of the focused note. An empty
    // key goes to the handler or the edit dialog, and the same variable then goes to Read.
    guid_nr.clear();
    // A handler set by the owner takes the place of the built-in dialog: if it gives an answer,
    // that answer is returned and the list is not read again here.
    if (const auto R = RunActionHandler(OnActionNewClicked, guid_nr))
        return *R;
    if (!ShowNoteEdit(guid_nr, FMasterClient_Nr, QString(), 0))
        return false;
    Read(guid_nr);
    return true;
}

bool TdzKLTreeNotes::ExecuteActionEdit(const QString& guid_nr)
{
    if (!NotesRight(NotesRightEdit) || HasOption(klOpActionDisabledEdit) || FReadOnly)
        return false;
    // The key is resolved before the handler runs, so the handler gets the focused note when the
    // caller named none. An empty key is rejected only afterwards, for the built-in dialog.
    QString Key = guid_nr.isEmpty() ? SelectedNote_Nr() : guid_nr;
    if (const auto R = RunActionHandler(OnActionEditClicked, Key))
        return *R;
    if (Key.isEmpty() || !ShowNoteEdit(Key, FMasterClient_Nr, QString(), 0))
        return false;
    Read(Key);
    return true;
}

bool TdzKLTreeNotes::ExecuteActionDelete(const QString& guid_nr)
{
    if (!NotesRight(NotesRightDelete) || HasOption(klOpActionDisabledDelete) || FReadOnly)
        return false;
    if (const auto R = RunActionHandler(OnActionDeleteClicked, guid_nr))
        return *R;
    return DeleteSelected(true);
}

bool TdzKLTreeNotes::ExecuteActionPrint(const QString& guid_nr)
{
    if (!CheckEnabled(pmcnPrint, guid_nr))
        return false;
    if (const auto R = RunActionHandler(OnActionPrintClicked, guid_nr))
        return true;
    return Print(guid_nr, true);
}

bool TdzKLTreeNotes::DeleteSelected(bool ask) { return DeleteByNr(SelectedNote_Nr(), ask); }

// Cancels the note in the database first and removes its node only if that succeeded, so a refused
// update leaves the list as it was. A note that is not in the list is not deleted, even if it
// exists in the database.
bool TdzKLTreeNotes::DeleteByNr(const QString& note_nr, bool ask)
{
    const TNoteRec* R = FindByNr(note_nr);
    if (!R)
        return false;
    if (ask
        && !AskYesNoOwner(window(),
                          QStringLiteral("Wollen Sie die Notiz\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(R->subject),
                          QStringLiteral("Notiz löschen"), QString(), 3, QStringLiteral("icoDelete")))
        return false;
    if (!DeleteNoteByNrInDB(note_nr))
        return false;
    const QModelIndex N = FindNode(note_nr);
    // The row is noted before the node goes, because the index is no longer valid after
    // RemoveNode. Of five notes, deleting row 1 focuses the new row 1, while deleting row 4 leaves
    // four rows and focuses min(4, 3) = 3.
    const int Row = N.row();
    FModel->RemoveNode(N);
    const int Rows = FModel->rowCount();
    if (Rows > 0) {
        // The next note takes the focus, the last one when the deleted note was last.
        const QModelIndex Next = FModel->index(std::min(Row, Rows - 1), 0);
        SetFocusedNode(Next);
        selectionModel()->select(Next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DisplayStatus();
    return true;
}

bool TdzKLTreeNotes::DeleteByNrInDB(const QString& guid_nr) { return DeleteNoteByNrInDB(guid_nr); }

// The row is kept and only stamped as cancelled, which hides it from BuildSQL. The condition on
// storniert stops a second call from overwriting the first cancellation time.
bool TdzKLTreeNotes::DeleteNoteByNrInDB(const QString& note_nr)
{
    return ExecSQL(QStringLiteral("update notes set storniert = :now , LastChange = :utcnow where note_Nr = ? and "
                                  "storniert is null"),
                   true, nullptr, nullptr, {note_nr});
}

// ------------------------------------------------------------------ printing

bool TdzKLTreeNotes::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    // Checked before the options dialog opens, so the user is not asked for settings when there is
    // nothing to print.
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.reportname = QStringLiteral("Notes");
    Options.reporttitle = QStringLiteral("Kundennotizen");
    Options.templatename = SysConfiguration.Printtemplate;
    Options.showheader = true;
    if (!ShowReportOptions(window(), QStringLiteral("Notes"), Options))
        return false;
    BeginWait();
    // Runs the statement of the last read again with its stored values, so the report follows the
    // filters in force then and not later edits to the filter fields. The data set is declared
    // before the report and thus outlives it, which the bands need since they hold a plain pointer
    // to it.
    const auto Data = DataOpenSQL(SQL_data, FParams);
    if (!Data) {
        EndWait();
        return false;
    }
    const QString ClientName = IsGUID(FMasterClient_Nr) ? GetClientCaption(FMasterClient_Nr, true) : QString();
    QString Range;
    GetDateRangeText(false, drdmStandard, Range, FilterDateFrom, FilterDateTill);
    auto Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientName, QString(), {}, {},
                                   Range, QString(), Options.showheader, Options.orientation,
                                   Options.showsignaturefield, {}, Data.get());
    TfrxReportPage* Page = GetReportPage(Report.get());
    TfrxBand* Head = AddColumnHeaderBand(Page, 0.6);
    // Widths and lefts of the data memos in centimetres, header lefts in report units.
    const double DateWidth = 2.5;
    // ContentWidth is in report units and is converted to centimetres first. On a page with 19 cm
    // of content the subject and text get 19 - 2.5 = 16.5 cm.
    const double TextWidth = Page->ContentWidth() / ReportUnitsPerCm - DateWidth;
    TfrxMemoView* H1 = AddColumnHeaderMemo(Head, QStringLiteral("Datum"), haLeft, DateWidth, 0, baNone, 2, 0);
    H1->Style = QStringLiteral("colheaderleft");
    TfrxMemoView* H2 = AddColumnHeaderMemo(Head, QStringLiteral("Betreff"), haLeft, TextWidth,
                                           DateWidth * ReportUnitsPerCm, baNone, 2, 0);
    H2->Style = QStringLiteral("colheaderright");

    TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlnotes"), QString(), 2, 0.5, Data.get(),
                                         QStringLiteral("MasterData"));
    MD->Font.Size = 9;
    AddDataMemo(MD, QStringLiteral("[sqlnotes.\"date_created\"]"), haLeft, DateWidth, 0, baNone, 2,
                FormatSettings.ShortDateFormat, 0, false, 9);
    TfrxMemoView* Subject = AddDataMemo(MD, QStringLiteral("[sqlnotes.\"subject\"]"), haLeft, TextWidth, DateWidth,
                                        baNone, 2, QString(), 1, false, 9);
    Subject->Name = QStringLiteral("memSubject");

    TfrxBand* Comment = AddChildBand(Page, false, 0.5, 3);
    Comment->Name = QStringLiteral("ChildComment");
    Comment->Stretched = true;
    TfrxMemoView* Text = AddDataMemo(Comment, QStringLiteral("[sqlnotes.\"text\"]"), haLeft, TextWidth, DateWidth,
                                     baNone, 2, QString(), 0, false, 9);
    Text->Name = QStringLiteral("memText");
    Text->StretchMode = smActualHeight;
    Text->Clipped = false;
    TfrxBand* Separator = AddChildBand(Page, true, 0.3, 4);
    Separator->Name = QStringLiteral("ChildSeparator");
    // The chain sets the print order for one note: date and subject, then the text band, then the
    // separator.
    MD->Child = Comment;
    Comment->Child = Separator;
    // The engine prints no child of a hidden band, so a blank text folds the
    // band to nothing instead; the separator line below still prints.
    Comment->OnBeforePrint = QStringLiteral("ChildCommentOnBeforePrint");
    // The height is stored now because the handler overwrites it. After one blank text the band
    // height is 0, and reading it back would leave the following texts folded too.
    const double CommentHeight = Comment->Height;
    // The name must equal the one in OnBeforePrint, as it ties the handler to the band. A text of
    // blanks or line breaks is trimmed to nothing and gives height 0; any other text restores the
    // stored height.
    Report->RegisterHandler(QStringLiteral("ChildCommentOnBeforePrint"),
                            [Text, CommentHeight](TfrxReport& R, TfrxComponent& Sender) {
                                const bool Show = !R.Calc(QStringLiteral("<sqlnotes.\"text\">")).ToString().trimmed().isEmpty();
                                Text->Visible = Show;
                                Sender.Height = Show ? CommentHeight : 0;
                            });
    // The wait state ends before the print dialog opens, as that one waits for the user.
    EndWait();
    // The suggested file name is the client caption, an underscore and the date range in its file
    // name form; without a client it is the range alone.
    QString FileName = ClientName.isEmpty() ? QString() : ClientName + u'_';
    QString RangeFile;
    GetDateRangeText(true, drdmStandard, RangeFile, FilterDateFrom, FilterDateTill);
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle, FileName + RangeFile);
}

// ------------------------------------------------------------------ layout

bool TdzKLTreeNotes::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeNotes::WriteUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

// ------------------------------------------------------------------ menus and tool bar

void TdzKLTreeNotes::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    // Whether an item is enabled is worked out when the menu opens, against the note focused at
    // that moment.
    auto Add = [this](const QString& Caption, int Command, int Image, bool Visible) {
        AddTreeMenuItem(FPopupMenu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command, Image,
                        CheckEnabled(Command, QString()), Visible, Command == pmcnEdit, 0, false);
    };
    const bool EditOrCreate = NotesRight(NotesRightEdit) || NotesRight(NotesRightCreate);
    Add(QStringLiteral("&Bearbeiten"), pmcnEdit, 2, EditOrCreate);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("&Neue Notiz"), pmcnNew, 0, EditOrCreate);
    Add(QStringLiteral("&Löschen"), pmcnDelete, 1, NotesRight(NotesRightDelete));
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("Liste &drucken"), pmcnPrint, 3, !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeNotes::PopupmenuItemClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

void TdzKLTreeNotes::ToolbuttonClick(QAction* Sender) { ExecutePopupmenuCommand(TreeTag(Sender), QString()); }

// The command is read from the tag of the menu's own action, so that action must have been tagged
// beforehand.
void TdzKLTreeNotes::ToolbuttonDropdownPopup(QMenu* Sender)
{
    if (Sender)
        ExecutePopupmenuCommand(TreeTag(Sender->menuAction()), QString());
}

void TdzKLTreeNotes::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    const auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString());
    };
    auto Button = [&](const char* Caption, int Command, int Image, const char* Hint, bool Visible) {
        TToolButton* B = AddToolbarButton(FToolbar, QString::fromUtf8(Caption).remove(u'&'), Command, Image,
                                          QString::fromUtf8(Hint), Visible, Click);
        // The command is put on the action as well as on the button: ToolbuttonClick reads the
        // action's tag, while the click handler above and DisplayStatus read the button's.
        SetTreeTag(B->Action(), Command);
    };
    Button("Liste &drucken", pmcnPrint, 3, "Notizen drucken", !HasOption(klOpActionDisabledPrint));
    Button("&Bearbeiten", pmcnEdit, 2, "Notiz bearbeiten",
           ButtonRight(NotesRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    Button("&Löschen", pmcnDelete, 1, "Notiz löschen",
           ButtonRight(NotesRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    Button("&Neu", pmcnNew, 0, "Neue Notiz anlegen",
           ButtonRight(NotesRightCreate) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    // Comes last, as it sets the enabled state and visibility of the buttons just created.
    DisplayStatus();
}

void TdzKLTreeNotes::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    // Separators are all shown again first, since an earlier call may have hidden one.
    // HideLeadingSeparator has to run last, because which separator leads depends on the buttons
    // made visible or hidden in between.
    ShowAllSeparators(FToolbar);
    // Separators and buttons with a negative tag carry no command and are passed over.
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag, QString()));
    SetToolbarButtonVisible(FToolbar, pmcnNew, NotesRight(NotesRightCreate) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcnEdit, NotesRight(NotesRightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcnDelete,
                            NotesRight(NotesRightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmcnPrint, NotesRight(NotesRightShow) && !HasOption(klOpActionDisabledPrint));
    HideLeadingSeparator(FToolbar);
}

} // namespace kl
