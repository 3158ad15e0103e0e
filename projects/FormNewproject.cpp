/*
 * Runs the dialog that creates a project, on request with a team and a quick list of sub-projects.
 * ShowNewProject builds the form, hands over client and parent, calls FormShow for the start
 * values and runs the modal loop; btnOkClick checks the entries and writes everything in one
 * transaction, after which the global project list is reread and the new project selected. The
 * handlers end in UpdateControls, which derives visibility, enabled state and the OK hint from the
 * inputs, while NoEvents silences them when code sets several inputs at once. Staff holds the
 * assigned users and the tree on the users page only displays it. The estimate lives in minutes in
 * the "Tag" property of edHours, whatever unit is shown.
 */
#include "projects/FormNewproject.h"

#include "projects/FormProjectinfo.h" // EstimateUnitFactor
#include "projects/KLProjectsHooks.h"
#include "projects/KLRadioGroup.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h" // ShowUserEdit
#include "timing/KLEngineSQL.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsConfig.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kl {

namespace {

// Section name under which ReadRemembered and WriteRemembered keep the last choices; with another
// name the stored choices would no longer be found.
const char* const Remembered = "frmNewProject";
// Project type used in three places: as start value before the remembered one is read, when OK
// finds no type selected, and for the sub-projects of the quick list, which have no type field of
// their own.
const char* const DefaultType = "{2326E200-89A4-4046-BDBB-B2043CA04E45}";

namespace r {
// Keys of the user rights asked for through NewprojectHas. Creating a project is split into a
// general right and one each for main and sub-projects, so those checks pass the general key
// together with the special one.
const char* const ProjektAnlegenAllgemein = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const ProjektAnlegenHaupt = "{49D76834-FEAC-4C90-96CB-2367EE07DAEA}";
const char* const ProjektAnlegenUnter = "{1C2713CF-49D7-47DD-9640-107BC475D322}";
const char* const MitarbeiterprojekteZuweisen = "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}";
const char* const VerantwortlichenZuweisen = "{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}";
const char* const MitarbeiterBearbeiten = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
const char* const PreiseSichtbar = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
const char* const TextbausteinAnlegen = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
const char* const KundeAnlegen = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const KundenAnsehen = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";
const char* const KundeBearbeiten = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
const char* const ProjekttypAnlegen = "{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}";
const char* const ProjekttypBearbeiten = "{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}";
const char* const ProjekttypLoeschen = "{A71F6F7C-3F12-4DCF-9F10-9786F312227B}";
} // namespace r

// Joins the keys with ";" and puts them to HasRight as a single question. The callers list
// alternatives, for example the general and the sub-project right for a new sub-project.
bool NewprojectHas(std::initializer_list<const char*> Rights)
{
    QStringList L;
    for (const char* R : Rights)
        L << QString::fromLatin1(R);
    return HasRight(L.join(QLatin1Char(';')));
}

// Shared by the history and the time stamp selection. The positions are stored in the user's
// settings and cast to TProjectHistorieMode on OK, so an entry inserted in the middle would change
// the meaning of remembered values. Index 6, the last one, is the default in ReadRemembered.
const QStringList CommentModes = {
    QStringLiteral("Nie"), QStringLiteral("Bei Projektstart Kommentar eingeben"),
    QStringLiteral("Bei Projektstopp Kommentar eingeben"), QStringLiteral("Bei Projektstart und Stopp Kommentar eingeben"),
    QStringLiteral("Bei Projektstart festen Text eintragen"), QStringLiteral("Bei Projektstopp festen Text eintragen"),
    QStringLiteral("Aus Benutzereinstellungen")};

// The one open wizard.
TfrmNewProject* frmNewProject = nullptr;

} // namespace

