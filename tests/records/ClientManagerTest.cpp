// The client manager: one instance hidden on close, the client rights, the
// list with its filters, grouping and selections, the detail pages of the
// focused client, the mass delete through the client cancel, the map pane on
// a developer machine, and its commands enabled by their hooks.
#include "trees/TreesFixture.h"

#include "records/FormClientManager.h"
#include "records/FormContactEdit.h"
#include "records/dzKLTreeContactDetails.h"
#include "records/dzKLTreeInvoices.h"
#include "records/dzKLTreeNotes.h"
#include "records/uWBGoogleMaps.h"

#include "projects/KLProjectsHooks.h"
#include "timing/FormMain.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzProgressHook.h"
#include "base/dzSystemInfo.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "rtl/Variants.h"
#include "win/Registry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// A progress without a window that keeps its second texts.
class TRecordedProgress : public TDZValueProgress {
public:
    // Log is kept by reference, so the caller's list has to live as long as the progress object
    // that writes to it.
    explicit TRecordedProgress(QStringList& Log) : FLog(Log) {}
    void SetText2(const QString& Value) override
    {
        FLog << Value;
        TDZValueProgress::SetText2(Value);
    }

private:
    QStringList& FLog;
};

// Works on three clients: Alpha and Beta are active, Gamma is not, and their client numbers are
// 11, 12 and 13. Expected lists, letters and counts in the tests follow from these, so a fourth
// client or another state here changes many of them.
class ClientManagerTest : public TreesTest {
public:
    QString Alpha, Beta, Gamma;
    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, not this one.
        // Without the return, the clients would be added although the base has not finished its
        // preparation.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        Alpha = AddClient({QStringLiteral("Alpha GmbH"), 11});
        Beta = AddClient({QStringLiteral("Beta AG"), 12});
        Gamma = AddClient({QStringLiteral("Gamma KG"), 13, {}, false});
    }
    void TearDown() override
    {
        // The window is freed first, while the base fixture still stands. The hooks reset below
        // are global, and some tests give them lambdas that capture locals by reference, so they
        // must not outlive the test.
        FreeClientManager();
        StartProgressExHook = nullptr;
        ShowClientEditHook = nullptr;
        ShowNoteEditHook = nullptr;
        ShowInvoiceEditHook = nullptr;
        ShowImportCSVHook = nullptr;
        ShowImportOutlookHook = nullptr;
        MainWindowHooks.ShowClientManager = nullptr;
        MapSearchAddressHook = nullptr;
        SysConfiguration.ModuleActiveInvoice = false;
        CurrentUserNr.clear();
        TreesTest::TearDown();
    }
    // Shows the window by the same call the program uses and hands out the one instance. The
    // reference is dead after FreeClientManager, so a test that frees the window has to call Open
    // again for a new one.
    TfrmClientmanager& Open(const QString& Client = {})
    {
        ShowClientManager(nullptr, Client);
        TfrmClientmanager* F = ClientManagerInstance();
        EXPECT_NE(F, nullptr);
        return *F;
    }
    QStringList Listed() const { return Names(*ClientManagerInstance()->vtvClients); }
    // Ticks the client through the model's check state, which needs its node to be in the list
    // already. DisplayStatus follows so that the status panels and the commands that depend on the
    // number of checked clients are up to date when the test reads them.
    void Check(TfrmClientmanager& F, const QString& Key)
    {
        F.vtvClients->Model()->setData(F.vtvClients->FindNode(Key), Qt::Checked, Qt::CheckStateRole);
        F.DisplayStatus();
    }
    // Deleting a client here means filling its storniert column; the row itself stays in the
    // table. A null there is a client still in use.
    bool Cancelled(const QString& Key)
    {
        return !Value(QStringLiteral("select storniert from clients where client_nr = ?"), {Key}).isNull();
    }
};

} // namespace

