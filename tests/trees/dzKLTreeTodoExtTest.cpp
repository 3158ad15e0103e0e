// The printed task list through the print dialog's hook to a PDF read back
// with pdftotext: group headings, subjects, the visible columns and their
// formatted cells, the filter name, the done boxes, the page orientation,
// and only the selected tasks when two are selected.
#include "TreesFixture.h"

#include "trees/dzKLTreeTodoExt.h"

#include "base/dzDateTime.h"
#include "base/dzNumbers.h"
#include "controls/KLFuncsFR.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"

#include <QItemSelectionModel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kl;
using namespace kl::test;

namespace {

// Describes one task for AddTask. The fields after the subject have defaults, so a test names with
// designated initialisers only what it wants to see printed.
struct KLTreeTodoExtTTask {
    QString Subject;
    QString Project{};   // empty: Alpha
    QString Category{};  // empty: none
    int Priority = klpriNormal;
    int State = kltdstNotStarted;
    int Number = 0;
    // Day offsets leave 0 free for "due today" and use small negative numbers for overdue, so "no
    // date" needs a value far outside the offsets used here.
    int Due = -1000;     // days from today; -1000: none
    int Done = -1000;
    // Minutes: 90 prints as "1 h 30 min" and 120 as "2 h" without a minutes part.
    int Estimate = 0;
    // Percent: 40 prints as "40%", while 0 leaves the cell empty.
    int Progress = 0;
    QString Comment{};
};

// Replaces the print dialog by a hook that prepares the report, keeps its text items, exports it
// to a PDF and reads that back. A test adds tasks, reads a tree, calls Print and then looks at
// Text for wording, Items for colours and fonts, and Landscape for the page. These three describe
// the last report only, while FileNames grows with each run.
class PrintedTodoTest : public TreesTest {
public:
    QString Alpha, Beta, CatA;
    QString PdfToText;
    QTemporaryDir Dir;
    // One entry per call of the hook, so its size tells how many reports got that far and also
    // numbers the PDF files.
    QStringList FileNames;
    QString Text;
    bool Landscape = false;
    // Keyed by the trimmed text. The same text can be printed several times, and value() then
    // returns the item inserted last.
    QMultiHash<QString, TfrxPreparedItem> Items;   // the printed texts of the last report
    TDateTime Today0 = 0;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // asked for here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // GTEST_SKIP returns from SetUp, so the hook is not installed and the test body does not
        // run; TearDown still does.
        if (PdfToText.isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
        CurrentUserNr = User;
        // DateOf drops the time of the fake clock, so Today0 plus a number is a whole day.
        Today0 = DateOf(Clock);
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta")});
        CatA = NewGUIDString();
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat A', 255, 1)"), {CatA});
        Answer = mrOk;
        // Print opens the options form before it prints. That form is answered with OK, any other
        // modal form with cancel, so no test waits for a user.
        ModalFormResponder = [](QDialog& F) {
            return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
        };
        // The lambda holds this fixture's address, which is why TearDown has to take the hook away
        // again.
        ShowPrintDialogHook = [this](QWidget*, TfrxReport* Report, const QString&, const QString& FileName, const QString&, bool) {
            FileNames << FileName;
            Landscape = GetReportPage(Report)->Orientation == poLandscape;
            // Without prepared pages there is nothing to collect or export. The report's own
            // errors go into the test output, as Print can only tell that it failed.
            if (!Report->PrepareReport()) {
                ADD_FAILURE() << Report->Errors.join(u'\n').toStdString();
                return false;
            }
            // Items of an earlier report must not answer for this one; a test may print several
            // times.
            Items.clear();
            for (const TfrxPreparedPage& Pg : Report->PreparedPages()->Pages)
                for (const TfrxPreparedItem& I : Pg.Items)
                    if (I.Kind == TfrxPreparedItem::ikText && !I.Text.trimmed().isEmpty())
                        Items.insert(I.Text.trimmed(), I);
            TfrxPDFExport Pdf;
            Pdf.FileName = Dir.filePath(QStringLiteral("todo%1.pdf").arg(FileNames.size()));
            if (!Pdf.Export(*Report))
                return false;
            QProcess P;
            // With -layout the cells of a row stay on one text line, which LineOf relies on; the
            // last "-" sends the text to standard output instead of a file.
            P.start(PdfToText, {QStringLiteral("-layout"), Pdf.FileName, QStringLiteral("-")});
            P.waitForFinished(30000);
            Text = QString::fromUtf8(P.readAllStandardOutput());
            return true;
        };
    }
    void TearDown() override
    {
        // Cleared before the base class cleans up, so no later test can call into a fixture that
        // is gone.
        ShowPrintDialogHook = nullptr;
        TreesTest::TearDown();
    }
    // Inserts straight into the table and returns the new key. A tree shows the task only after
    // its next Read.
    QString AddTask(const KLTreeTodoExtTTask& S)
    {
        const QString Nr = NewGUIDString();
        // Gives an SQL literal for the day, or NULL for the marker -1000, so dates go into the
        // statement text and are not bound.
        auto D = [&](int Days) { return Days == -1000 ? QStringLiteral("NULL") : SQLDateTime(Today0 + Days); };
        // Twelve bound values come first, then created, due, done and read as literals in that
        // order. Created and read are both ten days ago, so no task here counts as unread.
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, comment, priority, taskstate, todonumber, progress, minutesestimated, date_created, tobedonetill, donedate, readdate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ")
                 + D(-10) + QStringLiteral(", ") + D(S.Due) + QStringLiteral(", ") + D(S.Done) + QStringLiteral(", ") + D(-10) + QStringLiteral(")"),
             {Nr, S.Project.isEmpty() ? Alpha : S.Project, User, User, S.Category.isEmpty() ? NumberedGUID(1) : S.Category, S.Subject,
              S.Comment.isEmpty() ? QVariant() : QVariant(S.Comment), S.Priority, S.State, S.Number, S.Progress, S.Estimate});
        return Nr;
    }
    // Gives a fresh tree that may be read without a master project and that sees no running task.
    // Only the given columns are available; grouping and filters are left to the test.
    std::unique_ptr<TdzKLTreeTodoExt> Tree(TdzKLTreeTodoColumns Columns)
    {
        auto T = std::make_unique<TdzKLTreeTodoExt>();
        T->SetDisplayDataWithoutMaster(true);
        T->RunningTodo_Nr = [] { return QString(); };
        T->SetColumnsAvailable(Columns);
        return T;
    }
    // Counts substrings, not words: a search for "Projekt" would also find it inside a longer
    // word.
    int Count(const QString& S) const { return Text.count(S); }
    // The lines of the text that hold S.
    QString LineOf(const QString& S) const
    {
        // Only the first line with S is returned, and an empty string if there is none.
        for (const QString& L : Text.split(u'\n'))
            if (L.contains(S))
                return L;
        return {};
    }
};

