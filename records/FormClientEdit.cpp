/*
 * Shows and edits one client in a modal dialog: base data on top, and below them tabs for
 * contacts, projects, notes, tasks, times, documents, services, invoices and additional data.
 * ShowClientEdit checks the rights, opens or creates the row through OpenClient, runs the dialog
 * and then calls FormClose. Bound controls write each change into the open dataset adsClients, and
 * Save or a page change posts it. Each tree is read when its page is shown, with filters copied in
 * just before the read. FLoading and NoEvents silence the handlers while code, not the user, fills
 * the controls.
 */
#include "records/FormClientEdit.h"

#include "controls/KLEditLimits.h"

#include "records/FormContactEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/dzKLTreeContactDetails.h"
#include "records/dzKLTreeInvoices.h"
#include "records/dzKLTreeNotes.h"
#include "projects/KLProjectsHooks.h"
#include "projects/dzKLTreeProjectItems.h"
#include "timing/KLEngineHooks.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/DZFrameInfo.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// Section under which SaveLayout writes the last page and the two state filters, and from which
// the constructor and FormShow read them back.
const QString ParamSection = QStringLiteral("ClientEdit");

namespace r {
const char* const KundenAnsehen = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";
const char* const KundeBearbeiten = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
const char* const KundeAnlegen = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const PreiseSichtbar = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
const char* const ZeitenAndererSehen = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
// Some entries join several GUIDs with semicolons. The string is handed to HasRight as a whole, so
// the separators and the missing one at the end belong to the format.
const char* const ProjektePage = "{A7668ECE-1613-4022-9A9C-0018AC108697};{B77A54E9-9DA5-48BD-B264-9E20497FEEBA};"
                                 "{529C4168-02E3-416A-A780-1DFD32E205EF};{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}";
const char* const NotizenPage = "{16B24BD3-6ED8-4CD0-9506-3814899C834E};{AFA8E00F-D449-4F42-A8B0-4B9592173460}";
const char* const AufgabenPage = "{E5573A42-083E-4E4E-9ACA-2C1F97982384};{60A5D410-F7BA-45B9-92F8-344FCA6B6F11};"
                                 "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const DokumentePage = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080};{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const LeistungenPage = "{6F4CDD8E-3620-445A-8F89-E5582A75B693};{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
const char* const RechnungenPage = "{E0D7D63F-7E23-4493-BA22-742B7A39F839};{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}";
} // namespace r

// The GUID constants are plain ASCII, so fromLatin1 decodes them without loss.
bool Right(const char* Guids) { return HasRight(QString::fromLatin1(Guids)); }
// The right to edit or the right to create is enough. Whoever has neither gets the dialog in
// read-only form, provided that ShowClientEdit let them in with the right to view.
bool MayEdit() { return Right(r::KundeBearbeiten) || Right(r::KundeAnlegen); }

// The position in the list is the value stored in relationstate: "Gut" is 2, "Kritisch" is 5.
// Reordering or inserting entries would change the meaning of stored rows, and a longer list also
// needs the upper limit 6 in FormShow raised.
const QStringList RelationStates = {QStringLiteral("< unbekannt >"), QStringLiteral("Sehr gut"), QStringLiteral("Gut"),
                                    QStringLiteral("Problemlos"), QStringLiteral("Angespannt"),
                                    QStringLiteral("Kritisch"), QStringLiteral("Wiederhergestellt")};

// Number counts from 1, while the arrays of labels and edits count from 0; callers pass i + 1.
QString UserfieldDefault(int Number) { return QStringLiteral("Benutzerfeld ") + QString::number(Number); }

// Gives an empty string for a null or closed dataset, an unknown column and a NULL value alike, so
// callers need no tests of their own but cannot tell these cases apart.
QString FieldText(const TDataSet* Q, const QString& Name)
{
    const TField* F = Q && Q->Active() ? Q->FindField(Name) : nullptr;
    return F && !F->IsNull() ? F->AsString() : QString();
}

// Sets the object name and returns the widget with its own type, so creation, naming and
// assignment fit into one expression.
template <typename W>
W* Named(W* Widget, const char* Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

TKLSearchEdit* SearchEdit(QWidget* Parent, const char* Name)
{
    auto* E = Named(new TKLSearchEdit(Parent), Name);
    E->SetEmptyText(QStringLiteral("Suchen"));
    return E;
}

QComboBox* Combo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* C = Named(new QComboBox(Parent), Name);
    C->addItems(Items);
    return C;
}

// The index of the chosen entry is cast to TdzKLTreeProjectItemsFilterStatus, so the order must
// match that enumeration. The constructor clamps the stored index to 0 to 3 for these four
// entries.
const QStringList ProjectItemStates = {QStringLiteral("< Alle >"), QStringLiteral("Offene"),
                                       QStringLiteral("Abgerechnete"), QStringLiteral("Nicht verrechenbare")};
// Here too the index is the enumeration value, of type TKLInvoiceState, and the clamp in the
// constructor is 0 to 5 for six entries.
const QStringList InvoiceStates = {QStringLiteral("< Alle >"), QStringLiteral("Offene"), QStringLiteral("Fällige"),
                                   QStringLiteral("Bezahlte"), QStringLiteral("Nicht gedruckt"),
                                   QStringLiteral("Gedruckt")};

} // namespace

// ------------------------------------------------------------ the new client's row

bool AppendNewClient(TADODataSet* DataSet, const QString& Client_nr)
{
    // Creates the row inside one transaction on the main connection: lock, find the next number,
    // fill, post, commit. On failure the insert is dropped, the transaction rolled back, the user
    // told, and false returned.
    TADOConnection* C = MainConnection;
    if (!C || !DataSet)
        return false;
    // Tells the handler whether there is a transaction to roll back. If BeginTrans itself throws,
    // it is still false and no rollback is tried.
    bool Began = false;
    try {
        C->BeginTrans();
        Began = true;
        // Writing the system row first takes its lock: a second program that
        // creates a client waits here until this one has committed its row,
        // and its read below then sees it.
        if (C->Execute(QStringLiteral("update system set userfields = userfields")) == 0)
            throw EDatabaseError(QStringLiteral("Tabelle system hat keine Zeile."));
        // The number of the first client, used when the query finds no numbered client and max
        // yields NULL.
        int Next = 1;
        {
            // Rows marked in storniert do not count. If the highest remaining clientid is 17, the
            // new client gets 18, even if a row marked in storniert carries 18 already.
            const auto Max = OpenSQL(QStringLiteral("select max(clientid) as maxid from clients where storniert is null"),
                                     false, C);
            const TField* F = Max->FieldByName(QStringLiteral("maxid"));
            if (!Max->Eof() && !F->IsNull())
                Next = F->AsInteger() + 1;
        }
        // DataSet has to work on MainConnection, as adsClients does, so that the new row belongs
        // to the transaction begun above and to the lock that protects the number.
        DataSet->Append();
        auto Set = [DataSet](const char* Name) { return DataSet->FieldByName(QLatin1String(Name)); };
        Set("client_nr")->SetAsString(Client_nr);
        Set("active")->SetAsInteger(1);
        Set("hasvat")->SetAsInteger(1);
        Set("date_created")->SetAsDateTime(Date());
        // lastchange is kept in UTC here and at every later save, while date_created is the plain
        // local-style date from Date().
        Set("lastchange")->SetAsDateTime(NowUTC());
        Set("clientid")->SetAsInteger(Next);
        // 0 is the first entry of RelationStates, "< unbekannt >".
        Set("relationstate")->SetAsInteger(0);
        // Billing unit in minutes, the same 60 that the spin box starts with and that FormShow
        // falls back on for NULL.
        Set("BillingUnit")->SetAsInteger(60);
        Set("PricePerBillingUnit")->SetAsCurrency(Currency());
        if (!CurrentUserNr.isEmpty())
            Set("creator_Nr")->SetAsString(CurrentUserNr);
        // The row is posted at once, still without a name, so that contacts or notes entered in
        // the dialog can refer to a client that exists. FormClose removes it again if no name is
        // ever saved.
        DataSet->Post();
        Began = false;
        C->CommitTrans();
        return true;
    } catch (const Exception& E) {
        // A failure between Append and Post leaves the dataset in insert state; Cancel takes it
        // out, so that no half-filled row is posted later.
        if (DataSet->State() == dsInsert)
            DataSet->Cancel();
        if (Began) {
            // An error in the rollback is swallowed on purpose of order: the message shown below
            // is the first error, which names the real cause.
            try {
                C->RollbackTrans();
            } catch (const Exception&) {
            }
        }
        ShowErrorDialog(E.Message(), QStringLiteral("Neuen Kunden anlegen"));
        return false;
    }
}

// ------------------------------------------------------------ creation