TEST_P(ClientManagerTest, OneInstanceHiddenOnCloseAndTheClientFocused)
{
    TfrmClientmanager& F = Open();
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Kundenverwaltung"));
    EXPECT_TRUE(F.isVisible());
    F.close();
    EXPECT_FALSE(F.isVisible());
    EXPECT_EQ(ClientManagerInstance(), &F);  // hidden, not freed
    TfrmClientmanager& Again = Open(Beta);
    EXPECT_EQ(&Again, &F);
    EXPECT_TRUE(F.isVisible());
    EXPECT_EQ(F.vtvClients->SelectedClient_Nr(), Beta);
    EXPECT_EQ(F.client_nr, Beta);
    // The focused client is kept for the next start.
    F.close();
    // Freed outright and not just closed, so that the next Open builds a new window. It is given
    // no client, so it can know Beta only from what was stored.
    FreeClientManager();
    EXPECT_EQ(Open().vtvClients->SelectedClient_Nr(), Beta);
}

TEST_P(ClientManagerTest, WithoutAClientRightOnlyTheRightsMessage)
{
    CurrentUserIsAdmin = false;
    // Set beforehand, because the message opens and is answered while ShowClientManager is still
    // running. The refusal happens before a window is built, so there is no instance afterwards.
    Answer = mrOk;
    ShowClientManager(nullptr, QString());
    EXPECT_EQ(ClientManagerInstance(), nullptr);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Rechtesystem"));
    EXPECT_TRUE(Dialogs[0].Content.startsWith(QStringLiteral("Sie haben keine Rechte um die Kundenebene zu sehen.")));
}

TEST_P(ClientManagerTest, StateLetterNumberAndGroupingFilters)
{
    TfrmClientmanager& F = Open();
    EXPECT_EQ(Listed(), (QStringList{"Alpha GmbH", "Beta AG", "Gamma KG"}));
    EXPECT_EQ(F.sbPanels[0]->text(), QStringLiteral("    Angezeigt: 3"));
    F.cbState->setCurrentIndex(1);  // only active ones
    EXPECT_EQ(Listed(), (QStringList{"Alpha GmbH", "Beta AG"}));
    // The letter narrows what the state filter has left: of the two active clients only Beta AG
    // begins with B.
    F.tsAlphabet->setCurrentIndex(2);  // " B "
    EXPECT_EQ(Listed(), QStringList{"Beta AG"});
    // A client number resets the letter and the search text.
    F.cbState->setCurrentIndex(0);
    F.edFiltertext->SetSearchtext(QStringLiteral("Alpha"));
    // Both the text "Alpha" and the letter B would shut out Gamma KG, which has the number 13. It
    // can only be listed if the number search has cleared the two, and the state at index 0 lets
    // the inactive client through.
    F.edFilterClientId->SetSearchtext(QStringLiteral("13"));
    F.SearchClientIdClick();
    EXPECT_EQ(F.tsAlphabet->currentIndex(), 0);
    EXPECT_TRUE(F.edFiltertext->Searchtext().isEmpty());
    EXPECT_EQ(Listed(), QStringList{"Gamma KG"});
    // Grouping by letter: a group node above each client.
    F.edFilterClientId->ClearText();
    F.cbGroupBy->setCurrentIndex(1);
    EXPECT_EQ(Listed(), (QStringList{"Alpha GmbH", "Beta AG", "Gamma KG"}));
    // Three clients with three different first letters give three top rows, and the first of them
    // holds one client. Listed() still names clients only, so the grouping changes the depth of
    // the tree but not the expected list.
    EXPECT_EQ(F.vtvClients->Model()->rowCount(), 3);
    EXPECT_EQ(F.vtvClients->Model()->rowCount(F.vtvClients->Model()->index(0, 0)), 1);
    // The category field swaps the search text for the category box.
    F.cbFilter->setCurrentIndex(9);
    EXPECT_TRUE(F.cbFilterClientCategories->isVisibleTo(&F));
    EXPECT_FALSE(F.edFiltertext->isVisibleTo(&F));
    // Reset: active clients, every letter, no selection.
    F.ResetFilter();
    EXPECT_EQ(F.cbState->currentIndex(), 1);
    EXPECT_EQ(Listed(), (QStringList{"Alpha GmbH", "Beta AG"}));
    // With a state only, the printed filter line is that state.
    F.cbFilter->setCurrentIndex(0);
    EXPECT_EQ(F.FilterDescription(), QStringLiteral("nur Aktive"));
    F.edFiltertext->SetSearchtext(QStringLiteral("Al"));
    // The line is made of the field's name with the search text, then the state, parted by a bar.
    // While the search text is empty its part is left out together with the bar, as the check
    // before shows.
    EXPECT_EQ(F.FilterDescription(), QStringLiteral("Kundenname = Al  |  Status = nur Aktive"));
}

