/*
 * Drives a real TDBGrid in an active window over a 30-row table and checks that grid, data source,
 * dataset and database agree after each input. Wheel turns, keys and clicks go in as Qt events,
 * other changes as calls on the grid, its header or the source. A typed text stays pending until
 * leaving the row posts it, and StoredName then asks the database itself. Rows count from 0 while
 * keys count from 1, so row 4 is {05}.
 */
#include "controls/ThemedDBGrid.h"

#include "PaintedTestUtil.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include "ado/ADODB.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// 30 rows "Name 01" ... "Name 30" with unique names, shown in a grid of
// about ten visible rows in an active window.
class GridTest : public DatabaseTest {
protected:
    std::unique_ptr<TADODataSet> Data;
    std::unique_ptr<QWidget> Form;
    // Source and Grid are children of Form, which deletes them; both pointers dangle once Form is
    // reset.
    TDataSource* Source = nullptr;
    TDBGrid* Grid = nullptr;

    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so without
        // this check the code below would go on to use a connection that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn->Execute(QStringLiteral("create table gridrows (gridrow_nr varchar(38) primary key, "
                                     "name varchar(40) not null unique, amount integer)"));
        // Two-digit padding makes the text order of the query equal to the counting order;
        // unpadded, "Name 10" would sort before "Name 2".
        for (int i = 1; i <= 30; ++i)
            Conn->Execute(QStringLiteral("insert into gridrows values (?, ?, ?)"),
                          {QStringLiteral("{%1}").arg(i, 2, 10, QLatin1Char('0')),
                           QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0')), i * 10});
        Data = std::make_unique<TADODataSet>();
        Data->SetConnection(Conn.get());
        Data->SetCommandText(QStringLiteral("select gridrow_nr, name, amount from gridrows order by name"));
        Data->Open();
        Form = std::make_unique<QWidget>();
        auto* L = new QVBoxLayout(Form.get());
        Source = new TDataSource(Form.get());
        Source->SetDataSet(Data.get());
        Grid = new TDBGrid(Form.get());
        Grid->SetDataSource(Source);
        L->addWidget(Grid);
        // The height is taken from the real header and row sizes, so about ten rows fit in any
        // style or font. The paging steps of the wheel test depend on it.
        Form->resize(360, Grid->horizontalHeader()->sizeHint().height()
                              + 10 * Grid->verticalHeader()->defaultSectionSize() + 24);
        Form->show();
        Form->activateWindow();
        // TypeName finds the cell editor through the focus widget, which exists only in an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void TearDown() override
    {
        // Source and Grid refer to Data, and Data to the connection, so they go in that order.
        Form.reset();
        Data.reset();
        DatabaseTest::TearDown();
    }
    // True when the grid took the turn.
    bool Wheel(int Delta, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // The turn is given as angle delta, where 120 is one notch and a negative value turns
        // down. sendEvent returns after the event is handled, so the accepted flag can be read at
        // once.
        QWidget* V = Grid->viewport();
        const QPointF P(V->width() / 2.0, V->height() / 2.0);
        QWheelEvent E(P, V->mapToGlobal(P), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(V, &E);
        return E.isAccepted();
    }
    // Opens the cell editor on the current row's name and types Text.
    QLineEdit* TypeName(const QString& Text)
    {
        Grid->setCurrentIndex(Grid->model()->index(Source->CurrentRow(), 1));
        QTest::keyClick(Grid, Qt::Key_F2);
        // Null when F2 opened no line editor with the focus, so callers must check the result
        // before they go on.
        auto* E = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!E)
            return nullptr;
        // With the old text selected the first key replaces it. No Enter follows, so the edit is
        // still pending on return.
        E->selectAll();
        QTest::keyClicks(E, Text);
        return E;
    }
    QString StoredName(const QString& Key)
    {
        // A dataset of its own runs a new query, so the result is what was posted and not what the
        // grid or Data still holds in its edit.
        TADODataSet D;
        D.SetConnection(Conn.get());
        D.SetCommandText(QStringLiteral("select name from gridrows where gridrow_nr = '") + Key + "'");
        D.Open();
        return D.FieldByName("name")->AsString();
    }
};

} // namespace

