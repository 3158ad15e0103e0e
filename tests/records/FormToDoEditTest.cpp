// The task dialog through the dialog layer's responder: a new task's
// defaults and number, the notifications of a reassigned task and of state
// changes, a done date entered by hand, the colour of "Sofort", the warning
// about a very large description, the description's formats kept as RTF,
// another writer's RTF read as text, the save button, and a closed project.
#include "trees/TreesFixture.h"

#include "records/FormToDoEdit.h"
#include "trees/dzKLPicker.h"

#include "controls/FormKLIcons.h"
#include "controls/dzKLEditDuration.h"
#include "core/KLFuncsTexts.h"
#include "trees/dzKLTreeTodo.h"
#include "controls/dzKLRichEdit.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzRichEditFuncs.h"
#include "controls/KLFuncsFR.h"
#include "core/KLSysConfiguration.h"

#include "report/frxClass.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextList>

using namespace kl;
using namespace kl::test;

namespace {

// Each test stores a task, drives the real dialog through Run, and then reads the row back from
// the database. What the form shows and what it saves are therefore checked separately.
class TodoEditTest : public TreesTest {
public:
    QString Alpha;
    void SetUp() override
    {
        TreesTest::SetUp();
        // ASSERT and GTEST_SKIP in the base SetUp return only from that function. Without this
        // check MakeProject would still run on a fixture that is not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        SysConfiguration.ModuleActiveTodo = true;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
    }
    void TearDown() override
    {
        SysConfiguration.ModuleActiveTodo = false;
        TreesTest::TearDown();
    }
    // Runs the dialog; Fill sees the form and decides (true: press Ok).
    bool Run(QString& Nr, const std::function<bool(TFrmTodoEdit&)>& Fill, const QString& Project = {})
    {
        // ShowTodoEdit returns only when the dialog has closed, so the test's steps have to run
        // from inside, through this responder. The cast holds only while the task dialog is the
        // one modal form that reaches it.
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TFrmTodoEdit&>(D);
            if (!Fill(F)) {
                F.btnCancel->click();
                return int(mrCancel);
            }
            // A click on a disabled button does nothing in Qt. Returning mrCancel ends the run
            // instead, so a test that wraps Run in ASSERT_TRUE fails when the form was not ready
            // to be saved.
            if (!F.btnOk->isEnabled())
                return int(mrCancel);
            F.btnOk->click();
            // The form's own result is passed on rather than a fixed mrOk, so the form's handler
            // decides whether Ok was accepted.
            return F.result();
        };
        // Nr works in both directions: an empty one opens a new task and comes back holding the
        // key of the saved row, a filled one opens that task.
        return ShowTodoEdit(nullptr, Nr, Project, QString(), QString(), QString(), klpriNormal);
    }
    QString Task(const QString& Creator, int State = kltdstNotStarted)
    {
        const QString Nr = MakeTodo(Alpha, State, false, Creator, QStringLiteral("Angebot"));
        // Number, category and priority are set to fixed values by SQL, so tests can rely on them;
        // the printed task, for instance, is expected to show "#5".
        Exec(QStringLiteral("update todo set todonumber = 5, todocategory_nr = ?, priority = 3 where todo_nr = ?"),
             {NumberedGUID(1), Nr});
        return Nr;
    }
    // "command:target" of every messaging row.
    QStringList Messages()
    {
        QStringList Out;
        // Sorting by command gives the rows a fixed order for comparing whole lists. Rows with the
        // same command have no order among themselves.
        auto D = OpenSQL(QStringLiteral("select command, user_nr from messaging order by command"), false, Conn.get());
        for (; !D->Eof(); D->Next())
            Out << D->Fields(0)->AsString() + u':' + D->Fields(1)->AsString();
        return Out;
    }
    QString Col(const QString& Nr, const char* Column)
    {
        // A placeholder can stand for a value but not for a column name, so the name is put into
        // the SQL text; pass literals only. A null column reads as an empty string, which the
        // tests use to check for cleared dates.
        return Value(QStringLiteral("select %1 from todo where todo_nr = ?").arg(QLatin1String(Column)), {Nr}).toString();
    }
};

} // namespace

