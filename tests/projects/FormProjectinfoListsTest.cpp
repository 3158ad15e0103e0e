// The list pages of the project properties through the real dialog layer:
// removing staff with its questions, notification recipients, the times of
// a main project's family, and invoicing only for a real client.
#include "timing/StartupFixture.h"

#include "projects/FormProjectinfo.h"
#include "projects/KLProjectsHooks.h"
#include "projects/KLRadioGroup.h"
#include "reports/KLFuncsChart.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeUsers.h"
#include "trees/dzKLTreesExt.h"
#include "controls/dzMRUComboBox.h"
#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QKeyEvent>
#include <QPieSeries>
#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QSplitter>
#include <QToolBar>
#include <QCheckBox>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTabWidget>

using namespace kl;
using namespace kl::test;

namespace {

// Opens the properties dialog of a project and checks its pages against rows written straight to
// the database. A test starts with StartAdmin, prepares its data with Person, Assign, Stamp or its
// own statements, and then calls Run, whose callback works on the open form and ends it, usually
// with Rejected. The same callback also answers the user picker when the form opens it, selecting
// the keys in Pick. Message boxes go through Answer and are collected in Shown, which the tests
// read after the dialog has closed. Chart tests need InstallChartHelpers first and clear the two
// chart hooks at the end.
class ProjectInfoListsTest : public StartupTest {
public:
    // The keys the user picker selects (all it offers when empty).
    QStringList Pick;

    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
    }
    // One callback serves two dialogs. The properties form goes to Act, whose return value becomes
    // its result, and the user picker, opened from within Act, is answered from Pick. When Act
    // rejects the form, the result is false.
    bool Run(const QString& Project, const std::function<int(TfrmProjectInfo&)>& Act, int Page = -1)
    {
        FormAnswer = [&](QDialog& F) {
            if (auto* D = dynamic_cast<TfrmProjectInfo*>(&F))
                return Act(*D);
            // The picker is recognised by the object name of its tree and not by its class. A
            // dialog without such a tree is rejected.
            auto* Tree = F.findChild<TdzKLTreeUsers*>(QStringLiteral("tvUsers"));
            if (!Tree)
                return int(QDialog::Rejected);
            // Adds matching rows to the existing selection without clearing it. Keys in Pick that
            // the tree does not offer have no effect.
            Tree->ForEachNode([&](const QModelIndex& I) {
                if (Pick.contains(Tree->NodeKey(I)))
                    Tree->selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            });
            return int(mrOk);
        };
        return ShowProjectInfo(nullptr, Project, false, Page);
    }
    // The shortcut also serves as the last name and the first name is "M", so ANNA appears as "M
    // ANNA" in the charts. An empty Email is stored as NULL and not as an empty string.
    QString Person(const QString& Shortcut, const QString& Email = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel, email) values (?, ?, 'M', ?, 1, 0, 2, ?)"),
             {Nr, Shortcut, Shortcut, Email.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Email)});
        return Nr;
    }
    // Writes the assignment directly, so call it before Run; the form then finds the person when
    // it reads its staff.
    void Assign(const QString& Project, const QString& Person)
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Project, Person});
    }
    // The stamp runs from 8 to 9 o'clock whatever Minutes says; only minutesneeded varies. The
    // chart totals expected below follow Minutes, so 30 counts as half an hour.
    void Stamp(const QString& Project, const QString& Person, int Minutes)
    {
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, 10, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 10, 9, 0, 0, 0))
                 + QStringLiteral(", ?, 0, 0)"),
             {NewGUIDString(), Project, Person, Minutes});
    }
    // An assignment is live while storniert is null, so 0 is right both for a cancelled row and
    // for a deleted one.
    int Live(const QString& Project, const QString& Person)
    {
        return Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {Project, Person});
    }
};

} // namespace

