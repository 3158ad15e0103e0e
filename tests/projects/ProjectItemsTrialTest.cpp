// Project items tried as a new user would, in real windows on an X display
// driven with the mouse and keyboard (xdotool): an item entered from a
// template, three templates entered at once from the catalogue, a date-range
// item for last month from the time-stamp list (its stamps turn green), and
// the printed list. Pictures of each step go to build/screenshots.
#include "ItemsFixture.h"
#include "support/XvfbChild.h"

#include "projects/FormCatalogItems.h"
#include "projects/FormProjectItemEdit.h"
#include "projects/dzKLTreeProjectItems.h"

#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDialogHook.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLSysConfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace kl;
using namespace kl::test;

namespace {

// Works the item and time-stamp windows through real input: X runs one xdotool command while Qt
// goes on handling events, Click and TypeInto build on it, and Shot saves a picture and notes its
// path. The dialogs are modal, so the test puts a lambda into ModalFormResponder before the
// command that opens one; that lambda does the clicking and returns the dialog's result.
class ProjectItemsTrialTest : public ItemsTest {
public:
    // Path of the program, looked up at the start of the child test; X starts it, so nothing can
    // click or type before that.
    QString Xdotool;
    // Files written so far, in order; they end up on the output line that the starting test reads
    // back.
    QStringList Shots;

    void TearDown() override
    {
        // The hooks are global and the lambdas of the test capture its locals by reference, so
        // they must not outlive the test.
        ShowProjectItemEditHook = nullptr;
        ShowPrintDialogHook = nullptr;
        ModalFormResponder = nullptr;
        SysConfiguration.ModuleActiveProjectItems = false;
        ItemsTest::TearDown();
    }
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        ASSERT_TRUE(P.waitForStarted(5000));
        // Waiting in the event loop, and not in QProcess, lets the windows of this same process
        // take the mouse and key events meanwhile. A failed ASSERT leaves only X; the caller goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(150);
    }
    void ClickAt(const QPoint& C)
    {
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"),
           QStringLiteral("1")});
    }
    // The centre is turned into screen coordinates, so the widget has to be shown, on the screen
    // and not covered by another window.
    void Click(QWidget* W) { ClickAt(W->mapToGlobal(W->rect().center())); }
    void TypeInto(QWidget* W, const QString& Text)
    {
        // The click gives the field the focus and ctrl+a selects what it holds, so the typed text
        // replaces a preset value.
        Click(W);
        X({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});
    }
    void Shot(QWidget* W, const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        const QString File = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
        QTest::qWait(200);
        // grab renders the widget through Qt and does not copy the screen, so a window lying over
        // it is not in the picture. A failed save is reported, but the steps go on.
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
    }
};

} // namespace

