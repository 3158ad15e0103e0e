/*
 * Shows the contacts of a client as a tree of two levels and runs the commands on them. A top node
 * holds the contact's whole record; its child rows carry only a type, the key and their two texts,
 * so code that needs contact data goes from the focused row through HeadOf to the top node. Read
 * fills the tree and keeps the SQL and its parameters, which Print runs again. Menu and tool bar
 * both end in ExecutePopupmenuCommand, and CheckEnabled decides what is available. Record pointers
 * lead into the nodes and die with the next Read.
 */
#include "records/dzKLTreeContactDetails.h"

#include "records/FormContactEdit.h"
#include "trees/dzKLTreeClients.h" // LikeContains

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNetUtils.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QMenu>
#include <QSet>

namespace kl {

namespace {

const char* const RightEdit = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";    // "Kunde bearbeiten"
const char* const RightCreate = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";  // "Kunde anlegen"
const char* const RightDelete = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";  // "Kunde löschen"
const char* const RightShow = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";    // "Kunden ansehen"

bool ContactDetailsRight(const char* R) { return HasRight(QString::fromLatin1(R)); }

const QString Break = QStringLiteral("\n");

// Text in quotes with a space in front, to be hung onto a caption; an empty text adds nothing.
QString Quoted(const QString& S) { return S.isEmpty() ? QString() : QStringLiteral(" \"") + S + u'"'; }

// The lines that are not empty, joined by line breaks.
QString Lines(const QStringList& Parts)
{
    QStringList L;
    for (const QString& P : Parts)
        if (!P.trimmed().isEmpty())
            L << P;
    return TrimTrailingBreaks(L.join(Break));
}

} // namespace

// The number to dial: phone1, else phone2, else mobile. An empty result, also for null, is what
// CheckEnabled takes as nothing to dial.
QString GetPhone(const TContactRec* data)
{
    if (!data)
        return {};
    return !data->phone1.isEmpty() ? data->phone1 : !data->phone2.isEmpty() ? data->phone2 : data->mobile;
}

QString GetEmail(const TContactRec* data)
{
    if (!data)
        return {};
    return !data->email1.isEmpty() ? data->email1 : data->email2;
}

QString GetWebsite(const TContactRec* data) { return data ? data->website : QString(); }

// Joins the filled parts with the separator. Weg 1, zip 12345, city Berlin and country Deutschland
// with a comma give "Weg 1,12345 Berlin,Deutschland"; without the zip it is "Weg
// 1,Berlin,Deutschland".
QString BuildAddressText(const TContactRec* data, const QString& Seperator, bool replacequotes)
{
    if (!data)
        return {};
    QString S;
    auto Add = [&S, &Seperator](const QString& Part) {
        if (Part.isEmpty())
            return;
        if (!S.isEmpty())
            S += Seperator;
        S += Part;
    };
    Add(data->address1);
    Add(data->address2);
    Add(data->zip);
    // Zip and city belong to one part, so the city cannot go through Add: a space joins it to the
    // zip, and the separator is used only when there is no zip.
    if (!data->city.isEmpty()) {
        if (!data->zip.isEmpty())
            S += u' ';
        else if (!S.isEmpty())
            S += Seperator;
        S += data->city;
    }
    Add(data->state);
    Add(data->country);
    if (replacequotes)
        S.replace(u'"', QStringLiteral("\\\""));
    return S;
}

QString BuildPhoneText(const TContactRec* data)
{
    if (!data)
        return {};
    QStringList L;
    for (const QString& P : {data->phone1, data->phone2})
        if (!P.isEmpty())
            L << P;
    if (!data->mobile.trimmed().isEmpty())
        L << QStringLiteral("(M) ") + data->mobile;
    return L.join(QStringLiteral(" / "));
}

QString BuildEmailText(const TContactRec* data)
{
    if (!data)
        return {};
    QStringList L;
    for (const QString& P : {data->email1, data->email2})
        if (!P.isEmpty())
            L << P;
    return L.join(QStringLiteral(" / "));
}

TdzKLTreeContactDetails::TdzKLTreeContactDetails(QWidget* Parent) : TdzKLCustomTree(Parent)
{
    // The two flags work together when the client changes: SetMasterClient_Nr reads again at once,
    // and Read shows nothing as long as no valid client key is set.
    FRereadOnMasterChanged = true;
    FDisplayDataWithoutMaster = false;
    fOptions = TreeOptionBit(klopCreatePopupmenu);
    LoadContactTexts();
    CreateHeader();
}

TdzKLTreeContactDetails::~TdzKLTreeContactDetails() = default;

void TdzKLTreeContactDetails::SetMasterClient_Nr(const QString& Value)
{
    if (Value == FMasterClient_Nr)
        return;
    FMasterClient_Nr = Value;
    // The key of the old selection is passed on, but among another client's contacts it is
    // normally not found; Read then focuses the first contact.
    if (FRereadOnMasterChanged)
        Read(SelectedContact_Nr());
}

// The data hangs on column 0, so an index of either column works. The result is null when there is
// no item or it holds another type, and otherwise points into the node itself.
TContactRec* TdzKLTreeContactDetails::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = FModel->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TContactRec>(&I->Data) : nullptr;
}