// Builds and wires the controls but sets no start values; that is left to FormShow, which needs
// client_nr and parent_project_nr filled in first. The handlers are connected after the widgets
// exist, since most of them end in UpdateControls, which touches controls of every page.
TfrmNewProject::TfrmNewProject(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmNewProject"));
    setWindowTitle(QStringLiteral("Neues Projekt anlegen"));
    dialogheader->SetTitel(QStringLiteral("Neues Projekt anlegen"));
    dialogheader->SetText(TStringList());
    resize(640, SmallScreen ? 520 : 600);
    // On a small screen the header is given up for space, and further down the pages go into a
    // scrolling container instead of straight into the dialog.
    dialogheader->setVisible(!SmallScreen);

    auto* Top = new QWidget(this);
    auto* TL = new QGridLayout(Top);
    TL->setContentsMargins(10, 4, 10, 4);
    lbProjectname = new QLabel(QStringLiteral("Projektname"), Top);
    lbProjectname->setObjectName(QStringLiteral("lbProjectname"));
    edProjectname = new QLineEdit(Top);
    edProjectname->setObjectName(QStringLiteral("edProjectname"));
    edProjectname->setMaxLength(80);
    edProjectnumber = new QLineEdit(Top);
    edProjectnumber->setObjectName(QStringLiteral("edProjectnumber"));
    edProjectnumber->setMaxLength(20);
    TL->addWidget(lbProjectname, 0, 0);
    TL->addWidget(edProjectname, 0, 1);
    TL->addWidget(new QLabel(QStringLiteral("Projekt&nr."), Top), 0, 2);
    TL->addWidget(edProjectnumber, 0, 3);

    gbZuordnung = new QGroupBox(QStringLiteral("Zuordnung"), Top);
    gbZuordnung->setObjectName(QStringLiteral("gbZuordnung"));
    auto* ZL = new QVBoxLayout(gbZuordnung);
    paClient = new QWidget(gbZuordnung);
    auto* CL = new QHBoxLayout(paClient);
    CL->setContentsMargins(0, 0, 0, 0);
    cbClient = new TKLPickClient(paClient);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    btnNewClient = new QPushButton(QStringLiteral("Neuen Kunden anlegen"), paClient);
    btnNewClient->setObjectName(QStringLiteral("btnNewClient"));
    CL->addWidget(new QLabel(QStringLiteral("&Kunde"), paClient));
    CL->addWidget(cbClient, 1);
    CL->addWidget(btnNewClient);
    paMainproject = new QWidget(gbZuordnung);
    auto* ML = new QHBoxLayout(paMainproject);
    ML->setContentsMargins(0, 0, 0, 0);
    cbMainproject = new TKLPickProject(paMainproject);
    cbMainproject->setObjectName(QStringLiteral("cbMainproject"));
    cbMainproject->SetTitle(QStringLiteral("Hauptprojekt wählen"));
    ML->addWidget(new QLabel(QStringLiteral("Hauptprojekt"), paMainproject));
    ML->addWidget(cbMainproject, 1);
    auto* Choice = new QWidget(gbZuordnung);
    auto* CHL = new QHBoxLayout(Choice);
    CHL->setContentsMargins(0, 0, 0, 0);
    rbMainProject = new QRadioButton(QStringLiteral("Neues &Hauptprojekt"), Choice);
    rbMainProject->setObjectName(QStringLiteral("rbMainProject"));
    rbSubproject = new QRadioButton(QStringLiteral("Neues &Unterprojekt"), Choice);
    rbSubproject->setObjectName(QStringLiteral("rbSubproject"));
    CHL->addWidget(rbMainProject);
    CHL->addWidget(rbSubproject);
    ZL->addWidget(paClient);
    ZL->addWidget(paMainproject);
    ZL->addWidget(Choice);
    TL->addWidget(gbZuordnung, 1, 0, 1, 4);
    InsertIntoMain(Top);

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    // Has to run before the connections and the rights check on chkbxAddTextphrase below, because
    // those dereference widgets that are created there.
    CreatePages();
    InsertIntoMain(SmallScreen ? static_cast<QWidget*>(ScrollingPages(this, pc)) : static_cast<QWidget*>(pc), 1);
    chkbxStartAfterCreate = new QCheckBox(QStringLiteral("Projekt &starten nach dem Erstellen"), this);
    chkbxStartAfterCreate->setObjectName(QStringLiteral("chkbxStartAfterCreate"));
    InsertIntoMain(chkbxStartAfterCreate);
    btnCancel->setText(QStringLiteral("Abbruch"));
    lbOkHint = new QLabel(paButtons);
    lbOkHint->setObjectName(QStringLiteral("lbOkHint"));
    lbOkHint->setStyleSheet(QStringLiteral("color: #606060"));
    // Index 0 and stretch 1 put the hint left of the buttons and let it take the free width, so a
    // long text does not push them around.
    if (auto* Row = qobject_cast<QHBoxLayout*>(paButtons->layout()))
        Row->insertWidget(0, lbOkHint, 1);
    chkbxAddTextphrase->setVisible(NewprojectHas({r::TextbausteinAnlegen}));

    // A false from btnOkClick means a check failed, a question was declined or the insert went
    // wrong. Resetting the modal result then keeps the dialog open with its entries, so the user
    // can correct them and try again.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    QObject::connect(edProjectname, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(memSubprojects, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
    // NoEvents matters here because MainprojectChanged sets the client from code. Without the test
    // that would arrive as a user's choice and ClientChanged(true) would clear the main project
    // just picked.
    cbClient->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            ClientChanged(true);
    };
    cbMainproject->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            MainprojectChanged();
    };
    cbUser->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            UserChanged();
    };
    // A new main project has no parent, so the picked one is dropped before MainprojectChanged
    // runs; that call then finds no main project to take a client from and unlocks the team choice
    // again.
    QObject::connect(rbMainProject, &QRadioButton::clicked, this, [this] {
        cbMainproject->Setproject_nr(QString());
        edProjectname->setFocus();
        MainprojectChanged();
    });
    QObject::connect(rbSubproject, &QRadioButton::clicked, this, [this] {
        cbMainproject->setFocus();
        UpdateControls();
    });
    // clicked comes from the user and not from setChecked, so the presets in FormShow and
    // ReadRemembered do not pass through here.
    for (QRadioButton* B : {rbSubprojectsNone, rbSubprojectsQuick, rbKostenProjekt, rbKostenHauptprojekt, rbKostenBenutzer})
        QObject::connect(B, &QRadioButton::clicked, this, [this] { UpdateControls(); });
    rgTeam->OnClick = [this] { UpdateControls(); };
    rgAbrechnung->OnClick = [this] { UpdateControls(); };
    // Hourly billing and a flat price exclude each other. On switching to hourly with a price
    // entered, yes sets the price to 0 and goes on; no returns to the flat price entry and leaves
    // early, since the controls still show that state.
    rgAbrechnungsart->OnClick = [this] {
        if (rgAbrechnungsart->ItemIndex() == 0 && edPauschalPreis->value() != 0) {
            if (AskYesNoOwner(this, QStringLiteral("Wenn die Abrechnungsart \"Auf Stundenbasis\" gewählt ist, darf kein Pauschalpreis hinterlegt sein.\r\n\r\nWollen Sie den Pauschalpreis nun löschen?"),
                              QStringLiteral("Pauschalpreis nicht möglich"), QString(), 0, QStringLiteral("icoWarning"))) {
                edPauschalPreis->setValue(0);
            } else {
                rgAbrechnungsart->SetItemIndex(1);
                return;
            }
        }
        UpdateControls();
    };
    // Typing changes the estimate, so the minutes are taken over into "Tag". While NoEvents is set
    // the number is only being redisplayed in another unit or reset by FormShow, and "Tag" must
    // stay as it is.
    QObject::connect(edHours, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!NoEvents)
            edHours->setProperty("Tag", Minutes());
        UpdateControls();
    });
    // A new unit converts the shown number and keeps the minutes. NoEvents stops the handler above
    // from computing them back from the rounded display: with a factor of 60, 50 minutes show as
    // 0.8333, and 0.8333 * 60 = 49.998 would be cut to 49. A factor of 0 or less, as for an index
    // without a unit, leaves the number alone.
    QObject::connect(cbEinheit, &QComboBox::currentIndexChanged, this, [this] {
        if (const int F = EstimateUnitFactor(cbEinheit->currentIndex()); F > 0 && !NoEvents) {
            NoEvents = true;
            edHours->setValue(edHours->property("Tag").toInt() / double(F));
            NoEvents = false;
        }
    });
    QObject::connect(edStartDate, &QDateEdit::dateChanged, this, [this] { UpdateControls(); });
    // Works from the minutes in "Tag", not from the displayed number. End is passed by reference
    // and goes into the field only on success, so a failed calculation leaves the entered end
    // date. UpdateControls enables the button only with a start date and an estimate.
    QObject::connect(btnCalcEnd, &QPushButton::clicked, this, [this] {
        TDateTime End = edEndDate->Date();
        if (EstimateProjectEnd(edHours->property("Tag").toInt(), End, edStartDate->Date()))
            edEndDate->SetDate(End);
    });
    // Nr comes back with the key of the new client. The client list is reread before the picker
    // gets that key, as the client did not exist when the list was last read. ClientChanged(true)
    // then takes over the client's rate and drops a main project picked for the previous client.
    QObject::connect(btnNewClient, &QPushButton::clicked, this, [this] {
        QString Nr;
        if (!ShowClientEditHook || !ShowClientEditHook(this, Nr, false))
            return;
        if (GlobalProjectList)
            GlobalProjectList->cl->ReadClients(false);
        cbClient->Setclient_nr(Nr);
        ClientChanged(true);
    });
    btnNewClient->setEnabled(bool(ShowClientEditHook));
    // The types may have been changed in the configuration, so the selection list is opened again
    // afterwards, whether or not anything was altered.
    QObject::connect(btnProjecttypes, &QPushButton::clicked, this, [this] {
        if (ShowConfigHook)
            ShowConfigHook(this, ccShowProjecttypes, QString());
        cbProjecttype->Open();
    });
    btnProjecttypes->setEnabled(bool(ShowConfigHook));
    // Edits a copy, so that cancelling leaves the stored text as it was. The two texts have no
    // field in the dialog; they stay in members until btnOkClick passes them to InsertProject.
    const auto EditText = [this](QString& Text) {
        QString V = Text;
        if (InputQueryMemo(this, QStringLiteral("Text eingeben"), QStringLiteral("Text"), V, 400, 48))
            Text = V;
    };
    QObject::connect(btnHistoryText, &QPushButton::clicked, this, [this, EditText] { EditText(sAutoTextHistory); });
    QObject::connect(btnTimesText, &QPushButton::clicked, this, [this, EditText] { EditText(sAutoTextTimes); });
    QObject::connect(btnAddUser, &QPushButton::clicked, this, [this] { AddUsers(); });
    QObject::connect(btnRemoveUser, &QPushButton::clicked, this, [this] { RemoveUsers(); });
    QObject::connect(btnEditUser, &QPushButton::clicked, this, [this] { EditUser(); });
    QObject::connect(miUsersOpen, &QAction::triggered, this, [this] { EditUser(); });
    QObject::connect(miUsersAdd, &QAction::triggered, this, [this] { AddUsers(); });
    QObject::connect(miUsersRemove, &QAction::triggered, this, [this] { RemoveUsers(); });
    QObject::connect(miUsersResponsible, &QAction::triggered, this, [this] { SetResponsibleFromSelection(); });
    // The menu entries copy state from the buttons, and a button's isVisibleTo depends on its page
    // being the current one. UpdateControls therefore runs right before the popup, when the users
    // page is open and the selection is up to date.
    vtvUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(vtvUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateControls();
        pmUsers->popup(vtvUsers->viewport()->mapToGlobal(P));
    });
    QObject::connect(vtvUsers, &QAbstractItemView::doubleClicked, this, [this] { EditUser(); });
    // The same actions as the buttons, for keyboard use. The handlers test the buttons' state
    // themselves, so a key cannot do more than its button. Key_Enter is the Enter key of the
    // number pad.
    const std::pair<QKeySequence, std::function<void()>> Keys[] = {
        {QKeySequence(Qt::Key_Insert), [this] { AddUsers(); }},
        {QKeySequence(Qt::Key_Delete), [this] { RemoveUsers(); }},
        {QKeySequence(Qt::Key_Return), [this] { EditUser(); }},
        {QKeySequence(Qt::Key_Enter), [this] { EditUser(); }},
    };
    // WidgetShortcut restricts the keys to the time the tree itself has the focus; with a wider
    // context Delete or Return would also act while another control is in use. The shortcuts are
    // children of the tree and go with it.
    for (const auto& [Key, Run] : Keys) {
        auto* S = new QShortcut(Key, vtvUsers);
        S->setContext(Qt::WidgetShortcut);
        QObject::connect(S, &QShortcut::activated, this, Run);
    }
    vtvUsers->OnSelectionChanged = [this](QObject*) { UpdateControls(); };
    // Staff can change while another page is open, for instance through a new responsible person
    // or the presets in FormShow, so the tree is filled again whenever the users page comes up.
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this] {
        if (pc->currentWidget() == tsUsers)
            ReadStaff(QString());
        SetHelpTopic(PageHelpTopic());
    });
    SetHelpTopic(PageHelpTopic());
}

// Compares page pointers instead of indexes, so the mapping does not depend on the order of the
// tabs. The first page has no section of its own and gets the plain topic.
QString TfrmNewProject::PageHelpTopic() const
{
    const QWidget* P = pc->currentWidget();
    if (P == tsDescription)
        return QStringLiteral("project_new.htm#project_description");
    if (P == tsAdditional)
        return QStringLiteral("project_new.htm#project_additional");
    if (P == tsUsers)
        return QStringLiteral("project_new.htm#project_users");
    if (P == tsAbrechnung)
        return QStringLiteral("project_new.htm#project_charges");
    return QStringLiteral("project_new.htm");
}

TfrmNewProject::~TfrmNewProject() = default;

void TfrmNewProject::FormCreate()
{
    TfrmKLBaseDialog::FormCreate();
    // The base dialog's least size is smaller than the pages need, which would crush them.
    resize(width(), std::max(height(), minimumSizeHint().height()));
}