TfrmClientEdit::TfrmClientEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmClientEdit"));
    setWindowTitle(QStringLiteral("Kunde"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(800, 500);
    resize(900, 680);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    SetHelpTopic(QStringLiteral("client_edit_contacts.htm"));
    dialogheader->SetTitel(QStringLiteral("Kunde"));
    dialogheader->SetText(TStringList());

    // The dataset lives as long as the dialog and holds the one client row. It stays closed until
    // OpenClient opens it.
    adsClients = std::make_unique<TADODataSet>();
    adsClients->SetConnection(MainConnection);

    // The order matters. CreateBaseData makes the tab widget, CreateTreePages and
    // CreateAdditionalPage add their tabs to it in the order the page numbers rely on, and
    // SetupTrees needs the tool bars and filter controls of these pages.
    CreateBaseData();
    CreateTreePages();
    CreateAdditionalPage();
    SetupTrees();

    btnOk->setText(QStringLiteral("Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnCancel->setObjectName(QStringLiteral("btnClose"));
    btnHelp->setText(QStringLiteral("Hilfe"));
    // Created after the trees are set up. Until then UpdateControls finds no btnSave and returns,
    // so events raised during construction do no harm to controls not yet made.
    btnSave = Named(new QPushButton(QStringLiteral("&Speichern"), paButtons), "btnSave");
    btnSave->setToolTip(QStringLiteral("Kundendaten speichern ohne den Dialog zu schließen"));
    // Puts the button directly in front of Ok, wherever the base dialog's layout has that button.
    if (auto* L = qobject_cast<QBoxLayout*>(paButtons->layout()))
        L->insertWidget(L->indexOf(btnOk), btnSave);
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(btnSave); });
    // If Save refuses, the modal result is set back to mrNone, which keeps the dialog open with
    // the entries of the user.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!Save(btnOk))
            SetModalResult(mrNone);
    });

    // Page changes start this short single-shot timer instead of reading directly. Starting it
    // again restarts the interval, so quick changes through several tabs cause one read, for the
    // page shown in the end.
    TimerShowTab = new QTimer(this);
    TimerShowTab->setObjectName(QStringLiteral("TimerShowTab"));
    TimerShowTab->setSingleShot(true);
    TimerShowTab->setInterval(10);
    connect(TimerShowTab, &QTimer::timeout, this, [this] { RefreshActiveTab(); });
    // Started by ShowClientEdit before the modal loop runs, so it fires once the loop handles
    // events. It brings the invoice page to the front and calls the tree's command for a new
    // invoice there.
    TimerInvoice = new QTimer(this);
    TimerInvoice->setObjectName(QStringLiteral("TimerInvoice"));
    TimerInvoice->setSingleShot(true);
    TimerInvoice->setInterval(10);
    connect(TimerInvoice, &QTimer::timeout, this, [this] {
        pc->setCurrentWidget(tsInvoices);
        UpdateControls();
        vtvInvoices->ExecutePopupmenuCommand(pmciNew, QString());
    });

    // The page's visibility by modules and rights.
    pc->setTabVisible(piProjects, Right(r::ProjektePage));
    pc->setTabVisible(piNotes, Right(r::NotizenPage));
    pc->setTabVisible(piTodo, SysConfiguration.ModuleActiveTodo && Right(r::AufgabenPage));
    pc->setTabVisible(piDocuments, SysConfiguration.ModuleActiveDMS && Right(r::DokumentePage));
    pc->setTabVisible(piProjectItems, SysConfiguration.ModuleActiveProjectItems && Right(r::LeistungenPage));
    pc->setTabVisible(piInvoices, SysConfiguration.ModuleActiveInvoice && Right(r::RechnungenPage));

    // Fixed for the life of the dialog. It locks the base data, the additional page and the
    // contact tree, and Save asks it again before writing.
    ro = !MayEdit();
    vtvContacts->SetReadOnly(ro);
    if (ro) {
        SetControlsEnabled(gbClient, false);
        SetControlsEnabled(tsAdditional2, false);
    }
    const bool Hints = Configuration && Configuration->UseHinweise;
    fiinfo1->setVisible(Hints);
    fiinfo2->setVisible(Hints);
    dzHeader->setVisible(!SmallScreen);
    // The stored index may be out of range, for instance after a change to the list; it is limited
    // to the entries that exist. This happens before the first read, which then uses the restored
    // filter.
    cbFilterInvoiceState->setCurrentIndex(
        std::clamp(ReadUserParam(ParamSection, QStringLiteral("cbFilterInvoiceState"), 0).toInt(), 0, 5));
    cbFilterProjectItemsState->setCurrentIndex(
        std::clamp(ReadUserParam(ParamSection, QStringLiteral("cbFilterProjectItemsState"), 0).toInt(), 0, 3));
    // Without the right the price is hidden but still loaded in FormShow and written back in Save,
    // so a save by such a user keeps the stored price.
    paPreisProEinheit->setVisible(Right(r::PreiseSichtbar));
    // The height of the chart is kept per user and per result of GetComputer, since screens
    // differ. SaveLayout builds the same key, so both places must change together.
    const int ChartHeight =
        ReadUserParam(objectName() + GetComputer(), QStringLiteral("ProjectChartHeight"), 191).toInt();
    // The tree gets the rest of 400, but at least 100. The default 191 gives 209 for the tree and
    // 191 for the chart; a stored 350 leaves 50 and is raised to 100. The splitter scales both
    // values to the real height.
    Splitter->setSizes({std::max(100, 400 - ChartHeight), std::max(20, ChartHeight)});
    RestoreFormPosition(this, QString(), false, true);
}

// The layout is saved in the destructor body because the child widgets still exist there; Qt
// deletes them afterwards, in the base class destructor.
TfrmClientEdit::~TfrmClientEdit()
{
    SaveLayout();
}

void TfrmClientEdit::SaveLayout()
{
    // A form that was never shown, as when OpenClient fails, must not overwrite the stored layout
    // with its start values.
    if (!FShown)
        return;
    SaveFormPosition(this, QString(), true);
    // Without two parts there is no second size to read, so the stored height is kept.
    if (Splitter->sizes().size() == 2)
        WriteUserParam(objectName() + GetComputer(), QStringLiteral("ProjectChartHeight"), Splitter->sizes().at(1));
    // Stores the index over all tabs, hidden ones included. FormShow checks it again, since rights
    // or modules may differ at the next start.
    WriteUserParam(ParamSection, QStringLiteral("ActivePageIndex"), pc->currentIndex());
    WriteUserParam(ParamSection, QStringLiteral("cbFilterInvoiceState"), cbFilterInvoiceState->currentIndex());
    WriteUserParam(ParamSection, QStringLiteral("cbFilterProjectItemsState"), cbFilterProjectItemsState->currentIndex());
}

// Builds the fixed upper part and the empty tab widget. The controls bound here write straight to
// the dataset; loading them is left to LoadControls, after the row is open.
void TfrmClientEdit::CreateBaseData()
{
    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    V->setContentsMargins(8, 4, 8, 4);
    dzHeader = Named(new QLabel(QStringLiteral("Kundendaten"), Body), "dzHeader");
    QFont HF = dzHeader->font();
    HF.setBold(true);
    dzHeader->setFont(HF);
    V->addWidget(dzHeader);

    gbClient = Named(new QGroupBox(Body), "gbClient");
    auto* G = new QGridLayout(gbClient);
    dbedClientname = Named(new QLineEdit(gbClient), "dbedClientname");
    dbedClientid = Named(new QLineEdit(gbClient), "dbedClientid");
    // Nine digits keep the number at 999999999 or less, which fits into a 32-bit integer column.
    // The validator also keeps out letters and signs.
    dbedClientid->setMaxLength(9);
    dbedClientid->setValidator(new QIntValidator(0, 999999999, dbedClientid));
    dbedClientid->setToolTip(QStringLiteral("Automatisch erzeugte Kundennummer"));
    dbedDate = Named(new QLineEdit(gbClient), "dbedDate");
    // Display only: LoadControls fills it from date_created, and it is not bound to a field.
    dbedDate->setEnabled(false);
    dbchkbxActive = Named(new QCheckBox(QStringLiteral("&Aktiv"), gbClient), "dbchkbxActive");
    // Two labels with the same dot in different colours stand side by side; UpdateControls shows
    // the one that fits the check box.
    imgActive = Named(new QLabel(QStringLiteral("●"), gbClient), "imgActive");
    imgActive->setToolTip(QStringLiteral("Kunde ist aktiv"));
    imgActive->setStyleSheet(QStringLiteral("color: green"));
    imgInactive = Named(new QLabel(QStringLiteral("●"), gbClient), "imgInactive");
    imgInactive->setToolTip(QStringLiteral("Kunde ist inaktiv"));
    imgInactive->setStyleSheet(QStringLiteral("color: gray"));
    // The buddy makes the letter after the ampersand in the caption jump to the edit.
    auto Label = [&](const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, gbClient);
        L->setBuddy(Buddy);
        return L;
    };
    G->addWidget(Label(QStringLiteral("&Kunde"), dbedClientname), 0, 0);
    G->addWidget(dbedClientname, 0, 1, 1, 3);
    G->addWidget(imgActive, 0, 4);
    G->addWidget(imgInactive, 0, 5);
    G->addWidget(Label(QStringLiteral("Kunden&nr."), dbedClientid), 1, 0);
    G->addWidget(dbedClientid, 1, 1);
    G->addWidget(Label(QStringLiteral("Angelegt am"), dbedDate), 1, 2);
    G->addWidget(dbedDate, 1, 3);
    G->addWidget(dbchkbxActive, 1, 4, 1, 2);
    G->setColumnStretch(1, 1);
    G->setColumnStretch(3, 1);
    V->addWidget(gbClient);

    pc = Named(new QTabWidget(Body), "pc");
    V->addWidget(pc, 1);
    InsertIntoMain(Body, 1);

    BindLine(dbedClientname, "clientname");
    BindLine(dbedClientid, "clientid");
    BindCheck(dbchkbxActive, "active");
    // Lets eventFilter see the mouse press on a tab before the tab bar does, so a change can be
    // refused before it happens.
    pc->tabBar()->installEventFilter(this);
    // Second guard, for changes that bypass the mouse filter. Here the page has already changed,
    // so a refusal has to switch back.
    connect(pc, &QTabWidget::currentChanged, this, [this](int Index) {
        // A change by keyboard while base data wait to be saved.
        if (!NoEvents && Index != FLastPage && !CanChangePage()) {
            // Without the blocker, going back to the old page would raise currentChanged again and
            // ask the user a second time.
            const QSignalBlocker Block(pc);
            pc->setCurrentIndex(FLastPage);
            return;
        }
        // Remembers the page to return to. It is updated only after the change has been accepted.
        FLastPage = Index;
        SetHelpTopic(PageHelpTopic());
        // While NoEvents is set, FormShow chooses the page itself and reads it at the end, so no
        // timer is needed.
        if (!NoEvents)
            TimerShowTab->start();
    });
}

namespace {

// A page with its tool bar, a filter row and the tree below.
struct TPage {
    // Small bundle of pointers handed back by MakePage. Qt's parent relations own the objects, so
    // the struct can be copied and overwritten freely.
    QWidget* Page;
    QVBoxLayout* Layout;
    QToolBar* Bar;
    QHBoxLayout* Filters;
};

// Appends the page at the end of the tab widget, so the order of the calls decides the page's
// index. The tool bar goes into the filter row, left of the filter controls that the caller adds
// to Filters afterwards.
TPage MakePage(QTabWidget* pc, const char* Name, const QString& Caption, const char* Bar)
{
    auto* W = Named(new QWidget(pc), Name);
    pc->addTab(W, Caption);
    auto* L = new QVBoxLayout(W);
    L->setContentsMargins(4, 4, 4, 4);
    auto* T = Named(new QToolBar(W), Bar);
    T->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* F = new QHBoxLayout();
    F->addWidget(T);
    L->addLayout(F);
    return {W, L, T, F};
}

// From and Till are references to the form's pointers and are set here; SetupTrees later connects
// them and reads their dates before each read.
void AddDates(QWidget* Parent, QHBoxLayout* L, TKLPickDate*& From, TKLPickDate*& Till, const char* FromName,
              const char* TillName)
{
    From = Named(new TKLPickDate(Parent), FromName);
    From->setToolTip(QStringLiteral("Von"));
    Till = Named(new TKLPickDate(Parent), TillName);
    Till->setToolTip(QStringLiteral("Bis"));
    L->addWidget(new QLabel(QStringLiteral("Von"), Parent));
    L->addWidget(From);
    L->addWidget(new QLabel(QStringLiteral("Bis"), Parent));
    L->addWidget(Till);
}

TKLPickProject* ProjectPicker(QWidget* Parent, const char* Name)
{
    auto* P = Named(new TKLPickProject(Parent), Name);
    // The dop values are bit positions, hence the shifts. The client filter among them takes
    // effect through Setclient_nr, which FormShow calls for all three pickers.
    P->SetDisplayOptions((1u << dopShowParentProjectname) | (1u << dopShowProjectnumber) | (1u << dopFilterByClient));
    P->SetTitle(QStringLiteral("Projekt"));
    P->SetTitleUseAsFilter(true);
    return P;
}

} // namespace