TEST_P(ProjectInfoListsTest, RemovingOneselfAndTheResponsiblePersonAsksForEachAndNoKeepsThatPerson)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Team"));
    const QString Boss = Person(QStringLiteral("BOSS"));
    const QString Helper = Person(QStringLiteral("HELP"));
    // The user_nr of a project is its responsible person, here BOSS, who is also assigned as staff
    // below.
    Exec(QStringLiteral("update projects set teamproject = 1, user_nr = ? where project_nr = ?"), {Boss, P});
    Assign(P, Boss);
    Assign(P, Helper);
    // Declines only the question about the responsible person, which begins with these words. The
    // other questions get 0, which lets the removal go ahead, as the counts at the end show.
    Answer = [](const TShown& S) { return S.Content.startsWith(QStringLiteral("Der Mitarbeiter")) ? 7 : 0; };
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsUsers);
        D.RefreshActiveTab();
        D.vtvUsers->selectAll();
        D.UpdateControls();
        // BOSS, HELP and the logged-in user, who is on the project without an Assign here.
        EXPECT_EQ(D.SelectedUsers().size(), 3);
        EXPECT_TRUE(D.acUsersRemove->isEnabled());
        D.acUsersRemove->trigger();
        return int(QDialog::Rejected);
    }, 1));
    QStringList Asked;
    // Shortened texts for the failure message only, to show which questions came when the number
    // is wrong.
    for (const TShown& S : Shown)
        Asked << S.Content.left(24);
    // An ASSERT, because Shown[0] is read next. HELP gets no question beyond the general one, so
    // three people also make three questions.
    ASSERT_EQ(Shown.size(), 3u) << Asked.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Shown[0].Content, QStringLiteral("Wollen Sie die 3 Mitarbeiter wirklich aus dem Projekt entfernen?"));
    EXPECT_EQ(Shown[0].DontShowKey, QStringLiteral("{9DE1FAFF-7BAD-4AFB-9FAD-4348944B9C5D}"));
    for (const TShown& S : Shown)
        EXPECT_EQ(S.Instruction, QStringLiteral("Mitarbeiterzuordnung löschen"));
    EXPECT_EQ(Live(P, Boss), 1) << "No keeps the responsible person";
    EXPECT_EQ(Live(P, Helper), 0);
    EXPECT_EQ(Live(P, User), 0) << "Yes removes oneself";
}

TEST_P(ProjectInfoListsTest, RecipientsAddedTwiceAreNotDuplicatedWhateverTheirCase)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Mails"));
    const QString A = Person(QStringLiteral("ANNA"), QStringLiteral("anna@firma.de"));
    // The blanks around the address are intended: they must be gone when it is put into the box.
    const QString B = Person(QStringLiteral("BERT"), QStringLiteral(" bert@firma.de "));
    const QString None = Person(QStringLiteral("OHNE"));
    // The picker selects these three each time it opens, including the person without an address.
    Pick = {A, B, None};
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        D.chkbxNotifyProgress->setChecked(true);
        D.UpdateControls();
        EXPECT_TRUE(D.btnAddUser2->isEnabled());
        // Only the progress notification is ticked, so the button of another notification must
        // stay disabled.
        EXPECT_FALSE(D.btnAddUser3->isEnabled());
        // Typed in another case than the address stored for ANNA. It must be recognised as the
        // same recipient, and the typed spelling must survive.
        D.cbNotifyEmail1->setEditText(QStringLiteral("ANNA@Firma.de"));
        D.btnAddUser2->click();
        EXPECT_EQ(D.cbNotifyEmail1->currentText(), QStringLiteral("ANNA@Firma.de ; bert@firma.de"));
        // Both addresses are in the box by now, so the same selection must add nothing.
        D.btnAddUser2->click();
        EXPECT_EQ(D.cbNotifyEmail1->currentText(), QStringLiteral("ANNA@Firma.de ; bert@firma.de"));
        D.cbNotifyEmail2->setEditText(QString());
        // Called directly, without a button. Starting from an empty box, the text must not begin
        // with a separator, or the split below would yield more than two parts.
        D.AddNotifyRecipients(D.cbNotifyEmail2);
        // In the picker's order, each address once.
        QStringList Both = D.cbNotifyEmail2->currentText().split(QStringLiteral(" ; "));
        // Sorted because the test does not depend on the picker's order.
        Both.sort();
        EXPECT_EQ(Both, (QStringList{QStringLiteral("anna@firma.de"), QStringLiteral("bert@firma.de")}));
        return int(QDialog::Rejected);
    }));
    int NoAddress = 0;
    for (const TShown& S : Shown)
        if (S.Content == QStringLiteral("Mitarbeiter \"OHNE\" hat keine E-Mailadresse"))
            ++NoAddress;
    // The picker was answered three times, twice by the button and once by the direct call, and
    // the person without an address was reported each time.
    EXPECT_EQ(NoAddress, 3);
}