TEST_P(ClientManagerTest, StoredNegativeIndexesReadAsZero)
{
    {
        // The section name is asked from the window itself, so a first instance is needed before
        // the values can be written under it. The block ends this reference together with the
        // window it names.
        TfrmClientmanager& F = Open();
        for (const char* Key : {"cbState", "cbGroupBy", "cbFilter", "tsAlphabet", "pcClient"})
            WriteUserParam(F.SettingsSection(), QLatin1String(Key), -3);
        FreeClientManager();
    }
    TfrmClientmanager& F = Open();
    // A combo box that is handed a negative index ends with no entry chosen, which Qt reports as
    // -1. The stored -3 therefore has to be raised to 0 before it is applied.
    EXPECT_EQ(F.cbState->currentIndex(), 0);
    EXPECT_EQ(F.cbGroupBy->currentIndex(), 0);
    EXPECT_EQ(F.cbFilter->currentIndex(), 0);
    EXPECT_EQ(F.tsAlphabet->currentIndex(), 0);
    EXPECT_EQ(F.pcClient->currentIndex(), 0);
    // All three clients, the inactive one included, show that index 0 of state, field and letter
    // leaves nothing out.
    EXPECT_EQ(Listed().size(), 3);
}

TEST_P(ClientManagerTest, HorizontalLayoutKeepsDetailPagesOfAtLeastHundredPixels)
{
    TfrmClientmanager& F = Open();
    // Written before the view is switched, because the new layout takes its height from this
    // value. 50 lies below the least height, so the pages are expected at 100.
    WriteUserParam(QStringLiteral("Clientmanager"), QStringLiteral("DetailsHeight"), 50);
    F.acChangeView->trigger();
    // Qt names a splitter by the direction in which its panes follow each other. Qt::Vertical thus
    // puts the detail pages below the tree, which is the view of the menu item
    // miAnsichtHorizontal.
    EXPECT_EQ(F.Splitter->orientation(), Qt::Vertical);
    EXPECT_TRUE(F.miAnsichtHorizontal->isChecked());
    // Laid out and resized, the pages keep the least height; the tree takes the rest.
    for (const int Height : {600, 900}) {
        F.resize(900, Height);
        // Qt posts layout requests as events, so the splitter reports its new sizes only after
        // they have been delivered.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Pane 1 holds the detail pages. From 600 to 900 the window gains 300 pixels, and the
        // pages still have 100, so the gain went to the tree.
        EXPECT_EQ(F.Splitter->sizes().value(1), 100) << Height;
    }
    WriteUserParam(QStringLiteral("Clientmanager"), QStringLiteral("DetailsHeight"), 250);
    // Two switches, to the side by side view and back, so that the changed height is read on the
    // return. 250 is above the least height and is used as it is.
    F.acChangeView->trigger();
    F.acChangeView->trigger();
    F.resize(900, 700);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(F.Splitter->sizes().value(1), 250);
    F.acChangeView->trigger();
    EXPECT_EQ(F.Splitter->orientation(), Qt::Horizontal);
    // The layout is kept for the next start.
    F.acChangeView->trigger();
    // A window with nothing stored starts as Qt::Horizontal, since the first trigger above turned
    // it to Qt::Vertical. The new window can only be Qt::Vertical because the last switch was
    // saved.
    F.close();
    FreeClientManager();
    EXPECT_EQ(Open().Splitter->orientation(), Qt::Vertical);
}

