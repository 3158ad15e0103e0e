// The projects tree on a real database: the query and its filters (bound,
// LIKE-escaped), client → main project → sub-project nesting, the users
// mode, the footer, display, stored layout; then its commands, rights,
// deletes, drag and drop and the printed list.
#include "TreesFixture.h"

#include "trees/dzKLTreeProjects.h"
#include "trees/dzKLTreeTimestamps.h"
#include "trees/dzKLTreesExt.h"

#include "base/KLMenuItemExtended.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"
#include "report/frxExportPDF.h"

#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QtTest/QTest>

using namespace kl;
using namespace kl::test;

namespace {

// Tests fill this with designated initialisers, which C++ accepts only in declaration order, so a
// new field belongs where the existing calls still list theirs in sequence. The defaults describe
// a running main project without a client, with a time account and no minutes.
struct TProj {
    QString Name;
    QString Client{};          // empty: the no-client key
    // Holds the key that AddProject returned for the main project, so the main project has to be
    // inserted first.
    QString Parent{};          // empty: a main project
    int Minutes = 0;
    int Estimated = 0;
    bool Timeaccount = true;
    QString Number{};
    int State = psRunning;
    // Written only for sub-projects; AddProject stores 0 for a main project whatever is set here.
    int SubOrder = 1;
    bool Team = false;
    bool Archived = false;
    bool Cancelled = false;
    int Progress = 0;
    int Accountmode = klamInternalAndExternal;
    QString Comment{};
};

class ProjectsTreeTest : public TreesTest {
public:
    // Inserts the row straight into the table and returns its new key, which tests use as a
    // parent, for assignments and to find the node again.
    QString AddProject(const TProj& S)
    {
        // A main project is stored as its own parent with order 0, while a sub-project carries the
        // key of its main project and its SubOrder. User is both creator and user in charge of
        // every project. An empty number becomes NULL instead of an empty text, and an empty
        // client becomes the numbered key 1.
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, "
                            "creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, teamproject, "
                            "minutesneeded, minutesestimated, projectnumber, progress, comment, billingunit, menuitem) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 60, 1)"),
             {Nr, S.Parent.isEmpty() ? Nr : S.Parent, S.Parent.isEmpty() ? 0 : S.SubOrder, S.Name, User, User,
              QStringLiteral("{2B242451-160F-4B8A-820D-FFA0D418A570}"), S.Client.isEmpty() ? NumberedGUID(1) : S.Client,
              S.State, int(S.Timeaccount), S.Accountmode, int(S.Team), S.Minutes, S.Estimated,
              S.Number.isEmpty() ? QVariant() : QVariant(S.Number), S.Progress, S.Comment});
        // Archived and cancelled are timestamps in the table, not flags, so they are set by a
        // second statement and stay untouched for ordinary projects.
        if (S.Archived)
            Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Nr});
        if (S.Cancelled)
            Exec(QStringLiteral("update projects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Nr});
        return Nr;
    }
    // Returns the key of the assignment, not of the project or the user. One user can be assigned
    // to several projects, so only this key identifies a single user node.
    QString Assign(const QString& Project, const QString& Who, int Minutes)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) "
                            "values (?, ?, ?, ?, 1, 0)"),
             {Nr, Project, Who, Minutes});
        return Nr;
    }
    // The argument replaces the footer default instead of adding to it: a caller that wants users
    // and a footer has to combine both bits. Nothing is loaded here; filters are set on the
    // returned tree first and then Read is called.
    std::unique_ptr<TdzKLTreeProjects> Tree(TdzKLTreeProjectsOptionsExt Ext = ProjectsBit(klpoShowFooter))
    {
        auto T = std::make_unique<TdzKLTreeProjects>();
        T->SetDisplayDataWithoutMaster(true);
        T->SetOptionsExt(Ext);
        return T;
    }
    // The tree as lines: depth by leading blanks, a kind letter (C client,
    // P project, U user, F footer), the text of column 0 and, when not
    // empty, of column 9.
    static QStringList Lines(const TdzKLTreeProjects& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            const TProjectRec* R = T.Rec(I);
            // Depth is the number of valid parents above the node, so a top-level node gets no
            // leading blank and a sub-project under a client's main project gets two.
            int D = 0;
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++D;
            // Every node type other than client, user and footer is printed as P. The footer's
            // caption is left out, which is why its line reads "F  | 2:02" with two blanks: one
            // after the letter, one before the bar.
            const char K = R->Nodetype == ntClient ? 'C' : R->Nodetype == ntUser ? 'U' : R->Nodetype == ntProjectTotal ? 'F' : 'P';
            QString S = QString(D, QLatin1Char(' ')) + QLatin1Char(K) + QLatin1Char(' ')
                + (K == 'F' ? QString() : T.NodeText(I, 0).toString());
            const QString M = T.NodeText(I, 9).toString().trimmed();
            if (!M.isEmpty())
                S += QStringLiteral(" | ") + M;
            L << S;
        });
        return L;
    }
    // Translates the tree's project keys into names through the database, so the result shows
    // which projects were read, independent of how the nodes display them. The order is that of
    // GUIDList.
    QStringList Names(const TdzKLTreeProjects& T)
    {
        QStringList L;
        for (const QString& K : T.GUIDList())
            L << Value(QStringLiteral("select projectname from projects where project_nr = ?"), {K}).toString();
        return L;
    }
};

