// The engine's history display on a real database: captions and grouping
// per mode, the time and user parts of an entry, the filters (bound and
// LIKE-escaped), blank texts, the trailing line break and the sort order.
#include "EngineFixture.h"

#include "core/KLFuncsProduct.h"

using namespace kl;
using namespace kl::test;

namespace {

const QString NoType = QStringLiteral("{2326E200-89A4-4046-BDBB-B2043CA04E45}"); // icon 8

class HistoryDisplayTest : public EngineTest {
public:
    QString Alpha, Beta, Gamma, Client2, Delta;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .ProjectType = NoType});
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {NumberedGUID(1)});
        // Delta belongs to another client; its sub-project stays under the
        // first client, so only the main project's client matches.
        Client2 = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname) values (?, 'Zweitkunde')"), {Client2});
        Delta = MakeProject({.Name = QStringLiteral("Delta")});
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client2, Delta});
        Configuration->HistoryShowTime = false;
    }
    void TearDown() override
    {
        if (Configuration)
            Configuration->HistoryShowTime = false;
        EngineTest::TearDown();
    }
    QString AddEntry(const QString& Project, int d, int h, int n, const QString& Text, const QString& Who = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, h, n, 0, 0)) + QStringLiteral(", ?, 0)"),
             {Nr, Project, Who.isEmpty() ? User : Who, User, Text});
        return Nr;
    }
    // "depth:text" of every node in tree order (parents before children,
    // children in the order they were made).
    static QStringList Lines(const THistoryTreeNodes& N)
    {
        QStringList L;
        std::function<void(int, int)> Walk = [&](int Parent, int Depth) {
            for (size_t i = 0; i < N.size(); ++i)
                if (N[i].Parent == Parent) {
                    EXPECT_LT(Parent, int(i)) << "a parent comes before its children";
                    L << QString::number(Depth) + QLatin1Char(':') + N[i].Rec.Text;
                    Walk(int(i), Depth + 1);
                }
        };
        Walk(-1, 0);
        return L;
    }
    THistoryTreeNodes Show(TToDoMode tm, const QString& UserNr = {}, const QString& Main = {}, const QString& Project = {},
                           bool Desc = false, const QString& Search = {}, const QString& Client = {},
                           TDateTime From = 0, TDateTime Till = 0)
    {
        THistoryTreeNodes N{{7, {}}}; // emptied first
        PL->DisplayHistoryTree(N, tm, From, Till, UserNr, Main, Project, Desc, Search, Client);
        return N;
    }
    static QString Day(int d)
    {
        const TDateTime T = EncodeDate(2026, 6, d);
        return DateToStr(T) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), T);
    }
};

} // namespace

TEST_P(HistoryDisplayTest, CaptionsAndGroupingPerMode)
{
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    AddEntry(Beta, 10, 9, 0, QStringLiteral("B1\r\n"));
    AddEntry(Alpha, 10, 10, 0, QStringLiteral("A2\n\n"), Other);
    // An entry of a user who is not in users (MariaDB checks the key).
    if (GetParam() == TestDbKind::MySQL)
        Exec(QStringLiteral("set foreign_key_checks = 0"));
    AddEntry(Gamma, 11, 0, 0, QStringLiteral("G1"), NewGUIDString());
    if (GetParam() == TestDbKind::MySQL)
        Exec(QStringLiteral("set foreign_key_checks = 1"));
    AddEntry(Gamma, 11, 9, 0, QStringLiteral(" \r\n "));
    AddEntry(Delta, 12, 9, 0, QStringLiteral("D1"));
    AddEntry(Alpha, 13, 9, 0, QStringLiteral("   "));

    const QString Unknown = QStringLiteral("<unbekannter Mitarbeiter>");
    const QString A = QStringLiteral("Kunde » Alpha"), B = QStringLiteral("Kunde » Alpha » Beta");
    // Day nodes as the days change, one project node per caption and day
    // (A, B, A gives two), blank texts make no nodes at all, one trailing
    // line break goes.
    THistoryTreeNodes N = Show(tmAll);
    EXPECT_EQ(Lines(N), (QStringList{"0:" + Day(10), "1:" + A, "2:A1 (TESTER)", "2:A2\n (OTHER)", "1:" + B, "2:B1 (TESTER)",
                                     "0:" + Day(11), "1:Kunde » Gamma", "2:G1 (" + Unknown + ")",
                                     "0:" + Day(12), "1:Zweitkunde » Delta", "2:D1 (TESTER)"}));
    // Node kinds, images (a project type's icon from 11 on) and keys.
    ASSERT_EQ(N.size(), 12u);
    EXPECT_EQ(N[0].Rec.nodetype, nthDate);
    EXPECT_EQ(N[0].Rec.nodeImageIndex, -1);
    EXPECT_EQ(N[1].Rec.nodetype, nthProjekt);
    EXPECT_EQ(N[1].Rec.nodeImageIndex, 26);
    EXPECT_EQ(N[2].Rec.nodetype, nthHistory);
    EXPECT_TRUE(IsGUID(N[2].Rec.History_Nr));
    EXPECT_EQ(N[2].Rec.Project_Nr, Alpha);
    EXPECT_EQ(N[2].Rec.User_Nr, User);
    EXPECT_EQ(N[7].Rec.nodeImageIndex, -1) << "icon 8 shows none";

    // Descending: the days the other way round.
    EXPECT_EQ(Lines(Show(tmAll, {}, {}, {}, true)).mid(0, 1), QStringList{"0:" + Day(12)});
    // A client: its projects and those under its main projects, no client name.
    EXPECT_EQ(Lines(Show(tmClient, {}, {}, {}, false, {}, Client2)), (QStringList{"0:" + Day(12), "1:Delta", "2:D1 (TESTER)"}));
    EXPECT_EQ(Lines(Show(tmAll, {}, {}, {}, false, {}, NumberedGUID(1))).mid(0, 2), (QStringList{"0:" + Day(10), "1:Alpha"}))
        << "with a client filter the client is left out of the caption";
    // A main project: its own and its sub-projects' entries, names alone.
    EXPECT_EQ(Lines(Show(tmMainProject, {}, Alpha)),
              (QStringList{"0:" + Day(10), "1:Alpha", "2:A1 (TESTER)", "2:A2\n (OTHER)", "1:Beta", "2:B1 (TESTER)"}));
    // One project: a root line per day and user.
    EXPECT_EQ(Lines(Show(tmProject, {}, {}, Alpha)),
              (QStringList{"0:" + Day(10) + ": TESTER : ", "1:A1 (TESTER)", "0:" + Day(10) + ": OTHER : ", "1:A2\n (OTHER)"}));
    EXPECT_EQ(Lines(Show(tmProject, User, {}, Alpha)), (QStringList{"0:" + Day(10) + " : ", "1:A1"}))
        << "with a user filter: no user in the line nor behind the text";
}

