/*
 * Shows documents in a two-level tree, with folders on top and the documents filed in them below,
 * and lets the user filter, delete, move and add them. Read builds a parameterised statement from
 * the master client or project and the filter fields, and AddRow turns the rows, which must arrive
 * sorted by folder, into nodes holding a TDocumentRec. Texts, hints, colours, icons, sorting and
 * command enabling are all worked out from those records, without asking the database again.
 * NoEvents is the shared switch that keeps focus changes made by the code from being handled like
 * the user's. Deleting stamps rows in the database and then takes out the nodes, while a drop
 * changes the database and reads the tree anew.
 */
#include "trees/dzKLTreeDocuments.h"

#include "trees/dzKLTreeClients.h" // LikeContains
#include "timing/KLEngineHooks.h"   // AddDocumentToProject
#include "timing/KLEngineSQL.h"     // DateParam

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "controls/FormKLIcons.h"
#include "controls/KLFuncsWindows.h" // DrawCornerMark
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "ado/DB.h"
#include "rtl/SysUtils.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QUrl>

namespace kl {

namespace {

const char* const RightRead = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const RightNew = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
const char* const DocumentsRightEdit = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const RightDelete = "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}";
const char* const RightFolderNew = "{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}";
const char* const RightFolderEdit = "{8D519971-A853-4EB6-8305-40AE0BD5D594}";
const char* const RightFolderDelete = "{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}";
// The folder with this number can be neither deleted nor renamed, see CheckEnabled.
const char* const CentralFolder = "{11111111-1111-1111-1111-111111111111}";
// Marks a drag started by startDrag. The drop side goes by the source widget and does not read
// this data back.
const char* const DocumentMime = "application/x-kelvo-document";

bool Right(const char* A) { return HasRight(QLatin1String(A)); }
// One of the two rights is enough.
bool Right(const char* A, const char* B) { return Right(A) || Right(B); }

// Ties the wait state to a scope, so EndWait also runs when a query throws or the scope is left
// early.
struct Wait {
    Wait() { BeginWait(); }
    ~Wait() { EndWait(); }
};

// These three readers let AddRow take a column the statement does not deliver: a missing field
// gives an empty text, date 0 or number 0 instead of a failure.
QString S(TDataSet* Q, const char* N)
{
    const TField* F = Q->FindField(QLatin1String(N));
    return F ? F->AsString() : QString();
}
// Date 0 stands for "no date" in the records; NodeText shows it as a blank.
TDateTime D(TDataSet* Q, const char* N)
{
    const TField* F = Q->FindField(QLatin1String(N));
    return F ? F->AsDateTime() : 0;
}
// Null counts as 0 here, so a missing size or document number ends up in the blank cases of
// NodeText.
qint64 I(TDataSet* Q, const char* N)
{
    const TField* F = Q->FindField(QLatin1String(N));
    return F && !F->IsNull() ? F->AsLargeInt() : 0;
}

// Column 0 shows the folder image or the file's type icon; a comment puts
// the corner mark on it. The status column of a checked-out document is
// red with the checked-out image, a checked-in one shows the checked-in
// image centred.
class TDocumentsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The cast relies on the tree being the delegate's parent, as the constructor sets it up.
        // A delegate made with another parent would read a wrong object here.
        const auto* T = static_cast<const TdzKLTreeDocuments*>(parent());
        const TDocumentRec* R = T->Rec(Index);
        // The red has to be laid down before the base class paints, otherwise it would cover the
        // name of the user who has the document.
        if (R && Index.column() == vtcDocumentstate && R->Nodetype == ntdDocument && R->documentstate == dsCheckedOut)
            Painter->fillRect(Option.rect, Qt::red);
        QStyledItemDelegate::paint(Painter, Option, Index);
        if (!R)
            return;
        // Marks and images come after the base class, so that its background does not paint over
        // them.
        if (Index.column() == vtcTitle && !R->nodecomment.isEmpty())
            DrawCornerMark(Painter, Option.rect);
        // The checked-out image sits at the left edge, in the room NodeText keeps free with four
        // leading spaces. The checked-in one is centred for a width of 16: in a column 100 wide it
        // starts (100 - 16) / 2 = 42 from the left.
        if (Index.column() == vtcDocumentstate && R->Nodetype == ntdDocument && frmKLIcons) {
            if (R->documentstate == dsCheckedOut && !frmKLIcons->imgCheckedOut.isNull())
                Painter->drawImage(Option.rect.left() + 2, Option.rect.top(), frmKLIcons->imgCheckedOut);
            else if (R->documentstate == dsCheckedIn && !frmKLIcons->imgCheckedIn.isNull())
                Painter->drawImage(Option.rect.left() + (Option.rect.width() - 16) / 2, Option.rect.top(),
                                   frmKLIcons->imgCheckedIn);
        }
    }

protected:
    // The base paint asks for this option, so an icon set here is drawn by the style, which also
    // moves the text to the right of it.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        const auto* T = static_cast<const TdzKLTreeDocuments*>(parent());
        const TDocumentRec* R = T->Rec(Index);
        if (!R || Index.column() != vtcTitle || !frmKLIcons)
            return;
        // The number means different things by node type: for a folder it is an index into
        // ilDocuments, for a document an index into the system's icons.
        const int Image = T->NodeImageIndex(Index);
        QIcon Icon;
        if (R->Nodetype == ntdDocumentFolder) {
            if (frmKLIcons->ilDocuments)
                Icon = frmKLIcons->ilDocuments->Icon(Image);
        } else {
            Icon = SystemIcon(Image);
        }
        if (Icon.isNull())
            return;
        Option->icon = Icon;
        // Without this feature flag the style ignores the icon.
        Option->features |= QStyleOptionViewItem::HasDecoration;
        Option->decorationSize = QSize(16, 16);
    }
};

