// The project properties dialog through the real dialog layer: estimate
// units, cancel after the billing figures, the team rules, the responsible
// person, a deleted project.
#include "timing/StartupFixture.h"
#include "support/WindowTexts.h"

#include "projects/FormProjectinfo.h"
#include "projects/KLRadioGroup.h"

#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "base/hhfuncs.h"
#include "core/KLFuncsConfig.h"
#include "controls/dzWizardHeader.h"

#include <QComboBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QUrl>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>

using namespace kl;
using namespace kl::test;

namespace {

// Drives TfrmProjectInfo through ShowProjectInfo against a database and checks both what the
// dialog shows and what the rows hold afterwards. A test logs in with StartAdmin, creates its
// projects, and brings their rows into the wanted state by SQL before the dialog opens. Run then
// hands the dialog to the test's lambda by way of the fixture's FormAnswer, and the number the
// lambda returns is the modal result that ShowProjectInfo works on. Messages raised meanwhile are
// looked up afterwards with Find. Live and Row read the database again, so a test doesn't rely on
// what the dialog says about itself.
class ProjectInfoTest : public StartupTest {
public:
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
    }
    // Runs the dialog on Project; Act works on it and returns its modal result.
    bool Run(const QString& Project, const std::function<int(TfrmProjectInfo&)>& Act, int Page = -1)
    {
        // A dialog of another type is answered with Rejected, so Act is called with nothing but
        // the project dialog.
        FormAnswer = [&](QDialog& F) {
            auto* D = dynamic_cast<TfrmProjectInfo*>(&F);
            return D ? Act(*D) : int(QDialog::Rejected);
        };
        return ShowProjectInfo(nullptr, Project, false, Page);
    }
    // Adds an active user without admin rights and returns the new key. The shortcut is bound
    // twice, because it serves as the last name too.
    QString Other(const QString& Shortcut)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, ?, 'O', ?, 1, 0, 2)"),
             {Nr, Shortcut, Shortcut});
        return Nr;
    }
    // Links a person to a project with no minutes booked. The column storniert isn't set, so Live
    // counts the link straight away.
    void Assign(const QString& Project, const QString& Person)
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Project, Person});
    }
    // Counts the links that aren't cancelled. A deleted link and a cancelled one both give 0, so
    // the tests don't depend on how the dialog takes a person off a project.
    int Live(const QString& Project, const QString& Person)
    {
        return Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {Project, Person});
    }
    // Takes a snapshot of the whole row as "column=value" entries, so comparing two snapshots
    // notices a change in whichever column it happens. Without a matching row the list is empty,
    // which a caller must rule out before comparing.
    QStringList Row(const QString& Project)
    {
        auto D = OpenSQL(QStringLiteral("select * from projects where project_nr = ?"), false, Conn.get(), {Project});
        QStringList L;
        for (int i = 0; D && !D->Eof() && i < D->FieldCount(); ++i)
            L << D->Fields(i)->FieldName() + QLatin1Char('=') + D->Fields(i)->AsString();
        return L;
    }
};

// What a label shows: rich text as a browser reads it; plain text as it
// stands, but with a control to move to "&&" as "&" and a single "&" hidden.
QString ShownText(const QLabel* L)
{
    // AutoText leaves the choice to Qt, so the same guess is made here that tells rich text from
    // plain text.
    if (L->textFormat() == Qt::RichText || (L->textFormat() == Qt::AutoText && Qt::mightBeRichText(L->text()))) {
        QTextDocument Doc;
        Doc.setHtml(L->text());
        return Doc.toPlainText();
    }
    if (!L->buddy())
        return L->text();
    // The doubled "&&" is parked as \x01 while the single ones are removed, otherwise both would
    // vanish. "R&&D &Name" becomes "R\x01D &Name", then "R\x01D Name", and ends as "R&D Name".
    return QString(L->text()).replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

} // namespace

// Every page of the shown dialog: each button's caption fits into it, and
// no label shows the "&" of an accelerator.
TEST_P(ProjectInfoTest, EveryPageShowsItsButtonsWholeAndNoStrayAmpersand)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Website"));
    QStringList Faults;
    int Pages = 0;
    Run(P, [&](TfrmProjectInfo& D) {
        D.show();
        for (int I = 0; I < D.pc->count(); ++I) {
            if (!D.pc->isTabVisible(I))
                continue;
            D.pc->setCurrentIndex(I);
            // Lets the page change and its layout take effect before the captions are measured.
            QCoreApplication::processEvents();
            ++Pages;
            for (const QString& F : CutOffButtons(&D) + WindowTextFaults(&D))
                Faults << D.pc->tabText(I) + QStringLiteral(": ") + F;
        }
        // The pages' notes are prose: "Drag&Drop" is read as it stands.
        QStringList Notes;
        for (QLabel* L : D.tsDocuments->findChildren<QLabel*>())
            Notes << ShownText(L);
        EXPECT_TRUE(Notes.join(u'\n').contains(QStringLiteral("(auch über Drag&Drop)"))) << Notes.join(u'\n').toStdString();
        return int(QDialog::Rejected);
    });
    // Guards the next check: if hardly any page had been visited, Faults would be empty without
    // proving anything.
    EXPECT_GE(Pages, 4);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
}