// Builds the eight pages with trees. Their order has to match the pi constants used for visibility
// and reading, and the suffix list in PageHelpTopic. A page inserted in the middle shifts every
// index after it, including the stored ActivePageIndex.
void TfrmClientEdit::CreateTreePages()
{
    // The same variable P serves for every page in turn; the pointers needed later are copied into
    // members before it is overwritten.
    TPage P = MakePage(pc, "tsContacts", QStringLiteral("Adressen / Ansprechpartner"), "tbContacts");
    tsContacts = P.Page;
    tbContacts = P.Bar;
    // No filters on this page; the stretch keeps the tool bar on the left.
    P.Filters->addStretch(1);
    vtvContacts = Named(new TdzKLTreeContactDetails(tsContacts), "vtvContacts");
    P.Layout->addWidget(vtvContacts, 1);
    fiinfo1 = Named(new TFrameInfo(tsContacts), "fiinfo1");
    fiinfo1->lbInfotext->setText(QStringLiteral("Hier verwalten Sie die Adressen und Ansprechpartner zu einem Kunden."));
    P.Layout->addWidget(fiinfo1);

    P = MakePage(pc, "tsProjects", QStringLiteral("Projekte"), "tbProjects");
    tsProjects = P.Page;
    tbProjects = P.Bar;
    P.Filters->addStretch(1);
    Splitter = Named(new QSplitter(Qt::Vertical, tsProjects), "Splitter");
    vtvProjects = Named(new TdzKLTreeProjectsExt(Splitter), "vtvProjects");
    paChart = Named(new QWidget(Splitter), "paChart");
    // The empty layout is there for ShowProjectTimeChartHook, which gets paChart as the place for
    // its chart.
    new QVBoxLayout(paChart);
    paChart->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of the two widgets matters: SaveLayout takes size number 1 as the height of the
    // chart.
    Splitter->addWidget(vtvProjects);
    Splitter->addWidget(paChart);
    P.Layout->addWidget(Splitter, 1);

    P = MakePage(pc, "tsNotes", QStringLiteral("Notizen"), "tbNotes");
    tsNotes = P.Page;
    tbNotes = P.Bar;
    edFilterNotesText = SearchEdit(tsNotes, "edFilterNotesText");
    P.Filters->addWidget(edFilterNotesText, 1);
    AddDates(tsNotes, P.Filters, edFilterNotesDatumVon, edFilterNotesDatumBis, "edFilterNotesDatumVon",
             "edFilterNotesDatumBis");
    vtvNotes = Named(new TdzKLTreeNotes(tsNotes), "vtvNotes");
    P.Layout->addWidget(vtvNotes, 1);
    fiinfo2 = Named(new TFrameInfo(tsNotes), "fiinfo2");
    fiinfo2->lbInfotext->setText(QStringLiteral("Hier können Sie beliebige Notizen zu einem Kunden hinterlegen."));
    P.Layout->addWidget(fiinfo2);

    P = MakePage(pc, "tsTodo", QStringLiteral("Aufgaben"), "tbTodo");
    tsTodo = P.Page;
    tbTodo = P.Bar;
    edFilterTodoText = SearchEdit(tsTodo, "edFilterTodoText");
    P.Filters->addWidget(edFilterTodoText, 1);
    AddDates(tsTodo, P.Filters, edFilterTodoDatumVon, edFilterTodoDatumBis, "edFilterTodoDatumVon",
             "edFilterTodoDatumBis");
    vtvTodos = Named(new TdzKLTreeTodoExt(tsTodo), "vtvTodos");
    P.Layout->addWidget(vtvTodos, 1);

    P = MakePage(pc, "tsTimes", QStringLiteral("Zeiten"), "tbtimes");
    tsTimes = P.Page;
    tbtimes = P.Bar;
    edFiltertimesText = SearchEdit(tsTimes, "edFiltertimesText");
    P.Filters->addWidget(edFiltertimesText, 1);
    cbFiltertimesProject = ProjectPicker(tsTimes, "cbFiltertimesProject");
    P.Filters->addWidget(cbFiltertimesProject, 1);
    lbFilterTimesUser = Named(new QLabel(QStringLiteral("&Mitarbeiter"), tsTimes), "lbFilterTimesUser");
    cbFilterTimesUser = Named(new TKLPickUser(tsTimes), "cbFilterTimesUser");
    lbFilterTimesUser->setBuddy(cbFilterTimesUser);
    P.Filters->addWidget(lbFilterTimesUser);
    P.Filters->addWidget(cbFilterTimesUser, 1);
    AddDates(tsTimes, P.Filters, edFilterTimesDatumVon, edFilterTimesDatumBis, "edFilterTimesDatumVon",
             "edFilterTimesDatumBis");
    vtvTimes = Named(new TdzKLTreeTimestampsExt(tsTimes), "vtvTimes");
    P.Layout->addWidget(vtvTimes, 1);

    P = MakePage(pc, "tsDocuments", QStringLiteral("Dokumente"), "tbDocuments");
    tsDocuments = P.Page;
    tbDocuments = P.Bar;
    // The document page has its own buttons rather than ones made by the tree. InstantPopup opens
    // the menu on a simple click, as the button has no action of its own.
    btnDokumentNeu = Named(new QToolButton(tbDocuments), "btnDokumentNeu");
    btnDokumentNeu->setText(QStringLiteral("Neues Dokument"));
    btnDokumentNeu->setPopupMode(QToolButton::InstantPopup);
    pmDokumentNeu = Named(new QMenu(btnDokumentNeu), "pmDokumentNeu");
    btnDokumentNeu->setMenu(pmDokumentNeu);
    tbDocuments->addWidget(btnDokumentNeu);
    acDokumentDelete = tbDocuments->addAction(QStringLiteral("Löschen"));
    acDokumentDelete->setObjectName(QStringLiteral("acDokumentDelete"));
    acDokumentDelete->setToolTip(QStringLiteral("Dokument aus Projekt entfernen"));
    acDokumentEdit = tbDocuments->addAction(QStringLiteral("Bearbeiten"));
    acDokumentEdit->setObjectName(QStringLiteral("acDokumentEdit"));
    acDokumentEdit->setToolTip(QStringLiteral("Dokumenteigenschaften bearbeiten"));
    acDocumentPrint = tbDocuments->addAction(QStringLiteral("Drucken"));
    acDocumentPrint->setObjectName(QStringLiteral("acDocumentPrint"));
    acDocumentPrint->setToolTip(QStringLiteral("Dokumentliste drucken"));
    edFilterDocsTitel = SearchEdit(tsDocuments, "edFilterDocsTitel");
    P.Filters->addWidget(edFilterDocsTitel, 1);
    // The index is cast to TdzKLTreeDocumentsFilterFileType before each read, so these entries
    // must keep the order of that enumeration.
    cbFilterDocsTyp = Combo(tsDocuments, "cbFilterDocsTyp",
                            {QStringLiteral("< Alle >"), QStringLiteral("Datensafe"),
                             QStringLiteral("Datensafe (nicht editierbar)"), QStringLiteral("Verknüpfung"),
                             QStringLiteral("Vorlage")});
    P.Filters->addWidget(cbFilterDocsTyp);
    AddDates(tsDocuments, P.Filters, edFilterDocsDatumVon, edFilterDocsDatumBis, "edFilterDocsDatumVon",
             "edFilterDocsDatumBis");
    vtvDocuments = Named(new TdzKLTreeDocuments(tsDocuments), "vtvDocuments");
    P.Layout->addWidget(vtvDocuments, 1);

    P = MakePage(pc, "tsProjectItems", QStringLiteral("Projektleistungen"), "tbProjectItems");
    tsProjectItems = P.Page;
    tbProjectItems = P.Bar;
    edFilterProjectitemsTitel = SearchEdit(tsProjectItems, "edFilterProjectitemsTitel");
    P.Filters->addWidget(edFilterProjectitemsTitel, 1);
    cbFilterProjectitemsProject = ProjectPicker(tsProjectItems, "cbFilterProjectitemsProject");
    P.Filters->addWidget(cbFilterProjectitemsProject, 1);
    edFilterProjectitemsUser = Named(new TKLPickUser(tsProjectItems), "edFilterProjectitemsUser");
    P.Filters->addWidget(edFilterProjectitemsUser, 1);
    // The stored choice is set in the constructor after the pages are built, and before anything
    // is read.
    cbFilterProjectItemsState = Combo(tsProjectItems, "cbFilterProjectItemsState", ProjectItemStates);
    P.Filters->addWidget(cbFilterProjectItemsState);
    AddDates(tsProjectItems, P.Filters, edFilterProjectItemsDatumVon, edFilterProjectItemsDatumBis,
             "edFilterProjectItemsDatumVon", "edFilterProjectItemsDatumBis");
    vtvProjectItems = Named(new TdzKLTreeProjectItems(tsProjectItems), "vtvProjectItems");
    P.Layout->addWidget(vtvProjectItems, 1);

    P = MakePage(pc, "tsInvoices", QStringLiteral("Rechnungen"), "tbInvoices");
    tsInvoices = P.Page;
    tbInvoices = P.Bar;
    P.Filters->addWidget(new QLabel(QStringLiteral("&Text/Nr."), tsInvoices));
    edFilterInvoicename = SearchEdit(tsInvoices, "edFilterInvoicename");
    P.Filters->addWidget(edFilterInvoicename, 1);
    cbFilterInvoiceProject = ProjectPicker(tsInvoices, "cbFilterInvoiceProject");
    P.Filters->addWidget(cbFilterInvoiceProject, 1);
    cbFilterInvoiceState = Combo(tsInvoices, "cbFilterInvoiceState", InvoiceStates);
    P.Filters->addWidget(cbFilterInvoiceState);
    AddDates(tsInvoices, P.Filters, edFilterInvoiceDatumVon, edFilterInvoiceDatumBis, "edFilterInvoiceDatumVon",
             "edFilterInvoiceDatumBis");
    vtvInvoices = Named(new TdzKLTreeInvoices(tsInvoices), "vtvInvoices");
    P.Layout->addWidget(vtvInvoices, 1);
}

