// The time-stamp list on a real database: grouping with sums at every
// level against SQL aggregates, prices and rounding, the filters (bound,
// LIKE-escaped, long key lists, rights), the background reader, the
// in-place comment and the join command.
#include "TreesFixture.h"

#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLTimestampOps.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "base/dzDateTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <tuple>

using namespace kl;
using namespace kl::test;

namespace {

// Gives each test Alpha with the sub-projects Beta and Gamma, two users who may work on all three,
// and rates that are easy to check by hand. The helpers write entries straight into the database
// and flatten the tree, so the two can be compared.
class TimestampsTreeTest : public TreesTest {
public:
    QString Alpha, Beta, Gamma;

    void SetUp() override
    {
        // A fatal failure or skip in the base SetUp does not end this function, so it is asked for
        // before the projects are made.
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .Parent = Alpha, .SubOrder = 2});
        // Other needs a row for each project, because AddStamp adds the minutes to an existing row
        // and does not create one.
        for (const QString& P : {Alpha, Beta, Gamma})
            Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
                 {NewGUIDString(), P, Other});
        // External price: 60 per hour, so each minute costs 1,00. Projects made later in a test
        // are not covered by this update and need their own.
        Exec(QStringLiteral("update projects set priceperbillingunit = 60, billingunit = 60"));
        // Internal cost: 30 per hour for every user, half the external price.
        Exec(QStringLiteral("update users set priceperbillingunitinternal = 30, billingunit = 60"));
    }
    // Inserts an entry of June 2026 and returns its key. The project total and the user's total in
    // that project are raised along with it, as the tests compare both with the sum of the
    // entries. An empty comment is stored as NULL.
    QString AddStamp(const QString& Project, const QString& Who, int d, int h, int n, int Minutes,
                     const QString& Comment = {}, int State = kltssAccountNormal)
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = EncodeDateTime(2026, 6, d, h, n, 0, 0);
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From)) + QStringLiteral(", ?, ")
                 + SQLDateTime(DateOf(From)) + QStringLiteral(", ?, 0, ?)"),
             {Nr, Who, Project, Minutes, State, Comment.isEmpty() ? QVariant() : QVariant(Comment)});
        Exec(QStringLiteral("update projects set minutesneeded = minutesneeded + ? where project_nr = ?"), {Minutes, Project});
        Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ? where project_nr = ? and user_nr = ?"), {Minutes, Project, Who});
        return Nr;
    }
    // Five entries, 270 minutes: Alpha 60 + 120, Beta 30, Gamma 45 + 15. Each of the two users has
    // 135, so sums by user and by project can both be worked out by hand.
    void Fill()
    {
        AddStamp(Alpha, User, 10, 8, 0, 60);
        AddStamp(Beta, User, 10, 9, 0, 30);
        AddStamp(Gamma, User, 11, 9, 0, 45);
        AddStamp(Gamma, Other, 12, 9, 0, 15);
        AddStamp(Alpha, Other, 12, 10, 0, 120);
    }
    // Each call gives a new tree, so no grouping or filter carries over from one case to the next.
    std::unique_ptr<TdzKLTreeTimestamps> Tree()
    {
        auto T = std::make_unique<TdzKLTreeTimestamps>();
        T->SetDisplayDataWithoutMaster(true);
        return T;
    }
    // Each group: caption text, depth, and its minutes; entries as "-".
    struct TLine { int Depth; TKLTimestampNodeType Type; QString Caption; int Minutes; };
    // Flattens the tree in display order. An entry's Caption is its times_nr, so the filter tests
    // can compare it with the keys AddStamp returned.
    static std::vector<TLine> Lines(const TdzKLTreeTimestamps& T)
    {
        std::vector<TLine> L;
        T.ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = T.Rec(I);
            // The depth is the number of parents above the node: 0 for a top-level group and for
            // the totals row.
            int D = 0;
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++D;
            L.push_back({D, R->nodetype, R->nodetype == nttsTimestamp ? R->times_nr.Text() : R->groupbytext.Text(), R->MinutesNeeded});
        });
        return L;
    }
    // Every group's minutes equal the SQL sum of the live stamps below it.
    void ExpectGroupSumsMatchSQL(const TdzKLTreeTimestamps& T)
    {
        T.ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = T.Rec(I);
            if (R->nodetype == nttsTimestamp)
                return;
            // Collects the keys of the entries below a group as quoted SQL text for the in list.
            QStringList Keys;
            // A std::function and not auto, because the lambda calls itself. It goes down through
            // every level, so a main project's group also covers the entries of its sub-project
            // groups.
            std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& P) {
                for (int i = 0; i < T.Model()->rowCount(P); ++i) {
                    const QModelIndex C = T.Model()->index(i, 0, P);
                    if (const TTimestampRec* CR = T.Rec(C); CR->nodetype == nttsTimestamp)
                        Keys << QLatin1Char('\'') + CR->times_nr + QLatin1Char('\'');
                    Walk(C);
                }
            };
            // The totals row has no entries below it; its sum is checked against the whole tree,
            // walked from the root.
            if (R->nodetype == nttsTimestampTotal) {
                Walk(QModelIndex());
            } else {
                Walk(I);
            }
            // An empty in list is not valid SQL, so a group without entries is compared with 0 and
            // no query is sent.
            const int Sql = Keys.isEmpty() ? 0
                : Int(QStringLiteral("select sum(minutesneeded) from times where storniert is null and times_nr in (") + Keys.join(QLatin1Char(',')) + QLatin1Char(')'));
            EXPECT_EQ(R->MinutesNeeded, Sql) << R->groupbytext.toStdString();
        });
    }
};

