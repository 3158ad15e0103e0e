/*
 * Lets the user pick one client in a modal dialog and hands its key back to the caller.
 * ShowClientPicker builds the dialog on the stack, passes in texts and the preset key and shows
 * it; showEvent then restores the saved switch and reads the tree. The tree's callbacks drive the
 * rest: before a read ApplyFilters copies the controls into the tree, and after a read or a
 * selection change UpdateOk sets the OK button. Enter and double click go through PressOk, so the
 * state of that button decides whether they close the dialog.
 */
#include "trees/FormDZKLPickerClient.h"

#include "trees/dzKLTreeClients.h"

#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kl {

namespace {

const QString ParamSection = QStringLiteral("dialog_FrmDZKLPickerClient");
// Marks that a picker is open. The QPointer turns null by itself when the dialog is destroyed, so
// no return path has to reset it.
QPointer<TFrmDZKLPickerClient> FrmDZKLPickerClient;

} // namespace

TFrmDZKLPickerClient::TFrmDZKLPickerClient(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDZKLPickerClient"));
    setWindowTitle(QStringLiteral("Auswahl"));
    SetHelpTopic(QStringLiteral("selector_client.htm"));
    dialogheader->SetTitel(QStringLiteral("Kunde wählen"));
    TStringList Text;
    Text.Add(QStringLiteral("Bitte wählen Sie einen Kunden aus."));
    dialogheader->SetText(Text);
    resize(520, 460);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paFilter"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);
    auto* Row = new QWidget(Body);
    auto* RL = new QHBoxLayout(Row);
    RL->setContentsMargins(0, 0, 0, 0);
    auto* Label = new QLabel(QStringLiteral("&Kundenname / Nr. / Ref. Nr."), Row);
    edSearch = new TKLSearchEdit(Row);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->SetEmptyText(QStringLiteral("Suchen"));
    Label->setBuddy(edSearch);
    RL->addWidget(Label);
    RL->addWidget(edSearch, 1);
    L->addWidget(Row);

    tvClients = new TdzKLTreeClients(Body);
    tvClients->setObjectName(QStringLiteral("tvClients"));
    tvClients->SetTreeGUID(QStringLiteral("{F0B45CE5-7039-498F-80C3-6FBB84E00605}"));
    tvClients->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klOpActionDisabledNew)
                          | TreeOptionBit(klOpActionDisabledEdit) | TreeOptionBit(klOpActionDisabledDelete)
                          | TreeOptionBit(klOpActionDisabledPrint));
    tvClients->SetReadOnly(true);
    tvClients->OnBeforeRead = [this](QObject*) { ApplyFilters(); };
    tvClients->OnAfterRead = [this](QObject*) { UpdateOk(); };
    tvClients->OnSelectionChanged = [this](QObject*) { UpdateOk(); };
    // Key presses reach the tree itself but mouse events reach its viewport, so both need the
    // filter.
    tvClients->installEventFilter(this);
    tvClients->viewport()->installEventFilter(this);
    L->addWidget(tvClients, 1);

    chkbxActive = new QCheckBox(QStringLiteral("Nur &aktive Kunden"), Body);
    chkbxActive->setObjectName(QStringLiteral("chkbxActive"));
    chkbxActive->setToolTip(QStringLiteral("Nur aktive Kunden anzeigen"));
    chkbxActive->setChecked(true);
    L->addWidget(chkbxActive);
    InsertIntoMain(Body, 1);

    edSearch->OnButtonClick = [this](QObject*) { tvClients->Read(QString()); };
    // The clicked signal stays silent on setChecked, so restoring the switch in showEvent does not
    // start a read of its own.
    connect(chkbxActive, &QCheckBox::clicked, this, [this] { tvClients->Read(QString()); });
    btnOk->setEnabled(false);
}

TFrmDZKLPickerClient::~TFrmDZKLPickerClient()
{
    // Runs after OK and after cancel alike, so the switch is remembered either way.
    WriteUserParam(ParamSection, QStringLiteral("Filter_Active"), chkbxActive->isChecked());
}

