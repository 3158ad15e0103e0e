/*
 * Lets the user enter or change one service item of a project in a modal dialog.
 * ShowProjectItemEdit creates the form and has Row filled, by LoadItem for a stored item or by
 * PrepareNew for a new one. The first show copies Row into the controls, user input then runs
 * through UpdateControls and Recalculate, and btnOkClick carries the controls back into Row and
 * saves it. An item is either plain, with quantity times unit price, or a date-range item, whose
 * totals are summed from time stamps; the template chosen in cbCatalogItem decides which. Code
 * that sets controls itself holds NoEvents meanwhile, so that the handlers stay quiet, and
 * refreshes the display afterwards.
 */
#include "projects/FormProjectItemEdit.h"

#include "projects/FormCatalogItemEdit.h"
#include "projects/FormCatalogItems.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestamps.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "timing/KLEngineSQL.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

using namespace projectitems;

namespace {

TStringList ItemEditLines(const QString& Text)
{
    TStringList L;
    L.Add(Text);
    return L;
}

// Ignores case, so a key matches its constant whether its letters are stored in upper or lower
// case.
bool SameKey(const QString& A, const char* B)
{
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

// The field starts with the text of a zero amount instead of being empty. The object name matters
// to code that looks controls up by name.
QLineEdit* MoneyEdit(QWidget* Parent, const char* Name)
{
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QLatin1String(Name));
    E->setAlignment(Qt::AlignRight);
    E->setText(MoneyText(Currency()));
    return E;
}

// The hours of the date-range calculation, "(1,50 Std.)".
QString HoursLabel(int Minutes)
{
    return QStringLiteral("(") + MinutesToHoursText(Minutes, true) + QStringLiteral(" Std.)");
}

} // namespace