// Only top nodes have a key. Detail rows carry contact_nr too but give an empty text here, so a
// key stands for the contact's own node.
QString TdzKLTreeContactDetails::NodeKey(const QModelIndex& Index) const
{
    const TContactRec* R = Rec(Index);
    return R && R->Nodetype == ntcContactType ? R->contact_nr : QString();
}

// The tree has just two levels, so the parent, if there is one, is the contact's node.
QModelIndex TdzKLTreeContactDetails::HeadOf(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return {};
    const QModelIndex I = Index.siblingAtColumn(0);
    return I.parent().isValid() ? I.parent() : I;
}

// Never a detail row's record, since that lacks phone, address and the rest.
TContactRec* TdzKLTreeContactDetails::SelectedData() const { return Rec(HeadOf(FocusedNode())); }

QString TdzKLTreeContactDetails::SelectedContact_Nr() const
{
    const TContactRec* R = SelectedData();
    return R ? R->contact_nr : QString();
}

// Selects a contact by key: opens its node and focuses a row of it. An unknown key changes nothing
// and reports nothing.
void TdzKLTreeContactDetails::SetSelectedContact_Nr(const QString& Value)
{
    const QModelIndex Head = FindNode(Value);
    if (!Head.isValid())
        return;
    // The focus goes to the contact's "Name" row when it has one.
    QModelIndex Target;
    for (int i = 0; i < FModel->rowCount(Head); ++i)
        if (const TContactRec* R = Rec(FModel->index(i, 0, Head)); R && R->Nodetype == ntcName)
            Target = FModel->index(i, 0, Head);
    if (!Target.isValid())
        Target = Head;
    // Expanding, focusing and selecting can each raise events; they are muted here and the change
    // is reported once below.
    NoEvents = true;
    expand(Head);
    SetFocusedNode(Target);
    selectionModel()->select(Target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(Target, QAbstractItemView::PositionAtCenter);
    NoEvents = false;
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// The keys of all contacts with a selected row, separated by semicolons. Several selected rows of
// one contact give its key once.
QString TdzKLTreeContactDetails::SelectedListContact_Nr() const
{
    QStringList Keys;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        if (const TContactRec* R = Rec(HeadOf(I)); R && !Keys.contains(R->contact_nr))
            Keys << R->contact_nr;
    return Keys.join(u';');
}

int TdzKLTreeContactDetails::Count() const
{
    int N = 0;
    ForEachNode([&](const QModelIndex& I) {
        if (const TContactRec* R = Rec(I); R && !R->contact_nr.isEmpty())
            ++N;
    });
    return N;
}

TContactRec* TdzKLTreeContactDetails::FindByNr(const QString& contact_nr, TKLContactNodeType nt) const
{
    TContactRec* Found = nullptr;
    ForEachNode([&](const QModelIndex& I) {
        // The walk goes on after a hit, so Found is checked to keep the first match.
        if (TContactRec* R = Rec(I); !Found && R && R->Nodetype == nt && R->contact_nr == contact_nr)
            Found = R;
    });
    return Found;
}

// ------------------------------------------------------------------ header and display

void TdzKLTreeContactDetails::CreateHeader()
{
    CreatingHeader = true;
    TdzKLCustomTree::CreateHeader();
    AddColumn({QStringLiteral("Bezeichnung"), 140, 140, 140, false, false});
    AddColumn({QStringLiteral("Text"), 400, 0, 0, true, false});
    // Hidden and without sorting, because the row order has meaning: contacts as the SELECT orders
    // them, and below each its details in the order Read adds them.
    Header()->setVisible(false);
    Header()->setSortIndicatorShown(false);
    Header()->setSectionsClickable(false);
    Header()->SetSortColumn(-1);
    Header()->setStretchLastSection(true);
    setWordWrap(true);
    CreatingHeader = false;
}

QVariant TdzKLTreeContactDetails::NodeText(const QModelIndex& Index, int Column) const
{
    const TContactRec* R = Rec(Index);
    if (!R)
        return {};
    return Column == 0 ? R->nodetext : R->nodetext2;
}

QVariant TdzKLTreeContactDetails::NodeHint(const QModelIndex& Index, int) const
{
    const TContactRec* R = Rec(HeadOf(Index));
    return R && !R->info.isEmpty() ? QVariant(R->info) : QVariant();
}

QVariant TdzKLTreeContactDetails::NodeForeground(const QModelIndex& Index, int) const
{
    const TContactRec* R = Rec(Index);
    const TContactRec* H = Rec(HeadOf(Index));
    if (!R || !H)
        return {};
    // An inactive contact is grey in all of its rows, which takes precedence over the dark blue of
    // the caption.
    if (!H->Active)
        return QColor(0x80, 0x80, 0x80);
    return R->Nodetype == ntcContactType ? QVariant(QColor(0x00, 0x00, 0x80)) : QVariant();
}

QVariant TdzKLTreeContactDetails::NodeFont(const QModelIndex& Index, int Column) const
{
    const TContactRec* R = Rec(Index);
    if (!R)
        return {};
    QFont F = font();
    // Captions are bold, and the text column of detail rows is underlined unless the row is of
    // type ntcItem; an empty result leaves the font of the view.
    if (R->Nodetype == ntcContactType)
        F.setBold(true);
    else if (Column == 1 && R->Nodetype != ntcItem)
        F.setUnderline(true);
    else
        return {};
    return F;
}

void TdzKLTreeContactDetails::FocusChanged(const QModelIndex& Current)
{
    // A detail row passes the focus to its contact's "Name" row.
    const TContactRec* R = Rec(Current);
    // The check for a name row matters: without one SetSelectedContact_Nr would focus the top
    // node, and the detail row could never keep the focus. The return is needed because
    // SetSelectedContact_Nr has already updated the status and told the listener.
    if (R && R->Nodetype != ntcName && R->Nodetype != ntcContactType && FindByNr(R->contact_nr, ntcName)) {
        SetSelectedContact_Nr(R->contact_nr);
        return;
    }
    DisplayStatus();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// ------------------------------------------------------------------ reading

QString TdzKLTreeContactDetails::BuildSQL(QVariantList& Params) const
{
    // The question marks are filled in order, so each condition appends its text and its parameter
    // together. Cancelled contacts (storniert set) are left out.
    QString SQL = QStringLiteral("select ct.*, c.clientname, c.info, clientid  from contacts ct, clients c where "
                                 "ct.storniert is null and c.client_nr = ct.client_nr ");
    // Without a valid client key this condition is missing and the contacts of all clients come;
    // Read lets that happen only with FDisplayDataWithoutMaster.
    if (IsGUID(FMasterClient_Nr)) {
        SQL += QStringLiteral("and c.client_nr = ? ");
        Params << FMasterClient_Nr;
    }
    if (!FilterText.isEmpty()) {
        // The pattern from LikeContains has to use the exclamation mark as its escape character.
        SQL += QStringLiteral("and ct.name like ? escape '!' ");
        Params << LikeContains(FilterText);
    }
    return SQL + QStringLiteral("order by ct.client_nr, ct.contacttype, ct.date_created");
}

// Fills the tree again and puts the focus on contact_nr, or on the first contact if that key is
// empty or gone. The result is true when the query gave a data set, also an empty one.
bool TdzKLTreeContactDetails::Read(const QString& contact_nr)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    if (!IsGUID(FMasterClient_Nr) && !FDisplayDataWithoutMaster) {
        // No client, no list: the kept SQL is cleared as well, which disables printing.
        ClearNodes();
        SQL_data.clear();
        FParams.clear();
        DisplayStatus();
        return false;
    }
    setUpdatesEnabled(false);
    BeginWait();
    // Remembered by key, because ClearNodes makes the old indexes invalid.
    QSet<QString> Expanded;
    for (int i = 0; i < FModel->rowCount(); ++i)
        if (const QModelIndex H = FModel->index(i, 0); isExpanded(H))
            Expanded << NodeKey(H);
    // Mutes events while nodes go and come; a listener would see a half-built tree.
    NoEvents = true;
    ClearNodes();
    FParams.clear();
    SQL_data = BuildSQL(FParams);
    const auto Q = DataOpenSQL(SQL_data, FParams);
    const bool HasState = Q && Q->FindField(QStringLiteral("state"));
    for (; Q && Q->Active() && !Q->Eof(); Q->Next()) {
        auto S = [&Q](const char* F) {
            const TField* X = Q->FindField(QLatin1String(F));
            return X ? X->AsString() : QString();
        };
        // A missing column counts as null, so FieldByName below is reached only for columns that
        // exist.
        auto Null = [&Q](const char* F) {
            const TField* X = Q->FindField(QLatin1String(F));
            return !X || X->IsNull();
        };
        TContactRec H;
        H.Nodetype = ntcContactType;
        H.contact_nr = S("contact_nr");
        H.client_Nr = S("client_nr");
        H.Name = S("name").trimmed();
        H.description = S("description");
        // The contact's own comment; the column c.info of the SELECT belongs to the client.
        H.info = S("comment");
        H.phone1 = S("phone1");
        H.phone2 = S("phone2");
        H.fax = S("fax");
        H.mobile = S("mobile");
        H.email1 = S("email1");
        H.email2 = S("email2");
        H.address1 = S("address1").trimmed();
        H.address2 = S("address2").trimmed();
        H.city = S("city").trimmed();
        if (HasState)
            H.state = S("state").trimmed();
        H.country = S("country").trimmed();
        H.zip = S("zip");
        H.website = S("website");
        H.textualaddress = S("textualaddress");
        // The number is kept as stored, also one outside the table, so that CopyContact can write
        // it back; only the text stays empty for 0 or an unknown number.
        H.iSalutation = Null("salutation") ? 0 : Q->FieldByName(QStringLiteral("salutation"))->AsInteger();
        H.salutation = H.iSalutation > 0 && H.iSalutation < SalutationCount ? SalutationTexts[H.iSalutation] : QString();
        H.title = S("title");
        H.Active = !Null("active") && Q->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
        if (!Null("date_created"))
            H.itemdate = Q->FieldByName(QStringLiteral("date_created"))->AsDateTime();
        const int Type = Null("contacttype") ? 0 : Q->FieldByName(QStringLiteral("contacttype"))->AsInteger();
        // A type outside the known ones is moved to the nearest: -1 becomes 0, one that is too
        // large becomes the last.
        H.contacttype = TKLContactType(std::clamp(Type, 0, ContactTypeCount - 1));
        if (!Null("birthday"))
            H.birthday = Q->FieldByName(QStringLiteral("birthday"))->AsDateTime();
        FormatContactCaption(H.contacttype, H.Name, H.description, H.nodetext, H.iSalutation);

        // The detail rows, each only with a text.
        std::vector<std::pair<TKLContactNodeType, std::pair<QString, QString>>> Rows;
        // Rows are collected before any node is added, so that a contact without details can be
        // skipped entirely. The order of the calls is the order in the tree.
        auto Row = [&Rows](TKLContactNodeType T, const char* Label, const QString& Text) {
            if (!Text.isEmpty())
                Rows.push_back({T, {QString::fromUtf8(Label), Text}});
        };
        // The name with its salutation, else the description. With neither there is no name row,
        // and selecting the contact focuses its top node.
        Row(ntcName, "Name",
            !H.Name.isEmpty() ? (H.salutation.isEmpty() ? QString() : H.salutation + u' ') + TrimTrailingBreaks(H.Name)
                              : H.description.trimmed());
        // A free-text address wins over the single fields, which are used only when it is blank.
        QString Address = TrimTrailingBreaks(H.textualaddress);
        if (Address.trimmed().isEmpty()) {
            // A city without a postcode still shows.
            const QString ZipCity = Null("zip") ? H.city : (H.zip + u' ' + H.city);
            Address = Lines({H.address1, H.address2, ZipCity, H.state, Null("country") ? QString() : H.country});
        }
        Row(ntcAddress, "Anschrift", Address);
        Row(ntcPhone, "Telefon",
            Lines({H.phone1.trimmed(), H.phone2.trimmed(),
                   H.mobile.trimmed().isEmpty() ? QString() : QStringLiteral("(M) ") + H.mobile}));
        Row(ntcFax, "Fax", H.fax);
        Row(ntcEmail, "E-Mail", Lines({H.email1, H.email2}));
        Row(ntcWeb, "Web", H.website);
        Row(ntcBirthday, "Geburtstag", H.birthday > 0 ? DateToStr(H.birthday) : QString());
        Row(ntcInfo, "Kommentar", TrimTrailingBreaks(H.info));
        // A contact without any detail is not listed.
        if (Rows.empty())
            continue;
        // Copied first, since the next line moves H into the node.
        const QString Key = H.contact_nr;
        const QModelIndex HeadIndex = FModel->AddNode(QModelIndex(), std::move(H), HasOption(klOpCheckboxSupport));
        // The caption spills over into the empty text column.
        setFirstColumnSpanned(HeadIndex.row(), QModelIndex(), true);
        for (auto& [Type, Texts] : Rows) {
            TContactRec D;
            D.Nodetype = Type;
            D.contact_nr = Key;
            D.nodetext = Texts.first;
            D.nodetext2 = Texts.second;
            FModel->AddNode(HeadIndex, std::move(D), false);
        }
    }
    NoEvents = false;
    // Open nodes are restored when a key was given, something was open before and the list does
    // not hold exactly one contact; otherwise the first contact opens.
    if (!contact_nr.isEmpty() && FModel->rowCount() != 1 && !Expanded.isEmpty()) {
        for (int i = 0; i < FModel->rowCount(); ++i)
            if (const QModelIndex H = FModel->index(i, 0); Expanded.contains(NodeKey(H)))
                expand(H);
    } else if (FModel->rowCount() > 0) {
        expand(FModel->index(0, 0));
    }
    // Looks the key up first, because SetSelectedContact_Nr does nothing for an unknown one and
    // the tree would be left without focus.
    if (!contact_nr.isEmpty() && FindNode(contact_nr).isValid())
        SetSelectedContact_Nr(contact_nr);
    else if (FModel->rowCount() > 0)
        SetFocusedNode(FModel->index(0, 0));
    if (const QModelIndex F = FocusedNode(); F.isValid()) {
        selectionModel()->select(F, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(F, QAbstractItemView::PositionAtCenter);
    }
    // Ends what BeginWait and setUpdatesEnabled began above; a return in between would leave the
    // view frozen.
    EndWait();
    setUpdatesEnabled(true);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return Q != nullptr;
}

// ------------------------------------------------------------------ commands

bool TdzKLTreeContactDetails::CheckEnabled(int pmcmd, const QString&) const
{
    // Decides for menu, tool bar and commands alike. The key argument is ignored: the answer is
    // always about the selected contact.
    if (!isEnabled())
        return false;
    const TContactRec* R = SelectedData();
    const bool EditOrCreate = ContactDetailsRight(RightEdit) || ContactDetailsRight(RightCreate);
    // New contacts and copies need a client to belong to.
    const bool Master = !FMasterClient_Nr.isEmpty();
    switch (pmcmd) {
    case pmccNew: return EditOrCreate && !HasOption(klOpActionDisabledNew) && !FReadOnly && Master;
    case pmccEdit: return EditOrCreate && !HasOption(klOpActionDisabledEdit) && R && !FReadOnly;
    case pmccDelete: return ContactDetailsRight(RightEdit) && !HasOption(klOpActionDisabledDelete) && R && !FReadOnly;
    case pmccPrint: return (ContactDetailsRight(RightShow) || EditOrCreate) && !SQL_data.isEmpty() && FModel->rowCount() > 0;
    case pmccCallPhone: return !GetPhone(R).isEmpty();
    case pmccSendEmail: return !GetEmail(R).isEmpty();
    case pmccSendLetter: return R && !R->address1.isEmpty();
    case pmccAddressToClipboard: return !BuildAddressText(R, Break, false).isEmpty();
    case pmccOpenWebsite: return R && !R->website.isEmpty();
    case pmccCopyContact: return R && EditOrCreate && !HasOption(klOpActionDisabledNew) && !FReadOnly && Master;
    case pmccShowInMap: return R && !R->address1.isEmpty() && !MapSearchURL(BuildAddressText(R, QStringLiteral(","), false)).isEmpty();
    }
    return false;
}

QString TdzKLTreeContactDetails::ExecutePopupmenuCommand(int pmcmd, const QString&, const QString&)
{
    QString Key = SelectedContact_Nr();
    // R points into the tree. Commands that read again destroy that node, so R must not be used
    // after them.
    const TContactRec* R = SelectedData();
    switch (pmcmd) {
    case pmccNew: ExecuteActionNew(Key); break;
    case pmccEdit: ExecuteActionEdit(Key); break;
    case pmccDelete: ExecuteActionDelete(Key); break;
    case pmccPrint: ExecuteActionPrint(Key); break;
    case pmccCallPhone:
        // Checked again here, since the call need not come from an enabled menu item or button.
        if (CheckEnabled(pmcmd, Key))
            DialPhoneNumber(GetPhone(R));
        break;
    case pmccSendEmail:
        if (CheckEnabled(pmcmd, Key))
            ShellOpen(QStringLiteral("mailto:") + GetEmail(R));
        break;
    case pmccAddressToClipboard:
        if (R)
            QApplication::clipboard()->setText((R->salutation.isEmpty() ? QString() : R->salutation + u' ') + R->Name
                                               + Break + BuildAddressText(R, Break, false));
        break;
    case pmccOpenWebsite:
        if (R)
            OpenWebsite(R->website);
        break;
    case pmccShowInMap:
        if (const QString U = MapSearchURL(BuildAddressText(R, QStringLiteral(","), false)); R && !U.isEmpty())
            ShellOpen(U);
        break;
    case pmccCopyContact:
        if (CheckEnabled(pmcmd, Key)) {
            const QString Copy = CopyContact(R);
            if (!Copy.isEmpty()) {
                // The copy is already stored and remains even if the dialog is cancelled. This
                // Read selects it, which matters because ExecuteActionEdit works only with a
                // selected contact.
                Read(Copy);
                ExecuteActionEdit(Copy);
                Read(Copy);
            }
        }
        break;
    default: break;
    }
    return QString();
}

// Stores a copy of the contact under a new key for the same client and returns that key, or an
// empty text when it failed.
QString TdzKLTreeContactDetails::CopyContact(const TContactRec* R)
{
    if (!R)
        return {};
    const QString Key = NewGUIDString();
    auto Q = std::make_unique<TADODataSet>();
    Q->SetConnection(MainConnection);
    // No row has the new key yet, so this opens an empty data set that only supplies the columns
    // for Append.
    if (!DataOpenDataSetSQL(Q.get(), QStringLiteral("select * from contacts where contact_nr = ?"), {Key}))
        return {};
    try {
        Q->Append();
        auto F = [&Q](const char* Name) { return Q->FieldByName(QLatin1String(Name)); };
        // Blank texts are not written. The columns keep what Append gave them, which matters for
        // zip, where Read tests for null and not for an empty text.
        auto Copy = [&](const char* Name, const QString& V) {
            if (!V.trimmed().isEmpty())
                F(Name)->SetAsString(V);
        };
        F("contact_nr")->SetAsString(Key);
        F("client_nr")->SetAsString(R->client_Nr);
        F("creator_nr")->SetAsString(CurrentUserNr);
        // date_created is local time, lastchange below is UTC; mind this when comparing them.
        F("date_created")->SetAsDateTime(Now());
        F("active")->SetAsInteger(R->Active ? 1 : 0);
        F("contacttype")->SetAsInteger(int(R->contacttype));
        F("salutation")->SetAsInteger(R->iSalutation);
        // Muster becomes "Kopie von Muster"; a contact known only by its description keeps that
        // unchanged.
        if (!R->Name.trimmed().isEmpty())
            F("name")->SetAsString(QStringLiteral("Kopie von ") + R->Name);
        Copy("description", R->description);
        Copy("comment", R->info);
        Copy("phone1", R->phone1);
        Copy("phone2", R->phone2);
        Copy("email1", R->email1);
        Copy("email2", R->email2);
        Copy("fax", R->fax);
        Copy("mobile", R->mobile);
        Copy("address1", R->address1);
        Copy("address2", R->address2);
        Copy("zip", R->zip);
        Copy("country", R->country);
        Copy("city", R->city);
        Copy("website", R->website);
        Copy("textualaddress", R->textualaddress);
        if (R->birthday > 0)
            F("birthday")->SetAsDateTime(R->birthday);
        F("lastchange")->SetAsDateTime(NowUTC());
        Q->Post();
    } catch (const std::exception& E) {
        ShowErrorDialog(QString::fromUtf8(E.what()), QStringLiteral("Kontakt duplizieren"));
        return {};
    }
    return Key;
}

// guid_nr goes out as the new contact's key. It is emptied first, because ExecutePopupmenuCommand
// passes in the selected contact's key, which must not reach the handler or the dialog as the one
// to edit.
bool TdzKLTreeContactDetails::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmccNew, QString()))
        return false;
    guid_nr.clear();
    // A handler set from outside replaces the built-in dialog; its result is returned and the tree
    // is not read again here.
    if (const auto R = RunActionHandler(OnActionNewClicked, guid_nr))
        return *R;
    if (!ShowContactEdit(window(), guid_nr, FMasterClient_Nr))
        return false;
    Read(guid_nr);
    return true;
}