void TFrmDZKLPickerClient::ApplyFilters()
{
    // Only one of the two filters is filled below, so both are emptied first; otherwise an earlier
    // number would still limit a later name search. Input "1042" goes to FilterClientId, "Meier"
    // to FilterText.
    tvClients->FilterClientId.clear();
    tvClients->FilterText.clear();
    const QString Text = edSearch->Searchtext().trimmed();
    if (IsNumeric(Text)) {
        tvClients->FilterClientId = Text;
    } else {
        tvClients->FilterText = Text;
        tvClients->FilterSearchField = klsfClientname;
    }
    tvClients->FilterState = chkbxActive->isChecked() ? klfsActive : klfsAll;
}

void TFrmDZKLPickerClient::UpdateOk() { btnOk->setEnabled(!tvClients->SelectedClient_Nr().isEmpty()); }

void TFrmDZKLPickerClient::PressOk()
{
    if (btnOk->isEnabled())
        btnOk->click();
}

void TFrmDZKLPickerClient::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; reading again then would disturb the user's selection.
    if (Event->spontaneous())
        return;
    const QVariant Active = ReadUserParam(ParamSection, QStringLiteral("Filter_Active"), true);
    chkbxActive->setChecked(!Active.isValid() || Active.toBool());
    tvClients->Read(Client_nr);
    // If the preset client is not selected after the read, or no client is, the first node with a
    // key takes the focus. Nodes with an empty key are passed over, and without a preset an
    // existing selection stays.
    if (tvClients->SelectedClient_Nr().isEmpty() || (!Client_nr.isEmpty() && tvClients->SelectedClient_Nr() != Client_nr)) {
        QModelIndex First;
        tvClients->ForEachNode([&](const QModelIndex& I) {
            if (!First.isValid() && !tvClients->NodeKey(I).isEmpty())
                First = I;
        });
        if (First.isValid())
            tvClients->SetFocusedNode(First);
    }
    UpdateOk();
    edSearch->setFocus();
}

bool TFrmDZKLPickerClient::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!tvClients)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress && Watched == tvClients) {
        const auto* K = static_cast<QKeyEvent*>(Event);
        if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && K->modifiers() == Qt::NoModifier) {
            PressOk();
            // Plain Enter is consumed even while OK is disabled; with a modifier it takes the
            // normal route.
            return true;
        }
    }
    if (Event->type() == QEvent::MouseButtonDblClick && Watched == tvClients->viewport()) {
        if (tvClients->indexAt(static_cast<QMouseEvent*>(Event)->pos()).isValid())
            PressOk();
        // Double clicks beside the rows are consumed too, but only one on a row presses OK.
        return true;
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

bool ShowClientPicker(QWidget* Owner, QString& Client_nr, const QString& FilterSQL,
                      TKLPickerClientDisplayOptions DisplayOptions, const QStringList& HeaderText,
                      const QString& Title, const QString& SearchText)
{
    Q_UNUSED(FilterSQL);
    Q_UNUSED(DisplayOptions);
    // A second call while the dialog is open returns false just like a cancel and leaves Client_nr
    // unchanged.
    if (FrmDZKLPickerClient)
        return false;
    TFrmDZKLPickerClient F(Owner);
    FrmDZKLPickerClient = &F;
    if (!Title.isEmpty())
        F.dialogheader->SetTitel(Title);
    if (!HeaderText.isEmpty()) {
        TStringList Text;
        for (const QString& S : HeaderText)
            Text.Add(S);
        F.dialogheader->SetText(Text);
    }
    if (!SearchText.isEmpty())
        F.edSearch->SetSearchtext(SearchText);
    // Must be set before the dialog is shown, because showEvent reads the tree with this key.
    F.Client_nr = Client_nr;
    if (ShowModalForm(F) != mrOk)
        return false;
    Client_nr = F.tvClients->SelectedClient_Nr();
    return true;
}

} // namespace kl
