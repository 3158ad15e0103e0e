/*
 * Lets the user browse clients: a filterable client list next to a tab control with the lists that
 * belong to the selected client, plus tool bar, pop-up menus and status line. The client list
 * collects the filter controls just before it reads; a change of selection stores the key in
 * client_nr, and RefreshDetails then reads the page in front, whose list takes client_nr as its
 * master key. NoEvents mutes handlers while code sets the controls itself, and DisplayStatus
 * derives the state of commands, tabs and map from rights, modules, hooks and selection.
 * ShowClientManager makes one window on first use, closing hides it, and it is deleted when the
 * program quits. InstallClientManager has to run before the window can be opened through the main
 * window's hook.
 */
#include "records/FormClientManager.h"

#include "records/FormContactEdit.h"
#include "records/dzKLTreeContactDetails.h"
#include "records/dzKLTreeInvoices.h"
#include "records/dzKLTreeNotes.h"
#include "records/uWBGoogleMaps.h"

#include "projects/KLProjectsHooks.h"
#include "projects/dzKLTreeProjectItems.h"
#include "timing/FormMain.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDb.h"
#include "base/dzNetUtils.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "base/dzProgressHook.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLLogoHeader.h"
#include "controls/dzKLRichEdit.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzToolbarLegende.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

// Both import hooks are empty until another unit fills them. DisplayStatus greys the menu entry
// while its hook is empty, and the command tests the hook once more before the call. A result of
// true makes the client list read again.
std::function<bool(QWidget* Owner)> ShowImportCSVHook;
std::function<bool(QWidget* Owner)> ShowImportOutlookHook;

namespace {

namespace cr {
// Keys of the user rights, passed to HasRight through R and Any. They have to match the stored
// rights exactly, so a changed character here makes the check ask for a different right.
const char* const ShowClients = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";
const char* const EditClient = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
const char* const NewClient = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const DeleteClient = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";
const char* const AllProjects = "{A7668ECE-1613-4022-9A9C-0018AC108697}";
const char* const NewProject = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const EditProject = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const PrintProjects = "{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}";
const char* const ShowNotes = "{16B24BD3-6ED8-4CD0-9506-3814899C834E}";
const char* const EditNotes = "{AFA8E00F-D449-4F42-A8B0-4B9592173460}";
const char* const NewNote = "{87007CB1-302F-4505-9241-C16A685F6058}";
const char* const ShowTodos = "{E5573A42-083E-4E4E-9ACA-2C1F97982384}";
const char* const NewTodo = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const EditTodo = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const ReadDocs = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const EditDocs = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
const char* const NewDocs = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
const char* const ShowItems = "{6F4CDD8E-3620-445A-8F89-E5582A75B693}";
const char* const EditItem = "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
const char* const NewItem = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
const char* const ShowInvoices = "{E0D7D63F-7E23-4493-BA22-742B7A39F839}";
const char* const EditInvoice = "{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}";
const char* const NewInvoice = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
const char* const OthersTimes = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
const char* const NewSelection = "{311C2F32-D3C4-4E2F-8BD6-77EA19BD632B}";
const char* const ShowSelection = "{13675A0F-A8D2-49E7-B99C-4323CE1FF94D}";
const char* const DeleteSelection = "{0832ADB9-A6F8-410F-8650-6AD4943DA1F4}";
const char* const Import = "{A02E7A1D-7590-4A87-9337-46B4EB130E87}";
const char* const Export = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";
} // namespace cr

bool R(const char* G) { return HasRight(QString::fromLatin1(G)); }
// True as soon as one of the listed rights is held; the remaining ones are then not asked for. An
// empty list gives false.
bool Any(std::initializer_list<const char*> Gs)
{
    for (const char* G : Gs)
        if (R(G))
            return true;
    return false;
}

// The position in this table is the page number used throughout: tab index in pcClient, index of
// miTabs, case in TabAllowed and slot in the Trees array of RefreshDetails. Adding or moving a
// page means changing these together.
const char* const TabNames[8] = {"Adressen", "Projekte", "Notizen", "Aufgaben", "Zeiten", "Dokumente", "Leistungen", "Rechnungen"};
// Setting names under which the check marks of the tab menu are stored, parallel to TabNames. Page
// 0 has no key because it cannot be switched off, so the loops that use this table start at 1.
const char* const TabKeys[8] = {nullptr, "tsProjectsVisible", "tsNotesVisible", "tsTodosVisible", "tsTimesVisible",
                                "tsDocumentsVisible", "tsProjectItemsVisible", "tsInvoicesVisible"};

// The one window, owned by this pointer as it has no parent. The destructor resets the pointer
// too, so it does not dangle when the window is destroyed by some other route than
// FreeClientManager.
TfrmClientmanager* Instance = nullptr;

// Runs the events that are waiting. Handlers of this window can run inside the call, so client_nr
// or the current page may differ afterwards.
void ProcessMessages() { QCoreApplication::processEvents(); }

// Turns a stored value into a usable lower bound for an index: -1 gives 0, and a value that is not
// a number also gives 0, since toInt then returns 0.
int NonNegative(const QVariant& V) { return qMax(0, V.toInt()); }

// Makes an action owned by the window. One with a shortcut is also added to the window itself,
// because Qt reacts to a shortcut only when the action belongs to a widget; without that, actions
// that sit in no bar or menu could not be reached by key.
QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, const QString& Hint = {},
                    const QKeySequence& Key = {})
{
    auto* A = new QAction(Caption, Owner);
    A->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty())
        A->setToolTip(Hint);
    if (!Key.isEmpty()) {
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WindowShortcut);
        Owner->addAction(A);
    }
    return A;
}

// The handler is copied into the connection, so a temporary lambda may be passed. Menu is the
// context object: the connection ends with the menu. The checked flag of the signal is dropped, so
// checkable entries have to ask their own isChecked.
QAction* MenuItem(QMenu* Menu, const char* Name, const QString& Caption, const std::function<void()>& OnClick)
{
    QAction* A = Menu->addAction(Caption);
    A->setObjectName(QString::fromLatin1(Name));
    QObject::connect(A, &QAction::triggered, Menu, [OnClick] { OnClick(); });
    return A;
}

// Adds a button that has no command of its own: with InstantPopup a click opens the menu at once.
// Hiding or disabling the returned button therefore puts the whole menu out of reach on the tool
// bar.
QToolButton* MenuButton(QToolBar* Bar, const char* Name, const QString& Caption, const QString& Hint, QMenu* Menu)
{
    auto* B = new QToolButton(Bar);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Caption);
    B->setToolTip(Hint);
    B->setMenu(Menu);
    B->setPopupMode(QToolButton::InstantPopup);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->addWidget(B);
    return B;
}

} // namespace

// ------------------------------------------------------------ creation

TfrmClientmanager::TfrmClientmanager(QWidget* Owner) : TfrmKLBase(Owner)
{
    // The object name is part of the settings section (see SettingsSection), so a different name
    // here would make the window forget its stored filters, position and tabs.
    setObjectName(QStringLiteral("frmClientmanager"));
    setWindowTitle(QStringLiteral("Kundenverwaltung"));
    setWindowFlags(Qt::Window);
    resize(980, 640);
    // Stays on while controls are built and filled, so that their change signals do not start
    // reads on lists that do not exist yet or are only half set up.
    NoEvents = true;

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 0);
    dzKLLogoHeader = new TdzKLLogoHeader(this);
    dzKLLogoHeader->setObjectName(QStringLiteral("dzKLLogoHeader"));
    dzKLLogoHeader->setVisible(!SmallScreen);
    Main->addWidget(dzKLLogoHeader);
    // The builders depend on this order: the tool bar makes the actions that BuildMenus reuses,
    // BuildPages makes the lists and tabs, and ConnectTrees needs every list, the filter controls
    // and the splitter.
    BuildToolbar();
    Main->addWidget(ToolBar);
    BuildFilter();
    Main->addWidget(gbFilterClient);
    tsAlphabet = new QTabBar(this);
    tsAlphabet->setObjectName(QStringLiteral("tsAlphabet"));
    tsAlphabet->addTab(QStringLiteral(" Alle "));
    // Tab 0 stands for no restriction, tabs 1 to 26 for the letters: 64 + 1 = 65 is A and 64 + 26
    // = 90 is Z. The tab index itself is handed to the client list as FilterAlphabet.
    for (int I = 1; I <= 26; ++I)
        tsAlphabet->addTab(QStringLiteral(" %1 ").arg(QChar(64 + I)));
    tsAlphabet->setExpanding(false);
    tsAlphabet->setUsesScrollButtons(true);
    Main->addWidget(tsAlphabet);

    paClients = new QWidget(this);
    paClients->setObjectName(QStringLiteral("paClients"));
    auto* PL = new QVBoxLayout(paClients);
    PL->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, paClients);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Neither side can be dragged down to nothing, so the client list and the detail pages both
    // stay reachable.
    Splitter->setChildrenCollapsible(false);
    vtvClients = new TdzKLTreeClientsExt(Splitter);
    vtvClients->setObjectName(QStringLiteral("vtvClients"));
    vtvClients->SetOptions(TreeOptionBit(klOpCheckboxSupport) | TreeOptionBit(klOpAlternatingColors));
    vtvClients->SetTreeGUID(QStringLiteral("{5B0E6A54-62F6-4C4F-9A43-0A4D8B2D7C11}"));
    pcClient = new QTabWidget(Splitter);
    pcClient->setObjectName(QStringLiteral("pcClient"));
    // The detail pages may be as low as the stored height allows (100),
    // below what their contents would ask of the splitter.
    pcClient->setMinimumHeight(100);
    // The client list has to be pane 0 and the detail pages pane 1: SetVertical and the
    // splitterMoved handler address the sizes by these positions.
    Splitter->addWidget(vtvClients);
    Splitter->addWidget(pcClient);
    PL->addWidget(Splitter);
    Main->addWidget(paClients, 1);
    BuildPages();

    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    for (int I = 0; I < 3; ++I) {
        sbPanels[I] = new QLabel(sb);
        sbPanels[I]->setObjectName(QStringLiteral("sbPanel%1").arg(I));
        // The third panel has stretch 1 and takes the remaining width, so the two counters at the
        // left keep the size of their text.
        sb->addWidget(sbPanels[I], I == 2 ? 1 : 0);
    }
    Main->addWidget(sb);

    BuildMenus();
    ConnectTrees();

    // Needs wbGoogleMaps, the host widget that BuildPages has made.
    fWBGoogleMaps = std::make_unique<TWBGoogleMaps>(wbGoogleMaps);
    acHelp->setEnabled(HookHelpSystem() != nullptr);
    // Both combo boxes are opened before LoadSettings, which selects the stored client selection
    // in one of them.
    cbFilterClientCategories->Open();
    cbClientSelection->Open();
    // Decided once for the life of the window. Without it the map tool bar and the map command of
    // the client menu stay hidden, and DisplayStatus keeps the map panel closed.
    FDeveloper = IsDeveloperMachine(false);
    tbGoogleMaps->setVisible(FDeveloper);
    miShowSelectedInMap->setVisible(FDeveloper);
    // Invoicing needs both the active module and the right to create invoices. DisplayStatus
    // checks the same condition again later, so a change of the rule has to be made in both
    // places.
    const bool Invoices = SysConfiguration.ModuleActiveInvoice && R(cr::NewInvoice);
    btnInvoice->setVisible(Invoices);
    acInvoiceNew->setVisible(Invoices);
    miInvoiceFromProjectItems->setVisible(Invoices);
    miInvoiceFromDateRange->setVisible(Invoices);
    acNoteNew->setVisible(Any({cr::EditNotes, cr::NewNote}));
    btnImportExport->setVisible(Any({cr::Import, cr::Export}));
    // A submenu is hidden through its menuAction, the entry in the parent menu; the QMenu itself
    // is just the window that pops up.
    miKundenimport->menuAction()->setVisible(R(cr::Import));
    miKundenexport->menuAction()->setVisible(R(cr::Export));
    LoadSettings();
    NoEvents = false;
    // The first read of the list. A stored client selection takes precedence; otherwise the list
    // is read with the client that SaveSettings noted when the window was last closed.
    const QString Selection = cbClientSelection->GUID_Nr();
    if (!Selection.isEmpty())
        vtvClients->SetClientSelection_Nr(Selection);
    else
        vtvClients->Read(ReadUserParam(SettingsSection(), QStringLiteral("client_nr"), QString()).toString());
}

