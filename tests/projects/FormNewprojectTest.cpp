// The new-project wizard through the real dialog layer: quick entry of
// sub-projects, the main project's time account, the pseudo client,
// autostart, one wizard at a time and a failed insert.
#include "timing/StartupFixture.h"
#include "support/WindowTexts.h"

#include "projects/FormNewproject.h"
#include "projects/KLRadioGroup.h"

#include "base/hhfuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLSysConfiguration.h"
#include "controls/dzWizardHeader.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>

using namespace kl;

using namespace kl::test;

namespace {

// Drives the new-project wizard through its own controls and then checks what reached the
// database. A test begins with StartAdmin and then calls Run, which lets the test fill in the open
// wizard, clicks Ok and passes out the number of the new project. Tests that must watch the wizard
// without finishing it set FormAnswer themselves and return Rejected. ShowNewProject hands its
// dialog to FormAnswer and takes the returned value as the dialog's result, while message boxes
// are answered through Answer and looked up afterwards with Find. Results are read back with Col,
// with queries or from the shared GlobalProjectList.
class NewProjectTest : public StartupTest {
public:
    // Comes first in a test, because it creates the user and starts the application the wizard
    // needs. It returns void since GoogleTest's ASSERT macros can only leave a void function.
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        // As the start does after the time bar: the project manager's
        // item-changed handler reads a new project into the engine's list.
        ASSERT_TRUE(Main->Projectmanager());
    }
    // Act runs on the open wizard before Ok is clicked, so field entries and checks on the open
    // form belong there. The return value is that of ShowNewProject, and Nr, when given, receives
    // the number of the new project.
    bool Run(const QString& Client, const QString& Parent, bool Autostart, const std::function<void(TfrmNewProject&)>& Act,
             QString* Nr = nullptr)
    {
        // The callback refers to the arguments of this call, so it is good only until Run returns.
        // Set FormAnswer anew before opening another dialog outside Run.
        FormAnswer = [&](QDialog& F) {
            auto* D = dynamic_cast<TfrmNewProject*>(&F);
            // A dialog of another class is rejected at once, so it is never filled in as if it
            // were the wizard.
            if (!D)
                return int(QDialog::Rejected);
            Act(*D);
            D->btnOk->click();
            // Hands on what the click on Ok really left behind. When saving fails this is 0, not
            // an acceptance.
            return D->ModalResult();
        };
        return ShowNewProject(nullptr, Client, Parent, Autostart, Nr);
    }
    // The column name becomes part of the statement text, because SQL cannot bind a column name as
    // a parameter. Pass literals only; the project number is bound.
    QVariant Col(const QString& Project, const char* Column)
    {
        return Value(QStringLiteral("select ") + QString::fromLatin1(Column) + QStringLiteral(" from projects where project_nr = ?"), {Project});
    }
};

} // namespace

TEST_P(NewProjectTest, QuickEntryMakesTheTypedSubprojectsInTheirLineOrder)
{
    StartAdmin();
    // Hides the Main that StartAdmin works with. In this test the name stands for the number of
    // the new main project.
    QString Main;
    bool StartVisible = true;
    ASSERT_TRUE(Run(QString(), QString(), false, [&](TfrmNewProject& D) {
        // The umlaut and the apostrophes must come back unchanged, which fails if the name is
        // pasted unquoted into a statement.
        D.edProjectname->setText(QStringLiteral("Hülle 'A'"));
        D.edPreisProEinheit->setValue(80);
        D.rbSubprojectsQuick->click();
        D.memSubprojects->setPlainText(QStringLiteral("A\n\n B"));
        // Has to be read while the wizard is open. isVisibleTo tells whether the box would show
        // once the form does, so it also works when the form is not on screen.
        StartVisible = D.chkbxStartAfterCreate->isVisibleTo(&D);
    }, &Main));
    EXPECT_FALSE(StartVisible);
    EXPECT_EQ(Col(Main, "projectname").toString(), QStringLiteral("Hülle 'A'"));
    // With sub-projects the time account moves down to them: 0 here, against the 1 in both rows
    // below.
    EXPECT_EQ(Col(Main, "timeaccount").toInt(), 0);
    // The main project lists its sub-projects in a menu of its own.
    EXPECT_EQ(Col(Main, "submenu").toInt(), 1);
    // The second condition leaves out a main project that carries its own number as its parent.
    auto D = OpenSQL(QStringLiteral("select projectname, subprojectorder, getpricefrom, timeaccount, submenu from projects where parent_project_nr = ? and project_nr <> parent_project_nr order by subprojectorder"),
                     false, Conn.get(), {Main});
    QStringList Rows;
    for (; D && !D->Eof(); D->Next())
        Rows << D->Fields(0)->AsString() + QLatin1Char('/') + D->Fields(1)->AsString() + QLatin1Char('/') + D->Fields(2)->AsString()
                    + QLatin1Char('/') + D->Fields(3)->AsString() + QLatin1Char('/') + D->Fields(4)->AsString();
    EXPECT_EQ(Rows, (QStringList{QStringLiteral("A/1/1/1/0"), QStringLiteral(" B/3/1/1/0")}));
    EXPECT_TRUE(GlobalProjectList->FindByNr(Main));
}

