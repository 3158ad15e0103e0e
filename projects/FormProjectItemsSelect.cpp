/*
 * Modal dialog that lists billable project items not yet on a live invoice line and returns the
 * keys of the ticked ones. ShowProjectItemsSelect stores the presets, and Prepare hands them to
 * the filter fields, reads the list and ticks everything found. Each filter change runs ReadItems
 * again, which rebuilds the rows from one SQL query. The selection itself lives in slGUIDS, not in
 * the rows: ItemChanged keeps it in step with the ticks, and ReadItems restores the ticks from it.
 * DisplayStatus then derives the counter, the menu entries and the OK button from both.
 */
#include "projects/FormProjectItemsSelect.h"

#include "controls/dzLabelBuddies.h"

#include "projects/KLProjectRights.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "trees/KLFuncsTree.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/hhfuncs.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QTreeWidgetItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kl {

namespace {

// Either this right or rights::ProjektleistungAnlegen is enough to enable editing, see
// DisplayStatus.
const char* const RightProjectItemEdit = "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
// Column numbers of the tree; the order must match the header labels and the width table in the
// constructor, which list the columns by position.
enum { colDate, colName, colQuantity, colPricePayable, colPriceAccountable, colUser, colComment };

// A null or absent price gives an empty cell, while a stored zero is still shown as an amount.
QString Money(const TField* F)
{
    return F && !F->IsNull() ? Format(QStringLiteral("%m"), {F->AsCurrency().ToDouble()}) : QString();
}

// The value a date or number column sorts by (the day, the quantity, the
// price); the text columns sort by their text, case-insensitively.
constexpr int SelectSortRole = Qt::UserRole + 1;

// Row that compares by value instead of by displayed text where a value exists. As text, "10.00"
// would sort before "9.00"; through SelectSortRole 9 comes before 10.
class TSelectRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        // sortItems puts the clicked column into the header before it compares rows, so sortColumn
        // already names the right column here.
        const int C = treeWidget() ? treeWidget()->sortColumn() : colDate;
        const QVariant A = data(C, SelectSortRole), B = Other.data(C, SelectSortRole);
        // ReadItems sets the sort value for every row of a date, quantity or price column, even
        // when the cell is blank, so both sides are normally valid; an invalid one would count as
        // 0.
        if (A.isValid() || B.isValid())
            return A.toDouble() < B.toDouble();
        return text(C).compare(Other.text(C), Qt::CaseInsensitive) < 0;
    }
};

// Null counts as 0 here, so rows with a blank price sort together with those priced at zero.
double SelectMoneyValue(const TField* F)
{
    return F && !F->IsNull() ? F->AsCurrency().ToDouble() : 0.0;
}

} // namespace