// Creates the pages and the widgets on them, and connects only the rounding mode and the unit
// price; the remaining handlers follow in the constructor. tsProject has to stay the first tab
// because FormShow opens index 0.
void TfrmNewProject::CreatePages()
{
    const auto Page = [this](const char* Name, const QString& Caption) {
        auto* W = new QWidget(pc);
        W->setObjectName(QString::fromLatin1(Name));
        pc->addTab(W, Caption);
        return W;
    };
    tsProject = Page("tsProject", QStringLiteral("Projekt&eigenschaften"));
    tsDescription = Page("tsDescription", QStringLiteral("&Beschreibung"));
    tsAdditional = Page("tsAdditional", QStringLiteral("&Zusatzeinstellungen"));
    tsUsers = Page("tsUsers", QStringLiteral("Mitarbeiter"));
    tsAbrechnung = Page("tsAbrechnung", QStringLiteral("Abrechnung (Extern)"));

    auto* G = new QGridLayout(tsProject);
    cbUser = new TKLPickUser(tsProject);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->SetTitle(QStringLiteral("Verantwortlichen wählen"));
    G->addWidget(new QLabel(QStringLiteral("&Verantwortlicher"), tsProject), 0, 0);
    G->addWidget(cbUser, 0, 1, 1, 3);
    edHours = new QDoubleSpinBox(tsProject);
    edHours->setObjectName(QStringLiteral("edHours"));
    // Converted estimates are seldom whole numbers: 50 minutes at a factor of 60 are 0.8333. Fewer
    // decimals would make the displayed value noticeably different from the minutes behind it.
    edHours->setDecimals(4);
    edHours->setRange(0, 99999999);
    cbEinheit = new QComboBox(tsProject);
    cbEinheit->setObjectName(QStringLiteral("cbEinheit"));
    // EstimateUnitFactor is given the index of this list, so order and factors belong together.
    // FormShow starts with index 1, hours.
    cbEinheit->addItems({QStringLiteral("Minuten"), QStringLiteral("Stunden"), QStringLiteral("Tage"),
                         QStringLiteral("Wochen"), QStringLiteral("Monate")});
    lbHours = new QLabel(QStringLiteral("Geschätzte &Dauer"), tsProject);
    G->addWidget(lbHours, 1, 0);
    G->addWidget(edHours, 1, 1);
    G->addWidget(cbEinheit, 1, 2);
    edStartDate = new TKLPickDate(tsProject);
    edStartDate->setObjectName(QStringLiteral("edStartDate"));
    edStartDate->SetDialogTitle(QStringLiteral("Voraussichtlicher Anfang"));
    edEndDate = new TKLPickDate(tsProject);
    edEndDate->setObjectName(QStringLiteral("edEndDate"));
    edEndDate->SetDialogTitle(QStringLiteral("Voraussichtliches Ende"));
    btnCalcEnd = new QPushButton(QStringLiteral("Voraussichtliches Ende berechnen"), tsProject);
    btnCalcEnd->setObjectName(QStringLiteral("btnCalcEnd"));
    // The row of dates leaves the button its whole caption.
    btnCalcEnd->setMinimumWidth(btnCalcEnd->sizeHint().width());
    G->addWidget(new QLabel(QStringLiteral("Beg&inn"), tsProject), 2, 0);
    G->addWidget(edStartDate, 2, 1);
    G->addWidget(new QLabel(QStringLiteral("Ende"), tsProject), 2, 2);
    G->addWidget(edEndDate, 2, 3);
    G->addWidget(btnCalcEnd, 3, 3);
    gbSubprojects = new QGroupBox(QStringLiteral("Unterprojekte"), tsProject);
    gbSubprojects->setObjectName(QStringLiteral("gbSubprojects"));
    auto* SL = new QGridLayout(gbSubprojects);
    rbSubprojectsNone = new QRadioButton(QStringLiteral("Keine"), gbSubprojects);
    rbSubprojectsNone->setObjectName(QStringLiteral("rbSubprojectsNone"));
    rbSubprojectsQuick = new QRadioButton(QStringLiteral("Schnellerfassung"), gbSubprojects);
    rbSubprojectsQuick->setObjectName(QStringLiteral("rbSubprojectsQuick"));
    rbSubprojectsQuick->setToolTip(QStringLiteral("Mehrfacherfassung der Unterprojekte über Eingabeliste"));
    memSubprojects = new QPlainTextEdit(gbSubprojects);
    memSubprojects->setObjectName(QStringLiteral("memSubprojects"));
    // Every non-blank line becomes the name of a project of its own, so the limit is the size of
    // the name column and applies to each line, not to the whole text.
    LimitLinesToSize(memSubprojects, ColumnSize(QStringLiteral("projects"), QStringLiteral("projectname")));
    SL->addWidget(rbSubprojectsNone, 0, 0);
    SL->addWidget(rbSubprojectsQuick, 1, 0);
    SL->addWidget(memSubprojects, 0, 1, 3, 1);
    G->addWidget(gbSubprojects, 4, 0, 1, 4);
    cbProjecttype = new TdzKLSQLComboBox(tsProject);
    cbProjecttype->setObjectName(QStringLiteral("cbProjecttype"));
    cbProjecttype->DisplayFieldname = QStringLiteral("typename");
    cbProjecttype->Keyfieldname = QStringLiteral("projecttype_nr");
    // Cancelled and inactive types are left out of the selection. The statement is only stored
    // here; FormShow opens the list, and the button for the type administration opens it again.
    cbProjecttype->SetSQLText(QStringLiteral("select projecttype_nr,icon,typename \r\nfrom projecttypes \r\nwhere storniert is null and active <> 0\r\norder by ")
                              + SQLNameOrder("typename"));
    btnProjecttypes = new QPushButton(QStringLiteral("Projekttypverwaltung öffnen"), tsProject);
    btnProjecttypes->setObjectName(QStringLiteral("btnProjecttypes"));
    G->addWidget(new QLabel(QStringLiteral("Projekt&typ"), tsProject), 5, 0);
    G->addWidget(cbProjecttype, 5, 1, 1, 2);
    G->addWidget(btnProjecttypes, 5, 3);
    // The code tests the index: 1 is a team and shows the users page, 0 is a single user.
    rgTeam = new TKLRadioGroup(QStringLiteral("Bea&rbeitung durch"),
                               {QStringLiteral("Einzelnen Mitarbeiter"), QStringLiteral("Team")}, tsProject);
    rgTeam->setObjectName(QStringLiteral("rgTeam"));
    // The index is cast to TKLAccountMode on OK, and entry 2 is the one that shows the billing
    // page, so the order is fixed.
    rgAbrechnung = new TKLRadioGroup(QStringLiteral("&Abrechnung"),
                                     {QStringLiteral("Nicht verrechnen"), QStringLiteral("nur interne Kalkulation"),
                                      QStringLiteral("Verrechnen")}, tsProject);
    rgAbrechnung->setObjectName(QStringLiteral("rgAbrechnung"));
    G->addWidget(rgTeam, 6, 0, 1, 2);
    G->addWidget(rgAbrechnung, 6, 2, 1, 2);
    G->setRowStretch(7, 1);

    auto* DL = new QVBoxLayout(tsDescription);
    memDescription = new TdzKLMemo(tsDescription);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), tsDescription);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    DL->addWidget(memDescription, 1);
    DL->addWidget(chkbxAddTextphrase);

    auto* AL = new QGridLayout(tsAdditional);
    auto* Comments = new QGroupBox(QStringLiteral("Automatische Ko&mmentareingabe"), tsAdditional);
    auto* CL = new QGridLayout(Comments);
    // Builds one row of caption, selection and text button and returns the two widgets that are
    // needed later. It captures local variables by reference and may therefore be used only within
    // CreatePages.
    const auto Mode = [&](const char* Name, const char* Button, int Row, const QString& Caption) {
        auto* C = new QComboBox(Comments);
        C->setObjectName(QString::fromLatin1(Name));
        C->addItems(CommentModes);
        auto* B = new QPushButton(QStringLiteral("Vorgabetext bearbeiten"), Comments);
        B->setObjectName(QString::fromLatin1(Button));
        CL->addWidget(new QLabel(Caption, Comments), Row, 0);
        CL->addWidget(C, Row, 1);
        CL->addWidget(B, Row, 2);
        return std::pair{C, B};
    };
    std::tie(cbHistoryAutoComment, btnHistoryText) = Mode("cbHistoryAutoComment", "btnHistoryText", 0, QStringLiteral("Historie"));
    std::tie(cbTimesAutocomment, btnTimesText) = Mode("cbTimesAutocomment", "btnTimesText", 1, QStringLiteral("Zeitstempel"));
    AL->addWidget(Comments, 0, 0);
    gbFortschritt = new QGroupBox(QStringLiteral("Automatische Fortschrittsabfrage"), tsAdditional);
    gbFortschritt->setObjectName(QStringLiteral("gbFortschritt"));
    auto* FL = new QHBoxLayout(gbFortschritt);
    cbFortschritt = new QComboBox(gbFortschritt);
    cbFortschritt->setObjectName(QStringLiteral("cbFortschritt"));
    cbFortschritt->addItems({QStringLiteral("Aus"), QStringLiteral("bei Stoppen der Zeitmessung"), QStringLiteral("bei Programmende")});
    FL->addWidget(cbFortschritt);
    AL->addWidget(gbFortschritt, 1, 0);
    AL->setRowStretch(2, 1);

    auto* UL = new QVBoxLayout(tsUsers);
    vtvUsers = new TdzKLTreeUsers(tsUsers);
    vtvUsers->setObjectName(QStringLiteral("vtvUsers"));
    // The filter bit belongs to ReadStaff, which hands the tree the GUIDs it is to show. Multiple
    // selection lets RemoveUsers take out several people at once.
    vtvUsers->SetDisplayOptions((1u << kluoNoKLADMIN) | (1u << klUseFilterGUIDS) | (1u << kluoMultiSelect));
    auto* UB = new QHBoxLayout;
    btnAddUser = new QPushButton(QStringLiteral("Mitarbeiter zu Projekt hinzufügen"), tsUsers);
    btnAddUser->setObjectName(QStringLiteral("btnAddUser"));
    btnRemoveUser = new QPushButton(QStringLiteral("Mitarbeiter aus Projekt entfernen"), tsUsers);
    btnRemoveUser->setObjectName(QStringLiteral("btnRemoveUser"));
    chkbxNotifyUsers = new QCheckBox(QStringLiteral("Mitarbeiter &benachrichtigen"), tsUsers);
    chkbxNotifyUsers->setObjectName(QStringLiteral("chkbxNotifyUsers"));
    chkbxNotifyUsers->setToolTip(QStringLiteral("Mitarbeiter bei Zuweisung des Projekts benachrichtigen"));
    btnEditUser = new QPushButton(QStringLiteral("Mitarbeiter bearbeiten"), tsUsers);
    btnEditUser->setObjectName(QStringLiteral("btnEditUser"));
    UB->addWidget(btnAddUser);
    UB->addWidget(btnRemoveUser);
    UB->addWidget(btnEditUser);
    // Three of the four entries mirror a button and take over its state in UpdateControls. The one
    // for the responsible person has no button and gets its state separately.
    pmUsers = new QMenu(vtvUsers);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    miUsersOpen = pmUsers->addAction(QStringLiteral("Öffnen"));
    miUsersOpen->setObjectName(QStringLiteral("miUsersOpen"));
    miUsersAdd = pmUsers->addAction(QStringLiteral("&Neuen Mitarbeiter zuordnen"));
    miUsersAdd->setObjectName(QStringLiteral("miUsersAdd"));
    miUsersRemove = pmUsers->addAction(QStringLiteral("Mitarbeiter &entfernen"));
    miUsersRemove->setObjectName(QStringLiteral("miUsersRemove"));
    pmUsers->addSeparator();
    miUsersResponsible = pmUsers->addAction(QStringLiteral("Als Projekt&verantwortlichen setzen"));
    miUsersResponsible->setObjectName(QStringLiteral("miUsersResponsible"));
    UB->addStretch(1);
    UB->addWidget(chkbxNotifyUsers);
    UL->addWidget(vtvUsers, 1);
    UL->addLayout(UB);

    auto* BL = new QVBoxLayout(tsAbrechnung);
    // Index 0 shows the rate box, index 1 the flat price box. The OnClick handler in the
    // constructor and the rate check in btnOkClick rely on the same two numbers.
    rgAbrechnungsart = new TKLRadioGroup(QStringLiteral("Abrechnungsart"),
                                         {QStringLiteral("Auf Stundenbasis"), QStringLiteral("Pauschalpreis")}, tsAbrechnung);
    rgAbrechnungsart->setObjectName(QStringLiteral("rgAbrechnungsart"));
    BL->addWidget(rgAbrechnungsart);
    gbAbrechnungssatz = new QGroupBox(QStringLiteral("Abrechnungssatz"), tsAbrechnung);
    gbAbrechnungssatz->setObjectName(QStringLiteral("gbAbrechnungssatz"));
    auto* RL = new QVBoxLayout(gbAbrechnungssatz);
    rbKostenProjekt = new QRadioButton(QStringLiteral("Eigener Abrechnungssatz"), gbAbrechnungssatz);
    rbKostenProjekt->setObjectName(QStringLiteral("rbKostenProjekt"));
    rbKostenHauptprojekt = new QRadioButton(QStringLiteral("Abrechnungssatz aus Hauptprojekt"), gbAbrechnungssatz);
    rbKostenHauptprojekt->setObjectName(QStringLiteral("rbKostenHauptprojekt"));
    rbKostenBenutzer = new QRadioButton(QStringLiteral("Abrechnungssatz von Mitarbeiter"), gbAbrechnungssatz);
    rbKostenBenutzer->setObjectName(QStringLiteral("rbKostenBenutzer"));
    paKosten = new QWidget(gbAbrechnungssatz);
    paKosten->setObjectName(QStringLiteral("paKosten"));
    auto* KL = new QFormLayout(paKosten);
    edAbrechnungseinheit = new QSpinBox(paKosten);
    edAbrechnungseinheit->setObjectName(QStringLiteral("edAbrechnungseinheit"));
    // The lower limit of 1 keeps a billing unit of zero minutes from being entered. The 60 below
    // holds until a client with a unit of its own is chosen.
    edAbrechnungseinheit->setRange(1, 999);
    edAbrechnungseinheit->setValue(60);
    edPreisProEinheit = new QDoubleSpinBox(paKosten);
    edPreisProEinheit->setObjectName(QStringLiteral("edPreisProEinheit"));
    edPreisProEinheit->setRange(0, 99999999.99);
    cbFulltimestampMode = new QComboBox(paKosten);
    cbFulltimestampMode->setObjectName(QStringLiteral("cbFulltimestampMode"));
    // The index is cast to TKLRoundMinutesMode on OK. Entry 0 means no rounding, and for it
    // UpdateControls disables the threshold field.
    cbFulltimestampMode->addItems({QStringLiteral("Aus"), QStringLiteral("Volle Abrechnungseinheit"), QStringLiteral("Volle 5 Min."),
                                   QStringLiteral("Volle 10 Min."), QStringLiteral("Volle 15 Min."), QStringLiteral("Volle 30 Min."),
                                   QStringLiteral("Volle 45 Min."), QStringLiteral("Volle 60 Min.")});
    edFulltimestampThreshold = new QSpinBox(paKosten);
    edFulltimestampThreshold->setObjectName(QStringLiteral("edFulltimestampThreshold"));
    edFulltimestampThreshold->setRange(0, 99);
    KL->addRow(QStringLiteral("Abrechnungseinheit (Minuten)"), edAbrechnungseinheit);
    KL->addRow(QStringLiteral("Preis pro Einheit"), edPreisProEinheit);
    KL->addRow(QStringLiteral("Zeitstempel runden"), cbFulltimestampMode);
    KL->addRow(QStringLiteral("Nur runden wenn mindestens (Minuten)"), edFulltimestampThreshold);
    for (QWidget* W : std::initializer_list<QWidget*>{rbKostenProjekt, rbKostenHauptprojekt, rbKostenBenutzer, paKosten})
        RL->addWidget(W);
    BL->addWidget(gbAbrechnungssatz);
    gbFlatrate = new QGroupBox(QStringLiteral("Pauschalpreis"), tsAbrechnung);
    gbFlatrate->setObjectName(QStringLiteral("gbFlatrate"));
    auto* PL = new QHBoxLayout(gbFlatrate);
    edPauschalPreis = new QDoubleSpinBox(gbFlatrate);
    edPauschalPreis->setObjectName(QStringLiteral("edPauschalPreis"));
    edPauschalPreis->setRange(0, 99999999.99);
    PL->addWidget(edPauschalPreis);
    BL->addWidget(gbFlatrate);
    BL->addStretch(1);
    // Connected only after the list is filled, because the first added entry already changes the
    // index. UpdateControls would then reach for lbOkHint and chkbxStartAfterCreate, which the
    // constructor creates after CreatePages.
    QObject::connect(cbFulltimestampMode, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    QObject::connect(edPreisProEinheit, &QDoubleSpinBox::valueChanged, this, [this] { UpdateControls(); });
}