// Each line of the quick entry is a sub-project's name: it takes what the
// name's column holds (80), and the lines stay as typed.
TEST_P(NewProjectTest, AQuickEntryLineTakesAtMostTheNamesColumnSize)
{
    StartAdmin();
    QString Main;
    ASSERT_TRUE(Run(QString(), QString(), false, [&](TfrmNewProject& D) {
        D.edProjectname->setText(QStringLiteral("Hülle"));
        D.rbSubprojectsQuick->click();
        // 100 characters are cut to 80 as soon as they are in the field, so the check can stand
        // before Ok. Since "ä" takes two bytes in UTF-8, it also shows that the limit counts
        // characters. The short second line must not be touched.
        D.memSubprojects->setPlainText(QString(100, u'ä') + QStringLiteral("\nkurz"));
        EXPECT_EQ(D.memSubprojects->toPlainText(), QString(80, u'ä') + QStringLiteral("\nkurz"));
    }, &Main));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where parent_project_nr = ? and projectname = ?"), {Main, QString(80, u'ä')}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where parent_project_nr = ? and projectname = 'kurz'"), {Main}), 1);
}

// Every label of the shown wizard, on each of its pages, reads without a
// raw "&": an accelerator moves to its field.
// A disabled Ok says beside it what is missing; with only the built-in
// administrator there is nobody to be responsible yet.
TEST_P(NewProjectTest, ADisabledOkSaysWhatIsMissing)
{
    StartAdmin();
    struct Seen { bool Enabled; QString Hint; };
    std::vector<Seen> Steps;
    // Set directly instead of through Run, because Run would click Ok and this test only watches
    // the button and its hint.
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        // isVisible is true only when the form itself is shown, so without this line a hint would
        // be recorded as "(hidden)" whatever its state.
        D->show();
        auto Note = [&] {
            // Called by hand so that the button and the hint reflect the change made just before.
            // The pair is stored because the checks run after the dialog has closed.
            D->UpdateControls();
            Steps.push_back({D->btnOk->isEnabled(), D->lbOkHint->isVisible() ? D->lbOkHint->text() : QStringLiteral("(hidden)")});
        };
        Note();
        D->edProjectname->setText(QStringLiteral("Hausbau"));
        Note();
        D->cbUser->Setuser_nr(QString());
        Note();
        // Turns the test's own user into the built-in administrator without deleting a row. The
        // hint must then change from asking for a choice to saying that there is nobody to choose.
        Exec(QStringLiteral("update users set shortcut = 'KLADMIN' where user_nr = ?"), {User});
        Note();
        return int(QDialog::Rejected);
    };
    ShowNewProject(nullptr, QString(), QString(), false, nullptr);
    // An ASSERT, because the checks below index steps 0 to 3.
    ASSERT_EQ(Steps.size(), 4u);
    EXPECT_FALSE(Steps[0].Enabled);
    EXPECT_EQ(Steps[0].Hint, QStringLiteral("Bitte geben Sie einen Projektnamen ein."));
    EXPECT_TRUE(Steps[1].Enabled);
    // Empty rather than "(hidden)": with Ok enabled the label stays visible and just has no text.
    EXPECT_EQ(Steps[1].Hint, QString());
    EXPECT_FALSE(Steps[2].Enabled);
    EXPECT_EQ(Steps[2].Hint, QStringLiteral("Bitte wählen Sie einen Verantwortlichen."));
    EXPECT_FALSE(Steps[3].Enabled);
    EXPECT_TRUE(Steps[3].Hint.startsWith(QStringLiteral("Es gibt noch keinen Mitarbeiter"))) << Steps[3].Hint.toStdString();
}