TEST_P(TodoEditTest, ThePriorityAndStateListsShowTheTaskListsPictures)
{
    // QIcon has no comparison by content, so both sides are drawn at 16 x 16 and compared as
    // images.
    const auto Image = [](const QIcon& I) { return I.pixmap(16, 16).toImage(); };
    const auto Picture = [&](int Index) { return Image(KLIcons()->ilButtons->Icon(Index)); };
    QString Nr;
    // Expectations inside the callback would pass unnoticed if the dialog never opened. The
    // counter shows that they ran: 6 priorities and 7 states make 13.
    int Checked = 0;
    Run(Nr, [&](TFrmTodoEdit& F) {
        EXPECT_EQ(F.cbPriority->count(), 6);
        EXPECT_EQ(F.cbTaskstate->count(), 7);
        // The list index is used as the priority itself, so the entries must stand in the order of
        // the enum values.
        for (int i = 0; i < F.cbPriority->count(); ++i, ++Checked)
            EXPECT_EQ(Image(F.cbPriority->itemIcon(i)), Picture(GetPriorityImageIndex(TKLPriority(i)))) << i;
        for (int i = 0; i < F.cbTaskstate->count(); ++i, ++Checked)
            EXPECT_EQ(Image(F.cbTaskstate->itemIcon(i)), Picture(GetTaskstateImageIndex(i))) << i;
        // "Sofort" and "Niedrigste" look different.
        EXPECT_NE(Image(F.cbPriority->itemIcon(klpriASAP)), Image(F.cbPriority->itemIcon(klpriLowest)));
        return false;
    });
    EXPECT_EQ(Checked, 13);
}

