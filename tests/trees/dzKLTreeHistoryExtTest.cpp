// The history list of the project windows: New and Edit through the entry
// dialog (an edited entry replacing its node), the pop-up menu, and the
// printed history through the print dialog to a PDF read with pdftotext.
#include "TreesFixture.h"
#include "support/XvfbChild.h"

#include "ado/ADODB.h"
#include "trees/FormHistoryEdit.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDataSource.h"
#include "controls/dzKLDBMemo.h"
#include "core/KLSysConfiguration.h"
#include "report/frxExportPDF.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Fixture with a project and its subproject, plus helpers for entries and for answering dialogs.
// The history module is switched on, and the time is left out of the texts, so they begin with the
// entry itself.
class HistoryExtTest : public TreesTest {
public:
    QString Alpha, Beta;
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        SysConfiguration.ModuleActiveHistory = true;
        Configuration->HistoryShowTime = false;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // Beta lies below Alpha, so a list for Alpha also has to show Beta's entries, and the
        // printed path reads "Alpha » Beta".
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {NumberedGUID(1)});
    }
    void TearDown() override
    {
        // These are globals shared with other tests, and the print hook refers to variables of the
        // test that set it, so they are put back even when a test stops early.
        SysConfiguration.ModuleActiveHistory = false;
        ShowPrintDialogHook = nullptr;
        UserRights.Clear();
        TreesTest::TearDown();
    }
    // Writes an entry for day d of June 2026 at h:n. Who counts as both user and creator; when
    // empty it is the current user.
    QString AddEntry(const QString& Project, int d, int h, int n, const QString& Text, const QString& Who = {})
    {
        const QString Nr = NewGUIDString();
        const QString W = Who.isEmpty() ? User : Who;
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, h, n, 0, 0)) + QStringLiteral(", ?, 0)"),
             {Nr, Project, W, W, Text});
        return Nr;
    }
    // The entry dialog: Fill sees it; Ok afterwards.
    void AnswerEntryDialog(const std::function<void(TFrmHistoryEdit&)>& Fill)
    {
        // Fill is copied into the responder, but whatever it captured by reference must live until
        // the last dialog. The report options are accepted, the entry dialog is filled in, and an
        // unexpected dialog is cancelled.
        ModalFormResponder = [this, Fill](QDialog& D) {
            if (D.objectName() == QStringLiteral("frmReportOptions")) {
                ++OptionsShown;
                return int(mrOk);
            }
            auto* F = dynamic_cast<TFrmHistoryEdit*>(&D);
            if (!F)
                return int(mrCancel);
            ++EntryDialogs;
            Fill(*F);
            // Goes through the real button, so the dialog's own saving runs, and returns the
            // dialog's own result instead of assuming mrOk.
            F->btnOk->click();
            return F->result();
        };
    }
    int EntryDialogs = 0, OptionsShown = 0;
};

} // namespace

TEST_P(HistoryExtTest, EditAndNewGoThroughTheEntryDialog)
{
    const QString A1 = AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    const QString Theirs = AddEntry(Beta, 11, 9, 30, QStringLiteral("fremd"), Other);
    TdzKLTreeHistoryExt T;
    T.SetDisplayDataWithoutMaster(true);
    ASSERT_TRUE(T.Read(A1));
    AnswerEntryDialog([](TFrmHistoryEdit& F) { F.DBMemo->setPlainText(QStringLiteral("A1 korrigiert")); });
    // An empty key means the focused entry, which Read(A1) has set.
    ASSERT_TRUE(T.ExecuteActionEdit(QString()));
    EXPECT_EQ(EntryDialogs, 1);
    int Entries = 0;
    // The comparison adds 1 for an entry and 0 for day and project nodes. Still 2 after editing
    // means the node was replaced and not added a second time.
    T.ForEachNode([&](const QModelIndex& I) { Entries += T.Rec(I)->nodetype == nthHistory; });
    EXPECT_EQ(Entries, 2);
    EXPECT_EQ(T.FindByNr(A1)->Text, QStringLiteral("A1 korrigiert (Tea Tester)"));

    // New: the focused entry's project and moment are proposed.
    T.SetSelectedHistory_Nr(Theirs);
    QString Project;
    TDateTime When = 0;
    // Looks at the proposals before anything is typed. The entry of Beta at 9:30 on the 11th is
    // focused, so both values differ from those of A1 and cannot come from the first entry.
    AnswerEntryDialog([&](TFrmHistoryEdit& F) {
        Project = F.cbProject->project_nr();
        When = F.Query->FieldByName(QStringLiteral("itemdate"))->AsDateTime();
        F.DBMemo->setPlainText(QStringLiteral("neu"));
    });
    QString Key;
    ASSERT_TRUE(T.ExecuteActionNew(Key));
    EXPECT_EQ(Project, Beta);
    EXPECT_EQ(DateTimeToStr(When), DateTimeToStr(EncodeDateTime(2026, 6, 11, 9, 30, 0, 0)));
    EXPECT_EQ(T.Count(), 7); // two days, three project nodes, three entries
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where text = 'neu' and user_nr = ?"), {User}), 1);

    // Without the right for others' entries the other user's entry does not open.
    CurrentUserIsAdmin = false;
    UserRights.Add(QStringLiteral("{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}"));
    Answer = mrOk;
    EntryDialogs = 0;
    EXPECT_FALSE(T.ExecuteActionEdit(Theirs));
    EXPECT_EQ(EntryDialogs, 0);
    // A window's own handler takes over.
    QString Handled;
    // With a handler set, the tree hands over the key and leaves the editing to the handler.
    T.OnActionEditClicked = [&](QObject*, QString& K, bool&) { Handled = K; };
    T.ExecuteActionEdit(A1);
    EXPECT_EQ(Handled, A1);
}