// Clients in name order, main projects under them, sub-projects under their
// main project; a sub-project whose main project is not listed stands under
// its client with the main project's name in front; projects without a
// client stand at the top level even when read after a client's.
TEST_P(ProjectsTreeTest, NestingOfClientsMainAndSubProjects)
{
    const QString Alpha = AddClient({QStringLiteral("Alpha"), 1});
    const QString Zulu = AddClient({QStringLiteral("Zulu"), 2});
    // Bau and its two sub-projects give 60 + 30 + 20 = 110 minutes, shown as 1:50 on the main
    // project's line.
    const QString Bau = AddProject({.Name = "Bau", .Client = Alpha, .Minutes = 60, .Estimated = 100});
    AddProject({.Name = "Dach", .Client = Alpha, .Parent = Bau, .Minutes = 30, .Estimated = 40, .SubOrder = 2});
    // Inserted after Dach but with the lower SubOrder, so it has to be listed before it. The team
    // flag adds "(Team)" to the expected text.
    AddProject({.Name = "Keller", .Client = Alpha, .Parent = Bau, .Minutes = 20, .SubOrder = 1, .Team = true});
    const QString Alt = AddProject({.Name = "Altbau", .Client = Alpha});
    // Altbau has no minutes of its own, so its 0:05 comes entirely from this sub-project.
    AddProject({.Name = "Fenster", .Client = Alpha, .Parent = Alt, .Minutes = 5, .State = psPaused});
    // Without a time account the 15 minutes still show on the project's own line but stay out of
    // the footer.
    AddProject({.Name = "Web", .Client = Zulu, .Minutes = 15, .Timeaccount = false});
    AddProject({.Name = "Intern", .Minutes = 7});

    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    // The no-client key has its own name in the clients table; it sorts
    // where that name does, and still opens no group.
    QStringList L = Lines(*T);
    // The line is taken out before the order is compared, because its position depends on the name
    // stored for the no-client key. The count of 1 also proves that it stands at the top level, as
    // a nested line would start with a blank.
    EXPECT_EQ(L.removeAll(QStringLiteral("P Intern | 0:07")), 1) << L.join('\n').toStdString();
    EXPECT_EQ(L, QStringList({"C Alpha", " P Altbau | 0:05", "  P Fenster | 0:05", " P Bau | 1:50",
                              "  P Keller (Team) | 0:20", "  P Dach | 0:30", "C Zulu", " P Web | 0:15",
                              "F  | 2:02"}))
        << Lines(*T).join('\n').toStdString();
    // Intern does not count as a client. It does count as a project and as a main project, next to
    // Bau, Altbau and Web.
    EXPECT_EQ(T->TotalClientCount(), 2);
    EXPECT_EQ(T->TotalProjectCount(), 7);
    EXPECT_EQ(T->TotalParentProjectCount(), 4);
    EXPECT_EQ(T->GUIDList().size(), 7);
    // Each project's minutes count once: 60 + 30 + 20 + 5 + 7 (Web has no time account).
    EXPECT_EQ(T->NodeText(T->NodeOf(T->FindByNr(Bau)), 10).toString(), QStringLiteral("2:20"));
    const QModelIndex Footer = T->Model()->index(T->Model()->rowCount() - 1, 0);
    EXPECT_EQ(T->Rec(Footer)->minutesneeded, 122);
    // Only Bau and Dach have estimates: 100 + 40 = 140.
    EXPECT_EQ(T->Rec(Footer)->minutesestimated, 140);
    EXPECT_EQ(T->NodeText(Footer, 0).toString(), QStringLiteral("Gesamtsumme:"));
    // The footer ends the list in both sort directions.
    for (int Dir : {1, 0}) {
        T->Header()->SetSortDirection(Dir);
        T->Sort();
        EXPECT_EQ(T->Rec(T->Model()->index(T->Model()->rowCount() - 1, 0))->Nodetype, ntProjectTotal) << Dir;
    }
    // A sub-project whose main project is not listed: under its client with
    // the main project's name, not under the main project read before it.
    AddProject({.Name = "Aaa", .Client = Alpha, .State = psPaused});
    // Altbau is running, so the filter drops it and leaves Fenster without its main project in the
    // list. Aaa is paused, sorts first and is thus the main project read just before Fenster, the
    // one it must not be nested under.
    T->FilterStatus = fpsPaused;
    T->Read(QString());
    EXPECT_EQ(Lines(*T), QStringList({"C Alpha", " P Aaa", " P Altbau » Fenster | 0:05", "F  | 0:05"}))
        << Lines(*T).join('\n').toStdString();
    // Fenster is the last project read; noParent marks a sub-project whose main project is not in
    // the list.
    EXPECT_TRUE(T->FindByNr(T->GUIDList().last())->noParent);
    T->FilterStatus = fpsAll;
    // Without the footer option no footer.
    T->SetOptionsExt(0);
    T->Read(QString());
    EXPECT_FALSE(Lines(*T).last().startsWith('F'));
}