TfrmClientmanager::~TfrmClientmanager()
{
    // Covers a window that is destroyed without FreeClientManager, so that ClientManagerInstance
    // does not return a dead pointer.
    if (Instance == this)
        Instance = nullptr;
    lvClientCategories->clear();
    // The map object goes while wbGoogleMaps, the widget it was made on, still exists; the child
    // widgets are deleted later, by the base class.
    fWBGoogleMaps.reset();
}

QString TfrmClientmanager::SettingsSection() const
{
    // The object name followed by the text from GetComputer, so a user who works at two machines
    // keeps separate settings. The pane sizes are the exception: they are stored under the fixed
    // section Clientmanager.
    return objectName() + GetComputer();
}

void TfrmClientmanager::BuildToolbar()
{
    // Makes the actions first, then connects them, then puts them into the bar and its menus. The
    // window owns the actions, so BuildMenus can show the same objects in the client menu, and one
    // setEnabled in DisplayStatus acts on both places.
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    acClientNew = MakeAction(this, "acClientNew", QStringLiteral("Neuer Kunde"), QStringLiteral("Neuen Kunden anlegen"),
                             QKeySequence(QStringLiteral("Ctrl+N")));
    acClientDelete = MakeAction(this, "acClientDelete", QStringLiteral("Kunde löschen"));
    acClientEdit = MakeAction(this, "acClientEdit", QStringLiteral("Bearbeiten"), QStringLiteral("Kunden bearbeiten"));
    acNoteNew = MakeAction(this, "acNoteNew", QStringLiteral("Neue Notiz"), QStringLiteral("Neue Notiz für Kunde erfassen"),
                           QKeySequence(QStringLiteral("Ctrl+Z")));
    acClientsRefresh = MakeAction(this, "acClientsRefresh", QStringLiteral("Aktualisieren"),
                                  QStringLiteral("Kundenliste Aktualisieren"));
    acReports = MakeAction(this, "acReports", QStringLiteral("Auswertungen"));
    acChangeView = MakeAction(this, "acChangeView", QStringLiteral("Ansicht"), QStringLiteral("Ansicht umschalten"),
                              QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    acHelp = MakeAction(this, "acHelp", QStringLiteral("Hilfe"), QStringLiteral("Hilfe aufrufen"));
    // The two find actions have no caption and are in no menu or bar; they exist for their
    // shortcuts, which work because MakeAction adds them to the window.
    acFindName = MakeAction(this, "acFindName", QString(), QString(), QKeySequence(QStringLiteral("Ctrl+F")));
    acFindNumber = MakeAction(this, "acFindNumber", QString(), QString(), QKeySequence(QStringLiteral("Ctrl+K")));
    acInvoiceNew = MakeAction(this, "acInvoiceNew", QStringLiteral("Neue Rechnung schreiben"));

    connect(acClientNew, &QAction::triggered, this, [this] {
        QString Nr;
        if (acClientNew->isEnabled() && acClientNew->isVisible())
            vtvClients->ExecuteActionNew(Nr);
        DisplayStatus();
    });
    // client_nr is read when the command is triggered, not when it is connected, so the lambda
    // acts on the client selected at that moment. DisplayStatus afterwards clears client_nr if no
    // client row is selected any more.
    connect(acClientDelete, &QAction::triggered, this, [this] {
        vtvClients->ExecuteActionDelete(client_nr);
        DisplayStatus();
    });
    connect(acClientEdit, &QAction::triggered, this, [this] {
        vtvClients->ExecuteActionEdit(client_nr);
        DisplayStatus();
    });
    connect(acNoteNew, &QAction::triggered, this, [this] { NoteNew(); });
    connect(acClientsRefresh, &QAction::triggered, this, [this] { ClientsRefresh(); });
    connect(acChangeView, &QAction::triggered, this, [this] { SetVertical(!FVertical); });
    connect(acHelp, &QAction::triggered, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("client_manager.htm"));
    });
    connect(acFindName, &QAction::triggered, this, [this] {
        // Has to come before setFocus. When the field was Kategorie, the change of index runs
        // DisplayStatus, which hides the category list and shows the text box again; a hidden box
        // could not take the focus.
        cbFilter->setCurrentIndex(0);
        edFiltertext->setFocus();
        edFiltertext->selectAll();
    });
    connect(acFindNumber, &QAction::triggered, this, [this] {
        edFilterClientId->setFocus();
        edFilterClientId->selectAll();
    });
    connect(acInvoiceNew, &QAction::triggered, this, [this] { NewInvoice(false, false); });

    for (QAction* A : {acClientNew, acClientEdit, acClientDelete})
        ToolBar->addAction(A);
    pmInvoiceAdd = new QMenu(this);
    pmInvoiceAdd->setObjectName(QStringLiteral("pmInvoiceAdd"));
    pmInvoiceAdd->addAction(acInvoiceNew);
    miInvoiceFromProjectItems = MenuItem(pmInvoiceAdd, "miInvoiceFromProjectItems",
                                         QStringLiteral("Neu aus offenen Projektleistungposten"),
                                         [this] { NewInvoice(true, false); });
    miInvoiceFromProjectItems->setToolTip(QStringLiteral("Aus offenen Leistungposten"));
    miInvoiceFromDateRange = MenuItem(pmInvoiceAdd, "miInvoiceFromDateRange", QStringLiteral("Neu aus Abrechnungszeitraum"),
                                      [this] { NewInvoice(false, true); });
    // The invoice list may still hold another client as its master, because it gets the key just
    // before it reads. Setting it here makes the CheckEnabled calls in DisplayStatus answer for
    // the current client before the menu appears.
    connect(pmInvoiceAdd, &QMenu::aboutToShow, this, [this] {
        vtvInvoices->SetMasterClient_Nr(client_nr);
        DisplayStatus();
    });
    ToolBar->addSeparator();
    btnInvoice = MenuButton(ToolBar, "btnInvoice", QStringLiteral("Neue Rechnung"),
                            QStringLiteral("Neue Rechnung für Kunden anlegen"), pmInvoiceAdd);
    ToolBar->addAction(acNoteNew);
    ToolBar->addSeparator();
    ToolBar->addAction(acClientsRefresh);

    pmImportExport = new QMenu(this);
    pmImportExport->setObjectName(QStringLiteral("pmImportExport"));
    miKundenimport = pmImportExport->addMenu(QStringLiteral("&Kundenimport"));
    miKundenimport->setObjectName(QStringLiteral("miKundenimport"));
    miImportCSV = MenuItem(miKundenimport, "miImportCSV", QStringLiteral("&Textdatei (.csv)"), [this] { ImportCSV(); });
    miImportOutlook = MenuItem(miKundenimport, "miImportOutlook", QStringLiteral("&Outlook"), [this] { ImportOutlook(); });
    miImportVCard = MenuItem(miKundenimport, "miImportVCard", QStringLiteral("vCard (.vcf)"), [this] { ImportVCard(); });
    miKundenexport = pmImportExport->addMenu(QStringLiteral("&Kundenexport"));
    miKundenexport->setObjectName(QStringLiteral("miKundenexport"));
    miExportCSV = MenuItem(miKundenexport, "miExportCSV", QStringLiteral("Textdatei (.csv)"), [this] { Export(exCSV); });
    miExportXML = MenuItem(miKundenexport, "miExportXML", QStringLiteral("XML-Datei (.xml)"), [this] { Export(exXML); });
    miExportExcel = MenuItem(miKundenexport, "miExportExcel", QStringLiteral("Excel (.xls)"), [this] { Export(exExcel); });
    ToolBar->addSeparator();
    btnImportExport = MenuButton(ToolBar, "btnImportExport", QStringLiteral("Import/Export"),
                                 QStringLiteral("Kunden importieren bzw. exportieren"), pmImportExport);

    pmReports = new QMenu(this);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    miKundenliste = MenuItem(pmReports, "miKundenliste", QStringLiteral("Kundenliste"), [this] { PrintClientList(); });
    btnReports = MenuButton(ToolBar, "btnReports", QStringLiteral("Berichte"), QStringLiteral("Auswertungen"), pmReports);
    // The reports action opens the menu of the button next to it, placed below the button's lower
    // left corner.
    connect(acReports, &QAction::triggered, this, [this] { pmReports->popup(btnReports->mapToGlobal(btnReports->rect().bottomLeft())); });
    ToolBar->addSeparator();
    ToolBar->addAction(acChangeView);
    ToolBar->addAction(acHelp);

    pmSymbole = new QMenu(this);
    pmSymbole->setObjectName(QStringLiteral("pmSymbole"));
    // Qt has already switched the check mark when triggered arrives, so isChecked gives the new
    // state. The handler reads the member through this at click time, when the assignment is long
    // done.
    miToolbarShowCaptions = MenuItem(pmSymbole, "miToolbarShowCaptions", QStringLiteral("Beschriftungen anzeigen"), [this] {
        ToolBar->setToolButtonStyle(miToolbarShowCaptions->isChecked() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    });
    miToolbarShowCaptions->setCheckable(true);
    miToolbarShowCaptions->setChecked(true);
    miToolbarLegend = MenuItem(pmSymbole, "miToolbarLegend", QStringLiteral("Funktionsübersicht anzeigen"),
                               [this] { ShowToolbarLegend(ToolBar, this); });
    connect(ToolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmSymbole->popup(ToolBar->mapToGlobal(P)); });
}

