// The projects, history and documents trees in REST mode, against a web
// server of the test on 127.0.0.1 that runs the statements on the filled
// database: while REST mode is on, the program's own connection points at
// an empty database, so every row shown has come through the server. Each
// tree lists the same nodes as it does on the database, its filter values
// reach the server as literals, drags, drops and the edit dialogs are not
// offered, the printed lists come out as on the database, and the stop
// command follows the user's status on the server.
#include "TreesFixture.h"
#include "RESTReportServer.h"

#include "trees/dzKLTreeDocuments.h"
#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeProjects.h"
#include "trees/dzKLTreeTimestamps.h"
#include "trees/dzKLTreesExt.h"

#include "core/KLClassesNEW.h"
#include "core/KLClassesREST.h"
#include "core/KLDataset.h"
#include "core/KLFuncsREST.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLEngineHooks.h"

#include "controls/KLFuncsFR.h"
#include "report/frxExportPDF.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Works with two databases: the filled one of the base fixture, which the server reads, and an
// empty one for the program. EnterREST and LeaveREST switch MainConnection between them, so a row
// that is read past the server is missing from the list.
class TreesRESTModeTest : public TreesTest {
public:
    std::unique_ptr<TestDatabase> EmptyDb;
    std::unique_ptr<TADOConnection> EmptyConn;
    std::unique_ptr<RESTReportServer> Server;
    QString Alpha, Beta, Gamma;

    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(EnsurePatchedDatabase(EmptyDb, GetParam()));
        EmptyConn = EmptyDb->Connect();
        // The server opens its own connection to the filled database, independent of where
        // MainConnection points.
        Server = std::make_unique<RESTReportServer>(Db->ConnectionString());
        RESTHTTPClient = std::make_unique<TKLRESTHTTPClient>();
        // The server listens on the local machine, so a proxy set up on the computer must be left
        // out.
        RESTHTTPClient->Options.Proxy.Mode = TNetProxyMode::Direct;
        RESTBaseURL = Server->BaseURL();
        // The statements arrive as finished SQL text, so the type named here has to fit the
        // database that the server runs them on.
        RESTServerDatabaseType = GetParam() == TestDbKind::SQLite ? adtSQLite : adtMySQL;
        RegisterRESTDataAccess();
        // Gives the client of the base data a fixed name, which the test of the printed history
        // looks for.
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {NumberedGUID(1)});
        Alpha = MakeProject({.Name = QStringLiteral("Alpha"), .MinutesNeeded = 90});
        // The quote in the name is deliberate: the filter test needs a value that has to be
        // escaped on its way to the server.
        Beta = MakeProject({.Name = QStringLiteral("O'Neil Beta"), .Parent = Alpha, .MinutesNeeded = 30});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .MinutesEstimated = 600});
        // Makes the history show the time of day, as in "08:15 - Anruf", so that the time part is
        // compared too.
        if (Configuration)
            Configuration->HistoryShowTime = true;
    }
    void TearDown() override
    {
        // Reset here and not in the test, because a failed ASSERT leaves the test body before its
        // end.
        SysConfiguration.ModuleActiveProjectItems = SysConfiguration.ModuleActiveInvoice = SysConfiguration.ModuleActiveClients = false;
        // Both hooks are set to lambdas that refer to locals of a test.
        ShowProjectInfoHook = nullptr;
        ShowPrintDialogHook = nullptr;
        // Points at the project list of the base fixture, so it is cleared before the base
        // TearDown.
        GlobalProjectList = nullptr;
        // Must come before EmptyConn is released, or MainConnection would point at a destroyed
        // connection. The base TearDown also gets back the filled connection it started with. This
        // works after an incomplete SetUp too, as the resets below accept empty pointers.
        LeaveREST();
        // The data access goes first, then the HTTP client, then the server, so nothing is left
        // that could send to a server already gone.
        RESTDataAccess = TRESTDataAccess();
        RESTHTTPClient.reset();
        RESTServerDatabaseType = adtMySQL;
        Server.reset();
        EmptyConn.reset();
        EmptyDb.reset();
        if (Configuration)
            Configuration->HistoryShowTime = false;
        TreesTest::TearDown();
    }
    void EnterREST()
    {
        RESTMode = true;
        MainConnection = EmptyConn.get();
        // Forgets earlier statements, so that a later look at Statements sees just those sent
        // since this switch.
        Server->ClearStatements();
    }
    void LeaveREST()
    {
        RESTMode = false;
        MainConnection = Conn.get();
    }
    // Every cell of every node, in tree order, with its depth.
    static QStringList Cells(const TdzKLCustomTree& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            // The depth is the number of parents, 0 at the root. An entry two levels down with the
            // text "08:15 - Anruf" thus becomes "2:08:15 - Anruf", so a node under the wrong
            // parent level shows up as a difference.
            int D = 0;
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++D;
            QStringList Row;
            // Columns are joined with "|", so a value that slips into a neighbouring column also
            // changes the string.
            for (int C = 0; C < T.Model()->columnCount(I.parent()); ++C)
                Row << I.siblingAtColumn(C).data(Qt::DisplayRole).toString();
            L << QString::number(D) + QLatin1Char(':') + Row.join(QLatin1Char('|'));
        });
        return L;
    }
    // Reads the tree on the database, then in REST mode; both lists.
    std::pair<QStringList, QStringList> BothWays(TdzKLCustomTree& T)
    {
        // Starts from the database whichever mode the caller was in, and ends there as well; a
        // test that wants REST mode afterwards has to enter it again.
        LeaveREST();
        EXPECT_TRUE(T.Read(QString()));
        const QStringList Direct = Cells(T);
        EnterREST();
        EXPECT_TRUE(T.Read(QString()));
        const QStringList Rest = Cells(T);
        // Without this check two equal lists would prove little, as the second could have come
        // from the database directly.
        const QStringList Sent = Server->Statements();
        LeaveREST();
        EXPECT_FALSE(Sent.isEmpty()) << "the rows came from the server";
        // A question mark would be a parameter mark sent without its value. The check looks at the
        // bare text, so a filter value containing "?" would fail it too.
        for (const QString& S : Sent)
            EXPECT_FALSE(S.contains(QLatin1Char('?'))) << "values are literals for the server: " << S.toStdString();
        return {Direct, Rest};
    }
    bool SentContains(const QString& Part) const
    {
        // Searches the statements since the last EnterREST, not those of one particular read.
        for (const QString& S : Server->Statements())
            if (S.contains(Part))
                return true;
        return false;
    }
};

} // namespace

