/*
 * Edits one catalogue template in a modal dialog and saves it with a single insert or update.
 * ShowCatalogItemEdit checks the rights, loads or prepares Row and sets IsNew before the dialog is
 * shown; the first show copies Row into the controls. From then on each relevant edit runs
 * UpdateControls, which recomputes the sums and decides whether OK is available. On OK, btnOkClick
 * checks the amounts and writes straight from the controls, taking only the key from Row, so Row
 * itself still holds the old values afterwards.
 */
#include "projects/FormCatalogItemEdit.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsProduct.h"
#include "timing/KLEngineSQL.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

namespace kl {

using namespace projectitems;

namespace {

TStringList Lines(const QString& Text)
{
    TStringList L;
    L.Add(Text);
    return L;
}

// The conversion's result is dropped, so text that is no amount raises no message at this point;
// btnOkClick reports amounts beyond the limit before it relies on this.
Currency Price(const QLineEdit* E)
{
    Currency C;
    MoneyFromText(E->text(), C);
    return C;
}

} // namespace

TFrmCatalogItemEdit::TFrmCatalogItemEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmCatalogItemEdit"));
    setWindowTitle(QStringLiteral("Leistungsvorlage"));
    SetHelpTopic(QStringLiteral("catalogitem_edit.htm"));
    dialogheader->SetTitel(QStringLiteral("Leistungsvorlage erfassen"));
    dialogheader->SetText(Lines(QStringLiteral("Hier können Sie eine Vorlage für die zukünftige Erfassung von Leistungen erstellen.")));
    resize(520, 440);
    auto* Body = new QWidget(this);
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    int r = 0;
    // Adds a label and its control as one grid row and moves r on, which it shares by reference
    // with the rows laid out by hand below. The buddy makes the caption's shortcut letter jump to
    // the control.
    auto Row2 = [&](const QString& Caption, QWidget* W, int Span = 3) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(W);
        G->addWidget(L, r, 0);
        G->addWidget(W, r++, 1, 1, Span);
    };
    edItemname = new QLineEdit(Body);
    edItemname->setObjectName(QStringLiteral("edItemname"));
    edItemname->setMaxLength(80);
    Row2(QStringLiteral("&Bezeichnung"), edItemname);
    edItemnumber = new QSpinBox(Body);
    edItemnumber->setObjectName(QStringLiteral("edItemnumber"));
    edItemnumber->setRange(0, 999999999);
    chkbxActive = new QCheckBox(QStringLiteral("&Aktiv"), Body);
    chkbxActive->setObjectName(QStringLiteral("chkbxActive"));
    G->addWidget(new QLabel(QStringLiteral("&Nummer"), Body), r, 0);
    G->addWidget(edItemnumber, r, 1);
    G->addWidget(chkbxActive, r++, 2);
    memComment = new TdzKLMemo(Body);
    memComment->setObjectName(QStringLiteral("memComment"));
    Row2(QStringLiteral("&Kommentar"), memComment);
    edMenge = new QDoubleSpinBox(Body);
    edMenge->setObjectName(QStringLiteral("edMenge"));
    edMenge->setDecimals(2);
    edMenge->setLocale(QLocale(QLocale::German, QLocale::Germany)); // "1,50", as every amount is shown
    edMenge->setRange(0, 1e9);
    Row2(QStringLiteral("&Menge"), edMenge);
    cbItemunit = new TdzKLSQLComboBox(Body);
    cbItemunit->setObjectName(QStringLiteral("cbItemunit"));
    // Offers only units that are active and not cancelled.
    cbItemunit->SetSQLText(QStringLiteral("select * from itemunits\r\nwhere storniert is null and active <> 0\r\norder by ")
                           + SQLNameOrder("itemunitname"));
    cbItemunit->DisplayFieldname = QStringLiteral("itemunitname");
    cbItemunit->Keyfieldname = QStringLiteral("itemunit_nr");
    Row2(QStringLiteral("&Einheit"), cbItemunit);
    auto Money = [Body](const char* Name) {
        auto* E = new QLineEdit(Body);
        E->setObjectName(QLatin1String(Name));
        E->setAlignment(Qt::AlignRight);
        return E;
    };
    edEinzelpreisEK = Money("edEinzelpreisEK");
    edSummeEK = Money("edSummeEK");
    edEinzelpreisVK = Money("edEinzelpreisVK");
    edSummeVK = Money("edSummeVK");
    G->addWidget(new QLabel(QStringLiteral("&Einkaufspreis (Netto)"), Body), r, 0);
    G->addWidget(edEinzelpreisEK, r, 1);
    G->addWidget(new QLabel(QStringLiteral("Summe (EK, Netto)"), Body), r, 2);
    G->addWidget(edSummeEK, r++, 3);
    auto* lbVK = new QLabel(QStringLiteral("Verkaufspreis (Netto)"), Body);
    // UpdateControls finds the label by this name to grey it together with its price, as there is
    // no member for it.
    lbVK->setObjectName(QStringLiteral("lbEinzelpreisVK"));
    G->addWidget(lbVK, r, 0);
    G->addWidget(edEinzelpreisVK, r, 1);
    G->addWidget(new QLabel(QStringLiteral("Summe (VK, Netto)"), Body), r, 2);
    G->addWidget(edSummeVK, r++, 3);
    chkbxAccountable = new QCheckBox(QStringLiteral("&Verrechenbar"), Body);
    chkbxAccountable->setObjectName(QStringLiteral("chkbxAccountable"));
    G->addWidget(chkbxAccountable, r++, 0, 1, 4);
    InsertIntoMain(Body, 1);

    // FillControls sets NoEvents while it loads the controls, so a half-filled dialog is not
    // evaluated.
    auto Update = [this] {
        if (!NoEvents)
            UpdateControls();
    };
    // The two sum fields are left out because UpdateControls writes them itself. The unit and the
    // active box are left out too, since nothing shown in the dialog depends on them.
    for (QLineEdit* E : {edItemname, edEinzelpreisEK, edEinzelpreisVK})
        QObject::connect(E, &QLineEdit::textChanged, this, Update);
    QObject::connect(edItemnumber, &QSpinBox::valueChanged, this, Update);
    QObject::connect(edMenge, &QDoubleSpinBox::valueChanged, this, Update);
    QObject::connect(chkbxAccountable, &QCheckBox::toggled, this, Update);
    QObject::connect(memComment, &QPlainTextEdit::textChanged, this, Update);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        // A refused check or a failed save resets the modal result, so ShowCatalogItemEdit does
        // not take the click for a success.
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
}

