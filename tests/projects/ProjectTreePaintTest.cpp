// How the project tree paints its cells: state, deadline and estimate
// gradients, the running row, the progress bar, the images of column 0 and
// the mark of a description, and the bar as it reaches the screen.
#include "ProjectmanagerFixture.h"

#include "trees/dzKLTreeTodo.h"

#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"

#include <QComboBox>
#include <QImage>

using namespace kl;
using namespace kl::test;

namespace {

// Asks the tree for the values it paints with, so that most checks need no pixels; only the test
// of the progress bar looks at a picture.
class PMPaintTest : public PMTest {
public:
    // Set is a list of SQL assignments that goes into the statement as it is, so text values bring
    // their own quotes. An empty list would make the update invalid, so it is skipped and the
    // project keeps its defaults.
    QString Project(const QString& Name, const QString& Set)
    {
        const QString Nr = MakeProject(Name);
        if (!Set.isEmpty())
            Exec(QStringLiteral("update projects set ") + Set + QStringLiteral(" where project_nr = ?"), {Nr});
        return Nr;
    }
    // The node is looked up anew on each call, so no index has to survive a Refresh.
    TProjectCellPaint Paint(const QString& Key, int Column)
    {
        return PM->vtvProjects->CellPaint(PM->FindProjectNode(QModelIndex(), Key), Column);
    }
    // Rounding down removes the time of day, so the result is midnight and Days counts calendar
    // days. With a clock at 100.4, Day(1) gives 101 and not 101.4.
    QString Day(int Days) { return SQLDateTime(std::floor(double(Clock)) + Days); }
};

} // namespace

TEST_P(PMPaintTest, CellsGetTheGradientsBarsImagesAndMarksOfTheirProject)
{
    MakeUser({}, true, true);
    const QString Paused = Project(QStringLiteral("Pausiert"), QStringLiteral("state = 1"));
    const QString Cancelled = Project(QStringLiteral("Abgebrochen"), QStringLiteral("state = 2"));
    const QString Finished = Project(QStringLiteral("Fertig"), QStringLiteral("state = 3"));
    const QString Inactive = Project(QStringLiteral("Ruht"), QStringLiteral("state = 4"));
    const QString Accounted = Project(QStringLiteral("Abgerechnet"), QStringLiteral("state = 5"));
    const QString Half = Project(QStringLiteral("Halb"), QStringLiteral("progress = 40, comment = 'Beschreibung'"));
    const QString Tomorrow = Project(QStringLiteral("Morgen"), QStringLiteral("startdate = ") + Day(1));
    const QString InTwo = Project(QStringLiteral("Übermorgen"), QStringLiteral("startdate = ") + Day(2));
    const QString InThree = Project(QStringLiteral("Drei"), QStringLiteral("startdate = ") + Day(3));
    const QString InFour = Project(QStringLiteral("Vier"), QStringLiteral("startdate = ") + Day(4));
    // The start has passed, but time is already recorded, so no warning is expected. The next
    // project has recorded time too and is still marked, because an end date counts regardless of
    // it.
    const QString Begun = Project(QStringLiteral("Begonnen"), QStringLiteral("startdate = ") + Day(-2) + QStringLiteral(", minutesneeded = 30"));
    const QString Due = Project(QStringLiteral("Fällig"), QStringLiteral("enddate = ") + Day(0) + QStringLiteral(", minutesneeded = 30"));
    const QString Over = Project(QStringLiteral("Überzogen"), QStringLiteral("minutesestimated = 60, minutesneeded = 90"));
    const QString Running = Project(QStringLiteral("Läuft"), QString());
    // Repeats the projects' minutes in userprojects, so that both tables give the same recorded
    // time.
    for (const QString& P : {Begun, Due, Over})
        Exec(QStringLiteral("update userprojects set minutesneeded = (select minutesneeded from projects where project_nr = ?) where project_nr = ?"), {P, P});
    StartLoggedIn();
    // Paused, cancelled and finished projects need nodes too, so the status filter is set to index
    // 0 before the tree is read.
    PM->cbFilterStatus->setCurrentIndex(0);
    Refresh();
    // The running project is set after a first Refresh, and the second one brings the tree up to
    // date with it.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Running));
    Refresh();

    // What names the case in a failure message, as several cases share a colour and a column.
    struct Case {
        const char* What;
        QString Key;
        int Column;
        TColor Gradient;
        bool ActiveRow;
    };
    const TColor None = clNone;
    // A TColor holds blue, green and red from the high byte down, so 0x0000FF is red. The state
    // colours belong to the status column alone, while the running row is coloured in both columns
    // tried. A start date is marked up to three days ahead, each day in its own shade, and not
    // from the fourth on.
    const Case Cases[] = {
        {"paused state", Paused, pcStatus, TColor(0x64C7FC), false},
        {"cancelled state", Cancelled, pcStatus, TColor(0x0000FF), false},
        {"finished state", Finished, pcStatus, TColor(0x41CE9D), false},
        {"accounted state", Accounted, pcStatus, TColor(0xC19C3E), false},
        {"inactive state", Inactive, pcStatus, None, false},
        {"paused elsewhere", Paused, pcProjektname, None, false},
        {"start tomorrow", Tomorrow, pcStart, TColor(0x2479F7), false},
        {"start in two days", InTwo, pcStart, TColor(0x429DF9), false},
        {"start in three days", InThree, pcStart, TColor(0x64C7FC), false},
        {"start in four days", InFour, pcStart, None, false},
        {"start passed with time recorded", Begun, pcStart, None, false},
        {"end due today with time recorded", Due, pcEnde, TColor(0x0000FF), false},
        {"over the estimate", Over, pcGesamtzeit, TColor(0x64C7FC), false},
        {"within no estimate", Half, pcGesamtzeit, None, false},
        {"the running row", Running, pcPreis, TColor(0x41CE9D), true},
        {"the running row's name", Running, pcProjektname, TColor(0x41CE9D), true},
    };
    for (const Case& C : Cases) {
        const TProjectCellPaint P = Paint(C.Key, C.Column);
        EXPECT_EQ(P.Gradient, C.Gradient) << C.What;
        EXPECT_EQ(P.ActiveRow, C.ActiveRow) << C.What;
    }
    // The gradient: the colour lightened, down to 0.8 of it (0.9 for the running row).
    TProjectCellPaint Green;
    Green.Gradient = TColor(0x41CE9D);
    // The lower colour is worked out from the lightened upper one, not from the original gradient
    // colour.
    const auto [Top, Bottom] = TProjectTree::GradientColors(Green);
    EXPECT_EQ(Top, ColorAdjustLuma(TColor(0x41CE9D), 50));
    EXPECT_EQ(Bottom, ScaleColorBrightness(Top, 0.8));
    Green.ActiveRow = true;
    EXPECT_EQ(TProjectTree::GradientColors(Green).second, ScaleColorBrightness(Top, 0.9));

    // The bar of column 4 only with progress.
    EXPECT_EQ(Paint(Half, pcFortschritt).Progress, 40);
    EXPECT_EQ(Paint(Paused, pcFortschritt).Progress, 0);

    // Column 0's images: the running one, the states, a faded inactive one,
    // else the project type's.
    const int TypeIcon = Int(QStringLiteral("select icon from projecttypes where projecttype_nr = '{2B242451-160F-4B8A-820D-FFA0D418A570}'"));
    // Icons up to 10 count as none, so the type's own icon must lie above that for the last image
    // case below to mean anything.
    ASSERT_GT(TypeIcon, 10);
    struct Image { QString Key; int Index; bool Ghosted; };
    for (const Image& I : {Image{Running, 0, false}, Image{Paused, 2, false}, Image{Cancelled, 3, false},
                           Image{Finished, 1, false}, Image{Inactive, 5, true}, Image{Half, TypeIcon, false}}) {
        // Starts as true, so the call has to write false itself for every image that is not faded.
        bool Ghosted = true;
        EXPECT_EQ(PM->vtvProjects->NodeImageIndex(PM->FindProjectNode(QModelIndex(), I.Key), Ghosted), I.Index) << I.Index;
        EXPECT_EQ(Ghosted, I.Ghosted) << I.Index;
    }
    // A type's icon from index 11 on; 10 and below stand for none.
    for (const auto& [Icon, Shown] : {std::pair{42, 42}, std::pair{10, -1}, std::pair{3, -1}}) {
        // Changes the type that the project uses, so the tree must be read again. 10 is the
        // highest value that still shows nothing, and -1 stands for no image, since 0 is a real
        // one.
        Exec(QStringLiteral("update projecttypes set icon = ? where projecttype_nr = '{2B242451-160F-4B8A-820D-FFA0D418A570}'"), {Icon});
        Refresh();
        bool Ghosted = false;
        EXPECT_EQ(PM->vtvProjects->NodeImageIndex(PM->FindProjectNode(QModelIndex(), Half), Ghosted), Shown) << Icon;
    }
    // The mark depends on the project's comment: the first project has one, the second has none.
    EXPECT_TRUE(PM->vtvProjects->HasDescriptionMark(PM->FindProjectNode(QModelIndex(), Half)));
    EXPECT_FALSE(PM->vtvProjects->HasDescriptionMark(PM->FindProjectNode(QModelIndex(), Paused)));
}