TEST_P(ClientManagerTest, CheckedClientsFormASavedSelection)
{
    TfrmClientmanager& F = Open();
    Check(F, Alpha);
    Check(F, Gamma);
    EXPECT_EQ(F.sbPanels[1]->text(), QStringLiteral("Ausgewählt: 2"));
    EXPECT_TRUE(F.miSelectionSave->isEnabled());
    EXPECT_TRUE(F.miDeleteSelected->isEnabled());
    // The name is laid ready first, since SaveClientSelection asks for it while it runs.
    AnswerInput(QStringLiteral("Wichtige Kunden"));
    F.SaveClientSelection();
    // Saving also makes the new selection the loaded one. The box returns its number, the panel
    // adds its name to the count, and the list shrinks to the members, so Beta AG is gone although
    // it was not deleted.
    const QString Sel = F.cbClientSelection->GUID_Nr();
    ASSERT_TRUE(IsGUID(Sel));
    EXPECT_EQ(Value(QStringLiteral("select selectioncount from clientselection where clientselection_nr = ?"), {Sel}).toInt(), 2);
    EXPECT_EQ(F.sbPanels[1]->text(), QStringLiteral("Ausgewählt: 2 (Wichtige Kunden)"));
    EXPECT_EQ(Listed(), (QStringList{"Alpha GmbH", "Gamma KG"}));
    // Unchecking all drops the loaded selection.
    F.SelectAll(false);
    EXPECT_TRUE(F.cbClientSelection->GUID_Nr().isEmpty());
    EXPECT_TRUE(F.sbPanels[1]->text().isEmpty());
    // Chosen again from the box, then deleted after the question.
    F.cbClientSelection->SetGUID_Nr(Sel);
    // Choosing in the box is followed by the click handler, which loads the selection and fills
    // the filter with its two clients.
    F.ClientSelectionClick();
    EXPECT_EQ(F.vtvClients->FilterGUIDS().Count(), 2);
    // Dialogs collects over the whole test, so it is emptied to make the delete question the first
    // and only entry.
    Dialogs.clear();
    F.DeleteClientSelection();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Kundenauswahl löschen"));
    EXPECT_EQ(Dialogs[0].Content,
              QStringLiteral("Wollen Sie wirklich die Kundenauswahl\r\n\r\n\"Wichtige Kunden\"\r\n\r\ndauerhaft löschen?"));
    // Like a client, the selection keeps its row and only gets a value in storniert. The box must
    // let go of it as well, or it would still hold the number of a deleted selection.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from clientselection where clientselection_nr = ?"), {Sel}).isNull());
    EXPECT_TRUE(F.cbClientSelection->GUID_Nr().isEmpty());
}