// Builds the ninth page, which has no tree. Most of its controls are bound to fields like the base
// data; the two billing spin boxes and the relationship list are filled in FormShow and written in
// Save.
void TfrmClientEdit::CreateAdditionalPage()
{
    tsAdditional2 = Named(new QWidget(pc), "tsAdditional2");
    pc->addTab(tsAdditional2, QStringLiteral("Zusatzinfos"));
    auto* G = new QGridLayout(tsAdditional2);

    gbUserdef = Named(new QGroupBox(QStringLiteral("Benutzerdefinierte Felder"), tsAdditional2), "gbUserdef");
    auto* UL = new QGridLayout(gbUserdef);
    // Ten fixed pairs for the columns userdefined1 to userdefined10. All are created and bound at
    // once, and hiding is just a matter of display, so a value in a hidden field is kept in the
    // row.
    for (int i = 0; i < 10; ++i) {
        lbUserdef[i] = new QLabel(UserfieldDefault(i + 1), gbUserdef);
        lbUserdef[i]->setObjectName(QStringLiteral("lbUserdef%1").arg(i + 1));
        DBEdit[i] = new QLineEdit(gbUserdef);
        DBEdit[i]->setObjectName(QStringLiteral("DBEdit%1").arg(i + 1));
        lbUserdef[i]->setBuddy(DBEdit[i]);
        // Hidden explicitly, because LoadUserFields touches only the fields that have a line in
        // the stored text. SaveUserFields takes this state as the marker for a hidden field.
        lbUserdef[i]->hide();
        DBEdit[i]->hide();
        UL->addWidget(lbUserdef[i], i, 0);
        UL->addWidget(DBEdit[i], i, 1);
        BindLine(DBEdit[i], QStringLiteral("userdefined%1").arg(i + 1).toLatin1().constData());
        // The request comes in the label's own coordinates, so each label maps its position
        // itself; i is copied into the lambda to reach the right one.
        lbUserdef[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(lbUserdef[i], &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint& Pos) { pmUserdef->popup(lbUserdef[i]->mapToGlobal(Pos)); });
    }
    lbUserDefMessage = Named(new QLabel(QStringLiteral("Bitte drücken Sie <hier > die rechte Maustaste um "
                                                       "benutzerdefinierte Felder hinzuzufügen."),
                                        gbUserdef),
                             "lbUserDefMessage");
    // The text contains "<hier >", which automatic format detection could take for markup and
    // swallow. Plain text shows it as it stands.
    lbUserDefMessage->setTextFormat(Qt::PlainText);
    lbUserDefMessage->setWordWrap(true);
    // QLabel has no click signal, so eventFilter watches for the release of the mouse button.
    lbUserDefMessage->installEventFilter(this);
    UL->addWidget(lbUserDefMessage, 10, 0, 1, 2);
    // Row 10 is the message; the empty row 11 takes the spare height and keeps the fields together
    // at the top.
    UL->setRowStretch(11, 1);
    pmUserdef = Named(new QMenu(gbUserdef), "pmUserdef");
    miUserdefShow = pmUserdef->addMenu(QStringLiteral("&Anzeigen"));
    miUserdefShow->setObjectName(QStringLiteral("miUserdefShow"));
    miUserdefRename = pmUserdef->addMenu(QStringLiteral("&Umbenennen"));
    miUserdefRename->setObjectName(QStringLiteral("miUserdefRename"));
    // The two submenus are rebuilt from the database each time the menu opens, so renames made
    // elsewhere since the last time show up.
    connect(pmUserdef, &QMenu::aboutToShow, this, [this] { LoadUserFields(); });
    gbUserdef->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gbUserdef, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { pmUserdef->popup(gbUserdef->mapToGlobal(Pos)); });
    G->addWidget(gbUserdef, 0, 0, 3, 1);

    auto* gbInfo = new QGroupBox(QStringLiteral("Kommentar"), tsAdditional2);
    auto* IL = new QVBoxLayout(gbInfo);
    dbmemInfo = Named(new QPlainTextEdit(gbInfo), "dbmemInfo");
    IL->addWidget(dbmemInfo);
    BindMemo(dbmemInfo, "info");
    G->addWidget(gbInfo, 0, 1);

    auto* gbBilling = new QGroupBox(QStringLiteral("Abrechnung"), tsAdditional2);
    auto* BL = new QGridLayout(gbBilling);
    dbedVATId = Named(new QLineEdit(gbBilling), "dbedVATId");
    dbedClientRef = Named(new QLineEdit(gbBilling), "dbedClientRef");
    dbchkbxHasVAT = Named(new QCheckBox(QStringLiteral("USt.Pflichtig"), gbBilling), "dbchkbxHasVAT");
    edAbrechnungseinheit = Named(new QSpinBox(gbBilling), "edAbrechnungseinheit");
    // The lower limit 1 keeps a billing unit of zero minutes from being entered.
    edAbrechnungseinheit->setRange(1, 999);
    // Set before the signal is connected below, so this start value does not count as a change by
    // the user.
    edAbrechnungseinheit->setValue(60);
    edAbrechnungseinheit->setSuffix(QStringLiteral(" Min."));
    paPreisProEinheit = Named(new QWidget(gbBilling), "paPreisProEinheit");
    auto* PL = new QHBoxLayout(paPreisProEinheit);
    PL->setContentsMargins(0, 0, 0, 0);
    edPreisProEinheit = Named(new QDoubleSpinBox(paPreisProEinheit), "edPreisProEinheit");
    edPreisProEinheit->setDecimals(2);
    edPreisProEinheit->setRange(0, 99999999.99);
    PL->addWidget(new QLabel(QStringLiteral("Preis pro Einheit"), paPreisProEinheit));
    PL->addWidget(edPreisProEinheit, 1);
    BL->addWidget(new QLabel(QStringLiteral("&UStID-Nr. (EU)"), gbBilling), 0, 0);
    BL->addWidget(dbedVATId, 0, 1);
    BL->addWidget(new QLabel(QStringLiteral("&Referenznr."), gbBilling), 1, 0);
    BL->addWidget(dbedClientRef, 1, 1);
    BL->addWidget(dbchkbxHasVAT, 2, 1);
    BL->addWidget(new QLabel(QStringLiteral("Abrechnungseinheit"), gbBilling), 3, 0);
    BL->addWidget(edAbrechnungseinheit, 3, 1);
    BL->addWidget(paPreisProEinheit, 4, 0, 1, 2);
    BindLine(dbedVATId, "vatID");
    BindLine(dbedClientRef, "clientreference");
    BindCheck(dbchkbxHasVAT, "hasvat");
    // The two edits are not bound: their values are written at saving.
    connect(edAbrechnungseinheit, &QSpinBox::valueChanged, this, [this] {
        // Puts the row into edit state, which enables the save button and makes CanChangePage ask.
        // Filling the spin boxes in FormShow is shielded by the two flags; otherwise a client
        // would count as changed as soon as it is opened.
        if (!FLoading && !NoEvents && !Editing())
            adsClients->Edit();
        UpdateControls();
    });
    // Same rule as for the billing unit: the change opens the row for editing, the value itself is
    // taken from the spin box in Save.
    connect(edPreisProEinheit, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!FLoading && !NoEvents && !Editing())
            adsClients->Edit();
        UpdateControls();
    });
    G->addWidget(gbBilling, 1, 1);

    auto* gbRelation = new QGroupBox(QStringLiteral("Kundenbeziehung"), tsAdditional2);
    auto* RL = new QGridLayout(gbRelation);
    cbRelationState = Combo(gbRelation, "cbRelationState", RelationStates);
    DBDateEditDate = Named(new TKLPickDate(gbRelation), "DBDateEditDate");
    DBDateEditDate->setToolTip(QStringLiteral("Datum der Zustandsbeurteilung"));
    // Not for the user to edit: LoadControls shows the stored date and RelationStateChange sets it
    // to today when another state is chosen.
    DBDateEditDate->setEnabled(false);
    dbmemRelationComment = Named(new QPlainTextEdit(gbRelation), "dbmemRelationComment");
    RL->addWidget(cbRelationState, 0, 0);
    RL->addWidget(DBDateEditDate, 0, 1);
    RL->addWidget(dbmemRelationComment, 1, 0, 1, 2);
    BindMemo(dbmemRelationComment, "relationcomment");
    // activated comes from choices of the user only, so setCurrentIndex in FormShow does not start
    // an edit or change the date.
    connect(cbRelationState, qOverload<int>(&QComboBox::activated), this, [this] { RelationStateChange(); });
    G->addWidget(gbRelation, 2, 1);

    auto* gbCategories = new QGroupBox(QStringLiteral("Kundenkategorien"), tsAdditional2);
    auto* CL = new QVBoxLayout(gbCategories);
    auto* CB = new QToolBar(gbCategories);
    auto Tool = [&](const char* Name, const QString& Caption, const QString& Hint) {
        auto* B = Named(new QToolButton(CB), Name);
        B->setText(Caption);
        B->setToolTip(Hint);
        CB->addWidget(B);
        return B;
    };
    btnCategoryNew = Tool("btnCategoryNew", QStringLiteral("Neu"), QStringLiteral("Neue Kundenkategorie anlegen"));
    btnCategoryEdit = Tool("btnCategoryEdit", QStringLiteral("Bearbeiten"), QStringLiteral("Kundenkategorie bearbeiten"));
    btnCategoryDelete = Tool("btnCategoryDelete", QStringLiteral("Löschen"), QStringLiteral("Kundenkategorie löschen"));
    lvClientCategories = Named(new QListWidget(gbCategories), "lvClientCategories");
    // The list keeps itself sorted by caption, so a row number says nothing lasting about a
    // category; its key sits in Qt::UserRole.
    lvClientCategories->setSortingEnabled(true);
    CL->addWidget(CB);
    CL->addWidget(lvClientCategories, 1);
    connect(btnCategoryNew, &QToolButton::clicked, this, [this] { CategoryNew(); });
    connect(btnCategoryEdit, &QToolButton::clicked, this, [this] { CategoryEdit(); });
    connect(btnCategoryDelete, &QToolButton::clicked, this, [this] { CategoryDelete(); });
    G->addWidget(gbCategories, 3, 0);

    auto* gbKeywords = new QGroupBox(QStringLiteral("Stichwort / Suchbegriff"), tsAdditional2);
    auto* KL = new QVBoxLayout(gbKeywords);
    dbedKeywords = Named(new QLineEdit(gbKeywords), "dbedKeywords");
    KL->addWidget(dbedKeywords);
    KL->addStretch(1);
    BindLine(dbedKeywords, "keywords");
    G->addWidget(gbKeywords, 3, 1);
    G->setColumnStretch(0, 1);
    G->setColumnStretch(1, 1);
}

// ------------------------------------------------------------ bound controls

void TfrmClientEdit::WriteField(const QString& Field, const QVariant& Value)
{
    // Nothing is written while LoadControls fills the controls, nor before the row is open. This
    // return also skips UpdateControls.
    if (FLoading || !adsClients->Active())
        return;
    // A column missing from the dataset is passed over without a message, so a control bound to it
    // stays without effect.
    TField* F = adsClients->FindField(Field);
    if (!F)
        return;
    try {
        // The first change after opening or saving switches the row to edit state. A row already
        // being edited or inserted is left as it is.
        if (!Editing())
            adsClients->Edit();
        // An emptied edit stores NULL and not an empty string. Check boxes arrive as int, 1 or 0,
        // and everything else as text, which the field converts; a text it cannot convert ends in
        // the handler below. Example: clearing the VAT number calls Clear, ticking "Aktiv" calls
        // SetAsInteger(1).
        if (Value.isNull() || (Value.typeId() == QMetaType::QString && Value.toString().isEmpty()))
            F->Clear();
        else if (Value.typeId() == QMetaType::Int)
            F->SetAsInteger(Value.toInt());
        else
            F->SetAsString(Value.toString());
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QStringLiteral("Kunde"));
    }
    UpdateControls();
}

// Ties an edit to a column in both directions: the entry in FBound serves LoadControls for
// reading, the signal serves WriteField for writing. Every keystroke counts as a change.
void TfrmClientEdit::BindLine(QLineEdit* Edit, const char* Field)
{
    FBound.push_back({Edit, QLatin1String(Field)});
    // A copy of the name for the lambda, because Field may point into a temporary buffer, as it
    // does for the userdefined columns, and is gone after the call.
    const QString Name = QLatin1String(Field);
    connect(Edit, &QLineEdit::textChanged, this, [this, Name](const QString& Text) { WriteField(Name, Text); });
}