// Column sets are bit masks with one bit per enumeration value, so column number 3 becomes 8 and
// sets are joined with |.
constexpr TdzKLTreeTodoColumns Bit(TdzKLTreeTodoColumn C) { return 1u << C; }

} // namespace

TEST_P(PrintedTodoTest, ListedTasksWithGroupsColumnsCellsAndFilterName)
{
    auto T = Tree(Bit(kltcTodoNumber) | Bit(kltcDueDate) | Bit(kltcTaskstate) | Bit(kltcPriority) | Bit(kltcMinutesEstimated)
                  | Bit(kltcProgress) | Bit(kltcProjectname) | Bit(kltcCategory));
    // Never read: nothing to print.
    EXPECT_FALSE(T->Print(QString(), false));
    // Must stop the test if it fails, because the next line reads the first dialog.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));
    EXPECT_TRUE(FileNames.isEmpty());

    // The task with all cells filled: overdue since yesterday, 90 minutes, 40 percent, a state and
    // a category.
    AddTask({.Subject = QStringLiteral("Angebot schreiben"), .Category = CatA, .Priority = klpriHigh, .State = kltdstPaused,
             .Number = 11, .Due = -1, .Estimate = 90, .Progress = 40});
    // The counterpart with state, progress and category left at their defaults, for the cells that
    // must stay empty.
    AddTask({.Subject = QStringLiteral("Rechnung pruefen"), .Number = 12, .Estimate = 120});
    AddTask({.Subject = QStringLiteral("Messe planen"), .Project = Beta, .Priority = klpriLower, .Number = 13, .Due = 5, .Estimate = 45});
    // Done two days ago, so the filter for open tasks has to keep it off the paper.
    AddTask({.Subject = QStringLiteral("Altlast"), .Number = 14, .Done = -2});
    T->GroupBy = klgbtdProject;
    T->FilterState = klfstdOpen;
    ASSERT_TRUE(T->Read(QString()));
    // The subject prints although its column is hidden.
    ASSERT_FALSE(T->Header()->ColumnVisible(tdcolSubject));

    ASSERT_TRUE(T->Print(QString(), false));
    for (const QString& S : {QStringLiteral("Aufgaben"), QStringLiteral("Offene"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                             QStringLiteral("Angebot schreiben"), QStringLiteral("Rechnung pruefen"), QStringLiteral("Messe planen"),
                             QStringLiteral("ID"), QStringLiteral("Fällig am"), QStringLiteral("Status"), QStringLiteral("Priorität"),
                             QStringLiteral("Aufwand"), QStringLiteral("Fortschritt"), QStringLiteral("Kategorie"), QStringLiteral("Betreff"),
                             QStringLiteral("1 h 30 min"), QStringLiteral("45 min"), QStringLiteral("40%"),
                             QStringLiteral("Hoch"), QStringLiteral("Niedrig"), QStringLiteral("Zurückgestellt"), QStringLiteral("Kat A"),
                             QStringLiteral("☐"), FormatDateTime(FormatSettings.ShortDateFormat, Today0 - 1)})
        EXPECT_GE(Count(S), 1) << S.toStdString() << "\n" << Text.toStdString();
    // The report takes its rows from the tree, so a task the filter left out of the list is not
    // printed either.
    EXPECT_EQ(Count(QStringLiteral("Altlast")), 0) << "filtered out as in the list";
    EXPECT_EQ(Count(QStringLiteral("Projekt")), 0) << "grouped by project: no project column";
    EXPECT_EQ(Count(QStringLiteral("☑")), 0);
    // No state, no progress, no category: empty cells, not "Nicht begonnen", "0%" or a category name.
    const QString Second = LineOf(QStringLiteral("Rechnung pruefen"));
    // An empty line would pass this check as well; the match for "2 h" below proves that the line
    // was found.
    EXPECT_FALSE(Second.contains(QStringLiteral("Nicht begonnen"))) << Second.toStdString();
    // Looked for in this line only, because "40%" of the other task contains "0%" too.
    EXPECT_FALSE(Second.contains(QStringLiteral("0%"))) << Second.toStdString();
    // Two whole hours: "2 h" and nothing for the minutes.
    EXPECT_TRUE(Second.contains(QRegularExpression(QStringLiteral("\\b2 ?h\\b")))) << Second.toStdString();
    // Also limited to the line: "45 min" and "1 h 30 min" stand elsewhere on the page.
    EXPECT_FALSE(Second.contains(QStringLiteral("min"))) << Second.toStdString();
    EXPECT_EQ(Count(QStringLiteral("Nicht begonnen")), 0);
    // Red and bold: the open task due yesterday and the open priorities below 3.
    auto Red = [&](const QString& S) {
        // The colour has its red part in the lowest byte, so 0x0000FF is pure red; the lowest bit
        // of the style is bold.
        const TfrxPreparedItem I = Items.value(S);
        return I.Font.Color == TColor(0x0000FF) && (I.Font.Style & 1) != 0;
    };
    EXPECT_TRUE(Red(FormatDateTime(FormatSettings.ShortDateFormat, Today0 - 1)));
    EXPECT_FALSE(Red(FormatDateTime(FormatSettings.ShortDateFormat, Today0 + 5)));
    EXPECT_TRUE(Red(QStringLiteral("Hoch")));
    EXPECT_FALSE(Red(QStringLiteral("Normal")));
    EXPECT_FALSE(Red(QStringLiteral("Niedrig")));
    // Rows alternate white and grey, starting white in every group.
    EXPECT_EQ(Items.value(QStringLiteral("Rechnung pruefen")).Fill, frxclWhite);
    // Second row of the Alpha group, after "Rechnung pruefen", although it was inserted first.
    EXPECT_EQ(Items.value(QStringLiteral("Angebot schreiben")).Fill, TColor(0xF4F4F4));
    EXPECT_EQ(Items.value(QStringLiteral("Messe planen")).Fill, frxclWhite);
    EXPECT_TRUE(Landscape) << "the project column is visible in the list, though not printed";

    // With the description, all tasks and a created range: landscape, ticked
    // boxes, the filter's absence and a proposed file name without dots or blanks.
    auto D = Tree(Bit(kltcSubject) | Bit(kltcText) | Bit(kltcDoneDate));
    D->FilterState = klfstdAll;
    // The tasks were created at Today0 - 10, inside this range, so it hides none of them.
    D->FilterDateCreatedFrom = Today0 - 30;
    D->FilterDateCreatedTill = Today0;
    // Number 14 is "Altlast", the done task that the first report left out.
    Exec(QStringLiteral("update todo set comment = 'Mit Beschreibung' where todonumber = 14"));
    ASSERT_TRUE(D->Read(QString()));
    ASSERT_TRUE(D->Print(QString(), false));
    EXPECT_TRUE(Landscape);
    EXPECT_EQ(Count(QStringLiteral("☑")), 1) << Text.toStdString();
    // Four tasks are listed now: one is done and ticked, the other three have an open box.
    EXPECT_EQ(Count(QStringLiteral("☐")), 3) << Text.toStdString();
    EXPECT_GE(Count(QStringLiteral("Mit Beschreibung")), 1) << Text.toStdString();
    EXPECT_GE(Count(QStringLiteral("Erledigt am")), 1);
    EXPECT_EQ(Count(QStringLiteral("Offene")), 0);
    // The Print on the unread tree did not reach the hook, so two reports mean two names.
    ASSERT_EQ(FileNames.size(), 2);
    EXPECT_FALSE(FileNames.last().isEmpty());
    for (const QString& Bad : {QStringLiteral("."), QStringLiteral(" "), QStringLiteral("*"), QStringLiteral("?"), QStringLiteral("&")})
        EXPECT_FALSE(FileNames.last().contains(Bad)) << FileNames.last().toStdString();
}

TEST_P(PrintedTodoTest, GroupHeadingsByGrouping)
{
    // The two tasks differ in due date, state, priority and category, so those groupings have a
    // separate heading to show for each.
    AddTask({.Subject = QStringLiteral("Ohne Termin"), .Category = CatA, .Priority = klpriHigh, .Number = 1});
    AddTask({.Subject = QStringLiteral("Mit Termin"), .Priority = klpriLowest, .State = kltdstWaiting, .Number = 2, .Due = 3});
    struct Case { const char* Name; TdzKLTreeTodoGroupBy Group; bool ByCategory; QStringList Present, Absent; };
    // Group headings write the due date in the long format, while the cells of the column use the
    // short one.
    const QString DueDate = FormatDateTime(FormatSettings.LongDateFormat, Today0 + 3);
    // "Priorität " with a blank would be a column title padded by the text layout; the heading has
    // a colon there. Its absence, like that of "Kategorie", shows that the column grouped by is
    // not printed.
    const Case Cases[] = {
        {"due date", klgbtdDateDue, false, {QStringLiteral("- kein Endtermin -"), QStringLiteral("Fällig am: ") + DueDate}, {}},
        {"state", klgbtdTaskstate, false, {QStringLiteral("Status: Nicht begonnen"), QStringLiteral("Status: Warte auf Rückmeldung")}, {}},
        {"priority", klgbtdPriority, false, {QStringLiteral("Priorität: Hoch"), QStringLiteral("Priorität: Niedrigste")}, {QStringLiteral("Priorität ")}},
        {"assignee", klgbtdUser, false, {QStringLiteral("Bearbeiter:")}, {}},
        {"category level", klgbtdNone, true, {QStringLiteral("Kat A")}, {QStringLiteral("Kategorie")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new tree per case, so no grouping or filter of the case before is left over.
        auto T = Tree(Bit(kltcSubject) | Bit(kltcDueDate) | Bit(kltcTaskstate) | Bit(kltcPriority) | Bit(kltcCategory));
        T->GroupBy = C.Group;
        T->GroupByCategory = C.ByCategory;
        T->FilterState = klfstdAll;
        ASSERT_TRUE(T->Read(QString()));
        ASSERT_TRUE(T->Print(QString(), false));
        for (const QString& S : C.Present)
            EXPECT_GE(Count(S), 1) << S.toStdString() << "\n" << Text.toStdString();
        for (const QString& S : C.Absent)
            EXPECT_EQ(Count(S), 0) << S.toStdString() << "\n" << Text.toStdString();
        // Whatever the grouping, both tasks have to be on the paper.
        EXPECT_GE(Count(QStringLiteral("Ohne Termin")), 1);
        EXPECT_GE(Count(QStringLiteral("Mit Termin")), 1);
    }
}

TEST_P(PrintedTodoTest, TwoSelectedTasksPrintOnlyThoseOneSelectedPrintsAll)
{
    const QString A = AddTask({.Subject = QStringLiteral("Erste Aufgabe"), .Number = 1});
    AddTask({.Subject = QStringLiteral("Zweite Aufgabe"), .Number = 2});
    const QString C = AddTask({.Subject = QStringLiteral("Dritte Aufgabe"), .Project = Beta, .Number = 3});
    auto T = Tree(Bit(kltcSubject) | Bit(kltcTodoNumber));
    T->GroupBy = klgbtdProject;
    ASSERT_TRUE(T->Read(QString()));
    // Read may leave a task selected; the count of selected tasks has to start from none.
    T->selectionModel()->clearSelection();
    T->selectionModel()->select(T->FindNode(A), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(T->Print(QString(), false));
    // One selected task is taken as a cursor and not as a choice, so all three print, each once.
    for (const char* S : {"Erste Aufgabe", "Zweite Aufgabe", "Dritte Aufgabe"})
        EXPECT_EQ(Count(QString::fromUtf8(S)), 1) << S;
    EXPECT_FALSE(Landscape) << "no assignee, creator, description or project column";

    // A selected group node is ignored.
    T->selectionModel()->select(T->FindNode(C), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The parent is the Beta heading. Three nodes are selected now, but only two of them are
    // tasks.
    T->selectionModel()->select(T->FindNode(C).parent(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(T->Print(QString(), false));
    EXPECT_EQ(Count(QStringLiteral("Erste Aufgabe")), 1) << Text.toStdString();
    EXPECT_EQ(Count(QStringLiteral("Dritte Aufgabe")), 1);
    EXPECT_EQ(Count(QStringLiteral("Zweite Aufgabe")), 0) << Text.toStdString();

    // Cancelled options: nothing printed.
    const int Printed = FileNames.size();
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(T->Print(QString(), false));
    EXPECT_EQ(FileNames.size(), Printed);
}

// The TEST_P bodies run only once the suite is instantiated, here with the database parameters.
KL_INSTANTIATE_DB_TESTS(PrintedTodoTest);