bool TdzKLTreeContactDetails::ExecuteActionEdit(const QString& guid_nr)
{
    // The check asks about the selection, so a contact must be selected even when a key is given;
    // an empty key stands for that selected contact.
    if (!CheckEnabled(pmccEdit, QString()))
        return false;
    QString Key = guid_nr.isEmpty() ? SelectedContact_Nr() : guid_nr;
    if (const auto R = RunActionHandler(OnActionEditClicked, Key))
        return *R;
    if (Key.isEmpty() || !ShowContactEdit(window(), Key, QString()))
        return false;
    Read(Key);
    return true;
}

bool TdzKLTreeContactDetails::ExecuteActionDelete(const QString& guid_nr)
{
    if (!CheckEnabled(pmccDelete, QString()))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedContact_Nr() : guid_nr;
    if (const auto R = RunActionHandler(OnActionDeleteClicked, Key))
        return *R;
    return DeleteByNr(Key, true);
}

bool TdzKLTreeContactDetails::ExecuteActionPrint(const QString& guid_nr)
{
    if (const auto R = RunActionHandler(OnActionPrintClicked, guid_nr))
        return true;
    return Print(guid_nr, true);
}

bool TdzKLTreeContactDetails::DeleteSelected(bool ask) { return DeleteByNr(SelectedContact_Nr(), ask); }