// The query: every filter bound, the search text matched as typed.
TEST_P(ProjectsTreeTest, QueryFilters)
{
    const QString Alpha = AddClient({QStringLiteral("Alpha"), 1});
    const QString Beta = AddClient({QStringLiteral("Beta"), 2});
    // The percent sign is part of the name, and the number is what the sub-projects below are
    // found by when their main project's number is searched.
    const QString Main = AddProject({.Name = "Haupt 100%", .Client = Alpha, .Number = "P-1"});
    AddProject({.Name = "Unter_a", .Client = Alpha, .Parent = Main, .State = psPaused});
    // Differs from "Unter_a" only in the character at the underscore. If the underscore in the
    // search text "r_a" acted as a LIKE wildcard, this project would be found too.
    AddProject({.Name = "Unterxa", .Client = Alpha, .Parent = Main, .Team = true});
    AddProject({.Name = "O'Brien", .Client = Beta, .Number = "X'1"});
    AddProject({.Name = "Archiv", .Client = Beta, .State = psFinished, .Archived = true});
    AddProject({.Name = "Weg", .Client = Beta, .Cancelled = true});
    const QString Own = AddProject({.Name = "Eigen", .Client = Beta});
    // The assignment carries no minutes; its existence alone links Other to the project. Both the
    // "user" case and the check with restricted rights rely on it being the only one.
    Assign(Own, Other, 0);

    // Set changes a fresh tree before it is read; Expected holds project names in any order, since
    // both lists are sorted before they are compared.
    struct TCase {
        const char* Name;
        std::function<void(TdzKLTreeProjects&)> Set;
        QStringList Expected;
    };
    // A match on a main project brings its sub-projects along: "0%" occurs only in "Haupt 100%",
    // yet both Unter projects are expected as well. SetOptionsExt in a case replaces the whole
    // option set, so the footer bit is gone there, which does not affect the project names.
    const std::vector<TCase> Cases = {
        {"all live, unarchived", [](auto&) {}, {"Haupt 100%", "Unter_a", "Unterxa", "Eigen", "O'Brien"}},
        {"% as typed", [](auto& T) { T.FilterText = "0%"; }, {"Haupt 100%", "Unter_a", "Unterxa"}},
        {"_ as typed", [](auto& T) { T.FilterText = "r_a"; }, {"Unter_a"}},
        {"quote in text", [](auto& T) { T.FilterText = "O'B"; }, {"O'Brien"}},
        {"number equals", [](auto& T) { T.FilterText = "X'1"; }, {"O'Brien"}},
        {"main project's number", [](auto& T) { T.FilterText = "P-1"; }, {"Haupt 100%", "Unter_a", "Unterxa"}},
        {"paused", [](auto& T) { T.FilterStatus = fpsPaused; }, {"Unter_a"}},
        {"archived state filter", [](auto& T) { T.FilterStatus = fpsArchived; }, {"Archiv"}},
        {"archived only", [](auto& T) { T.SetOptionsExt(ProjectsBit(klpoShowArchivedProjectsOnly)); }, {"Archiv"}},
        {"archived too", [](auto& T) { T.SetOptionsExt(ProjectsBit(klpoShowArchivedProjects)); },
         {"Haupt 100%", "Unter_a", "Unterxa", "Archiv", "Eigen", "O'Brien"}},
        {"cancelled only", [](auto& T) { T.SetOptionsExt(ProjectsBit(klpoShowStornierteProjectsOnly)); }, {"Weg"}},
        {"master client", [&](auto& T) { T.SetMasterClient_Nr(Alpha); }, {"Haupt 100%", "Unter_a", "Unterxa"}},
        {"master main project", [&](auto& T) { T.SetMasterParentProject_Nr(Main); }, {"Haupt 100%", "Unter_a", "Unterxa"}},
        {"user", [&](auto& T) { T.SetUser_Nr(Other); }, {"Eigen"}},
        {"no team", [](auto& T) { T.FilterTeam = klftNoTeam; T.FilterText = "Unter"; }, {"Unter_a"}},
        {"team only", [](auto& T) { T.FilterTeam = klftTeamOnly; }, {"Unterxa"}},
        {"other project type", [](auto& T) { T.FilterProjectType_Nr = NewGUIDString(); }, {}},
        {"host's SQL", [](auto& T) { T.FilterSQL = "p.projectname like 'U%'"; }, {"Unter_a", "Unterxa"}},
    };
    for (const TCase& C : Cases) {
        // A new tree for each case keeps a filter from carrying over into the next one.
        auto T = Tree();
        C.Set(*T);
        T->Read(QString());
        QStringList Got = Names(*T), Want = C.Expected;
        Got.sort();
        Want.sort();
        EXPECT_EQ(Got, Want) << C.Name;
    }
    // Without the right to see all projects: only the user's own ones.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    CurrentUserNr = Other;
    auto T = Tree();
    T->Read(QString());
    EXPECT_EQ(Names(*T), QStringList{"Eigen"});
    CurrentUserIsAdmin = true;
}