TFrmCatalogItemEdit::~TFrmCatalogItemEdit() = default;

void TFrmCatalogItemEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // A show event can come more than once; filling again would overwrite what the user has typed.
    // Row therefore has to be complete before the first show.
    if (FShown)
        return;
    FShown = true;
    FillControls();
}

void TFrmCatalogItemEdit::FillControls()
{
    NoEvents = true;
    // Opened before SetGUID_Nr below, so that the units are there to select from.
    cbItemunit->Open();
    edItemname->setText(Row.itemname.trimmed());
    edItemnumber->setValue(Row.itemnumber);
    memComment->setPlainText(Row.comment.trimmed());
    edMenge->setValue(Row.quantity);
    chkbxAccountable->setChecked(Row.accountable);
    edEinzelpreisEK->setText(MoneyText(Row.price_payable));
    edEinzelpreisVK->setText(MoneyText(Row.price_accountable));
    cbItemunit->SetGUID_Nr(Row.itemunit_nr);
    chkbxActive->setChecked(Row.active);
    NoEvents = false;
    edItemname->setFocus();
    // Called once by hand, because the change signals were ignored during the filling.
    UpdateControls();
}

void TFrmCatalogItemEdit::UpdateControls()
{
    const double Q = edMenge->value();
    // A product beyond the money limit shows no sum; OK refuses it.
    auto Product = [Q](Currency P) { return MoneyProductInRange(P, Q) ? P * Q : Currency(); };
    const Currency EK = Product(Price(edEinzelpreisEK)), VK = Product(Price(edEinzelpreisVK));
    // The tinted background marks a field that still needs a value. The sales sum counts as filled
    // when the template is not billable, because no sales price is needed then.
    auto Color = [](QWidget* W, bool Filled) { W->setStyleSheet(Filled ? QString() : QStringLiteral("background: #FFFFE1;")); };
    Color(edItemname, !edItemname->text().trimmed().isEmpty());
    Color(edMenge, Q != 0);
    Color(edSummeEK, EK != Currency());
    Color(edSummeVK, VK != Currency() || !chkbxAccountable->isChecked());
    edSummeEK->setText(MoneyText(EK));
    edSummeVK->setText(MoneyText(VK));
    edEinzelpreisVK->setEnabled(chkbxAccountable->isChecked());
    if (auto* L = findChild<QLabel*>(QStringLiteral("lbEinzelpreisVK")))
        L->setEnabled(chkbxAccountable->isChecked());
    edSummeEK->setEnabled(false);
    edSummeVK->setEnabled(false);
    // This is the only check of the name and of a positive quantity; btnOkClick does not repeat
    // it.
    btnOk->setEnabled(!edItemname->text().trimmed().isEmpty() && Q > 0);
}