TEST_P(TodoEditTest, ANewTaskTakesItsDefaultsAndTheNextNumber)
{
    // The user's default category when it exists, else none.
    const QString SavedCategory = Configuration->TodoDefaultCategory_Nr;
    const QString Category = Value(QStringLiteral("select todocategory_nr from todocategory where todocategory_nr <> ?"),
                                   {NumberedGUID(1)}).toString();
    // This is checked before the shared configuration is touched, so leaving the test here changes
    // nothing for the following ones.
    ASSERT_TRUE(IsGUID(Category));
    // Each tuple holds the expected number, the configured default and the stored category. An
    // empty default and an unknown GUID both end at NumberedGUID(1), while an existing category is
    // kept. The numbers run 1, 2, 3 because every pass saves one more task.
    for (const auto& [Expected, Default, Stored] : {std::tuple{1, QString(), NumberedGUID(1)},
                                                    std::tuple{2, NewGUIDString(), NumberedGUID(1)},
                                                    std::tuple{3, Category, Category}}) {
        Configuration->TodoDefaultCategory_Nr = Default;
        QString Nr;
        ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
            EXPECT_EQ(F.windowTitle(), QStringLiteral("Aufgabe"));
            EXPECT_FALSE(F.btnOk->isEnabled());  // no subject yet
            EXPECT_EQ(F.cbMitarbeiter->user_nr(), CurrentUserNr);
            EXPECT_EQ(F.cbPriority->currentText(), QStringLiteral("Normal"));
            F.dbedText->setText(QStringLiteral("Neue Aufgabe"));
            return true;
        }));
        ASSERT_TRUE(IsGUID(Nr));
        EXPECT_EQ(Col(Nr, "todonumber").toInt(), Expected);
        EXPECT_EQ(Col(Nr, "user_nr"), User);
        EXPECT_EQ(Col(Nr, "creator_nr"), User);
        // Run was given no project, so the task lands in this one.
        EXPECT_EQ(Col(Nr, "project_nr"), NumberedGUID(1));
        EXPECT_EQ(Col(Nr, "todocategory_nr"), Stored);
        EXPECT_EQ(Col(Nr, "priority").toInt(), 3);
        EXPECT_EQ(Col(Nr, "color").toInt(), 0);
    }
    Configuration->TodoDefaultCategory_Nr = SavedCategory;
    // A task for oneself tells nobody.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(TodoEditTest, ReassigningTellsTheNewAssigneeOnceAndOwnTasksNobody)
{
    const QString Nr0 = Task(User);
    // The task is marked as read first; otherwise the empty readdate expected below would prove
    // nothing.
    Exec(QStringLiteral("update todo set readdate = ") + SQLDateTime(Clock) + QStringLiteral(" where todo_nr = ?"), {Nr0});
    Answer = mrNo;  // the other user is not given the project
    QString Nr = Nr0;
    ASSERT_TRUE(Run(Nr, [this](TFrmTodoEdit& F) {
        F.cbMitarbeiter->Setuser_nr(Other);
        return true;
    }));
    EXPECT_EQ(Col(Nr, "user_nr"), Other);
    // The read mark belonged to the former assignee, so reassigning has to clear it.
    EXPECT_TRUE(Col(Nr, "readdate").isEmpty());
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("7:") + Other});

    // Back to oneself: nothing more is written.
    Exec(QStringLiteral("delete from messaging"));
    // Nr still names the same task, now held by the other user. The current user takes it back and
    // is also its creator, so there is nobody left to tell.
    ASSERT_TRUE(Run(Nr, [this](TFrmTodoEdit& F) {
        F.cbMitarbeiter->Setuser_nr(User);
        return true;
    }));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(TodoEditTest, AStateChangeTellsTheCreator)
{
    struct Case {
        int State;
        QStringList Expected;
    };
    // The creator is the other user, so the messages go there: command 12 for declined, 10 for
    // paused. A new task already starts as kltdstNotStarted, so the third case changes nothing and
    // must stay silent.
    const Case Cases[] = {{kltdstDeclined, {QStringLiteral("12:") + Other}},
                          {kltdstPaused, {QStringLiteral("10:") + Other}},
                          {kltdstNotStarted, {}}};
    for (const Case& C : Cases) {
        Exec(QStringLiteral("delete from messaging"));
        QString Nr = Task(Other);
        ASSERT_TRUE(Run(Nr, [&](TFrmTodoEdit& F) {
            F.cbTaskstate->setCurrentIndex(C.State);
            // isVisibleTo asks whether the panel would show if the form did, so the answer does
            // not depend on the form being on screen.
            EXPECT_EQ(F.paComment->isVisibleTo(&F), C.State == kltdstDeclined || C.State == kltdstPaused);
            return true;
        }));
        EXPECT_EQ(Col(Nr, "taskstate").toInt(), C.State);
        EXPECT_EQ(Messages(), C.Expected) << C.State;
    }
}

TEST_P(TodoEditTest, ADoneDateByHandFinishesTheTaskWithOneHistoryEntry)
{
    At(10, 30);
    QString Nr = Task(User);
    ASSERT_TRUE(Run(Nr, [this](TFrmTodoEdit& F) {
        // DateOf cuts off the time of day, so the field gets a plain date; the stored value is
        // likewise compared by day only.
        F.dbedErledigt->SetDate(DateOf(Clock));
        return true;
    }));
    // Only the date was entered. State and progress must follow from it.
    EXPECT_EQ(Col(Nr, "taskstate").toInt(), int(kltdstDone));
    EXPECT_EQ(Col(Nr, "progress").toInt(), 100);
    EXPECT_TRUE(SameDate(Dt(QStringLiteral("select DoneDate from todo where todo_nr = ?"), {Nr}), Clock));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where todo_nr = ?"), {Nr}), 1);

    // Opened again, the done task is read-only; saving it writes no second entry.
    ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
        // Returning true below also checks that Ok stays enabled on a read-only task, as Run would
        // otherwise report a cancel and the ASSERT would fail.
        EXPECT_FALSE(F.dbedText->isEnabled());
        EXPECT_TRUE(F.Editor->isReadOnly());
        EXPECT_TRUE(F.btnUndo->isEnabled());
        return true;
    }));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where todo_nr = ?"), {Nr}), 1);

    // Reopened: in progress again, without done date.
    ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
        F.btnUndo->click();
        EXPECT_TRUE(F.dbedText->isEnabled());
        return true;
    }));
    // The task began as not started, yet undoing "done" leads to in progress and not back to the
    // first state.
    EXPECT_EQ(Col(Nr, "taskstate").toInt(), int(kltdstInProgress));
    EXPECT_TRUE(Col(Nr, "DoneDate").isEmpty());
}