// The users mode: one user node per assignment under projects with a time
// account; a project's minutes are its users' minutes, a main project's
// those of its own users (once) and of its sub-projects'.
TEST_P(ProjectsTreeTest, UsersMode)
{
    const QString Alpha = AddClient({QStringLiteral("Alpha"), 1});
    // The 999 minutes stored on the project are a decoy: in users mode they must not appear. The
    // expected 1:30 is 30 + 15 from its own users plus 45 from the sub-project.
    const QString Main = AddProject({.Name = "Haupt", .Client = Alpha, .Minutes = 999, .Estimated = 60});
    const QString Sub = AddProject({.Name = "Teil", .Client = Alpha, .Parent = Main, .Estimated = 30});
    const QString Off = AddProject({.Name = "Ohne Konto", .Client = Alpha, .Timeaccount = false});
    Assign(Main, User, 30);
    Assign(Main, Other, 15);
    const QString UP = Assign(Sub, Other, 45);
    // Without a time account the project shows its 0:10 but gets no user node, and the footer
    // leaves the 10 minutes out: 30 + 15 + 45 = 90, or 1:30.
    Assign(Off, User, 10);
    Exec(QStringLiteral("update users set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where user_nr = ?"),
         {NewGUIDString()});

    auto T = Tree(ProjectsBit(klpoShowFooter) | ProjectsBit(klpoShowUsers));
    ASSERT_TRUE(T->Read(QString()));
    // User nodes come in name order, not in the order of assignment, and stand before the
    // sub-projects.
    EXPECT_EQ(Lines(*T), QStringList({"C Alpha", " P Haupt | 1:30", "  U Otto Other | 0:15",
                                      "  U Tea Tester | 0:30", "  P Teil | 0:45", "   U Otto Other | 0:45",
                                      " P Ohne Konto | 0:10", "F  | 1:30"}))
        << Lines(*T).join('\n').toStdString();
    // The user in charge is bold with its own image and hint.
    const TProjectRec* InCharge = nullptr;
    T->ForEachNode([&](const QModelIndex& I) {
        const TProjectRec* R = T->Rec(I);
        // User is also assigned to "Ohne Konto", but that project has no user nodes, so exactly
        // one node can match here.
        if (R->Nodetype == ntUser && R->user_nr == User)
            InCharge = R;
    });
    // Ends the test when no node was found, as the lines below dereference the pointer.
    ASSERT_NE(InCharge, nullptr);
    EXPECT_EQ(InCharge->nodeimageindex, 112);
    EXPECT_EQ(InCharge->nodecomment, QStringLiteral("Verantwortlicher"));
    EXPECT_TRUE(T->NodeFont(T->NodeOf(InCharge), 0).value<QFont>().bold());
    EXPECT_EQ(T->FindByUserProjectNr(UP)->project_nr, Sub);
    // Other has a node under Haupt and one under Teil; the assignment key selects the right one,
    // and the user's key is then read from the selected node.
    T->SetSelectedUserProject_Nr(UP);
    EXPECT_EQ(T->SelectedUser_Nr(), Other);
    EXPECT_EQ(T->SelectedUserProject_Nr(), UP);
    const QModelIndex Footer = T->Model()->index(T->Model()->rowCount() - 1, 0);
    // Estimates still come from the projects, 60 + 30, and not from the assignments. That this
    // equals the 90 minutes worked is a coincidence of the data.
    EXPECT_EQ(T->Rec(Footer)->minutesestimated, 90);
}