int Compare(const QString& A, const QString& B) { return CompareNames(A, B); }
// Three-way result by comparing, not by subtracting, because a difference of two 64-bit sizes may
// not fit an int. Diff(3, 7) gives -1, Diff(7, 3) gives 1, equal values give 0.
template <class T> int Diff(T A, T B) { return A < B ? -1 : (B < A ? 1 : 0); }

} // namespace

TdzKLTreeDocuments::TdzKLTreeDocuments(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    // The tree owns the delegate as its parent, and the delegate finds its records through that
    // same parent.
    setItemDelegate(new TDocumentsDelegate(this));
    FRereadOnMasterChanged = true;
    fOptions = TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Comes last, since building the header already works on the settings made above.
    CreateHeader();
}

// The layout is saved here while the header still exists; the base class and the child widgets are
// torn down after this body.
TdzKLTreeDocuments::~TdzKLTreeDocuments() { WriteUserparams(); }

// ------------------------------------------------------------ properties

void TdzKLTreeDocuments::SetColumnsAvailable(TdzKLTreeDocumentsColumns Value)
{
    if (Value == fColumnsAvailable)
        return;
    fColumnsAvailable = Value;
    CreateHeader();
}

// The selected document's number is fetched before Read clears the tree, so the document is
// focused again if the new client has it too. With FRereadOnMasterChanged off the value is just
// stored and the caller has to run Read, which allows both masters to be set at the cost of one
// query.
void TdzKLTreeDocuments::SetMasterClient_Nr(const QString& Value)
{
    if (Value == fMasterClient_Nr)
        return;
    fMasterClient_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedDocument_Nr());
}

void TdzKLTreeDocuments::SetMasterProject_Nr(const QString& Value)
{
    if (Value == fMasterProject_Nr)
        return;
    fMasterProject_Nr = Value;
    if (FRereadOnMasterChanged)
        Read(SelectedDocument_Nr());
}

// The record hangs on the node of the first column, so an index of any column is first moved
// there. The pointer leads into the node itself: it must not be used after the node is removed or
// after Read, which clears them all. Null comes back when there is no node or it holds another
// type.
TDocumentRec* TdzKLTreeDocuments::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* It = FModel->Item(Index.siblingAtColumn(0));
    return It ? std::any_cast<TDocumentRec>(&It->Data) : nullptr;
}

// Folders have an empty key, so a key identifies documents alone.
QString TdzKLTreeDocuments::NodeKey(const QModelIndex& Index) const
{
    const TDocumentRec* R = Rec(Index);
    return R && R->Nodetype == ntdDocument ? R->document_nr : QString();
}

int TdzKLTreeDocuments::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& Ix) {
        if (const TDocumentRec* R = Rec(Ix); R && R->Nodetype == ntdDocument)
            ++N;
    });
    return N;
}

// Goes by the focused node, not by the selection, and may therefore be a folder. With several rows
// selected it is still the one that has the focus.
TDocumentRec* TdzKLTreeDocuments::SelectedData() const { return Rec(FocusedNode()); }

QString TdzKLTreeDocuments::SelectedDocument_Nr() const
{
    const TDocumentRec* R = SelectedData();
    return R && R->Nodetype == ntdDocument ? R->document_nr : QString();
}