TEST_P(ProjectInfoListsTest, AMainProjectsTimesPageShowsTheStampsOfItsWholeFamily)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = MakeProject(QStringLiteral("Unter"));
    const QString Single = MakeProject(QStringLiteral("Allein"));
    // This link alone makes S a sub-project of M; Single stays outside the family.
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {M, S});
    QStringList Stamps;
    // One stamp for each project, in the order M, S, Single. The lists of flags below use the same
    // order.
    for (const QString& Pr : {M, S, Single}) {
        Stamps << NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, 10, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 10, 9, 0, 0, 0))
                 + QStringLiteral(", 60, 0, 0)"),
             {Stamps.back(), Pr, User});
    }
    // Switches to the times page, loads it and tells for each stamp whether the tree holds it. The
    // refresh must follow the switch, since it works on the active page.
    const auto Shows = [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsTimes);
        D.RefreshActiveTab();
        QList<bool> L;
        for (const QString& T : Stamps)
            L << D.vtvTimes->FindNode(T).isValid();
        return L;
    };
    EXPECT_FALSE(Run(M, [&](TfrmProjectInfo& D) {
        EXPECT_EQ(Shows(D), (QList<bool>{true, true, false}));
        // For a main project the tree filters by the parent, which brings in the sub-projects. A
        // sub-project is filtered by its own number, as the second run checks.
        EXPECT_EQ(D.vtvTimes->MasterParent_Project_Nr(), M);
        return int(QDialog::Rejected);
    }));
    EXPECT_FALSE(Run(S, [&](TfrmProjectInfo& D) {
        EXPECT_EQ(Shows(D), (QList<bool>{false, true, false}));
        EXPECT_EQ(D.vtvTimes->MasterProject_Nr(), S);
        return int(QDialog::Rejected);
    }));
}

TEST_P(ProjectInfoListsTest, InvoicingTheItemsIsOfferedForARealClientOnly)
{
    StartAdmin();
    // SysConfiguration is shared beyond this test, so the old value is kept here and put back at
    // the end.
    const bool Saved = SysConfiguration.ModuleActiveInvoice;
    SysConfiguration.ModuleActiveInvoice = true;
    const QString Client = NewGUIDString();
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde', 1)"), {Client});
    const QString Pseudo = MakeProject(QStringLiteral("Ohne Kunde"));
    const QString Real = MakeProject(QStringLiteral("Mit Kunde"));
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Real});
    // Opens a new dialog for each call, so a changed module setting or client is seen afresh. The
    // visible state of a QAction is its own property and does not need the form on screen.
    const auto Offered = [&](const QString& P) {
        bool Visible = false;
        Run(P, [&](TfrmProjectInfo& D) {
            D.UpdateControls();
            Visible = D.acProjectItemsInvoice->isVisible();
            return int(QDialog::Rejected);
        });
        return Visible;
    };
    EXPECT_FALSE(Offered(Pseudo));
    EXPECT_TRUE(Offered(Real));
    SysConfiguration.ModuleActiveInvoice = false;
    // The client alone is not enough: without the invoice module the command is hidden for a real
    // client too.
    EXPECT_FALSE(Offered(Real));
    SysConfiguration.ModuleActiveInvoice = Saved;
}