TfrmProjectItemsSelect::TfrmProjectItemsSelect(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmProjectItemsSelect"));
    setWindowTitle(QStringLiteral("Auswahl Leistungsposten"));
    resize(820, 480);
    auto* V = new QVBoxLayout(this);
    dialogheader = new TdzWizardheader(this);
    dialogheader->setObjectName(QStringLiteral("dialogheader"));
    dialogheader->SetTitel(QStringLiteral("Offene Leistungsposten hinzufügen"));
    TStringList HeaderText;
    HeaderText.Add(QStringLiteral("Bitte wählen Sie alle Leistungsposten aus, die Sie in die Rechnung übernehmen möchten."));
    dialogheader->SetText(HeaderText);
    V->addWidget(dialogheader);
    auto* G = new QGridLayout();
    V->addLayout(G);
    cbClient = new TKLPickClient(this);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->SetEmptyText(QStringLiteral("Suchen"));
    // Kept as a member, unlike the other captions, because Prepare shows or hides it together with
    // cbClient.
    lbClient = new QLabel(QStringLiteral("&Kunde"), this);
    lbClient->setBuddy(cbClient);
    cbProject = new TKLPickProject(this);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    cbProject->SetEmptyText(QStringLiteral("Suchen"));
    cbUser = new TKLPickUser(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->SetEmptyText(QStringLiteral("Suchen"));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edDaterange_start = new TKLPickDate(this);
    edDaterange_start->setObjectName(QStringLiteral("edDaterange_start"));
    edDaterange_start->setToolTip(QStringLiteral("Abrechnungsbeginn"));
    edDaterange_end = new TKLPickDate(this);
    edDaterange_end->setObjectName(QStringLiteral("edDaterange_end"));
    edDaterange_end->setToolTip(QStringLiteral("Abrechnungsende"));
    G->addWidget(lbClient, 0, 0);
    G->addWidget(cbClient, 0, 1, 1, 3);
    G->addWidget(new QLabel(QStringLiteral("&Projekt"), this), 1, 0);
    G->addWidget(cbProject, 1, 1, 1, 3);
    G->addWidget(new QLabel(QStringLiteral("&Mitarbeiter"), this), 2, 0);
    G->addWidget(cbUser, 2, 1, 1, 3);
    G->addWidget(new QLabel(QStringLiteral("Leistungs&name"), this), 3, 0);
    G->addWidget(edSearch, 3, 1);
    G->addWidget(new QLabel(QStringLiteral("Von"), this), 3, 2);
    auto* Dates = new QHBoxLayout();
    Dates->addWidget(edDaterange_start);
    Dates->addWidget(new QLabel(QStringLiteral("Bis"), this));
    Dates->addWidget(edDaterange_end);
    G->addLayout(Dates, 3, 3);

    vtvProjectitems = new QTreeWidget(this);
    vtvProjectitems->setObjectName(QStringLiteral("vtvProjectitems"));
    vtvProjectitems->setRootIsDecorated(false);
    vtvProjectitems->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Leistung"), QStringLiteral("Menge"),
                                      QStringLiteral("Einkaufspreis"), QStringLiteral("Verkaufspreis"),
                                      QStringLiteral("Mitarbeiter"), QStringLiteral("Kommentar")});
    for (auto [C, W] : {std::pair{0, 100}, {1, 200}, {2, 70}, {3, 90}, {4, 90}, {5, 120}, {6, 140}})
        vtvProjectitems->setColumnWidth(C, W);
    KeepTreeHeaderLayout(vtvProjectitems, QStringLiteral("{7B854482-142F-4D37-9F55-24ED9D299DC6}"));
    // The list keeps its read order (date, name) until a header click sorts it.
    vtvProjectitems->header()->setSectionsClickable(true);
    vtvProjectitems->header()->setSortIndicatorShown(true);
    // Section -1 means that no column is marked as sorted, which fits the order delivered by the
    // query.
    vtvProjectitems->header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(vtvProjectitems->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortBy(Column); });
    vtvProjectitems->setContextMenuPolicy(Qt::CustomContextMenu);
    V->addWidget(vtvProjectitems, 1);

    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    miEdit = pm->addAction(QStringLiteral("Bearbeiten"), this, [this] { EditFocused(); });
    pm->addSeparator();
    miSelectAll = pm->addAction(QStringLiteral("Alle auswählen"), this, [this] { SelectAll(true); });
    miSelectNone = pm->addAction(QStringLiteral("Alles abwählen"), this, [this] { SelectAll(false); });

    auto* Buttons = new QHBoxLayout();
    lbCount = new QLabel(QStringLiteral("Anzahl: 0"), this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(lbCount, 1);
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Without an installed help system the button stays disabled; the click handler asks for the
    // hook again before using it.
    btnHelp->setEnabled(HookHelpSystem() != nullptr);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    Buttons->addWidget(btnHelp);
    V->addLayout(Buttons);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* Help = HookHelpSystem())
            Help->HelpTopic(QStringLiteral("projectitem_select.htm"));
    });

    // Same condition that DisplayStatus uses to enable the button: the dialog can't be accepted
    // with an empty selection.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!slGUIDS.isEmpty())
            done(QDialog::Accepted);
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(vtvProjectitems, &QTreeWidget::itemChanged, this, &TfrmProjectItemsSelect::ItemChanged);
    connect(vtvProjectitems, &QTreeWidget::currentItemChanged, this, [this] { DisplayStatus(); });
    connect(vtvProjectitems, &QTreeWidget::itemDoubleClicked, this, [this] { EditFocused(); });
    // The rights and tick counts are evaluated again just before the menu opens. For a scroll area
    // such as this tree the position arrives in viewport coordinates, hence the mapping through
    // viewport().
    connect(vtvProjectitems, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        DisplayStatus();
        pm->popup(vtvProjectitems->viewport()->mapToGlobal(P));
    });
    auto Reread = [this](QObject*) { ReadItems(QString()); };
    // The client goes to the project picker before the list is read, because ReadItems takes its
    // conditions from both fields.
    cbClient->OnSelectionChanged = [this](QObject*) {
        cbProject->Setclient_nr(cbClient->client_nr());
        ReadItems(QString());
    };
    cbProject->OnSelectionChanged = [this](QObject*) {
        cbUser->project_nr = cbProject->project_nr();
        ReadItems(QString());
    };
    cbUser->OnSelectionChanged = Reread;
    connect(edSearch, &QLineEdit::returnPressed, this, [this] {
        ReadItems(QString());
        edSearch->selectAll();
    });
    // editingFinished comes on Return or when the field loses focus, so the query doesn't run at
    // every keystroke in a date.
    for (TKLPickDate* D : {edDaterange_start, edDaterange_end})
        connect(D, &QDateEdit::editingFinished, this, [this] { ReadItems(QString()); });
    AssignLabelBuddies(this);
}