// 45 minutes stay in minutes, while 90 open as 1.5 hours. Changing the unit must convert the
// display alone, and OK must write back the same 90 minutes.
TEST_P(ProjectInfoTest, TheEstimateOpensInItsUnitAndAnotherUnitKeepsTheStoredMinutes)
{
    StartAdmin();
    const QString Short = MakeProject(QStringLiteral("Kurz"));
    const QString Long = MakeProject(QStringLiteral("Lang"));
    Exec(QStringLiteral("update projects set minutesestimated = 45 where project_nr = ?"), {Short});
    Exec(QStringLiteral("update projects set minutesestimated = 90 where project_nr = ?"), {Long});
    EXPECT_FALSE(Run(Short, [](TfrmProjectInfo& D) {
        EXPECT_EQ(D.cbEinheit->currentText(), QStringLiteral("Minuten"));
        EXPECT_DOUBLE_EQ(D.edHours->value(), 45);
        return int(QDialog::Rejected);
    }));
    EXPECT_TRUE(Run(Long, [](TfrmProjectInfo& D) {
        EXPECT_EQ(D.cbEinheit->currentText(), QStringLiteral("Stunden"));
        EXPECT_DOUBLE_EQ(D.edHours->value(), 1.5);
        D.cbEinheit->setCurrentIndex(2);
        // The third unit stands for 480 minutes: 90 / 480 = 0.1875.
        EXPECT_DOUBLE_EQ(D.edHours->value(), 0.1875);
        // The minutes travel in the Tag property beside the displayed number, so a change of unit
        // doesn't have to recover them from a converted value.
        EXPECT_EQ(D.edHours->property("Tag").toInt(), 90);
        D.btnOk->click();
        return D.ModalResult();
    }));
    EXPECT_EQ(Int(QStringLiteral("select minutesestimated from projects where project_nr = ?"), {Long}), 90);
}

// Recalculating with a changed price and then a flat price must work on the values in the fields
// and write nothing. The one stamp lasts from 8 to 9 o'clock, exactly one billing unit of 60
// minutes, so each price appears undivided in the sums.
TEST_P(ProjectInfoTest, CancelAfterTheBillingPageAndBerechnenLeavesTheRowAsItWas)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Abrechnung"));
    Exec(QStringLiteral("update projects set priceperbillingunit = 60, minutesneeded = 60 where project_nr = ?"), {P});
    Exec(QStringLiteral("update users set billingunit = 60, priceperbillingunitinternal = 30 where user_nr = ?"), {User});
    Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 1, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 1, 9, 0, 0, 0))
             + QStringLiteral(", 60, 1, 0)"),
         {NewGUIDString(), P, User});
    const QStringList Before = Row(P);
    // Two empty snapshots would compare equal at the end, so the row has to be there now.
    ASSERT_FALSE(Before.isEmpty());
    EXPECT_FALSE(Run(P, [](TfrmProjectInfo& D) {
        D.edProjectname->setText(QStringLiteral("Geändert"));
        D.pc->setCurrentWidget(D.tsAbrechnung);
        // The page's show handler is called directly, so the figures below don't depend on the tab
        // change to fill them.
        D.tsAbrechnungShow();
        EXPECT_EQ(D.edSummeErtrag->text(), QStringLiteral("60,00"));
        D.edPreisProEinheit->setValue(90);
        D.btnCalcAufwand->click();
        // The unsaved price counts, and nothing was written for it.
        EXPECT_EQ(D.edSummeErtrag->text(), QStringLiteral("90,00"));
        EXPECT_EQ(D.edSummeAufwand->text(), QStringLiteral("30,00"));
        // Income less internal cost: 90 - 30 = 60.
        EXPECT_EQ(D.edGewinnVerlust->text(), QStringLiteral("60,00"));
        EXPECT_EQ(D.edSumme2->text(), QStringLiteral("90,00"));
        D.rgAbrechnungsart->Button(1)->click();
        D.edPauschalPreis->setValue(500);
        EXPECT_EQ(D.edSummeErtrag->text(), QStringLiteral("500,00"));
        // With the flat price the gain is measured against the 90,00 in edSumme2, not against the
        // internal cost: 500 - 90 = 410.
        EXPECT_EQ(D.edSummeGewinn->text(), QStringLiteral("410,00"));
        D.btnCancel->click();
        return D.ModalResult();
    }));
    EXPECT_EQ(Row(P), Before);
}

