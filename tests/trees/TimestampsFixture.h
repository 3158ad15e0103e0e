#pragma once
// A time-stamp list on a real database: a main project Alpha with the
// sub-projects Beta and Gamma, both users assigned to all three, and
// finished stamps added with their totals.
#include "TreesFixture.h"

#include "trees/dzKLTreeTimestamps.h"

#include "base/dzDateTime.h"
#include "timing/KLTimestampOps.h"

namespace kl::test {

class TimestampsTest : public TreesTest {
public:
    QString Alpha, Beta, Gamma;

    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .Parent = Alpha, .SubOrder = 2});
        for (const QString& P : {Alpha, Beta, Gamma})
            AssignOther(P);
    }
    void AssignOther(const QString& Project)
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Project, Other});
    }
    // A finished stamp of Minutes from day d (June 2026) h:n.
    QString AddStamp(const QString& Project, const QString& Who, int d, int h, int n, int Minutes,
                     const QString& Comment = {})
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = EncodeDateTime(2026, 6, d, h, n, 0, 0);
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From)) + QStringLiteral(", ?, ")
                 + SQLDateTime(DateOf(From)) + QStringLiteral(", ?, 0, ?)"),
             {Nr, Who, Project, Minutes, int(kltssAccountNormal), Comment.isEmpty() ? QVariant() : QVariant(Comment)});
        Exec(QStringLiteral("update projects set minutesneeded = minutesneeded + ? where project_nr = ?"), {Minutes, Project});
        Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ? where project_nr = ? and user_nr = ?"), {Minutes, Project, Who});
        return Nr;
    }
    std::unique_ptr<TdzKLTreeTimestamps> Tree(int GroupBy = klgbtsNone)
    {
        auto T = std::make_unique<TdzKLTreeTimestamps>();
        T->SetDisplayDataWithoutMaster(true);
        T->GroupByUser = false;
        T->SetGroupBy(GroupBy);
        return T;
    }
    // The group node of the project in a list grouped by project.
    static QModelIndex GroupOf(const TdzKLTreeTimestamps& T, const QString& Project)
    {
        QModelIndex Found;
        T.ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = T.Rec(I);
            if (!Found.isValid() && R->nodetype != nttsTimestamp && R->nodetype != nttsTimestampTotal
                && R->project_nr.compare(Project, Qt::CaseInsensitive) == 0)
                Found = I;
        });
        return Found;
    }
    // The totals equal the stamps, and rebuilding them changes nothing.
    void ExpectTotalsSettled()
    {
        ExpectTotalsMatchStamps();
        const int Before = Int(QStringLiteral("select sum(minutesneeded) from userprojects"));
        for (const QString& P : {Alpha, Beta, Gamma})
            EXPECT_TRUE(RecalcProjectMinutes(P));
        EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from userprojects")), Before);
        ExpectTotalsMatchStamps();
    }
};

} // namespace kl::test