bool TdzKLTreeContactDetails::DeleteByNr(const QString& contact_nr, bool ask)
{
    // The contact has to be in the tree, since the question takes its name from the node.
    const TContactRec* R = FindByNr(contact_nr, ntcContactType);
    if (!R || contact_nr.isEmpty())
        return false;
    QString Display;
    if (!R->Name.isEmpty())
        Display = (R->salutation.isEmpty() ? QString() : R->salutation + u' ') + R->Name;
    else
        Display = R->description.trimmed().isEmpty() ? QStringLiteral("unbekannt") : R->description.trimmed();
    if (ask
        && !AskYesNoOwner(window(), QStringLiteral("Wollen Sie die Adresse\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Display),
                          QStringLiteral("Adresse löschen"), QString(), 0, QStringLiteral("icoDelete")))
        return false;
    // The database goes first; when it refuses, the node stays and the tree still matches it. R is
    // not valid after RemoveNode.
    if (!DeleteByNrInDB(contact_nr))
        return false;
    FModel->RemoveNode(FindNode(contact_nr));
    DisplayStatus();
    return true;
}

bool TdzKLTreeContactDetails::DeleteByNrInDB(const QString& guid_nr)
{
    // The row is not removed. storniert takes the time of the cancellation, which hides the
    // contact from BuildSQL; the condition keeps a second call from overwriting the first time.
    // LastChange is in UTC here as in CopyContact.
    return ExecSQL(QStringLiteral("update contacts set storniert = :now , LastChange = :utcnow where contact_nr = ? and "
                                  "storniert is null"),
                   true, nullptr, nullptr, {guid_nr});
}

// ------------------------------------------------------------------ printing

bool TdzKLTreeContactDetails::Print(const QString&, bool)
{
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.reportname = QStringLiteral("Contacts");
    Options.reporttitle = QStringLiteral("Kontakte / Adressen");
    Options.templatename = SysConfiguration.Printtemplate;
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poLandscape;
    if (!ShowReportOptions(window(), QStringLiteral("Contacts"), Options))
        return false;
    BeginWait();
    // Uses the SQL and parameters of the last Read, so the list follows the client and filter of
    // the tree. Data is declared before Report and so outlives it.
    const auto Data = DataOpenSQL(SQL_data, FParams);
    if (!Data) {
        EndWait();
        return false;
    }
    const QString ClientName = IsGUID(FMasterClient_Nr) ? GetClientCaption(FMasterClient_Nr, true) : QString();
    auto Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientName, QString(), {}, {},
                                   QString(), QString(), Options.showheader, Options.orientation,
                                   Options.showsignaturefield, {}, Data.get());
    TfrxReportPage* Page = GetReportPage(Report.get());
    TfrxBand* Head = AddColumnHeaderBand(Page, 1.05);
    TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlclients"), QString(), 3, 0.65,
                                         Data.get(), QStringLiteral("MasterData"));
    MD->Font.Size = 9;
    MD->Stretched = true;
    struct Col { const char* Caption; double Width; const char* Name; };
    // The names tie this table to the handlers below: memPhone calls memPhoneOnBeforePrint. A name
    // changed in only one of the two places leaves its column empty.
    const Col Cols[] = {{"Adressart", 3.9, "field_contacttype"}, {"Kontakt", 5.5, "memContact"},
                        {"Adresse", 6, "memAddress"},          {"Telefonnummer", 3.9, "memPhone"},
                        {"Faxnummer", 3.2, "memFax"},          {"E-Mail", 4.9, "memEmail"}};
    // Running left edge in centimetres: 0, 3.9, 9.4, 15.4, 19.3 and 22.5, with the right edge of
    // the last column at 27.4.
    double Left = 0;
    for (const Col& C : Cols) {
        // Widths and data lefts in centimetres, header lefts in report units.
        TfrxMemoView* H = AddColumnHeaderMemo(Head, QString::fromUtf8(C.Caption), haLeft, C.Width,
                                              Left * ReportUnitsPerCm, baNone, 2, 0);
        if (Left == 0)
            H->Style = QStringLiteral("colheaderleft");
        TfrxMemoView* M = AddDataMemo(MD, QString(), haLeft, C.Width, Left, baNone, 2, QString(), 0, false, 9);
        M->Name = QString::fromLatin1(C.Name);
        // The texts come from the database; without this a bracket in an address would be
        // evaluated as an expression.
        M->AllowExpressions = false;
        M->StretchMode = smActualHeight;
        M->OnBeforePrint = M->Name + QStringLiteral("OnBeforePrint");
        Left += C.Width;
    }
    // Gives the field's value in the row being printed, trimmed.
    auto V = [](TfrxReport& R, const char* Field) {
        return R.Calc(QStringLiteral("<sqlclients.\"") + QLatin1String(Field) + QStringLiteral("\">")).ToString().trimmed();
    };
    auto Set = [](TfrxComponent& S, const QString& T) { static_cast<TfrxMemoView&>(S).Text = T; };
    Report->RegisterHandler(QStringLiteral("field_contacttypeOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) {
        // A missing type counts as 0, as in Read, but a type out of range prints nothing instead
        // of moving to the nearest.
        const int T = V(R, "contacttype").toInt();
        Set(S, T >= 0 && T < ContactTypeCount ? ContactTypeNames[T] + u':' : QString());
    });
    Report->RegisterHandler(QStringLiteral("memContactOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) {
        const QString D = V(R, "description"), N = V(R, "name");
        Set(S, D.isEmpty() ? N : N.isEmpty() ? D : D + QStringLiteral(" / ") + N);
    });
    Report->RegisterHandler(QStringLiteral("memAddressOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) {
        Set(S, Lines({V(R, "address1"), V(R, "address2"), (V(R, "zip") + u' ' + V(R, "city")).trimmed(), V(R, "country")}));
    });
    Report->RegisterHandler(QStringLiteral("memPhoneOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) {
        const QString M = V(R, "mobile");
        Set(S, Lines({V(R, "phone1"), V(R, "phone2"), M.isEmpty() ? QString() : QStringLiteral("Mobilnummer:\n") + M}));
    });
    Report->RegisterHandler(QStringLiteral("memFaxOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) { Set(S, V(R, "fax")); });
    Report->RegisterHandler(QStringLiteral("memEmailOnBeforePrint"), [V, Set](TfrxReport& R, TfrxComponent& S) {
        const QString W = V(R, "website");
        Set(S, Lines({V(R, "email1"), V(R, "email2"), W.isEmpty() ? QString() : QStringLiteral("Webseite:\n") + W}));
    });
    TfrxBand* Comment = AddChildBand(Page, false, 0.5, 4);
    Comment->Name = QStringLiteral("ChildComment");
    Comment->Stretched = true;
    TfrxMemoView* Info = AddDataMemo(Comment, QString(), haLeft, 15, 1, baNone, 2,
                                     QString(), 0, false, 9);
    Info->AllowExpressions = false;
    Info->StretchMode = smActualHeight;
    Info->Name = QStringLiteral("memComment");
    // As the child of the data band it prints right after each contact.
    MD->Child = Comment;
    Comment->OnBeforePrint = QStringLiteral("ChildCommentOnBeforePrint");
    Report->RegisterHandler(QStringLiteral("ChildCommentOnBeforePrint"), [V, Info](TfrxReport& R, TfrxComponent& S) {
        const QString C = V(R, "comment");
        // S is the band here, so a contact without a comment takes no space. The band serves every
        // contact, hence Visible is set both ways each time.
        S.Visible = !C.isEmpty();
        Info->Text = QStringLiteral("Bemerkung:\n\n") + C;
    });
    EndWait();
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle, ClientName.isEmpty() ? QString() : ClientName + u'_');
}