void TfrmClientmanager::BuildFilter()
{
    // The filter bar is a grid: captions in row 0, controls in row 1, one column for each filter.
    // The controls keep no filter of their own in the client list; its OnBeforeRead handler
    // collects their values.
    gbFilterClient = new QGroupBox(QStringLiteral("Suche"), this);
    gbFilterClient->setObjectName(QStringLiteral("gbFilterClient"));
    gbFilterClient->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* G = new QGridLayout(gbFilterClient);
    // Places a caption and its control in one column and makes the control the buddy, so the
    // letter marked with & in the caption moves the focus to the control.
    const auto Label = [this, G](const QString& Text, QWidget* Buddy, int Col) {
        auto* L = new QLabel(Text, gbFilterClient);
        L->setBuddy(Buddy);
        G->addWidget(L, 0, Col);
        G->addWidget(Buddy, 1, Col);
        return L;
    };
    cbFilter = new QComboBox(gbFilterClient);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("< Suchfeld wählen >"));
    // The order is a contract: the index is cast to TdzKLTreeClientsSearchfield. Index 1 also
    // filters the contact list, 1 to 7 bring the address page to the front, and 9 (Kategorie)
    // swaps the text box for the category list.
    cbFilter->addItems({QStringLiteral("Kundenname"), QStringLiteral("Ansprechpartner"), QStringLiteral("Straße"),
                        QStringLiteral("Stadt"), QStringLiteral("PLZ"), QStringLiteral("Land"), QStringLiteral("Telefon"),
                        QStringLiteral("E-Mail"), QStringLiteral("Stichwort"), QStringLiteral("Kategorie"),
                        QStringLiteral("Benutzerfeld"), QStringLiteral("Notiz"), QStringLiteral("Rechnungsnummer"),
                        QStringLiteral("Dokumentname")});
    Label(QStringLiteral("Such&feld"), cbFilter, 0);

    // The text box and the category list share one place in the grid. DisplayStatus shows one of
    // the two, depending on the chosen search field.
    auto* TextBox = new QWidget(gbFilterClient);
    auto* TL = new QHBoxLayout(TextBox);
    TL->setContentsMargins(0, 0, 0, 0);
    edFiltertext = new TKLSearchEdit(TextBox);
    edFiltertext->setObjectName(QStringLiteral("edFiltertext"));
    edFiltertext->setToolTip(QStringLiteral("Strg+F"));
    cbFilterClientCategories = new TdzKLSQLComboBox(TextBox);
    cbFilterClientCategories->setObjectName(QStringLiteral("cbFilterClientCategories"));
    cbFilterClientCategories->setToolTip(QStringLiteral("Kundenkategorie"));
    // Rows with a date in storniert count as deleted and are left out. DeleteClientSelection marks
    // its rows in the same way, which is why such a row vanishes from the list after the next
    // read.
    cbFilterClientCategories->SetSQLText(QStringLiteral("select *, 20 as icon\r\nfrom clientcategory\r\n"
                                                        "where storniert is null \r\norder by ")
                                   + SQLNameOrder("categoryname"));
    cbFilterClientCategories->DisplayFieldname = QStringLiteral("categoryname");
    cbFilterClientCategories->Keyfieldname = QStringLiteral("clientcategory_nr");
    cbFilterClientCategories->EmptyText = QStringLiteral("< keine >");
    cbFilterClientCategories->hide();
    TL->addWidget(edFiltertext);
    TL->addWidget(cbFilterClientCategories);
    Label(QStringLiteral("Such&text"), edFiltertext, 1);
    G->addWidget(TextBox, 1, 1);

    cbState = new QComboBox(gbFilterClient);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->setToolTip(QStringLiteral("Filter nach Status"));
    // The index is cast to TdzKLTreeClientsFilterState, and entries 3 to 6 have a matching detail
    // page in SearchClick and StateChange. Index 1 (nur Aktive) is what ResetFilter returns to.
    cbState->addItems({QStringLiteral("< Alle >"), QStringLiteral("nur Aktive"), QStringLiteral("nur Inaktive"),
                       QStringLiteral("mit offenen Rechnungen"), QStringLiteral("mit offenen Leistungen"),
                       QStringLiteral("mit offenen Projekten"), QStringLiteral("mit offenen Aufgaben")});
    Label(QStringLiteral("&Status"), cbState, 2);
    cbGroupBy = new QComboBox(gbFilterClient);
    cbGroupBy->setObjectName(QStringLiteral("cbGroupBy"));
    cbGroupBy->setToolTip(QStringLiteral("Kundenliste gruppieren"));
    // The index goes to SetGroupBy unchanged, so the order has to follow the values used there.
    // With a grouping, the client list also contains rows that are not clients, which is why the
    // code tests Nodetype.
    cbGroupBy->addItems({QStringLiteral("< keine >"), QStringLiteral("Alphabet"), QStringLiteral("Kundenkategorie"),
                         QStringLiteral("Kundenzufriedenheit")});
    Label(QStringLiteral("&Gruppierung"), cbGroupBy, 3);
    edFilterClientId = new TKLSearchEdit(gbFilterClient);
    edFilterClientId->setObjectName(QStringLiteral("edFilterClientId"));
    edFilterClientId->setToolTip(QStringLiteral("Suche nach Kundennummer (Strg+K)"));
    Label(QStringLiteral("Kunden&nr. / Ref.Nr."), edFilterClientId, 4);
    cbClientSelection = new TdzKLSQLComboBox(gbFilterClient);
    cbClientSelection->setObjectName(QStringLiteral("cbClientSelection"));
    cbClientSelection->setToolTip(QStringLiteral("Kundenauswahl laden"));
    cbClientSelection->SetSQLText(QStringLiteral("select selectionname,clientselection_nr, 49 as icon \r\n"
                                                 "from clientselection \r\nwhere storniert is null \r\norder by ")
                                  + SQLNameOrder("selectionname"));
    cbClientSelection->DisplayFieldname = QStringLiteral("selectionname");
    cbClientSelection->Keyfieldname = QStringLiteral("clientselection_nr");
    cbClientSelection->EmptyText = QStringLiteral("< keine >");
    // Right click opens pmSelection, set up in BuildMenus, with the command that deletes the
    // chosen selection.
    cbClientSelection->setContextMenuPolicy(Qt::CustomContextMenu);
    lblClientSelection = Label(QStringLiteral("&Auswahl"), cbClientSelection, 5);
    btnResetFilter = new QToolButton(gbFilterClient);
    btnResetFilter->setObjectName(QStringLiteral("btnResetFilter"));
    btnResetFilter->setText(QStringLiteral("X"));
    btnResetFilter->setToolTip(QStringLiteral("Alle Filter entfernen"));
    G->addWidget(btnResetFilter, 1, 6);

    edFiltertext->OnButtonClick = [this](QObject*) { SearchClick(); };
    edFilterClientId->OnButtonClick = [this](QObject*) { SearchClientIdClick(); };
    // A new grouping runs the full text search again, so it also returns to the tab of all letters
    // and empties the client number box.
    connect(cbGroupBy, &QComboBox::currentIndexChanged, this, [this] { SearchClick(); });
    connect(cbState, &QComboBox::currentIndexChanged, this, [this] { StateChange(); });
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (NoEvents)
            return;
        // An editable or cleared box can report -1. Setting index 0 raises this signal again, and
        // that nested call does the work below, so this one returns.
        if (Index < 0) {
            cbFilter->setCurrentIndex(0);
            return;
        }
        // Text typed for one field would make no sense for the next, so it is dropped.
        // DisplayStatus then swaps the text box and the category list if needed.
        edFiltertext->ClearText();
        DisplayStatus();
    });
    cbFilterClientCategories->OnChange = [this](TdzKLSQLComboBox*) {
        if (!NoEvents)
            vtvClients->Read(client_nr);
    };
    cbClientSelection->OnChange = [this](TdzKLSQLComboBox*) { ClientSelectionClick(); };
    connect(btnResetFilter, &QToolButton::clicked, this, [this] { ResetFilter(); });
}

void TfrmClientmanager::BuildPages()
{
    // Index picks the caption and nothing more; the real tab position comes from the order of the
    // calls. The pages therefore have to be made in the order 0 to 7 for TabNames and the other
    // page tables to fit.
    const auto Page = [this](QWidget*& P, const char* Name, int Index) {
        P = new QWidget(pcClient);
        P->setObjectName(QString::fromLatin1(Name));
        pcClient->addTab(P, QString::fromUtf8(TabNames[Index]));
        auto* L = new QVBoxLayout(P);
        L->setContentsMargins(2, 2, 2, 2);
        return L;
    };
    // Sets name, options and GUID, which have to be in place before Initialize runs at the end of
    // BuildPages. Refresh with F5 is switched off in the lists because keyReleaseEvent of the
    // window handles that key.
    const auto Tree = [](TdzKLCustomTree* T, const char* Name, const char* Guid, TdzKLTreeOptions Extra) {
        T->setObjectName(QString::fromLatin1(Name));
        T->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                      | TreeOptionBit(klOpDisableRefreshWithF5) | Extra);
        T->SetTreeGUID(QString::fromLatin1(Guid));
    };
    const TdzKLTreeOptions Alt = TreeOptionBit(klOpAlternatingColors);

    // Addresses: categories and contacts, the map at the right.
    QVBoxLayout* L = Page(tsContacts, "tsContacts", 0);
    tbGoogleMaps = new QToolBar(tsContacts);
    tbGoogleMaps->setObjectName(QStringLiteral("tbGoogleMaps"));
    chkbxGoogleMaps = new QCheckBox(QStringLiteral("Karte anzeigen"), tbGoogleMaps);
    chkbxGoogleMaps->setObjectName(QStringLiteral("chkbxGoogleMaps"));
    chkbxGoogleMaps->setToolTip(QStringLiteral("Google Maps anzeigen"));
    tbGoogleMaps->addWidget(chkbxGoogleMaps);
    // Holds the map check box. The constructor hides this bar unless FDeveloper is set.
    L->addWidget(tbGoogleMaps);
    spGoogleMaps = new QSplitter(Qt::Horizontal, tsContacts);
    spGoogleMaps->setObjectName(QStringLiteral("spGoogleMaps"));
    auto* Left = new QWidget(spGoogleMaps);
    auto* LL = new QVBoxLayout(Left);
    LL->setContentsMargins(0, 0, 0, 0);
    gbClientCategories = new QGroupBox(QStringLiteral("Kundenkategorien"), Left);
    gbClientCategories->setObjectName(QStringLiteral("gbClientCategories"));
    auto* GL = new QVBoxLayout(gbClientCategories);
    lvClientCategories = new QListWidget(gbClientCategories);
    lvClientCategories->setObjectName(QStringLiteral("lvClientCategories"));
    lvClientCategories->setMaximumHeight(90);
    GL->addWidget(lvClientCategories);
    LL->addWidget(gbClientCategories);
    vtvContacts = new TdzKLTreeContactDetails(Left);
    Tree(vtvContacts, "vtvContacts", "{81FADF78-A9C3-46D9-905A-6B5259C37D26}", 0);
    LL->addWidget(vtvContacts, 1);
    paGoogleMaps = new QWidget(spGoogleMaps);
    paGoogleMaps->setObjectName(QStringLiteral("paGoogleMaps"));
    auto* ML = new QVBoxLayout(paGoogleMaps);
    ML->setContentsMargins(0, 0, 0, 0);
    wbGoogleMaps = new QWidget(paGoogleMaps);
    wbGoogleMaps->setObjectName(QStringLiteral("wbGoogleMaps"));
    ML->addWidget(wbGoogleMaps);
    // The same width as the default in LoadSettings, so the panel opens alike with and without a
    // stored value.
    paGoogleMaps->resize(289, paGoogleMaps->height());
    // Closed at first; DisplayStatus opens it when the check box is ticked and enabled and
    // FDeveloper is set.
    paGoogleMaps->hide();
    spGoogleMaps->addWidget(Left);
    spGoogleMaps->addWidget(paGoogleMaps);
    spGoogleMaps->setStretchFactor(0, 1);
    L->addWidget(spGoogleMaps, 1);

    L = Page(tsProjects, "tsProjects", 1);
    auto* spProjectChart = new QSplitter(Qt::Vertical, tsProjects);
    spProjectChart->setObjectName(QStringLiteral("spProjectChart"));
    vtvProjects = new TdzKLTreeProjectsExt(spProjectChart);
    Tree(vtvProjects, "vtvProjects", "{A4F54A91-0FC6-4DA6-97A0-7303EA1C2813}", 0);
    // An empty host for the chart of monthly hours. ShowProjectTimeChartHook receives this widget
    // and draws into it; DisplayStatus keeps it hidden while the hook is missing.
    DBChartSubprojectTimesMonth = new QWidget(spProjectChart);
    DBChartSubprojectTimesMonth->setObjectName(QStringLiteral("DBChartSubprojectTimesMonth"));
    // A layout made with a widget as parent installs itself there and belongs to it, so the
    // pointer need not be kept.
    new QVBoxLayout(DBChartSubprojectTimesMonth);
    DBChartSubprojectTimesMonth->hide();
    spProjectChart->addWidget(vtvProjects);
    spProjectChart->addWidget(DBChartSubprojectTimesMonth);
    L->addWidget(spProjectChart);

    L = Page(tsNotes, "tsNotes", 2);
    vtvNotes = new TdzKLTreeNotes(tsNotes);
    Tree(vtvNotes, "vtvNotes", "{E6058BFD-B34F-4B12-83D5-5C4237D3386C}", Alt);
    vtvNotes->SetRereadOnMasterChanged(true);
    L->addWidget(vtvNotes);

    L = Page(tsTodo, "tsTodo", 3);
    vtvTodos = new TdzKLTreeTodoExt(tsTodo);
    Tree(vtvTodos, "vtvTodos", "{192C98E7-75C7-44A2-9066-A497D58F6A86}",
         Alt | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpCheckboxSupport));
    auto* reTodoPreview = new TdzKLRichEdit(tsTodo);
    reTodoPreview->setObjectName(QStringLiteral("reTodoPreview"));
    reTodoPreview->setReadOnly(true);
    // Connects the read-only text field below the list as its preview. It takes one third of the
    // page, the list two thirds, through the stretch factors 1 and 2.
    vtvTodos->SetPreviewControl(reTodoPreview);
    L->addWidget(vtvTodos, 2);
    L->addWidget(reTodoPreview, 1);

    L = Page(tsTimes, "tsTimes", 4);
    vtvTimes = new TdzKLTreeTimestampsExt(tsTimes);
    Tree(vtvTimes, "vtvTimes", "{E14DCC21-17BD-4719-8254-AAC008F5EF14}", Alt | TreeOptionBit(klopUseContextPopupmenu));
    // The enum values are bit numbers, so they are shifted into a mask here and not combined
    // directly.
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowInvoice);
    vtvTimes->SetGroupBy(klgbtsProject);
    L->addWidget(vtvTimes);

    L = Page(tsDocuments, "tsDocuments", 5);
    vtvDocuments = new TdzKLTreeDocuments(tsDocuments);
    Tree(vtvDocuments, "vtvDocuments", "{C4DE70D2-8534-444D-8154-6A160746298C}", Alt);
    L->addWidget(vtvDocuments);

    L = Page(tsProjectitems, "tsProjectitems", 6);
    vtvProjectitems = new TdzKLTreeProjectItems(tsProjectitems);
    Tree(vtvProjectitems, "vtvProjectitems", "{A02CA9EF-1AEF-46D2-99F9-4D9416B1CB59}", Alt | TreeOptionBit(klopCreateToolbar));
    L->addWidget(vtvProjectitems);

    L = Page(tsInvoices, "tsInvoices", 7);
    vtvInvoices = new TdzKLTreeInvoices(tsInvoices);
    Tree(vtvInvoices, "vtvInvoices", "{7A3AA34E-4AA0-457D-B538-BDB419CF022E}", Alt);
    L->addWidget(vtvInvoices);
    // Each list sets up its columns, stored layout and pop-up menu.
    for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvContacts, vtvProjects, vtvNotes, vtvTodos, vtvTimes,
                                                                       vtvDocuments, vtvProjectitems, vtvInvoices})
        T->Initialize();

    // Pages are read when they come to the front. Code that switches pages and then reads by
    // itself sets NoEvents first, so that the page is not read twice.
    connect(pcClient, &QTabWidget::currentChanged, this, [this] {
        if (!NoEvents)
            RefreshDetails(client_nr);
    });
    // clicked reports user clicks and not setChecked, so ShowSelectionInMap has to call
    // UpdateContactMap itself. After unticking, DisplayStatus has already closed the panel and
    // neither half of the test holds.
    connect(chkbxGoogleMaps, &QCheckBox::clicked, this, [this] {
        DisplayStatus();
        if (paGoogleMaps->isVisible() || chkbxGoogleMaps->isChecked())
            UpdateContactMap();
    });
    // itemChanged also fires when FillCategories builds the items, hence the test of NoEvents:
    // without it, filling the list would write half-built categories back to the client.
    connect(lvClientCategories, &QListWidget::itemChanged, this, [this] {
        if (NoEvents || client_nr.isEmpty())
            return;
        // The complete list goes to SaveClientCategories, with key, caption and check state of
        // each entry, and not just the entry that was clicked.
        QList<TClientCategoryItem> Items;
        for (int I = 0; I < lvClientCategories->count(); ++I) {
            const QListWidgetItem* It = lvClientCategories->item(I);
            Items.append({It->data(Qt::UserRole).toString(), It->text(), It->checkState() == Qt::Checked});
        }
        SaveClientCategories(Items, client_nr);
    });
}