// Multiplies the shown number by the factor of the unit and cuts off the fraction: 1.5 at a factor
// of 60 gives 90 minutes, 0.99 at a factor of 1 gives 0. A unit without a factor counts as no
// estimate.
int TfrmNewProject::Minutes() const
{
    const int F = EstimateUnitFactor(cbEinheit->currentIndex());
    return F > 0 ? int(std::trunc(edHours->value() * F)) : 0;
}

// Asks the database on each call. Without a chosen main project it answers false and sends no
// query; a project that is not found falls back to 0 and also counts as no team.
bool TfrmNewProject::MainprojectIsTeam() const
{
    const QString M = cbMainproject->project_nr();
    return !M.isEmpty()
        && OpenSQLFieldValue(QStringLiteral("select teamproject from projects where project_nr = ?"), QStringLiteral("teamproject"), 0,
                             true, nullptr, {M}).toInt() != 0;
}

// Restores the choices of the last OK over the presets of FormShow. For the team choice and the
// three rate buttons the present state is the default, so FormShow has to set them before this
// call. The other entries bring a fixed default of their own.
void TfrmNewProject::ReadRemembered()
{
    const QString S = QString::fromLatin1(Remembered);
    const auto R = [&](const char* Key, const QVariant& Default) { return ReadUserParam(S, QString::fromLatin1(Key), Default); };
    rgTeam->SetItemIndex(R("rgTeam", rgTeam->ItemIndex()).toInt());
    rgAbrechnung->SetItemIndex(R("rgAbrechnung", 2).toInt());
    rgAbrechnungsart->SetItemIndex(R("rgAbrechnungsart", 0).toInt());
    cbFortschritt->setCurrentIndex(R("cbFortschritt", 2).toInt());
    cbFulltimestampMode->setCurrentIndex(R("cbFulltimestampMode", 0).toInt());
    edFulltimestampThreshold->setValue(R("edFulltimestampThreshold", 0).toInt());
    // The three buttons exclude each other and one is always checked. Qt ignores setChecked(false)
    // on the checked button of such a group, so the stored true decides, and setting it unchecks
    // the previous one.
    rbKostenProjekt->setChecked(R("rbKostenProjekt", rbKostenProjekt->isChecked()).toBool());
    rbKostenHauptprojekt->setChecked(R("rbKostenHauptprojekt", rbKostenHauptprojekt->isChecked()).toBool());
    rbKostenBenutzer->setChecked(R("rbKostenBenutzer", rbKostenBenutzer->isChecked()).toBool());
    // Replaces the default type that FormShow has just set. A user without a stored choice gets
    // the same default again.
    cbProjecttype->SetGUID_Nr(R("cbProjecttype", QString::fromLatin1(DefaultType)).toString());
    cbHistoryAutoComment->setCurrentIndex(R("cbHistoryAutoComment", 6).toInt());
    cbTimesAutocomment->setCurrentIndex(R("cbTimesAutocomment", 6).toInt());
    chkbxNotifyUsers->setChecked(R("chkbxNotifyUsers", false).toBool());
}