TEST_P(PMPaintTest, TheProgressBarFillsItsShareOfTheCell)
{
    MakeUser({}, true, true);
    const QString Half = Project(QStringLiteral("Halb"), QStringLiteral("progress = 50"));
    StartLoggedIn();
    Refresh();
    PM->show();
    PM->resize(1200, 600);
    PM->vtvProjects->Header()->SetColumnWidth(pcFortschritt, 120);
    // Lets the pending show, resize and layout events run; before that the cell's rectangle may
    // not be final.
    QCoreApplication::processEvents();
    const QModelIndex Cell = PM->FindProjectNode(QModelIndex(), Half).siblingAtColumn(pcFortschritt);
    // A hidden column has an empty rectangle, which would make the positions below meaningless.
    ASSERT_FALSE(PM->vtvProjects->isColumnHidden(pcFortschritt));
    const QRect R = PM->vtvProjects->visualRect(Cell);
    ASSERT_GT(R.width(), 100);
    // Taken from the viewport, because visualRect gives its coordinates relative to that.
    const QImage Shot = PM->vtvProjects->viewport()->grab().toImage();
    const int Y = R.top() + R.height() - 4;
    // Filled up to half the inner width with green, white beyond, framed in grey.
    const QColor Filled = Shot.pixelColor(R.left() + R.width() / 5, Y);
    const QColor Empty = Shot.pixelColor(R.left() + R.width() * 9 / 10, Y);
    // Green must exceed the other channels by more than 20 instead of matching one colour, which
    // leaves room for shading in the bar.
    EXPECT_GT(Filled.green(), Filled.red() + 20) << Filled.name().toStdString();
    EXPECT_GT(Filled.green(), Filled.blue() + 20) << Filled.name().toStdString();
    EXPECT_EQ(Empty, QColor(Qt::white)) << Empty.name().toStdString();
    EXPECT_EQ(Shot.pixelColor(R.left() + 1, Y), QColor(0x60, 0x60, 0x60));
}

KL_INSTANTIATE_DB_TESTS(PMPaintTest);