// Minutes, cost and price of every group and of the totals row, in tree order.
std::vector<std::tuple<int, qint64, qint64>> TimestampGroupSums(const TdzKLTreeTimestamps& T)
{
    std::vector<std::tuple<int, qint64, qint64>> Sums;
    T.ForEachNode([&](const QModelIndex& I) {
        // Raw gives the stored integer amounts, so two lists of sums can be compared exactly,
        // without any rounding of floating-point values.
        if (const TTimestampRec* R = T.Rec(I); R && R->nodetype != nttsTimestamp)
            Sums.emplace_back(R->MinutesNeeded, R->PriceIntern.Raw(), R->PriceExtern.Raw());
    });
    return Sums;
}

} // namespace

TEST_P(TimestampsTreeTest, GroupingsKeepSubProjectsUnderTheirMainProjectAndSumEveryLevel)
{
    Fill();
    struct Case { const char* Name; int GroupBy; bool ByUser; std::vector<std::pair<int, int>> Groups; };
    // (depth, minutes) of every group node in tree order.
    const Case Cases[] = {
        {"project", klgbtsProject, false, {{0, 270}, {1, 30}, {1, 60}, {0, 270}}},
        {"user and project", klgbtsProject, true, {{0, 135}, {1, 135}, {2, 15}, {0, 135}, {1, 135}, {2, 30}, {2, 45}, {0, 270}}},
        {"day", klgbtsDate, false, {{0, 90}, {0, 45}, {0, 135}, {0, 270}}},
        {"month by user", klgbtsMonth, true, {{0, 135}, {1, 135}, {0, 135}, {1, 135}, {0, 270}}},
        {"none", klgbtsNone, false, {{0, 270}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto T = Tree();
        T->SetGroupBy(C.GroupBy);
        // Grouping and filter are set before Read, as the groups and their sums are built while
        // reading.
        T->GroupByUser = C.ByUser;
        T->SetFilterDate(klfdDateThisMonth);
        ASSERT_TRUE(T->Read(QString()));
        std::vector<std::pair<int, int>> Groups;
        // Drops the entries and keeps the groups and the totals row, which the expected lists
        // contain.
        for (const TLine& L : Lines(*T))
            if (L.Type != nttsTimestamp)
                Groups.emplace_back(L.Depth, L.Minutes);
        EXPECT_EQ(Groups, C.Groups);
        // Count gives the number of entries; groups and the totals row are not included.
        EXPECT_EQ(T->Count(), 5);
        EXPECT_EQ(T->TotalMinutesNeeded(), 270);
        ExpectGroupSumsMatchSQL(*T);
    }
    // The sub-project groups' captions name the main project.
    auto T = Tree();
    T->SetGroupBy(klgbtsProject);
    T->GroupByUser = false;
    T->Read(QString());
    const auto L = Lines(*T);
    // Only the end of the caption is compared, so what stands in front of the project name is left
    // open.
    EXPECT_TRUE(L[0].Caption.endsWith(QStringLiteral("Alpha")));
    // The first project group at depth 1 is Beta's, which comes before Gamma's.
    const auto Sub = std::find_if(L.begin(), L.end(), [](const TLine& X) { return X.Type == nttsProjekt && X.Depth == 1; });
    // Guards the dereference below; without a sub-project group the iterator points past the end.
    ASSERT_NE(Sub, L.end());
    EXPECT_TRUE(Sub->Caption.endsWith(QStringLiteral("Alpha » Beta"))) << Sub->Caption.toStdString();
    EXPECT_EQ(L.back().Type, nttsTimestampTotal);
}

TEST_P(TimestampsTreeTest, GroupsFollowTheDatabasesOwnOrderOfNames)
{
    // "aaa" sorts after "Alpha" byte by byte (SQLite) and before it regardless
    // of case (MariaDB). A sub-project's group goes under its main project's
    // group only when its rows come after the main project's, so the place
    // of its group shows which order the list took, in both directions.
    const QString Sub = MakeProject({.Name = QStringLiteral("aaa"), .Parent = Alpha});
    AddStamp(Alpha, User, 10, 8, 0, 60);
    AddStamp(Sub, User, 10, 9, 0, 30);
    AddStamp(Sub, User, 11, 9, 0, 15);
    // In SQLite's order Alpha's rows come first and the group of "aaa" goes below Alpha's. In
    // MariaDB's order "aaa" comes first and its group stands beside it.
    const int Depth = GetParam() == TestDbKind::SQLite ? 1 : 0;
    // Reversing the sort direction must not change the place of the group, so the same depth is
    // expected both times.
    for (int Direction = 0; Direction < 2; ++Direction) {
        SCOPED_TRACE(Direction);
        auto T = Tree();
        T->SetGroupBy(klgbtsProject);
        T->GroupByUser = true;
        T->SetSortDirection(Direction);
        T->SetFilterDate(klfdDateThisMonth);
        ASSERT_TRUE(T->Read(QString()));
        const auto L = Lines(*T);
        const auto G = std::find_if(L.begin(), L.end(), [](const TLine& X) {
            return X.Type == nttsProjekt && X.Caption.endsWith(QStringLiteral("aaa"));
        });
        ASSERT_NE(G, L.end());
        // One level is added because the groups by user stand above the project groups.
        EXPECT_EQ(G->Depth, Depth + 1) << G->Caption.toStdString();
        // 30 + 15 minutes, both in one group.
        EXPECT_EQ(G->Minutes, 45);
        ExpectGroupSumsMatchSQL(*T);
    }
}

TEST_P(TimestampsTreeTest, PricesRoundingFlatRateAndBillingState)
{
    const QString Flat = MakeProject({.Name = QStringLiteral("Pauschal"), .FlatratePrice = 500});
    // Together with the price of 60 this makes Alpha charge 60 for every 15 minutes; the internal
    // rate is per hour and does not change.
    Exec(QStringLiteral("update projects set billingunit = 15 where project_nr = ?"), {Alpha});
    // Needed because the update in SetUp ran before this project existed.
    Exec(QStringLiteral("update projects set priceperbillingunit = 60 where project_nr = ?"), {Flat});
    const QString A = AddStamp(Alpha, User, 10, 8, 0, 16);
    const QString D = AddStamp(Alpha, User, 10, 9, 0, 30, {}, kltssDontAccount);
    const QString F = AddStamp(Flat, User, 10, 10, 0, 60);
    struct Case { TKLRoundTimestampMode Mode; int Minutes; qint64 ExternRaw; };
    // ExternRaw has four decimals. Unrounded, 16 minutes are 16/15 of 60, or 64,00, stored as
    // 640000. Rounded up to 30 minutes they are two units, or 120,00, stored as 1200000.
    for (const Case& C : {Case{rtsmNone, 16, 640000}, Case{rtsmTimestamp, 30, 1200000}}) {
        SCOPED_TRACE(int(C.Mode));
        auto T = Tree();
        T->RoundMode = C.Mode;
        ASSERT_TRUE(T->Read(QString()));
        const TTimestampRec* R = T->FindByNr(A);
        ASSERT_NE(R, nullptr);
        EXPECT_EQ(R->MinutesNeeded, C.Minutes);
        EXPECT_EQ(R->PriceExtern.Raw(), C.ExternRaw);                  // 16/15 × 60 or two units
        // Expected in both modes: the internal cost follows the 16 minutes worked, even when 30
        // are shown and charged.
        EXPECT_EQ(R->PriceIntern.Raw(), Currency::FromDouble(8.0).Raw()); // 16 min at 30 per hour
        const TTimestampRec* RD = T->FindByNr(D);
        // An entry that is not to be accounted has no external price, but its 30 minutes still
        // cost 15,00 internally.
        EXPECT_EQ(RD->PriceExtern, Currency());
        EXPECT_EQ(RD->PriceIntern, Currency::FromDouble(15.0));
        const TTimestampRec* RF = T->FindByNr(F);
        // The record keeps the price by time although the cell shows the flat-rate text instead,
        // so the sums have to leave it out on their own.
        EXPECT_EQ(RF->PriceExtern, Currency::FromDouble(60.0));
        EXPECT_EQ(T->NodeText(RF->node, 3).toString(), QStringLiteral("(Pauschale)"));
        // The flat rate stays out of the external sum; the minutes and cost count.
        EXPECT_EQ(T->TotalPriceExtern().Raw(), C.ExternRaw);
        // 106 minutes unrounded and 120 rounded, with the flat-rate hour in both.
        EXPECT_EQ(T->TotalMinutesNeeded(), C.Minutes + 30 + 60);
        EXPECT_EQ(T->TotalPriceIntern(), Currency::FromDouble(8.0 + 15.0 + 30.0));
        // The read's group sums are those RecalcGroupSum makes of its entries.
        const auto Sums = TimestampGroupSums(*T);
        // Sums built up while reading and sums recalculated afterwards come from different steps;
        // comparing them before and after the call shows that both follow the same rules.
        T->RecalcGroupSum();
        EXPECT_EQ(TimestampGroupSums(*T), Sums);
        EXPECT_EQ(T->TotalPriceExtern().Raw(), C.ExternRaw);
    }
    // Without the totals row the running sums stand, the flat rate in them.
    auto T = Tree();
    // Clears all the extra options at once, the totals row among them.
    T->OptionsExt = 0;
    ASSERT_TRUE(T->Read(QString()));
    const TTimestampRec* RF = T->FindByNr(F);
    ASSERT_NE(RF, nullptr);
    // The parent of the flat-rate entry is the group of its user, as the tree keeps its default
    // grouping.
    const TTimestampRec* G = T->Rec(RF->node.parent());
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->PriceExtern, Currency::FromDouble(64.0 + 60.0));   // the user's: Alpha's 16 minutes and the flat rate's own
}

// 100 + 15 + 15 minutes at 68,50 an hour: rows of 114,17, 17,13 and 17,13;
// the totals row shows their sum, 148,43, not that of the unrounded prices.
TEST_P(TimestampsTreeTest, TheTotalsRowIsTheSumOfTheShownRows)
{
    Exec(QStringLiteral("update projects set priceperbillingunit = 68.5 where project_nr = ?"), {Alpha});
    // The same rate inside and outside, so one set of expected numbers serves for both columns.
    Exec(QStringLiteral("update users set priceperbillingunitinternal = 68.5"));
    const QString Stamps[] = {AddStamp(Alpha, User, 10, 8, 0, 100), AddStamp(Alpha, User, 10, 10, 0, 15),
                              AddStamp(Alpha, User, 10, 11, 0, 15)};
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    // Four decimals again: 100 minutes are 114,1667 and become 114,17; 15 minutes are 17,125 and
    // become 17,13.
    const qint64 Rows[] = {1141700, 171300, 171300};
    for (int I = 0; I < 3; ++I) {
        const TTimestampRec* R = T->FindByNr(Stamps[I]);
        ASSERT_NE(R, nullptr);
        EXPECT_EQ(R->PriceExtern.Raw(), Rows[I]);
        EXPECT_EQ(R->PriceIntern.Raw(), Rows[I]);
    }
    // 114,17 + 17,13 + 17,13 = 148,43. Rounding only at the end would give 148,42, since 130
    // minutes are 148,4167.
    EXPECT_EQ(T->TotalPriceExtern().Raw(), 1484300);
    EXPECT_EQ(T->TotalPriceIntern().Raw(), 1484300);
    // A recalculation must arrive at the same total as the read.
    T->RecalcGroupSum();
    EXPECT_EQ(T->TotalPriceExtern().Raw(), 1484300);
}

TEST_P(TimestampsTreeTest, FiltersAreBoundAndMatchAsTyped)
{
    // The apostrophe would end a text literal if the filter were spliced into the statement, and
    // the percent sign is a LIKE wildcard.
    const QString Quote = AddStamp(Alpha, User, 10, 8, 0, 10, QStringLiteral("O'Neil 100% fertig"));
    // The counterpart: "100%" would match this comment too if the percent sign worked as a
    // wildcard.
    const QString Plain = AddStamp(Beta, User, 10, 9, 0, 20, QStringLiteral("100 Prozent"));
    const QString Old = AddStamp(Gamma, User, 1, 9, 0, 30);
    // Only itemdate moves to May while fromtime stays on 1 June, so the month filters are shown to
    // go by itemdate.
    Exec(QStringLiteral("update times set itemdate = ") + SQLDateTime(EncodeDate(2026, 5, 31)) + QStringLiteral(" where times_nr = ?"), {Old});
    const QString Theirs = AddStamp(Gamma, Other, 12, 9, 0, 40);
    // 300 keys that match nothing, then Beta's, then a text with a quote and SQL in it. As bound
    // values they find Beta's entry alone; as part of the statement the last one would change its
    // meaning.
    TStringList ManyKeys;
    for (int i = 0; i < 300; ++i)
        ManyKeys.Add(NewGUIDString());
    ManyKeys.Add(Beta);
    ManyKeys.Add(QStringLiteral("') or 1=1 --"));
    struct Case { const char* Name; std::function<void(TdzKLTreeTimestamps&)> Set; QStringList Expected; };
    // The underscore case expects no entry, as no comment contains "100_"; as a wildcard it would
    // match both comments. The main project case finds Beta's and Gamma's entries along with
    // Alpha's.
    const std::vector<Case> Cases = {
        {"quote", [](auto& T) { T.FilterText = QStringLiteral("O'Neil"); }, {Quote}},
        {"percent as typed", [](auto& T) { T.FilterText = QStringLiteral("100%"); }, {Quote}},
        {"underscore as typed", [](auto& T) { T.FilterText = QStringLiteral("100_"); }, {}},
        {"this month on the clock", [](auto& T) { T.SetFilterDate(klfdDateThisMonth); }, {Quote, Plain, Theirs}},
        {"last month", [](auto& T) { T.SetFilterDate(klfdDateLastMonth); }, {Old}},
        {"302 keys, bound", [&](auto& T) { T.SetFilterProjectGUIDS(ManyKeys); }, {Plain}},
        {"a user", [&](auto& T) { T.FilterUser_Nr = Other; }, {Theirs}},
        {"main project master", [&](auto& T) { T.SetMasterParent_Project_Nr(Alpha); T.SetFilterDate(klfdDateAll); }, {Quote, Plain, Old, Theirs}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto T = Tree();
        // Starts with no limit on the date; the cases about months then set their own in C.Set.
        T->SetFilterDate(klfdDateAll);
        C.Set(*T);
        ASSERT_TRUE(T->Read(QString()));
        QStringList Got;
        for (const TLine& L : Lines(*T))
            if (L.Type == nttsTimestamp)
                Got << L.Caption;
        QStringList Want = C.Expected;
        // Both lists are sorted because only the choice of entries matters here, not their order.
        Got.sort();
        Want.sort();
        EXPECT_EQ(Got, Want);
    }
    // Without "Zeiten anderer Mitarbeiter sehen" only the own entries, whatever the user filter says.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    auto T = Tree();
    T->SetFilterDate(klfdDateAll);
    T->FilterUser_Nr = Other;
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->FindByNr(Theirs), nullptr);
    EXPECT_NE(T->FindByNr(Quote), nullptr);
    // A range that is exactly the month before the clock's is recognised as "last month"; one that
    // starts on the 2nd and has no end counts as user-defined.
    EXPECT_EQ(TdzKLTreeTimestamps::CalcFilterDate(EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31)), klfdDateLastMonth);
    EXPECT_EQ(TdzKLTreeTimestamps::CalcFilterDate(EncodeDate(2026, 5, 2), 0), klfdDateUserdefined);
}