TEST_P(GridTest, WheelMovesByRowsOrPages)
{
    // A page is one row less than the visible count. At least 5 keeps the last step, Page - 2,
    // clear of the top row.
    const int Page = Grid->VisibleRowCount() - 1;
    ASSERT_GE(Page, 5);
    ASSERT_EQ(Source->CurrentRow(), 0);
    struct Step { const char* Name; int Delta; Qt::KeyboardModifiers Mods; int Row; };
    // Each step starts where the one before ended, so their order matters. With a Page of 9 the
    // rows are 2, 3, 12, 21, 12, 11, 9 and 7.
    const Step Steps[] = {
        {"down", -120, Qt::NoModifier, 2},
        {"down with Shift", -120, Qt::ShiftModifier, 3},
        {"down with Ctrl", -120, Qt::ControlModifier, 3 + Page},
        {"down with Ctrl+Shift pages", -120, Qt::ControlModifier | Qt::ShiftModifier, 3 + 2 * Page},
        {"up with Ctrl", 120, Qt::ControlModifier, 3 + Page},
        {"up with Ctrl+Shift moves one", 120, Qt::ControlModifier | Qt::ShiftModifier, 2 + Page},
        {"up with Ctrl+Alt moves two", 120, Qt::ControlModifier | Qt::AltModifier, Page},
        {"up", 120, Qt::NoModifier, Page - 2},
    };
    for (const Step& S : Steps) {
        EXPECT_TRUE(Wheel(S.Delta, S.Mods)) << S.Name;
        EXPECT_EQ(Source->CurrentRow(), S.Row) << S.Name;
        // RecNo counts from 1, the rows of source and grid from 0.
        EXPECT_EQ(Data->RecNo(), S.Row + 1) << S.Name;
        EXPECT_EQ(Grid->currentIndex().row(), S.Row) << S.Name;
    }
    EXPECT_TRUE(Grid->hasFocus());
    // At the top nothing moves and the turn is left to the parent.
    Source->SetCurrentRow(0);
    EXPECT_FALSE(Wheel(120));
    EXPECT_EQ(Source->CurrentRow(), 0);
    Source->SetCurrentRow(29);
    EXPECT_FALSE(Wheel(-120));
    // A handler of the wheel-down event may take it.
    Source->SetCurrentRow(0);
    Grid->OnMouseWheelDown = [](TDBGrid*, Qt::KeyboardModifiers, bool& Handled) { Handled = true; };
    EXPECT_TRUE(Wheel(-120));
    EXPECT_EQ(Source->CurrentRow(), 0);
}