TEST_P(NewProjectTest, TheWizardsLabelsShowNoRawAmpersand)
{
    StartAdmin();
    QStringList Faults;
    int Buddies = 0;
    FormAnswer = [&](QDialog& F) {
        if (!dynamic_cast<TfrmNewProject*>(&F))
            return int(QDialog::Rejected);
        F.show();
        Faults = WindowTextFaults(&F);
        // A buddy is how a Qt label passes its accelerator to a field. Counting them catches the
        // case where the ampersands were merely stripped from the texts and the keys lost.
        for (QLabel* L : F.findChildren<QLabel*>())
            Buddies += L->buddy() != nullptr;
        return int(QDialog::Rejected);
    };
    ShowNewProject(nullptr, QString(), QString(), false, nullptr);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
    EXPECT_GE(Buddies, 4);
}

TEST_P(NewProjectTest, OnlyTheFirstSubprojectAsksToSwitchOffTheMainProjectsTimeAccount)
{
    StartAdmin();
    const QString Main = MakeProject(QStringLiteral("Haupt"));
    // The parent was made without the wizard, so the list is read again before the project is used
    // as a parent.
    GlobalProjectList->ReadProjects(false, QString(), false);
    const QString Key = QStringLiteral("{D38174B8-4D25-4132-9F9B-4398998FA977}");
    int Asked = 0;
    Answer = [&](const TShown& S) {
        // Counts by key and not by wording, so another message box adds 0 and a changed text does
        // no harm.
        Asked += S.DontShowKey == Key;
        return 0;
    };
    // Runs the wizard with Main as the parent and returns the new number. The parent alone must
    // preselect the sub-project option.
    const auto Sub = [&](const QString& Name) {
        QString Nr;
        EXPECT_TRUE(Run(QString(), Main, false, [&](TfrmNewProject& D) {
            EXPECT_TRUE(D.rbSubproject->isChecked());
            D.edProjectname->setText(Name);
            D.edPreisProEinheit->setValue(10);
        }, &Nr));
        return Nr;
    };
    const QString First = Sub(QStringLiteral("Eins"));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Col(Main, "timeaccount").toInt(), 0);
    EXPECT_EQ(Col(First, "subprojectorder").toInt(), 1);
    EXPECT_EQ(Col(First, "parent_project_nr").toString(), Main);
    // Switched on again so that a second switch-off would show. The account stays 1 and the count
    // stays 1 only if the second sub-project neither asks nor changes it.
    Exec(QStringLiteral("update projects set timeaccount = 1 where project_nr = ?"), {Main});
    const QString Second = Sub(QStringLiteral("Zwei"));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Col(Second, "subprojectorder").toInt(), 2);
    EXPECT_EQ(Col(Main, "timeaccount").toInt(), 1);
}

TEST_P(NewProjectTest, WithoutTheClientModuleTheProjectGetsThePseudoClientAndAutostartStartsIt)
{
    StartAdmin();
    SysConfiguration.ModuleActiveClients = false;
    QString Nr;
    bool ClientVisible = true;
    ASSERT_TRUE(Run(QString(), QString(), true, [&](TfrmNewProject& D) {
        ClientVisible = D.paClient->isVisibleTo(&D);
        // The box is already ticked before anything is entered, which shows that the Autostart
        // argument presets it.
        EXPECT_TRUE(D.chkbxStartAfterCreate->isChecked());
        D.edProjectname->setText(QStringLiteral("Sofort"));
        D.edProjectnumber->setText(QStringLiteral("N'1"));
        D.edPreisProEinheit->setValue(10);
    }, &Nr));
    EXPECT_FALSE(ClientVisible);
    // With the client panel hidden nobody can choose a client, so the project must receive this
    // fixed one by itself.
    EXPECT_EQ(Col(Nr, "client_nr").toString(), NumberedGUID(1));
    EXPECT_EQ(Col(Nr, "projectnumber").toString(), QStringLiteral("N'1"));
    // An ASSERT, because the next line dereferences the active project.
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, Nr);
}