// Builds the controls and connects them; no item is read here. The connections come last, so the
// start values set on the way, such as the ticked chkbxNurOffeneZeitstempel, set off no handler.
// The item itself arrives through LoadItem or PrepareNew and reaches the controls at the first
// show.
TFrmProjectItemEdit::TFrmProjectItemEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmProjectItemEdit"));
    setWindowTitle(QStringLiteral("Leistung"));
    SetHelpTopic(QStringLiteral("projectitem_edit.htm"));
    dialogheader->SetTitel(QStringLiteral("Leistung erfassen"));
    dialogheader->SetText(ItemEditLines(QStringLiteral("Bitte erstellen Sie eine Leistung die Sie dem Projekt hinzufügen möchten.")));
    resize(620, 620);

    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    V->setContentsMargins(10, 4, 10, 4);

    gbZuordnung = new QGroupBox(QStringLiteral("Zuordnung"), Body);
    gbZuordnung->setObjectName(QStringLiteral("gbZuordnung"));
    auto* ZG = new QGridLayout(gbZuordnung);
    cbProject = new TKLPickProject(gbZuordnung);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    auto* lbProject = new QLabel(QStringLiteral("&Projekt"), gbZuordnung);
    lbProject->setBuddy(cbProject);
    ZG->addWidget(lbProject, 0, 0);
    ZG->addWidget(cbProject, 0, 1);
    paUser = new QWidget(gbZuordnung);
    paUser->setObjectName(QStringLiteral("paUser"));
    auto* UL = new QHBoxLayout(paUser);
    UL->setContentsMargins(0, 0, 0, 0);
    cbUser = new TKLPickUser(paUser);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    auto* lbUser = new QLabel(QStringLiteral("&Mitarbeiter"), paUser);
    lbUser->setBuddy(cbUser);
    // The user row sits in a panel of its own that spans both grid columns, so the grid can't
    // align its label. The minimum width taken from the project label makes the two pickers start
    // at about the same place.
    lbUser->setMinimumWidth(lbProject->sizeHint().width());
    UL->addWidget(lbUser);
    UL->addWidget(cbUser, 1);
    ZG->addWidget(paUser, 1, 0, 1, 2);
    V->addWidget(gbZuordnung);

    auto* gbTemplate = new QGroupBox(QStringLiteral("Vorlage aus Leistungskatalog"), Body);
    auto* TL = new QHBoxLayout(gbTemplate);
    cbCatalogItem = new TdzKLSQLComboBox(gbTemplate);
    cbCatalogItem->setObjectName(QStringLiteral("cbCatalogItem"));
    // Offers templates that are active and not cancelled.
    cbCatalogItem->SetSQLText(QStringLiteral("select *,37 as icon from catalogitems \r\nwhere storniert is null and active <> 0\r\norder by ")
                              + SQLNameOrder("itemname"));
    cbCatalogItem->DisplayFieldname = QStringLiteral("itemname");
    cbCatalogItem->Keyfieldname = QStringLiteral("catalogitem_nr");
    cbCatalogItem->EmptyText = QStringLiteral("< keine >");
    btnCatalog = new QPushButton(QStringLiteral("Bearbeiten"), gbTemplate);
    btnCatalog->setObjectName(QStringLiteral("btnCatalog"));
    btnCatalog->setToolTip(QStringLiteral("Leistungskatalog bearbeiten"));
    TL->addWidget(cbCatalogItem, 1);
    TL->addWidget(btnCatalog);
    V->addWidget(gbTemplate);

    paContainer = new QWidget(Body);
    paContainer->setObjectName(QStringLiteral("paContainer"));
    auto* G = new QGridLayout(paContainer);
    G->setContentsMargins(0, 0, 0, 0);
    // The running grid row. The last widget placed in a row uses r++, so a new row can be put in
    // between without renumbering the others.
    int r = 0;
    auto Label = [this](const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, paContainer);
        L->setBuddy(Buddy);
        return L;
    };
    edItemname = new QLineEdit(paContainer);
    edItemname->setObjectName(QStringLiteral("edItemname"));
    edItemname->setMaxLength(80);
    G->addWidget(Label(QStringLiteral("&Bezeichnung"), edItemname), r, 0);
    G->addWidget(edItemname, r++, 1, 1, 5);
    edDate = new TKLPickDate(paContainer);
    edDate->setObjectName(QStringLiteral("edDate"));
    cbOrt = new TdzMRUComboBox(paContainer);
    cbOrt->setObjectName(QStringLiteral("cbOrt"));
    cbOrt->Section = QStringLiteral("MRUCities");
    cbOrt->setEditable(true);
    cbOrt->lineEdit()->setMaxLength(40);
    G->addWidget(Label(QStringLiteral("Erbringungs&datum"), edDate), r, 0);
    G->addWidget(edDate, r, 1);
    G->addWidget(Label(QStringLiteral("Erbringungso&rt"), cbOrt), r, 2);
    G->addWidget(cbOrt, r++, 3, 1, 3);

    paDaterange = new QWidget(paContainer);
    paDaterange->setObjectName(QStringLiteral("paDaterange"));
    auto* DL = new QHBoxLayout(paDaterange);
    DL->setContentsMargins(0, 0, 0, 0);
    edDaterange_start = new TKLPickDate(paDaterange);
    edDaterange_start->setObjectName(QStringLiteral("edDaterange_start"));
    edDaterange_start->setToolTip(QStringLiteral("Abrechnungsbeginn"));
    edDaterange_end = new TKLPickDate(paDaterange);
    edDaterange_end->setObjectName(QStringLiteral("edDaterange_end"));
    edDaterange_end->setToolTip(QStringLiteral("Abrechnungsende"));
    btnFilterHistoryPopup = new QToolButton(paDaterange);
    btnFilterHistoryPopup->setObjectName(QStringLiteral("btnFilterHistoryPopup"));
    btnFilterHistoryPopup->setToolTip(QStringLiteral("Datumsbereich auswählen"));
    btnFilterHistoryPopup->setText(QStringLiteral("…"));
    btnDaterange_calc = new QPushButton(QStringLiteral("Berechnen"), paDaterange);
    btnDaterange_calc->setObjectName(QStringLiteral("btnDaterange_calc"));
    btnDaterange_calc->setToolTip(QStringLiteral("Zeitstempelsumme berechnen"));
    chkbxNurOffeneZeitstempel = new QCheckBox(QStringLiteral("Nur \"noch zu verrechnende\" Zeitstempel summieren / anzeigen"), paDaterange);
    chkbxNurOffeneZeitstempel->setObjectName(QStringLiteral("chkbxNurOffeneZeitstempel"));
    // Ticked from the start because PrepareNew reads it before the dialog is shown: a new
    // date-range item thus counts just the stamps still to be billed.
    chkbxNurOffeneZeitstempel->setChecked(true);
    DL->addWidget(new QLabel(QStringLiteral("Von"), paDaterange));
    DL->addWidget(edDaterange_start);
    DL->addWidget(new QLabel(QStringLiteral("Bis"), paDaterange));
    DL->addWidget(edDaterange_end);
    DL->addWidget(btnFilterHistoryPopup);
    DL->addWidget(btnDaterange_calc);
    DL->addWidget(chkbxNurOffeneZeitstempel, 1);
    G->addWidget(paDaterange, r++, 0, 1, 6);

    edMenge = new QDoubleSpinBox(paContainer);
    edMenge->setObjectName(QStringLiteral("edMenge"));
    edMenge->setDecimals(2);
    edMenge->setLocale(QLocale(QLocale::German, QLocale::Germany)); // "1,50", as every amount is shown
    edMenge->setRange(0, 1e9);
    cbItemunit = new TdzKLSQLComboBox(paContainer);
    cbItemunit->setObjectName(QStringLiteral("cbItemunit"));
    cbItemunit->SetSQLText(QStringLiteral("select * from itemunits\r\nwhere storniert is null and active <> 0\r\norder by ")
                           + SQLNameOrder("itemunitname"));
    cbItemunit->DisplayFieldname = QStringLiteral("itemunitname");
    cbItemunit->Keyfieldname = QStringLiteral("itemunit_nr");
    auto* lbMenge = Label(QStringLiteral("&Menge"), edMenge);
    lbMenge->setObjectName(QStringLiteral("lbMenge"));
    auto* lbEinheit = Label(QStringLiteral("&Einheit"), cbItemunit);
    lbEinheit->setObjectName(QStringLiteral("lbEinheit"));
    G->addWidget(lbMenge, r, 0);
    G->addWidget(edMenge, r, 1);
    G->addWidget(lbEinheit, r, 2);
    G->addWidget(cbItemunit, r++, 3, 1, 3);

    edEinzelpreisEK = MoneyEdit(paContainer, "edEinzelpreisEK");
    edSummeEK = MoneyEdit(paContainer, "edSummeEK");
    edEinzelpreisVK = MoneyEdit(paContainer, "edEinzelpreisVK");
    edSummeVK = MoneyEdit(paContainer, "edSummeVK");
    lbMinutenEK = new QLabel(paContainer);
    lbMinutenEK->setObjectName(QStringLiteral("lbMinutenEK"));
    lbMinutenVK = new QLabel(paContainer);
    lbMinutenVK->setObjectName(QStringLiteral("lbMinutenVK"));
    auto* lbEK = Label(QStringLiteral("&Einkaufspreis (Netto)"), edEinzelpreisEK);
    lbEK->setObjectName(QStringLiteral("lbEinzelpreisEK"));
    auto* lbVK = Label(QStringLiteral("Verkaufspreis (Netto)"), edEinzelpreisVK);
    lbVK->setObjectName(QStringLiteral("lbEinzelpreisVK"));
    G->addWidget(lbEK, r, 0);
    G->addWidget(edEinzelpreisEK, r, 1);
    G->addWidget(lbMinutenEK, r, 2);
    G->addWidget(new QLabel(QStringLiteral("Summe (EK, Netto)"), paContainer), r, 3);
    G->addWidget(edSummeEK, r++, 4);
    G->addWidget(lbVK, r, 0);
    G->addWidget(edEinzelpreisVK, r, 1);
    G->addWidget(lbMinutenVK, r, 2);
    G->addWidget(new QLabel(QStringLiteral("Summe (VK, Netto)"), paContainer), r, 3);
    G->addWidget(edSummeVK, r++, 4);
    chkbxAccountable = new QCheckBox(QStringLiteral("&Leistung ist an Kunden verrechenbar"), paContainer);
    chkbxAccountable->setObjectName(QStringLiteral("chkbxAccountable"));
    G->addWidget(chkbxAccountable, r++, 0, 1, 6);

    gbDateRange = new QGroupBox(QStringLiteral("Zeitstempel im Abrechnungszeitraum"), paContainer);
    gbDateRange->setObjectName(QStringLiteral("gbDateRange"));
    auto* GL = new QVBoxLayout(gbDateRange);
    vtvTimes = new TdzKLTreeTimestamps(gbDateRange);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetTreeGUID(QStringLiteral("{3E43D547-BBF1-46C0-94C7-C33D957055C6}"));
    vtvTimes->GroupByUser = false;
    vtvTimes->SetGroupBy(klgbtsProject);
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowDateFilterUserdefined);
    vtvTimes->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsNachtrag) | (1u << kltsComment)
                                  | (1u << kltsPriceExtern));
    GL->addWidget(vtvTimes);
    G->addWidget(gbDateRange, r++, 0, 1, 6);
    // r has already moved on, so r - 1 is the row of gbDateRange just added. The comment row
    // further down gets the same stretch. UpdateControls shows one of the two and hides the other,
    // so the visible one takes the spare height in both kinds of item.
    G->setRowStretch(r - 1, 1);

    paComment = new QWidget(paContainer);
    paComment->setObjectName(QStringLiteral("paComment"));
    auto* CL = new QGridLayout(paComment);
    CL->setContentsMargins(0, 0, 0, 0);
    memComment = new TdzKLMemo(paComment);
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->SetTextphrasesGroupID(kltpProjectitems);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), paComment);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    auto* lbComment = new QLabel(QStringLiteral("&Kommentar"), paComment);
    lbComment->setBuddy(memComment);
    CL->addWidget(lbComment, 0, 0);
    CL->addWidget(chkbxAddTextphrase, 0, 1, Qt::AlignRight);
    CL->addWidget(memComment, 1, 0, 1, 2);
    G->addWidget(paComment, r++, 0, 1, 6);
    G->setRowStretch(r - 1, 1);
    chkbxAddToCatalog = new QCheckBox(QStringLiteral("Zu Leistungskatalog hinzufügen"), paContainer);
    chkbxAddToCatalog->setObjectName(QStringLiteral("chkbxAddToCatalog"));
    G->addWidget(chkbxAddToCatalog, r++, 0, 1, 6);
    V->addWidget(paContainer, 1);
    InsertIntoMain(Body, 1);

    pmTimesFilter = new QMenu(this);
    pmTimesFilter->setObjectName(QStringLiteral("pmTimesFilter"));
    // The position in this list is the index handed to ApplyPeriodMenu, whose cases must keep the
    // same order: "Gestern" is entry 4 and lands in case 4.
    const QStringList Periods{QStringLiteral("Alles"), QStringLiteral("Heute"), QStringLiteral("Aktuelle Woche"),
                              QStringLiteral("Aktueller Monat"), QStringLiteral("Gestern"), QStringLiteral("Letzte Woche"),
                              QStringLiteral("Letzter Monat")};
    for (int i = 0; i < Periods.size(); ++i)
        QObject::connect(pmTimesFilter->addAction(Periods[i]), &QAction::triggered, this, [this, i] { ApplyPeriodMenu(i); });

    // Without the right the box stays hidden, and btnOkClick takes a hidden box as not ticked.
    chkbxAddTextphrase->setVisible(HasItemRight(RightTextphraseNew));

    // Reactions.
    auto Update = [this] {
        if (!NoEvents)
            UpdateControls();
    };
    for (QLineEdit* E : {edItemname, edEinzelpreisEK, edEinzelpreisVK})
        QObject::connect(E, &QLineEdit::textChanged, this, Update);
    QObject::connect(cbOrt, &QComboBox::editTextChanged, this, Update);
    QObject::connect(edMenge, &QDoubleSpinBox::valueChanged, this, Update);
    QObject::connect(chkbxAccountable, &QCheckBox::toggled, this, Update);
    QObject::connect(edDate, &QDateEdit::dateChanged, this, Update);
    QObject::connect(memComment, &QPlainTextEdit::textChanged, this, Update);
    // Both events of the combo lead to the same handler. While FillControls selects the stored
    // template, NoEvents keeps TemplateChosen from replacing the item's own values with those of
    // the template.
    cbCatalogItem->OnClick = [this](TdzKLSQLComboBox*) {
        if (!NoEvents)
            TemplateChosen();
    };
    cbCatalogItem->OnChange = cbCatalogItem->OnClick;
    cbProject->OnSelectionChanged = [this](QObject*) {
        // Comes before the NoEvents check on purpose: the user picker has to follow the project
        // even when code sets it.
        cbUser->project_nr = cbProject->project_nr();
        if (NoEvents)
            return;
        if (!cbProject->project_nr().isEmpty())
            cbCatalogItem->setFocus();
        Recalculate();
    };
    cbUser->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            Recalculate();
    };
    // A changed date refreshes the controls at once, but the stamps are summed again when the
    // entry is finished, not at each step in between. btnOkClick relies on editingFinished as
    // well.
    for (TKLPickDate* E : {edDaterange_start, edDaterange_end}) {
        QObject::connect(E, &QDateEdit::dateChanged, this, Update);
        QObject::connect(E, &QDateEdit::editingFinished, this, [this] {
            if (!NoEvents)
                Recalculate();
        });
    }
    QObject::connect(btnDaterange_calc, &QPushButton::clicked, this, [this] { btnDaterange_calcClick(); });
    QObject::connect(btnFilterHistoryPopup, &QToolButton::clicked, this, [this] {
        pmTimesFilter->popup(btnFilterHistoryPopup->mapToGlobal(QPoint(0, btnFilterHistoryPopup->height())));
    });
    QObject::connect(chkbxNurOffeneZeitstempel, &QCheckBox::toggled, this, [this] {
        if (NoEvents)
            return;
        ReadTimes();
        Recalculate();
    });
    QObject::connect(btnCatalog, &QPushButton::clicked, this, [this] {
        // The catalog opens with the current template's key. The combo is read again afterwards,
        // so changes made there show up in its list.
        QString Key = cbCatalogItem->GUID_Nr();
        ShowCatalogItems(this, Key, QString(), false);
        cbCatalogItem->Reread();
    });
    // A refused or failed OK takes the modal result back, so the dialog stays open with the input
    // kept.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
}

