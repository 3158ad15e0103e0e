/*
 * Runs a modal dialog in which users are picked from a tree. A change in the search field, the
 * project picker or the workgroup box starts a read of the tree. The tree calls back into
 * ApplyFilters before it reads and into UpdateOk afterwards, so the filters come from the controls
 * and OK follows the selection. ShowUserPicker prepares the controls, reads the tree once, shows
 * the form and hands the selected keys back to its caller.
 */
#include "trees/FormDZKLPickerUser.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeUsers.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/FormDZKLPickerIcons.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kl {

namespace {

const QString PickerUserParamSection = QStringLiteral("dialog_FrmDZKLPickerUser");
// Points at the dialog on the stack of ShowUserPicker. QPointer turns null when that object is
// destroyed, so no return path has to reset it.
QPointer<TFrmDZKLPickerUser> FrmDZKLPickerUser;

// Control is moved into the new row, so hiding the row hides both parts. The buddy link makes the
// "&" letter of the caption jump to the control.
QWidget* LabelledRow(QWidget* Parent, const char* Name, const QString& Caption, QWidget* Control)
{
    auto* Row = new QWidget(Parent);
    Row->setObjectName(QLatin1String(Name));
    auto* L = new QHBoxLayout(Row);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Label = new QLabel(Caption, Row);
    Label->setMinimumWidth(90);
    Label->setBuddy(Control);
    Control->setParent(Row);
    L->addWidget(Label);
    L->addWidget(Control, 1);
    return Row;
}

TStringList Lines(const QStringList& L)
{
    TStringList R;
    for (const QString& S : L)
        R.Add(S);
    return R;
}

} // namespace

TFrmDZKLPickerUser::TFrmDZKLPickerUser(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDZKLPickerUser"));
    setWindowTitle(QStringLiteral("Auswahl"));
    SetHelpTopic(QStringLiteral("selector_user.htm"));
    dialogheader->SetTitel(QStringLiteral("Mitarbeiter wählen"));
    dialogheader->SetText(Lines({QStringLiteral("Bitte wählen Sie einen Mitarbeiter aus.")}));
    resize(520, 460);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paFilter"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);

    edSearch = new TKLSearchEdit(Body);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->SetEmptyText(QStringLiteral("Suche nach Nr./Name/Vorname"));
    L->addWidget(LabelledRow(Body, "paSearch", QStringLiteral("&Name"), edSearch));

    edProject = new TKLPickProject(Body);
    edProject->setObjectName(QStringLiteral("edProject"));
    edProject->SetEmptyText(QStringLiteral("Suchen"));
    paProject = LabelledRow(Body, "paProject", QStringLiteral("&Projekt"), edProject);
    // Stays hidden unless showEvent finds a project key from the caller.
    paProject->hide();
    L->addWidget(paProject);

    cbWorkgroup = new TdzKLSQLComboBox(Body);
    cbWorkgroup->setObjectName(QStringLiteral("cbWorkgroup"));
    cbWorkgroup->SetSQLText(QStringLiteral("select groupname, workgroup_nr,4 as icon from workgroups\r\n"
                                           "where storniert is null \r\norder by ")
                            + SQLNameOrder("groupname"));
    cbWorkgroup->DisplayFieldname = QStringLiteral("groupname");
    cbWorkgroup->Keyfieldname = QStringLiteral("workgroup_nr");
    cbWorkgroup->EmptyText = QStringLiteral("< Alle >");
    cbWorkgroup->SetImages(DZKLPickerIcons()->ilIcons);
    paWorkgroup = LabelledRow(Body, "paWorkgroup", QStringLiteral("&Arbeitsgruppe"), cbWorkgroup);
    L->addWidget(paWorkgroup);

    tvUsers = new TdzKLTreeUsers(Body);
    tvUsers->setObjectName(QStringLiteral("tvUsers"));
    tvUsers->SetOptions(0);
    // Options are bit sets whose enum values are bit positions, hence the shift.
    tvUsers->SetDisplayOptions(1u << kluoNoKLADMIN);
    tvUsers->SetColumnsAvailable((1u << klusPersnr) | (1u << klusUsername) | (1u << klusFirstname)
                                 | (1u << klusLastname) | (1u << klusEmail));
    tvUsers->SetReadOnly(true);
    tvUsers->OnActionEditClicked = [](QObject*, QString&, bool&) {};
    tvUsers->OnActionDeleteClicked = [](QObject*, QString&, bool&) {};
    // Filters are collected here at read time, so the change handlers below need no more than a
    // plain Read.
    tvUsers->OnBeforeRead = [this](QObject*) { ApplyFilters(); };
    tvUsers->OnAfterRead = [this](QObject*) { UpdateOk(); };
    // An empty selection leaves User_nr alone, so the last real choice is still there for the read
    // in showEvent.
    tvUsers->OnSelectionChanged = [this](QObject*) {
        UpdateOk();
        if (!tvUsers->SelectedUser_Nr().isEmpty())
            User_nr = tvUsers->SelectedUser_Nr();
    };
    // Both need the filter: key presses reach the tree itself, mouse double clicks its viewport.
    tvUsers->installEventFilter(this);
    tvUsers->viewport()->installEventFilter(this);
    L->addWidget(tvUsers, 1);
    InsertIntoMain(Body, 1);

    // The list is filled before the change handlers are assigned, so filling it starts no read.
    cbWorkgroup->Open();
    edSearch->OnChange = [this](QObject*) { tvUsers->Read(QString()); };
    edSearch->installEventFilter(this);
    edProject->OnSelectionChanged = [this](QObject*) { tvUsers->Read(QString()); };
    cbWorkgroup->OnChange = [this](TdzKLSQLComboBox*) { tvUsers->Read(QString()); };
    btnOk->setEnabled(false);
}