TEST_P(HistoryExtTest, PopupMenuFollowsTheRights)
{
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    TdzKLTreeHistoryExt T;
    T.SetDisplayDataWithoutMaster(true);
    T.Initialize();
    ASSERT_TRUE(T.Read(QString()));
    auto Items = [&] {
        // The menu is brought up to date before every look, since the rights change between the
        // two calls. A disabled item would carry "(aus)", so the lists below also say that every
        // item shown is enabled.
        T.PopupmenuPopup();
        QStringList L;
        for (QAction* A : T.PopupMenu()->actions())
            if (!A->isSeparator() && A->isVisible())
                L << A->text() + (A->isEnabled() ? QString() : QStringLiteral(" (aus)"));
        return L;
    };
    ASSERT_NE(T.PopupMenu(), nullptr);
    T.SetFocusedNode(T.FindNode(T.SelectedHistory_Nr()));
    EXPECT_EQ(Items(), (QStringList{"&Bearbeiten", "&Neuer Eintrag", "&Löschen", "&Drucken", "&Uhrzeit anzeigen"}));
    CurrentUserIsAdmin = false;
    UserRights.Add(QStringLiteral("{97454784-78A0-45E1-9337-8AB95575CBEE}"));
    // The items that change entries are gone from the menu, not just greyed out.
    EXPECT_EQ(Items(), (QStringList{"&Drucken", "&Uhrzeit anzeigen"}));
    // "Uhrzeit anzeigen" switches the setting and reads again.
    T.PopupmenuPopup();
    // setChecked does not emit triggered, so the command is called by hand afterwards, in the
    // order a click would give: first the check mark, then the command.
    T.miShowTime->setChecked(true);
    T.ExecutePopupmenuCommand(pmchShowTime, QString());
    EXPECT_TRUE(Configuration->HistoryShowTime);
    EXPECT_EQ(T.FindByNr(T.SelectedHistory_Nr())->Text, QStringLiteral("08:00 - A1 (Tea Tester)"));
    Configuration->HistoryShowTime = false;
}

TEST_P(HistoryExtTest, PrintedHistoryShowsDaysProjectsAndTexts)
{
    // The report is judged by its text, which needs this external program; without it the test is
    // skipped and does not fail.
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    QTemporaryDir Dir;
    QString Text, FileName;
    // The PDF is made inside the hook, while the report passed in is at hand. Its result goes back
    // as the answer of the print dialog, so a failed export also makes the print action fail.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString& Name, const QString&, bool) {
        FileName = Name;
        return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("history.pdf")), PdfToText, Text);
    };
    // No entry dialog is expected here; the responder is needed for the report options, which it
    // accepts and counts.
    AnswerEntryDialog([](TFrmHistoryEdit&) {});
    Answer = mrOk;
    TdzKLTreeHistoryExt T;
    // Before the first read there is nothing to print; an empty list is not offered.
    EXPECT_FALSE(T.Print(QString(), true));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));
    T.SetMasterProject_Nr(Alpha);
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_FALSE(T.CheckEnabled(pmchPrint, QString()));

    // Three entries on two days, the 10th with entries in two projects. This is what makes the
    // count of headings below mean something: one for each project or entry would give two for the
    // 10th.
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("Angebot besprochen"));
    AddEntry(Beta, 10, 9, 0, QStringLiteral("Entwurf geschickt"), Other);
    AddEntry(Alpha, 12, 0, 0, QStringLiteral("Auftrag erhalten"));
    ASSERT_TRUE(T.Read(QString()));
    ASSERT_TRUE(T.CheckEnabled(pmchPrint, QString()));
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(OptionsShown, 1);
    for (const char* Want : {"Tätigkeitshistorie", "Angebot besprochen", "Entwurf geschickt", "Auftrag erhalten",
                             "(Tea Tester)", "(Otto Other)", "Alpha » Beta", "Kunde"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Want))) << Want << "\n" << Text.toStdString();
    // One heading per day, in the long date format.
    const QString Day10 = FormatDateTime(FormatSettings.LongDateFormat, EncodeDate(2026, 6, 10));
    const QString Day12 = FormatDateTime(FormatSettings.LongDateFormat, EncodeDate(2026, 6, 12));
    EXPECT_EQ(Text.count(Day10), 1) << Text.toStdString();
    EXPECT_EQ(Text.count(Day12), 1);
    EXPECT_LT(Text.indexOf(Day10), Text.indexOf(QStringLiteral("Angebot besprochen")));
    EXPECT_LT(Text.indexOf(QStringLiteral("Entwurf geschickt")), Text.indexOf(Day12));
    // The file name names client and project.
    EXPECT_TRUE(FileName.startsWith(QStringLiteral("Kunde_Alpha_"))) << FileName.toStdString();
}