TFrmProjectItemEdit::~TFrmProjectItemEdit() = default;

// Reads a stored item into Row and switches the dialog to editing; with IsNew false the save is
// told that the item exists. On failure the form is still set up as before and the caller must not
// show it. Has to run before the first show, which is when Row is copied into the controls.
bool TFrmProjectItemEdit::LoadItem(const QString& ProjectItem_nr)
{
    if (!ReadProjectItem(ProjectItem_nr, Row))
        return false;
    IsNew = false;
    dialogheader->SetTitel(QStringLiteral("Leistung bearbeiten"));
    dialogheader->SetText(ItemEditLines(QStringLiteral("Hier können Sie die Erfassungsdaten einer Projektleistung ändern.")));
    return true;
}

// Sets Row up for a new item. Without a range and without DateRangeItem it stays a plain item.
// Otherwise it becomes a date-range item with the time stamp template, the hours unit and the
// totals of the matching stamps. Both dates 0 with DateRangeItem set is valid and means a range
// open at both ends. Like LoadItem, it must run before the first show.
void TFrmProjectItemEdit::PrepareNew(const QString& Project_nr, const QString& User_nr, TDateTime ItemDate,
                                     TDateTime DateRangeFrom, TDateTime DateRangeTill, bool DateRangeItem)
{
    IsNew = true;
    Row = TProjectItemRow();
    // The key is made now, not at saving, because the stamp selection below already passes it as
    // the item's own key.
    Row.projectitem_nr = NewGUIDString();
    Row.creator_nr = CurrentUserNr;
    Row.date_created = Now();
    // An empty user leaves the default of TProjectItemRow in place.
    if (!User_nr.isEmpty())
        Row.user_nr = User_nr;
    Row.project_nr = Project_nr;
    // A missing date (0) becomes today; the time of day is dropped.
    Row.itemdate = DateOf(ItemDate > 0 ? ItemDate : Now());
    if (DateRangeFrom == 0 && DateRangeTill == 0 && !DateRangeItem)
        return;
    Row.itemunit_nr = QString::fromLatin1(HoursUnit);
    Row.catalogitem_nr = QString::fromLatin1(TimestampTemplate);
    Row.daterange_from = DateRangeFrom;
    Row.daterange_till = DateRangeTill;
    TDateRangeStamps S;
    S.Project_nr = Project_nr;
    S.User_nr = User_nr;
    S.DateFrom = DateRangeFrom;
    S.DateTill = DateRangeTill;
    S.OnlyOpen = chkbxNurOffeneZeitstempel->isChecked();
    S.OwnItem_nr = Row.projectitem_nr;
    TDateRangePrices P;
    // The kl:: is needed: the class has a method of the same name, which would hide the free
    // function here. When the calculation fails, the row keeps its template, unit and range, but
    // prices, minutes and name stay at their defaults.
    if (kl::CalcDateRangePrices(S, P)) {
        Row.daterange_minutesneeded = P.SaleMinutes;
        // In a date-range item the two price fields hold totals, not unit prices. Stamps worth
        // 150.00 in sum give price_accountable 150.00, however many hours they are.
        Row.price_payable = P.PurchaseTotal;
        Row.price_accountable = P.SaleTotal;
        Row.projectitemname = DateRangeItemName(DateRangeFrom, DateRangeTill, GetProjectCaption(Project_nr, false, true));
        // The hour labels are set here because FillControls does not calculate; it just copies
        // Row. The purchase minutes appear in their label and are not kept in Row.
        lbMinutenVK->setText(HoursLabel(P.SaleMinutes));
        lbMinutenEK->setText(HoursLabel(P.PurchaseMinutes));
    }
}

