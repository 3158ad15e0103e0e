/*
 * Lists the item catalogue, either to pick several templates or to maintain them, depending on
 * SelectMode. ReadItems rebuilds the tree from the database for the current search text and
 * category, and runs again after a template is added, changed or deleted. The picked keys live in
 * slGUIDS and not in the rows, so they outlast a rebuild; ItemChanged keeps that list in step with
 * the check boxes. DisplayStatus derives the count line and the enabled state of the actions, and
 * the commands call it first so they can rely on that state. ShowCatalogItems reads the list
 * before showing the dialog and returns the keys joined by semicolons.
 */
#include "projects/FormCatalogItems.h"

#include "projects/FormCatalogItemEdit.h"
#include "projects/KLProjectItems.h"

#include "trees/dzKLTreeClients.h" // LikeContains

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzWizardHeader.h"
#include "trees/KLFuncsTree.h"
#include "core/KLDataset.h"

#include "ado/DB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

using namespace projectitems;

namespace {

// KeyRole holds the template's key in column 0. SortRole holds the plain number behind the
// formatted text of columns 1 to 4; the other columns have none and sort by their text.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int SortRole = Qt::UserRole + 2;

TStringList CatalogLines(const QString& Text)
{
    TStringList L;
    L.Add(Text);
    return L;
}

// Names and texts compare case-insensitively, numbers and amounts by value.
class TCatalogItemNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        const int C = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant A = data(C, SortRole), B = Other.data(C, SortRole);
        // Sorting by the shown text would put "10" before "9"; the stored number avoids that. Only
        // this row's type is tested, which is enough because ReadItems fills a column in the same
        // way for each row.
        if (A.typeId() == QMetaType::Double || A.typeId() == QMetaType::Int || A.typeId() == QMetaType::LongLong)
            return A.toDouble() < B.toDouble();
        return text(C).compare(Other.text(C), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

TfrmCatalogItems::TfrmCatalogItems(QWidget* Owner, bool ASelectMode) : TfrmKLBaseDialog(Owner), SelectMode(ASelectMode)
{
    setObjectName(QStringLiteral("frmCatalogItems"));
    setWindowTitle(QStringLiteral("Auswahl"));
    SetHelpTopic(QStringLiteral("catalogitems.htm"));
    dialogheader->SetTitel(QStringLiteral("Leistungskatalog"));
    dialogheader->SetText(CatalogLines(QStringLiteral("Bitte wählen Sie einen oder mehrere vordefinierten Leistungsposten aus dem Leistungkatalog aus.")));
    resize(720, 480);
    auto* Body = new QWidget(this);
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 4, 10, 4);
    cbItemCategory = new TdzKLSQLComboBox(Body);
    cbItemCategory->setObjectName(QStringLiteral("cbItemCategory"));
    cbItemCategory->SetSQLText(QStringLiteral("select * from itemcategory\r\nwhere storniert is null \r\norder by ")
                               + SQLNameOrder("itemcategoryname"));
    cbItemCategory->DisplayFieldname = QStringLiteral("itemcategoryname");
    cbItemCategory->Keyfieldname = QStringLiteral("itemcategory_nr");
    // Shown for the empty key, which ReadItems takes as no filter by category.
    cbItemCategory->EmptyText = QStringLiteral("< Alle >");
    edSearch = new QLineEdit(Body);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setClearButtonEnabled(true);
    auto* lbCat = new QLabel(QStringLiteral("Leistungs&kategorie"), Body);
    lbCat->setBuddy(cbItemCategory);
    auto* lbSearch = new QLabel(QStringLiteral("Leistungs&name"), Body);
    lbSearch->setBuddy(edSearch);
    G->addWidget(lbCat, 0, 0);
    G->addWidget(cbItemCategory, 0, 1);
    G->addWidget(lbSearch, 0, 2);
    G->addWidget(edSearch, 0, 3);
    tbCatalogItems = new QToolBar(Body);
    tbCatalogItems->setObjectName(QStringLiteral("tbCatalogItems"));
    btnCatalogItemsNew = tbCatalogItems->addAction(QStringLiteral("Neu"));
    btnCatalogItemsNew->setObjectName(QStringLiteral("btnCatalogItemsNew"));
    btnCatalogItemsDelete = tbCatalogItems->addAction(QStringLiteral("Löschen"));
    btnCatalogItemsDelete->setObjectName(QStringLiteral("btnCatalogItemsDelete"));
    btnCatalogItemsEdit = tbCatalogItems->addAction(QStringLiteral("Bearbeiten"));
    btnCatalogItemsEdit->setObjectName(QStringLiteral("btnCatalogItemsEdit"));
    G->addWidget(tbCatalogItems, 1, 0, 1, 4);

    vtvCatalogitems = new QTreeWidget(Body);
    vtvCatalogitems->setObjectName(QStringLiteral("vtvCatalogitems"));
    vtvCatalogitems->setRootIsDecorated(false);
    vtvCatalogitems->setHeaderLabels({QStringLiteral("Leistung"), QStringLiteral("Nummer"), QStringLiteral("Preis (EK)"),
                                      QStringLiteral("Preis (VK)"), QStringLiteral("Menge"), QStringLiteral("Einheit"),
                                      QStringLiteral("Kommentar")});
    const int Widths[] = {104, 60, 80, 80, 60, 60, 140};
    for (int i = 0; i < 7; ++i)
        vtvCatalogitems->setColumnWidth(i, Widths[i]);
    vtvCatalogitems->setSortingEnabled(true);
    vtvCatalogitems->sortByColumn(0, Qt::AscendingOrder);
    KeepTreeHeaderLayout(vtvCatalogitems, QStringLiteral("{40531E05-18F9-4AD3-A52E-3EE586B3495E}"));
    vtvCatalogitems->setContextMenuPolicy(Qt::CustomContextMenu);
    G->addWidget(vtvCatalogitems, 2, 0, 1, 4);
    lbCount = new QLabel(QStringLiteral("Anzahl: 0"), Body);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    G->addWidget(lbCount, 3, 0, 1, 4);
    G->setRowStretch(2, 1);
    InsertIntoMain(Body, 1);

    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    miEdit = pm->addAction(QStringLiteral("Bearbeiten"));
    pm->addSeparator();
    miNew = pm->addAction(QStringLiteral("Neu"));
    miDelete = pm->addAction(QStringLiteral("Löschen"));
    // Kept in a variable so that it can be hidden with the two selection commands, which have no
    // use without check boxes.
    QAction* Sep = pm->addSeparator();
    Sep->setObjectName(QStringLiteral("sepAllesAuswaehlen"));
    miSelectAll = pm->addAction(QStringLiteral("Alle auswählen"));
    miSelectNone = pm->addAction(QStringLiteral("Alles abwählen"));

    if (!SelectMode) {
        // Without OK the dialog can only be closed, and ShowCatalogItems returns false for this
        // mode in any case.
        btnOk->hide();
        btnCancel->setText(QStringLiteral("Schließen"));
        dialogheader->SetTitel(QStringLiteral("Leistungskatalog bearbeiten"));
        dialogheader->SetText(CatalogLines(QStringLiteral("Hier können Sie eine bestehende Leistungsvorlage ändern oder eine neue Vorlage hinzufügen.")));
        for (QAction* A : {Sep, miSelectAll, miSelectNone})
            A->setVisible(false);
    }

    // The menu entry and the toolbar button run the same method; DisplayStatus likewise copies the
    // enabled state from one to the other.
    for (QAction* A : {miEdit, btnCatalogItemsEdit})
        QObject::connect(A, &QAction::triggered, this, [this] { EditFocused(); });
    for (QAction* A : {miNew, btnCatalogItemsNew})
        QObject::connect(A, &QAction::triggered, this, [this] { NewTemplate(); });
    for (QAction* A : {miDelete, btnCatalogItemsDelete})
        QObject::connect(A, &QAction::triggered, this, [this] { DeleteFocused(); });
    QObject::connect(miSelectAll, &QAction::triggered, this, [this] { CheckAll(true); });
    QObject::connect(miSelectNone, &QAction::triggered, this, [this] { CheckAll(false); });
    // The tree sends this signal for changes of text, data and colour as well as for a click on a
    // check box, so ItemChanged has to sort out which ones matter.
    QObject::connect(vtvCatalogitems, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* I, int C) { ItemChanged(I, C); });
    QObject::connect(vtvCatalogitems, &QTreeWidget::currentItemChanged, this, [this] { DisplayStatus(); });
    QObject::connect(vtvCatalogitems, &QTreeWidget::itemDoubleClicked, this, [this] { EditFocused(); });
    QObject::connect(vtvCatalogitems, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        DisplayStatus();
        pm->popup(vtvCatalogitems->viewport()->mapToGlobal(P));
    });
    QObject::connect(edSearch, &QLineEdit::returnPressed, this, [this] {
        ReadItems(QString());
        // With the text selected, typing the next search replaces the last one.
        edSearch->selectAll();
    });
    cbItemCategory->OnChange = [this](TdzKLSQLComboBox*) {
        // ReadItems opens the combo box on its first run, before the dialog is shown; the test
        // keeps a change reported at that time from starting a second read inside the first.
        if (FShown)
            ReadItems(QString());
    };
}