TFrmDZKLPickerUser::~TFrmDZKLPickerUser()
{
    // Runs on every close, cancelled or not. The child controls are still alive in this body,
    // because Qt deletes them in the base destructors.
    WriteUserParam(PickerUserParamSection, QStringLiteral("Filter_Workgroup"), cbWorkgroup->GUID_Nr());
    cbWorkgroup->SetImages(nullptr);
}

void TFrmDZKLPickerUser::ApplyFilters()
{
    // Both search filters are reset first so that one at most is set: "417" gives FilterPersnr 417
    // and an empty text, "Mei" gives FilterText "Mei" and number 0.
    tvUsers->FilterPersnr = 0;
    tvUsers->FilterText.clear();
    tvUsers->FilterWorkgroup_Nr = cbWorkgroup->GUID_Nr();
    tvUsers->FilterProject_Nr = edProject->project_nr();
    const QString Text = edSearch->Searchtext().trimmed();
    if (IsNumeric(Text))
        tvUsers->FilterPersnr = Text.toInt();
    else
        tvUsers->FilterText = Text;
}

void TFrmDZKLPickerUser::UpdateOk() { btnOk->setEnabled(!tvUsers->SelectedUser_Nr().isEmpty()); }

// Goes through the button's click, so Return and double click take the same way out as the mouse.
void TFrmDZKLPickerUser::PressOk()
{
    if (btnOk->isEnabled())
        btnOk->click();
}

void TFrmDZKLPickerUser::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not reset the user's selection.
    if (Event->spontaneous())
        return;
    if (!Project_nr.isEmpty()) {
        paProject->show();
        // The handler is taken off while the project is set, since it would start a read without
        // the preselected user.
        const TNotifyEvent Saved = edProject->OnSelectionChanged;
        edProject->OnSelectionChanged = nullptr;
        edProject->Setproject_nr(Project_nr);
        edProject->OnSelectionChanged = Saved;
    }
    // The read in ShowUserPicker ran before the project picker had its key, so the tree is read
    // again with the project filter.
    tvUsers->Read(User_nr);
    edSearch->setFocus();
}

void TFrmDZKLPickerUser::keyReleaseEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    TfrmKLBaseDialog::keyReleaseEvent(Event);
}