// The textChanged signal of a QPlainTextEdit carries no text, so the lambda also captures the memo
// and reads it when the signal comes.
void TfrmClientEdit::BindMemo(QPlainTextEdit* Memo, const char* Field)
{
    FBound.push_back({Memo, QLatin1String(Field)});
    const QString Name = QLatin1String(Field);
    connect(Memo, &QPlainTextEdit::textChanged, this, [this, Memo, Name] { WriteField(Name, Memo->toPlainText()); });
}

// Stores 1 or 0, the form in which AppendNewClient sets active and hasvat.
void TfrmClientEdit::BindCheck(QCheckBox* Box, const char* Field)
{
    FBound.push_back({Box, QLatin1String(Field)});
    const QString Name = QLatin1String(Field);
    connect(Box, &QCheckBox::toggled, this, [this, Name](bool On) { WriteField(Name, On ? 1 : 0); });
}

void TfrmClientEdit::LoadControls()
{
    // Setting texts and ticks raises the same signals as typing. The flag keeps WriteField from
    // turning this filling into an edit of the row.
    FLoading = true;
    for (const TBound& B : FBound) {
        // Fits the input limit to the column before the text is set, from the field's definition
        // in the open dataset.
        LimitEditToField(B.Control, adsClients->FindField(B.Field));
        // NULL becomes an empty text, which also clears whatever a control showed before.
        const QString Text = FieldText(adsClients.get(), B.Field);
        if (auto* E = qobject_cast<QLineEdit*>(B.Control))
            E->setText(Text);
        else if (auto* M = qobject_cast<QPlainTextEdit*>(B.Control))
            M->setPlainText(Text);
        else if (auto* C = qobject_cast<QCheckBox*>(B.Control))
            C->setChecked(Text.toInt() != 0 || Text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0);
    }
    const TField* D = adsClients->FindField(QStringLiteral("date_created"));
    dbedDate->setText(D && !D->IsNull() ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), D->AsDateTime()) : QString());
    const TField* RD = adsClients->FindField(QStringLiteral("relationstatedate"));
    // Zero stands for no date, as in the date filters of the trees.
    DBDateEditDate->SetDate(RD && !RD->IsNull() ? RD->AsDateTime() : 0);
    FLoading = false;
}

// True while the row has changes not yet posted or cancelled. The save button, the page guard and
// FormClose all depend on it; an unset dataset counts as not editing.
bool TfrmClientEdit::Editing() const
{
    return adsClients && (adsClients->State() == dsEdit || adsClients->State() == dsInsert);
}

// ------------------------------------------------------------ trees

void TfrmClientEdit::SetupTrees()
{
    // Option values are bit positions that TreeOptionBit turns into masks. Alt adds alternating
    // row colours to Base for the list-like trees.
    const TdzKLTreeOptions Base = TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu);
    const TdzKLTreeOptions Alt = Base | TreeOptionBit(klOpAlternatingColors);

    // Each tree gets a GUID of its own, a fixed text that must not be changed or shared between
    // trees without need, since it identifies the tree.
    vtvContacts->SetTreeGUID(QStringLiteral("{B315869A-F928-4006-829B-3AF3D1524BB9}"));
    vtvContacts->SetOptions(Base);
    vtvContacts->SetRereadOnMasterChanged(false);
    vtvContacts->SetToolbar(tbContacts);

    vtvProjects->SetTreeGUID(QStringLiteral("{F19089F5-6E15-47E6-AFE8-85A8CF1C399A}"));
    vtvProjects->SetOptions(Base);
    // Limits the columns the tree can offer here; a column left out of the mask is not available
    // on this page.
    vtvProjects->SetColumnsAvailable(ProjectsBit(klpcProjectname) | ProjectsBit(klpcProjectnumber)
                                     | ProjectsBit(klpcState) | ProjectsBit(klpcProgress)
                                     | ProjectsBit(klpcMinutesNeeded) | ProjectsBit(klpcMinutesEstimated));
    vtvProjects->SetToolbar(tbProjects);

    vtvNotes->SetTreeGUID(QStringLiteral("{36ED9C39-69A2-4720-B797-FED1EF3C5257}"));
    vtvNotes->SetOptions(Alt);
    vtvNotes->SetRereadOnMasterChanged(true);
    vtvNotes->SetToolbar(tbNotes);

    vtvTodos->SetTreeGUID(QStringLiteral("{4697A027-E275-41C5-881D-605F892E07F5}"));
    vtvTodos->SetOptions(Alt | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpCheckboxSupport));
    vtvTodos->OptionsExt = 1u << kloeDisableTodoStart;
    vtvTodos->SetColumnsAvailable((1u << kltcDate) | (1u << kltcUser) | (1u << kltcCreator) | (1u << kltcSubject)
                                  | (1u << kltcPriority) | (1u << kltcDoneDate) | (1u << kltcDueDate)
                                  | (1u << kltcProjectname));
    vtvTodos->SetToolbar(tbTodo);

    vtvTimes->SetTreeGUID(QStringLiteral("{F8597637-CD82-4703-8770-CA651BF0A93C}"));
    vtvTimes->SetOptions(Alt | TreeOptionBit(klopUseContextPopupmenu));
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowInvoice) | (1u << kltsShowDateFilterUserdefined);
    vtvTimes->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsNachtrag) | (1u << kltsComment)
                                  | (1u << kltsPriceExtern));
    vtvTimes->SetGroupBy(klgbtsProject);
    vtvTimes->SetToolbar(tbtimes);

    vtvDocuments->SetTreeGUID(QStringLiteral("{21A99E7F-FA9D-42C9-8393-6E4B6D1B329F}"));
    // No SetToolbar for this tree: the page has its own buttons, connected further down and
    // enabled in UpdateControls through CheckEnabled.
    vtvDocuments->SetOptions(Alt);
    vtvDocuments->SetRereadOnMasterChanged(false);

    vtvProjectItems->SetTreeGUID(QStringLiteral("{A70CC680-6098-4E9B-ABF8-D65CE502FF9F}"));
    vtvProjectItems->SetOptions(Alt);
    vtvProjectItems->OptionsExt = 0;
    vtvProjectItems->SetToolbar(tbProjectItems);

    vtvInvoices->SetTreeGUID(QStringLiteral("{734BB7A8-F9EE-4DAF-89D0-E5D5ADBDF244}"));
    vtvInvoices->SetOptions(Alt);
    vtvInvoices->OptionsExt = 0;
    vtvInvoices->SetToolbar(tbInvoices);

    // Common handlers for the eight trees. Initialize comes last, after GUID, options, columns and
    // tool bar are set and with the handlers in place.
    for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvContacts, vtvProjects, vtvNotes, vtvTodos,
                                                                     vtvTimes, vtvDocuments, vtvProjectItems,
                                                                     vtvInvoices}) {
        T->OnAfterRead = [this](QObject*) { UpdateControls(); };
        T->OnSelectionChanged = [this](QObject*) { UpdateControls(); };
        T->Initialize();
    }
    // Replaces the handler set in the loop, so it has to come after it. ProjectSelectionChanged
    // calls UpdateControls itself, so nothing of the common handler is lost.
    vtvProjects->OnSelectionChanged = [this](QObject*) { ProjectSelectionChanged(); };

    // Before every read, also the reads the trees start themselves.
    vtvNotes->OnBeforeRead = [this](QObject*) {
        // One search text serves for both the subject and the body of the notes.
        vtvNotes->FilterSubject = edFilterNotesText->Searchtext();
        vtvNotes->FilterText = edFilterNotesText->Searchtext();
        vtvNotes->FilterDateFrom = edFilterNotesDatumVon->Date();
        vtvNotes->FilterDateTill = edFilterNotesDatumBis->Date();
    };
    vtvTodos->OnBeforeRead = [this](QObject*) {
        vtvTodos->FilterText = edFilterTodoText->Searchtext();
        vtvTodos->FilterDateCreatedFrom = edFilterTodoDatumVon->Date();
        vtvTodos->FilterDateCreatedTill = edFilterTodoDatumBis->Date();
        // The client is set here and not in RefreshActiveTab, which for this page only calls Read.
        vtvTodos->SetMasterClient_Nr(myclient_nr);
    };
    vtvTimes->OnBeforeRead = [this](QObject*) {
        // Both project filters are cleared first, because the branch below sets just one of them.
        // Otherwise the project of the previous read would still restrict this one.
        vtvTimes->SetMasterProject_Nr(QString());
        vtvTimes->SetMasterParent_Project_Nr(QString());
        vtvTimes->FilterText = edFiltertimesText->Searchtext();
        vtvTimes->FilterDateFrom = edFilterTimesDatumVon->Date();
        vtvTimes->FilterDateTill = edFilterTimesDatumBis->Date();
        // The tree's period setting is derived from the two dates, so that its own date filter
        // agrees with the edits.
        vtvTimes->SetFilterDate(TdzKLTreeTimestamps::CalcFilterDate(vtvTimes->FilterDateFrom, vtvTimes->FilterDateTill));
        // If the picked project differs from its parent number, it is a subproject and filters by
        // itself. If both are equal, the number goes to the parent filter instead. For project A
        // with parent A the parent filter is set to A; for B with parent A the project filter is
        // set to B.
        const QString Project = cbFiltertimesProject->project_nr();
        if (Project != cbFiltertimesProject->parent_project_nr())
            vtvTimes->SetMasterProject_Nr(Project);
        else
            vtvTimes->SetMasterParent_Project_Nr(Project);
        vtvTimes->SetMasterClient_Nr(myclient_nr);
        // Without the right to see the times of others, the user's own number is used whatever the
        // picker holds. The disabled picker is just the visible side of this rule.
        vtvTimes->FilterUser_Nr = Right(r::ZeitenAndererSehen) ? cbFilterTimesUser->user_nr() : CurrentUserNr;
    };
    vtvDocuments->OnBeforeRead = [this](QObject*) {
        vtvDocuments->FilterText = edFilterDocsTitel->Searchtext();
        vtvDocuments->FilterDateFrom = edFilterDocsDatumVon->Date();
        vtvDocuments->FilterDateTill = edFilterDocsDatumBis->Date();
        // currentIndex is -1 when nothing is chosen; max turns that into 0, the entry for all. The
        // other state filters do the same.
        vtvDocuments->FilterFiletype = TdzKLTreeDocumentsFilterFileType(std::max(0, cbFilterDocsTyp->currentIndex()));
        vtvDocuments->SetMasterClient_Nr(myclient_nr);
    };
    vtvProjectItems->OnBeforeRead = [this](QObject*) {
        vtvProjectItems->SetMasterClient_Nr(myclient_nr);
        vtvProjectItems->FilterText = edFilterProjectitemsTitel->Searchtext();
        vtvProjectItems->SetMasterProject_Nr(cbFilterProjectitemsProject->project_nr());
        vtvProjectItems->FilterUser_Nr = edFilterProjectitemsUser->user_nr();
        vtvProjectItems->FilterDateFrom = edFilterProjectItemsDatumVon->Date();
        vtvProjectItems->FilterDateTill = edFilterProjectItemsDatumBis->Date();
        vtvProjectItems->FilterStatus =
            TdzKLTreeProjectItemsFilterStatus(std::max(0, cbFilterProjectItemsState->currentIndex()));
    };
    vtvInvoices->OnBeforeRead = [this](QObject*) {
        vtvInvoices->FilterText = edFilterInvoicename->Searchtext();
        vtvInvoices->FilterDateFrom = edFilterInvoiceDatumVon->Date();
        vtvInvoices->FilterDateTill = edFilterInvoiceDatumBis->Date();
        vtvInvoices->FilterInvoiceState = TKLInvoiceState(std::max(0, cbFilterInvoiceState->currentIndex()));
        // The client is not set here but in FormShow and RefreshActiveTab.
        vtvInvoices->SetMasterProject_Nr(cbFilterInvoiceProject->project_nr());
    };

    // The opposite direction: when the filter is changed in the tree itself, the date edits
    // follow. For "all" the dates are set to 0 first, so the edits are emptied and the next
    // OnBeforeRead does not bring the old period back.
    vtvTimes->OnFilterDateChanged = [this](QObject*) {
        if (vtvTimes->FilterDate() == klfdDateAll)
            vtvTimes->FilterDateFrom = vtvTimes->FilterDateTill = 0;
        edFilterTimesDatumVon->SetDate(vtvTimes->FilterDateFrom);
        edFilterTimesDatumBis->SetDate(vtvTimes->FilterDateTill);
    };
    // setCurrentIndex does not raise activated, so adapting the list does not start another read.
    vtvProjectItems->OnFilterStatusChanged = [this](QObject*) {
        cbFilterProjectItemsState->setCurrentIndex(int(vtvProjectItems->FilterStatus));
    };
    vtvInvoices->OnFilterStatusChanged = [this](QObject*) {
        cbFilterInvoiceState->setCurrentIndex(int(vtvInvoices->FilterInvoiceState));
    };

    // Pending base data are saved first by a click on the save button, which runs Save before
    // click returns. The handler reads the tree itself with the new contact selected, so it turns
    // Reread off.
    vtvContacts->OnActionNewClicked = [this](QObject*, QString& Key, bool& Reread) {
        Reread = false;
        if (btnSave->isEnabled())
            btnSave->click();
        QString Nr;
        if (ShowContactEdit(this, Nr, myclient_nr)) {
            vtvContacts->Read(Nr);
            Key = Nr;
        }
    };
    vtvDocuments->OnActionNewClicked = [this](QObject*, QString&, bool& Reread) {
        Reread = false;
        // The request names the client and the dialog as owner. The page is read again only if a
        // document was really added.
        TAddDocumentRequest Request;
        Request.Client_nr = myclient_nr;
        Request.Owner = this;
        if (AddDocumentToProject(Request))
            RefreshActiveTab();
    };
    vtvInvoices->OnActionEditClicked = [this](QObject*, QString& Key, bool& Reread) {
        Reread = false;
        // An empty key means the command came without a row; the selected invoice is taken then.
        // If there is none either, nothing opens.
        QString Nr = Key.isEmpty() ? vtvInvoices->SelectedInvoice_Nr() : Key;
        if (!Nr.isEmpty() && ShowInvoiceEdit(this, Nr, QString(), QString(), false, false))
            RefreshActiveTab();
    };

    // Documents tool bar: the tree's own commands.
    pmDokumentNeu->addAction(QStringLiteral("Datei von Festplatte hinzufügen"), this,
                             [this] { vtvDocuments->ExecutePopupmenuCommand(pmcdNew, QString()); });
    pmDokumentNeu->addAction(QStringLiteral("Einlesen über Scanner"), this,
                             [this] { vtvDocuments->ExecutePopupmenuCommand(pmcdNewFromScanner, QString()); });
    connect(acDokumentDelete, &QAction::triggered, this, [this] { vtvDocuments->ExecuteActionDelete(QString()); });
    connect(acDokumentEdit, &QAction::triggered, this, [this] { vtvDocuments->ExecuteActionEdit(QString()); });
    connect(acDocumentPrint, &QAction::triggered, this, [this] { vtvDocuments->ExecuteActionPrint(QString()); });

    // Filters: each re-reads its page.
    for (TKLSearchEdit* E : {edFilterNotesText, edFilterTodoText, edFiltertimesText, edFilterDocsTitel,
                             edFilterProjectitemsTitel, edFilterInvoicename})
        E->OnButtonClick = [this](QObject*) { RefreshActiveTab(); };
    // editingFinished waits until the user leaves the field or presses Enter, so a half-typed date
    // does not start a read.
    for (TKLPickDate* D : {edFilterNotesDatumVon, edFilterNotesDatumBis, edFilterTodoDatumVon, edFilterTodoDatumBis,
                           edFilterTimesDatumVon, edFilterTimesDatumBis, edFilterDocsDatumVon, edFilterDocsDatumBis,
                           edFilterProjectItemsDatumVon, edFilterProjectItemsDatumBis, edFilterInvoiceDatumVon,
                           edFilterInvoiceDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] { RefreshActiveTab(); });
    // The pickers also report changes made by code. FormShow sets clients and user while NoEvents
    // is true, and without the test each of these calls would read a page.
    for (TKLCustomPicker* P : std::initializer_list<TKLCustomPicker*>{
             cbFiltertimesProject, cbFilterTimesUser, cbFilterProjectitemsProject, edFilterProjectitemsUser,
             cbFilterInvoiceProject})
        P->OnSelectionChanged = [this](QObject*) {
            if (!NoEvents)
                RefreshActiveTab();
        };
    // activated reacts to the user alone, so restoring the stored filters in the constructor
    // causes no read.
    for (QComboBox* C : {cbFilterDocsTyp, cbFilterProjectItemsState, cbFilterInvoiceState})
        connect(C, qOverload<int>(&QComboBox::activated), this, [this] { RefreshActiveTab(); });
}