// ------------------------------------------------------------------ menus and tool bar

void TdzKLTreeContactDetails::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    TdzKLCustomTree::PopupmenuPopup();
    // The entries are added on each popup, because captions, visibility and state depend on the
    // selected contact and the rights.
    const TContactRec* R = SelectedData();
    auto Add = [this](const QString& Caption, int Command, int Image, bool Visible) {
        AddTreeMenuItem(FPopupMenu, nullptr, Caption, [this](QAction* A) { PopupmenuItemClick(A); }, Command, Image,
                        CheckEnabled(Command, QString()), Visible, Command == pmccEdit, 0, false);
    };
    // Visible and enabled are separate: the entries for editing vanish without the right or in a
    // read-only tree, while a missing selection only disables those that need one.
    const bool Edit = (ContactDetailsRight(RightEdit) || ContactDetailsRight(RightCreate)) && !FReadOnly;
    Add(QStringLiteral("&Bearbeiten"), pmccEdit, 2, Edit);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("&Neuer Kontakt"), pmccNew, 0, Edit);
    Add(QStringLiteral("&Löschen"), pmccDelete, 1, Edit);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("Kontakt duplizieren"), pmccCopyContact, 76, Edit);
    if (Edit)
        AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("Anrufen") + Quoted(GetPhone(R)), pmccCallPhone, 25, true);
    Add(QStringLiteral("Brief schreiben"), pmccSendLetter, 8, false);
    Add(QStringLiteral("E-Mail schreiben") + Quoted(GetEmail(R)), pmccSendEmail, 26, true);
    // Left out completely without a website, while the entries for phone and mail stay and are
    // merely disabled.
    if (R && !R->website.isEmpty())
        Add(QStringLiteral("Webseite öffnen") + Quoted(R->website), pmccOpenWebsite, 27, true);
    Add(QStringLiteral("Auf Karte anzeigen") + Quoted(BuildAddressText(R, QStringLiteral(","), false)), pmccShowInMap, 46, true);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("Adresse in die Zwischenablage kopieren"), pmccAddressToClipboard, 43, true);
    AddTreeMenuSeparator(FPopupMenu, nullptr);
    Add(QStringLiteral("Kontaktliste drucken"), pmccPrint, 3, !HasOption(klOpActionDisabledPrint));
}

