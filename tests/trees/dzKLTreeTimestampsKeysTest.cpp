// The time-stamp list's own keys: Ctrl+C copies the focused entry's
// comment, Ctrl+V writes the clipboard text into the selected entries'
// comments (asking first for more than one), Ctrl+T opens the late entry.
#include "TimestampsFixture.h"

#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLTimestampDialogs.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

using namespace kl;
using namespace kl::test;

namespace {

class TimestampsKeysTest : public TimestampsTest {
public:
    void TearDown() override
    {
        ShowNachtragHook = nullptr;
        TimestampsTest::TearDown();
    }
    QString Comment(const QString& Nr)
    {
        return Value(QStringLiteral("select comment from times where times_nr = ?"), {Nr}).toString();
    }
};

} // namespace

TEST_P(TimestampsKeysTest, CopyAndPasteComments)
{
    const QString A = AddStamp(Alpha, User, 10, 8, 0, 60, QStringLiteral("Angebot"));
    const QString B = AddStamp(Beta, Other, 10, 9, 0, 30, QStringLiteral("Telefonat"));
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    T->SetSelectedTimes_Nr(B);
    QApplication::clipboard()->setText(QStringLiteral("alt"));
    QTest::keyClick(T.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Telefonat"));

    // One entry: written without a question.
    QApplication::clipboard()->setText(QStringLiteral("Besprechung"));
    T->SetSelectedTimes_Nr(A);
    ASSERT_EQ(T->SelectedTimestampsCount(), 1);
    Dialogs.clear();
    QTest::keyClick(T.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Comment(A), QStringLiteral("Besprechung"));
    EXPECT_EQ(Comment(B), QStringLiteral("Telefonat"));
    EXPECT_EQ(T->SelectedData()->nodecomment, QStringLiteral("Besprechung"));

    // Two entries: asked first; No keeps both, Yes writes both.
    T->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("Workshop"));
    struct Case { int Answer; QString A, B; };
    const Case Cases[] = {{mrNo, QStringLiteral("Besprechung"), QStringLiteral("Telefonat")},
                          {mrYes, QStringLiteral("Workshop"), QStringLiteral("Workshop")}};
    for (const Case& C : Cases) {
        Dialogs.clear();
        Answer = C.Answer;
        QTest::keyClick(T.get(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_TRUE(Dialogs[0].Content.startsWith(
            QStringLiteral("Wollen Sie wirklich die 2 ausgewählten Zeitstempelkommentare mit\r\r\"Workshop\"")))
            << Dialogs[0].Content.toStdString();
        EXPECT_EQ(Comment(A), C.A);
        EXPECT_EQ(Comment(B), C.B);
    }
    // A read-only list writes nothing.
    T->SetReadOnly(true);
    QApplication::clipboard()->setText(QStringLiteral("Nie"));
    QTest::keyClick(T.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Comment(A), QStringLiteral("Workshop"));
}

TEST_P(TimestampsKeysTest, CtrlTOpensTheLateEntryForTheFocusedEntry)
{
    const QString A = AddStamp(Beta, Other, 10, 8, 0, 60);
    std::vector<TNachtragRequest> Seen;
    ShowNachtragHook = [&](const TNachtragRequest& R) { Seen.push_back(R); return true; };
    TdzKLTreeTimestampsExt T;
    T.SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(T.Read(QString()));
    T.SetSelectedTimes_Nr(A);
    QTest::keyClick(&T, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Project_nr, Beta);
    EXPECT_EQ(Seen[0].User_nr, Other);
    T.SetReadOnly(true);
    QTest::keyClick(&T, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Seen.size(), 1u);
}

KL_INSTANTIATE_DB_TESTS(TimestampsKeysTest);