void TfrmClientEdit::ProjectSelectionChanged()
{
    // During FormShow nothing is drawn; RefreshActiveTab calls this method again after the flag is
    // cleared.
    if (NoEvents)
        return;
    // The chart needs both the user's setting and an installed hook. UpdateControls applies the
    // same condition to the visibility of paChart.
    const bool Chart = Configuration && Configuration->ShowProjectChart && ShowProjectTimeChartHook;
    if (Chart)
        DBChartSubprojectTimesMonth = ShowProjectTimeChartHook(paChart, myclient_nr, vtvProjects->SelectedProject_Nr());
    UpdateControls();
}

// ------------------------------------------------------------ opening and showing

bool TfrmClientEdit::OpenClient(QString& Client_nr)
{
    // Client_nr goes in and out. Empty or the GUID numbered 0 asks for a new client; the caller
    // gets the number created for it back in the same variable.
    if (Client_nr.isEmpty())
        Client_nr = NumberedGUID(0);
    if (!IsGUID(Client_nr))
        return false;
    // For a new client the query finds no row, but it opens the dataset with its columns, which
    // Append in AppendNewClient needs.
    if (!OpenDataSetSQL(adsClients.get(), QStringLiteral("select * from clients where client_nr = ? "), {Client_nr}))
        return false;
    // SameText ignores case, so the spelling of the GUID does not matter.
    IsNew = SameText(Client_nr, NumberedGUID(0));
    if (IsNew) {
        Client_nr = NewGUIDString();
        if (!AppendNewClient(adsClients.get(), Client_nr))
            return false;
        setWindowTitle(QStringLiteral("Neuen Kunden anlegen"));
    } else if (adsClients->IsEmpty()) {
        // An existing number without a row, for instance a client deleted in the meantime, fails
        // here without a message.
        return false;
    }
    // From now on every tree filter uses this number. It has to be set before the form is shown,
    // because FormShow hands it on.
    myclient_nr = Client_nr;
    LoadControls();
    return true;
}

void TfrmClientEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns. FormShow must run once only, or it would throw away entries made since.
    if (Event->spontaneous() || FShown)
        return;
    FShown = true;
    FormShow();
}

void TfrmClientEdit::FormShow()
{
    // Holds back the page handler, the pickers and the chart until the start state is complete;
    // the single read at the end then replaces them.
    NoEvents = true;
    RefreshCategories();
    for (TKLPickProject* P : {cbFiltertimesProject, cbFilterProjectitemsProject, cbFilterInvoiceProject})
        P->Setclient_nr(myclient_nr);
    // The picker shows the user whose times are read anyway, as the filter in OnBeforeRead does
    // not ask the picker without this right.
    if (!Right(r::ZeitenAndererSehen))
        cbFilterTimesUser->Setuser_nr(CurrentUserNr);
    // A new client starts with the contacts. Otherwise the last page is taken, and replaced by the
    // contacts if the index is out of range or the tab is hidden for this user.
    int Page = IsNew ? piContacts : ReadUserParam(ParamSection, QStringLiteral("ActivePageIndex"), 0).toInt();
    if (Page < 0 || Page >= pc->count() || !pc->isTabVisible(Page))
        Page = piContacts;
    pc->setCurrentIndex(Page);
    // currentChanged does not fire if the page was already the current one, so the last page is
    // noted here in any case.
    FLastPage = pc->currentIndex();
    FLoading = true;
    const TField* RS = adsClients->FindField(QStringLiteral("relationstate"));
    // Seven states, 0 to 6. NULL becomes 0, and a stored 9 would be shown as 6.
    cbRelationState->setCurrentIndex(std::clamp(RS && !RS->IsNull() ? RS->AsInteger() : 0, 0, 6));
    const TField* PR = adsClients->FindField(QStringLiteral("PricePerBillingUnit"));
    edPreisProEinheit->setValue(PR && !PR->IsNull() ? PR->AsCurrency().ToDouble() : 0);
    const TField* BU = adsClients->FindField(QStringLiteral("BillingUnit"));
    edAbrechnungseinheit->setValue(BU && !BU->IsNull() ? BU->AsInteger() : 60);
    FLoading = false;
    // Called here as well as from the menu, so that the captions and visible fields are right
    // before the user first opens the additional page.
    LoadUserFields();
    vtvInvoices->SetMasterClient_Nr(myclient_nr);
    if (dbedClientname->text().isEmpty())
        SafeSetFocus(dbedClientname);
    else
        SafeSetFocus(pc);
    // Must come before the read: with the flag still set, ProjectSelectionChanged would return at
    // once and leave the chart undrawn.
    NoEvents = false;
    SetHelpTopic(PageHelpTopic());
    RefreshActiveTab();
}

// ------------------------------------------------------------ pages

