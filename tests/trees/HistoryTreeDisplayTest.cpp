// The engine's history display put into the history tree: the nodes as the
// engine made them, nested, shown and expanded; a second display replaces
// the first.
#include "TreesFixture.h"

#include "trees/dzKLTreeHistory.h"

using namespace kl;
using namespace kl::test;

namespace {

class HistoryTreeDisplayTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        if (Configuration)
            Configuration->HistoryShowTime = false;
    }
    void TearDown() override
    {
        if (Configuration)
            Configuration->HistoryShowTime = false;
        TreesTest::TearDown();
    }
};

// Writes each node as "depth:text" in the order ForEachNode visits them, the depth being the
// number of parents above it. A node that has children but is not expanded gets " [zu]" appended,
// so an expected list without that suffix also checks that every group is open.
QStringList Lines(const TdzKLTreeHistory& T)
{
    QStringList L;
    T.ForEachNode([&](const QModelIndex& I) {
        int D = 0;
        for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
            ++D;
        L << QString::number(D) + QLatin1Char(':') + I.data(Qt::DisplayRole).toString()
                 + (T.Model()->rowCount(I) > 0 && !T.isExpanded(I) ? QStringLiteral(" [zu]") : QString());
    });
    return L;
}

} // namespace

TEST_P(HistoryTreeDisplayTest, TheEngineNodesFillTheTree)
{
    const QString Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
    const QString Beta = MakeProject({.Name = QStringLiteral("Beta")});
    // d and h are the day and hour in June 2026. The date goes into the statement as a literal,
    // the other values are bound.
    auto Entry = [&](const QString& P, int d, int h, const char* Text) {
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, h, 0, 0, 0)) + QStringLiteral(", ?, 0)"),
             {NewGUIDString(), P, User, User, QString::fromUtf8(Text)});
    };
    Entry(Alpha, 10, 9, "erste");
    Entry(Beta, 10, 10, "zweite");
    Entry(Alpha, 11, 9, "dritte");
    // Builds the expected day heading with the same formatting functions, so it follows the date
    // settings in force.
    const auto Day = [](int d) {
        const TDateTime T = EncodeDate(2026, 6, d);
        return DateToStr(T) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), T);
    };

    TdzKLTreeHistory T;
    THistoryTreeNodes N;
    PL->DisplayHistoryTree(N, tmMainProject, 0, 0, User, {}, {}, false, {}, {});
    FillHistoryTree(&T, N);
    // Alpha appears once under each day it has entries on, because the day is the outer level.
    EXPECT_EQ(Lines(T), (QStringList{"0:" + Day(10), "1:Alpha", "2:erste", "1:Beta", "2:zweite", "0:" + Day(11), "1:Alpha", "2:dritte"}));
    const QModelIndex First = T.Model()->index(0, 0);
    const QModelIndex Leaf = T.Model()->index(0, 0, T.Model()->index(0, 0, First));
    ASSERT_NE(T.Rec(Leaf), nullptr);
    EXPECT_EQ(T.Rec(Leaf)->nodetype, nthHistory);
    // N is flat and in display order: 0 is the day, 1 is Alpha, 2 is "erste".
    EXPECT_EQ(T.NodeKey(Leaf), N[2].Rec.History_Nr) << "the entry's key comes along";

    // N and T still hold the first display here. With one project chosen the project level is gone
    // and entries sit directly under the day.
    PL->DisplayHistoryTree(N, tmProject, 0, 0, User, {}, Beta, false, {}, {});
    FillHistoryTree(&T, N);
    EXPECT_EQ(Lines(T), (QStringList{"0:" + Day(10) + " : ", "1:zweite"})) << "the tree is emptied first";
}

KL_INSTANTIATE_DB_TESTS(HistoryTreeDisplayTest);
