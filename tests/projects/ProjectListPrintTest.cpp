// The project manager's printed project list, through the options window and
// the output dialog into a PDF read back with pdftotext; its status reports
// from the project menu and the time bar, mailed to an SMTP server of the
// test; the reports menu over the report tables.
#include "timing/StartupFixture.h"

#include "projects/KLProjectPrint.h"
#include "projects/KLProjectTree.h"
#include "projects/projectmanager.h"

#include "reports/FormEmailReport.h"
#include "reports/FormPrint.h"
#include "support/LocalMailServers.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzFiles.h"
#include "controls/FormReportOptions.h"
#include "controls/dzMRUComboBox.h"
#include "controls/KLFuncsFRStored.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Number of the second employee, fixed so that StartAdmin can insert the user and MakeProjects can
// give the same user minutes on projects.
const QString Other = QStringLiteral("{6B0C1D2E-0000-4000-8000-000000000002}");

// Returns the text of a PDF. The layout option keeps the cells of a table row on one line, which
// Row depends on, and the last argument sends the text to standard output. If the program cannot
// run, the result is empty and the callers' checks for expected names fail.
QString PdfText(const QString& Pdf)
{
    QProcess P;
    P.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    P.waitForFinished(30000);
    return QString::fromUtf8(P.readAllStandardOutput());
}

// The line of Text that holds Name (empty when none).
QString Row(const QString& Text, const QString& Name)
{
    // The first line that contains the name wins, even where the name is only part of a longer
    // word. simplified turns each run of blanks between the columns into one, so that a test can
    // compare the end of a row such as "2 h 15 min".
    for (const QString& L : Text.split(u'\n'))
        if (L.contains(Name))
            return L.simplified();
    return QString();
}

// Starts the program with an administrator and a small set of projects, and answers its dialogs
// without a user. Each dialog goes through FormAnswer to Answer, which accepts the options window,
// sends the output dialog to a numbered PDF and confirms the mail window. A test calls StartAdmin
// first, then MakeProjects, and then triggers menu items; what was printed or proposed is found in
// the counters and lists of the fixture.
class ProjectListPrintTest : public StartupTest {
public:
    // Set by StartAdmin and null before it; Refresh, Focus and PrintAll use it without a check.
    TfrmProjectmanager* PM = nullptr;
    QTemporaryDir Out;
    // Numbers of the client and the projects, empty until MakeProjects has run.
    QString Client, Website, Design, Leer, Intern, Beratung;
    // Counts the options windows that Answer has accepted, so a test can tell whether the user was
    // asked.
    int OptionsShown = 0;
    // PDFs in the order of printing; the size of the list also gives the next file its number.
    QStringList PrintedFiles;
    bool PrintCancel = false;
    QString MailTo;   // typed into an empty recipient field
    QStringList Proposed;  // the recipients the mail window proposed

    void SetUp() override
    {
        StartupTest::SetUp();
        // A failure or skip in the base only ends the base's SetUp, so it has to be asked for here
        // before the rest is set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
        InstallPrintDialog();
        // Mails go through the program's own SendReportEmail, so the tests cover the way from the
        // menu item to the server.
        SendReportEmailHook = [](const QString& File, const QString& To, const QString& Subject, const QString& Body, bool Dialog) {
            return SendReportEmail(File, To, Subject, Body, false, Dialog);
        };
        // A test may put its own function here and pass on to Answer what it does not want to
        // treat itself.
        FormAnswer = [this](QDialog& F) { return Answer(F); };
    }
    void TearDown() override
    {
        // The hooks are global, and those set by the tests capture the fixture or locals of the
        // test, so they are taken back before the base tears down. StartProgramHook gets a working
        // function again and not null.
        SendReportEmailHook = nullptr;
        ShowPrintDialogHook = nullptr;
        StartProgramHook = [](const QString& Program) { return QProcess::startDetached(Program, {}); };
        KLFuncsSession.ReportPath = nullptr;
        StartupTest::TearDown();
    }
    // Stands in for the user in each dialog and returns its result. The options window is known by
    // its object name, the other two by their class; a dialog of another kind is rejected.
    int Answer(QDialog& F)
    {
        if (F.objectName() == QLatin1String("frmReportOptions")) {
            ++OptionsShown;
            return int(mrOk);
        }
        if (auto* D = dynamic_cast<TFrmPrint*>(&F)) {
            if (PrintCancel)
                return int(mrCancel);
            // The output is switched to a PDF file before the file name is entered. The viewer is
            // turned off so that no other program starts.
            D->SetOutputModeIndex(2);
            D->rbOutputFilePDF->click();
            D->chkbxShowPDF->setChecked(false);
            // The number is the count of files so far, so the first list becomes liste0.pdf; the
            // name joins the list only after the OK click.
            const QString File = Out.filePath(QStringLiteral("liste%1.pdf").arg(PrintedFiles.size()));
            D->edFile->setText(File);
            // Brings the state of the buttons up to date with the fields, because click() does
            // nothing on a disabled button.
            D->UpdateControls();
            D->btnOk->click();
            PrintedFiles << File;
            return D->ModalResult();
        }
        if (auto* M = dynamic_cast<TFrmEmailReport*>(&F)) {
            // The proposal is noted before anything is filled in, so an empty entry means that the
            // window proposed nobody. A proposed recipient is kept; MailTo is used only for an
            // empty field.
            Proposed << M->cbEmail->currentText();
            if (M->cbEmail->currentText().isEmpty())
                M->cbEmail->setCurrentText(MailTo);
            M->UpdateControls();
            M->btnOk->click();
            return M->ModalResult();
        }
        return int(QDialog::Rejected);
    }