TEST_P(TreesRESTModeTest, ProjectsTreeReadsThroughTheServerAndOffersNoDragsNorDialogs)
{
    TdzKLTreeProjectsExt T;
    T.SetDisplayDataWithoutMaster(true);
    // The footer is switched on before the first read, so both lists are made with the same
    // options.
    T.SetOptionsExt(ProjectsBit(klpoShowFooter));
    T.Initialize();
    auto [Direct, Rest] = BothWays(T);
    // Two empty lists would be equal as well, so a minimum is asked for: the three projects and at
    // least one further node.
    ASSERT_GE(Direct.size(), 4) << Direct.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rest, Direct);

    // A search text with a quote goes to the server as a literal with the
    // quote doubled and finds the project.
    T.FilterText = QStringLiteral("O'Neil");
    // BothWays has left REST mode, and entering it again also empties the list of statements, so
    // the match below can only stem from the filtered read.
    EnterREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_TRUE(SentContains(QStringLiteral("'%O''Neil%'"))) << Server->Statements().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(T.FindByNr(Beta), nullptr);
    // That Gamma is missing shows that the filter took effect and was not merely sent.
    EXPECT_EQ(T.FindByNr(Gamma), nullptr);
    T.FilterText.clear();
    ASSERT_TRUE(T.Read(QString()));

    // Neither stamps nor projects are taken; no project items,
    // no invoice, no project dialog (all there outside REST mode).
    SysConfiguration.ModuleActiveProjectItems = SysConfiguration.ModuleActiveInvoice = SysConfiguration.ModuleActiveClients = true;
    int Opened = 0;
    // Counts the calls instead of opening a dialog; returning true reports the edit as successful.
    ShowProjectInfoHook = [&](QWidget*, const QString&, bool, int) { ++Opened; return true; };
    TdzKLTreeTimestamps Stamps;
    // Asks for five things and joins the answers with blanks, with an empty string for what is
    // refused. Outside REST mode this gives "stamps  item invoice edit" with two blanks where
    // "project" is missing; with all five refused just the four separating blanks remain.
    const auto Offered = [&] {
        const QModelIndex Node = T.NodeOf(T.FindByNr(Beta));
        const bool DropStamps = T.CanDrop(&Stamps, Node, true), DropProject = T.CanDrop(&T, Node, true);
        T.SetSelectedProject_Nr(Beta);
        // Called before the actions are looked at, since the visibility of the menu items depends
        // on the selected project and the mode.
        T.PopupmenuPopup();
        QStringList Items;
        for (QAction* A : T.PopupMenu()->actions())
            if (A->isVisible())
                Items << A->text();
        // Has to be the last question: the model index taken above does not survive a new read of
        // the tree.
        const bool Edit = T.ExecuteActionEdit(Beta);
        // The edit reads the tree again (on success).
        return QStringList{DropStamps ? "stamps" : "", DropProject ? "project" : "",
                           Items.contains(QStringLiteral("Neue Projektleistung erfassen")) ? "item" : "",
                           Items.contains(QStringLiteral("Projekt abrechnen")) ? "invoice" : "", Edit ? "edit" : ""}
            .join(QLatin1Char(' '));
    };
    LeaveREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(Offered(), QStringLiteral("stamps  item invoice edit")) << "a project is not dropped on itself";
    EXPECT_EQ(Opened, 1);
    EnterREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(Offered(), QStringLiteral("    "));
    // Still 1 from the first round, so the refused edit did not reach the dialog at all.
    EXPECT_EQ(Opened, 1);
    LeaveREST();
}