TfrmCatalogItems::~TfrmCatalogItems() = default;

void TfrmCatalogItems::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (FShown)
        return;
    // Centres the dialog over the window that was active: with that window at x = 100 and 1000
    // wide, a dialog 720 wide goes to 100 + 140 = 240. Later shows leave it where the user put it.
    if (QWidget* A = QApplication::activeWindow(); A && A != this)
        move(A->x() + (A->width() - width()) / 2, A->y() + (A->height() - height()) / 2);
    FShown = true;
    edSearch->setFocus();
}

void TfrmCatalogItems::ReadItems(const QString& FocusKey)
{
    // Filling the rows sends itemChanged many times; while this is set, ItemChanged returns at
    // once instead of recounting the list for each cell.
    FReading = true;
    // With sorting on, rows could change places while their cells are still being filled.
    vtvCatalogitems->setSortingEnabled(false);
    vtvCatalogitems->clear();
    if (!cbItemCategory->Active())
        cbItemCategory->Open();
    QString SQL = QStringLiteral("SELECT ci.*, iu.shortcut  FROM catalogitems ci, itemunits iu  WHERE ci.storniert is null ");
    QVariantList Params;
    if (SelectMode)
        SQL += QStringLiteral(" and ci.active <> 0 ");
    // Keeps the two built-in templates out of the list, so they can be neither picked nor edited
    // here. Parameters are appended in the order of their question marks, which has to hold for
    // each condition added below.
    SQL += QStringLiteral(" AND ci.catalogitem_nr <> ? AND ci.catalogitem_nr <> ? ");
    Params << QString::fromLatin1(TimestampTemplate) << QString::fromLatin1(FlatPriceTemplate);
    const QString Search = edSearch->text().trimmed();
    if (!Search.isEmpty()) {
        bool IsNumber = false;
        // A search for "12" finds names containing 12 as well as the template numbered 12. For
        // text that is no number, -1 is compared, a value below the range the edit dialog accepts.
        const int Number = Search.toInt(&IsNumber);
        SQL += QStringLiteral(" and (ci.itemname like ? escape '!' or ci.itemnumber = ? ) ");
        Params << LikeContains(Search) << (IsNumber ? Number : -1);
    }
    if (!cbItemCategory->GUID_Nr().isEmpty()) {
        SQL += QStringLiteral(" and ci.itemcategory_nr = ? ");
        Params << cbItemCategory->GUID_Nr();
    }
    // The join is an inner one: a template whose unit key matches no row of itemunits does not
    // appear.
    SQL += QStringLiteral(" and iu.itemunit_nr = ci.itemunit_nr ORDER BY ") + SQLNameOrder("ci.itemname");
    CountCatalogItems = 0;
    QTreeWidgetItem* Focus = nullptr;
    if (auto D = DataOpenSQL(SQL, Params)) {
        for (; !D->Eof(); D->Next()) {
            auto F = [&](const char* N) { return D->FieldByName(QLatin1String(N)); };
            const QString Key = F("catalogitem_nr")->AsString();
            const bool Billable = F("accountable")->AsInteger() != 0;
            const Currency EK = F("Price_Payable")->AsCurrency(), VK = F("Price_Accountable")->AsCurrency();
            const double Q = F("quantity")->AsFloat();
            const int Nr = F("itemnumber")->AsInteger();
            auto* I = new TCatalogItemNode(vtvCatalogitems);
            I->setText(0, F("itemname")->AsString());
            I->setText(1, QString::number(Nr));
            I->setText(2, Format(QStringLiteral("%m"), EK.ToDouble()));
            // The sales price of a template that is not billable is left blank, although its
            // stored amount still decides the row's place when sorting by this column.
            I->setText(3, Billable ? Format(QStringLiteral("%m"), VK.ToDouble()) : QStringLiteral(" "));
            I->setText(4, FormatFloat(QStringLiteral("0.00"), Q));
            I->setText(5, F("shortcut")->AsString());
            I->setText(6, F("comment")->AsString());
            I->setToolTip(0, F("comment")->AsString());
            I->setData(0, KeyRole, Key);
            I->setData(1, SortRole, Nr);
            I->setData(2, SortRole, EK.ToDouble());
            I->setData(3, SortRole, VK.ToDouble());
            I->setData(4, SortRole, Q);
            for (int c : {1, 2, 3, 4})
                I->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            // Grey rows occur only when maintaining the catalogue, since the query leaves inactive
            // templates out in select mode.
            if (F("active")->AsInteger() == 0)
                for (int c = 0; c < 7; ++c)
                    I->setForeground(c, QColor(0x80, 0x80, 0x80));
            // Restores the tick from slGUIDS, so a template chosen under an earlier search is
            // ticked again when it reappears. Outside select mode no state is set, and the rows
            // then have no check box.
            if (SelectMode)
                I->setCheckState(0, slGUIDS.contains(Key, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
            ++CountCatalogItems;
            if (!FocusKey.isEmpty() && Key.compare(FocusKey, Qt::CaseInsensitive) == 0)
                Focus = I;
        }
    }
    // Switching sorting on sorts the finished rows at once. It has to come before the scrolling,
    // because it changes where the focused row stands.
    vtvCatalogitems->setSortingEnabled(true);
    if (Focus) {
        vtvCatalogitems->setCurrentItem(Focus);
        vtvCatalogitems->scrollToItem(Focus, QAbstractItemView::PositionAtCenter);
    }
    FReading = false;
    // Called once here for the whole rebuild, as the new count and the picks were not reported row
    // by row.
    DisplayStatus();
}

void TfrmCatalogItems::ItemChanged(QTreeWidgetItem* Item, int Column)
{
    // The check box sits in column 0, but so do the name and its tooltip, so the tick is compared
    // with slGUIDS below to see whether anything really changed.
    if (FReading || Column != 0 || !SelectMode)
        return;
    const QString Key = Item->data(0, KeyRole).toString();
    const bool Checked = Item->checkState(0) == Qt::Checked;
    const bool Listed = slGUIDS.contains(Key, Qt::CaseInsensitive);
    if (Checked && !Listed)
        slGUIDS << Key;
    else if (!Checked && Listed)
        slGUIDS.removeAll(Key);
    DisplayStatus();
}

void TfrmCatalogItems::CheckAll(bool Checked)
{
    // Reaches only the rows now listed; picks hidden by the current search stay in slGUIDS. The
    // list itself is updated by ItemChanged, which each changed box triggers.
    for (int i = 0; i < vtvCatalogitems->topLevelItemCount(); ++i)
        vtvCatalogitems->topLevelItem(i)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
}

QString TfrmCatalogItems::FocusedKey() const
{
    const QTreeWidgetItem* I = vtvCatalogitems->currentItem();
    // An empty string means that no row is focused; the commands test for it.
    return I ? I->data(0, KeyRole).toString() : QString();
}

void TfrmCatalogItems::DisplayStatus()
{
    int Checked = 0;
    // Counts the ticked rows on view, while OK further down depends on slGUIDS. With three picks
    // of which the search shows one, the line says 1 and OK would still return three keys.
    for (int i = 0; i < vtvCatalogitems->topLevelItemCount(); ++i)
        Checked += SelectMode && vtvCatalogitems->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    lbCount->setText(Checked == 0 ? QStringLiteral("Gefundene Leistungen: %1").arg(CountCatalogItems)
                                  : QStringLiteral("Gewählte Leistungen: %1").arg(Checked));
    const bool Focused = !FocusedKey().isEmpty();
    miNew->setEnabled(HasItemRight(RightTemplateNew));
    miDelete->setEnabled(Focused && HasItemRight(RightTemplateDelete));
    // Either right is enough, which matches the test at the start of ShowCatalogItemEdit.
    miEdit->setEnabled(Focused && (HasItemRight(RightTemplateEdit) || HasItemRight(RightTemplateNew)));
    btnCatalogItemsNew->setEnabled(miNew->isEnabled());
    btnCatalogItemsDelete->setEnabled(miDelete->isEnabled());
    btnCatalogItemsEdit->setEnabled(miEdit->isEnabled());
    btnOk->setEnabled(!slGUIDS.isEmpty());
}

void TfrmCatalogItems::EditFocused()
{
    DisplayStatus();
    QString Key = FocusedKey();
    // A double click arrives here whether or not the menu entry is enabled, so the right and the
    // focus are tested again.
    if (!miEdit->isEnabled() || Key.isEmpty())
        return;
    if (ShowCatalogItemEdit(Key))
        ReadItems(Key);
}

void TfrmCatalogItems::NewTemplate()
{
    DisplayStatus();
    if (!miNew->isEnabled())
        return;
    // The empty key asks for a new template, and the dialog fills in the key it made. After a
    // cancel that key belongs to no row, so it is used only on success.
    QString Key;
    if (ShowCatalogItemEdit(Key))
        ReadItems(Key);
}

void TfrmCatalogItems::DeleteFocused()
{
    DisplayStatus();
    const QString Key = FocusedKey();
    if (!miDelete->isEnabled() || Key.isEmpty())
        return;
    // Safe to dereference, because a non-empty key comes from a current item.
    const QString Name = vtvCatalogitems->currentItem()->text(0);
    if (!AskYesNoIcon(QStringLiteral("Wollen Sie die Leistungsvorlage\r\n\r\n\"%1\"\r\n\r\nwirklich aus dem Leistungskatalog löschen?").arg(Name),
                      QStringLiteral("Leistungsvorlage löschen"), QString(), 0, QStringLiteral("icoDelete"), this))
        return;
    // The row is not removed but marked as cancelled; ReadItems and NextCatalogItemNumber skip
    // such rows, while the record itself stays in the table.
    if (DataExecSQL(QStringLiteral("update catalogitems set storniert = :now, LastChange = :utcnow where catalogitem_nr = ? "),
                    true, nullptr, nullptr, {Key}))
        ReadItems(QString());
}

bool ShowCatalogItems(QWidget* Owner, QString& CatalogItem_nr, const QString& SearchText, bool SelectMode)
{
    TfrmCatalogItems F(Owner, SelectMode);
    if (!SearchText.isEmpty())
        F.edSearch->setText(SearchText);
    // Of a list such as "A;B" only the first key is used, and only to focus its row; it is not
    // ticked. The search text has to be set before this, as the query reads it from the field.
    F.ReadItems(CatalogItem_nr.section(QLatin1Char(';'), 0, 0));
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    // The caller's string is left untouched when nothing was picked, when the dialog was cancelled
    // and in maintenance mode, so false means that the old value still stands.
    if (!SelectMode || !Ok || F.slGUIDS.isEmpty())
        return false;
    CatalogItem_nr = F.slGUIDS.join(QLatin1Char(';'));
    return true;
}

} // namespace kl