// The form is a local of ShowProjectItemsSelect, so the position is saved after OK and after
// cancelling alike.
TfrmProjectItemsSelect::~TfrmProjectItemsSelect() { SaveFormPosition(this, QString(), false); }

void TfrmProjectItemsSelect::showEvent(QShowEvent* Event)
{
    // Restores the position at the first show only; a later show of the same form leaves it where
    // the user moved it.
    if (!FShown)
        RestoreFormPosition(this, QString(), true, false);
    FShown = true;
    QDialog::showEvent(Event);
}

// Expects the My... members, the dates and the search text to be set already. The pickers are
// filled from client to project to user, as each one is narrowed by the one before.
void TfrmProjectItemsSelect::Prepare()
{
    cbClient->Setclient_nr(myclient_nr);
    cbProject->Setclient_nr(cbClient->client_nr());
    cbProject->Setproject_nr(MyProject_nr);
    cbUser->project_nr = cbProject->project_nr();
    cbUser->Setuser_nr(MyUser_Nr);
    // The client filter is visible only when the caller passed a client.
    cbClient->setVisible(!myclient_nr.isEmpty());
    lbClient->setVisible(!myclient_nr.isEmpty());
    ReadItems(QString());
    // Needs the rows from ReadItems. Each tick passes through ItemChanged, and that is what fills
    // slGUIDS with the preselection.
    SelectAll(true);
}