// Copies Row into the controls with the handlers off, since half-filled controls would otherwise
// be recalculated over the stored values. The list of stamps and the state of the controls are
// then brought up to date once, by hand. Running it again later would throw away what the user has
// typed.
void TFrmProjectItemEdit::FillControls()
{
    NoEvents = true;
    cbCatalogItem->Open();
    cbItemunit->Open();
    // Without a parameter store the place field still works as a plain input, just without its
    // list of earlier places.
    if (UserParamStore)
        cbOrt->Open(UserParamStore);
    cbCatalogItem->SetGUID_Nr(Row.catalogitem_nr);
    cbProject->Setproject_nr(Row.project_nr);
    cbUser->project_nr = cbProject->project_nr();
    // An item without a user stores NoneKey; the picker shows that as empty. btnOkClick turns
    // empty back into NoneKey.
    cbUser->Setuser_nr(SameKey(Row.user_nr, NoneKey) ? QString() : Row.user_nr);
    cbItemunit->SetGUID_Nr(Row.itemunit_nr);
    edItemname->setText(Row.projectitemname.trimmed());
    memComment->setPlainText(Row.comment.trimmed());
    edMenge->setValue(Row.quantity);
    chkbxAccountable->setChecked(Row.accountable);
    edEinzelpreisEK->setText(MoneyText(Row.price_payable));
    // The same value goes into the unit price and the sum. For a plain item with quantity 3 and
    // price 20.00 the sum first reads 20.00, and UpdateControls then makes it 60.00. For a
    // date-range item the sum keeps the stored total, which may have been set by hand.
    edEinzelpreisVK->setText(MoneyText(Row.price_accountable));
    edSummeVK->setText(MoneyText(Row.price_accountable));
    edDaterange_start->SetDate(Row.daterange_from);
    edDaterange_end->SetDate(Row.daterange_till);
    cbOrt->setEditText(Row.location);
    edDate->SetDate(Row.itemdate);
    // Keeps the stored minutes, so saving without a new calculation does not lose them.
    SummeMinuten_vk = Row.daterange_minutesneeded;
    vtvTimes->FilterStatus = chkbxNurOffeneZeitstempel->isChecked() ? klfstsNotAccounted : klfstsAll;
    NoEvents = false;
    ReadTimes();
    if (!cbProject->project_nr().isEmpty())
        cbCatalogItem->setFocus();
    else
        cbProject->setFocus();
    UpdateControls();
}