    // Both users have to be in the database before the program starts, and the project manager
    // exists only after Start. A failed ASSERT leaves only this method, with PM possibly still
    // null.
    void StartAdmin()
    {
        MakeUser({}, true, true);
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel) values (?, 'ZWEI', 'Zora', 'Zweit', 1, 0, 0)"), {Other});
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
    }
    void Refresh()
    {
        PM->RefreshProjects(QString(), true, false, QString());
        PM->DisplayStatus();
    }
    // Selects the project as a click in the tree would, then lets DisplayStatus bring the menu
    // items up to date; without that call, a test would read the enabled state of the earlier
    // selection.
    void Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
    }
    // Makes a project and hangs it below Main, with Main's client. The minutes go into the project
    // and into its userprojects rows; the update reaches every row of the project, so the second
    // employee's minutes may be added only afterwards.
    QString Sub(const QString& Name, const QString& Main, int Order, int Minutes)
    {
        const QString Nr = MakeProject(Name);
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ?, client_nr = (select client_nr from projects where project_nr = ?), minutesneeded = ? where project_nr = ?"),
             {Main, Order, Main, Minutes, Nr});
        Exec(QStringLiteral("update userprojects set minutesneeded = ? where project_nr = ?"), {Minutes, Nr});
        return Nr;
    }
    // A client with a main project and three sub-projects, a main project
    // of its own without time, and a project priced from the person.
    void MakeProjects()
    {
        Client = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, 'Kunde Nord', 7, 1)"), {Client});
        Website = MakeProject(QStringLiteral("Website"));
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, Website});
        // The 135 minutes print as 2 h 15 min. With the 0 of Leerlauf and the 20 of Beratung, the
        // user's own total is 155 minutes.
        Design = Sub(QStringLiteral("Design"), Website, 1, 135);
        Leer = Sub(QStringLiteral("Leerlauf"), Website, 2, 0);
        Beratung = Sub(QStringLiteral("Beratung"), Website, 3, 20);
        Exec(QStringLiteral("update projects set getpricefrom = 2, accountmode = 2 where project_nr = ?"), {Beratung});
        // These two values turn up in the row of Beratung, the only project set to take its price
        // from the person.
        Exec(QStringLiteral("update users set billingunit = 15, priceperbillingunit = 80 where user_nr = ?"), {User});
        Intern = MakeProject(QStringLiteral("Intern"));
        // The second employee on Design and Beratung.
        for (const auto& [P, M] : {std::pair{Design, 30}, std::pair{Beratung, 10}})
            Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, ?, 1, 0)"),
                 {NewGUIDString(), P, Other, M});
        // Website and Design get different recipients, so the address on a mail shows which
        // project was reported on. Client, Beratung and Intern get none.
        Exec(QStringLiteral("update projects set notifyonquickreportrecepients = 'web@example.org', notifyonquickreporttext = 'Stand Website' where project_nr = ?"), {Website});
        Exec(QStringLiteral("update projects set notifyonquickreportrecepients = 'design@example.org', notifyonquickreporttext = 'Stand Design' where project_nr = ?"), {Design});
        // The rows were written past the program, so the tree has to be read again before a test
        // can find them.
        Refresh();
    }
    // The mails go to the test's server on 127.0.0.1.
    static void UseSmtp(quint16 Port)
    {
        WriteUserParam(QStringLiteral("Email"), QStringLiteral("UseSMTP"), true);
        WriteUserParam(QStringLiteral("Email"), QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
        WriteUserParam(QStringLiteral("Email"), QStringLiteral("SMTPPort"), QString::number(Port));
        WriteUserParam(QStringLiteral("Email"), QStringLiteral("Absender"), QStringLiteral("buero@example.org"));
    }
    // "Alle Projekte drucken" through the output dialog; the PDF's text.
    QString PrintAll(QAction* Item = nullptr)
    {
        // The dialogs are answered inside trigger, so the list is complete when it returns.
        // Exactly one new file must have come; otherwise the failure is recorded and an empty text
        // returned, so that no older PDF is read by mistake.
        const int Before = PrintedFiles.size();
        (Item ? Item : PM->miPrintAlle)->trigger();
        if (PrintedFiles.size() != Before + 1) {
            ADD_FAILURE() << "no list printed";
            return QString();
        }
        return PdfText(PrintedFiles.last());
    }
};

} // namespace