void TdzKLTreeContactDetails::PopupmenuItemClick(QAction* Sender)
{
    ExecutePopupmenuCommand(TreeTag(Sender), QString(), QString());
}

void TdzKLTreeContactDetails::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    // One click handler serves all command buttons and reads the command from the button's tag.
    const auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString(), QString());
    };
    auto Button = [&](const char* Caption, int Command, int Image, const char* Hint) {
        TToolButton* B = AddToolbarButton(FToolbar, QString::fromUtf8(Caption).remove(u'&'), Command, Image,
                                          QString::fromUtf8(Hint), true, Click);
        SetTreeTag(B->Action(), Command);
    };
    Button("&Neu", pmccNew, 0, "Neuen Kontakt anlegen");
    Button("&Löschen", pmccDelete, 1, "Kontakt löschen");
    Button("&Bearbeiten", pmccEdit, 2, "Kontakt bearbeiten");
    Button("&Drucken", pmccPrint, 3, "Kontaktliste drucken");
    TToolButton* Sep = AddToolbarButton(FToolbar, QStringLiteral("-"), 0, -1, QString(), true, nullptr);
    // A negative tag keeps the separator out of the enabling loop in DisplayStatus.
    Sep->Tag = -1;
    SetTreeTag(Sep->Action(), 1000);
    Button("Anrufen", pmccCallPhone, 25, "Anrufen");
    Button("E-Mail schreiben", pmccSendEmail, 26, "E-Mail schreiben");
    Button("Webseite öffnen", pmccOpenWebsite, 27, "Webseite öffnen");
    Button("Auf Karte anzeigen", pmccShowInMap, 46, "Auf Karte anzeigen");
    DisplayStatus();
}