// Focuses the document and always reports it: status and OnSelectionChanged follow even if the
// number is not found or already has the focus, so listeners also learn that a folder or nothing
// is current.
void TdzKLTreeDocuments::SetSelectedDocument_Nr(const QString& Value)
{
    const QModelIndex N = FindNode(Value);
    if (N.isValid() && N != FocusedNode().siblingAtColumn(0)) {
        // FocusChanged calls this method, so moving the focus with events on would lead back in
        // here. Note that NoEvents is set to false afterwards, not to its former value; a caller
        // that needs it on must set it again.
        NoEvents = true;
        SetFocusedNode(N);
        NoEvents = false;
        // Adds the row to the selection and leaves other selected rows as they are.
        selectionModel()->select(N, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Persistent indexes, because DeleteByNr removes rows while it walks the list and plain ones would
// then point at the wrong rows. Testing the first column is enough, as whole rows are selected.
std::vector<QPersistentModelIndex> TdzKLTreeDocuments::SelectedDocumentNodes() const
{
    std::vector<QPersistentModelIndex> L;
    ForEachNode([&](const QModelIndex& Ix) {
        const TDocumentRec* R = Rec(Ix);
        if (R && R->Nodetype == ntdDocument && selectionModel()->isSelected(Ix))
            L.emplace_back(Ix);
    });
    return L;
}

int TdzKLTreeDocuments::SelectedDocumentsCount() const { return int(SelectedDocumentNodes().size()); }

// An empty number is turned away here, since empty is also the key of the folders.
TDocumentRec* TdzKLTreeDocuments::FindByNr(const QString& Document_nr) const
{
    return Document_nr.isEmpty() ? nullptr : Rec(FindNode(Document_nr));
}

// A folder is passed on as an empty number, which tells the listeners that no document is current.
void TdzKLTreeDocuments::FocusChanged(const QModelIndex& Current)
{
    if (NoEvents)
        return;
    const TDocumentRec* R = Rec(Current);
    SetSelectedDocument_Nr(R && R->Nodetype == ntdDocument ? R->document_nr : QString());
}

// ------------------------------------------------------------ statement

QString TdzKLTreeDocuments::GetSQLSortOrder() const
{
    return SQLNameOrder("df.foldername") + QStringLiteral(", d.documentfolder_nr, ") + SQLNameOrder("d.title")
        + (SortDirection() != 0 ? QStringLiteral(" desc") : QStringLiteral(" asc"));
}

// Builds the statement with a placeholder for each value and fills Params in the same order. Empty
// filters add no condition. The inner joins mean that a document needs a folder, a project entry
// and a client to appear, and one with two live project entries comes back as two rows. Rows
// stamped in storniert stay out, which is how deleted documents vanish.
QString TdzKLTreeDocuments::BuildSQL(const QString& document_nr, QVariantList& Params) const
{
    QString SQL = QStringLiteral(
        "SELECT d.document_nr,d.title,d.filename,d.filesize,d.filedate,d.creator_nr,d.state,d.type, "
        "d.securitylevel,d.documentfolder_nr, d.CheckedOutBy_Nr, d.comment, d.checkedoutdate, d.lastchange,  "
        "df.foldername, dp.client_nr, dp.project_nr, df.comment as documentfoldercomment, dp.documentproject_nr,  "
        "d.lastchangeby_nr,d.documentnumber,  c.clientname  FROM documents d, documentfolders df, "
        "documentprojects dp, clients c  WHERE d.storniert is null and dp.storniert is null    "
        "and d.documentfolder_nr = df.documentfolder_nr   and d.document_nr = dp.document_nr   "
        "and dp.client_nr = c.client_nr ");
    SQL = ReplaceOrderBy(SQL, GetSQLSortOrder());
    // All conditions in one, so their values stay in the order they are written.
    QStringList C;
    // From here each condition and its value are added as a pair; a condition put in without its
    // value, or in another place, would shift all later values to the wrong placeholders.
    Params.clear();
    if (!fMasterClient_Nr.isEmpty()) {
        C << QStringLiteral("(dp.client_nr = ?)");
        Params << fMasterClient_Nr;
    }
    if (!fMasterProject_Nr.isEmpty()) {
        C << QStringLiteral("(dp.project_nr = ?)");
        Params << fMasterProject_Nr;
    }
    if (!FilterText.isEmpty()) {
        C << QStringLiteral("(d.title like ? escape '!' or d.keywords like ? escape '!' or d.comment like ? escape '!' "
                            "or d.filename like ? escape '!')");
        const QString L = LikeContains(FilterText);
        // Four times the same pattern, one for each of the four placeholders above.
        Params << L << L << L << L;
    }
    if (!FilterDocumentnumber.isEmpty()) {
        bool Ok = false;
        const int N = FilterDocumentnumber.trimmed().toInt(&Ok);
        C << QStringLiteral("(d.documentnumber = ?)");
        // Text that is not a number is searched as 0 instead of dropping the condition, so "abc"
        // does not suddenly list everything.
        Params << (Ok ? N : 0);
    }
    if (FilterDateFrom != 0) {
        C << QStringLiteral("(d.date_created >= ?)");
        Params << engine::DateParam(FilterDateFrom);
    }
    if (FilterDateTill != 0) {
        C << QStringLiteral("(d.date_created < ?)");
        // Dates count in days, so the last day is included by asking for less than the next one:
        // with a till date of 45000 the condition is below 45001, and a document made on that day
        // at 17:00 still matches.
        Params << engine::DateParam(FilterDateTill + 1);
    }
    if (FilterFiletype != kldsAll) {
        int Type = 0;
        switch (FilterFiletype) {
        case kldsDatabaseReadOnly: Type = 1; break;
        case kldsLink: Type = 2; break;
        case kldsTemplate: Type = 3; break;
        // Other filter values fall back to type 0.
        default: Type = 0; break;
        }
        C << QStringLiteral("(d.type = ?)");
        Params << Type;
    }
    if (!document_nr.isEmpty()) {
        C << QStringLiteral("(d.document_nr = ?)");
        Params << document_nr;
    }
    // The conditions are joined with "and" into one, so a row has to meet all of them.
    if (!C.isEmpty())
        SQL = AddWhereCondition(SQL, C.join(QStringLiteral(" and ")));
    return SQL;
}

// ------------------------------------------------------------ reading

void TdzKLTreeDocuments::AddRow(TDataSet* Q, QPersistentModelIndex& Folder, QString& FolderKey)
{
    const QString RowFolder = S(Q, "documentfolder_nr");
    // The validity check matters for the first row: if its folder number is empty, it equals the
    // empty start key, and without the check no folder node would be made.
    if (RowFolder != FolderKey || !Folder.isValid()) {
        TDocumentRec F;
        F.Nodetype = ntdDocumentFolder;
        F.documentfoldername = S(Q, "foldername");
        F.documentfolder_nr = RowFolder;
        F.nodecomment = S(Q, "documentfoldercomment");
        Folder = FModel->AddNode(QModelIndex(), std::move(F), false);
        FolderKey = RowFolder;
    }
    TDocumentRec R;
    R.Nodetype = ntdDocument;
    R.nodecomment = S(Q, "comment");
    R.documentfolder_nr = RowFolder;
    R.LastChangeBy_Nr = S(Q, "lastchangeby_nr");
    R.LastChange = D(Q, "lastchange");
    R.document_nr = S(Q, "document_nr");
    R.client_Nr = S(Q, "client_nr");
    R.project_nr = S(Q, "project_nr");
    R.title = S(Q, "title");
    R.filename = S(Q, "filename");
    // Numbers outside the known range are pulled to its nearest end, so the enum never holds a
    // value the switches and text functions do not know. A stored type of 99, for example, becomes
    // dtText.
    R.documentstate = TDocumentState(std::clamp(int(I(Q, "state")), int(dsNone), int(dsCheckedOut)));
    R.documenttype = TDocumentType(std::clamp(int(I(Q, "type")), 0, int(TDocumentType::dtText)));
    R.documentnumber = int(I(Q, "documentnumber"));
    R.CheckedOutDate = D(Q, "checkedoutdate");
    R.CheckedOutBy_Nr = S(Q, "CheckedOutBy_Nr");
    // A blank, not an empty text, for documents nobody has checked out. The name is looked up with
    // a query of its own for each checked-out row that has a proper user number.
    R.CheckedOutBy = QStringLiteral(" ");
    if (R.documentstate == dsCheckedOut && IsGUID(R.CheckedOutBy_Nr))
        R.CheckedOutBy = DataOpenSQLFieldValue(QStringLiteral("select ")
                                                   + SQLConcat({QStringLiteral("firstname"), QStringLiteral("' '"),
                                                                QStringLiteral("lastname")})
                                                   + QStringLiteral(" as fullname from users where user_nr = ? "),
                                               QStringLiteral("fullname"), QString(), {R.CheckedOutBy_Nr})
                             .toString();
    R.Securitylevel = int(I(Q, "securitylevel"));
    R.documentproject_nr = S(Q, "documentproject_nr");
    R.clientname = S(Q, "clientname");
    R.fullprojectname = R.clientname;
    // Documents that are not links count as present; the disk is asked for links alone.
    R.FileExists = true;
    if (R.documenttype == TDocumentType::dtLink) {
        const QFileInfo Info(R.filename);
        R.FileExists = !R.filename.isEmpty() && Info.exists();
        // Date and size of a link come from the file as it is now, not from the database. A
        // negative size is taken as 0, and a missing file leaves both untouched.
        if (R.FileExists) {
            R.filedate = FileDateTime(R.filename);
            R.filesize = std::max<qint64>(0, FileSize64(R.filename));
        }
    } else {
        R.filedate = D(Q, "filedate");
        R.filesize = I(Q, "filesize");
    }
    FModel->AddNode(Folder, std::move(R), false);
}

// Rebuilds the whole tree and tries to give back what the user had: open folders and the focused
// document. Document_nr names the document to focus afterwards; empty means the current one.
// Returns false if there is no master to read for, and true otherwise, also when the reading was
// cancelled.
bool TdzKLTreeDocuments::Read(const QString& Document_nr)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    // Without a proper client or project number the statement would list the documents of all
    // clients, so that has to be allowed by FDisplayDataWithoutMaster. Otherwise the tree is left
    // empty.
    if (!IsGUID(fMasterClient_Nr) && !IsGUID(fMasterProject_Nr) && !FDisplayDataWithoutMaster) {
        NoEvents = true;
        ClearNodes();
        NoEvents = false;
        return false;
    }
    bool HadExpanded = false;
    {
        setUpdatesEnabled(false);
        Wait W;
        // Gives events and painting back on every way out, including an exception from a query;
        // otherwise the tree would stay frozen.
        struct Release {
            TdzKLTreeDocuments* T;
            ~Release() { T->NoEvents = false; T->setUpdatesEnabled(true); }
        } Guard{this};
        // The folder numbers are remembered, not the indexes, as all nodes are replaced below.
        QSet<QString> Expanded;
        ForEachNode([&](const QModelIndex& Ix) {
            const TDocumentRec* R = Rec(Ix);
            if (R && !R->documentfolder_nr.isEmpty() && isExpanded(Ix))
                Expanded.insert(R->documentfolder_nr);
        });
        HadExpanded = !Expanded.isEmpty();
        // Has to be settled before ClearNodes, because the current number is read from the focused
        // node.
        const QString Key = Document_nr.isEmpty() ? SelectedDocument_Nr() : Document_nr;
        NoEvents = true;
        ClearNodes();
        QVariantList Params;
        // Kept in the member as well, where CheckEnabled takes a non-empty statement as the sign
        // that there is something to print.
        SQL_data = BuildSQL(QString(), Params);
        bool Abort = false;
        if (OnReadProgress)
            OnReadProgress(this, 0, 0, Abort, rpStart);
        int Counter = 0;
        {
            std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL_data, Params);
            QPersistentModelIndex Folder;
            QString FolderKey;
            while (Q && Q->Active() && !Q->Eof()) {
                if (ReadCancelled(Counter))
                    Abort = true;
                ++Counter;
                if (OnReadProgress)
                    OnReadProgress(this, Counter, Q->RecordCount(), Abort, rpProgress);
                // On a cancel the rows read so far stay in the tree, and the steps below run as
                // after a full read.
                if (Abort)
                    break;
                AddRow(Q.get(), Folder, FolderKey);
                Q->Next();
            }
        }
        // The dataset is already released by the end of the block above, so a handler called here
        // does not meet an open query.
        if (OnReadProgress)
            OnReadProgress(this, Counter, Counter, Abort, rpFinished);
        for (int i = 0; i < FModel->rowCount(); ++i) {
            const QModelIndex F = FModel->index(i, 0);
            if (const TDocumentRec* R = Rec(F); R && FModel->rowCount(F) > 0 && Expanded.contains(R->documentfolder_nr))
                expand(F);
        }
        NoEvents = false;
        // Everything is opened when there are at most two folders, when a text filter is set, so
        // that hits are not hidden in closed folders, or when no folder was open before, as on the
        // first read. With five folders of which two were open, just those two open again.
        if (FModel->rowCount() < 3 || !FilterText.isEmpty() || !HadExpanded)
            expandAll();
        // Focus: the only document, else the asked-for one.
        if (Count() == 1) {
            QModelIndex Only;
            ForEachNode([&](const QModelIndex& Ix) {
                if (const TDocumentRec* R = Rec(Ix); R && R->Nodetype == ntdDocument)
                    Only = Ix;
            });
            // Events are held back so that the change is reported once, by the call below, and not
            // a second time through FocusChanged.
            NoEvents = true;
            SetFocusedNode(Only);
            NoEvents = false;
            if (OnSelectionChanged)
                OnSelectionChanged(this);
        } else {
            SetSelectedDocument_Nr(Key);
        }
        if (const QModelIndex N = FocusedNode(); N.isValid()) {
            selectionModel()->select(N, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            scrollTo(N, QAbstractItemView::EnsureVisible);
        }
    }
    // Stands outside the block, so status and handlers run with painting on and the wait state
    // ended.
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return true;
}

// ------------------------------------------------------------ settings

bool TdzKLTreeDocuments::ReadUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    LoadTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

bool TdzKLTreeDocuments::WriteUserparams(const QString&)
{
    if (fTreeguid.isEmpty() || !UserParamStore)
        return false;
    SaveTreeHeaderLayout(fTreeguid, Header(), true);
    return true;
}

void TdzKLTreeDocuments::HeaderPopupColumnChange(int Column, bool Visible)
{
    TdzKLCustomTree::HeaderPopupColumnChange(Column, Visible);
}

// ------------------------------------------------------------ header and texts

void TdzKLTreeDocuments::CreateHeader()
{
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    if (Right(RightRead, DocumentsRightEdit)) {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    } else {
        setDragEnabled(false);
    }
    const Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter, Rt = Qt::AlignRight | Qt::AlignVCenter;
    struct Col {
        const char* Caption;
        int Width, Min, Max;
        Qt::Alignment Align;
        int Member;
    };
    // The rows are added in this order, which has to match the vtc column numbers used by
    // NodeText, NodeLess and the delegate. Member is the bit that decides on visibility, not the
    // column number.
    const Col Cols[] = {
        {"Titel", 250, 100, 400, L, kldTitle},
        {"Dok.Nr.", 60, 0, 0, Rt, kldDocumentNumber},
        {"Typ", 120, 0, 0, L, kldDocumenttype},
        {"Status", 100, 0, 0, L, kldDocumentstate},
        {"Sicherheitsst.", 80, 0, 0, L, kldSecuritylevel},
        {"Letzte Änderung", 100, 60, 0, L, kldFiledate},
        {"Größe", 60, 60, 0, Rt, kldFilesize},
        {"Dateiname", 250, 80, 0, L, kldFilename},
        // Shown with the file name's member.
        {"Kunde / Projekt", 150, 40, 0, L, kldFilename},
    };
    // The type column shows the longest type ("Datensafe nicht edit.") whole.
    int TypeWidth = 0;
    QStyleOptionViewItem Cell;
    // Measured through the style, so its margins around the text are counted too.
    Cell.initFrom(this);
    Cell.font = font();
    Cell.features = QStyleOptionViewItem::HasDisplay;
    Cell.displayAlignment = L;
    for (int T = int(TDocumentType::dtDatabase); T <= int(TDocumentType::dtText); ++T) {
        Cell.text = GetDocumentTypeText(TDocumentType(T));
        TypeWidth = std::max(TypeWidth, style()->sizeFromContents(QStyle::CT_ItemViewItem, &Cell, QSize(), this).width());
    }
    for (const Col& C : Cols) {
        // The fixed width is the lower limit: if the longest type needs 148 the column gets 148,
        // if it needs 90 it stays at 120.
        const int Width = C.Member == kldDocumenttype ? std::max(C.Width, TypeWidth) : C.Width;
        // The captions contain umlauts in UTF-8, which a Latin-1 conversion would garble.
        TdzKLTreeColumn TC{QString::fromUtf8(C.Caption), Width, C.Min, C.Max, true, true, C.Member == kldTitle, C.Align};
        const int Ix = AddColumn(TC);
        // A column that is not available is added all the same and hidden, so the column numbers
        // stay the same whatever fColumnsAvailable says.
        Header()->SetColumnVisible(Ix, (fColumnsAvailable & (1u << C.Member)) != 0);
    }
    Header()->SetSortColumn(-1);
    RebuildHeaderMenu();
    DisplayStatus();
    CreatingHeader = false;
}

QVariant TdzKLTreeDocuments::NodeText(const QModelIndex& Index, int Column) const
{
    const TDocumentRec* R = Rec(Index);
    if (!R)
        return {};
    // Folders have text in the title column and an empty one elsewhere.
    if (R->Nodetype == ntdDocumentFolder)
        return Column == vtcTitle ? QVariant(R->documentfoldername) : QVariant(QString());
    const QString Blank = QStringLiteral(" ");
    switch (Column) {
    case vtcTitle: return R->title;
    case vtcDocumentNumber: return R->documentnumber > 0 ? QString::number(R->documentnumber) : Blank;
    case vtcDocumenttype: return GetDocumentTypeText(R->documenttype);
    // The four spaces keep the name clear of the image the delegate draws at the left of this
    // cell.
    case vtcDocumentstate: return R->CheckedOutBy.isEmpty() ? Blank : QStringLiteral("    ") + R->CheckedOutBy;
    case vtcSecuritylevel: return GetSecurityLevelText(R->Securitylevel);
    case vtcFiledate: return R->filedate == 0 ? Blank : FormatDateTime(QStringLiteral("ddddd"), R->filedate);
    case vtcFilesize: return R->filesize <= 0 ? Blank : FormatFileSize(R->filesize);
    case vtcFilename: return R->filename;
    case vtcClientname: return R->fullprojectname;
    default: return {};
    }
}

// Builds the hint from the back: first name, file name and description, then the line about the
// last change is put in front. For a link with a comment this reads: last change, name, file name,
// description. An invalid value means no hint.
QVariant TdzKLTreeDocuments::NodeHint(const QModelIndex& Index, int Column) const
{
    const TDocumentRec* R = Rec(Index);
    if (!R)
        return {};
    const QString Breaks = QStringLiteral("\r\n\r\n");
    if (Column == vtcTitle) {
        QString H;
        if (R->Nodetype == ntdDocument) {
            H = QStringLiteral("Dokumentname: ") + R->title;
            if (R->documenttype == TDocumentType::dtLink)
                H += Breaks + QStringLiteral("Dateiname: ") + R->filename;
            if (!R->nodecomment.isEmpty())
                H += Breaks + QStringLiteral("Beschreibung: ") + R->nodecomment;
        } else if (!R->nodecomment.isEmpty()) {
            H = QStringLiteral("Ablageverzeichnis: ") + R->documentfoldername + Breaks + R->nodecomment;
        }
        // AddRow does not fill this field for folders, so the line on the last change appears for
        // documents.
        if (!R->LastChangeBy_Nr.isEmpty()) {
            const QString Who = GetUserCaption(R->LastChangeBy_Nr, false);
            if (!Who.isEmpty()) {
                const QString Changed = QStringLiteral("Letzte Änderung am %1 von %2")
                                            .arg(FormatDateTime(QStringLiteral("ddddd hh:nn"), R->LastChange), Who);
                H = H.isEmpty() ? Changed : Changed + Breaks + H;
            }
        }
        return H.isEmpty() ? QVariant() : QVariant(H);
    }
    if (Column == vtcDocumenttype && R->Nodetype == ntdDocument && R->documentstate == dsCheckedOut)
        return QStringLiteral("Ausgecheckt von: ") + R->CheckedOutBy + QStringLiteral("\r\nam ")
            + FormatDateTime(QStringLiteral("ddddd hh:nn"), R->CheckedOutDate);
    return {};
}

// Gray can hit links alone, as AddRow sets FileExists to true for the other types. The state is
// that of the last Read; a file that turns up later stays gray until then.
QVariant TdzKLTreeDocuments::NodeForeground(const QModelIndex& Index, int) const
{
    const TDocumentRec* R = Rec(Index);
    if (R && R->Nodetype == ntdDocument && !R->FileExists)
        return QColor(Qt::gray);
    return {};
}

int TdzKLTreeDocuments::NodeImageIndex(const QModelIndex& Index) const
{
    const TDocumentRec* R = Rec(Index);
    if (!R)
        return -1;
    if (R->Nodetype == ntdDocumentFolder)
        return 0;
    // A link may lead to a directory, which then gets the directory icon instead of one chosen by
    // the extension. This asks the disk each time the cell is prepared for painting.
    const bool Folder = !R->filename.isEmpty() && QFileInfo(R->filename).isDir();
    return GetSystemIconIndex(R->filename, Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
}

// Strictly "less": equal rows, unknown columns and nodes without a record give false in both
// directions, as a sort needs it. Folder records carry no title, so by title two folders count as
// equal.
bool TdzKLTreeDocuments::NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
{
    const auto* RA = std::any_cast<TDocumentRec>(&A->Data);
    const auto* RB = std::any_cast<TDocumentRec>(&B->Data);
    if (!RA || !RB)
        return false;
    int C = 0;
    switch (Column) {
    case vtcTitle: C = Compare(RA->title, RB->title); break;
    case vtcDocumentstate: C = Compare(RA->CheckedOutBy, RB->CheckedOutBy); break;
    case vtcFilename: C = Compare(RA->filename, RB->filename); break;
    case vtcClientname: C = Compare(RA->fullprojectname, RB->fullprojectname); break;
    case vtcDocumentNumber: C = Diff(RA->documentnumber, RB->documentnumber); break;
    case vtcDocumenttype: C = Diff(int(RA->documenttype), int(RB->documenttype)); break;
    case vtcSecuritylevel: C = Diff(RA->Securitylevel, RB->Securitylevel); break;
    case vtcFiledate: C = Diff(RA->filedate, RB->filedate); break;
    case vtcFilesize: C = Diff(RA->filesize, RB->filesize); break;
    default: break;
    }
    return C < 0;
}

// ------------------------------------------------------------ commands' enabling

bool TdzKLTreeDocuments::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if (!isEnabled())
        return false;
    const QString k = guid_nr.isEmpty() ? SelectedDocument_Nr() : guid_nr;
    const TDocumentRec* F = SelectedData();
    switch (pmcmd) {
    case pmcdDelete:
        return Right(RightDelete) && !HasOption(klOpActionDisabledDelete) && !k.isEmpty() && !FReadOnly;
    case pmcdEdit:
        // Editing takes one document at a time, so more than one selected row disables it.
        // DropDocument asks for this command too and thereby inherits the limit.
        return Right(RightNew, DocumentsRightEdit) && !HasOption(klOpActionDisabledEdit) && !k.isEmpty() && !FReadOnly
            && SelectedDocumentsCount() <= 1;
    case pmcdNew:
    case pmcdNewFromScanner:
        // A new document needs something to belong to: the project of the focused document or one
        // of the masters, unless the tree may work without them.
        return Right(RightNew) && !HasOption(klOpActionDisabledNew) && !FReadOnly
            && ((F && !F->project_nr.isEmpty()) || !fMasterProject_Nr.isEmpty() || !fMasterClient_Nr.isEmpty()
                || FDisplayDataWithoutMaster);
    case pmcdPrint:
        return (Right(RightRead) || Right(RightNew, DocumentsRightEdit)) && !SQL_data.isEmpty() && FModel->rowCount() > 0;
    case pmcdFolderCreate:
        return Right(RightFolderNew);
    case pmcdFolderDelete:
        return Right(RightFolderDelete) && F && F->documentfolder_nr != QLatin1String(CentralFolder);
    case pmcdFolderRename:
        return Right(RightFolderNew, RightFolderEdit) && F && F->documentfolder_nr != QLatin1String(CentralFolder);
    default:
        return true;
    }
}

// ------------------------------------------------------------ deleting

bool TdzKLTreeDocuments::DeleteByNr(const QString& Document_nr, bool ask)
{
    const TDocumentRec* Found = FindByNr(Document_nr);
    if (!Found)
        return false;
    const int n = SelectedDocumentsCount();
    const QString Question = n == 1
        ? QStringLiteral("Wollen Sie das Dokument\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Found->title)
        : QStringLiteral("Wollen Sie die %1 Dokumente wirklich löschen?").arg(n);
    if (ask && !AskYesNoOwner(window(), Question, QStringLiteral("Dokument löschen"), QString(), 3, QStringLiteral("icoDelete")))
        return false;
    bool Result = false;
    QPersistentModelIndex Next;
    // Removing nodes moves the focus, and each move would otherwise be reported as a selection
    // made by the user.
    NoEvents = true;
    for (const QPersistentModelIndex& N : SelectedDocumentNodes()) {
        if (!N.isValid())
            continue;
        const QString Key = NodeKey(N);
        Result = DeleteDocumentInDB(Key);
        // The neighbour has to be found before the node is removed. Being persistent, it follows
        // the shift: when row 1 goes, the neighbour from row 2 is still the right one in row 1. If
        // it is deleted itself in a later round, the index is set again there.
        const QModelIndex Sib = N.sibling(N.row() + 1, 0);
        Next = Sib.isValid() ? QPersistentModelIndex(Sib) : QPersistentModelIndex();
        // A document the database did not stamp keeps its node.
        if (!Result)
            continue;
        const QModelIndex Folder = N.parent();
        // The last document takes its folder node along, since Read shows no empty folders either.
        if (Folder.isValid() && FModel->rowCount(Folder) < 2)
            FModel->RemoveNode(Folder);
        else
            FModel->RemoveNode(N);
    }
    NoEvents = false;
    // Events are on again at this point, so the move to the neighbour counts as a normal focus
    // change.
    if (Next.isValid()) {
        clearSelection();
        SetFocusedNode(Next);
        selectionModel()->select(Next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DisplayStatus();
    return Result;
}

bool TdzKLTreeDocuments::DeleteSelected(bool ask) { return DeleteByNr(SelectedDocument_Nr(), ask); }

// Nothing is erased: the document and its project entries get a stamp in storniert, which BuildSQL
// filters out. Rows already stamped are skipped and keep their first date. If the first update
// fails, the second is not tried.
bool TdzKLTreeDocuments::DeleteDocumentInDB(const QString& document_nr)
{
    // The stamp uses local time, the change date UTC; both statements take the same three values
    // in this order.
    const QVariantList P{engine::DateParam(Now()), engine::DateParam(NowUTC()), document_nr};
    if (!DataExecSQL(QStringLiteral("update documents set storniert = ?, LastChange = ? where Document_nr = ? and storniert is null"),
                     true, nullptr, nullptr, P))
        return false;
    return DataExecSQL(QStringLiteral("update documentprojects set storniert = ?, LastChange = ? where Document_nr = ? and storniert is null"),
                       true, nullptr, nullptr, P);
}

// ------------------------------------------------------------ drag and drop

bool TdzKLTreeDocuments::AcceptsDrop(QObject* Source, const QModelIndex& Target) const
{
    if (qobject_cast<TdzKLTreeDocuments*>(Source) && Target.isValid()) {
        const TDocumentRec* R = Rec(Target);
        return R && R->Nodetype == ntdDocumentFolder;
    }
    return true;
}

// Files the document under the target folder and reads the tree again. It checks the target
// itself, because AcceptsDrop also lets the empty area pass.
bool TdzKLTreeDocuments::DropDocument(const TdzKLTreeDocuments* Source, const QModelIndex& Target)
{
    const TDocumentRec* F = Rec(Target);
    if (!Source || !F || F->Nodetype != ntdDocumentFolder)
        return false;
    // The dragged document is the source's, which is this tree's only when
    // the drag stays inside it.
    const QString Doc = Source->SelectedDocument_Nr();
    // Rights and selection are asked of the source tree, as the document is edited there.
    if (Doc.isEmpty() || !Source->CheckEnabled(pmcdEdit, Doc))
        return false;
    if (!DataExecSQL(QStringLiteral("update documents set documentfolder_nr = ?,lastchange = ? where document_nr = ? "), true,
                     nullptr, nullptr, {F->documentfolder_nr, engine::DateParam(NowUTC()), Doc}))
        return false;
    // F points into a node that Read removes, so it must not be used after this line.
    Read(QString());
    return true;
}

int TdzKLTreeDocuments::DropFiles(const QStringList& Files)
{
    if (!CheckEnabled(pmcdNew, QString()))
        return 0;
    int Added = 0;
    QString Last;
    // A copy on purpose: the loop puts the target of a shell link in place of the file dropped.
    for (QString File : Files) {
        QString Parameter;
        if (File.toLower().endsWith(ShellLinkExtension)) {
            QString Path, Dir, Args, Description;
            try {
                if (ReadShellLink(File, Path, Dir, Args, Description) && !Path.isEmpty()) {
                    File = Path;
                    Parameter = Args;
                }
            } catch (const std::exception&) {
                // Not a desktop entry: the file itself is filed.
            }
        }
        TAddDocumentRequest R;
        R.FileName = File;
        R.Project_nr = fMasterProject_Nr;
        R.Client_nr = fMasterClient_Nr;
        // Dropped files are filed as links, with the type left open to change through TypeLocked.
        R.DocumentType = TDocumentType::dtLink;
        R.TypeLocked = false;
        R.Parameter = Parameter;
        if (AddDocumentToProject(R)) {
            ++Added;
            Last = R.Document_nr;
        }
    }
    // Focuses the document added last. If none was added, Last is empty and Read goes back to the
    // one that had the focus.
    Read(Last);
    return Added;
}

// Offers a move, whatever actions the view asks for. A focused folder has no document number and
// so cannot be dragged.
void TdzKLTreeDocuments::startDrag(Qt::DropActions)
{
    const QString Doc = SelectedDocument_Nr();
    if (Doc.isEmpty())
        return;
    auto* Drag = new QDrag(this);
    auto* Mime = new QMimeData;
    Mime->setData(QLatin1String(DocumentMime), Doc.toUtf8());
    Drag->setMimeData(Mime);
    // Runs until the drop is over. A drop inside this tree calls Read meanwhile, so no record or
    // index from before may be used afterwards.
    Drag->exec(Qt::MoveAction);
}

void TdzKLTreeDocuments::dragEnterEvent(QDragEnterEvent* Event)
{
    // A source is set when the drag comes from this application; drags from outside must bring
    // URLs. The exact place is checked later, in dragMoveEvent.
    if (Event->source() || Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeDocuments::dragMoveEvent(QDragMoveEvent* Event)
{
    if (AcceptsDrop(Event->source(), indexAt(Event->position().toPoint())))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TdzKLTreeDocuments::dropEvent(QDropEvent* Event)
{
    const QModelIndex Target = indexAt(Event->position().toPoint());
    // Tree sources are dealt with first and always end here, so a refused move is not tried as a
    // file drop.
    if (auto* Source = qobject_cast<TdzKLTreeDocuments*>(Event->source())) {
        if (!AcceptsDrop(Source, Target) || !DropDocument(Source, Target)) {
            Event->ignore();
            return;
        }
        Event->acceptProposedAction();
        return;
    }
    if (Event->mimeData()->hasUrls()) {
        QStringList Files;
        // Web addresses and other URLs that are no local files are passed over; if none is left,
        // DropFiles gets an empty list and adds nothing.
        for (const QUrl& U : Event->mimeData()->urls())
            if (U.isLocalFile())
                Files << U.toLocalFile();
        Event->acceptProposedAction();
        DropFiles(Files);
        return;
    }
    Event->ignore();
}

} // namespace kl