// Counterpart of ReadRemembered; the key strings must match there. Only choices that carry over to
// the next project are kept, not the names, dates, prices or the staff. btnOkClick calls it also
// after a failed insert, while cancelling the dialog stores nothing.
void TfrmNewProject::WriteRemembered()
{
    const QString S = QString::fromLatin1(Remembered);
    const auto W = [&](const char* Key, const QVariant& V) { WriteUserParam(S, QString::fromLatin1(Key), V); };
    W("rgTeam", rgTeam->ItemIndex());
    W("rgAbrechnung", rgAbrechnung->ItemIndex());
    W("rgAbrechnungsart", rgAbrechnungsart->ItemIndex());
    W("cbFortschritt", cbFortschritt->currentIndex());
    W("cbFulltimestampMode", cbFulltimestampMode->currentIndex());
    W("edFulltimestampThreshold", edFulltimestampThreshold->value());
    W("rbKostenProjekt", rbKostenProjekt->isChecked());
    W("rbKostenHauptprojekt", rbKostenHauptprojekt->isChecked());
    W("rbKostenBenutzer", rbKostenBenutzer->isChecked());
    W("cbProjecttype", cbProjecttype->GUID_Nr());
    W("cbHistoryAutoComment", cbHistoryAutoComment->currentIndex());
    W("cbTimesAutocomment", cbTimesAutocomment->currentIndex());
    W("chkbxNotifyUsers", chkbxNotifyUsers->isChecked());
}

// Gives the dialog its start state. ShowNewProject calls it directly, after setting client_nr and
// parent_project_nr and before the modal loop. NoEvents stays set almost to the end, so
// half-filled controls are not evaluated; a single MainprojectChanged then brings everything into
// line.
void TfrmNewProject::FormShow()
{
    FShown = true;
    NoEvents = true;
    pc->setCurrentIndex(0);
    cbEinheit->setCurrentIndex(1);
    // Any of the three rights on project types is reason enough to offer the administration; the
    // hook test in the constructor only decides whether the button is enabled.
    btnProjecttypes->setVisible(NewprojectHas({r::ProjekttypAnlegen, r::ProjekttypBearbeiten, r::ProjekttypLoeschen}));
    btnNewClient->setVisible(NewprojectHas({r::KundeAnlegen}));
    btnAddUser->setVisible(NewprojectHas({r::MitarbeiterprojekteZuweisen}));
    btnRemoveUser->setVisible(NewprojectHas({r::MitarbeiterprojekteZuweisen}));
    btnEditUser->setVisible(NewprojectHas({r::MitarbeiterBearbeiten}));
    miUsersResponsible->setVisible(NewprojectHas({r::VerantwortlichenZuweisen}));
    chkbxNotifyUsers->setVisible(MessagingActive);
    paClient->setVisible(SysConfiguration.ModuleActiveClients);
    paClient->setEnabled(NewprojectHas({r::KundenAnsehen, r::KundeBearbeiten, r::KundeAnlegen}));
    cbHistoryAutoComment->setVisible(SysConfiguration.ModuleActiveHistory);
    btnHistoryText->setVisible(SysConfiguration.ModuleActiveHistory);

    // The key is made before the project exists, because the user picker in AddUsers, the inserts
    // in btnOkClick and the result of ShowNewProject all need the same one. It also lets a new
    // main project name itself as parent.
    project_nr = NewGUIDString();
    // The order counts: first the client, then the client for the main project picker, and last
    // the main project itself.
    cbClient->Setclient_nr(client_nr);
    cbMainproject->Setclient_nr(cbClient->client_nr());
    cbMainproject->Setproject_nr(parent_project_nr);
    const bool SubAllowed = NewprojectHas({r::ProjektAnlegenAllgemein, r::ProjektAnlegenUnter});
    const bool MainAllowed = NewprojectHas({r::ProjektAnlegenAllgemein, r::ProjektAnlegenHaupt});
    rbSubproject->setEnabled(SubAllowed);
    rbMainProject->setEnabled(MainAllowed);
    // Without the right to create sub-projects a parent handed in by the caller is dropped, and
    // the dialog starts as if none had been given.
    if (!SubAllowed)
        cbMainproject->Setproject_nr(QString());
    // A given parent leads to a sub-project. Without one the main project is preferred, and the
    // sub-project is the fallback for a user who may not create main projects and then still has
    // to pick the parent.
    if (!cbMainproject->project_nr().isEmpty() && SubAllowed)
        rbSubproject->setChecked(true);
    else if (MainAllowed)
        rbMainProject->setChecked(true);
    else
        rbSubproject->setChecked(true);

    edProjectname->clear();
    edProjectnumber->clear();
    memDescription->clear();
    edPauschalPreis->setValue(0);
    edHours->setValue(0);
    edHours->setProperty("Tag", 0);
    edProjectname->setFocus();
    // false keeps the parent set above. The call is made here for the client's rate and billing
    // unit; its closing UpdateControls returns at once because of NoEvents.
    ClientChanged(false);
    rbSubprojectsNone->setChecked(true);
    // The list is opened before a key is selected in it.
    cbProjecttype->Open();
    cbProjecttype->SetGUID_Nr(QString::fromLatin1(DefaultType));
    // The creator is the responsible person until another is picked. Without the right to assign
    // one the picker stays locked on that user.
    cbUser->Setuser_nr(CurrentUserNr);
    cbUser->setEnabled(NewprojectHas({r::VerantwortlichenZuweisen}));
    // From here to the rate button come the presets that ReadRemembered builds on. For a user
    // without stored choices they remain in force where that method uses the present state as
    // default.
    rgAbrechnungsart->SetItemIndex(0);
    rgAbrechnung->SetItemIndex(2);
    rgTeam->SetItemIndex(0);
    rgTeam->setEnabled(true);
    rbKostenProjekt->setChecked(true);
    ReadRemembered();
    // Comes after ReadRemembered so that a sub-project of a team project starts as a team project
    // even if the last project was for a single user.
    if (!cbMainproject->project_nr().isEmpty() && MainprojectIsTeam())
        rgTeam->SetItemIndex(1);
    // The note is appended to the existing title, so a second run on the same form would add it
    // twice. ShowNewProject creates a new form for each call.
    if (Configuration && !Configuration->ProgressReminder)
        gbFortschritt->setTitle(gbFortschritt->title() + QStringLiteral(" ") + QStringLiteral("(Deaktiviert)"));
    // The creator is on the staff from the start. Every place that adds to Staff checks IndexOf
    // first, so a user is listed once and is not assigned twice on OK.
    if (!CurrentUserNr.isEmpty() && !(Staff.IndexOf(CurrentUserNr) >= 0))
        Staff.Add(CurrentUserNr);
    // Events have to be released before the last call, since UpdateControls does nothing while
    // they are blocked.
    NoEvents = false;
    MainprojectChanged();
}

// Follows a change of client. ClearMainproject is true for a choice by the user, because the
// picked main project belonged to the previous client, and false in FormShow, where the parent has
// been handed in and must survive.
void TfrmNewProject::ClientChanged(bool ClearMainproject)
{
    const QString Client = cbClient->client_nr();
    cbMainproject->Setclient_nr(Client);
    if (ClearMainproject)
        cbMainproject->Setproject_nr(QString());
    // Takes over the client's terms as a proposal that can still be changed. A unit of 0 keeps the
    // one already in the field, for example 60, while the price is taken over even when it is 0.
    // With no client, or none found, both fields stay as they are.
    if (!Client.isEmpty()) {
        auto D = OpenSQL(QStringLiteral("select PricePerBillingUnit,BillingUnit from clients where client_nr = ? "), true, nullptr, {Client});
        if (D && !D->Eof()) {
            PricePerBillingUnitClient = D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency();
            BillingUnitClient = D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger();
            if (BillingUnitClient > 0)
                edAbrechnungseinheit->setValue(BillingUnitClient);
            edPreisProEinheit->setValue(PricePerBillingUnitClient.ToDouble());
        }
    }
    UpdateControls();
}