bool TFrmCatalogItemEdit::btnOkClick()
{
    // Moving the focus to the button lets a spin box that is still being edited finish its typed
    // text before its value is read.
    btnOk->setFocus();
    for (QLineEdit* E : {edEinzelpreisEK, edEinzelpreisVK}) {
        Currency C;
        bool TooLarge = false;
        // Two cases are refused: an amount that is itself too large, and one that fits but goes
        // beyond the limit once multiplied by the quantity. Text that fails to convert for another
        // reason does not stop here by itself.
        if ((!MoneyFromText(E->text(), C, &TooLarge) && TooLarge) || !MoneyProductInRange(C, edMenge->value())) {
            ShowInfoMessage(MoneyOutOfRangeText, QStringLiteral("Eingabeprüfung"));
            E->setFocus();
            return false;
        }
    }
    // A billable template needs a sales value other than zero. With the box unticked, a price of
    // zero passes.
    if (Price(edEinzelpreisVK) * edMenge->value() == Currency() && chkbxAccountable->isChecked()) {
        ShowInfoMessage(QStringLiteral("Bitte geben Sie erst noch den Verkaufspreis ein, oder entfernen das Häkchen \"Verrechenbar\"."),
                        QStringLiteral("Eingabeprüfung"));
        return false;
    }
    // One list serves both statements, so its order has to match the columns of each. The key
    // stands last because it is the final placeholder of the insert's values and of the update's
    // where clause.
    const QVariantList V{TrimRight(memComment->toPlainText()), edItemname->text().trimmed(), edItemnumber->value(),
                         engine::DateParam(NowUTC()), edMenge->value(), QVariant::fromValue(Price(edEinzelpreisEK)),
                         QVariant::fromValue(Price(edEinzelpreisVK)), chkbxAccountable->isChecked() ? 1 : 0,
                         cbItemunit->GUID_Nr().isEmpty() ? QString::fromLatin1(NoneKey) : cbItemunit->GUID_Nr(),
                         chkbxActive->isChecked() ? 1 : 0, Row.catalogitem_nr};
    // The VAT percentage is written only on insert, as -1; an update leaves the stored one as it
    // is.
    const QString SQL = IsNew
        ? QStringLiteral("insert into catalogitems (comment,itemname,itemnumber,lastchange,quantity,price_payable,"
                         "price_accountable,accountable,itemunit_nr,active,catalogitem_nr,vatpercentage) "
                         "values (?,?,?,?,?,?,?,?,?,?,?,-1)")
        : QStringLiteral("update catalogitems set comment = ?,itemname = ?,itemnumber = ?,lastchange = ?,quantity = ?,"
                         "price_payable = ?,price_accountable = ?,accountable = ?,itemunit_nr = ?,active = ? "
                         "where catalogitem_nr = ?");
    return engine::Exec(SQL, V);
}

int NextCatalogItemNumber()
{
    // Gaps are not filled: live numbers 1, 2 and 7 give 8. Cancelled templates do not count, so
    // the number of a cancelled last one is given again, and with no live template the result is
    // 1.
    return engine::FieldInt(QStringLiteral("select coalesce(max(itemnumber), 0) + 1 as nr from catalogitems where storniert is null"),
                            QStringLiteral("nr"), {}, 1);
}

bool ShowCatalogItemEdit(QString& CatalogItem_nr)
{
    if (!HasItemRight(RightTemplateNew) && !HasItemRight(RightTemplateEdit))
        return false;
    TFrmCatalogItemEdit F(QApplication::activeWindow());
    if (!CatalogItem_nr.isEmpty()) {
        F.dialogheader->SetTitel(QStringLiteral("Leistungsvorlage bearbeiten"));
        F.dialogheader->SetText(Lines(QStringLiteral("Hier können Sie die Erfassungsdaten einer Leistungsvorlage ändern.")));
        // A template that cannot be read ends the call before any dialog appears.
        if (!ReadCatalogTemplate(CatalogItem_nr, F.Row))
            return false;
        F.IsNew = false;
    } else {
        F.dialogheader->SetTitel(QStringLiteral("Leistungsvorlage erfassen"));
        F.dialogheader->SetText(Lines(QStringLiteral("Bitte erfassen Sie eine Leistungsvorlage die Sie hinzufügen möchten.")));
        // The key is made before the dialog opens, so the insert can use it and the caller can
        // find the new row in its list.
        CatalogItem_nr = NewGUIDString();
        F.Row.catalogitem_nr = CatalogItem_nr;
        F.Row.itemname = QStringLiteral("Neue Leistungsvorlage");
        F.Row.itemnumber = NextCatalogItemNumber();
        F.Row.itemunit_nr = QString::fromLatin1(NoneKey);
        F.Row.quantity = 1;
        F.Row.accountable = true;
        F.Row.active = true;
    }
    // Both results have to be mrOk, because the click handler may have reset the form's own result
    // after a refused save.
    return ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
}

} // namespace kl