TEST_P(TodoEditTest, ChoosingDoneFillsTheDateAndTheProgress)
{
    QString Nr = Task(User);
    ASSERT_TRUE(Run(Nr, [this](TFrmTodoEdit& F) {
        // The fields drive each other at once through their change signals: 20 percent alone moves
        // the task from not started to in progress, then choosing done raises the progress to 100
        // and fills in the date.
        F.edProgress->setValue(20);
        EXPECT_EQ(F.cbTaskstate->currentIndex(), int(kltdstInProgress));
        F.cbTaskstate->setCurrentIndex(kltdstDone);
        EXPECT_EQ(F.edProgress->value(), 100);
        EXPECT_TRUE(SameDate(F.dbedErledigt->Date(), Clock));
        return true;
    }));
    EXPECT_EQ(Col(Nr, "progress").toInt(), 100);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where todo_nr = ?"), {Nr}), 1);
}

TEST_P(TodoEditTest, SofortStoresItsColourAndOtherPrioritiesKeepTheirs)
{
    struct Case {
        QVariant Stored;
        int Priority;
        qint64 Expected;
    };
    // The rows cover a colour filled in for "Sofort", a stored colour that survives, a stored
    // number that is not kept and becomes 0, and no colour at all. A null column also reads as 0
    // here, so the last two expectations do not tell null from zero.
    const Case Cases[] = {{QVariant(), klpriASAP, 0x005AF9FF},
                          {qint64(0x00DA9E76), klpriHigh, 0x00DA9E76},
                          {qint64(12345), klpriHigh, 0},
                          {QVariant(), klpriLowest, 0}};
    for (const Case& C : Cases) {
        QString Nr = Task(User);
        Exec(QStringLiteral("update todo set color = ? where todo_nr = ?"), {C.Stored, Nr});
        ASSERT_TRUE(Run(Nr, [&](TFrmTodoEdit& F) {
            F.cbPriority->setCurrentIndex(C.Priority);
            // The colour can be chosen only for priorities above 0.
            EXPECT_EQ(F.cbColor->isEnabled(), C.Priority > 0);
            return true;
        }));
        EXPECT_EQ(Value(QStringLiteral("select color from todo where todo_nr = ?"), {Nr}).toLongLong(), C.Expected)
            << C.Priority;
    }
}

TEST_P(TodoEditTest, AVeryLargeDescriptionIsWarnedAboutAboveTheLimit)
{
    QString Nr = Task(User);
    ASSERT_FALSE(Run(Nr, [](TFrmTodoEdit& F) {
        EXPECT_FALSE(F.lbMessageTextVeryBig->isVisibleTo(&F));
        // The stored RTF counts: its frame around one run of plain letters.
        // (Unwrapped: the one long line is laid out once, not per width.)
        F.Editor->setLineWrapMode(QTextEdit::NoWrap);
        F.Editor->setPlainText(QStringLiteral("x"));
        // The size for a single "x", less that letter, is what the RTF adds around the text. With
        // a frame of 200, for example, 0x100000 - 200 letters would give exactly 0x100000, since
        // each further plain letter adds one.
        const qint64 Frame = GetRichEditContent(F.Editor).size() - 1;
        F.Editor->setPlainText(QString(int(0x100000 - Frame), QLatin1Char('x')));
        EXPECT_EQ(GetRichEditContent(F.Editor).size(), 0x100000);
        // The check is called directly, so the label is up to date here however the form itself
        // triggers it. Exactly 0x100000 is still allowed.
        F.CheckTextSize();
        EXPECT_FALSE(F.lbMessageTextVeryBig->isVisibleTo(&F));
        F.Editor->moveCursor(QTextCursor::End);
        // One more letter makes 0x100001, the first size that brings the warning.
        F.Editor->insertPlainText(QStringLiteral("x"));
        F.CheckTextSize();
        EXPECT_TRUE(F.lbMessageTextVeryBig->isVisibleTo(&F));
        EXPECT_TRUE(F.lbMessageTextVeryBig->text().startsWith(QStringLiteral("Der Text der Aufgabe ist sehr groß (")));
        return false;
    }));
}