TEST_P(NewProjectTest, ASecondWizardIsRefusedAndAFailedInsertKeepsTheWizardOpen)
{
    StartAdmin();
    const int Before = Int(QStringLiteral("select count(*) from projects"));
    bool Second = true;
    int Result = -1;
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        // Called while the first wizard is still open. The refusal must come before a second form
        // is made, or this callback would be entered again from within itself.
        Second = ShowNewProject(nullptr, QString(), QString(), false);
        D->edProjectname->setText(QStringLiteral("Scheitert"));
        D->edPreisProEinheit->setValue(10);
        // Makes the save fail although the entries are complete, so the failure comes from the
        // database and not from the wizard's own checks.
        Exec(QStringLiteral("drop table userprojects"));
        D->btnOk->click();
        Result = D->ModalResult();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowNewProject(nullptr, QString(), QString(), false));
    EXPECT_FALSE(Second);
    EXPECT_TRUE(Find(QStringLiteral("Dialog befreits geöffnet")));
    // 0 means that Ok set no modal result and the wizard stays open. The start value of -1 tells
    // this apart from a callback that never ran.
    EXPECT_EQ(Result, 0);
    EXPECT_TRUE(Find(QStringLiteral("Projekt anlegen")));
    // The same count as before: a failed save must not leave a project row behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects")), Before);
    EXPECT_TRUE(ShowNewProjectHook);
}

TEST_P(NewProjectTest, RemovingStaffAsksForAllThenForTheResponsiblePersonAndForOneself)
{
    StartAdmin();
    const QString Anna = NewGUIDString(), Bert = NewGUIDString();
    for (const auto& [Nr, Name] : {std::pair{Anna, "Anna"}, std::pair{Bert, "Bert"}})
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, ?, ?, 'Muster', 1, 0, 2)"),
             {Nr, QString::fromLatin1(Name).toUpper(), QString::fromLatin1(Name)});
    QStringList Asked;
    Answer = [&](const TShown& S) {
        Asked << S.Content;
        // No for the responsible person only.
        return S.Content.contains(QStringLiteral("Projektverantwortliche")) ? 7 : 6;
    };
    QStringList Left;
    QString Responsible = QStringLiteral("-");
    bool MenuFollows = false;
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        D->show();  // the staff page's buttons act while they are seen
        D->rgTeam->SetItemIndex(1);
        D->Staff.Add(Anna);
        D->Staff.Add(Bert);
        D->NoEvents = true;
        D->cbUser->Setuser_nr(Anna);
        D->NoEvents = false;
        D->UpdateControls();
        D->pc->setCurrentWidget(D->tsUsers);
        D->vtvUsers->SetFocusedNode(D->vtvUsers->Model()->index(0, 0));
        D->vtvUsers->selectAll();
        D->UpdateControls();
        // Several people are selected here. Removing works on all of them, while editing and
        // making someone responsible need a single person and must be disabled.
        MenuFollows = D->miUsersRemove->isEnabled() && !D->btnEditUser->isEnabled() && !D->miUsersResponsible->isEnabled();
        D->btnRemoveUser->click();
        // Copied out inside the callback, as the staff list belongs to the form.
        for (int i = 0; i < D->Staff.Count(); ++i)
            Left << D->Staff[i];
        Responsible = D->cbUser->user_nr();
        D->hide();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowNewProject(nullptr, QString(), QString(), false));
    EXPECT_TRUE(MenuFollows);
    // One question for the whole selection, one for Anna and one for oneself; Bert needs none of
    // his own. The 3 in the first text are Anna, Bert and the logged-in user, who is in the list
    // without being added here.
    ASSERT_EQ(Asked.size(), 3);
    EXPECT_EQ(Asked[0], QStringLiteral("Wollen Sie die 3 Mitarbeiter wirklich aus dem Projekt entfernen?"));
    // Then, in the list's order, one question for the responsible person and one for oneself.
    const QStringList Rest = Asked.mid(1);
    // Searched by text, because which of the two questions comes first depends on the order of the
    // list.
    EXPECT_EQ(Rest.filter(QStringLiteral("Der Mitarbeiter \"Anna Muster\" ist der derzeitige Projektverantwortliche.")).size(), 1);
    EXPECT_EQ(Rest.filter(QStringLiteral("Wenn Sie sich selbst aus der Projektzuordnung löschen")).size(), 1);
    // Anna stays (No), Bert and oneself go; the responsible person is kept.
    EXPECT_EQ(Left, QStringList{Anna});
    EXPECT_EQ(Responsible, Anna);
    EXPECT_EQ(Find(QStringLiteral("Mitarbeiterzuordnung löschen"))->DontShowKey, QStringLiteral("{9DE1FAFF-7BAD-4AFB-9FAD-4348944B9C5D}"));
}