TEST_P(ClientManagerTest, MassDeleteCancelsEveryCheckedClientAndStopsAtCancel)
{
    const QString Project = MakeProject({QStringLiteral("Web")});
    // Gives Alpha a live project, which makes its deletion ask a question of its own. Beta has
    // none and is deleted without one.
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Alpha, Project});
    TfrmClientmanager& F = Open();
    Check(F, Alpha);
    Check(F, Beta);
    // The first run is refused to show that nothing is cancelled. The clients stay checked after
    // it, so the second run with mrYes works on the same two without new calls to Check.
    Answer = mrNo;
    F.DeleteSelectedClients();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Vollständige Auswahl löschen"));
    EXPECT_EQ(Dialogs[0].Content,
              QStringLiteral("Wollen Sie wirklich alle 2 Kunden die in der aktuellen Kundenauswahl enthalten sind löschen?"));
    EXPECT_FALSE(Cancelled(Alpha));
    Answer = mrYes;
    Dialogs.clear();
    QStringList Steps;
    // Takes the place of the program's progress window and returns one that only writes its second
    // texts to Steps.
    StartProgressExHook = [&](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
        return std::unique_ptr<IDZProgress>(std::make_unique<TRecordedProgress>(Steps));
    };
    F.DeleteSelectedClients();
    // The question, then the one about Alpha's live project.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_TRUE(Dialogs[1].Content.startsWith(QStringLiteral("Es sind derzeit 1 Projekt")));
    EXPECT_TRUE(Cancelled(Alpha));
    EXPECT_TRUE(Cancelled(Beta));
    EXPECT_FALSE(Cancelled(Gamma));
    // The project goes with its client: it was live when the question came up and is cancelled
    // once that was answered with yes.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from projects where project_nr = ?"), {Project}).isNull());
    // One text for each client, counted from 1 against the total of 2. The count runs upwards
    // although the clients are taken from the end of the selection, as the run with Delta and
    // Epsilon shows.
    EXPECT_EQ(Steps, (QStringList{"Kunde 1 / 2", "Kunde 2 / 2"}));
    // Deleted clients also leave the set of checked ones; otherwise the next mass delete would
    // take them up again.
    EXPECT_EQ(F.vtvClients->FilterGUIDS().Count(), 0);
    EXPECT_EQ(Listed(), QStringList{"Gamma KG"});
    EXPECT_NE(F.client_nr, Alpha);  // the list read anew focuses a live client

    // A cancel after the first client keeps the rest.
    const QString Delta = AddClient({QStringLiteral("Delta"), 14});
    const QString Epsilon = AddClient({QStringLiteral("Epsilon"), 15});
    // The two clients were inserted straight into the table, so the open list does not know them
    // yet. Check looks for their nodes and needs the list read again first.
    F.ClientsRefresh();
    Check(F, Delta);
    Check(F, Epsilon);
    StartProgressExHook = [&](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
        // The cancel is already pressed when the loop receives this progress. Epsilon is deleted
        // all the same and Delta is not, so the cancel takes effect after the client in hand and
        // not before it.
        auto P = std::make_unique<TDZValueProgress>();
        P->ClickCancel();
        return std::unique_ptr<IDZProgress>(std::move(P));
    };
    F.DeleteSelectedClients();
    EXPECT_TRUE(Cancelled(Epsilon));  // the last first
    EXPECT_FALSE(Cancelled(Delta));
}

TEST_P(ClientManagerTest, TheFocusedClientsDetailsAndContactMenus)
{
    const QString Contact = AddContact(Alpha, {{QStringLiteral("name"), QStringLiteral("Eva Berg")},
                                               {QStringLiteral("phone1"), QStringLiteral("0228 123")},
                                               {QStringLiteral("email2"), QStringLiteral("eva@example.org")}});
    // A contact with neither telephone nor mail. Alpha then has two contacts, but the call and
    // mail menus get one entry each, for Eva Berg, whose mail address is found although it sits in
    // email2.
    AddContact(Alpha, {{QStringLiteral("description"), QStringLiteral("Lager")}});
    Exec(QStringLiteral("insert into notes (note_nr, client_nr, subject, text, date_created, creator_nr) values (?, ?, 'Anruf', 'Rückruf', ")
             + SQLDateTime(Clock) + QStringLiteral(", ?)"),
         {NewGUIDString(), Alpha, User});
    TfrmClientmanager& F = Open(Alpha);
    EXPECT_EQ(F.pcClient->currentWidget(), F.tsContacts);
    EXPECT_TRUE(F.vtvContacts->FindNode(Contact).isValid());
    EXPECT_TRUE(F.pcClient->isTabEnabled(0));
    F.pcClient->setCurrentWidget(F.tsNotes);
    EXPECT_EQ(F.vtvNotes->Count(), 1);
    // The call and mail entries are filled by this method, so the menus are read only after it.
    // Each call entry carries its contact's number as data, which tells the entries apart without
    // relying on their text.
    ASSERT_TRUE(F.PrepareClientsMenu());
    ASSERT_EQ(F.miCall->actions().size(), 1);
    EXPECT_EQ(F.miCall->actions()[0]->data().toString(), Contact);
    ASSERT_EQ(F.miEmail->actions().size(), 1);
    EXPECT_TRUE(F.miEmail->isEnabled());
    // A group node (no client) leaves the details empty and the menu shut.
    F.vtvClients->SetSelectedClient_Nr(QString());
    F.vtvClients->SetFocusedNode(QModelIndex());
    // The window's own client number is emptied along with the selection and the focused node, so
    // that no trace of Alpha is left when DisplayStatus decides about the tabs.
    F.client_nr.clear();
    F.DisplayStatus();
    EXPECT_FALSE(F.PrepareClientsMenu());
    EXPECT_FALSE(F.pcClient->isTabEnabled(0));
}