// Fills the controls at the first show alone. A show event can come again, for instance after
// hiding the dialog, and filling anew would replace the user's input with Row.
void TFrmProjectItemEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FillControls();
}

// Goes by the template selected in the combo, not by Row. btnDaterange_calcClick asks
// Row.catalogitem_nr instead, so the two agree once TemplateChosen has taken the new template
// over.
bool TFrmProjectItemEdit::IsDateRange() const
{
    return SameKey(cbCatalogItem->GUID_Nr(), TimestampTemplate);
}

// The result of the parsing is dropped here, so a caller can't tell a bad entry from an amount.
// AmountsInRange reports amounts that are too large before btnOkClick uses these values.
Currency TFrmProjectItemEdit::Price(const QLineEdit* E) const
{
    Currency C;
    MoneyFromText(E->text(), C);
    return C;
}

// The sale total as it stands in its field. It is the source of the sale sum for a date-range
// item, while for a plain item the field is just the display of price times quantity.
Currency TFrmProjectItemEdit::SaleSum() const
{
    Currency S;
    MoneyFromText(edSummeVK->text(), S);
    return S;
}

// Stops OK when an amount, or price times quantity, exceeds the money limit, and puts the focus on
// the first field at fault. Text that can't be read for another reason does not count here.
// btnOkClick must call it before multiplying.
bool TFrmProjectItemEdit::AmountsInRange()
{
    const bool D = paDaterange->isVisible() || IsDateRange();
    QWidget* Wrong = nullptr;
    for (QLineEdit* E : {edEinzelpreisEK, edEinzelpreisVK, edSummeVK}) {
        Currency C;
        bool TooLarge = false;
        // The parsing has to stand first in the condition, because it is what sets TooLarge.
        if (!MoneyFromText(E->text(), C, &TooLarge) && TooLarge && !Wrong)
            Wrong = E;
    }
    // Two amounts that fit can still have a product that does not, so the products are tested too,
    // with the quantity as the field to correct. Date-range items are left out, as their prices
    // are already totals and are not multiplied.
    if (!Wrong && !D)
        for (QLineEdit* E : {edEinzelpreisEK, edEinzelpreisVK})
            if (!MoneyProductInRange(Price(E), edMenge->value()) && !Wrong)
                Wrong = edMenge;
    if (!Wrong)
        return true;
    ShowInfoMessage(MoneyOutOfRangeText, QStringLiteral("Eingabeprüfung"));
    Wrong->setFocus();
    return false;
}

// Derives the sums, colours, visibility and enabled state from the current controls. It reads no
// item and changes nothing in Row, so it may be called after a change of any kind. Code that sets
// controls under NoEvents has to call it afterwards itself.
void TFrmProjectItemEdit::UpdateControls()
{
    const bool HasProject = !cbProject->project_nr().isEmpty();
    const bool HasTemplate = !cbCatalogItem->GUID_Nr().isEmpty();
    const bool D = IsDateRange();
    const double Q = edMenge->value();
    // A pale yellow background marks an entry that is still missing; an empty style sheet restores
    // the normal look.
    auto Color = [](QWidget* W, bool Filled) { W->setStyleSheet(Filled ? QString() : QStringLiteral("background: #FFFFE1;")); };
    // A date-range item's sums are its totals; the sale sum may be changed by hand.
    // A product beyond the money limit shows no sum; OK refuses it.
    auto Product = [Q](Currency P) { return MoneyProductInRange(P, Q) ? P * Q : Currency(); };
    // With price 40.00 and quantity 2.5 a plain item shows 100.00; a date-range item with 40.00 in
    // the same field shows 40.00.
    const Currency SumEK = D ? Price(edEinzelpreisEK) : Product(Price(edEinzelpreisEK));
    const Currency SumVK = D ? SaleSum() : Product(Price(edEinzelpreisVK));
    Color(cbProject, HasProject);
    Color(edItemname, !edItemname->text().trimmed().isEmpty());
    Color(edMenge, Q != 0);
    Color(edDate, edDate->Date() != 0);
    Color(cbCatalogItem, HasTemplate);
    Color(edSummeEK, SumEK != Currency());
    // A sale sum of zero counts as missing just while the item is marked as billable, matching the
    // check in btnOkClick.
    Color(edSummeVK, SumVK != Currency() || !chkbxAccountable->isChecked());
    cbCatalogItem->setEnabled(HasProject);
    edSummeEK->setText(MoneyText(SumEK));
    // Left alone for a date-range item, because there the field is input and SaleSum reads it.
    if (!D)
        edSummeVK->setText(MoneyText(SumVK));
    paDaterange->setVisible(D);
    const bool Container = HasProject && HasTemplate;
    paContainer->setEnabled(Container);
    edSummeEK->setEnabled(false);
    edSummeVK->setEnabled(D && chkbxAccountable->isChecked() && Container);
    btnDaterange_calc->setEnabled(edDaterange_start->isEnabled());
    edEinzelpreisVK->setEnabled(chkbxAccountable->isChecked() && Container);
    // The two labels are locals of the constructor and are found by object name, so the names here
    // and there must stay the same. The element type is spelled out because the list mixes
    // pointers to different classes.
    for (QWidget* W : std::initializer_list<QWidget*>{edEinzelpreisEK, edEinzelpreisVK, cbItemunit, edMenge,
                                                      findChild<QLabel*>(QStringLiteral("lbMenge")),
                                                      findChild<QLabel*>(QStringLiteral("lbEinheit"))})
        if (W)
            W->setVisible(!D);
    lbMinutenEK->setVisible(D);
    lbMinutenVK->setVisible(D);
    chkbxAddToCatalog->setEnabled(!D);
    chkbxAddToCatalog->setVisible(!D && HasItemRight(RightTemplateNew));
    gbDateRange->setVisible(D);
    paComment->setVisible(!D);
    // The quantity must be above 0 even for a date-range item, although its field is hidden then.
    btnOk->setEnabled(HasTemplate && HasProject && !edItemname->text().trimmed().isEmpty() && Q > 0
                      && edDate->Date() != 0);
}