// The dialog is opened on the main project alone, yet the change of team mode has to reach the
// sub-project too. Both start as team projects with Boss responsible and with Boss and Staff
// assigned, so it shows who is kept and who is taken off.
TEST_P(ProjectInfoTest, SingleKeepsTheResponsiblePersonAndTeamMakesTheFamilyATeam)
{
    StartAdmin();
    const QString Boss = Other(QStringLiteral("BOSS"));
    const QString Staff = Other(QStringLiteral("STAFF"));
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = MakeProject(QStringLiteral("Unter"));
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 3 where project_nr = ?"), {M, S});
    Exec(QStringLiteral("update projects set teamproject = 1, user_nr = ? where project_nr in (?, ?)"), {Boss, M, S});
    for (const QString& P : {M, S})
        for (const QString& U : {Boss, Staff})
            Assign(P, U);
    EXPECT_TRUE(Run(M, [](TfrmProjectInfo& D) {
        EXPECT_TRUE(D.IsMainProjectWithSubprojects);
        // The estimate can't be edited on a main project that has sub-projects.
        EXPECT_FALSE(D.edHours->isEnabled());
        // Item 0 is the single mode and item 1 the team mode, as the teamproject values read back
        // below show.
        D.rgTeam->SetItemIndex(0);
        D.btnOk->click();
        return D.ModalResult();
    }));
    // The responsible person stays on both, the editing user and the others leave.
    for (const QString& P : {M, S}) {
        EXPECT_EQ(Live(P, Boss), 1);
        EXPECT_EQ(Live(P, Staff), 0);
        EXPECT_EQ(Live(P, User), 0);
    }
    // The order set to 3 above goes back to 0 with the change to single mode.
    EXPECT_EQ(Int(QStringLiteral("select subprojectorder from projects where project_nr = ?"), {S}), 0);
    EXPECT_EQ(Int(QStringLiteral("select teamproject from projects where project_nr = ?"), {M}), 0);

    // Back to a team: the whole family, nobody assigned.
    Exec(QStringLiteral("update projects set teamproject = 0 where project_nr = ?"), {S});
    EXPECT_TRUE(Run(M, [](TfrmProjectInfo& D) {
        D.rgTeam->SetItemIndex(1);
        D.btnOk->click();
        return D.ModalResult();
    }));
    // The count is 2 because a main project carries its own key as parent, so M is counted
    // together with S.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where parent_project_nr = ? and teamproject = 1"), {M}), 2);
    EXPECT_EQ(Live(S, Staff), 0);
}

// OK without a responsible person keeps the dialog open and moves to the users page, but Save
// writes in the same state. The later cancel makes Run return false and doesn't take back what
// Save has written.
TEST_P(ProjectInfoTest, OkNeedsAResponsiblePersonTheSaveButtonDoesNot)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Ohne"));
    Exec(QStringLiteral("update projects set user_nr = null where project_nr = ?"), {P});
    EXPECT_FALSE(Run(P, [](TfrmProjectInfo& D) {
        D.edProjectname->setText(QStringLiteral("Neu benannt"));
        D.btnOk->click();
        // A modal result of 0 means that the dialog hasn't been closed.
        EXPECT_EQ(D.ModalResult(), 0);
        EXPECT_EQ(D.pc->currentWidget(), D.tsUsers);
        D.btnSave->click();
        D.btnCancel->click();
        return D.ModalResult();
    }));
    const TShown* Hint = Find(QStringLiteral("Pflichteingabe"));
    // Has to be an ASSERT, since the next line dereferences Hint.
    ASSERT_TRUE(Hint);
    EXPECT_EQ(Hint->Content, QStringLiteral("Sie müssen einen Projektverantwortlichen zuweisen."));
    EXPECT_EQ(Value(QStringLiteral("select projectname from projects where project_nr = ?"), {P}).toString(), QStringLiteral("Neu benannt"));
}