TEST_P(TreesRESTModeTest, StopFollowsTheUsersStatusOnTheServer)
{
    // The server status and the engine's project list are set to contradict each other, so every
    // answer shows which of the two was asked.
    TdzKLTreeProjects T;
    T.SetDisplayDataWithoutMaster(true);
    T.Initialize();
    // Outside REST mode the engine's running project counts, not the server.
    Server->SetUserStatus([&] {
        TKLObjectUserStatus S;
        S.fields.user_nr = User;
        S.fields.activeproject_nr = Beta;
        return S.ToJSONString().toUtf8();
    }());
    // The engine's list has no running project at this point although the server names Beta, hence
    // the false below.
    GlobalProjectList = PL.get();
    EXPECT_FALSE(T.CheckEnabled(pmcprStopProject, QString()));
    EnterREST();
    EXPECT_TRUE(T.CheckEnabled(pmcprStopProject, QString())) << "the server names a running project";
    // A status for the same user without a running project.
    Server->SetUserStatus([&] {
        TKLObjectUserStatus S;
        S.fields.user_nr = User;
        return S.ToJSONString().toUtf8();
    }());
    EXPECT_FALSE(T.CheckEnabled(pmcprStopProject, QString())) << "the server names none";
    // An empty answer differs from a status that names no project; both must leave the command
    // disabled.
    Server->SetUserStatus({});
    EXPECT_FALSE(T.CheckEnabled(pmcprStopProject, QString())) << "the server knows no status";
    LeaveREST();
    // The list has to be loaded before FindByNr can hand out Gamma. Now the engine has a running
    // project and the server none, the reverse of the start.
    ASSERT_TRUE(PL->ReadProjects(false, {}, false));
    PL->SetActiveProject(PL->FindByNr(Gamma));
    EXPECT_TRUE(T.CheckEnabled(pmcprStopProject, QString()));
    // The project is stopped and the global pointer cleared before the fixture takes the list
    // down.
    PL->Stop();
    GlobalProjectList = nullptr;
}