TEST_P(TodoEditTest, TheDescriptionKeepsItsFormatsAndAnotherWritersRtfReadsAsText)
{
    QString Nr = Task(User);
    ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
        QTextCursor C(F.Editor->document());
        QTextCharFormat Bold;
        Bold.setFontWeight(QFont::Bold);
        C.insertText(QStringLiteral("Wichtig"), Bold);
        C.insertBlock();
        // The bullet button works on the editor's cursor, not on C. Placing it in the new second
        // block keeps the first line out of the list.
        F.Editor->setTextCursor(C);
        F.btnBullets->trigger();
        // The empty format is passed on purpose: without it "Punkt" could take over the bold of
        // the line before.
        F.Editor->textCursor().insertText(QStringLiteral("Punkt"), QTextCharFormat());
        return true;
    }));
    const QString Stored = Col(Nr, "comment");
    EXPECT_TRUE(IsRtfText(Stored));
    ASSERT_FALSE(Run(Nr, [](TFrmTodoEdit& F) {
        EXPECT_EQ(F.Editor->toPlainText(), QStringLiteral("Wichtig\nPunkt"));
        QTextCursor C(F.Editor->document());
        // charFormat gives the format of the character before the cursor, so position 2 reads the
        // "i" of "Wichtig".
        C.setPosition(2);
        EXPECT_EQ(C.charFormat().fontWeight(), QFont::Bold);
        // Blocks count from 0, so 1 is the "Punkt" line. Its bullet is not part of toPlainText and
        // has to be checked through the list format.
        const QTextBlock Second = F.Editor->document()->findBlockByNumber(1);
        EXPECT_TRUE(Second.textList() && Second.textList()->format().style() == QTextListFormat::ListDisc);
        return false;
    }));

    // This RTF marks "Fremd" as bold. The dialog must show the words but, as checked below, not
    // the bold.
    Exec(QStringLiteral("update todo set comment = ? where todo_nr = ?"),
         {QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\viewkind4\\pard\\b Fremd\\b0  geschrieben\\par\r\n}"), Nr});
    ASSERT_FALSE(Run(Nr, [](TFrmTodoEdit& F) {
        // The closing \par may leave an empty last line, hence the trimming.
        EXPECT_EQ(F.Editor->toPlainText().trimmed(), QStringLiteral("Fremd geschrieben"));
        QTextCursor C(F.Editor->document());
        C.setPosition(2);
        EXPECT_EQ(C.charFormat().fontWeight(), QFont::Normal);
        return false;
    }));
}

TEST_P(TodoEditTest, SavedWithTheSaveButtonTheCallerGetsTrueAfterCancel)
{
    QString Nr = Task(Other);
    // Fill returns false and so cancels, yet Run must return true: the task was already changed by
    // the save, and the caller has to learn of it.
    ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
        F.dbedText->setText(QStringLiteral("Zwischenstand"));
        EXPECT_TRUE(F.btnSaveClick());
        // This is typed after the save and must be lost with the cancel; the stored subject stays
        // "Zwischenstand".
        F.dbedText->setText(QStringLiteral("verworfen"));
        return false;
    }));
    EXPECT_EQ(Col(Nr, "text"), QStringLiteral("Zwischenstand"));
}