bool TfrmClientEdit::eventFilter(QObject* Watched, QEvent* Event)
{
    // The page may only change after pending base data were saved.
    if (pc && Watched == pc->tabBar() && Event->type() == QEvent::MouseButtonPress) {
        auto* M = static_cast<QMouseEvent*>(Event);
        // tabAt gives -1 beside the tabs. Such a press and one on the current tab pass without a
        // question.
        const int Tab = pc->tabBar()->tabAt(M->position().toPoint());
        // Returning true swallows the press, so the tab bar never changes the page. If the user
        // agrees and the row is posted, the press goes on and the change happens as usual.
        if (Tab >= 0 && Tab != pc->currentIndex() && !CanChangePage())
            return true;
    }
    if (lbUserDefMessage && Watched == lbUserDefMessage && Event->type() == QEvent::MouseButtonRelease) {
        auto* M = static_cast<QMouseEvent*>(Event);
        // A left click opens the menu right here. The right button is left to the context menu of
        // the group box around the label.
        if (M->button() == Qt::LeftButton) {
            pmUserdef->popup(M->globalPosition().toPoint());
            return true;
        }
    }
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

bool TfrmClientEdit::CanChangePage()
{
    // Without pending changes the page is free. Otherwise the user must agree to save; a refusal
    // or a failed post gives false, and the row stays in edit state with its entries.
    if (!Editing())
        return true;
    if (!AskYesNoOwner(this,
                       QStringLiteral("Sie haben Änderungen an den Basisdaten des Kunden vorgenommen. Sie müssen diese "
                                      "erst speichern um fortfahren zu können.\r\n\r\n"
                                      "Wollen Sie die Änderungen nun speichern?"),
                       QStringLiteral("Änderungen speichern"), QStringLiteral("{907AAB51-A515-4F43-A764-8E4DC88DCD70}"),
                       1, QStringLiteral("icoSave")))
        return false;
    try {
        // The time stamp is set last before Post, so that it belongs to the moment of saving and
        // not to the first change.
        adsClients->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
        adsClients->Post();
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message());
        return false;
    }
    // Post has ended the edit state, so the save button is disabled again.
    UpdateControls();
    return true;
}

void TfrmClientEdit::RefreshActiveTab()
{
    // A direct call, for instance by F5 or a filter, makes a waiting timer needless; without the
    // stop the page would be read twice.
    TimerShowTab->stop();
    switch (pc->currentIndex()) {
    case piContacts:
        vtvContacts->SetMasterClient_Nr(myclient_nr);
        vtvContacts->Read(QString());
        break;
    case piProjects:
        vtvProjects->SetMasterClient_Nr(myclient_nr);
        vtvProjects->Read(QString());
        // Called explicitly so that the chart is drawn even if reading the tree raises no change
        // of selection.
        ProjectSelectionChanged();
        break;
    case piNotes:
        vtvNotes->SetMasterClient_Nr(myclient_nr);
        vtvNotes->Read(QString());
        SafeSetFocus(edFilterNotesText);
        break;
    case piTodo:
        // Client and filters for tasks and times come from their OnBeforeRead handlers, so Read
        // alone is enough here.
        vtvTodos->Read(QString());
        SafeSetFocus(edFilterTodoText);
        break;
    case piTimes:
        vtvTimes->Read(QString());
        SafeSetFocus(edFiltertimesText);
        break;
    case piDocuments:
        vtvDocuments->SetMasterClient_Nr(myclient_nr);
        vtvDocuments->Read(QString());
        SafeSetFocus(edFilterDocsTitel);
        break;
    case piProjectItems:
        // The OnBeforeRead handler sets these filters again just before the read. Project and
        // state are set there alone, so a new filter belongs in the handler to reach reads that
        // the tree starts itself.
        vtvProjectItems->FilterText = edFilterProjectitemsTitel->Searchtext();
        vtvProjectItems->FilterDateFrom = edFilterProjectItemsDatumVon->Date();
        vtvProjectItems->FilterDateTill = edFilterProjectItemsDatumBis->Date();
        vtvProjectItems->FilterUser_Nr = edFilterProjectitemsUser->user_nr();
        vtvProjectItems->SetMasterClient_Nr(myclient_nr);
        vtvProjectItems->Read(QString());
        SafeSetFocus(edFilterProjectitemsTitel);
        break;
    case piInvoices:
        vtvInvoices->FilterText = edFilterInvoicename->Searchtext();
        vtvInvoices->FilterDateFrom = edFilterInvoiceDatumVon->Date();
        vtvInvoices->FilterDateTill = edFilterInvoiceDatumBis->Date();
        vtvInvoices->SetMasterClient_Nr(myclient_nr);
        vtvInvoices->Read(QString());
        SafeSetFocus(edFilterInvoicename);
        break;
    // The additional page has no tree; its controls were filled in FormShow and LoadControls.
    default:
        break;
    }
    UpdateControls();
}

QString TfrmClientEdit::PageHelpTopic() const
{
    // In the order of the tabs. Index 3 gives "client_edit_todo.htm"; without a current page,
    // index -1, the result is "client_edit.htm".
    static const char* const Suffix[] = {"_contacts", "_projects", "_notes", "_todo", "_times",
                                         "_documents", "_projectitems", "_invoices", "_additional"};
    const int I = pc ? pc->currentIndex() : 0;
    return QStringLiteral("client_edit") + QLatin1String(I >= 0 && I < 9 ? Suffix[I] : "") + QStringLiteral(".htm");
}

void TfrmClientEdit::UpdateControls()
{
    // Events arrive during construction, before all the controls used below exist. btnSave is made
    // after them, so its presence shows that the rest is there.
    if (!btnSave)
        return;
    // An edit counts as filled once it has any text, spaces included; Save is stricter and trims.
    const bool HasName = !dbedClientname->text().isEmpty(), HasNumber = !dbedClientid->text().isEmpty();
    auto Colour = [](QLineEdit* E, bool Filled) {
        QPalette P = E->palette();
        P.setColor(QPalette::Base, TColorToQColor(GetInputColor(Filled ? 1 : 0)));
        E->setPalette(P);
    };
    Colour(dbedClientname, HasName);
    Colour(dbedClientid, HasNumber);
    // The pages stay locked until name and number are given. For a new client the number is
    // preset, so typing a name is what opens them.
    pc->setEnabled(HasName && HasNumber);
    // Depends on unsaved changes as well as on the right. OnActionNewClicked of the contact tree
    // uses this state to decide whether to save first.
    btnSave->setEnabled(Editing() && MayEdit());
    const bool Chart = Configuration && Configuration->ShowProjectChart && ShowProjectTimeChartHook;
    paChart->setVisible(Chart);
    // The tree decides which of its commands are possible now. That is why this method runs after
    // each read and each change of selection.
    btnDokumentNeu->setEnabled(vtvDocuments->CheckEnabled(pmcdNew, QString()));
    acDokumentDelete->setEnabled(vtvDocuments->CheckEnabled(pmcdDelete, QString()));
    acDokumentEdit->setEnabled(vtvDocuments->CheckEnabled(pmcdEdit, QString()));
    acDocumentPrint->setEnabled(vtvDocuments->CheckEnabled(pmcdPrint, QString()));
    const bool Others = Right(r::ZeitenAndererSehen);
    cbFilterTimesUser->setEnabled(Others);
    lbFilterTimesUser->setEnabled(Others);
    imgActive->setVisible(dbchkbxActive->isChecked());
    imgInactive->setVisible(!dbchkbxActive->isChecked());
}

void TfrmClientEdit::keyReleaseEvent(QKeyEvent* Event)
{
    // Reads the current page again. Base data are not reloaded, so unsaved entries stay.
    if (Event->key() == Qt::Key_F5) {
        RefreshActiveTab();
        Event->accept();
        return;
    }
    TfrmKLBaseDialog::keyReleaseEvent(Event);
}

// ------------------------------------------------------------ saving and closing

bool TfrmClientEdit::Save(QObject* Sender)
{
    // Takes the focus from the control being typed in, so that a spin box takes over its text
    // before the values are read below.
    btnOk->setFocus();
    // A user who may only look saves nothing.
    if (ro)
        return Sender != btnSave;
    // Spaces alone do not count as a name. The focus goes to the empty edit, and the dialog stays
    // open because false is returned.
    if (dbedClientname->text().trimmed().isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie erst einen Kundennamen ein."),
                      QStringLiteral("Pflichteingabe"), QString(), QString());
        SafeSetFocus(dbedClientname);
        return false;
    }
    if (dbedClientid->text().trimmed().isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie erst eine Kundennummer ein."),
                      QStringLiteral("Pflichteingabe"), QString(), QString());
        SafeSetFocus(dbedClientid);
        return false;
    }
    try {
        // A save without a bound change still needs edit state, since the unbound values are
        // written below.
        if (!Editing())
            adsClients->Edit();
        // The three unbound values. The state list may have no selection, index -1, which is
        // stored as 0.
        adsClients->FieldByName(QStringLiteral("relationstate"))->SetAsInteger(std::max(0, cbRelationState->currentIndex()));
        adsClients->FieldByName(QStringLiteral("PricePerBillingUnit"))
            ->SetAsCurrency(Currency::FromDouble(edPreisProEinheit->value()));
        adsClients->FieldByName(QStringLiteral("BillingUnit"))->SetAsInteger(edAbrechnungseinheit->value());
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QStringLiteral("Kunde"));
        return false;
    }
    // The ticks exist only in the list widget until now. Each item gives back the key stored by
    // RefreshCategories, its caption and its tick; unticked categories are passed on too.
    QList<TClientCategoryItem> Items;
    for (int i = 0; i < lvClientCategories->count(); ++i) {
        const QListWidgetItem* I = lvClientCategories->item(i);
        Items.append({I->data(Qt::UserRole).toString(), I->text(), I->checkState() == Qt::Checked});
    }
    SaveClientCategories(Items, myclient_nr);

    const QString Name = dbedClientname->text();
    const QString Question = QStringLiteral("\r\rWollen Sie ihn trotzdem speichern?");
    // Looks for another client of the same name, leaving out this client's own row and rows marked
    // in storniert. The question appears only if there is one, and any answer but yes returns to
    // the name with the row still open for editing.
    if (DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from clients where storniert is null and "
                                             "clientname = ? and client_nr <> ? "),
                              {Name, myclient_nr})
        && AskWarningResult(Format(QStringLiteral("Es ist bereits ein Kunde mit dem Namen \"%s\" in der Datenbank "
                                                  "vorhanden."),
                                   Name)
                                + Question,
                            QStringLiteral("Kunde bereits vorhanden"))
               != mrYes) {
        SafeSetFocus(dbedClientname);
        return false;
    }
    // The number is checked also after a duplicate name was accepted.
    const QString Number = dbedClientid->text().trimmed();
    // Compared as a number, not as text: "007" finds a client with the number 7. The rules for own
    // and cancelled rows and for the answer are those of the name.
    if (DataOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from clients where storniert is null and "
                                             "clientid = ? and client_nr <> ? "),
                              {Number.toLongLong(), myclient_nr})
        && AskWarningResult(Format(QStringLiteral("Es ist bereits ein Kunde mit der Kundennummer \"%s\" in der "
                                                  "Datenbank vorhanden."),
                                   Number)
                                + Question,
                            QStringLiteral("Kunde bereits vorhanden"))
               != mrYes) {
        SafeSetFocus(dbedClientid);
        return false;
    }
    try {
        // Written after the questions, so that a refused save leaves the old time stamp in the
        // row.
        adsClients->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
        adsClients->Post();
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QStringLiteral("Kunde"));
        return false;
    }
    // The client now has a saved name, so FormClose must not treat its row as an abandoned one.
    IsNew = false;
    UpdateControls();
    return true;
}