// Run only as the child of ProjectItemsUnderX.
TEST_P(ProjectItemsTrialTest, AsANewUserChild)
{
    if (!IsXvfbChild("KL_PROJECTITEMS_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of ProjectItemsUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    InstallProjectItemEdit();
    SysConfiguration.ModuleActiveProjectItems = true;
    // Takes the item that the fixture brings out of the list, so that the counts further down, 1,
    // 4 and 5, hold only what is entered here.
    Exec(QStringLiteral("update projectitems set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where projectitem_nr = ?"),
         {LiveItem});
    // Last month's work: two stamps of May.
    const QString May1 = AddStampOn(Main, User, 5, 12, 9, 0, 120, 0);
    const QString May2 = AddStampOn(Sub, User, 5, 20, 14, 0, 45, 0);

    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Projektleistungen"));
    auto* Layout = new QVBoxLayout(&Window);
    auto* Bar = new QToolBar(&Window);
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* Items = new TdzKLTreeProjectItems(&Window);
    Layout->addWidget(Bar);
    Layout->addWidget(Items);
    Items->SetToolbar(Bar);
    Items->SetMasterProject_Nr(Main);
    Items->CreatePopupmenu();
    Items->CreateToolbar();
    Window.resize(1100, 420);
    Window.move(0, 0);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    ASSERT_TRUE(Items->Read(QString()));

    // 1. One item from the template "Fahrtkosten": 120 km at 0,35.
    ModalFormResponder = [&](QDialog& D) {
        // A form of another class is cancelled, so that an unexpected one cannot hang the test.
        auto* F = dynamic_cast<TFrmProjectItemEdit*>(&D);
        if (!F)
            return int(mrCancel);
        F->move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(F, 30000));
        QTest::qWait(300);
        // The first letters are enough: Return takes the matching template, and the query after
        // the dialog confirms it by the full name Fahrtkosten.
        Click(F->cbCatalogItem);
        X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Fahrt")});
        X({QStringLiteral("key"), QStringLiteral("Return")});
        TypeInto(F->edMenge, QStringLiteral("120"));
        TypeInto(F->edEinzelpreisVK, QStringLiteral("0,35"));
        TypeInto(F->edEinzelpreisEK, QStringLiteral("0,20"));
        Shot(F, QStringLiteral("ProjectItemsTrial1-ItemFromTemplate"));
        Click(F->btnOk);
        // The click can reach the form after xdotool has ended, so the result is read once the
        // form has closed, or after 3 seconds at the latest.
        QTest::qWaitFor([&] { return !F->isVisible(); }, 3000);
        return F->result();
    };
    Items->ExecutePopupmenuCommand(pmcpiNew, QString());
    EXPECT_EQ(Items->Count(), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where projectitemname = 'Fahrtkosten' and quantity = 120 "
                                 "and storniert is null")), 1);

    // 2. Three templates at once from the catalogue, each checked by a click.
    ModalFormResponder = [&](QDialog& D) {
        auto* C = dynamic_cast<TfrmCatalogItems*>(&D);
        if (!C)
            return int(mrCancel);
        C->move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(C, 30000));
        QTest::qWait(300);
        for (const QString& Name : {QStringLiteral("Servicepauschale"), QStringLiteral("Materialkosten"),
                                    QStringLiteral("Tagessatz")}) {
            // A template that is not found is passed over here; the count after the dialog, 1 + 3
            // = 4, then fails.
            const QList<QTreeWidgetItem*> Found = C->vtvCatalogitems->findItems(Name, Qt::MatchExactly, 0);
            if (Found.isEmpty())
                continue;
            const QRect R = C->vtvCatalogitems->visualItemRect(Found.first());
            // visualItemRect counts from the viewport, hence the viewport's mapToGlobal. The first
            // click goes 12 pixels into the row; one at 6 pixels follows only if the row is still
            // unchecked, since a second hit on the box would clear it again.
            ClickAt(C->vtvCatalogitems->viewport()->mapToGlobal(QPoint(R.left() + 12, R.center().y())));
            if (Found.first()->checkState(0) != Qt::Checked)
                ClickAt(C->vtvCatalogitems->viewport()->mapToGlobal(QPoint(R.left() + 6, R.center().y())));
        }
        Shot(C, QStringLiteral("ProjectItemsTrial2-Catalogue"));
        Click(C->btnOk);
        QTest::qWaitFor([&] { return !C->isVisible(); }, 3000);
        return C->result();
    };
    Items->ExecutePopupmenuCommand(pmcpiNewFromCatalog, QString());
    EXPECT_EQ(Items->Count(), 4);
    Items->expandAll();
    Shot(&Window, QStringLiteral("ProjectItemsTrial3-ItemsList"));

    // 3. Last month billed from the time-stamp list; its stamps turn green.
    QWidget TimesWindow;
    TimesWindow.setWindowTitle(QStringLiteral("Zeitstempel"));
    auto* TL = new QVBoxLayout(&TimesWindow);
    auto* TBar = new QToolBar(&TimesWindow);
    TBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* Times = new TdzKLTreeTimestampsExt(&TimesWindow);
    TL->addWidget(TBar);
    TL->addWidget(Times);
    Times->SetToolbar(TBar);
    Times->SetMasterParent_Project_Nr(Main);
    // Options and columns are bit masks in which bit n stands for the enumeration value n. The
    // invoice option is set before the menu and the toolbar are created; its button is looked up
    // in that toolbar below.
    Times->OptionsExt |= 1u << kltsShowInvoice;
    Times->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsUsername) | (1u << kltsProjectname)
                               | (1u << kltsTimestampState));
    Times->SetFilterDate(klfdDateLastMonth);
    Times->CreateHeader();
    Times->CreatePopupmenu();
    Times->CreateToolbar();
    TimesWindow.resize(1100, 420);
    // The first window is 420 high at the top of the screen, so starting at 440 keeps both free
    // for the mouse.
    TimesWindow.move(0, 440);
    TimesWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&TimesWindow, 30000));
    ASSERT_TRUE(Times->Read(QString()));
    Times->expandAll();
    EXPECT_EQ(Times->Count(), 2);
    Shot(&TimesWindow, QStringLiteral("ProjectItemsTrial4-LastMonthOpen"));
    Answer = mrYes; // "Zeitstempel markieren": yes
    QString SaleShown;
    ModalFormResponder = [&](QDialog& D) {
        auto* F = dynamic_cast<TFrmProjectItemEdit*>(&D);
        if (!F)
            return int(mrCancel);
        F->move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(F, 30000));
        QTest::qWait(300);
        // Nothing is typed into this form: the price it proposes is copied while the form is open
        // and compared after the click.
        SaleShown = F->edEinzelpreisVK->text();
        Shot(F, QStringLiteral("ProjectItemsTrial5-DateRangeItem"));
        Click(F->btnOk);
        QTest::qWaitFor([&] { return !F->isVisible(); }, 3000);
        return F->result();
    };
    Times->SetSelectedTimes_Nr(May1); // a stamp of the main project: its family is billed
    TToolButton* Bill = FindToolbarButton(TBar, pmctsInvoice);
    ASSERT_TRUE(Bill && Bill->isVisible() && Bill->isEnabled());
    Click(Bill);
    // The click arrives through the event loop, so the form opens, is answered and closes inside
    // the waits of Click and this one.
    QTest::qWait(500);
    // 120 min at 100 per hour, 45 min at 20 per 15 min.
    EXPECT_EQ(SaleShown, QStringLiteral("260,00"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where state = 2 and times_nr in (?, ?)"), {May1, May2}), 2);
    Times->expandAll();
    Shot(&TimesWindow, QStringLiteral("ProjectItemsTrial6-LastMonthGreen"));

    // 4. The printed list, as the print dialog writes it to a PDF file.
    ASSERT_TRUE(Items->Read(QString()));
    // The date-range item was entered through the other list, so this one had to be read again; 4
    // items and that one make 5.
    Items->expandAll();
    EXPECT_EQ(Items->Count(), 5);
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(PdfToText.isEmpty());
    QString Text;
    const QString Pdf = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots/ProjectItemsTrial7-List.pdf");
    // Takes the place of the output dialog: the report goes into the PDF, and its text comes back
    // in Text for the checks below.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString&, const QString&, bool) {
        return ReportToPdfText(*Report, Pdf, PdfToText, Text);
    };
    ModalFormResponder = [](QDialog& D) { return D.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel); };
    Shot(&Window, QStringLiteral("ProjectItemsTrial7-ItemsWithDateRange"));
    TToolButton* PrintButton = FindToolbarButton(Bar, pmcpiPrint);
    ASSERT_TRUE(PrintButton && PrintButton->isEnabled());
    Click(PrintButton);
    QTest::qWait(800);
    // The last top-level row holds the totals; its columns 7 and 8 are taken as the window shows
    // them, so paper and screen must agree. The 2,75 Std. are 120 + 45 = 165 minutes divided by
    // 60.
    const QModelIndex Total = Items->Model()->index(Items->Model()->rowCount() - 1, 0);
    for (const QString& Want : {QStringLiteral("Fahrtkosten"), QStringLiteral("Servicepauschale"), QStringLiteral("Materialkosten"),
                                QStringLiteral("Tagessatz"), QStringLiteral("120,00"), QStringLiteral("2,75 Std."),
                                Items->NodeText(Total, 7).toString(), Items->NodeText(Total, 8).toString()})
        EXPECT_TRUE(Text.contains(Want)) << Want.toStdString() << "\n" << Text.toStdString();
    Shots << Pdf;
    // The starting test looks for this marker and takes the rest of the line, so the paths must
    // stay on one line.
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

KL_INSTANTIATE_DB_TESTS(ProjectItemsTrialTest);

namespace {

TEST(ProjectItemsUnderX, AsANewUser)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool"), QStringLiteral("pdftotext")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The child is named by instantiation, fixture, test and database, so renaming one of them has
    // to be followed here, and the key must be the one the child asks for. It runs on SQLite only
    // and gets 180000 ms, 3 minutes.
    const TXvfbChildRun R = RunTestOnXvfb(QStringLiteral("Db/ProjectItemsTrialTest.AsANewUserChild/SQLite"),
                                          "KL_PROJECTITEMS_TRIAL_CHILD", 180000);
    ExpectXvfbChildPassed(R);
    // The first section takes what follows the marker, the second cuts it at the end of that line.
    std::printf("%s\n", R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
}

} // namespace