// The list finds exactly the stamps of its statement (BuildSQL's text, whose
// joins drop stamps of a missing user, of deleted, archived or incomplete
// projects), with each filter on the stamp and on its project, in the
// foreground and the background alike. MariaDB's foreign keys keep out the
// rows that name a missing user, type or client.
TEST_P(TimestampsTreeTest, TheListHoldsExactlyTheStampsOfItsStatement)
{
    Fill();
    // An entry that is not to be accounted still belongs to the unfiltered list, and only the
    // status filters separate it.
    const QString Kept = AddStamp(Beta, Other, 13, 9, 0, 25, {}, kltssDontAccount);
    const QString Deleted = AddStamp(Alpha, User, 13, 10, 0, 5);
    // Deleted entries stay in the table; a value in storniert marks them.
    Exec(QStringLiteral("update times set storniert = itemdate where times_nr = ?"), {Deleted});
    const bool Dangling = GetParam() == TestDbKind::SQLite;
    // An entry whose user does not exist can be made on SQLite only; elsewhere the key stays
    // empty.
    const QString NoUser = Dangling ? AddStamp(Alpha, NewGUIDString(), 13, 11, 0, 5) : QString();
    // Keys that differ from their project's or user's in case only: SQLite
    // joins keys as they are, MariaDB regardless of case.
    const bool ExactKeys = GetParam() == TestDbKind::SQLite;
    const QStringList CaseOnly = {AddStamp(Gamma.toLower(), User, 13, 12, 0, 5), AddStamp(Gamma, User.toLower(), 13, 13, 0, 5)};
    // Dangling marks changes that leave a key pointing nowhere and that MariaDB refuses; they are
    // skipped there.
    struct Bad { const char* Name; const char* Change; bool Dangling; };
    // One project is made for each change, with one entry in it. Only the internal-only project
    // keeps its entry in the unfiltered list; the others drop out of it.
    const Bad Bads[] = {
        {"deleted", "update projects set storniert = '2026-06-01 00:00:00' where project_nr = ?", false},
        {"archived", "update projects set archived = '2026-06-01 00:00:00' where project_nr = ?", false},
        {"no type", "update projects set projecttype_nr = '{00000000-0000-0000-0000-00000000A001}' where project_nr = ?", true},
        {"no client", "update projects set client_nr = '{00000000-0000-0000-0000-00000000A002}' where project_nr = ?", true},
        {"no main project", "update projects set parent_project_nr = '{00000000-0000-0000-0000-00000000A003}' where project_nr = ?", false},
        {"internal only", "update projects set accountmode = 1 where project_nr = ?", false},
    };
    for (const Bad& B : Bads) {
        if (B.Dangling && !Dangling)
            continue;
        const QString P = MakeProject({.Name = QString::fromLatin1(B.Name)});
        Exec(QString::fromLatin1(B.Change), {P});
        AddStamp(P, User, 14, 9, 0, 10);
    }
    const QString Type = Value(QStringLiteral("select projecttype_nr from projects where project_nr = ?"), {Alpha}).toString();
    struct Case { const char* Name; std::function<void(TdzKLTreeTimestamps&)> Set; };
    const std::vector<Case> Cases = {
        {"all", [](auto&) {}},
        {"not accounted", [](auto& T) { T.FilterStatus = klfstsNotAccounted; }},
        {"not to be accounted", [](auto& T) { T.FilterStatus = klfstsNotAccountable; }},
        {"archived only", [](auto& T) { T.OptionsExt |= 1u << kltsShowArchivedProjectsOnly; }},
        {"project type and user", [&](auto& T) { T.FilterProjecttype_Nr = Type; T.FilterUser_Nr = Other; }},
        {"main project", [&](auto& T) { T.SetMasterParent_Project_Nr(Alpha); }},
        {"project keys", [&](auto& T) { T.SetFilterProjectGUIDS(TStringList({Beta, Gamma})); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Both readers are held against the same statement, each with a new tree.
        for (const bool Background : {false, true}) {
            SCOPED_TRACE(Background ? "background" : "foreground");
            auto T = Tree();
            T->SetGroupBy(klgbtsProject);
            T->SetFilterDate(klfdDateAll);
            C.Set(*T);
            // The statement is built after C.Set, so it carries the filters of this case. BuildSQL
            // fills Params with the values to bind.
            QVariantList Params;
            QStringList Want;
            for (auto Q = DataOpenSQL(T->BuildSQL(QString(), Params), Params); !Q->Eof(); Q->Next())
                Want << Q->FieldByName(QStringLiteral("times_nr"))->AsString();
            if (Background) {
                ASSERT_TRUE(T->ReadThread(QString()));
                QElapsedTimer W;
                W.start();
                // The worker's result arrives through the event loop, so events have to be
                // processed while waiting. After ten seconds the loop gives up and the check below
                // fails.
                while (T->IsReading && W.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                ASSERT_FALSE(T->IsReading);
            } else {
                ASSERT_TRUE(T->Read(QString()));
            }
            QStringList Got;
            for (const TLine& L : Lines(*T))
                if (L.Type == nttsTimestamp)
                    Got << L.Caption;
            Got.sort();
            Want.sort();
            EXPECT_EQ(Got, Want);
            // The comparison above would also pass if statement and list were wrong in the same
            // way, so the unfiltered case is checked against fixed numbers and keys as well.
            if (QString(QLatin1String(C.Name)) == QLatin1String("all")) {
                // Fill's five, Kept and the internal-only project's (and on MariaDB those of CaseOnly)
                EXPECT_EQ(Got.size(), ExactKeys ? 7 : 9);
                for (const QString& Nr : CaseOnly)
                    EXPECT_EQ(Got.contains(Nr), !ExactKeys);
                EXPECT_TRUE(Got.contains(Kept));
                EXPECT_FALSE(Got.contains(Deleted));
                EXPECT_FALSE(Dangling && Got.contains(NoUser));
            }
        }
    }
}

TEST_P(TimestampsTreeTest, TheBackgroundReaderBuildsTheSameList)
{
    Fill();
    // The list read in the foreground is the reference for the background one; both use the same
    // grouping.
    auto Fore = Tree();
    Fore->SetGroupBy(klgbtsProject);
    ASSERT_TRUE(Fore->Read(QString()));
    auto Back = Tree();
    Back->SetGroupBy(klgbtsProject);
    std::vector<TdzKLReadProgress> States;
    // Records a state only when it differs from the last one, since progress may be reported many
    // times while reading.
    Back->OnReadProgress = [&](QObject*, int, int, bool&, TdzKLReadProgress State) {
        if (States.empty() || States.back() != State)
            States.push_back(State);
    };
    ASSERT_TRUE(Back->ReadThread(QString()));
    EXPECT_EQ(States, std::vector<TdzKLReadProgress>{rpStart}) << "the start is told before the worker reads";
    // No events have been processed since ReadThread, so the finished result cannot have been
    // taken over yet. Until then the tree is disabled and empty, and its commands are refused.
    EXPECT_TRUE(Back->IsReading);
    EXPECT_FALSE(Back->isEnabled());
    EXPECT_EQ(Back->Count(), 0);
    EXPECT_FALSE(Back->CheckEnabled(pmctsExpandAll, QString()));
    QElapsedTimer W;
    W.start();
    // Lets the event loop run until the result has been taken over, for ten seconds at most.
    while (Back->IsReading && W.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(Back->IsReading);
    EXPECT_TRUE(Back->isEnabled());
    EXPECT_EQ(States, (std::vector<TdzKLReadProgress>{rpStart, rpFinished}));
    const auto A = Lines(*Fore), B = Lines(*Back);
    // The loop below uses one index for both lists, so it may only run when they have the same
    // length.
    ASSERT_EQ(A.size(), B.size());
    for (size_t i = 0; i < A.size(); ++i) {
        EXPECT_EQ(A[i].Caption, B[i].Caption);
        EXPECT_EQ(A[i].Minutes, B[i].Minutes);
        EXPECT_EQ(A[i].Depth, B[i].Depth);
    }
}

// A read that fails in the background says so once the list is back;
// an empty list alone would pass for "no entries".
TEST_P(TimestampsTreeTest, AFailedBackgroundReadIsReported)
{
    Fill();
    // Takes the table away so that the worker's query fails after ReadThread has already returned
    // true.
    Exec(QStringLiteral("alter table times rename to times_gone"));
    auto T = Tree();
    Dialogs.clear();
    Answer = mrOk;
    ASSERT_TRUE(T->ReadThread(QString()));
    QElapsedTimer W;
    W.start();
    while (T->IsReading && W.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Renamed back before the checks, because a failing ASSERT leaves the function at once and the
    // table would stay gone.
    Exec(QStringLiteral("alter table times_gone rename to times"));
    ASSERT_FALSE(T->IsReading);
    EXPECT_TRUE(T->isEnabled());
    // The failed read leaves an enabled but empty list, and exactly one message that names the
    // table.
    EXPECT_EQ(T->Count(), 0);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Datenbankfehler"));
    EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("times"), Qt::CaseInsensitive)) << Dialogs[0].Content.toStdString();
}

TEST_P(TimestampsTreeTest, CommentEditedInPlaceKeepsItsFirstLine)
{
    const QString Nr = AddStamp(Alpha, User, 10, 8, 0, 10, QStringLiteral("alt"));
    // Comments are edited in place where the entry may be edited: in the
    // extended list, with the entry selected.
    TdzKLTreeTimestamps Plain;
    Plain.SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(Plain.Read(QString()));
    Plain.SetSelectedTimes_Nr(Nr);
    EXPECT_FALSE(Plain.Model()->flags(Plain.FindNode(Nr).siblingAtColumn(9)) & Qt::ItemIsEditable);
    auto T = std::make_unique<TdzKLTreeTimestampsExt>();
    T->SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(T->Read(QString()));
    T->SetSelectedTimes_Nr(Nr);
    // The same row in column 9, the comment. Its neighbour in column 1 has to stay locked even in
    // the extended list.
    const QModelIndex Cell = T->FindNode(Nr).siblingAtColumn(9);
    EXPECT_TRUE(T->Model()->flags(Cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(T->Model()->flags(Cell.siblingAtColumn(1)) & Qt::ItemIsEditable);
    // The text is cut at the line break, so "zweite" reaches neither the database nor the list.
    ASSERT_TRUE(T->Model()->setData(Cell, QStringLiteral("erste Zeile\r\nzweite"), Qt::EditRole));
    EXPECT_EQ(Value(QStringLiteral("select comment from times where times_nr = ?"), {Nr}).toString(), QStringLiteral("erste Zeile"));
    // The edit also records who made it.
    EXPECT_EQ(Value(QStringLiteral("select lastchangeby_nr from times where times_nr = ?"), {Nr}).toString(), User);
    EXPECT_EQ(T->NodeText(Cell, 9).toString(), QStringLiteral("erste Zeile"));
}

TEST_P(TimestampsTreeTest, JoinOfferingTheGapAndRefusals)
{
    // Minutes is the length of the first entry afterwards, Total that of the project, Live the
    // number of entries not deleted.
    struct Case { const char* Name; int Answer; int Minutes; int Total; int Live; };
    // Entries of 60 and 30 minutes with a gap of 30 between them. Button 100 adds the gap and
    // gives 120, button 101 leaves it out and gives 90, and button 102 changes nothing, so the
    // first entry keeps its 60 and both remain.
    const Case Cases[] = {
        {"gap taken", 100, 120, 120, 1},
        {"gap removed", 101, 90, 90, 1},
        {"cancelled", 102, 60, 90, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Entries and both kinds of totals are reset, so each case begins with the same 90
        // minutes.
        Exec(QStringLiteral("delete from times"));
        Exec(QStringLiteral("update projects set minutesneeded = 0"));
        Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
        const QString A = AddStamp(Alpha, User, 10, 8, 0, 60);
        AddStamp(Alpha, User, 10, 9, 30, 30);
        auto T = Tree();
        ASSERT_TRUE(T->Read(QString()));
        T->expandAll();
        T->selectAll();
        Dialogs.clear();
        Answer = C.Answer;
        // The joined entry is expected under the key of A, the earlier of the two.
        T->ExecutePopupmenuCommand(pmctsTimestampJoin, A);
        ASSERT_FALSE(Dialogs.empty());
        // The button names the gap found, from 9:00 to 9:30, before anything is changed.
        EXPECT_EQ(Dialogs[0].Buttons.value(0), QStringLiteral("Lücken übernehmen und Gesamtdauer um 30 Min. verlängern"));
        EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {A}), C.Minutes);
        EXPECT_EQ(ProjectTotal(Alpha), C.Total);
        EXPECT_EQ(Stamps(Alpha), C.Live);
        ExpectTotalsMatchStamps();
    }
    // Two projects, or a running entry: refused, nothing changes.
    Exec(QStringLiteral("delete from times"));
    Exec(QStringLiteral("update projects set minutesneeded = 0"));
    Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
    const QString A = AddStamp(Alpha, User, 10, 8, 0, 60);
    // No gap and the same user, so the different project is the only cause for the refusal.
    AddStamp(Beta, User, 10, 9, 0, 30);
    auto T = Tree();
    T->Read(QString());
    T->expandAll();
    T->selectAll();
    Dialogs.clear();
    Answer = mrOk;
    T->ExecutePopupmenuCommand(pmctsTimestampJoin, A);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Sie können nur Zeitstempel desselben Projekts zusammenfassen."));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where storniert is null")), 2);
}

TEST_P(TimestampsTreeTest, JoinRemovingTheGapCountsRealTimeAcrossTheSpringChange)
{
    // 30.03.2025: 01:00-01:30 and 03:30-04:00; between them one real hour.
    auto Stamp = [this](int h1, int n1, int h2, int n2) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2025, 3, 30, h1, n1, 0, 0)) + QStringLiteral(", ")
                 + SQLDateTime(EncodeDateTime(2025, 3, 30, h2, n2, 0, 0)) + QStringLiteral(", 30, ")
                 + SQLDateTime(EncodeDate(2025, 3, 30)) + QStringLiteral(", 0, 0)"),
             {Nr, User, Alpha});
        return Nr;
    };
    const QString A = Stamp(1, 0, 1, 30);
    Stamp(3, 30, 4, 0);
    // The helper above left the project total behind, and the join must start from matching totals
    // for the last check to hold.
    ASSERT_TRUE(RecalcProjectMinutes(Alpha));
    auto T = Tree();
    // The entries are from March 2025, outside the current month.
    T->SetFilterDate(klfdDateAll);
    ASSERT_TRUE(T->Read(QString()));
    T->expandAll();
    T->selectAll();
    Answer = 101;   // "Lücken entfernen und Gesamtdauer beibehalten"
    T->ExecutePopupmenuCommand(pmctsTimestampJoin, A);
    ASSERT_FALSE(Dialogs.empty());
    // By the clock the gap from 01:30 to 03:30 is two hours, but one of them does not exist on
    // that night, so 60 minutes are offered.
    EXPECT_EQ(Dialogs[0].Buttons.value(0), QStringLiteral("Lücken übernehmen und Gesamtdauer um 60 Min. verlängern"));
    EXPECT_EQ(Stamps(Alpha), 1);
    // The 60 minutes worked start at 01:00. After one real hour the clock jumps from 02:00 to
    // 03:00, so that is where the joined entry ends.
    EXPECT_EQ(Dt(QStringLiteral("select tilltime from times where times_nr = ?"), {A}), EncodeDateTime(2025, 3, 30, 3, 0, 0, 0));
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {A}), 60);
    EXPECT_EQ(ProjectTotal(Alpha), 60);
    ExpectTotalsMatchStamps();
}

TEST_P(TimestampsTreeTest, DeleteSkipsRunningEntriesAndKeepsTheTotals)
{
    const QString A = AddStamp(Alpha, User, 15, 6, 0, 60);
    // The clock stands after the end of A when the running entry is opened.
    At(7, 30);
    ASSERT_TRUE(Load());
    // Opens a running entry in the same project, which is then selected together with A.
    SetActiveProject(Alpha);
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    T->expandAll();
    T->selectAll();
    Answer = mrYes;
    // Returns true although the running entry was passed over; only A is deleted.
    EXPECT_TRUE(T->DeleteByNr(A, true));
    EXPECT_EQ(OpenStamps(), 1);
    EXPECT_EQ(T->Count(), 1);
    // A's 60 minutes are taken off the project total, and the running entry adds none of its own.
    EXPECT_EQ(ProjectTotal(Alpha), 0);
    ExpectTotalsMatchStamps();
}

// Runs every test of the class once for each kind of database; GetParam tells a test which one it
// has.
KL_INSTANTIATE_DB_TESTS(TimestampsTreeTest);