// Covers three cases: a key that no project has, a project that vanishes while its dialog is open,
// and opening that project once more afterwards.
TEST_P(ProjectInfoTest, AProjectDeletedMeanwhileIsRefusedAndNeverCreatedAgain)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Weg"));
    EXPECT_FALSE(ShowProjectInfo(nullptr, QStringLiteral("kein Schlüssel"), false, -1));
    EXPECT_FALSE(Run(P, [&](TfrmProjectInfo& D) {
        // The links go first, so that no link is left pointing at a project that no longer exists.
        Exec(QStringLiteral("delete from userprojects where project_nr = ?"), {P});
        Exec(QStringLiteral("delete from projects where project_nr = ?"), {P});
        D.btnOk->click();
        // Whatever isn't mrOk is turned into Rejected, so Run can return true only if the click on
        // OK really went through.
        return D.ModalResult() == mrOk ? int(mrOk) : int(QDialog::Rejected);
    }));
    EXPECT_TRUE(Find(QStringLiteral("Fehler bei Update des Projekts")));
    // Saving must not fall back to inserting the row when the update finds none.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where project_nr = ?"), {P}), 0);
    // Forgets the earlier messages, so the Find below can only match one raised by the second
    // opening.
    Shown.clear();
    EXPECT_FALSE(ShowProjectInfo(nullptr, P, false, -1));
    EXPECT_TRUE(Find(QStringLiteral("Projekteigenschaften")));
}

TEST_P(ProjectInfoTest, TheHooksOpenTheDialogOnTheirPage)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Haken"));
    ASSERT_TRUE(ShowProjectInfoHook);
    ASSERT_TRUE(ShowProjectInfoPageHook);
    // -2 is neither a page index nor the -1 that currentIndex() gives for no page, so an answer
    // that was never called is noticed.
    int Page = -2;
    FormAnswer = [&](QDialog& F) {
        if (auto* D = dynamic_cast<TfrmProjectInfo*>(&F))
            Page = D->pc->currentIndex();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowProjectInfoPageHook(nullptr, P, 5));
    EXPECT_EQ(Page, 5);
    EXPECT_FALSE(ShowProjectInfoHook(nullptr, P, false, -1));
    // Proves that the second hook opened the dialog as well; its return value alone would be false
    // either way.
    EXPECT_EQ(Forms.count(QStringLiteral("frmProjectInfo")), 2);
}

// The sub-project's own row says team, but its main project is single, and the dialog must follow
// the main project: item 0 and no way to change it. The second half opens the main project with an
// archive date.
TEST_P(ProjectInfoTest, ASingleMainProjectLocksTheTeamModeAndAnArchivedProjectIsReadOnly)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Einzeln"));
    const QString S = MakeProject(QStringLiteral("Teil"));
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1, teamproject = 1 where project_nr = ?"), {M, S});
    EXPECT_FALSE(Run(S, [](TfrmProjectInfo& D) {
        EXPECT_FALSE(D.rgTeam->isEnabled());
        EXPECT_EQ(D.rgTeam->ItemIndex(), 0);
        // Page 4 is the one with the help topic "projects"; it is hidden when a sub-project is
        // opened.
        EXPECT_FALSE(D.pc->isTabVisible(4));
        return int(QDialog::Rejected);
    }));
    Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(EncodeDate(2026, 5, 31)) + QStringLiteral(" where project_nr = ?"), {M});
    EXPECT_FALSE(Run(M, [](TfrmProjectInfo& D) {
        // Only the beginning is compared, which leaves the format of the date open.
        EXPECT_TRUE(D.lbHeader->text().startsWith(QStringLiteral("Projekt - ARCHIVIERT am ")));
        EXPECT_FALSE(D.tsAllgemein->isEnabled());
        EXPECT_FALSE(D.btnOk->isEnabled());
        EXPECT_FALSE(D.btnSave->isEnabled());
        return int(QDialog::Rejected);
    }));
}

// Collects the addresses that the help button asks for and compares them, in order, with one
// expected address per visible page.
TEST_P(ProjectInfoTest, HelpOpensTheTopicOfTheActivePage)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Hilfe"));
    const QString S = MakeProject(QStringLiteral("Hilfe Teil"));
    // M gets a sub-project and, below, team mode, so that more of its pages are visible.
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {M, S});
    Exec(QStringLiteral("update projects set teamproject = 1 where project_nr = ?"), {M});
    QStringList Opened;
    // Records the address instead of opening a browser; true reports success to the caller.
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U.toString();
        return true;
    };
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    // Indexed by the page's position in the tab widget, hidden pages included. A new or moved page
    // needs its topic at the same position here.
    const char* const Topics[] = {"general", "users", "charges", "documents", "projects", "times",
                                  "history", "projectitems", "todo", "charts", "additional"};
    QStringList Expected;
    Run(M, [&](TfrmProjectInfo& D) {
        for (int I = 0; I < D.pc->count(); ++I) {
            if (!D.pc->isTabVisible(I))
                continue;
            D.pc->setCurrentIndex(I);
            Expected << QStringLiteral("https://handbuch.example/project_settings.htm#") + QLatin1String(Topics[I]);
            D.btnHelp->click();
        }
        return int(QDialog::Rejected);
    });
    // The function holds a reference to the local list Opened, so it has to be removed before the
    // test ends.
    HelpOpenURL = nullptr;
    EXPECT_GE(Expected.size(), 9);
    EXPECT_EQ(Opened, Expected);
}