TEST_P(ProjectInfoListsTest, TheStaffChartSumsTheHoursOfEachPersonOverAMainProjectsWholeFamily)
{
    StartAdmin();
    InstallChartHelpers();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = MakeProject(QStringLiteral("Unter"));
    const QString Other = MakeProject(QStringLiteral("Fremd"));
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {M, S});
    const QString Anna = Person(QStringLiteral("ANNA"));
    Stamp(M, User, 60);
    Stamp(S, User, 30);
    Stamp(S, Anna, 45);
    // 600 minutes on a project outside the family. They would stand out at once if the sums did
    // not keep to the family.
    Stamp(Other, Anna, 600);
    // Turns the series into a map from label to hours, so the order of the labels does not matter.
    const auto Hours = [](const TChartSeriesData& D) {
        QMap<QString, double> H;
        for (int i = 0; i < D.Labels.size(); ++i)
            H[D.Labels[i]] = D.Values[i];
        return H;
    };
    // The hours keep their fraction on every database.
    EXPECT_EQ(Hours(ProjectUserTimes(M, true)), (QMap<QString, double>{{QStringLiteral("M ANNA"), 0.75}, {QStringLiteral("Tea Tester"), 1.5}}));
    // Without the family only the stamps of S count: 45 minutes are 0.75 and 30 minutes are 0.5.
    // With it the logged-in user has 60 + 30 = 90 minutes, which is the 1.5 above.
    EXPECT_EQ(Hours(ProjectUserTimes(S, false)), (QMap<QString, double>{{QStringLiteral("M ANNA"), 0.75}, {QStringLiteral("Tea Tester"), 0.5}}));
    EXPECT_FALSE(Run(M, [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsUsers);
        D.RefreshActiveTab();
        auto* Chart = D.paUserChart->findChild<TKLChart*>(QStringLiteral("DBChartUserTimes"));
        EXPECT_TRUE(Chart && !D.paUserChart->isHidden());
        if (Chart) {
            EXPECT_EQ(Chart->Title(), QStringLiteral("Zeitaufwand nach Mitarbeiter"));
            // value(0) gives a null pointer for an empty list instead of failing. The type is
            // checked before the cast, so another kind of chart fails the test and does not crash
            // it.
            QAbstractSeries* S = Chart->chart()->series().value(0);
            auto* Pie = S && S->type() == QAbstractSeries::SeriesTypePie ? static_cast<QPieSeries*>(S) : nullptr;
            // One slice for each person: 1.5 + 0.75 = 2.25 hours. The sum is compared with a
            // tolerance because it is a floating-point value.
            EXPECT_TRUE(Pie && Pie->count() == 2 && std::abs(Pie->sum() - 2.25) < 1e-9);
        }
        return int(QDialog::Rejected);
    }, 1));
    // Cleared between the two runs on purpose: the second one shows that the page works without
    // charts. It also leaves no hook set for later tests.
    ShowSeriesChartHook = nullptr;
    ShowProjectTimeChartHook = nullptr;
    EXPECT_FALSE(Run(M, [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsUsers);
        D.RefreshActiveTab();
        EXPECT_TRUE(D.paUserChart->isHidden()) << "no chart layer, no chart";
        return int(QDialog::Rejected);
    }, 1));
}

TEST_P(ProjectInfoListsTest, TheChartsPageShowsTheChosenChartTheProgressOneFromTheProgressHistory)
{
    StartAdmin();
    InstallChartHelpers();
    const QString P = MakeProject(QStringLiteral("Verlauf"));
    // Inserted as days 3, 1 and 5, so the expected 10, 40, 100 can only come from sorting by date
    // and not from the order of insertion.
    for (const auto& [Day, Progress] : {std::pair{3, 40}, std::pair{1, 10}, std::pair{5, 100}})
        Exec(QStringLiteral("insert into projectprogress (projectprogress_nr, itemdate, user_nr, project_nr, state, progress) values (?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, Day, 12, 0, 0, 0)) + QStringLiteral(", ?, ?, 0, ?)"),
             {NewGUIDString(), User, P, Progress});
    bool Ok = false;
    const TChartSeriesData History = ProjectProgressHistory(P, Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(History.Values, (QVector<double>{10, 40, 100})) << "in date order";
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        D.pc->setCurrentWidget(D.tsCharts);
        // isHidden asks for the widget's own state, so the answer does not depend on the form
        // being on screen. A chart that has not been created counts as not visible.
        const auto Visible = [&](const char* Name) {
            auto* C = D.paCharts->findChild<QWidget*>(QString::fromLatin1(Name));
            return C && !C->isHidden();
        };
        D.cbCharts->setCurrentIndex(0);
        D.cbChartsClick();
        EXPECT_TRUE(Visible("ProjectTimeChart"));
        EXPECT_FALSE(Visible("DBChartProjectProgress"));
        // Going from one chart to the other must also hide the first; both are looked up in the
        // same panel.
        D.cbCharts->setCurrentIndex(1);
        D.cbChartsClick();
        EXPECT_FALSE(Visible("ProjectTimeChart"));
        EXPECT_TRUE(Visible("DBChartProjectProgress"));
        auto* Chart = D.paCharts->findChild<TKLChart*>(QStringLiteral("DBChartProjectProgress"));
        EXPECT_TRUE(Chart && Chart->Title() == QStringLiteral("Fortschrittsverlauf in %"));
        QAbstractSeries* S = Chart ? Chart->chart()->series().value(0) : nullptr;
        auto* Area = S && S->type() == QAbstractSeries::SeriesTypeArea ? static_cast<QAreaSeries*>(S) : nullptr;
        // An area series keeps its points in its upper line. Three progress rows must give three
        // points.
        EXPECT_TRUE(Area && Area->upperSeries()->count() == 3);
        return int(QDialog::Rejected);
    }));
    ShowSeriesChartHook = nullptr;
    ShowProjectTimeChartHook = nullptr;
}