// Brings team choice and client into line with the main project. It resets NoEvents to false when
// a main project is set, so it must not be called from inside a block that still needs the events
// muted; FormShow releases them first for that reason.
void TfrmNewProject::MainprojectChanged()
{
    // A new main project leaves the choice free. A sub-project may be a team project only below a
    // team project; otherwise, and as long as no main project is picked, it is set to a single
    // user and locked.
    if (rbMainProject->isChecked()) {
        rgTeam->setEnabled(true);
    } else {
        const bool Team = MainprojectIsTeam();
        rgTeam->setEnabled(Team);
        if (!Team)
            rgTeam->SetItemIndex(0);
    }
    // A sub-project belongs to the client of its main project, so that client replaces the
    // selected one. The muted events keep ClientChanged(true) from clearing the main project
    // again.
    if (const QString M = cbMainproject->project_nr(); !M.isEmpty()) {
        const QString Client = OpenSQLFieldValue(QStringLiteral("select client_nr from projects where project_nr = ?"),
                                                 QStringLiteral("client_nr"), QString(), true, nullptr, {M}).toString();
        NoEvents = true;
        cbClient->Setclient_nr(Client);
        NoEvents = false;
    }
    UpdateControls();
}

// Runs after the responsible person changed, by the picker or from the users page. The new one
// joins Staff and is selected in the tree; the previous one stays on the staff and has to be
// removed separately.
void TfrmNewProject::UserChanged()
{
    const QString U = cbUser->user_nr();
    // A project for somebody else involves two people, the creator and the responsible person, so
    // the single-user mode is switched to team after a notice. Nothing happens if the team mode is
    // already set or the user picked themselves.
    if (!U.isEmpty() && U != CurrentUserNr && rgTeam->ItemIndex() == 0 && rgTeam->isVisibleTo(this)) {
        ShowInfoOwner(this, QStringLiteral("Projekte die Sie für andere Mitarbeiter anlegen, werden automatisch in Teamprojekte umgewandelt."),
                      QStringLiteral("Teamprojekt"), QStringLiteral("{452F0462-D2B6-499A-B823-6D7E20259CEE}"), QString());
        rgTeam->SetItemIndex(1);
    }
    if (!U.isEmpty() && !(Staff.IndexOf(U) >= 0))
        Staff.Add(U);
    ReadStaff(U);
    UpdateControls();
}

// The filter has to be handed over before the read, as the tree knows only the list it was last
// given. Call it after each change to Staff; Select is the user to focus, or empty for none in
// particular.
void TfrmNewProject::ReadStaff(const QString& Select)
{
    vtvUsers->SetFilterGUIDS(Staff);
    vtvUsers->Read(Select);
}