void TfrmClientmanager::BuildMenus()
{
    pmClients = new QMenu(this);
    pmClients->setObjectName(QStringLiteral("pmClients"));
    pmClients->addAction(acClientEdit);
    // An alias for the shared action, not a second entry. Enabling or disabling acClientEdit
    // covers it.
    miEdit = acClientEdit;
    pmClients->setDefaultAction(acClientEdit);
    pmClients->addAction(acClientNew);
    pmClients->addAction(acClientDelete);
    pmClients->addSeparator();
    miSelectionSave = MenuItem(pmClients, "miSelectionSave", QStringLiteral("Kundenauswahl &speichern"),
                               [this] { SaveClientSelection(); });
    miDeleteSelected = MenuItem(pmClients, "miDeleteSelected", QStringLiteral("Alle ausgewählten Kunden löschen"),
                                [this] { DeleteSelectedClients(); });
    miShowSelectedInMap = MenuItem(pmClients, "miShowSelectedInMap", QStringLiteral("Alle angezeigten auf Karte anzeigen"),
                                   [this] { ShowSelectionInMap(); });
    miEmailVerteiler = MenuItem(pmClients, "miEmailVerteiler", QStringLiteral("E-Mail-Verteiler erstellen"), [this] {
        vtvClients->ExecutePopupmenuCommand(pmcclEmailVerteiler, client_nr);
    });
    pmClients->addSeparator();
    miSelectAll = MenuItem(pmClients, "miSelectAll", QStringLiteral("Alle auswählen"), [this] { SelectAll(true); });
    miSelectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    miSelectNone = MenuItem(pmClients, "miSelectNone", QStringLiteral("Alle a&bwählen"), [this] { SelectAll(false); });
    pmClients->addSeparator();
    // The two contact menus start empty. PrepareClientsMenu fills them for the current client each
    // time the pop-up menu is requested.
    miCall = pmClients->addMenu(QStringLiteral("Anrufen"));
    miCall->setObjectName(QStringLiteral("miCall"));
    miEmail = pmClients->addMenu(QStringLiteral("E-Mail schreiben"));
    miEmail->setObjectName(QStringLiteral("miEmail"));
    QMenu* View = pmClients->addMenu(QStringLiteral("Ansicht"));
    miAnsichtVertikal = MenuItem(View, "miAnsichtVertikal", QStringLiteral("Vertikal"), [this] { SetVertical(true); });
    miAnsichtHorizontal = MenuItem(View, "miAnsichtHorizontal", QStringLiteral("Horizontal"), [this] { SetVertical(false); });
    // An action group is exclusive by default, so ticking one layout unticks the other.
    // SetVertical relies on this and sets just one of them.
    auto* ViewGroup = new QActionGroup(this);
    for (QAction* A : {miAnsichtVertikal, miAnsichtHorizontal}) {
        A->setCheckable(true);
        ViewGroup->addAction(A);
    }
    miAnsichtVertikal->setChecked(true);
    vtvClients->setContextMenuPolicy(Qt::CustomContextMenu);
    // PrepareClientsMenu returns false when no client is selected, for example on a group row, and
    // then no menu opens.
    connect(vtvClients, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        if (PrepareClientsMenu())
            pmClients->popup(vtvClients->viewport()->mapToGlobal(P));
    });

    pmClientTabs = new QMenu(this);
    pmClientTabs->setObjectName(QStringLiteral("pmClientTabs"));
    for (int I = 0; I < 8; ++I) {
        static const char* const Names[8] = {"miTabContacts", "miTabProjects", "miTabNotes", "miTabTodo",
                                             "miTabTimes", "miTabDocuments", "miTabProjectitems", "miTabInvoices"};
        // The handler needs nothing but DisplayStatus: the check mark has already changed, and
        // ApplyTabVisibility reads it from miTabs.
        miTabs[I] = MenuItem(pmClientTabs, Names[I], QString::fromUtf8(TabNames[I]), [this] { DisplayStatus(); });
        miTabs[I]->setCheckable(true);
        miTabs[I]->setChecked(true);
    }
    // The address page cannot be switched off, so there is one page to fall back on when the
    // current one disappears.
    miTabs[0]->setEnabled(false);
    pcClient->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcClient->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmClientTabs->popup(pcClient->tabBar()->mapToGlobal(P)); });

    pmSelection = new QMenu(this);
    pmSelection->setObjectName(QStringLiteral("pmSelection"));
    miSelectionDelete = MenuItem(pmSelection, "miSelectionDelete", QStringLiteral("Kundenauswahl &löschen"),
                                 [this] { DeleteClientSelection(); });
    // Without the right to delete a selection no menu appears. DeleteClientSelection checks the
    // right again before it writes.
    connect(cbClientSelection, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        if (!R(cr::DeleteSelection))
            return;
        miSelectionDelete->setEnabled(!cbClientSelection->GUID_Nr().isEmpty());
        pmSelection->popup(cbClientSelection->mapToGlobal(P));
    });

    pmFilter = new QMenu(this);
    pmFilter->setObjectName(QStringLiteral("pmFilter"));
    miResetFilter = MenuItem(pmFilter, "miResetFilter", QStringLiteral("Alle Filter rücksetzen"), [this] { ResetFilter(); });
    connect(gbFilterClient, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmFilter->popup(gbFilterClient->mapToGlobal(P)); });
}