TEST_P(HistoryDisplayTest, TimeInFrontUserFilterDatesAndProjectsOwnCall)
{
    AddEntry(Alpha, 10, 8, 5, QStringLiteral("früh"));
    AddEntry(Alpha, 10, 0, 0, QStringLiteral("ohne Zeit"));
    AddEntry(Beta, 11, 14, 30, QStringLiteral("Beta spät"));
    AddEntry(Beta, 12, 9, 0, QStringLiteral("Beta anderer"), Other);

    Configuration->HistoryShowTime = true;
    EXPECT_EQ(Lines(Show(tmMainProject, User, Alpha)),
              (QStringList{"0:" + Day(10), "1:Alpha", "2:ohne Zeit", "2:08:05 - früh", "0:" + Day(11), "1:Beta", "2:14:30 - Beta spät"}));
    Configuration->HistoryShowTime = false;
    // From the first day to before the third.
    EXPECT_EQ(Lines(Show(tmAll, {}, {}, {}, false, {}, {}, EncodeDate(2026, 6, 11), EncodeDate(2026, 6, 12))),
              (QStringList{"0:" + Day(11), "1:Kunde » Alpha » Beta", "2:Beta spät (TESTER)"}));

    // The project's own call: its user, main project and project.
    ASSERT_TRUE(Load());
    TProject* P = PL->FindByNr(Beta);
    ASSERT_NE(P, nullptr);
    THistoryTreeNodes N;
    P->DisplayHistoryTree(N, tmProject, 0, 0, false, {}, {});
    EXPECT_EQ(Lines(N), (QStringList{"0:" + Day(11) + " : ", "1:Beta spät"}));
    P->DisplayHistoryTree(N, tmMainProject, 0, 0, true, {}, {});
    EXPECT_EQ(Lines(N), (QStringList{"0:" + Day(11), "1:Beta", "2:Beta spät", "0:" + Day(10), "1:Alpha", "2:früh", "2:ohne Zeit"}));
}

TEST_P(HistoryDisplayTest, SearchTextIsBoundAndMatchesAsTyped)
{
    for (const char* T : {"O'Brien rief an", "100% fertig", "100 fertig", "a_b", "axb", "Ausruf!", "') or 1=1 --"})
        AddEntry(Gamma, 10, 9, 0, QString::fromUtf8(T));
    struct Case { const char* Search; QStringList Want; };
    for (const Case& C : {Case{"'", {"O'Brien rief an (TESTER)", "') or 1=1 -- (TESTER)"}}, Case{"%", {"100% fertig (TESTER)"}},
                          Case{"_", {"a_b (TESTER)"}}, Case{"!", {"Ausruf! (TESTER)"}}, Case{"100", {"100% fertig (TESTER)", "100 fertig (TESTER)"}},
                          Case{"') or 1=1 --", {"') or 1=1 -- (TESTER)"}}, Case{"nichts", {}}}) {
        QStringList Got;
        for (const THistoryTreeNode& N : Show(tmAll, {}, {}, {}, false, QString::fromUtf8(C.Search)))
            if (N.Rec.nodetype == nthHistory)
                Got << N.Rec.Text;
        Got.sort();
        QStringList Want = C.Want;
        Want.sort();
        EXPECT_EQ(Got, Want) << C.Search;
    }
}

KL_INSTANTIATE_DB_TESTS(HistoryDisplayTest);
