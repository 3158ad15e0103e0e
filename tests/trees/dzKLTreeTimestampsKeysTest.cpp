// The time-stamp list's own keys: Ctrl+C copies the focused entry's
// comment, Ctrl+V writes the clipboard text into the selected entries'
// comments (asking first for more than one), Ctrl+T opens the late entry.
#include "TimestampsFixture.h"

#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLTimestampDialogs.h"

#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QTest>

using namespace kl;
using namespace kl::test;

namespace {

class TimestampsKeysTest : public TimestampsTest {
public:
    void TearDown() override
    {
        // The hook is global and the lambda set by the late entry test refers to a local vector,
        // so it must not outlive the test.
        ShowNachtragHook = nullptr;
        TimestampsTest::TearDown();
    }
    // Reads the comment from the database and not from the list, so a check proves that the text
    // was really stored. A NULL comment comes back as an empty string.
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
    // Ctrl+C works on the focused entry. B is the second entry and belongs to another user, so a
    // copy of the first row would show.
    T->SetSelectedTimes_Nr(B);
    // Puts a known other text on the clipboard, so that a key press that copies nothing fails the
    // check below.
    QApplication::clipboard()->setText(QStringLiteral("alt"));
    QTest::keyClick(T.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Telefonat"));

    // One entry: written without a question.
    QApplication::clipboard()->setText(QStringLiteral("Besprechung"));
    T->SetSelectedTimes_Nr(A);
    // With two entries selected the paste would ask first, and the check for no dialog would test
    // the wrong case.
    ASSERT_EQ(T->SelectedTimestampsCount(), 1);
    Dialogs.clear();
    QTest::keyClick(T.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Comment(A), QStringLiteral("Besprechung"));
    EXPECT_EQ(Comment(B), QStringLiteral("Telefonat"));
    // The node in memory has to carry the new text as well, without another Read.
    EXPECT_EQ(T->SelectedData()->nodecomment, QStringLiteral("Besprechung"));

    // Two entries: asked first; No keeps both, Yes writes both.
    T->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("Workshop"));
    struct Case { int Answer; QString A, B; };
    // The order matters: the No case expects the comments left by the single paste above, and the
    // Yes case then overwrites both.
    const Case Cases[] = {{mrNo, QStringLiteral("Besprechung"), QStringLiteral("Telefonat")},
                          {mrYes, QStringLiteral("Workshop"), QStringLiteral("Workshop")}};
    for (const Case& C : Cases) {
        // The recorder keeps adding dialogs, so it is emptied for each case to make the count of
        // one hold.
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
    // A text not used before. Answer is still mrYes from the last case, so a question would be
    // agreed to and only the read-only state can hold the write back.
    QApplication::clipboard()->setText(QStringLiteral("Nie"));
    QTest::keyClick(T.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Comment(A), QStringLiteral("Workshop"));
}

TEST_P(TimestampsKeysTest, CtrlTOpensTheLateEntryForTheFocusedEntry)
{
    const QString A = AddStamp(Beta, Other, 10, 8, 0, 60);
    std::vector<TNachtragRequest> Seen;
    // Takes the place of the late entry dialog and keeps a copy of each request, so the number of
    // calls and their content can be checked.
    ShowNachtragHook = [&](const TNachtragRequest& R) { Seen.push_back(R); return true; };
    TdzKLTreeTimestampsExt T;
    T.SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(T.Read(QString()));
    T.SetSelectedTimes_Nr(A);
    QTest::keyClick(&T, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Seen.size(), 1u);
    // Project and user come from the focused entry, which is why it belongs to Beta and to Other
    // and not to the current user.
    EXPECT_EQ(Seen[0].Project_nr, Beta);
    EXPECT_EQ(Seen[0].User_nr, Other);
    T.SetReadOnly(true);
    QTest::keyClick(&T, Qt::Key_T, Qt::ControlModifier);
    // Still the one request from before: in a read-only list the key no longer reaches the hook.
    EXPECT_EQ(Seen.size(), 1u);
}

TEST_P(TimestampsKeysTest, CommentMenuOffersClipboardPhrasesAndTheSelectionsComments)
{
    const QString A = AddStamp(Alpha, User, 10, 8, 0, 60, QStringLiteral("Telefonat"));
    const QString B = AddStamp(Beta, User, 10, 9, 0, 30, QStringLiteral("Angebot"));
    // A second entry with the same comment as B. The menu must still offer that comment only once.
    AddStamp(Beta, User, 10, 10, 0, 30, QStringLiteral("Angebot"));
    // A default QVariant as Group is stored as SQL NULL, meaning a phrase without a group.
    struct Phrase { const char* Text; QVariant Group; QString Creator; int Global; bool Cancelled; };
    // The first three are expected in the submenu: a phrase without a group, even by another user,
    // and those of group 3 that are the user's own or global. Another user's phrase that is not
    // global, a phrase of group 2 and a cancelled one must stay out.
    const Phrase Phrases[] = {
        {"Ohne Gruppe", QVariant(), Other, 0, false},
        {"Eigener Baustein", 3, User, 0, false},
        {"Globaler Baustein", 3, Other, 1, false},
        {"Fremder Baustein", 3, Other, 0, false},
        {"Andere Gruppe", 2, User, 1, false},
        {"Storniert", QVariant(), User, 0, true},
    };
    for (const Phrase& P : Phrases)
        Exec(QStringLiteral("insert into textphrases (textphrase_nr, shortcut, textphrase, groupid, creator_nr, isglobal, storniert) values (?, 'k', ?, ?, ?, ?, ")
                 + (P.Cancelled ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {NewGUIDString(), QString::fromUtf8(P.Text), P.Group, P.Creator, P.Global});
    auto T = Tree();
    T->CreatePopupmenu();
    ASSERT_NE(T->PopupMenu(), nullptr);
    ASSERT_TRUE(T->Read(QString()));
    T->selectAll();
    // Focusing A reduces the selection to that one entry, so everything is selected again
    // afterwards.
    T->SetSelectedTimes_Nr(A);
    T->selectAll();
    // The menu depends on the column it is opened on; 9 is the comment column, and there it offers
    // the comment commands.
    T->PopupmenuColumn = 9;
    // Turns a menu into a list of captions with a dash for each separator, so order and grouping
    // are compared in one go.
    const auto Captions = [&](QMenu* M) {
        QStringList L;
        for (QAction* X : M->actions())
            L << (X->isSeparator() ? QStringLiteral("-") : X->text());
        return L;
    };
    // Searches the top level of the popup menu only and needs the exact caption; a missing entry
    // gives nullptr.
    const auto Find = [&](const QString& Caption) -> QAction* {
        for (QAction* X : T->PopupMenu()->actions())
            if (X->text() == Caption)
                return X;
        return nullptr;
    };
    // Text made of blanks alone counts as an empty clipboard: the expected menu has no clipboard
    // entry.
    QApplication::clipboard()->setText(QStringLiteral("   "));
    T->PopupmenuPopup();
    EXPECT_EQ(Captions(T->PopupMenu()),
              (QStringList{QStringLiteral("Kommentar ersetzen"), QStringLiteral("-"), QStringLiteral("Freien Text eingeben"),
                           QStringLiteral("-"), QStringLiteral("Textbausteine"), QStringLiteral("-"),
                           QStringLiteral("\"Angebot\""), QStringLiteral("\"Telefonat\"")}));
    QAction* Sub = Find(QStringLiteral("Textbausteine"));
    ASSERT_TRUE(Sub && Sub->menu());
    // The phrases are numbered and do not keep the order of insertion, where the one without a
    // group came first.
    EXPECT_EQ(Captions(Sub->menu()), (QStringList{QStringLiteral("1. Eigener Baustein"), QStringLiteral("2. Globaler Baustein"),
                                                  QStringLiteral("3. Ohne Gruppe")}));

    // 48 characters, more than the 40 a caption shows. The entry is found by the shortened
    // caption, but the whole text must be written.
    const QString Long = QStringLiteral("Rückruf wegen der Abnahme des Projekts am Montag");
    QApplication::clipboard()->setText(Long);
    // The menu's content follows the clipboard at the time it pops up, so it is filled again
    // before the new entry is looked for.
    T->PopupmenuPopup();
    QAction* FromClip = Find(QStringLiteral("Aus Zwischenablage: \"") + Long.left(40) + QStringLiteral("...\""));
    ASSERT_NE(FromClip, nullptr) << Captions(T->PopupMenu()).join('|').toStdString();
    Dialogs.clear();
    Answer = mrYes;
    FromClip->trigger();
    EXPECT_EQ(Dialogs.size(), 1u); // three entries: asked first
    EXPECT_EQ(Comment(A), Long);
    EXPECT_EQ(Comment(B), Long);

    // Free text: asked for in the memo, written without a second question.
    T->PopupmenuPopup();
    // Fills in the memo named meValue and accepts the form; a form without that memo is cancelled,
    // and then the comments would not change.
    ModalFormResponder = [](QDialog& F) {
        auto* M = F.findChild<QPlainTextEdit*>(QStringLiteral("meValue"));
        if (!M)
            return int(mrCancel);
        M->setPlainText(QStringLiteral("Abgestimmt"));
        F.accept();
        return int(mrOk);
    };
    Dialogs.clear();
    Find(QStringLiteral("Freien Text eingeben"))->trigger();
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Comment(A), QStringLiteral("Abgestimmt"));
    EXPECT_EQ(Comment(B), QStringLiteral("Abgestimmt"));
}

KL_INSTANTIATE_DB_TESTS(TimestampsKeysTest);