TEST_P(ClientManagerTest, MapPaneOnlyOnADeveloperMachineWithTheMarkersOfContactAndSelection)
{
    // The quotation marks in name and street have to arrive in the marker unchanged. The checks on
    // Address and Title below compare them as they were entered.
    AddContact(Alpha, {{QStringLiteral("name"), QStringLiteral("Eva \"Evi\" Berg")},
                       {QStringLiteral("address1"), QStringLiteral("Am \"Bach\" 1")},
                       {QStringLiteral("zip"), QStringLiteral("53111")},
                       {QStringLiteral("city"), QStringLiteral("Bonn")}});
    AddContact(Beta, {{QStringLiteral("address1"), QStringLiteral("Ring 2")}, {QStringLiteral("city"), QStringLiteral("Köln")}});
    {
        TfrmClientmanager& F = Open(Alpha);
        EXPECT_FALSE(F.tbGoogleMaps->isVisibleTo(&F));
        EXPECT_FALSE(F.miShowSelectedInMap->isVisible());
        // Freed before the machine becomes a developer's, so that the next Open builds a window
        // that meets the new setting from its beginning.
        FreeClientManager();
    }
    TRegistry Registry;
    ASSERT_TRUE(Registry.OpenKey(QStringLiteral("Software\\kl_records_tests\\Configuration"), true));
    // Enters the current Windows user among the developer names, which is what makes
    // IsDeveloperMachine return true on the next line. It is asserted there, because the map
    // controls below stay hidden without it.
    Registry.WriteString(QStringLiteral("DeveloperUserNames"), GetWindowsUserName());
    ASSERT_TRUE(IsDeveloperMachine(false));
    TfrmClientmanager& F = Open(Alpha);
    EXPECT_TRUE(F.tbGoogleMaps->isVisibleTo(&F));
    F.vtvContacts->SetFocusedNode(F.vtvContacts->Model()->index(0, 0));
    F.DisplayStatus();
    EXPECT_TRUE(F.chkbxGoogleMaps->isEnabled());
    // click() emits the clicked signal as a user's mouse would; setChecked() would only emit
    // toggled.
    F.chkbxGoogleMaps->click();
    EXPECT_TRUE(F.paGoogleMaps->isVisibleTo(&F));
    QList<TMapMarker> M = F.fWBGoogleMaps->Markers();
    ASSERT_EQ(M.size(), 1);
    // The street comes first, then a comma, then zip and city with a blank between them. Without a
    // zip the blank is dropped too, so Beta's address below reads "Ring 2,Köln".
    EXPECT_EQ(M[0].Address, QStringLiteral("Am \"Bach\" 1,53111 Bonn"));
    EXPECT_EQ(MapInfoLines(M[0].Title), (QStringList{"Alpha GmbH", "Eva \"Evi\" Berg"}));
    // The next contact's update runs as a script in the loaded page.
    F.UpdateContactMap();
    EXPECT_EQ(F.fWBGoogleMaps->Markers().size(), 1);
    // All checked clients at once.
    Check(F, Alpha);
    Check(F, Beta);
    F.ShowSelectionInMap();
    QStringList Addresses;
    for (const TMapMarker& X : F.fWBGoogleMaps->Markers())
        Addresses << X.Address;
    // Looked up one by one, which leaves the order of the markers open.
    EXPECT_TRUE(Addresses.contains(QStringLiteral("Am \"Bach\" 1,53111 Bonn")));
    EXPECT_TRUE(Addresses.contains(QStringLiteral("Ring 2,Köln")));
    // Unchecking the box hides the pane.
    F.chkbxGoogleMaps->click();
    EXPECT_FALSE(F.paGoogleMaps->isVisibleTo(&F));
}