TEST_P(ProjectInfoListsTest, TheSubprojectChartsSplitterComesBackAsItWasLeft)
{
    StartAdmin();
    InstallChartHelpers();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    // The splitter laid out at 320 pixels besides its handle.
    const auto Lay = [](TfrmProjectInfo& D) { D.spProjectChart->resize(300, 320 + D.spProjectChart->handleWidth()); };
    // Opens the form twice: the first run leaves the splitter at Sizes, the second reads what came
    // back. The calls build on each other, because what one stores is still there for the next.
    const auto Leave = [&](const QList<int>& Sizes) {
        Run(M, [&](TfrmProjectInfo& D) {
            D.pc->setCurrentWidget(D.tsSubprojects);
            // Must come before setSizes, as QSplitter spreads the sizes over the space it has.
            // With 320 pixels besides the handle, sizes that add up to 320 are kept exactly.
            Lay(D);
            D.spProjectChart->setSizes(Sizes);
            return int(QDialog::Rejected);
        }, 4);
        QList<int> Found;
        bool Minimized = false;
        Run(M, [&](TfrmProjectInfo& D) {
            // The same space as in the first run, so the restored sizes can be compared pixel by
            // pixel.
            Lay(D);
            Found = D.spProjectChart->sizes();
            Minimized = D.SubprojectChartMinimized();
            return int(QDialog::Rejected);
        }, 4);
        return std::pair{Found, Minimized};
    };
    const auto [Open, OpenMin] = Leave({200, 120});
    EXPECT_FALSE(OpenMin);
    EXPECT_EQ(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("ProjectChartHeight"), 0).toInt(), 120);
    // value() returns 0 when the list is too short, so a missing pane fails the comparison instead
    // of reading past the end.
    EXPECT_EQ(Open.value(1), 120);
    EXPECT_EQ(Open.value(0), 200);
    // The chart is pushed out completely. It must come back closed, yet its earlier height has to
    // remain stored.
    const auto [Closed, ClosedMin] = Leave({320, 0});
    EXPECT_TRUE(ClosedMin);
    EXPECT_EQ(Closed.value(1), 0);
    EXPECT_TRUE(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("spProjectChartMinimized"), false).toBool());
    EXPECT_EQ(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("ProjectChartHeight"), 0).toInt(), 120)
        << "the height of the chart stays as it was before it was pushed out";
    // The 200 is the upper pane's size from the round before, not the 320 it had while the chart
    // was closed.
    EXPECT_EQ(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("spProjectChartRestorePos"), 0).toInt(), 200);
    // The opposite end: the chart takes all the space. This must be stored as maximized and not be
    // mistaken for minimized.
    const auto [Full, FullMin] = Leave({0, 320});
    EXPECT_FALSE(FullMin);
    EXPECT_EQ(Full.value(0), 0);
    EXPECT_TRUE(ReadUserParam(QStringLiteral("ProjectInfo"), QStringLiteral("spProjectChartMaximized"), false).toBool());
    ShowSeriesChartHook = nullptr;
    ShowProjectTimeChartHook = nullptr;
}