// The history as a user meets it: a window with the tool bar and the list;
// a double click on an entry opens the entry dialog, whose change shows in
// the list. Screenshots of both go to build/screenshots.
TEST_P(HistoryExtTest, ADoubleClickOpensTheEntryDialogInAWindow)
{
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("Angebot besprochen"));
    // Two lines of text, to see that the line break reaches the memo unchanged.
    const QString Nr = AddEntry(Beta, 10, 9, 0, QStringLiteral("Entwurf geschickt\nmit zwei Zeilen"));
    AddEntry(Alpha, 11, 10, 0, QStringLiteral("Auftrag erhalten"));
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    // Part of the file names, so that the run under Xvfb does not overwrite the pictures of a run
    // on another platform.
    const QString Platform = QGuiApplication::platformName();
    // Lives on the stack and owns the layout, the tool bar and the tree, which go with it at the
    // end of the test.
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Tätigkeitshistorie"));
    auto* L = new QVBoxLayout(&Window);
    auto* Bar = new QToolBar(&Window);
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* T = new TdzKLTreeHistoryExt(&Window);
    T->setObjectName(QStringLiteral("tvHistory"));
    T->SetMasterProject_Nr(Alpha);
    T->SetToolbar(Bar);
    T->Initialize();
    L->addWidget(Bar);
    L->addWidget(T);
    Window.resize(520, 420);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    ASSERT_TRUE(T->Read(QString()));
    QCoreApplication::processEvents();
    Window.grab().save(QDir(Shots).filePath(QStringLiteral("history-tree-") + Platform + QStringLiteral(".png")));

    QString Seen;
    AnswerEntryDialog([&](TFrmHistoryEdit& F) {
        Seen = F.DBMemo->toPlainText();
        QCoreApplication::processEvents();
        F.grab().save(QDir(Shots).filePath(QStringLiteral("history-dialog-") + Platform + QStringLiteral(".png")));
        F.DBMemo->setPlainText(QStringLiteral("Entwurf geschickt und besprochen"));
    });
    const QModelIndex N = T->FindNode(Nr);
    ASSERT_TRUE(N.isValid());
    // The entry has to be inside the viewport, or the click at its centre would hit nothing.
    T->scrollTo(N);
    const QPoint P = T->visualRect(N).center();
    // The single click comes first as with a real mouse: an item view accepts a double click only
    // on the index pressed before and otherwise treats it as a simple press.
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, P);
    QTest::mouseDClick(T->viewport(), Qt::LeftButton, {}, P);
    EXPECT_EQ(EntryDialogs, 1);
    EXPECT_EQ(Seen, QStringLiteral("Entwurf geschickt\nmit zwei Zeilen"));
    EXPECT_EQ(T->FindByNr(Nr)->Text, QStringLiteral("Entwurf geschickt und besprochen (Tea Tester)"));
    EXPECT_TRUE(QFile::exists(QDir(Shots).filePath(QStringLiteral("history-dialog-") + Platform + QStringLiteral(".png"))));
}

KL_INSTANTIATE_DB_TESTS(HistoryExtTest);

// The window test once more as a child program in real windows under Xvfb.
TEST(HistoryUnderX, RealWindows)
{
    // The child runs with the xcb platform; this keeps it from starting a child of its own.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // An empty text means that everything needed is there; otherwise it gives the reason for the
    // skip.
    if (const QString Why = kl::test::XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name is a plain string made of instantiation, fixture, test and database. Renaming one
    // of them has to be followed here, as the compiler will not notice.
    kl::test::ExpectXvfbChildPassed(kl::test::RunTestOnXvfb(QStringLiteral("Db/HistoryExtTest.ADoubleClickOpensTheEntryDialogInAWindow/SQLite"), "KL_HISTORY_X_CHILD"));
}