// Rebuilds the list from the current filters and puts the focus on FocusKey, or on the first row
// if that key is empty or no longer listed. Deletes all previous rows, so no item pointer may be
// kept across a call. Keys in slGUIDS stay even when the filter hides their rows.
void TfrmProjectItemsSelect::ReadItems(const QString& FocusKey)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Rows belong to the tree from their construction, so every setText and setCheckState below
    // emits itemChanged. The flag makes ItemChanged ignore these; a return added before the end
    // would have to reset it and restore the cursor.
    FReading = true;
    vtvProjectitems->clear();
    QString SQL = QStringLiteral(
        "SELECT pi.*, u.firstname, u.lastname, u.persnr, iu.shortcut as itemunitname FROM projectitems pi "
        "JOIN projects p ON pi.project_nr = p.project_nr LEFT JOIN users u ON pi.user_nr = u.user_nr "
        "LEFT JOIN itemunits iu ON iu.itemunit_nr = pi.itemunit_nr WHERE pi.storniert is null");
    QVariantList Params;
    const QString Search = edSearch->text().trimmed();
    if (!Search.isEmpty()) {
        QString Pattern = Search;
        // The escape character must be doubled first, otherwise the marks added for % and _ would
        // be doubled too. Example: 10%! becomes 10%!! and then 10!%!!, which matches the literal
        // text.
        Pattern.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
        SQL += QStringLiteral(" and (pi.projectitemname like ? escape '!')");
        Params << QStringLiteral("%") + Pattern + QStringLiteral("%");
    }
    // Items on a cancelled invoice line are offered again. The null test in the subquery is
    // essential: a single null in the list would make "not in" true for no row and leave the
    // dialog empty.
    SQL += QStringLiteral(" AND pi.accountable <> 0 and pi.projectitem_nr not in (select projectitem_nr from "
                          "invoiceitems where storniert is null and projectitem_nr is not null)");
    // Adds a condition together with its values, so that the order of Params stays that of the
    // question marks.
    auto Cond = [&](const QString& C, const QVariantList& P) {
        SQL += QStringLiteral(" AND ") + C;
        Params << P;
    };
    // Includes the direct subprojects of the chosen project, but not deeper levels.
    if (!cbProject->project_nr().isEmpty())
        Cond(QStringLiteral("(pi.project_nr = ? OR p.parent_project_nr = ?)"), {cbProject->project_nr(), cbProject->project_nr()});
    if (!cbClient->client_nr().isEmpty())
        Cond(QStringLiteral("(p.client_nr = ?)"), {cbClient->client_nr()});
    if (!cbUser->user_nr().isEmpty())
        Cond(QStringLiteral("(pi.user_nr = ?)"), {cbUser->user_nr()});
    // A date of 0 means that this end of the period is open.
    if (edDaterange_start->Date() != 0)
        Cond(QStringLiteral("(pi.itemdate >= %1)").arg(SQLDateTime(edDaterange_start->Date())), {});
    // Compares with the start of the following day so that items with a time on the last day are
    // included: with 31 March as the end, an item of 31 March 18:00 is before 1 April 00:00 and is
    // found.
    if (edDaterange_end->Date() != 0)
        Cond(QStringLiteral("(pi.itemdate < %1)").arg(SQLDateTime(edDaterange_end->Date() + 1)), {});
    SQL += QStringLiteral(" ORDER BY pi.itemdate, ") + SQLNameOrder("pi.projectitemname");
    const auto DS = DataOpenSQL(SQL, Params);
    CountProjectItems = 0;
    QTreeWidgetItem* Focus = nullptr;
    // A missing dataset is treated like an empty one: no rows and a count of 0.
    for (; DS && !DS->Eof(); DS->Next()) {
        auto Str = [&](const char* F) { const TField* X = DS->FindField(QString::fromLatin1(F)); return X ? X->AsString() : QString(); };
        const QString Key = Str("projectitem_nr");
        auto* Row = new TSelectRow(vtvProjectitems);
        Row->setData(0, Qt::UserRole, Key);
        const TField* Date = DS->FindField(QStringLiteral("itemdate"));
        Row->setText(colDate, Date && !Date->IsNull() ? DateToStr(Date->AsDateTime()) : QString());
        // Only the day counts for sorting, so 45000.75 becomes 45000; rows without a date get 0.
        Row->setData(colDate, SelectSortRole, Date && !Date->IsNull() ? std::floor(Date->AsDateTime()) : 0.0);
        Row->setText(colName, Str("projectitemname"));
        const int Minutes = DS->FindField(QStringLiteral("daterange_minutesneeded"))
            ? DS->FindField(QStringLiteral("daterange_minutesneeded"))->AsInteger()
            : 0;
        // Items with this template take their quantity from the minutes, shown as hours: 90
        // minutes give 1.50. All others show the stored quantity.
        const bool DateRange = Str("catalogitem_nr").compare(QStringLiteral("{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}"),
                                                             Qt::CaseInsensitive)
            == 0;
        const double Quantity = DS->FieldByName(QStringLiteral("quantity"))->AsFloat();
        Row->setText(colQuantity, (DateRange ? Format(QStringLiteral("%.2f"), {Minutes / 60.0})
                                             : Format(QStringLiteral("%.2f"), {Quantity}))
                                      + u' ' + Str("itemunitname"));
        Row->setData(colQuantity, SelectSortRole, DateRange ? Minutes / 60.0 : Quantity);
        Row->setTextAlignment(colQuantity, Qt::AlignRight | Qt::AlignVCenter);
        Row->setText(colPricePayable, Money(DS->FindField(QStringLiteral("price_payable"))));
        Row->setData(colPricePayable, SelectSortRole, SelectMoneyValue(DS->FindField(QStringLiteral("price_payable"))));
        const bool Billable = DS->FieldByName(QStringLiteral("accountable"))->AsInteger() != 0;
        Row->setText(colPriceAccountable, Billable ? Money(DS->FindField(QStringLiteral("price_accountable"))) : QString());
        Row->setData(colPriceAccountable, SelectSortRole, Billable ? SelectMoneyValue(DS->FindField(QStringLiteral("price_accountable"))) : 0.0);
        // Users are left-joined, so an item without a user still appears, with this cell blank.
        const QString Last = Str("lastname");
        Row->setText(colUser, Last.isEmpty() ? QString() : Last + QStringLiteral(", ") + Str("firstname"));
        Row->setText(colComment, Str("comment"));
        Row->setToolTip(colName, Str("comment"));
        Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
        // Restores the tick from slGUIDS, so a choice made under one filter is still there after
        // switching to another and back.
        Row->setCheckState(colName, slGUIDS.contains(Key) ? Qt::Checked : Qt::Unchecked);
        ++CountProjectItems;
        if (Key == FocusKey)
            Focus = Row;
    }
    FReading = false;
    // With an empty list topLevelItem returns null and no row gets the focus.
    if (!Focus)
        Focus = vtvProjectitems->topLevelItem(0);
    if (Focus) {
        vtvProjectitems->setCurrentItem(Focus);
        vtvProjectitems->scrollToItem(Focus, QAbstractItemView::PositionAtCenter);
    }
    QApplication::restoreOverrideCursor();
    DisplayStatus();
}