TEST_P(TreesRESTModeTest, HistoryTreeReadsThroughTheServerAndOffersNoDragsNorDialogs)
{
    // Adds an entry on day d of June 2026 at quarter past h and returns its key; Entry(Alpha, 10,
    // 8, ...) is later shown with 08:15.
    auto Entry = [&](const QString& P, int d, int h, const char* Text) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, h, 15, 0, 0)) + QStringLiteral(", ?, 0)"),
             {Nr, P, User, User, QString::fromUtf8(Text)});
        return Nr;
    };
    Entry(Alpha, 10, 8, "Anruf");
    const QString Quote = Entry(Beta, 10, 9, "O'Neil: 100% zugesagt");
    // Line breaks inside and at the end of the text must survive the way through the server
    // unchanged.
    Entry(Gamma, 11, 7, "Zeile eins\r\nZeile zwei\r\n");

    TdzKLTreeHistoryExt T;
    T.SetDisplayDataWithoutMaster(true);
    auto [Direct, Rest] = BothWays(T);
    // The three entries and the five nodes that group them.
    ASSERT_EQ(Direct.size(), 8) << Direct.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rest, Direct);
    EXPECT_TRUE(Rest.contains(QStringLiteral("2:08:15 - Anruf (Tea Tester)"))) << "the time of day came through";

    // Holds both characters that need treatment: the quote is doubled and the percent sign escaped
    // with "!", giving 100!%, while the outer percent signs remain wildcards.
    T.FilterText = QStringLiteral("'Neil: 100%");
    EnterREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_TRUE(SentContains(QStringLiteral("'%''Neil: 100!%%'"))) << Server->Statements().join(QLatin1Char('\n')).toStdString();
    // One entry matches; it lies at depth 2, so its two parents are listed with it.
    EXPECT_EQ(T.Count(), 3);
    EXPECT_NE(T.FindByNr(Quote), nullptr);

    // No drops (not even time stamps), no edit dialog; both there outside
    // REST mode.
    int Opened = 0;
    // Cancelling means that the edit reports no success even where it is offered; the counter
    // tells whether the dialog was reached.
    ModalFormResponder = [&](QDialog&) {
        ++Opened;
        return int(mrCancel);
    };
    TdzKLTreeTimestamps Stamps;
    const auto Offered = [&] {
        // The entry is selected first because dropping the tree on itself concerns its own
        // selected entries. Clearing the old selection keeps both rounds alike.
        T.selectionModel()->select(T.FindNode(Quote), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const bool DropStamps = T.DropFrom(&Stamps, QModelIndex());
        // The entry is at depth 2, so parent of parent is the top node above it, a different place
        // from where it hangs.
        const bool DropEntries = T.DropFrom(&T, T.FindNode(Quote).parent().parent());
        const bool Edit = T.ExecuteActionEdit(Quote);
        return QStringList{DropStamps ? "stamps" : "", DropEntries ? "entries" : "", Edit ? "edit" : ""}.join(QLatin1Char(' '));
    };
    T.FilterText.clear();
    LeaveREST();
    ASSERT_TRUE(T.Read(QString()));
    // The edit string is empty in both rounds, which leaves the blank at the end; the difference
    // between the modes is seen in Opened.
    EXPECT_EQ(Offered(), QStringLiteral("stamps entries ")) << "the cancelled dialog changes nothing";
    EnterREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(Offered(), QStringLiteral("  "));
    // The one call was made on the database; in REST mode the dialog did not come up.
    EXPECT_EQ(Opened, 1);
    LeaveREST();
}

TEST_P(TreesRESTModeTest, DocumentsTreeReadsThroughTheServer)
{
    const QString Folder = NewGUIDString();
    Exec(QStringLiteral("insert into documentfolders (documentfolder_nr, foldername, comment) values (?, 'Angebote', NULL)"), {Folder});
    const QString Client = NumberedGUID(1);
    // Numbers the documents: sizes 1024, 2048 and 3072, document numbers 1 to 3. The first two
    // belong to Alpha, the third to Gamma.
    int n = 0;
    for (const char* Title : {"Angebot O'Neil", "Vertrag", "Skizze 50%"}) {
        const QString Doc = NewGUIDString();
        Exec(QStringLiteral("insert into documents (document_nr, title, documentfolder_nr, type, filename, filesize, state, documentnumber, "
                            "keywords, comment, date_created, securitylevel) values (?, ?, ?, 0, 'a.txt', ?, 0, ?, '', '', ")
                 + SQLDateTime(Clock) + QStringLiteral(", 2)"),
             {Doc, QString::fromUtf8(Title), Folder, 1024 * (n + 1), n + 1});
        // The link carries the client key, by which the tree below is narrowed to this client.
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, client_nr, creator_nr) values (?, ?, ?, ?, ?)"),
             {NewGUIDString(), n == 2 ? Gamma : Alpha, Doc, Client, User});
        ++n;
    }
    TdzKLTreeDocuments T;
    // Set before the client, so that choosing the client does not already read the tree; BothWays
    // does the reading in the mode it wants.
    T.SetRereadOnMasterChanged(false);
    T.SetMasterClient_Nr(Client);
    auto [Direct, Rest] = BothWays(T);
    // The three documents and their folder.
    ASSERT_EQ(Direct.size(), 4) << Direct.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rest, Direct);

    T.FilterText = QStringLiteral("O'Neil");
    EnterREST();
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_TRUE(SentContains(QStringLiteral("'%O''Neil%'"))) << Server->Statements().join(QLatin1Char('\n')).toStdString();
    // The folder node stays in the list above a match, so only document nodes are collected for
    // the comparison.
    QStringList Titles;
    T.ForEachNode([&](const QModelIndex& I) {
        if (T.Rec(I)->Nodetype == ntdDocument)
            Titles << T.Rec(I)->title;
    });
    EXPECT_EQ(Titles, QStringList{QStringLiteral("Angebot O'Neil")});
    LeaveREST();
}