TEST_P(ProjectListPrintTest, TheListPrintsTheTreesProjectsWithTheirTimes)
{
    StartAdmin();
    MakeProjects();
    // Collapsed main projects still give their sub-projects.
    PM->vtvProjects->collapseAll();
    // The option is set here explicitly, so the result does not hang on a stored setting.
    PM->miPrintEmpty->setChecked(false);
    QString Text = PrintAll();
    EXPECT_EQ(OptionsShown, 1);
    // A picture of the page to look at, in the build folder.
    if (const QString Ppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm")); !Ppm.isEmpty() && !PrintedFiles.isEmpty())
        QProcess::execute(Ppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-singlefile"),
                                PrintedFiles.last(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ProjectList"))});
    // The 7 in brackets is the client's clientid, printed behind the name.
    for (const QString& Name : {QStringLiteral("Kunde Nord [7]"), QStringLiteral("Website"), QStringLiteral("Design"),
                                QStringLiteral("Beratung"), QStringLiteral("Intern"), QStringLiteral("Projektliste")})
        EXPECT_TRUE(Text.contains(Name)) << Name.toStdString() << "\n" << Text.toStdString();
    // Without minutes a sub-project is left out, a main project is not.
    EXPECT_FALSE(Text.contains(QStringLiteral("Leerlauf"))) << Text.toStdString();
    // 135 minutes as hours and minutes, the estimate of 0 empty.
    const QString DesignRow = Row(Text, QStringLiteral("Design"));
    // 135 = 2 × 60 + 15. The time must be the last thing on the row.
    EXPECT_TRUE(DesignRow.endsWith(QStringLiteral("2 h 15 min"))) << DesignRow.toStdString();
    // One " h " on the whole row proves that only one time was printed, so the estimate's column
    // is blank.
    EXPECT_EQ(DesignRow.count(QStringLiteral(" h ")), 1) << DesignRow.toStdString();
    // 135 + 20 = 155 minutes; Website, Intern and the left-out Leerlauf add nothing.
    EXPECT_TRUE(Text.contains(QStringLiteral("Summe: 2 h 35 min"))) << Text.toStdString();

    // With the option the empty sub-project comes too; a project the tree
    // does not show is left out.
    PM->miPrintEmpty->setChecked(true);
    // Only the node is taken out of the tree, while the project stays in the database; that it is
    // missing on paper shows that the tree decides what is printed.
    PM->vtvProjects->Model()->RemoveNode(PM->FindProjectNode(QModelIndex(), Intern));
    Text = PrintAll();
    EXPECT_TRUE(Text.contains(QStringLiteral("Leerlauf"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Intern"))) << Text.toStdString();

    // Cancelling the options prints nothing.
    const int Before = PrintedFiles.size();
    // Only the options window is cancelled; the output dialog would still be answered, so a list
    // printed in spite of the cancel would show up in PrintedFiles.
    FormAnswer = [this](QDialog& F) { return F.objectName() == QLatin1String("frmReportOptions") ? int(mrCancel) : Answer(F); };
    // Triggered directly, because PrintAll reports a failure when no file comes.
    PM->miPrintAlle->trigger();
    EXPECT_EQ(PrintedFiles.size(), Before);
}

TEST_P(ProjectListPrintTest, TheListOfAllEmployeesSumsTheirMinutesAndPricesFromThePerson)
{
    StartAdmin();
    MakeProjects();
    // Turns the price column on, which has to happen before the list is printed.
    WriteUserParam(QStringLiteral("ProjectManager"), QStringLiteral("miSpaltePreis"), true);
    // The own list: the person's price and unit.
    QString Text = PrintAll();
    QString Line = Row(Text, QStringLiteral("Beratung"));
    // 80,00 and 15 min are the values MakeProjects wrote for the user, not values of the project.
    EXPECT_TRUE(Line.contains(QStringLiteral("80,00")) && Line.contains(QStringLiteral("15 min"))) << Line.toStdString();
    // All employees: the minutes summed, price -1 and unit 60.
    PM->btnShowProjectsAll->click();
    ASSERT_TRUE(PM->miPAB->isChecked());
    Text = PrintAll();
    // 135 of the user and 30 of the second employee make 165 minutes, 2 h 45 min.
    EXPECT_TRUE(Row(Text, QStringLiteral("Design")).endsWith(QStringLiteral("2 h 45 min"))) << Text.toStdString();
    Line = Row(Text, QStringLiteral("Beratung"));
    // The minutes are 20 + 10 = 30. With several persons behind one row, the person's 80,00 and 15
    // min must not appear.
    EXPECT_TRUE(Line.contains(QStringLiteral("-1,00")) && Line.contains(QStringLiteral("60 min")) && Line.endsWith(QStringLiteral("30 min")))
        << Line.toStdString();
    // The list of all employees names no user in its header.
    EXPECT_FALSE(Text.contains(QStringLiteral("Tea Tester"))) << Text.toStdString();
}

TEST_P(ProjectListPrintTest, TheSelectedProjectOrClientPrintsItsPart)
{
    StartAdmin();
    MakeProjects();
    // With empty projects allowed, Leerlauf can be missing only because of the selection and not
    // because it has no minutes.
    PM->miPrintEmpty->setChecked(true);
    // One selection in the tree, with the names its list must and must not hold.
    struct Case {
        const char* Name;
        QString Focus;
        QStringList Shown, Missing;
    };
    // A main project brings its sub-projects, even an empty one. A sub-project brings its main
    // project as the row above it, but none of its siblings.
    const Case Cases[] = {
        {"main project", Website, {QStringLiteral("Design"), QStringLiteral("Leerlauf")}, {QStringLiteral("Intern")}},
        {"sub-project", Design, {QStringLiteral("Website"), QStringLiteral("Design")}, {QStringLiteral("Leerlauf"), QStringLiteral("Intern")}},
    };
    for (const Case& C : Cases) {
        // The focused node decides what miPrintProjekt prints, so it is set anew for each case.
        Focus(C.Focus);
        ASSERT_TRUE(PM->miPrintProjekt->isEnabled()) << C.Name;
        const QString Text = PrintAll(PM->miPrintProjekt);
        for (const QString& S : C.Shown)
            EXPECT_TRUE(Text.contains(S)) << C.Name << " " << S.toStdString() << "\n" << Text.toStdString();
        for (const QString& S : C.Missing)
            EXPECT_FALSE(Text.contains(S)) << C.Name << " " << S.toStdString() << "\n" << Text.toStdString();
    }
    // "Offene Aufgaben" names no state: the projects the tree shows print.
    Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, 'Offen', 3, 0)"),
         {NewGUIDString(), Design, User, User, NumberedGUID(1)});
    // Only Design has a task, so with this filter the tree holds Design but not Beratung, and the
    // list has to follow.
    PM->cbFilterStatus->setCurrentIndex(7);
    Refresh();
    ASSERT_TRUE(PM->FindProjectNode(QModelIndex(), Design).isValid());
    QString Open = PrintAll();
    EXPECT_TRUE(Open.contains(QStringLiteral("Design"))) << Open.toStdString();
    EXPECT_FALSE(Open.contains(QStringLiteral("Beratung"))) << Open.toStdString();
    // The filter is taken back and the tree read again, because the client's list below expects
    // all projects.
    PM->cbFilterStatus->setCurrentIndex(0);
    Refresh();
    // The client node: its projects only.
    QModelIndex N;
    PM->vtvProjects->ForEachNode([&](const QModelIndex& I) {
        // Keeps the first client node and ignores later ones; MakeProjects creates just one
        // client.
        if (!N.isValid() && PM->vtvProjects->Rec(I)->Nodetype == ntClient)
            N = I;
    });
    ASSERT_TRUE(N.isValid());
    PM->vtvProjects->SetFocusedNode(N);
    PM->DisplayStatus();
    ASSERT_TRUE(PM->miPrintClient->isEnabled());
    const QString Text = PrintAll(PM->miPrintClient);
    EXPECT_TRUE(Text.contains(QStringLiteral("Website")) && Text.contains(QStringLiteral("Design")));
    // Intern belongs to no client, so it must stay out of this list.
    EXPECT_FALSE(Text.contains(QStringLiteral("Intern"))) << Text.toStdString();
}

TEST_P(ProjectListPrintTest, StatusReportsAreMailedWithTheReportOfTheProjectTheyName)
{
    StartAdmin();
    MakeProjects();
    // The server has to be started before the settings are written, since Start returns the port
    // they need.
    LocalSmtpServer Smtp;
    const quint16 Port = Smtp.Start();
    UseSmtp(Port);
    SysConfiguration.ModuleActiveClients = true;
    // Typed by Answer when the mail window proposes nobody, which happens for the first client
    // report.
    MailTo = QStringLiteral("kunde@example.org");
    // The time bar's items are enabled once the window can print.
    ASSERT_TRUE(frmTimePanel);
    // The project menu reports on the focused node, the time bar on the active project; both are
    // pointed at Design so that the same cases fit both.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Design));
    // Opening the menu updates the items, so this call comes before their state is read.
    ASSERT_TRUE(frmTimePanel->pmEmailreportPopup());
    for (QAction* A : {frmTimePanel->miEmailReportKunde, frmTimePanel->miEmailReportKundeHaupt, frmTimePanel->miEmailReportHauptprojekt,
                       frmTimePanel->miEmailReportHauptprojektOnly, frmTimePanel->miEmailReportNurTeilprojekt})
        EXPECT_TRUE(A->isEnabled()) << A->objectName().toStdString();

    // Item is an object name that both windows use for their own action. An empty File means that
    // the name is derived from the project.
    struct Case {
        const char* Item;
        QString To, File;
        QStringList Shown, Missing;
    };
    const QString Full = QStringLiteral("Kunde Nord » Website");
    // The order counts: the checks of Proposed at the end expect the two client reports first,
    // then the main project's. Leerlauf has no minutes and is listed as missing where it could
    // otherwise slip in.
    const Case Cases[] = {
        {"miEmailReportKunde", QStringLiteral("kunde@example.org"), QStringLiteral("Kunde Nord.pdf"),
         {QStringLiteral("Website"), QStringLiteral("Design")}, {QStringLiteral("Intern"), QStringLiteral("Leerlauf")}},
        {"miEmailReportKundeHaupt", QStringLiteral("kunde@example.org"), QStringLiteral("Kunde Nord.pdf"),
         {QStringLiteral("Website")}, {QStringLiteral("Design"), QStringLiteral("Intern")}},
        {"miEmailReportHauptprojekt", QStringLiteral("web@example.org"), QString(),
         {QStringLiteral("Website"), QStringLiteral("Design"), QStringLiteral("Beratung")}, {QStringLiteral("Intern")}},
        {"miEmailReportHauptprojektOnly", QStringLiteral("web@example.org"), QString(),
         {QStringLiteral("Website")}, {QStringLiteral("Design"), QStringLiteral("Beratung")}},
        {"miEmailReportNurTeilprojekt", QStringLiteral("design@example.org"), QString(),
         {QStringLiteral("Design")}, {QStringLiteral("Beratung"), QStringLiteral("Leerlauf")}},
    };
    const QString DesignName = GlobalProjectList->FindByNr(Design)->FullProjectname();
    const QString WebsiteName = GlobalProjectList->FindByNr(Website)->FullProjectname();
    // Round 0 goes through the project menu, round 1 through the time bar, with the same
    // expectations.
    for (int Source = 0; Source < 2; ++Source) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Item) + (Source ? " (time bar)" : " (project menu)"));
            QString Sent;
            if (Source == 0) {
                Focus(Design);
                QAction* Item = PM->findChild<QAction*>(QString::fromLatin1(C.Item));
                ASSERT_TRUE(Item && Item->isEnabled() && PM->miStatusReportperEmail->menuAction()->isVisible());
                Item->trigger();
                Sent = PM->LastStatusReportFile;
            } else {
                ASSERT_TRUE(frmTimePanel->pmEmailreportPopup());
                QAction* Item = frmTimePanel->findChild<QAction*>(QString::fromLatin1(C.Item));
                ASSERT_TRUE(Item);
                Item->trigger();
                Sent = frmTimePanel->LastReportFile;
            }
            // Named after the project it reports on, its fresh folder gone.
            const QString Name = !C.File.isEmpty() ? C.File
                : ProjectReportFileName(QString(C.Item) == QLatin1String("miEmailReportNurTeilprojekt") ? DesignName : WebsiteName);
            // Only the last case is named after Design; the other cases without a fixed name
            // belong to Website, though Design is the selected project.
            EXPECT_EQ(QFileInfo(Sent).fileName(), Name);
            // The path is still known, but the folder that held the file must have been removed
            // once the mail was sent.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(Sent).path()));
            EXPECT_TRUE(Smtp.HasCommand("RCPT TO:<" + C.To.toUpper().toUtf8() + ">")) << C.To.toStdString();
            const QByteArray Data = Smtp.Data();
            // Cuts the PDF out of the raw mail: the blank line after this header starts the
            // content, and the 4 skips its two line ends.
            const qsizetype At = Data.indexOf("Content-Disposition: attachment");
            ASSERT_GE(At, 0);
            const qsizetype Body = Data.indexOf("\r\n\r\n", At) + 4;
            // The content ends at the next boundary line, which begins with two dashes. The line
            // breaks inside the base64 text are dropped before decoding.
            const QByteArray Pdf = QByteArray::fromBase64(Data.mid(Body, Data.indexOf("\r\n--", Body) - Body).replace("\r\n", ""));
            QFile F(Out.filePath(QStringLiteral("mail.pdf")));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Pdf);
            // Closing writes out what is still buffered, so pdftotext reads a complete file.
            F.close();
            const QString Text = PdfText(F.fileName());
            for (const QString& S : C.Shown)
                EXPECT_TRUE(Text.contains(S)) << S.toStdString() << "\n" << Text.toStdString();
            for (const QString& S : C.Missing)
                EXPECT_FALSE(Text.contains(S)) << S.toStdString() << "\n" << Text.toStdString();
        }
    }
    // Without recipients of its own the mail window proposes the ones last
    // confirmed in it: typed once, proposed the next time.
    EXPECT_EQ(Proposed.value(0), QString());
    // Entry 0 was empty and got the typed address; entry 1 is the second client report, which
    // finds that address proposed. Entry 2 has the recipients of Website, which go before the
    // remembered ones.
    EXPECT_EQ(Proposed.value(1), QStringLiteral("kunde@example.org"));
    EXPECT_EQ(Proposed.value(2), QStringLiteral("web@example.org"));
    // "Nur Unterprojekt" on a main project is not offered.
    Focus(Website);
    EXPECT_FALSE(PM->miEmailReportNurTeilprojekt->isEnabled());
    // The full name starts with the client and then the project; comparing only that many
    // characters leaves room for whatever may follow.
    EXPECT_EQ(Full, WebsiteName.left(Full.size()));
}