// Puts the template's values into the controls. The work is done on a copy of Row, and just the
// template key goes into Row itself; the rest gets there from the controls at OK. If the template
// can't be read, the controls and Row stay as they are.
void TFrmProjectItemEdit::TemplateChosen()
{
    TCatalogTemplate T;
    if (!ReadCatalogTemplate(cbCatalogItem->GUID_Nr(), T))
        return;
    TProjectItemRow R = Row;
    R.project_nr = cbProject->project_nr();
    FillItemFromTemplate(R, T, true, false);
    // Must be set before Recalculate below, because btnDaterange_calcClick does nothing unless Row
    // carries the time stamp template.
    Row.catalogitem_nr = T.catalogitem_nr;
    NoEvents = true;
    edItemname->setText(R.projectitemname);
    memComment->setPlainText(R.comment);
    edMenge->setValue(R.quantity);
    edEinzelpreisEK->setText(MoneyText(R.price_payable));
    edEinzelpreisVK->setText(MoneyText(R.price_accountable));
    chkbxAccountable->setChecked(R.accountable);
    cbItemunit->SetGUID_Nr(R.itemunit_nr);
    NoEvents = false;
    UpdateControls();
    if (IsDateRange())
        Recalculate();
}

// Collects the stamp selection from the controls. The calculation and the save both use it, so
// they go by the same project, user, range and open-only setting.
TDateRangeStamps TFrmProjectItemEdit::Stamps() const
{
    TDateRangeStamps S;
    S.Project_nr = cbProject->project_nr();
    S.User_nr = cbUser->user_nr();
    S.DateFrom = edDaterange_start->Date();
    S.DateTill = edDaterange_end->Date();
    S.OnlyOpen = chkbxNurOffeneZeitstempel->isChecked();
    S.OwnItem_nr = Row.projectitem_nr;
    return S;
}

// Sums the stamps of the current selection and shows the hours beside the prices. When it fails,
// the output values and the labels are unchanged, so the caller must check the result.
bool TFrmProjectItemEdit::CalcDateRangePrices(Currency& SaleTotal, Currency& PurchaseTotal, int& SaleMinutes)
{
    TDateRangePrices P;
    if (!kl::CalcDateRangePrices(Stamps(), P))
        return false;
    SaleTotal = P.SaleTotal;
    PurchaseTotal = P.PurchaseTotal;
    SaleMinutes = P.SaleMinutes;
    lbMinutenVK->setText(HoursLabel(P.SaleMinutes));
    lbMinutenEK->setText(HoursLabel(P.PurchaseMinutes));
    return true;
}

// Calculates a date-range item anew; for a plain item it returns at once. A successful run
// replaces the sale total and the item name, including what was typed there by hand. The list of
// stamps is read even if the calculation fails, so it follows the selection.
void TFrmProjectItemEdit::btnDaterange_calcClick()
{
    if (NoEvents || !SameKey(Row.catalogitem_nr, TimestampTemplate))
        return;
    Currency Sale, Purchase;
    int Minutes = 0;
    if (CalcDateRangePrices(Sale, Purchase, Minutes)) {
        // Remembered for the save, which stores these minutes and also hands them over as the
        // figure last shown.
        SummeMinuten_vk = Minutes;
        NoEvents = true;
        edEinzelpreisEK->setText(MoneyText(Purchase));
        edEinzelpreisVK->setText(MoneyText(Sale));
        edSummeVK->setText(MoneyText(Sale));
        edItemname->setText(DateRangeItemName(edDaterange_start->Date(), edDaterange_end->Date(),
                                              cbProject->projectnameonly()));
        NoEvents = false;
    }
    ReadTimes();
}

// The calculation sets its fields under NoEvents, so UpdateControls has to follow it to refresh
// sums and colours.
void TFrmProjectItemEdit::Recalculate()
{
    btnDaterange_calcClick();
    UpdateControls();
}

// Shows the stamps behind a date-range item; for a plain item, or without a project, the list is
// emptied.
void TFrmProjectItemEdit::ReadTimes()
{
    if (!IsDateRange() || cbProject->project_nr().isEmpty()) {
        vtvTimes->ClearNodes();
        return;
    }
    const QString P = cbProject->project_nr();
    // A project counts as a sub-project when it has a parent key other than its own. Its stamps
    // are selected by project key, whereas a main project's key is passed as the parent key. The
    // unused filter is cleared first, so that no key from the project chosen before stays in
    // force.
    if (P.compare(cbProject->parent_project_nr(), Qt::CaseInsensitive) != 0 && !cbProject->parent_project_nr().isEmpty()) {
        vtvTimes->SetMasterParent_Project_Nr(QString());
        vtvTimes->SetMasterProject_Nr(P);
    } else {
        vtvTimes->SetMasterProject_Nr(QString());
        vtvTimes->SetMasterParent_Project_Nr(P);
    }
    vtvTimes->FilterUser_Nr = cbUser->user_nr();
    vtvTimes->FilterDateFrom = edDaterange_start->Date();
    vtvTimes->FilterDateTill = edDaterange_end->Date();
    // Works from the two dates just assigned to the tree, so it has to come after them.
    vtvTimes->SetFilterDate(TdzKLTreeTimestamps::CalcFilterDate(vtvTimes->FilterDateFrom, vtvTimes->FilterDateTill));
    vtvTimes->FilterStatus = chkbxNurOffeneZeitstempel->isChecked() ? klfstsNotAccounted : klfstsAll;
    vtvTimes->Read(QString());
}