void TfrmProjectItemsSelect::SortBy(int Column)
{
    const QHeaderView* H = vtvProjectitems->header();
    const bool Reverse = H->sortIndicatorSection() == Column && H->sortIndicatorOrder() == Qt::AscendingOrder;
    // Sorts the present rows once; automatic sorting is not switched on.
    vtvProjectitems->sortItems(Column, Reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Carries a tick by the user or by SelectAll over to slGUIDS. Only the name column has a check
// box, and the contains test keeps each key in the list once.
void TfrmProjectItemsSelect::ItemChanged(QTreeWidgetItem* Item, int Column)
{
    if (FReading || Column != colName)
        return;
    const QString Key = Item->data(0, Qt::UserRole).toString();
    if (Item->checkState(colName) == Qt::Checked) {
        if (!slGUIDS.contains(Key))
            slGUIDS << Key;
    } else {
        slGUIDS.removeAll(Key);
    }
    DisplayStatus();
}

// Touches only the rows now listed; keys selected under another filter remain selected. The
// closing DisplayStatus covers the case where no tick changed and ItemChanged was therefore not
// called.
void TfrmProjectItemsSelect::SelectAll(bool Checked)
{
    for (int i = 0; i < vtvProjectitems->topLevelItemCount(); ++i)
        vtvProjectitems->topLevelItem(i)->setCheckState(colName, Checked ? Qt::Checked : Qt::Unchecked);
    DisplayStatus();
}

// Works with two counts that may differ: Checked covers the listed rows and governs the two
// selection entries, while slGUIDS also holds keys hidden by the filter and governs the label and
// the OK button. With 3 keys chosen and none of them listed, the label says 3 and "Alles abwählen"
// is disabled.
void TfrmProjectItemsSelect::DisplayStatus()
{
    int Checked = 0;
    for (int i = 0; i < vtvProjectitems->topLevelItemCount(); ++i)
        Checked += vtvProjectitems->topLevelItem(i)->checkState(colName) == Qt::Checked;
    lbCount->setText(slGUIDS.isEmpty() ? QStringLiteral("Gefundene Leistungsposten: %1").arg(CountProjectItems)
                                       : QStringLiteral("Gewählte Leistungsposten: %1").arg(slGUIDS.size()));
    miEdit->setEnabled(vtvProjectitems->currentItem() && bool(ShowProjectItemEditHook)
                       && (HasRight(QString::fromLatin1(RightProjectItemEdit))
                           || HasRight(QString::fromLatin1(rights::ProjektleistungAnlegen))));
    miSelectNone->setEnabled(Checked > 0);
    miSelectAll->setEnabled(Checked < vtvProjectitems->topLevelItemCount());
    btnOk->setEnabled(!slGUIDS.isEmpty());
}

// Also reached by double-click, which bypasses the menu. The refreshed state of miEdit therefore
// serves as the check for a current row, an installed hook and the needed right; the lines after
// it rely on all three.
void TfrmProjectItemsSelect::EditFocused()
{
    DisplayStatus();
    if (!miEdit->isEnabled())
        return;
    const QString Key = vtvProjectitems->currentItem()->data(0, Qt::UserRole).toString();
    // The key was copied beforehand because ReadItems deletes the row; afterwards it brings the
    // focus back to the edited item.
    if (!Key.isEmpty() && ShowProjectItemEditHook(this, Key, QString(), QString(), QString(), 0, 0, 0, false))
        ReadItems(Key);
}

// Empty keys and dates of 0 leave the respective filter open. On true, Guids holds the selected
// keys separated by semicolons; on cancel it keeps its former value.
bool ShowProjectItemsSelect(QWidget* Owner, const QString& Client_nr, const QString& Project_nr,
                            const QString& User_nr, QString& Guids, const QString& SearchText, TDateTime DateFrom,
                            TDateTime DateTill)
{
    TfrmProjectItemsSelect Form(Owner);
    Form.MyProject_nr = Project_nr;
    Form.myclient_nr = Client_nr;
    Form.MyUser_Nr = User_nr;
    // Dates and search text must be in the fields before Prepare, whose first read, and with it
    // the preselection, already applies them.
    Form.edDaterange_start->SetDate(DateFrom);
    Form.edDaterange_end->SetDate(DateTill);
    if (!SearchText.isEmpty())
        Form.edSearch->setText(SearchText);
    Form.Prepare();
    if (ShowModalForm(Form) != QDialog::Accepted || Form.slGUIDS.isEmpty())
        return false;
    Guids = Form.slGUIDS.join(u';');
    return true;
}

} // namespace kl