bool TFrmDZKLPickerUser::eventFilter(QObject* Watched, QEvent* Event)
{
    // The tree is null until the constructor has made it, and the lines below dereference it.
    if (!tvUsers)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    const bool OnTree = Watched == tvUsers || Watched == tvUsers->viewport();
    if (Event->type() == QEvent::KeyPress && (OnTree || Watched == edSearch)) {
        const auto* K = static_cast<QKeyEvent*>(Event);
        // The key is consumed even while OK is disabled, so it goes no further to the tree or the
        // search field.
        if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && K->modifiers() == Qt::NoModifier) {
            PressOk();
            return true;
        }
    }
    // A double click beside the rows is consumed as well but does not confirm.
    if (Event->type() == QEvent::MouseButtonDblClick && Watched == tvUsers->viewport()) {
        if (tvUsers->indexAt(static_cast<QMouseEvent*>(Event)->pos()).isValid())
            PressOk();
        return true;
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

// User_nr goes in as the preselection and comes out as the result; it stays unchanged when the
// dialog is cancelled or one is already open.
bool ShowUserPicker(QWidget* Owner, QString& User_nr, const QString& FilterSQL, bool MultiSelect,
                    const QString& FilterWorkgroup_Nr, const QStringList& HeaderText, const QString& Title,
                    const QString& Project_nr, const QString& SearchText)
{
    if (FrmDZKLPickerUser)
        return false;
    TFrmDZKLPickerUser F(Owner);
    FrmDZKLPickerUser = &F;
    if (!Title.isEmpty())
        F.dialogheader->SetTitel(Title);
    if (!HeaderText.isEmpty())
        F.dialogheader->SetText(Lines(HeaderText));
    F.tvUsers->FilterSQL = FilterSQL;
    F.tvUsers->FilterWorkgroup_Nr = FilterWorkgroup_Nr;
    // ApplyFilters copies the workgroup from the box at every read, so the box must hold the
    // wanted key before the first one. The caller's workgroup goes before the one saved at the
    // last close.
    const QString Workgroup = !FilterWorkgroup_Nr.isEmpty()
                                  ? FilterWorkgroup_Nr
                                  : ReadUserParam(PickerUserParamSection, QStringLiteral("Filter_Workgroup"), QString()).toString();
    {
        const auto Saved = F.cbWorkgroup->OnChange;
        F.cbWorkgroup->OnChange = nullptr;
        // A stored value that is no GUID is replaced by an empty key.
        F.cbWorkgroup->SetGUID_Nr(IsGUID(Workgroup) ? Workgroup : QString());
        F.cbWorkgroup->OnChange = Saved;
    }
    F.Project_nr = Project_nr;
    F.User_nr = User_nr;
    // Added to the existing bits, so the option set in the constructor stays in force.
    if (MultiSelect)
        F.tvUsers->SetDisplayOptions(F.tvUsers->DisplayOptions() | (1u << kluoMultiSelect));
    if (!SearchText.isEmpty()) {
        const TNotifyEvent Saved = F.edSearch->OnChange;
        F.edSearch->OnChange = nullptr;
        F.edSearch->SetSearchtext(SearchText);
        F.edSearch->OnChange = Saved;
    }
    F.tvUsers->Read(User_nr);
    if (ShowModalForm(F) != mrOk)
        return false;
    User_nr = F.tvUsers->SelectedUser_Nr();
    // Keeps the first key of a joined list: "A;B" becomes "A".
    if (!MultiSelect)
        User_nr = User_nr.section(QLatin1Char(';'), 0, 0);
    return true;
}

bool ShowUserPickerMulti(QWidget* Owner, QString& User_nr, const QString& FilterSQL,
                         const QString& FilterWorkgroup_Nr, const QStringList& HeaderText, const QString& Title,
                         const QString& Project_nr, const QString& SearchText)
{
    return ShowUserPicker(Owner, User_nr, FilterSQL, true, FilterWorkgroup_Nr, HeaderText, Title, Project_nr,
                          SearchText);
}

void InstallUserPicker()
{
    // The hook offers single choice without filters. An empty Text becomes an empty list, which
    // leaves the dialog's own header text standing.
    ShowUserPickerHook = [](QWidget* Owner, const QString& Title, const QString& Text, QString& User_Nr) {
        return ShowUserPicker(Owner, User_Nr, QString(), false, QString(), Text.isEmpty() ? QStringList() : QStringList{Text},
                              Title, QString(), QString());
    };
}

} // namespace kl