// The printed project list and history read their header values and rows
// through the server: the same pages as on the database.
TEST_P(TreesRESTModeTest, PrintedListsAreTheSameThroughTheServer)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    // The entry is made on the sub-project Beta while the history is printed for Alpha, so the
    // sub-projects have to be included.
    Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 10, 8, 30, 0, 0)) + QStringLiteral(", 'Angebot besprochen', 0)"),
         {NewGUIDString(), Beta, User, User});
    QTemporaryDir Dir;
    QString Text, FileName;
    // Takes the place of the print dialog and keeps the file name and the page text. If the report
    // cannot be prepared, Text carries the report's errors instead, and the failing expectation
    // prints them.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString& Name, const QString&, bool) {
        FileName = Name;
        Text.clear();
        if (!Report->PrepareReport()) {
            Text = Report->Errors.join(QLatin1Char('|'));
            return false;
        }
        TfrxPDFExport Pdf;
        // Every print overwrites the same file; its content is already in Text by then.
        Pdf.FileName = Dir.filePath(QStringLiteral("list.pdf"));
        if (!Pdf.Export(*Report))
            return false;
        QProcess P;
        P.start(PdfToText, {QStringLiteral("-layout"), Pdf.FileName, QStringLiteral("-")});
        P.waitForFinished(30000);
        Text = QString::fromUtf8(P.readAllStandardOutput());
        return true;
    };
    // Accepts the options dialog unchanged, so both prints run with the same options.
    ModalFormResponder = [](QDialog&) { return int(mrOk); }; // the report options
    // Prints on the database, then in REST mode (read there first).
    const auto BothWays = [&](TdzKLCustomTree& T) {
        LeaveREST();
        EXPECT_TRUE(T.Read(QString()));
        EXPECT_TRUE(T.ExecuteActionPrint(QString())) << Text.toStdString();
        // Copied at once, because the hook overwrites both variables during the second print.
        const std::pair<QString, QString> Direct{Text, FileName};
        EnterREST();
        EXPECT_TRUE(T.Read(QString()));
        EXPECT_TRUE(T.ExecuteActionPrint(QString())) << Text.toStdString();
        LeaveREST();
        EXPECT_EQ(Text, Direct.first);
        EXPECT_EQ(FileName, Direct.second);
        return Direct.first;
    };

    TdzKLTreeHistoryExt H;
    H.SetMasterProject_Nr(Alpha);
    H.FilterUser_Nr = User;
    const QString History = BothWays(H);
    // Equal pages could both lack something, so the expected words are looked for as well. "Kunde"
    // is the client name set in SetUp.
    for (const char* Want : {"Tätigkeitshistorie", "Angebot besprochen", "Alpha", "Kunde", "Tea Tester"})
        EXPECT_TRUE(History.contains(QString::fromUtf8(Want))) << Want << "\n" << History.toStdString();

    TdzKLTreeProjectsExt P;
    P.SetDisplayDataWithoutMaster(true);
    P.Initialize();
    const QString Projects = BothWays(P);
    for (const char* Want : {"Projektliste", "Alpha", "O'Neil Beta", "Gamma"})
        EXPECT_TRUE(Projects.contains(QString::fromUtf8(Want))) << Want << "\n" << Projects.toStdString();
}

// GetParam in SetUp selects the kind of both databases and the type reported for the server.
KL_INSTANTIATE_DB_TESTS(TreesRESTModeTest);