void TfrmClientmanager::ConnectTrees()
{
    // The one place where filter controls reach the client list, so whoever changes a control only
    // has to start a read. The text filters of the detail lists are emptied at the same time, so
    // that no restriction from an earlier search stays in them.
    vtvClients->OnBeforeRead = [this](QObject*) {
        vtvNotes->FilterText.clear();
        vtvNotes->FilterSubject.clear();
        vtvDocuments->FilterText.clear();
        vtvInvoices->FilterInvoicenumber.clear();
        vtvProjects->FilterText.clear();
        vtvClients->SetGroupBy(cbGroupBy->currentIndex());
        // isVisibleTo asks whether the list would show if the window were open. isVisible would be
        // false during the first read, which happens in the constructor before the window is on
        // screen, and a category search would be ignored.
        const bool Category = cbFilterClientCategories->isVisibleTo(this) && !cbFilterClientCategories->GUID_Nr().isEmpty();
        vtvClients->FilterText = Category ? cbFilterClientCategories->currentText() : edFiltertext->Searchtext();
        // A box without a choice reports -1; qMax turns this into 0, the first field, before the
        // cast to the enum.
        vtvClients->FilterSearchField = TdzKLTreeClientsSearchfield(qMax(0, cbFilter->currentIndex()));
        vtvClients->FilterAlphabet = tsAlphabet->currentIndex();
        vtvClients->FilterClientId = edFilterClientId->Searchtext();
        vtvClients->FilterState = TdzKLTreeClientsFilterState(qMax(0, cbState->currentIndex()));
        // In a search for a contact person the contact list is restricted to the same text, so it
        // shows the people who led to the client. With another search field the filter is empty.
        vtvContacts->FilterText = cbFilter->currentIndex() == 1 ? edFiltertext->Searchtext() : QString();
    };
    // Makes a progress handler for one list. The caption is captured by value because the handler
    // lives on in the list after this function has returned.
    const auto Progress = [this](const QString& Caption) {
        return [this, Caption](QObject*, int Position, int MaxCount, bool&, TdzKLReadProgress State) {
            QString Text;
            ShowReadProgress(Caption, Position, MaxCount, Text, 100, 1, sb, State);
        };
    };
    vtvClients->OnReadProgress = Progress(QStringLiteral("Kunden"));
    // With no clients found there is no selection to bring the detail lists up to date, so they
    // are emptied here. The time list is not among them; RefreshDetails clears it when no client
    // is selected.
    vtvClients->OnAfterRead = [this](QObject*) {
        DisplayStatus();
        if (vtvClients->Count() == 0) {
            for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvContacts, vtvProjects, vtvNotes, vtvDocuments,
                                                                               vtvProjectitems, vtvInvoices, vtvTodos})
                T->ClearNodes();
        }
    };
    // The source of client_nr. A group row or an empty selection gives an empty key, and
    // RefreshDetails then empties the detail lists.
    vtvClients->OnSelectionChanged = [this](QObject*) {
        const TClientRec* R = vtvClients->SelectedData();
        client_nr = R && R->Nodetype == ntClient ? R->client_nr : QString();
        RefreshDetails(client_nr);
    };
    vtvProjects->OnReadProgress = Progress(QStringLiteral("Projekte"));
    vtvNotes->OnReadProgress = Progress(QStringLiteral("Notizen"));
    vtvTodos->OnReadProgress = Progress(QStringLiteral("Aufgaben"));
    vtvTimes->OnReadProgress = Progress(QStringLiteral("Zeitstempel"));
    vtvDocuments->OnReadProgress = Progress(QStringLiteral("Dokumente"));
    vtvProjectitems->OnReadProgress = Progress(QStringLiteral("Projektleistungen"));

    // The detail lists fetch the client at the moment they read. RefreshDetails can therefore call
    // Read without a key, and a list behind another tab cannot show an outdated client once it is
    // opened.
    vtvContacts->OnBeforeRead = [this](QObject*) { vtvContacts->SetMasterClient_Nr(client_nr); };
    vtvProjects->OnBeforeRead = [this](QObject*) { vtvProjects->SetMasterClient_Nr(client_nr); };
    vtvNotes->OnBeforeRead = [this](QObject*) { vtvNotes->SetMasterClient_Nr(client_nr); };
    vtvTodos->OnBeforeRead = [this](QObject*) { vtvTodos->SetMasterClient_Nr(client_nr); };
    vtvDocuments->OnBeforeRead = [this](QObject*) { vtvDocuments->SetMasterClient_Nr(client_nr); };
    vtvProjectitems->OnBeforeRead = [this](QObject*) { vtvProjectitems->SetMasterClient_Nr(client_nr); };
    vtvInvoices->OnBeforeRead = [this](QObject*) { vtvInvoices->SetMasterClient_Nr(client_nr); };
    // The page shows the times of the whole client, so project restrictions are reset. Without the
    // right to see the times of others, the list is limited to those of the current user.
    vtvTimes->OnBeforeRead = [this](QObject*) {
        vtvTimes->SetMasterClient_Nr(client_nr);
        vtvTimes->SetMasterProject_Nr(QString());
        vtvTimes->SetMasterParent_Project_Nr(QString());
        vtvTimes->FilterUser_Nr = R(cr::OthersTimes) ? QString() : CurrentUserNr;
    };
    // UpdateContactMap starts with DisplayStatus, so one handler serves both purposes: it
    // refreshes the commands after a change of selection and keeps the map in step with the
    // selected contact.
    const auto Map = [this](QObject*) { UpdateContactMap(); };
    for (TdzKLCustomTree* T : std::initializer_list<TdzKLCustomTree*>{vtvContacts, vtvNotes, vtvTimes, vtvDocuments,
                                                                       vtvProjectitems, vtvInvoices})
        T->OnSelectionChanged = Map;
    vtvTodos->OnDisplaystatus = [this](QObject*) { DisplayStatus(); };
    // Redraws the chart for the selected project. With no project selected the hook gets an empty
    // project key along with the client.
    vtvProjects->OnSelectionChanged = [this](QObject*) {
        if (DBChartSubprojectTimesMonth->isVisible() && ShowProjectTimeChartHook) {
            const TProjectRec* P = vtvProjects->SelectedData();
            ShowProjectTimeChartHook(DBChartSubprojectTimesMonth, client_nr, P ? P->project_nr : QString());
        }
        DisplayStatus();
    };
    // After an invoice was made from project items, its key arrives here. The invoice page comes
    // to the front, pending events are finished, and the list is then read with that key. Other
    // commands and an empty key are ignored.
    vtvProjectitems->OnAfterExecuteCommand = [this](QObject*, int Command, const QString& Key) {
        if (Command != pmcpiInvoice || Key.isEmpty())
            return;
        pcClient->setCurrentWidget(tsInvoices);
        ProcessMessages();
        vtvInvoices->Read(Key);
    };
    // Qt sends this when the user drags the handle, not after setSizes, so SetVertical does not
    // overwrite the stored value. Side by side the client list's width is stored, stacked the
    // height of the detail pages: {400, 200} stacked stores 200 as DetailsHeight.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> Sizes = Splitter->sizes();
        if (Sizes.size() == 2)
            WriteUserParam(QStringLiteral("Clientmanager"), FVertical ? QStringLiteral("Detailswidth") : QStringLiteral("DetailsHeight"),
                           FVertical ? Sizes[0] : Sizes[1]);
    });
    connect(tsAlphabet, &QTabBar::currentChanged, this, [this] {
        if (!NoEvents)
            ClientsRefresh();
    });
}

// ------------------------------------------------------------ settings