TEST_P(TodoEditTest, TheDueDateMovesALaterStartDate)
{
    QString Nr = Task(User);
    ASSERT_TRUE(Run(Nr, [](TFrmTodoEdit& F) {
        // The order matters. The start, 10 July, is valid until the due date, 1 July, is entered
        // after it; the start is then pulled back to 1 July.
        F.DBDateEditAb->SetDate(EncodeDate(2026, 7, 10));
        F.DBDateEditBis->SetDate(EncodeDate(2026, 7, 1));
        return true;
    }));
    EXPECT_TRUE(SameDate(Dt(QStringLiteral("select ToBeDoneFrom from todo where todo_nr = ?"), {Nr}), EncodeDate(2026, 7, 1)));
}

TEST_P(TodoEditTest, ATaskOfAClosedProjectIsRefused)
{
    QString Nr = Task(User);
    Exec(QStringLiteral("update projects set state = ? where project_nr = ?"), {int(psFinished), Alpha});
    Answer = mrOk;
    bool Shown = false;
    // A false result could also come from a cancelled form. Shown proves that the form never
    // opened.
    EXPECT_FALSE(Run(Nr, [&](TFrmTodoEdit&) {
        Shown = true;
        return true;
    }));
    EXPECT_FALSE(Shown);
    // back() on an empty container is undefined, so this has to be an ASSERT.
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content,
              QStringLiteral("Aufgaben von abgeschlossenen/abgerechneten Projekten können nicht mehr bearbeitet werden."));
}

TEST_P(TodoEditTest, AnAssigneeWithoutTheProjectIsOfferedIt)
{
    QString Nr = Task(User);
    // This accepts the offer that the reassignment test above declines with mrNo.
    Answer = mrYes;
    ASSERT_TRUE(Run(Nr, [this](TFrmTodoEdit& F) {
        F.cbMitarbeiter->Setuser_nr(Other);
        return true;
    }, Alpha));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Projekt nicht zugeordnet"));
    // Rows with storniert set do not count as assignments; exactly one live row must exist.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and project_nr = ? and storniert is null"),
                  {Other, Alpha}),
              1);
    // Other messages of the reassignment may be in the table too, so only the presence of command
    // 13 is checked.
    EXPECT_TRUE(Messages().contains(QStringLiteral("13:") + Other));
}

TEST_P(TodoEditTest, APrintedTaskShowsItsSubjectAndItsText)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"),
         {AddClient({.Name = QStringLiteral("Kunde GmbH"), .Id = 4711}), Alpha});
    QString Nr = Task(User);
    QTextDocument Doc;
    QTextCursor C(&Doc);
    QTextCharFormat Bold;
    Bold.setFontWeight(QFont::Bold);
    C.insertText(QStringLiteral("Wichtiger Hinweis"), Bold);
    C.insertBlock();
    QTextListFormat Bullets;
    Bullets.setStyle(QTextListFormat::ListDisc);
    C.createList(Bullets);
    C.insertText(QStringLiteral("Erster Punkt"), QTextCharFormat());
    Exec(QStringLiteral("update todo set comment = ? where todo_nr = ?"), {DocumentToRtf(Doc), Nr});

    // An empty key has no task to print and must give false.
    EXPECT_FALSE(PrintTodo(nullptr, QString()));
    QString Text, FileName;
    bool Exported = false;
    // The hook takes the place of the print dialog. It exports the report to a PDF and reads its
    // text back, so the checks below see what would be printed.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString&, const QString& File, const QString&, bool) {
        FileName = File;
        Exported = ReportToPdfText(*R, Dir.filePath(QStringLiteral("aufgabe.pdf")), PdfToText, Text);
        return true;
    };
    EXPECT_TRUE(PrintTodo(nullptr, Nr));
    // The hook refers to local variables of this test, so it is cleared before the ASSERT below
    // can leave the function.
    ShowPrintDialogHook = nullptr;
    ASSERT_TRUE(Exported);
    EXPECT_TRUE(Text.contains(QStringLiteral("Angebot"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Wichtiger Hinweis"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Erster Punkt"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("#5"))) << Text.toStdString();
    EXPECT_TRUE(FileName.contains(QStringLiteral("Alpha"))) << FileName.toStdString();
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters.
KL_INSTANTIATE_DB_TESTS(TodoEditTest);