void TfrmClientEdit::FormClose()
{
    // Reads the name from the dataset and not from the edit. After Cancel the dataset holds the
    // stored row again, so a name that was typed but never posted counts as empty.
    const auto NameEmpty = [this] { return FieldText(adsClients.get(), QStringLiteral("clientname")).trimmed().isEmpty(); };
    try {
        // Drops unsaved changes before the check below. After Ok the row is already posted and
        // nothing is left to cancel. An error here is shown but does not stop the cleanup.
        if (Editing())
            adsClients->Cancel();
    } catch (const Exception& E) {
        ShowError(E.Message());
    }
    // A new client whose name was never saved does not survive the dialog.
    if (IsNew && NameEmpty() && IsGUID(myclient_nr))
        DataExecSQL(QStringLiteral("delete from clients where client_nr = ?"), true, nullptr, nullptr, {myclient_nr});
}

// ------------------------------------------------------------ relationship and categories

void TfrmClientEdit::RelationStateChange()
{
    const TField* RS = adsClients->FindField(QStringLiteral("relationstate"));
    // NULL counts as 0, the same rule as in FormShow, so choosing "< unbekannt >" for a client
    // without a state is no change.
    const int Stored = RS && !RS->IsNull() ? RS->AsInteger() : 0;
    // Choosing the stored state again leaves the date alone. With 2 stored, choosing 4 sets the
    // date to today; the 4 itself is not written here but in Save.
    if (cbRelationState->currentIndex() == Stored || !adsClients->Active())
        return;
    try {
        if (!Editing())
            adsClients->Edit();
        // The date goes into the row and into the disabled edit, which is not bound and would
        // otherwise show the old value.
        adsClients->FieldByName(QStringLiteral("relationstatedate"))->SetAsDateTime(Date());
        DBDateEditDate->SetDate(Date());
    } catch (const Exception& E) {
        ShowErrorOwner(this, E.Message(), QStringLiteral("Kunde"));
    }
    UpdateControls();
}

void TfrmClientEdit::RefreshCategories()
{
    // Ticks not yet saved stay as they are.
    QHash<QString, bool> Ticks;
    // Remembers the ticks by key before the list is cleared, because adding, renaming or deleting
    // a category reads the whole list anew.
    for (int i = 0; i < lvClientCategories->count(); ++i)
        Ticks.insert(lvClientCategories->item(i)->data(Qt::UserRole).toString(),
                     lvClientCategories->item(i)->checkState() == Qt::Checked);
    lvClientCategories->clear();
    for (const TClientCategoryItem& C : FillClientCategoryList(myclient_nr)) {
        auto* I = new QListWidgetItem(C.Caption, lvClientCategories);
        I->setData(Qt::UserRole, C.Key);
        I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
        // A tick seen in the list before wins over the one from the database; only unknown keys
        // use C.Checked. At the first call the list is empty, so every tick comes from the
        // database.
        I->setCheckState(Ticks.value(C.Key, C.Checked) ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmClientEdit::CategoryNew()
{
    // Preset text of the input box. It is changed in place by InputQueryEdit, whose length limit
    // is the size of the column categoryname.
    QString Text = QStringLiteral("Neue Kategorie");
    if (!InputQueryEdit(this, QStringLiteral("Neue Kategorie anlegen"), QStringLiteral("Bezeichnung"), Text, 250,
                        ColumnSize(QStringLiteral("clientcategory"), QStringLiteral("categoryname"))))
        return;
    // The category is stored at once, independent of saving the client, and is offered for other
    // clients too. The tick for this client, however, waits for Save. :utcnow is a placeholder in
    // the SQL text and not a value from the list.
    if (DataExecSQL(QStringLiteral("insert into clientcategory (clientcategory_nr, categoryname, lastchange, active) "
                                   "values (?, ?, :utcnow, 1)"),
                    true, nullptr, nullptr, {NewGUIDString(), Text}))
        RefreshCategories();
}

void TfrmClientEdit::CategoryEdit()
{
    // The current item supplies the old name as preset and the key for the update; without one
    // nothing happens.
    const QListWidgetItem* I = lvClientCategories->currentItem();
    if (!I)
        return;
    QString Text = I->text();
    if (!InputQueryEdit(this, QStringLiteral("Kategorie ändern"), QStringLiteral("Bezeichnung"), Text, 250,
                        ColumnSize(QStringLiteral("clientcategory"), QStringLiteral("categoryname"))))
        return;
    // Changes the name for every client with this category, as the row in clientcategory is
    // shared.
    if (DataExecSQL(QStringLiteral("update clientcategory set categoryname = ?, lastchange = :utcnow "
                                   "where clientcategory_nr = ?"),
                    true, nullptr, nullptr, {Text, I->data(Qt::UserRole).toString()}))
        RefreshCategories();
}

void TfrmClientEdit::CategoryDelete()
{
    const QListWidgetItem* I = lvClientCategories->currentItem();
    // Read again only if the deletion went through. The remaining categories keep their unsaved
    // ticks.
    if (I && DeleteClientCategory(I->data(Qt::UserRole).toString(), true))
        RefreshCategories();
}

// ------------------------------------------------------------ user-defined fields

void TfrmClientEdit::LoadUserFields()
{
    TStringList Lines;
    // One text in the system row describes the fields for the whole database: one line per field,
    // a leading underscore marks a hidden one. "Branche", "_Region" shows field 1 as "Branche",
    // hides field 2 with the caption "Region", and leaves fields 3 to 10 as they are.
    Lines.SetText(DataOpenSQLFieldValue(QStringLiteral("select userfields from system"), QStringLiteral("userfields"),
                                        QString())
                      .toString());
    bool AnyVisible = false;
    for (int i = 0; i < 10; ++i) {
        if (i < Lines.Count()) {
            const QString Line = Lines[i];
            const bool Visible = !Line.startsWith(u'_');
            // Removes every underscore and not just the marker, so a caption cannot contain one.
            lbUserdef[i]->setText(QString(Line).remove(u'_'));
            lbUserdef[i]->setVisible(Visible);
            DBEdit[i]->setVisible(Visible);
        }
        // isHidden tells whether the label itself was hidden. isVisible would be false for all of
        // them while another page is in front, and the message would appear wrongly.
        AnyVisible = AnyVisible || !lbUserdef[i]->isHidden();
    }
    lbUserDefMessage->setVisible(!AnyVisible);
    miUserdefShow->clear();
    miUserdefRename->clear();
    for (int i = 0; i < 10; ++i) {
        // Fields without a stored line get the default name, so each of the ten can be chosen and
        // shown for the first time.
        const QString Caption = i < Lines.Count() ? QString(Lines[i]).remove(u'_') : UserfieldDefault(i + 1);
        QAction* S = miUserdefShow->addAction(Caption);
        S->setData(i);
        S->setCheckable(true);
        // Ticked only if a line exists and has no marker, the same rule by which the label is
        // shown above.
        S->setChecked(i < Lines.Count() && !Lines[i].startsWith(u'_'));
        connect(S, &QAction::triggered, this, [this, i](bool Checked) { UserfieldShowClick(i, Checked); });
        QAction* R = miUserdefRename->addAction(Caption);
        R->setData(i);
        connect(R, &QAction::triggered, this, [this, i] { UserfieldRenameClick(i); });
    }
}

void TfrmClientEdit::UserfieldShowClick(int Tag, bool Checked)
{
    if (Tag < 0 || Tag > 9)
        return;
    // The label is switched before SaveUserFields, which reads the state from the labels.
    // LoadUserFields then brings the message and the menus up to date from what was stored.
    lbUserdef[Tag]->setVisible(Checked);
    DBEdit[Tag]->setVisible(Checked);
    SaveUserFields();
    LoadUserFields();
}

void TfrmClientEdit::UserfieldRenameClick(int Tag)
{
    if (Tag < 0 || Tag > 9)
        return;
    QString Text = lbUserdef[Tag]->text();
    // The title counts from 1, so Tag 0 asks for "Feld 1". A blank name is refused and the old one
    // kept.
    if (InputQueryEdit(this, Format(QStringLiteral("Feld %d umbenennen"), Tag + 1), QStringLiteral("Bezeichnung"), Text,
                       250)
        && !Text.trimmed().isEmpty()) {
        lbUserdef[Tag]->setText(Text);
        // Naming a hidden field also shows it, because a new name is a sign that it is wanted.
        lbUserdef[Tag]->setVisible(true);
        DBEdit[Tag]->setVisible(true);
    }
    SaveUserFields();
    LoadUserFields();
}

void TfrmClientEdit::SaveUserFields()
{
    QStringList Lines;
    // Always writes ten lines, so that a line's position stays the number of the field. A hidden
    // third field with its default name becomes "_Benutzerfeld 3".
    for (int i = 0; i < 10; ++i)
        Lines << (lbUserdef[i]->isHidden() ? QStringLiteral("_") : QString()) + lbUserdef[i]->text();
    // Replaces the text for all clients and users, without waiting for the client to be saved.
    DataExecSQL(QStringLiteral("update system set userfields = ?"), true, nullptr, nullptr,
                {Lines.join(QStringLiteral("\r\n"))});
}

// ------------------------------------------------------------ the show routine

bool ShowClientEdit(QWidget* Owner, QString& Client_nr, bool ShowInvoices)
{
    // The right to view is enough to open the dialog; whoever may edit or create gets in without
    // it. Others are told why and nothing is opened.
    if (!Right(r::KundenAnsehen) && !MayEdit()) {
        ShowInfoOwner(Owner,
                      QStringLiteral("Sie haben keine Rechte um die Kundenebene zu sehen.\r\r"
                                     "Kontaktieren Sie Ihren Administrator falls Sie das Recht für Ihre Arbeit "
                                     "benötigen."),
                      QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return false;
    }
    // Runs before the form is built, so a refused client is never read from the database by it.
    if (!CheckSecurityLevel(Client_nr, 0, true) || !MainConnection)
        return false;
    // Lives on the stack: every return below destroys the form, and its destructor saves the
    // layout if it was shown. Without an owner the active window takes that part, so the dialog
    // stays in front of it.
    TfrmClientEdit Form(Owner ? Owner : QApplication::activeWindow());
    if (!Form.OpenClient(Client_nr))
        return false;
    // The timer can fire only inside the modal loop started next, when the form is ready. A new
    // client is left out, since it has no name yet and its pages are locked.
    if (!Form.IsNew && ShowInvoices)
        Form.TimerInvoice->start();
    const int Result = ShowModalForm(Form);
    // Called before the result is returned and while the form still exists, as it cancels open
    // changes and deletes a new client left without a name.
    Form.FormClose();
    // True only for Ok. A client saved with the save button and then closed by "Abbruch" stays
    // saved, yet the caller gets false.
    return Result == mrOk;
}

// Has to run before the first use of ShowClientEditHook. Code that calls the hook can open this
// dialog without including its header.
void InstallClientEdit()
{
    ShowClientEditHook = [](QWidget* Owner, QString& Client_nr, bool ShowInvoices) {
        return ShowClientEdit(Owner, Client_nr, ShowInvoices);
    };
}

} // namespace kl