TEST_P(ProjectInfoListsTest, TheListToolBarsFollowTheirTreesCommandStates)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Liste"));
    const QString Entry = NewGUIDString();
    Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 10, 8, 0, 0, 0)) + QStringLiteral(", 'Eintrag', 0)"),
         {Entry, P, User, User});
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        // Looks the command up by its object name. A missing one fails with its name, so it cannot
        // pass for a disabled command.
        const auto Enabled = [&](const char* Name) {
            auto* A = D.findChild<QAction*>(QString::fromLatin1(Name));
            EXPECT_TRUE(A) << Name;
            return A && A->isEnabled();
        };
        D.pc->setCurrentWidget(D.tsHistory);
        D.RefreshActiveTab();
        // Both the selection and the focus are cleared, because focusing an entry is enough to
        // enable deleting, as the next step shows.
        D.vtvHistory->clearSelection();
        D.vtvHistory->SetFocusedNode(QModelIndex());
        D.UpdateControls();
        EXPECT_TRUE(Enabled("btnHistoryNew"));
        EXPECT_FALSE(Enabled("btnHistoryDelete")) << "nothing selected";
        // Printing depends on the list having an entry and not on a selection.
        EXPECT_TRUE(Enabled("btnHistoryPrint"));
        D.vtvHistory->SetFocusedNode(D.vtvHistory->FindNode(Entry));
        D.UpdateControls();
        EXPECT_TRUE(Enabled("btnHistoryDelete"));
        EXPECT_TRUE(Enabled("btnHistoryEdit"));
        D.pc->setCurrentWidget(D.tsDocuments);
        D.RefreshActiveTab();
        EXPECT_TRUE(Enabled("btnDocumentsNew"));
        // No document was added to this project, so this page shows the states of an empty list:
        // new is possible, deleting and printing are not.
        EXPECT_FALSE(Enabled("btnDocumentsDelete"));
        EXPECT_FALSE(Enabled("btnDocumentsPrint")) << "an empty list prints nothing";
        auto* Menu = D.findChild<QMenu*>(QStringLiteral("pmDocumentsNew"));
        EXPECT_TRUE(Menu && Menu->findChild<QAction*>(QStringLiteral("miDocumentsNewScanner")));
        return int(QDialog::Rejected);
    }));
}

TEST_P(ProjectInfoListsTest, RecipientsAreRememberedInOneListForTheThreeBoxes)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Mails"));
    // Sends the Return key as an event after setting the text, because the text alone would not
    // count as an entry made by the user.
    const auto Enter = [](QComboBox* Box, const QString& Text) {
        Box->setEditText(Text);
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(Box, &Key);
    };
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        for (QCheckBox* C : {D.chkbxNotifyProgress, D.chkbxNotifyState})
            C->setChecked(true);
        D.UpdateControls();
        Enter(D.cbNotifyEmail1, QStringLiteral("chef@firma.de"));
        Enter(D.cbNotifyEmail2, QStringLiteral("team@firma.de"));
        // Known already in another case, so it must not become a second entry.
        Enter(D.cbNotifyEmail2, QStringLiteral("CHEF@firma.de"));
        // The form is rejected, yet the addresses must be there in the next run. They are
        // remembered when entered and not when the project is saved.
        return int(QDialog::Rejected);
    }));
    QStringList Offered;
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        // Nothing was typed into this box. It can offer the addresses only because it reads the
        // same section as the other two.
        EXPECT_EQ(D.cbNotifyEmail3->Section, QStringLiteral("MRUEmail"));
        EXPECT_TRUE(D.cbNotifyEmail3->currentText().isEmpty()) << "the project's own text stays";
        for (int i = 0; i < D.cbNotifyEmail3->count(); ++i)
            Offered << D.cbNotifyEmail3->itemText(i);
        return int(QDialog::Rejected);
    }));
    // The newest comes first: "chef", then "team" in front of it. Entering "CHEF" leaves both the
    // order and the first spelling as they were.
    EXPECT_EQ(Offered, (QStringList{QStringLiteral("team@firma.de"), QStringLiteral("chef@firma.de")}));
}

// The name must be that of the fixture used in the TEST_P lines above.
KL_INSTANTIATE_DB_TESTS(ProjectInfoListsTest);