// Reached from the button, the menu and the Insert key. The key does not pass through the button,
// hence the test of its state at the start.
void TfrmNewProject::AddUsers()
{
    if (!btnAddUser->isEnabled() || !btnAddUser->isVisibleTo(this))
        return;
    if (rgTeam->ItemIndex() != 1) {
        if (!AskYesNoOwner(this, QStringLiteral("Sie müssen erst den Teammodus des Projekts aktivieren, bevor Sie weitere Mitarbeiter zuordnen können.\r\n\r\nWollen Sie den Teammodus jetzt aktivieren?"),
                           QStringLiteral("Teammodus aktivieren"), QString(), 0, QString()))
            return;
        rgTeam->SetItemIndex(1);
    }
    QString Chosen;
    if (!ShowUserPickerMulti(this, Chosen, QString(), QString(),
                             {QStringLiteral("Bitte wählen Sie einen Mitarbeiter den Sie dem Projekt zuordnen möchten.")},
                             QStringLiteral("Mitarbeiter zuordnen"), project_nr, QString()))
        return;
    // The picker returns the keys joined by ";". Empty parts, entries that are no GUID and users
    // already listed are passed over: with A on the staff, "A;;B" adds only B.
    for (const QString& U : Chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (IsGUID(U) && !(Staff.IndexOf(U) >= 0))
            Staff.Add(U);
    ReadStaff(QString());
    UpdateControls();
}

// Splits the tree's joined selection. Skipping empty parts makes no selection an empty list
// instead of a list with one empty string, so callers can use its size as the number of selected
// users.
QStringList TfrmNewProject::SelectedStaff() const
{
    return vtvUsers->SelectedUser_Nr().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Works on the selection as it was at the start. After the general question each user may bring up
// further ones, and a no there skips only that user while the loop goes on with the rest. Staff
// alone is changed; nothing is written before OK.
void TfrmNewProject::RemoveUsers()
{
    const QStringList Selected = SelectedStaff();
    if (Selected.isEmpty() || !btnRemoveUser->isEnabled() || !btnRemoveUser->isVisibleTo(this))
        return;
    const QString Heading = QStringLiteral("Mitarbeiterzuordnung löschen");
    const QString Icon = QStringLiteral("icoDelete");
    const QString Question = Selected.size() == 1
        ? Format(QStringLiteral("Wollen Sie wirklich die Projektzuordnung des Mitarbeiters\r\n\r\n\"%s\"\r\n\r\nentfernen?"), GetUserCaption(Selected.front(), false))
        : Format(QStringLiteral("Wollen Sie die %d Mitarbeiter wirklich aus dem Projekt entfernen?"), int(Selected.size()));
    if (!AskYesNoOwner(this, Question, Heading, QStringLiteral("{9DE1FAFF-7BAD-4AFB-9FAD-4348944B9C5D}"), 1, Icon))
        return;
    for (const QString& U : Selected) {
        if (U == cbUser->user_nr()) {
            if (!AskYesNoOwner(this, Format(QStringLiteral("Der Mitarbeiter \"%s\" ist der derzeitige Projektverantwortliche.\r\n\r\nWollen Sie mit dem Löschen wirklich fortfahren?"), GetUserCaption(U, false)),
                               Heading, QString(), 0, Icon))
                continue;
            // Emptying the picker must not run UserChanged, which would reread the tree in the
            // middle of the loop. With no responsible person left, OkMissing blocks OK until a new
            // one is picked.
            NoEvents = true;
            cbUser->Setuser_nr(QString());
            NoEvents = false;
        }
        if (U == CurrentUserNr
            && !AskYesNoOwner(this, QStringLiteral("Wenn Sie sich selbst aus der Projektzuordnung löschen, können Sie das Projekt in Zukunft weder sehen noch bearbeiten.\r\rWollen Sie trotzdem fortfahren?"),
                              Heading, QStringLiteral("{0EDF7DE5-F879-4649-8DC0-E0673350756B}"), 1, Icon))
            continue;
        // The position is looked up afresh for every user, because each deletion moves the later
        // ones up: after A is removed from A, B, C, user B is at 0 instead of 1.
        if (const int I = Staff.IndexOf(U); I >= 0)
            Staff.Delete(I);
    }
    ReadStaff(QString());
    UpdateControls();
}

// Needs exactly one selected user, which it also has to check for the double click and the Return
// key. After a saved change the tree is read again with the same user selected, so a new name
// shows up.
void TfrmNewProject::EditUser()
{
    const QStringList Selected = SelectedStaff();
    if (Selected.size() != 1 || !btnEditUser->isEnabled() || !btnEditUser->isVisibleTo(this))
        return;
    if (ShowUserEdit(this, Selected.front(), QString()))
        ReadStaff(Selected.front());
    UpdateControls();
}

// Does the same as a choice in cbUser: UserChanged switches to team mode where needed and makes
// sure the person is on the staff. The right to do so is contained in the enabled state of the
// menu entry.
void TfrmNewProject::SetResponsibleFromSelection()
{
    const QStringList Selected = SelectedStaff();
    if (Selected.size() != 1 || !miUsersResponsible->isEnabled())
        return;
    cbUser->Setuser_nr(Selected.front());
    UserChanged();
}

// Derives the state of the controls from the current inputs and writes no input value, so it may
// be called from any handler and as often as needed. Code that changes inputs while NoEvents is
// set has to call it once more afterwards, as it returns at once until then.
void TfrmNewProject::UpdateControls()
{
    if (NoEvents)
        return;
    const bool Quick = rbSubprojectsQuick->isChecked();
    const bool NewMain = rbMainProject->isChecked();
    memSubprojects->setVisible(Quick);
    // With the quick list the estimate fields are locked.
    for (QWidget* W : std::initializer_list<QWidget*>{edHours, cbEinheit, lbHours})
        W->setEnabled(!Quick);
    // Without the right to see prices the flat price box and the panel with rate and rounding
    // disappear; the choice of where the rate comes from stays visible.
    const bool Prices = NewprojectHas({r::PreiseSichtbar});
    gbAbrechnungssatz->setVisible(rgAbrechnungsart->ItemIndex() == 0);
    gbFlatrate->setVisible(rgAbrechnungsart->ItemIndex() == 1 && Prices);
    paKosten->setVisible(Prices);
    paKosten->setEnabled(rbKostenProjekt->isChecked());
    // Tabs are hidden, not removed, so the page pointers remain valid and indexOf still finds
    // them. Team projects show the users page, and only the billed mode, index 2, shows the
    // billing page.
    pc->setTabVisible(pc->indexOf(tsUsers), rgTeam->ItemIndex() == 1);
    pc->setTabVisible(pc->indexOf(tsAbrechnung), rgAbrechnung->ItemIndex() == 2);
    // A new main project has no parent whose rate it could take.
    rbKostenHauptprojekt->setVisible(!NewMain);
    edFulltimestampThreshold->setEnabled(cbFulltimestampMode->currentIndex() > 0);
    // Looks for another modal window that is visible below this dialog; the dialog itself is modal
    // and has to be left out of the search.
    bool OtherModal = false;
    for (QWidget* W : QApplication::topLevelWidgets())
        OtherModal = OtherModal || (W != this && W->isModal() && W->isVisible());
    // Starting is offered only to the responsible person, not from within another modal dialog,
    // and not for a new main project with a quick list of sub-projects. ShowNewProject asks for
    // this visibility again, so a hidden box that is still checked starts nothing.
    chkbxStartAfterCreate->setVisible((!NewMain || !Quick) && cbUser->user_nr() == CurrentUserNr && !OtherModal);
    gbFortschritt->setEnabled(!Configuration || Configuration->ProgressReminder);
    const int SelectedCount = int(SelectedStaff().size());
    // Removing works with any number of selected users from one up, editing with exactly one.
    // Editing further needs the hook that opens the user dialog.
    btnRemoveUser->setEnabled(SelectedCount > 0 && NewprojectHas({r::MitarbeiterprojekteZuweisen}));
    btnAddUser->setEnabled(NewprojectHas({r::MitarbeiterprojekteZuweisen}));
    btnEditUser->setEnabled(SelectedCount == 1 && bool(ShowUserEditHook));
    miUsersResponsible->setEnabled(SelectedCount == 1 && NewprojectHas({r::VerantwortlichenZuweisen}));
    // The menu entries follow their buttons.
    for (const auto& [Item, Button] : {std::pair{miUsersOpen, btnEditUser}, std::pair{miUsersAdd, btnAddUser}, std::pair{miUsersRemove, btnRemoveUser}}) {
        Item->setVisible(Button->isVisibleTo(this));
        Item->setEnabled(Button->isEnabled());
    }
    gbSubprojects->setVisible(NewMain && NewprojectHas({r::ProjektAnlegenAllgemein, r::ProjektAnlegenUnter}));
    paMainproject->setVisible(!NewMain);
    cbMainproject->setEnabled(!NewMain);
    gbZuordnung->setVisible(paClient->isVisibleTo(this) || paMainproject->isVisibleTo(this));
    lbProjectname->setText(NewMain ? QStringLiteral("Projektname") : QStringLiteral("Unterprojekt"));
    // A date of 0 counts as not set; without a beginning or without minutes there is nothing to
    // calculate the end from.
    btnCalcEnd->setEnabled(edStartDate->Date() > 0 && edHours->property("Tag").toInt() > 0);
    // One text serves three purposes: empty enables OK, otherwise it explains as tool tip and as
    // hint beside the buttons why OK is locked.
    const QString Missing = OkMissing();
    btnOk->setEnabled(Missing.isEmpty());
    btnOk->setToolTip(Missing);
    lbOkHint->setText(Missing);
}

// Returns the first thing still needed for OK, or an empty string if nothing is. It changes
// nothing and is run on every keystroke in the name, so checks that ask the user or search for
// duplicates belong in btnOkClick. The users are counted only when no responsible person is
// chosen.
QString TfrmNewProject::OkMissing() const
{
    const bool NewMain = rbMainProject->isChecked();
    if (edProjectname->text().trimmed().isEmpty())
        return NewMain ? QStringLiteral("Bitte geben Sie einen Projektnamen ein.")
                       : QStringLiteral("Bitte geben Sie den Namen des Unterprojekts ein.");
    if (cbUser->user_nr().isEmpty())
        // The built-in administrator is nobody's responsible person.
        return CountUsers() == 0 ? QStringLiteral("Es gibt noch keinen Mitarbeiter, der das Projekt verantworten kann: "
                                                  "bitte legen Sie erst einen Mitarbeiter an.")
                                 : QStringLiteral("Bitte wählen Sie einen Verantwortlichen.");
    if (NewMain && rbSubprojectsQuick->isChecked() && memSubprojects->toPlainText().trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie die Unterprojekte ein.");
    if (!NewMain && cbMainproject->project_nr().isEmpty())
        return QStringLiteral("Bitte wählen Sie das Hauptprojekt.");
    return QString();
}

// Checks, asks and then writes. Each false before the transaction leaves the database untouched
// and puts the focus where the problem is, as far as a single field is to blame. InsertError is
// emptied first, so afterwards it describes this attempt and not an earlier one.
bool TfrmNewProject::btnOkClick()
{
    InsertError.clear();
    if (edProjectname->text().trimmed().isEmpty()) {
        edProjectname->setFocus();
        return false;
    }
    // An end date of 0 is not set and passes, as does an end on the day of the beginning. If only
    // the beginning is empty, it counts as 0 and any end lies after it.
    if (edEndDate->Date() > 0 && edEndDate->Date() < edStartDate->Date()) {
        edEndDate->setFocus();
        return false;
    }
    // Numbers should be unique but need not be. The order of the conditions saves work: a blank
    // number sends no query, and the question comes only if a project that is not cancelled
    // already has the number.
    const QString Number = edProjectnumber->text();
    if (!Number.trimmed().isEmpty()
        && OpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from projects where storniert is null and projectnumber = ? "), true,
                             nullptr, {Number})
        && !AskYesNoOwner(this, Format(QStringLiteral("Die Projektnummer \"%s\" ist bereits vergeben.\r\n\r\nWollen Sie das Projekt trotzdem mit dieser Nummer anlegen?"), Number),
                          QStringLiteral("Programmhinweis"), QStringLiteral("{43E92910-4ECE-46E8-A9E0-68A3209FA246}"), 1, QString())) {
        edProjectnumber->setFocus();
        return false;
    }
    const bool Billed = rgAbrechnung->ItemIndex() == 2;
    // Asks only if a price of 0 is likely to be an oversight: an own rate, billed by the hour, and
    // a user who may see prices. The page is opened before the question, so that after a no the
    // cursor stands in the empty field.
    if (rbKostenProjekt->isChecked() && edPreisProEinheit->value() == 0 && Billed && NewprojectHas({r::PreiseSichtbar})
        && pc->isTabVisible(pc->indexOf(tsAbrechnung)) && rgAbrechnungsart->ItemIndex() == 0) {
        pc->setCurrentWidget(tsAbrechnung);
        edPreisProEinheit->setFocus();
        if (!AskYesNoOwner(this, QStringLiteral("Sie haben noch keinen Abrechnungssatz für das Projekt hinterlegt.\r\n\r\nWollen Sie das Projekt trotzdem erstellen?"),
                           QStringLiteral("Programmhinweis"), QStringLiteral("{34609F56-6F96-476A-8557-B5BC0A5FEAEA}"), 1, QString()))
            return false;
    }
    // From here on an empty Main means a new main project; a picked parent is ignored unless the
    // sub-project choice is set.
    const QString Main = rbSubproject->isChecked() ? cbMainproject->project_nr() : QString();
    const QString Responsible = cbUser->user_nr();
    // Position among the sub-projects, one after the highest so far: a maximum of 3 gives 4, and a
    // negative result counts as 0 and gives 1. It stays 0 for a main project.
    int Order = 0;
    if (GlobalProjectList && !Main.isEmpty())
        Order = std::max(0, GlobalProjectList->MaxTeilProjekt(Main, Responsible)) + 1;
    bool SwitchOffMainAccount = false;
    // Order 1 means the main project is getting its first sub-project, the moment it turns from a
    // project into an envelope, so the question is not repeated for later ones. The answer is only
    // noted here; the change is part of the transaction below.
    if (Order == 1
        && OpenSQLFieldValue(QStringLiteral("select timeaccount from projects where project_nr = ? "), QStringLiteral("timeaccount"), 0,
                             true, nullptr, {Main}).toInt() != 0)
        SwitchOffMainAccount = AskYesNoOwner(this, QStringLiteral("Hauptprojekte sollten nur als \"Umschlag\" bzw. Hülle für Unterprojekte verwendet werden. Deshalb ist es anzuraten ein im Hauptprojekt vorhandenes Zeitkonto abzuschalten. D.h. es sollten keine Zeiten auf das Hauptprojekt gebucht werden.\r\rWollen Sie das Zeitkonto des Hauptprojekts nun deaktivieren? (empfohlen \"Ja\")"),
                                             QStringLiteral("Hauptprojekt anpassen"), QStringLiteral("{D38174B8-4D25-4132-9F9B-4398998FA977}"), 1, QString());
    const bool Quick = rbSubprojectsQuick->isChecked();
    const bool Team = rgTeam->ItemIndex() == 1;
    const TKLGetPriceFromMode From = rbKostenHauptprojekt->isChecked() && rbKostenHauptprojekt->isVisibleTo(this) ? gpmMainProject
        : rbKostenBenutzer->isChecked() ? gpmUser : gpmProject;
    // The four conversions take the index as the enum value without a check, so the entries in
    // CommentModes and CreatePages must keep the order of the enums.
    const TProjectHistorieMode HistoryMode = TProjectHistorieMode(cbHistoryAutoComment->currentIndex());
    const TProjectHistorieMode TimesMode = TProjectHistorieMode(cbTimesAutocomment->currentIndex());
    const TProgressMode Progress = TProgressMode(cbFortschritt->currentIndex());
    const TKLAccountMode Accountmode = TKLAccountMode(rgAbrechnung->ItemIndex());
    const QString Type = cbProjecttype->GUID_Nr().isEmpty() ? QString::fromLatin1(DefaultType) : cbProjecttype->GUID_Nr();
    const QString Client = cbClient->client_nr();
    const bool Notify = chkbxNotifyUsers->isChecked();
    bool Ok = false;
    // The questions are all answered before this point, so the transaction does not stay open
    // while the dialog waits for the user. Ok is carried through the steps: the first false skips
    // the rest and thereby also the Commit.
    try {
        // The project, its quick sub-projects, its staff and the main
        // project's time account: all or nothing.
        engine::Transaction T;
        // A new main project names itself as parent: it gets a sub-menu.
        Ok = InsertProject(Client, Responsible, project_nr, edProjectname->text(), memDescription->toPlainText(), Minutes(), Order,
                           Type, Main.isEmpty() ? project_nr : Main, edStartDate->Date(), edEndDate->Date(), edAbrechnungseinheit->value(),
                           Currency::FromDouble(edPreisProEinheit->value()), false, !Quick, Team, HistoryMode, sAutoTextHistory,
                           TimesMode, sAutoTextTimes, Progress, Accountmode, Currency::FromDouble(edPauschalPreis->value()),
                           Number.trimmed().isEmpty() ? QString() : Number, From, TKLRoundMinutesMode(cbFulltimestampMode->currentIndex()),
                           edFulltimestampThreshold->value());
        // lastchange is written in UTC together with the flag, in the same transaction as the new
        // sub-project, so the main project does not lose its time account if the insert fails.
        if (Ok && SwitchOffMainAccount)
            Ok = engine::Exec(QStringLiteral("update projects set timeaccount = 0, lastchange = ? where project_nr = ? "), {engine::DateParam(NowUTC()), Main});
        if (Ok && !Main.isEmpty() && Team && GlobalProjectList)
            GlobalProjectList->AssignTeamprojectFromParent(Main, project_nr);
        // The responsible person was already handed to InsertProject and is left out here. With A,
        // B and C on the staff and A responsible, B and C are assigned. For a single-user project
        // the staff list is ignored, even if it holds more people.
        for (int i = 0; Ok && Team && i < Staff.Count(); ++i)
            if (Staff[i] != Responsible)
                Ok = AssignUserToProject(Staff[i], project_nr, Main, true, Notify);
        // The quick list belongs to a new main project alone. Its sub-projects come after it,
        // since they name project_nr as their parent.
        if (Ok && Quick && Main.isEmpty()) {
            const QStringList Lines = memSubprojects->toPlainText().split(QLatin1Char('\n'));
            for (int i = 0; Ok && i < Lines.size(); ++i) {
                QString Line = Lines[i];
                // Splitting at the line feed can leave a carriage return at the end, which would
                // otherwise become part of the name.
                if (Line.endsWith(QLatin1Char('\r')))
                    Line.chop(1);
                if (Line.trimmed().isEmpty())
                    continue;
                const QString Sub = NewGUIDString();
                // The sub-projects take client, responsible person, team, comment and billing
                // modes from the dialog, but start with the default type, no dates, no estimate
                // and a price taken from the main project. The order is the line number, so blank
                // lines leave gaps: "A", an empty line and "C" give 1 and 3.
                Ok = InsertProject(Client, Responsible, Sub, Line, QString(), 0, i + 1, QString::fromLatin1(DefaultType), project_nr, 0, 0,
                                   60, Currency(), false, true, Team, HistoryMode, sAutoTextHistory, TimesMode, sAutoTextTimes,
                                   Progress, Accountmode, Currency(), QString(), gpmMainProject, rmmOff, 0);
                // Every sub-project gets its own assignments; those of the main project were made
                // for project_nr only.
                for (int u = 0; Ok && Team && u < Staff.Count(); ++u)
                    if (Staff[u] != Responsible)
                        Ok = AssignUserToProject(Staff[u], Sub, project_nr, true, Notify);
            }
        }
        if (Ok)
            T.Commit();
    } catch (const Exception& E) {
        // Leaving the block by an exception skips Commit just as a false result does. The message
        // is kept for the error box below and remains in InsertError afterwards.
        InsertError = E.Message();
        Ok = false;
    }
    // Done before the result is looked at, so the choices are remembered even if the insert
    // failed. As it lies outside the transaction, a failed insert does not take them back.
    WriteRemembered();
    if (!Ok) {
        ShowErrorOwner(this, InsertError.isEmpty() ? QStringLiteral("Das Projekt konnte nicht angelegt werden.")
                                                   : QStringLiteral("Das Projekt konnte nicht angelegt werden.\r\n\r\n") + InsertError,
                       QStringLiteral("Projekt anlegen"));
        // Filled in only after the error box, which would otherwise show the same sentence twice.
        // This way InsertError is never empty after a failed insert, even if no exception gave a
        // reason.
        if (InsertError.isEmpty())
            InsertError = QStringLiteral("Das Projekt konnte nicht angelegt werden.");
        return false;
    }
    // Comes after the successful insert, so a failed attempt followed by a second OK does not add
    // the text twice.
    if (chkbxAddTextphrase->isChecked() && chkbxAddTextphrase->isVisibleTo(this))
        memDescription->AddTextphrase(QString());
    return true;
}

// Returns true only if the project was created, and only then sets *NewProject_nr; the pointer may
// be null. Autostart presets the check box, and the user can still change it.
bool ShowNewProject(QWidget* Owner, const QString& Client_nr, const QString& ParentProject_nr, bool Autostart,
                    QString* NewProject_nr)
{
    // The active window replaces the given owner so that the dialog lies above whatever is open at
    // the moment. A null owner stays null.
    if (Owner && QApplication::activeWindow())
        Owner = QApplication::activeWindow();
    // The modal loop goes on handling events, so a second call can arrive while the first dialog
    // is still open. It gets a notice and false instead of a second dialog.
    if (frmNewProject) {
        ShowInfoOwner(Owner, QStringLiteral("Der Dialog für Projektneuaufnahme ist bereits im Hintergrund geöffnet. Bitte schließen Sie diesen erst um ein weiteres Projekt anzulegen"),
                      QStringLiteral("Dialog befreits geöffnet"), QString(), QString());
        return false;
    }
    TfrmNewProject F(Owner);
    // Points to an object on the stack and must be cleared as soon as the modal loop ends, before
    // F is destroyed; otherwise each later call would take the dialog for open.
    frmNewProject = &F;
    F.parent_project_nr = ParentProject_nr;
    F.client_nr = Client_nr;
    F.Autostart = Autostart;
    F.FormShow();
    F.chkbxStartAfterCreate->setChecked(Autostart);
    // The form's own result is tested as well, since that is the one the OK handler resets when
    // btnOkClick refuses.
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    frmNewProject = nullptr;
    if (!Ok)
        return false;
    // Lets pending events run, such as redrawing what the dialog had covered, before the list is
    // reread.
    QCoreApplication::processEvents();
    if (TProjectList* PL = GlobalProjectList) {
        // The reread has to come before FindByNr, because the list does not yet know the project
        // that was just inserted. If it is not found even then, nothing is selected or started,
        // but the result is still true.
        PL->ItemChanged(klitProject, klicsRereadList, F.project_nr, QString());
        if (TProject* P = PL->FindByNr(F.project_nr)) {
            PL->SelectedProject = P;
            // Only a project with a time account can be started. isVisibleTo is asked because the
            // dialog is closed by now and isVisible would be false for everything in it.
            if (P->Timeaccount && F.chkbxStartAfterCreate->isChecked() && F.chkbxStartAfterCreate->isVisibleTo(&F))
                PL->SetActiveProject(P);
        }
    }
    if (NewProject_nr)
        *NewProject_nr = F.project_nr;
    return true;
}

// Connects the dialog to ShowNewProjectHook, so other modules can open it without depending on
// this form. It has to run before the hook is first used. The lambda only turns the reference for
// the new key into the pointer that ShowNewProject expects.
void InstallNewProject()
{
    ShowNewProjectHook = [](QWidget* Owner, const QString& Client, const QString& Parent, bool Autostart, QString& Nr) {
        return ShowNewProject(Owner, Client, Parent, Autostart, &Nr);
    };
}

} // namespace kl