// Texts, images and colours of the nodes.
TEST_P(ProjectsTreeTest, Display)
{
    const QString Alpha = AddClient({QStringLiteral("Alpha"), 1, {}, true, QStringLiteral("Notiz")});
    // 90 minutes against an estimate of 60 puts the project over its estimate, and the paused
    // state is the second reason for shading: one cell in column 9, one in column 3.
    const QString P = AddProject({.Name = "Bau", .Client = Alpha, .Minutes = 90, .Estimated = 60, .Number = "B-7",
                                  .State = psPaused, .Progress = 30, .Comment = "Beschreibung des Baus"});
    const QString I = AddProject({.Name = "Ruhend", .Client = Alpha, .State = psInactive});
    const QString N = AddProject({.Name = "Intern", .Client = Alpha, .Accountmode = klamNone});
    // AddProject does not write these two columns, so they are filled in afterwards. The end date
    // stays unset for the check of an empty text.
    Exec(QStringLiteral("update projects set startdate = ") + SQLDateTime(EncodeDate(2026, 3, 2))
             + QStringLiteral(", flatrateprice = 1250.5 where project_nr = ?"),
         {P});
    auto T = Tree();
    // 0x7FF has the low eleven bits set, matching the columns 0 to 10 that these tests address.
    T->SetColumnsAvailable(0x7FF);
    T->Read(QString());
    const QModelIndex B = T->NodeOf(T->FindByNr(P));
    EXPECT_EQ(T->NodeText(B, 1).toString(), QStringLiteral("Beschreibung des Baus"));
    EXPECT_EQ(T->NodeText(B, 2).toString(), QStringLiteral("B-7"));
    EXPECT_EQ(T->NodeText(B, 3).toString(), GetProjectStateText(psPaused, true));
    EXPECT_EQ(T->NodeText(B, 4).toString(), QStringLiteral("Tea Tester"));
    EXPECT_EQ(T->NodeText(B, 5).toString(), DateToStr(EncodeDate(2026, 3, 2)));
    EXPECT_EQ(T->NodeText(B, 6).toString(), QString()) << "no end date";
    EXPECT_EQ(T->NodeText(B, 7).toString(), QStringLiteral("30%"));
    EXPECT_FALSE(T->NodeText(B, 8).toString().isEmpty());
    EXPECT_EQ(T->NodeHint(B, 0).toString(), QStringLiteral("Beschreibung des Baus"));
    // Over the estimate and paused: shaded cells.
    EXPECT_EQ(T->NodeBackground(B, 3).value<QBrush>().style(), Qt::LinearGradientPattern);
    EXPECT_EQ(T->NodeBackground(B, 9).value<QBrush>().style(), Qt::LinearGradientPattern);
    const QModelIndex R = T->NodeOf(T->FindByNr(I));
    EXPECT_EQ(T->NodeText(R, 3).toString(), GetProjectStateText(psInactive, true));
    EXPECT_EQ(T->NodeText(R, 7).toString(), QString()) << "progress 0";
    // The counterpart to the paused project: an inactive state is shown by grey text and not by
    // shading.
    EXPECT_NE(T->NodeBackground(R, 3).value<QBrush>().style(), Qt::LinearGradientPattern);
    EXPECT_EQ(T->NodeForeground(R, 0).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(T->NodeForeground(T->NodeOf(T->FindByNr(N)), 0).value<QColor>(), QColor(0x80, 0x80, 0x80));
    const QModelIndex C = T->Model()->index(0, 0);
    EXPECT_EQ(T->NodeText(C, 0).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(T->NodeForeground(C, 0).value<QColor>(), QColor(0, 0, 0x80));
    EXPECT_EQ(T->NodeImage(C), 105);
    EXPECT_EQ(T->NodeHint(C, 0).toString(), QStringLiteral("Notiz"));
    EXPECT_EQ(T->NodeImage(B), 26) << "the project type's icon";
    const QString Small = NewGUIDString();
    // The icon number 3 lies below the limit, whereas the type AddProject uses shows its icon 26.
    // The project is moved to the new type in the database, so the tree has to be read again
    // before its image changes.
    Exec("insert into projecttypes (projecttype_nr, typename, icon) values (?, 'Klein', 3)", {Small});
    Exec("update projects set projecttype_nr = ? where project_nr = ?", {Small, N});
    T->Read(QString());
    EXPECT_EQ(T->NodeImage(T->NodeOf(T->FindByNr(N))), -1) << "type icons up to 10 show none";
}

// Focus and expansion survive a read; few top-level nodes or a search
// text open everything.
TEST_P(ProjectsTreeTest, SelectionAndExpansionAcrossReads)
{
    QStringList Clients;
    QString Keep;
    // Four clients plus the footer make five top-level nodes, enough for the tree to stay closed
    // after the first read.
    for (int i = 0; i < 4; ++i) {
        const QString C = AddClient({QStringLiteral("Kunde %1").arg(i), i + 1});
        const QString M = AddProject({.Name = QStringLiteral("Haupt %1").arg(i), .Client = C});
        const QString S = AddProject({.Name = QStringLiteral("Teil %1").arg(i), .Client = C, .Parent = M});
        if (i == 2)
            Keep = S;
    }
    auto T = Tree();
    T->Read(QString());
    EXPECT_FALSE(T->isExpanded(T->Model()->index(0, 0))) << "five top-level nodes stay closed";
    // The selected node is a sub-project two levels down in a closed tree. After the next read its
    // main project has to be open, while the client in row 1, which nobody opened, has to stay
    // closed.
    T->SetSelectedProject_Nr(Keep);
    EXPECT_EQ(T->SelectedProject_Nr(), Keep);
    T->expand(T->Model()->index(0, 0));
    T->Read(QString());
    EXPECT_EQ(T->SelectedProject_Nr(), Keep);
    EXPECT_TRUE(T->isExpanded(T->Model()->index(0, 0)));
    EXPECT_FALSE(T->isExpanded(T->Model()->index(1, 0)));
    EXPECT_TRUE(T->isExpanded(T->NodeOf(T->FindByNr(Keep)).parent()));
    // An empty key clears the focus, so the unknown key that follows starts from a tree without a
    // focused node and has to leave it that way.
    T->SetSelectedProject_Nr(QString());
    EXPECT_FALSE(T->FocusedNode().isValid());
    T->SetSelectedProject_Nr(NewGUIDString());
    EXPECT_FALSE(T->FocusedNode().isValid()) << "an unknown key changes nothing";
    // Only one sub-project matches, which leaves its client and the footer at the top level. Row 0
    // is therefore a different client from the one expanded by hand above.
    T->FilterText = QStringLiteral("Teil 3");
    T->Read(QString());
    EXPECT_TRUE(T->isExpanded(T->Model()->index(0, 0)));
}

TEST_P(ProjectsTreeTest, LayoutIsStoredPerTree)
{
    // Both trees use this same key, which is what ties the stored layout to them. It is set before
    // Initialize in both cases.
    const QString Guid = QStringLiteral("{7C1D2E3F-0000-4000-8000-00000000D1D1}");
    {
        TdzKLTreeProjects T;
        T.SetTreeGUID(Guid);
        T.Initialize();
        // With nothing stored under the key yet, the column has its default width, so the 320
        // found later cannot be the default.
        EXPECT_EQ(T.Header()->ColumnWidth(0), 250);
        T.Header()->SetColumnWidth(0, 320);
        T.Header()->SetColumnVisible(9, true);
    }
    // The first tree was destroyed at the end of its block, so this one can get the width and the
    // visible column only from what was stored.
    TdzKLTreeProjects T;
    T.SetTreeGUID(Guid);
    T.Initialize();
    EXPECT_EQ(T.Header()->ColumnWidth(0), 320);
    EXPECT_TRUE(T.Header()->ColumnVisible(9));
}

// TEST_P only defines the test bodies; googletest runs them for the parameters given by an
// instantiation, so a fixture without this line would not have its tests run.
KL_INSTANTIATE_DB_TESTS(ProjectsTreeTest);

} // namespace