TEST_P(ProjectListPrintTest, TheMailOfAStateChangeTakesTheStoredReportOptionsWithoutAsking)
{
    StartAdmin();
    MakeProjects();
    LocalSmtpServer Smtp;
    const quint16 Port = Smtp.Start();
    UseSmtp(Port);
    // The title the user chose when last asked.
    WriteUserParam(QStringLiteral("Reportoptions_projectlist"), QStringLiteral("Reporttitle"), QStringLiteral("Wochenstand"));
    Exec(QStringLiteral("update projects set notifyonstatechange = 1, notifyonstatechangerecepients = 'chef@example.org' where project_nr = ?"), {Design});
    // The columns were changed directly in the database, so the loaded project has to read them
    // again before its state changes; otherwise it would not know that a mail is wanted.
    GlobalProjectList->FindByNr(Design)->Refresh(true, true, true);
    // Taken just before the change, so the comparison counts only windows opened by it.
    const int Asked = OptionsShown;
    // The window shows the active projects only; the finished one is reported all the same.
    ASSERT_EQ(PM->cbFilterStatus->currentIndex(), 1);
    ASSERT_TRUE(ChangeProjectState(Design, psRunning, psFinished));
    EXPECT_EQ(OptionsShown, Asked) << "no options window for the automatic mail";
    EXPECT_TRUE(Smtp.HasCommand("RCPT TO:<CHEF@EXAMPLE.ORG>"));
    const QByteArray Data = Smtp.Data();
    const qsizetype At = Data.indexOf("Content-Disposition: attachment");
    ASSERT_GE(At, 0);
    const qsizetype Body = Data.indexOf("\r\n\r\n", At) + 4;
    QFile F(Out.filePath(QStringLiteral("state.pdf")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray::fromBase64(Data.mid(Body, Data.indexOf("\r\n--", Body) - Body).replace("\r\n", "")));
    F.close();
    const QString Text = PdfText(F.fileName());
    // The stored title in the mailed PDF proves that the saved options were used and not merely
    // that the window was left out.
    EXPECT_TRUE(Text.contains(QStringLiteral("Wochenstand"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Design"))) << Text.toStdString();
    // Printed by hand, the list still asks.
    PrintAll();
    EXPECT_EQ(OptionsShown, Asked + 1);
}

TEST_P(ProjectListPrintTest, WithoutTheMailTheStatusReportsAreDisabled)
{
    StartAdmin();
    MakeProjects();
    SendReportEmailHook = nullptr;
    // The hook is cleared first, because Focus is what updates the menu items; the other way round
    // they would keep their earlier state.
    Focus(Design);
    EXPECT_FALSE(PM->miEmailReportHauptprojekt->isEnabled());
    EXPECT_FALSE(PM->miEmailReportNurTeilprojekt->isEnabled());
}

// ----------------------------------------------------------------- reports menu

namespace {

// Adds report tables and template files to the fixture. Template writes a file, Report and Group
// insert rows, and Assign joins the two with a visibility; Items then turns the finished menu into
// one string, so that order, nesting and separators are compared together. The menu is built from
// rows and files, so a test needs both before CheckRights or DisplayReports.
class ReportsMenuTest : public ProjectListPrintTest {
public:
    // The report folder inside a folder of the test's own, so that a file
    // beside the report folder stays the test's too.
    QTemporaryDir Folder;
    // Initialised from Folder, so it has to be declared after it.
    QDir Reports{Folder.filePath(QStringLiteral("Reports"))};
    QString KLReport;

    void SetUp() override
    {
        ProjectListPrintTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(QDir().mkpath(Reports.path()));
        // The program asks this function for the folder; it captures the fixture, and the
        // inherited TearDown clears it.
        KLFuncsSession.ReportPath = [this] { return Reports.path(); };
        // A stand-in of the report generator beside the test program; it
        // stays, since the tests of this program run side by side.
        KLReport = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KLReport"));
        if (!QFileInfo::exists(KLReport)) {
            // Written under a name with the process number and renamed when complete and
            // executable, so that another test process never meets a half-written file.
            QFile F(KLReport + QStringLiteral(".%1").arg(QCoreApplication::applicationPid()));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write("#!/bin/sh\nexit 0\n");
            F.close();
            F.setPermissions(F.permissions() | QFile::ExeOwner);
            // QFile::rename does not replace an existing file. If another process was quicker, its
            // file stays and this one is removed.
            if (!F.rename(KLReport))
                F.remove();
        }
    }
    // Creates the subfolder too when the name has one, as in sub/Tief.fr3. The content is just
    // enough for a file to exist.
    void Template(const QString& Name)
    {
        QDir().mkpath(QFileInfo(Reports.filePath(Name)).path());
        QFile F(Reports.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("<?xml version=\"1.0\"?><TfrxReport/>");
    }
    QString Group(const QString& Name)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into reportgroups (reportgroup_nr, groupname) values (?, ?)"), {Nr, Name});
        return Nr;
    }
    // Level may be a null value, which stands for a report without a security level. Nothing
    // checks here that the file exists, which the tests use for reports with a missing file.
    QString Report(const QString& Name, const QString& File, const QVariant& Level)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into reports (report_nr, reportname, filename, securitylevel) values (?, ?, ?, ?)"), {Nr, Name, File, Level});
        return Nr;
    }
    // Visible is 1 or null for a report that the group shows and 0 for one that it hides.
    void Assign(const QString& Report, const QString& Group, const QVariant& Visible)
    {
        Exec(QStringLiteral("insert into reportreportgroups (reportreportgroup_nr, report_nr, reportgroup_nr, visible) values (?, ?, ?, ?)"),
             {NewGUIDString(), Report, Group, Visible});
    }
    // "caption[sub|sub]" for each item of Menu.
    static QString Items(const QMenu* Menu)
    {
        QStringList Out;
        // Hidden items are left out and submenus are run through the same way, so a group Alpha
        // with one report reads Alpha[Stunden] and an empty submenu ALLE[].
        for (const QAction* A : Menu->actions()) {
            if (!A->isVisible())
                continue;
            QString T = A->isSeparator() ? QStringLiteral("-") : A->text();
            if (A->menu())
                T += QStringLiteral("[") + Items(A->menu()) + QStringLiteral("]");
            Out << T;
        }
        return Out.join(u'|');
    }
};

} // namespace

TEST_P(ReportsMenuTest, StoredReportsAreListedByGroupSecurityLevelAndVisibility)
{
    StartAdmin();
    SysConfiguration.ModuleActiveReporting = true;
    SysConfiguration.ReportsShowInPM = true;
    // Groups already in the database would appear in the expected strings.
    Exec(QStringLiteral("delete from reportgroups"));
    const QString Alpha = Group(QStringLiteral("Alpha")), Beta = Group(QStringLiteral("Beta")), Empty = Group(QStringLiteral("Gamma"));
    for (const char* F : {"Stunden.fr3", "Umsatz.fr3", "Geheim.fr3", "Versteckt.fr3", "sub/Tief.fr3"})
        Template(QString::fromLatin1(F));
    // This file does exist beside the report folder, so the report that names ../x can be missing
    // from the menu only because its path leads out of the folder.
    QFile Outside(Folder.filePath(QStringLiteral("x")));
    ASSERT_TRUE(Outside.open(QIODevice::WriteOnly));
    Outside.close();
    // With the user's level 2, the report without a level, the one of level 1 and the one of
    // exactly 2 are listed, but the one of level 5 is not.
    const QString Stunden = Report(QStringLiteral("Stunden.fr3"), QStringLiteral("Stunden.fr3"), QVariant());
    const QString Umsatz = Report(QStringLiteral("Umsatz.fr3"), QStringLiteral("Umsatz.fr3"), 2);
    const QString Geheim = Report(QStringLiteral("Geheim.fr3"), QStringLiteral("Geheim.fr3"), 5);
    const QString Versteckt = Report(QStringLiteral("Versteckt.fr3"), QStringLiteral("Versteckt.fr3"), QVariant());
    const QString Tief = Report(QStringLiteral("Tief.fr3"), QStringLiteral("sub/Tief.fr3"), 1);
    const QString Raus = Report(QStringLiteral("Raus.fr3"), QStringLiteral("../x"), QVariant());
    const QString Fehlt = Report(QStringLiteral("Fehlt.fr3"), QStringLiteral("Fehlt.fr3"), QVariant());
    // Stunden is in two groups, to show that the ungrouped menu lists it once. Versteckt is hidden
    // by its 0, and Fehlt has no file, which leaves its group Gamma without an entry.
    Assign(Stunden, Alpha, QVariant());
    Assign(Stunden, Beta, 1);
    Assign(Umsatz, Beta, 1);
    Assign(Geheim, Alpha, 1);
    Assign(Versteckt, Alpha, 0);
    Assign(Tief, Beta, 1);
    Assign(Raus, Alpha, 1);
    Assign(Fehlt, Empty, 1);
    // Has to be set before the menu is built, since it decides which reports get in.
    GlobalProjectList->UserSecuritylevel = 2;

    // Without the reporting module neither the generator nor the menu.
    SysConfiguration.ModuleActiveReporting = false;
    PM->CheckRights();
    EXPECT_FALSE(PM->miKLReport->isVisible());
    EXPECT_FALSE(PM->miReports->menuAction()->isVisible());
    SysConfiguration.ModuleActiveReporting = true;
    PM->CheckRights();
    ASSERT_TRUE(PM->miKLReport->isVisible());

    // Not grouped: each report once, the last one read on top; grouped:
    // "ALLE", a separator and the groups before the generator's items.
    EXPECT_EQ(Items(PM->miReports), QStringLiteral("Umsatz|Tief|Stunden|Projektliste &drucken|-|KLReport"));
    SysConfiguration.ReportsGroupedMenue = true;
    PM->DisplayReports(nullptr);
    // Grouped, the names run upwards. Gamma is missing, because its only report has no file.
    EXPECT_EQ(Items(PM->miReports),
              QStringLiteral("Projektliste &drucken|ALLE[Stunden|Tief|Umsatz]|-|Alpha[Stunden]|Beta[Stunden|Tief|Umsatz]|-|KLReport"));
    for (QAction* A : PM->miReports->actions())
        if (A->text() == QLatin1String("ALLE")) {
            EXPECT_EQ(dynamic_cast<TMenuItemExtended*>(A)->Guid_Nr, QStringLiteral("{00CD8624-43AE-4591-BEDE-216A68FC5990}"));
        }
    // Built anew, not twice; without any report file "ALLE" and its separator stay.
    PM->DisplayReports(nullptr);
    EXPECT_EQ(Items(PM->miReports).count(QStringLiteral("ALLE")), 1);
    // No file has this name, so every report drops out at once, while the rows and assignments
    // stay.
    Exec(QStringLiteral("update reports set filename = 'fehlt.fr3'"));
    PM->DisplayReports(nullptr);
    // The two separators now stand side by side, because no group is left between them.
    EXPECT_EQ(Items(PM->miReports), QStringLiteral("Projektliste &drucken|ALLE[]|-|-|KLReport"));

    // Off in the settings: the menu follows the generator's item.
    SysConfiguration.ReportsShowInPM = false;
    PM->DisplayReports(nullptr);
    EXPECT_TRUE(PM->miReports->menuAction()->isVisible());
    EXPECT_EQ(Items(PM->miReports), QStringLiteral("Projektliste &drucken|-|KLReport"));
    // The generator starts without a shell.
    QString Started;
    // Notes the program and starts nothing; the comparison below expects the bare path, without a
    // shell or arguments around it.
    StartProgramHook = [&](const QString& Program) {
        Started = Program;
        return true;
    };
    PM->miKLReport->trigger();
    EXPECT_EQ(Started, KLReport);
}

TEST_P(ReportsMenuTest, AStoredReportRunsWithTheWindowsFilters)
{
    StartAdmin();
    MakeProjects();
    SysConfiguration.ModuleActiveReporting = true;
    SysConfiguration.ReportsShowInPM = true;
    // Ungrouped, the only report stands at the top of the menu, where value(0) finds it.
    SysConfiguration.ReportsGroupedMenue = false;
    Exec(QStringLiteral("delete from reportgroups"));
    const QString G = Group(QStringLiteral("Alpha"));
    // A template that declares the filters it takes.
    QFile F(Reports.filePath(QStringLiteral("Filter.fr3")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // Besides the first entry, the template declares four variables, and the checks below look at
    // the value each of them receives.
    F.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport ReportOptions.Name=\"Filter\"><Variables><item Name=\" Kelvo\"/>"
            "<item Name=\"user_nr\"/><item Name=\"client_nr\"/><item Name=\"parent_project_nr\"/><item Name=\"projectstatus\"/>"
            "</Variables></TfrxReport>");
    F.close();
    Assign(Report(QStringLiteral("Filter.fr3"), QStringLiteral("Filter.fr3"), QVariant()), G, 1);
    PM->CheckRights();
    ASSERT_EQ(PM->miReports->actions().value(0)->text(), QStringLiteral("Filter"));
    // Held while the three filters change and released before the report runs, which has to take
    // its values from the controls as they stand then.
    PM->NoEvents = true;
    PM->cbFilterClient->Setclient_nr(Client);
    PM->cbFilterProject->Setproject_nr(Website);
    PM->cbFilterStatus->setCurrentIndex(2);
    PM->NoEvents = false;
    std::map<QString, QString> Variables;
    // Catches the report instead of opening the output dialog and copies its variables, because
    // the report object belongs to the caller. The parameter is unused beyond that, and true
    // reports success.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString&, const QString&, const QString&, bool) {
        for (const TfrxVariable& V : R->Variables)
            Variables[V.Name] = V.Value;
        return true;
    };
    PM->miReports->actions().value(0)->trigger();
    // The values arrive with quotes around them, as text constants.
    EXPECT_EQ(Variables["client_nr"], QStringLiteral("'") + Client + QStringLiteral("'"));
    EXPECT_EQ(Variables["parent_project_nr"], QStringLiteral("'") + Website + QStringLiteral("'"));
    // Index 2 of the filter gives the status 1, one less than the index.
    EXPECT_EQ(Variables["projectstatus"], QStringLiteral("'1'"));
    // The employee filter is hidden for an administrator's own view: no user.
    EXPECT_EQ(Variables["user_nr"], PM->paFilterMitarbeiter->isVisible() ? QStringLiteral("'") + User + QStringLiteral("'")
                                                                         : QStringLiteral("'{00000000-0000-0000-0000-000000000000}'"));
}

// Tests belong to the fixture they are written for, so the derived one needs its own line and does
// not repeat those of its base.
KL_INSTANTIATE_DB_TESTS(ProjectListPrintTest);
KL_INSTANTIATE_DB_TESTS(ReportsMenuTest);