TEST_P(GridTest, WheelPostsThePendingEdit)
{
    DialogRecorder Dialogs;
    QLineEdit* E = TypeName(QStringLiteral("Neu"));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(Source->State(), dsEdit);
    EXPECT_EQ(Grid->IndicatorKind(0), TIndicatorKind::Edit);
    EXPECT_TRUE(Wheel(-120));
    EXPECT_EQ(Source->State(), dsBrowse);
    EXPECT_EQ(Source->CurrentRow(), 2);
    EXPECT_EQ(StoredName(QStringLiteral("{01}")), QStringLiteral("Neu"));
    // The row keeps its place although "Neu" now sorts behind every "Name ..."; posting does not
    // run the query again.
    EXPECT_EQ(Grid->model()->index(0, 1).data().toString(), QStringLiteral("Neu"));
    EXPECT_EQ(Grid->IndicatorKind(2), TIndicatorKind::Arrow);
    EXPECT_EQ(Grid->IndicatorKind(0), TIndicatorKind::None);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// A cell's editor takes what the field's column holds (40) and no more, so
// a strict server never refuses the row for its length.
TEST_P(GridTest, ACellTakesAtMostItsColumnsSize)
{
    DialogRecorder Dialogs;
    QLineEdit* E = TypeName(QString(60, u'x'));
    ASSERT_NE(E, nullptr);
    // Of the 60 typed characters the editor drops the last 20, so the post below succeeds with 40.
    EXPECT_EQ(E->maxLength(), 40);
    EXPECT_TRUE(Wheel(-120));
    EXPECT_EQ(Source->State(), dsBrowse);
    EXPECT_EQ(StoredName(QStringLiteral("{01}")), QString(40, u'x'));
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(GridTest, FailedPostKeepsRowAndEdit)
{
    DialogRecorder Dialogs;
    Source->SetCurrentRow(4);
    // Another row's name: the unique index refuses it.
    ASSERT_NE(TypeName(QStringLiteral("Name 01")), nullptr);
    // The turn counts as taken although the row stays: unlike at the top or bottom row, the grid
    // has tried to post.
    EXPECT_TRUE(Wheel(-120));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    EXPECT_EQ(Source->State(), dsEdit);
    EXPECT_EQ(Source->CurrentRow(), 4);
    EXPECT_EQ(Grid->currentIndex().row(), 4);
    // The refused text stays in the dataset's edit for the user to mend, while the database keeps
    // the old name.
    EXPECT_EQ(Data->FieldByName("name")->AsString(), QStringLiteral("Name 01"));
    EXPECT_EQ(StoredName(QStringLiteral("{05}")), QStringLiteral("Name 05"));
    // Moving by click fails the same way.
    Grid->setCurrentIndex(Grid->model()->index(8, 1));
    EXPECT_EQ(Source->CurrentRow(), 4);
    EXPECT_EQ(Dialogs.Requests.size(), 2u);
    // Mended, the edit posts and the wheel moves on.
    Source->SetFieldText(1, QStringLiteral("Name 05b"));
    EXPECT_TRUE(Wheel(-120, Qt::ShiftModifier));
    EXPECT_EQ(Source->CurrentRow(), 5);
    EXPECT_EQ(StoredName(QStringLiteral("{05}")), QStringLiteral("Name 05b"));
}

TEST_P(GridTest, ResizedColumnWritesItsWidthBack)
{
    ASSERT_EQ(Grid->Columns().size(), 3u);
    EXPECT_EQ(Grid->Columns()[1].FieldName, QStringLiteral("name"));
    EXPECT_EQ(Grid->model()->index(3, 0).data().toString(), QStringLiteral("{04}"));
    Grid->horizontalHeader()->resizeSection(1, 153);
    EXPECT_EQ(Grid->Columns()[1].Width, 153);
    EXPECT_EQ(Source->DisableCalls(), 0);
    // The width stays when the rows are read again.
    Source->DataChanged();
    EXPECT_EQ(Grid->columnWidth(1), 153);
    // A moved column moves its definition.
    Grid->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(Grid->Columns()[0].FieldName, QStringLiteral("amount"));
    EXPECT_EQ(Grid->Columns()[2].Width, 153);
    // The header is back in plain order after the move: the definitions were reordered instead, so
    // visual and logical index agree and model column 0 is now the amount.
    EXPECT_EQ(Grid->horizontalHeader()->logicalIndex(0), 0);
    EXPECT_EQ(Grid->model()->index(0, 0).data().toString(), QStringLiteral("10"));
    // Columns of the form's own.
    TColumn C;
    C.FieldName = QStringLiteral("amount");
    C.Title.Caption = QStringLiteral("Betrag");
    C.Title.Alignment = Qt::AlignRight;
    C.Width = 80;
    Grid->SetColumns({C});
    EXPECT_EQ(Grid->model()->columnCount(), 1);
    EXPECT_EQ(Grid->model()->index(2, 0).data().toString(), QStringLiteral("30"));
    Grid->horizontalHeader()->resizeSection(0, 91);
    EXPECT_EQ(Grid->Columns()[0].Width, 91);
}

TEST_P(GridTest, TitleCellsHotAndPressed)
{
    QWidget* H = Grid->horizontalHeader()->viewport();
    // Ten pixels into the section keeps the press off its border, where a header would start a
    // resize.
    const int X = Grid->horizontalHeader()->sectionViewportPosition(1) + 10;
    QTest::mouseMove(H, QPoint(X, 5));
    EXPECT_EQ(Grid->TitleState(1), TTitleState::Hot);
    EXPECT_EQ(Grid->TitleState(0), TTitleState::Normal);
    int Clicked = -1;
    Grid->OnTitleClick = [&Clicked](TDBGrid*, int Column) { Clicked = Column; };
    QTest::mousePress(H, Qt::LeftButton, {}, QPoint(X, 5));
    EXPECT_EQ(Grid->TitleState(1), TTitleState::Pressed);
    QTest::mouseRelease(H, Qt::LeftButton, {}, QPoint(X, 5));
    EXPECT_EQ(Clicked, 1);
    // The release ends in Normal although the pointer is still over the title; the next move makes
    // it Hot again.
    EXPECT_EQ(Grid->TitleState(1), TTitleState::Normal);
    Grid->AllowTitleClick = false;
    // One pixel further on, so that the pointer really moves.
    QTest::mouseMove(H, QPoint(X + 1, 5));
    QTest::mousePress(H, Qt::LeftButton, {}, QPoint(X + 1, 5));
    // With title clicks off, a press leaves the title Hot instead of Pressed.
    EXPECT_EQ(Grid->TitleState(1), TTitleState::Hot);
    QTest::mouseRelease(H, Qt::LeftButton, {}, QPoint(X + 1, 5));
}

TEST_P(GridTest, IndicatorShowsTheState)
{
    EXPECT_EQ(Grid->IndicatorKind(0), TIndicatorKind::Arrow);
    Source->Append();
    // The appended row comes last, at index 30, and Cancel takes it away again.
    EXPECT_EQ(Grid->model()->rowCount(), 31);
    EXPECT_EQ(Grid->IndicatorKind(30), TIndicatorKind::Insert);
    Source->Cancel();
    EXPECT_EQ(Grid->model()->rowCount(), 30);
    Source->SetCurrentRow(1);
    ASSERT_NE(TypeName(QStringLiteral("Gerade bearbeitet")), nullptr);
    EXPECT_EQ(Grid->IndicatorKind(1), TIndicatorKind::Edit);
    EXPECT_TRUE(SaveScreenshot(*Form, QStringLiteral("ThemedDBGrid_edit")));
    // The edit indicator is drawn: black pixels in the row's indicator cell.
    QHeaderView* V = Grid->verticalHeader();
    const QImage I = V->viewport()->grab().toImage();
    const QRect Cell(0, V->sectionViewportPosition(1), V->width(), V->sectionSize(1));
    int Black = 0;
    // QRect's bottom and right are the last pixels inside, hence the <=. Each dark pixel adds 1
    // through the comparison's result.
    for (int y = Cell.top(); y <= Cell.bottom(); ++y)
        for (int x = Cell.left(); x <= Cell.right() && x < I.width(); ++x)
            Black += qGray(I.pixel(x, y)) < 40;
    EXPECT_GT(Black, 5);
}

// TEST_P bodies run only through an instantiation; this one supplies their parameters.
KL_INSTANTIATE_DB_TESTS(GridTest);