TEST_P(NewProjectTest, OnASmallScreenTheWizardStartsLowerAndFitsElseItIsTallEnoughForItsPages)
{
    StartAdmin();
    // Must be set before the wizard opens, as the size and the header are checked on the form as
    // it first appears.
    SmallScreen = true;
    Run(QString(), QString(), false, [&](TfrmNewProject& D) {
        EXPECT_EQ(D.height(), 520);
        EXPECT_FALSE(D.dialogheader->isVisibleTo(&D));
        // 600 pixels of work area hold it, also with the quick entry of sub-projects.
        D.rbSubprojectsQuick->click();
        EXPECT_LE(D.minimumSizeHint().height(), 520);
        EXPECT_LE(D.minimumSizeHint().width(), 1024);
    });
    // On a larger screen it is at least as tall as its pages need.
    SmallScreen = false;
    Run(QString(), QString(), false, [&](TfrmNewProject& D) {
        EXPECT_TRUE(D.dialogheader->isVisibleTo(&D));
        EXPECT_GE(D.height(), D.minimumSizeHint().height());
    });
}

TEST_P(NewProjectTest, HelpOpensThePagesTopicAndTheDatePickersCarryTheirTitles)
{
    StartAdmin();
    QList<QUrl> Opened;
    // Collects the addresses instead of opening a browser; true reports the page as opened.
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    FormAnswer = [&](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        EXPECT_EQ(D->edStartDate->DialogTitle(), QStringLiteral("Voraussichtlicher Anfang"));
        EXPECT_EQ(D->edEndDate->DialogTitle(), QStringLiteral("Voraussichtliches Ende"));
        // A team project shows the staff page too.
        D->rgTeam->SetItemIndex(1);
        D->UpdateControls();
        for (QWidget* Page : {D->tsProject, D->tsDescription, D->tsAdditional, D->tsUsers, D->tsAbrechnung}) {
            D->pc->setCurrentWidget(Page);
            D->btnHelp->click();
        }
        // F1 opens the topic of the page shown, too.
        D->pc->setCurrentWidget(D->tsUsers);
        D->FormKeyUp(Qt::Key_F1, Qt::NoModifier);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(ShowNewProject(nullptr, QString(), QString(), false));
    // The callback refers to the local Opened, so it has to be removed before the test returns.
    HelpOpenURL = nullptr;
    QStringList Topics;
    for (const QUrl& U : Opened)
        Topics << U.toString().remove(QStringLiteral("https://handbuch.example/"));
    // Five clicks and one F1 give six topics. The first page has no anchor, and the staff topic
    // appears again at the end because F1 was pressed on that page.
    EXPECT_EQ(Topics, (QStringList{QStringLiteral("project_new.htm"), QStringLiteral("project_new.htm#project_description"),
                                   QStringLiteral("project_new.htm#project_additional"),
                                   QStringLiteral("project_new.htm#project_users"),
                                   QStringLiteral("project_new.htm#project_charges"),
                                   QStringLiteral("project_new.htm#project_users")}));
}

// TEST_P only registers the tests; they run through this instantiation.
KL_INSTANTIATE_DB_TESTS(NewProjectTest);