// Brings the tool bar in line with the selected contact; runs after a change of focus, a read or a
// deletion.
void TdzKLTreeContactDetails::DisplayStatus()
{
    TdzKLCustomTree::DisplayStatus();
    if (!FToolbar)
        return;
    const TContactRec* R = SelectedData();
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag, QString()));
    SetToolbarButtonHint(FToolbar, pmccCallPhone, QStringLiteral("Anrufen") + Quoted(GetPhone(R)));
    SetToolbarButtonHint(FToolbar, pmccSendEmail, QStringLiteral("E-Mail schreiben") + Quoted(GetEmail(R)));
    SetToolbarButtonHint(FToolbar, pmccOpenWebsite, QStringLiteral("Webseite öffnen") + Quoted(GetWebsite(R)));
    const QString Address = BuildAddressText(R, Break, false);
    // mid(1) drops the space that Quoted puts in front, so the quoted address starts directly on
    // its own line.
    SetToolbarButtonHint(FToolbar, pmccShowInMap,
                         QStringLiteral("Auf Karte anzeigen") + (Address.isEmpty() ? QString() : u'\r' + Quoted(Address).mid(1)));
    SetToolbarButtonVisible(FToolbar, pmccNew, ContactDetailsRight(RightCreate) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmccEdit, ContactDetailsRight(RightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmccDelete, ContactDetailsRight(RightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmccPrint, ContactDetailsRight(RightShow) && !HasOption(klOpActionDisabledPrint));
    // Comes last, since only now is it settled which buttons are visible.
    HideLeadingSeparator(FToolbar);
}

} // namespace kl