// Sets the range for an entry of the period menu. Entry 0 falls to the default and leaves both
// dates 0, a range without limits. The list of stamps is read for the new range, but the sums keep
// their values until the next calculation.
void TFrmProjectItemEdit::ApplyPeriodMenu(int Index)
{
    const TDateTime Today = Date();
    TDateTime F = 0, T = 0;
    int Y, M, D;
    DecodeDate(Today, Y, M, D);
    switch (Index) {
    case 1: F = T = Today; break;
    // The range runs from Monday to Sunday. On Wednesday the 15th this gives the 13th to the 19th,
    // and "Letzte Woche" in case 5 gives the 6th to the 12th.
    case 2: F = MondayOfWeek(Today); T = F + 6; break;
    case 3: F = EncodeDate(Y, M, 1); T = EncodeDate(Y, M, DaysInAMonth(Y, M)); break;
    case 4: F = T = Today - 1; break;
    case 5: F = MondayOfWeek(Today - 7); T = F + 6; break;
    case 6: {
        // The day before the first of this month is the last day of the month before. Decoding it
        // again also gets the year right: in January, Last is 31 December, so Y drops by one and M
        // becomes 12.
        const TDateTime Last = EncodeDate(Y, M, 1) - 1;
        DecodeDate(Last, Y, M, D);
        F = EncodeDate(Y, M, 1);
        T = Last;
        break;
    }
    default: break;
    }
    // Both dates change as one step; the handlers would otherwise see the new start together with
    // the old end.
    NoEvents = true;
    edDaterange_start->SetDate(F);
    edDaterange_end->SetDate(T);
    NoEvents = false;
    UpdateControls();
    ReadTimes();
}

// Stores the entered item as a template in the catalog. False means that the user declined to
// overwrite a template of the same name, or that the statement failed; btnOkClick then stops
// before saving the item. Template_nr receives the key to store in the item, and a refusal leaves
// it unchanged.
bool TFrmProjectItemEdit::SaveTemplate(QString& Template_nr)
{
    const QString Name = edItemname->text().trimmed();
    QString Existing;
    // Looks the name up without regard to active, so an inactive template that cbCatalogItem does
    // not offer can be found here too.
    if (auto Q = engine::Open(QStringLiteral("select catalogitem_nr from catalogitems where itemname = ?"), {Name});
        Q && !Q->Eof())
        Existing = Q->FieldByName(QStringLiteral("catalogitem_nr"))->AsString();
    if (!Existing.isEmpty()
        && !AskYesNo(QStringLiteral("Die Leistung \"%1\" ist bereits im Leistungskatalog als Vorlage enthalten, wollen Sie diese überschreiben?").arg(Name),
                     QStringLiteral("Leistung bereits vorhanden")))
        return false;
    // An overwritten template keeps its key: items and invoice items point to it.
    Template_nr = Existing.isEmpty() ? NewGUIDString() : Existing;
    // One list serves both statements, so its order must fit both: the first eight values are the
    // columns in the same sequence, and the key comes ninth, as a column in the insert and as the
    // condition in the update.
    QVariantList V{TrimRight(memComment->toPlainText()), Name, engine::DateParam(NowUTC()), edMenge->value(),
                   QVariant::fromValue(Price(edEinzelpreisEK)), QVariant::fromValue(Price(edEinzelpreisVK)),
                   chkbxAccountable->isChecked() ? 1 : 0, cbItemunit->GUID_Nr(), Template_nr};
    // Just the insert has a tenth placeholder, for the item number. An overwritten template keeps
    // its number, and no new one is drawn for it.
    if (Existing.isEmpty())
        V << NextCatalogItemNumber();
    // The update also sets active to 1, so overwriting an inactive template makes it active again.
    const QString SQL = Existing.isEmpty()
        ? QStringLiteral("insert into catalogitems (comment,itemname,lastchange,quantity,price_payable,price_accountable,"
                         "accountable,itemunit_nr,catalogitem_nr,active,vatpercentage,itemnumber) "
                         "values (?,?,?,?,?,?,?,?,?,1,-1,?)")
        : QStringLiteral("update catalogitems set comment = ?,itemname = ?,lastchange = ?,quantity = ?,price_payable = ?,"
                         "price_accountable = ?,accountable = ?,itemunit_nr = ?,active = 1 where catalogitem_nr = ?");
    return engine::Exec(SQL, V);
}