TEST_P(ClientManagerTest, TabsAndCommandsFollowRightsAndModules)
{
    const QString View = QStringLiteral("{8E8B55ED-2E21-4C03-923D-ADF737765737}");
    const QString Notes = QStringLiteral("{16B24BD3-6ED8-4CD0-9506-3814899C834E}");
    const QString Invoices = QStringLiteral("{E0D7D63F-7E23-4493-BA22-742B7A39F839}");
    const QString Delete = QStringLiteral("{6454AEBD-656C-4E3E-A230-A1E41D594112}");
    struct TCase {
        const char* Name;
        QStringList Rights;
        bool InvoiceModule;
        QList<bool> Tabs;  // in page-index order
        bool CanDelete, ContactsReadOnly;
    };
    // Tabs 0 and 4 come with the view right alone. The further rights of the second case add tabs
    // 2 and 7 and the delete command. The third case holds the invoices right while the module is
    // off, and gets no more than the viewer.
    const TCase Cases[] = {
        {"viewer", {View}, true, {true, false, false, false, true, false, false, false}, false, true},
        {"notes and invoices", {View, Notes, Invoices, Delete}, true, {true, false, true, false, true, false, false, true}, true, true},
        {"invoices without the module", {View, Invoices}, false, {true, false, false, false, true, false, false, false}, false, true},
    };
    CurrentUserIsAdmin = false;
    // With this hook in place, New and Edit cannot be disabled merely because their dialog is
    // absent. When they are found disabled below, the missing right is the reason.
    ShowClientEditHook = [](QWidget*, QString&, bool) { return false; };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        UserRights.Clear();
        for (const QString& G : C.Rights)
            UserRights.Add(G);
        SysConfiguration.ModuleActiveInvoice = C.InvoiceModule;
        TfrmClientmanager& F = Open(Alpha);
        QList<bool> Tabs;
        // A page that is not allowed is hidden and not removed, so each page keeps its index and
        // the result can be compared position by position.
        for (int I = 0; I < F.pcClient->count(); ++I)
            Tabs << F.pcClient->isTabVisible(I);
        EXPECT_EQ(Tabs, C.Tabs);
        EXPECT_EQ(F.acClientDelete->isEnabled(), C.CanDelete);
        EXPECT_FALSE(F.acClientNew->isEnabled());
        EXPECT_FALSE(F.acClientEdit->isEnabled());
        EXPECT_EQ(F.vtvContacts->ReadOnly(), C.ContactsReadOnly);
        // Each case needs a window of its own, opened after its rights and module were set.
        FreeClientManager();
    }
    UserRights.Clear();
}