void TfrmClientmanager::LoadSettings()
{
    // Runs in the constructor with NoEvents on, so that setting the boxes does not read the client
    // list several times over.
    const QString S = SettingsSection();
    miToolbarShowCaptions->setChecked(ReadUserParam(S, QStringLiteral("miToolbarShowCaptions"), true).toBool());
    ToolBar->setToolButtonStyle(miToolbarShowCaptions->isChecked() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // Both ends are limited, so a value from a longer list does no harm: with the seven states
    // here a stored 9 becomes qMin(9, 6) = 6, and a stored -1 becomes 0. The indexes below are
    // treated alike.
    cbState->setCurrentIndex(qMin(NonNegative(ReadUserParam(S, QStringLiteral("cbState"), 0)), cbState->count() - 1));
    cbGroupBy->setCurrentIndex(qMin(NonNegative(ReadUserParam(S, QStringLiteral("cbGroupBy"), 0)), cbGroupBy->count() - 1));
    cbFilter->setCurrentIndex(qMin(NonNegative(ReadUserParam(S, QStringLiteral("cbFilter"), 0)), cbFilter->count() - 1));
    tsAlphabet->setCurrentIndex(qMin(NonNegative(ReadUserParam(S, QStringLiteral("tsAlphabet"), 0)), tsAlphabet->count() - 1));
    pcClient->setCurrentIndex(qMin(NonNegative(ReadUserParam(S, QStringLiteral("pcClient"), 0)), pcClient->count() - 1));
    const QString Selection = ReadUserParam(S, QStringLiteral("cbClientSelection"), QString()).toString();
    // Text that is not a GUID is replaced by an empty key, which selects nothing; the constructor
    // then takes the branch that reads with the last client.
    cbClientSelection->SetGUID_Nr(IsGUID(Selection) ? Selection : QString());
    const int MapWidth = ReadUserParam(S, QStringLiteral("paGoogleMapsWidth"), 289).toInt();
    // The window is not laid out yet, so the splitter can be narrower than the stored map width.
    // With a width of 100 and a map of 289 the difference is -189, and qMax makes the left side
    // 100.
    spGoogleMaps->setSizes({qMax(100, spGoogleMaps->width() - MapWidth), MapWidth});
    for (int I = 1; I < 8; ++I)
        miTabs[I]->setChecked(ReadUserParam(S, QString::fromLatin1(TabKeys[I]), true).toBool());
    // Comes last because SetVertical ends in RefreshDetails and DisplayStatus, which show and hide
    // the tabs according to the check marks just loaded.
    SetVertical(ReadUserParam(S, QStringLiteral("miAnsichtVertikal"), true).toBool());
}

void TfrmClientmanager::SaveSettings()
{
    // Counterpart of LoadSettings, called by closeEvent. Names and section have to match there, in
    // the constructor (client_nr) and in showEvent (Left and top).
    const QString S = SettingsSection();
    SaveFormPosition(this, QString(), false);
    WriteUserParam(S, QStringLiteral("Left"), x());
    WriteUserParam(S, QStringLiteral("top"), y());
    WriteUserParam(S, QStringLiteral("miToolbarShowCaptions"), miToolbarShowCaptions->isChecked());
    WriteUserParam(S, QStringLiteral("cbState"), cbState->currentIndex());
    WriteUserParam(S, QStringLiteral("cbGroupBy"), cbGroupBy->currentIndex());
    WriteUserParam(S, QStringLiteral("cbFilter"), cbFilter->currentIndex());
    WriteUserParam(S, QStringLiteral("tsAlphabet"), tsAlphabet->currentIndex());
    WriteUserParam(S, QStringLiteral("pcClient"), pcClient->currentIndex());
    WriteUserParam(S, QStringLiteral("miAnsichtVertikal"), FVertical);
    WriteUserParam(S, QStringLiteral("cbClientSelection"), cbClientSelection->GUID_Nr());
    // A panel that has no width at the moment leaves the stored value alone, so the map opens at
    // its last real size.
    if (paGoogleMaps->width() > 0)
        WriteUserParam(S, QStringLiteral("paGoogleMapsWidth"), paGoogleMaps->width());
    for (int I = 1; I < 8; ++I)
        WriteUserParam(S, QString::fromLatin1(TabKeys[I]), miTabs[I]->isChecked());
    // Read back by the constructor, which hands it to the first read if no client selection was
    // stored.
    WriteUserParam(S, QStringLiteral("client_nr"), client_nr);
}

// ------------------------------------------------------------ window events

void TfrmClientmanager::showEvent(QShowEvent* Event)
{
    TfrmKLBase::showEvent(Event);
    // Closing hides the window and keeps the object, so it can be shown many times. The position
    // is set the first time; later the window stays where the user left it.
    if (!FPlaced) {
        // The stored place, else the middle of the work area.
        FPlaced = true;
        const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
        // Without a screen the work area equals the window's own size, which makes the default
        // position 0, 0 below.
        const QRect Work = Screen ? Screen->availableGeometry() : QRect(0, 0, width(), height());
        const QString S = SettingsSection();
        // The default centres the window: 980 pixels wide in a work area of 1920, it starts (1920
        // - 980) / 2 = 470 pixels from the left edge of that area.
        move(ReadUserParam(S, QStringLiteral("Left"), Work.left() + (Work.width() - width()) / 2).toInt(),
             ReadUserParam(S, QStringLiteral("top"), Work.top() + (Work.height() - height()) / 2).toInt());
    }
    DisplayStatus();
}

void TfrmClientmanager::closeEvent(QCloseEvent* Event)
{
    // Saving happens here because the object lives on after closing, and the destructor does not
    // save.
    SaveSettings();
    Event->accept();  // a QDialog is only hidden
}

void TfrmClientmanager::changeEvent(QEvent* Event)
{
    TfrmKLBase::changeEvent(Event);
    // Other windows may have changed data or rights in the meantime, so the commands are worked
    // out again when this window becomes active. While NoEvents is set the controls are in
    // transition and are left alone.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !NoEvents)
        DisplayStatus();
}

void TfrmClientmanager::keyReleaseEvent(QKeyEvent* Event)
{
    // F5 counts without modifier keys. F1 goes through the help action, which the constructor
    // disabled if there is no help system.
    if (Event->key() == Qt::Key_F5 && Event->modifiers() == Qt::NoModifier)
        ClientsRefresh();
    else if (Event->key() == Qt::Key_F1 && acHelp->isEnabled())
        acHelp->trigger();
    TfrmKLBase::keyReleaseEvent(Event);
}

// ------------------------------------------------------------ filters and reading

void TfrmClientmanager::ClientsRefresh()
{
    // The two lists of the filter bar are read first, because the client list takes the chosen
    // category from its box while it reads. The current client's key is passed along to the read.
    cbFilterClientCategories->Reread();
    cbClientSelection->Reread();
    vtvClients->Read(client_nr);
}

void TfrmClientmanager::ReadFromAllLetters(TKLSearchEdit* Cleared)
{
    // Returns to the tab of all letters and empties the other search box, so that an old
    // restriction does not hide the hits. NoEvents keeps the tab change from starting a read of
    // its own; one read follows at the end.
    NoEvents = true;
    tsAlphabet->setCurrentIndex(0);
    Cleared->ClearText();
    NoEvents = false;
    ClientsRefresh();
}

void TfrmClientmanager::SearchClick()
{
    if (NoEvents)
        return;
    // Searching by text and searching by client number exclude each other, so the number box is
    // emptied here, and the text box in SearchClientIdClick.
    ReadFromAllLetters(edFilterClientId);
    const int Field = cbFilter->currentIndex();
    // Fields 1 to 7, from contact person to e-mail, are found in the contacts, so the address page
    // comes to the front to show the hit.
    if (Field >= 1 && Field <= 7)
        pcClient->setCurrentWidget(tsContacts);
    // Indexed by the entry of cbState: 4, open project items, gives tsProjectitems. The first
    // three entries have no page and are not reached because of the test State >= 3.
    const QWidget* Pages[7] = {nullptr, nullptr, nullptr, tsInvoices, tsProjectitems, tsProjects, tsTodo};
    const int State = cbState->currentIndex();
    // Runs after the choice by search field and so wins over it. A page hidden by the user or by
    // missing rights is left closed.
    if (State >= 3 && State <= 6 && pcClient->isTabVisible(pcClient->indexOf(const_cast<QWidget*>(Pages[State]))))
        pcClient->setCurrentWidget(const_cast<QWidget*>(Pages[State]));
    edFiltertext->selectAll();
}

void TfrmClientmanager::SearchClientIdClick()
{
    if (NoEvents)
        return;
    ReadFromAllLetters(edFiltertext);
    edFilterClientId->selectAll();
}

void TfrmClientmanager::StateChange()
{
    if (NoEvents)
        return;
    ReadFromAllLetters(edFilterClientId);
    // Brings a page to the front without the read that a tab change would cause, as one
    // RefreshDetails follows at the end. False for a hidden page, so that no filter command is
    // sent to a list the user cannot see.
    const auto Show = [this](QWidget* Page) {
        const int I = pcClient->indexOf(Page);
        if (!pcClient->isTabVisible(I))
            return false;
        NoEvents = true;
        pcClient->setCurrentIndex(I);
        NoEvents = false;
        return true;
    };
    // The chosen state is carried over to the detail list: clients with open invoices open the
    // invoice page with its filter for unpaid ones. The project page is just shown, without a
    // filter command.
    switch (cbState->currentIndex()) {
    case 3:
        if (Show(tsInvoices))
            vtvInvoices->ExecutePopupmenuCommand(pmciFilterStatusUnpayed, QString());
        break;
    case 4:
        if (Show(tsProjectitems))
            vtvProjectitems->ExecutePopupmenuCommand(pmcpiFilterStatusOpen, QString());
        break;
    case 5: Show(tsProjects); break;
    case 6:
        if (Show(tsTodo))
            vtvTodos->ExecutePopupmenuCommand(pmctFilterNotDone, QString(), QString());
        break;
    default: break;
    }
    RefreshDetails(client_nr);
}

void TfrmClientmanager::ClientSelectionClick()
{
    if (NoEvents)
        return;
    // The text boxes are emptied so that the loaded selection is not narrowed further by an
    // earlier search. The state, letter and grouping boxes keep their values.
    NoEvents = true;
    edFiltertext->ClearText();
    edFilterClientId->ClearText();
    NoEvents = false;
    vtvClients->SetClientSelection_Nr(cbClientSelection->GUID_Nr());
    DisplayStatus();
}

void TfrmClientmanager::ResetFilter()
{
    // NoEvents stays on for all the steps, so the handlers of these boxes do not each start a
    // read; ClientsRefresh does it once at the end.
    NoEvents = true;
    edFiltertext->ClearText();
    edFilterClientId->ClearText();
    // Resetting leads to the active clients and not to the entry for all of them. Search field and
    // grouping are not touched.
    cbState->setCurrentIndex(1);
    tsAlphabet->setCurrentIndex(0);
    cbClientSelection->SetGUID_Nr(QString());
    cbFilterClientCategories->SetGUID_Nr(QString());
    // Takes the check marks off, including those of clients that the current filter does not list.
    vtvClients->SetFilterGUIDS(TStringList());
    vtvClients->SetClientSelection_Nr(QString());
    NoEvents = false;
    ClientsRefresh();
}

void TfrmClientmanager::RefreshDetails(const QString& Key)
{
    // Lets pending events finish first, so that quick changes of selection are handled before a
    // list is read. client_nr is looked at afterwards for that reason.
    ProcessMessages();
    TdzKLCustomTree* const Trees[8] = {vtvContacts, vtvProjects, vtvNotes, vtvTodos,
                                       vtvTimes, vtvDocuments, vtvProjectitems, vtvInvoices};
    // Callers pass client_nr, or an empty key to force the lists to be emptied even though a
    // client is selected, as SetVertical does.
    if (Key.isEmpty() || Key != client_nr) {
        for (TdzKLCustomTree* T : Trees)
            if (T != vtvTimes)
                T->ClearNodes();
    }
    const int Page = pcClient->currentIndex();
    // Just the page in front is read, the others follow when they are opened. Read gets no key
    // because the list's OnBeforeRead handler supplies the client.
    if (!client_nr.isEmpty() && Page >= 0 && Page < 8) {
        if (Page == 0)
            FillCategories();
        Trees[Page]->Read(QString());
    } else if (client_nr.isEmpty()) {
        // The time list was left out of the clearing above and is emptied here, when there is no
        // client to read it for. FillCategories then empties and hides the category box as well.
        vtvTimes->ClearNodes();
        FillCategories();
    }
    DisplayStatus();
}

void TfrmClientmanager::FillCategories()
{
    // Each item raises itemChanged when its key, flags and check mark are set. Without NoEvents
    // the handler would save the unfinished list to the client.
    NoEvents = true;
    lvClientCategories->clear();
    if (!client_nr.isEmpty()) {
        for (const TClientCategoryItem& C : FillClientCategoryList(client_nr)) {
            // An item made with the list as parent is added to it at once and belongs to it.
            auto* It = new QListWidgetItem(C.Caption, lvClientCategories);
            It->setData(Qt::UserRole, C.Key);
            It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
            It->setCheckState(C.Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The box gives its space to the contacts when there is nothing to show in it.
    gbClientCategories->setVisible(lvClientCategories->count() > 0);
    NoEvents = false;
}

// ------------------------------------------------------------ layouts

void TfrmClientmanager::SetVertical(bool Vertical)
{
    FVertical = Vertical;
    (Vertical ? miAnsichtVertikal : miAnsichtHorizontal)->setChecked(true);
    // The names are crossed on purpose: the vertical view has an upright dividing line and panes
    // side by side, which Qt calls a horizontal splitter.
    Splitter->setOrientation(Vertical ? Qt::Horizontal : Qt::Vertical);
    // Before the first layout the panel can be very small, so at least 300 is assumed. Without a
    // stored value the pane then gets a third of this, 100.
    const int Total = Vertical ? qMax(paClients->width(), 300) : qMax(paClients->height(), 300);
    const int Stored = ReadUserParam(QStringLiteral("Clientmanager"), Vertical ? QStringLiteral("Detailswidth")
                                                                               : QStringLiteral("DetailsHeight"),
                                     Total / 3).toInt();
    const int First = qMax(100, Stored);
    // Vertical: the stored width is the client tree's, and both sides grow
    // with the window; horizontal: the detail pages' height, which they keep
    // when the window is laid out or resized, the tree taking the rest.
    Splitter->setStretchFactor(0, Vertical ? 0 : 1);
    Splitter->setStretchFactor(1, 0);
    // Side by side with 900 in total and 250 stored, the panes get {250, 650}. Stacked with 600 in
    // total and 200 stored, they get {400, 200}, the second being the detail pages. Neither size
    // falls below 100.
    if (Vertical)
        Splitter->setSizes({First, qMax(100, Total - First)});
    else
        Splitter->setSizes({qMax(100, Total - First), First});
    // The empty key clears the detail lists, and the page in front is read again if a client is
    // selected.
    RefreshDetails(QString());
    update();
}

// ------------------------------------------------------------ the state of the commands

bool TfrmClientmanager::TabAllowed(int Index) const
{
    // Asks whether module and rights permit a page; the user's own choice in the tab menu is not
    // part of the answer. Addresses and times (0 and 4) fall to the default, as they depend on no
    // right here. One of the rights listed for a page is enough.
    switch (Index) {
    case 1: return Any({cr::AllProjects, cr::NewProject, cr::EditProject, cr::PrintProjects});
    case 2: return Any({cr::ShowNotes, cr::EditNotes, cr::NewNote});
    case 3: return SysConfiguration.ModuleActiveTodo && Any({cr::ShowTodos, cr::NewTodo, cr::EditTodo});
    case 5: return SysConfiguration.ModuleActiveDMS && Any({cr::ReadDocs, cr::EditDocs, cr::NewDocs});
    case 6: return SysConfiguration.ModuleActiveProjectItems && Any({cr::ShowItems, cr::EditItem, cr::NewItem});
    case 7: return SysConfiguration.ModuleActiveInvoice && Any({cr::ShowInvoices, cr::EditInvoice, cr::NewInvoice});
    default: return true;
    }
}

void TfrmClientmanager::ApplyTabVisibility()
{
    const bool Focused = !client_nr.isEmpty();
    // Disabling the current tab moves the tab bar elsewhere: the user's page stays.
    const int Current = pcClient->currentIndex();
    // The former value is put back at the end instead of false, because this can run while a
    // caller has NoEvents switched on.
    const bool Was = NoEvents;
    NoEvents = true;
    for (int I = 0; I < 8; ++I) {
        // Addresses, projects and times keep their menu entry in any case; the others lose it when
        // the page is not permitted. The tab itself needs both the tick and the permission, except
        // that page 0 needs no tick.
        miTabs[I]->setVisible(I == 0 || I == 1 || I == 4 || TabAllowed(I));
        pcClient->setTabVisible(I, (I == 0 || miTabs[I]->isChecked()) && TabAllowed(I));
        // Without a client the pages stay visible but locked, so the tab bar does not jump about
        // while the selection changes.
        pcClient->setTabEnabled(I, Focused);
    }
    // The page from before is chosen again if it still shows. If it is gone and the tab bar has
    // landed on a hidden page, the address page takes its place.
    if (Current >= 0 && pcClient->isTabVisible(Current))
        pcClient->setCurrentIndex(Current);
    else if (Focused && !pcClient->isTabVisible(pcClient->currentIndex()))
        pcClient->setCurrentIndex(0);
    NoEvents = Was;
}

void TfrmClientmanager::DisplayStatus()
{
    // Drops the key when the list no longer has a client row selected, for example after a delete.
    // All commands below test client_nr, so this has to be the first step.
    if (!vtvClients->SelectedData() || vtvClients->SelectedData()->Nodetype != ntClient)
        client_nr.clear();
    const bool Focused = !client_nr.isEmpty();
    // The chart appears when it is switched on in the configuration, the project list has rows and
    // the drawing hook is filled.
    const bool Chart = Configuration && Configuration->ShowProjectChart && vtvProjects->Model()->rowCount() > 0
                       && ShowProjectTimeChartHook;
    DBChartSubprojectTimesMonth->setVisible(Chart);
    DBChartSubprojectTimesMonth->setEnabled(pcClient->isTabEnabled(1));
    // Index 9 is Kategorie in the list of search fields made by BuildFilter. The category list and
    // the text box swap places according to it.
    const bool Category = cbFilter->currentIndex() == 9;
    cbFilterClientCategories->setVisible(Category);
    edFiltertext->setVisible(!Category);

    // Commands that open a dialog through a hook also need the hook to be filled, or they would
    // have nothing to call.
    acClientNew->setEnabled(R(cr::NewClient) && bool(ShowClientEditHook));
    acClientEdit->setEnabled(Focused && Any({cr::NewClient, cr::EditClient}) && bool(ShowClientEditHook));
    acClientDelete->setEnabled(Focused && R(cr::DeleteClient));
    // Placed before the category box is enabled, because that step asks for the enabled state of
    // tab 0, which is set in here.
    ApplyTabVisibility();
    const bool Editable = Any({cr::EditClient, cr::NewClient});
    vtvContacts->SetReadOnly(!Editable);
    gbClientCategories->setEnabled(Editable && pcClient->isTabEnabled(0));

    // FilterGUIDS holds the keys of the ticked clients, including those the current filter does
    // not list. The commands for the selection depend on this number and not on the focused row.
    const int Checked = vtvClients->FilterGUIDS().Count();
    miSelectionSave->setVisible(R(cr::NewSelection));
    miSelectionSave->setEnabled(Checked > 0);
    miDeleteSelected->setEnabled(Checked > 0 && R(cr::DeleteClient));
    miEmailVerteiler->setEnabled(Checked > 0);
    cbClientSelection->setEnabled(R(cr::ShowSelection));
    lblClientSelection->setEnabled(R(cr::ShowSelection));

    btnImportExport->setVisible(Any({cr::Import, cr::Export}));
    miKundenimport->menuAction()->setVisible(R(cr::Import));
    miKundenexport->menuAction()->setVisible(R(cr::Export));
    miKundenexport->setEnabled(vtvClients->Count() > 0);
    // A missing import hook greys the entry, a missing export hook hides it.
    miImportCSV->setEnabled(bool(ShowImportCSVHook));
    miImportOutlook->setEnabled(bool(ShowImportOutlookHook));
    miExportCSV->setVisible(bool(ExportSQLToCSVHook));
    miExportXML->setVisible(bool(ExportSQLToXMLHook));
    miExportExcel->setVisible(bool(ExportSQLToExcelHook));

    acNoteNew->setEnabled(Focused && bool(ShowNoteEditHook));
    acNoteNew->setVisible(R(cr::NewNote));
    const bool Invoices = SysConfiguration.ModuleActiveInvoice && R(cr::NewInvoice);
    btnInvoice->setVisible(Invoices);
    btnInvoice->setEnabled(Invoices && Focused && bool(ShowInvoiceEditHook));
    // The invoice list decides by its own master client whether a new invoice is possible, which
    // is why opening the invoice menu sets that client first.
    acInvoiceNew->setEnabled(bool(ShowInvoiceEditHook) && vtvInvoices->CheckEnabled(pmciNew, QString()));
    miInvoiceFromProjectItems->setVisible(Invoices && SysConfiguration.ModuleActiveProjectItems && R(cr::NewItem));
    miInvoiceFromProjectItems->setEnabled(bool(ShowInvoiceEditHook)
                                          && vtvInvoices->CheckEnabled(pmciNewFromProjectItems, QString()));
    miInvoiceFromDateRange->setEnabled(bool(ShowInvoiceEditHook) && vtvInvoices->CheckEnabled(pmciNewFromDateRange, QString()));

    sbPanels[0]->setText(QStringLiteral("    Angezeigt") + QStringLiteral(": %1").arg(vtvClients->Count()));
    if (Checked == 0) {
        sbPanels[1]->clear();
    } else {
        QString T = QStringLiteral("Ausgewählt") + QStringLiteral(": %1").arg(Checked);
        // The name of a selection without a stored name is left out. Three ticked clients give
        // "Ausgewählt: 3", and with a loaded selection called Messe "Ausgewählt: 3 (Messe)".
        if (vtvClients->ClientSelectionname() != QStringLiteral("Neue Auswahl"))
            T += QStringLiteral(" (") + vtvClients->ClientSelectionname() + QStringLiteral(")");
        sbPanels[1]->setText(T);
    }

    const TContactRec* Contact = vtvContacts->SelectedData();
    // The map needs something to show: an address of the selected contact, or more than one ticked
    // client. If the check box gets locked, the next lines close the panel too, even though the
    // tick remains.
    chkbxGoogleMaps->setEnabled(!BuildAddressText(Contact, QStringLiteral(","), false).isEmpty() || Checked > 1);
    const bool Map = chkbxGoogleMaps->isChecked() && chkbxGoogleMaps->isEnabled() && FDeveloper;
    paGoogleMaps->setVisible(Map);
}

// ------------------------------------------------------------ commands

void TfrmClientmanager::NoteNew()
{
    if (client_nr.isEmpty() || !ShowNoteEditHook)
        return;
    // The notes list may not have been read for this client yet, so it is given the client before
    // it creates the note.
    vtvNotes->SetMasterClient_Nr(client_nr);
    QString Nr;
    // When another page was in front, changing to the notes page reads the list through the
    // currentChanged handler, so the new note appears. If nothing was created, the user's page
    // stays.
    if (vtvNotes->ExecuteActionNew(Nr))
        pcClient->setCurrentWidget(tsNotes);
    DisplayStatus();
}

void TfrmClientmanager::NewInvoice(bool FromProjectItems, bool FromDateRange)
{
    // An invoice needs a client and the dialog hook; without either of them the command does
    // nothing.
    if (!ShowInvoiceEditHook || client_nr.isEmpty())
        return;
    QString Nr;
    // The key of the new invoice comes back in Nr. The project stays empty, and the two flags tell
    // the dialog whether to start from open project items or from a date range.
    if (!ShowInvoiceEditHook(this, Nr, client_nr, QString(), FromProjectItems, FromDateRange))
        return;
    // The page change is kept quiet because the list is read right after it with the new key;
    // otherwise it would be read twice.
    NoEvents = true;
    pcClient->setCurrentWidget(tsInvoices);
    NoEvents = false;
    vtvInvoices->Read(Nr);
    vtvInvoices->SetSelectedInvoice_Nr(Nr);
    DisplayStatus();
}

void TfrmClientmanager::ImportCSV()
{
    if (ShowImportCSVHook && ShowImportCSVHook(this))
        ClientsRefresh();
}

void TfrmClientmanager::ImportOutlook()
{
    if (ShowImportOutlookHook && ShowImportOutlookHook(this))
        ClientsRefresh();
}

void TfrmClientmanager::ImportVCard()
{
    // The import returns the number of clients or contacts taken over as a count; with 0 the list
    // is still current and is not read again.
    if (ImportVCards(this) > 0)
        ClientsRefresh();
}

void TfrmClientmanager::Export(int Mode)
{
    QString File;
    // The file is opened in its program after a successful export that also returned a file name.
    if (vtvClients->ExportToFile(TKLExportmode(Mode), File) && !File.isEmpty())
        ShellOpen(File);
}

void TfrmClientmanager::SaveClientSelection()
{
    const QString Nr = vtvClients->ClientSelectionSave();
    // An empty key means that nothing was stored, so the boxes stay as they are.
    if (Nr.isEmpty())
        return;
    // The box is read again before the key is selected, since the new entry is not in it yet.
    // Without NoEvents, OnChange would run ClientSelectionClick and empty the search boxes.
    NoEvents = true;
    cbClientSelection->Reread();
    cbClientSelection->SetGUID_Nr(Nr);
    NoEvents = false;
    vtvClients->SetClientSelection_Nr(Nr);
    DisplayStatus();
}

void TfrmClientmanager::SelectAll(bool Checked)
{
    BeginWait();
    // Visits the listed rows and ticks the clients among them, not the group rows. The tick is set
    // through the model's check role, the same route a click on the check box takes.
    vtvClients->ForEachNode([this, Checked](const QModelIndex& I) {
        if (const TClientRec* R = vtvClients->Rec(I); R && R->Nodetype == ntClient)
            vtvClients->Model()->setData(I, Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    });
    // Unticking row by row reaches the listed clients alone. Clients ticked under an earlier
    // filter are removed by emptying the key list, and the loaded selection is dropped from the
    // box along with it.
    if (!Checked) {
        NoEvents = true;
        cbClientSelection->SetGUID_Nr(QString());
        NoEvents = false;
        vtvClients->SetFilterGUIDS(TStringList());
    }
    EndWait();
    DisplayStatus();
}

void TfrmClientmanager::DeleteSelectedClients()
{
    // A copy, because the loop takes each deleted key out of the list's own set of ticked clients.
    TStringList Keys;
    Keys.Assign(vtvClients->FilterGUIDS());
    const int Total = Keys.Count();
    if (Total == 0
        || !AskYesNoOwner(this,
                          QStringLiteral("Wollen Sie wirklich alle %1 Kunden die in der aktuellen Kundenauswahl enthalten sind löschen?")
                              .arg(Total),
                          QStringLiteral("Vollständige Auswahl löschen"), QString(), 0, QString()))
        return;
    BeginWait();
    std::unique_ptr<IDZProgress> P = StartProgressExBase(QStringLiteral("Kunden löschen"), piNone, QString(), QString(),
                                                         Total, 400, false, this);
    NoEvents = true;
    for (int I = Total - 1, Step = 1; I >= 0; --I, ++Step) {
        P->SetText(QStringLiteral("Lösche Kunden ..."));
        P->SetText2(QStringLiteral("Kunde") + QStringLiteral(" %1 / %2").arg(Step).arg(Total));
        const QString Key = Keys[I];
        // A listed client is removed through the list, and false is passed as the second argument.
        // The user has already confirmed the whole batch above.
        if (vtvClients->FindNode(Key).isValid())
            vtvClients->DeleteByNr(Key, false);
        else
            CancelClient(Key);  // checked, but not listed under the current filter
        // The key loses its tick right after its deletion. If the user cancels halfway, the
        // clients not yet deleted are still ticked and the command can be run again for them.
        TStringList Left;
        Left.Assign(vtvClients->FilterGUIDS());
        if (const int At = Left.IndexOf(Key); At >= 0)
            Left.Delete(At);
        vtvClients->SetFilterGUIDS(Left);
        // Asked after the deletion, so the client in progress is finished before the loop stops.
        if (P->Cancel())
            break;
        P->NextStep();
    }
    NoEvents = false;
    P->Close(0);
    // The focused client may be among the deleted ones, so its key is dropped and the list is read
    // without one.
    client_nr.clear();
    vtvClients->Read(QString());
    EndWait();
}

void TfrmClientmanager::DeleteClientSelection()
{
    const QString Nr = cbClientSelection->GUID_Nr();
    if (Nr.isEmpty() || !R(cr::DeleteSelection))
        return;
    const QString Content = QStringLiteral("Wollen Sie wirklich die Kundenauswahl\r\n\r\n\"") + cbClientSelection->currentText()
                            + QStringLiteral("\"\r\n\r\ndauerhaft löschen?");
    if (!AskYesNoOwner(this, Content, QStringLiteral("Kundenauswahl löschen"), QString(), 0, QString()))
        return;
    // The row is marked and stays in the table; the lists skip it because of storniert is null.
    // The same condition here keeps an earlier mark from being overwritten. If the statement
    // fails, box and client list stay unchanged.
    if (!ExecSQL(QStringLiteral("update clientselection set storniert = :now, lastchange = :utcnow where storniert is null "
                                "and clientselection_nr = ? "),
                 true, nullptr, nullptr, {Nr}))
        return;
    // The choice is emptied before the box is read again, because the deleted entry will be
    // missing from it. ClientSelectionClick stays silent, and the client list is told directly
    // below.
    NoEvents = true;
    cbClientSelection->SetGUID_Nr(QString());
    cbClientSelection->Reread();
    NoEvents = false;
    vtvClients->SetClientSelection_Nr(QString());
    DisplayStatus();
}

bool TfrmClientmanager::PrepareClientsMenu()
{
    // A false result tells the caller not to open the menu.
    if (client_nr.isEmpty())
        return false;
    // Describes one of the two submenus: the columns to read, the condition that at least one of
    // them is filled, and the order in which the fields are tried.
    struct TKind {
        QMenu* Menu;
        const char* Columns;
        const char* Condition;
        QStringList Fields;
    };
    const TKind Kinds[2] = {
        {miEmail, "email1,email2", "(email1 is not null or email2 is not null)", {QStringLiteral("email1"), QStringLiteral("email2")}},
        {miCall, "phone1,phone2,mobile", "(phone1 is not null or phone2 is not null or mobile is not null)",
         {QStringLiteral("phone1"), QStringLiteral("phone2"), QStringLiteral("mobile")}},
    };
    for (const TKind& K : Kinds) {
        // Removes the entries of the client for whom the menu was opened before; the menu owns
        // them, so they are deleted here.
        K.Menu->clear();
        // Columns and condition come from the fixed table above and are placed into the text; the
        // client's key is passed as a parameter.
        std::unique_ptr<TDataSet> Q = DataOpenSQL(
            QStringLiteral("select contact_nr,contacttype,description,name,%1,salutation from contacts where client_nr = ? "
                           "and storniert is null and %2 order by ")
                    .arg(QLatin1String(K.Columns), QLatin1String(K.Condition))
                + SQLNameOrder("name") + QStringLiteral(", ") + SQLNameOrder("description"),
            {client_nr});
        // The loop is skipped when no data set came back, which leaves the submenu empty and
        // greyed.
        for (; Q && !Q->Eof(); Q->Next()) {
            QString Value;
            // The first field with text wins, so a contact gets one entry: with phone1 blank and
            // phone2 filled, phone2 is dialled even if there is a mobile number too.
            for (const QString& F : K.Fields)
                if (Value.isEmpty())
                    Value = Q->FieldByName(F)->AsString().trimmed();
            // The query excludes null but not blank text, so a contact whose fields hold just
            // spaces is dropped here.
            if (Value.isEmpty())
                continue;
            QString Caption;
            FormatContactCaption(TKLContactType(Q->FieldByName(QStringLiteral("contacttype"))->AsInteger()),
                                 Q->FieldByName(QStringLiteral("name"))->AsString(),
                                 Q->FieldByName(QStringLiteral("description"))->AsString(), Caption,
                                 Q->FieldByName(QStringLiteral("salutation"))->AsInteger());
            QAction* A = K.Menu->addAction(Caption);
            A->setData(Q->FieldByName(QStringLiteral("contact_nr"))->AsString());
            const bool Mail = K.Menu == miEmail;
            // Value and Mail are captured by value: the data set is long gone when the user
            // clicks, and K ends with this method.
            connect(A, &QAction::triggered, this, [Value, Mail] {
                if (Mail)
                    ShellOpen(QStringLiteral("mailto:") + Value);
                else
                    DialPhoneNumber(Value);
            });
        }
        K.Menu->setEnabled(!K.Menu->isEmpty());
    }
    DisplayStatus();
    return true;
}

// ------------------------------------------------------------ the map

QString TfrmClientmanager::ContactMarkerInfo(const QString& ClientName, const QString& ContactName,
                                             const QString& Description)
{
    // Text for the marker's bubble, with the parts escaped one by one before they are joined by
    // <br>. A contact named like the client is not repeated: client Muster, contact Muster and
    // description Zentrale give Muster<br>Zentrale.
    QString Info = MapInfoEscape(ClientName);
    if (!ContactName.isEmpty() && ContactName != ClientName)
        Info += QStringLiteral("<br>") + MapInfoEscape(ContactName);
    if (!Description.isEmpty())
        Info += QStringLiteral("<br>") + MapInfoEscape(Description);
    return Info;
}

QString TfrmClientmanager::ContactMarkerScript(const QString& Address, const QString& Info)
{
    // The script does nothing while the page has not defined map yet. ScriptStringLiteral supplies
    // the quotation marks as well as the escaping, so none are added around address and text here.
    return QStringLiteral("if (typeof map != \"undefined\") {\r\nclearOverlays();\r\nshowAddress(") + ScriptStringLiteral(Address)
           + QStringLiteral(", true, ") + ScriptStringLiteral(Info) + QStringLiteral(");\r\n}");
}

void TfrmClientmanager::UpdateContactMap()
{
    // Brings the check box and the panel up to date before they are consulted below.
    DisplayStatus();
    const TContactRec* C = vtvContacts->SelectedData();
    // Without a contact or without the tick the panel is closed, and the map page is left
    // untouched.
    if (!C || !chkbxGoogleMaps->isChecked()) {
        paGoogleMaps->hide();
        DisplayStatus();
        return;
    }
    const TClientRec* Client = vtvClients->SelectedData();
    const QString Address = BuildAddressText(C, QStringLiteral(","), false);
    const QString Info = ContactMarkerInfo(Client ? Client->clientname : QString(), C->Name, C->description);
    try {
        if (!Address.isEmpty()) {
            // On a loaded page the old marker is replaced by a script, which is quicker than a new
            // page. Otherwise the page is loaded with address and text, so that it starts at the
            // right place.
            if (fWBGoogleMaps->LoadedGoogleMaps())
                fWBGoogleMaps->ExecJS(ContactMarkerScript(Address, Info));
            else
                fWBGoogleMaps->LoadDefaultGoogleMapsDocument(Address, Info, QStringLiteral("DE"));
        } else if (vtvClients->FilterGUIDS().Count() <= 1) {
            // The contact has no address, so its predecessor's marker is taken away. With two or
            // more ticked clients this branch is skipped and the map stays, as it may be showing
            // their markers.
            fWBGoogleMaps->ExecJS(QStringLiteral("clearOverlays();"));
            paGoogleMaps->hide();
        }
    } catch (const Exception&) {
        // If a script call fails, the page is loaded afresh with the same address and text.
        fWBGoogleMaps->LoadDefaultGoogleMapsDocument(Address, Info, QStringLiteral("DE"));
    }
    DisplayStatus();
}

void TfrmClientmanager::ShowSelectionInMap()
{
    // Setting the tick from code does not raise clicked, so the handler of the check box does not
    // run and the map is updated by the next call.
    chkbxGoogleMaps->setChecked(true);
    UpdateContactMap();
    // UpdateContactMap loads the page just for a contact with an address. For the other cases it
    // is loaded here without one, so that the marker script has a page to run in.
    if (!fWBGoogleMaps->LoadedGoogleMaps())
        fWBGoogleMaps->LoadDefaultGoogleMapsDocument(QString(), QString(), QStringLiteral("DE"));
    fWBGoogleMaps->ExecJS(vtvClients->GenerateGoogleMapsMarkerFromSelection());
    DisplayStatus();
}

// ------------------------------------------------------------ printing

QString TfrmClientmanager::FilterDescription() const
{
    // Builds the filter line for the printed list, for example "Stadt = Berlin  |  Status = nur
    // Aktive  |  Auswahl = Messe". A part that comes first is written without separator and label,
    // so the state alone gives "nur Aktive".
    QString D;
    const QString Sep = QStringLiteral("  |  ");
    const int Field = cbFilter->currentIndex();
    // Field 9 is the category search. Its value comes from the category box below, because the
    // text box is hidden then.
    if (!edFiltertext->Searchtext().isEmpty() && Field != 9)
        D = QStringLiteral("%1 = %2").arg(cbFilter->currentText(), edFiltertext->Searchtext());
    if (Field == 9 && !cbFilterClientCategories->GUID_Nr().isEmpty())
        D = QStringLiteral("%1 = %2").arg(cbFilter->currentText(), cbFilterClientCategories->currentText());
    if (cbState->currentIndex() > 0)
        D += D.isEmpty() ? cbState->currentText() : Sep + QStringLiteral("Status") + QStringLiteral(" = ") + cbState->currentText();
    if (!cbClientSelection->GUID_Nr().isEmpty())
        D += D.isEmpty() ? cbClientSelection->currentText()
                         : Sep + QStringLiteral("Auswahl") + QStringLiteral(" = ") + cbClientSelection->currentText();
    return D;
}

void TfrmClientmanager::PrintClientList()
{
    vtvClients->Print(FilterDescription());
}

// ------------------------------------------------------------ the show routine

TfrmClientmanager* ClientManagerInstance()
{
    // Null until ShowClientManager has made the window for the first time. A window that was
    // closed is still returned.
    return Instance;
}

void FreeClientManager()
{
    // Deleting a null pointer does nothing, so this may run when the window was never opened or is
    // already gone.
    delete Instance;
    Instance = nullptr;
}

void ShowClientManager(QWidget* Owner, const QString& Client_nr)
{
    ForceAppForeground();
    // The owner is used for the message about missing rights; the window itself is made without a
    // parent and does not depend on it.
    if (!Owner)
        Owner = QApplication::activeWindow();
    // One of the three rights is enough, since whoever may edit or create clients also needs to
    // see the list.
    if (!Any({cr::ShowClients, cr::EditClient, cr::NewClient})) {
        ShowInfoOwner(Owner,
                      QStringLiteral("Sie haben keine Rechte um die Kundenebene zu sehen.\r\rKontaktieren Sie Ihren "
                                     "Administrator falls Sie das Recht für Ihre Arbeit benötigen."),
                      QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return;
    }
    if (!Instance) {
        // Created on the first call and used again afterwards, with its filters, selection and
        // position as the user left them.
        Instance = new TfrmClientmanager(nullptr);
        // Kept until the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, Instance, [] { FreeClientManager(); });
    }
    Instance->show();
    Instance->raise();
    Instance->activateWindow();
    // Lets the window finish showing and handle its pending events before a client is selected in
    // the list.
    ProcessMessages();
    if (!Client_nr.isEmpty())
        Instance->vtvClients->SetSelectedClient_Nr(Client_nr);
}

void InstallClientManager()
{
    // The map service's search page, shared with the contacts' map command.
    MapSearchAddressHook = [] {
        // The address is configured for the whole installation. Without an entry the result is
        // empty text, and blanks around a stored value are removed.
        return ReadGlobalParam(QStringLiteral("General"), QStringLiteral("MapSearchURL"), QString()).toString().trimmed();
    };
    // The main window opens this one through the hook and so need not know the class.
    MainWindowHooks.ShowClientManager = [](QWidget* Owner, const QString& Client_nr) { ShowClientManager(Owner, Client_nr); };
}

} // namespace kl