// 50 of 100 estimated minutes put the time bar at 50 percent, and the colour depends on how far
// the progress lies behind that. At 39 it is 11 points behind and red, at 40 it is 10 points and
// yellow, at 49 still yellow, and from 50 on the bar has no style of its own.
TEST_P(ProjectInfoTest, TheTimeBarTurnsYellowThenRedInShadesAsTheTimeRunsAheadOfTheProgress)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Zeitbalken"));
    Exec(QStringLiteral("update projects set minutesestimated = 100, minutesneeded = 50 where project_nr = ?"), {P});
    struct Case {
        int Progress;
        const char *Start, *End;  // the bar's shades, none: its own colours
    };
    Run(P, [&](TfrmProjectInfo& D) {
        EXPECT_TRUE(D.pbFortschrittSoll->isVisibleTo(&D));
        EXPECT_EQ(D.pbFortschrittSoll->value(), 50);
        // The cases run one after another on the same dialog, so 50 after 49 also proves that an
        // earlier colour is taken away again.
        for (const Case& C : {Case{30, "#ff6f77", "#d32931"}, Case{39, "#ff6f77", "#d32931"}, Case{40, "#f4f428", "#cccc00"},
                              Case{49, "#f4f428", "#cccc00"}, Case{50, nullptr, nullptr}, Case{80, nullptr, nullptr}}) {
            D.edProgress->setValue(C.Progress);
            const QString Style = D.pbFortschrittSoll->styleSheet();
            if (!C.Start) {
                EXPECT_TRUE(Style.isEmpty()) << C.Progress;
                // Skips the shade checks, which would otherwise build strings from null pointers.
                continue;
            }
            EXPECT_TRUE(Style.contains(QStringLiteral("stop:0 ") + QLatin1String(C.Start))) << C.Progress << Style.toStdString();
            EXPECT_TRUE(Style.contains(QStringLiteral("stop:1 ") + QLatin1String(C.End))) << C.Progress << Style.toStdString();
        }
        return int(QDialog::Rejected);
    });
}

TEST_P(ProjectInfoTest, OnASmallScreenTheDialogIsLowerAndFitsElseItIsTallEnoughForItsPages)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Klein"));
    // Has to be set before Run, because the dialog's size is already checked when the lambda gets
    // it.
    SmallScreen = true;
    Run(P, [&](TfrmProjectInfo& D) {
        EXPECT_EQ(D.height(), 520);
        // isVisibleTo asks whether the header would be visible if the dialog were, so this works
        // without showing it.
        EXPECT_FALSE(D.dialogheader->isVisibleTo(&D));
        // 600 pixels of work area hold it on every page.
        for (int I = 0; I < D.pc->count(); ++I) {
            D.pc->setCurrentIndex(I);
            EXPECT_LE(D.minimumSizeHint().height(), 520) << I;
            EXPECT_LE(D.minimumSizeHint().width(), 1024) << I;
        }
        return int(QDialog::Rejected);
    });
    // On a larger screen it is at least as tall as its pages need, but
    // where they need more than the work area it fits and they scroll.
    SmallScreen = false;
    Run(P, [&](TfrmProjectInfo& D) {
        D.show();
        // The frame and the position are only meaningful once the window has been shown and its
        // events handled.
        QCoreApplication::processEvents();
        EXPECT_TRUE(D.dialogheader->isVisibleTo(&D));
        EXPECT_GE(D.height(), D.minimumSizeHint().height());
        const QRect Work = D.screen()->availableGeometry();
        EXPECT_TRUE(Work.contains(D.frameGeometry())) << D.frameGeometry().y() << "+" << D.frameGeometry().height() << " in " << Work.y() << "+" << Work.height();
        // Checked in screen coordinates, because the button must be within reach and not just the
        // window's frame in place.
        EXPECT_TRUE(Work.contains(D.btnOk->mapToGlobal(D.btnOk->rect().bottomRight())));
        return int(QDialog::Rejected);
    });
}

// GoogleTest runs a TEST_P only for the parameters its suite is instantiated with; without this
// line none of the tests above would run.
KL_INSTANTIATE_DB_TESTS(ProjectInfoTest);