TEST_P(ClientManagerTest, CommandsEnabledWithTheirHooksAndDisabledWithout)
{
    SysConfiguration.ModuleActiveInvoice = true;
    struct TCase {
        const char* Name;
        // Enabled reads the state of one command and Fill installs the hook it depends on. The CSV
        // export is judged by its visibility, the others by being enabled.
        std::function<bool(TfrmClientmanager&)> Enabled;
        std::function<void()> Fill;
    };
    const TCase Cases[] = {
        {"acClientNew", [](TfrmClientmanager& F) { return F.acClientNew->isEnabled(); },
         [] { ShowClientEditHook = [](QWidget*, QString&, bool) { return false; }; }},
        {"acClientEdit", [](TfrmClientmanager& F) { return F.acClientEdit->isEnabled(); },
         [] { ShowClientEditHook = [](QWidget*, QString&, bool) { return false; }; }},
        {"acNoteNew", [](TfrmClientmanager& F) { return F.acNoteNew->isEnabled(); },
         [] { ShowNoteEditHook = [](QWidget*, const QString&, const QString&) { return false; }; }},
        {"btnInvoice", [](TfrmClientmanager& F) { return F.btnInvoice->isEnabled(); },
         [] { ShowInvoiceEditHook = [](QWidget*, QString&, const QString&, const QString&, bool, bool) { return false; }; }},
        {"miImportCSV", [](TfrmClientmanager& F) { return F.miImportCSV->isEnabled(); },
         [] { ShowImportCSVHook = [](QWidget*) { return false; }; }},
        {"miImportOutlook", [](TfrmClientmanager& F) { return F.miImportOutlook->isEnabled(); },
         [] { ShowImportOutlookHook = [](QWidget*) { return false; }; }},
        {"miExportCSV", [](TfrmClientmanager& F) { return F.miExportCSV->isVisible(); },
         [] { ExportSQLToCSVHook = [](QWidget*, const QString&, const QString&, bool, bool, bool, const QString&, QString&) { return false; }; }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // These hooks are emptied in every round, so that the one filled by the previous case
        // cannot enable the command under test.
        ShowClientEditHook = nullptr;
        ShowNoteEditHook = nullptr;
        ShowInvoiceEditHook = nullptr;
        ShowImportCSVHook = nullptr;
        ShowImportOutlookHook = nullptr;
        ExportSQLToCSVHook = nullptr;
        TfrmClientmanager& F = Open(Alpha);
        F.DisplayStatus();
        EXPECT_FALSE(C.Enabled(F));
        C.Fill();
        // The same window is asked again after the hook was set, which shows that DisplayStatus
        // looks at the hooks each time and not just when the window is built.
        F.DisplayStatus();
        EXPECT_TRUE(C.Enabled(F));
        FreeClientManager();
    }
    // The new client goes through the client dialog's hook.
    QStringList Asked;
    // Returns false like a dialog that was cancelled, and notes the number it was given. An empty
    // number asks for a new client and a filled one for that client's edit, hence the expected
    // pair of an empty string and Alpha.
    ShowClientEditHook = [&](QWidget*, QString& Nr, bool) {
        Asked << Nr;
        return false;
    };
    TfrmClientmanager& F = Open(Alpha);
    F.acClientNew->trigger();
    F.acClientEdit->trigger();
    EXPECT_EQ(Asked, (QStringList{QString(), Alpha}));
    // The main window's hook opens this window.
    InstallClientManager();
    // Closed first, so that the window being visible afterwards is the work of the hook.
    F.close();
    ASSERT_TRUE(bool(MainWindowHooks.ShowClientManager));
    MainWindowHooks.ShowClientManager(nullptr, Beta);
    EXPECT_TRUE(F.isVisible());
    EXPECT_EQ(F.client_nr, Beta);
}

TEST_P(ClientManagerTest, NewInvoiceOpensTheEditorForTheFocusedClientAndShowsItsInvoice)
{
    SysConfiguration.ModuleActiveInvoice = true;
    const QString Invoice = NewGUIDString();
    Exec(QStringLiteral("insert into invoices (invoice_nr, client_nr, invoicenumber, invoicedate, total, vat) "
                        "values (?, ?, 'RE-1', ?, 10, 0)"),
         {Invoice, Beta, VarFromDateTime(Date())});
    struct TCall { QString Client, Project; bool FromItems, FromRange; };
    std::vector<TCall> Calls;
    // Stands in for the invoice editor. It hands back the number of Beta's existing invoice
    // through Nr and returns true, as if the user had just saved it.
    ShowInvoiceEditHook = [&](QWidget*, QString& Nr, const QString& Client, const QString& Project, bool Items,
                              bool Range) {
        Calls.push_back({Client, Project, Items, Range});
        Nr = Invoice;
        return true;
    };
    TfrmClientmanager& F = Open(Beta);
    // The menu of the invoice button aims the invoice list at the focused client.
    emit F.pmInvoiceAdd->aboutToShow();
    ASSERT_TRUE(F.acInvoiceNew->isEnabled());
    F.acInvoiceNew->trigger();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Client, Beta);
    // The call comes from the client alone, so no project is passed and neither of the two flags
    // is set.
    EXPECT_TRUE(Calls[0].Project.isEmpty());
    EXPECT_FALSE(Calls[0].FromItems);
    EXPECT_FALSE(Calls[0].FromRange);
    // After a true result the window turns to the invoices page and focuses the number that came
    // back through Nr. Had the hook returned false, there would be no invoice to show.
    EXPECT_EQ(F.pcClient->currentWidget(), F.tsInvoices);
    EXPECT_EQ(F.vtvInvoices->SelectedInvoice_Nr(), Invoice);
}

KL_INSTANTIATE_DB_TESTS(ClientManagerTest);