// Checks the input, saves the template if wanted, moves the controls into Row and saves the item.
// The order matters: the checks come before anything is written, and the template before the item,
// which needs its key. False keeps the dialog open.
bool TFrmProjectItemEdit::btnOkClick()
{
    // Moving the focus makes the field being edited finish its entry. Pressing Enter in a date
    // field can reach this point before that, and the range would then be saved with sums from the
    // old dates.
    btnOk->setFocus();
    if (!AmountsInRange())
        return false;
    const bool D = paDaterange->isVisible() || IsDateRange();
    // Multiplied without a range test because AmountsInRange has just made it.
    const Currency SumVK = D ? SaleSum() : Price(edEinzelpreisVK) * edMenge->value();
    // A billable item needs a sale sum other than zero. Quantity 3 at 0.00 is refused, but passes
    // once the box for billable is cleared.
    if (SumVK == Currency() && chkbxAccountable->isChecked()) {
        ShowInfoMessage(QStringLiteral("Bitte geben Sie erst noch den Verkaufspreis ein, oder entfernen das Häkchen \"Verrechenbar\"."),
                        QStringLiteral("Eingabeprüfung"));
        edSummeVK->setFocus();
        return false;
    }
    QString Template = cbCatalogItem->GUID_Nr();
    // SaveTemplate replaces the key in Template, so the item points to the template just written.
    // The box is hidden for a date-range item, whose key must stay the time stamp template.
    if (chkbxAddToCatalog->isVisible() && chkbxAddToCatalog->isChecked() && !SaveTemplate(Template))
        return false;
    Row.comment = TrimRight(memComment->toPlainText());
    Row.projectitemname = edItemname->text().trimmed();
    Row.project_nr = cbProject->project_nr();
    Row.user_nr = cbUser->user_nr().isEmpty() ? QString::fromLatin1(NoneKey) : cbUser->user_nr();
    Row.itemdate = DateOf(edDate->Date());
    Row.quantity = edMenge->value();
    Row.catalogitem_nr = Template;
    Row.itemunit_nr = cbItemunit->GUID_Nr().isEmpty() ? QString::fromLatin1(NoneKey) : cbItemunit->GUID_Nr();
    Row.accountable = chkbxAccountable->isChecked();
    Row.price_payable = Price(edEinzelpreisEK);
    // A date-range item stores its total, with a change made by hand; a plain item stores the unit
    // price, not the sum.
    Row.price_accountable = D ? SumVK : Price(edEinzelpreisVK);
    Row.daterange_from = edDaterange_start->Date();
    Row.daterange_till = edDaterange_end->Date();
    Row.location = cbOrt->currentText().trimmed();
    // Goes by the dates, not by the template. A date-range item open at both ends has both dates 0
    // and skips this step; it gets its minutes from the Bind branch below.
    if (Row.daterange_from > 0 || Row.daterange_till > 0) {
        Row.daterange_minutesneeded = SummeMinuten_vk;
        Row.itemunit_nr = QString::fromLatin1(HoursUnit);
    }
    const bool Bind = SameKey(Template, TimestampTemplate);
    if (Bind) {
        // The price is already the total, so the quantity must be 1: a total of 150.00 with
        // quantity 2 would count as 300.00.
        Row.quantity = 1;
        Row.daterange_minutesneeded = SummeMinuten_vk;
    }
    bool Mark = false;
    // Answering no still saves the item and passes the stamp selection on; it just leaves the
    // stamps unmarked.
    if (Bind)
        Mark = AskYesNo(QStringLiteral("Sollen die in der Projektleistung enthaltenen Zeitstempel als\r\n\r\n\"abgerechnet\" (=Grün)\r\n\r\nmarkiert werden?"),
                        QStringLiteral("Zeitstempel markieren"), QString::fromLatin1(MarkStampsDialogKey), 1);
    const TDateRangeStamps S = Stamps();
    // The figures the user last saw go along with the save, which reports through StampsChanged
    // when the stamps no longer fit them. The sale total is not among them, since it may have been
    // changed by hand.
    TDateRangePrices Shown;
    Shown.SaleMinutes = SummeMinuten_vk;
    Shown.PurchaseTotal = Row.price_payable;
    bool StampsChanged = false;
    if (!SaveProjectItem(Row, IsNew, Bind ? &S : nullptr, Mark, &Shown, &StampsChanged)) {
        // The new sums are calculated and shown, and the user has to confirm them with another OK.
        // Other failures return without a message from here.
        if (StampsChanged) {
            ShowInfoMessage(DateRangeStampsChangedText, QStringLiteral("Eingabeprüfung"));
            Recalculate();
        }
        return false;
    }
    IsNew = false;
    // The box is not visible without the right, and also not for a date-range item, because its
    // panel paComment is hidden then.
    if (chkbxAddTextphrase->isVisible() && chkbxAddTextphrase->isChecked())
        memComment->AddTextphrase();
    if (!Row.location.isEmpty())
        cbOrt->Close();
    return true;
}

// Opens the dialog for ProjectItem_nr, or for a new item if that is empty; the remaining arguments
// except Client_nr matter just for a new one. True means that the item was saved. Without a
// connection, outside REST mode, or when the item can't be read, it returns false and shows no
// dialog.
bool ShowProjectItemEdit(QWidget* Owner, const QString& ProjectItem_nr, const QString& Project_nr,
                         const QString& User_nr, const QString& Client_nr, TDateTime ItemDate,
                         TDateTime DateRangeFrom, TDateTime DateRangeTill, bool DateRangeItem)
{
    if (!MainConnection && !RESTMode)
        return false;
    ForceAppForeground();
    TFrmProjectItemEdit F(Owner);
    // Switches just the client bit and leaves the picker's other options as they are. This happens
    // before the form is shown, so the filter is in place when FillControls sets the project.
    TKLPickerProjectDisplayOptions O = F.cbProject->DisplayOptions();
    if (!Client_nr.isEmpty()) {
        F.cbProject->Setclient_nr(Client_nr);
        O |= 1u << dopFilterByClient;
    } else {
        O &= ~(1u << dopFilterByClient);
    }
    F.cbProject->SetDisplayOptions(O);
    if (!ProjectItem_nr.isEmpty()) {
        if (!F.LoadItem(ProjectItem_nr))
            return false;
    } else {
        F.PrepareNew(Project_nr, User_nr, ItemDate, DateRangeFrom, DateRangeTill, DateRangeItem);
    }
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    // Stamps a date-range item linked (or marked billed) show so in open lists.
    if (Ok && SameKey(F.Row.catalogitem_nr, TimestampTemplate))
        NotifyItemChanged(klitTimestamp, klicsRereadList, QString(), QString());
    return Ok;
}

// Has to run before callers can reach the dialog through the hook, which lets them open it without
// including this form.
void InstallProjectItemEdit()
{
    ShowProjectItemEditHook = [](QWidget* Owner, const QString& Item, const QString& Project, const QString& User,
                                 const QString& Client, TDateTime ItemDate, TDateTime From, TDateTime Till,
                                 bool DateRangeItem) {
        return ShowProjectItemEdit(Owner, Item, Project, User, Client, ItemDate, From, Till, DateRangeItem);
    };
}

} // namespace kl
